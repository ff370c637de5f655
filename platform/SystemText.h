#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kolt {

// What the system hands over as text — the program's arguments, the
// environment, file names — as UTF-8 on every system. On Windows they come
// from the wide (UTF-16) forms, so that any letter survives whatever the
// system code page; elsewhere they are the bytes as they are.

// The arguments after the program name.
std::vector<std::string> ProgramArguments(int argc, char** argv);
// An environment variable's value; empty when it is unset.
std::string EnvironmentText(const char* name);
// A file name given as UTF-8, and back.
std::filesystem::path PathOf(const std::string& utf8);
std::string TextOf(const std::filesystem::path& path);

}  // namespace kolt
