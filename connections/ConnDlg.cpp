/*
 * Shows the connection profiles in a table where the user can add, edit, delete, sort and choose
 * one. Changes are made to workingList, a copy, and RefreshRows rebuilds the table from it; accept
 * alone writes the copy and the chosen position back to the caller, so leaving by Exit discards
 * everything. Sorting rearranges the table and not workingList, so handlers turn a selected row
 * into a list position through FirstSelectedPosition. The table's cells point into workingList,
 * which makes a call to RefreshRows necessary after the list gains or loses an entry.
 */
#include "connections/ConnDlg.h"

#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>

#include "connections/EditConnDlg.h"
#include "controls/CDataTipListCtrl.h"
#include "controls/DialogUnits.h"
#include "controls/Prompts.h"
#include "platform/Cp1251.h"
#include "resources/Texts.h"

namespace kolt::ConnectionManager {

namespace {

// In pixels, in the same column order as kColumnHeaders.
constexpr int kColumnWidths[ConnDlg::kColumns] = {30, 80, 145, 80};
constexpr const char* kColumnHeaders[ConnDlg::kColumns] = {
    texts::kColumnNumber, texts::kColumnOperator, texts::kColumnComment, texts::kColumnType};

// A cell of a profile's row: sorts by the row's profile, not by its text.
class ProfileItem : public QTableWidgetItem {
public:
    // The pointer refers to an element of workingList and is not owned. It dangles once the vector
    // reallocates or erases, so items must not be compared between such a change and RefreshRows.
    ProfileItem(const QString& text, const ConnectionProfile* profile, int column)
        : QTableWidgetItem(text), profile(profile), column(column) {
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    bool operator<(const QTableWidgetItem& other) const override {
        // The cast is valid because RefreshRows puts a ProfileItem in every cell; an item of
        // another class in this table would break sorting.
        const auto& that = static_cast<const ProfileItem&>(other);
        return ConnDlg::CompareRows(*profile, *that.profile, column) < 0;
    }

private:
    const ConnectionProfile* profile;
    int column;
};

// Compares as unsigned bytes, so CP1251 letters from 0x80 up come after ASCII instead of before
// it. A shorter text that begins a longer one comes first: "A" against "AB" gives 0 - 66 = -66.
int CompareBytes(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

QPushButton* AddButton(QWidget* parent, int id, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    // The id serves as the object name, so findChild can locate the button by its number.
    button->setObjectName(QString::number(id));
    return button;
}

}  // namespace

bool ConnDlg::RunEditConnDlg(ConnectionProfile& profile, ProfileList& list, QWidget* owner) {
    EditConnDlg editor(profile, list, owner);
    return editor.exec() == QDialog::Accepted;
}

// The parameter list hides the member of the same name, so the table is written this->list
// throughout the constructor. The caller's list and position are held by reference and must
// outlive the dialog. An empty editor is replaced by RunEditConnDlg.
ConnDlg::ConnDlg(ProfileList& list, int& position, QWidget* parent, Editor editor)
    : QDialog(parent),
      callerList(list),
      callerPosition(position),
      workingList(list),
      selectedIndex(position),
      editor(editor ? std::move(editor) : Editor(RunEditConnDlg)) {
    setFont(DialogUnits::DialogFont());
    const DialogUnits du(font());
    setWindowTitle(QString::fromUtf8(texts::kConnDlgCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    this->list = new CDataTipListCtrl(this);
    this->list->setObjectName(QString::number(kProfileList));
    this->list->setGeometry(du.Rect(7, 7, 189, 120));
    this->list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    this->list->setSelectionBehavior(QAbstractItemView::SelectRows);
    this->list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    this->list->setShowGrid(true);
    this->list->setWordWrap(false);
    this->list->setTextElideMode(Qt::ElideRight);
    this->list->verticalHeader()->hide();
    // The header emits sectionClicked for clickable sections, and OnHeaderClicked depends on it.
    this->list->horizontalHeader()->setSectionsClickable(true);
    this->list->horizontalHeader()->setHighlightSections(false);
    this->list->horizontalHeader()->setStretchLastSection(false);
    this->list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    this->list->setColumnCount(kColumns);
    for (int c = 0; c < kColumns; ++c) {
        auto* header = new QTableWidgetItem(QString::fromUtf8(kColumnHeaders[c]));
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        this->list->setHorizontalHeaderItem(c, header);
        this->list->setColumnWidth(c, kColumnWidths[c]);
    }
    connect(this->list->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ConnDlg::OnHeaderClicked);
    connect(this->list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ConnDlg::OnSelectionChanged);
    // Mouse events of an item view arrive at its viewport, so the filter for double-clicks goes
    // there and not on the table itself.
    this->list->viewport()->installEventFilter(this);

    createButton = AddButton(this, kCreateButton, texts::kCreateButton);
    createButton->setGeometry(du.Rect(203, 7, 50, 14));
    editButton = AddButton(this, kEditButton, texts::kEditButton);
    editButton->setGeometry(du.Rect(203, 25, 50, 14));
    deleteButton = AddButton(this, kDeleteButton, texts::kDeleteButton);
    deleteButton->setGeometry(du.Rect(203, 44, 50, 14));
    separator = new QFrame(this);
    separator->setObjectName(QString::number(kSeparator));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(du.Rect(203, 88, 50, 1));
    okButton = AddButton(this, kOkButton, texts::kOkButton);
    okButton->setGeometry(du.Rect(203, 95, 50, 14));
    // Enter in the dialog acts as OK.
    okButton->setDefault(true);
    exitButton = AddButton(this, kExitButton, texts::kExitButton);
    exitButton->setGeometry(du.Rect(203, 110, 50, 14));
    connect(createButton, &QPushButton::clicked, this, &ConnDlg::OnCreate);
    connect(editButton, &QPushButton::clicked, this, &ConnDlg::OnEdit);
    connect(deleteButton, &QPushButton::clicked, this, &ConnDlg::OnDelete);
    connect(okButton, &QPushButton::clicked, this, &ConnDlg::accept);
    connect(exitButton, &QPushButton::clicked, this, &ConnDlg::reject);
    setTabOrder(this->list, createButton);
    setTabOrder(createButton, editButton);
    setTabOrder(editButton, deleteButton);
    setTabOrder(deleteButton, okButton);
    setTabOrder(okButton, exitButton);

    setMinimumSize(kMinWidth, kMinHeight);
    resize(du.Size(260, 134).expandedTo(minimumSize()));
    // Selects the caller's position as well, when it lies within the list.
    RefreshRows();
    // Called directly because Qt holds back the resize event of a hidden widget until it is shown.
    LayoutControls();
    this->list->setFocus();
}

// Gives a negative, zero or positive result like strcmp. For the type column the larger secureMode
// sorts first: 1 against 0 gives -1. The number column gives 0, so no row is less than another
// there.
int ConnDlg::CompareRows(const ConnectionProfile& a, const ConnectionProfile& b, int column) {
    switch (column) {
        case kOperatorColumn:
            return CompareBytes(a.operatorName, b.operatorName);
        case kCommentColumn:
            return CompareBytes(a.comment, b.comment);
        case kTypeColumn:  // secured first
            return a.secureMode == b.secureMode ? 0 : (a.secureMode > b.secureMode ? -1 : 1);
        default:
            return 0;
    }
}

// Rebuilds all rows in workingList order, which undoes an earlier sort by column. Row i then shows
// the profile at position i, and the selection code below relies on that.
void ConnDlg::RefreshRows() {
    list->clearContents();
    list->setRowCount(0);
    // Going through zero rows drops the old rows before the new ones are made.
    list->setRowCount(static_cast<int>(workingList.size()));
    for (int row = 0; row < static_cast<int>(workingList.size()); ++row) {
        const ConnectionProfile* p = &workingList[static_cast<size_t>(row)];
        // The profile texts are CP1251 and are converted to UTF-8 for Qt.
        const QString cells[kColumns] = {
            QString::asprintf(texts::kRowNumberFormat, row + 1),
            QString::fromStdString(Cp1251ToUtf8(p->operatorName)),
            QString::fromStdString(Cp1251ToUtf8(p->comment)),
            QString::fromUtf8(p->secureMode != 0 ? texts::kTypeSecured : texts::kTypePlain),
        };
        // The table takes ownership of the items and deletes them when the rows are cleared.
        for (int c = 0; c < kColumns; ++c)
            list->setItem(row, c, new ProfileItem(cells[c], p, c));
        list->SetRowTip(row, row,
                        QString::asprintf(texts::kDataTipFormat, Cp1251ToUtf8(p->host).c_str(),
                                          static_cast<int>(static_cast<int32_t>(p->port))));
    }
    // selectedIndex can be out of range after a deletion or with an empty list; then nothing is
    // selected.
    if (selectedIndex >= 0 && selectedIndex < list->rowCount()) {
        // The selection only: the focus stays where it is.
        list->selectionModel()->select(list->model()->index(selectedIndex, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->scrollToItem(list->item(selectedIndex, 0), QAbstractItemView::EnsureVisible);
    }
}

// Keeps margins and gaps of 8 pixels. The list ends at 8 + (w - 104) = w - 96, the buttons start
// at w - 88 and end at w - 8. The lower buttons are placed from the bottom edge, so exitButton
// ends at h - 8.
void ConnDlg::LayoutControls() {
    if (list == nullptr)
        return;
    const int w = width();
    const int h = height();
    list->setGeometry(8, 8, w - 104, h - 16);
    createButton->setGeometry(w - 88, 8, 80, 24);
    editButton->setGeometry(w - 88, 40, 80, 24);
    deleteButton->setGeometry(w - 88, 72, 80, 24);
    separator->setGeometry(w - 88, h - 72, 80, 2);
    okButton->setGeometry(w - 88, h - 64, 80, 24);
    exitButton->setGeometry(w - 88, h - 32, 80, 24);
    for (QWidget* control : std::initializer_list<QWidget*>{
             list, createButton, editButton, deleteButton, separator, okButton, exitButton}) {
        control->update();
    }
}

void ConnDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutControls();
}

// Searches from the top in the order displayed, but returns the row's key, which the callers use
// as an index into workingList. After a sort the two can differ: the top row may be position 3.
// Returns -1 when no row is selected.
int ConnDlg::FirstSelectedPosition() const {
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->selectionModel()->isRowSelected(row, QModelIndex())) {
            return list->RowKey(row);
        }
    }
    return -1;
}

void ConnDlg::OnSelectionChanged() {
    // An empty selection does not reset selectedIndex. RefreshRows clears the table and needs the
    // remembered position to select the row again.
    const int position = FirstSelectedPosition();
    if (position >= 0)
        selectedIndex = position;
}

void ConnDlg::OnHeaderClicked(int column) {
    // Moves table rows only; the order in workingList, and so the order handed back to the caller,
    // is unaffected.
    list->sortItems(column, Qt::AscendingOrder);  // every click ascending
}

void ConnDlg::OnCreate() {
    ConnectionProfile profile;
    // The editor sees the list before the new profile is in it, and a cancelled editor leaves the
    // list unchanged.
    if (!editor(profile, workingList, this))
        return;
    workingList.push_back(profile);
    // The new profile is the one chosen now, and the arrows go on from it.
    selectedIndex = static_cast<int>(workingList.size()) - 1;
    // Must follow the push_back, which may have moved the profiles that the existing cells point
    // to.
    RefreshRows();
    // NoUpdate moves the current cell without altering the selection RefreshRows has just made.
    list->selectionModel()->setCurrentIndex(list->model()->index(selectedIndex, 0),
                                            QItemSelectionModel::NoUpdate);
}

void ConnDlg::OnEdit() {
    const int position = FirstSelectedPosition();
    if (position < 0)
        return;
    // The profile is passed as a reference to an element of the very list passed beside it, so an
    // editor must not add or remove entries there.
    if (editor(workingList[static_cast<size_t>(position)], workingList, this))
        RefreshRows();
}

// selectedIndex is not changed here, so RefreshRows selects whatever has moved into that position.
// With three profiles and selectedIndex 1, deleting position 1 selects the former third; with
// selectedIndex 2, deleting position 2 leaves nothing selected.
void ConnDlg::OnDelete() {
    const int position = FirstSelectedPosition();
    if (position < 0)
        return;
    workingList.erase(workingList.begin() + position);
    RefreshRows();
}

// Serves the OK button and the double-click. Without a selected row it warns and keeps the dialog
// open, which also covers an empty list.
void ConnDlg::accept() {
    const int position = FirstSelectedPosition();
    if (position < 0) {
        IPrompts::Current().Show(this, QString::fromUtf8(texts::kChooseConnection),
                                 QString::fromUtf8(texts::kChooseConnection),
                                 IPrompts::Icon::Warning);
        return;
    }
    selectedIndex = position;
    // The one place where the caller's list and position are changed. They are written together,
    // as the position is an index into the new list.
    callerList = workingList;
    callerPosition = selectedIndex;
    QDialog::accept();
}

bool ConnDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // Once the list has taken the click (it selects the row), as OK.
        QTimer::singleShot(0, this, &ConnDlg::accept);
    }
    // The double-click is passed on rather than consumed, so the table still handles it before the
    // queued accept runs.
    return QDialog::eventFilter(watched, event);
}

// When this returns false, list and position are as the caller left them.
bool ChooseProfileIndex(ProfileList& list, int& position, QWidget* parent) {
    ConnDlg dialog(list, position, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace kolt::ConnectionManager
