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
#include "support/ExpositionBodies.h"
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
    // The sink's true tells the writer to go on. The text is complete only after Finish, which
    // hands over what is still in the buffer.
    MetricsText out(
        [&](std::string_view part) {
            text += part;
            return true;
        },
        bufferSize);
    out.Family(f.name, f.help, f.type == MetricType::Counter ? "counter" : "gauge");
    for (const ClientMetric& m : f.metric) {
        // A ClientMetric has a member for each metric type; the family's type says which one holds
        // the number.
        const double value = f.type == MetricType::Counter ? m.counter.value : m.gauge.value;
        // The labels go in as a braced list, whose length is fixed where it is written, hence a
        // case for each count. The last case passes two labels, so the families given here may
        // have no more than that.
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
    // EXPECT and not ASSERT, which returns without a value and so works only in void functions.
    EXPECT_TRUE(out.Finish());
    return text;
}

MetricFamily Family(const std::string& name, const std::string& help, MetricType type,
                    std::vector<std::pair<std::vector<ClientMetric::Label>, double>> samples) {
    // The samples are taken by value, so their labels can be moved into the metrics below. An
    // empty list gives a family with a header and no samples.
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
    // The numbers sit on both sides of where %.16g changes form: 9999999999999998 keeps its 16
    // digits, while 1e16 has 17 and becomes 1e+16. On the small side 0.0001 stays as it is and
    // 1e-5 becomes 1e-05. 123456789012345678 is rounded to 1.234567890123457e+17.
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
        // Each family is serialised alone, so a difference is reported under its own name.
        const std::string expected = prometheus::TextSerializer().Serialize({f});
        EXPECT_EQ(Written(f), expected) << f.name;
        // With 16 bytes even a HELP line has to go out in several parts, and the joined text must
        // still be the same.
        EXPECT_EQ(Written(f, 16), expected) << f.name << ": a buffer shorter than a line";
    }
}

// HELP texts are escaped as the format asks; prometheus-cpp writes them as
// they are, a line end breaking the text.
TEST(MetricsText, EscapesHelpAndStopsWhenTheSinkRefuses) {
    // The backslash is doubled and the line end becomes a backslash and an n, but the quotes stay,
    // since a HELP text is not itself quoted. The TYPE line is written even without samples.
    EXPECT_EQ(Written(Family("h", "a\\b\nc \"q\"", MetricType::Gauge, {})),
              "# HELP h a\\\\b\\nc \"q\"\n# TYPE h gauge\n");

    int calls = 0;
    MetricsText out(
        [&](std::string_view) {
            ++calls;
            return false;
        },
        64);
    // Each line is at least 47 bytes, so the 64-byte buffer fills at the second one. A writer that
    // forgot the refusal would call the sink dozens of times over the hundred lines.
    for (int i = 0; i < 100; ++i)
        out.Sample("a_sample_longer_than_nothing", {{"station", "east"}}, i);
    EXPECT_FALSE(out.Ok());
    // The refusal sticks: Finish reports it and does not offer the remaining text to the sink
    // again.
    EXPECT_FALSE(out.Finish());
    EXPECT_EQ(calls, 1) << "nothing more after the first refusal";
}

// A copy of a station as the scrape takes it: "east" up with module 3's
// streams 1 and 2 reported in this login and stream 3 in the one before,
// module 6 aged into no data; "west" rejected, with an operator.
std::vector<StationRecords> Stations() {
    // Both elements exist from the start, so the references to them stay valid while they are
    // filled.
    std::vector<StationRecords> out(2);
    StationRecords& east = out[0];
    east.name = "east";
    east.phase = StationRunner::Phase::Connected;
    east.host = "10.0.0.5";
    east.port = 10001;
    // Three attempts give two reconnects, as the first connection is not one.
    east.counts.connectAttempts = 3;
    // The current login is the second, so a report marked 2 belongs to it and one marked 1 to the
    // login before.
    east.counts.logins = 2;
    east.counts.pollsSent = 1234;
    east.counts.requestsSent = 98765;
    // 2^32, one more than 32 bits can hold, so a counter narrowed on its way to the text would
    // come out as 0.
    east.counts.recordsReceived = 4294967296ull;
    east.counts.recordsNotUnderstood = 17;
    east.queued = 5;
    east.cycleSeconds = 16;
    for (int number : {3, 6}) {
        StationRecords::Module m{CModuleStatus(number), {}, number == 3 ? 0 : 9};
        for (int stream = 1; stream <= 3; ++stream) {
            for (int i = 0; i < 20; ++i) {
                // The value depends on both the counter and the stream, so mixed-up indices show:
                // counter 4 is 8 in stream 2 and 12 in stream 3. Counter 15 is a ten-digit number,
                // still within a 32-bit int.
                m.status.SetCounterValue(stream, i, i == 15 ? 2000000000 + stream : i * stream);
                // Sets different counters in each stream: 6 and 13 in stream 1, but 5, 12 and 19
                // in stream 2.
                m.status.SetCounterFlag(stream, i, (i + stream) % 7 == 0);
            }
            // Streams are numbered from 1 and the reports from 0. The time is in milliseconds and
            // differs by one from stream to stream.
            m.reports[static_cast<size_t>(stream - 1)] = {1766092345123 + stream,
                                                          stream < 3 ? 2u : 1u};
        }
        east.modules.push_back(m);
    }
    StationRecords& west = out[1];
    west.name = "west";
    west.phase = StationRunner::Phase::Rejected;
    // A quote and a backslash, both of which must be escaped in a label value.
    west.host = "h\"q\\";
    west.port = 1;
    west.operatorName = "\xc8\xe2\xe0\xed";  // CP1251
    west.counts.connectAttempts = 1;
    // Its reports are left empty, with login 0, so this module gets no last-report samples.
    west.modules.push_back({CModuleStatus(0), {}, 0});
    return out;
}

// The station families the old collector built as prometheus-cpp's
// objects, from the same records: those whose samples are unchanged.
std::vector<MetricFamily> OldFamilies(const std::vector<StationRecords>& stations) {
    using L = std::vector<ClientMetric::Label>;
    // The help texts are left empty here and filled in by the test from the collector's own table.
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
        // Each phase gets a sample, and only the current one is 1.
        for (int p = 0; p < StationRunner::kPhases; ++p) {
            const auto each = static_cast<StationRunner::Phase>(p);
            add(state, {{"station", s.name}, {"state", StationRunner::PhaseName(each)}},
                each == s.phase ? 1 : 0);
        }
        const auto& c = s.counts;
        // The check for zero keeps a station that was never tried at 0 instead of one below it.
        add(reconnects, {{"station", s.name}},
            static_cast<double>(c.connectAttempts > 0 ? c.connectAttempts - 1 : 0));
        add(logins, {{"station", s.name}}, static_cast<double>(c.logins));
        add(polls, {{"station", s.name}}, static_cast<double>(c.pollsSent));
        add(requests, {{"station", s.name}}, static_cast<double>(c.requestsSent));
        add(records, {{"station", s.name}}, static_cast<double>(c.recordsReceived));
        add(notUnderstood, {{"station", s.name}}, static_cast<double>(c.recordsNotUnderstood));
        // Label values must be UTF-8, while the record holds the operator's name as CP1251 bytes.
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
            // Needs the connection as well as a recent report: the module of "west" has age 0 and
            // still counts as absent, because its station is not connected.
            add(present, {{"station", s.name}, {"module", m}},
                isUp && module.age < StationConversation::kAbsentAge ? 1 : 0);
            add(noData, {{"station", s.name}, {"module", m}},
                module.status.HasNoLiveStream() ? 1 : 0);
            for (int i = 0; i < protocol::kStreamsPerModule; ++i) {
                const auto& report = module.reports[static_cast<size_t>(i)];
                // Login 0 marks a stream that never reported. It gets no sample, since a time of 0
                // would read as a report in 1970.
                if (report.login != 0)
                    add(lastReport,
                        {{"station", s.name}, {"module", m}, {"stream", std::to_string(i + 1)}},
                        static_cast<double>(report.atMs) / 1000.0);
            }
        }
    }
    // The order does not matter, as the test looks each family up by its name.
    return {up,   state, reconnects, logins,  polls,  requests,  records, notUnderstood,
            info, queue, cycle,      present, noData, lastReport};
}

// The station families written from the copies, family by family, are what
// prometheus-cpp serialised from the old collector's objects; a disabled
// family is left out, its neighbours stay.
TEST(Exposition, StationFamiliesAsTheOldCollectorSerialisedThem) {
    const std::vector<StationRecords> stations = Stations();
    std::mutex lock;
    // No runners are needed: WriteStations gets its records as an argument.
    const std::vector<std::unique_ptr<StationRunner>> none;
    std::string text;
    MetricsText out([&](std::string_view part) {
        text += part;
        return true;
    });
    StationCollector(none, lock, {}, ProcessCollector("1", "r")).WriteStations(stations, out);
    ASSERT_TRUE(out.Finish());

    // The help comes from the table the collector writes from, so the comparison below is about
    // types, labels and values and not about the wording.
    std::map<std::string_view, const char*> help;
    for (const StationFamily& f : StationFamilies())
        help[f.name] = f.help;
    for (MetricFamily f : OldFamilies(stations)) {
        // Must stop the test here: for an unknown name the next line would insert a null pointer
        // and assign it to a string.
        ASSERT_EQ(help.count(f.name), 1u) << f.name;
        f.help = help[f.name];
        const std::string old = prometheus::TextSerializer().Serialize({f});
        EXPECT_EQ(FamilyText(text, f.name), old) << f.name;
    }
    // A line spelled out in full, which does not depend on the serializer: the host's quote and
    // backslash are escaped and the operator's name has become UTF-8.
    EXPECT_NE(text.find("kolt_station_info{station=\"west\",host=\"h\\\"q\\\\\",port=\"1\","
                        "operator=\"Иван\"} 1\n"),
              std::string::npos)
        << text;

    std::string without;
    MetricsText second([&](std::string_view part) {
        without += part;
        return true;
    });
    // The third argument names the families to leave out; the first collector got an empty one.
    StationCollector(none, lock, {{"kolt_station_logins_total"}}, ProcessCollector("1", "r"))
        .WriteStations(stations, second);
    ASSERT_TRUE(second.Finish());
    // Empty means that the HELP and TYPE lines are gone too, not just the samples.
    EXPECT_EQ(FamilyText(without, "kolt_station_logins_total"), "");
    EXPECT_EQ(FamilyText(without, "kolt_station_polls_sent_total"),
              FamilyText(text, "kolt_station_polls_sent_total"));
}

// The bytes a writer was given, each call kept apart.
struct Recorded {
    std::vector<std::string> writes;
    // A refused write is still recorded, so a test can count how often the stream tried.
    bool refuse = false;
    ResponseStream::Writer Writer() {
        // Holds a pointer to this object, which therefore must outlive the stream and stay where
        // it is.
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

// A text like a scrape's: lines of repeated names with varying numbers.
std::string ScrapeLike(size_t bytes) {
    // The same size gives the same text each time. The last number jumps from line to line, 0,
    // 919, 838 and so on, so the text compresses well without being mere repetition. The product
    // stays within an int for texts of up to at least 10 MB, and the largest here is 1 MiB.
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += "kolt_stream_alarm{station=\"s" + std::to_string(i % 97) +
                "\",module=\"3\",stream=\"" + std::to_string(i % 16) + "\"} " +
                std::to_string(i * 7919 % 1000) + "\n";
    // The cut may fall inside a line, but the size is exact, which the bodies of 0 and 1 bytes
    // rely on.
    text.resize(bytes);
    return text;
}

// Whatever the body, its pieces and the encoding: the client gets the text
// whole, each chunk whole in one write, gzip that inflates to the text.
TEST(ResponseStream, GzipAndChunksArriveWhole) {
    // An empty body, a single byte, many pieces far below the 4096-byte chunk, pieces well above
    // it, and everything in one piece.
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
                // For the empty body Write is not called at all, and Finish alone must produce a
                // valid ending. At the end of the text substr shortens the last piece by itself.
                for (size_t at = 0; at < text.size(); at += b.piece)
                    ASSERT_TRUE(body.Write(std::string_view(text).substr(at, b.piece))) << what;
                ASSERT_TRUE(body.Finish()) << what;
                std::string content = sent.All();
                bool ok = true;
                if (chunked) {
                    // Each write but the last, given an end chunk, must decode by itself, which
                    // fails if a chunk is split between two writes. The last one is left out
                    // because it carries the real end. Written as i + 1 so that an empty list does
                    // not wrap around.
                    for (size_t i = 0; i + 1 < sent.writes.size(); ++i) {
                        bool whole = false;
                        const std::string one = Unchunk(sent.writes[i] + "0\r\n\r\n", whole);
                        EXPECT_TRUE(whole && !one.empty()) << what << ": write " << i;
                        // The limit is on the chunk's data, without its size line and line ends.
                        EXPECT_LE(one.size(), 4096u) << what;
                    }
                    content = Unchunk(content, ok);
                    ASSERT_TRUE(ok) << what << ": the last chunk ends the body";
                }
                // At this point the chunks are off and the gzip is still on, so BodyBytes counts
                // the compressed bytes without the chunk framing.
                EXPECT_EQ(body.BodyBytes(), content.size()) << what;
                if (gzip) {
                    content = Gunzip(content, ok);
                    ASSERT_TRUE(ok) << what;
                    // Tiny bodies can grow under gzip, because of its header and trailer, so only
                    // the big ones are held to a ratio: 200000 bytes must shrink below 40000.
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
        // The loop goes on until a Write fails and does not expect the first one to: with gzip,
        // several pieces may be taken in before there is enough output to send.
        for (size_t at = 0; at < text.size() && ok; at += 4096)
            ok = body.Write(std::string_view(text).substr(at, 4096));
        EXPECT_FALSE(ok) << gzip;
        EXPECT_FALSE(body.Write("more")) << gzip;
        EXPECT_FALSE(body.Finish()) << gzip;
        // The later Write and Finish fail without trying the connection again.
        EXPECT_EQ(sent.writes.size(), 1u) << gzip;
    }
}

TEST(ResponseStream, AcceptEncodingThatTakesGzip) {
    // nullptr is a request without the header. Names are compared whole and in either case, so
    // "GZip" counts and "gzipped" does not, and spaces around the semicolon are allowed. A bare
    // name or star has quality 1, and zero is a refusal however it is written.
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

}  // namespace
}  // namespace kolt::test
