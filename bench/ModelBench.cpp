// Folding one 20-word command-55 reply into a module record.
#include <benchmark/benchmark.h>

#include "link/StationReply.h"
#include "model/CModuleStatus.h"

namespace {

void BM_FoldReply(benchmark::State& state) {
    std::vector<uint8_t> record{0xFF, 0, 5, 0, 55, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 3, 20};
    for (int i = 0; i < 20; ++i) {
        const uint32_t w = (i % 3 == 0 ? 0x80000000u : 0) | static_cast<uint32_t>(i * 1001);
        for (int b = 0; b < 4; ++b)
            record.push_back(static_cast<uint8_t>(w >> (8 * b)));
    }
    kolt::CModuleStatus module(5);
    for (auto _ : state) {
        auto reply = kolt::StationReply::Parse(record.data(), record.size());
        module.FoldReply(*reply);
        benchmark::DoNotOptimize(module.streams[3].counters[19].value);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FoldReply);

}  // namespace
