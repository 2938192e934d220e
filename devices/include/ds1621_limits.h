// The DS1621's thermostat limits, TH and TL, at 7-bit addresses 0x48 to 0x4F: its commands
// 0xA1 (TH) and 0xA2 (TL) taken as register pointers by the register helpers (registers.h),
// two bytes each in the temperature format (9 bits, half a degree). Temperatures are ints in
// 1/256 degree Celsius, as in lm75.h. Every operation returns a REG_ status
// (device_status.h): REG_STILL_BUSY when the non-volatile copy of a limit did not end within
// DS1621_NV_POLLS configuration reads. A failed read leaves its outputs untouched.
#pragma once

#include "device_status.h"

// How many configuration reads wait for the copy of a limit to non-volatile memory (NVB,
// at most 10 ms). A read is at least 2 library calls on the fast path and 18 on the other,
// at least 0.1 ms a call: 100 reads last at least 20 ms, twice the longest copy.
constexpr int DS1621_NV_POLLS = 100;

// Reads TH and TL.
int ds1621_read_limits(int address, int* th, int* tl);
// Writes TH, waits for its copy to non-volatile memory, then TL and waits again. Each a
// multiple of 128 (half a degree) from -55 to +125 C (-14080 to 32000), else
// REG_BAD_ARGUMENT with nothing sent.
int ds1621_write_limits(int address, int th, int tl);
