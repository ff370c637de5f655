// Deriving line events from one 20-word reply, next to folding it; writing
// the events of one poll cycle of 64 modules x 16 streams to the journal.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "journal/JournalStore.h"
#include "link/StationCodec.h"
#include "link/StationReply.h"
#include "model/CEventDeriver.h"
#include "model/CModuleStatus.h"

namespace {

using namespace kolt;

// Replies of one stream taken in turn. Worst: every word changes its count
// and a third of them their flag. Usual: the traffic count grows, nothing
// else moves.
struct Replies {
    std::vector<uint8_t> records[2];
    explicit Replies(bool worst) {
        for (int r = 0; r < 2; ++r) {
            std::vector<uint32_t> words;
            for (int i = 0; i < protocol::kCountersPerStream; ++i) {
                const bool flag = worst && (i % 3 == 0) == (r == 0);
                const bool grows = worst || i == 15;
                words.push_back((flag ? 0x80000000u : 0) |
                                static_cast<uint32_t>(i * 1001 + (grows ? r : 0)));
            }
            records[r] = StationCodec::StreamStatusReply(true, 5, 3, words);
        }
    }
};

void BM_FoldOnly(benchmark::State& state) {
    const Replies replies(state.range(0) != 0);
    CModuleStatus module(5);
    int turn = 0;
    for (auto _ : state) {
        const auto& record = replies.records[turn ^= 1];
        auto reply = StationReply::Parse(record.data(), record.size());
        module.FoldReply(*reply);
        benchmark::DoNotOptimize(module.streams[3].counters[19].value);
    }
}
BENCHMARK(BM_FoldOnly)->ArgName("worst")->Arg(0)->Arg(1);

void BM_FoldAndDeriveEvents(benchmark::State& state) {
    const Replies replies(state.range(0) != 0);
    CModuleStatus module(5);
    CEventDeriver deriver("Дежурный", [] { return int64_t{1}; });
    std::vector<LineEvent> taken;
    int turn = 0;
    size_t events = 0;
    for (auto _ : state) {
        const auto& record = replies.records[turn ^= 1];
        auto reply = StationReply::Parse(record.data(), record.size());
        module.FoldReply(*reply);
        deriver.ModuleData(module, reply->Stream(), reply->WordCount());
        deriver.TakeInto(taken);
        events += taken.size();
    }
    state.counters["events/reply"] =
        benchmark::Counter(static_cast<double>(events) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FoldAndDeriveEvents)->ArgName("worst")->Arg(0)->Arg(1);

// One event per stream of a 64-module poll cycle, written as one batch.
void BM_JournalWriteBurst(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "kolt-journal-bench.sqlite";
    std::filesystem::remove(path);
    JournalStore store(path.string());
    if (store.Open() != JournalStore::Status::Ok) {
        state.SkipWithError("cannot open the journal");
        return;
    }
    std::vector<LineEvent> burst;
    for (int m = 0; m < 64; ++m) {
        for (int s = 1; s <= 16; ++s) {
            LineEvent e;
            e.timeMs = 1797585330250;
            e.station = "Дежурный";
            e.kind = LineEventKind::CounterGrew;
            e.module = m;
            e.stream = s;
            e.counter = 15;
            e.value = 1000;
            e.delta = 50;
            burst.push_back(e);
        }
    }
    for (auto _ : state) {
        if (!store.Append(burst))
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(burst.size()));
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + "-wal");
    std::filesystem::remove(path.string() + "-shm");
}
BENCHMARK(BM_JournalWriteBurst)->Unit(benchmark::kMillisecond);

}  // namespace
