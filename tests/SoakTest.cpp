// Many connect, login, poll, drop and reconnect cycles: what the window holds
// stays flat, and no event of an old link acts on the new one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <fstream>

#include "controls/ExTabCtrl.h"
#include "link/StationCodec.h"
#include "monitor/MainDlg.h"
#include "support/FakeSocket.h"
#include "support/QtLinkHarness.h"
#include "support/RecordingPrompts.h"
#include "support/SoakMeters.h"

namespace kolt::test {
namespace {

Bytes Poll(int module) {
    return StationCodec::Reply(true, module, protocol::CMD_MODULE_POLL);
}

TEST(Soak, ThousandsOfCyclesThroughAScriptedLink) {
    RecordingPrompts prompts;
    std::vector<std::shared_ptr<FakeSocket::Shared>> sockets;
    MainDlg dlg("station", 10001, "123456", [&](ILinkEventSink* sink, int id) {
        auto s = std::make_shared<FakeSocket::Shared>();
        sockets.push_back(s);
        return std::make_unique<CKoltClient>(sink, id, std::make_unique<FakeSocket>(s));
    });
    const auto pump = [&] { QCoreApplication::sendPostedEvents(&dlg, 0); };
    const int cycles = 3000;
    long memoryAt100 = 0;
    int handlesAt100 = 0, childrenAt100 = 0;
    int staleActed = 0;
    for (int c = 0; c < cycles; ++c) {
        if (c == 0)
            dlg.ConnectStation();
        else
            dlg.OnTimer(StationConversation::kReconnectTimer);
        FakeSocket::Shared& s = *sockets.back();
        s.listener->OnConnect(0);
        pump();
        Deliver(s, B("BINARYMODE-OK\r\n"));
        Deliver(s, Frame(Poll(3)));
        pump();
        Deliver(s, Frame(StationCodec::StreamStatusReply(true, 3, c % 16, {1u + c, 0x80000002u})));
        pump();
        dlg.OnTimer(StationConversation::kRefillTimer);
        for (int t = 0; t < 3; ++t)
            dlg.OnTimer(StationConversation::kSendTimer);
        dlg.OnTimer(StationConversation::kPollTimer);
        // The station drops the link with a poll answer of a new module still
        // unread; the retry makes a new link before the old events are seen.
        Deliver(s, Frame(Poll(9)));
        s.listener->OnClose(0);
        dlg.OnTimer(StationConversation::kReconnectTimer);
        pump();
        staleActed += dlg.FindModule(9) != nullptr ? 1 : 0;
        staleActed += !dlg.StatusText().startsWith(QString::fromUtf8("Подключение...")) ? 1 : 0;
        sockets.back()->listener->OnConnect(1);  // this attempt fails; the next cycle retries
        pump();
        if (sockets.size() > 4)
            sockets.erase(sockets.begin(), sockets.end() - 4);
        if (c == 100) {
            memoryAt100 = ResidentKb();
            handlesAt100 = OpenHandles();
            childrenAt100 = static_cast<int>(dlg.findChildren<QObject*>().size());
        }
    }
    EXPECT_EQ(staleActed, 0) << "an old link's events acted on the new one";
    EXPECT_EQ(dlg.TabStrip()->count(), 1);
    if (kResidentMemoryMeasurable) {
        EXPECT_LT(ResidentKb() - memoryAt100, 4096) << "memory grows with the cycles";
    }
    EXPECT_EQ(OpenHandles(), handlesAt100);
    EXPECT_EQ(static_cast<int>(dlg.findChildren<QObject*>().size()), childrenAt100);
    EXPECT_LE(ActiveTimers(dlg), 4);
}

}  // namespace
}  // namespace kolt::test
