/*
 * Drives CAccessClient through whole sessions against two kinds of peer: a simulator process, and
 * a responder inside the test whose replies are written field by field. A session runs from
 * Authenticate, which takes a share of the common ORB and sends CheckOperator, through
 * GetStationData, which sends IsAllowed, to Disconnect or destruction, which gives the share back.
 * The simulator tests cover rights and sharing; the responder tests pin the request bytes and the
 * handling of silent or broken replies. The ORB and its share count belong to the whole process,
 * so a test that changes ORB settings needs the count to be zero when it starts.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <map>
#include <sstream>

#include "AdminCommands.h"
#include "access/CAccessClient.h"
#include "access/CCryptographer.h"
#include "access/SharedOrb.h"
#include "platform/SqliteRegistryStore.h"
#include "support/CustorProcess.h"
#include "support/Digests.h"
#include "support/Env.h"
#include "support/GiopResponder.h"
#include "support/LoopbackSocket.h"
#include "support/QtLinkHarness.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// custor-sim with two operators: anna may do action 18, boris nothing.
struct Custor : CustorProcess {
    // The base class receives the complete configuration as text. toHex() applies to the digest
    // bytes before they are joined to the rest, so only the digest becomes hex.
    Custor()
        : CustorProcess(
              "operator anna password=12345678 rights=18,20\noperator boris digest=" +
              QByteArray(reinterpret_cast<const char*>(Digest("87654321").Bytes().data()), 20)
                  .toHex() +
              "\nrefuse 7\nstation host=10.1.2.3 port=10005 password=424242\n") {}
};

TEST(AccessClient, AgainstTheSimulator) {
    Custor custor;
    {
        CAccessClient client;
        ASSERT_TRUE(client.Authenticate("127.0.0.1", custor.port, "anna", Digest("12345678")))
            << client.GetFault().exception;
        EXPECT_EQ(client.GetErrorCode(), 0);
        std::string host, password;
        int port = 0;
        ASSERT_TRUE(client.GetStationData(18, host, port, password));
        EXPECT_EQ(host, "10.1.2.3");
        EXPECT_EQ(port, 10005);
        EXPECT_EQ(password, "424242");

        host = "keep";
        port = -9;
        password = "keep";
        // A refusal for lack of rights must leave all three outputs as they were, so a caller may
        // keep earlier station data in the same variables.
        EXPECT_FALSE(client.GetStationData(19, host, port, password));
        EXPECT_EQ(client.GetErrorCode(), ACCESS_ERR_NO_RIGHTS);
        EXPECT_EQ(host, "keep");
        EXPECT_EQ(port, -9);
        EXPECT_EQ(password, "keep");
        EXPECT_TRUE(client.OperatorVerified()) << "asked again later";
        EXPECT_TRUE(client.GetStationData(20, host, port, password));

        EXPECT_FALSE(client.Connect("127.0.0.1", custor.port));
        EXPECT_EQ(client.GetErrorCode(), ACCESS_ERR_ALREADY_OPEN);
        EXPECT_TRUE(client.HoldsOrb());
        // The second login uses correct credentials, so only the open session can be the cause of
        // the refusal.
        EXPECT_FALSE(client.Authenticate("127.0.0.1", custor.port, "anna", Digest("12345678")));
        EXPECT_EQ(client.GetErrorCode(), ACCESS_ERR_ALREADY_OPEN) << "left as it was";
    }
    {
        CAccessClient client;
        EXPECT_FALSE(client.Authenticate("127.0.0.1", custor.port, "anna", Digest("wrong")));
        EXPECT_EQ(client.GetErrorCode(), 7);
        EXPECT_EQ(client.GetFault(), AccessFault{}) << "the server's refusal is its code alone";
        // A failed login gives the ORB share back at once, without waiting for Disconnect or the
        // destructor.
        EXPECT_FALSE(client.HoldsOrb());
    }
    {
        CAccessClient client;
        ASSERT_TRUE(client.Authenticate("localhost", custor.port, "boris", Digest("87654321")));
        std::string host, password;
        int port = 0;
        EXPECT_FALSE(client.GetStationData(18, host, port, password));
        EXPECT_EQ(client.GetErrorCode(), 28);
    }
    EXPECT_TRUE(WaitFor([&] { return custor.sim->Stderr().count("CheckOperator") == 3; }, 3000))
        << custor.sim->Stderr().toStdString();
}

// omniORB hands every client the one ORB: a client that fails, disconnects
// or goes must leave the others' ORB running.
TEST(AccessClient, ClientsAliveAtOnceShareTheOrb) {
    Custor custor;
    auto stationOf = [](CAccessClient& client) {
        std::string host, password;
        int port = 0;
        return client.GetStationData(18, host, port, password) ? host : std::string();
    };
    CAccessClient verified;
    ASSERT_TRUE(verified.Authenticate("127.0.0.1", custor.port, "anna", Digest("12345678")));
    {
        // Stays alive to the end of the block, so the check after it shows that the failed login
        // itself, and not the destructor, left the ORB running.
        CAccessClient refused;
        EXPECT_FALSE(refused.Authenticate("127.0.0.1", custor.port, "anna", Digest("wrong")));
        EXPECT_EQ(stationOf(verified), "10.1.2.3") << "after another client's failed check";
        CAccessClient second;
        ASSERT_TRUE(second.Authenticate("127.0.0.1", custor.port, "anna", Digest("12345678")));
        EXPECT_TRUE(second.Disconnect());
        EXPECT_EQ(stationOf(verified), "10.1.2.3") << "after another client's disconnect";
        CAccessClient third;
        ASSERT_TRUE(third.Authenticate("127.0.0.1", custor.port, "anna", Digest("12345678")));
        EXPECT_EQ(SharedOrb::Shares(), 2);
    }
    // Leaving the block destroyed three clients, of which just one still held a share; the count
    // falls from 2 to 1, and the ORB must survive that.
    EXPECT_EQ(stationOf(verified), "10.1.2.3") << "after other clients were destroyed";
    EXPECT_TRUE(verified.Disconnect());
    EXPECT_EQ(SharedOrb::Shares(), 0);
    EXPECT_EQ(stationOf(verified), "") << "asked after disconnecting";
    EXPECT_EQ(verified.GetErrorCode(), ACCESS_ERR_CONNECT);
    EXPECT_EQ(verified.GetFault().kind, AccessFault::Kind::Closed);
    // Starts from a count of zero, so this login has to bring an ORB up again after the earlier
    // one was shut down.
    CAccessClient later;
    EXPECT_TRUE(later.Authenticate("127.0.0.1", custor.port, "anna", Digest("12345678")))
        << "a new ORB after the last one ended: " << later.GetFault().exception;
}

// DefaultOptions returns only the defaults that neither the environment nor the configuration text
// sets. Both are passed in as arguments, so the cases need no change to the real environment.
TEST(AccessClient, OrbDefaultsOnlyWhereTheEngineerSetsNothing) {
    using Options = SharedOrb::Options;
    // The cases pick their expected entries by index: 0 is the connect time-out, 1 the call
    // time-out, 2 the trace level.
    const Options all{{"clientConnectTimeOutPeriod", "5000"},
                      {"clientCallTimeOutPeriod", "20000"},
                      {"traceLevel", "0"}};
    // A variable carries the prefix ORB before the option's name, while the configuration text
    // uses the bare name. In ConfigFileSetsTwo the text sets the trace level and the connect
    // time-out, despite indentation and a trailing comment, so only entry 1 is left to default.
    const struct {
        const char* name;
        std::map<std::string, std::string> env;
        std::string config;
        Options expected;
    } cases[] = {
        {"NothingSet", {}, "", all},
        {"EnvironmentSetsTheCallTimeOut",
         {{"ORBclientCallTimeOutPeriod", "1000"}},
         "",
         {all[0], all[2]}},
        {"EmptyVariableCountsAsUnset", {{"ORBtraceLevel", ""}}, "", all},
        {"ConfigFileSetsTwo",
         {},
         "# omniORB\ntraceLevel = 25\n  clientConnectTimeOutPeriod=100 # ms\n",
         {all[1]}},
        {"CommentedOutInTheFile", {}, "#traceLevel = 25\n", all},
        {"EverythingSet",
         {{"ORBtraceLevel", "1"}},
         "clientCallTimeOutPeriod = 1\nclientConnectTimeOutPeriod = 1\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Behaves like getenv: null for a variable that is absent, but a pointer to an empty
        // string for one set to nothing. EmptyVariableCountsAsUnset relies on that difference. The
        // pointer stays valid because the table outlives the call.
        const auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(SharedOrb::DefaultOptions(env, c.config), c.expected);
    }
}

// A server that accepts and reads but never answers: kolt-admin's check gives
// up after the call time-out with the connect error, instead of hanging. The
// time-outs are the engineer's settings (the first call on a connection has
// the connect time-out), shortened here from our defaults.
TEST(AccessClient, ServerThatNeverAnswersTimesOut) {
    const ScopedEnv shortConnects("ORBclientConnectTimeOutPeriod", "500");
    const ScopedEnv shortCalls("ORBclientCallTimeOutPeriod", "500");
    // An ORB left running by an earlier client would have started without these two variables, and
    // the test would then wait for other time-outs.
    ASSERT_EQ(SharedOrb::Shares(), 0) << "the ORB starts with the setting";
    GiopResponder silent([](const GiopRequest&) { return GiopReply{}; });
    // Set before any client connects, so the first request already goes unanswered; the handler
    // above merely fills the constructor's argument.
    silent.silent = true;
    TempDir dir;
    // Gives the command a registry of its own in a temporary directory. The store is declared
    // after the directory and so is destroyed before it.
    SqliteRegistryStore store(dir.File("r.sqlite"));
    std::ostringstream out, err;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(
        admin::Run({"access", "check", "--host", "127.0.0.1", "--port",
                    std::to_string(silent.Port()), "--operator", "anna", "--password", "12345678"},
                   out, err, store),
        1);
    // The limit is three default call time-outs and not the 500 ms set above, which leaves room
    // for a slow machine. The cast makes the product 64 bits wide, like elapsed().
    EXPECT_LT(clock.elapsed(), 3 * static_cast<qint64>(SharedOrb::kCallTimeOutMs));
    // The message must name the host, port and code and then go on with the ORB's own exception
    // text, where the next check looks for TIMEOUT.
    EXPECT_NE(err.str().find("kolt-admin: access manager unreachable at 127.0.0.1:" +
                             std::to_string(silent.Port()) + " (code 35): "),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("TIMEOUT"), std::string::npos) << err.str();
    EXPECT_EQ(SharedOrb::Shares(), 0) << "no ORB left behind";
}

TEST(AccessClient, LocalFailures) {
    CAccessClient fresh;
    std::string host = "h", password = "p";
    int port = 1;
    // The check for a verified operator comes before any network use, so no ORB is started for
    // this call.
    EXPECT_FALSE(fresh.GetStationData(18, host, port, password));
    EXPECT_EQ(fresh.GetErrorCode(), ACCESS_ERR_NOT_VERIFIED);
    EXPECT_FALSE(fresh.HoldsOrb()) << "the server was not called";
    // Disconnecting a client that was never connected succeeds and also clears the error left by
    // the previous call.
    EXPECT_TRUE(fresh.Disconnect());
    EXPECT_EQ(fresh.GetErrorCode(), 0);

    CAccessClient unreachable;
    LoopbackSocket refusing(LoopbackSocket::kRefusing);
    EXPECT_FALSE(unreachable.Authenticate("127.0.0.1", refusing.Port(), "anna", Digest("x")));
    EXPECT_EQ(unreachable.GetErrorCode(), ACCESS_ERR_CONNECT);
    EXPECT_EQ(unreachable.GetFault().kind, AccessFault::Kind::Unreachable);
    // TRANSIENT is the CORBA system exception for a connection that could not be made; its name is
    // kept in the fault so that a message can show it.
    EXPECT_NE(unreachable.GetFault().exception.find("TRANSIENT"), std::string::npos)
        << unreachable.GetFault().exception;
    EXPECT_FALSE(unreachable.HoldsOrb());

    CAccessClient injected;
    // The host is pasted into a corbaloc reference, where ':', '/' and ',' are separators. This
    // text would turn into port 1, the key "Other" and a different address list, so it is turned
    // down as BadHost, with no exception text.
    EXPECT_FALSE(injected.Authenticate("127.0.0.1:1/Other,iiop:evil", 2809, "anna", Digest("x")));
    EXPECT_EQ(injected.GetErrorCode(), ACCESS_ERR_CONNECT);
    EXPECT_EQ(injected.GetFault(), (AccessFault{AccessFault::Kind::BadHost, ""}));
    EXPECT_FALSE(injected.HoldsOrb());

    // Nothing between the two colons means the default protocol, IIOP. The part after the slash is
    // the object key, which the responder sees again in ExactRequestBytes.
    EXPECT_EQ(CAccessClient::ReferenceString("10.0.0.5", 7000),
              "corbaloc::10.0.0.5:7000/IActionController");
    // The first number of the address is in the lowest byte: 127 | 1 << 24 has the bytes 127, 0,
    // 0, 1 from low to high. With -1 all four bytes are 0xFF, and each must come out as 255 and
    // not as a negative number.
    EXPECT_EQ(CAccessClient::DottedAddress(127 | 1 << 24), "127.0.0.1");
    EXPECT_EQ(CAccessClient::DottedAddress(-1), "255.255.255.255");
}

// Replies of the raw responder: _is_a as configured, the rest by the test.
struct Raw {
    // The responder's handler captures this, so a Raw has to stay where it was built. isA and
    // reply are declared before the responder, so they exist before it and outlive it, and a test
    // can change them between calls because they are looked up on each request.
    bool isA = true;
    std::function<GiopReply(const GiopRequest&)> reply;
    GiopResponder responder{[this](const GiopRequest& r) {
        // Narrowing a reference makes the ORB ask the server with _is_a whether the object has the
        // wanted type. Answering it here lets the tests write only replies to the real operations.
        if (r.operation == "_is_a") {
            return GiopReply{0, [this](CdrWriter& w) { w.Octet(isA ? 1 : 0); }};
        }
        return reply(r);
    }};
    // Returns copies in the order of arrival, without the _is_a requests, so a count shows exactly
    // how often an operation was sent.
    std::vector<GiopRequest> Calls(const std::string& operation) {
        std::vector<GiopRequest> out;
        for (const auto& r : responder.Requests()) {
            if (r.operation == operation)
                out.push_back(r);
        }
        return out;
    }
};

// Status 0 is a normal GIOP reply; the body is a single 32-bit result, for which 0 means success.
// The cast keeps the bits of a negative result.
GiopReply Result(int32_t result) {
    return {0, [result](CdrWriter& w) { w.ULong(static_cast<uint32_t>(result)); }};
}

TEST(AccessClient, ExactRequestBytes) {
    Raw raw;
    raw.reply = [](const GiopRequest&) { return Result(0); };
    const PasswordDigest digest = Digest("12345678");
    const auto bytes = digest.Bytes();
    CAccessClient client;
    ASSERT_TRUE(client.Authenticate("127.0.0.1", raw.responder.Port(), "abc", digest))
        << client.GetFault().exception;
    // Replaced only after the login, since IsAllowed answers with more than a result: result 0,
    // address, port, password, and a reserved sequence of length 0.
    raw.reply = [](const GiopRequest&) {
        return GiopReply{0, [](CdrWriter& w) {
                             w.ULong(0).ULong(127 | 1 << 24).ULong(10001).String("735291").ULong(0);
                         }};
    };
    std::string host, password;
    int port = 0;
    ASSERT_TRUE(client.GetStationData(18, host, port, password)) << client.GetFault().exception;
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(password, "735291");

    auto check = raw.Calls("CheckOperator");
    ASSERT_EQ(check.size(), 1u);
    // The expected bytes hold 32-bit numbers, so the comparison makes sense only for a known byte
    // order.
    ASSERT_TRUE(check[0].littleEndian);
    EXPECT_EQ(check[0].objectKey, (std::vector<uint8_t>{'I', 'A', 'c', 't', 'i', 'o', 'n', 'C', 'o',
                                                        'n', 't', 'r', 'o', 'l', 'l', 'e', 'r'}));
    // CDR aligns numbers relative to the start of the message and not of the body, so the writer
    // is given the body's offset to pad in the same places.
    CdrWriter expected(check[0].bodyOffset);
    // The digest goes out as a length of 20 and 20 bytes, then the name as length 4, "abc" and a
    // zero byte, then one octet: 4 + 20 + 4 + 4 + 1 = 33 bytes when the body starts aligned.
    expected.ULong(20).Raw({bytes.begin(), bytes.end()}).String("abc").Octet(1);
    EXPECT_EQ(check[0].body, expected.bytes);

    auto allowed = raw.Calls("IsAllowed");
    ASSERT_EQ(allowed.size(), 1u);
    CdrWriter expected2(allowed[0].bodyOffset);
    // The operator's name is not sent again: this request has just the digest and the action as
    // one octet, 4 + 20 + 1 = 25 bytes.
    expected2.ULong(20).Raw({bytes.begin(), bytes.end()}).Octet(18);
    EXPECT_EQ(allowed[0].body, expected2.bytes);
}

TEST(AccessClient, MalformedRepliesBecomeConnectErrors) {
    // Each reply is broken in its own way: a count of 1000 with one byte behind it, lengths near
    // 2^32 that would wrap when added to or multiplied, or a body that stops early. Status 1 marks
    // a user exception and status 2 a system exception, which carries its name, a minor code and a
    // completion status.
    const struct {
        const char* name;
        GiopReply reply;
    } cases[] = {
        {"ReservedCountBeyondTheReply",
         {0, [](CdrWriter& w) { w.ULong(0).ULong(1).ULong(2).String("pw").ULong(1000).Octet(1); }}},
        {"ReservedCountWraps",
         {0, [](CdrWriter& w) { w.ULong(0).ULong(1).ULong(2).String("pw").ULong(0xFFFFFFF0u); }}},
        {"StringLengthWraps",
         {0, [](CdrWriter& w) { w.ULong(0).ULong(1).ULong(2).ULong(0xFFFFFFFFu).ULong(0); }}},
        {"CutShort", {0, [](CdrWriter& w) { w.ULong(0).ULong(1); }}},
        {"UserException", {1, [](CdrWriter& w) { w.String("IDL:Unknown/Refused:1.0"); }}},
        {"SystemExceptionFromServer",
         {2,
          [](CdrWriter& w) { w.String("IDL:omg.org/CORBA/NO_PERMISSION:1.0").ULong(0).ULong(1); }}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Raw raw;
        // The login gets a proper answer, so the failure can only come from the reply to
        // IsAllowed.
        raw.reply = [&](const GiopRequest& r) {
            return r.operation == "CheckOperator" ? Result(0) : c.reply;
        };
        CAccessClient client;
        ASSERT_TRUE(client.Authenticate("127.0.0.1", raw.responder.Port(), "abc", Digest("p")));
        std::string host = "keep", password = "keep";
        int port = 5;
        EXPECT_FALSE(client.GetStationData(18, host, port, password));
        EXPECT_EQ(client.GetErrorCode(), ACCESS_ERR_CONNECT);
        EXPECT_EQ(client.GetFault().kind, AccessFault::Kind::Unreachable);
        EXPECT_FALSE(client.GetFault().exception.empty()) << "the ORB names the exception";
        // Some of these replies contain a readable address and port before the broken part; even
        // so, nothing may reach the caller's variables.
        EXPECT_EQ(host, "keep");
        EXPECT_EQ(port, 5);
    }
    {
        SCOPED_TRACE("CheckOperatorUserException");
        Raw raw;
        raw.reply = [](const GiopRequest&) {
            return GiopReply{1, [](CdrWriter& w) { w.String("IDL:X:1.0"); }};
        };
        // The same kind of exception during the login also costs the client its ORB share, as any
        // failed login does.
        CAccessClient client;
        EXPECT_FALSE(client.Authenticate("127.0.0.1", raw.responder.Port(), "abc", Digest("p")));
        EXPECT_EQ(client.GetErrorCode(), ACCESS_ERR_CONNECT);
        EXPECT_FALSE(client.HoldsOrb());
    }
    {
        SCOPED_TRACE("IsANarrowsToNil");
        Raw raw;
        // The server denies having the wanted type, so narrowing gives a nil reference without an
        // exception. That is why the fault has a kind of its own and empty text, and why no
        // CheckOperator, and with it no digest, is sent.
        raw.isA = false;
        raw.reply = [](const GiopRequest&) { return Result(0); };
        CAccessClient client;
        EXPECT_FALSE(client.Authenticate("127.0.0.1", raw.responder.Port(), "abc", Digest("p")));
        EXPECT_EQ(client.GetErrorCode(), ACCESS_ERR_CONNECT);
        EXPECT_EQ(client.GetFault(), (AccessFault{AccessFault::Kind::NotAController, ""}));
        EXPECT_FALSE(client.HoldsOrb());
        EXPECT_TRUE(raw.Calls("CheckOperator").empty());
    }
}

}  // namespace
}  // namespace kolt::test
