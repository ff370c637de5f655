// Folding one 20-word command-55 reply into a module record.
#include <benchmark/benchmark.h>

#include "link/StationCodec.h"
#include "link/StationReply.h"
#include "model/CModuleStatus.h"

namespace {

void BM_FoldReply(benchmark::State& state) {
    std::vector<uint32_t> words;
    // Words 0, 3, 6 and so on carry the top bit: word 3 is 0x80000000 | 3003, word 4 is plain
    // 4004.
    for (int i = 0; i < kolt::protocol::kCountersPerStream; ++i)
        words.push_back((i % 3 == 0 ? 0x80000000u : 0) | static_cast<uint32_t>(i * 1001));
    const std::vector<uint8_t> record = kolt::StationCodec::StreamStatusReply(true, 5, 3, words);
    kolt::CModuleStatus module(5);
    for (auto _ : state) {
        // Parsing is timed together with the fold. The record is the same each time, so later
        // folds bring no new values.
        auto reply = kolt::StationReply::Parse(record.data(), record.size());
        module.FoldReply(*reply);
        benchmark::DoNotOptimize(module.streams[3].counters[19].value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FoldReply);

}  // namespace
