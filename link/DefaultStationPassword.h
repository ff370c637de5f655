#pragma once

#include <string>

namespace kolt {

// The fallback station password: the environment variable
// KOLT_DEFAULT_STATION_PASSWORD when it holds exactly six characters,
// else the built-in default.
std::string DefaultStationPassword();

}  // namespace kolt
