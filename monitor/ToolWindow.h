#pragma once

#include <QSize>
#include <QString>

class QDialog;

namespace kolt {

// A title bar and borders, for a window's frame before it is shown.
constexpr QSize kFrameGuess(16, 40);

// The monitor's own windows beside the main one (the journal, the overview):
// non-modal, with the program's icon, font and frame buttons, sized by its
// template in dialog units.
void SetUpToolWindow(QDialog& window, const QString& title, QSize templateSize);
// A first window fits the screen it opens on (at 150 % a template's size may
// not), though never below what its layout needs.
void FitToolWindowToScreen(QDialog& window);

}  // namespace kolt
