#pragma once

#include <cstdint>
#include <vector>

namespace kolt {

// A connection profile: a plain fixed-size value, copied whole. Texts are
// single-byte (CP1251) and NUL-terminated inside their fields.
struct ConnectionProfile {
    char comment[101] = {};
    char operatorName[19] = {};
    char host[51] = {};
    uint32_t port = 0;
    uint32_t secureMode = 0;  // 0 plain, any other value secured
};

using ProfileList = std::vector<ConnectionProfile>;

}  // namespace kolt
