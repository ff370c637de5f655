// A target group as the collector's service discovery writes it.
#pragma once

#include <string>

namespace kolt::test {

// A target group of /sd.
inline std::string Group(const std::string& address, const std::string& station) {
    return "{\"targets\":[\"" + address + "\"],\"labels\":{\"station\":\"" + station + "\"}}";
}

}  // namespace kolt::test
