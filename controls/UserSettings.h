#pragma once

#include <QSettings>
#include <memory>

namespace kolt {

// The user's own settings: where each operator's window stood, the grid's
// caption width, the folder of the last saved file. One file per user, or
// the one KOLT_SETTINGS names.
class UserSettings {
public:
    static constexpr char kPathSetting[] = "KOLT_SETTINGS";
    static std::unique_ptr<QSettings> Open();
};

}  // namespace kolt
