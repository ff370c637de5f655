#pragma once

#include <QIcon>

namespace kolt {

// The application icon, drawn from its SVG at the usual sizes (on Windows
// when the program was built).
QIcon AppIcon();

}  // namespace kolt
