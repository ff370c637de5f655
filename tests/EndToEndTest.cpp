// The real kolt-linewise, started through its command line against the real
// simulators, watched through KOLT_TRACE.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "KoltVersion.h"
#include "journal/JournalStore.h"
#include "model/CEventDeriver.h"
#include "support/AdminStore.h"
#include "support/CustorProcess.h"
#include "support/LoopbackSocket.h"
#include "support/QtLinkHarness.h"

namespace kolt::test {
namespace {

// The trace writes the status text after "status: ", so tests compare whole lines and not just the
// text.
const QString kConnected = QString::fromUtf8("status: Подключен");

using Store = AdminStore;

// kolt-linewise with its trace lines.
class Monitor {
public:
    Monitor(const Store& store, const QStringList& args) : Monitor(store.Environment(), args) {}
    // wrapper: a program that runs it, with its options before.
    Monitor(const QProcessEnvironment& env, const QStringList& args,
            const QStringList& wrapper = {}) {
        // Must come before start, since the process takes its environment when it is launched.
        process.setProcessEnvironment(env);
        // With a wrapper, its first element is the program to run, and the monitor's path and
        // arguments follow the wrapper's own options.
        if (wrapper.isEmpty())
            process.start(KOLT_LINEWISE_PATH, args);
        else
            process.start(wrapper[0], wrapper.mid(1) + QStringList{KOLT_LINEWISE_PATH} + args);
    }
    // A failed ASSERT leaves the test early, so the destructor ends a monitor that is still
    // running and does not let it disturb later tests.
    ~Monitor() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    QStringList Lines() {
        // Reading takes the bytes out of the process, so they are collected in trace and the whole
        // text is split again on each call. A line that had arrived only in part is thus seen
        // complete next time.
        trace += process.readAllStandardError();
        QStringList lines;
        for (const QByteArray& line : trace.split('\n')) {
            // The prefix is 15 characters long, the number cut off below. Other output on the
            // error stream is skipped here but stays in trace for FullDump.
            if (line.startsWith("kolt-linewise: "))
                lines << QString::fromUtf8(line.mid(15));
        }
        return lines;
    }
    // Counts matches since the program started, not since the call. Waiting for a second
    // connection therefore needs a count of 2, because the first line is still there.
    bool WaitLine(const QString& line, int count = 1, int ms = 15000) {
        return WaitFor([&] { return Lines().count(line) >= count; }, ms);
    }
    // The status lines, in order.
    QStringList Statuses() {
        QStringList out;
        for (const QString& l : Lines()) {
            if (l.startsWith("status: "))
                out << l;
        }
        return out;
    }
    void Command(const QByteArray& line) { process.write(line + "\n"); }
    // The exit code, or -1 when it did not end in time.
    int WaitExit(int ms = 10000) {
        if (!WaitFor([&] { return process.state() == QProcess::NotRunning; }, ms))
            return -1;
        // Collects what was written just before the exit, so that later checks of the trace see
        // the last lines.
        Lines();
        // -2 tells a crash apart from both a normal exit code and the time-out's -1.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    std::string Dump() { return Lines().join("\n").toStdString(); }
    // Everything it wrote, with how it stands: for a start that went wrong
    // before its first trace line.
    std::string FullDump() {
        // Called for its side effect of bringing trace up to date; the result is not needed.
        Lines();
        return QString("state %1, error %2 (%3), exit %4\n")
                   .arg(process.state())
                   .arg(process.error())
                   .arg(process.errorString())
                   .arg(process.exitCode())
                   .toStdString() +
               trace.toStdString();
    }

    QProcess process;
    QByteArray trace;
};

// pontix-sim with its connection log.
struct Station {
    QTemporaryDir dir;
    // Built from dir, so dir has to be declared before it. The same order makes sim go before the
    // folder it writes its log to.
    QString log = dir.filePath("sim.log");
    std::unique_ptr<ToolProcess> sim;
    quint16 port = 0;
    explicit Station(QStringList extra) {
        // Port 0 lets the system choose a free port, so that tests do not collide; WaitListening
        // then gives the real one. The extra options come after the common ones.
        sim = std::make_unique<ToolProcess>(
            PONTIX_SIM_PATH, QStringList{"--listen", "127.0.0.1:0", "--modules", "3,5", "--live",
                                         "3:0-1", "--log", log} +
                                 extra);
        port = sim->WaitListening();
    }
    // Reads the log anew on each call because the simulator keeps adding to it. A log that cannot
    // be opened gives an empty list, which a waiting caller simply tries again.
    QStringList Events() {
        QFile file(log);
        file.open(QIODevice::ReadOnly);
        QStringList out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                out << QString::fromUtf8(line);
        }
        return out;
    }
    int Count(const QString& event) {
        int n = 0;
        // The closing quote is part of the search text, so counting "connect" does not count an
        // event whose name merely begins with it.
        for (const QString& e : Events())
            n += e.contains("\"event\":\"" + event + "\"") ? 1 : 0;
        return n;
    }
};

TEST(EndToEnd, PlainStationLiveThenDroppedAndBackThenClosed) {
    Station station({"--password", "735291", "--drop-after", "8"});
    ASSERT_NE(station.port, 0);
    Store store;
    // The last field says whether the profile goes through the access manager. With false, the
    // monitor connects to the given port as the station itself.
    store.Profiles({{"live", "127.0.0.1", station.port, false}});
    Monitor monitor(store, {"/Olive"});
    ASSERT_TRUE(monitor.WaitLine(kConnected)) << monitor.Dump();
    EXPECT_EQ(monitor.Lines().first(), "title: Kolt Linewise - live");
    // The whole list is compared, so a missing, repeated or additional status before the
    // connection fails the test. The first text begins with a space of its own, hence the two
    // spaces.
    EXPECT_EQ(monitor.Statuses(),
              QStringList({QString::fromUtf8("status:  Идёт проверка разрешений..."),
                           QString::fromUtf8("status: Подключение..."),
                           QString::fromUtf8("status: Переход в двоичный режим..."), kConnected}));
    ASSERT_TRUE(monitor.WaitLine("tab: M.3")) << monitor.Dump();
    ASSERT_TRUE(monitor.WaitLine("tab: M.5"));
    // The simulator makes streams 0 and 1 of module 3 live, hence 2 streams. The wait is longer
    // because stream requests are queued and sent one at a time.
    ASSERT_TRUE(monitor.WaitLine("grid: M.3, 2 streams", 1, 20000)) << monitor.Dump();
    // Dropped: the old data's time follows the state.
    const QRegularExpression dropped(
        QString::fromUtf8("^status: Поиск\\.\\.\\. — данные от \\d\\d:\\d\\d:\\d\\d$"));
    ASSERT_TRUE(WaitFor([&] { return !monitor.Statuses().filter(dropped).isEmpty(); }, 15000))
        << "dropped by the station: " << monitor.Dump();
    // The first connection's line is still in the trace, so only a count of 2 shows that the
    // monitor came back by itself.
    ASSERT_TRUE(monitor.WaitLine(kConnected, 2, 15000)) << "back: " << monitor.Dump();
    monitor.Command("close");
    EXPECT_EQ(monitor.WaitExit(), 0);
}

TEST(EndToEnd, RejectedPasswordEndsInItsFinalText) {
    Station station({"--reject-login"});
    Store store;
    store.Profiles({{"rejected", "127.0.0.1", station.port, false}});
    Monitor monitor(store, {"/Orejected"});
    ASSERT_TRUE(monitor.WaitLine(
        QString::fromUtf8("status: Неправильный пароль. Закройте программу и запустите заново. "
                          "F5 — подключиться заново.")))
        << monitor.Dump();
    EXPECT_TRUE(
        monitor.Lines().contains(QString::fromUtf8("box: kolt-linewise: Неправильный пароль")))
        << monitor.Dump();
    // A refused login ends the attempts but not the program: it must still take the close command
    // and exit normally.
    monitor.Command("close");
    EXPECT_EQ(monitor.WaitExit(), 0);
    EXPECT_EQ(station.Count("connect"), 1) << "nothing is retried";
}

TEST(EndToEnd, SecuredStationThroughTheAccessManager) {
    Station station({"--password", "424242"});
    // The operators differ in their rights value, and the test expects 18 to be let in and 20 to
    // be refused. The station line holds the password that the access manager hands on; the
    // monitor's command line carries only the operator's.
    CustorProcess custor(
        "operator duty password=12345678 rights=18\n"
        "operator guest password=87654321 rights=20\n"
        "station host=127.0.0.1 port=" +
        QByteArray::number(station.port) + " password=424242\n");
    ASSERT_NE(custor.port, 0);
    Store store;
    // Both profiles name the access manager's port and not the station's, so a monitor can learn
    // where the station is only from the manager.
    store.Profiles(
        {{"duty", "127.0.0.1", custor.port, true}, {"guest", "127.0.0.1", custor.port, true}});
    {
        Monitor monitor(store, {"/Oduty", "/P12345678"});
        ASSERT_TRUE(monitor.WaitLine(kConnected)) << monitor.Dump();
        // The station's log is written by another process and may lag behind the monitor's trace,
        // so the count is waited for.
        EXPECT_TRUE(WaitFor([&] { return station.Count("login") == 1; }, 5000));
        EXPECT_TRUE(station.Events().filter("\"accepted\":true").size() == 1)
            << "the access manager's station password was accepted";
        monitor.Command("close");
        EXPECT_EQ(monitor.WaitExit(), 0);
    }
    Monitor refused(store, {"/Oguest", "/P87654321"});
    ASSERT_TRUE(refused.WaitLine(QString::fromUtf8("status: Ошибка при обращению к Custor'у")))
        << refused.Dump();
    EXPECT_TRUE(refused.Lines().contains(
        QString::fromUtf8("box: Отказ в доступе: У вас нет прав на это действие")))
        << refused.Dump();
    refused.Command("close");
    EXPECT_EQ(refused.WaitExit(), 0);
    // That one connection is the first operator's. The refused one must be stopped before any
    // connection to the station is tried.
    EXPECT_EQ(station.Count("connect"), 1) << "no connection for the refused right";
}

// The instance is tied to the operator's name: a second start for the same name hands over to the
// first and exits with 0, while another name runs beside it, even on the same station.
TEST(EndToEnd, OneInstancePerOperator) {
    Station station({"--password", "735291"});
    Store store;
    store.Profiles(
        {{"plain", "127.0.0.1", station.port, false}, {"other", "127.0.0.1", station.port, false}});
    Monitor first(store, {"/Oplain"});
    ASSERT_TRUE(first.WaitLine(kConnected)) << first.Dump();
    Monitor second(store, {"/Oplain"});
    EXPECT_EQ(second.WaitExit(), 0);
    EXPECT_TRUE(second.Lines().contains("another instance: Kolt Linewise - plain"))
        << second.Dump();
    EXPECT_TRUE(first.WaitLine("front")) << "the first came to the front";
    Monitor beside(store, {"/Oother"});
    ASSERT_TRUE(beside.WaitLine(kConnected)) << beside.Dump();
    EXPECT_EQ(first.process.state(), QProcess::Running);
    // Both are told to close before either is waited for, so each must end while the other may
    // still be closing.
    beside.Command("close");
    first.Command("close");
    EXPECT_EQ(beside.WaitExit(), 0);
    EXPECT_EQ(first.WaitExit(), 0);

    // A crashed instance's socket does not block the next start.
    Monitor crashing(store, {"/Oplain"});
    ASSERT_TRUE(crashing.WaitLine(kConnected)) << crashing.Dump();
    // The kill gives the program no chance to tidy up, so whatever it left behind for finding
    // other instances is still there when the next one starts.
    crashing.process.kill();
    crashing.process.waitForFinished(3000);
    Monitor next(store, {"/Oplain"});
    // Reaching the connected state proves that the new start did not take the leftover for a
    // running instance and exit.
    ASSERT_TRUE(next.WaitLine(kConnected)) << next.Dump();
    next.Command("close");
    EXPECT_EQ(next.WaitExit(), 0);
}

// Connections accepted on the port whose requests wait unread: clients
// held by a stopped server.
int WaitingRequests(quint16 port) {
    // The Linux table of IPv4 sockets. Where it cannot be read the count is 0, and the caller then
    // reports that its starts never arrived.
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    // The table writes ports as four upper-case hex digits, so port 8080 is looked for as ":1F90".
    const QByteArray local = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int waiting = 0;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // After the spaces are collapsed, field 1 is the local address, field 3 the state, where
        // 01 is an established connection, and field 4 the send and receive queues in hex.
        // "00000000:0000001A" means 26 bytes received but unread. The size check skips the empty
        // line at the end.
        if (f.size() > 4 && f[1].endsWith(local) && f[3] == "01" &&
            f[4].split(':').value(1).toUInt(nullptr, 16) > 0)
            ++waiting;
    }
    return waiting;
}

// Starts for one operator at the same moment: one window, the others bring
// it to the front. The access manager is stopped until every start waits on
// its operator check, and each start has a store of its own, so that all
// reach the instance step together. A monitor of another runtime folder
// (another user's, or the user's own outside the tests) is not met.
TEST(EndToEnd, StartsAtTheSameMomentGiveOneWindow) {
    Station station({"--password", "735291"});
    ASSERT_NE(station.port, 0);
    CustorProcess custor(
        "operator twin password=12345678 rights=18\n"
        "station host=127.0.0.1 port=" +
        QByteArray::number(station.port) + " password=735291\n");
    ASSERT_NE(custor.port, 0);
    const pid_t custorPid = static_cast<pid_t>(custor.sim->process.processId());
    // Four starts leave one window and three that hand over, which is why "front" is expected
    // kStarts - 1 times below.
    constexpr int kStarts = 4;
    // Shared by the competing starts, since instances find each other only within one runtime
    // folder.
    QTemporaryDir runtime;
    std::vector<std::unique_ptr<Store>> stores;
    for (int i = 0; i < kStarts; ++i) {
        stores.push_back(std::make_unique<Store>());
        stores.back()->Profiles({{"twin", "127.0.0.1", custor.port, true}});
    }
    const QStringList args = {"/Otwin", "/P12345678"};
    const QString title = "title: Kolt Linewise - twin";
    // The outcome depends on timing, so the race is run five times; one round could pass by luck.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // While the manager is stopped the system still completes connections and stores their
        // data, so each start gets as far as its request and then waits for the answer.
        ASSERT_EQ(::kill(custorPid, SIGSTOP), 0);
        std::vector<std::unique_ptr<Monitor>> starts;
        for (auto& store : stores) {
            QProcessEnvironment env = store->Environment();
            env.insert("XDG_RUNTIME_DIR", runtime.path());
            starts.push_back(std::make_unique<Monitor>(env, args));
        }
        // Set inside the wait, so the last count is still at hand for the checks after it.
        int waiting = 0;
        // Four programs starting at once on a loaded machine can take long.
        WaitFor([&] { return (waiting = WaitingRequests(custor.port)) >= kStarts; }, 60000);
        ::kill(custorPid, SIGCONT);
        // The manager has been continued by this point, before any check can leave the test, so a
        // failure does not leave a stopped process behind.
        if (waiting < kStarts) {
            for (auto& m : starts)
                ADD_FAILURE() << "a start:\n" << m->FullDump();
        }
        ASSERT_GE(waiting, kStarts) << "every start asked the access manager";
        // A start has decided once it shows its window title or has ended. Waiting for one of the
        // two avoids counting windows while some starts are still on their way.
        const auto decided = [&](Monitor& m) {
            return m.Lines().contains(title) || m.process.state() == QProcess::NotRunning;
        };
        const bool allDecided = WaitFor(
            [&] {
                return std::all_of(starts.begin(), starts.end(),
                                   [&](auto& m) { return decided(*m); });
            },
            60000);  // past the access manager's call time-out of 20 s
        if (!allDecided) {
            for (auto& m : starts) {
                if (!decided(*m))
                    ADD_FAILURE() << "undecided start:\n" << m->FullDump();
            }
        }
        ASSERT_TRUE(allDecided);
        Monitor* window = nullptr;
        int windows = 0;
        for (auto& m : starts) {
            // The title marks the winner. A start without it must have ended with 0 and named the
            // running instance, so a crash or an error exit does not pass as giving way.
            if (m->Lines().contains(title)) {
                window = m.get();
                ++windows;
            } else {
                EXPECT_EQ(m->WaitExit(), 0);
                EXPECT_TRUE(m->Lines().contains("another instance: Kolt Linewise - twin"))
                    << m->Dump();
            }
        }
        ASSERT_EQ(windows, 1);
        // Each start that gave way must have reached the window, so a lost message shows up as a
        // missing line.
        EXPECT_TRUE(window->WaitLine("front", kStarts - 1)) << window->Dump();
        if (round == 0) {
            // Uses the store's environment without the shared runtime folder, so it must not meet
            // the open window and has to connect like a first instance.
            Monitor beside(*stores.front(), args);
            ASSERT_TRUE(beside.WaitLine(kConnected)) << beside.Dump();
            beside.Command("close");
            EXPECT_EQ(beside.WaitExit(), 0);
        }
        // Closed and waited for before the next round, which otherwise would find this window
        // already there.
        window->Command("close");
        EXPECT_EQ(window->WaitExit(), 0);
    }
}

TEST(EndToEnd, ClosingWhileConnectingOrWithRequestsQueued) {
    // A port on which no connection is ever accepted keeps the monitor in its connecting state for
    // as long as the test needs.
    LoopbackSocket hole(LoopbackSocket::kNeverAccepting);
    Station station({"--password", "735291"});
    Store store;
    store.Profiles(
        {{"stuck", "127.0.0.1", hole.Port(), false}, {"busy", "127.0.0.1", station.port, false}});
    {
        Monitor monitor(store, {"/Ostuck"});
        ASSERT_TRUE(monitor.WaitLine(QString::fromUtf8("status: Подключение...")))
            << monitor.Dump();
        monitor.Command("close");
        // The limit of 3 seconds is the point: closing must not wait for the pending connect to
        // give up.
        EXPECT_EQ(monitor.WaitExit(3000), 0) << "while connecting";
        // Closing must not be shown as a failed attempt, so no further status may follow.
        EXPECT_EQ(monitor.Statuses().last(), QString::fromUtf8("status: Подключение..."));
    }
    Monitor monitor(store, {"/Obusy"});
    ASSERT_TRUE(monitor.WaitLine(kConnected)) << monitor.Dump();
    // The queue is filled and paced out: the first stream request has gone.
    ASSERT_TRUE(
        WaitFor([&] { return station.Events().filter("\"command\":55").size() >= 1; }, 15000));
    monitor.Command("close");
    EXPECT_EQ(monitor.WaitExit(), 0);
    // Waits for the station to record the end of the connection; only then is its list of events
    // complete.
    ASSERT_TRUE(WaitFor([&] { return station.Count("close") == 1; }, 5000));
    const QStringList events = station.Events();
    // The close has to be the last event: a queued request sent afterwards would appear behind it.
    EXPECT_TRUE(events.last().contains("\"event\":\"close\"")) << events.last().toStdString();
    EXPECT_TRUE(events.last().contains("peer closed"));
}

// An alarm burst on the station: the journal afterwards holds its raise and
// its clear, and kolt-admin exports them.
TEST(EndToEnd, AnAlarmBurstIsJournalled) {
    // LOS, AIS and LFA flagged on M.3, stream 1, from the 3rd tick to the 15th.
    Station station({"--password", "735291", "--tick-ms", "1000", "--burst", "3:0:3:12"});
    ASSERT_NE(station.port, 0);
    Store store;
    store.Profiles({{"alarms", "127.0.0.1", station.port, false}});
    Monitor monitor(store, {"/Oalarms"});
    ASSERT_TRUE(monitor.WaitLine(kConnected)) << monitor.Dump();
    // Opens the journal anew for each try because the monitor, another process, is still writing
    // it. A journal that cannot be opened yet gives an empty list, so the wait goes on.
    const auto losEvents = [&] {
        JournalStore journal(store.journal.toStdString());
        std::vector<LineEventKind> kinds;
        if (journal.OpenForReading() != JournalStore::Status::Ok)
            return kinds;
        JournalQuery q;
        q.module = 3;
        // The journal numbers streams from 1: the stream given as 0 in the simulator's burst
        // option is stream 1 here.
        q.stream = 1;
        q.alarmsOnly = true;
        for (const LineEvent& e : journal.Read(q)) {
            // Keeps the LOS events only, as the burst raises other alarms too. Read returns the
            // newest first, so inserting at the front restores the order of time.
            if (e.counter == 4)
                kinds.insert(kinds.begin(), e.kind);
        }
        return kinds;
    };
    const std::vector<LineEventKind> burst = {LineEventKind::AlarmRaised,
                                              LineEventKind::AlarmCleared};
    // Compares the complete list, so a second raise or clear within the burst would fail as surely
    // as a missing one.
    EXPECT_TRUE(WaitFor([&] { return losEvents() == burst; }, 60000)) << monitor.Dump();
    monitor.Command("close");
    EXPECT_EQ(monitor.WaitExit(), 0);

    QProcess admin;
    // The same environment leads kolt-admin to the journal this monitor wrote.
    admin.setProcessEnvironment(store.Environment());
    admin.start(KOLT_ADMIN_PATH, {"journal", "export", "--module", "3", "--format", "jsonl"});
    ASSERT_TRUE(admin.waitForFinished(10000));
    ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    const QString lines = QString::fromUtf8(admin.readAllStandardOutput());
    const qsizetype raised =
        lines.indexOf("\"event\":\"raised\",\"module\":3,\"stream\":1,\"counter\":\"LOS\"");
    const qsizetype cleared =
        lines.indexOf("\"event\":\"cleared\",\"module\":3,\"stream\":1,\"counter\":\"LOS\"");
    // indexOf gives -1 for a missing line, so this must hold before the comparison of positions
    // means anything.
    EXPECT_GE(raised, 0) << lines.toStdString();
    EXPECT_GT(cleared, raised) << "oldest first";
    // There is one line for each event, so equal counts show that each line names its station.
    EXPECT_EQ(lines.count("\"station\":\"alarms\""), lines.count('\n'));

    // The first run is valid but matches no event and must still succeed with the header. The
    // others have a bad value: they must end with 2 and a message naming the option.
    const struct {
        QStringList args;
        int code;
        const char* output;
    } runs[] = {
        {{"journal", "export", "--since", "2999-01-01"}, 0, "Время;Станция"},
        {{"journal", "export", "--since", "yesterday"}, 2, "--since wants"},
        {{"journal", "export", "--module", "64"}, 2, "--module wants"},
        {{"journal", "export", "--format", "xml"}, 2, "--format is"},
    };
    for (const auto& r : runs) {
        QProcess p;
        p.setProcessEnvironment(store.Environment());
        p.start(KOLT_ADMIN_PATH, r.args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), r.code) << r.args.join(' ').toStdString();
        // Joins both streams, so one check serves the exported table as well as the messages about
        // bad options.
        const QByteArray all = p.readAllStandardOutput() + p.readAllStandardError();
        EXPECT_TRUE(all.contains(r.output)) << all.toStdString();
        if (r.code == 0) {
            EXPECT_EQ(all.count('\n'), 1) << "a header, no events";
        }
    }
}

// The workstation's clock six months ahead: a run of the monitor leaves
// every event of the week the journal held, and adds its own.
TEST(EndToEnd, AClockSixMonthsAheadLeavesTheWeekInTheJournal) {
    Station station({"--password", "735291"});
    ASSERT_NE(station.port, 0);
    Store store;
    store.Profiles({{"ahead", "127.0.0.1", station.port, false}});
    // One day in milliseconds, the unit of the journal's times.
    constexpr int64_t kDay = 86400000;
    constexpr int kWeek = 5000;
    const int64_t now = CEventDeriver::SystemClockMs();
    {
        // The block closes the journal before the monitor starts, so the two never hold it open
        // together.
        JournalStore journal(store.journal.toStdString());
        ASSERT_EQ(journal.Open(), JournalStore::Status::Ok);
        std::vector<LineEvent> week(kWeek);
        for (int i = 0; i < kWeek; ++i) {
            // Spreads the events evenly, 604800000 / 5000 = 120960 ms apart. The first lies seven
            // days back and the last about two minutes before now, so none is in the future.
            week[i].timeMs = now - 7 * kDay + i * (7 * kDay / kWeek);
            week[i].station = "ahead";
            week[i].kind = LineEventKind::CounterGrew;
            week[i].module = 3;
            week[i].stream = 1 + i % 2;
            week[i].counter = 19;
        }
        ASSERT_TRUE(journal.Append(week));
    }
    QProcessEnvironment env = store.Environment();
#if defined(__SANITIZE_ADDRESS__)
    // faketime preloads its library ahead of the sanitizer's runtime.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
#endif
    // Only the monitor runs under the shifted clock; the test and the simulator keep the real
    // time. The events it writes are therefore dated about 182 days after now.
    Monitor monitor(env, {"/Oahead"}, {"faketime", "-f", "+182d"});
    ASSERT_TRUE(monitor.WaitLine(kConnected))
        << monitor.FullDump() << "\nfaketime is needed (scripts/setup)";
    monitor.Command("close");
    // The exit is waited for, so the monitor's last events are written before the journal is read.
    EXPECT_EQ(monitor.WaitExit(), 0) << monitor.Dump();

    JournalStore journal(store.journal.toStdString());
    ASSERT_EQ(journal.OpenForReading(), JournalStore::Status::Ok);
    JournalQuery before;
    // A day past now takes in the whole prepared week and stays far below the times of the run, so
    // the count cannot be made up by new events.
    before.toMs = now + kDay;
    EXPECT_EQ(journal.Read(before).size(), static_cast<size_t>(kWeek)) << "every old event";
    JournalQuery run;
    // Starts one day short of the shift, leaving room for the time passed since now was taken,
    // while the old week stays out.
    run.fromMs = now + 181 * kDay;
    const std::vector<LineEvent> ours = journal.Read(run);
    ASSERT_FALSE(ours.empty()) << "and the run's";
    // Newest first, so the front is the last thing the run wrote: the stop that followed the close
    // command.
    EXPECT_EQ(ours.front().kind, LineEventKind::MonitorStopped);
}

TEST(EndToEnd, HelpAndVersionPrintAndExit) {
    // Both options must print and end by themselves: no profile is prepared and no close command
    // is sent, so a program that opened its window would run into the time-out.
    for (const char* option : {"--help", "--version"}) {
        QProcess p;
        p.start(KOLT_LINEWISE_PATH, {option});
        ASSERT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitCode(), 0);
        const QByteArray out = p.readAllStandardOutput();
        // The help is recognised by its mention of the /P option, the version by the number this
        // test was built with.
        EXPECT_TRUE(out.contains(std::string(option) == "--help" ? "/P" : KOLT_VERSION))
            << out.data();
    }
}

}  // namespace
}  // namespace kolt::test
