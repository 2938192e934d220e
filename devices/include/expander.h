// 8-bit I/O expanders of the PCF8574 kind, bus addresses 0x40 to 0x4E, and of the PCF8574A
// kind, 0x70 to 0x7E. The port is read and written directly, with no command byte.
//
// Selector: bits 2..0 are the levels of the chip's address pins A2..A0; bit 3 chooses the
// range (clear: 0x40, PCF8574; set: 0x70, PCF8574A); higher bits are ignored.
//
// Every operation returns 0 (DEVICE_OK, device_status.h) when the whole transaction was
// acknowledged, 1 (DEVICE_FAILED) when a byte was not (the transaction has then been ended
// with a stop).
#pragma once

#include "device_status.h"

// Latches the low 8 bits of value into the port: a 0 bit pulls its pin low, a 1 bit
// releases it (weak pull-up), which is how a pin is made an input.
int expander_write(int selector, int value);
// Reads the level of the eight pins (not the latch). The output is 0 after a failure.
int expander_read(int selector, int* value);

// As expander_write and expander_read, on the fast path when the adapter has it
// (i2c_program.h), else on the per-call path (the ninth clock of the read then a
// not-acknowledge sent in one call).
int expander_fast_write(int selector, int value);
int expander_fast_read(int selector, int* value);
