#include "monitor/MainDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "connections/CConnectionManager.h"
#include "controls/DialogUnits.h"
#include "controls/ExListCtrl.h"
#include "controls/ExTabCtrl.h"
#include "controls/Prompts.h"
#include "link/StationReply.h"
#include "model/AlarmLegend.h"
#include "model/CModuleStatus.h"
#include "model/JournalFormat.h"
#include "monitor/AppIcon.h"
#include "monitor/CAboutDlg.h"
#include "monitor/CommandLine.h"
#include "monitor/JournalDlg.h"
#include "platform/Cp1251.h"
#include "platform/QtTcpSocket.h"
#include "platform/SingleInstance.h"
#include "resources/Texts.h"

namespace kolt {

using namespace protocol;

namespace {

constexpr int kMargin = 12;
constexpr int kTabStripBottom = 40;
constexpr int kGridInset = 45;
constexpr char kTraceSetting[] = "KOLT_TRACE";
// Profile keys cannot hold a backslash: no profile has such an operator.
constexpr char kUnmatchableOperator[] = "\\";

std::unique_ptr<CKoltClient> MakeQtLink(ILinkEventSink* sink, int notifyId) {
    return std::make_unique<CKoltClient>(sink, notifyId, std::make_unique<QtTcpSocket>());
}

}  // namespace

MainDlg::MainDlg(LinkFactory factory, QWidget* parent)
    : QDialog(parent),
      timers(this, [this](int id) { conversation.OnTimer(id); }),
      conversation(factory ? std::move(factory) : LinkFactory(MakeQtLink), &poster, kLinkCommandId,
                   timers, *this) {
    BuildWindow();
}

MainDlg::MainDlg(std::string host, int port, std::string password, LinkFactory factory,
                 QWidget* parent)
    : MainDlg(std::move(factory), parent) {
    deriver.SetStation(host + ":" + std::to_string(port));
    stationAddress = host + ":" + std::to_string(port);
    conversation.SetStation(std::move(host), port, std::move(password));
}

MainDlg::MainDlg(CConnectionManager& manager, std::string commandLine, LinkFactory factory,
                 QWidget* parent)
    : MainDlg(std::move(factory), parent) {
    this->manager = &manager;
    this->commandLine = std::move(commandLine);
}

void MainDlg::BuildWindow() {
    setWindowTitle(QString::fromUtf8(texts::kMainDialogCaption));
    setWindowIcon(AppIcon());
    setFont(DialogUnits::DialogFont());
    const DialogUnits du(font());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // Menu 129 above the client area of template 130.
    auto* menu = new QMenuBar(this);
    menu->setNativeMenuBar(false);
    QMenu* file = menu->addMenu(QString::fromUtf8(texts::kFileMenu));
    const auto command = [&](const char* text, int id, auto slot) {
        QAction* action = file->addAction(QString::fromUtf8(text));
        action->setObjectName(QString::number(id));
        connect(action, &QAction::triggered, this, slot);
    };
    command(texts::kJournalCommand, kJournalCommandId, [this] { ShowJournal(); });
    command(texts::kSnapshotCommand, kSnapshotCommandId, [this] { SaveSnapshot(false); });
    command(texts::kSnapshotAllCommand, kSnapshotAllCommandId, [this] { SaveSnapshot(true); });
    file->addSeparator();
    QAction* exit = file->addAction(QString::fromUtf8(texts::kExitCommand));
    exit->setObjectName(QString::number(kExitCommandId));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QMenu* help = menu->addMenu(QString::fromUtf8(texts::kHelpMenu));
    QAction* about = help->addAction(QString::fromUtf8(texts::kAboutCommand));
    about->setObjectName(QString::number(kAboutCommandId));
    connect(about, &QAction::triggered, this, &MainDlg::ShowAbout);
    const int menuHeight = menu->sizeHint().height();
    const QSize clientSize = du.Size(510, 326);
    setFixedSize(clientSize.width(), clientSize.height() + menuHeight);
    menu->setGeometry(0, 0, clientSize.width(), menuHeight);
    const QRect client(QPoint(0, menuHeight), clientSize);
    const auto inClient = [&](QRect r) { return r.translated(0, menuHeight); };

    tabs = new ExTabCtrl(this);
    tabs->setObjectName(QString::number(kTabStripId));
    tabs->setFont(font());
    tabs->setGeometry(QRect(QPoint(client.left() + kMargin, client.top() + kMargin),
                            QPoint(client.right() - kMargin, client.top() + kTabStripBottom)));
    tabs->SetLastReportedSource([this] { return conversation.LastReportedModule(); });
    connect(tabs, &QTabBar::currentChanged, this, &MainDlg::OnTabChanged);

    grid = new ExListCtrl(this);
    grid->setObjectName(QString::number(kGridId));
    grid->setGeometry(QRect(QPoint(client.left() + kMargin, client.top() + kGridInset),
                            QPoint(client.right() - kMargin, client.bottom() - kGridInset)));
    QStringList captions;
    for (int i = 0; i < AlarmLegend::kRows; ++i) {
        captions << QString::fromUtf8(AlarmLegend::Caption(i));
    }
    grid->InsertCaptionColumn(captions);

    resetButton = new QPushButton(QString::fromUtf8(texts::kResetButton), this);
    resetButton->setGeometry(inClient(du.Rect(452, 305, 50, 14)));
    resetButton->setAutoDefault(false);
    resetButton->setObjectName(QString::number(kResetButtonId));
    connect(resetButton, &QPushButton::clicked, this, &MainDlg::Reset);

    statusLine = new QLabel(QString::fromUtf8(texts::kStatusPlaceholder), this);
    statusLine->setGeometry(inClient(du.Rect(7, 308, 339, 11)));
    statusLine->setFrameStyle(QFrame::Box | QFrame::Plain);
    statusLine->setObjectName(QString::number(kStatusLineId));
}

MainDlg::~MainDlg() {
    CleanUp();
}

// --- start-up ------------------------------------------------------------------

bool MainDlg::InitDialog() {
    if (manager == nullptr)
        return true;
    ParseCommandLine();
    if (!manager->SelectConnection(optionO, optionP, kMonitorCacheNumber))
        return false;
    operatorName = manager->GetSelectedOperator();
    const QString title =
        QString::asprintf(texts::kTitleFormat, texts::kTitleProgram, texts::kTitleSeparator,
                          Cp1251ToUtf8(operatorName).c_str());
    if (!StartInstance(title))
        return false;
    setWindowTitle(title);
    Trace("title: " + title);
    deriver.SetStation(Cp1251ToUtf8(operatorName));
    OpenJournal(JournalStore::DefaultPath());
    SetStatus(texts::kStatusCheckingRights);
    std::string host, password;
    int port = 0;
    if (manager->GetStationAccess(kMonitorStationAction, host, port, password)) {
        stationAddress = host + ":" + std::to_string(port);
        conversation.SetStation(std::move(host), port, std::move(password));
        ConnectStation();
    } else {
        ShowAccessError(manager->GetLastAccessError());
        SetStatus(texts::kStatusAccessFailed);
    }
    return true;
}

void MainDlg::ParseCommandLine() {
    std::string o, p;
    kolt::ParseCommandLine(commandLine, o, p);
    // Options are UTF-8 here and CP1251 in the profiles. An operator name
    // without a CP1251 form gets one that no profile key can hold.
    if (!Utf8ToCp1251(o, optionO))
        optionO = kUnmatchableOperator + o;
    if (!Utf8ToCp1251(p, optionP))
        optionP = p;
}

bool MainDlg::StartInstance(const QString& title) {
    instance = new SingleInstance(title, this);
    const QString caption = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    switch (instance->Start()) {
        case SingleInstance::Outcome::Serving:
            connect(instance, &SingleInstance::FrontRequested, this, &MainDlg::BringToFront);
            return true;
        case SingleInstance::Outcome::OtherRunning:
            Trace("another instance: " + title);
            return false;
        case SingleInstance::Outcome::Unanswered:
            Trace("instance unanswered: " + title);
            IPrompts::Current().Show(
                this, QString::asprintf(texts::kInstanceUnanswered, title.toUtf8().constData()),
                caption, IPrompts::Icon::Warning);
            return false;
        case SingleInstance::Outcome::UnsafeFolder:
            Trace("instance folder unsafe: " + instance->Folder());
            IPrompts::Current().Show(this,
                                     QString::asprintf(texts::kInstanceFolderUnsafe,
                                                       instance->Folder().toUtf8().constData()),
                                     caption, IPrompts::Icon::Warning);
            return false;
        case SingleInstance::Outcome::CannotServe:
            // The lock is held: later starts for this title do not open a window.
            Trace("instance not served: " + instance->SocketPath());
            return true;
    }
    return false;
}

void MainDlg::BringToFront() {
    Trace("front");
    showNormal();
    raise();
    activateWindow();
}

void MainDlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void MainDlg::Trace(const QString& line) {
    static const bool on = !qEnvironmentVariableIsEmpty(kTraceSetting);
    if (on) {
        std::fprintf(stderr, "kolt-linewise: %s\n", line.toUtf8().constData());
        std::fflush(stderr);
    }
}

// --- the conversation's reports -------------------------------------------

void MainDlg::HandleLinkEvent(std::unique_ptr<LinkEvent> event) {
    conversation.HandleLinkEvent(std::move(event));
}

void MainDlg::OnLinkState(LinkState state, const char* text) {
    SetStatus(text);
    deriver.LinkStateChanged(state);
    JournalChanged();
}

void MainDlg::OnWrongPassword() {
    IPrompts::Current().Show(this, QString::fromUtf8(texts::kWrongPassword),
                             QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(),
                             IPrompts::Icon::None);
}

void MainDlg::OnModuleAnnounced(CModuleStatus& module) {
    if (!tabs)
        return;
    if (tabs->AddModuleTab(module))
        grid->ShowModule(&module);
    Trace(QString("tab: ") + QString::asprintf(texts::kModuleTabFormat, module.moduleNumber));
    tabs->UpdateLooks();
    deriver.ModuleAnnounced(module);
    JournalChanged();
}

void MainDlg::OnModuleData(const CModuleStatus& module, const StationReply& reply,
                           bool lastReportedMoved) {
    if (!tabs)
        return;
    deriver.ModuleData(module, reply.Stream(), reply.WordCount());
    JournalChanged();
    const CModuleStatus* selected = GetSelectedModule();
    if (reply.Count() != 0 && selected == &module) {
        const int columns = grid->columnCount();
        grid->Refresh();
        if (grid->columnCount() != columns) {
            Trace(QString("grid: M.%1, %2 streams")
                      .arg(module.moduleNumber)
                      .arg(grid->columnCount() - 1));
        }
    }
    if (lastReportedMoved)
        tabs->repaint();
    // A module that regains its data changes colour now, not at some later repaint.
    tabs->UpdateLooks();
}

void MainDlg::OnModuleSilent(const CModuleStatus& module) {
    deriver.ModuleSilent(module);
    JournalChanged();
}

void MainDlg::OnReset() {
    deriver.CountersReset();
    JournalChanged();
}

// --- the journal --------------------------------------------------------------

void MainDlg::OpenJournal(const std::string& path, JournalLimits limits) {
    journal = std::make_unique<JournalStore>(path, limits);
    const JournalStore::Status status = journal->Open();
    Trace("journal: " + JournalStatusText());
    if (status == JournalStore::Status::Ok)
        journal->Prune(CEventDeriver::SystemClockMs());
}

QString MainDlg::JournalStatusText() const {
    if (!journal)
        return {};
    const QByteArray file = QString::fromStdString(journal->Path()).toUtf8();
    switch (journal->GetStatus()) {
        case JournalStore::Status::Ok:
            return QString::asprintf(texts::kJournalOk, file.constData());
        case JournalStore::Status::Locked:
            return QString::asprintf(texts::kJournalLocked, file.constData());
        case JournalStore::Status::NotOurs:
            return QString::asprintf(texts::kJournalNotOurs, file.constData());
        case JournalStore::Status::Full:
            return QString::asprintf(texts::kJournalFull, file.constData());
        default:
            return QString::asprintf(texts::kJournalUnreadable, file.constData());
    }
}

void MainDlg::JournalChanged() {
    // One write for all the events of a burst: after the events waiting now.
    if (flushPending || !deriver.HasEvents())
        return;
    flushPending = true;
    QTimer::singleShot(0, this, &MainDlg::FlushJournal);
}

void MainDlg::FlushJournal() {
    flushPending = false;
    const std::vector<LineEvent> events = deriver.Take();
    if (events.empty())
        return;
    if (journal) {
        const JournalStore::Status before = journal->GetStatus();
        journal->Append(events);
        if (journal->GetStatus() != before)
            Trace("journal: " + JournalStatusText());
    }
    for (const LineEvent& e : events) {
        if (recent.size() >= kRecentEvents)
            recent.pop_front();
        recent.push_back(e);
    }
    if (journalWindow) {
        journalWindow->SetStatusText(JournalStatusText());
        journalWindow->AddEvents(events);
    }
}

std::vector<LineEvent> MainDlg::RecentEvents(const JournalQuery& query) const {
    // The file when it can be read and holds every event of this run, else
    // this run's events from memory.
    if (journal && journal->GetStatus() == JournalStore::Status::Ok && journal->Waiting() == 0)
        return journal->Read(query);
    std::vector<LineEvent> out;
    for (auto it = recent.rbegin(); it != recent.rend() && out.size() < query.limit; ++it) {
        if (query.Matches(*it))
            out.push_back(*it);
    }
    return out;
}

void MainDlg::ShowJournal() {
    if (!journalWindow) {
        journalWindow = new JournalDlg([this](const JournalQuery& q) { return RecentEvents(q); },
                                       deriver.Station(), this);
        std::vector<int> modules;
        for (const auto& m : conversation.Modules())
            modules.push_back(m->moduleNumber);
        journalWindow->SetModules(modules);
    }
    FlushJournal();
    journalWindow->SetStatusText(JournalStatusText());
    journalWindow->Reload();
    journalWindow->show();
    journalWindow->raise();
    journalWindow->activateWindow();
}

bool MainDlg::SaveSnapshot(bool allModules) {
    std::vector<const CModuleStatus*> modules;
    if (allModules) {
        for (const auto& m : conversation.Modules())
            modules.push_back(m.get());
    } else if (const CModuleStatus* shown = GetSelectedModule()) {
        modules.push_back(shown);
    }
    const QString caption = QString::fromUtf8(texts::kSnapshotSaveCaption);
    if (modules.empty()) {
        IPrompts::Current().Show(this, QString::fromUtf8(texts::kNothingToSave), caption,
                                 IPrompts::Icon::Warning);
        return false;
    }
    // Taken now: the file name, like the first lines, says when.
    const SnapshotOrigin origin{deriver.Station(), stationAddress,
                                QDateTime::currentMSecsSinceEpoch()};
    const QString taken = QDateTime::fromMSecsSinceEpoch(origin.timeMs).toString("yyyy-MM-dd-HHmm");
    const QString suggested =
        QString("snapshot-") +
        (allModules ? QString()
                    : QString::asprintf(texts::kModuleTabFormat, modules[0]->moduleNumber) + "-") +
        taken + ".csv";
    const QString file = IPrompts::Current().AskSaveFile(this, caption, suggested,
                                                         QString::fromUtf8(texts::kCsvFilter));
    if (file.isEmpty())
        return false;
    if (!JournalDlg::SaveFile(this, file, JournalFormat::SnapshotCsv(origin, modules), caption))
        return false;
    SetStatus(
        QString::asprintf(texts::kExportSaved, file.toUtf8().constData()).toUtf8().constData());
    return true;
}

void MainDlg::OnPoll() {
    // Modules that fell silent turn black at once.
    if (grid)
        grid->UpdateLooks();
    if (tabs)
        tabs->UpdateLooks();
}

// --- the module set ---------------------------------------------------------

CModuleStatus* MainDlg::GetTabModule(int tabIndex) const {
    return tabs ? tabs->GetTabModule(tabIndex) : nullptr;
}

CModuleStatus* MainDlg::GetSelectedModule() const {
    return tabs ? tabs->GetSelectedModule() : nullptr;
}

void MainDlg::OnTabChanged(int index) {
    if (grid) {
        grid->ShowModule(GetTabModule(index));
    }
}

// --- window plumbing ----------------------------------------------------------

bool MainDlg::event(QEvent* e) {
    if (e->type() == LinkQEvent::EventType()) {
        auto* linkEvent = static_cast<LinkQEvent*>(e);
        // The event is released when this handler returns, whatever its type.
        std::unique_ptr<LinkEvent> owned = std::move(linkEvent->linkEvent);
        if (linkEvent->notifyId == kLinkCommandId) {
            HandleLinkEvent(std::move(owned));
        }
        return true;
    }
    return QDialog::event(e);
}

void MainDlg::closeEvent(QCloseEvent* e) {
    CleanUp();
    e->accept();
    QDialog::done(QDialog::Rejected);
}

void MainDlg::CleanUp() {
    conversation.Close();
    FlushJournal();
    if (grid) {
        grid->ShowModule(nullptr);
        delete grid;
        grid = nullptr;
    }
    if (tabs) {
        tabs->DeleteModules();
        delete tabs;
        tabs = nullptr;
    }
}

void MainDlg::SetStatus(const char* text) {
    if (statusLine) {
        statusLine->setText(QString::fromUtf8(text));
        Trace("status: " + statusLine->text());
    }
}

QString MainDlg::StatusText() const {
    return statusLine ? statusLine->text() : QString();
}

}  // namespace kolt
