/*
 * Builds a fixed-size password form and turns the typed text into CP1251 bytes in the caller's
 * string. The constructor fills the edit from that string; OK runs accept, which converts, stores
 * and closes, or warns and keeps the form open.
 */
#include "connections/ConnPasswordDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/DialogUnits.h"
#include "controls/Prompts.h"
#include "platform/Cp1251.h"
#include "resources/Texts.h"

namespace kolt::ConnectionManager {

ConnPasswordDlg::ConnPasswordDlg(std::string& password, QWidget* parent)
    : QDialog(parent), m_pPassword(password) {
    const DialogUnits du = DialogUnits::FixedDialog(*this, texts::kPasswordDlgCaption, 118, 50);

    auto* label = new QLabel(QString::fromUtf8(texts::kPasswordLabel), this);
    label->setGeometry(du.Rect(7, 9, 37, 8));
    edit = new QLineEdit(this);
    edit->setObjectName(QString::number(kPasswordEdit));
    edit->setGeometry(du.Rect(48, 7, 63, 14));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(kMaxLength);
    // Text past kMaxLength is cut here, since QLineEdit applies its maximum length to setText too.
    edit->setText(QString::fromStdString(Cp1251ToUtf8(m_pPassword)));
    auto* ok = new QPushButton(QString::fromUtf8(texts::kOkButton), this);
    ok->setObjectName(QString::number(kOkButton));
    ok->setGeometry(du.Rect(61, 29, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8(texts::kCancelButton), this);
    cancel->setObjectName(QString::number(kCancelButton));
    cancel->setGeometry(du.Rect(7, 29, 50, 14));
    // With autoDefault off, Cancel does not become the default button on getting the focus, so OK
    // keeps that role.
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &ConnPasswordDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &ConnPasswordDlg::reject);
    setTabOrder(edit, ok);
    setTabOrder(ok, cancel);
    edit->setFocus();
}

void ConnPasswordDlg::accept() {
    std::string bytes;
    // The conversion goes into a local first, so a text with no CP1251 form leaves the caller's
    // string untouched.
    if (!Utf8ToCp1251(edit->text().toStdString(), bytes)) {
        IPrompts::Current().Show(this, QString::fromUtf8(texts::kPasswordNotCp1251),
                                 QString::fromUtf8(texts::kPasswordDlgCaption),
                                 IPrompts::Icon::Warning);
        return;
    }
    // Stored before the empty test: OK on an empty edit leaves the caller's string empty, even
    // when Cancel follows.
    m_pPassword = bytes;
    if (m_pPassword.empty()) {
        IPrompts::Current().Show(this, QString::fromUtf8(texts::kEnterPassword),
                                 QString::fromUtf8(texts::kPasswordDlgCaption),
                                 IPrompts::Icon::Warning);
        return;
    }
    QDialog::accept();
}

}  // namespace kolt::ConnectionManager
