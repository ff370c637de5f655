/*
 * Prepares the standard streams for raw bytes and reads a password line with the terminal's echo
 * off. Both functions compare stream addresses with std::cin or std::cout, so any other stream
 * gets no console treatment.
 */
#include "platform/Console.h"

#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace kolt {

#ifdef _WIN32
void BinaryMode(std::ios& stream, FILE* file) {
    if (&stream == &std::cout || &stream == &std::cin) {
        // Output already buffered must leave before the mode changes, or it would go out
        // untranslated.
        if (&stream == &std::cout)
            std::cout.flush();
        _setmode(_fileno(file), _O_BINARY);
    }
}
#else
void BinaryMode(std::ios&, FILE*) {}
#endif

bool ReadPassword(std::istream& in, std::ostream& err, std::string& password) {
#ifndef _WIN32
    const bool terminal = &in == &std::cin && isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        err << "password: " << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // TCSAFLUSH also discards input typed before the prompt.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool read = static_cast<bool>(std::getline(in, password));
    if (terminal) {
        // Restored whether or not a line came. The newline stands in for the Enter that was not
        // echoed.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err << "\n";
    }
#else
    const HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a pipe or file, which makes it the terminal test too.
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

}  // namespace kolt
