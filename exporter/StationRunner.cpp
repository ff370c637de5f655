/*
 * Drives one station's conversation from the Qt event loop: link events, timer ticks and access
 * answers each take the shared lock and pass into the conversation, which reports back through the
 * observer methods. A plain station connects at once. A secured one first asks the access manager
 * on a separate thread, and the queued answer brings the host, port and password to connect with.
 * Stop sets a flag under the lock, so that answers and retries arriving later do nothing.
 */
#include "StationRunner.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <cstdio>

#include "connections/CConnectionManager.h"
#include "link/LinkEvent.h"
#include "link/StationReply.h"
#include "platform/Cp1251.h"
#include "platform/TextCodec.h"
#include "platform/qt/QtTcpSocket.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

// The conversation calls this when it wants a link; each client owns a socket of its own.
std::unique_ptr<CKoltClient> MakeLink(ILinkEventSink* sink, int notifyId) {
    return std::make_unique<CKoltClient>(sink, notifyId, std::make_unique<QtTcpSocket>());
}

// AccessFailed has no link state behind it: AccessAnswered sets that phase itself.
StationRunner::Phase PhaseOf(LinkState state) {
    switch (state) {
        case LinkState::Connecting:
            return StationRunner::Phase::Connecting;
        case LinkState::LoggingIn:
            return StationRunner::Phase::LoggingIn;
        case LinkState::Connected:
            return StationRunner::Phase::Connected;
        case LinkState::Searching:
            return StationRunner::Phase::Searching;
        case LinkState::Rejected:
            return StationRunner::Phase::Rejected;
        case LinkState::Idle:
            break;
    }
    return StationRunner::Phase::Idle;
}

// The log's words for a failure of the access-manager client's side.
std::string AccessFaultWords(const AccessFault& fault) {
    namespace t = texts::exporter;
    // Borrowed from fault or a constant, both of which outlive the formatting below.
    const char* exception =
        fault.exception.empty() ? t::kAccessNoCorbaException : fault.exception.c_str();
    switch (fault.kind) {
        case AccessFault::Kind::BadHost:
            return t::kAccessBadHost;
        case AccessFault::Kind::NotAController:
            return t::kAccessNotAController;
        case AccessFault::Kind::Closed:
            return t::kAccessClosed;
        case AccessFault::Kind::DestroyFailed:
            return TextCodec::Format(t::kAccessDestroyFailed, exception);
        case AccessFault::Kind::None:
        case AccessFault::Kind::Unreachable:
            break;
    }
    return TextCodec::Format(t::kAccessUnreachable, exception);
}

// The log's words for a link status: what happened, and what comes next.
std::string LogWords(LinkStatus status) {
    namespace tx = texts::exporter;
    const int retrySeconds = StationConversation::kReconnectPeriodMs / 1000;
    // A reason outranks the state: a lost link is worded as lost, with the seconds to the next
    // try, whatever state came with it.
    switch (status.reason) {
        case LinkReason::ConnectFailed:
            return TextCodec::Format(tx::kLinkConnectFailed, retrySeconds);
        case LinkReason::ConnectNotStarted:
            return TextCodec::Format(tx::kLinkNotStarted, retrySeconds);
        case LinkReason::ConnectionLost:
            return TextCodec::Format(tx::kLinkLost, retrySeconds);
        case LinkReason::PasswordRejected:
            return tx::kLinkPasswordRejected;
        case LinkReason::None:
            break;
    }
    switch (status.state) {
        case LinkState::Connecting:
            return tx::kLinkConnecting;
        case LinkState::LoggingIn:
            return tx::kLinkLoggingIn;
        case LinkState::Connected:
            return tx::kLinkConnected;
        case LinkState::Searching:
        case LinkState::Rejected:
        case LinkState::Idle:
            break;
    }
    // States without words of their own fall back to the phase's name.
    return StationRunner::PhaseName(PhaseOf(status.state));
}

}  // namespace

// The poster and the timers are declared before the conversation that uses them, so they are built
// before it and destroyed after it. Keep that order in the class.
StationRunner::StationRunner(StationEntry s, std::string password, std::mutex& lock,
                             QObject* parent)
    : QObject(parent),
      entry(std::move(s)),
      lock(lock),
      timers(this,
             [this](int id) {
                 // this->lock is the member; the constructor's parameter of the same name hides it
                 // here.
                 std::lock_guard<std::mutex> hold(this->lock);
                 conversation.OnTimer(id);
             }),
      conversation(MakeLink, &poster, kLinkNotifyId, timers, *this) {
    // A secured entry's host is the access manager's, so its station is set only once
    // AccessAnswered has the real one.
    if (!entry.secured)
        conversation.SetStation(entry.host, entry.port, std::move(password));
}

// A std::thread destroyed while joinable ends the program; Stop joins or detaches it first.
StationRunner::~StationRunner() {
    Stop();
}

// Takes no lock and starts nothing: call it before Start, as RequestAccess gives up without a
// factory.
void StationRunner::UseAccessManager(const PasswordDigest& d, AccessClientFactory factory) {
    digest = d;
    makeAccessClient = std::move(factory);
}

void StationRunner::Start() {
    std::lock_guard<std::mutex> hold(lock);
    if (entry.secured)
        RequestAccess();
    else
        conversation.ConnectStation();
}

// The lock is let go before the thread is joined, so a scrape does not wait for that too.
void StationRunner::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock);
        stopped = true;
        conversation.Close();
    }
    if (accessThread.joinable()) {
        // While busy, the thread may sit in a blocking call, so it is detached and goes on with
        // its own copies. Once the flag is clear its answer is already posted, and the join is
        // short.
        if (*accessBusy)
            accessThread.detach();
        else
            accessThread.join();
    }
}

// The caller holds the lock: Start and the retry timer both take it first.
void StationRunner::RequestAccess() {
    if (stopped || !makeAccessClient)
        return;
    // On a retry the last thread has posted its answer long since. It must still be joined,
    // because assigning to a joinable std::thread ends the program.
    if (accessThread.joinable())
        accessThread.join();
    // The access manager's calls block for up to the ORB's time-outs: they run
    // on a thread of their own, and the answer comes back on the Qt thread.
    std::shared_ptr<IAccessClient> client = makeAccessClient();
    // Turns null when the runner is destroyed, which the queued answer checks before using it.
    QPointer<StationRunner> self(this);
    *accessBusy = true;
    // Captures copies and shared pointers, no members, so the call can outlast the runner.
    accessThread = std::thread([self, client, busy = accessBusy, host = entry.host,
                                port = entry.port, op = entry.operatorName, d = digest] {
        std::string stationHost, stationPassword;
        int stationPort = 0;
        // The station's data is asked for only after the operator is authenticated; the error code
        // below then belongs to whichever call failed.
        bool ok = client->Authenticate(host, static_cast<uint32_t>(port), op, d) &&
                  client->GetStationData(kMonitorStationAction, stationHost, stationPort,
                                         stationPassword);
        const int code = client->GetErrorCode();
        const std::string text =
            code == ACCESS_ERR_CONNECT ? AccessFaultWords(client->GetFault()) : std::string();
        // Queued to the application object, so that the answer runs on its thread even if the
        // runner has gone meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, ok, code, text, stationHost, stationPort, stationPassword, client] {
                if (self)
                    self->AccessAnswered(ok, code, text, stationHost, stationPort, stationPassword,
                                         client);
            },
            Qt::QueuedConnection);
        *busy = false;
    });
}

void StationRunner::AccessAnswered(bool ok, int code, std::string text, std::string host, int port,
                                   std::string password, std::shared_ptr<IAccessClient> client) {
    std::lock_guard<std::mutex> hold(lock);
    // An answer queued before Stop can still arrive after it and must not open the link again.
    if (stopped)
        return;
    if (!ok) {
        // Setting logged as well makes the first link state after a successful retry a change, and
        // so a line in the log.
        phase = logged = Phase::AccessFailed;
        Log(TextCodec::Format(texts::exporter::kAccessFailed, entry.name.c_str(), code,
                              text.empty() ? "" : (", " + text).c_str(), kAccessRetryMs / 1000));
        // With this as its context the timer dies with the runner. It fires after this method has
        // released the lock, so it takes the lock anew.
        QTimer::singleShot(kAccessRetryMs, this, [this] {
            std::lock_guard<std::mutex> again(lock);
            RequestAccess();
        });
        return;
    }
    accessClient = std::move(client);
    conversation.SetStation(std::move(host), port, std::move(password));
    conversation.ConnectStation();
}

bool StationRunner::event(QEvent* e) {
    if (e->type() == LinkQEvent::EventType()) {
        auto* linkEvent = static_cast<LinkQEvent*>(e);
        // Qt deletes the event after delivery, so the link event is moved out to live on in the
        // conversation. One with another notify id is dropped here, yet still counts as handled.
        std::unique_ptr<LinkEvent> owned = std::move(linkEvent->linkEvent);
        if (linkEvent->notifyId == kLinkNotifyId) {
            std::lock_guard<std::mutex> hold(lock);
            conversation.HandleLinkEvent(std::move(owned));
        }
        return true;
    }
    return QObject::event(e);
}

void StationRunner::Log(const std::string& line) {
    // Names and the access manager's texts come from outside: one line each.
    std::fprintf(stderr, "%s%s\n", texts::exporter::kPrefix,
                 TextCodec::EscapeControls(line).c_str());
    std::fflush(stderr);
}

// Runs inside a call to the conversation, so it takes no lock itself. During a search, Connecting
// changes phase but leaves logged at Searching; the next Searching then equals logged and is
// silent, while LoggingIn gets its line.
void StationRunner::OnLinkState(LinkStatus status) {
    const Phase next = PhaseOf(status.state);
    // A station being searched for tries again every 5 s: one line for the
    // search, not two for each attempt.
    const bool retry = logged == Phase::Searching && next == Phase::Connecting;
    if (next != logged && !retry) {
        Log(TextCodec::Format(texts::exporter::kStationState, entry.name.c_str(),
                              LogWords(status).c_str()));
        logged = next;
    }
    phase = next;
}

// Takes no lock: the caller holds it for the whole call, so that the counts, modules and raised
// times belong to one moment.
void StationRunner::CopyRecords(StationRecords& into) const {
    into.name = entry.name;
    into.phase = phase;
    into.host = entry.profile ? Cp1251ToUtf8(entry.host) : entry.host;
    into.port = entry.port;
    into.operatorName = entry.operatorName;
    into.counts = conversation.GetCounts();
    into.queued = conversation.SendQueueSize();
    into.cycleSeconds = conversation.RequestCycleSeconds();
    into.modules.clear();
    into.modules.reserve(conversation.Modules().size());
    for (size_t i = 0; i < conversation.Modules().size(); ++i) {
        const CModuleStatus& module = *conversation.Modules()[i];
        into.modules.push_back(
            {module, conversation.StreamReports(i), conversation.ModuleAge(module.moduleNumber)});
    }
    into.raised = raised;
}

void StationRunner::OnModuleAnnounced(CModuleStatus&) {}

void StationRunner::OnModuleData(const CModuleStatus& module, const StationReply& reply, bool) {
    const int stream = reply.Stream();
    // Keeps the stream number below the array's size before it is used as an index; a reply
    // without words carries no flags to fold.
    if (stream >= protocol::kStreamsPerModule || reply.WordCount() == 0)
        return;
    // The flags are seen at the stream's report time, the one just taken.
    const auto& modules = conversation.Modules();
    // The report times go by index but only a reference is given, so the module is found by its
    // address.
    for (size_t i = 0; i < modules.size(); ++i) {
        if (modules[i].get() == &module) {
            raised.Fold(module.moduleNumber, stream, module.streams[stream], reply.WordCount(),
                        conversation.StreamReports(i)[static_cast<size_t>(stream)].atMs);
            return;
        }
    }
}

}  // namespace kolt
