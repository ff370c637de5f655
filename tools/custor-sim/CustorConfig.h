#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "access/PasswordDigest.h"

namespace custor {

// What the simulated access manager knows, read from a small text file:
//   operator NAME password=PW rights=18,20
//   operator NAME digest=40HEX rights=18
//   refuse CODE                       (result for an unknown operator or digest; default 7)
//   station host=A.B.C.D port=N password=PW
// Blank lines and lines starting with # are skipped.
struct Operator {
    std::string name;
    kolt::PasswordDigest digest;
    std::set<int> rights;
};

struct CustorConfig {
    std::vector<Operator> operators;
    int32_t refuseCode = 7;
    int32_t stationIp = 0;
    int32_t stationPort = 10001;
    std::string stationPassword = "735291";

    // False with a message naming the line on bad input.
    static bool Parse(const std::string& text, CustorConfig& out, std::string& error);
    const Operator* FindByDigest(const kolt::PasswordDigest& digest) const;
};

}  // namespace custor
