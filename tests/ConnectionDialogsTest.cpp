/*
 * Drives the profile editor, the profile list dialog, its row tips and the dialog unit conversion
 * through real Qt events. The editor validates its fields, converts them to CP1251 and writes the
 * profile on Save. The list dialog edits a working copy, calls an editor for Create and Edit, and
 * hands list and position back on OK. ListHarness replaces that editor with scripts, while one
 * test runs the two real dialogs together. Boxes are collected by a RecordingPrompts that is built
 * before the dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <cstring>

#include "connections/ConnDlg.h"
#include "connections/EditConnDlg.h"
#include "connections/ProfileStore.h"
#include "controls/CDataTipListCtrl.h"
#include "controls/DialogUnits.h"
#include "support/Profiles.h"
#include "support/QtLinkHarness.h"
#include "support/RecordingPrompts.h"

namespace kolt::test {
namespace {

using ConnectionManager::ConnDlg;
using ConnectionManager::EditConnDlg;

// The line break, the double blank and the trailing blank belong to the expected text, as messages
// are compared whole.
const QString kTwoLines = QString::fromUtf8("Имя оператора не должно содержать\nсимволов  / \\ - ");
const QString kPortRange = QString::fromUtf8("Порт должен быть числом до 65536");
const QString kNotePlain =
    QString::fromUtf8("Работа со станцией осуществляется напрямую через Pontix");
const QString kNoteSecured = QString::fromUtf8(
    "Этот режим используется, когда на станции установлен пароль, и связь осуществляется через "
    "менеджер допуска");

// Finds a control by its number, which the dialogs keep as the object name. A missing one is
// reported with EXPECT because ASSERT cannot be used in a function that returns a value.
template <typename T>
T* Control(QWidget& dialog, int id) {
    T* control = dialog.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

// Types text into an edit as key presses, one character (or surrogate pair)
// each, so that any Unicode text can be typed.
void Type(QWidget& dialog, int id, const QString& text) {
    QLineEdit* edit = Control<QLineEdit>(dialog, id);
    // Emptying the field first makes the text replace what the dialog put there instead of adding
    // to it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character such as 𝄞 takes two UTF-16 units; sending the halves as separate key presses
        // would not type that character. A high surrogate at the very end goes alone.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString typed = text.mid(i, n);
        // The edit inserts the text carried by the event, so the key code need not match a real
        // key and the field's length limit still applies.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
        // Steps over the second half of a pair; the loop itself adds the other 1.
        i += n - 1;
    }
}

// Looks for the common button base class, so push buttons and check boxes both work.
void Click(QWidget& dialog, int id) {
    QTest::mouseClick(Control<QAbstractButton>(dialog, id), Qt::LeftButton);
}

// --- the editor ----------------------------------------------------------

TEST(EditConnDlg, ValidationTable) {
    // A null string, as opposed to an empty one, marks the rows that must be accepted.
    const QString none;  // accepted
    // Rows mostly vary one field and leave the others valid. HostBeforePort leaves host and port
    // empty and expects just the host message, which fixes the order of the checks. The port limit
    // is on the value, not the length: 000000000000080 is stored as 80, while 4294967296, which
    // would wrap to 0 in 32 bits, is refused. Stored operators are given as CP1251 bytes, and the
    // 19-character one loses its last character while being typed.
    const struct {
        const char* name;
        QString op, host, port, comment;
        bool editFirst;  // edit the list's own "anna", else a new profile
        QString message;
        const char* storedOperator = nullptr;
        uint32_t storedPort = 0;
    } cases[] = {
        {"EmptyOperator", "", "h", "1", "", false, QString::fromUtf8("Введите имя оператора")},
        {"Blank", "a b", "h", "1", "", false, kTwoLines},
        {"Hyphen", "a-b", "h", "1", "", false, kTwoLines},
        {"Slash", "a/b", "h", "1", "", false, kTwoLines},
        {"Backslash", "a\\b", "h", "1", "", false, kTwoLines},
        {"Underscore", "a_b", "h", "1", "", false, none, "a_b", 1},
        {"HostBeforePort", "op", "", "", "", false, QString::fromUtf8("Введите IP-адрес")},
        {"EmptyPort", "op", "h", "", "", false, QString::fromUtf8("Введите порт")},
        {"PortZero", "op", "h", "0", "", false, none, "op", 0},
        {"Port65535", "op", "h", "65535", "", false, none, "op", 65535},
        {"Port65536", "op", "h", "65536", "", false, kPortRange},
        {"ElevenDigits", "op", "h", "12345678901", "", false, kPortRange},
        {"Beyond32Bits", "op", "h", "4294967296", "", false, kPortRange},
        {"LeadingBlank", "op", "h", " 80", "", false, kPortRange},
        {"LeadingPlus", "op", "h", "+80", "", false, kPortRange},
        {"TrailingLetter", "op", "h", "80a", "", false, kPortRange},
        {"LeadingZeros", "op", "h", "00080", "", false, none, "op", 80},
        {"ManyLeadingZeros", "op", "h", "000000000000080", "", false, none, "op", 80},
        {"KeepsItsOwnName", "anna", "h", "1", "", true, none, "anna", 1},
        {"AnotherProfilesName", "Boris", "h", "1", "", true,
         QString::fromUtf8("Имя оператора должно быть уникально")},
        {"NewProfileTakingAName", "anna", "h", "1", "", false,
         QString::fromUtf8("Имя оператора должно быть уникально")},
        {"CaseOnlyDifference", "boris", "h", "1", "", false, none, "boris", 1},
        {"OperatorAtItsWidth", QString(18, 'o'), "h", "1", "", false, none, "oooooooooooooooooo",
         1},
        {"OperatorPastItsWidth", QString(19, 'o'), "h", "1", "", false, none, "oooooooooooooooooo",
         1},
        {"CyrillicOperator", QString::fromUtf8("Оператор"), "h", "1", "", false, none,
         "\xCE\xEF\xE5\xF0\xE0\xF2\xEE\xF0", 1},
        {"OperatorWithoutCp1251Form", QString::fromUtf8("日本"), "h", "1", "", false,
         QString::fromUtf8(
             "Поле \"Оператор\" содержит символы, которые нельзя сохранить в кодировке "
             "Windows-1251")},
        {"HostWithoutCp1251Form", "op", QString::fromUtf8("хост✓"), "1", "", false,
         QString::fromUtf8(
             "Поле \"IP-адрес\" содержит символы, которые нельзя сохранить в кодировке "
             "Windows-1251")},
        {"CommentWithoutCp1251Form", "op", "h", "1", QString::fromUtf8("𝄞"), false,
         QString::fromUtf8(
             "Поле \"Комментарий\" содержит символы, которые нельзя сохранить в кодировке "
             "Windows-1251")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompts prompts;
        ProfileList list{Profile("anna"), Profile("Boris")};
        ConnectionProfile fresh;
        // For editFirst this refers to the list's own element, so "anna" may keep its name. A new
        // profile outside the list is refused the same name.
        ConnectionProfile& edited = c.editFirst ? list[0] : fresh;
        // A copy from before the dialog opens, against which a refused save is compared.
        const ConnectionProfile before = edited;
        EditConnDlg dlg(edited, list);
        dlg.show();
        Type(dlg, EditConnDlg::kOperatorEdit, c.op);
        Type(dlg, EditConnDlg::kHostEdit, c.host);
        Type(dlg, EditConnDlg::kPortEdit, c.port);
        Type(dlg, EditConnDlg::kCommentEdit, c.comment);
        Click(dlg, EditConnDlg::kSaveButton);
        if (!c.message.isNull()) {
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown[0].text, c.message);
            EXPECT_EQ(prompts.shown[0].caption, QString::fromUtf8("Ошибка соединения"));
            EXPECT_EQ(prompts.shown[0].icon, IPrompts::Icon::Stop);
            EXPECT_EQ(prompts.shown[0].owner, &dlg);
            EXPECT_TRUE(dlg.isVisible()) << "stays open";
            // Rejected is also what a dialog reports before it is finished, so the visibility
            // check above is what shows that it stays open.
            EXPECT_EQ(dlg.result(), QDialog::Rejected);
            // Comparing the raw bytes also covers the modes and whatever lies behind the end of
            // the strings.
            EXPECT_EQ(std::memcmp(&edited, &before, sizeof edited), 0) << "nothing written";
            EXPECT_EQ(Control<QLineEdit>(dlg, EditConnDlg::kPortEdit)->text(), c.port)
                << "the entries stay";
            continue;
        }
        // The streamed text is evaluated just when the check fails, and then there is a first box
        // to read.
        EXPECT_TRUE(prompts.shown.empty()) << prompts.shown[0].text.toStdString();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_STREQ(edited.operatorName, c.storedOperator);
        EXPECT_EQ(edited.port, c.storedPort);
        // UTF-8 will do for the comparison because the hosts in the accepted rows are plain ASCII.
        EXPECT_STREQ(edited.host, c.host.toUtf8().constData());
        EXPECT_EQ(edited.secureMode, 0u);
    }
}

TEST(EditConnDlg, FieldsAreLimitedToTheirWidths) {
    RecordingPrompts prompts;
    ProfileList list;
    ConnectionProfile p;
    EditConnDlg dlg(p, list);
    dlg.show();
    Type(dlg, EditConnDlg::kOperatorEdit, "op");
    Type(dlg, EditConnDlg::kHostEdit, QString(60, 'h'));
    Type(dlg, EditConnDlg::kPortEdit, "1");
    // The letter takes two bytes in UTF-8 but one in CP1251, so this shows the limit of 100 counts
    // characters: of the 120 typed, 100 remain and fill 100 bytes.
    Type(dlg, EditConnDlg::kCommentEdit, QString::fromUtf8("ж").repeated(120));
    // The surplus is already cut while typing, before Save is pressed.
    EXPECT_EQ(Control<QLineEdit>(dlg, EditConnDlg::kHostEdit)->text().size(), 50);
    Click(dlg, EditConnDlg::kSaveButton);
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(std::string(p.host), std::string(50, 'h'));
    EXPECT_EQ(std::string(p.comment), std::string(100, '\xE6')) << "CP1251 bytes, 100 of them";
}

TEST(EditConnDlg, NewProfileNoteCancelAndReopening) {
    RecordingPrompts prompts;
    ProfileList list;
    // The blocks below share this profile: the first must leave it empty, the second fills it and
    // the third reopens it.
    ConnectionProfile p;
    {
        EditConnDlg dlg(p, list);
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Параметры соединения"));
        EXPECT_EQ(Control<QLineEdit>(dlg, EditConnDlg::kPortEdit)->text(), "0");
        QCheckBox* secure = Control<QCheckBox>(dlg, EditConnDlg::kSecureCheck);
        QLabel* note = Control<QLabel>(dlg, EditConnDlg::kModeNote);
        EXPECT_FALSE(secure->isChecked());
        EXPECT_EQ(note->text(), kNotePlain);
        QTest::mouseClick(secure, Qt::LeftButton);
        EXPECT_EQ(note->text(), kNoteSecured) << "at once";
        QTest::mouseClick(secure, Qt::LeftButton);
        EXPECT_EQ(note->text(), kNotePlain);
        // The third click leaves the box checked, so Cancel has a changed mode as well as a
        // changed name to throw away.
        QTest::mouseClick(secure, Qt::LeftButton);
        Type(dlg, EditConnDlg::kOperatorEdit, "op");
        Click(dlg, EditConnDlg::kCancelButton);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_STREQ(p.operatorName, "") << "Cancel writes nothing";
        EXPECT_EQ(p.secureMode, 0u);
    }
    {
        EditConnDlg dlg(p, list);
        dlg.show();
        Type(dlg, EditConnDlg::kOperatorEdit, "op");
        Type(dlg, EditConnDlg::kHostEdit, "h");
        Type(dlg, EditConnDlg::kPortEdit, "00080");
        QTest::mouseClick(Control<QCheckBox>(dlg, EditConnDlg::kSecureCheck), Qt::LeftButton);
        // The key goes to the port field and not to the button, which shows that Enter saves from
        // inside an entry.
        QTest::keyClick(Control<QLineEdit>(dlg, EditConnDlg::kPortEdit), Qt::Key_Return);
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << "Enter saves";
        EXPECT_EQ(p.port, 80u);
        EXPECT_EQ(p.secureMode, 1u);
    }
    {
        EditConnDlg dlg(p, list);
        dlg.show();
        // The number is stored, not the text typed, so "00080" comes back as "80".
        EXPECT_EQ(Control<QLineEdit>(dlg, EditConnDlg::kPortEdit)->text(), "80");
        EXPECT_EQ(Control<QLabel>(dlg, EditConnDlg::kModeNote)->text(), kNoteSecured);
        Type(dlg, EditConnDlg::kHostEdit, "changed");
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_STREQ(p.host, "h");
    }
    // Mode 2 opens checked and is saved as 1. The values 3 and 0xFFFFFFFF open unchecked and are
    // saved as 0, so saving without touching the box can still change the stored mode.
    for (uint32_t mode : {2u, 3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(mode);
        ConnectionProfile odd = Profile("x", "h", 1, mode);
        EditConnDlg dlg(odd, list);
        EXPECT_EQ(Control<QCheckBox>(dlg, EditConnDlg::kSecureCheck)->isChecked(), mode == 2)
            << "outside 0..2 starts unchecked";
        Click(dlg, EditConnDlg::kSaveButton);
        EXPECT_EQ(odd.secureMode, mode == 2 ? 1u : 0u) << "stored as 0 or 1";
    }
}

TEST(EditConnDlg, TabOrderFollowsTheTemplate) {
    ProfileList list;
    ConnectionProfile p;
    EditConnDlg dlg(p, list);
    const int order[] = {EditConnDlg::kOperatorEdit, EditConnDlg::kCommentEdit,
                         EditConnDlg::kHostEdit,     EditConnDlg::kPortEdit,
                         EditConnDlg::kSecureCheck,  EditConnDlg::kSaveButton,
                         EditConnDlg::kCancelButton};
    // Starts at the operator field and follows Qt's focus chain, which is a ring, so the starting
    // point is free to choose.
    QWidget* w = Control<QWidget>(dlg, order[0]);
    for (size_t i = 1; i < std::size(order); ++i) {
        w = w->nextInFocusChain();
        // The chain also holds widgets without a control number; these are passed over, and the
        // numbered ones must follow in exactly this order.
        while (w->objectName().isEmpty())
            w = w->nextInFocusChain();
        EXPECT_EQ(w->objectName(), QString::number(order[i]));
    }
}

// --- the list dialog ---------------------------------------------------------

// The list dialog with a scripted editor: each call takes the next script.
struct ListHarness {
    // The order of the members matters. The dialog keeps using caller, position, scripts and
    // edited, so dlg comes last: it is built after them and destroyed before them. The prompts
    // come first to be in place before the dialog exists.
    RecordingPrompts prompts;
    ProfileList caller;
    int position = 0;
    std::vector<std::function<bool(ConnectionProfile&)>> scripts;
    std::vector<std::string> edited;  // the operator of each profile handed to the editor
    ConnDlg dlg;
    // Passes the dialog a function in place of the real editor. Its result says whether the edit
    // was saved, as the editor's OK or Cancel would.
    explicit ListHarness(ProfileList list)
        : caller(std::move(list)),
          dlg(caller, position, nullptr, [this](ConnectionProfile& p, ProfileList&, QWidget*) {
              // Noted before the script is chosen, so a call without a script is recorded too.
              edited.push_back(p.operatorName);
              // With no script left the editor counts as cancelled.
              if (scripts.empty())
                  return false;
              auto script = scripts.front();
              scripts.erase(scripts.begin());
              return script(p);
          }) {
        dlg.show();
    }
    CDataTipListCtrl* List() { return dlg.List(); }
    // Returns the texts from top to bottom as displayed, so after a header click this is the
    // sorted order.
    QStringList Column(int c) {
        QStringList out;
        for (int r = 0; r < List()->rowCount(); ++r)
            out << List()->item(r, c)->text();
        return out;
    }
    std::vector<int> SelectedRows() {
        std::vector<int> rows;
        for (int r = 0; r < List()->rowCount(); ++r) {
            if (List()->selectionModel()->isRowSelected(r, QModelIndex()))
                rows.push_back(r);
        }
        return rows;
    }
    // Makes the row the sole selected one; calling Select alone adds to the selection.
    void SelectOnly(int row) {
        List()->clearSelection();
        Select(row);
    }
    // Goes through the selection model, so the row is selected without a mouse click and without
    // becoming the current row.
    void Select(int row) {
        List()->selectionModel()->select(List()->model()->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void Header(int column) {
        QHeaderView* header = List()->horizontalHeader();
        // The position comes from the header itself, so it holds for any column width; 5 pixels
        // further lies inside the section.
        const int x = header->sectionViewportPosition(column) + 5;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
};

// Returns the stored CP1251 bytes, whereas Column gives the decoded text. That is why the Cyrillic
// name is written as byte escapes when lists are compared.
std::vector<std::string> Operators(const ProfileList& list) {
    std::vector<std::string> out;
    for (const auto& p : list)
        out.push_back(p.operatorName);
    return out;
}

TEST(ConnDlg, OpensOnTheFirstProfile) {
    // The modes 0, 1 and 7 check the type column: 0 is shown as ordinary, the other two as
    // secured.
    ListHarness h({Profile("anna", "a", 1, 0, "first"), Profile("boris", "b", 2, 1),
                   Profile("vera", "v", 3, 7)});
    EXPECT_EQ(h.dlg.windowTitle(), QString::fromUtf8("Настройки соединения"));
    QStringList headers;
    std::vector<int> widths;
    for (int c = 0; c < h.List()->columnCount(); ++c) {
        headers << h.List()->horizontalHeaderItem(c)->text();
        widths.push_back(h.List()->columnWidth(c));
    }
    EXPECT_EQ(headers, QString::fromUtf8("№,Оператор,Комментарий,Тип").split(','));
    EXPECT_EQ(widths, (std::vector<int>{30, 80, 145, 80}));
    EXPECT_EQ(h.Column(0), QStringList({"1", "2", "3"}));
    EXPECT_EQ(h.Column(1), QStringList({"anna", "boris", "vera"}));
    EXPECT_EQ(h.Column(2)[0], "first");
    EXPECT_EQ(h.Column(3), QString::fromUtf8("Обычное,Защищенное,Защищенное").split(','));
    EXPECT_EQ(h.SelectedRows(), std::vector<int>{0});
    // A window that is not active gives no child the focus, so the focus is required just when the
    // dialog is active.
    EXPECT_TRUE(h.List()->hasFocus() || !h.dlg.isActiveWindow());
}

TEST(ConnDlg, CreateAppendsAndExitKeepsTheCallersList) {
    ListHarness h({Profile("anna"), Profile("boris")});
    // The script sets the name alone. No validation happens here, since that belongs to the editor
    // it replaces.
    h.scripts.push_back([](ConnectionProfile& p) {
        CopyField(p.operatorName, sizeof p.operatorName, "new");
        return true;
    });
    h.scripts.push_back([](ConnectionProfile&) { return false; });  // cancelled
    // Another row is selected first, so that finding row 2 selected afterwards proves the
    // selection moved.
    h.SelectOnly(1);
    Click(h.dlg, ConnDlg::kCreateButton);
    EXPECT_EQ(h.edited, std::vector<std::string>{""}) << "an empty profile";
    EXPECT_EQ(h.Column(1), QStringList({"anna", "boris", "new"}));
    EXPECT_EQ(h.Column(0).last(), "3");
    EXPECT_EQ(h.SelectedRows(), std::vector<int>{2}) << "the new profile is selected";
    EXPECT_EQ(h.List()->currentRow(), 2) << "the arrows go on from it";
    Click(h.dlg, ConnDlg::kCreateButton);
    EXPECT_EQ(h.List()->rowCount(), 3) << "a cancelled create adds nothing";
    EXPECT_EQ(h.SelectedRows(), std::vector<int>{2}) << "nor moves the selection";
    Click(h.dlg, ConnDlg::kExitButton);
    EXPECT_EQ(h.dlg.result(), QDialog::Rejected);
    // Create changed the working copy; leaving by Exit drops it, and the position stays as it was.
    EXPECT_EQ(Operators(h.caller), (std::vector<std::string>{"anna", "boris"}));
    EXPECT_EQ(h.position, 0);
}

TEST(ConnDlg, DeleteSelectsTheFollowingRowAndOkNeedsASelection) {
    ListHarness h({Profile("anna"), Profile("boris"), Profile("vera")});
    // Row 0 is selected on opening. Once anna is gone, boris moves up to row 0 and takes the
    // selection.
    Click(h.dlg, ConnDlg::kDeleteButton);
    EXPECT_EQ(h.Column(1), QStringList({"boris", "vera"}));
    EXPECT_EQ(h.SelectedRows(), std::vector<int>{0}) << "the following profile";
    // Now the last row is deleted. No row follows it, so nothing is selected, and the next Delete
    // has nothing to act on.
    h.SelectOnly(1);
    Click(h.dlg, ConnDlg::kDeleteButton);
    EXPECT_EQ(h.Column(1), QStringList({"boris"}));
    EXPECT_TRUE(h.SelectedRows().empty()) << "the last row went";
    Click(h.dlg, ConnDlg::kDeleteButton);
    EXPECT_EQ(h.List()->rowCount(), 1) << "nothing selected: nothing deleted";
    Click(h.dlg, ConnDlg::kOkButton);
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_EQ(h.prompts.shown[0].text, QString::fromUtf8("Выберите соединение"));
    EXPECT_EQ(h.prompts.shown[0].caption, QString::fromUtf8("Выберите соединение"));
    EXPECT_EQ(h.prompts.shown[0].icon, IPrompts::Icon::Warning);
    EXPECT_TRUE(h.dlg.isVisible());
    // Removes the final profile to reach the empty list, where OK is refused with the same
    // message.
    h.SelectOnly(0);
    Click(h.dlg, ConnDlg::kDeleteButton);
    EXPECT_EQ(h.List()->rowCount(), 0);
    QTest::keyClick(h.List(), Qt::Key_Return);
    EXPECT_EQ(h.prompts.shown.size(), 2u) << "Enter is OK; an empty list never ends with it";
    EXPECT_TRUE(h.dlg.isVisible());
    QTest::keyClick(&h.dlg, Qt::Key_Escape);
    EXPECT_EQ(h.dlg.result(), QDialog::Rejected);
    // Three deletions later the caller still has its three profiles, because Escape leaves without
    // handing anything back.
    EXPECT_EQ(Operators(h.caller), (std::vector<std::string>{"anna", "boris", "vera"}));
}

TEST(ConnDlg, OkHandsBackTheEditedListAndPosition) {
    ListHarness h({Profile("anna"), Profile("boris")});
    // The script changes the profile it is given in place, and the change must reach the caller's
    // list once OK is pressed.
    h.scripts.push_back([](ConnectionProfile& p) {
        CopyField(p.host, sizeof p.host, "edited");
        return true;
    });
    h.SelectOnly(1);
    Click(h.dlg, ConnDlg::kEditButton);
    EXPECT_EQ(h.edited, std::vector<std::string>{"boris"});
    EXPECT_EQ(h.SelectedRows(), std::vector<int>{1});
    Click(h.dlg, ConnDlg::kOkButton);
    EXPECT_EQ(h.dlg.result(), QDialog::Accepted);
    EXPECT_EQ(h.position, 1);
    EXPECT_STREQ(h.caller[1].host, "edited");
}

TEST(ConnDlg, SortedRowsActOnTheProfileShown) {
    // List order and sorted order differ, so an action that took the row for the list index would
    // hit another profile. The last name is Анна in CP1251 and starts with byte 0xC0.
    ListHarness h({Profile("vera", "v", 1, 0), Profile("Anna", "a", 2, 1),
                   Profile("boris", "b", 3, 0), Profile("\xC0\xED\xED\xE0", "c", 4, 5)});
    // Compared as signed characters, 0xC0 would be negative and put Анна first; as unsigned bytes
    // it follows the Latin letters. The number column keeps the place in the list, hence 2, 3, 1,
    // 4.
    h.Header(ConnDlg::kOperatorColumn);
    EXPECT_EQ(h.Column(1), QString::fromUtf8("Anna,boris,vera,Анна").split(','))
        << "unsigned byte order: CP1251 letters after Latin ones";
    EXPECT_EQ(h.Column(0), QStringList({"2", "3", "1", "4"}));
    h.Header(ConnDlg::kOperatorColumn);
    EXPECT_EQ(h.Column(1), QString::fromUtf8("Anna,boris,vera,Анна").split(','))
        << "a second click does not reverse";
    // Sorts by the stored mode from high to low: 5, 1, 0, 0. The two zeros keep the order of the
    // previous sort, boris before vera, which gives the numbers 4, 2, 3, 1 checked next.
    h.Header(ConnDlg::kTypeColumn);
    EXPECT_EQ(h.Column(3), QString::fromUtf8("Защищенное,Защищенное,Обычное,Обычное").split(','));
    EXPECT_EQ(h.Column(1)[0], QString::fromUtf8("Анна")) << "5 before 1";
    h.Header(ConnDlg::kNumberColumn);
    EXPECT_EQ(h.Column(0), QStringList({"4", "2", "3", "1"})) << "all equal: the order stays";

    h.Header(ConnDlg::kOperatorColumn);  // Anna, boris, vera, Анна
    h.scripts.push_back([](ConnectionProfile&) { return true; });
    // Row 1 shows boris, who is at index 2 in the list, so the editor must be given index 2.
    h.SelectOnly(1);
    Click(h.dlg, ConnDlg::kEditButton);
    EXPECT_EQ(h.edited, std::vector<std::string>{"boris"});
    EXPECT_EQ(h.Column(1), QString::fromUtf8("vera,Anna,boris,Анна").split(','))
        << "list order again after the refresh";

    // The edit refreshed the rows into list order, so they are sorted again before row 2 can mean
    // vera, who is at index 0.
    h.Header(ConnDlg::kOperatorColumn);
    h.SelectOnly(2);  // vera
    Click(h.dlg, ConnDlg::kDeleteButton);
    EXPECT_EQ(h.Column(1), QString::fromUtf8("Anna,boris,Анна").split(','));

    h.Header(ConnDlg::kOperatorColumn);
    h.SelectOnly(0);  // Anna
    h.Select(2);      // and Анна: the upper one counts
    Click(h.dlg, ConnDlg::kOkButton);
    EXPECT_EQ(h.dlg.result(), QDialog::Accepted);
    // With vera deleted, Anna has moved up from index 1 to index 0. The position refers to the
    // list handed back, not to the one the dialog was given.
    EXPECT_EQ(h.position, 0);
    EXPECT_EQ(Operators(h.caller), (std::vector<std::string>{"Anna", "boris", "\xC0\xED\xED\xE0"}));
}

TEST(ConnDlg, TwoSelectedRowsActOnTheUpperOne) {
    ListHarness h({Profile("anna"), Profile("boris"), Profile("vera")});
    // The lower row is selected first, so the result shows that the place in the list decides and
    // not the order of selecting.
    h.SelectOnly(2);
    h.Select(1);
    Click(h.dlg, ConnDlg::kDeleteButton);
    EXPECT_EQ(h.Column(1), QStringList({"anna", "vera"}));
}

TEST(ConnDlg, TheCloseBoxIsExitAndCancel) {
    ListHarness h({Profile("anna")});
    // Gives the dialog a change to lose, so that closing it can be told from OK.
    Click(h.dlg, ConnDlg::kDeleteButton);
    h.dlg.close();
    EXPECT_EQ(h.dlg.result(), QDialog::Rejected);
    EXPECT_EQ(Operators(h.caller), std::vector<std::string>{"anna"});

    ProfileList list;
    ConnectionProfile p = Profile("x");
    EditConnDlg editor(p, list);
    editor.show();
    Type(editor, EditConnDlg::kOperatorEdit, "changed");
    editor.close();
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    EXPECT_STREQ(p.operatorName, "x");
}

TEST(ConnDlg, DoubleClickIsOk) {
    ListHarness h({Profile("anna"), Profile("boris")});
    // The rectangle of a cell is in viewport coordinates, so the click goes to the viewport and
    // not to the list widget.
    const QRect row = h.List()->visualItemRect(h.List()->item(1, 1));
    QTest::mouseDClick(h.List()->viewport(), Qt::LeftButton, {}, row.center());
    // Waits up to two seconds, since the dialog may finish after the event has been delivered.
    ASSERT_TRUE(WaitFor([&] { return h.dlg.result() == QDialog::Accepted; }, 2000));
    EXPECT_EQ(h.position, 1);
}

TEST(ConnDlg, LayoutFollowsTheSizeAndStopsAtTheMinimum) {
    ListHarness h({Profile("anna")});
    // The third size asks for less than the minimum, and 475 by 280 must come out.
    const struct {
        QSize asked;
        QSize got;
    } sizes[] = {{{600, 400}, {600, 400}}, {{900, 700}, {900, 700}}, {{300, 100}, {475, 280}}};
    for (const auto& s : sizes) {
        h.dlg.resize(s.asked);
        // Lets resize and layout events that are still queued run before positions are read.
        QCoreApplication::processEvents();
        ASSERT_EQ(h.dlg.size(), s.got);
        const int w = s.got.width(), hgt = s.got.height();
        // Margins and gaps are 8 pixels. At 600 by 400 the list is 496 wide and ends at 504, the
        // buttons start at 512 and end at 592. Create, Edit and Delete are placed from the top,
        // while the separator, OK and Exit are measured from the bottom and move with the height.
        EXPECT_EQ(h.List()->geometry(), QRect(8, 8, w - 104, hgt - 16));
        EXPECT_EQ(Control<QWidget>(h.dlg, ConnDlg::kCreateButton)->geometry(),
                  QRect(w - 88, 8, 80, 24));
        EXPECT_EQ(Control<QWidget>(h.dlg, ConnDlg::kEditButton)->geometry(),
                  QRect(w - 88, 40, 80, 24));
        EXPECT_EQ(Control<QWidget>(h.dlg, ConnDlg::kDeleteButton)->geometry(),
                  QRect(w - 88, 72, 80, 24));
        EXPECT_EQ(Control<QWidget>(h.dlg, ConnDlg::kSeparator)->geometry(),
                  QRect(w - 88, hgt - 72, 80, 2));
        EXPECT_EQ(Control<QWidget>(h.dlg, ConnDlg::kOkButton)->geometry(),
                  QRect(w - 88, hgt - 64, 80, 24));
        EXPECT_EQ(Control<QWidget>(h.dlg, ConnDlg::kExitButton)->geometry(),
                  QRect(w - 88, hgt - 32, 80, 24));
    }
}

TEST(ConnDlg, TheRealEditorCreatesAProfile) {
    RecordingPrompts prompts;
    ProfileList caller{Profile("anna")};
    int position = 0;
    ConnDlg dlg(caller, position);
    dlg.show();
    // Create opens the real editor modally, so the click below does not return until it closes.
    // The steps are queued beforehand and run inside the editor's own event loop.
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<EditConnDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        // The name is taken by the profile already in the dialog's list, so the first Save leaves
        // the editor open with its host and port, and changing the name is enough for the second.
        Type(*editor, EditConnDlg::kOperatorEdit, "anna");
        Type(*editor, EditConnDlg::kHostEdit, "10.0.0.5");
        Type(*editor, EditConnDlg::kPortEdit, "7000");
        Click(*editor, EditConnDlg::kSaveButton);  // not unique: stays open
        Type(*editor, EditConnDlg::kOperatorEdit, "boris");
        Click(*editor, EditConnDlg::kSaveButton);
    });
    Click(dlg, ConnDlg::kCreateButton);
    EXPECT_EQ(prompts.Texts(),
              std::vector<QString>{QString::fromUtf8("Имя оператора должно быть уникально")});
    // The working list already has the new profile, before OK copies it to the caller.
    ASSERT_EQ(dlg.WorkingList().size(), 2u);
    EXPECT_STREQ(dlg.WorkingList()[1].operatorName, "boris");
    EXPECT_EQ(dlg.WorkingList()[1].port, 7000u);
    EXPECT_TRUE(dlg.List()->selectionModel()->isRowSelected(1, QModelIndex()));
    EXPECT_FALSE(dlg.List()->selectionModel()->isRowSelected(0, QModelIndex()));
    Click(dlg, ConnDlg::kOkButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(position, 1) << "OK chooses the profile just made";
    ASSERT_EQ(caller.size(), 2u);
}

// --- the row tips ------------------------------------------------------------

// Sends a tool-tip help event to a widget and returns the tip shown, if any.
QString TipAt(QWidget* widget, QPoint at) {
    // A tip left over from an earlier call would pass for a new one, so it is hidden first. Hiding
    // can take a moment, which is why it is waited for.
    QToolTip::hideText();
    WaitFor([] { return !QToolTip::isVisible(); }, 2000);
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    // sendEvent returns after the widget has handled the event, so the tip can be read straight
    // away.
    QApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST(CDataTipListCtrl, TipsShowTheRowsOwnHostAndPort) {
    // The ports include 0 and the largest 32-bit value. The latter is printed as a signed number,
    // so 4294967295 shows as -1.
    ListHarness h({Profile("vera", "localhost", 10001), Profile("anna", "10.0.0.5", 0),
                   Profile("boris", "\xF5\xEE\xF1\xF2", 4294967295u)});
    QWidget* viewport = h.List()->viewport();
    const auto at = [&](int row, int column) {
        return h.List()->visualItemRect(h.List()->item(row, column)).center();
    };
    for (int column = 0; column < ConnDlg::kColumns; ++column)
        EXPECT_EQ(TipAt(viewport, at(0, column)), "localhost:10001") << "column " << column;
    EXPECT_EQ(TipAt(viewport, at(1, 2)), "10.0.0.5:0");
    EXPECT_EQ(TipAt(viewport, at(2, 1)), QString::fromUtf8("хост:-1")) << "%d, host from CP1251";
    // Hits are numbered from 1, so row 1 gives 2. The value 0 stands for no row and has no tip
    // text, and a point outside the rows gives -1.
    EXPECT_EQ(h.List()->ToolHitTest(at(1, 3)), 2) << "row index + 1";
    EXPECT_EQ(h.List()->TipText(0), QString());

    h.Header(ConnDlg::kOperatorColumn);  // anna, boris, vera
    // Tips must follow the profile displayed: row 0 now belongs to anna, and vera's address has
    // moved to row 2.
    EXPECT_EQ(TipAt(viewport, at(0, 1)), "10.0.0.5:0") << "after sorting";
    EXPECT_EQ(TipAt(viewport, at(2, 0)), "localhost:10001");

    // Twenty pixels below the last row is still inside the list but over no cell.
    const QPoint below(10, h.List()->visualItemRect(h.List()->item(2, 0)).bottom() + 20);
    EXPECT_EQ(h.List()->ToolHitTest(below), -1);
    EXPECT_EQ(TipAt(viewport, below), QString()) << "the empty area";
    // The header has its own viewport, so the event is sent there.
    QHeaderView* header = h.List()->horizontalHeader();
    EXPECT_EQ(TipAt(header->viewport(), QPoint(10, header->height() / 2)), QString())
        << "the header";
}

TEST(CDataTipListCtrl, NoTipInAnEmptyList) {
    ListHarness h({Profile("anna")});
    h.SelectOnly(0);
    // The rows are removed through the dialog, so this is a list that has become empty and not one
    // that was never filled.
    Click(h.dlg, ConnDlg::kDeleteButton);
    ASSERT_EQ(h.List()->rowCount(), 0);
    EXPECT_EQ(h.List()->ToolHitTest(QPoint(10, 10)), -1);
    EXPECT_EQ(TipAt(h.List()->viewport(), QPoint(10, 10)), QString());
}

TEST(DialogUnits, ConvertsByTheFontsAverageWidthAndHeight) {
    const DialogUnits du(DialogUnits::DialogFont());
    // With a base width of 0 the comparisons below would hold without proving anything.
    ASSERT_GT(du.BaseWidth(), 0);
    // Four horizontal units make one average character width and eight vertical units one
    // character height.
    EXPECT_EQ(du.X(4), du.BaseWidth());
    EXPECT_EQ(du.Y(8), du.BaseHeight());
    EXPECT_EQ(du.Rect(7, 7, 189, 120), QRect(du.X(7), du.Y(7), du.X(189), du.Y(120)));
    // Adding half the divisor before dividing rounds to the nearest pixel. With a base width of 7,
    // 189 units are 1323 quarters, or 330.75, and (1323 + 2) / 4 gives 331.
    EXPECT_EQ(du.X(189), (189 * du.BaseWidth() + 2) / 4) << "rounded to the nearest pixel";
    EXPECT_EQ(du.Y(13), (13 * du.BaseHeight() + 4) / 8);
}

}  // namespace
}  // namespace kolt::test
