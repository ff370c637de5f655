/*
 * Fills and reads the parts of a record header that depend on its form or on the module mask.
 */
#include "link/StationHeader.h"

#include <cstring>

#include "link/LinkProtocol.h"

namespace kolt {

using namespace protocol;

void InitHeader(uint8_t* record) {
    record[0] = 0xFF;
    record[1] = 0xFF;
    record[2] = 0x00;
    record[3] = 0xFF;
    std::memset(record + kMaskOffset, 0xFF, kMaskSize);
}

void ClearModuleMask(uint8_t* mask) {
    std::memset(mask, 0, kMaskSize);
}

void SetModuleBit(uint8_t* mask, int n) {
    const int16_t module = static_cast<int16_t>(n);
    if (module < 0 || module > kMaxModuleNumber) {
        return;
    }
    // Module 10 sets bit 2 of mask byte 1; the other bits stay, so calls can add up modules.
    mask[module / 8] |= static_cast<uint8_t>(1u << (module % 8));
}

size_t BodyOffset(const uint8_t* record) {
    return record[0] == kLongForm ? kLongHeaderSize : kShortHeaderSize;
}

}  // namespace kolt
