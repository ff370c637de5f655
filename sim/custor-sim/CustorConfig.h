#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "access/PasswordDigest.h"
#include "link/LinkProtocol.h"

namespace custor {

// What the simulated access manager knows, read from a small text file:
//   operator NAME password=PW rights=18,20
//   operator NAME digest=40HEX rights=18
//   refuse CODE                       (result for an unknown operator or digest; default 7)
//   station host=A.B.C.D port=N password=PW
// Blank lines are skipped; a word starting with # begins a comment. Names and
// passwords are read in UTF-8 and held as clients send them: in the code page
// the encoder gives (CP1251 in the simulator), so digests match.
struct Operator {
    std::string name;
    kolt::PasswordDigest digest;
    std::set<int> rights;
};

struct CustorConfig {
    std::vector<Operator> operators;
    int32_t refuseCode = 7;
    int32_t stationIp = 0;
    int32_t stationPort = kolt::protocol::kDefaultStationPort;
    std::string stationPassword = kolt::protocol::kDefaultStationPassword;

    // Text as the clients send it; false when it has no such form.
    using Encoder = std::function<bool(const std::string& utf8, std::string& out)>;

    // False with a message naming the line on bad input.
    static bool Parse(const std::string& text, CustorConfig& out, std::string& error,
                      const Encoder& encode = {});
    const Operator* FindByDigest(const kolt::PasswordDigest& digest) const;
    // The operator of that name, if the digest is its own.
    const Operator* Find(const std::string& name, const kolt::PasswordDigest& digest) const;
};

}  // namespace custor
