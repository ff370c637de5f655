// The operator's authorisation without widgets and without an ORB: scripted
// dialogs, a scripted access manager, the store in memory. Runs on Windows too.
#include <gtest/gtest.h>

#include <memory>

#include "access/CCryptographer.h"
#include "connections/CConnectionManager.h"
#include "connections/CRegistryBroker.h"
#include "connections/CachedDigestRecord.h"
#include "connections/ProfileStore.h"
#include "link/DefaultStationPassword.h"
#include "platform/VolumeSerial.h"
#include "support/Digests.h"
#include "support/MemoryRegistry.h"
#include "support/Profiles.h"
#include "support/ScriptedConnectionUi.h"

namespace kolt::test {
namespace {

// Knows one operator, "duty" with 12345678, who may do action 18; or is
// unreachable.
class ScriptedAccessClient : public IAccessClient {
public:
    explicit ScriptedAccessClient(bool reachable) : reachable(reachable) {}
    // Host and port are ignored. The unreachable branch returns before the password is compared,
    // so verified stays as it was and fault carries the text the manager later shows.
    bool Authenticate(const std::string&, uint32_t, const std::string& op,
                      const PasswordDigest& digest) override {
        if (!reachable) {
            code = ACCESS_ERR_CONNECT;
            fault = {AccessFault::Kind::Unreachable, "unreachable"};
            return false;
        }
        // Operator name and digest both have to match. A mismatch sets code 7 and leaves fault
        // untouched, so a refused password can be told from a lost connection.
        code = op == "duty" && digest == Digest("12345678") ? ACCESS_OK : 7;
        verified = code == ACCESS_OK;
        return verified;
    }
    // Verification is checked before rights, and the output arguments are written only once both
    // have passed, so a refused caller keeps its old values.
    bool GetStationData(int action, std::string& host, int& port, std::string& password) override {
        if (!verified) {
            code = ACCESS_ERR_NOT_VERIFIED;
            return false;
        }
        code = action == 18 ? ACCESS_OK : ACCESS_ERR_NO_RIGHTS;
        if (code != ACCESS_OK)
            return false;
        host = "10.1.2.3";
        port = 10005;
        password = "424242";
        return true;
    }
    int GetErrorCode() const override { return code; }
    AccessFault GetFault() const override { return fault; }
    bool OperatorVerified() const override { return verified; }

private:
    bool reachable;
    bool verified = false;
    int code = 0;
    AccessFault fault;
};

// Members are built in declaration order: store has to come before manager, which is constructed
// from it, and ui outlives the manager that is given its address.
struct CoreAuthorisation : ::testing::Test {
    MemoryRegistry store;
    ScriptedUi ui;
    CConnectionManager manager{store};
    bool reachable = true;
    int clientsMade = 0;

    // The current profile, password and digest live outside the fixture, so they are cleared here;
    // otherwise one test's selection would carry over into the next.
    void SetUp() override {
        currentProfile = ConnectionProfile{};
        currentPassword.clear();
        currentDigest = PasswordDigest{};
        manager.SetUi(&ui);
        // The factory reads reachable when it is called, not when it is installed, so a test may
        // flip the flag after SetUp and still affect the next client.
        manager.SetAccessClientFactory([this] {
            ++clientsMade;
            return std::make_unique<ScriptedAccessClient>(reachable);
        });
        ASSERT_TRUE(SaveProfiles(
            {Profile("plain", "station", 10002, 0), Profile("duty", "custor", 2809, 1)}, store));
    }
    // Stores a digest record under key 12 with this machine's own serial, so that the manager
    // accepts it. An ASSERT failing in here leaves only this helper; the test body carries on.
    void CacheFor(const char* op, const std::string& password) {
        CachedDigestRecord record;
        record.cacheNumber = 12;
        record.volumeSerial = GetSystemVolumeSerial();
        record.digest = Digest(password);
        const auto stored = record.Stored();
        const std::string key = CRegistryBroker::FullPath(RegistryRoot::LocalMachine,
                                                          CachedDigestRecord::KeyPath(op, 12));
        ASSERT_TRUE(store.CreateKey(key));
        ASSERT_TRUE(store.SetValue(key, {CachedDigestRecord::kValueName, kRegBinary,
                                         std::vector<uint8_t>(stored.begin(), stored.end())}));
    }
};

TEST_F(CoreAuthorisation, APlainProfileNeedsNoAccessManager) {
    ASSERT_TRUE(manager.SelectConnection("plain", "", 12));
    EXPECT_EQ(clientsMade, 0);
    std::string host, password;
    int port = 0;
    // Without an access manager the host and port come from the profile itself, and the password
    // is the default station one.
    ASSERT_TRUE(manager.GetStationAccess(18, host, port, password));
    EXPECT_EQ(host, "station");
    EXPECT_EQ(port, 10002);
    EXPECT_EQ(password, DefaultStationPassword());
}

TEST_F(CoreAuthorisation, ACachedDigestGoesStraightToTheAccessManager) {
    CacheFor("duty", "12345678");
    ASSERT_TRUE(manager.SelectConnection("duty", "", 12));
    EXPECT_TRUE(ui.passwordsShown.empty());
    // The cached digest replaces the typed password, not the check: one client is still made, and
    // its verified state then serves both GetStationAccess calls.
    EXPECT_EQ(clientsMade, 1);
    std::string host, password;
    int port = 0;
    ASSERT_TRUE(manager.GetStationAccess(18, host, port, password));
    EXPECT_EQ(password, "424242");
    // Action 19 is refused by the same verified client, and its code reaches the caller through
    // GetLastAccessError.
    EXPECT_FALSE(manager.GetStationAccess(19, host, port, password));
    EXPECT_EQ(manager.GetLastAccessError(), ACCESS_ERR_NO_RIGHTS);
}

TEST_F(CoreAuthorisation, RefusedThenAcceptedThroughTheDialog) {
    ui.passwords = {std::string("87654321"), std::string("12345678")};
    ASSERT_TRUE(manager.SelectConnection("duty", "", 12));
    EXPECT_EQ(ui.WarningTexts(), std::vector<std::string>{"Неправильный пароль"});
    // Each entry is the text the dialog was opened with: empty at first, then the refused password
    // offered again for correction.
    EXPECT_EQ(ui.passwordsShown, (std::vector<std::string>{"", "87654321"}));
    EXPECT_EQ(clientsMade, 2) << "a fresh client for each attempt";
}

TEST_F(CoreAuthorisation, AnUnreachableAccessManagerShowsTheClientsText) {
    reachable = false;
    // The nullopt cancels the second dialog. That leads back to the list, where no choice is
    // scripted, so the selection ends in false.
    ui.passwords = {std::string("12345678"), std::nullopt};
    EXPECT_FALSE(manager.SelectConnection("duty", "", 12));
    ASSERT_EQ(ui.notices.size(), 1u);
    const auto* failed = std::get_if<notice::AccessManagerFailed>(&ui.notices[0]);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->fault, (AccessFault{AccessFault::Kind::Unreachable, "unreachable"}));
    // The warning joins a fixed text, a separator line and the client's own fault text, so a
    // change to any of the three shows up here.
    EXPECT_EQ(ui.WarningTexts(),
              std::vector<std::string>{
                  "Не удалось соединиться с Custor'ом. Возможно был указан неправильный IP(Порт) "
                  "или Custor не запущен.\n===============\nunreachable"});
    EXPECT_EQ(ui.listOpenings, 1) << "the dialog cancelled, then the list";
    EXPECT_EQ(manager.AccessClient(), nullptr);
}

TEST_F(CoreAuthorisation, WithoutAnAccessClientSecuredProfilesAreRefused) {
    // An empty std::function stands for having no access client at all. Even a password of the
    // right length then gets a warning instead of an attempt.
    manager.SetAccessClientFactory({});
    EXPECT_FALSE(manager.SelectConnection("duty", "12345678", 12));
    EXPECT_EQ(ui.WarningTexts(),
              std::vector<std::string>{"Защищенные соединения в этой сборке недоступны"});
}

}  // namespace
}  // namespace kolt::test
