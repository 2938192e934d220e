// Digital thermometers answering the DS1621 command set at bus address 0x90 to 0x9E: the low
// three bits of the selector are the levels of the chip's A2 A1 A0 pins.
//
// Every operation returns 0 when the whole transaction was acknowledged, 1 when a byte was
// not (the transaction has then been ended with a stop). No operation waits or retries.
#pragma once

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
