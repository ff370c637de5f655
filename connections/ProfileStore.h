#pragma once

#include <string>
#include <vector>

#include "connections/ConnectionProfile.h"
#include "platform/IRegistryBackend.h"

namespace kolt {

constexpr char ProfilesKeyPath[] = "SOFTWARE\\Varno\\Connections";

// Appends the stored profiles to list, or the default profile when there is
// none. Always true.
bool LoadProfiles(ProfileList& list, IRegistryBackend& backend = DefaultRegistry());

// Appends the stored profiles only, none for an empty store; false when the
// store cannot be read.
bool LoadStoredProfiles(ProfileList& list, IRegistryBackend& backend = DefaultRegistry());

// Makes the store hold exactly the profiles of list (mark and sweep), in one
// store transaction: concurrent saves leave one list or the other, and a save
// that fails (a profile key that can be neither opened nor created, a write
// or a delete that fails, a store that is locked or full) returns false and
// leaves the store exactly as it was.
bool SaveProfiles(const ProfileList& list, IRegistryBackend& backend = DefaultRegistry());

// After a save that failed: the profiles of list that the store does not
// hold as list has them (changed or added), then the stored ones that list
// no longer has (not removed), each by its operator name.
struct UnsavedProfiles {
    std::vector<ConnectionProfile> notSaved;
    std::vector<std::string> notRemoved;
    bool Empty() const { return notSaved.empty() && notRemoved.empty(); }
};
UnsavedProfiles FindUnsavedProfiles(const ProfileList& list,
                                    IRegistryBackend& backend = DefaultRegistry());

// Copies text into a field of the given size, cut to fit, NUL-terminated.
void CopyField(char* field, size_t size, const char* text);

}  // namespace kolt
