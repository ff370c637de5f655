#pragma once

#include <string>

#include "connections/IConnectionUi.h"

namespace kolt {

// The program's connection dialogs and message boxes.
class QtConnectionUi : public IConnectionUi {
public:
    bool ChooseProfileIndex(ProfileList& list, int& position) override;
    bool RunPasswordDialog(std::string& password) override;
    // The box of ShowWarning in the monitor's words for the notice.
    void Tell(const ConnectionNotice& notice) override;
    // A box with the warning icon, an OK button and no owner (UTF-8 texts).
    void ShowWarning(const std::string& text, const std::string& caption);
};

}  // namespace kolt
