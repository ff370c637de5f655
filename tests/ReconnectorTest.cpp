/*
 * Plays a refused station right or a rejected login and then the way back through Reconnector,
 * without a network. The harness joins a scripted user interface, a fake access client and the
 * conversation's fake sockets, and records each status text. A test starts as an operator or with
 * a fixed station, calls Reconnect, and compares the status texts, the boxes shown and the number
 * of sockets. The refusal counter lives in the harness, since each access client is made anew by
 * the factory.
 */
#include <gtest/gtest.h>

#include <memory>

#include "access/CCryptographer.h"
#include "access/IAccessClient.h"
#include "connections/CConnectionManager.h"
#include "monitor/Reconnector.h"
#include "resources/Texts.h"
#include "support/ConversationHarness.h"
#include "support/Digests.h"
#include "support/MemoryRegistry.h"
#include "support/Profiles.h"
#include "support/ScriptedConnectionUi.h"

namespace kolt::test {
namespace {

// Knows "duty" with 12345678; refuses the station's access the first times.
class RefusingAccessClient : public IAccessClient {
public:
    // Keeps a reference to the harness's counter, so a refusal used up by one client stays used up
    // for the next.
    explicit RefusingAccessClient(int& refusals) : refusals(refusals) {}
    bool Authenticate(const std::string&, uint32_t, const std::string& op,
                      const PasswordDigest& digest) override {
        verified = op == "duty" && digest == Digest("12345678");
        code = verified ? ACCESS_OK : 7;
        return verified;
    }
    bool GetStationData(int, std::string& host, int& port, std::string& password) override {
        if (refusals > 0) {
            --refusals;
            code = ACCESS_ERR_NO_RIGHTS;
            return false;
        }
        code = ACCESS_OK;
        host = "10.1.2.3";
        port = 10005;
        password = "424242";
        return true;
    }
    int GetErrorCode() const override { return code; }
    AccessFault GetFault() const override { return {}; }
    // A refused station does not reset this, so a known operator without the right can be told
    // from a failed login.
    bool OperatorVerified() const override { return verified; }

private:
    int& refusals;
    bool verified = false;
    int code = 0;
};

struct ReconnectHarness : ConversationHarness {
    MemoryRegistry store;
    ScriptedUi ui;
    CConnectionManager manager{store};
    int refusals = 1;
    std::vector<std::string> words;  // the status line's, in turn
    // The second callback gives back the text now on the status line, or an empty one before the
    // first, so that Reconnector can restore it.
    Reconnector reconnector{
        conversation, [this](const char* w) { words.push_back(w); },
        [this] { return words.empty() ? QString() : QString::fromStdString(words.back()); }};
    // Read by the member initializer, before the constructor body puts the scripted interface into
    // the shared manager. The destructor hands it back, so that the shared manager is not left
    // with a pointer to a destroyed object.
    IConnectionUi* before = TheConnectionManager().Ui();

    ReconnectHarness() {
        // These are globals, so an earlier test's profile, password or digest would otherwise
        // carry over.
        currentProfile = ConnectionProfile{};
        currentPassword.clear();
        currentDigest = PasswordDigest{};
        manager.SetUi(&ui);
        TheConnectionManager().SetUi(&ui);  // the access error's box
        manager.SetAccessClientFactory(
            [this] { return std::make_unique<RefusingAccessClient>(refusals); });
        EXPECT_TRUE(SaveProfiles(
            {Profile("plain", "station", 10002, 0), Profile("duty", "custor", 2809, 1)}, store));
    }
    ~ReconnectHarness() override { TheConnectionManager().SetUi(before); }
    // The operator must be selected before the reconnector is given the manager and asked for the
    // station.
    void StartAs(const char* op) {
        ASSERT_TRUE(manager.SelectConnection(op, "", kMonitorCacheNumber));
        reconnector.SetOperator(manager, op, "");
        reconnector.Request();
    }
};

const std::string kChecking = texts::kStatusCheckingRights;
const std::string kFailed = texts::kStatusAccessFailed;

TEST(Reconnector, ARefusedRightIsCheckedAgainForTheSameOperatorAndThenConnects) {
    ReconnectHarness h;
    // Two passwords, because the way back asks for the password again.
    h.ui.passwords = {std::string("12345678"), std::string("12345678")};
    h.StartAs("duty");
    EXPECT_EQ(h.words, (std::vector<std::string>{kChecking, kFailed}));
    ASSERT_EQ(h.ui.notices.size(), 1u);
    const auto* refused = std::get_if<notice::StationAccessRefused>(&h.ui.notices[0]);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->code, ACCESS_ERR_NO_RIGHTS);
    EXPECT_EQ(h.conversation.Link(), nullptr) << "no station to connect to";
    ASSERT_TRUE(h.reconnector.CanReconnect());

    h.reconnector.Reconnect();
    EXPECT_EQ(h.ui.passwordsShown.size(), 2u) << "the password again, as at start-up";
    EXPECT_EQ(h.words.back(), kChecking);
    EXPECT_EQ(h.ui.notices.size(), 1u) << "allowed this time";
    EXPECT_NE(h.conversation.Link(), nullptr) << "connecting";
    EXPECT_EQ(h.reconnector.Address(), "10.1.2.3:10005");
    EXPECT_FALSE(h.reconnector.CanReconnect());

    // After a successful connect there is no refusal left, so a further call must add neither a
    // status text nor a socket.
    const size_t said = h.words.size();
    h.reconnector.Reconnect();
    EXPECT_EQ(h.words.size(), said) << "nothing to come back from";
    EXPECT_EQ(h.sockets.size(), 1u);
}

TEST(Reconnector, AnotherProfileChosenOnTheWayBackLeavesTheLineAsItWas) {
    ReconnectHarness h;
    // The empty optional is a cancelled password dialog. It leads to the list, where the scripted
    // choice is "plain" instead of "duty".
    h.ui.passwords = {std::string("12345678"), std::nullopt};
    h.ui.choices = {{"plain", {}}};
    h.StartAs("duty");
    h.reconnector.Reconnect();
    EXPECT_EQ(h.ui.listOpenings, 1) << "the dialog cancelled, then the list";
    // The third text comes from the new check. The last is the earlier failure text put back,
    // since choosing another profile does not continue this operator's check.
    EXPECT_EQ(h.words, (std::vector<std::string>{kChecking, kFailed, kChecking, kFailed}));
    EXPECT_EQ(h.conversation.Link(), nullptr);
    EXPECT_TRUE(h.reconnector.CanReconnect()) << "the way back stays open";
}

TEST(Reconnector, WithoutAnAccessManagerARejectedLoginConnectsAgain) {
    ReconnectHarness h;
    // No operator is set, so Request's rights check has no part here and the station is given
    // directly.
    h.reconnector.SetStation("station", 10001, "111111");
    EXPECT_EQ(h.reconnector.Address(), "station:10001");
    EXPECT_FALSE(h.reconnector.CanReconnect()) << "nothing refused yet";
    h.Start();
    h.Connected();
    h.Answer("BINARYMODE-ER\r\n");
    ASSERT_EQ(h.conversation.State(), LinkState::Rejected);
    ASSERT_TRUE(h.reconnector.CanReconnect());
    h.reconnector.Reconnect();
    // The harness keeps each socket made, so a second one shows that Reconnect opened a new
    // connection.
    EXPECT_EQ(h.sockets.size(), 2u) << "a new attempt";
    EXPECT_EQ(h.conversation.State(), LinkState::Connecting);
    EXPECT_TRUE(h.words.empty()) << "no rights to check";
}

}  // namespace
}  // namespace kolt::test
