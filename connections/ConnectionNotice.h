#pragma once

#include <variant>
#include <vector>

#include "access/AccessFault.h"
#include "connections/ProfileStore.h"
#include "platform/IRegistryBackend.h"

namespace kolt {

// What the operator's authorisation tells the user, each with what its words
// need; the user interface chooses the words.
namespace notice {

// Names in the store that have no CP1251 form, passed over by the load.
struct NamesSkipped {
    std::vector<RegistrySkip> skipped;
};
// A save of the connection list the store refused: what it does not hold.
struct ProfilesNotSaved {
    UnsavedProfiles unsaved;
};
// A password of another length than the access manager takes.
struct PasswordLength {
    int required = 0;
};
// A secured profile in a program built without an access-manager client.
struct NoAccessClient {};
// The operator's check did not reach the access manager.
struct AccessManagerFailed {
    AccessFault fault;
};
// The access manager refused the operator's password (its code).
struct PasswordRefused {
    int code = 0;
};
// The station of an action was not handed out (the access error's code).
struct StationAccessRefused {
    int code = 0;
};

}  // namespace notice

using ConnectionNotice =
    std::variant<notice::NamesSkipped, notice::ProfilesNotSaved, notice::PasswordLength,
                 notice::NoAccessClient, notice::AccessManagerFailed, notice::PasswordRefused,
                 notice::StationAccessRefused>;

}  // namespace kolt
