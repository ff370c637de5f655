// One update of the standing-alarm list's window with every counter of 64
// modules in alarm (20 480 rows shown): a reply clears or raises again the
// 20 alarms of one stream and the window follows; with 1, it also paints
// what shows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTableView>
#include <memory>
#include <vector>

#include "link/StationCodec.h"
#include "link/StationReply.h"
#include "model/CEventDeriver.h"
#include "model/CModuleStatus.h"
#include "model/StandingAlarms.h"
#include "monitor/StandingAlarmsDlg.h"

namespace {

using namespace kolt;

constexpr int kModules = 64;
// Streams are numbered through all modules: 64 × 16 = 1024.
constexpr int kStreams = kModules * protocol::kStreamsPerModule;
constexpr uint32_t kFlag = 0x80000000u;

struct Station {
    int64_t now = 1'000'000;
    std::vector<std::unique_ptr<CModuleStatus>> modules;
    CEventDeriver deriver{"duty", [this] { return now; }};
    StandingAlarms alarms{"duty"};
    std::vector<LineEvent> events;

    // Raises every counter before the dialog exists, so the untimed set-up ends with a full list.
    Station() {
        for (int m = 0; m < kModules; ++m)
            modules.push_back(std::make_unique<CModuleStatus>(m));
        for (int s = 0; s < kStreams; ++s)
            Report(s, true);
    }
    // Takes the running stream number and splits it: stream 35 is module 35 / 16 = 2 and stream 35
    // % 16 = 3 within it.
    void Report(int stream, bool flags) {
        const int module = stream / protocol::kStreamsPerModule;
        std::vector<uint32_t> words(protocol::kCountersPerStream, flags ? kFlag | 7 : 7);
        const auto bytes = StationCodec::StreamStatusReply(
            true, static_cast<uint8_t>(module),
            static_cast<uint8_t>(stream % protocol::kStreamsPerModule), words);
        const auto reply = StationReply::Parse(bytes.data(), bytes.size());
        CModuleStatus& m = *modules[static_cast<size_t>(module)];
        // The deriver is handed the module and not the words, so the fold has to precede it.
        m.FoldReply(*reply);
        deriver.ModuleData(m, reply->Stream(), reply->WordCount());
        // Starts the batch empty, so Apply gets nothing left over from the previous reply.
        events.clear();
        deriver.TakeInto(events);
        alarms.Apply(events);
        alarms.StreamReported(m, reply->Stream(), reply->WordCount(), now);
    }
};

void BM_StandingListAfterAReply(benchmark::State& state) {
    Station s;
    // The clock lambda refers to s, which is declared before the dialog and therefore destroyed
    // after it.
    StandingAlarmsDlg dlg(
        s.alarms, [&s] { return s.now; }, {}, {}, {}, nullptr);
    dlg.resize(900, 600);
    dlg.show();
    auto* table = dlg.findChild<QTableView*>(QString::number(StandingAlarmsDlg::kTableId));
    // 1024 streams × 20 counters, plus one row more for the flood alarm, makes 20 481.
    if (!table || table->model()->rowCount() != kStreams * protocol::kCountersPerStream + 1) {
        state.SkipWithError("not every counter listed");
        // Leaves at once, because the code below uses table, which may be null here.
        return;
    }
    // Made once, outside the timed loop, so allocating the image is not measured.
    QImage image(table->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        s.now += 500;
        // A full pass of 1024 steps clears the streams and the next pass raises them: step 1029 is
        // stream 5, raised.
        s.Report(step % kStreams, step / kStreams % 2 == 1);
        // Called after every reply, so the dialog's own update is part of the measured time.
        dlg.Refresh();
        if (state.range(0) == 1)
            table->viewport()->render(&image);
        ++step;
    }
    state.counters["rows"] = table->model()->rowCount();
}
// Argument 0 times the update alone and 1 adds painting the viewport, so the difference between
// the two results is roughly the cost of painting.
BENCHMARK(BM_StandingListAfterAReply)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
