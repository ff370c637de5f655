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

// UTF-16 ⇄ CP1251, for the Windows API and files in UTF-16. The byte 0x98,
// which has no character, stands for U+0098 both ways (as Windows' own
// conversion has it), so any stored bytes survive the way there and back.
// False when a character has no CP1251 byte or a surrogate is unpaired.
bool Utf16ToCp1251(const std::u16string& text, std::string& out);
std::u16string Cp1251ToUtf16(const std::string& bytes);

// UTF-16 ⇄ UTF-8, for the wide command line, environment and file names of
// Windows. An unpaired surrogate, or a malformed UTF-8 sequence, becomes
// U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& utf8);

}  // namespace kolt
