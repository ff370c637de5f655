// What the conversation reports of its link: the state and what brought it
// there, which the window and the collector each put in their own words.
#include <gtest/gtest.h>

#include <functional>

#include "support/ConversationHarness.h"

namespace kolt::test {
namespace {

using H = ConversationHarness;

// The same state can be reached for different reasons, Searching for three of them in this table,
// so state and reason are compared as a pair.
TEST(LinkStatus, EachWayIntoAStateNamesItsReason) {
    using S = LinkState;
    using R = LinkReason;
    const struct {
        const char* what;
        std::function<void(H&)> run;
        LinkStatus status;
    } cases[] = {
        {"an attempt starts", [](H& h) { h.Start(); }, {S::Connecting, R::None}},
        {"the station refuses the connection",
         [](H& h) {
             h.Start();
             h.Connected(10061);
         },
         {S::Searching, R::ConnectFailed}},
        {"no attempt can start",
         [](H& h) {
             // Must be set before Start, since the attempt is made there. This differs from a
             // refused connection, where the attempt starts and Connected then delivers a nonzero
             // code.
             h.connectWorks = false;
             h.Start();
         },
         {S::Searching, R::ConnectNotStarted}},
        {"the login line goes out",
         [](H& h) {
             h.Start();
             h.Connected();
         },
         {S::LoggingIn, R::None}},
        {"closed while logging in",
         [](H& h) {
             h.Start();
             h.Connected();
             h.Closed();
         },
         {S::Searching, R::ConnectionLost}},
        {"the login is accepted", [](H& h) { h.LoggedIn(); }, {S::Connected, R::None}},
        {"closed after the login",
         [](H& h) {
             h.LoggedIn();
             h.Closed();
         },
         {S::Searching, R::ConnectionLost}},
        {"the password is refused",
         [](H& h) {
             h.Start();
             h.Connected();
             h.Answer("BINARYMODE-ER\r\n");
         },
         {S::Rejected, R::PasswordRejected}},
        {"the retry after a refusal",
         [](H& h) {
             h.Start();
             h.Connected(10061);
             // The reconnect timer is fired by hand, so nothing waits. The new attempt also clears
             // the reason: ConnectFailed from the line before becomes None.
             h.conversation.OnTimer(StationConversation::kReconnectTimer);
         },
         {S::Connecting, R::None}},
    };
    for (const auto& c : cases) {
        // A new harness for each row, so that no state or reason is carried over from the row
        // before.
        H h;
        c.run(h);
        // The observer holds what was last reported to it, so a change of state that the
        // conversation makes without telling the observer fails one of these two checks.
        EXPECT_EQ((LinkStatus{h.observer.state, h.observer.reason}), c.status) << c.what;
        EXPECT_EQ(h.conversation.State(), c.status.state) << c.what;
    }
}

}  // namespace
}  // namespace kolt::test
