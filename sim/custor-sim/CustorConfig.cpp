/*
 * Reads a line-based text configuration into operators, a refusal code and the station's address,
 * port and password, then looks operators up in it. Parse splits each line into a verb and
 * arguments, checks them with the number and address helpers, and stops at the first bad line with
 * a numbered error. Find and FindByDigest search the operators in file order. They return pointers
 * into that list, so a later Parse into the same object can leave them dangling.
 */
#include "CustorConfig.h"

#include <map>
#include <sstream>

#include "access/CCryptographer.h"
#include "platform/TextCodec.h"

namespace custor {

namespace {

bool ParseNumber(const std::string& s, long long lo, long long hi, long long& out) {
    return kolt::TextCodec::ParseNumber(s, lo, hi, out);
}

// Parts 1, 2, 3 and 4 give 0x04030201. A last part of 128 or more sets the top bit, so the result
// is negative. On failure out keeps its old value.
bool ParseIp(const std::string& s, int32_t& out) {
    std::istringstream in(s);
    uint32_t ip = 0;
    for (int i = 0; i < 4; ++i) {
        std::string part;
        if (!std::getline(in, part, '.'))
            return false;
        long long n;
        if (!ParseNumber(part, 0, 255, n))
            return false;
        ip |= static_cast<uint32_t>(n) << (8 * i);  // first number least significant
    }
    // Catches a fifth part: after four, any text still left makes the address invalid.
    std::string rest;
    if (std::getline(in, rest))
        return false;
    out = static_cast<int32_t>(ip);
    return true;
}

}  // namespace

// Adds to out without clearing it first, so fields no line names keep their values, and after a
// failure the effects of earlier lines remain.
bool CustorConfig::Parse(const std::string& text, CustorConfig& out, std::string& error,
                         const Encoder& encoder) {
    const auto encode = [&](const std::string& utf8, std::string& bytes) {
        if (!encoder) {
            bytes = utf8;
            return true;
        }
        return encoder(utf8, bytes);
    };
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Returns false so that a caller can set the error and leave in one statement. The number
        // counts blank and comment lines too.
        const auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb) || verb[0] == '#')
            continue;
        std::vector<std::string> args;
        // A # ends the arguments only at the start of a word; inside one, as in password=a#b, it
        // is kept.
        for (std::string w; words >> w && w[0] != '#';)
            args.push_back(w);
        std::map<std::string, std::string> kv;
        // An operator's first argument is its bare name, and refuse takes a bare number, so
        // neither is split as key=value.
        for (size_t i = verb == "operator" ? 1 : 0; verb != "refuse" && i < args.size(); ++i) {
            const size_t eq = args[i].find('=');
            if (eq == std::string::npos || eq == 0)
                return fail("expected key=value, got " + args[i]);
            // Splits at the first =, so password=a=b yields a=b. A repeated key keeps its last
            // value.
            kv[args[i].substr(0, eq)] = args[i].substr(eq + 1);
        }
        if (verb == "operator") {
            if (args.empty())
                return fail("operator needs a name");
            Operator op;
            if (!encode(args[0], op.name))
                return fail("operator name not representable in the clients' code page");
            // Each count is 0 or 1, so equality means both or neither was given.
            if (kv.count("password") == kv.count("digest")) {
                return fail("operator needs password= or digest=");
            }
            if (kv.count("password")) {
                std::string bytes;
                if (!encode(kv["password"], bytes))
                    return fail("password not representable in the clients' code page");
                kolt::ComputePasswordDigest(bytes, op.digest);
            } else if (!kolt::PasswordDigest::FromHex(kv["digest"], op.digest)) {
                return fail("digest= needs 40 hex digits");
            }
            if (kv.count("rights")) {
                std::istringstream list(kv["rights"]);
                for (std::string r; std::getline(list, r, ',');) {
                    long long code;
                    if (!ParseNumber(r, 0, 255, code))
                        return fail("bad right " + r);
                    op.rights.insert(static_cast<int>(code));
                }
            }
            // Reached only after every check, so a rejected line adds no operator.
            out.operators.push_back(op);
        } else if (verb == "refuse") {
            long long code;
            if (args.size() != 1 || !ParseNumber(args[0], -2147483648LL, 2147483647LL, code) ||
                code == 0) {
                return fail("refuse needs one non-zero code");
            }
            out.refuseCode = static_cast<int32_t>(code);
        } else if (verb == "station") {
            // Starts from the current port, so a station line without port= leaves it unchanged.
            long long port = out.stationPort;
            if (kv.count("host") && !ParseIp(kv["host"], out.stationIp)) {
                return fail("host= needs a dotted IPv4 address");
            }
            if (kv.count("port") && !ParseNumber(kv["port"], 0, 65535, port)) {
                return fail("port= needs 0..65535");
            }
            out.stationPort = static_cast<int32_t>(port);
            if (kv.count("password") && !encode(kv["password"], out.stationPassword))
                return fail("password not representable in the clients' code page");
        } else {
            return fail("unknown line '" + verb + "'");
        }
    }
    return true;
}

const Operator* CustorConfig::Find(const std::string& name,
                                   const kolt::PasswordDigest& digest) const {
    for (const auto& op : operators) {
        // The first operator with this name decides; a later one with the same name is not tried,
        // even if its digest would match.
        if (op.name == name)
            return op.digest == digest ? &op : nullptr;
    }
    return nullptr;
}

const Operator* CustorConfig::FindByDigest(const kolt::PasswordDigest& digest) const {
    for (const auto& op : operators) {
        if (op.digest == digest)
            return &op;
    }
    return nullptr;
}

}  // namespace custor
