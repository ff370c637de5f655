#pragma once

#include <string>

#include "connections/ConnectionNotice.h"
#include "connections/ConnectionProfile.h"

namespace kolt {

// What the operator's authorisation asks of the user: the connection list,
// the password dialog and warning boxes. The program's are the Qt dialogs;
// tests script them.
class IConnectionUi {
public:
    virtual ~IConnectionUi() = default;
    // The connection list over list from position; true on OK, and then list
    // and position hold the user's choice, else both are unchanged.
    virtual bool ChooseProfileIndex(ProfileList& list, int& position) = 0;
    // The password dialog on password (CP1251 bytes, changed by each OK);
    // true on OK.
    virtual bool RunPasswordDialog(std::string& password) = 0;
    // A box with the warning icon, an OK button and no owner, in the words
    // the user interface gives the notice.
    virtual void Tell(const ConnectionNotice& notice) = 0;
};

}  // namespace kolt
