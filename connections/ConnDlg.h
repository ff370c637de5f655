#pragma once

#include <QDialog>
#include <functional>

#include "connections/ConnectionProfile.h"

class QFrame;
class QPushButton;

namespace kolt {
class CDataTipListCtrl;
}

namespace kolt::ConnectionManager {

// The list of connection profiles: choose one, create, edit and delete. It
// works on its own copy; only OK hands the list and the chosen position back.
class ConnDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId {
        kProfileList = 1066,
        kCreateButton = 1067,
        kEditButton = 1068,
        kDeleteButton = 1069,
        kSeparator = 1071,
        kOkButton = 1,
        kExitButton = 2,
    };
    enum Column { kNumberColumn, kOperatorColumn, kCommentColumn, kTypeColumn, kColumns };
    static constexpr int kMinWidth = 475;
    static constexpr int kMinHeight = 280;

    // Runs the editor on a profile against the list; true when it was saved.
    using Editor =
        std::function<bool(ConnectionProfile& profile, ProfileList& list, QWidget* owner)>;
    static bool RunEditConnDlg(ConnectionProfile& profile, ProfileList& list, QWidget* owner);

    ConnDlg(ProfileList& list, int& position, QWidget* parent = nullptr, Editor editor = {});

    void RefreshRows();
    void LayoutControls();
    // Negative, 0 or positive for an ascending sort on a column.
    static int CompareRows(const ConnectionProfile& a, const ConnectionProfile& b, int column);

    const ProfileList& WorkingList() const { return workingList; }
    int SelectedIndex() const { return selectedIndex; }
    CDataTipListCtrl* List() const { return list; }

public slots:
    void accept() override;  // OK

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnCreate();
    void OnEdit();
    void OnDelete();
    void OnSelectionChanged();
    void OnHeaderClicked(int column);
    // The list position of the upper selected row's profile, or -1.
    int FirstSelectedPosition() const;

    ProfileList& callerList;
    int& callerPosition;
    ProfileList workingList;
    int selectedIndex;
    Editor editor;

    CDataTipListCtrl* list;
    QPushButton* createButton;
    QPushButton* editButton;
    QPushButton* deleteButton;
    QFrame* separator;
    QPushButton* okButton;
    QPushButton* exitButton;
};

// Runs the list dialog over list and position; true when it ended with OK,
// and then list and position hold the dialog's choice. Otherwise both stay.
bool ChooseProfileIndex(ProfileList& list, int& position, QWidget* parent = nullptr);

}  // namespace kolt::ConnectionManager
