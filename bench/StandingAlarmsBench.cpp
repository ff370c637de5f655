// The standing list and the tabs' marks after a reply, with every counter of
// 64 modules in alarm: 20 480 alarms.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "link/StationCodec.h"
#include "link/StationReply.h"
#include "model/CEventDeriver.h"
#include "model/CModuleStatus.h"
#include "model/StandingAlarms.h"

namespace {

using namespace kolt;

// Station::Report casts module numbers to uint8_t for the wire, so a larger count must stay at or
// below 256.
constexpr int kModules = 64;
// Bit 31 of a counter word. A flagged counter is sent as kFlag | 7 = 0x80000007 and an unflagged
// one as 7, so the low bits stay the same and the flag alone makes the difference.
constexpr uint32_t kFlag = 0x80000000u;

struct Station {
    int64_t now = 1'000'000;
    std::vector<std::unique_ptr<CModuleStatus>> modules;
    // The lambda holds this, so a Station has to stay at the address where it was built.
    CEventDeriver deriver{"duty", [this] { return now; }};
    StandingAlarms alarms{"duty"};
    std::vector<LineEvent> events;

    // Sends one stream through the whole path: words are encoded to a reply, parsed back, folded
    // into the module, turned into events and applied to the alarms.
    void Report(int module, int stream, bool flags) {
        std::vector<uint32_t> words(protocol::kCountersPerStream, flags ? kFlag | 7 : 7);
        const auto bytes = StationCodec::StreamStatusReply(true, static_cast<uint8_t>(module),
                                                           static_cast<uint8_t>(stream), words);
        const auto reply = StationReply::Parse(bytes.data(), bytes.size());
        CModuleStatus& m = *modules[static_cast<size_t>(module)];
        // The fold comes first because ModuleData and StreamReported receive the module and a word
        // count, not the words themselves.
        m.FoldReply(*reply);
        deriver.ModuleData(m, reply->Stream(), reply->WordCount());
        deriver.TakeInto(events);
        alarms.Apply(events);
        alarms.StreamReported(m, reply->Stream(), reply->WordCount(), now);
    }
};

void BM_StandingAlarmsAfterAReply(benchmark::State& state) {
    Station s;
    // Modules are pushed in number order, since Report uses the module number as the index.
    for (int m = 0; m < kModules; ++m)
        s.modules.push_back(std::make_unique<CModuleStatus>(m));
    for (int m = 0; m < kModules; ++m) {
        for (int stream = 0; stream < protocol::kStreamsPerModule; ++stream)
            s.Report(m, stream, true);
    }
    // Every counter's alarm, and the flood they make.
    if (s.alarms.Standing() !=
            kModules * protocol::kStreamsPerModule * protocol::kCountersPerStream + 1 ||
        !s.alarms.Find(AlarmKey::Flood()))
        state.SkipWithError("not every counter in alarm");
    // Each reply clears or raises again the 20 alarms of one stream: they
    // latch, then stand unacknowledged again, and move in the order.
    int step = 0;
    // With 64 × 16 = 1024 streams, steps 0 to 1023 clear one stream after another and steps 1024
    // to 2047 raise them again. Step 1041 gives stream 17 with raise true, which is module 1,
    // stream 1.
    for (auto _ : state) {
        const int stream = step % (kModules * protocol::kStreamsPerModule);
        const bool raise = step / (kModules * protocol::kStreamsPerModule) % 2 == 1;
        // The clock moves before the report, so two replies do not share a time.
        s.now += 500;
        s.Report(stream / protocol::kStreamsPerModule, stream % protocol::kStreamsPerModule, raise);
        const auto& rows = s.alarms.Rows();
        int marked = 0;
        for (int m = 0; m < kModules; ++m)
            marked += s.alarms.ModuleMark(m) == StandingAlarms::Mark::Unacknowledged ? 1 : 0;
        // The rows and the count are otherwise unused; these calls keep the compiler from dropping
        // the work that produces them.
        benchmark::DoNotOptimize(rows.data());
        benchmark::DoNotOptimize(marked);
        ++step;
    }
    state.counters["alarms"] = s.alarms.Standing();
}
BENCHMARK(BM_StandingAlarmsAfterAReply)->Unit(benchmark::kMillisecond);

}  // namespace
