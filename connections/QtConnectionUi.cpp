/*
 * Passes each connection question or notice on to a dialog or to the current prompts object, and
 * keeps no state. Tell first turns the notice into words, then goes through ShowWarning, so both
 * end in one kind of box.
 */
#include "connections/QtConnectionUi.h"

#include <QString>

#include "connections/ConnDlg.h"
#include "connections/ConnPasswordDlg.h"
#include "connections/ConnectionNoticeText.h"
#include "controls/Prompts.h"

namespace kolt {

bool QtConnectionUi::ChooseProfileIndex(ProfileList& list, int& position) {
    return ConnectionManager::ChooseProfileIndex(list, position);
}

bool QtConnectionUi::RunPasswordDialog(std::string& password) {
    ConnectionManager::ConnPasswordDlg dialog(password);
    // exec() runs its own event loop, so the caller waits here.
    return dialog.exec() == QDialog::Accepted;
}

void QtConnectionUi::Tell(const ConnectionNotice& notice) {
    const NoticeWords words = ConnectionNoticeText(notice);
    ShowWarning(words.text, words.caption);
}

void QtConnectionUi::ShowWarning(const std::string& text, const std::string& caption) {
    IPrompts::Current().Show(nullptr, QString::fromStdString(text), QString::fromStdString(caption),
                             IPrompts::Icon::Warning);
}

}  // namespace kolt
