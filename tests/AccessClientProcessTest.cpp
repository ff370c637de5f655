// The access client against custor-sim.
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
    // Builds the simulator's configuration text, one directive a line. Anna is given by password
    // and boris by the 20 bytes of his digest as 40 hex digits, so both forms are exercised. The
    // temporary digest lives until the whole expression ends, and QByteArray has copied its bytes
    // by then.
    Custor()
        : CustorProcess(
              "operator anna password=12345678 rights=18,20\noperator boris digest=" +
              QByteArray(reinterpret_cast<const char*>(Digest("87654321").Bytes().data()), 20)
                  .toHex() +
              "\nrefuse 7\nstation host=10.1.2.3 port=10005 password=424242\n") {}
};

// Each block has its own client, destroyed at the closing brace, so no session carries over into
// the next. The simulator runs through all of them, and its log is counted at the end.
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

        // Marker values that no reply contains: if a refused request wrote to any output, the
        // comparisons after it would show it.
        host = "keep";
        port = -9;
        password = "keep";
        // Anna's rights are 18 and 20, so 19 is refused. The refusal concerns this action alone:
        // the operator stays verified and action 20 still succeeds on the same connection.
        EXPECT_FALSE(client.GetStationData(19, host, port, password));
        EXPECT_EQ(client.GetErrorCode(), ACCESS_ERR_NO_RIGHTS);
        EXPECT_EQ(host, "keep");
        EXPECT_EQ(port, -9);
        EXPECT_EQ(password, "keep");
        EXPECT_TRUE(client.OperatorVerified()) << "asked again later";
        EXPECT_TRUE(client.GetStationData(20, host, port, password));

        // An open client refuses both Connect and Authenticate and keeps its ORB, so a caller has
        // to disconnect before it logs in again.
        EXPECT_FALSE(client.Connect("127.0.0.1", custor.port));
        EXPECT_EQ(client.GetErrorCode(), ACCESS_ERR_ALREADY_OPEN);
        EXPECT_TRUE(client.HoldsOrb());
        EXPECT_FALSE(client.Authenticate("127.0.0.1", custor.port, "anna", Digest("12345678")));
        EXPECT_EQ(client.GetErrorCode(), ACCESS_ERR_ALREADY_OPEN) << "left as it was";
    }
    {
        CAccessClient client;
        EXPECT_FALSE(client.Authenticate("127.0.0.1", custor.port, "anna", Digest("wrong")));
        // The code comes from the "refuse 7" line of the configuration and is passed on unchanged.
        EXPECT_EQ(client.GetErrorCode(), 7);
        EXPECT_EQ(client.GetFault(), AccessFault{}) << "the server's refusal is its code alone";
        EXPECT_FALSE(client.HoldsOrb());
    }
    {
        CAccessClient client;
        // Boris logs in correctly but has no rights, so the failure comes from the station request
        // and not from the login. The host is a name here, where the other blocks use a dotted
        // address.
        ASSERT_TRUE(client.Authenticate("localhost", custor.port, "boris", Digest("87654321")));
        std::string host, password;
        int port = 0;
        EXPECT_FALSE(client.GetStationData(18, host, port, password));
        EXPECT_EQ(client.GetErrorCode(), 28);
    }
    // The log comes from another process and may lag behind the calls, hence the wait. Three
    // logins reached the server: anna, anna with the wrong password, and boris. Anna's repeated
    // Authenticate was stopped in the client and adds none.
    EXPECT_TRUE(WaitFor([&] { return custor.sim->Stderr().count("CheckOperator") == 3; }, 3000))
        << custor.sim->Stderr().toStdString();
}

// omniORB hands every client the one ORB: a client that fails, disconnects
// or goes must leave the others' ORB running.
TEST(AccessClient, ClientsAliveAtOnceShareTheOrb) {
    Custor custor;
    // Folds success and result into one string: the host when the request succeeds, an empty
    // string when it fails.
    auto stationOf = [](CAccessClient& client) {
        std::string host, password;
        int port = 0;
        return client.GetStationData(18, host, port, password) ? host : std::string();
    };
    CAccessClient verified;
    ASSERT_TRUE(verified.Authenticate("127.0.0.1", custor.port, "anna", Digest("12345678")));
    {
        CAccessClient refused;
        EXPECT_FALSE(refused.Authenticate("127.0.0.1", custor.port, "anna", Digest("wrong")));
        EXPECT_EQ(stationOf(verified), "10.1.2.3") << "after another client's failed check";
        CAccessClient second;
        ASSERT_TRUE(second.Authenticate("127.0.0.1", custor.port, "anna", Digest("12345678")));
        EXPECT_TRUE(second.Disconnect());
        EXPECT_EQ(stationOf(verified), "10.1.2.3") << "after another client's disconnect";
        CAccessClient third;
        ASSERT_TRUE(third.Authenticate("127.0.0.1", custor.port, "anna", Digest("12345678")));
        // Four clients are alive, but the refused one and the disconnected one have given up their
        // shares, which leaves verified and third.
        EXPECT_EQ(SharedOrb::Shares(), 2);
    }
    EXPECT_EQ(stationOf(verified), "10.1.2.3") << "after other clients were destroyed";
    EXPECT_TRUE(verified.Disconnect());
    EXPECT_EQ(SharedOrb::Shares(), 0);
    // A client that has disconnected reports a connect error of kind Closed, so callers can tell a
    // session that ended from a server that could not be reached.
    EXPECT_EQ(stationOf(verified), "") << "asked after disconnecting";
    EXPECT_EQ(verified.GetErrorCode(), ACCESS_ERR_CONNECT);
    EXPECT_EQ(verified.GetFault().kind, AccessFault::Kind::Closed);
    CAccessClient later;
    EXPECT_TRUE(later.Authenticate("127.0.0.1", custor.port, "anna", Digest("12345678")))
        << "a new ORB after the last one ended: " << later.GetFault().exception;
}

}  // namespace
}  // namespace kolt::test
