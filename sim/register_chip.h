// Model of a generic chip with a register file, kind `regs`, at any write address from 0x10 to
// 0xEE: what sensors, converters and SMBus devices have in common, to try the register
// commands on (devices/include/registers.h).
//
// Registers. 256 one-byte registers, or 65536 (count=65536) reached by two register address
// bytes, high byte first. A write's first byte(s) after the write address load the pointer;
// every byte read or written after them goes to the register at the pointer, which then
// advances, wrapping from the last register to the first. The pointer keeps its value between
// transactions, so a read with no register written reads on from it. A register address in
// the absent range (absent=FIRST-LAST) is not acknowledged (with two address bytes, its low
// byte), and the pointer keeps its value. A write to a read-only register (ro=FIRST-LAST) is
// acknowledged and not stored. Registers power up 0x00; file= loads the first ones from a
// file, image= keeps them all in a file across runs (rewritten at the STOP that ends a write
// that changed one), as the serial EEPROM's parameters do.
//
// SMBus blocks (block=FIRST-LAST). A read that starts at a block register R sends a block:
// R's value as the count, then that many registers from R + 1, then (pec=1) the checksum, and
// then ones (SDA released), however long the master reads on. A write to R is a block write:
// the count goes into R and the bytes after it into the registers that follow, as any write.
//
// Packet error checking (pec=1). The chip computes the SMBus checksum (CRC-8, polynomial
// 0x07) over every byte of a transaction from its START, the address bytes included, a repeated
// START's too:
// - it appends the checksum to what it sends: after one data byte (a byte register), or after
//   a block's count and bytes; then it sends ones;
// - a write's data (one byte, or a block's count and bytes) waits for its checksum byte: a
//   right one is acknowledged and the data stored, a wrong one refused and the data dropped; a
//   write that ends before its checksum stores nothing, and bytes after the checksum are
//   refused. A block count above 32 is refused. The pointer moves only when data is stored.
//   A write of the register address alone (the pointer) needs no checksum.
//
// Invariants (broken_invariant()): the registers keep their count; the pointer points into
// them; no more register address bytes are taken than the chip has; data waiting for its
// checksum exists only during a write's data phase with pec=1, at most a count and 32 bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bus_timing.h"
#include "device.h"
#include "i2csim.h"

namespace i2csim {

struct DeviceKind;
// The bus timing the simulated register chip needs. It stands for no one part, so it asks what
// every I2C part meets: the standard mode's minimums, its data valid within the standard
// mode's tVD;DAT of SCL falling (at --bus-speed 400k the checker counts its violations).
inline constexpr BusTiming kRegisterChipTiming = kStandardModeTiming;
// The kind `regs` (device_kind.h), with its parameters count=, file=, image=, ro=, absent=,
// pec= and block=.
std::span<const DeviceKind> register_chip_kinds();

// A range of registers, first to last; empty when last < first.
struct RegisterRange {
    std::uint32_t first = 1;
    std::uint32_t last = 0;

    bool holds(std::uint32_t reg) const { return reg >= first && reg <= last; }
};

class I2CSIM_API RegisterChip : public Device {
  public:
    struct Options {
        std::uint32_t count = 256;  // 256 or 65536
        RegisterRange read_only;
        RegisterRange absent;
        RegisterRange block;
        bool pec = false;
    };

    RegisterChip(std::uint8_t address, const Options& options);

    // Replaces the first registers with `bytes` (at most the register count: the rest is
    // ignored).
    void load(std::span<const std::uint8_t> bytes);
    // Keeps the registers in the file at `path` from now on.
    void keep_in(std::string path);

    const char* kind() const override { return "regs"; }
    std::vector<std::uint8_t> addresses() const override { return {address_}; }
    bool start(std::uint8_t address_byte, std::uint64_t now_ns) override;
    bool write(std::uint8_t value, std::uint64_t now_ns) override;
    std::uint8_t read(std::uint64_t now_ns) override;
    void stop(std::uint64_t now_ns) override;
    void restarted(std::uint64_t now_ns) override;
    bool in_transfer() const override { return phase_ != Phase::Idle; }
    std::string broken_invariant() const override;
    int word_pointer() const override;

    std::uint8_t peek(std::uint32_t reg) const { return registers_[reg % options_.count]; }
    std::uint32_t pointer() const { return pointer_; }

  private:
    enum class Phase { Idle, Pointer, Data, Read };

    int address_bytes() const { return options_.count > 256 ? 2 : 1; }
    std::uint32_t next(std::uint32_t reg) const { return (reg + 1) % options_.count; }
    void store(std::uint32_t reg, std::uint8_t value);
    bool write_checked(std::uint8_t value);
    void end_transfer();

    std::uint8_t address_;
    Options options_;
    std::vector<std::uint8_t> registers_;
    std::uint32_t pointer_ = 0;
    Phase phase_ = Phase::Idle;
    std::uint32_t loading_ = 0;  // register address bytes received so far
    int loaded_bytes_ = 0;       // how many of them
    std::uint8_t crc_ = 0;       // the checksum of the transaction so far
    bool continued_ = false;     // a repeated START: the checksum goes on
    // pec=1: the write's data waiting for its checksum, and how many bytes it will have.
    std::vector<std::uint8_t> pending_;
    std::size_t pending_length_ = 0;
    bool checksum_taken_ = false;  // the write's checksum came: nothing more is taken
    // A read: the bytes sent so far, and how many the chip sends before its checksum or the
    // end of a block (0: reads on without end).
    std::size_t sent_ = 0;
    std::size_t to_send_ = 0;
    bool changed_ = false;  // a register changed since the image was written
    std::string image_;
    bool image_failed_ = false;
};

}  // namespace i2csim
