/*
 * Keeps up the dialogue with one station: connects, logs in, polls for modules, asks for the
 * status of their streams and folds the replies into the module records. It is driven from two
 * sides, by link events and by timer ticks. A successful login starts the poll, refill and send
 * timers; a lost link stops them and starts the reconnect timer. Poll answers create the modules,
 * FillSendQueue turns these into queued requests, and SendStep sends one per tick while the
 * station responds.
 */
#include "conversation/StationConversation.h"

#include <algorithm>
#include <chrono>

#include "link/LinkEvent.h"
#include "link/StationReply.h"

namespace kolt {

using namespace protocol;

StationConversation::StationConversation(LinkFactory factory, ILinkEventSink* sink, int notifyId,
                                         ITimerSeam& timers, IConversationObserver& observer)
    : linkFactory(std::move(factory)),
      sink(sink),
      notifyId(notifyId),
      timers(timers),
      observer(observer),
      now([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
              .count();
      }) {}

StationConversation::~StationConversation() {
    Close();
}

// Only stores the values: host and port are used by the next ConnectStation, the password once
// that link is connected.
void StationConversation::SetStation(std::string h, int p, std::string pw) {
    host = std::move(h);
    port = p;
    password = std::move(pw);
}

// The state is stored before the observer is called, and the call is made even when the state
// stays the same.
void StationConversation::SetState(LinkState next, LinkReason reason) {
    state = next;
    observer.OnLinkState({next, reason});
}

// Needs a link: Poll, SendStep and Reset each test for one before they call this.
void StationConversation::Send(const StationRequest& request) {
    link->SendRecord(request.bytes.data(), request.Length());
}

void StationConversation::ConnectStation() {
    // After the close a late retry tick finds nothing to connect.
    if (closed)
        return;
    // The old client is deleted before the factory makes the next, so there are never two at once.
    link.reset();
    link = linkFactory(sink, notifyId);
    ++counts.connectAttempts;
    // A port out of range becomes 0 instead of wrapping: 70000 would otherwise turn into 4464.
    const bool started =
        link->Connect(host, static_cast<uint16_t>(port >= 0 && port <= 65535 ? port : 0));
    SetState(LinkState::Connecting);
    if (!started) {
        // Failed at once (no socket, or the host cannot be looked up): a failed
        // attempt like any other, retried every 5 s.
        timers.Start(kReconnectTimer, kReconnectPeriodMs);
        SetState(LinkState::Searching, LinkReason::ConnectNotStarted);
    }
}

void StationConversation::HandleLinkEvent(std::unique_ptr<LinkEvent> event) {
    // Events of an abandoned client, posted before it was deleted, are dropped.
    if (!link || !event || event->clientId != link->ClientId()) {
        return;
    }
    switch (event->type) {
        case LE_CONNECTED:
            // The login's outcome arrives later as LE_BINARY_OK or LE_BINARY_ERROR.
            link->EnterBinaryMode(password);
            SetState(LinkState::LoggingIn);
            break;
        case LE_CONNECT_FAILED:
            timers.Start(kReconnectTimer, kReconnectPeriodMs);
            SetState(LinkState::Searching, LinkReason::ConnectFailed);
            break;
        case LE_CLOSED:
            timers.Stop(kPollTimer);
            timers.Stop(kRefillTimer);
            timers.Stop(kSendTimer);
            timers.Start(kReconnectTimer, kReconnectPeriodMs);
            SetState(LinkState::Searching, LinkReason::ConnectionLost);
            break;
        case LE_RECORD:
            ++counts.recordsReceived;
            // Set by any record, even one HandleReply cannot parse, so SendStep may go on at least
            // until the next poll.
            stationResponsive = true;
            HandleReply(*event);
            break;
        case LE_BINARY_OK:
            ++counts.logins;
            // The modules and their data outlive a lost link, but ages and requests left from the
            // previous login do not.
            moduleAge.fill(kAbsentAge);
            sendQueue.clear();
            SetState(LinkState::Connected);
            // Left running, its next tick would replace the link that has just logged in.
            timers.Stop(kReconnectTimer);
            timers.Start(kPollTimer, kPollPeriodMs);
            timers.Start(kRefillTimer, kRefillPeriodMs);
            timers.Start(kSendTimer, kSendPeriodMs);
            Poll();
            break;
        case LE_BINARY_ERROR:
            timers.Stop(kReconnectTimer);
            // Without a link or a reconnect timer nothing retries by itself; the next attempt
            // needs a call of ConnectStation.
            link.reset();
            observer.OnWrongPassword();
            SetState(LinkState::Rejected, LinkReason::PasswordRejected);
            break;
        case LE_OVERSIZE:
            ++counts.recordsNotUnderstood;
            break;
        default:  // LE_TEXT_LINE
            break;
    }
}

void StationConversation::HandleReply(const LinkEvent& event) {
    const auto reply = StationReply::Parse(event.payload.data(), event.payload.size());
    if (!reply) {
        ++counts.recordsNotUnderstood;
        return;
    }
    const int m = reply->Module();
    if (reply->Command() == CMD_MODULE_POLL) {
        // Modules above 63 cannot be aged nor addressed by a request: no module.
        if (m > kMaxModuleNumber) {
            ++counts.recordsNotUnderstood;
            return;
        }
        if (FindModule(m) == nullptr) {
            auto at = std::find_if(modules.begin(), modules.end(),
                                   [m](const auto& r) { return r->moduleNumber > m; });
            // modules and reports share their index and stay in ascending module order: with
            // modules 2, 5 and 9, number 7 goes in at index 2 of both. The index is taken from
            // "at" before modules.insert invalidates it.
            reports.insert(reports.begin() + (at - modules.begin()),
                           std::array<StreamReport, kStreamsPerModule>{});
            CModuleStatus& added = **modules.insert(at, std::make_unique<CModuleStatus>(m));
            observer.OnModuleAnnounced(added);
        }
        // Age 0 means answered since the last poll. Stream-status replies do not reset it.
        moduleAge[static_cast<size_t>(m)] = 0;
        return;
    }
    if (reply->Command() != CMD_STREAM_STATUS) {
        ++counts.recordsNotUnderstood;
        return;
    }
    // A status reply never creates a module; one for a module that has not answered a poll is only
    // counted.
    const auto at = std::find_if(modules.begin(), modules.end(),
                                 [m](const auto& r) { return r->moduleNumber == m; });
    if (at == modules.end()) {
        ++counts.recordsNotUnderstood;
        return;
    }
    CModuleStatus* r = at->get();
    r->FoldReply(*reply);
    // The stream number is checked before it indexes reports. A reply without words leaves the
    // stream's last report as it was; the others record the time and the login they came in.
    if (reply->Stream() >= kStreamsPerModule)
        ++counts.recordsNotUnderstood;  // folds nothing
    else if (reply->WordCount() > 0)
        reports[static_cast<size_t>(at - modules.begin())][reply->Stream()] = {now(),
                                                                               counts.logins};
    // Compared before the number is overwritten, so the observer learns whether the last reported
    // module changed.
    const bool moved = lastReportedModule != m;
    lastReportedModule = m;
    observer.OnModuleData(*r, *reply, moved);
}

void StationConversation::Poll() {
    if (!link) {
        return;
    }
    // The ages are read before the new poll goes out, so an age of 0 here is an answer to the
    // previous one. If no module has it, SendStep pauses until a record arrives.
    stationResponsive = false;
    for (int n = 0; n < kModuleAges; ++n) {
        const int32_t age = moduleAge[static_cast<size_t>(n)];
        if (age == 0) {
            stationResponsive = true;
        }
        if (age == kNoDataAge) {
            if (CModuleStatus* r = FindModule(n)) {
                r->MarkNoData(-1);
                observer.OnModuleSilent(*r);
            }
        }
    }
    Send(StationRequest::ModulePoll());
    ++counts.pollsSent;
    for (auto& age : moduleAge) {
        // An age counted up from 0 stops one above kNoDataAge, so the test for equality above
        // marks a silent module once, not at every poll, until it answers again.
        if (age <= kNoDataAge) {
            ++age;
        }
    }
    observer.OnPoll();
}

void StationConversation::FillSendQueue() {
    if (!link) {
        return;
    }
    const size_t cycle = static_cast<size_t>(kStreamsPerModule) * modules.size();
    // A full cycle is added only when at most one is left, so the queue never holds more than two.
    // Without modules the loop adds nothing.
    if (sendQueue.size() > cycle) {
        return;
    }
    for (const auto& r : modules) {
        for (int s = 0; s < kStreamsPerModule; ++s) {
            sendQueue.push_back(
                StationRequest::StreamStatus(r->moduleNumber, static_cast<uint8_t>(s)));
        }
    }
}

void StationConversation::SendStep() {
    // While the station is not responding the requests stay queued, in order, instead of being
    // lost.
    if (!stationResponsive || sendQueue.empty() || !link) {
        return;
    }
    const StationRequest request = sendQueue.front();
    sendQueue.pop_front();
    Send(request);
    ++counts.requestsSent;
}

void StationConversation::Reset() {
    if (!link) {
        return;
    }
    Send(StationRequest::Reset());
    if (link->BinaryMode())
        observer.OnReset();
}

void StationConversation::OnTimer(int id) {
    switch (id) {
        case kRefillTimer:
            FillSendQueue();
            break;
        case kPollTimer:
            Poll();
            break;
        case kReconnectTimer:
            ConnectStation();
            break;
        case kSendTimer:
            SendStep();
            break;
        default:
            break;
    }
}

// Final: closed is not cleared again here, so ConnectStation does nothing from now on. The timers
// are stopped before the link is deleted.
void StationConversation::Close() {
    closed = true;
    for (int id : {kRefillTimer, kPollTimer, kReconnectTimer, kSendTimer})
        timers.Stop(id);
    sendQueue.clear();
    link.reset();
}

// The pointer stays good while modules grows, since the vector moves only the owning pointers, not
// the records. Null when no module has the number.
CModuleStatus* StationConversation::FindModule(int moduleNumber) const {
    for (const auto& r : modules) {
        if (r->moduleNumber == moduleNumber)
            return r.get();
    }
    return nullptr;
}

}  // namespace kolt
