#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "link/StationCodec.h"
#include "link/StationReply.h"
#include "model/CModuleStatus.h"
#include "model/JournalFormat.h"
#include "platform/TextCodec.h"
#include "support/Env.h"

namespace kolt::test {
namespace {

std::string Fixture(const char* name) {
    std::ifstream in(std::string(KOLT_SOURCE_DIR) + "/tests/fixtures/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Local time is UTC in these tests, whatever the machine's zone.
struct UtcZone {
    UtcZone() {
        SetEnv("TZ", "UTC0");
#ifdef _WIN32
        _tzset();
#else
        tzset();
#endif
    }
};

// 2026-12-18 09:15:30.250 UTC
constexpr int64_t kMorning = 1797585330250;

LineEvent Event(LineEventKind kind, int module, int stream, int counter, int64_t value,
                int64_t delta = 0, int64_t duration = 0) {
    LineEvent e;
    e.timeMs = kMorning;
    e.station = "Дежурный; смена \"А\"";
    e.kind = kind;
    e.module = module;
    e.stream = stream;
    e.counter = counter;
    e.value = value;
    e.delta = delta;
    e.durationMs = duration;
    return e;
}

std::vector<LineEvent> SampleEvents() {
    return {
        Event(LineEventKind::AlarmRaised, 3, 2, 4, 17),
        Event(LineEventKind::AlarmCleared, 3, 2, 4, 17, 0, 3723000),
        Event(LineEventKind::CounterGrew, 3, 1, 15, 1250, 50),
        Event(LineEventKind::CounterDropped, 3, 1, 9, 2, -5),
        Event(LineEventKind::ModuleSilent, 5, -1, -1, 0),
        Event(LineEventKind::LinkLost, -1, -1, -1, 0),
    };
}

TEST(JournalFormat, EventsCsvByteForByte) {
    UtcZone utc;
    EXPECT_EQ(JournalFormat::EventsCsv(SampleEvents()), Fixture("events.csv"));
}

TEST(JournalFormat, EventsAsJsonLines) {
    UtcZone utc;
    const std::string lines = JournalFormat::EventsJsonLines(SampleEvents());
    EXPECT_EQ(lines, Fixture("events.jsonl"));
}

TEST(JournalFormat, SnapshotCsvByteForByte) {
    CModuleStatus m3(3), m7(7);
    for (auto [module, stream, words] :
         {std::tuple{&m3, 0, std::vector<uint32_t>{1, 0x80000002u, 3}},
          std::tuple{&m3, 1, std::vector<uint32_t>{0, 0, 0, 0, 9}},
          std::tuple{&m7, 0, std::vector<uint32_t>{4}}}) {
        const auto bytes = StationCodec::StreamStatusReply(true, module->moduleNumber,
                                                           static_cast<uint8_t>(stream), words);
        module->FoldReply(*StationReply::Parse(bytes.data(), bytes.size()));
    }
    EXPECT_EQ(JournalFormat::SnapshotCsv({&m3, &m7}), Fixture("snapshot.csv"));
    CModuleStatus silent(9);
    const std::string empty = JournalFormat::SnapshotCsv({&silent});
    EXPECT_EQ(empty.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(empty.find("\r\nM.9;RR err1 - несовпадение длинн\r\n"), std::string::npos)
        << "a module without data keeps its rows, with no stream columns";
}

TEST(JournalFormat, TimesAndDurations) {
    UtcZone utc;
    EXPECT_EQ(JournalFormat::LocalTime(kMorning), "2026-12-18 09:15:30");
    EXPECT_EQ(JournalFormat::UtcTime(kMorning), "2026-12-18T09:15:30.250Z");
    EXPECT_EQ(JournalFormat::Duration(0), "0:00:00");
    EXPECT_EQ(JournalFormat::Duration(3723999), "1:02:03");
    EXPECT_EQ(JournalFormat::Duration(-5), "0:00:00");
    EXPECT_EQ(TextCodec::JsonString("a\"\\\n\x01"), "\"a\\\"\\\\\\n\\u0001\"");
}

}  // namespace
}  // namespace kolt::test
