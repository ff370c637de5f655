#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "connections/ConnectionProfile.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kolt::ConnectionManager {

// The editor of one connection profile. The profile is written only on a
// successful save; Cancel, Esc and the close box leave it as it was.
class EditConnDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the template, kept as the controls' object names.
    enum ControlId {
        kOperatorEdit = 1074,
        kCommentEdit = 1073,
        kHostEdit = 1075,
        kPortEdit = 1076,
        kSecureCheck = 1077,
        kModeNote = 1078,
        kSaveButton = 1,
        kCancelButton = 2,
    };

    EditConnDlg(ConnectionProfile& profile, ProfileList& list, QWidget* parent = nullptr);

    // The whole-form exchange: save copies every control into its member,
    // otherwise every member into its control.
    void DoDataExchange(bool save);
    void UpdateModeNote();
    // Checks the entries in the template's order; the first failure is shown
    // and ends the check.
    bool ValidateInput();

public slots:
    void accept() override;  // Save

private:
    void OnSecureClicked();
    bool Refuse(const QString& message);

    ConnectionProfile& editedProfile;
    ProfileList& profiles;
    QString operatorText;
    QString commentText;
    QString hostText;
    QString portText;
    int secureFlag = 0;
    QString modeNote;
    // The texts as CP1251 bytes, made by ValidateInput.
    std::string operatorBytes;
    std::string commentBytes;
    std::string hostBytes;

    QLineEdit* operatorEdit;
    QLineEdit* commentEdit;
    QLineEdit* hostEdit;
    QLineEdit* portEdit;
    QCheckBox* secureCheck;
    QLabel* noteLabel;
};

}  // namespace kolt::ConnectionManager
