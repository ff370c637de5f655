#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "link/CKoltClient.h"
#include "platform/qt/QtLinkEventPoster.h"
#include "platform/qt/QtTcpSocket.h"

namespace kolt::test {

// How often WaitFor asks when no event comes: what it waits for may change
// without one (a file, another process).
inline constexpr int kWaitRoundMs = 10;

// Pumps events until done() holds or ms have passed. done() is asked once a
// round and never again once it holds: it may act as it asks (send, read).
// Between rounds the thread sleeps until an event comes or a round has passed,
// so a long wait leaves the processor to the programs it waits for.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    QTimer round;
    round.start(kWaitRoundMs);
    for (;;) {
        if (done())
            return true;
        if (timer.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// Collects posted link events, as a window would.
class EventWindow : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == LinkQEvent::EventType()) {
            auto* le = static_cast<LinkQEvent*>(e);
            ids.push_back(le->notifyId);
            events.push_back(std::move(le->linkEvent));
            return true;
        }
        return QObject::event(e);
    }
    std::vector<int> Types() const {
        std::vector<int> t;
        for (const auto& e : events)
            t.push_back(e->type);
        return t;
    }
    size_t Count(int type) const {
        size_t n = 0;
        for (const auto& e : events)
            n += e->type == type ? 1 : 0;
        return n;
    }
    std::vector<int> ids;
    std::vector<std::unique_ptr<LinkEvent>> events;
};

struct QtLink {
    EventWindow window;
    QtLinkEventPoster poster{&window};
    CKoltClient client{&poster, 132, std::make_unique<QtTcpSocket>()};
};

// Runs a tool program and waits for its "listening on ADDR:PORT" line.
class ToolProcess {
public:
    ToolProcess(const QString& program, const QStringList& args) {
        process.setProgram(program);
        process.setArguments(args);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
    }
    ~ToolProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    // The port it listens on, or 0.
    quint16 WaitListening(int ms = 10000) {
        static const QRegularExpression re("listening on [^\\s]*:(\\d+)");
        quint16 port = 0;
        WaitFor(
            [&] {
                stderrText += process.readAllStandardError();
                auto m = re.match(QString::fromUtf8(stderrText));
                if (m.hasMatch())
                    port = static_cast<quint16>(m.captured(1).toUInt());
                return port != 0 || process.state() == QProcess::NotRunning;
            },
            ms);
        return port;
    }
    QByteArray Stderr() {
        stderrText += process.readAllStandardError();
        return stderrText;
    }
    QProcess process;
    QByteArray stderrText;
};

}  // namespace kolt::test
