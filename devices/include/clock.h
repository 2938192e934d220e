// Clock/calendar chip with 240 bytes of free RAM (PCF8583 register map) at bus address
// 0xA0 or 0xA2: bit 0 of the selector is the level of the chip's A0 pin.
//
// Every operation returns 0 when the whole transaction was acknowledged, 1 when a byte was
// not (the transaction has then been ended with a stop).
#pragma once

// Lets the clock count (control register 0x00).
int clock_start(int selector);
// Loads a time with the clock stopped, then lets it run. Inputs are clamped to weekday
// 0..6, hours 0..23, minutes and seconds 0..59.
int clock_set_time(int selector, int weekday, int hours, int minutes, int seconds);
// Reads the time in one coherent read. Outputs are 0 after a failure.
int clock_read_time(int selector, int* weekday, int* hours, int* minutes, int* seconds);
// Writes one byte at any word address (registers included).
int clock_write_ram(int selector, int address, int value);
// Reads one byte at any word address. The output is 0 after a failure.
int clock_read_ram(int selector, int address, int* value);
