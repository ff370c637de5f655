/*
 * Runs a StationConversation with no network, window or clock: FakeSockets replace the links, a
 * map the timers and a queue the window's messages. A test calls Start, then Connected, Answer,
 * Station or Closed, which notify the newest socket's listener and then pump. Events posted to
 * QueueSink go through Pump to the conversation, and the outcome is read from RecordingObserver,
 * the timers and the bytes sent.
 */
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "conversation/StationConversation.h"
#include "link/LinkEvent.h"
#include "link/StationReply.h"
#include "link/StationRequest.h"
#include "monitor/LinkStatusText.h"
#include "support/FakeSocket.h"

namespace kolt::test {

// Timers that tick only when a test says so.
class FakeTimers : public ITimerSeam {
public:
    // Starting an id that already runs replaces its period, so an id is held once.
    void Start(int id, int periodMs) override { running[id] = periodMs; }
    void Stop(int id) override { running.erase(id); }
    bool Running(int id) const override { return running.count(id) != 0; }
    // Gives 0 for a stopped timer and also for one started with period 0; Running tells them
    // apart.
    int Interval(int id) const override {
        auto it = running.find(id);
        return it == running.end() ? 0 : it->second;
    }
    // The ids come out ascending, in the map's order and not in the order of starting, so expected
    // lists must be sorted.
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const auto& [id, period] : running)
            ids.push_back(id);
        return ids;
    }

private:
    std::map<int, int> running;
};

// Holds posted link events until the test pumps them, as a window's queue does.
class QueueSink : public ILinkEventSink {
public:
    void PostLinkEvent(int notifyId, std::unique_ptr<LinkEvent> event) override {
        // The queue owns the event until Pump moves it out.
        queue.emplace_back(notifyId, std::move(event));
    }
    std::deque<std::pair<int, std::unique_ptr<LinkEvent>>> queue;
};

// What the conversation reported, in order.
struct RecordingObserver : IConversationObserver {
    // Worded as the window words it.
    void OnLinkState(LinkStatus s) override {
        // These three fields hold the latest state, while the log keeps the earlier ones too.
        state = s.state;
        reason = s.reason;
        status = LinkStatusText(s);
        log.push_back("state " + status);
    }
    void OnWrongPassword() override { log.push_back("wrong password"); }
    void OnModuleAnnounced(CModuleStatus& m) override {
        log.push_back("module " + std::to_string(m.moduleNumber));
    }
    void OnModuleData(const CModuleStatus& m, const StationReply& reply, bool moved) override {
        // Module 3 with stream 1 and a move gives "data 3.1 moved".
        log.push_back("data " + std::to_string(m.moduleNumber) + "." +
                      std::to_string(reply.Stream()) + (moved ? " moved" : ""));
    }
    void OnModuleSilent(const CModuleStatus& m) override {
        log.push_back("silent " + std::to_string(m.moduleNumber));
    }
    // Polls are counted and kept out of the log, so that comparing the log does not depend on how
    // many there were.
    void OnPoll() override { ++polls; }
    void OnReset() override { log.push_back("reset"); }

    LinkState state = LinkState::Idle;
    LinkReason reason = LinkReason::None;
    std::string status;
    std::vector<std::string> log;
    int polls = 0;
};

inline Bytes PollAnswer(int module) {
    return StationCodec::Reply(true, module, protocol::CMD_MODULE_POLL);
}
inline Bytes StatusAnswer(int module, uint8_t stream, std::vector<uint32_t> words, int count = -1) {
    return StationCodec::StreamStatusReply(true, module, stream, words, count);
}
inline Bytes Wire(const StationRequest& r) {
    return Bytes(r.bytes.begin(), r.bytes.begin() + r.Length());
}

// Frames sent on a socket after the login line.
inline std::vector<Bytes> SentFrames(const Bytes& s) {
    size_t at = 0;
    // The login line ends with LF CR. If that pair is missing, the step of two below lands past
    // the end and the result is empty.
    while (at + 1 < s.size() && !(s[at] == 0x0A && s[at + 1] == 0x0D))
        ++at;
    at += 2;
    std::vector<Bytes> frames;
    while (at + 2 <= s.size()) {
        // A two-byte prefix gives the record's length n and is left out of the result: with n = 5
        // the next frame starts 7 bytes on.
        const size_t n = StationCodec::FrameLength(s.data() + at);
        frames.emplace_back(s.begin() + at + 2, s.begin() + at + 2 + n);
        at += 2 + n;
    }
    return frames;
}

// Scripted links, one FakeSocket per connection attempt, and what the
// station does on the current one; Pump hands the posted events over.
struct ScriptedLinks {
    std::vector<std::shared_ptr<FakeSocket::Shared>> sockets;
    // Read when a link is made, so set it before the attempt it is meant for; links already made
    // keep their result.
    bool connectWorks = true;

    virtual ~ScriptedLinks() = default;
    virtual void Pump() = 0;
    virtual void Start() = 0;  // the first connection attempt
    // The factory captures this, so it must not be called after the harness is gone.
    StationConversation::LinkFactory Factory() {
        return [this](ILinkEventSink* sink, int id) {
            auto shared = std::make_shared<FakeSocket::Shared>();
            shared->connectResult = connectWorks;
            sockets.push_back(shared);
            return std::make_unique<CKoltClient>(sink, id, std::make_unique<FakeSocket>(shared));
        };
    }
    // Needs at least one connection attempt before it. Sockets of earlier attempts stay in the
    // list for inspection.
    FakeSocket::Shared& Current() { return *sockets.back(); }
    void Connected(int error = 0) {
        Current().listener->OnConnect(error);
        Pump();
    }
    void Answer(const std::string& line) {
        Deliver(Current(), B(line));
        Pump();
    }
    // Puts the record in a frame first, whereas Answer delivers its text as it stands.
    void Station(const Bytes& record) {
        Deliver(Current(), Frame(record));
        Pump();
    }
    void Closed() {
        Current().listener->OnClose(0);
        Pump();
    }
    void LoggedIn() {
        Start();
        Connected();
        Answer("BINARYMODE-OK\r\n");
    }
    // Frames sent on the current socket after the login line.
    std::vector<Bytes> Sent() { return SentFrames(Current().sent); }
};

// A conversation over scripted links.
struct ConversationHarness : ScriptedLinks {
    static constexpr int kNotifyId = kLinkNotifyId;
    FakeTimers timers;
    QueueSink sink;
    RecordingObserver observer;
    // Declared last because it is built from the members above, which must exist before it and
    // outlive it.
    StationConversation conversation{Factory(), &sink, kNotifyId, timers, observer};

    ConversationHarness() { conversation.SetStation("station", 10001, "123456"); }
    void Pump() override {
        while (!sink.queue.empty()) {
            // Taken off the queue before it is handled, since handling may post further events;
            // the loop runs until those are done too.
            auto event = std::move(sink.queue.front().second);
            sink.queue.pop_front();
            conversation.HandleLinkEvent(std::move(event));
        }
    }
    void Start() override { conversation.ConnectStation(); }
    std::vector<int> Running() const { return timers.Ids(); }
};

}  // namespace kolt::test
