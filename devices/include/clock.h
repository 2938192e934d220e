// Clock/calendar chip with 240 bytes of free RAM (PCF8583 register map) at bus address
// 0xA0 or 0xA2: bit 0 of the selector is the level of the chip's A0 pin.
//
// Every operation returns 0 (DEVICE_OK, device_status.h) when the whole transaction was
// acknowledged, 1 (DEVICE_FAILED) when a byte was not (the transaction has then been ended
// with a stop).
#pragma once

#include "device_status.h"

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

// The whole date and time the chip counts (registers 0x01 to 0x06).
struct ClockDateTime {
    int year;        // 0..3, year 0 the leap year
    int month;       // 1..12
    int day;         // 1..31
    int weekday;     // 0..6
    int hours;       // 0..23, or 1..12 in 12-hour mode
    int minutes;     // 0..59
    int seconds;     // 0..59
    int hundredths;  // 0..99
    int format_12h;  // 1: the chip counts 12-hour
    int pm;          // 12-hour mode only: 1 for PM; 0 in 24-hour mode
};

// Reads registers 0x01 to 0x06 in one coherent read (one latch of the counters), the last
// byte answered with a not-acknowledge as clock_read_time does. The fields are decoded as
// the chip holds them, without range checks. Returns 1 also when the adapter was lost
// (i2c_adapter_lost) with every byte acknowledged; every field is 0 after a failure.
int clock_read_datetime(int selector, ClockDateTime* value);
// Decodes registers 0x01 to 0x06 as read (hundredths, seconds, minutes, hours, year/date,
// weekday/month) as clock_read_datetime does, without range checks.
void clock_decode_datetime(const unsigned char* registers, ClockDateTime* value);
// Loads a date and time with the clock stopped, then lets it run, as clock_set_time does:
// registers 0x01 to 0x06 in 24-hour mode (format_12h and pm are not used). Inputs are
// clamped to year 0..3, month 1..12, day 1..31, weekday 0..6, hours 0..23, minutes and
// seconds 0..59, hundredths 0..99; the day is not checked against the month. Returns 1 also
// when the adapter was lost (i2c_adapter_lost) with every byte acknowledged.
int clock_set_datetime(int selector, const ClockDateTime* value);

// The chip's memory: 256 bytes, the control and counter registers at 0x00 to 0x0F, free RAM
// from 0x10 on.
constexpr int CLOCK_MEMORY_SIZE = 256;

// Reads `length` bytes of the chip's memory from `address` on in one read (the word address
// advances by itself), every byte acknowledged but the last. Takes the fast path when the
// adapter has it (i2c_program.h). Returns 0; 1 when a byte was not acknowledged or the
// adapter was lost (every byte of data then 0); 2 with nothing sent for a null data, an
// address below 0, a length below 1 or a block running past 0xFF.
int clock_read_ram_block(int selector, int address, unsigned char* data, int length);
// Writes `length` bytes from `address` on in one write, as above. The chip takes them all
// in one transaction (no pages, no write cycle). Returns as clock_read_ram_block.
int clock_write_ram_block(int selector, int address, const unsigned char* data, int length);
