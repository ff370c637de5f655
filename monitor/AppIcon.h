#pragma once

#include <QIcon>

namespace kolt {

// The application icon, drawn from its SVG at the usual sizes.
QIcon AppIcon();

}  // namespace kolt
