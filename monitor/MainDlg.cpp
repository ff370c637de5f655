/*
 * Runs the monitor's main window: it builds the controls, starts the link to a station and spreads
 * the link's reports. Link events arrive through event(), go to the conversation, and come back as
 * the On... handlers, which feed the journal's deriver, the alarm watch and the module view. With
 * a connection manager, InitDialog() must choose the operator before anything is requested; a
 * station given by host is set in the constructor. CleanUp() ends the conversation and writes the
 * journal's last events, and clears the tabs and grid pointers as the sign that the window is
 * closed.
 */
#include "monitor/MainDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>

#include "connections/CConnectionManager.h"
#include "controls/DialogUnits.h"
#include "controls/ExListCtrl.h"
#include "controls/ExTabCtrl.h"
#include "controls/FitLabel.h"
#include "controls/Prompts.h"
#include "link/StationReply.h"
#include "model/CModuleStatus.h"
#include "monitor/AlarmNavigator.h"
#include "monitor/AppIcon.h"
#include "monitor/CAboutDlg.h"
#include "monitor/CommandLine.h"
#include "monitor/InstanceHandOver.h"
#include "monitor/JournalWindows.h"
#include "monitor/LegendDlg.h"
#include "monitor/LinkStatusText.h"
#include "monitor/ModuleView.h"
#include "monitor/MonitorTrace.h"
#include "monitor/OverviewDlg.h"
#include "monitor/Reconnector.h"
#include "monitor/SnapshotSaver.h"
#include "monitor/StatusLine.h"
#include "monitor/WindowPlacement.h"
#include "platform/Cp1251.h"
#include "platform/qt/QtTcpSocket.h"
#include "resources/Texts.h"

namespace kolt {

using namespace protocol;

namespace {

// Pixels within the client area below the menu. The strip ends at 40 and the grid begins at 45,
// which leaves a small gap; the grid keeps the same 45 from the bottom for the status row.
constexpr int kMargin = 12;
constexpr int kTabStripBottom = 40;
constexpr int kGridInset = 45;

std::unique_ptr<CKoltClient> MakeQtLink(ILinkEventSink* sink, int notifyId) {
    return std::make_unique<CKoltClient>(sink, notifyId, std::make_unique<QtTcpSocket>());
}

}  // namespace

// The callbacks capture this and run later, when BuildWindow() has made the controls they use.
// Those that could run earlier test status or watch first.
MainDlg::MainDlg(LinkFactory factory, QWidget* parent)
    : QDialog(parent),
      timers(this, [this](int id) { conversation.OnTimer(id); }),
      noteTimers(this,
                 [this](int id) {
                     if (status)
                         status->OnTimer(id);
                 }),
      conversation(factory ? std::move(factory) : LinkFactory(MakeQtLink), &poster, kLinkNotifyId,
                   timers, *this),
      reconnector(
          conversation, [this](const char* words) { SetStatus(words); },
          [this] { return status->LinkText(); }),
      journalWindows(
          *this, journalFeed, [this] { return AllModules(); },
          [this] {
              // The operator's name is held in code page 1251, while the journal's titles and
              // station names take UTF-8.
              return JournalWindows::Names{Cp1251ToUtf8(operatorName), reconnector.Address()};
          }) {
    journalFeed.SetWritten([this](const std::vector<LineEvent>& events) {
        journalWindows.Written(events);
        if (watch)
            watch->Apply(events);
    });
    journalFeed.SetRestarted([this](const JournalStore::Restart& restart) {
        journalWindows.Restarted(restart, [this](const QString& note) { ShowNote(note); });
    });
    BuildWindow();
}

// For a station named outright: manager and operatorName stay empty, so InitDialog() has nothing
// to select and no window placement is saved. The address is read back from the reconnector after
// it is set, so that the journal and the alarm list use the same name.
MainDlg::MainDlg(std::string host, int port, std::string password, LinkFactory factory,
                 QWidget* parent)
    : MainDlg(std::move(factory), parent) {
    reconnector.SetStation(std::move(host), port, std::move(password));
    journalFeed.Deriver().SetStation(reconnector.Address());
    watch->List().SetStation(journalFeed.Deriver().Station());
}

MainDlg::MainDlg(CConnectionManager& manager, std::string commandLine, LinkFactory factory,
                 QWidget* parent)
    : MainDlg(std::move(factory), parent) {
    // Kept by address and passed on to the reconnector later, so the manager must outlive the
    // window. Nothing is selected until InitDialog().
    this->manager = &manager;
    this->commandLine = std::move(commandLine);
}

// The order matters: the status line needs its label, the alarm navigator needs the tabs, grid and
// alarm button, and the watch is attached to the navigator. The layout comes after all of them.
void MainDlg::BuildWindow() {
    baseTitle = QString::fromUtf8(texts::kMainDialogCaption);
    setWindowTitle(baseTitle);
    setWindowIcon(AppIcon());
    setFont(DialogUnits::DialogFont());
    const DialogUnits du(font());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    // Menu 129 above the client area of template 130.
    auto* menu = new QMenuBar(this);
    // Keeps the menu inside the window on platforms with a shared menu bar; LayoutWindow() counts
    // on its height at the top.
    menu->setNativeMenuBar(false);
    menuBar = menu;
    QMenu* file = menu->addMenu(QString::fromUtf8(texts::kFileMenu));
    const auto command = [&](QMenu* in, const char* text, int id, QKeySequence keys, auto slot) {
        QAction* action = in->addAction(QString::fromUtf8(text));
        // The command's id in decimal serves as the object name by which the action can be found.
        action->setObjectName(QString::number(id));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    command(file, texts::kJournalCommand, kJournalCommandId, QKeySequence(Qt::CTRL | Qt::Key_J),
            [this] { ShowJournal(); });
    command(file, texts::kOverviewCommand, kOverviewCommandId, QKeySequence(Qt::CTRL | Qt::Key_O),
            [this] { ShowOverview(); });
    command(file, texts::kReportCommand, kShiftReportCommandId, QKeySequence(),
            [this] { ShowShiftReport(); });
    command(file, texts::kSnapshotCommand, kSnapshotCommandId, QKeySequence(Qt::CTRL | Qt::Key_S),
            [this] { SaveSnapshot(false); });
    command(file, texts::kSnapshotAllCommand, kSnapshotAllCommandId,
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { SaveSnapshot(true); });
    reconnectAction = command(file, texts::kReconnectCommand, kReconnectCommandId,
                              QKeySequence(Qt::Key_F5), [this] { Reconnect(); });
    // Stays off until ShowStatus() finds that a reconnection is possible.
    reconnectAction->setEnabled(false);
    file->addSeparator();
    QAction* exit = file->addAction(QString::fromUtf8(texts::kExitCommand));
    exit->setObjectName(QString::number(kExitCommandId));
    // Leaves through close(), so closeEvent() saves the placement and cleans up as for the
    // window's own button.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QMenu* watchMenu = menu->addMenu(QString::fromUtf8(texts::kWatchMenu));
    command(watchMenu, texts::kStandingAlarmsCommand, kStandingAlarmsCommandId,
            QKeySequence(Qt::Key_F9), [this] { ShowStandingAlarms(); });
    command(watchMenu, texts::kAcknowledgeCommand, kAcknowledgeCommandId,
            QKeySequence(Qt::CTRL | Qt::Key_K), [this] { AcknowledgeStream(); });
    command(watchMenu, texts::kAcknowledgeAllCommand, kAcknowledgeAllCommandId,
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K), [this] { AcknowledgeAll(); });
    QMenu* settingsMenu = menu->addMenu(QString::fromUtf8(texts::kSettingsMenu));
    soundAction = AlarmWatch::AddSoundToggle(*settingsMenu);
    soundAction->setObjectName(QString::number(kAlarmSoundCommandId));
    // Created here to hold its place in the menu; the watch fills it once it exists.
    QMenu* reminders = settingsMenu->addMenu(QString::fromUtf8(texts::kReminderMenu));
    QMenu* help = menu->addMenu(QString::fromUtf8(texts::kHelpMenu));
    command(help, texts::kLegendCommand, kLegendCommandId, QKeySequence(),
            [this] { ShowLegend(); });
    command(help, texts::kAboutCommand, kAboutCommandId, QKeySequence(Qt::Key_F1),
            [this] { ShowAbout(); });

    tabs = new ExTabCtrl(this);
    tabs->setObjectName(QString::number(kTabStripId));
    tabs->setFont(font());
    tabs->SetLastReportedSource([this] { return conversation.LastReportedModule(); });

    grid = new ExListCtrl(this);
    grid->setObjectName(QString::number(kGridId));

    resetButton = new QPushButton(QString::fromUtf8(texts::kResetButton), this);
    // In a dialog, Enter presses an auto-default button; a reset must not start that way.
    resetButton->setAutoDefault(false);
    resetButton->setObjectName(QString::number(kResetButtonId));
    resetButton->setEnabled(false);
    connect(resetButton, &QPushButton::clicked, this, &MainDlg::ConfirmReset);

    statusLine = new FitLabel(QString::fromUtf8(texts::kStatusPlaceholder), this);
    statusLine->setFrameStyle(QFrame::Box | QFrame::Plain);
    statusLine->setObjectName(QString::number(kStatusLineId));
    noteTimers.Name(StatusLine::kNoteTimer, "statusNote");
    status = std::make_unique<StatusLine>(statusLine, noteTimers, [this] { ShowStatus(); });

    alarmLine = new QPushButton(this);
    alarmLine->setObjectName(QString::number(kAlarmLineId));
    alarmLine->setAutoDefault(false);
    // Reached by its accelerator (Alt+А) from anywhere; it hands the focus on
    // to the grid, at the stream it jumped to.
    alarmLine->setFocusPolicy(Qt::NoFocus);
    modules = std::make_unique<ModuleView>(tabs, grid);
    alarms = std::make_unique<AlarmNavigator>(*this, tabs, grid, alarmLine,
                                              [this] { return AlarmSoundOn(); });
    connect(alarmLine, &QPushButton::clicked, this, &MainDlg::JumpToNextAlarm);
    watch = new AlarmWatch(*this, [this] { return AlarmSoundOn(); });
    watch->FillReminderMenu(*reminders);
    // The callbacks write acknowledgements to the journal, give the station's name and refresh the
    // title. The title is set only when its text differs, which spares needless window updates.
    watch->Attach(*tabs, *alarms,
                  {[this](const std::vector<LineEvent>& events) { journalFeed.Record(events); },
                   [this] { return journalFeed.Deriver().Station(); },
                   [this] {
                       const QString title = watch->Title(baseTitle);
                       if (windowTitle() != title)
                           setWindowTitle(title);
                   }});
    alarms->ShowLine();

    // The template's size is the least; a screen too small for it has the
    // window shrink to fit.
    templateClient = du.Size(510, 326);
    const QSize least(templateClient.width(), templateClient.height() + menu->sizeHint().height());
    setMinimumSize(least);
    resize(least);
    WindowPlacement::FitScreen(*this, QGuiApplication::primaryScreen(),
                               WindowPlacement::Least::FollowsTheScreen);
    LayoutWindow();

    // Tab moves between the strip, the grid and the button; the modules
    // switch from anywhere in the window.
    setTabOrder(tabs, grid);
    setTabOrder(grid, resetButton);
    const auto switcher = [this](QList<QKeySequence> keys, int step) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        // Window scope lets the keys work whichever control has the focus.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step] { SwitchModule(step); });
    };
    switcher({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1);
    switcher(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        -1);
}

void MainDlg::LayoutWindow() {
    // A resize may come before the menu exists; there is nothing to place then.
    if (!menuBar)
        return;
    const DialogUnits du(font());
    const int menuHeight = menuBar->sizeHint().height();
    menuBar->setGeometry(0, 0, width(), menuHeight);
    const QRect client(QPoint(0, menuHeight), QSize(width(), height() - menuHeight));
    if (tabs) {
        // A rectangle made from two corners includes both. With a menu 20 high the strip runs from
        // y 32 to 60, which is 29 pixels.
        tabs->setGeometry(QRect(QPoint(client.left() + kMargin, client.top() + kMargin),
                                QPoint(client.right() - kMargin, client.top() + kTabStripBottom)));
    }
    if (grid) {
        grid->setGeometry(QRect(QPoint(client.left() + kMargin, client.top() + kGridInset),
                                QPoint(client.right() - kMargin, client.bottom() - kGridInset)));
    }
    // The bottom row keeps its places from the bottom right; the status line
    // and the alarm line share what the window has more (or less) across.
    const int dx = client.width() - templateClient.width();
    const int dy = client.height() - templateClient.height();
    const auto place = [&](QRect r, int moveBy, int growBy) {
        r.translate(moveBy, dy + menuHeight);
        // A window much smaller than the template would give a negative width; it stops at 0.
        r.setWidth(std::max(0, r.width() + growBy));
        return r;
    };
    // Half of the extra width goes to the status line and the rest to the alarm line. With 101
    // pixels more, the status line grows by 50, the alarm line moves by 50 and grows by 51, and
    // the button moves by 101, so the gaps stay as they were.
    const int statusGrows = dx / 2;
    resetButton->setGeometry(place(du.Rect(452, 305, 50, 14), dx, 0));
    statusLine->setGeometry(place(du.Rect(7, 308, 339, 11), 0, statusGrows));
    alarmLine->setGeometry(place(du.Rect(350, 305, 98, 14), statusGrows, dx - statusGrows));
    if (alarms)
        alarms->ShowLine();
}

void MainDlg::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    LayoutWindow();
}

MainDlg::~MainDlg() {
    // Runs again after a normal close; RecordStop() then returns at once, since the stop was
    // recorded the first time.
    CleanUp();
}

// --- start-up ------------------------------------------------------------------

bool MainDlg::InitDialog() {
    // Without a manager the station is already set and start-up is left to the caller. False means
    // that no connection was selected or the instance did not start, and the window should not go
    // on.
    if (manager == nullptr)
        return true;
    ParseProfileOptions(commandLine, optionO, optionP);
    if (!manager->SelectConnection(optionO, optionP, kMonitorCacheNumber))
        return false;
    operatorName = manager->GetSelectedOperator();
    const QString title =
        QString::asprintf(texts::kTitleFormat, texts::kTitleProgram, texts::kTitleSeparator,
                          Cp1251ToUtf8(operatorName).c_str());
    // The title names the operator, so it is built before the instance check that uses it.
    if (!instance.Start(title))
        return false;
    baseTitle = title;
    setWindowTitle(watch->Title(baseTitle));
    Trace("title: " + title);
    RestoreGeometry();
    // The station must be set before the journal's start is recorded, because the previous run is
    // looked up by station name.
    journalFeed.Deriver().SetStation(Cp1251ToUtf8(operatorName));
    watch->List().SetStation(journalFeed.Deriver().Station());
    OpenJournal(JournalStore::DefaultPath());
    RecordMonitorStart();
    reconnector.SetOperator(*manager, operatorName, optionP);
    // The link is requested last, so the monitor's start is derived ahead of the first link event.
    reconnector.Request();
    return true;
}

bool MainDlg::CanReconnect() const {
    // CleanUp() clears tabs, so a closed window cannot begin a new connection.
    return tabs != nullptr && reconnector.CanReconnect();
}

void MainDlg::Reconnect() {
    if (CanReconnect())
        reconnector.Reconnect();
}

bool MainDlg::AlarmSoundOn() const {
    return soundAction && soundAction->isChecked();
}

void MainDlg::ConfirmReset() {
    if (!resetButton || !resetButton->isEnabled())
        return;
    if (IPrompts::Current().Ask(this, QString::fromUtf8(texts::kResetQuestion), windowTitle()))
        Reset();
}

void MainDlg::RestoreGeometry() {
    // The placement is stored under the operator's name, so two operators' windows keep separate
    // places.
    WindowPlacement::Restore(*this, QString::fromStdString(Cp1251ToUtf8(operatorName)));
}

void MainDlg::SaveGeometry() {
    // Without an operator there is no name to save under. Moves made while the window is hidden,
    // such as a restore before the first show, are not saved.
    if (operatorName.empty() || !isVisible())
        return;
    WindowPlacement::Save(*this, QString::fromStdString(Cp1251ToUtf8(operatorName)));
}

void MainDlg::moveEvent(QMoveEvent* e) {
    QDialog::moveEvent(e);
    SaveGeometry();
}

void MainDlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void MainDlg::ShowLegend() {
    if (!legendWindow)
        legendWindow = new LegendDlg(this);
    legendWindow->show();
    legendWindow->raise();
    legendWindow->activateWindow();
}

// --- the conversation's reports -------------------------------------------

void MainDlg::HandleLinkEvent(std::unique_ptr<LinkEvent> event) {
    conversation.HandleLinkEvent(std::move(event));
}

void MainDlg::OnLinkState(LinkStatus status) {
    // The parameter hides the member of the same name here; SetStatus() reaches the member.
    SetStatus(LinkStatusText(status));
    // Old data looks old from the drop until the next login.
    modules->SetStale(status.state != LinkState::Connected && lastReply.isValid());
    // The deriver is told before Changed(), which does nothing when no event waits.
    journalFeed.Deriver().LinkStateChanged(status.state);
    journalFeed.Changed();
    watch->Tick();
}

void MainDlg::OnWrongPassword() {
    IPrompts::Current().Show(this, QString::fromUtf8(texts::kWrongPassword),
                             QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(),
                             IPrompts::Icon::None);
}

void MainDlg::OnModuleAnnounced(CModuleStatus& module) {
    // A report that arrives after CleanUp() has closed the view is dropped, before it can touch
    // the journal or the time of the last reply.
    if (!modules->Open())
        return;
    lastReply = QDateTime::currentDateTime();
    modules->Announced(module);
    journalFeed.Deriver().ModuleAnnounced(module);
    journalFeed.Changed();
}

void MainDlg::OnModuleData(const CModuleStatus& module, const StationReply& reply,
                           bool lastReportedMoved) {
    if (!modules->Open())
        return;
    // This time is what the status line shows once the link drops and the data turns stale.
    lastReply = QDateTime::currentDateTime();
    journalFeed.Deriver().ModuleData(module, reply.Stream(), reply.WordCount());
    journalFeed.Changed();
    watch->StreamReported(module, reply.Stream(), reply.WordCount());
    modules->Data(module, reply, lastReportedMoved);
}

void MainDlg::OnModuleSilent(const CModuleStatus& module) {
    journalFeed.Deriver().ModuleSilent(module);
    journalFeed.Changed();
}

void MainDlg::OnReset() {
    journalFeed.Deriver().CountersReset();
    journalFeed.Changed();
    ShowNote(QString::asprintf(
        texts::kStatusResetSentNote,
        QTime::currentTime().toString(StatusLine::kTimeFormat).toUtf8().constData()));
}

// --- the snapshot -------------------------------------------------------------

bool MainDlg::SaveSnapshot(bool allModules) {
    std::vector<const CModuleStatus*> chosen = AllModules();
    if (!allModules) {
        const CModuleStatus* shown = GetSelectedModule();
        // Gives one entry when a module is shown and an empty list otherwise, so a null pointer
        // never gets into the list.
        chosen.assign(shown ? 1 : 0, shown);
    }
    // Taken now.
    const QString file =
        SnapshotSaver::Save(this, chosen, allModules,
                            {journalFeed.Deriver().Station(), reconnector.Address(),
                             QDateTime::currentMSecsSinceEpoch()});
    // An empty name means that no file was saved, so no note is shown.
    if (file.isEmpty())
        return false;
    ShowNote(QString::asprintf(texts::kStatusSavedNote, file.toUtf8().constData()));
    return true;
}

std::vector<const CModuleStatus*> MainDlg::AllModules() const {
    std::vector<const CModuleStatus*> all;
    // The pointers are borrowed from the conversation, which owns the modules; use the list at
    // once rather than keeping it.
    for (const auto& m : conversation.Modules())
        all.push_back(m.get());
    return all;
}

void MainDlg::OnPoll() {
    modules->Polled();
    watch->Tick();
}

// --- the standing alarms --------------------------------------------------------

void MainDlg::RecordMonitorStart() {
    // The alarms are restored on the first start only, and before RecordStart() adds this run's
    // start to the events.
    if (!journalFeed.Started())
        watch->Restore([this](const JournalQuery& q) { return journalFeed.Read(q); });
    journalFeed.RecordStart();
}

bool MainDlg::AcknowledgeStream() {
    const CModuleStatus* shown = GetSelectedModule();
    // The grid's current column is passed as the stream. With no module shown the result is false.
    return shown && watch->AcknowledgeStream(shown->moduleNumber, grid->currentColumn());
}

// --- window plumbing ----------------------------------------------------------

bool MainDlg::event(QEvent* e) {
    if (e->type() == LinkQEvent::EventType()) {
        auto* linkEvent = static_cast<LinkQEvent*>(e);
        // The event is released when this handler returns, whatever its type.
        std::unique_ptr<LinkEvent> owned = std::move(linkEvent->linkEvent);
        // An event with another id is released unhandled, yet still counts as processed.
        if (linkEvent->notifyId == kLinkNotifyId) {
            HandleLinkEvent(std::move(owned));
        }
        return true;
    }
    return QDialog::event(e);
}

void MainDlg::closeEvent(QCloseEvent* e) {
    // Comes first, as SaveGeometry() skips a window that is no longer visible.
    SaveGeometry();
    CleanUp();
    e->accept();
    // Hides the dialog and ends an exec() that may be waiting on it.
    QDialog::done(QDialog::Rejected);
}

void MainDlg::CleanUp() {
    // The conversation closes first so that the stop follows its last events. RecordStop()
    // schedules no write, hence the flush after it; a timer set now might not fire before the
    // window is gone.
    conversation.Close();
    journalFeed.RecordStop();
    FlushJournal();
    modules->Close();
    // Null pointers mark the window as closed for CanReconnect() and LayoutWindow().
    grid = nullptr;
    tabs = nullptr;
}

void MainDlg::SetStatus(const char* text) {
    status->SetLink(QString::fromUtf8(text));
    ShowStatus();
}

void MainDlg::ShowNote(const QString& note) {
    status->SetNote(note);
    ShowStatus();
}

// Brings the reconnect command, the reset button and the status line into step with the link.
// SetStatus() and ShowNote() end here, so a change of link state updates all three together.
void MainDlg::ShowStatus() {
    const bool canReconnect = CanReconnect();
    if (reconnectAction)
        reconnectAction->setEnabled(canReconnect);
    // A reset goes out only over a logged-in link.
    if (resetButton)
        resetButton->setEnabled(conversation.State() == LinkState::Connected &&
                                conversation.Link());
    // The same test as for the grid in OnLinkState(): before the first reply there is no old data
    // to mark. Fresh data passes an invalid time instead.
    const bool stale = conversation.State() != LinkState::Connected && lastReply.isValid();
    status->Show(conversation.State() == LinkState::Rejected && canReconnect,
                 stale ? lastReply : QDateTime());
}

}  // namespace kolt
