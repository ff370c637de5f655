/*
 * Drives the link client over real loopback sockets, with a QTcpServer or a flooding server as the
 * station. Events reach a window through Qt's event loop, so each step waits with WaitFor before
 * it looks at the events or at the bytes received. The tests go from login and framing to peer
 * close, then through failed connects, and end with a flood that measures the posted backlog and
 * the delay of timers.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "monitor/MainDlg.h"
#include "platform/qt/QtLinkEventPoster.h"
#include "support/FloodServer.h"
#include "support/QtLinkHarness.h"
#include "support/StallMeter.h"

namespace kolt {
namespace {

using test::QtLink;
using test::WaitFor;

TEST(QtTcpSocketLink, ConnectLoginFramesAndPeerClose) {
    QTcpServer server;
    // Port 0 lets the system pick a free port, read back through serverPort().
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QtLink link;
    ASSERT_TRUE(link.client.Connect("127.0.0.1", server.serverPort()));
    ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_TRUE(WaitFor([&] { return !link.window.events.empty(); }));
    EXPECT_EQ(link.window.Types(), std::vector<int>{LE_CONNECTED});

    link.client.EnterBinaryMode("123456");
    // 19 bytes are "BINARYMODE-" (11), the password (6) and the two line-end bytes. The client
    // ends its line with LF CR, while the answer below ends with CR LF.
    ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() >= 19; }));
    EXPECT_EQ(peer->readAll(), QByteArray("BINARYMODE-123456\n\r"));

    // The answer and a 320-byte frame in many small TCP writes.
    QByteArray wire("BINARYMODE-OK\r\n");
    // The length goes low byte first: 0x40, 0x01 is 0x0140, or 320.
    wire.append(char(0x40)).append(char(0x01)).append(QByteArray(320, 'q'));
    // The 337 bytes go out in 49 writes. The first stops inside "BINARYMODE-OK"; the third carries
    // the answer's LF, both length bytes and the first four bytes of data, so text and binary can
    // meet in one read.
    for (int at = 0; at < wire.size(); at += 7) {
        peer->write(wire.mid(at, 7));
        peer->flush();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(WaitFor([&] { return link.window.events.size() >= 3; }));
    EXPECT_EQ(link.window.Types(), (std::vector<int>{LE_CONNECTED, LE_BINARY_OK, LE_RECORD}));
    EXPECT_EQ(link.window.events[2]->length, 320);

    const uint8_t rec[3] = {1, 2, 3};
    link.client.SendRecord(rec, 3);
    ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() >= 5; }));
    // The size is given because the expected bytes contain a NUL, at which a plain literal would
    // end.
    EXPECT_EQ(peer->readAll(), QByteArray("\x03\x00\x01\x02\x03", 5));

    peer->close();
    ASSERT_TRUE(WaitFor([&] { return link.window.events.size() >= 4; }));
    EXPECT_EQ(link.window.events.back()->type, LE_CLOSED);
}

TEST(QtTcpSocketLink, RefusedConnectionFails) {
    // Listening and closing again yields a port number on which nothing listens any more.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QtLink link;
    link.client.Connect("127.0.0.1", port);
    ASSERT_TRUE(WaitFor([&] { return !link.window.events.empty(); }));
    EXPECT_EQ(link.window.Types(), std::vector<int>{LE_CONNECT_FAILED});
}

TEST(QtTcpSocketLink, UnresolvableHostFails) {
    QtLink link;
    // The top-level name .invalid is reserved and never resolves. The longer wait leaves time for
    // a slow resolver.
    link.client.Connect("no-such-host.invalid", 10001);
    ASSERT_TRUE(WaitFor([&] { return !link.window.events.empty(); }, 15000));
    EXPECT_EQ(link.window.Types(), std::vector<int>{LE_CONNECT_FAILED});
}

TEST(QtTcpSocketLink, EveryConnectErrorIsNonZero) {
    // Qt's own numbers start at -1 and give ConnectionRefusedError the value 0, so they cannot
    // serve as error codes unchanged.
    for (int e = QAbstractSocket::UnknownSocketError; e <= QAbstractSocket::SslInvalidUserDataError;
         ++e) {
        EXPECT_NE(QtTcpSocket::ConnectErrorCode(static_cast<QAbstractSocket::SocketError>(e)), 0)
            << "error " << e;
    }
}

// A station that floods the window: Qt's buffer is bounded by the link's, so
// the posted backlog stays within a few buffers and timers keep firing.
TEST(QtTcpSocketLink, FloodKeepsBacklogBoundedAndTimersRunning) {
    const struct {
        const char* name;
        const char* answer;
        // Sent over and over up to the total. 0x01, 0x00, 0x55 is a complete frame with one byte
        // of data, so 1 MiB makes about 349,500 frames.
        std::vector<uint8_t> unit;
    } floods[] = {
        {"ThreeByteFrames", "BINARYMODE-OK\r\n", {0x01, 0x00, 0x55}},
        {"LoneCRsBeforeTheAnswer", "", {0x0D}},
    };
    for (const auto& f : floods) {
        SCOPED_TRACE(f.name);
        const size_t total = 1 << 20;
        test::FloodServer server(f.answer, f.unit, total);
        ASSERT_NE(server.Port(), 0);
        MainDlg dlg("127.0.0.1", server.Port(), "123456");
        test::StallMeter meter(20);
        dlg.ConnectStation();
        // Samples the meter on each poll. The wait ends when the server has written everything and
        // no posted event is left, so the figures below cover the whole flood.
        ASSERT_TRUE(WaitFor(
            [&] {
                meter.Sample();
                return server.Done() && LinkQEvent::Pending() == 0;
            },
            60000));
        EXPECT_EQ(server.Written(), total);
        EXPECT_LE(meter.LargestBacklog(), 3 * protocol::kRxBufferSize);
        EXPECT_LT(meter.WorstStallMs(), 1000) << "a 20 ms timer stalled";
    }
}

}  // namespace
}  // namespace kolt
