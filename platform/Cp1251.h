#pragma once

#include <cstdint>
#include <string>

namespace kolt {

// UTF-8 text as CP1251 bytes; false when a character has no CP1251 byte.
bool Utf8ToCp1251(const std::string& utf8, std::string& out);
// CP1251 bytes as UTF-8; a byte without a character becomes U+FFFD.
std::string Cp1251ToUtf8(const std::string& bytes);
// One CP1251 byte as UTF-8; empty when it stands for no printable character.
std::string Cp1251ByteToUtf8(uint8_t byte);

// UTF-16 text as CP1251 bytes; false when a unit is no character with a
// CP1251 byte (surrogates included).
bool Utf16ToCp1251(const std::u16string& utf16, std::string& out);
// CP1251 bytes as UTF-16; false when a byte stands for no character (0x98).
bool Cp1251ToUtf16(const std::string& bytes, std::u16string& out);
// UTF-16 as UTF-8, for messages; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& utf16);

}  // namespace kolt
