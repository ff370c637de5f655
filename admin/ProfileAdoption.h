#pragma once

#include <string>
#include <vector>

#include "platform/IRegistryBackend.h"

namespace kolt::admin {

// What AdoptProfiles did, by the stored (CP1251) names of the profiles.
struct AdoptionReport {
    std::vector<std::string> copied;  // copied whole, with their caches
    std::vector<std::string> kept;    // already in the target: left as they are there
    std::vector<std::string> failed;  // not copied; nothing of them left in the target
    std::vector<std::string> values;  // values of the key itself that the target lacked
};

// Copies the profiles under key (its direct subkeys, with every key and
// value under them) from one store into another where the other has no
// profile of that name; a profile already in the target is never touched,
// and the source is only read. A key the source does not have, or may not
// read, is nothing to copy. False when the source's list cannot be read or
// a profile could not be copied whole (error says which); the others are
// copied all the same.
bool AdoptProfiles(IRegistryBackend& from, IRegistryBackend& to, const std::string& key,
                   AdoptionReport& report, std::string& error);

}  // namespace kolt::admin
