#pragma once

#include <cstddef>
#include <cstdint>

namespace kolt {

// The common header of every station record: the long form (byte 0 = 0xFF,
// 15 bytes: form, byte 1, module, byte 3, the signed 16-bit command, byte 6,
// the 64-bit module mask) or the short form (the first 7 of those bytes).

// Writes bytes 0..3 as FF FF 00 FF and sets all mask bytes; bytes 4..6 are left.
void InitHeader(uint8_t* record);
void ClearModuleMask(uint8_t* mask);
// Sets bit (n mod 8) of mask byte (n div 8) for 0 <= n <= 63 (n taken as int16).
void SetModuleBit(uint8_t* mask, int n);
// 15 when byte 0 is 0xFF, else 7.
size_t BodyOffset(const uint8_t* record);

}  // namespace kolt
