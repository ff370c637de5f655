#pragma once

#include "controls/UserSettings.h"
#include "support/Env.h"
#include "support/TempDir.h"

namespace kolt::test {

// The user's settings in a file of the test's own while it lives.
struct PrivateSettings {
    TempDir dir;
    PrivateSettings() { SetEnv(UserSettings::kPathSetting, File()); }
    ~PrivateSettings() { UnsetEnv(UserSettings::kPathSetting); }
    PrivateSettings(const PrivateSettings&) = delete;
    PrivateSettings& operator=(const PrivateSettings&) = delete;
    std::string File() const { return dir.File("settings.ini"); }
};

}  // namespace kolt::test
