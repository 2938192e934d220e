// Digital thermometers answering the DS1621 command set at bus address 0x90 to 0x9E: the low
// three bits of the selector are the levels of the chip's A2 A1 A0 pins.
//
// Every operation returns 0 (DEVICE_OK, device_status.h) when the whole transaction was
// acknowledged, 1 (DEVICE_FAILED) when a byte was not (the transaction has then been ended
// with a stop). No operation but thermo_measure
// waits or retries.
#pragma once

#include "device_status.h"

// Configuration bits the driver looks at.
constexpr int THERMO_DONE = 0x80;  // the last conversion has finished
constexpr int THERMO_MODE = 0x03;  // POL and 1SHOT
constexpr int THERMO_ONE_SHOT = 0x01;

// Reads the configuration register. The output is 0 after a failure.
int thermo_read_config(int selector, int* configuration);
// Writes the configuration register (the low 8 bits of configuration).
int thermo_write_config(int selector, int configuration);
// Puts the chip in one-shot mode with POL clear, writing the configuration as 0x01 only
// when its bits 1..0 are not already 01 (each write wears the chip's non-volatile memory).
int thermo_set_one_shot(int selector);
// Starts a conversion (one, in one-shot mode).
int thermo_start_conversion(int selector);
// Reads whether the last conversion has finished: done 1 or 0. A failed read reports done
// (1), so that a caller polling for the end of a conversion stops.
int thermo_conversion_done(int selector, int* done);
// Reads the temperature register: msb * 256 + lsb (0..65535, not sign-extended): the whole
// degrees in two's complement, then bit 7 the half degree. The output is untouched after a
// failure.
int thermo_read_temperature(int selector, int* raw);
// Reads the temperature in 1/256 degree from the whole degrees, the slope and the counter,
// in one chain of repeated starts with a single stop. The low 16 bits of fine, read as
// signed, are the temperature, also below zero. The output is untouched after a failure.
int thermo_read_temperature_fine(int selector, int* fine);

// How many times thermo_measure polls for the end of a conversion. A conversion takes at
// most 1 s (the datasheet's bound; current parts take 750 ms). A poll is a configuration
// read, at least 18 library calls (the start, the address byte and its acknowledge sample,
// the command byte and its sample, the repeated start, the read address and its sample,
// eight bit samples, the ninth clock, the stop; 42 with this bus layer), and the fastest
// adapter takes 0.1 ms a call, so a poll lasts at least 1.8 ms and 5600 polls at least
// 5600 x 18 x 0.1 ms = 10.08 s: ten times the longest conversion. On a 1 ms adapter the
// 5600 polls take about 4 minutes (42 ms each) before a conversion that never ends is
// reported. On the fast path a poll is two library calls and 131 pin states padded to 186
// (three USB packets), at least 0.2 ms + 186 x 1.09 us = 0.4 ms at the fastest pin rate:
// 5600 polls still outlast the longest conversion (2.3 s).
constexpr int THERMO_POLL_LIMIT = 5600;

// One measurement in one-shot mode: thermo_set_one_shot (which writes only when needed),
// thermo_start_conversion, thermo_conversion_done polled until the conversion has finished,
// at most THERMO_POLL_LIMIT times, then thermo_read_temperature_fine into fine. Returns 0;
// 1 when a byte was not acknowledged or the adapter was lost (i2c_adapter_lost), even with
// every byte acknowledged; 3 (DEVICE_TIMED_OUT) when the polls ran out with the conversion still
// running (each poll ends with a stop: the bus is at rest). The output is untouched after a
// failure. The same transactions run on the fast path when the adapter has it (i2c_program.h), each
// poll then two library calls.
int thermo_measure(int selector, int* fine);
