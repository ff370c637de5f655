/*
 * Lays out the About box at fixed positions given in dialog units, and formats the version line.
 * That text is static, so the command line can print it without a window or a QApplication.
 */
#include "monitor/CAboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "KoltVersion.h"
#include "controls/DialogUnits.h"
#include "monitor/AppIcon.h"
#include "resources/Texts.h"

namespace kolt {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    const DialogUnits du = DialogUnits::FixedDialog(*this, texts::kAboutCaption, 235, 55);
    auto* icon = new QLabel(this);
    // The vertical unit serves for both sides: the horizontal one has another size in pixels and
    // the icon would not be square.
    const int side = du.Y(20);
    icon->setPixmap(AppIcon().pixmap(side, side));
    icon->setGeometry(du.X(7), du.Y(7), side, side);
    auto* version = new QLabel(VersionText(), this);
    version->setObjectName("version");
    version->move(du.X(40), du.Y(10));
    auto* second = new QLabel(QString::fromUtf8(texts::kAboutSecondLine), this);
    second->move(du.X(40), du.Y(25));
    auto* ok = new QPushButton(QString::fromUtf8(texts::kOkButton), this);
    ok->setObjectName("1");
    ok->setGeometry(du.Rect(178, 7, 50, 16));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString CAboutDlg::VersionText() {
    return QString::asprintf(texts::kAboutVersionFormat, KOLT_VERSION);
}

}  // namespace kolt
