// What the window tests share: the status line's texts, a menu command, an
// operator's start-up.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QString>
#include <QTest>
#include <memory>
#include <string>

#include "access/CAccessClient.h"
#include "connections/CConnectionManager.h"
#include "monitor/MainDlg.h"
#include "platform/SqliteRegistryStore.h"
#include "support/Env.h"
#include "support/PrivateSettings.h"
#include "support/RecordingPrompts.h"
#include "support/ScriptedConnectionUi.h"
#include "support/TempDir.h"

namespace kolt::test {

inline const QString kSearching = QString::fromUtf8("Поиск...");
inline const QString kConnected = QString::fromUtf8("Подключен");

// The final text, then what F5 offers instead of the restart.
inline const QString kRejected = QString::fromUtf8(
    "Неправильный пароль. Закройте программу и запустите заново. F5 — подключиться "
    "заново.");

inline QAction* Command(MainDlg& dlg, int id) {
    return dlg.findChild<QAction*>(QString::number(id));
}

// The program's start-up over a profile store of its own: the journal and
// the settings in the test's folder.
struct StartUp {
    TempDir dir;
    PrivateSettings settings;
    SqliteRegistryStore store{dir.File("registry.sqlite")};
    ScriptedUi ui;
    CConnectionManager manager{store};
    RecordingPrompts prompts;
    StartUp() {
        SetEnv("KOLT_JOURNAL", dir.File("journal.sqlite"));
        currentProfile = ConnectionProfile{};
        currentPassword.clear();
        currentDigest = PasswordDigest{};
        manager.SetUi(&ui);
        TheConnectionManager().SetUi(&ui);  // the access error's box
        manager.SetAccessClientFactory([] { return std::make_unique<CAccessClient>(); });
    }
    ~StartUp() {
        TheConnectionManager().SetUi(nullptr);
        UnsetEnv("KOLT_JOURNAL");
    }
    // The window of an operator, shown.
    std::unique_ptr<MainDlg> Open(const std::string& op) {
        auto dlg = std::make_unique<MainDlg>(manager, "/O" + op);
        EXPECT_TRUE(dlg->InitDialog());
        dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        return dlg;
    }
};

}  // namespace kolt::test
