#include "monitor/MainDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <cstdio>

#include "connections/CConnectionManager.h"
#include "controls/DialogUnits.h"
#include "controls/ExListCtrl.h"
#include "controls/ExTabCtrl.h"
#include "controls/Prompts.h"
#include "link/StationReply.h"
#include "model/AlarmLegend.h"
#include "model/CModuleStatus.h"
#include "monitor/AppIcon.h"
#include "monitor/CAboutDlg.h"
#include "monitor/CommandLine.h"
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

MainDlg::MainDlg(std::string host, int port, std::string password, LinkFactory factory,
                 QWidget* parent)
    : QDialog(parent),
      host(std::move(host)),
      port(port),
      password(std::move(password)),
      linkFactory(factory ? std::move(factory) : LinkFactory(MakeQtLink)) {
    BuildWindow();
}

MainDlg::MainDlg(CConnectionManager& manager, std::string commandLine, LinkFactory factory,
                 QWidget* parent)
    : QDialog(parent),
      port(0),
      linkFactory(factory ? std::move(factory) : LinkFactory(MakeQtLink)),
      manager(&manager),
      commandLine(std::move(commandLine)) {
    BuildWindow();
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
    tabs->SetLastReportedSource([this] { return lastReportedModule; });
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

    for (int id : {kRefillTimer, kPollTimer, kReconnectTimer, kSendTimer}) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
        timers[id] = timer;
    }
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
    instance = new SingleInstance(title, this);
    if (instance->AskRunningToFront()) {
        Trace("another instance: " + title);
        return false;
    }
    instance->Serve();
    connect(instance, &SingleInstance::FrontRequested, this, &MainDlg::BringToFront);
    setWindowTitle(title);
    Trace("title: " + title);
    SetStatus(texts::kStatusCheckingRights);
    if (manager->GetStationAccess(kMonitorStationAction, host, port, password)) {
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

// --- the conversation ------------------------------------------------------

void MainDlg::ConnectStation() {
    // After the close clean-up a late retry tick finds nothing to connect.
    if (closed)
        return;
    link.reset();
    link = linkFactory(&poster, kLinkCommandId);
    const bool started =
        link->Connect(host, static_cast<uint16_t>(port >= 0 && port <= 65535 ? port : 0));
    SetStatus(texts::kStatusConnecting);
    if (!started) {
        // Failed at once (no socket, or the host cannot be looked up): a failed
        // attempt like any other, retried every 5 s.
        SetTimer(kReconnectTimer, kReconnectPeriodMs);
        SetStatus(texts::kStatusSearching);
    }
}

void MainDlg::HandleLinkEvent(std::unique_ptr<LinkEvent> event) {
    // Events of an abandoned client, posted before it was deleted, are dropped.
    if (!link || !event || event->clientId != link->ClientId()) {
        return;
    }
    switch (event->type) {
        case LE_CONNECTED:
            link->EnterBinaryMode(password);
            SetStatus(texts::kStatusLoggingIn);
            break;
        case LE_CONNECT_FAILED:
            SetTimer(kReconnectTimer, kReconnectPeriodMs);
            SetStatus(texts::kStatusSearching);
            break;
        case LE_CLOSED:
            KillTimer(kPollTimer);
            KillTimer(kRefillTimer);
            KillTimer(kSendTimer);
            SetTimer(kReconnectTimer, kReconnectPeriodMs);
            SetStatus(texts::kStatusSearching);
            break;
        case LE_RECORD:
            stationResponsive = true;
            HandleReply(*event);
            break;
        case LE_BINARY_OK:
            moduleAge.fill(kAbsentAge);
            sendQueue.clear();
            SetStatus(texts::kStatusConnected);
            KillTimer(kReconnectTimer);
            SetTimer(kPollTimer, kPollPeriodMs);
            SetTimer(kRefillTimer, kRefillPeriodMs);
            SetTimer(kSendTimer, kSendPeriodMs);
            Poll();
            break;
        case LE_BINARY_ERROR:
            KillTimer(kReconnectTimer);
            link.reset();
            IPrompts::Current().Show(
                this, QString::fromUtf8(texts::kWrongPassword),
                QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(),
                IPrompts::Icon::None);
            SetStatus(texts::kStatusRejected);
            break;
        default:  // LE_OVERSIZE, LE_TEXT_LINE
            break;
    }
}

void MainDlg::HandleReply(const LinkEvent& event) {
    const auto reply = StationReply::Parse(event.payload.data(), event.payload.size());
    if (!reply) {
        return;
    }
    const int m = reply->Module();
    if (reply->Command() == CMD_MODULE_POLL) {
        // Modules above 63 cannot be aged nor addressed by a request: no tab.
        if (m > kMaxModuleNumber) {
            return;
        }
        if (FindModule(m) == nullptr) {
            if (AddModuleTab(m))
                grid->ShowModule(FindModule(m));
            tabs->UpdateLooks();
        }
        moduleAge[static_cast<size_t>(m)] = 0;
        return;
    }
    if (reply->Command() != CMD_STREAM_STATUS) {
        return;
    }
    CModuleStatus* r = FindModule(m);
    if (r == nullptr) {
        return;
    }
    r->FoldReply(*reply);
    const CModuleStatus* selected = GetSelectedModule();
    if (reply->Count() != 0 && selected != nullptr && selected->moduleNumber == m) {
        const int columns = grid->columnCount();
        grid->Refresh();
        if (grid->columnCount() != columns)
            Trace(QString("grid: M.%1, %2 streams").arg(m).arg(grid->columnCount() - 1));
    }
    const int32_t previous = lastReportedModule;
    lastReportedModule = m;
    if (previous != lastReportedModule) {
        tabs->repaint();
    }
    // A module that regains its data changes colour now, not at some later repaint.
    tabs->UpdateLooks();
}

void MainDlg::Poll() {
    if (!link) {
        return;
    }
    stationResponsive = false;
    for (int n = 0; n < kModuleAges; ++n) {
        const int32_t age = moduleAge[static_cast<size_t>(n)];
        if (age == 0) {
            stationResponsive = true;
        }
        if (age == kNoDataAge) {
            if (CModuleStatus* r = FindModule(n)) {
                r->MarkNoData(-1);
            }
        }
    }
    // Modules that fell silent turn black at once.
    if (grid)
        grid->UpdateLooks();
    if (tabs)
        tabs->UpdateLooks();
    const StationRequest poll = StationRequest::ModulePoll();
    link->SendRecord(poll.bytes.data(), poll.Length());
    for (auto& age : moduleAge) {
        if (age <= kNoDataAge) {
            ++age;
        }
    }
}

void MainDlg::FillSendQueue() {
    if (!link) {
        return;
    }
    const size_t cycle = static_cast<size_t>(kStreamsPerModule * tabs->count());
    if (sendQueue.size() > cycle) {
        return;
    }
    for (int t = 0; t < tabs->count(); ++t) {
        const CModuleStatus* r = GetTabModule(t);
        for (int s = 0; s < kStreamsPerModule; ++s) {
            sendQueue.push_back(
                StationRequest::StreamStatus(r->moduleNumber, static_cast<uint8_t>(s)));
        }
    }
}

void MainDlg::SendStep() {
    if (!stationResponsive || sendQueue.empty() || !link) {
        return;
    }
    const StationRequest request = sendQueue.front();
    sendQueue.pop_front();
    link->SendRecord(request.bytes.data(), request.Length());
}

void MainDlg::Reset() {
    if (!link) {
        return;
    }
    const StationRequest reset = StationRequest::Reset();
    link->SendRecord(reset.bytes.data(), reset.Length());
}

void MainDlg::OnTimer(int id) {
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

// --- the module set ---------------------------------------------------------

CModuleStatus* MainDlg::FindModule(int moduleNumber) const {
    return tabs ? tabs->FindModule(moduleNumber) : nullptr;
}

bool MainDlg::AddModuleTab(int moduleNumber) {
    if (!tabs)
        return false;
    const bool first = tabs->AddModuleTab(moduleNumber);
    Trace(QString("tab: ") + QString::asprintf(texts::kModuleTabFormat, moduleNumber));
    return first;
}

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
    closed = true;
    for (auto& [id, timer] : timers) {
        timer->stop();
    }
    sendQueue.clear();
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
    link.reset();
}

void MainDlg::SetStatus(const char* text) {
    if (statusLine) {
        statusLine->setText(QString::fromUtf8(text));
        Trace("status: " + statusLine->text());
    }
}

void MainDlg::SetTimer(int id, int periodMs) {
    timers.at(id)->start(periodMs);
}

void MainDlg::KillTimer(int id) {
    timers.at(id)->stop();
}

QString MainDlg::StatusText() const {
    return statusLine ? statusLine->text() : QString();
}

bool MainDlg::TimerRunning(int id) const {
    auto it = timers.find(id);
    return it != timers.end() && it->second->isActive();
}

int MainDlg::TimerInterval(int id) const {
    auto it = timers.find(id);
    return it != timers.end() ? it->second->interval() : 0;
}

}  // namespace kolt
