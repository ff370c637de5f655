#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "support/QtLinkHarness.h"

namespace kolt {
namespace {

using test::QtLink;
using test::WaitFor;

TEST(QtTcpSocketLink, ConnectLoginFramesAndPeerClose) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QtLink link;
    ASSERT_TRUE(link.client.Connect("127.0.0.1", server.serverPort()));
    ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_TRUE(WaitFor([&] { return !link.window.events.empty(); }));
    EXPECT_EQ(link.window.Types(), std::vector<int>{LE_CONNECTED});

    link.client.EnterBinaryMode("123456");
    ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() >= 19; }));
    EXPECT_EQ(peer->readAll(), QByteArray("BINARYMODE-123456\n\r"));

    // The answer and a 320-byte frame in many small TCP writes.
    QByteArray wire("BINARYMODE-OK\r\n");
    wire.append(char(0x40)).append(char(0x01)).append(QByteArray(320, 'q'));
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
    EXPECT_EQ(peer->readAll(), QByteArray("\x03\x00\x01\x02\x03", 5));

    peer->close();
    ASSERT_TRUE(WaitFor([&] { return link.window.events.size() >= 4; }));
    EXPECT_EQ(link.window.events.back()->type, LE_CLOSED);
}

TEST(QtTcpSocketLink, RefusedConnectionFails) {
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
    link.client.Connect("no-such-host.invalid", 10001);
    ASSERT_TRUE(WaitFor([&] { return !link.window.events.empty(); }, 15000));
    EXPECT_EQ(link.window.Types(), std::vector<int>{LE_CONNECT_FAILED});
}

}  // namespace
}  // namespace kolt
