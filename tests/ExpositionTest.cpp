// The collector's exposition: its text writer against prometheus-cpp's
// serializer, the body's gzip and chunks, and /metrics and /probe over HTTP.
#include <gtest/gtest.h>
#include <prometheus/client_metric.h>
#include <prometheus/metric_family.h>
#include <prometheus/text_serializer.h>
#include <sys/socket.h>
#include <zlib.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <clocale>
#include <cmath>
#include <csignal>
#include <limits>
#include <mutex>

#include "MetricsText.h"
#include "ProcessCollector.h"
#include "ResponseStream.h"
#include "StationCollector.h"
#include "StationFamilies.h"
#include "StationRecords.h"
#include "platform/Cp1251.h"
#include "support/Env.h"
#include "support/QtLinkHarness.h"
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

constexpr double kInf = std::numeric_limits<double>::infinity();

// What MetricsText writes for the family, through a buffer of that size.
std::string Written(const MetricFamily& f, size_t bufferSize = MetricsText::kDefaultBufferSize) {
    std::string text;
    MetricsText out(
        [&](std::string_view part) {
            text += part;
            return true;
        },
        bufferSize);
    out.Family(f.name, f.help, f.type == MetricType::Counter ? "counter" : "gauge");
    for (const ClientMetric& m : f.metric) {
        const double value = f.type == MetricType::Counter ? m.counter.value : m.gauge.value;
        switch (m.label.size()) {
            case 0:
                out.Sample(f.name, {}, value);
                break;
            case 1:
                out.Sample(f.name, {{m.label[0].name, m.label[0].value}}, value);
                break;
            default:
                out.Sample(
                    f.name,
                    {{m.label[0].name, m.label[0].value}, {m.label[1].name, m.label[1].value}},
                    value);
        }
    }
    EXPECT_TRUE(out.Finish());
    return text;
}

MetricFamily Family(const std::string& name, const std::string& help, MetricType type,
                    std::vector<std::pair<std::vector<ClientMetric::Label>, double>> samples) {
    MetricFamily f{name, help, type, {}};
    for (auto& [labels, value] : samples) {
        ClientMetric m;
        m.label = std::move(labels);
        (type == MetricType::Counter ? m.counter.value : m.gauge.value) = value;
        f.metric.push_back(std::move(m));
    }
    return f;
}

// The same bytes as prometheus-cpp 1.0.1's serializer for the same
// families: its number forms (%.16g), its spelling of NaN and the
// infinities, label escaping, families without samples or labels.
TEST(MetricsText, WritesWhatPrometheusCppWrites) {
    const std::vector<MetricFamily> families = {
        Family("plain", "Помощь по-русски", MetricType::Gauge, {{{}, 1}}),
        Family("no_help", "", MetricType::Counter, {{{}, 7}}),
        Family("empty", "Без рядов", MetricType::Gauge, {}),
        Family("empty_counter_total", "", MetricType::Counter, {}),
        Family("escaped", "h", MetricType::Gauge,
               {{{{"l", "back\\slash"}}, 1},
                {{{"l", "quote\"d"}}, 2},
                {{{"l", "line\nend"}}, 3},
                {{{"l", "\\\"\n\\n"}}, 4},
                {{{"l", ""}}, 5},
                {{{"station", "east"}, {"host", "операторская \"А\""}}, 6}}),
        Family("integers_total", "h", MetricType::Counter,
               {{{}, 0},
                {{}, 1},
                {{}, 42},
                {{}, 1e6},
                {{}, 4294967295.0},
                {{}, 9007199254740992.0},        // 2^53
                {{}, 999999999999999.0},         // 15 digits
                {{}, 9999999999999998.0},        // 16 digits: still plain
                {{}, 1e16},                      // 17: %.16g's exponent form
                {{}, 123456789012345678.0},      // rounded to 16 digits
                {{}, 18446744073709551615.0}}),  // a uint64_t's largest
        Family("fractions", "h", MetricType::Gauge,
               {{{}, 0.1},
                {{}, 1.0 / 3},
                {{}, 2.5},
                {{}, 1766092345.123},  // a report time, in seconds
                {{}, 1e-5},
                {{}, 0.0001},
                {{}, 1.5e300},
                {{}, std::numeric_limits<double>::denorm_min()},
                {{}, std::numeric_limits<double>::max()}}),
        Family("negative", "h", MetricType::Gauge,
               {{{}, -1}, {{}, -2.5}, {{}, -0.0}, {{}, -2147483648.0}, {{}, -1e20}}),
        Family("special", "h", MetricType::Gauge, {{{}, std::nan("")}, {{}, kInf}, {{}, -kInf}}),
    };
    for (const MetricFamily& f : families) {
        const std::string expected = prometheus::TextSerializer().Serialize({f});
        EXPECT_EQ(Written(f), expected) << f.name;
        EXPECT_EQ(Written(f, 16), expected) << f.name << ": a buffer shorter than a line";
    }
}

// HELP texts are escaped as the format asks; prometheus-cpp writes them as
// they are, a line end breaking the text.
TEST(MetricsText, EscapesHelpAndStopsWhenTheSinkRefuses) {
    EXPECT_EQ(Written(Family("h", "a\\b\nc \"q\"", MetricType::Gauge, {})),
              "# HELP h a\\\\b\\nc \"q\"\n# TYPE h gauge\n");

    int calls = 0;
    MetricsText out(
        [&](std::string_view) {
            ++calls;
            return false;
        },
        64);
    for (int i = 0; i < 100; ++i)
        out.Sample("a_sample_longer_than_nothing", {{"station", "east"}}, i);
    EXPECT_FALSE(out.Ok());
    EXPECT_FALSE(out.Finish());
    EXPECT_EQ(calls, 1) << "nothing more after the first refusal";
}

// A copy of a station as the scrape takes it: "east" up with module 3's
// streams 1 and 2 reported in this login and stream 3 in the one before,
// module 6 aged into no data; "west" rejected, with an operator.
std::vector<StationRecords> Stations() {
    std::vector<StationRecords> out(2);
    StationRecords& east = out[0];
    east.name = "east";
    east.phase = StationRunner::Phase::Connected;
    east.host = "10.0.0.5";
    east.port = 10001;
    east.counts.connectAttempts = 3;
    east.counts.logins = 2;
    east.counts.pollsSent = 1234;
    east.counts.requestsSent = 98765;
    east.counts.recordsReceived = 4294967296ull;
    east.counts.recordsNotUnderstood = 17;
    east.queued = 5;
    east.cycleSeconds = 16;
    for (int number : {3, 6}) {
        StationRecords::Module m{CModuleStatus(number), {}, number == 3 ? 0 : 9};
        for (int stream = 1; stream <= 3; ++stream) {
            for (int i = 0; i < 20; ++i) {
                m.status.SetCounterValue(stream, i, i == 15 ? 2000000000 + stream : i * stream);
                m.status.SetCounterFlag(stream, i, (i + stream) % 7 == 0);
            }
            m.reports[static_cast<size_t>(stream - 1)] = {1766092345123 + stream,
                                                          stream < 3 ? 2u : 1u};
        }
        east.modules.push_back(m);
    }
    StationRecords& west = out[1];
    west.name = "west";
    west.phase = StationRunner::Phase::Rejected;
    west.host = "h\"q\\";
    west.port = 1;
    west.operatorName = "\xc8\xe2\xe0\xed";  // CP1251
    west.counts.connectAttempts = 1;
    west.modules.push_back({CModuleStatus(0), {}, 0});
    return out;
}

// The station families the old collector built as prometheus-cpp's
// objects, from the same records: those whose samples are unchanged.
std::vector<MetricFamily> OldFamilies(const std::vector<StationRecords>& stations) {
    using L = std::vector<ClientMetric::Label>;
    MetricFamily up{"kolt_station_up", "", MetricType::Gauge, {}};
    MetricFamily state{"kolt_station_link_state", "", MetricType::Gauge, {}};
    MetricFamily reconnects{"kolt_station_reconnects_total", "", MetricType::Counter, {}};
    MetricFamily logins{"kolt_station_logins_total", "", MetricType::Counter, {}};
    MetricFamily polls{"kolt_station_polls_sent_total", "", MetricType::Counter, {}};
    MetricFamily requests{"kolt_station_requests_sent_total", "", MetricType::Counter, {}};
    MetricFamily records{"kolt_station_records_received_total", "", MetricType::Counter, {}};
    MetricFamily notUnderstood{
        "kolt_station_records_not_understood_total", "", MetricType::Counter, {}};
    MetricFamily info{"kolt_station_info", "", MetricType::Gauge, {}};
    MetricFamily queue{"kolt_station_request_queue_length", "", MetricType::Gauge, {}};
    MetricFamily cycle{"kolt_station_request_cycle_seconds", "", MetricType::Gauge, {}};
    MetricFamily present{"kolt_module_present", "", MetricType::Gauge, {}};
    MetricFamily noData{"kolt_module_no_data", "", MetricType::Gauge, {}};
    MetricFamily lastReport{"kolt_stream_last_report_timestamp_seconds", "", MetricType::Gauge, {}};
    const auto add = [](MetricFamily& f, L labels, double value) {
        ClientMetric m;
        m.label = std::move(labels);
        (f.type == MetricType::Counter ? m.counter.value : m.gauge.value) = value;
        f.metric.push_back(std::move(m));
    };
    for (const StationRecords& s : stations) {
        const bool isUp = s.phase == StationRunner::Phase::Connected;
        add(up, {{"station", s.name}}, isUp ? 1 : 0);
        for (int p = 0; p < StationRunner::kPhases; ++p) {
            const auto each = static_cast<StationRunner::Phase>(p);
            add(state, {{"station", s.name}, {"state", StationRunner::PhaseName(each)}},
                each == s.phase ? 1 : 0);
        }
        const auto& c = s.counts;
        add(reconnects, {{"station", s.name}},
            static_cast<double>(c.connectAttempts > 0 ? c.connectAttempts - 1 : 0));
        add(logins, {{"station", s.name}}, static_cast<double>(c.logins));
        add(polls, {{"station", s.name}}, static_cast<double>(c.pollsSent));
        add(requests, {{"station", s.name}}, static_cast<double>(c.requestsSent));
        add(records, {{"station", s.name}}, static_cast<double>(c.recordsReceived));
        add(notUnderstood, {{"station", s.name}}, static_cast<double>(c.recordsNotUnderstood));
        add(info,
            {{"station", s.name},
             {"host", s.host},
             {"port", std::to_string(s.port)},
             {"operator", Cp1251ToUtf8(s.operatorName)}},
            1);
        add(queue, {{"station", s.name}}, static_cast<double>(s.queued));
        add(cycle, {{"station", s.name}}, s.cycleSeconds);
        for (const auto& module : s.modules) {
            const std::string m = std::to_string(module.status.moduleNumber);
            add(present, {{"station", s.name}, {"module", m}},
                isUp && module.age < StationConversation::kAbsentAge ? 1 : 0);
            add(noData, {{"station", s.name}, {"module", m}},
                module.status.HasNoLiveStream() ? 1 : 0);
            for (int i = 0; i < protocol::kStreamsPerModule; ++i) {
                const auto& report = module.reports[static_cast<size_t>(i)];
                if (report.login != 0)
                    add(lastReport,
                        {{"station", s.name}, {"module", m}, {"stream", std::to_string(i + 1)}},
                        static_cast<double>(report.atMs) / 1000.0);
            }
        }
    }
    return {up,   state, reconnects, logins,  polls,  requests,  records, notUnderstood,
            info, queue, cycle,      present, noData, lastReport};
}

// The lines of one family in an exposition, from its # HELP or # TYPE to
// the next family's.
std::string FamilyText(const std::string& text, const std::string& name) {
    std::string out;
    std::istringstream lines(text);
    bool in = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# ", 0) == 0) {
            const size_t at = line.find(' ', 2);
            in = line.compare(at + 1, name.size() + 1, name + " ") == 0;
        }
        if (in)
            out += line + "\n";
    }
    return out;
}

// The station families written from the copies, family by family, are what
// prometheus-cpp serialised from the old collector's objects; a disabled
// family is left out, its neighbours stay.
TEST(Exposition, StationFamiliesAsTheOldCollectorSerialisedThem) {
    const std::vector<StationRecords> stations = Stations();
    std::mutex lock;
    const std::vector<std::unique_ptr<StationRunner>> none;
    std::string text;
    MetricsText out([&](std::string_view part) {
        text += part;
        return true;
    });
    StationCollector(none, lock, {}, ProcessCollector("1", "r")).WriteStations(stations, out);
    ASSERT_TRUE(out.Finish());

    std::map<std::string_view, const char*> help;
    for (const StationFamily& f : StationFamilies())
        help[f.name] = f.help;
    for (MetricFamily f : OldFamilies(stations)) {
        ASSERT_EQ(help.count(f.name), 1u) << f.name;
        f.help = help[f.name];
        const std::string old = prometheus::TextSerializer().Serialize({f});
        EXPECT_EQ(FamilyText(text, f.name), old) << f.name;
    }
    EXPECT_NE(text.find("kolt_station_info{station=\"west\",host=\"h\\\"q\\\\\",port=\"1\","
                        "operator=\"Иван\"} 1\n"),
              std::string::npos)
        << text;

    std::string without;
    MetricsText second([&](std::string_view part) {
        without += part;
        return true;
    });
    StationCollector(none, lock, {{"kolt_station_logins_total"}}, ProcessCollector("1", "r"))
        .WriteStations(stations, second);
    ASSERT_TRUE(second.Finish());
    EXPECT_EQ(FamilyText(without, "kolt_station_logins_total"), "");
    EXPECT_EQ(FamilyText(without, "kolt_station_polls_sent_total"),
              FamilyText(text, "kolt_station_polls_sent_total"));
}

// The bytes a writer was given, each call kept apart.
struct Recorded {
    std::vector<std::string> writes;
    bool refuse = false;
    ResponseStream::Writer Writer() {
        return [this](const char* data, size_t size) {
            writes.emplace_back(data, size);
            return !refuse;
        };
    }
    std::string All() const {
        std::string all;
        for (const auto& w : writes)
            all += w;
        return all;
    }
};

// A chunked body's content; empty with ok false when the framing is wrong
// or the last chunk is missing.
std::string Unchunk(const std::string& body, bool& ok) {
    std::string out;
    size_t at = 0;
    ok = false;
    for (;;) {
        const size_t line = body.find("\r\n", at);
        if (line == std::string::npos)
            return {};
        const size_t size = std::stoul(body.substr(at, line - at), nullptr, 16);
        at = line + 2;
        if (size == 0) {
            ok = body.compare(at, std::string::npos, "\r\n") == 0;
            return out;
        }
        if (body.size() < at + size + 2 || body.compare(at + size, 2, "\r\n") != 0)
            return {};
        out += body.substr(at, size);
        at += size + 2;
    }
}

std::string Gunzip(const std::string& data, bool& ok) {
    z_stream z{};
    ok = inflateInit2(&z, 15 + 16) == Z_OK;
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    char buffer[16384];
    while (ok && result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    ok = ok && result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return out;
}

// A text like a scrape's: lines of repeated names with varying numbers.
std::string ScrapeLike(size_t bytes) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += "kolt_stream_alarm{station=\"s" + std::to_string(i % 97) +
                "\",module=\"3\",stream=\"" + std::to_string(i % 16) + "\"} " +
                std::to_string(i * 7919 % 1000) + "\n";
    text.resize(bytes);
    return text;
}

// Whatever the body, its pieces and the encoding: the client gets the text
// whole, each chunk whole in one write, gzip that inflates to the text.
TEST(ResponseStream, GzipAndChunksArriveWhole) {
    const struct {
        size_t bytes;
        size_t piece;
    } bodies[] = {{0, 1}, {1, 1}, {1000, 7}, {200000, 65536}, {300001, 300001}};
    for (const auto& b : bodies) {
        const std::string text = ScrapeLike(b.bytes);
        for (const bool gzip : {false, true}) {
            for (const bool chunked : {false, true}) {
                const std::string what =
                    std::to_string(b.bytes) + (gzip ? " gzip" : "") + (chunked ? " chunked" : "");
                Recorded sent;
                ResponseStream body(sent.Writer(), gzip, chunked, 4096);
                for (size_t at = 0; at < text.size(); at += b.piece)
                    ASSERT_TRUE(body.Write(std::string_view(text).substr(at, b.piece))) << what;
                ASSERT_TRUE(body.Finish()) << what;
                std::string content = sent.All();
                bool ok = true;
                if (chunked) {
                    for (size_t i = 0; i + 1 < sent.writes.size(); ++i) {
                        bool whole = false;
                        const std::string one = Unchunk(sent.writes[i] + "0\r\n\r\n", whole);
                        EXPECT_TRUE(whole && !one.empty()) << what << ": write " << i;
                        EXPECT_LE(one.size(), 4096u) << what;
                    }
                    content = Unchunk(content, ok);
                    ASSERT_TRUE(ok) << what << ": the last chunk ends the body";
                }
                EXPECT_EQ(body.BodyBytes(), content.size()) << what;
                if (gzip) {
                    content = Gunzip(content, ok);
                    ASSERT_TRUE(ok) << what;
                    if (b.bytes > 100000) {
                        EXPECT_LT(body.BodyBytes(), text.size() / 5) << what;
                    }
                }
                EXPECT_EQ(content, text) << what;
            }
        }
    }
}

TEST(ResponseStream, AClientGoneEndsTheBody) {
    for (const bool gzip : {false, true}) {
        Recorded sent;
        sent.refuse = true;
        ResponseStream body(sent.Writer(), gzip, true, 1024);
        const std::string text = ScrapeLike(1 << 20);
        bool ok = true;
        for (size_t at = 0; at < text.size() && ok; at += 4096)
            ok = body.Write(std::string_view(text).substr(at, 4096));
        EXPECT_FALSE(ok) << gzip;
        EXPECT_FALSE(body.Write("more")) << gzip;
        EXPECT_FALSE(body.Finish()) << gzip;
        EXPECT_EQ(sent.writes.size(), 1u) << gzip;
    }
}

TEST(ResponseStream, AcceptEncodingThatTakesGzip) {
    const struct {
        const char* header;
        bool gzip;
    } cases[] = {
        {nullptr, false},
        {"", false},
        {"gzip", true},
        {"GZip", true},
        {"x-gzip", true},
        {"deflate, gzip, br, zstd", true},  // curl --compressed
        {"gzip;q=0", false},
        {"gzip ; q=0.0, deflate", false},
        {"br;q=1, gzip;q=0.5", true},
        {"identity", false},
        {"gzipped", false},
        {"*", true},
        {"*;q=0", false},
        {"gzip;q=0, *", false},  // named: the star does not overrule it
        {"deflate;q=1, *;q=0.1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResponseStream::AcceptsGzip(c.header), c.gzip) << (c.header ? c.header : "none");
}

// The server runs in the user's locale: a Russian one writes "0,5", and the
// header's quality must still read as one half.
TEST(ResponseStream, AcceptEncodingQualityWhateverTheLocale) {
    TempDir dir;
    const QString locale = QString::fromStdString(dir.File("ru_RU.UTF-8"));
    if (QProcess::execute("localedef", {"-i", "ru_RU", "-f", "UTF-8", locale}) != 0)
        GTEST_SKIP() << "localedef and the ru_RU sources of the locales package";
    ScopedEnv locales("LOCPATH", dir.path);
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"), nullptr);
    EXPECT_TRUE(ResponseStream::AcceptsGzip("gzip;q=0.5"));
    EXPECT_TRUE(ResponseStream::AcceptsGzip("deflate;q=1, *;q=0.1"));
    EXPECT_FALSE(ResponseStream::AcceptsGzip("gzip;q=0.0"));
    std::setlocale(LC_NUMERIC, before.c_str());
}

std::string Head(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n\r\n") + 4);
}

std::string Body(const std::string& answer) {
    const size_t at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

// A collector watching a station that rejects its password, and one that
// is down, both with series that stay as they are.
class ExpositionOverHttp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(rejectingPort, 0u);
        ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
        exporter = std::make_unique<ToolProcess>(
            KOLT_EXPORTER_PATH,
            QStringList{"--station", QString("rejected=127.0.0.1:%1").arg(rejectingPort),
                        "--station", QString("down=127.0.0.1:%1").arg(bound.localPort()),
                        "--listen", "127.0.0.1:0"});
        port = exporter->WaitListening();
        ASSERT_NE(port, 0) << exporter->Stderr().toStdString();
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto text = HttpGet(port, "/probe?station=rejected");
                return text && text->find("state=\"rejected\"} 1") != std::string::npos;
            },
            15000));
    }
    ToolProcess rejecting{PONTIX_SIM_PATH, {"--listen", "127.0.0.1:0", "--reject-login"}};
    quint16 rejectingPort = rejecting.WaitListening();
    QTcpSocket bound;
    std::unique_ptr<ToolProcess> exporter;
    quint16 port = 0;
};

// /probe answers one station's series with its station label, and nothing
// of the others or of the collector; a missing name is 400, an unknown 404.
TEST_F(ExpositionOverHttp, ProbeAnswersOneStation) {
    const struct {
        const char* target;
        const char* status;
    } cases[] = {
        {"/probe?station=rejected", "200 OK"},      {"/probe?station=down", "200 OK"},
        {"/probe?module=1&station=down", "200 OK"}, {"/probe", "400 Bad Request"},
        {"/probe?station=", "400 Bad Request"},     {"/probe?stations=down", "400 Bad Request"},
        {"/probe?station=nobody", "404 Not Found"}, {"/probe?station=dow", "404 Not Found"},
        {"/probe/x?station=down", "404 Not Found"}, {"/probe?station=down%00x", "404 Not Found"},
        {"/probe?station=%64own", "200 OK"},
    };
    for (const auto& c : cases) {
        const std::string answer =
            Exchange(port, std::string("GET ") + c.target + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status + "\r\n", 0), 0u)
            << c.target << ": " << answer;
        const std::string head =
            Exchange(port, std::string("HEAD ") + c.target + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(head.rfind(std::string("HTTP/1.1 ") + c.status + "\r\n", 0), 0u) << c.target;
        EXPECT_EQ(Body(head), "") << c.target << ": a HEAD has no body";
        if (std::string(c.status) != "200 OK") {
            EXPECT_FALSE(Body(answer).empty()) << answer;
        }
    }

    const std::string probe = Body(Exchange(port, "GET /probe?station=down HTTP/1.0\r\n\r\n"));
    const std::string all = HttpGet(port, "/metrics").value_or("");
    int samples = 0;
    std::istringstream lines(probe);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        ++samples;
        EXPECT_NE(line.find("{station=\"down\""), std::string::npos) << line;
        EXPECT_NE(all.find(line.substr(0, line.rfind(' ') + 1)), std::string::npos)
            << line << ": a series of /metrics too";
    }
    EXPECT_GT(samples, 10);
    EXPECT_EQ(probe.find("kolt_exporter_"), std::string::npos);
    EXPECT_EQ(probe.find("process_"), std::string::npos);
    EXPECT_NE(all.find("station=\"rejected\""), std::string::npos);
}

// --probe-only: /metrics has the collector's own series and no station's,
// /probe answers as before. A reload applies it and the families left out
// as the config file now says.
TEST(ExpositionProbeOnly, MetricsWithoutTheStationsUntilAReload) {
    QTcpSocket bound;  // a station that is down
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    TempDir dir;
    const QString config = QString::fromStdString(dir.File("exporter.conf"));
    const auto write = [&](const char* more) {
        QFile f(config);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               f.write(QString("station down=127.0.0.1:%1\n%2")
                           .arg(bound.localPort())
                           .arg(more)
                           .toUtf8()) > 0;
    };
    ASSERT_TRUE(write("probe-only\n"));
    ToolProcess exporter(KOLT_EXPORTER_PATH, {"--config", config, "--listen", "127.0.0.1:0"});
    const quint16 port = exporter.WaitListening();
    ASSERT_NE(port, 0) << exporter.Stderr().toStdString();
    const auto get = [&](const char* path) { return HttpGet(port, path).value_or(""); };
    constexpr char kDown[] = "kolt_station_up{station=\"down\"} 0";

    const std::string own = get("/metrics");
    for (const char* family : {"kolt_exporter_build_info", "kolt_exporter_collect_duration_seconds",
                               "process_start_time_seconds", "exposer_scrapes_total"})
        EXPECT_NE(own.find(std::string("# TYPE ") + family + " "), std::string::npos) << family;
    EXPECT_EQ(own.find("kolt_station_"), std::string::npos) << own;
    EXPECT_EQ(own.find("station=\""), std::string::npos) << own;
    const std::string probe = get("/probe?station=down");
    EXPECT_NE(probe.find(kDown), std::string::npos) << probe;
    EXPECT_NE(probe.find("# TYPE kolt_station_link_state "), std::string::npos);

    ASSERT_TRUE(write("no-family kolt_station_link_state\n"));
    ::kill(static_cast<pid_t>(exporter.process.processId()), SIGHUP);
    EXPECT_TRUE(WaitFor([&] { return get("/metrics").find(kDown) != std::string::npos; }, 10000))
        << exporter.Stderr().toStdString();
    EXPECT_EQ(get("/metrics").find("kolt_station_link_state"), std::string::npos);
    const std::string after = get("/probe?station=down");
    EXPECT_NE(after.find(kDown), std::string::npos) << after;
    EXPECT_EQ(after.find("kolt_station_link_state"), std::string::npos) << after;
}

// The same text plain, gzip, chunked (HTTP/1.1) and up to the close
// (HTTP/1.0); a HEAD names the same headers and sends no body.
TEST_F(ExpositionOverHttp, GzipAndChunkedBodiesAreThePlainText) {
    for (const char* target : {"/probe?station=rejected", "/metrics"}) {
        const std::string plain =
            Exchange(port, std::string("GET ") + target + " HTTP/1.0\r\n\r\n");
        EXPECT_NE(Head(plain).find("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"),
                  std::string::npos)
            << plain;
        EXPECT_EQ(Head(plain).find("Transfer-Encoding"), std::string::npos) << Head(plain);
        EXPECT_EQ(Head(plain).find("Content-Encoding"), std::string::npos) << Head(plain);
        const struct {
            const char* version;
            const char* extra;
            bool gzip;
        } cases[] = {
            {"1.1", "", false},
            {"1.1", "Accept-Encoding: gzip\r\n", true},
            {"1.0", "Accept-Encoding: deflate, gzip\r\n", true},
            {"1.1", "Accept-Encoding: gzip;q=0\r\n", false},
        };
        for (const auto& c : cases) {
            const std::string what = std::string(target) + " HTTP/" + c.version + " " + c.extra;
            const std::string request = std::string(" ") + target + " HTTP/" + c.version +
                                        "\r\nHost: 127.0.0.1\r\n" + c.extra + "\r\n";
            const std::string answer = Exchange(port, "GET" + request);
            const std::string head = Exchange(port, "HEAD" + request);
            const bool chunked = std::string(c.version) == "1.1";
            const bool gzip = Head(answer).find("Content-Encoding: gzip\r\n") != std::string::npos;
            EXPECT_EQ(gzip, c.gzip) << what;
            EXPECT_EQ(Head(answer).find("Transfer-Encoding: chunked\r\n") != std::string::npos,
                      chunked)
                << what;
            EXPECT_EQ(Head(head), Head(answer)) << what;
            EXPECT_EQ(Body(head), "") << what;
            std::string body = Body(answer);
            bool ok = true;
            if (chunked) {
                body = Unchunk(body, ok);
                ASSERT_TRUE(ok) << what << ": " << Body(answer).substr(0, 200);
            }
            if (gzip) {
                body = Gunzip(body, ok);
                ASSERT_TRUE(ok) << what;
            }
            if (std::string(target) == "/metrics") {
                // The collector's own figures move between two scrapes.
                EXPECT_EQ(FamilyText(body, "kolt_station_link_state"),
                          FamilyText(Body(plain), "kolt_station_link_state"))
                    << what;
                EXPECT_EQ(body.substr(body.find("# HELP kolt_exporter_build_info")).substr(0, 100),
                          Body(plain)
                              .substr(Body(plain).find("# HELP kolt_exporter_build_info"))
                              .substr(0, 100))
                    << what;
            } else {
                EXPECT_EQ(body, Body(plain)) << what;
            }
        }
    }
}

// The scrape counts of the server: earlier answers and their bytes as sent.
TEST_F(ExpositionOverHttp, ScrapesAndTheirBytesAreCounted) {
    const auto counts = [&] {
        const auto s = Samples(HttpGet(port, "/metrics").value_or(""));
        return std::make_pair(s.at("exposer_scrapes_total"),
                              s.at("exposer_transferred_bytes_total"));
    };
    const auto [scrapes, bytes] = counts();
    const std::string probe = Body(Exchange(port, "GET /probe?station=down HTTP/1.0\r\n\r\n"));
    Exchange(port, "GET /probe?station=nobody HTTP/1.0\r\n\r\n");  // no scrape
    Exchange(port, "HEAD /metrics HTTP/1.0\r\n\r\n");              // neither
    const auto [after, afterBytes] = counts();
    EXPECT_EQ(after, scrapes + 2) << "the first count's scrape and the probe";
    EXPECT_GT(afterBytes, bytes + static_cast<double>(probe.size()));
}

// A client that goes after the first bytes of a big scrape ends its
// writing; the next scrape is served whole.
TEST(ExpositionBig, AClientGoneMidScrapeEndsItsWriting) {
    QTcpSocket bound;
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    TempDir dir;
    const QString config = QString::fromStdString(dir.File("stations.conf"));
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Long names make long lines: a big scrape of few stations.
        const QString name = "station_with_a_long_name_that_every_line_of_its_series_repeats_";
        for (int i = 0; i < 5000; ++i)
            f.write(QString("station %1%2=127.0.0.1:%3\n")
                        .arg(name)
                        .arg(i)
                        .arg(bound.localPort())
                        .toUtf8());
    }
    // Two log lines a station: to a file, which never fills as a pipe would.
    QProcess exporter;
    const QString log = QString::fromStdString(dir.File("exporter.log"));
    exporter.setStandardErrorFile(log);
    exporter.start(KOLT_EXPORTER_PATH, {"--config", config, "--listen", "127.0.0.1:0"});
    static const QRegularExpression listening("listening on [^\\s]*:(\\d+)");
    quint16 port = 0;
    WaitFor(
        [&] {
            QFile f(log);
            const auto m = f.open(QIODevice::ReadOnly) ? listening.match(f.readAll())
                                                       : QRegularExpressionMatch();
            port = m.hasMatch() ? static_cast<quint16>(m.captured(1).toUInt()) : 0;
            return port != 0;
        },
        10000);
    ASSERT_NE(port, 0);
    const auto whole = [&] {
        const std::string answer =
            Exchange(port, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        bool ok = false;
        const std::string text = Unchunk(Body(answer), ok);
        return ok ? text : std::string();
    };
    const std::string first = whole();
    ASSERT_GT(first.size(), 8u << 20) << "bigger than the sockets' buffers";
    const auto counts = [](const std::string& text) {
        const auto s = Samples(text);
        return std::make_pair(s.at("exposer_scrapes_total"),
                              s.at("exposer_transferred_bytes_total"));
    };
    const auto [scrapes, bytes] = counts(first);

    constexpr int kGone = 3;
    for (int i = 0; i < kGone; ++i) {
        QTcpSocket client;
        client.connectToHost("127.0.0.1", port);
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        ASSERT_TRUE(client.waitForReadyRead(10000));
        ASSERT_TRUE(client.read(100).startsWith("HTTP/1.1 200 OK"));
        // Closed with its data unread: the server's next write fails.
        const linger hard{1, 0};
        ::setsockopt(static_cast<int>(client.socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                     sizeof hard);
        client.abort();
    }
    // Served whole, once the gone clients' scrapes have ended; each whole
    // one about as long as the first.
    int whole_ones = 0;
    double gone = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string text = whole();
            if (text.empty())
                return false;
            ++whole_ones;
            const auto [c, b] = counts(text);
            gone = b - bytes - static_cast<double>(first.size()) * whole_ones;
            return c == scrapes + 1 + kGone + (whole_ones - 1);
        },
        20000));
    EXPECT_LT(gone, static_cast<double>(first.size()) * kGone / 2)
        << "the gone clients' scrapes stopped short: " << gone << " bytes of "
        << first.size() * kGone;
    EXPECT_EQ(exporter.state(), QProcess::Running);
    exporter.kill();
    exporter.waitForFinished(5000);
}

}  // namespace
}  // namespace kolt::test
