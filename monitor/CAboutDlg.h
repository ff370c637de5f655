#pragma once

#include <QDialog>

namespace kolt {

// The About box, template 100: the icon, the version line, a second line, OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    // The version line, as the box and --version show it.
    static QString VersionText();
};

}  // namespace kolt
