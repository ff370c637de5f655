#pragma once

#include <QObject>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "AlarmRaisedTimes.h"
#include "ExporterOptions.h"
#include "StationPhase.h"
#include "StationRecords.h"
#include "access/IAccessClient.h"
#include "conversation/StationConversation.h"
#include "platform/qt/QtLinkEventPoster.h"
#include "platform/qt/QtTimerSeam.h"

namespace kolt {

// One watched station: the monitor's conversation over a Qt socket, its
// timers and events, and what the metrics read of it. Every change happens
// on the Qt thread under the shared lock, so a scrape on another thread
// reads a consistent picture while holding it.
class StationRunner : public QObject, private IConversationObserver {
    Q_OBJECT
public:
    static constexpr int kAccessRetryMs = 60000;
    using Phase = StationPhase;
    static constexpr int kPhases = kStationPhases;
    static const char* PhaseName(Phase phase) { return StationPhaseName(phase); }

    // password: the station's (plain stations); secured ones get theirs from
    // the access manager.
    StationRunner(StationEntry entry, std::string password, std::mutex& lock,
                  QObject* parent = nullptr);
    ~StationRunner() override;

    using AccessClientFactory = std::function<std::unique_ptr<IAccessClient>()>;
    // A secured station: the entry's host and port are the access manager's,
    // which hands out the station for the operator's digest.
    void UseAccessManager(const PasswordDigest& digest, AccessClientFactory factory);

    void Start();
    // Closes the link for good. An access call still waiting for the access
    // manager is left to run out on its own: it owns nothing to flush.
    void Stop();

    // A line of the collector's log, on stderr, control characters escaped.
    static void Log(const std::string& line);

    // Read under the lock.
    const StationEntry& Entry() const { return entry; }
    Phase CurrentPhase() const { return phase; }
    const StationConversation& Conversation() const { return conversation; }
    // Kept across reconnects and silent spells: a time goes only when a
    // report shows its flag clear.
    const AlarmRaisedTimes& RaisedTimes() const { return raised; }
    // A copy of what the station's series are written from.
    void CopyRecords(StationRecords& into) const;

protected:
    bool event(QEvent* e) override;

private:
    void RequestAccess();
    void AccessAnswered(bool ok, int code, std::string text, std::string host, int port,
                        std::string password, std::shared_ptr<IAccessClient> client);

    // IConversationObserver
    void OnLinkState(LinkStatus status) override;
    void OnModuleAnnounced(CModuleStatus& module) override;
    void OnModuleData(const CModuleStatus& module, const StationReply& reply,
                      bool lastReportedMoved) override;

    StationEntry entry;
    std::mutex& lock;
    Phase phase = Phase::Idle;
    Phase logged = Phase::Idle;  // the phase of the last log line
    bool stopped = false;
    PasswordDigest digest;
    AccessClientFactory makeAccessClient;
    std::shared_ptr<IAccessClient> accessClient;  // the verified one, kept
    std::thread accessThread;
    std::shared_ptr<std::atomic<bool>> accessBusy = std::make_shared<std::atomic<bool>>(false);
    QtLinkEventPoster poster{this};
    QtTimerSeam timers;
    StationConversation conversation;
    AlarmRaisedTimes raised;
};

}  // namespace kolt
