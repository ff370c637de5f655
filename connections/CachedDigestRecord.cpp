/*
 * Keeps an operator's password digest in the registry, tied to a cache number and to the serial of
 * the machine's volume. Writing lays the record out as 28 plain bytes, rearranges their bits and
 * stores the result in one transaction. Reading reverses those steps, and InspectCachedDigestIn
 * then compares the number and serial with the expected ones to classify the entry.
 * ReadCachedDigestFrom builds on that classification and hands out the digest of a valid entry
 * alone.
 */
#include "connections/CachedDigestRecord.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "connections/CRegistryBroker.h"
#include "connections/ProfileStore.h"
#include "link/StationCodec.h"

namespace kolt {

namespace {
// The two 4-byte numbers come first, which leaves 20 of the 28 bytes for the digest.
constexpr size_t kDigestOffset = 8;
}

std::array<uint8_t, CachedDigestRecord::kSize> CachedDigestRecord::Plain() const {
    std::array<uint8_t, kSize> out{};
    StationCodec::WriteU32(out.data(), static_cast<uint32_t>(cacheNumber));
    StationCodec::WriteU32(out.data() + 4, volumeSerial);
    const auto bytes = digest.Bytes();
    std::memcpy(out.data() + kDigestOffset, bytes.data(), bytes.size());
    return out;
}

// No length is passed, so the caller must supply a whole record of kSize bytes.
CachedDigestRecord CachedDigestRecord::FromPlain(const uint8_t* bytes) {
    CachedDigestRecord record;
    record.cacheNumber = static_cast<int32_t>(StationCodec::ReadU32(bytes));
    record.volumeSerial = StationCodec::ReadU32(bytes + 4);
    record.digest = PasswordDigest::FromBytes(bytes + kDigestOffset);
    return record;
}

std::array<uint8_t, CachedDigestRecord::kSize> CachedDigestRecord::Stored() const {
    auto bytes = Plain();
    // Works in place on the local copy; the record itself is unchanged.
    InterleaveBitPlanes(bytes.data(), bytes.size());
    return bytes;
}

CachedDigestRecord CachedDigestRecord::FromStored(const uint8_t* stored) {
    std::array<uint8_t, kSize> bytes;
    // Copied first, because the rearrangement works in place and the input is const.
    std::memcpy(bytes.data(), stored, kSize);
    DeinterleaveBitPlanes(bytes.data(), bytes.size());
    return FromPlain(bytes.data());
}

std::string CachedDigestRecord::KeyPath(const std::string& operatorName, int cacheNumber) {
    // Sixteen characters hold every 32-bit number: the longest, -2147483648, takes 11 and the NUL.
    char number[16];
    std::snprintf(number, sizeof number, "%d", cacheNumber);
    return std::string(ProfilesKeyPath) + "\\" + operatorName + "\\" + kSubkey + "\\" + number;
}

// Checks go from missing to wrong size, then cache number, then serial, and the first mismatch
// decides the state. An entry with both another number and another serial is reported as
// OtherCacheNumber.
CachedDigestEntry InspectCachedDigestIn(IRegistryBackend& registry, const std::string& operatorName,
                                        int cacheNumber, uint32_t volumeSerial) {
    CachedDigestEntry entry;
    RegistryValue value;
    const std::string key = CRegistryBroker::FullPath(
        RegistryRoot::LocalMachine, CachedDigestRecord::KeyPath(operatorName, cacheNumber));
    if (!registry.QueryValue(key, CachedDigestRecord::kValueName, value))
        return entry;
    entry.size = value.data.size();
    // Must precede FromStored, which copies kSize bytes without knowing the value's length.
    if (entry.size != CachedDigestRecord::kSize) {
        entry.state = CachedDigestEntry::State::NotARecord;
        return entry;
    }
    entry.record = CachedDigestRecord::FromStored(value.data.data());
    entry.state =
        entry.record.cacheNumber != cacheNumber     ? CachedDigestEntry::State::OtherCacheNumber
        : entry.record.volumeSerial != volumeSerial ? CachedDigestEntry::State::OtherMachine
                                                    : CachedDigestEntry::State::Valid;
    return entry;
}

// The caller's digest is assigned only for a valid entry and is otherwise left as it was.
bool ReadCachedDigestFrom(IRegistryBackend& registry, const std::string& operatorName,
                          int cacheNumber, uint32_t volumeSerial, PasswordDigest& digest) {
    const CachedDigestEntry entry =
        InspectCachedDigestIn(registry, operatorName, cacheNumber, volumeSerial);
    if (entry.state != CachedDigestEntry::State::Valid)
        return false;
    digest = entry.record.digest;
    return true;
}

bool WriteCachedDigestTo(IRegistryBackend& registry, const std::string& operatorName,
                         int cacheNumber, uint32_t volumeSerial, const PasswordDigest& digest) {
    CachedDigestRecord record;
    record.cacheNumber = static_cast<int32_t>(cacheNumber);
    record.volumeSerial = volumeSerial;
    record.digest = digest;
    const auto stored = record.Stored();
    const std::string key = CRegistryBroker::FullPath(
        RegistryRoot::LocalMachine, CachedDigestRecord::KeyPath(operatorName, cacheNumber));
    // The chain stops at the first refusal, so nothing is set under a key that could not be
    // created.
    const bool written =
        registry.Begin(true) && registry.CreateKey(key) &&
        registry.SetValue(key, {CachedDigestRecord::kValueName, kRegBinary,
                                std::vector<uint8_t>(stored.begin(), stored.end())});
    if (!written || !registry.Commit()) {
        // Reached when a step of the chain fails and also when Commit does.
        registry.Rollback();
        return false;
    }
    return true;
}

// Walks the plain bits in order k = 0, 1, 2 and so on, filling bit 0 of every output byte, then
// bit 1, up to bit 7. With 28 bytes, plain bit 29 is bit 5 of byte 3; it is reached at plane 1, j
// = 1 and lands in bit 1 of output byte 1.
void InterleaveBitPlanes(uint8_t* bytes, size_t length) {
    // A separate buffer is needed, since the output bytes are written while input bits are still
    // to be read.
    std::vector<uint8_t> out(length, 0);
    size_t k = 0;
    for (int plane = 0; plane < 8; ++plane) {
        for (size_t j = 0; j < length; ++j, ++k) {
            if (bytes[k / 8] & (1u << (k % 8)))
                out[j] |= static_cast<uint8_t>(1u << plane);
        }
    }
    std::memcpy(bytes, out.data(), length);
}

// The same walk with source and target exchanged: bit 1 of byte 1 returns to k = 29, bit 5 of byte
// 3. The loop order must match InterleaveBitPlanes, or stored records no longer decode.
void DeinterleaveBitPlanes(uint8_t* bytes, size_t length) {
    std::vector<uint8_t> out(length, 0);
    size_t k = 0;
    for (int plane = 0; plane < 8; ++plane) {
        for (size_t j = 0; j < length; ++j, ++k) {
            if (bytes[j] & (1u << plane))
                out[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
        }
    }
    std::memcpy(bytes, out.data(), length);
}

}  // namespace kolt
