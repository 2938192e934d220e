// Models of 24Cxx serial EEPROMs: one class, driven by a table of parts.
//
// Addressing. A write address byte is followed by the word-address bytes (one or two, high
// byte first). Parts larger than their word-address bytes reach take the missing high
// address bits from bits 3..1 of the bus address byte (24c04: A2 A1 P0, 24c08: A2 P1 P0,
// 24c16: P2 P1 P0, 24m01: A2 A1 a16, 24m02: A2 a17 a16), so they answer 2, 4 or 8 bus
// addresses from a base aligned to that count (a 24c16 takes all of 0xA0 to 0xAE). Address
// bits above the memory's size are ignored (a 24c01 uses 7 bits of its word address).
//
// Address counter. The word address loads the counter; it advances after every byte read or
// written and keeps its value between transactions. A read address byte right after a START
// (a current-address read) reads at the counter: its bus-address bits are not used then.
//
// Writes. Data bytes after the word address are taken into the page the counter points into,
// the counter rolling over within the page (a 17th byte on a 16-byte page overwrites the
// first). They reach the memory at the STOP that ends the write, which starts the write
// cycle. A write ended by a START instead (the first half of a random read), or with no data
// byte, writes nothing and starts no cycle; the counter keeps what the bytes did to it.
//
// Write protection (wp=1, the WP pin held high): the chip takes and acknowledges a write's
// bytes as usual, the counter moving with them, but at the STOP stores none of them and starts
// no write cycle, so the next acknowledge poll is answered at once.
//
// Write cycle. For the part's write-cycle time after that STOP the chip acknowledges none of
// its addresses, read or write: the driver's acknowledge polling waits on this.
//
// Reads. From the counter, one byte after the other, rolling over from the last byte of the
// memory to the first.
//
// Power-on: every byte erased (0xFF), counter 0, no write cycle running. load() replaces the
// start of the contents with a file's bytes (the device parameters file= and image=).
//
// Image (image=PATH, keep_in()): the contents are rewritten to the file at the STOP that stores
// a write and starts its cycle, so a later run that loads the file sees one chip. The write is
// stored at that STOP and nothing in the model can undo it, so the cycle's end adds nothing.
// The file is replaced whole (a temporary beside it, renamed over it); a file that cannot be
// written is reported once on standard error and the model goes on.
//
// Invariants (broken_invariant()): the memory keeps the part's size; the address counter
// points into it; no more word-address bytes are taken than the part has; data bytes waiting
// for the STOP exist only during a write's data phase, all inside the one page the write
// started in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bus_timing.h"
#include "device.h"
#include "eeprom_parts.h"
#include "i2csim.h"

namespace i2csim {

// The parts themselves (sizes, pages, word-address bytes, block bits, write cycles) are the
// drivers' table, devices/include/eeprom_parts.h.
using EepromPart = ::EepromPartData;
inline constexpr const auto& kEepromParts = EEPROM_PARTS;

struct DeviceKind;

// The bus timing the 24Cxx parts need: their datasheets (e.g. Microchip's 24LC256, Atmel's
// AT24C256) rate them for 400 kHz (fast mode) at the supply voltages a bench uses, with the
// fast-mode minimums (tLOW 1.3 us, tHIGH 0.6 us, tSU;STA 0.6 us, tBUF 1.3 us, ...), and give
// the clock-to-output time tAA of at most 900 ns: the data they send is on SDA by then.
inline constexpr BusTiming kSerialEepromTiming{400, kFastModeTiming.minimum, 900};
// One kind per part of kEepromParts (device_kind.h), named after it, at the bases from 0xA0
// to 0xAE aligned to the count of addresses it answers, with its parameters file=, image=
// and wp=.
std::span<const DeviceKind> serial_eeprom_kinds();

// Visible outside the library so that tests can inspect and set the contents.
class I2CSIM_API SerialEeprom : public Device {
  public:
    // base: the first bus write address, aligned for the part (the caller checks).
    SerialEeprom(const EepromPart& part, std::uint8_t base, SimClock clock);

    // Replaces the start of the contents with `bytes` (at most the memory's size: the rest
    // is ignored); the memory after them keeps what it held.
    void load(std::span<const std::uint8_t> bytes);
    // Keeps the contents in the file at `path` from now on (written after every stored write).
    void keep_in(std::string path);
    // The write-protect pin: high (true) stores no write.
    void set_write_protect(bool high) { write_protected_ = high; }

    const char* kind() const override { return part_.name; }
    std::vector<std::uint8_t> addresses() const override;
    bool start(std::uint8_t address_byte, std::uint64_t now_ns) override;
    bool write(std::uint8_t value, std::uint64_t now_ns) override;
    std::uint8_t read(std::uint64_t now_ns) override;
    void stop(std::uint64_t now_ns) override;
    void restarted(std::uint64_t now_ns) override;
    bool in_transfer() const override { return phase_ != Phase::Idle || !taken_.empty(); }
    std::string broken_invariant() const override;
    int word_pointer() const override;

    const EepromPart& part() const { return part_; }
    // A memory byte, read or set directly (no bus, no write cycle); the address wraps.
    std::uint8_t peek(int address) const;
    void poke(int address, std::uint8_t value);
    // The address counter.
    int counter() const { return static_cast<int>(counter_); }
    // True while a write cycle runs (the chip does not acknowledge).
    bool busy() const;

  private:
    enum class Phase { Idle, WordAddress, Data, Read };

    std::uint32_t wrap(std::uint64_t address) const { return address & (part_.size - 1); }
    void save_image();

    const EepromPart part_;
    std::uint8_t base_;
    SimClock clock_;
    std::vector<std::uint8_t> memory_;
    Phase phase_ = Phase::Idle;
    std::uint32_t block_ = 0;    // memory address bits from the write address byte
    std::uint32_t word_ = 0;     // word-address bytes received so far
    int word_bytes_ = 0;         // how many of them
    std::uint32_t counter_ = 0;  // the address counter
    std::uint64_t busy_until_ns_ = 0;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> taken_;  // data bytes before the STOP
    bool write_protected_ = false;
    std::string image_;          // the file kept up to date, or empty
    bool image_failed_ = false;  // the last write of the image failed (and was reported)
};

}  // namespace i2csim
