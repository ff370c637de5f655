#pragma once

#include <cstdint>
#include <string>

namespace kolt {

// UTF-8 text as CP1251 bytes; false when a character has no CP1251 byte.
bool Utf8ToCp1251(const std::string& utf8, std::string& out);
// One CP1251 byte as UTF-8; empty when it stands for no printable character.
std::string Cp1251ByteToUtf8(uint8_t byte);

}  // namespace kolt
