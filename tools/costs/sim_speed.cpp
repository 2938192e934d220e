// sim-speed: how fast the simulated adapter runs against the time it simulates.
//
// First, in one run, the whole clock test with one time line (open, start, set, one read,
// 240 RAM writes and 240 RAM reads): the wall time it takes against the simulated time it
// produces. Then Google Benchmark measures the pin states the simulator applies per second,
// on an idle bus and in clock reads. Records, traces and the log stay off, as in a user's run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "call_cost.h"
#include "clock.h"
#include "i2c_bus.h"
#include "i2csim.h"
#include "jobs.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "sim-speed: %s\n", what);
    std::exit(1);
}

// The pin states one run of `work` writes, counted from the call records of one run.
template <typename Work>
std::uint64_t pin_states_of(Work work) {
    i2csim::record(true);
    work();
    const std::uint64_t states = tally(i2csim::calls()).pin_states;
    i2csim::record(false);
    return states;
}

// Benchmarks `work`, reporting pin states per second of wall time and how many seconds of
// simulated time pass per second of wall time.
template <typename Work>
void run_pin_states(benchmark::State& state, Work work) {
    const std::uint64_t states = pin_states_of(work);
    const std::uint64_t sim_start = i2csim::now_ns();
    for (auto _ : state) work();
    const double sim_seconds = static_cast<double>(i2csim::now_ns() - sim_start) / 1e9;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["pin_states"] =
        benchmark::Counter(iterations * static_cast<double>(states), benchmark::Counter::kIsRate);
    state.counters["simulated_s"] = benchmark::Counter(sim_seconds, benchmark::Counter::kIsRate);
}

// One byte's 24 pin states with no START before them: the devices ignore them.
void BM_WriteByteIdleBus(benchmark::State& state) {
    run_pin_states(state, [] { i2c_write_byte(0x55); });
}
BENCHMARK(BM_WriteByteIdleBus)->UseRealTime();

// A whole time read: the clock chip answers, the bus decoder follows every state.
void BM_ClockReadTime(benchmark::State& state) {
    run_pin_states(state, [] {
        int w = 0, h = 0, m = 0, s = 0;
        if (clock_read_time(0, &w, &h, &m, &s) != 0) fail("clock_read_time failed");
    });
}
BENCHMARK(BM_ClockReadTime)->UseRealTime();

// The clock test, timed once from the open to the last RAM read.
void measure_clock_test() {
    const auto start = std::chrono::steady_clock::now();
    if (i2c_open() != 0) fail("i2c_open failed");
    if (clock_test_after_open(nullptr) != 0) fail("the clock test failed");
    const auto wall = std::chrono::steady_clock::now() - start;
    const double wall_s = std::chrono::duration<double>(wall).count();
    const double sim_s = static_cast<double>(i2csim::now_ns()) / 1e9;
    std::printf(
        "Clock test with one time line (open, start, set, one read, 480 RAM operations):\n"
        "  simulated %.3f s in %.2f ms of wall time: the simulator runs %.0f times faster\n"
        "  than the time it simulates (goal: at least 100)\n\n",
        sim_s, wall_s * 1e3, sim_s / wall_s);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    clear_simulator_settings();
    setenv("I2CSIM_DEVICES", "pcf8583@0xA0", 1);
    measure_clock_test();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
