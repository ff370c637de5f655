/*
 * Turns a plain dialog into a free-standing window, before it is shown.
 */
#include "monitor/ToolWindow.h"

#include <QDialog>

#include "controls/DialogUnits.h"
#include "monitor/AppIcon.h"

namespace kolt {

void SetUpToolWindow(QDialog& window, const QString& title, QSize templateSize) {
    window.setWindowTitle(title);
    window.setWindowIcon(AppIcon());
    // Replaces the dialog's flags; Qt hides a visible window on this call.
    window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    window.setFont(DialogUnits::DialogFont());
    window.setModal(false);
    // Measured from the window's font, so setFont has to come first.
    const DialogUnits du(window.font());
    window.resize(du.Size(templateSize.width(), templateSize.height()));
}

}  // namespace kolt
