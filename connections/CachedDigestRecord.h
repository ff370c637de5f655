#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "access/PasswordDigest.h"
#include "platform/IRegistryBackend.h"

namespace kolt {

// One entry of the password cache: the digest of an operator's password,
// bound to a cache number and to the machine's volume serial. Stored as the
// value "HashData" of SecureData\<cache number> under the profile's key, in
// its interleaved form.
struct CachedDigestRecord {
    static constexpr size_t kSize = 28;
    static constexpr char kSubkey[] = "SecureData";
    static constexpr char kValueName[] = "HashData";

    int32_t cacheNumber = 0;
    uint32_t volumeSerial = 0;
    PasswordDigest digest;

    // The plain 28 bytes: cache number, serial (little-endian), digest bytes.
    std::array<uint8_t, kSize> Plain() const;
    static CachedDigestRecord FromPlain(const uint8_t* bytes);
    // The stored form, and back.
    std::array<uint8_t, kSize> Stored() const;
    static CachedDigestRecord FromStored(const uint8_t* bytes);

    // The key of an operator's entry, below HKEY_LOCAL_MACHINE.
    static std::string KeyPath(const std::string& operatorName, int cacheNumber);
};

// An operator's entry under a cache number, as the machine with a serial
// finds it: valid only when it is a whole record of that number made there.
struct CachedDigestEntry {
    enum class State { Missing, NotARecord, OtherCacheNumber, OtherMachine, Valid };
    State state = State::Missing;
    size_t size = 0;            // the stored value's bytes
    CachedDigestRecord record;  // when size is a record's
};
CachedDigestEntry InspectCachedDigestIn(IRegistryBackend& registry, const std::string& operatorName,
                                        int cacheNumber, uint32_t volumeSerial);

// The digest of an operator's entry under that cache number, when the entry
// is valid on the machine with that serial.
bool ReadCachedDigestFrom(IRegistryBackend& registry, const std::string& operatorName,
                          int cacheNumber, uint32_t volumeSerial, PasswordDigest& digest);

// The operator's entry under that cache number, bound to the machine with
// that serial, written in one transaction; false (nothing written) when the
// store refuses.
bool WriteCachedDigestTo(IRegistryBackend& registry, const std::string& operatorName,
                         int cacheNumber, uint32_t volumeSerial, const PasswordDigest& digest);

// Stored byte j, bit i holds plain bit 28·i + j (for 28 bytes; L·i + j for L).
void InterleaveBitPlanes(uint8_t* bytes, size_t length);
void DeinterleaveBitPlanes(uint8_t* bytes, size_t length);

}  // namespace kolt
