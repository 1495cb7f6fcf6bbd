// The sampler's tick: the 5-second path without an append, and the minute path with append,
// trim, redraw and save. Allocations per tick are reported as a counter.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "monitor/Main.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Counting replacements of the global allocation functions; they pair malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    // Counted before the allocation is tried, so a failed one counts too. The default array form
    // calls this one and is counted with it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may answer a size of 0 with null, which would be taken for exhausted memory here;
    // asking for 1 byte avoids that.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace pelmor {
namespace {

// The same answer to every query, so later ticks find the icon state unchanged and skip the icon
// and indicator calls.
struct Power : PowerSource {
    SystemPowerStatus query() override { return {true, 0, 63}; }
};
struct MinuteClock : Clock {
    int minute = 0;
    int minuteOfHour() override { return minute; }
};
struct MemoryStore : FileStore {
    std::string content;
    ReadResult read(const std::string&) override { return {Status::Ok, content, {}}; }
    std::string replace(const std::string&, std::string_view bytes) override {
        content.assign(bytes);
        return {};
    }
};
struct Window : MainWindowOps {
    void setHint(std::string_view) override {}
    void setIndicatorColor(TColor) override {}
    void setStripColor(CaptionColor) override {}
    void showGraph(const Canvas& surface) override { benchmark::DoNotOptimize(&surface); }
    void setTopmost(bool) override {}
    void moveTo(WindowPosition) override {}
    std::optional<WindowPosition> position() const override { return WindowPosition{100, 5}; }
    // Being visible, the window lets keepWindowReachable return at once, without counting ticks.
    bool isVisible() const override { return true; }
    void setVisible(bool) override {}
    bool isMinimized() const override { return false; }
    void restoreMinimized() override {}
    void bringProgramToFront() override {}
    void hideTaskbarButton() override {}
    void forceForeground() override {}
    void close() override {}
    void showModal(TfrmAbout&) override {}
    void startTimerBase(int) override {}
};
struct Tray : TrayIconOps {
    void setHint(std::string_view) override {}
    void setIconIndex(int) override {}
    bool isVisible() const override { return true; }
    void setVisible(bool) override {}
};

// The order of the members matters: frm comes last because its constructor already loads the
// settings and calls the window.
struct Fixture {
    Power power;
    MinuteClock clock;
    MemoryStore store;
    Window window;
    Tray tray;
    SettingsFile settings{"pelm.ini", store, [](std::string_view) {}};
    TfrmMain frm{MainServices{power, clock, settings, window, tray, StartScreens{{1920, 1080}, {{0, 0, 1920, 1080}}, {104, 32}}}};
    // Takes the first sample at minute 0, so LastMinute is 0 before any loop starts.
    Fixture() { frm.FormCreate(); }
};

void TickWithoutAppend(benchmark::State& state) {
    Fixture f;
    // Read after the fixture is built, which leaves its allocations and the first sample out of
    // the count.
    const long before = allocations.load();
    for (auto _ : state) {
        // The clock stays at minute 0, equal to LastMinute, so the tick returns before the append,
        // redraw and save.
        f.frm.TimerBaseTimer();
    }
    state.counters["allocs/tick"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(TickWithoutAppend);

void TickWithAppendTrimRedrawSave(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // Each step differs from LastMinute, even at the wrap from 59 to 0, so no tick takes the
        // early return.
        f.clock.minute = (f.clock.minute + 1) % 60;
        f.frm.TimerBaseTimer();
    }
}
BENCHMARK(TickWithAppendTrimRedrawSave);

}  // namespace
}  // namespace pelmor
