// Block operations on a 24Cxx serial EEPROM: a sequential read of any length and a page
// write, for one chip named by its part (eeprom_parts.h) and its base, apart from the
// process-wide address mode of eeprom.h, which they neither use nor change. Implemented in
// eeprom.cpp, beside the byte operations whose acknowledge polling the page write shares.
//
// base: the chip's bus write address, 0xA0 to 0xAE, aligned to 2 * part->bus_addresses()
// (a 24c16 has only 0xA0). The memory address goes out as the part's word-address bytes
// (high byte first), and its bits above them as the block bits of the bus address byte:
// base + 2 * (address >> (8 * part->address_bytes)).
//
// Each returns (device_status.h)
//   0 (DEVICE_OK) when done;
//   1 (DEVICE_FAILED) when a byte was not acknowledged, the acknowledge polls ran out, or the
//   adapter was
//     lost (i2c_adapter_lost) even with every byte acknowledged: the transaction has been
//     ended with a stop, the bus is at rest;
//   2 (DEVICE_BAD_ARGUMENTS) for bad arguments, with nothing sent: a null part or data, a base the
//   part cannot
//     have, an address outside the memory, a length below 1, a read running past the end
//     of the memory, a write crossing the end of the page its address is in.
#pragma once

#include "eeprom.h"
#include "eeprom_parts.h"

// Reads `length` bytes from `address` on: a start, the write address, the word-address
// bytes, a repeated start and the read address, then the bytes, each acknowledged but the
// last, which gets a not-acknowledge; then a stop. After a failure (1) all `length` bytes
// of data are 0; for 2 data is untouched.
int eeprom_read_block(const EepromPartData* part, int base, int address, unsigned char* data,
                      int length);

// Writes `length` bytes from `address` on, all in the page of `address` (one write cycle),
// then polls the chip's address until it acknowledges again, at most EEPROM_POLL_LIMIT
// times, as eeprom_write_byte does.
int eeprom_write_page(const EepromPartData* part, int base, int address, const unsigned char* data,
                      int length);
