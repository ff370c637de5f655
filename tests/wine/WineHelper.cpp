// What the Windows end-to-end tests need beside the programs:
//   kolt_wine_helper read-only KEY   everybody may read KEY and the keys under
//                                    it, and change their permissions; nothing else
//   kolt_wine_helper open KEY        everybody may do everything there again
//   kolt_wine_helper codepage        print the system's ANSI code page
//   kolt_wine_helper manifest EXE    print the program's manifest resource
// KEY is below HKEY_LOCAL_MACHINE, in the 32-bit view.
#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

bool SetTree(const std::wstring& path, PSECURITY_DESCRIPTOR sd) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0,
                      READ_CONTROL | WRITE_DAC | KEY_ENUMERATE_SUB_KEYS | KEY_WOW64_32KEY,
                      &key) != ERROR_SUCCESS)
        return false;
    bool ok = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
    for (DWORD i = 0; ok; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        ok = SetTree(path + L"\\" + std::wstring(name, length), sd);
    }
    RegCloseKey(key);
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wcscmp(argv[1], L"codepage") == 0) {
        std::printf("%u\n", GetACP());
        return 0;
    }
    if (argc == 3 && std::wcscmp(argv[1], L"manifest") == 0) {
        HMODULE exe = LoadLibraryExW(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
        HRSRC found = exe ? FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
        HGLOBAL data = found ? LoadResource(exe, found) : nullptr;
        if (data == nullptr) {
            std::fprintf(stderr, "kolt_wine_helper: no manifest\n");
            return 1;
        }
        std::fwrite(LockResource(data), 1, SizeofResource(exe, found), stdout);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: kolt_wine_helper read-only|open KEY | codepage | manifest EXE\n");
        return 2;
    }
    const wchar_t* sddl = std::wcscmp(argv[1], L"read-only") == 0 ? L"D:P(A;OICI;0x60019;;;WD)"
                          : std::wcscmp(argv[1], L"open") == 0    ? L"D:P(A;OICI;KA;;;WD)"
                                                                  : nullptr;
    if (sddl == nullptr) {
        std::fprintf(stderr, "kolt_wine_helper: unknown command\n");
        return 2;
    }
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr))
        return 1;
    const bool ok = SetTree(argv[2], sd);
    LocalFree(sd);
    if (!ok)
        std::fprintf(stderr, "kolt_wine_helper: cannot set the permissions\n");
    return ok ? 0 : 1;
}
