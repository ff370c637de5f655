#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connections/ConnectionNoticeText.h"
#include "connections/IConnectionUi.h"

namespace kolt::test {

// The list and the password dialog as scripts; the boxes recorded, as
// notices and in the program's words.
struct ScriptedUi : IConnectionUi {
    // Each list opening takes the next: the operator to choose (empty:
    // cancel) and an optional change to the list.
    struct Choice {
        std::string operatorName;
        std::function<void(ProfileList&)> edit;
    };
    std::vector<Choice> choices;
    std::vector<std::optional<std::string>> passwords;  // nullopt: Cancel
    int listOpenings = 0;
    std::vector<std::string> passwordsShown;
    std::vector<ConnectionNotice> notices;
    std::vector<std::pair<std::string, std::string>> warnings;  // text, caption

    bool ChooseProfileIndex(ProfileList& list, int& position) override {
        ++listOpenings;
        if (choices.empty())
            return false;
        const Choice choice = choices.front();
        choices.erase(choices.begin());
        if (choice.edit)
            choice.edit(list);
        for (size_t i = 0; i < list.size(); ++i) {
            if (choice.operatorName == list[i].operatorName) {
                position = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }
    bool RunPasswordDialog(std::string& password) override {
        passwordsShown.push_back(password);
        if (passwords.empty())
            return false;
        const auto typed = passwords.front();
        passwords.erase(passwords.begin());
        if (!typed)
            return false;
        password = *typed;
        return true;
    }
    void Tell(const ConnectionNotice& notice) override {
        notices.push_back(notice);
        NoticeWords words = ConnectionNoticeText(notice);
        warnings.emplace_back(std::move(words.text), std::move(words.caption));
    }
    std::vector<std::string> WarningTexts() const {
        std::vector<std::string> out;
        for (const auto& w : warnings)
            out.push_back(w.first);
        return out;
    }
};

}  // namespace kolt::test
