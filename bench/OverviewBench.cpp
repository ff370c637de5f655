// The overview of a 64-module station from a journal of 1 000 000 events:
// read and computed, and drawn as the window and the files draw it. The
// journal holds one run: the worst for the look back to its start.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <random>

#include "journal/JournalOverview.h"
#include "journal/JournalStore.h"
#include "journal/JournalTimeline.h"
#include "journal/ShiftReport.h"
#include "overview/OverviewPainter.h"
#include "overview/ShiftReportPdf.h"

namespace {

using namespace kolt;
using K = LineEventKind;

constexpr int64_t kEvents = 1000000;
constexpr int64_t kHourMs = 3600000;
constexpr int64_t kNow = 1797595650000;  // 2026-12-18 12:07:30 UTC
constexpr int kModules = 64;
constexpr int kStreams = 16;

// A journal of kEvents over the hours given, made once per file: bursts of
// alarms with their clears, error growth, a module now and then silent, the
// link lost twice a day, a quarter of the modules with their upper streams
// in alarm since the run began.
std::string Journal(int hours, bool kindIndex) {
    const auto path =
        std::filesystem::temp_directory_path() / ("kolt-overview-bench-" + std::to_string(hours) +
                                                  "h-" + std::to_string(kindIndex) + ".sqlite");
    if (std::filesystem::exists(path))
        return path.string();
    JournalStore store(path.string(), JournalLimits{kEvents * 2, 100000, 100000});
    if (store.Open() != JournalStore::Status::Ok)
        return {};
    std::mt19937 random(7);
    const int64_t begin = kNow - hours * kHourMs;
    const double step = static_cast<double>(hours * kHourMs) / kEvents;
    std::vector<LineEvent> batch;
    const auto add = [&](int64_t t, K kind, int module = -1, int stream = -1, int counter = -1) {
        LineEvent& e = batch.emplace_back();
        e.timeMs = t;
        e.station = "Дежурный";
        e.kind = kind;
        e.module = module;
        e.stream = stream;
        e.counter = counter;
        return &e;
    };
    add(begin, K::MonitorStarted);
    for (int m = 0; m < kModules; ++m) {
        add(begin + 1, K::ModuleAnnounced, m);
        if (m % 4 == 0) {
            for (int s = 9; s <= kStreams; ++s)
                add(begin + 2, K::AlarmRaised, m, s, 0);
        }
    }
    int64_t written = static_cast<int64_t>(batch.size());
    for (int64_t i = written; i < kEvents; ++i) {
        const int64_t t = begin + static_cast<int64_t>(static_cast<double>(i) * step);
        const int m = static_cast<int>(random() % kModules);
        const int s = 1 + static_cast<int>(random() % 8);
        const int roll = static_cast<int>(random() % 100);
        if (roll < 50) {
            add(t, K::CounterGrew, m, s, 5)->delta = 1 + random() % 50;
        } else if (roll < 75) {
            add(t, K::AlarmRaised, m, s, static_cast<int>(random() % 5));
        } else if (roll < 98) {
            add(t, K::AlarmCleared, m, s, static_cast<int>(random() % 5))->durationMs =
                random() % 60000;
        } else if (roll < 99) {
            add(t, random() % 2 ? K::ModuleSilent : K::ModuleAnswered, m);
        } else {
            add(t, random() % 2 ? K::LinkLost : K::LinkConnected);
        }
        if (batch.size() >= 20000) {
            store.Append(batch);
            batch.clear();
        }
    }
    store.Append(batch);
    if (!kindIndex) {
        // A journal of the version before the index by kind, read as it is.
        sqlite3* db = nullptr;
        sqlite3_open(path.string().c_str(), &db);
        sqlite3_exec(db, "DROP INDEX event_key", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    return path.string();
}

OverviewRequest Request(int hours) {
    OverviewRequest r;
    r.nowMs = kNow;
    r.hours = hours;
    r.station = "Дежурный";
    return r;
}

// Args: the map's hours, the hours the journal's events span, its index.
void BM_OverviewComputed(benchmark::State& state) {
    const std::string path = Journal(static_cast<int>(state.range(1)), state.range(2) != 0);
    JournalStore store(path);
    if (path.empty() || store.OpenForReading() != JournalStore::Status::Ok) {
        state.SkipWithError("no journal");
        return;
    }
    size_t rows = 0;
    for (auto _ : state) {
        JournalOverview map;
        if (!JournalOverview::Load(store, Request(static_cast<int>(state.range(0))), map))
            state.SkipWithError("read failed");
        rows = map.Rows().size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_OverviewComputed)
    ->ArgNames({"hours", "journal_hours", "kind_index"})
    ->Args({24, 500, 1})
    ->Args({24, 500, 0})
    ->Args({1, 500, 1})
    ->Args({168, 500, 1})
    ->Args({24, 48, 1})
    ->Args({168, 48, 1})
    ->Unit(benchmark::kMillisecond);

// The events only, as the file gives them for the map of the hours given.
void BM_OverviewRead(benchmark::State& state) {
    const std::string path = Journal(static_cast<int>(state.range(1)), true);
    JournalStore store(path);
    if (path.empty() || store.OpenForReading() != JournalStore::Status::Ok) {
        state.SkipWithError("no journal");
        return;
    }
    const OverviewRequest r = Request(static_cast<int>(state.range(0)));
    size_t events = 0;
    for (auto _ : state) {
        std::vector<LineEvent> out;
        JournalTimeline::Read(store, JournalOverview::SpanStart(r), r.nowMs, r.station, r.module,
                              out);
        events = out.size();
    }
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_OverviewRead)
    ->ArgNames({"hours", "journal_hours"})
    ->Args({24, 500})
    ->Args({1, 500})
    ->Args({168, 500})
    ->Args({24, 48})
    ->Unit(benchmark::kMillisecond);

// Read, computed and painted into an image as the window shows it.
void BM_OverviewDrawn(benchmark::State& state) {
    const std::string path = Journal(static_cast<int>(state.range(1)), true);
    JournalStore store(path);
    if (path.empty() || store.OpenForReading() != JournalStore::Status::Ok) {
        state.SkipWithError("no journal");
        return;
    }
    for (auto _ : state) {
        JournalOverview map;
        JournalOverview::Load(store, Request(static_cast<int>(state.range(0))), map);
        const OverviewPainter painter(map, OverviewPainter::PictureFont());
        QImage image(painter.Size(), QImage::Format_RGB32);
        QPainter p(&image);
        painter.Paint(p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_OverviewDrawn)
    ->ArgNames({"hours", "journal_hours"})
    ->Args({24, 500})
    ->Args({168, 500})
    ->Args({24, 48})
    ->Unit(benchmark::kMillisecond);

// A twelve-hour shift report as kolt-admin writes it: the report and the
// map read and computed, and the PDF drawn. Args: the hours the journal's
// events span (500: some 24 000 events in the shift, 48: 250 000), and
// whether the PDF is drawn.
void BM_ShiftReport(benchmark::State& state) {
    const std::string path = Journal(static_cast<int>(state.range(0)), true);
    JournalStore store(path);
    if (path.empty() || store.OpenForReading() != JournalStore::Status::Ok) {
        state.SkipWithError("no journal");
        return;
    }
    ShiftRequest request;
    request.fromMs = kNow - 12 * kHourMs;
    request.toMs = kNow;
    request.station = "Дежурный";
    size_t alarms = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        ShiftReport report;
        JournalOverview map;
        if (!ShiftReport::Load(store, request, report, map))
            state.SkipWithError("read failed");
        std::string pdf;
        if (state.range(1) != 0 && !ShiftReportPdf::Render(report, map, pdf))
            state.SkipWithError("not drawn");
        alarms = report.Alarms().size();
        bytes = pdf.size();
    }
    state.counters["alarms"] = static_cast<double>(alarms);
    state.counters["pdf_kb"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_ShiftReport)
    ->ArgNames({"journal_hours", "drawn"})
    ->Args({500, 1})
    ->Args({500, 0})
    ->Args({48, 1})
    ->Args({48, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
