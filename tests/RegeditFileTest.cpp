/*
 * Checks reading and writing of registry editor files, both through ImportRegedit and
 * ExportRegedit and through the admin command. Helpers build the expected values in the store's
 * form, CP1251 text with a closing NUL and little-endian numbers, and turn UTF-8 test text into a
 * Version 5.00 file's UTF-16 bytes and back. The tests import a fixture into SQLite, take an
 * export through a round trip, and try deletions and other encodings. Broken input must give an
 * error and leave the store as it was, and the last test covers the command's options and exit
 * codes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "AdminCommands.h"
#include "RegeditFile.h"
#include "RegistryText.h"
#include "platform/Cp1251.h"
#include "platform/SqliteRegistryStore.h"
#include "support/MemoryRegistry.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

const std::string kConnections = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno\\Connections";

// A text without a CP1251 form is recorded as a failure, but the test goes on with whatever was
// converted.
std::string Cp1251(const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(Utf8ToCp1251(utf8, out)) << utf8;
    return out;
}

// UTF-8 text as a Version 5.00 file's bytes: the byte-order mark, UTF-16LE.
std::string Utf16File(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    // Low byte first: "Д" is U+0414 and becomes 0x14, 0x04.
    for (char16_t c : Utf8ToUtf16(utf8))
        bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return bytes;
}

// A Version 5.00 file's bytes as UTF-8, or "" when they are not one.
std::string Utf8OfFile(const std::string& bytes) {
    // An odd size or a missing mark gives "", which callers can tell from an exported file because
    // that is never empty text.
    if (bytes.size() % 2 != 0 || bytes.rfind("\xFF\xFE", 0) != 0)
        return {};
    std::u16string text;
    // Starts after the two bytes of the mark. The casts to uint8_t keep a byte of 0x80 or more
    // from being sign-extended into the high half.
    for (size_t i = 2; i < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                      static_cast<uint8_t>(bytes[i + 1]) << 8);
    return Utf16ToUtf8(text);
}

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    while (n-- > 0)
        out += s;
    return out;
}

// Opened as binary so that UTF-16 bytes and CRLF arrive unchanged. A file that cannot be opened
// reads as "".
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(KOLT_SOURCE_DIR) + "/tests/fixtures/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A text value as the store keeps it, with its closing NUL: "x" becomes two bytes. Without the NUL
// the comparisons with imported values would fail.
RegistryValue Text(const std::string& name, const std::string& cp1251) {
    RegistryValue v{name, kRegString, {cp1251.begin(), cp1251.end()}};
    v.data.push_back(0);
    return v;
}

// Little-endian, low byte first: 10001 is 0x2711 and becomes 0x11, 0x27, 0, 0.
RegistryValue Dword(const std::string& name, uint32_t n) {
    return {name,
            kRegDword,
            {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
             static_cast<uint8_t>(n >> 24)}};
}

// A file from a 64-bit Windows' registry editor, its profiles in the 32-bit
// view, lands in the Linux store under the store's own key path.
TEST(RegeditFile, WindowsExportImportsIntoTheLinuxStore) {
    // Declared before the store, so it outlives the database file open inside it.
    TempDir dir;
    SqliteRegistryStore store(dir.File("registry.sqlite"));
    const std::string file = dir.File("profiles.reg");
    // The unnamed stream closes at the end of the statement, so the whole file is on disk before
    // the import opens it.
    std::ofstream(file, std::ios::binary) << ReadFixture("profiles-regedit5.reg");
    std::ostringstream out, err;
    ASSERT_EQ(admin::Run({"registry", "import", file}, out, err, store), 0) << err.str();

    const std::string duty = kConnections + "\\" + Cp1251("Дежурный");
    const std::string night = kConnections + "\\" + Cp1251("Ночная смена");
    std::vector<std::string> names;
    ASSERT_TRUE(store.EnumSubkeys(kConnections, names));
    EXPECT_EQ(names, (std::vector<std::string>{Cp1251("Дежурный"), Cp1251("Ночная смена")}));
    // The WOW6432Node part of the file's paths is dropped, so the profiles appear under
    // kConnections and no such key is made.
    EXPECT_FALSE(store.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node"));

    std::vector<RegistryValue> values;
    ASSERT_TRUE(store.EnumValues(duty, values));
    // The full list is compared, so an additional value or another order would fail too. The names
    // come sorted, "IP" before "IsUsed" because 'P' is less than 's'.
    EXPECT_EQ(values, (std::vector<RegistryValue>{Text("IP", "10.20.1.5"), Dword("IsUsed", 1),
                                                  Text("Name", Cp1251("Дежурный инженер")),
                                                  Dword("Port", 10001), Dword("SecureMode", 1)}));
    RegistryValue v;
    ASSERT_TRUE(store.QueryValue(duty + "\\SecureData\\12", "HashData", v));
    const std::vector<uint8_t> record = {0x3c, 0x91, 0x07, 0xe2, 0x5d, 0x48, 0xa0, 0x1f, 0x96, 0x2b,
                                         0xc4, 0x73, 0x08, 0xde, 0x61, 0x35, 0xfa, 0x0e, 0x87, 0x52,
                                         0xb9, 0x14, 0x6a, 0xcd, 0x20, 0x9f, 0x43, 0xe8};
    EXPECT_EQ(v, (RegistryValue{"HashData", kRegBinary, record})) << "over the continuation line";
    ASSERT_TRUE(store.QueryValue(night, "Name", v));
    EXPECT_EQ(v, Text("Name", Cp1251("Смена \"Б\", C:\\ATC")));
    ASSERT_TRUE(store.QueryValue(night, "Stations", v));
    // The list form: each text ends with a NUL and one more closes the list. The NULs are added as
    // characters, since a string literal would be cut off at them.
    const std::string multi = Cp1251("АТС-1") + '\0' + Cp1251("АТС-2") + '\0' + '\0';
    EXPECT_EQ(v, (RegistryValue{"Stations", 7, {multi.begin(), multi.end()}}))
        << "a text type's UTF-16 bytes become the store's CP1251";
}

// What the store holds goes out as a Version 5.00 file and comes back the
// same, every kind of name and value included.
TEST(RegeditFile, ExportIsTheEditorsFormatAndImportsBackUnchanged) {
    MemoryRegistry store;
    // The key's name itself contains brackets, so its header line ends in "]]" and the import must
    // not stop at the first one.
    const std::string op = kConnections + "\\" + Cp1251("Опер") + "\\x[1]";
    store.CreateKey(op);
    // Besides plain texts and numbers, these include values that quoted text or dword cannot
    // carry: NoNul lacks its terminator, Inner has a NUL in the middle, and Short is a dword of
    // two bytes. They have to come back byte for byte, with their type.
    const std::vector<RegistryValue> values = {
        Text("", "default"),
        Text("IP", "h\"\\"),
        Text("Name", "\xCA\x98\x01"),  // 0x98 has no character
        Text("Lines", "a\r\nb"),
        {"NoNul", kRegString, {'a'}},
        {"Inner", kRegString, {'a', 0, 'b', 0}},
        Dword("Port", 10001),
        {"Short", kRegDword, {1, 2}},
        {"HashData", kRegBinary, std::vector<uint8_t>(60, 0xAB)},
        {"Empty", kRegBinary, {}},
        {"Expand", 2, {'%', 0xC0, '%', 0}},
        {"Quad", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
        {Cp1251("Имя \"в\" \\"), 0x12345, {9}},
    };
    for (const auto& v : values)
        store.SetValue(op, v);
    // A key without values must survive the round trip as well.
    store.CreateKey(kConnections + "\\empty");

    std::string bytes, error;
    ASSERT_TRUE(admin::ExportRegedit(store, kConnections, bytes, error)) << error;
    const std::string text = Utf8OfFile(bytes);
    ASSERT_FALSE(text.empty()) << "UTF-16LE with its byte-order mark";
    EXPECT_EQ(
        text.rfind("Windows Registry Editor Version 5.00\r\n\r\n[" + kConnections + "]\r\n", 0), 0u)
        << text;
    // Apart from the key line, each entry begins with a line end, so it must stand at the start of
    // a line. Text types written as hex use UTF-16: in Expand the CP1251 byte 0xC0 is "А", U+0410,
    // and is written 10,04.
    for (const char* line : {
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno\\Connections\\Опер\\x[1]]\r\n",
             "\r\n@=\"default\"\r\n",
             "\r\n\"IP\"=\"h\\\"\\\\\"\r\n",
             "\r\n\"Port\"=dword:00002711\r\n",
             "\r\n\"Short\"=hex(4):01,02\r\n",
             "\r\n\"Empty\"=hex:\r\n",
             "\r\n\"Expand\"=hex(2):25,00,10,04,25,00,00,00\r\n",
             "\r\n\"Lines\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n",
             "\r\n\"Имя \\\"в\\\" \\\\\"=hex(12345):09\r\n",
             "\r\n\"HashData\"=hex:ab,ab,",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // getline removes only the LF, so each line must still end in CR, and a blank line is a
        // lone CR.
        ASSERT_FALSE(line.empty() || line.back() != '\r') << "CRLF line ends";
        // Counted in UTF-16 units, so a Cyrillic letter counts once. The 80 includes the CR,
        // leaving 79 visible characters.
        EXPECT_LE(Utf8ToUtf16(line).size(), 80u) << "wrapped as the editor wraps: " << line;
    }
    // HashData's 60 bytes would need 15 + 179 = 194 characters on one line, so it has to wrap.
    EXPECT_NE(text.find(",\\\r\n  ab,"), std::string::npos) << "a continuation line";
    // Added after the width check, because this name alone is longer than 80 and cannot be
    // wrapped. Not even one byte fits beside it, so the data starts on the next line.
    const std::string longName(90, 'n');
    store.SetValue(op, {longName, kRegBinary, {1}});
    ASSERT_TRUE(admin::ExportRegedit(store, kConnections, bytes, error)) << error;
    EXPECT_NE(Utf8OfFile(bytes).find("\"" + longName + "\"=hex:\\\r\n  01\r\n"), std::string::npos)
        << "a long name: the bytes on the next line";

    MemoryRegistry again;
    ASSERT_TRUE(admin::ImportRegedit(again, bytes, error)) << error;
    // Compares every key and value, including the long name, since these bytes come from the
    // second export.
    EXPECT_EQ(again.keys, store.keys);
}

// Deletions, default values, comments, the older ANSI version, and UTF-8.
TEST(RegeditFile, DeletionsCommentsAndTheOtherEncodings) {
    MemoryRegistry store;
    // Creating the deepest key makes its parents too, so deleting "old" has a subtree to remove.
    store.CreateKey(kConnections + "\\old\\SecureData\\12");
    store.CreateKey(kConnections + "\\keep");
    store.SetValue(kConnections + "\\keep", Text("Gone", "x"));
    store.SetValue(kConnections + "\\keep", Text("", "gone too"));
    store.SetValue(kConnections + "\\keep", Text("Stays", "y"));
    // A REGEDIT4 file is plain CP1251 bytes. Deleting a key or value that does not exist is
    // accepted, and the spelling "Software" still reaches the key stored as SOFTWARE. Spaces
    // around names, "=" and commas are allowed, and a hex value may begin on its continuation
    // line.
    const std::string file = Cp1251(
        "REGEDIT4\r\n"
        "\r\n"
        "; moved to the new machine\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno\\Connections\\old]\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno\\Connections\\never there]\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Varno\\Connections\\keep]\r\n"
        "\"Gone\"=-\r\n"
        "@=-\r\n"
        "\"Missing\"=-\r\n"
        "  \"Имя\" = \"Текст\"  \r\n"
        "\"Multi\"=hex(7):c0,00,00\r\n"
        "\"Bin\"=hex:01, 02 ,\\\r\n"
        "    03\r\n"
        "\"Small\"=dword:1f\r\n"
        "\"Long\"=hex:\\\r\n"
        "  04\r\n");
    std::string error;
    ASSERT_TRUE(admin::ImportRegedit(store, file, error)) << error;
    EXPECT_FALSE(store.KeyExists(kConnections + "\\old"));
    EXPECT_FALSE(store.KeyExists(kConnections + "\\old\\SecureData\\12"));
    EXPECT_FALSE(store.KeyExists(kConnections + "\\never there"));
    MemoryRegistry::Values expected;
    // All that "keep" may hold afterwards: Gone and the default value are deleted, Stays is
    // untouched. Multi keeps the bytes C0 00 00 as written, because hex text in this older version
    // is already single-byte and is not converted from UTF-16. The short dword 1f is 0x1F.
    for (const RegistryValue& v :
         {Text("Stays", "y"), Text(Cp1251("Имя"), Cp1251("Текст")),
          RegistryValue{"Multi", 7, {0xC0, 0, 0}}, RegistryValue{"Bin", kRegBinary, {1, 2, 3}},
          RegistryValue{"Long", kRegBinary, {4}}, Dword("Small", 0x1f)})
        expected[v.name] = v;
    EXPECT_EQ(store.keys[kConnections + "\\keep"], expected);

    // Version 5.00 saved by a text editor as UTF-8, with its mark or without.
    const std::string fixture = ReadFixture("profiles-regedit5.reg");
    MemoryRegistry fromUtf16, fromUtf8, withoutMark;
    ASSERT_TRUE(admin::ImportRegedit(fromUtf16, fixture, error)) << error;
    // Only the file's own encoding differs here. It still says Version 5.00, so its hex text stays
    // UTF-16 inside and must give the same values as the UTF-16 file.
    ASSERT_TRUE(admin::ImportRegedit(fromUtf8, "\xEF\xBB\xBF" + Utf8OfFile(fixture), error))
        << error;
    ASSERT_TRUE(admin::ImportRegedit(withoutMark, Utf8OfFile(fixture), error)) << error;
    EXPECT_EQ(fromUtf8.keys, fromUtf16.keys);
    EXPECT_EQ(withoutMark.keys, fromUtf16.keys);
}

// Hostile or broken files: a clear line-numbered error, and the store as it
// was, even when the fault comes after good lines.
TEST(RegeditFile, BrokenFilesChangeNothing) {
    const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[" + kConnections +
                             "\\new]\r\n\"A\"=dword:00000001\r\n";
    // Three cases lie one step past a limit: 512 levels below the root, a key name of 256
    // characters and a value name of 16384. The largest accepted sizes are tried after the loop.
    const struct {
        std::string file;  // UTF-8; made UTF-16 unless it starts "REGEDIT4"
        // Part of the message, searched for within it, so it may stop short of the end.
        std::string error;
    } cases[] = {
        {"Windows Registry Editor Version 4.00\r\n", "not a registry editor file"},
        {"[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n", "not a registry editor file"},
        {"Windows Registry Editor Version 5.00 junk\r\n", "line 1"},
        {head + "[HKEY_CURRENT_USER\\Software]\r\n", "line 5: only keys of HKEY_LOCAL_MACHINE"},
        {head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\\\x]\r\n", "line 5: bad key path"},
        {head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\x\\]\r\n", "line 5: bad key path"},
        {head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\wow6432node\\Varno]\r\n",
         "line 5: bad key path (WOW6432Node within the 32-bit view)"},
        {head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node]\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\"
                "WOW6432Node\\WOW6432Node]\r\n",
         "line 6: bad key path (WOW6432Node within the 32-bit view)"},
        {head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\r\n", "line 5: expected ]"},
        {head + "[HKEY_LOCAL_MACHINE" + Repeat("\\k", 512) + "]\r\n", "line 5: a key deeper"},
        {head + "[HKEY_LOCAL_MACHINE\\" + std::string(256, 'k') + "]\r\n",
         "line 5: a key name longer"},
        {head + "\"" + std::string(16384, 'v') + "\"=-\r\n", "line 5: a value name longer"},
        {head + "[-HKEY_LOCAL_MACHINE]\r\n", "line 5: the root key cannot be deleted"},
        {head + "[-" + kConnections + "]\r\n\"A\"=\"x\"\r\n", "line 6: a value under a deleted"},
        {"Windows Registry Editor Version 5.00\r\n\"A\"=\"x\"\r\n", "line 2: a value before"},
        {head + "\"B\"=\"x\r\n", "line 5: unterminated text"},
        {head + "\"B\"=\"x\\q\"\r\n", "line 5: bad escape"},
        {head + "\"B\"=\"Ä\"\r\n", "line 5: a name or text with characters outside CP1251"},
        {head + "[" + kConnections + "\\Ä]\r\n", "line 5: a name or text with characters outside"},
        {head + "\"B\"=dword:123456789\r\n", "line 5: unexpected text"},
        {head + "\"B\"=dword:\r\n", "line 5: dword needs"},
        {head + "\"B\"=hex:1,2\r\n", "line 5: a hex byte needs two digits"},
        {head + "\"B\"=hex:01,\r\n", "line 5: expected a hex byte"},
        {head + "\"B\"=hex:01 02\r\n", "line 5: expected ,"},
        {head + "\"B\"=hex:01,\\ x\r\n", "line 5: text after the continuation"},
        {head + "\"B\"=hex:01,\\\r\n", "line 6: expected a hex byte"},
        {head + "\"B\"=hex:01,\\", "line 5: the file ends inside a hex value"},
        {head + "\"B\"=hex(7):41\r\n", "line 5: a text value with an odd number"},
        {head + "\"B\"=hex(7):c4,00,00,00\r\n", "line 5: a name or text with characters"},
        {head + "\"B\"=hex(zz):00\r\n", "line 5: bad hex(N)"},
        {head + "\"B\"=sz:\"x\"\r\n", "line 5: expected \"text\""},
        {head + "\"B\"\r\n", "line 5: expected ="},
        {head + "\"B\\n\"=\"x\"\r\n", "line 5: a value name with a line break"},
        {head + "[" + kConnections + "\\a\rb]\r\n", "line 5: expected ]"},
        // The registry's API ends a name at a NUL: such a file would touch another key or value.
        {head + "[-" + kConnections + std::string(1, '\0') + "x]\r\n",
         "line 5: a key name with a NUL character"},
        {head + "\"A" + std::string(1, '\0') + "x\"=-\r\n", "line 5: a value name with a NUL"},
        {head + "B=1\r\n", "line 5: expected [key]"},
        {"REGEDIT4\r\n[" + kConnections + "]\r\n\"A\"=\"x\" y\r\n", "line 3: unexpected text"},
    };
    for (const auto& c : cases) {
        MemoryRegistry store;
        store.CreateKey(kConnections);
        // Gives the store something to lose: one case deletes this very key before its faulty
        // line, and the value must still read "before".
        store.SetValue(kConnections, Text("A", "before"));
        const auto before = store.keys;
        // Converted by length and not up to a NUL, so the cases with a NUL inside a name reach the
        // parser whole.
        const std::string bytes = c.file.rfind("REGEDIT4", 0) == 0 ? c.file : Utf16File(c.file);
        std::string error;
        EXPECT_FALSE(admin::ImportRegedit(store, bytes, error)) << c.file;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.file << "\n-> " << error;
        EXPECT_EQ(store.keys, before) << c.file;
    }
    MemoryRegistry store;
    std::string error;
    // The signature is 36 characters, or 74 bytes with the mark. The added "x" makes 75, which
    // leaves one byte without its pair.
    EXPECT_FALSE(admin::ImportRegedit(
        store, Utf16File("Windows Registry Editor Version 5.00") + "x", error));
    EXPECT_NE(error.find("half a character"), std::string::npos) << error;
    // Appended piece by piece: GCC 12 at -O3 takes "\\" + std::string(...) for an
    // overlapping copy (-Werror=restrict).
    std::string deepest = "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE";
    // The largest sizes that must pass: 511 levels of 255 characters each below the root, then a
    // value name of 16383 characters.
    for (int level = 0; level < 511; ++level)
        deepest.append(1, '\\').append(255, 'k');
    deepest.append("]\r\n\"").append(16383, 'v').append("\"=dword:1\r\n");
    ASSERT_TRUE(admin::ImportRegedit(store, Utf16File(deepest), error))
        << "the registry's limits themselves: " << error;

    // A store that refuses a change half way: what went before is undone.
    struct NoValueDeletion : MemoryRegistry {
        // The qualified call goes past MemoryRegistry's own deletion to the interface's version,
        // which the import below must see as a refusal.
        bool DeleteValue(const std::string& key, const std::string& name) override {
            return IRegistryBackend::DeleteValue(key, name);
        }
    } refusing;
    refusing.CreateKey(kConnections);
    const auto before = refusing.keys;
    // The head first creates the key "new" with its value, then the deletion is refused. The store
    // equals its earlier state only if that key is taken away again.
    EXPECT_FALSE(admin::ImportRegedit(
        refusing, Utf16File(head + "[" + kConnections + "]\r\n\"A\"=-\r\n"), error));
    EXPECT_EQ(error,
              "cannot delete the value \"A\" of key " + kConnections + "; nothing was imported");
    EXPECT_EQ(refusing.keys, before);
}

// A name with a NUL, which a file cannot give, is an error of the export.
TEST(RegeditFile, ExportRefusesANameWithANul) {
    // Built by count, because the literal "\0" would convert to an empty string.
    const std::string nul(1, '\0');
    // The NUL is in the key's name in one turn and in the value's name in the other. Both must
    // stop the export with the same message.
    for (const bool inKey : {true, false}) {
        MemoryRegistry store;
        const std::string key = kConnections + (inKey ? "\\a" + nul + "b" : "");
        store.CreateKey(key);
        store.SetValue(key, Text(inKey ? "A" : "A" + nul + "b", "x"));
        std::string bytes, error;
        EXPECT_FALSE(admin::ExportRegedit(store, kConnections, bytes, error)) << inKey;
        EXPECT_NE(error.find("holds a line break or a NUL"), std::string::npos) << error;
    }
}

// The command: --format chooses, import tells the formats apart by their
// start, and without a key the store is exported whole here.
TEST(RegeditFile, AdminCommandChoosesTheFormat) {
    TempDir dir;
    SqliteRegistryStore store(dir.File("registry.sqlite"));
    // Returns the exit code and joins normal and error output, so a check can search for a message
    // without knowing which stream it went to.
    const auto run = [&](std::vector<std::string> args, std::string& out) {
        std::ostringstream o, e;
        const int rc = admin::Run(args, o, e, store);
        out = o.str() + e.str();
        return rc;
    };
    ASSERT_TRUE(store.CreateKey(kConnections + "\\duty"));
    ASSERT_TRUE(store.SetValue(kConnections + "\\duty", Dword("Port", 10001)));
    // Lies outside the SOFTWARE branch, so finding it in the output shows that an export without a
    // key covers more than the program's own keys.
    ASSERT_TRUE(store.CreateKey("HKEY_LOCAL_MACHINE\\Other"));
    std::string text, reg, out;
    ASSERT_EQ(run({"registry", "export"}, text), 0) << text;
    EXPECT_EQ(text.rfind("; kolt-linewise registry\n", 0), 0u) << "the text stays the default";
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Other]"), std::string::npos) << "the whole store";
    // HKLM is accepted as a short form on the command line, while the file has the full root name.
    ASSERT_EQ(run({"registry", "export", "--format", "reg", "HKLM\\SOFTWARE\\Varno"}, reg), 0);
    EXPECT_NE(Utf8OfFile(reg).find("[" + kConnections + "\\duty]\r\n\"Port\"=dword:00002711"),
              std::string::npos)
        << Utf8OfFile(reg);
    std::string same;
    // The option may also follow the key.
    ASSERT_EQ(run({"registry", "export", "HKLM\\SOFTWARE\\Varno", "--format", "text"}, same), 0);
    EXPECT_EQ(same.rfind("; kolt-linewise registry\n", 0), 0u);
    // Wrong usage gives 2: an unknown format, an option without its value, or two keys. An import
    // that fails on the file's content gives 1, as at the end of this test.
    EXPECT_EQ(run({"registry", "export", "--format", "xml"}, out), 2);
    EXPECT_NE(out.find("--format is text or reg"), std::string::npos) << out;
    EXPECT_EQ(run({"registry", "export", "--format"}, out), 2);
    EXPECT_EQ(run({"registry", "export", "a", "b"}, out), 2);

    // Removes the profile first, so the Port found afterwards can only come from the import.
    ASSERT_EQ(run({"registry", "delete", "HKLM\\SOFTWARE"}, out), 0) << out;
    std::ofstream(dir.File("p.reg"), std::ios::binary) << reg;
    ASSERT_EQ(run({"registry", "import", dir.File("p.reg")}, out), 0) << out;
    RegistryValue v;
    EXPECT_TRUE(store.QueryValue(kConnections + "\\duty", "Port", v));
    // Lines ending in LF alone are read too.
    std::ofstream(dir.File("drop.reg"), std::ios::binary)
        << "REGEDIT4\n[" + kConnections + "\\duty]\n\"Port\"=-\n";
    ASSERT_EQ(run({"registry", "import", dir.File("drop.reg")}, out), 0) << out;
    EXPECT_FALSE(store.QueryValue(kConnections + "\\duty", "Port", v)) << "deleted in the store";
    // Deleting the last value leaves the key itself in place.
    EXPECT_TRUE(store.KeyExists(kConnections + "\\duty"));
    std::ofstream(dir.File("bad.reg"), std::ios::binary)
        << Utf16File("Windows Registry Editor Version 5.00\r\n[HKCU\\x]\r\n");
    EXPECT_EQ(run({"registry", "import", dir.File("bad.reg")}, out), 1);
    EXPECT_NE(out.find("bad.reg: line 2: only keys of HKEY_LOCAL_MACHINE"), std::string::npos)
        << out;
}

}  // namespace
}  // namespace kolt::test
