#include "clock_test.h"

#include "clock.h"

namespace {

constexpr int kSelector = 0;
constexpr int kFirstRamAddress = 0x10;
constexpr int kLastRamAddress = 0xFF;

}  // namespace

int clock_test_run(const ClockTestView& view) {
    const int started = clock_start(kSelector);
    view.started(started);
    const int set = clock_set_time(kSelector, 3, 13, 59, 30);
    view.time_set(set);

    for (;;) {
        int weekday = 0, hours = 0, minutes = 0, seconds = 0;
        if (clock_read_time(kSelector, &weekday, &hours, &minutes, &seconds) != 0) {
            view.failed(ClockTestStep::ReadTime);
            return -1;
        }
        if (view.time_read(weekday, hours, minutes, seconds) == 0) break;
    }

    view.writing_ram();
    for (int a = kFirstRamAddress; a <= kLastRamAddress; ++a) {
        if (clock_write_ram(kSelector, a, clock_test_pattern(a)) != 0) {
            view.failed(ClockTestStep::WriteRam);
            return -1;
        }
        view.ram_written(a, clock_test_pattern(a));
    }

    view.reading_ram();
    int wrong = 0;
    for (int a = kFirstRamAddress; a <= kLastRamAddress; ++a) {
        int value = 0;
        if (clock_read_ram(kSelector, a, &value) != 0) {
            view.failed(ClockTestStep::ReadRam);
            return -1;
        }
        view.ram_read(a, value);
        if (value != clock_test_pattern(a)) ++wrong;
    }
    return started != 0 || set != 0 ? -1 : wrong;
}
