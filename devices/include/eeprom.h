// Serial EEPROMs of the 24Cxx kind at bus addresses 0xA0 to 0xAF, one byte at a time.
//
// The address mode is chosen once for the process by eeprom_set_type (none at start):
//   mode 1 (types 1 and 2): 11 address bits; bus address 0xA0 + ((address >> 7) & 0x0E),
//          then one word-address byte, address & 0xFF;
//   mode 2 (type 3):        19 address bits; bus address 0xA0 + ((address >> 15) & 0x0E),
//          then two word-address bytes, (address >> 8) & 0xFF and address & 0xFF.
// Address bits above those are ignored. The read address is the bus address + 1.
//
// Every operation returns 0 (DEVICE_OK, device_status.h) when the whole transaction was
// acknowledged, 1 (DEVICE_FAILED) when a byte was not (the transaction has then been ended
// with a stop), 2 (DEVICE_BAD_ARGUMENTS) when no type is set (nothing is sent). Sequential reads
// and page writes of one chip: eeprom_block.h.
#pragma once

#include "device_status.h"

// How many acknowledge polls a write waits for the chip's write cycle to end. The longest
// write cycle of the 24Cxx parts is 10 ms. A poll is at least three library calls (a start,
// the address byte, the acknowledge slot's sample; five with this bus layer), and the fastest
// adapter takes 0.1 ms a call, so a poll lasts at least 0.3 ms and 400 polls at least
// 400 x 3 x 0.1 ms = 120 ms: twelve times the longest write cycle. On a 1 ms adapter the
// 400 polls take about 2 s before a chip that never answers again is reported.
constexpr int EEPROM_POLL_LIMIT = 400;

// 1 or 2: one word-address byte (mode 1); 3: two (mode 2); anything else: no type (every
// operation then returns 2). A later call replaces the earlier choice.
void eeprom_set_type(int type);
// Reads the byte at an address. The output is 0 after a failure, untouched with no type.
int eeprom_read_byte(int address, int* value);
// Writes the low 8 bits of value at an address, then polls the chip's address until it
// acknowledges again (its write cycle is over), at most EEPROM_POLL_LIMIT times: when the
// polls run out it sends a stop and returns 1.
int eeprom_write_byte(int address, int value);
