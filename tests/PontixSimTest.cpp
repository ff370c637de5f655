/*
 * Runs the simulator as a separate process and talks to it over TCP on the loopback address, so
 * the process, its options and the client code are tested together. Most tests open a Session,
 * which starts the process, connects and logs in; they then send requests and pick the replies out
 * of the events gathered by the link's window. Those events pile up for the whole session, so
 * expected reply counts include earlier replies. The last test uses raw sockets as well, to send
 * what the client would not.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "link/StationReply.h"
#include "link/StationRequest.h"
#include "support/QtLinkHarness.h"

namespace kolt::test {
namespace {

// Port 0 lets the system choose a free port, so runs do not collide; WaitListening returns the one
// chosen.
QStringList Args(QStringList extra) {
    return QStringList{"--listen", "127.0.0.1:0", "--password", "123456"} + extra;
}

// The link is declared after the simulator and is therefore destroyed first, while the process
// still runs. A constructor cannot use ASSERT, so a failed start or connection just returns early,
// and the tests check the port or the count of LE_BINARY_OK.
struct Session {
    ToolProcess sim;
    QtLink link;
    quint16 port = 0;
    explicit Session(const QStringList& extra, const std::string& password = "123456")
        : sim(PONTIX_SIM_PATH, Args(extra)) {
        port = sim.WaitListening();
        if (port == 0)
            return;
        link.client.Connect("127.0.0.1", port);
        if (!WaitFor([&] { return link.window.Count(LE_CONNECTED) == 1; }))
            return;
        link.client.EnterBinaryMode(password);
        // Waits for either answer, so that a rejected login ends the wait at once and not by
        // timeout.
        WaitFor([&] {
            return link.window.Count(LE_BINARY_OK) + link.window.Count(LE_BINARY_ERROR) > 0;
        });
    }
    void Send(const StationRequest& r) { link.client.SendRecord(r.bytes.data(), r.Length()); }
    // Each pass rescans all events from the start of the session, hence the clear, without which
    // replies would be counted twice. On timeout it returns what has come, so callers must check
    // the size before indexing.
    std::vector<StationReply> Replies(int16_t command, size_t atLeast) {
        std::vector<StationReply> out;
        WaitFor([&] {
            out.clear();
            for (const auto& e : link.window.events) {
                if (e->type != LE_RECORD)
                    continue;
                auto r = StationReply::Parse(e->payload.data(), e->payload.size());
                if (r && r->Command() == command)
                    out.push_back(*r);
            }
            return out.size() >= atLeast;
        });
        return out;
    }
};

TEST(PontixSim, PollAndStreamStatusInBothHeaderForms) {
    for (bool shortForm : {false, true}) {
        SCOPED_TRACE(shortForm ? "short form" : "long form");
        QStringList extra{"--modules", "9,2,5", "--live", "5:0-2"};
        if (shortForm)
            extra << "--short-form";
        Session s(extra);
        ASSERT_NE(s.port, 0);
        ASSERT_EQ(s.link.window.Count(LE_BINARY_OK), 1u);
        s.Send(StationRequest::ModulePoll());
        auto polls = s.Replies(protocol::CMD_MODULE_POLL, 3);
        ASSERT_EQ(polls.size(), 3u);
        // The modules were given as 9,2,5, but the replies are expected in ascending order.
        EXPECT_EQ(polls[0].Module(), 2);
        EXPECT_EQ(polls[1].Module(), 5);
        EXPECT_EQ(polls[2].Module(), 9);
        for (const auto& e : s.link.window.events) {
            if (e->type == LE_RECORD) {
                // A first byte of 0xFF marks the long header, and no record in the short form may
                // begin with it.
                EXPECT_EQ(e->payload[0] == 0xFF, !shortForm);
            }
        }
        // Sent ahead of the live stream, so a reply to it would come first and fail the check of
        // the stream below.
        s.Send(StationRequest::StreamStatus(5, 7));  // not live: never reported
        s.Send(StationRequest::StreamStatus(5, 2));
        auto status = s.Replies(protocol::CMD_STREAM_STATUS, 1);
        ASSERT_EQ(status.size(), 1u);
        EXPECT_EQ(status[0].Module(), 5);
        EXPECT_EQ(status[0].Stream(), 2);
        EXPECT_EQ(status[0].Count(), 20);
        EXPECT_EQ(status[0].WordCount(), 20);
    }
}

TEST(PontixSim, ResetZeroesTheAddressedModules) {
    Session s({"--modules", "3", "--live", "3:0", "--tick-ms", "20"});
    ASSERT_EQ(s.link.window.Count(LE_BINARY_OK), 1u);
    // The condition never holds, so this is a plain pause for the full timeout.
    WaitFor([] { return false; }, 400);  // let traffic counters grow
    s.Send(StationRequest::StreamStatus(3, 0));
    auto before = s.Replies(protocol::CMD_STREAM_STATUS, 1);
    ASSERT_EQ(before.size(), 1u);
    // The mask drops the word's top bit and compares the other 31.
    const uint32_t fisuBefore = before[0].Word(15) & 0x7FFFFFFF;
    EXPECT_GT(fisuBefore, 500u);
    s.Send(StationRequest::Reset());
    s.Send(StationRequest::StreamStatus(3, 0));
    auto after = s.Replies(protocol::CMD_STREAM_STATUS, 2);
    ASSERT_EQ(after.size(), 2u);
    // Index 1 is the reply after the reset; index 0 is the earlier one, still among the events.
    // The limit of 400 lies below the 500 required before, leaving room for growth since the
    // reset.
    EXPECT_LT(after[1].Word(15) & 0x7FFFFFFF, fisuBefore);
    EXPECT_LT(after[1].Word(15) & 0x7FFFFFFF, 400u);
}

TEST(PontixSim, LoginRejectedForWrongPasswordAndOnDemand) {
    {
        // The simulator expects the password set in Args, so this one is wrong. The second case
        // sends the right one and is refused because of the option.
        Session s({}, "654321");
        EXPECT_EQ(s.link.window.Count(LE_BINARY_ERROR), 1u);
        EXPECT_TRUE(WaitFor([&] { return s.link.window.Count(LE_CLOSED) == 1; }));
    }
    {
        Session s({"--reject-login"});
        EXPECT_EQ(s.link.window.Count(LE_BINARY_ERROR), 1u);
    }
}

TEST(PontixSim, LogRecordsWhatTheClientSentWithoutThePassword) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sim.log");
    {
        Session s({"--log", path, "--modules", "4"});
        s.Send(StationRequest::StreamStatus(4, 1));
        // The result is dropped; the call gives the simulator time to take in the request before
        // the scope ends the session and the log is read.
        s.Replies(protocol::CMD_STREAM_STATUS, 1);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\"event\":\"connect\""));
    EXPECT_TRUE(text.contains("\"event\":\"login\",\"accepted\":true"));
    EXPECT_TRUE(text.contains("\"command\":55,\"form\":\"long\",\"modules\":[4],\"stream\":1"));
    // The same record in raw form: 0x37 is the command 55 of the line above, and the leading ff
    // belongs to the long form.
    EXPECT_TRUE(text.contains("\"hex\":\"ffff00ff370000100000000000000001\""));
    EXPECT_FALSE(text.contains("123456"));
}

TEST(PontixSim, DropAfterAndSilentModule) {
    Session s({"--modules", "1,2", "--silent-module", "2", "--after", "1", "--drop-after", "2"});
    ASSERT_EQ(s.link.window.Count(LE_BINARY_OK), 1u);
    s.Send(StationRequest::ModulePoll());
    ASSERT_EQ(s.Replies(protocol::CMD_MODULE_POLL, 2).size(), 2u);
    s.Send(StationRequest::ModulePoll());
    // Leaves time for an unwanted fourth reply. Two came from the first poll and one is due from
    // the second, so exactly 3 shows that only one module answered.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(s.Replies(protocol::CMD_MODULE_POLL, 3).size(), 3u) << "module 2 fell silent";
    EXPECT_TRUE(WaitFor([&] { return s.link.window.Count(LE_CLOSED) == 1; }, 5000));
}

TEST(PontixSim, BadClientsAreCutOffWithoutHurtingOthers) {
    ToolProcess sim(PONTIX_SIM_PATH, Args({"--modules", "1"}));
    const quint16 port = sim.WaitListening();
    ASSERT_NE(port, 0);
    auto open = [&] {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost("127.0.0.1", port);
        EXPECT_TRUE(socket->waitForConnected(3000));
        return socket;
    };
    // Reading on each pass discards pending data, so that only the state of the connection
    // decides.
    auto closedByPeer = [](QTcpSocket& s) {
        return WaitFor([&] {
            s.readAll();
            return s.state() == QAbstractSocket::UnconnectedState;
        });
    };
    auto garbage = open();
    garbage->write(QByteArray(5000, 'g'));
    EXPECT_TRUE(closedByPeer(*garbage)) << "endless text line";

    auto oversize = open();
    oversize->write("BINARYMODE-123456\n\r");
    // The frame announces a length of 0xffff, or 65535, and only 100 bytes follow; the simulator
    // must refuse it on the length and not wait for the rest.
    oversize->write(QByteArray("\xff\xff", 2) + QByteArray(100, 'x'));
    EXPECT_TRUE(closedByPeer(*oversize)) << "oversize frame";

    auto deaf = open();
    deaf->write("BINARYMODE-123456\n\r");
    const StationRequest request = StationRequest::StreamStatus(1, 0);
    // A two-byte length, low byte first, goes before the record. The high byte is written as zero,
    // so the record must be shorter than 256 bytes.
    QByteArray one(1, char(request.Length()));
    one.append('\0').append(reinterpret_cast<const char*>(request.bytes.data()), request.Length());
    QByteArray many;
    for (int i = 0; i < 20000; ++i)
        many.append(one);
    // With a one-byte buffer and no reads, Qt stops taking data from the system socket, so the
    // replies back up towards the simulator.
    deaf->setReadBufferSize(1);
    // Ends early once the simulator cuts the connection. At 18 bytes a request, the 16 seen in the
    // log test plus the length, each round writes 360000 bytes.
    for (int i = 0; i < 20 && deaf->state() == QAbstractSocket::ConnectedState; ++i) {
        deaf->write(many);
        deaf->waitForBytesWritten(1000);
    }
    QProcess ps;
    ps.start("ps", {"-o", "rss=", "-p", QString::number(sim.process.processId())});
    ps.waitForFinished();
    // Replies that are not read must not pile up without limit in the simulator's memory.
    EXPECT_LT(ps.readAll().trimmed().toLong(), 200000) << "RSS in KiB";

    // An ordinary client must still be served by the same process after the three bad ones.
    QtLink link;
    link.client.Connect("127.0.0.1", port);
    ASSERT_TRUE(WaitFor([&] { return link.window.Count(LE_CONNECTED) == 1; }));
    link.client.EnterBinaryMode("123456");
    ASSERT_TRUE(WaitFor([&] { return link.window.Count(LE_BINARY_OK) == 1; }));
    const StationRequest poll = StationRequest::ModulePoll();
    link.client.SendRecord(poll.bytes.data(), poll.Length());
    EXPECT_TRUE(WaitFor([&] { return link.window.Count(LE_RECORD) == 1; }));
    EXPECT_TRUE(sim.Stderr().contains("oversize frame"));
    EXPECT_TRUE(sim.Stderr().contains("client does not read")) << sim.Stderr().toStdString();
}

}  // namespace
}  // namespace kolt::test
