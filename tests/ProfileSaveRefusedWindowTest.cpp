// The real connection list and editor over keys that refuse the save: the box
// that tells it carries what the engineer typed, through the prompts seam.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "connections/CConnectionManager.h"
#include "connections/ConnDlg.h"
#include "connections/EditConnDlg.h"
#include "connections/QtConnectionUi.h"
#include "controls/CDataTipListCtrl.h"
#include "support/Profiles.h"
#include "support/RecordingPrompts.h"
#include "support/RefusingRegistry.h"

namespace kolt::test {
namespace {

using ConnectionManager::ConnDlg;
using ConnectionManager::EditConnDlg;

// Finds a control by its object name, which is the decimal form of its id. The function returns a
// value, so it can only use EXPECT: a missing control is reported and null is returned.
template <typename T>
T* Control(QWidget& dialog, int id) {
    T* control = dialog.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

// Empties the field with real key strokes, then sends one key press for each character. The
// character travels as the event's text, which lets Cyrillic through where a key code alone would
// not do.
void Type(QWidget& dialog, int id, const QString& text) {
    QLineEdit* edit = Control<QLineEdit>(dialog, id);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

void Click(QWidget& dialog, int id) {
    QTest::mouseClick(Control<QAbstractButton>(dialog, id), Qt::LeftButton);
}

// SelectConnection blocks in the modal list, so the whole script is queued on timers beforehand
// and runs inside the dialogs' own event loops.
TEST(ProfileSaveRefusedWindow, WhatWasTypedIsInTheBox) {
    RecordingPrompts prompts;
    RefusingRegistry store;
    ASSERT_TRUE(SaveProfiles({Profile("plain", "station", 10002, 0)}, store));
    // Set after the first save, which needs the key writable.
    store.readOnly = {kConnections};
    QtConnectionUi ui;
    CConnectionManager manager{store};
    manager.SetUi(&ui);

    // The list: a new profile through the real editor (selected once made),
    // then OK on the first row.
    QTimer::singleShot(0, [&] {
        auto* list = qobject_cast<ConnDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(list, nullptr);
        // Queued before the click on Create, because that click opens the editor modally and does
        // not return until the editor closes.
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<EditConnDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            Type(*editor, EditConnDlg::kOperatorEdit, QString::fromUtf8("Смена"));
            Type(*editor, EditConnDlg::kCommentEdit, QString::fromUtf8("ночная"));
            Type(*editor, EditConnDlg::kHostEdit, "10.0.0.9");
            Type(*editor, EditConnDlg::kPortEdit, "7001");
            Click(*editor, EditConnDlg::kSaveButton);
        });
        Click(*list, ConnDlg::kCreateButton);
        // The new profile is the selected one after the editor closes, so row 0 is clicked to
        // choose "plain" again. The check of GetSelectedOperator below depends on it.
        QTest::mouseClick(list->List()->viewport(), Qt::LeftButton, {},
                          list->List()->visualItemRect(list->List()->item(0, 1)).center());
        Click(*list, ConnDlg::kOkButton);
    });
    ASSERT_TRUE(manager.SelectConnection("", "", kMonitorCacheNumber));
    EXPECT_EQ(manager.GetSelectedOperator(), "plain");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, QString::fromUtf8("Менеджер соединений"));
    EXPECT_EQ(prompts.shown[0].icon, IPrompts::Icon::Warning);
    // Each typed field shows up in the line: operator, host, port and comment. The mode was not
    // touched in the editor and reads "Обычное".
    EXPECT_TRUE(prompts.shown[0].text.contains(
        QString::fromUtf8("\nСмена: 10.0.0.9, порт 7001, Обычное, \"ночная\"\n")))
        << prompts.shown[0].text.toStdString();
    // Read back from the store: the seeded profile is there and the one typed in the editor is
    // not.
    ProfileList stored;
    ASSERT_TRUE(LoadStoredProfiles(stored, store));
    EXPECT_EQ(stored.size(), 1u) << "the registry as it was";
}

}  // namespace
}  // namespace kolt::test
