/*
 * Checks the bytes CKoltClient hands to its socket for the login line, text lines and records, and
 * the calls that must send nothing. The order of calls matters: text lines go out only until the
 * login line has been sent, and records only after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "link/CKoltClient.h"
#include "support/Env.h"
#include "support/FakeSocket.h"

namespace kolt::test {
namespace {

struct Sender {
    std::shared_ptr<FakeSocket::Shared> shared = std::make_shared<FakeSocket::Shared>();
    EventLog log;
    CKoltClient client{&log, 132, std::make_unique<FakeSocket>(shared)};
};

TEST(LinkSend, LoginLineWireBytes) {
    // A value left in the environment would replace the built-in default that three of the rows
    // expect.
    UnsetEnv("KOLT_DEFAULT_STATION_PASSWORD");
    const struct {
        std::string password;
        std::string wire;
    } cases[] = {
        {"123456", "BINARYMODE-123456\n\r"},       {"12345", "BINARYMODE-735291\n\r"},
        {"1234567", "BINARYMODE-735291\n\r"},      {"", "BINARYMODE-735291\n\r"},
        {"a b\xC9!?", "BINARYMODE-a b\xC9!?\n\r"},
    };
    for (const auto& c : cases) {
        Sender s;
        s.client.EnterBinaryMode(c.password);
        EXPECT_EQ(s.shared->sent, B(c.wire)) << c.password;
        EXPECT_TRUE(s.client.LoginSent());
        s.client.EnterBinaryMode("999999");
        s.client.SendLine("more");
        EXPECT_EQ(s.shared->sent, B(c.wire)) << "nothing after the login line";
    }
}

TEST(LinkSend, DefaultPasswordFromEnvironment) {
    SetEnv("KOLT_DEFAULT_STATION_PASSWORD", "424242");
    Sender s;
    s.client.EnterBinaryMode("x");
    EXPECT_EQ(s.shared->sent, B("BINARYMODE-424242\n\r"));
    // Seven characters, so the variable is ignored and the built-in default is used. A new Sender
    // is needed because a client sends its login line once.
    SetEnv("KOLT_DEFAULT_STATION_PASSWORD", "toolong");
    Sender t;
    t.client.EnterBinaryMode("x");
    EXPECT_EQ(t.shared->sent, B("BINARYMODE-735291\n\r"));
    UnsetEnv("KOLT_DEFAULT_STATION_PASSWORD");
}

TEST(LinkSend, LineLengthLimit) {
    Sender s;
    // The longest line has 319 characters. With LF and then CR after it, at indexes 319 and 320,
    // that makes 321 bytes.
    s.client.SendLine(std::string(320, 'x'));
    EXPECT_TRUE(s.shared->sent.empty());
    s.client.SendLine(std::string(319, 'x'));
    EXPECT_EQ(s.shared->sent.size(), 321u);
    EXPECT_EQ(s.shared->sent[319], 0x0A);
    EXPECT_EQ(s.shared->sent[320], 0x0D);
}

TEST(LinkSend, RecordsOnlyAfterLoginAndWithinLimits) {
    Sender s;
    const Bytes data(400, 0xAB);
    s.client.SendRecord(data.data(), 5);
    EXPECT_TRUE(s.shared->sent.empty()) << "before the login line";
    s.client.EnterBinaryMode("123456");
    s.shared->sent.clear();
    // The buffer has 400 bytes, so even the largest length tried here stays inside it.
    for (int16_t length : {0, -1, 320, 400}) {
        s.client.SendRecord(data.data(), length);
    }
    EXPECT_TRUE(s.shared->sent.empty());
    // 319 is 0x013F, sent low byte first as 3F 01; the two length bytes and the data make 321.
    s.client.SendRecord(data.data(), 319);
    ASSERT_EQ(s.shared->sent.size(), 321u);
    EXPECT_EQ(s.shared->sent[0], 0x3F);
    EXPECT_EQ(s.shared->sent[1], 0x01);
    s.shared->sent.clear();
    const Bytes one{0x77};
    s.client.SendRecord(one.data(), 1);
    EXPECT_EQ(s.shared->sent, (Bytes{1, 0, 0x77}));
}

TEST(LinkSend, ConnectPassesThroughAndClientsAreDistinct) {
    Sender a, b;
    EXPECT_TRUE(a.client.Connect("station", 10001));
    EXPECT_EQ(a.shared->connectHost, "station");
    EXPECT_EQ(a.shared->connectPort, 10001);
    b.shared->connectResult = false;
    EXPECT_FALSE(b.client.Connect("nowhere", 1));
    EXPECT_NE(a.client.ClientId(), b.client.ClientId());
}

}  // namespace
}  // namespace kolt::test
