/*
 * Runs the real kolt-admin program on journals written for each test and checks what "journal
 * export" prints. Events go in through JournalStore, or by plain SQL where its types would not
 * allow the value, and come back as CSV or JSON Lines through the helper Export or a QProcess of
 * the test's own. The output is held against fixture files, against JournalFormat applied in
 * memory, and against strict UTF-8 and JSON readers. Time zone matters to the comparisons, so the
 * child and, where needed, the test process are set to UTC.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <sqlite3.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcess>
#include <QStringDecoder>
#include <algorithm>
#include <ctime>
#include <random>

#include "journal/JournalStore.h"
#include "model/JournalFormat.h"
#include "support/AdminStore.h"

namespace kolt::test {
namespace {

// 2026-12-18 09:15:30.250 UTC
constexpr int64_t kMorning = 1797585330250;

// kolt-admin journal export with these options in UTC, its data (heap and
// private mappings, not its libraries' code) limited to limitBytes when
// given: the exit code and the output.
int Export(const AdminStore& store, const QStringList& options, QByteArray& out,
           rlim_t limitBytes = 0) {
    QProcess admin;
    QProcessEnvironment env = store.Environment();
    // The expected texts are in UTC, so the child must not take over the time zone of the machine.
    env.insert("TZ", "UTC0");
    admin.setProcessEnvironment(env);
    if (limitBytes != 0) {
        // Runs in the child after the fork and before the program is loaded, so the limit binds
        // kolt-admin and leaves the test process alone.
        admin.setChildProcessModifier([limitBytes] {
            const rlimit limit{limitBytes, limitBytes};
            ::setrlimit(RLIMIT_DATA, &limit);
        });
    }
    admin.start(KOLT_ADMIN_PATH, QStringList{"journal", "export"} + options);
    // Gives the child an end of file on its standard input, so it cannot wait for more.
    admin.closeWriteChannel();
    out.clear();
    // Takes the output while the child runs, as an export may be tens of megabytes. The loop ends
    // when the child has finished or nothing arrives for 30 seconds.
    while (admin.state() != QProcess::NotRunning && admin.waitForReadyRead(30000))
        out += admin.readAllStandardOutput();
    admin.waitForFinished(30000);
    // What arrived between the last read and the end is still in the buffer; without this the tail
    // of the export could be lost.
    out += admin.readAllStandardOutput();
    // A child ended by a signal has no exit code of use, so it gives -1, which no test here
    // expects.
    return admin.exitStatus() == QProcess::NormalExit ? admin.exitCode() : -1;
}

// The events of the format's fixtures, written in the journal as they are:
// the export gives those files byte for byte.
TEST(AdminJournalExport, GivesTheFormatsFixturesByteForByte) {
    // Every event has the same time and station, whose semicolon and quotes make the formats quote
    // or escape it. A part that does not apply is passed as -1, as for the lost link, which has no
    // module, stream or counter. The duration 3723000 ms is 1 h 2 min 3 s.
    const auto event = [](LineEventKind kind, int module, int stream, int counter, int64_t value,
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
    };
    AdminStore store;
    {
        // Lives in a block of its own, so the store is gone before kolt-admin opens the same file.
        JournalStore journal(store.journal.toStdString());
        ASSERT_EQ(journal.Open(), JournalStore::Status::Ok);
        ASSERT_TRUE(journal.Append({
            event(LineEventKind::AlarmRaised, 3, 2, 4, 17),
            event(LineEventKind::AlarmCleared, 3, 2, 4, 17, 0, 3723000),
            event(LineEventKind::CounterGrew, 3, 1, 13, 1250, 50),
            event(LineEventKind::CounterDropped, 3, 1, 9, 2, -5),
            event(LineEventKind::ModuleSilent, 5, -1, -1, 0),
            event(LineEventKind::LinkLost, -1, -1, -1, 0),
        }));
    }
    for (const char* format : {"csv", "jsonl"}) {
        QFile fixture(QString(KOLT_SOURCE_DIR) + "/tests/fixtures/events." + format);
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        QByteArray out;
        EXPECT_EQ(Export(store, {"--format", format}, out), 0);
        EXPECT_EQ(out, fixture.readAll()) << format;
    }
}

// A journal written out of time order, with events of the same moment:
// the export row by row is what the whole journal in memory gave, for
// every filter and both formats.
TEST(AdminJournalExport, RowByRowIsTheWholeJournalsExport) {
    AdminStore store;
    JournalStore journal(store.journal.toStdString());
    ASSERT_EQ(journal.Open(), JournalStore::Status::Ok);
    // A fixed seed gives the same events in each run. The raw numbers are reduced with % because
    // the standard fixes the output of mt19937 but not that of its distributions.
    std::mt19937 random(7);
    std::vector<LineEvent> events(3000);
    for (size_t i = 0; i < events.size(); ++i) {
        LineEvent& e = events[i];
        // 3000 events share 600 possible moments, one second apart, so many must fall on the same
        // time and the order among equals is tested too.
        e.timeMs = kMorning + static_cast<int64_t>(random() % 600) * 1000;
        e.station = i % 3 == 0 ? "Дежурный" : "east";
        e.kind = static_cast<LineEventKind>(random() % 4);  // raised .. dropped
        e.module = static_cast<int>(random() % 4);
        e.stream = 1 + static_cast<int>(random() % 16);
        e.counter = static_cast<int>(random() % 20);
        e.value = static_cast<int64_t>(random() % 1000);
        e.delta = static_cast<int64_t>(random() % 50);
        e.durationMs = static_cast<int64_t>(random() % 100000);
    }
    ASSERT_TRUE(journal.Append(events));
    const char* tz = std::getenv("TZ");
    // Copied, because the pointer from getenv may no longer hold the old value after setenv. Later
    // tz only tells whether the variable was set at all.
    const std::string savedTz = tz ? tz : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // Each row gives a filter twice, as options for the program and as fields for the query. For
    // --since: 09:15:30.250 plus 270000 ms is 09:20:00.250, and taking off 250 gives 09:20:00.000.
    const struct {
        QStringList options;
        int64_t fromMs;
        int module;
    } cases[] = {
        {{}, std::numeric_limits<int64_t>::min(), -1},
        {{"--module", "2"}, std::numeric_limits<int64_t>::min(), 2},
        {{"--since", "2026-12-18T09:20:00Z"}, kMorning + 270000 - 250, -1},
        {{"--since", "2026-12-18T09:20:00Z", "--module", "0"}, kMorning + 270000 - 250, 0},
    };
    for (const auto& c : cases) {
        JournalQuery query;
        // Lifts the limit on the number of rows, so that the query gives the whole journal.
        query.limit = std::numeric_limits<size_t>::max();
        query.fromMs = c.fromMs;
        query.module = c.module;
        std::vector<LineEvent> whole = journal.Read(query);
        // The export runs in the opposite order to Read, among events of equal time as well.
        std::reverse(whole.begin(), whole.end());
        // Two nearly empty results would agree too easily. The narrowest filter keeps 330 of the
        // 600 moments and one module of four, so about 412 of the 3000 events.
        ASSERT_GT(whole.size(), 100u) << c.options.join(' ').toStdString();
        for (const bool json : {false, true}) {
            QByteArray out;
            EXPECT_EQ(
                Export(store, c.options + QStringList{"--format", json ? "jsonl" : "csv"}, out), 0);
            // Formats the rows in this process, which is why TZ was changed here as well as in the
            // child.
            const std::string expected =
                json ? JournalFormat::EventsJsonLines(whole) : JournalFormat::EventsCsv(whole);
            EXPECT_EQ(out.toStdString(), expected) << c.options.join(' ').toStdString() << json;
        }
    }
    if (tz)
        ::setenv("TZ", savedTz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// The export holds no more than a few rows: in an address space far
// smaller than its output it runs through.
TEST(AdminJournalExport, RunsInMemoryFarSmallerThanItsOutput) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own memory is no measure of the program's";
#endif
    AdminStore store;
    constexpr size_t kEvents = 300000;
    {
        JournalStore journal(store.journal.toStdString());
        ASSERT_EQ(journal.Open(), JournalStore::Status::Ok);
        constexpr size_t kBatch = 50000;  // fewer than wait in memory at most
        for (size_t from = 0; from < kEvents; from += kBatch) {
            std::vector<LineEvent> events(kBatch);
            for (size_t j = 0; j < kBatch; ++j) {
                const size_t i = from + j;
                // Events are 50 ms apart, so no two share a time and the 300000 of them span 4 h
                // 10 min.
                events[j].timeMs = kMorning + static_cast<int64_t>(i) * 50;
                events[j].station = "station-" + std::to_string(i % 100);
                events[j].kind = LineEventKind::CounterGrew;
                events[j].module = static_cast<int>(i % 8);
                events[j].stream = 1 + static_cast<int>(i % 16);
                events[j].counter = static_cast<int>(i % 20);
                events[j].value = static_cast<int64_t>(i);
                events[j].delta = 1;
            }
            ASSERT_TRUE(journal.Append(events));
        }
    }
    // A few MB for the rows, the rest the program's own: the rows held whole
    // would be more than the output.
    constexpr rlim_t kLimit = 32 << 20;
    for (const char* format : {"csv", "jsonl"}) {
        QByteArray out;
        EXPECT_EQ(Export(store, {"--format", format}, out, kLimit), 0) << format;
        // CSV has a heading line, so 300001 line ends against 300000 for JSON Lines. A row cut off
        // or dropped under the limit would show here.
        EXPECT_EQ(static_cast<size_t>(out.count('\n')), kEvents + (format[0] == 'c' ? 1 : 0))
            << format;
        // Keeps the test meaningful: 32 MB over 300000 rows is about 112 bytes a row, so a format
        // with shorter rows would need more events.
        EXPECT_GT(static_cast<rlim_t>(out.size()), kLimit) << "an output larger than the limit";
    }
}

// A hostile file: names that are no UTF-8, numbers out of their range or
// no numbers. Every line a strict reader takes; the rows no event holds are
// skipped, and the exit code and a message say so.
TEST(AdminJournalExport, AHostileJournalGivesLinesAStrictReaderTakes) {
    AdminStore store;
    {
        // Opening the store creates the table that the plain SQL below fills.
        JournalStore journal(store.journal.toStdString());
        ASSERT_EQ(journal.Open(), JournalStore::Status::Ok);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.journal.toUtf8().constData(), &db), SQLITE_OK);
    // Seven rows, of which three can be exported: the two with odd names and the last. The other
    // four have a module below the range of int, a stream above it, a word as value and a fraction
    // as value. Cut to 32 bits, the stream 4294967297 would pass for 1, so it has to be refused,
    // not narrowed.
    const char* rows =
        "INSERT INTO event(time_ms, station, kind, module, stream, counter, value, delta,"
        " duration_ms) VALUES"
        "(1797585330250, CAST(X'FF41C0AFEDA080F4908080' AS TEXT), 'grew', 3, 1, 13, 5, 1, 0),"
        "(1797585330251, CAST(X'41004200E282' AS TEXT), 'grew', 3, 1, 13, 6, 1, 0),"
        "(1797585330252, 'south', 'grew', -2147483649, 1, 13, 7, 1, 0),"
        "(1797585330253, 'south', 'grew', 3, 4294967297, 13, 8, 1, 0),"
        "(1797585330254, 'south', 'grew', 3, 1, 13, 'many', 1, 0),"
        "(1797585330255, 'south', 'grew', 3, 1, 13, 9.5, 1, 0),"
        "(1797585330256, 'south', 'grew', 3, 1, 13, 10, 1, 0);";
    ASSERT_EQ(sqlite3_exec(db, rows, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    for (const char* format : {"jsonl", "csv"}) {
        SCOPED_TRACE(format);
        QByteArray out;
        // Started directly and not through Export, since the error stream is checked here too and
        // Export does not hand it back.
        QProcess admin;
        admin.setProcessEnvironment(store.Environment());
        admin.start(KOLT_ADMIN_PATH, {"journal", "export", "--format", format});
        ASSERT_TRUE(admin.waitForFinished(20000));
        out = admin.readAllStandardOutput();
        const QByteArray err = admin.readAllStandardError();
        EXPECT_EQ(admin.exitCode(), 1) << "the skipped rows are no whole export";
        EXPECT_TRUE(err.contains("4 rows")) << err.toStdString();
        QStringDecoder utf8(QStringDecoder::Utf8);
        // QStringDecoder decodes when its result becomes a QString, so this line must come before
        // hasError, even though the text itself is not used again.
        const QString text = utf8(out);
        EXPECT_FALSE(utf8.hasError()) << "valid UTF-8 throughout";
        if (format == std::string("jsonl")) {
            // The last line end is trimmed first; otherwise split would add an empty fourth line.
            const QList<QByteArray> lines = out.trimmed().split('\n');
            ASSERT_EQ(lines.size(), 3);
            for (const QByteArray& line : lines) {
                QJsonParseError error{};
                const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
                EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            }
            // The first name has eleven bytes: one bad byte, the A, and nine more bad ones, each
            // replaced singly. Replacing a whole sequence at once would give fewer marks.
            const QString bad(QChar(0xFFFD));
            EXPECT_EQ(QJsonDocument::fromJson(lines[0])["station"].toString(),
                      bad + "A" + bad.repeated(9))
                << "each byte of an ill-formed sequence one replacement";
            EXPECT_EQ(QJsonDocument::fromJson(lines[1])["station"].toString(),
                      "A" + bad + "B" + bad + bad.repeated(2))
                << "a NUL, a control byte, replaced too";
            EXPECT_EQ(QJsonDocument::fromJson(lines[2])["value"].toInt(), 10);
        }
    }
}

// A station named to drive the terminal that shows the export: no control
// byte reaches it in either format, the name's tab and line end reach a
// spreadsheet as they are.
TEST(AdminJournalExport, AStationNamedWithControlsReachesNoTerminal) {
    AdminStore store;
    LineEvent e;
    e.timeMs = kMorning;
    // Four bytes here must be replaced: the two escapes, the bell and the final 0x7f. The tab and
    // the line end stay, as the expected text below shows.
    e.station = "\x1b]0;owned\x07\x1b[2J\tnorth\r\nend\x7f";
    e.kind = LineEventKind::CounterGrew;
    e.module = 3;
    e.stream = 1;
    e.counter = 13;
    e.value = 5;
    e.delta = 1;
    {
        JournalStore journal(store.journal.toStdString());
        ASSERT_EQ(journal.Open(), JournalStore::Status::Ok);
        ASSERT_TRUE(journal.Append({e}));
    }
    const QString bad(QChar(0xFFFD));
    const QString shown = bad + "]0;owned" + bad + bad + "[2J\tnorth\r\nend" + bad;
    for (const char* format : {"jsonl", "csv"}) {
        SCOPED_TRACE(format);
        QByteArray out;
        ASSERT_EQ(Export(store, {"--format", format}, out), 0);
        const bool csv = format == std::string("csv");
        for (const char b : out) {
            // char may be signed, and then the bytes of Cyrillic letters or of the replacement
            // mark would be negative and count as below 0x20.
            const auto byte = static_cast<unsigned char>(b);
            // JSON Lines may hold only the line end that closes a line, as tab and carriage return
            // inside a string have to be escaped. CSV may also hold these two as they are.
            EXPECT_FALSE(
                (byte < 0x20 && byte != '\n' && !(csv && (byte == '\t' || byte == '\r'))) ||
                byte == 0x7f)
                << "byte " << int(byte) << " in " << out.toStdString();
        }
        if (csv) {
            // The name contains a line end, so it must stand in quotes to remain one field; the
            // module and stream follow it.
            EXPECT_TRUE(QString::fromUtf8(out).contains("\"" + shown + "\";M.3;1;"))
                << out.toStdString();
        } else {
            // One event makes one line, so the whole output parses as a single document, and
            // parsing turns the escaped tab and line end back into the characters of the name.
            EXPECT_EQ(QJsonDocument::fromJson(out)["station"].toString(), shown);
        }
    }
}

}  // namespace
}  // namespace kolt::test
