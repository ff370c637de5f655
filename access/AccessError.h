#pragma once

#include <cstdint>

namespace kolt {

// Error codes of the access-manager client; any other value is the server's.
enum AccessError : int32_t {
    ACCESS_OK = 0,
    ACCESS_ERR_NO_RIGHTS = 28,
    ACCESS_ERR_CONNECT = 35,
    ACCESS_ERR_NOT_VERIFIED = 38,
    ACCESS_ERR_ALREADY_OPEN = 45,
};

}  // namespace kolt
