/*
 * Checks the warning about a registry store that others can read, then the password dialog and the
 * boxes QtConnectionUi puts up. RecordingPrompts is built before the dialog or the UI and handed
 * to neither; the boxes they raise still land in its shown list, where the tests read text,
 * caption, icon and owner. Nothing blocks waiting for a user.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "AdminCommands.h"
#include "access/CAccessClient.h"
#include "access/CCryptographer.h"
#include "connections/CConnectionManager.h"
#include "connections/CRegistryBroker.h"
#include "connections/CachedDigestRecord.h"
#include "connections/ConnPasswordDlg.h"
#include "connections/ProfileStore.h"
#include "connections/QtConnectionUi.h"
#include "link/DefaultStationPassword.h"
#include "platform/SqliteRegistryStore.h"
#include "support/Digests.h"
#include "support/Profiles.h"
#include "support/RecordingPrompts.h"
#include "support/ScriptedConnectionUi.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

TEST(AdminStore, WarnsWhenOthersCanReadTheStore) {
    TempDir dir;
    const std::string file = dir.File("registry.sqlite");
    std::ofstream(file).close();
    // The mode is set explicitly because that of a newly created file depends on the umask of
    // whoever runs the tests.
    chmod(file.c_str(), 0600);
    EXPECT_EQ(admin::StoreModeWarning(file), "");
    chmod(file.c_str(), 0644);
    EXPECT_NE(admin::StoreModeWarning(file).find("other users can read"), std::string::npos);
    // A file that does not exist gives the same empty result as a private one.
    EXPECT_EQ(admin::StoreModeWarning(dir.File("missing")), "");
}

// --- the password dialog and the program's boxes ----------------------------

TEST(ConnPasswordDlg, ShowsThePasswordMaskedAndRefusesAnEmptyOk) {
    RecordingPrompts prompts;
    std::string password = "12345";
    // The dialog works on the caller's string: later checks read password itself after a click,
    // without asking the dialog for it.
    ConnectionManager::ConnPasswordDlg dlg(password);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Введите пароль"));
    // Controls are looked up by object name, which holds the control number as text; here "1"
    // confirms and "2" cancels.
    auto* edit = dlg.findChild<QLineEdit*>("1080");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "12345");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit->maxLength(), 8);
    // An empty OK overwrites password before it is refused, so the old "12345" is gone although
    // the dialog stays open.
    edit->clear();
    QTest::mouseClick(dlg.findChild<QPushButton*>("1"), Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, QString::fromUtf8("Введите пароль"));
    EXPECT_EQ(prompts.shown[0].caption, QString::fromUtf8("Введите пароль"));
    EXPECT_EQ(prompts.shown[0].icon, IPrompts::Icon::Warning);
    EXPECT_EQ(prompts.shown[0].owner, &dlg);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(password, "") << "each OK stores the text";
    // Nine characters go into an emptied field of at most eight, so the final 9 is dropped.
    QTest::keyClicks(edit, "123456789");
    EXPECT_EQ(edit->text(), "12345678");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(password, "12345678");

    // The second dialog shares the string the first one filled, which shows that Cancel does not
    // write "abc" to it.
    ConnectionManager::ConnPasswordDlg again(password);
    again.show();
    auto* edit2 = again.findChild<QLineEdit*>("1080");
    edit2->setText("abc");
    QTest::mouseClick(again.findChild<QPushButton*>("2"), Qt::LeftButton);
    EXPECT_EQ(again.result(), QDialog::Rejected);
    EXPECT_EQ(password, "12345678") << "Cancel keeps what the last OK stored";
}

TEST(QtConnectionUi, WarningsHaveNoOwnerAndTheWarningIcon) {
    RecordingPrompts prompts;
    QtConnectionUi ui;
    ui.ShowWarning("Неправильный пароль", "Менеджер соединений");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].owner, nullptr);
    EXPECT_EQ(prompts.shown[0].icon, IPrompts::Icon::Warning);
    EXPECT_EQ(prompts.shown[0].text, QString::fromUtf8("Неправильный пароль"));
    EXPECT_EQ(prompts.shown[0].caption, QString::fromUtf8("Менеджер соединений"));
}

TEST(QtConnectionUi, ANoticeIsShownInTheMonitorsWords) {
    RecordingPrompts prompts;
    QtConnectionUi ui;
    ui.Tell(notice::StationAccessRefused{28});
    ui.Tell(notice::AccessManagerFailed{{AccessFault::Kind::Closed, ""}});
    ASSERT_EQ(prompts.shown.size(), 2u);
    // The text is compared whole, so the 28 carried by the notice must not appear in the box.
    EXPECT_EQ(prompts.shown[0].text, QString::fromUtf8("У вас нет прав на это действие"));
    EXPECT_EQ(prompts.shown[0].caption, QString::fromUtf8("Отказ в доступе"));
    // Just the tail is compared: the separator line, then the wording for the Closed kind.
    EXPECT_TRUE(prompts.shown[1].text.endsWith(
        QString::fromUtf8("\n===============\nсоединение с сервером уже закрыто")))
        << prompts.shown[1].text.toStdString();
    EXPECT_EQ(prompts.shown[1].caption, QString::fromUtf8("Менеджер соединений"));
    for (const auto& shown : prompts.shown) {
        EXPECT_EQ(shown.owner, nullptr);
        EXPECT_EQ(shown.icon, IPrompts::Icon::Warning);
    }
}

}  // namespace
}  // namespace kolt::test
