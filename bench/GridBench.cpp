// One UpdateCells of a module with 16 live streams: every cell changed, and
// nothing changed.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "controls/ExListCtrl.h"
#include "model/AlarmLegend.h"

namespace {

struct Grid {
    kolt::ExListCtrl grid;
    kolt::CModuleStatus module{1};
    Grid() {
        QStringList captions;
        for (int i = 0; i < 20; ++i)
            captions << QString::fromUtf8(kolt::AlarmLegend::Caption(i));
        grid.InsertCaptionColumn(captions);
        grid.resize(1000, 600);
        Fill(1);
        grid.ShowModule(&module);
    }
    void Fill(int32_t base) {
        for (int s = 1; s <= 16; ++s) {
            for (int i = 0; i < 20; ++i)
                module.SetCounterValue(s, i, base + s * 100 + i);
        }
    }
};

void BM_UpdateCellsAllChanged(benchmark::State& state) {
    Grid g;
    int32_t base = 1;
    for (auto _ : state) {
        state.PauseTiming();
        g.Fill(++base);
        state.ResumeTiming();
        g.grid.UpdateCells();
    }
    state.SetItemsProcessed(state.iterations() * 320);
}
BENCHMARK(BM_UpdateCellsAllChanged)->Unit(benchmark::kMicrosecond);

void BM_UpdateCellsUnchanged(benchmark::State& state) {
    Grid g;
    for (auto _ : state)
        g.grid.UpdateCells();
    state.SetItemsProcessed(state.iterations() * 320);
}
BENCHMARK(BM_UpdateCellsUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
