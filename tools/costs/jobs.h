// Whole jobs as a user runs them, for the cost table, the simulator's speed ratio and the
// bus layer's instruction count. Each returns -1 when an operation failed, otherwise how many
// bytes read back differed from what was written (a stand-in adapter that models no chip
// reads wrong values, and that is no failure to it). `each` (may be null) runs after every
// driver operation, so that a caller can empty the simulator's records as it goes.
#pragma once

using AfterEach = void (*)();

// The clock test program's own sequence (app/include/clock_test.h) after i2c_open, with one
// time line: start the clock, load the time, read it once, write the RAM pattern at
// 0x10..0xFF and read it back (480 RAM operations).
int clock_test_after_open(AfterEach each);

// The pattern the EEPROM jobs write: the byte for an address.
int eeprom_pattern(int address);

// Writes a pattern byte by byte at addresses 0..size-1 of the EEPROM type set, then reads it
// back and compares.
int eeprom_write_all(int size, AfterEach each);
int eeprom_read_back(int size, AfterEach each);

// Unsets every I2CSIM_* variable, so that a measurement sees only the settings it chooses.
void clear_simulator_settings();
