#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/CKoltClient.h"
#include "link/StationRequest.h"
#include "model/CModuleStatus.h"
#include "conversation/IConversationObserver.h"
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
    };

    StationConversation(LinkFactory factory, ILinkEventSink* sink, int notifyId, ITimerSeam& timers,
                        IConversationObserver& observer);
    ~StationConversation();
    StationConversation(const StationConversation&) = delete;
    StationConversation& operator=(const StationConversation&) = delete;

    void SetStation(std::string host, int port, std::string password);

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

private:
    void SetState(LinkState next, const char* text);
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
};

}  // namespace kolt
