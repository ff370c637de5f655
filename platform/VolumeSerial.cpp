/*
 * Derives a 32-bit machine number, from the Windows volume on one platform and from a machine id
 * file's first line on the others. Failures on either path come back as 0, so callers have one
 * value to test.
 */
#include "platform/VolumeSerial.h"

#include <cstdlib>
#include <fstream>

#include "platform/TextCodec.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kolt {

namespace {
constexpr char kMachineIdFileEnv[] = "KOLT_MACHINE_ID_FILE";
constexpr const char* kMachineIdFiles[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
constexpr size_t kSerialDigits = 8;
}  // namespace

uint32_t MachineIdSerial(const std::string& idText) {
    if (idText.size() < kSerialDigits)
        return 0;
    uint32_t serial = 0;
    for (size_t i = 0; i < kSerialDigits; ++i) {
        const int digit = TextCodec::HexDigit(idText[i]);
        if (digit < 0)
            return 0;
        // Four bits a digit, the first ending up highest: "1a2b3c4d" gives 0x1a2b3c4d.
        serial = serial << 4 | static_cast<uint32_t>(digit);
    }
    return serial;
}

uint32_t GetSystemVolumeSerial() {
#ifdef _WIN32
    char windows[1000];
    const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    // A result of sizeof or more is the size needed, with no path written; under 3 there is no
    // drive root to take.
    if (n == 0 || n >= sizeof windows || n < 3)
        return 0;
    const char root[4] = {windows[0], windows[1], windows[2], '\0'};
    DWORD serial = 0;
    if (!GetVolumeInformationA(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return 0;
    return static_cast<uint32_t>(serial);
#else
    if (const char* setting = std::getenv(kMachineIdFileEnv); setting && *setting) {
        std::ifstream file(setting);
        std::string text;
        // Once the setting names a file, the standard ones are not tried, even if it cannot be
        // read.
        return file && std::getline(file, text) ? MachineIdSerial(text) : 0;
    }
    for (const char* path : kMachineIdFiles) {
        std::ifstream file(path);
        std::string text;
        if (file && std::getline(file, text))
            return MachineIdSerial(text);
    }
    return 0;
#endif
}

}  // namespace kolt
