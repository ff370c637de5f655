#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "link/CKoltClient.h"
#include "link/StationRequest.h"
#include "platform/QtLinkEventPoster.h"

class QLabel;
class QPushButton;

namespace kolt {

class CConnectionManager;
class CModuleStatus;
class SingleInstance;
class ExListCtrl;
class ExTabCtrl;

// The monitor window: the conversation with the station (connect, login,
// polls, paced stream-status requests, reconnect), the module tab strip, the
// status grid and the status line.
class MainDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLinkCommandId = 132;
    static constexpr int kResetButtonId = 1001;
    static constexpr int kStatusLineId = 1005;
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

    static constexpr int kTabStripId = 1000;
    static constexpr int kGridId = 131;
    static constexpr int kExitCommandId = 32774;
    static constexpr int kAboutCommandId = 32779;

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
    static void Trace(const QString& line);

    void ConnectStation();
    void HandleLinkEvent(std::unique_ptr<LinkEvent> event);
    void Poll();
    void FillSendQueue();
    void SendStep();
    void Reset();
    void OnTimer(int id);

    // The module set, over the tab strip.
    CModuleStatus* FindModule(int moduleNumber) const;
    bool AddModuleTab(int moduleNumber);
    CModuleStatus* GetTabModule(int tabIndex) const;
    CModuleStatus* GetSelectedModule() const;

    // State, for the window's own readers and for tests.
    QString StatusText() const;
    bool TimerRunning(int id) const;
    int TimerInterval(int id) const;
    const CKoltClient* Link() const { return link.get(); }
    int32_t ModuleAge(int n) const { return moduleAge[static_cast<size_t>(n)]; }
    bool StationResponsive() const { return stationResponsive; }
    int32_t LastReportedModule() const { return lastReportedModule; }
    size_t SendQueueSize() const { return sendQueue.size(); }
    ExTabCtrl* TabStrip() const { return tabs; }
    ExListCtrl* Grid() const { return grid; }

public slots:
    void accept() override {}  // Enter does nothing
    void reject() override {}  // nor does Esc

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildWindow();
    void ParseCommandLine();
    void BringToFront();
    void ShowAbout();
    void SetStatus(const char* text);
    void SetTimer(int id, int periodMs);
    void KillTimer(int id);
    void HandleReply(const LinkEvent& event);
    void OnTabChanged(int index);
    void CleanUp();

    std::string host;
    int port;
    std::string password;
    LinkFactory linkFactory;
    CConnectionManager* manager = nullptr;
    std::string commandLine;
    std::string optionO;
    std::string optionP;
    std::string operatorName;
    SingleInstance* instance = nullptr;
    bool closed = false;  // the close clean-up has run
    QtLinkEventPoster poster{this};
    std::unique_ptr<CKoltClient> link;
    std::array<int32_t, kModuleAges> moduleAge{};
    bool stationResponsive = false;
    int32_t lastReportedModule = -1;
    std::deque<StationRequest> sendQueue;
    std::map<int, QTimer*> timers;

    ExTabCtrl* tabs = nullptr;
    ExListCtrl* grid = nullptr;
    QLabel* statusLine = nullptr;
    QPushButton* resetButton = nullptr;
};

}  // namespace kolt
