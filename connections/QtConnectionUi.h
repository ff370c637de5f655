#pragma once

#include "connections/IConnectionUi.h"

namespace kolt {

// The program's connection dialogs and message boxes.
class QtConnectionUi : public IConnectionUi {
public:
    bool ChooseProfileIndex(ProfileList& list, int& position) override;
    bool RunPasswordDialog(std::string& password) override;
    void ShowWarning(const std::string& text, const std::string& caption) override;
};

}  // namespace kolt
