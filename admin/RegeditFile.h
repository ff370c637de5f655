#pragma once

#include <string>

#include "platform/IRegistryBackend.h"

namespace kolt::admin {

// The files of the registry editor and of reg.exe: "Windows Registry Editor
// Version 5.00" in UTF-16LE with its byte-order mark (or in UTF-8, as a text
// editor may save it), and "REGEDIT4" in CP1251. Keys are those of
// HKEY_LOCAL_MACHINE; a 64-bit editor's name of the 32-bit view
// (SOFTWARE\WOW6432Node\...) is read as SOFTWARE\..., and "SOFTWARE" in any
// letter case as the store's "SOFTWARE".

// True when bytes begin as one of those files.
bool IsRegeditFile(const std::string& bytes);

// key (a stored path) with everything under it as a Version 5.00 file:
// UTF-16LE with its byte-order mark, CRLF line ends, long hex values wrapped
// as the editor wraps them.
bool ExportRegedit(IRegistryBackend& backend, const std::string& key, std::string& bytes,
                   std::string& error);

// Reads such a file (either version) whole, then applies it in one
// transaction, in its order: keys created, values set, [-KEY] deleted with
// everything under it, "NAME"=- deleted. All or nothing.
bool ImportRegedit(IRegistryBackend& backend, const std::string& bytes, std::string& error);

}  // namespace kolt::admin
