/*
 * Turns a registry store into the text a registry editor reads, and such text back into changes to
 * the store. On import, the first bytes decide the encoding, the whole text is decoded to UTF-16,
 * Lines cuts it up, and Reader turns the lines into a list of Change. Only then does Apply open a
 * write transaction and play that list in file order. On export, a read transaction covers a
 * depth-first walk by ExportKey, which fills one Writer whose text becomes UTF-16LE bytes at the
 * end. Store strings are CP1251, so names and text are converted on the way in and out.
 */
#include "RegeditFile.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Cp1251.h"
#include "platform/TextCodec.h"

namespace kolt::admin {

namespace {

// The store's own spelling. KeyPath writes it in place of the letter case a file uses, so later
// tests against kRoot can compare exactly.
constexpr char kRoot[] = "HKEY_LOCAL_MACHINE";
constexpr char16_t kVersion5[] = u"Windows Registry Editor Version 5.00";
constexpr char kVersion4[] = "REGEDIT4";
constexpr char kByteOrderMark[] = "\xFF\xFE";
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
// Counts the text before the trailing backslash, so a wrapped line can reach 77 characters.
constexpr size_t kWrapColumn = 76;  // where the editor breaks a hex value's line
// The registry's own limits, which no file can go beyond.
constexpr size_t kMaxKeyDepth = 512;
// Compared with the UTF-16 units of one path part, before its conversion to CP1251.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

bool Blank(char16_t c) {
    return c == u' ' || c == u'\t';
}

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// ASCII letters without case.
bool SameWord(const std::u16string& a, const char* b) {
    // Running out of a inside the loop is a mismatch, and the last test refuses an a that goes on
    // after b, so a mere prefix does not pass.
    size_t i = 0;
    for (; b[i] != '\0'; ++i) {
        if (i >= a.size() || Lower(a[i]) != Lower(static_cast<char16_t>(b[i])))
            return false;
    }
    return i == a.size();
}

// Types whose hex form in a Version 5.00 file is UTF-16LE text.
bool TextType(uint32_t type) {
    return type == kRegString || type == kRegExpandString || type == kRegMultiString;
}

// For error texts, which are UTF-8 while the store's names are not.
std::string Shown(const std::string& cp1251) {
    return Cp1251ToUtf8(cp1251);
}

// ---- reading ----

struct Change {
    // Key and DeleteKey leave value empty; DeleteValue uses only the name in it.
    enum Kind { Key, DeleteKey, Value, DeleteValue } kind;
    // A path as KeyPath builds it, beginning with kRoot.
    std::string key;
    RegistryValue value;
};

// The file's lines, blanks at both ends trimmed, and a cursor in one.
class Lines {
public:
    // CRLF, LF and a CR alone each end a line.
    explicit Lines(const std::u16string& text) {
        // The <= gives even an empty text one empty line, so lines[0] exists for the header check.
        // For "a\r\n" the first pass stores "a" and moves start to 3, the second stores "" and
        // moves it to 4, which ends the loop.
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find_first_of(u"\r\n", start);
            if (end == std::u16string::npos)
                end = text.size();
            lines.push_back(Trim(text.substr(start, end - start)));
            start = end + (text.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
        }
    }
    static std::u16string Trim(const std::u16string& s) {
        size_t a = 0, b = s.size();
        while (a < b && Blank(s[a]))
            ++a;
        while (b > a && Blank(s[b - 1]))
            --b;
        return s.substr(a, b - a);
    }
    bool Next() {
        if (index + 1 >= lines.size())
            return false;
        ++index;
        at = 0;
        return true;
    }
    const std::u16string& Line() const { return lines[index]; }
    size_t Number() const { return index + 1; }
    bool End() const { return at >= Line().size(); }
    char16_t Peek() const { return End() ? u'\0' : Line()[at]; }
    bool Eat(char16_t c) {
        // Peek gives NUL at the end of the line, so End is tested too: a NUL asked for must be a
        // real one.
        if (Peek() != c || End())
            return false;
        ++at;
        return true;
    }
    // Ignores ASCII case and moves the cursor only on a full match, so a caller can try one word
    // after another from the same place.
    bool EatWord(const char* word) {
        size_t n = 0;
        while (word[n] != '\0')
            ++n;
        if (at + n > Line().size() || !SameWord(Line().substr(at, n), word))
            return false;
        at += n;
        return true;
    }
    void SkipBlanks() {
        while (!End() && Blank(Line()[at]))
            ++at;
    }

    // Open to the outside: ImportRegedit reads lines[0], and Reader moves at by itself.
    std::vector<std::u16string> lines;
    size_t index = 0;
    size_t at = 0;
};

class Reader {
public:
    // unicode is true for a Version 5.00 file, whose hex text values are UTF-16LE; in REGEDIT4
    // they are taken as the store's bytes.
    Reader(Lines& lines, bool unicode) : in(lines), unicode(unicode) {}

    // Skips empty lines and comments only between entries; the lines of a continued hex value are
    // consumed inside ReadValue. The two flags tell whether a value may follow here, and key holds
    // the path it would belong to.
    bool Read(std::vector<Change>& changes, std::string& error) {
        bool keyOpen = false, keyDeleted = false;
        std::string key;
        while (in.Next()) {
            const std::u16string& line = in.Line();
            if (line.empty() || line[0] == u';')
                continue;
            if (line[0] == u'[') {
                // Only the first and last characters delimit the key, so a name may hold ] itself.
                // A lone [ fails here, which keeps the length computed below from going under
                // zero.
                if (line.back() != u']')
                    return Fail("expected ] at the end of the key", error);
                const bool deletion = line.size() > 1 && line[1] == u'-';
                const size_t from = deletion ? 2 : 1;
                if (!KeyPath(line.substr(from, line.size() - 1 - from), key, error))
                    return false;
                // key is already in the store's spelling, so this catches the root in any letter
                // case.
                if (deletion && key == kRoot)
                    return Fail("the root key cannot be deleted", error);
                // Only queued: the store is not touched until the whole file has been read without
                // an error.
                changes.push_back({deletion ? Change::DeleteKey : Change::Key, key, {}});
                keyOpen = true;
                keyDeleted = deletion;
                continue;
            }
            if (line[0] != u'"' && line[0] != u'@')
                return Fail("expected [key], a value or a ; comment", error);
            if (!keyOpen)
                return Fail("a value before the first [key]", error);
            if (keyDeleted)
                return Fail("a value under a deleted key", error);
            // Starts as a value to set; ReadValue changes the kind when it meets a - after the =.
            Change change{Change::Value, key, {}};
            if (!ReadValue(change, error))
                return false;
            changes.push_back(std::move(change));
        }
        return true;
    }

private:
    // Returns false so that callers can return it directly. The number is that of the cursor's
    // line, which in a continued hex value is the line with the bad byte, not the one with the
    // name.
    bool Fail(const std::string& what, std::string& error) const {
        error = "line " + std::to_string(in.Number()) + ": " + what;
        return false;
    }

    bool Bytes(const std::u16string& text, std::string& out, std::string& error) const {
        if (Utf16ToCp1251(text, out))
            return true;
        return Fail("a name or text with characters outside CP1251", error);
    }

    // A key's name as the store's path of it.
    bool KeyPath(const std::u16string& name, std::string& path, std::string& error) const {
        // The split yields at least one part even for an empty name, so parts[0] is there to test.
        std::vector<std::u16string> parts;
        for (size_t start = 0;;) {
            const size_t end = name.find(u'\\', start);
            parts.push_back(name.substr(start, end == std::u16string::npos ? end : end - start));
            if (end == std::u16string::npos)
                break;
            start = end + 1;
        }
        if (!SameWord(parts[0], kRoot))
            return Fail("only keys of HKEY_LOCAL_MACHINE can be imported", error);
        // Counts the parts as the file gives them, with the root and a WOW6432Node that is dropped
        // further down.
        if (parts.size() > kMaxKeyDepth)
            return Fail("a key deeper than the registry's 512 levels", error);
        path = kRoot;
        for (size_t i = 1; i < parts.size(); ++i) {
            // Also catches a backslash at the end of the path, which leaves an empty last part.
            if (parts[i].empty())
                return Fail("bad key path (empty key name)", error);
            if (parts[i].size() > kMaxKeyName)
                return Fail("a key name longer than the registry's 255 characters", error);
            if (parts[i].find(u'\0') != std::u16string::npos)
                return Fail("a key name with a NUL character", error);
            // Only directly under the root. HKEY_LOCAL_MACHINE\software\Wow6432Node\Acme has four
            // parts: part 1 adds \SOFTWARE, part 2 is stepped over, part 3 adds \Acme, so the path
            // is HKEY_LOCAL_MACHINE\SOFTWARE\Acme.
            if (i == 1 && SameWord(parts[i], "SOFTWARE")) {
                path += "\\SOFTWARE";
                if (parts.size() > 2 && SameWord(parts[2], "WOW6432Node"))
                    ++i;
                // The 32-bit view's name once: a key of that name under it
                // would export as the view itself.
                if (i + 1 < parts.size() && SameWord(parts[i + 1], "WOW6432Node"))
                    return Fail("bad key path (WOW6432Node within the 32-bit view)", error);
                continue;
            }
            std::string bytes;
            if (!Bytes(parts[i], bytes, error))
                return false;
            path += "\\" + bytes;
        }
        return true;
    }

    // A quoted text at the cursor, its \\ and \" (and reg.exe's \n, \r, \0)
    // undone.
    bool Quoted(std::string& out, std::string& error) {
        if (!in.Eat(u'"'))
            return Fail("expected \"", error);
        std::u16string text;
        while (true) {
            if (in.End())
                return Fail("unterminated text", error);
            char16_t c = in.Line()[in.at++];
            if (c == u'"')
                break;
            // An escaped quote is taken here as a pair, so it cannot be mistaken for the closing
            // one. The End test guards the read of the second character.
            if (c == u'\\') {
                if (in.End())
                    return Fail("unterminated text", error);
                switch (in.Line()[in.at++]) {
                    case u'\\':
                        c = u'\\';
                        break;
                    case u'"':
                        c = u'"';
                        break;
                    case u'n':
                        c = u'\n';
                        break;
                    case u'r':
                        c = u'\r';
                        break;
                    case u'0':
                        c = u'\0';
                        break;
                    default:
                        return Fail("bad escape in text", error);
                }
            }
            text += c;
        }
        // Converted after the escapes are undone, so a name can still come out with line breaks or
        // a NUL; ReadValue refuses those.
        return Bytes(text, out, error);
    }

    // Reads up to maxDigits and leaves the cursor on what follows, false when there was no digit.
    // Further digits are the caller's to refuse: in dword:123456789 the 9 remains and ends as
    // unexpected text after the value. With at most 8 digits the shift loses no bits.
    bool HexNumber(size_t maxDigits, uint32_t& out) {
        size_t digits = 0;
        out = 0;
        while (digits < maxDigits && !in.End()) {
            const char16_t c = in.Peek();
            // The range test comes before the narrowing cast, which would turn U+0130 into the
            // digit 0.
            const int d = c < 0x80 ? TextCodec::HexDigit(static_cast<char>(c)) : -1;
            if (d < 0)
                break;
            out = out << 4 | static_cast<uint32_t>(d);
            ++in.at;
            ++digits;
        }
        return digits > 0;
    }

    // A backslash that ends the line carries the value on to the next one.
    bool Continuation(std::string& error) {
        in.SkipBlanks();
        // No backslash means the value goes on in this line, which is no error.
        if (!in.Eat(u'\\'))
            return true;
        in.SkipBlanks();
        if (!in.End())
            return Fail("text after the continuation \\", error);
        if (!in.Next())
            return Fail("the file ends inside a hex value", error);
        // The continued line must hold something; an empty one would otherwise look like the end
        // of the value.
        if (in.End())
            return Fail("expected a hex byte", error);
        return true;
    }

    // Comma-separated bytes to the end of the value, over continued lines
    // (the editor continues even before the first byte after a long name).
    bool HexBytes(std::vector<uint8_t>& data, std::string& error) {
        in.SkipBlanks();
        // Nothing after the colon is a value with no data.
        if (in.End())
            return true;
        if (!Continuation(error))
            return false;
        while (true) {
            in.SkipBlanks();
            uint32_t byte = 0;
            const size_t start = in.at;
            if (!HexNumber(2, byte))
                return Fail("expected a hex byte", error);
            // HexNumber accepts a single digit, so the distance the cursor moved is what shows it.
            if (in.at - start != 2)
                return Fail("a hex byte needs two digits", error);
            data.push_back(static_cast<uint8_t>(byte));
            in.SkipBlanks();
            if (in.End())
                return true;
            if (!in.Eat(u','))
                return Fail("expected , between hex bytes", error);
            in.SkipBlanks();
            // A comma promises another byte, in this line or, after a backslash, in the next.
            if (in.End())
                return Fail("expected a hex byte", error);
            if (!Continuation(error))
                return false;
        }
    }

    bool ReadValue(Change& change, std::string& error) {
        RegistryValue& v = change.value;
        // @ stands for the unnamed value and leaves the name empty; Writer turns an empty name
        // back into @.
        if (!in.Eat(u'@') && !Quoted(v.name, error))
            return false;
        // Writer::Value refuses the same names, so import does not bring in one that export could
        // not write.
        if (v.name.find_first_of("\r\n") != std::string::npos)
            return Fail("a value name with a line break", error);
        if (v.name.find('\0') != std::string::npos)
            return Fail("a value name with a NUL character", error);
        // The name is CP1251 by now, one byte to a character, so size() counts characters.
        if (v.name.size() > kMaxValueName)
            return Fail("a value name longer than the registry's 16383 characters", error);
        in.SkipBlanks();
        if (!in.Eat(u'='))
            return Fail("expected =", error);
        in.SkipBlanks();
        if (in.Eat(u'-')) {
            change.kind = Change::DeleteValue;
        } else if (in.Peek() == u'"') {
            std::string text;
            if (!Quoted(text, error))
                return false;
            v.type = kRegString;
            v.data.assign(text.begin(), text.end());
            // The quotes do not show the terminating NUL, but the stored data has it.
            v.data.push_back(0);
        } else if (in.EatWord("dword:")) {
            uint32_t number = 0;
            if (!HexNumber(8, number))
                return Fail("dword needs 1 to 8 hex digits", error);
            v.type = kRegDword;
            // Lowest byte first, as the store holds it: dword:1f becomes 1f 00 00 00.
            for (int i = 0; i < 4; ++i)
                v.data.push_back(static_cast<uint8_t>(number >> (8 * i)));
        } else if (in.EatWord("hex:")) {
            v.type = kRegBinary;
            if (!HexBytes(v.data, error))
                return false;
        } else if (in.EatWord("hex(")) {
            // The type number is hexadecimal, so hex(b): is type 11.
            if (!HexNumber(8, v.type) || !in.Eat(u')') || !in.Eat(u':'))
                return Fail("bad hex(N): type", error);
            if (!HexBytes(v.data, error))
                return false;
            // Only after all lines are joined, since a wrap may fall between the two bytes of a
            // character.
            if (unicode && TextType(v.type) && !TextOfUtf16(v.data, error))
                return false;
        } else {
            return Fail("expected \"text\", dword:, hex:, hex(N): or -", error);
        }
        in.SkipBlanks();
        // Checks all the forms above at once for leftovers, such as a second text after a closing
        // quote.
        if (!in.End())
            return Fail("unexpected text after the value", error);
        return true;
    }

    // A text value's UTF-16LE bytes as the CP1251 bytes the store holds.
    bool TextOfUtf16(std::vector<uint8_t>& data, std::string& error) const {
        if (data.size() % 2 != 0)
            return Fail("a text value with an odd number of bytes", error);
        std::u16string text;
        // Low byte first: 41 00 10 04 gives U+0041 and U+0410, which are 41 C0 in CP1251.
        for (size_t i = 0; i < data.size(); i += 2)
            text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
        std::string bytes;
        if (!Bytes(text, bytes, error))
            return false;
        data.assign(bytes.begin(), bytes.end());
        return true;
    }

    Lines& in;
    bool unicode;
};

// Plays the changes in order, since a file may delete a key and then create it anew. The first
// failure rolls all of them back.
bool Apply(IRegistryBackend& backend, const std::vector<Change>& changes, std::string& error) {
    if (!backend.Begin(true)) {
        error = "the registry store cannot be written";
        return false;
    }
    for (const Change& c : changes) {
        bool ok = true;
        switch (c.kind) {
            case Change::Key:
                // A key already there counts as done, and so does deleting one that is absent.
                ok = backend.KeyExists(c.key) || backend.CreateKey(c.key);
                break;
            case Change::DeleteKey:
                ok = !backend.KeyExists(c.key) || backend.DeleteTree(c.key);
                break;
            case Change::Value:
                // The key exists by now: Reader lets a value through only under a [key] line,
                // whose own change comes earlier in the list.
                ok = backend.SetValue(c.key, c.value);
                break;
            case Change::DeleteValue:
                ok = backend.DeleteValue(c.key, c.value.name);
                break;
        }
        if (!ok) {
            backend.Rollback();
            error = (c.kind == Change::DeleteValue
                         ? "cannot delete the value \"" + Shown(c.value.name) + "\" of key "
                         : "cannot write key ") +
                    Shown(c.key) + "; nothing was imported";
            return false;
        }
    }
    if (!backend.Commit()) {
        error = "the import could not be committed; nothing was imported";
        return false;
    }
    return true;
}

// ---- writing ----

bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

// A name no file can give: the registry has none with a NUL.
bool Unwritable(const std::string& name) {
    return HasLineBreak(name) || name.find('\0') != std::string::npos;
}

class Writer {
public:
    std::u16string text;

    void Line(const std::u16string& line) { text += line + u"\r\n"; }

    // Tries the readable forms first and falls back to hex for data they could not give back byte
    // for byte.
    bool Value(const RegistryValue& v, std::string& error) {
        if (Unwritable(v.name)) {
            error = "the value name " + Shown(v.name) + " holds a line break or a NUL";
            return false;
        }
        std::u16string line = v.name.empty() ? u"@" : Quote(v.name);
        line += u"=";
        // The only NUL must be the last byte. Empty data, a missing terminator or an inner NUL go
        // to the hex form, because reading a quoted text adds exactly one NUL at the end.
        const bool oneText = v.type == kRegString && !v.data.empty() && v.data.back() == 0 &&
                             std::find(v.data.begin(), v.data.end() - 1, 0) == v.data.end() - 1;
        const std::string bytes(v.data.begin(), v.data.end());
        // A line break inside quotes would be split by Lines on reading, so such a text is written
        // as hex(1):.
        if (oneText && !HasLineBreak(bytes)) {
            Line(line + Quote(bytes.substr(0, bytes.size() - 1)));
            return true;
        }
        // A dword of any other length keeps its bytes through the hex form.
        if (v.type == kRegDword && v.data.size() == 4) {
            const uint32_t n = v.data[0] | v.data[1] << 8 | v.data[2] << 16 |
                               static_cast<uint32_t>(v.data[3]) << 24;
            Line(line + Ascii(TextCodec::Format("dword:%08x", n)));
            return true;
        }
        std::vector<uint8_t> data = v.data;
        // The reverse of TextOfUtf16: the byte C0 becomes U+0410 and is written as 10,04.
        if (TextType(v.type)) {
            data.clear();
            for (char16_t c : Cp1251ToUtf16(bytes)) {
                data.push_back(static_cast<uint8_t>(c & 0xFF));
                data.push_back(static_cast<uint8_t>(c >> 8));
            }
        }
        // The type goes out in hexadecimal, as ReadValue takes it.
        line += v.type == kRegBinary ? u"hex:" : Ascii(TextCodec::Format("hex(%x):", v.type));
        for (size_t i = 0; i < data.size(); ++i) {
            std::u16string piece = Ascii(TextCodec::Hex(&data[i], 1));
            if (i + 1 < data.size())
                piece += u",";
            // A continued line has 2 blanks and 3 characters a byte: 24 bytes make 74, and a 25th
            // with its comma would make 77, so it moves down. After a long name the break can come
            // before the first byte, which HexBytes accepts.
            if (line.size() + piece.size() > kWrapColumn) {
                Line(line + u"\\");
                line = u"  ";
            }
            line += piece;
        }
        Line(line);
        return true;
    }

private:
    // Widens char by char, so it is right only for ASCII, which is what the formatted numbers are.
    static std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    // Escapes just the backslash and the quote. Line breaks and NULs do not get this far: Value
    // refuses them in names and sends such texts to hex.
    static std::u16string Quote(const std::string& bytes) {
        std::u16string out = u"\"";
        for (char16_t c : Cp1251ToUtf16(bytes)) {
            if (c == u'\\' || c == u'"')
                out += u'\\';
            out += c;
        }
        return out + u"\"";
    }
};

bool ExportKey(IRegistryBackend& backend, const std::string& path, Writer& out,
               std::string& error) {
    std::vector<RegistryValue> values;
    std::vector<std::string> subkeys;
    if (!backend.EnumValues(path, values) || !backend.EnumSubkeys(path, subkeys)) {
        error = "cannot read key " + Shown(path);
        return false;
    }
    // path carries the names of all the parents, so one test covers the whole line to be written.
    if (Unwritable(path)) {
        error = "the key name " + Shown(path) + " holds a line break or a NUL";
        return false;
    }
    // The root itself is no key a file can create.
    if (path != kRoot || !values.empty()) {
        out.Line(u"[" + Cp1251ToUtf16(path) + u"]");
        for (const auto& v : values) {
            if (!out.Value(v, error))
                return false;
        }
        out.Line(u"");
    }
    // Subkeys follow their parent, so an import meets the parent's [key] line first.
    for (const auto& name : subkeys) {
        if (!ExportKey(backend, path + "\\" + name, out, error))
            return false;
    }
    return true;
}

enum class Encoding { None, Utf16, Utf8, Cp1251 };

// How a file is written, told by its start: Version 5.00 in UTF-16LE as the
// editor writes it, or in UTF-8 (with or without its mark) as a text editor
// saves it; REGEDIT4 in CP1251.
Encoding FileEncodingOf(const std::string& bytes) {
    const std::string header = Utf16ToUtf8(kVersion5);
    // The header as it looks in UTF-16LE: the mark, then each ASCII character with a zero byte
    // after it, so W is 57 00.
    std::string utf16 = kByteOrderMark;
    for (const char16_t* c = kVersion5; *c; ++c)
        utf16 += {static_cast<char>(*c), '\0'};
    // rfind with position 0 looks only at the start, so a long file is not searched.
    if (bytes.rfind(utf16, 0) == 0)
        return Encoding::Utf16;
    if (bytes.rfind(header, 0) == 0 || bytes.rfind(kUtf8Mark + header, 0) == 0)
        return Encoding::Utf8;
    return bytes.rfind(kVersion4, 0) == 0 ? Encoding::Cp1251 : Encoding::None;
}

}  // namespace

// Looks at the beginning only; ImportRegedit still refuses a file whose first line goes on after
// the header.
bool IsRegeditFile(const std::string& bytes) {
    return FileEncodingOf(bytes) != Encoding::None;
}

bool ExportRegedit(IRegistryBackend& backend, const std::string& key, std::string& bytes,
                   std::string& error) {
    if (!backend.Begin(false)) {
        error = "the registry store cannot be read";
        return false;
    }
    Writer out;
    out.Line(kVersion5);
    out.Line(u"");
    // A store without even its root is exported as the header alone, and that counts as success.
    bool ok = key == kRoot && !backend.KeyExists(key);  // an empty store
    if (!ok) {
        ok = backend.KeyExists(key) ? ExportKey(backend, key, out, error)
                                    : (error = "no such key: " + Shown(key), false);
    }
    // Ends the read transaction whether or not the walk succeeded, hence before ok is tested.
    backend.Commit();
    if (!ok)
        return false;
    // Set only on success, so a failed export leaves the caller's bytes as they were.
    bytes = kByteOrderMark;
    for (char16_t c : out.text)
        bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return true;
}

bool ImportRegedit(IRegistryBackend& backend, const std::string& bytes, std::string& error) {
    std::u16string text;
    const Encoding encoding = FileEncodingOf(bytes);
    switch (encoding) {
        case Encoding::None:
            error =
                "not a registry editor file (no \"Windows Registry Editor Version 5.00\" "
                "or \"REGEDIT4\" at its start)";
            return false;
        case Encoding::Utf16:
            if (bytes.size() % 2 != 0) {
                error = "the UTF-16 text ends in half a character";
                return false;
            }
            // Starts at 2 to pass over the mark. Without the casts to uint8_t a negative char
            // would fill the high byte with ones.
            for (size_t i = 2; i < bytes.size(); i += 2)
                text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                              static_cast<uint8_t>(bytes[i + 1]) << 8);
            break;
        case Encoding::Utf8:
            // sizeof counts the closing NUL, so the mark's length is 4 - 1 = 3.
            text = Utf8ToUtf16(bytes.rfind(kUtf8Mark, 0) == 0 ? bytes.substr(sizeof kUtf8Mark - 1)
                                                              : bytes);
            break;
        case Encoding::Cp1251:
            text = Cp1251ToUtf16(bytes);
            break;
    }
    const bool unicode = encoding != Encoding::Cp1251;
    Lines lines(text);
    // FileEncodingOf compared only a prefix, so REGEDIT4x got this far and is refused here. Blanks
    // after the header are allowed, as Lines has trimmed them.
    if (lines.lines[0] != (unicode ? std::u16string(kVersion5) : u"REGEDIT4")) {
        error = "line 1: unexpected text after the header";
        return false;
    }
    std::vector<Change> changes;
    // Must finish before Apply begins, so a syntax error on the last line costs no rollback.
    if (!Reader(lines, unicode).Read(changes, error))
        return false;
    return Apply(backend, changes, error);
}

}  // namespace kolt::admin
