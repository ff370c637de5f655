/*
 * Verifies an operator at the access manager and prints the station it names for an action. Run
 * turns the parsed options into numbers, a password digest and a CP1251 name, and a value that
 * does not convert ends as bad usage before the client is called. A failure of the client itself
 * is reported on err and gives 1.
 */
#include <cstdint>
#include <string>

#include "AccessOutcomeText.h"
#include "RegistryText.h"
#include "access/CAccessClient.h"
#include "commands/CommandList.h"
#include "commands/PasswordText.h"
#include "connections/CConnectionManager.h"
#include "platform/Cp1251.h"
#include "platform/TextCodec.h"

namespace kolt::admin {

namespace {

int Run(Invocation& io) {
    std::ostream& out = io.out;
    std::ostream& err = io.err;
    const Arguments& args = io.args;
    const std::string& host = args.Value("--host");
    const std::string& operatorName = args.Value("--operator");
    long port = -1, action = kMonitorStationAction;
    const bool havePassword = args.Has("--password"), haveDigest = args.Has("--digest");
    const bool showPassword = args.Has("--show-password");
    if (!TextCodec::ParseNumber(args.Value("--port"), 0, 65535, port))
        return io.Usage("--port needs 0..65535");
    // Without --action the number keeps its initial value, kMonitorStationAction.
    if (args.Has("--action") && !TextCodec::ParseNumber(args.Value("--action"), 0, 255, action))
        return io.Usage("--action needs 0..255");
    // The parser lets through exactly one of --password and --digest, so one of the two branches
    // below fills the digest or ends the run.
    PasswordDigest digest;
    if (haveDigest && !PasswordDigest::FromHex(args.Value("--digest"), digest)) {
        return io.Usage("--digest needs 40 hex digits");
    }
    if (havePassword && !PasswordDigestOf(args.Value("--password"), digest)) {
        return io.Usage("the password has characters outside CP1251");
    }
    // The client gets the converted name, while operatorName stays as typed.
    std::string name;
    if (!Utf8ToCp1251(operatorName, name))
        return io.Usage("the operator name has characters outside CP1251");

    CAccessClient client;
    std::string stationHost, stationPassword;
    int stationPort = 0;
    // The station is asked for only after Authenticate has succeeded, since || stops at the first
    // failure. The port is within 0..65535 here, so the cast to unsigned changes nothing.
    if (!client.Authenticate(host, static_cast<uint32_t>(port), name, digest) ||
        !client.GetStationData(static_cast<int>(action), stationHost, stationPort,
                               stationPassword)) {
        // Reached from either step; the client's own state, read after the failure, goes into the
        // text along with the host, port and action.
        err << "kolt-admin: "
            << AccessOutcomeText({host, static_cast<int>(port), static_cast<int>(action),
                                  client.OperatorVerified(), client.GetErrorCode(),
                                  client.GetFault()})
            << "\n";
        return 1;
    }
    // The server's text is shown escaped; the mask tells nothing of its length.
    out << "station host: " << stationHost << "\nstation port: " << stationPort
        << "\nstation password: "
        << (showPassword ? ShowQuoted(stationPassword) : "******** (--show-password prints it)")
        << "\n";
    return 0;
}

}  // namespace

const Command& AccessCheckCommand() {
    // Built on the first call and kept until the program ends, so the reference may be held on to.
    // The placeholder of --action is the default number itself, which the usage text thereby
    // shows. --password is not marked notEmpty, and a OneOf group asks only whether an option was
    // given, so an empty password passes the parser.
    static const Command command{
        "access check",
        "verify an operator at the access manager and ask it for the station of an action",
        {
            {"--host", "H", Need::Required, false, "the access manager's host"},
            {"--port", "P", Need::Required, false, "its port"},
            {"--operator", "NAME", Need::Required, false, "the operator, as typed"},
            {"--password", "PW", Need::OneOf, false, "the operator's password"},
            {"--digest", "HEX", Need::OneOf, false, "or its digest, 40 hex digits"},
            {"--action", std::to_string(kMonitorStationAction), Need::Optional, false,
             "the action whose station is asked for"},
            {"--show-password", "", Need::Optional, false,
             "print the station's password (quoted, escaped) instead of a mask"},
        },
        {},
        Run};
    return command;
}

}  // namespace kolt::admin
