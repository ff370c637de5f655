#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <memory>
#include <vector>

#include "controls/ExTabCtrl.h"
#include "monitor/MainDlg.h"
#include "support/ConversationHarness.h"
#include "support/RecordingPrompts.h"

namespace kolt::test {

// The window over scripted links, one FakeSocket per connection attempt.
struct MonitorHarness {
    RecordingPrompts prompts;
    std::vector<std::shared_ptr<FakeSocket::Shared>> sockets;
    bool connectWorks = true;
    MainDlg dlg{"station", 10001, "123456", [this](ILinkEventSink* sink, int id) {
                    auto s = std::make_shared<FakeSocket::Shared>();
                    s->connectResult = connectWorks;
                    sockets.push_back(s);
                    return std::make_unique<CKoltClient>(sink, id, std::make_unique<FakeSocket>(s));
                }};

    FakeSocket::Shared& Current() { return *sockets.back(); }
    void Pump() { QCoreApplication::sendPostedEvents(&dlg, 0); }
    void Connected(int error = 0) {
        Current().listener->OnConnect(error);
        Pump();
    }
    void Answer(const std::string& line) {
        Deliver(Current(), B(line));
        Pump();
    }
    void Station(const Bytes& record) {
        Deliver(Current(), Frame(record));
        Pump();
    }
    void Closed() {
        Current().listener->OnClose(0);
        Pump();
    }
    void LoggedIn() {
        dlg.ConnectStation();
        Connected();
        Answer("BINARYMODE-OK\r\n");
    }
    // Frames sent on the current socket after the login line.
    std::vector<Bytes> Sent() { return SentFrames(Current().sent); }
    std::vector<int> Running() {
        std::vector<int> ids;
        for (int id = 1; id <= 4; ++id) {
            if (dlg.TimerRunning(id))
                ids.push_back(id);
        }
        return ids;
    }
    QStringList Tabs() {
        QStringList t;
        for (int i = 0; i < dlg.TabStrip()->count(); ++i)
            t << dlg.TabStrip()->tabText(i);
        return t;
    }
};

}  // namespace kolt::test
