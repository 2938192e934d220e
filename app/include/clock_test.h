// The clock test: starts the clock/calendar chip at selector 0, loads a fixed time, reads the
// running time until told to stop, then writes a pattern into the chip's free RAM (word
// addresses 0x10 to 0xFF) and reads it back. The console program shows every step as it
// goes; the cost tools run the same sequence to measure it. Run it after i2c_open returned 0.
#pragma once

// The operations whose failure ends the test.
enum class ClockTestStep { ReadTime, WriteRam, ReadRam };

// What the test tells its caller, each right after the driver operation it follows, so that a
// caller can also account for that operation there. None may be null.
struct ClockTestView {
    // After clock_start and after clock_set_time, with their statuses: the test goes on
    // whatever they return.
    void (*started)(int status);
    void (*time_set)(int status);
    // After each time read that succeeded, with the time read: nonzero to read the time
    // again, 0 to go on to the RAM.
    int (*time_read)(int weekday, int hours, int minutes, int seconds);
    // Before the first RAM write, and before the first RAM read.
    void (*writing_ram)();
    void (*reading_ram)();
    // After each RAM write and each RAM read that succeeded, with the word address and the
    // byte written or read.
    void (*ram_written)(int address, int value);
    void (*ram_read)(int address, int value);
    // After the operation that failed; the test ends there.
    void (*failed)(ClockTestStep step);
};

// The byte the test writes at a RAM word address.
constexpr int clock_test_pattern(int address) {
    return 255 - address;
}

// Runs the test, telling `view` about every step. Returns -1 when an operation failed (a
// failed start or time set does not end the test, but counts), otherwise how many RAM bytes
// read back differed from the pattern written.
int clock_test_run(const ClockTestView& view);
