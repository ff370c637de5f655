/*
 * Runs the registry commands of kolt-admin inside the test process, against a SQLite store in a
 * temporary folder, and checks exit codes, messages and what the store holds afterwards. Keys and
 * strings are stored in a single-byte Cyrillic encoding, while command arguments and exported text
 * are UTF-8, so the tests cross that border in both directions. An export is imported into a
 * second store and must come out the same, and malformed text must leave its store untouched. The
 * last two tests settle which stored key a typed path names, since a wrong reading could delete
 * another subtree.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "AdminCommands.h"
#include "RegistryText.h"
#include "connections/CRegistryBroker.h"
#include "platform/SqliteRegistryStore.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// One store with the output of its latest command. dir is declared before store because the
// store's path is made from it: members are built in this order and destroyed in reverse.
struct Admin {
    TempDir dir;
    SqliteRegistryStore store{dir.File("r.sqlite")};
    std::string out, err;
    // Both texts are replaced on each run, so a check of out or err sees the last command and
    // nothing earlier.
    int Run(std::vector<std::string> args) {
        std::ostringstream o, e;
        const int rc = admin::Run(args, o, e, store);
        out = o.str();
        err = e.str();
        return rc;
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a
    // failure the caller still gets whatever was printed.
    std::string Export() {
        EXPECT_EQ(Run({"registry", "export"}), 0) << err;
        return out;
    }
    void Set(const std::string& key, RegistryValue v) {
        ASSERT_TRUE(store.CreateKey(key));
        ASSERT_TRUE(store.SetValue(key, v));
    }
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        // Binary mode keeps the line ends as given. The unnamed stream closes at the end of this
        // statement, so the text is on disk before the path is handed to a command.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// The last four bytes are the stored form of the key name that the export shows as Опер.
const std::string kOp = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno\\Connections\\\xCE\xEF\xE5\xF0";

TEST(AdminRegistry, ExportImportRoundTrip) {
    Admin a;
    EXPECT_EQ(a.Export(), "; kolt-linewise registry\n") << "an empty store";
    // The values are awkward on purpose: a quote and a backslash to escape, a byte without a
    // character, a dword of two bytes, a string without its final zero, and an unnamed value of
    // another type with no data.
    a.Set(kOp, {"IP", kRegString, {'h', '"', '\\', 0}});
    a.Set(kOp, {"Name", kRegString, {0xCA, 0x98, 0x01, 0}});  // 0x98 has no character
    a.Set(kOp, {"Port", kRegDword, {0x11, 0x27, 0, 0}});
    a.Set(kOp, {"Short", kRegDword, {1, 2}});
    a.Set(kOp, {"NoNul", kRegString, {'a'}});
    a.Set(kOp + "\\SecureData\\12", {"HashData", kRegBinary, {0, 0xFF, 7}});
    // The % and ] in this name would clash with the syntax of a key line, so the export writes
    // them as %25 and %5d.
    a.Set("HKEY_LOCAL_MACHINE\\Odd%Key]", {"", 7, {}});
    const std::string text = a.Export();
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno\\Connections\\Опер]"),
              std::string::npos)
        << text;
    // The bytes 11 27 00 00 are stored lowest first, which gives 0x00002711, or 10001.
    EXPECT_NE(text.find("\"Port\"=dword:00002711"), std::string::npos);
    EXPECT_NE(text.find("\"Name\"=sz:\"К\\x98\\x01\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"HashData\"=hex:00,ff,07"), std::string::npos);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Odd%25Key%5d]"), std::string::npos);

    Admin b;
    ASSERT_EQ(b.Run({"registry", "import", b.File("in.txt", text)}), 0) << b.err;
    EXPECT_EQ(b.Export(), text);
    // Equal text would not show a loss that export hides in both stores, so two of the odd values
    // are also compared byte by byte.
    RegistryValue v;
    ASSERT_TRUE(b.store.QueryValue(kOp, "Name", v));
    EXPECT_EQ(v.data, (std::vector<uint8_t>{0xCA, 0x98, 0x01, 0}));
    ASSERT_TRUE(b.store.QueryValue(kOp, "Short", v));
    EXPECT_EQ(v.data, (std::vector<uint8_t>{1, 2}));

    EXPECT_EQ(b.Run({"registry", "export", "SOFTWARE\\Varno\\Connections\\Опер\\SecureData"}), 0);
    EXPECT_EQ(b.out.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno\\Connections\\Опер]"),
              std::string::npos)
        << "only the subtree";
    EXPECT_NE(b.out.find("SecureData\\12]"), std::string::npos);

    // The key goes together with the subkeys below it, and its parent stays.
    EXPECT_EQ(b.Run({"registry", "delete", "HKLM\\SOFTWARE\\Varno"}), 0);
    EXPECT_FALSE(b.store.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno"));
    EXPECT_TRUE(b.store.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE"));
}

TEST(AdminRegistry, BadInputGetsAClearMessageAndWritesNothing) {
    const struct {
        std::string text;
        std::string message;
    } bad[] = {
        {"\"x\"=dword:00000001\n", "line 1: a value before the first [key]"},
        {"[HKEY_LOCAL_MACHINE\\A\n", "line 1: expected ]"},
        {"[SOFTWARE\\A]\n", "line 1: bad key path"},
        {"[HKEY_LOCAL_MACHINE\\\\A]\n", "line 1: bad key path"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:1\n", "line 2: dword needs 8 hex digits"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex:0g\n", "line 2: bad hex byte"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"x\"=hex:01,\n", "line 2: bad hex byte"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"x=sz:\"a\"\n", "line 2: expected ="},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"x\"=sz:\"a\n", "line 2: unterminated text"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"x\"=sz:\"\\q\"\n", "line 2: bad escape"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"x\"=sz:\"日本\"\n", "line 2: text not representable"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"x\"=string:\"a\"\n", "line 2: expected sz:"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:00000001 trailing\n", "line 2: dword needs"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"ok\"=dword:00000001\n[HKEY_LOCAL_MACHINE\\B]\n\"x\"=hex(z):"
         "00\n",
         "line 4: bad type number"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        // A new store for each text, so that no key from an earlier case can hide or cause a
        // failure.
        Admin a;
        EXPECT_EQ(a.Run({"registry", "import", a.File("bad.txt", c.text)}), 1);
        EXPECT_NE(a.err.find(c.message), std::string::npos) << a.err;
        EXPECT_FALSE(a.store.KeyExists("HKEY_LOCAL_MACHINE\\A")) << "nothing written";
    }
    // Code 1 is for a sound command that could not be carried out, such as a missing file or key.
    // Code 2 is for a command line that is refused, and deleting the whole root is among those.
    Admin a;
    EXPECT_EQ(a.Run({"registry", "import", a.dir.File("missing.txt")}), 1);
    EXPECT_EQ(a.Run({"registry", "delete", "SOFTWARE\\Nope"}), 1);
    EXPECT_NE(a.err.find("no such key"), std::string::npos);
    EXPECT_EQ(a.Run({"registry", "delete", "HKLM"}), 2);
    EXPECT_EQ(a.Run({"registry", "frobnicate"}), 2);
    EXPECT_EQ(a.Run({"registry"}), 2);
    EXPECT_EQ(a.Run({}), 2);
    EXPECT_EQ(a.Run({"registry", "export", "HKLM\\\\x"}), 2);
    // Looks at the message of the last run alone, the export with a doubled backslash.
    EXPECT_NE(a.err.find("usage:"), std::string::npos);
}

TEST(AdminRegistry, TypedKeysAndTheStoredPathsTheyName) {
    const struct {
        std::string typed;
        std::string path;  // empty: refused
    } cases[] = {
        {"", "HKEY_LOCAL_MACHINE"},
        {"HKLM", "HKEY_LOCAL_MACHINE"},
        {"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE"},
        {"SOFTWARE", "HKEY_LOCAL_MACHINE\\SOFTWARE"},
        {"HKLM\\SOFTWARE\\Varno", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE", "HKEY_LOCAL_MACHINE\\SOFTWARE"},
        // One prefix only: what follows is a key name, even one named like a root.
        {"HKEY_LOCAL_MACHINE\\HKLM\\SOFTWARE", "HKEY_LOCAL_MACHINE\\HKLM\\SOFTWARE"},
        {"HKLM\\HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE\\HKEY_LOCAL_MACHINE"},
        {"HKLM\\HKLM", "HKEY_LOCAL_MACHINE\\HKLM"},
        {"HKLMX\\A", "HKEY_LOCAL_MACHINE\\HKLMX\\A"},
        {"hklm\\A", "HKEY_LOCAL_MACHINE\\hklm\\A"},
        {"\xD0\x9E\xD0\xBF", "HKEY_LOCAL_MACHINE\\\xCE\xEF"},
        {"HKLM\\", "HKEY_LOCAL_MACHINE"},
        {"SOFTWARE\\", ""},
        {"A\\\\B", ""},
        {"\xE6\x97\xA5", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string path, error;
        // A root prefix is recognised in exact case and as a whole name, so hklm and HKLMX are
        // ordinary keys below the root. A backslash at the end is accepted after the root but not
        // after SOFTWARE.
        const bool ok = admin::KeyArgument(c.typed, path, error);
        EXPECT_EQ(ok, !c.path.empty()) << error;
        if (ok) {
            EXPECT_EQ(path, c.path);
        }
    }
}

TEST(AdminRegistry, DeleteAndExportTakeTheNamedKey) {
    Admin a;
    a.Set(kOp, {"IP", kRegString, {'h', 0}});
    // A key named like the short root. Were the prefix stripped twice, the delete below would
    // reach HKEY_LOCAL_MACHINE\SOFTWARE and take the profile in kOp with it.
    a.Set("HKEY_LOCAL_MACHINE\\HKLM\\SOFTWARE", {"x", kRegDword, {1, 0, 0, 0}});
    ASSERT_EQ(a.Run({"registry", "export", "HKEY_LOCAL_MACHINE\\HKLM"}), 0) << a.err;
    EXPECT_NE(a.out.find("[HKEY_LOCAL_MACHINE\\HKLM\\SOFTWARE]"), std::string::npos);
    EXPECT_EQ(a.out.find("Varno"), std::string::npos) << a.out;
    ASSERT_EQ(a.Run({"registry", "delete", "HKEY_LOCAL_MACHINE\\HKLM\\SOFTWARE"}), 0) << a.err;
    EXPECT_FALSE(a.store.KeyExists("HKEY_LOCAL_MACHINE\\HKLM\\SOFTWARE"));
    EXPECT_TRUE(a.store.KeyExists(kOp)) << "the profiles stay";
}

}  // namespace
}  // namespace kolt::test
