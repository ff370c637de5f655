#pragma once

#include <QDateTime>
#include <QDialog>
#include <memory>

#include "conversation/StationConversation.h"
#include "journal/JournalStore.h"
#include "monitor/AlarmNavigator.h"
#include "monitor/AlarmWatch.h"
#include "monitor/InstanceHandOver.h"
#include "monitor/JournalFeed.h"
#include "monitor/JournalWindows.h"
#include "monitor/ModuleView.h"
#include "monitor/MonitorTrace.h"
#include "monitor/Reconnector.h"
#include "monitor/StatusLine.h"
#include "monitor/WindowPlacement.h"
#include "platform/qt/QtLinkEventPoster.h"
#include "platform/qt/QtTimerSeam.h"

class QAction;
class QLabel;
class QPushButton;

namespace kolt {

class CConnectionManager;
class CModuleStatus;
class ExListCtrl;
class ExTabCtrl;
class JournalDlg;
class LegendDlg;
class OverviewDlg;
class StandingAlarmsDlg;

// The monitor window over the conversation with the station: the module tab
// strip, the status grid, the status line and the alarm line. While the link
// is down the grid and the strip are greyed and the status line names the
// time of the station's last reply. A module with streams in alarm is marked
// on its tab; a new alarm while the window is not active asks for attention.
// The window's template size is its default and least; it may grow.
class MainDlg : public QDialog, private IConversationObserver {
    Q_OBJECT
public:
    static constexpr int kResetButtonId = 1001;
    static constexpr int kStatusLineId = 1005;
    static constexpr int kAlarmLineId = 1006;
    using LinkFactory = StationConversation::LinkFactory;

    static constexpr int kTabStripId = 1000;
    static constexpr int kGridId = 131;
    static constexpr int kExitCommandId = 32774;
    static constexpr int kAboutCommandId = 32779;
    static constexpr int kJournalCommandId = 32790;
    static constexpr int kSnapshotCommandId = 32791;
    static constexpr int kSnapshotAllCommandId = 32792;
    static constexpr int kReconnectCommandId = 32793;
    static constexpr int kLegendCommandId = 32794;
    static constexpr int kAlarmSoundCommandId = 32795;
    // How long a note (saved, reset sent) stands beside the link's state.
    static constexpr int kStatusNoteMs = StatusLine::kNoteMs;
    static constexpr int kOverviewCommandId = 32796;
    static constexpr int kAcknowledgeCommandId = 32797;
    static constexpr int kAcknowledgeAllCommandId = 32798;
    static constexpr int kStandingAlarmsCommandId = 32799;
    static constexpr int kShiftReportCommandId = 32800;
    // A first window of another operator opens this far right and down of
    // the window placed last.
    static constexpr int kNewWindowOffset = WindowPlacement::kCascadeOffset;

    // The station's host, port and password; the link factory makes each
    // connection attempt's client (by default over a Qt TCP socket).
    MainDlg(std::string host, int port, std::string password, LinkFactory factory = {},
            QWidget* parent = nullptr);
    // The program's window: InitDialog chooses the connection through the
    // manager from the command line.
    MainDlg(CConnectionManager& manager, std::string commandLine, LinkFactory factory = {},
            QWidget* parent = nullptr);
    ~MainDlg() override;

    // The start-up: the command line, the connection choice, one instance
    // per operator, the station access. False when the window is to end now.
    bool InitDialog();
    const std::string& OptionO() const { return optionO; }
    const std::string& OptionP() const { return optionP; }
    // A line on stderr when KOLT_TRACE is set.
    static void Trace(const QString& line) { MonitorTrace(line); }

    // The conversation's steps, as its timers and the reset button take them.
    void ConnectStation() { conversation.ConnectStation(); }
    void HandleLinkEvent(std::unique_ptr<LinkEvent> event);
    void Poll() { conversation.Poll(); }
    void FillSendQueue() { conversation.FillSendQueue(); }
    void SendStep() { conversation.SendStep(); }
    void Reset() { conversation.Reset(); }
    // The "Сброс" button: the reset after a Yes to the question.
    void ConfirmReset();
    // After a refused right, an access-manager error or a rejected login:
    // the permission check and the connection again, for the same profile.
    bool CanReconnect() const;
    void Reconnect();
    // The next (+1) or previous (-1) module tab, round the strip.
    void SwitchModule(int step) { modules->Switch(step); }
    // The streams in alarm, in tab order: (module, stream index).
    std::vector<std::pair<const CModuleStatus*, int>> AlarmStreams() const {
        return alarms->Streams();
    }
    // Puts the next stream in alarm after the one the grid is on on show,
    // round the list; false when there is none.
    bool JumpToNextAlarm() { return alarms->JumpToNext(); }
    // New alarms brought to an engineer elsewhere: attention asked of the
    // taskbar, and sounds (when the menu leaves them on).
    int AttentionRequests() const { return alarms->AttentionRequests(); }
    int AlarmSounds() const { return alarms->Sounds(); }
    bool AlarmSoundOn() const;
    // The standing alarms; acknowledging those of the grid's stream or all
    // (after a note is asked for); their list (F9).
    const AlarmWatch& Watch() const { return *watch; }
    bool AcknowledgeStream();
    bool AcknowledgeAll() { return watch->AcknowledgeAll(); }
    void ShowStandingAlarms() { watch->ShowList(); }
    StandingAlarmsDlg* StandingAlarmsWindow() const { return watch->ListWindow(); }
    void OnTimer(int id) { conversation.OnTimer(id); }
    StationConversation& Conversation() { return conversation; }

    // The module set, over the tab strip.
    CModuleStatus* FindModule(int moduleNumber) const {
        return conversation.FindModule(moduleNumber);
    }
    CModuleStatus* GetTabModule(int tabIndex) const { return modules->TabModule(tabIndex); }
    CModuleStatus* GetSelectedModule() const { return modules->Selected(); }

    // State, for the window's own readers and for tests.
    QString StatusText() const { return status->Text(); }
    bool TimerRunning(int id) const { return timers.Running(id); }
    int TimerInterval(int id) const { return timers.Interval(id); }
    const CKoltClient* Link() const { return conversation.Link(); }
    int32_t ModuleAge(int n) const { return conversation.ModuleAge(n); }
    bool StationResponsive() const { return conversation.StationResponsive(); }
    int32_t LastReportedModule() const { return conversation.LastReportedModule(); }
    size_t SendQueueSize() const { return conversation.SendQueueSize(); }
    ExTabCtrl* TabStrip() const { return tabs; }
    ExListCtrl* Grid() const { return grid; }
    // When the station last replied; invalid before its first reply.
    const QDateTime& LastReply() const { return lastReply; }
    LegendDlg* LegendWindow() const { return legendWindow; }
    void ShowLegend();

    // The event journal: the file (the program opens the default one), the
    // window, the exports.
    void OpenJournal(const std::string& path,
                     JournalLimits limits = JournalStore::LimitsFromEnvironment()) {
        journalFeed.Open(path, limits);
    }
    const JournalStore* Journal() const { return journalFeed.Store(); }
    QString JournalStatusText() const { return journalFeed.StatusText(); }
    void ShowJournal() { journalWindows.ShowJournal(); }
    JournalDlg* JournalWindow() const { return journalWindows.Journal(); }
    // The monitor's start in the journal, with the gap since the station's
    // last run; its end follows at the clean-up.
    void RecordMonitorStart();
    void ShowOverview() { journalWindows.ShowOverview(); }
    // The shift report's dialog, for the last 12 hours unless changed.
    void ShowShiftReport() { journalWindows.ShowShiftReport(); }
    OverviewDlg* OverviewWindow() const { return journalWindows.Overview(); }
    // The CSV of the module on show, or of every module; false when nothing
    // was written.
    bool SaveSnapshot(bool allModules);
    // Writes the events derived so far (they are written by themselves once
    // the events waiting have been handled).
    void FlushJournal() { journalFeed.Flush(); }

public slots:
    void accept() override {}  // Enter does nothing
    void reject() override {}  // nor does Esc

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The window and its conversation, for both of the public constructors.
    MainDlg(LinkFactory factory, QWidget* parent);
    void BuildWindow();
    void ShowAbout();
    void SetStatus(const char* text);
    void ShowNote(const QString& note);
    void ShowStatus();
    // The controls placed for the client area's size; the template's places
    // at the template's size.
    void LayoutWindow();
    // Each operator's window where it stood last; the user's settings.
    void RestoreGeometry();
    void SaveGeometry();
    void CleanUp();
    // The station's modules, in the conversation's order.
    std::vector<const CModuleStatus*> AllModules() const;

    // IConversationObserver
    void OnLinkState(LinkStatus status) override;
    void OnWrongPassword() override;
    void OnModuleAnnounced(CModuleStatus& module) override;
    void OnModuleData(const CModuleStatus& module, const StationReply& reply,
                      bool lastReportedMoved) override;
    void OnPoll() override;
    void OnModuleSilent(const CModuleStatus& module) override;
    void OnReset() override;

    CConnectionManager* manager = nullptr;
    std::string commandLine;
    std::string optionO;
    std::string optionP;
    std::string operatorName;
    InstanceHandOver instance{*this};
    // The data's way: the link's events to the conversation, its reports to
    // the modules on show, the alarms among them and the journal.
    QtLinkEventPoster poster{this};
    QtTimerSeam timers;
    QtTimerSeam noteTimers;  // the status line's
    StationConversation conversation;
    Reconnector reconnector;              // and the station's address, named in the snapshots
    std::unique_ptr<ModuleView> modules;  // over tabs and grid
    std::unique_ptr<AlarmNavigator> alarms;
    AlarmWatch* watch = nullptr;
    QString baseTitle;  // the title without the lost link's word
    JournalFeed journalFeed{nullptr, CEventDeriver::SystemClockMs, ClockWatch::SteadyNowMs};
    JournalWindows journalWindows;
    std::unique_ptr<StatusLine> status;

    ExTabCtrl* tabs = nullptr;
    ExListCtrl* grid = nullptr;
    QLabel* statusLine = nullptr;
    QPushButton* resetButton = nullptr;
    QPushButton* alarmLine = nullptr;
    QAction* reconnectAction = nullptr;
    QAction* soundAction = nullptr;
    QWidget* menuBar = nullptr;
    QSize templateClient;  // the template's client area, px
    LegendDlg* legendWindow = nullptr;
    QDateTime lastReply;
};

}  // namespace kolt
