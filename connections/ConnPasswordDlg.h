#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

namespace kolt::ConnectionManager {

// Asks for the operator's password: a masked edit of at most 8 characters
// over the caller's string (CP1251 bytes), which each OK replaces.
class ConnPasswordDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId { kPasswordEdit = 1080, kOkButton = 1, kCancelButton = 2 };
    static constexpr int kMaxLength = 8;

    explicit ConnPasswordDlg(std::string& password, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    std::string& m_pPassword;
    QLineEdit* edit;
};

}  // namespace kolt::ConnectionManager
