/*
 * Writes a registry store as line-based UTF-8 text, reads that text back, and turns a key typed by
 * a user into a stored path. Export walks the keys depth first inside a read transaction, with one
 * [key] line for each key and one line for each value. Import first parses all lines into memory
 * and then writes them in a single transaction, so a bad line leaves the store untouched. Key
 * names escape with % and quoted text with a backslash; Unescape undoes both, and bytes that have
 * no character travel as hex.
 */
#include "RegistryText.h"

#include "platform/Cp1251.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace kolt::admin {

namespace {

std::string Hex2(uint8_t b) {
    return TextCodec::Hex(&b, 1);
}

// Key names: control characters, '%', ']' and bytes without a character as %HH.
std::string ShowKeyName(const std::string& name) {
    // Works on whole paths, so backslashes pass through as separators. The % is escaped because it
    // starts an escape: 50% becomes 50%25, and Unescape turns it back.
    std::string out;
    for (unsigned char c : name) {
        const std::string shown =
            (c < 0x20 || c == '%' || c == ']' || c == 0x7F) ? "" : Cp1251ByteToUtf8(c);
        out += shown.empty() ? '%' + Hex2(c) : shown;
    }
    return out;
}

std::string ShowValue(const RegistryValue& v) {
    std::string line = ShowQuoted(v.name) + "=";
    // Only data with a single NUL, at its very end, is shown as sz:, since ParseValue adds exactly
    // that one. Anything else keeps its bytes in hex.
    if (v.type == kRegString && !v.data.empty() && v.data.back() == 0 &&
        std::find(v.data.begin(), v.data.end() - 1, 0) == v.data.end() - 1) {
        return line + "sz:" + ShowQuoted(std::string(v.data.begin(), v.data.end() - 1));
    }
    // A dword of another length falls through to the hex form.
    if (v.type == kRegDword && v.data.size() == 4) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x",
                      v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                          (static_cast<uint32_t>(v.data[3]) << 24));
        return line + "dword:" + hex;
    }
    // The type is decimal here, unlike in the registry editor's files, and a value stays on one
    // line whatever its length.
    line += v.type == kRegBinary ? "hex:" : "hex(" + std::to_string(v.type) + "):";
    for (size_t i = 0; i < v.data.size(); ++i) {
        if (i)
            line += ',';
        line += Hex2(v.data[i]);
    }
    return line;
}

bool ExportKey(IRegistryBackend& backend, const std::string& path, std::string& text,
               std::string& error) {
    std::vector<RegistryValue> values;
    std::vector<std::string> subkeys;
    if (!backend.EnumValues(path, values) || !backend.EnumSubkeys(path, subkeys)) {
        error = "cannot read key " + ShowKeyName(path);
        return false;
    }
    // The blank line comes before the key, so it also sets the first key off from the header
    // comment.
    text += "\n[" + ShowKeyName(path) + "]\n";
    for (const auto& v : values)
        text += ShowValue(v) + "\n";
    for (const auto& name : subkeys) {
        if (!ExportKey(backend, path + "\\" + name, text, error))
            return false;
    }
    return true;
}

int HexDigit(char c) {
    return TextCodec::HexDigit(c);
}

// Parser over one line.
struct Line {
    // A reference, so the string must outlive the parser.
    const std::string& s;
    size_t at = 0;
    bool Eat(char c) {
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool EatWord(const char* w) {
        const size_t n = std::strlen(w);
        // Case matters here. compare stops at the end of s, so a line shorter than the word is
        // simply no match, and the cursor stays for the next try.
        if (s.compare(at, n, w) == 0) {
            at += n;
            return true;
        }
        return false;
    }
    bool End() const { return at == s.size(); }
};

// Converts UTF-8 runs to CP1251 and applies escapes introduced by `escape`.
bool Unescape(const std::string& shown, char escape, std::string& out, std::string& error) {
    out.clear();
    std::string run;
    // Converts what has gathered since the last escape. The text goes in runs because a UTF-8
    // character may take several bytes, while an escape gives a finished CP1251 byte that must not
    // be converted again.
    auto flush = [&] {
        std::string bytes;
        if (!Utf8ToCp1251(run, bytes)) {
            error = "text not representable in CP1251: " + run;
            return false;
        }
        out += bytes;
        run.clear();
        return true;
    };
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != escape) {
            run += shown[i];
            continue;
        }
        if (!flush())
            return false;
        if (escape == '\\' && i + 1 < shown.size() &&
            (shown[i + 1] == '\\' || shown[i + 1] == '"')) {
            out += shown[++i];
            continue;
        }
        // Index of the first hex digit: after \x it is two further on, after % one.
        const size_t h = escape == '\\' ? i + 2 : i + 1;
        if (escape == '\\' && (i + 1 >= shown.size() || shown[i + 1] != 'x')) {
            error = "bad escape";
            return false;
        }
        if (h + 1 >= shown.size() || HexDigit(shown[h]) < 0 || HexDigit(shown[h + 1]) < 0) {
            error = "bad escape";
            return false;
        }
        // For %25 this is 2 * 16 + 5 = 37, the percent sign.
        out += static_cast<char>(HexDigit(shown[h]) * 16 + HexDigit(shown[h + 1]));
        // Left on the last digit, since the loop's ++i moves past it.
        i = h + 1;
    }
    return flush();
}

bool ReadQuoted(Line& line, std::string& out, std::string& error) {
    if (!line.Eat('"')) {
        error = "expected \"";
        return false;
    }
    // Gathers the text still escaped and copies the character after a backslash unseen, so \" does
    // not end it. Decoding waits for Unescape.
    std::string shown;
    while (true) {
        if (line.End()) {
            error = "unterminated text";
            return false;
        }
        const char c = line.s[line.at++];
        if (c == '"')
            break;
        shown += c;
        if (c == '\\') {
            if (line.End()) {
                error = "unterminated text";
                return false;
            }
            shown += line.s[line.at++];
        }
    }
    return Unescape(shown, '\\', out, error);
}

bool ReadHexBytes(Line& line, std::vector<uint8_t>& data, std::string& error) {
    // Nothing after the colon is a value with no data, so hex: alone is accepted.
    while (!line.End()) {
        const int hi = HexDigit(line.s[line.at]);
        const int lo = line.at + 1 < line.s.size() ? HexDigit(line.s[line.at + 1]) : -1;
        if (hi < 0 || lo < 0) {
            error = "bad hex byte";
            return false;
        }
        data.push_back(static_cast<uint8_t>(hi * 16 + lo));
        line.at += 2;
        // After a byte comes the end, or a comma with another byte behind it. The message depends
        // on where Eat left the cursor: at the end after a trailing comma, still on the wrong
        // character otherwise.
        if (!line.End() && (!line.Eat(',') || line.End())) {
            error = line.End() ? "bad hex byte" : "expected ,";
            return false;
        }
    }
    return true;
}

bool ParseValue(const std::string& s, RegistryValue& v, std::string& error) {
    Line line{s};
    if (!ReadQuoted(line, v.name, error))
        return false;
    if (!line.Eat('=')) {
        error = "expected =";
        return false;
    }
    v.data.clear();
    if (line.EatWord("sz:")) {
        std::string text;
        if (!ReadQuoted(line, text, error))
            return false;
        v.type = kRegString;
        v.data.assign(text.begin(), text.end());
        v.data.push_back(0);
    } else if (line.EatWord("dword:")) {
        std::vector<uint8_t> bigEndian;
        // Exactly 8 digits up to the end of the line; 1f alone is refused.
        if (s.size() - line.at != 8 || !TextCodec::FromHex(s.substr(line.at), bigEndian)) {
            error = "dword needs 8 hex digits";
            return false;
        }
        v.type = kRegDword;
        // Written highest byte first and stored lowest first: 0000001f becomes 1f 00 00 00.
        v.data.assign(bigEndian.rbegin(), bigEndian.rend());
        line.at = s.size();
    } else if (line.EatWord("hex:")) {
        v.type = kRegBinary;
        if (!ReadHexBytes(line, v.data, error))
            return false;
    } else if (line.EatWord("hex(")) {
        const size_t close = s.find("):", line.at);
        // Without a closing ): the number is empty, and ParseNumber has to refuse it before close
        // + 2 is used.
        const std::string number =
            close == std::string::npos ? "" : s.substr(line.at, close - line.at);
        if (number.size() > 9 || !TextCodec::ParseNumber(number, 0, 999999999, v.type)) {
            error = "bad type number";
            return false;
        }
        line.at = close + 2;
        if (!ReadHexBytes(line, v.data, error))
            return false;
    } else {
        error = "expected sz:, dword:, hex: or hex(N):";
        return false;
    }
    // Matters for sz:, where something may follow the closing quote; the other forms run to the
    // end of the line by themselves.
    if (!line.End()) {
        error = "unexpected text at the end";
        return false;
    }
    return true;
}

bool ValidPath(const std::string& path) {
    // The backslash belongs to the prefix, so a name that merely begins like the root does not
    // pass.
    if (path != kRegistryRoot && path.rfind(std::string(kRegistryRoot) + "\\", 0) != 0)
        return false;
    // Two backslashes in a row or one at the end would mean an empty key name.
    return path.find("\\\\") == std::string::npos && path.back() != '\\';
}

}  // namespace

std::string ShowQuoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        // Handled before the other escapes, as a bare quote would end the text for ReadQuoted.
        if (c == '"') {
            out += "\\\"";
            continue;
        }
        if (TextCodec::AppendEscape(c, out))
            continue;
        const std::string shown = Cp1251ByteToUtf8(c);
        out += shown.empty() ? "\\x" + Hex2(c) : shown;
    }
    return out + "\"";
}

bool KeyArgument(const std::string& typed, std::string& path, std::string& error) {
    // At most one root prefix: whatever follows it is a key name, even one
    // that reads like a root.
    std::string rest = typed;
    // Typed as HKLM\HKLM\A, the first HKLM goes and the loop stops, so the path is the root
    // followed by \HKLM\A. The prefixes match in exact case.
    for (const char* prefix : {kRegistryRoot, "HKLM"}) {
        if (rest == prefix) {
            rest.clear();
            break;
        }
        if (rest.rfind(std::string(prefix) + "\\", 0) == 0) {
            rest = rest.substr(std::strlen(prefix) + 1);
            break;
        }
    }
    std::string bytes;
    if (!Utf8ToCp1251(rest, bytes)) {
        error = "key name not representable in CP1251";
        return false;
    }
    // Nothing left after the prefix, or nothing typed at all, means the root itself.
    path = bytes.empty() ? kRegistryRoot : std::string(kRegistryRoot) + "\\" + bytes;
    if (!ValidPath(path)) {
        error = "bad key path (empty key name)";
        return false;
    }
    return true;
}

bool ExportText(IRegistryBackend& backend, const std::string& key, std::string& text,
                std::string& error) {
    if (!backend.Begin(false)) {
        error = "the registry store cannot be read";
        return false;
    }
    // Begins with ; and so is a comment to ImportText, which does not ask for it.
    text = "; kolt-linewise registry\n";
    // A store without even its root gives the header alone and succeeds; any other absent key is
    // an error.
    const bool emptyStore = key == kRegistryRoot && !backend.KeyExists(key);
    bool ok = emptyStore;
    if (!emptyStore) {
        ok = backend.KeyExists(key) ? ExportKey(backend, key, text, error)
                                    : (error = "no such key: " + ShowKeyName(key), false);
    }
    // Ends the read transaction on success and failure alike. text was filled during the walk, so
    // it is complete only when ok is true.
    backend.Commit();
    return ok;
}

bool ImportText(IRegistryBackend& backend, const std::string& text, std::string& error) {
    struct Entry {
        std::string key;
        std::vector<RegistryValue> values;
    };
    // In file order, one for each [key] line; a key listed twice gets two entries, applied one
    // after the other.
    std::vector<Entry> entries;
    std::istringstream in(text);
    std::string s;
    int number = 0;
    while (std::getline(in, s)) {
        ++number;
        // getline splits at LF only, so the CR of a CRLF file is still there.
        if (!s.empty() && s.back() == '\r')
            s.pop_back();
        const auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        if (s.empty() || s[0] == ';')
            continue;
        if (s[0] == '[') {
            // A lone [ fails here, so size() - 2 below cannot go under zero.
            if (s.back() != ']')
                return fail("expected ] at the end of the key");
            std::string path, why;
            // A ] inside a name is written as %5D by the export and comes back here.
            if (!Unescape(s.substr(1, s.size() - 2), '%', path, why))
                return fail(why);
            if (!ValidPath(path))
                return fail("bad key path");
            entries.push_back({path, {}});
            continue;
        }
        // A value belongs to the last [key] above it, so there must be one.
        if (entries.empty())
            return fail("a value before the first [key]");
        RegistryValue v;
        std::string why;
        if (!ParseValue(s, v, why))
            return fail(why);
        entries.back().values.push_back(std::move(v));
    }
    if (!backend.Begin(true)) {
        error = "the registry store cannot be written";
        return false;
    }
    // The format has no line that deletes, so an import only adds keys and sets values; what it
    // does not list is left alone.
    for (const auto& e : entries) {
        bool ok = backend.CreateKey(e.key);
        for (const auto& v : e.values)
            ok = ok && backend.SetValue(e.key, v);
        if (!ok) {
            backend.Rollback();
            error = "cannot write key " + ShowKeyName(e.key) + "; nothing was imported";
            return false;
        }
    }
    if (!backend.Commit()) {
        error = "the import could not be committed; nothing was imported";
        return false;
    }
    return true;
}

}  // namespace kolt::admin
