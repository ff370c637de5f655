// The one place that picks the process's registry backend.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/IRegistryBackend.h"
#include "platform/SystemText.h"

#ifdef _WIN32
#include "platform/Win32RegistryBackend.h"
#else
#include "platform/SqliteRegistryStore.h"
#endif

namespace kolt {

namespace {
constexpr char kDataFolderName[] = "kolt-linewise";
}  // namespace

#ifdef _WIN32

std::string DefaultRegistryPath() {
    return kRegistryRoot;
}

IRegistryBackend& DefaultRegistry() {
    // Made on the first call and shared by every later caller.
    static Win32RegistryBackend registry;
    return registry;
}

std::string DefaultDataFolder() {
    const std::string local = EnvironmentText("LOCALAPPDATA");
    return TextOf(PathOf(local.empty() ? "." : local) / kDataFolderName);
}

#else

std::string DefaultRegistryPath() {
    // A variable that is set but empty counts as unset, here and below.
    if (const char* setting = std::getenv("KOLT_REGISTRY"); setting && *setting) {
        return setting;
    }
    std::string base = ".";
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    }
    // With HOME=/home/u and neither other variable set, this gives
    // /home/u/.local/share/kolt-linewise/registry.sqlite.
    return base + "/" + kDataFolderName + "/registry.sqlite";
}

IRegistryBackend& DefaultRegistry() {
    // The path is worked out once, on the first call; later changes to the environment do not move
    // the open store.
    static SqliteRegistryStore store(DefaultRegistryPath());
    return store;
}

std::string DefaultDataFolder() {
    // Follows the registry file, so KOLT_REGISTRY=/srv/a/r.sqlite puts the data in /srv/a.
    return TextOf(PathOf(DefaultRegistryPath()).parent_path());
}

#endif

}  // namespace kolt
