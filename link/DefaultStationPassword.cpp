/*
 * Looks up the environment on each call; a missing value, or one of another length in bytes,
 * selects the built-in one.
 */
#include "link/DefaultStationPassword.h"

#include <cstdlib>
#include <cstring>

#include "link/LinkProtocol.h"

namespace kolt {

std::string DefaultStationPassword() {
    const char* value = std::getenv(protocol::kDefaultStationPasswordEnv);
    if (value != nullptr && std::strlen(value) == protocol::kPasswordLength) {
        return value;
    }
    return protocol::kDefaultStationPassword;
}

}  // namespace kolt
