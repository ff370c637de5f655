#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conversation/IConversationObserver.h"
#include "link/CKoltClient.h"
#include "link/StationRequest.h"
#include "model/CModuleStatus.h"
#include "platform/ITimerSeam.h"

namespace kolt {

struct LinkEvent;

// The conversation with one station: connect, login, the module poll, the
// paced stream-status requests, the ageing of silent modules, reconnection
// and the counter reset. It owns the modules the station announced, in
// ascending module order, and reports through its observer. Its link posts
// events to the sink it is given; they come back through HandleLinkEvent.
class StationConversation {
public:
    enum TimerId { kRefillTimer = 1, kPollTimer = 2, kReconnectTimer = 3, kSendTimer = 4 };
    static constexpr int kRefillPeriodMs = 5000;
    static constexpr int kPollPeriodMs = 5000;
    static constexpr int kReconnectPeriodMs = 5000;
    static constexpr int kSendPeriodMs = 500;
    static constexpr int kModuleAges = protocol::kModuleNumbers;
    static constexpr int32_t kAbsentAge = 7;
    static constexpr int32_t kNoDataAge = 6;

    using LinkFactory =
        std::function<std::unique_ptr<CKoltClient>(ILinkEventSink* sink, int notifyId)>;

    // What the conversation has done since it began.
    struct Counts {
        uint64_t connectAttempts = 0;
        uint64_t logins = 0;
        uint64_t pollsSent = 0;
        uint64_t requestsSent = 0;  // stream-status requests
        uint64_t recordsReceived = 0;
        // Records dropped unread: too short, an unknown command, a module or
        // stream out of range or never announced, an oversized frame.
        uint64_t recordsNotUnderstood = 0;
    };

    // A stream's last report: when it came (milliseconds since the Unix
    // epoch) and in which login (Counts::logins then; 0: never).
    struct StreamReport {
        int64_t atMs = 0;
        uint64_t login = 0;
    };
    using Clock = std::function<int64_t()>;  // milliseconds since the Unix epoch

    StationConversation(LinkFactory factory, ILinkEventSink* sink, int notifyId, ITimerSeam& timers,
                        IConversationObserver& observer);
    ~StationConversation();
    StationConversation(const StationConversation&) = delete;
    StationConversation& operator=(const StationConversation&) = delete;

    void SetStation(std::string host, int port, std::string password);
    // The clock of the stream reports; the system's by default.
    void SetClock(Clock clock) { now = std::move(clock); }

    void ConnectStation();
    void HandleLinkEvent(std::unique_ptr<LinkEvent> event);
    void Poll();
    void FillSendQueue();
    void SendStep();
    void Reset();
    void OnTimer(int id);
    // Stops everything for good: timers, queue, link. Nothing acts after it.
    void Close();

    CModuleStatus* FindModule(int moduleNumber) const;
    const std::vector<std::unique_ptr<CModuleStatus>>& Modules() const { return modules; }

    LinkState State() const { return state; }
    const Counts& GetCounts() const { return counts; }
    const CKoltClient* Link() const { return link.get(); }
    int32_t ModuleAge(int n) const { return moduleAge[static_cast<size_t>(n)]; }
    bool StationResponsive() const { return stationResponsive; }
    int32_t LastReportedModule() const { return lastReportedModule; }
    size_t SendQueueSize() const { return sendQueue.size(); }
    // The last report of each stream of Modules()[i], stream index 0..15.
    const std::array<StreamReport, protocol::kStreamsPerModule>& StreamReports(size_t i) const {
        return reports[i];
    }
    // How long one request for every stream of every module takes at the pace.
    double RequestCycleSeconds() const {
        return static_cast<double>(modules.size()) * protocol::kStreamsPerModule * kSendPeriodMs /
               1000.0;
    }

private:
    void SetState(LinkState next, LinkReason reason = LinkReason::None);
    void HandleReply(const LinkEvent& event);
    void Send(const StationRequest& request);

    std::string host;
    int port = 0;
    std::string password;
    LinkFactory linkFactory;
    ILinkEventSink* sink;
    int notifyId;
    ITimerSeam& timers;
    IConversationObserver& observer;
    bool closed = false;
    LinkState state = LinkState::Idle;
    Counts counts;
    std::unique_ptr<CKoltClient> link;
    std::array<int32_t, kModuleAges> moduleAge{};
    bool stationResponsive = false;
    int32_t lastReportedModule = -1;
    std::deque<StationRequest> sendQueue;
    std::vector<std::unique_ptr<CModuleStatus>> modules;
    std::vector<std::array<StreamReport, protocol::kStreamsPerModule>> reports;  // by module index
    Clock now;
};

}  // namespace kolt
