// Cost of a full graph redraw, of the world-to-pixel mapping, and of clipping far-out lines.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "monitor/canvas.h"
#include "monitor/graph.h"
#include "monitor/history_log.h"

namespace pelmor {
namespace {

constexpr ViewRect kView{0, 0, kGraphWidth, kGraphHeight};

// The longest history the sampler keeps, falling with a climb in the middle.
LogBuffer fullHistory() {
    LogBuffer data{};
    for (std::int32_t i = 0; i < 179; ++i) {
        data[static_cast<std::size_t>(i)] = i < 90 ? 100 - i / 2 : 55 + (i - 90) % 40 - i / 6;
    }
    return data;
}

void BM_DrawGraphFullHistory(benchmark::State& state) {
    const LogBuffer data = fullHistory();
    Canvas canvas(kGraphWidth, kGraphHeight);
    for (auto _ : state) {
        DrawGraph(canvas, kGraphWorld, kView, data, 179);
        benchmark::DoNotOptimize(canvas.pixels().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawGraphFullHistory);

void BM_WorldToPixel(benchmark::State& state) {
    double x = 0.0;
    for (auto _ : state) {
        PixelPoint p = worldToPixel(kGraphWorld, kView, x, 50.0);
        benchmark::DoNotOptimize(p);
        x = x < 180.0 ? x + 1.0 : 0.0;
    }
}
BENCHMARK(BM_WorldToPixel);

// A line whose ends lie millions of pixels away costs no more than one across the surface.
void BM_LineFarOutside(benchmark::State& state) {
    Canvas canvas(kGraphWidth, kGraphHeight);
    const int reach = static_cast<int>(state.range(0));
    for (auto _ : state) {
        canvas.moveTo(-reach, -reach / 3);
        canvas.lineTo(reach, reach / 3 + 16);
        benchmark::DoNotOptimize(canvas.pixels().data());
    }
}
BENCHMARK(BM_LineFarOutside)->Arg(100)->Arg(1'000'000)->Arg(1'000'000'000);

}  // namespace
}  // namespace pelmor
