// The collector against simulated stations: its families, their values over
// time, the stations of the profile store, its log.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <mutex>

#include "MetricsText.h"
#include "ProcessCollector.h"
#include "StationCollector.h"
#include "StationRunner.h"
#include "link/StationCodec.h"
#include "support/AdminStore.h"
#include "support/CustorProcess.h"
#include "support/ExporterProcess.h"
#include "support/LoopbackSocket.h"
#include "support/Promtool.h"
#include "support/QtLinkHarness.h"
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// labels: those after the stream's, or empty.
std::string StreamKey(const char* family, const char* station, int module, int stream,
                      const std::string& labels) {
    // Builds the key exactly as the exposition writes it, since Samples() is looked up by the
    // whole text: station, module, stream, then the rest, with no space. For family
    // kolt_stream_fisu_total, station live, module 2, stream 3 and no labels it gives
    // kolt_stream_fisu_total{station="live",module="2",stream="3"}. The extra labels come without
    // a leading comma.
    return std::string(family) + "{station=\"" + station + "\",module=\"" + std::to_string(module) +
           "\",stream=\"" + std::to_string(stream) + "\"" + (labels.empty() ? "" : "," + labels) +
           "}";
}

// The collector's families against the conversation it reads, in process.
TEST(Exporter, CollectorMirrorsTheConversationsRecords) {
    // Module 3 has two live streams, 0 and 1, and module 6 is there with none, so the test sees
    // both a module with stream series and one without.
    ToolProcess sim(PONTIX_SIM_PATH,
                    {"--listen", "127.0.0.1:0", "--password", "123456", "--modules", "3,6",
                     "--live", "3:0-1", "--live", "6:", "--tick-ms", "50"});
    const quint16 port = sim.WaitListening();
    ASSERT_NE(port, 0);
    // Shared by the runner, the collector and this test: whoever reads the records while the
    // runner works on them has to hold it. Declared first, it outlives the others, which keep
    // using it.
    std::mutex lock;
    std::vector<std::unique_ptr<StationRunner>> runners;
    StationEntry entry{"east", "127.0.0.1", port, "", false, ""};
    runners.push_back(std::make_unique<StationRunner>(entry, "123456", lock));
    const StationCollector collector(runners, lock, {}, ProcessCollector("1", "r"));
    runners[0]->Start();
    // A reference into the runner, so it is good only as long as the runner stays in the vector.
    const StationConversation& c = runners[0]->Conversation();
    // The module is unknown until the station has reported it, hence the null check; two live
    // streams mean both have reported and have flags to export.
    ASSERT_TRUE(WaitFor(
        [&] {
            const CModuleStatus* m = c.FindModule(3);
            return m != nullptr && m->CountLiveStreams() == 2;
        },
        20000));

    // Taking the copy and writing it are called apart here, so that the test keeps the very copy
    // the text was made from and can compare the two.
    std::vector<StationRecords> stations;
    collector.TakeAll(stations);
    std::string text;
    MetricsText out([&](std::string_view part) {
        text += part;
        return true;
    });
    collector.WriteStations(stations, out);
    ASSERT_TRUE(out.Finish());
    // Taken only after the collector has finished: it was given the same mutex, and a std::mutex
    // must not be locked twice by one thread. From here on the records are read directly.
    std::lock_guard<std::mutex> hold(lock);
    // The alarm flags in the order written: stream by stream, row by row.
    std::vector<std::pair<std::string, double>> alarms;
    // Read line by line and kept in a vector, because a lookup by name would lose the order that
    // is checked here. The last space of a line parts the series from its value.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The brace belongs to the prefix: without it, kolt_stream_alarm_events_total would match
        // as well.
        if (line.rfind("kolt_stream_alarm{", 0) == 0)
            alarms.emplace_back(line.substr(0, line.rfind(' ')),
                                std::stod(line.substr(line.rfind(' '))));
    }
    ASSERT_EQ(alarms.size(), 2u * 20) << "two streams reported; module 6 has none\n" << text;
    const CModuleStatus* m3 = c.FindModule(3);
    for (size_t i = 0; i < alarms.size(); ++i) {
        // With 20 flags to a stream, i = 27 is stream 1, row 7. Streams count from 0 in the
        // records and from 1 in the labels, so that line must say stream="2".
        const int stream = static_cast<int>(i / 20);
        const int row = static_cast<int>(i % 20);
        EXPECT_EQ(
            alarms[i].first.rfind("kolt_stream_alarm{station=\"east\",module=\"3\",stream=\"" +
                                      std::to_string(stream + 1) + "\",counter=\"",
                                  0),
            0u)
            << alarms[i].first;
        EXPECT_EQ(alarms[i].second, m3->GetStream(stream)->GetCounterFlag(row) ? 1 : 0) << i;
    }
    const Series s = Samples(text);
    EXPECT_EQ(s.count("kolt_module_present{station=\"east\",module=\"3\"}") +
                  s.count("kolt_module_present{station=\"east\",module=\"6\"}"),
              2u);
    EXPECT_EQ(s.at("kolt_station_up{station=\"east\"}"), 1);
    EXPECT_EQ(s.at("kolt_station_logins_total{station=\"east\"}"), 1);
    // Compared with the copy, not with the conversation, whose count goes on rising while the
    // simulator sends.
    EXPECT_EQ(s.at("kolt_station_records_received_total{station=\"east\"}"),
              static_cast<double>(stations[0].counts.recordsReceived));
}

// Watches four stations from one exporter, each in a condition of its own: answering, refusing the
// login, not listening, and dropping its link again and again. What one goes through must not show
// in another's series. The test ends with SIGTERM and looks at the log and at the simulator's side
// of the closed link.
TEST(Exporter, StationsUpDownRejectedAndSilentInItsMetrics) {
    TempDir simDir;
    // The simulator writes its events here; the close of the link is looked up in it at the end.
    const QString liveLog = QString::fromStdString(simDir.File("live.log"));
    ToolProcess live(PONTIX_SIM_PATH,
                     {"--listen", "127.0.0.1:0", "--password", "123456", "--modules", "2,5",
                      "--live", "2:0-2", "--live", "5:0", "--silent-module", "5", "--after", "1",
                      "--tick-ms", "50", "--log", liveLog});
    ToolProcess dropping(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--drop-after", "2"});
    ToolProcess rejecting(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--reject-login"});
    const quint16 livePort = live.WaitListening();
    const quint16 rejectingPort = rejecting.WaitListening();
    const quint16 droppingPort = dropping.WaitListening();
    ASSERT_NE(livePort, 0);
    ASSERT_NE(droppingPort, 0);
    ASSERT_NE(rejectingPort, 0);
    // A port that is bound but never listens: the station is down.
    QTcpSocket bound;
    // Staying bound for the whole test also keeps another process from taking the port and
    // listening on it.
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    TempDir dir;
    const QString passwordFile = QString::fromStdString(dir.File("live.pw"));
    {
        // The scope closes the file before the exporter starts, so the password is on disk when it
        // is read.
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("123456\n");
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ExporterProcess exporter({"--station", QString("live=127.0.0.1:%1").arg(livePort),
                              "--password-file", "live=" + passwordFile, "--station",
                              QString("refusing=127.0.0.1:%1").arg(rejectingPort), "--station",
                              QString("down=127.0.0.1:%1").arg(bound.localPort()), "--station",
                              QString("dropping=127.0.0.1:%1").arg(droppingPort)});
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();

    EXPECT_TRUE(
        exporter.WaitSample("kolt_station_up{station=\"live\"}", [](double v) { return v == 1; }));
    // The state is a label, and the series of the state a station is in reads 1, so each state is
    // waited for by name.
    EXPECT_TRUE(
        exporter.WaitSample("kolt_station_link_state{station=\"refusing\",state=\"rejected\"}",
                            [](double v) { return v == 1; }));
    EXPECT_TRUE(exporter.WaitSample("kolt_station_link_state{station=\"down\",state=\"searching\"}",
                                    [](double v) { return v == 1; }));
    // Traffic counts grow with the simulator's ticks; the alarm flags are 0 or 1.
    const std::string fisu = StreamKey("kolt_stream_fisu_total", "live", 2, 3, "");
    // A count above 0 needs a report from the stream, so from here on its series is there and
    // s.at() below finds it.
    EXPECT_TRUE(exporter.WaitSample(fisu, [](double v) { return v > 0; }));
    double before = 0;
    {
        const Series s = Samples(exporter.Scrape().value_or(""));
        before = s.at(fisu);
        // The simulator was given streams 0 to 2 of module 2, which are labelled 1 to 3. Label 4
        // is the first one past them.
        EXPECT_EQ(s.count(StreamKey("kolt_stream_fisu_total", "live", 2, 4, "")), 0u)
            << "a stream that never reported has no series";
        for (const auto& [name, v] : s) {
            if (name.rfind("kolt_stream_alarm{", 0) == 0) {
                EXPECT_TRUE(v == 0 || v == 1) << name;
            }
        }
    }
    // Growth is measured from the value scraped above: a count that was set once and then stood
    // still would have passed the first check.
    EXPECT_TRUE(exporter.WaitSample(
        fisu, [&](double v) { return v > before; }, 20000));
    // Module 5 stops answering after its first poll: no data at the seventh missed poll.
    EXPECT_TRUE(exporter.WaitSample(
        "kolt_module_no_data{station=\"live\",module=\"5\"}", [](double v) { return v == 1; },
        45000));
    EXPECT_TRUE(exporter.WaitSample(
        "kolt_station_reconnects_total{station=\"dropping\"}", [](double v) { return v >= 1; },
        20000))
        << "the simulator drops each link after 2 s";
    EXPECT_TRUE(exporter.WaitSample(
        "kolt_station_logins_total{station=\"dropping\"}", [](double v) { return v >= 2; }, 20000));
    // Asked after the dropping station has reconnected, so a reconnect counted for the wrong
    // station would show here.
    EXPECT_TRUE(exporter.WaitSample("kolt_station_reconnects_total{station=\"live\"}",
                                    [](double v) { return v == 0; }))
        << "the others went on undisturbed";

    // One scrape serves both the password check and promtool, so they judge the same text.
    const auto text = exporter.Scrape();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->find("123456"), std::string::npos) << "no password in the metrics";
    // promtool checks the exposition and the naming conventions, of all
    // stations and of one station's probe.
    const auto probe = HttpGet(exporter.port, "/probe?station=live");
    ASSERT_TRUE(probe.has_value());
    EXPECT_NE(probe->find("kolt_station_up{station=\"live\"} 1"), std::string::npos) << *probe;
    // PromtoolCheckMetrics() returns what there is to complain about; compared with an empty
    // string, the complaint itself is printed on failure.
    for (const std::string* exposition : {&*text, &*probe})
        EXPECT_EQ(PromtoolCheckMetrics(*exposition), "");

    // SIGTERM: every link closed, exit 0, and no password in the log.
    ::kill(static_cast<pid_t>(exporter.process.process.processId()), SIGTERM);
    ASSERT_TRUE(exporter.process.process.waitForFinished(10000));
    EXPECT_EQ(exporter.process.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(exporter.process.process.exitCode(), 0);
    // Read after the process has ended, so the lines of the stop are in it too.
    const std::string log = exporter.process.Stderr().toStdString();
    EXPECT_EQ(log.find("123456"), std::string::npos) << log;
    EXPECT_NE(log.find("остановка"), std::string::npos) << log;
    EXPECT_TRUE(WaitFor(
        [&] {
            // Opened anew on each try: the simulator is still running and may write the event a
            // little after the exporter has gone.
            QFile f(liveLog);
            return f.open(QIODevice::ReadOnly) &&
                   f.readAll().contains("\"event\":\"close\",\"reason\":\"peer closed\"");
        },
        5000))
        << "the collector closed its link";
}

// A stream's values and flags are exported only while current: not for a
// module aged into no data, not while the station is down, not from before a
// reconnect until the stream reported again. Its last report's time stays.
TEST(Exporter, StaleValuesAreAbsentAndTheLastReportStays) {
    // Module 5 answers three polls, so its stream 1 reports once, then falls silent.
    ToolProcess silent(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--modules", "5", "--live",
                                         "5:0", "--silent-module", "5", "--after", "3"});
    // The first request goes out 5.5 s after a login, so a link of 12 s leaves time for a report
    // before it is dropped. The same wait leaves a gap after the next login in which old values
    // would show.
    ToolProcess dropping(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--modules", "1", "--live",
                                           "1:0-15", "--drop-after", "12"});
    const quint16 silentPort = silent.WaitListening();
    const quint16 droppingPort = dropping.WaitListening();
    ASSERT_NE(silentPort, 0);
    ASSERT_NE(droppingPort, 0);
    ExporterProcess exporter({"--station", QString("silent=127.0.0.1:%1").arg(silentPort),
                              "--station", QString("dropping=127.0.0.1:%1").arg(droppingPort)});
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    // A failed scrape gives an empty set, where each count() is 0. The blocks below therefore also
    // call at() on the same set, which throws then, so a missing answer does not pass for absent
    // values.
    const auto scrape = [&] { return Samples(exporter.Scrape().value_or("")); };
    // The simulator's stream 0 of module 5, labelled 1.
    const std::string silentValue =
        StreamKey("kolt_stream_alarm_events_total", "silent", 5, 1, "alarm=\"los\"");
    const std::string silentAlarm =
        StreamKey("kolt_stream_alarm", "silent", 5, 1, "counter=\"los\"");
    const std::string silentReport =
        "kolt_stream_last_report_timestamp_seconds{station=\"silent\",module=\"5\",stream=\"1\"}";
    const std::string present = "kolt_module_present{station=\"silent\",module=\"5\"}";
    const std::string droppingValue = StreamKey("kolt_stream_fisu_total", "dropping", 1, 1, "");
    const std::string droppingReport =
        "kolt_stream_last_report_timestamp_seconds{station=\"dropping\","
        "module=\"1\",stream=\"1\"}";
    const std::string droppingUp = "kolt_station_up{station=\"dropping\"}";
    const std::string droppingLogins = "kolt_station_logins_total{station=\"dropping\"}";

    // Any value will do: the wait is for the series to appear, which takes the stream's first
    // report.
    ASSERT_TRUE(exporter.WaitSample(
        silentValue, [](double) { return true; }, 20000));
    {
        const Series s = scrape();
        EXPECT_EQ(s.at(present), 1);
        EXPECT_EQ(s.count(silentAlarm), 1u);
        // Milliseconds turned into seconds, the unit of the metric. The 10 s leave room for the
        // time between the report and this scrape.
        const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
        EXPECT_NEAR(s.at(silentReport), now, 10) << "reported just now";
    }

    // The dropping station: down, its values go; after the next login they
    // wait for the stream's next report.
    ASSERT_TRUE(exporter.WaitSample(
        droppingValue, [](double) { return true; }, 20000));
    ASSERT_TRUE(exporter.WaitSample(
        droppingUp, [](double v) { return v == 0; }, 20000));
    {
        const Series s = scrape();
        // The station may have come back since the wait ended. The values are judged only if this
        // same scrape still shows it down.
        if (s.at(droppingUp) == 0) {
            EXPECT_EQ(s.count(droppingValue), 0u) << "no values while the station is down";
            EXPECT_EQ(s.count(droppingReport), 1u) << "the time of the last report stays";
        }
    }
    ASSERT_TRUE(exporter.WaitSample(
        droppingLogins, [](double v) { return v >= 2; }, 20000));
    {
        // Up with exactly two logins places the scrape in the second conversation. If the link was
        // dropped again or a third login came in between, the block checks nothing, as the moment
        // has passed.
        const Series s = scrape();
        // The stream's first request goes out 5.5 s after the login.
        if (s.at(droppingUp) == 1 && s.at(droppingLogins) == 2) {
            EXPECT_EQ(s.count(droppingValue), 0u) << "nothing from before the reconnect";
            EXPECT_EQ(s.count(droppingReport), 1u);
        }
    }
    // Read before the wait for the next value: this is the time kept from the earlier
    // conversation, which the new report has to exceed.
    const double before = scrape().at(droppingReport);
    EXPECT_TRUE(exporter.WaitSample(
        droppingValue, [](double) { return true; }, 20000))
        << "reported again";
    EXPECT_GT(scrape().at(droppingReport), before);

    // Module 5 ages into no data: no longer present, its values gone, the
    // time of its last report kept.
    ASSERT_TRUE(exporter.WaitSample(
        present, [](double v) { return v == 0; }, 60000));
    // The module's own series stays and turns 0, while those of its stream go away altogether. One
    // scrape is used for all checks, so they describe the same moment.
    const Series s = scrape();
    EXPECT_EQ(s.count(silentValue), 0u);
    EXPECT_EQ(s.count(silentAlarm), 0u);
    EXPECT_EQ(s.count(silentReport), 1u);
    EXPECT_EQ(s.at("kolt_module_no_data{station=\"silent\",module=\"5\"}"), 1);
    // A station that is down loses its stream values too; up at 1 shows that here it was the
    // module's silence that removed them.
    EXPECT_EQ(s.at("kolt_station_up{station=\"silent\"}"), 1);
}

// What alerting needs: the station's address, the request queue and the
// time of a full request cycle, the records not understood (a station that
// floods garbage shows), and HELP texts that say how fresh the values are.
TEST(Exporter, StationInfoRequestCycleAndRecordsNotUnderstood) {
    ToolProcess sim(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--modules", "2,5", "--live",
                                      "2:0", "--tick-ms", "50"});
    const quint16 simPort = sim.WaitListening();
    ASSERT_NE(simPort, 0);
    // A station that logs in and then sends only records nobody can read.
    QTcpServer flooding;
    // The test plays this station itself, as it needs to choose each record that is sent.
    ASSERT_TRUE(flooding.listen(QHostAddress::LocalHost, 0));
    ExporterProcess exporter({"--station", QString("east=127.0.0.1:%1").arg(simPort), "--station",
                              QString("flood=127.0.0.1:%1").arg(flooding.serverPort())});
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    // Taken already while the start-up line was awaited, or still to come.
    ASSERT_TRUE(flooding.hasPendingConnections() || flooding.waitForNewConnection(10000));
    std::unique_ptr<QTcpSocket> peer(flooding.nextPendingConnection());
    // The line may be in already: waitForReadyRead() waits only for more.
    ASSERT_TRUE(peer->bytesAvailable() > 0 || peer->waitForReadyRead(5000)) << "the login line";
    // The answer to the login line leads the buffer with the frames right behind it, so the line
    // and the first records may arrive in a single read.
    QByteArray garbage = "BINARYMODE-OK\r\n";
    constexpr int kEach = 500;
    for (int i = 0; i < kEach; ++i) {
        // Both records are put into proper frames, so it is their content that cannot be
        // understood. 500 rounds of two make the 1000 records expected below, each counted once.
        for (const auto& record :
             {std::vector<uint8_t>{1, 2, 3}, StationCodec::Reply(true, 2, 77)}) {
            const auto frame = StationCodec::Frame(record);
            garbage.append(reinterpret_cast<const char*>(frame.data()),
                           static_cast<qsizetype>(frame.size()));
        }
    }
    peer->write(garbage);
    // write() only queues the bytes; waiting gets them sent without an event loop having to run.
    ASSERT_TRUE(peer->waitForBytesWritten(5000));

    EXPECT_TRUE(exporter.WaitSample("kolt_station_records_not_understood_total{station=\"flood\"}",
                                    [](double v) { return v == 2 * kEach; }));
    // Two modules of 16 streams, one request each 0.5 s.
    EXPECT_TRUE(exporter.WaitSample("kolt_station_request_cycle_seconds{station=\"east\"}",
                                    [](double v) { return v == 16; }));
    // The queue is filled 5 s after the login, a cycle at a time, and drains.
    EXPECT_TRUE(exporter.WaitSample(
        "kolt_station_request_queue_length{station=\"east\"}",
        [](double v) { return v > 0 && v <= 64; }, 15000));
    // Values and HELP texts are taken from the same scrape.
    const auto text = exporter.Scrape();
    ASSERT_TRUE(text.has_value());
    const Series s = Samples(*text);
    // The count belongs to one station: the flood next door must leave it at 0, and at() also
    // requires the series to be there while it is 0.
    EXPECT_EQ(s.at("kolt_station_records_not_understood_total{station=\"east\"}"), 0);
    // Records that are not understood still count as received.
    EXPECT_EQ(s.at("kolt_station_records_received_total{station=\"flood\"}"), 2 * kEach);
    // The facts are in the labels and the value is just 1. The key must match in full, with the
    // operator empty, as a station given by --station has none here.
    EXPECT_EQ(s.at("kolt_station_info{station=\"east\",host=\"127.0.0.1\",port=\"" +
                   std::to_string(simPort) + "\",operator=\"\"}"),
              1);
    EXPECT_EQ(s.at("kolt_station_request_queue_length{station=\"flood\"}"), 0)
        << "no module, no request";
    for (const char* family : {"kolt_stream_alarm_events_total", "kolt_stream_slips_total",
                               "kolt_stream_errors_total", "kolt_stream_fisu_total",
                               "kolt_stream_alarm", "kolt_stream_last_report_timestamp_seconds"}) {
        // The space at the end keeps kolt_stream_alarm from matching the line of
        // kolt_stream_alarm_events_total.
        const std::string help = std::string("# HELP ") + family + " ";
        const size_t at = text->find(help);
        ASSERT_NE(at, std::string::npos) << family;
        // Cut at the end of the line, so the phrase has to stand in this family's own HELP and not
        // in a later one.
        EXPECT_NE(text->substr(at, text->find('\n', at) - at).find("раз за цикл запросов"),
                  std::string::npos)
            << family;
    }
}

// --profiles: a plain profile, secured ones through the access manager with
// their cached digests, one without a cached password skipped, one whose
// access manager cannot be reached.
TEST(Exporter, StationsOfTheProfileStore) {
    // Plain is reached directly, secured only by way of the access manager; each has a password of
    // its own.
    ToolProcess plain(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--password", "735291"});
    ToolProcess secured(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--password", "424242"});
    const quint16 plainPort = plain.WaitListening();
    const quint16 securedPort = secured.WaitListening();
    // The text names the port of the secured station, so that simulator must be listening before
    // this one starts. Of the operators, duty and guest differ in rights, 18 against 20: duty gets
    // through and guest ends in access_failed.
    CustorProcess custor(
        "operator duty password=12345678 rights=18\n"
        "operator guest password=87654321 rights=20\n"
        "operator nocache password=11112222 rights=18\n"
        "station host=127.0.0.1 port=" +
        QByteArray::number(securedPort) + " password=424242\n");
    ASSERT_NE(custor.port, 0);
    // Connections to this port are refused, which gives the profile far an access manager that
    // cannot be reached.
    LoopbackSocket refusing(LoopbackSocket::kRefusing);
    AdminStore store;
    store.Profiles({{"plain", "127.0.0.1", plainPort, false},
                    {"duty", "127.0.0.1", custor.port, true},
                    {"guest", "127.0.0.1", custor.port, true},
                    {"nocache", "127.0.0.1", custor.port, true},
                    {"far", "127.0.0.1", refusing.Port(), true}});
    // The access manager knows nocache as well; what that profile lacks is only an entry here.
    store.CachePassword("duty", "12345678");
    store.CachePassword("guest", "87654321");
    store.CachePassword("far", "12345678");
    qputenv("KOLT_REGISTRY", store.path.toUtf8());
    ExporterProcess exporter({"--profiles"});
    qunsetenv("KOLT_REGISTRY");
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    EXPECT_TRUE(
        exporter.WaitSample("kolt_station_up{station=\"plain\"}", [](double v) { return v == 1; }));
    EXPECT_TRUE(exporter.WaitSample("kolt_station_up{station=\"duty\"}", [](double v) {
        return v == 1;
    })) << exporter.process.Stderr().toStdString();
    EXPECT_TRUE(
        exporter.WaitSample("kolt_station_link_state{station=\"guest\",state=\"access_failed\"}",
                            [](double v) { return v == 1; }));
    const Series s = Samples(exporter.Scrape().value_or(""));
    // A skipped profile has no series at all, rather than one that reads 0.
    EXPECT_EQ(s.count("kolt_station_up{station=\"nocache\"}"), 0u);
    const std::string log = exporter.process.Stderr().toStdString();
    EXPECT_NE(log.find("станция nocache пропущена"), std::string::npos) << log;
    // This station fails in its own time, so stderr is read again on each try. The refused
    // connection comes back from the ORB as TRANSIENT.
    EXPECT_TRUE(WaitFor(
        [&] {
            return exporter.process.Stderr().contains(
                "станция far: диспетчер доступа отказал (ошибка 35, нет связи с диспетчером "
                "доступа: TRANSIENT");
        },
        10000))
        << exporter.process.Stderr().toStdString();
    // The first two are operators' cached passwords. The third was given only to the access
    // manager and the station's simulator, so it could reach the log only by way of the access
    // manager's answer.
    for (const char* secret : {"12345678", "87654321", "424242"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Names from the store and texts from the access manager hold newlines and
// other control characters: each log line stays one line.
TEST(Exporter, LogLinesEscapeControlCharactersOfOutsideTexts) {
    ToolProcess sim(PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--password", "424242"});
    const quint16 simPort = sim.WaitListening();
    CustorProcess custor(
        "operator duty password=12345678 rights=18\n"
        "station host=127.0.0.1 port=" +
        QByteArray::number(simPort) + " password=424242\n");
    ASSERT_NE(custor.port, 0);
    AdminStore store;
    // The store holds names percent-encoded: %0A is a newline and %1B[2J the terminal sequence
    // that clears the screen. Written raw, the newline would let the rest of the name pass for a
    // log line of its own.
    const QString split = QString::fromUtf8("станция%0Anl: Подключение%1B[2J");
    store.Profiles(
        {{split, "127.0.0.1", simPort, false}, {"refused%0Dx", "127.0.0.1", custor.port, true}});
    // The password is filed under the decoded name, with a real carriage return, while the profile
    // above spells it %0D; the two must meet for the call to go out.
    store.CachePassword(QString::fromUtf8("refused\rx"), "12345678");
    qputenv("KOLT_REGISTRY", store.path.toUtf8());
    ExporterProcess exporter({"--profiles"});
    qunsetenv("KOLT_REGISTRY");
    ASSERT_NE(exporter.port, 0) << exporter.process.Stderr().toStdString();
    ASSERT_TRUE(WaitFor(
        [&] {
            const QByteArray log = exporter.process.Stderr();
            return log.contains("refused\\x0dx") && log.contains("\\x0anl");
        },
        20000))
        << exporter.process.Stderr().toStdString();
    ::kill(static_cast<pid_t>(exporter.process.process.processId()), SIGTERM);
    // Waiting for the end makes the exporter's log complete, with the lines of its stop, before it
    // is judged.
    ASSERT_TRUE(exporter.process.process.waitForFinished(10000));
    // Both programs print names they were sent, so both logs are held to the same rule.
    const struct {
        QByteArray log;
        const char* prefix;
    } logs[] = {{exporter.process.Stderr(), "kolt-exporter: "},
                {custor.sim->Stderr(), "custor-sim: "}};
    for (const auto& l : logs) {
        EXPECT_FALSE(l.log.contains('\r') || l.log.contains('\x1b')) << l.log.toStdString();
        // A newline that got through cannot be searched for, as each line ends in one. It shows as
        // a line without the program's prefix; the empty piece after the last newline is let
        // through.
        for (const QByteArray& line : l.log.split('\n')) {
            EXPECT_TRUE(line.isEmpty() || line.startsWith(l.prefix)) << line.toStdString();
        }
    }
    // The access manager has no such operator but logs the name it was asked for: the carriage
    // return reached it in the call and was escaped on its side.
    EXPECT_TRUE(custor.sim->Stderr().contains("CheckOperator(refused\\x0dx"))
        << custor.sim->Stderr().toStdString();
}

}  // namespace
}  // namespace kolt::test
