/*
 * Converts between the operating system's own text and UTF-8, with one set of functions for
 * Windows and another for other systems. The Windows set goes through UTF-16 wide strings in both
 * directions, and the other passes the bytes on untouched. The functions share no state and can be
 * called in any order.
 */
#include "platform/SystemText.h"

#include <cstdlib>

#include "platform/Cp1251.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace kolt {

#ifdef _WIN32

namespace {

std::string Utf8OfWide(const wchar_t* text) {
    const std::wstring wide(text);
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Without the wide form the narrow argv is used; an argc of 0 gives an empty list instead of
    // stepping past the end.
    if (!wide)
        return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back(Utf8OfWide(wide[i]));
    // The array and its strings are one block, so this single call frees it all, after the copies
    // are made.
    LocalFree(wide);
    return args;
}

std::string EnvironmentText(const char* name) {
    const std::u16string wideName = Utf8ToUtf16(name);
    const wchar_t* value = _wgetenv(std::wstring(wideName.begin(), wideName.end()).c_str());
    return value ? Utf8OfWide(value) : std::string();
}

std::filesystem::path PathOf(const std::string& utf8) {
    const std::u16string wide = Utf8ToUtf16(utf8);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

std::string TextOf(const std::filesystem::path& path) {
    return Utf8OfWide(path.c_str());
}

#else

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    // A std::string must not be built from a null pointer, so an unset variable takes the other
    // branch.
    return value ? value : std::string();
}

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(utf8);
}

std::string TextOf(const std::filesystem::path& path) {
    return path.string();
}

#endif

}  // namespace kolt
