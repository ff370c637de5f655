// The monitor's authorisation at custor-sim: options, cache entries, password dialogs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "AdminCommands.h"
#include "access/CAccessClient.h"
#include "access/CCryptographer.h"
#include "connections/CConnectionManager.h"
#include "connections/CRegistryBroker.h"
#include "connections/CachedDigestRecord.h"
#include "connections/ConnPasswordDlg.h"
#include "connections/ProfileStore.h"
#include "connections/QtConnectionUi.h"
#include "link/DefaultStationPassword.h"
#include "platform/SqliteRegistryStore.h"
#include "support/CustorProcess.h"
#include "support/Digests.h"
#include "support/Profiles.h"
#include "support/RecordingPrompts.h"
#include "support/ScriptedConnectionUi.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// The first eight hex digits of the machine id written in SetUp, read as a number: 0123abcd9f8e...
// gives 0x0123abcd. Change one and the other has to follow.
constexpr uint32_t kThisMachine = 0x0123abcd;
const std::string kWrongPassword = "Неправильный пароль";
const std::string kCaption = "Менеджер соединений";

// A store with a plain and two secured profiles, this machine's id, and
// custor-sim knowing duty/12345678 (right 18).
struct Authorisation : ::testing::Test {
    // Declared first, as the store's file lies inside it; members are destroyed in reverse order,
    // so the directory goes last.
    TempDir dir;
    SqliteRegistryStore store{dir.File("registry.sqlite")};
    CustorProcess custor{
        "operator duty password=12345678 rights=18\n"
        "refuse 7\nstation host=10.1.2.3 port=10005 password=424242\n"};
    ScriptedUi ui;
    CConnectionManager manager{store};

    // Also called in the middle of a test to restore the starting state, so each step has to be
    // repeatable on a store and a manager already in use.
    void SetUp() override {
        ASSERT_NE(custor.port, 0);
        const std::string id = dir.File("machine-id");
        std::ofstream(id) << "0123abcd9f8e7d6c5b4a39281706f5e4\n";
        // The final 1 overwrites an existing value, which matters when a test has pointed the
        // variable at a missing file and calls SetUp again.
        setenv("KOLT_MACHINE_ID_FILE", id.c_str(), 1);
        currentProfile = ConnectionProfile{};
        currentPassword.clear();
        currentDigest = PasswordDigest{};
        manager.SetUi(&ui);
        manager.SetAccessClientFactory([] { return std::make_unique<CAccessClient>(); });
        // The simulator's port is known only once it runs, so the profiles are saved here and not
        // prepared beforehand. The "far" profile names port 1, where the tests count on nothing
        // answering.
        ASSERT_TRUE(SaveProfiles(
            {Profile("plain", "station.example", 10002, 0),
             Profile("duty", "127.0.0.1", custor.port, 1), Profile("far", "127.0.0.1", 1, 1)},
            store));
    }
    // The environment belongs to the whole process, so the variable is removed before other tests
    // in the same binary can see it.
    void TearDown() override { unsetenv("KOLT_MACHINE_ID_FILE"); }

    // key picks the registry path while recordNumber goes into the record itself. They are
    // separate arguments so that a test can make the two disagree.
    void Cache(const char* op, int key, int recordNumber, uint32_t serial,
               const std::string& password) {
        CachedDigestRecord record;
        record.cacheNumber = recordNumber;
        record.volumeSerial = serial;
        record.digest = Digest(password);
        const auto stored = record.Stored();
        const std::string path = CRegistryBroker::FullPath(RegistryRoot::LocalMachine,
                                                           CachedDigestRecord::KeyPath(op, key));
        ASSERT_TRUE(store.CreateKey(path));
        ASSERT_TRUE(store.SetValue(path, {CachedDigestRecord::kValueName, kRegBinary,
                                          std::vector<uint8_t>(stored.begin(), stored.end())}));
    }
    // Counts the checks from the simulator's log, which shows what really reached the access
    // manager and not what the manager believes it sent.
    int ServerChecks() { return custor.sim->Stderr().count("CheckOperator"); }
    // The log comes from another process and may lag, hence the wait for at least n; the second
    // count then rejects any surplus logged by that time.
    bool WaitChecks(int n) {
        return WaitFor([&] { return ServerChecks() >= n; }, 3000) && ServerChecks() == n;
    }
};

TEST_F(Authorisation, NoOptionsAndAPlainProfile) {
    // The scripted choice is an operator name plus an optional edit of the list, left empty here.
    ui.choices.push_back({"plain", {}});
    ASSERT_TRUE(manager.SelectConnection("", "", 12));
    EXPECT_EQ(ui.listOpenings, 1);
    EXPECT_TRUE(ui.passwordsShown.empty()) << "no password dialog";
    EXPECT_FALSE(manager.Secure());
    EXPECT_EQ(manager.GetSelectedOperator(), "plain");
    std::string host, password;
    int port = 0;
    ASSERT_TRUE(manager.GetStationAccess(18, host, port, password));
    EXPECT_EQ(host, "station.example");
    EXPECT_EQ(port, 10002);
    EXPECT_EQ(password, DefaultStationPassword());
    EXPECT_EQ(manager.GetLastAccessError(), 0);
    EXPECT_TRUE(WaitChecks(0)) << "no access-manager call";
}

TEST_F(Authorisation, OperatorWithAValidCacheEntryNeedsNoDialog) {
    Cache("duty", 12, 12, kThisMachine, "12345678");
    ASSERT_TRUE(manager.SelectConnection("duty", "", 12)) << ui.WarningTexts().size();
    EXPECT_EQ(ui.listOpenings, 0);
    EXPECT_TRUE(ui.passwordsShown.empty());
    EXPECT_TRUE(manager.Secure());
    // A valid cache entry saves the dialog but not the check: the digest still goes to the access
    // manager once.
    EXPECT_TRUE(WaitChecks(1));
    std::string host = "keep", password = "keep";
    int port = 0;
    ASSERT_TRUE(manager.GetStationAccess(18, host, port, password));
    EXPECT_EQ(host, "10.1.2.3");
    EXPECT_EQ(port, 10005);
    EXPECT_EQ(password, "424242");
    EXPECT_EQ(manager.GetLastAccessError(), 0);
    // Reset to a marker so that the refusal below can be seen to leave the host alone, not merely
    // to return false.
    host = "keep";
    EXPECT_FALSE(manager.GetStationAccess(19, host, port, password)) << "no right for 19";
    EXPECT_EQ(manager.GetLastAccessError(), ACCESS_ERR_NO_RIGHTS);
    EXPECT_EQ(host, "keep");
}

TEST_F(Authorisation, CacheEntriesThatDoNotCount) {
    // A record counts only if its number equals the key's and its serial equals this machine's. An
    // unreadable machine id compares as 0, so a record with serial 0 is used then, while one with
    // 0x0123abcd is not.
    const struct {
        const char* name;
        int recordNumber;
        uint32_t serial;
        bool unreadableSerial;
        bool used;
    } cases[] = {
        {"CacheNumber11UnderKey12", 11, kThisMachine, false, false},
        {"AnotherMachine", 12, kThisMachine + 1, false, false},
        {"UnreadableSerialComparesZero", 12, 0, true, true},
        {"UnreadableSerialAgainstARealOne", 12, kThisMachine, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round overwrites the same key, so no entry from the previous case is left to
        // influence the next.
        Cache("duty", 12, c.recordNumber, c.serial, "12345678");
        if (c.unreadableSerial)
            setenv("KOLT_MACHINE_ID_FILE", dir.File("no-such-id").c_str(), 1);
        PasswordDigest digest;
        EXPECT_EQ(manager.ReadCachedDigest("duty", 12, digest), c.used);
        if (c.used) {
            EXPECT_EQ(digest, Digest("12345678"));
        }
        // Points the variable back at the readable id file; without this the cases after an
        // unreadable one, and the dialog check below the loop, would run with serial 0.
        SetUp();
    }
    // Not used: the password dialog opens instead.
    Cache("duty", 12, 11, kThisMachine, "12345678");
    ui.passwords = {std::string("12345678")};
    ASSERT_TRUE(manager.SelectConnection("duty", "", 12));
    // One dialog with an empty field: the mismatched entry is passed over silently and contributes
    // nothing to what the operator sees.
    EXPECT_EQ(ui.passwordsShown, std::vector<std::string>{""});
    EXPECT_EQ(ui.listOpenings, 0);
}

TEST_F(Authorisation, OperatorNamingAPlainProfileIsPlain) {
    Cache("plain", 12, 12, kThisMachine, "12345678");
    ASSERT_TRUE(manager.SelectConnection("plain", "", 12));
    // Neither the cache entry written above nor a password on the command line makes a plain
    // profile secure; the profile's own setting decides.
    ASSERT_TRUE(manager.SelectConnection("plain", "whatever", 12));
    EXPECT_FALSE(manager.Secure());
    EXPECT_EQ(ui.listOpenings, 0);
    EXPECT_TRUE(ui.passwordsShown.empty());
    EXPECT_TRUE(WaitChecks(0));
}

TEST_F(Authorisation, CommandLinePasswordOfFiveCharacters) {
    // A command-line password skips the length check that the dialog applies, so five characters
    // are sent and refused. No dialog answer is scripted, so the dialog that follows counts as
    // cancelled.
    ASSERT_FALSE(manager.SelectConnection("duty", "12345", 12));
    EXPECT_EQ(ui.warnings,
              (std::vector<std::pair<std::string, std::string>>{{kWrongPassword, kCaption}}))
        << "no length message: the five characters went to the access manager";
    EXPECT_EQ(ui.passwordsShown, std::vector<std::string>{"12345"});
    EXPECT_EQ(ui.listOpenings, 1) << "the dialog cancelled: back to the list";
    EXPECT_TRUE(WaitChecks(1));
    EXPECT_EQ(currentPassword, "") << "cleared by the cancel";
}

TEST_F(Authorisation, PasswordForAnOperatorNoProfileCarries) {
    ui.choices.push_back({"duty", {}});
    ui.passwords = {std::string("12345678")};
    // The name matches no profile, so the list opens. The password given with it is dropped, even
    // though it would have been right for the operator then chosen.
    ASSERT_TRUE(manager.SelectConnection("nobody", "12345678", 12));
    EXPECT_EQ(ui.listOpenings, 1);
    EXPECT_EQ(ui.passwordsShown, std::vector<std::string>{""}) << "the /P value is not used";
    EXPECT_EQ(manager.GetSelectedOperator(), "duty");
}

TEST_F(Authorisation, CancellingTheDialogThenTheListSavesTheListBack) {
    // The second member edits the list as the user might before choosing, here by appending a
    // profile.
    ui.choices.push_back(
        {"duty", [](ProfileList& list) { list.push_back(Profile("added", "h", 1, 0)); }});
    ui.passwords = {std::nullopt};
    // The path is list, password dialog, cancel, list again; with no second choice scripted the
    // selection fails.
    EXPECT_FALSE(manager.SelectConnection("", "", 12));
    EXPECT_EQ(ui.listOpenings, 2);
    EXPECT_EQ(manager.GetSelectedOperator(), "");
    ProfileList saved;
    LoadProfiles(saved, store);
    // Three profiles from SetUp plus the added one. The entry appended to the list comes out first
    // after saving and loading.
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_STREQ(saved[0].operatorName, "added") << "saved back, whatever the result";
}

TEST_F(Authorisation, SevenCharactersThenEight) {
    ui.choices.push_back({"duty", {}});
    ui.passwords = {std::string("1234567"), std::string("12345678")};
    ASSERT_TRUE(manager.SelectConnection("", "", 12));
    EXPECT_EQ(ui.warnings, (std::vector<std::pair<std::string, std::string>>{
                               {"Пароль должен быть 8 символов", kCaption}}));
    EXPECT_EQ(ui.passwordsShown, (std::vector<std::string>{"", "1234567"}));
    // Only the eight-character password reached the access manager; the seven-character one was
    // stopped by the length check, with the dialog reopened on the same text.
    EXPECT_TRUE(WaitChecks(1));
}

TEST_F(Authorisation, AWrongThenARightPassword) {
    ui.choices.push_back({"duty", {}});
    ui.passwords = {std::string("87654321"), std::string("12345678")};
    ASSERT_TRUE(manager.SelectConnection("", "", 12));
    EXPECT_EQ(ui.WarningTexts(), std::vector<std::string>{kWrongPassword});
    EXPECT_EQ(ui.passwordsShown, (std::vector<std::string>{"", "87654321"}));
    // The client is kept after success because later GetStationAccess calls depend on its verified
    // state.
    ASSERT_NE(manager.AccessClient(), nullptr) << "the verified client stays";
    EXPECT_TRUE(manager.AccessClient()->OperatorVerified());
}

TEST_F(Authorisation, AnUnreachableAccessManagerShowsItsText) {
    ui.choices.push_back({"far", {}});
    ui.passwords = {std::string("12345678"), std::nullopt};
    EXPECT_FALSE(manager.SelectConnection("", "", 12));
    ASSERT_EQ(ui.warnings.size(), 1u);
    // rfind with position 0 tests only whether the text starts this way; the rest includes the
    // real client's own wording, which is not pinned here.
    EXPECT_EQ(ui.warnings[0].first.rfind("Не удалось соединиться с Custor'ом.", 0), 0u)
        << ui.warnings[0].first;
    EXPECT_EQ(ui.warnings[0].second, kCaption);
    EXPECT_EQ(ui.passwordsShown, (std::vector<std::string>{"", "12345678"}))
        << "then the dialog again";
    // A client that failed to connect is not kept, so nothing later can ask it for station data.
    EXPECT_EQ(manager.AccessClient(), nullptr);
}

TEST_F(Authorisation, ShowAccessErrorTexts) {
    // ShowAccessError reports through the process-wide manager, not the fixture's. Its previous
    // interface is put back afterwards, since ui is destroyed with this test.
    IConnectionUi* before = TheConnectionManager().Ui();
    TheConnectionManager().SetUi(&ui);
    // Four codes but three warnings: 0 means no error and shows nothing, 28 and 35 have texts of
    // their own, and 7 falls to the general text with its number filled in.
    for (int code : {0, 28, 35, 7})
        ShowAccessError(code);
    TheConnectionManager().SetUi(before);
    const std::string denied = "Отказ в доступе";
    EXPECT_EQ(ui.warnings,
              (std::vector<std::pair<std::string, std::string>>{
                  {"У вас нет прав на это действие", denied},
                  {"Ошибка при обращению к Custor'у. Возможно был указан неправильный IP(Порт) "
                   "или Custor не запущен",
                   denied},
                  {"Ошибка №7 при обращении к Custor'у", denied}}));
}

TEST_F(Authorisation, KoltAdminCacheEntriesAreReadByTheManager) {
    // Runs the admin command inside this process on the fixture's store, so what it writes is at
    // once visible to manager. The input string takes the place of typed standard input.
    auto admin = [&](std::vector<std::string> args, const std::string& input = "") {
        std::istringstream in(input);
        std::ostringstream out, err;
        const int code = admin::Run(args, out, err, store, in);
        return std::make_tuple(code, out.str(), err.str());
    };
    // No cache number is given, so the default applies: 12, as the show command and the manager's
    // lookup below confirm.
    const auto [wrote, wroteOut, wroteErr] =
        admin({"cache", "write", "--operator", "duty"}, "12345678\n");
    ASSERT_EQ(wrote, 0) << wroteErr;
    EXPECT_EQ((wroteOut + wroteErr).find("12345678"), std::string::npos) << "no echo";
    // Even the first eight hex digits of the digest must not appear, which also catches shortened
    // output.
    EXPECT_EQ((wroteOut + wroteErr).find(Digest("12345678").ToHex().substr(0, 8)),
              std::string::npos);

    const auto [shown, showOut, showErr] = admin({"cache", "show", "--operator", "duty"});
    ASSERT_EQ(shown, 0) << showErr;
    EXPECT_NE(showOut.find("cache number: 12\n"), std::string::npos) << showOut;
    EXPECT_NE(showOut.find("valid on this machine: yes"), std::string::npos) << showOut;
    EXPECT_EQ(showOut.find(Digest("12345678").ToHex().substr(0, 8)), std::string::npos);

    PasswordDigest digest;
    // The entry written by the command carries the serial the manager computes for itself, so both
    // sides have to derive it from the same machine id.
    EXPECT_TRUE(manager.ReadCachedDigest("duty", 12, digest));
    EXPECT_EQ(digest, Digest("12345678"));
    ASSERT_TRUE(manager.SelectConnection("duty", "", 12));
    EXPECT_TRUE(ui.passwordsShown.empty()) << "/O alone works";

    EXPECT_EQ(std::get<0>(admin({"cache", "show", "--operator", "duty", "--cache", "11"})), 1)
        << "another cache number has no entry";
    // The cache number is part of the key path, so entries 11 and 12 lie side by side and writing
    // one leaves the other in place.
    EXPECT_EQ(
        std::get<0>(admin({"cache", "write", "--operator", "duty", "--cache", "11"}, "12345678\n")),
        0);
    EXPECT_TRUE(manager.ReadCachedDigest("duty", 12, digest)) << "entry 12 is still there";
    EXPECT_TRUE(manager.ReadCachedDigest("duty", 11, digest));

    EXPECT_EQ(std::get<0>(admin({"cache", "write", "--operator", "nobody"}, "12345678\n")), 1)
        << "no profile, no entry";
    EXPECT_EQ(std::get<0>(admin({"cache", "write", "--operator", "duty"}, "1234567\n")), 1)
        << "eight characters";
    // Without a cache number, delete removes entry 12 as well. Repeating it returns 1, because
    // there is nothing left to delete.
    EXPECT_EQ(std::get<0>(admin({"cache", "delete", "--operator", "duty"})), 0);
    EXPECT_FALSE(manager.ReadCachedDigest("duty", 12, digest));
    EXPECT_EQ(std::get<0>(admin({"cache", "delete", "--operator", "duty"})), 1);
    // An unknown subcommand gives 2, distinct from the 1 of a known command that could not do its
    // work.
    EXPECT_EQ(std::get<0>(admin({"cache", "frob"})), 2);
}

}  // namespace
}  // namespace kolt::test
