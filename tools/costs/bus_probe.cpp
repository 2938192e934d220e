// bus-probe WORK: runs one piece of work through the bus layer against whatever adapter
// library the search finds (the do-nothing one, for callgrind), then prints the number of
// library calls the work made. Callgrind collects inside measured_<WORK> only
// (--toggle-collect), so the open and the dynamic loader stay out of the count.
//   clock_test  the clock test after the open (drivers and bus layer)
//   primitives  the bus primitives alone, in a loop
#include <cstdio>
#include <cstring>

#include "adapter_library.h"
#include "i2c_bus.h"
#include "jobs.h"

extern "C" {

__attribute__((noinline)) int measured_clock_test() {
    return clock_test_after_open(nullptr) < 0 ? 1 : 0;
}

__attribute__((noinline)) int measured_primitives() {
    for (int i = 0; i < 100; ++i) {
        i2c_start();
        i2c_write_byte(0xA0 + i);
        i2c_read_ack();
        i2c_read_bit();
        i2c_read_byte();
        i2c_send_ack(i & 1);
        i2c_write_pins(PIN_SDA_OUT);
        i2c_read_sda();
        i2c_stop();
    }
    return 0;
}
}

int main(int argc, char** argv) {
    int (*work)() = nullptr;
    if (argc == 2 && std::strcmp(argv[1], "clock_test") == 0) work = measured_clock_test;
    if (argc == 2 && std::strcmp(argv[1], "primitives") == 0) work = measured_primitives;
    if (work == nullptr) {
        std::fprintf(stderr, "usage: bus-probe clock_test|primitives\n");
        return 2;
    }
    if (i2c_open() != 0) {
        std::fprintf(stderr, "bus-probe: i2c_open failed\n");
        return 1;
    }
    // The library i2c_open loaded: loading it again gives the same one.
    auto calls = reinterpret_cast<long (*)()>(
        adapter_library_symbol(adapter_library_load(), "null_adapter_calls"));
    if (calls == nullptr) {
        std::fprintf(stderr, "bus-probe: the adapter library is not the do-nothing one\n");
        return 1;
    }
    const long before = calls();
    if (work() != 0) {
        std::fprintf(stderr, "bus-probe: the work failed\n");
        return 1;
    }
    std::printf("%ld\n", calls() - before);
    return 0;
}
