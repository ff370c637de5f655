#pragma once

#include <QSize>
#include <QString>

class QDialog;

namespace kolt {

// The monitor's own windows beside the main one (the journal, the overview):
// non-modal, with the program's icon, font and frame buttons, sized by its
// template in dialog units.
void SetUpToolWindow(QDialog& window, const QString& title, QSize templateSize);

}  // namespace kolt
