// One UpdateCells of a module with 16 live streams: every cell changed, and
// nothing changed; and a paint of the whole grid, its values fitting their
// cells or, seven digits in narrow columns, drawn smaller.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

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

// A grid 600 px wide (stream columns of some 30 px); arg 0: values of three
// digits, which fit; 1: of seven, drawn smaller.
void BM_PaintGrid(benchmark::State& state) {
    Grid g;
    g.grid.resize(600, 600);
    g.Fill(state.range(0) == 1 ? 1865073 : 1);
    g.grid.UpdateCells();
    QImage image(g.grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        g.grid.viewport()->render(&image);
    state.SetItemsProcessed(state.iterations() * 320);
}
BENCHMARK(BM_PaintGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
