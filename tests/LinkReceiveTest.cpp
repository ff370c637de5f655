/*
 * Feeds scripted and random byte streams to CKoltClient through a FakeSocket and compares the
 * logged events with the expected ones. A stream starts as text, in lines ended by CR, and goes
 * over to frames with a two-byte length, low byte first, once a login answer has come. The
 * scripted cases run with several chunk sizes, because the way a stream is cut into reads must not
 * change its events. OnConnect always comes first and the log is cleared after it, so the connect
 * event is not counted.
 */
#include <gtest/gtest.h>

#include <random>

#include "link/CKoltClient.h"
#include "support/FakeSocket.h"
#include "support/ReferenceLink.h"

namespace kolt::test {
namespace {

const Bytes kOk = B("BINARYMODE-OK\r\n");

struct Expected {
    int type;
    Bytes payload;
};

struct ReceiveCase {
    const char* name;
    Bytes input;
    std::vector<Expected> events;
    int rxCountAfter;
};

Bytes Repeat(uint8_t byte, size_t n) {
    return Bytes(n, byte);
}
// A text line's payload carries its terminating zero, so "x" is two bytes long and an empty line
// one byte. The length check below counts that byte too.
Bytes Nul(const std::string& s) {
    Bytes b = B(s);
    b.push_back(0);
    return b;
}

std::vector<ReceiveCase> Cases() {
    const Bytes rec3{1, 2, 3};
    Bytes rec320 = Repeat(0x5A, 320);
    // An answer is recognised by its first 13 characters: "BINARYMODE-OK, welcome" still counts,
    // while the 12 of "BINARYMODE-O" are an ordinary line. Of the frames, length 320 is accepted,
    // length 0 gives no event, and {5, 0, 9} announces five bytes with one present, so all three
    // bytes stay held.
    return {
        {"LfInsideLineDropped", B("AB\nCD\r"), {{LE_TEXT_LINE, Nul("ABCD")}}, 0},
        {"CrAndCrLfEndLines",
         B("x\ry\r\nz\r"),
         {{LE_TEXT_LINE, Nul("x")}, {LE_TEXT_LINE, Nul("y")}, {LE_TEXT_LINE, Nul("z")}},
         0},
        {"EmptyLine", B("x\r\r"), {{LE_TEXT_LINE, Nul("x")}, {LE_TEXT_LINE, Nul("")}}, 0},
        {"UnfinishedLineHeld", B("x\rabc"), {{LE_TEXT_LINE, Nul("x")}}, 3},
        {"OkPrefixMatch", B("BINARYMODE-OK, welcome\r\n"), {{LE_BINARY_OK, {}}}, 0},
        {"TwelveCharsAreNoAnswer", B("BINARYMODE-O\r"), {{LE_TEXT_LINE, Nul("BINARYMODE-O")}}, 0},
        {"RejectEndsTextMode",
         Cat({B("BINARYMODE-ER\r\n"), Frame(rec3)}),
         {{LE_BINARY_ERROR, {}}, {LE_RECORD, rec3}},
         0},
        {"OkThenFrameInOneRead",
         Cat({B("hello\r"), kOk, Frame(rec3)}),
         {{LE_TEXT_LINE, Nul("hello")}, {LE_BINARY_OK, {}}, {LE_RECORD, rec3}},
         0},
        {"LfAfterAnswerIsNoFrameByte",
         Cat({B("BINARYMODE-OK\r"), B("\n"), Frame(rec3)}),
         {{LE_BINARY_OK, {}}, {LE_RECORD, rec3}},
         0},
        {"Frame320Accepted",
         Cat({kOk, Frame(rec320)}),
         {{LE_BINARY_OK, {}}, {LE_RECORD, rec320}},
         0},
        {"ZeroFrameConsumedSilently",
         Cat({kOk, Frame({}), Frame(rec3)}),
         {{LE_BINARY_OK, {}}, {LE_RECORD, rec3}},
         0},
        {"PartialFrameHeld",
         Cat({kOk, Frame(rec3), Bytes{5, 0, 9}}),
         {{LE_BINARY_OK, {}}, {LE_RECORD, rec3}},
         3},
        {"OverlongLineDroppedWhole",
         Cat({Repeat('a', 12000), B("tail\r\nhi\r")}),
         {{LE_TEXT_LINE, Nul("hi")}},
         0},
        {"LinesAfterOverlongLine",
         Cat({Repeat('a', 10000), B("\rok\r")}),
         {{LE_TEXT_LINE, Nul("ok")}},
         0},
    };
}

class ReceiveChunking : public ::testing::TestWithParam<size_t> {};

TEST_P(ReceiveChunking, EveryCaseGivesTheSameEvents) {
    const size_t chunk = GetParam();
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto shared = std::make_shared<FakeSocket::Shared>();
        EventLog log;
        CKoltClient client(&log, 132, std::make_unique<FakeSocket>(shared));
        client.OnConnect(0);
        log.events.clear();
        // The last chunk may be shorter. With chunk 100000 even the longest input, 12009 bytes,
        // goes in one Deliver call; with chunk 1 every length field and every CR LF pair is split.
        for (size_t at = 0; at < c.input.size(); at += chunk) {
            const size_t end = std::min(c.input.size(), at + chunk);
            Deliver(*shared, Bytes(c.input.begin() + at, c.input.begin() + end));
        }
        // The count is asserted before any indexing; on a mismatch the test function returns and
        // the cases after this one do not run.
        ASSERT_EQ(log.events.size(), c.events.size());
        for (size_t i = 0; i < c.events.size(); ++i) {
            EXPECT_EQ(log.events[i]->type, c.events[i].type) << "event " << i;
            EXPECT_EQ(log.events[i]->payload, c.events[i].payload) << "event " << i;
            EXPECT_EQ(log.events[i]->length, static_cast<int>(c.events[i].payload.size()));
            EXPECT_EQ(log.events[i]->clientId, client.ClientId());
            EXPECT_EQ(log.ids[i], 132);
        }
        EXPECT_EQ(client.RxCount(), c.rxCountAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Chunks, ReceiveChunking,
                         ::testing::Values(100000, 1, 2, 3, 7, 64, 4999, 9999));

struct Fixture {
    // The client is built from shared and log, so both must be declared before it. Members are
    // destroyed in reverse order, which keeps the two alive as long as the client.
    std::shared_ptr<FakeSocket::Shared> shared = std::make_shared<FakeSocket::Shared>();
    EventLog log;
    CKoltClient client{&log, 132, std::make_unique<FakeSocket>(shared)};
    Fixture() {
        client.OnConnect(0);
        Deliver(*shared, kOk);
        log.events.clear();
    }
};

TEST(LinkReceive, OversizeDropsEverythingHeldThenRecovers) {
    Fixture f;
    // 0x41 0x01 is length 0x0141 = 321, one above the largest accepted. The 40 bytes after it and
    // the complete Frame({1}) are dropped with it; the client stays in binary mode, so the next
    // delivery starts at a length field again.
    Deliver(*f.shared, Cat({Bytes{0x41, 0x01}, Repeat(7, 40), Frame({1})}));
    EXPECT_EQ(f.log.Types(), std::vector<int>{LE_OVERSIZE});
    EXPECT_EQ(f.client.RxCount(), 0);
    Deliver(*f.shared, Frame({4, 5}));
    EXPECT_EQ(f.log.Types(), (std::vector<int>{LE_OVERSIZE, LE_RECORD}));
    EXPECT_EQ(f.log.events[1]->payload, (Bytes{4, 5}));
}

TEST(LinkReceive, FailedReadAndErrorNotificationAddNothing) {
    Fixture f;
    f.shared->pending = Frame({1, 2});
    // The bytes are put in pending by hand, so that one OnReceive meets a failing read and the
    // next gets a nonzero error code. Neither may consume them: the third call still finds the
    // whole frame.
    f.shared->failNextReceive = 1;
    f.client.OnReceive(0);
    f.client.OnReceive(10054);
    EXPECT_TRUE(f.log.events.empty());
    EXPECT_EQ(f.client.RxCount(), 0);
    f.client.OnReceive(0);
    EXPECT_EQ(f.log.Types(), std::vector<int>{LE_RECORD});
}

TEST(LinkReceive, ConnectCloseAndReuseState) {
    Fixture f;
    f.client.EnterBinaryMode("123456");
    Deliver(*f.shared, Bytes{9, 0, 1});
    ASSERT_TRUE(f.client.BinaryMode());
    ASSERT_EQ(f.client.RxCount(), 3);
    f.client.OnClose(0);
    EXPECT_TRUE(f.client.BinaryMode()) << "close leaves flags and buffer";
    EXPECT_EQ(f.client.RxCount(), 3);
    // OnConnect, not OnClose, clears the flags and the three held bytes. Called with a nonzero
    // code it reports a failed connection instead.
    f.client.OnConnect(0);
    EXPECT_FALSE(f.client.BinaryMode());
    EXPECT_FALSE(f.client.LoginSent());
    EXPECT_EQ(f.client.RxCount(), 0);
    f.client.OnConnect(61);
    EXPECT_EQ(f.log.Types(), (std::vector<int>{LE_CLOSED, LE_CONNECTED, LE_CONNECT_FAILED}));
    for (const auto& e : f.log.events)
        EXPECT_EQ(e->length, 0);
}

TEST(LinkReceive, MatchesTheLiteralAlgorithmOnRandomStreams) {
    std::mt19937 rng(1234);
    // Fragments of lines, answers and length fields, joined without regard to where a frame ends.
    // {0x40, 1} is 320 and {0x41, 1} is 321, so both sides of the limit turn up.
    const Bytes pieces[] = {
        B("\r"), B("\n"),     B("\r\n"),   B("BINARYMODE-OK"), B("BINARYMODE-ER"),
        B("ab"), Bytes{0, 0}, Bytes{3, 0}, Bytes{0x40, 1},     Bytes{0x41, 1}};
    for (int round = 0; round < 300; ++round) {
        Bytes stream;
        const int parts = 1 + static_cast<int>(rng() % 60);
        for (int p = 0; p < parts; ++p) {
            if (rng() % 4 == 0) {
                stream.insert(stream.end(), rng() % 700, static_cast<uint8_t>(rng()));
            } else {
                const auto& piece = pieces[rng() % std::size(pieces)];
                stream.insert(stream.end(), piece.begin(), piece.end());
            }
        }
        auto shared = std::make_shared<FakeSocket::Shared>();
        EventLog log;
        CKoltClient client(&log, 132, std::make_unique<FakeSocket>(shared));
        client.OnConnect(0);
        log.events.clear();
        ReferenceLink ref;
        size_t at = 0;
        while (at < stream.size()) {
            const size_t n = std::min<size_t>(stream.size() - at, 1 + rng() % 900);
            shared->pending.assign(stream.begin() + at, stream.begin() + at + n);
            client.OnReceive(0);
            // The client may leave bytes in the socket. Only those it took are given to the
            // reference; the rest are offered again in the next turn, as at moves on by taken
            // alone.
            const size_t taken = n - shared->pending.size();
            ref.Receive(stream.data() + at, static_cast<int>(taken));
            at += taken;
            ASSERT_EQ(client.RxCount(), ref.rxCount) << "round " << round;
            // Without progress at would stand still and the loop would never end. The events
            // logged up to here are still compared.
            if (taken == 0)
                break;
        }
        ASSERT_EQ(log.events.size(), ref.events.size()) << "round " << round;
        for (size_t i = 0; i < log.events.size(); ++i) {
            ASSERT_EQ(log.events[i]->type, ref.events[i].type) << "round " << round;
            ASSERT_EQ(log.events[i]->payload, ref.events[i].payload) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace kolt::test
