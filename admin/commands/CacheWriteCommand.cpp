#include <iostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include "access/CCryptographer.h"
#include "commands/CacheEntryTarget.h"
#include "commands/CommandList.h"
#include "connections/CConnectionManager.h"
#include "connections/CachedDigestRecord.h"
#include "platform/Cp1251.h"
#include "platform/VolumeSerial.h"

namespace kolt::admin {

namespace {

// A password from the terminal without echo, or a line of in.
bool ReadPassword(std::istream& in, std::ostream& err, std::string& password) {
#ifndef _WIN32
    const bool terminal = &in == &std::cin && isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        err << "password: " << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool read = static_cast<bool>(std::getline(in, password));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err << "\n";
    }
#else
    const HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool terminal = &in == &std::cin && GetConsoleMode(console, &mode);
    if (terminal) {
        err << "password: " << std::flush;
        SetConsoleMode(console, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    const bool read = static_cast<bool>(std::getline(in, password));
    if (terminal) {
        SetConsoleMode(console, mode);
        err << "\n";
    }
#endif
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return read;
}

int Run(Invocation& io) {
    std::ostream& out = io.out;
    std::ostream& err = io.err;
    CacheEntryTarget target;
    if (const int code = CacheEntryTarget::Of(io, target))
        return code;
    std::string typed, password;
    if (!ReadPassword(io.in, err, typed)) {
        err << "kolt-admin: no password given\n";
        return 1;
    }
    if (!Utf8ToCp1251(typed, password)) {
        err << "kolt-admin: the password has characters outside CP1251\n";
        return 1;
    }
    if (password.size() != PASSWORD_LENGTH) {
        err << "kolt-admin: the password must be " << PASSWORD_LENGTH << " characters\n";
        return 1;
    }
    PasswordDigest digest;
    ComputePasswordDigest(password, digest);
    if (!WriteCachedDigestTo(io.registry, target.name, static_cast<int>(target.cacheNumber),
                             GetSystemVolumeSerial(), digest)) {
        err << "kolt-admin: cannot write the cache entry\n";
        return 1;
    }
    out << "cache entry " << target.cacheNumber << " written for " << target.operatorName << "\n";
    return 0;
}

}  // namespace

const Command& CacheWriteCommand() {
    static const Command command{
        "cache write",
        "store the operator's password digest for this machine (the password is asked for "
        "without echo, or read from standard input when that is no terminal)",
        CacheEntryTarget::Options(),
        {},
        Run};
    return command;
}

}  // namespace kolt::admin
