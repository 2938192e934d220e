// Register access on any chip: the register pointer written, then data read or written, as
// most I2C chips with a register file take it (sensors, converters, EEPROMs with two-byte
// addresses, SMBus devices). Every transaction is a program (i2c_program.h): on the fast path
// when the adapter has it, else through the per-call primitives, with the same results.
//
// A chip is named by a RegChip: its 7-bit address, the bytes of its register addresses (1, or
// 2 sent high byte first) and whether it checks packets (SMBus packet error checking: a
// CRC-8, polynomial x^8 + x^2 + x + 1, over every byte of the transaction, the address bytes
// with their read/write bit included; the chip appends it to what it sends, the master to
// what it writes).
//
// The transactions, for a chip at A (Aw its write address byte, Ar its read address byte),
// `[PEC]` only when checking packets:
//   reg_read            S Aw REG Sr Ar DATA... [PEC] P
//   reg_read_separate   S Aw REG [PEC] P  S Ar DATA... [PEC] P
//   reg_receive         S Ar DATA... [PEC] P            (at the chip's own pointer)
//   reg_write           S Aw REG DATA... [PEC] P        (no data: the pointer alone)
//   reg_block_read      S Aw REG Sr Ar COUNT DATA... [PEC] P
//   reg_block_write     S Aw REG COUNT DATA... [PEC] P
// A block read cannot know the count before it comes, and a program is sent whole: it reads
// the largest block (a count and 32 bytes, then the checksum) and keeps the count's bytes;
// a chip sends ones (SDA released) past its block.
//
// Every operation returns one of the REG_ statuses (device_status.h) and fills `report` (when not
// null) with what failed. A failed read leaves its output untouched.
#pragma once

// The statuses, REG_OK to REG_BAD_ARGUMENT: device_status.h.
#include "device_status.h"

// The largest SMBus block.
constexpr int REG_BLOCK_MAX = 32;
// The longest read or write of one operation.
constexpr int REG_LENGTH_MAX = 256;

struct RegChip {
    int address;    // 7-bit, 0 to 0x7F
    int reg_bytes;  // register address bytes: 1 or 2 (high byte first)
    int pec;        // 1: packet error checking, 0: none
};

// What failed, beside the status.
struct RegReport {
    // REG_REGISTER_REFUSED: the register byte (1 or 2); REG_DATA_REFUSED: the data byte from
    // 1 (a block write's count is byte 1, a checksum the byte after the data).
    int byte;
    // REG_BAD_CHECKSUM: the checksum that came and the one computed; REG_BAD_COUNT: the count
    // that came (in `received`).
    int received;
    int expected;
};

// The checksum of `length` bytes, continuing from `crc` (0 to start a transaction).
int reg_crc8(int crc, const unsigned char* bytes, int length);

// A 16-bit word from two bytes as they travel: the first byte the low one (SMBus words), or
// the high one with msb_first. And back.
int reg_word(const unsigned char* bytes, int msb_first);
void reg_word_bytes(int value, int msb_first, unsigned char* bytes);

// `length` bytes (1 to REG_LENGTH_MAX) from register `reg` on, the pointer written, then read
// after a repeated START.
int reg_read(const RegChip* chip, int reg, unsigned char* data, int length, RegReport* report);
// The same, the pointer written in a transaction of its own, then a separate read: for chips
// that lose the pointer at a repeated START.
int reg_read_separate(const RegChip* chip, int reg, unsigned char* data, int length,
                      RegReport* report);
// `length` bytes (1 to REG_LENGTH_MAX) at the chip's own pointer, no register written.
int reg_receive(const RegChip* chip, unsigned char* data, int length, RegReport* report);
// `length` bytes (0 to REG_LENGTH_MAX; 0: the pointer alone) written from register `reg` on.
int reg_write(const RegChip* chip, int reg, const unsigned char* data, int length,
              RegReport* report);
// An SMBus block read: `data` gets the bytes (REG_BLOCK_MAX of room), `count` their number.
int reg_block_read(const RegChip* chip, int reg, unsigned char* data, int* count,
                   RegReport* report);
// An SMBus block write of `count` bytes (1 to REG_BLOCK_MAX), the count sent first.
int reg_block_write(const RegChip* chip, int reg, const unsigned char* data, int count,
                    RegReport* report);

// Dumps: many registers at once, their transactions batched into as few programs as a
// program holds, each register's status apart. The kinds:
constexpr int REG_DUMP_BYTES = 0;   // per register: reg_read of 1 byte
constexpr int REG_DUMP_WORDS = 1;   // per register: reg_read of 2 bytes (data gets 2 per register)
constexpr int REG_DUMP_BLOCKS = 2;  // reg_read of 32 bytes from every 32nd register
// The pointer written once (first), then one reg_receive of 1 byte per register; its _ON
// form goes on from where the chip's pointer is, writing none.
constexpr int REG_DUMP_CONSECUTIVE = 3;
constexpr int REG_DUMP_CONSECUTIVE_ON = 4;

// Reads `count` registers from `first` (first + count at most the chip's register space: 256,
// or 65536 with two-byte register addresses) as `kind` says. `data` gets 1 byte per register
// (2 for words), `status` one status per register (REG_OK or why that register failed).
// Returns REG_OK when the dump ran (whatever its registers' statuses), REG_ADAPTER_LOST when
// the adapter was lost (the statuses not run yet are REG_ADAPTER_LOST), REG_BAD_ARGUMENT, or
// for a consecutive dump the status of its pointer write when that failed (every register
// then has it).
int reg_dump(const RegChip* chip, int kind, int first, int count, unsigned char* data, int* status);
