#pragma once

#include <cstdint>
#include <string>

namespace kolt {

// A stable 32-bit number of this machine, 0 when it cannot be read. On
// Windows the serial number of the volume that holds the Windows directory;
// elsewhere the first 8 hex digits of the machine id (the file named by
// KOLT_MACHINE_ID_FILE, else /etc/machine-id, else /var/lib/dbus/machine-id).
uint32_t GetSystemVolumeSerial();

// The number a machine id's text stands for: its first 8 hex digits; 0 when
// the text does not start with 8 hex digits.
uint32_t MachineIdSerial(const std::string& idText);

}  // namespace kolt
