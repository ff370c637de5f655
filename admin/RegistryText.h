#pragma once

#include <string>

#include "platform/IRegistryBackend.h"

namespace kolt::admin {

// The registry as readable UTF-8 text, one section per key:
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Varno\Connections\Operator]
//   "IP"=sz:"localhost"
//   "Port"=dword:00002711
//   "HashData"=hex:01,02,ff
//   "Other"=hex(7):00
// Stored names and texts are CP1251 and are shown converted; a byte that has
// no character is written as %HH in key names and \xHH in quoted text.
bool ExportText(IRegistryBackend& backend, const std::string& key, std::string& text,
                std::string& error);

// Reads that text back and writes it in one transaction: all or nothing.
bool ImportText(IRegistryBackend& backend, const std::string& text, std::string& error);

// Stored CP1251 text as quoted UTF-8: backslash, quote, control characters
// and bytes without a character escaped.
std::string ShowQuoted(const std::string& text);

// A key as typed (UTF-8, with or without the root name) as the stored path.
bool KeyArgument(const std::string& typed, std::string& path, std::string& error);

}  // namespace kolt::admin
