/*
 * Opens a fresh settings object on each call, in INI format, on the file the environment names or
 * else on the user's own.
 */
#include "controls/UserSettings.h"

#include <QCoreApplication>

namespace kolt {

std::unique_ptr<QSettings> UserSettings::Open() {
    const QString path = qEnvironmentVariable(kPathSetting);
    if (!path.isEmpty())
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    // Both application names must be set before this, as they form the file's path.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QCoreApplication::organizationName(),
                                       QCoreApplication::applicationName());
}

}  // namespace kolt
