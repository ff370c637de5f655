// Bodies as the collector sends them: a family's text, unchunked, gunzipped.
#pragma once

#include <zlib.h>

#include <sstream>
#include <string>

namespace kolt::test {

// The lines of one family in an exposition, from its # HELP or # TYPE to
// the next family's.
inline std::string FamilyText(const std::string& text, const std::string& name) {
    std::string out;
    std::istringstream lines(text);
    bool in = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# ", 0) == 0) {
            const size_t at = line.find(' ', 2);
            in = line.compare(at + 1, name.size() + 1, name + " ") == 0;
        }
        if (in)
            out += line + "\n";
    }
    return out;
}

// A chunked body's content; empty with ok false when the framing is wrong
// or the last chunk is missing.
inline std::string Unchunk(const std::string& body, bool& ok) {
    std::string out;
    size_t at = 0;
    ok = false;
    for (;;) {
        const size_t line = body.find("\r\n", at);
        if (line == std::string::npos)
            return {};
        const size_t size = std::stoul(body.substr(at, line - at), nullptr, 16);
        at = line + 2;
        if (size == 0) {
            ok = body.compare(at, std::string::npos, "\r\n") == 0;
            return out;
        }
        if (body.size() < at + size + 2 || body.compare(at + size, 2, "\r\n") != 0)
            return {};
        out += body.substr(at, size);
        at += size + 2;
    }
}

inline std::string Gunzip(const std::string& data, bool& ok) {
    z_stream z{};
    ok = inflateInit2(&z, 15 + 16) == Z_OK;
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    char buffer[16384];
    while (ok && result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    ok = ok && result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return out;
}

}  // namespace kolt::test
