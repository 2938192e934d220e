// Injected faults: what I2CSIM_FAULT and i2csim::set_faults() accept, and the wrapper that
// makes a device model misbehave.
//
// Comma-separated items, numbers decimal or 0x hex:
//   nack-after=N    every device stops acknowledging once it has acknowledged N bytes
//                   (address bytes included) since the faults were set
//   nack-word=N     a device does not acknowledge a data byte written while its word
//                   pointer is N (0..255)
//   nack-byte=N     a device does not acknowledge the Nth byte written to it after an
//                   address byte (counted per device since the faults were set, N >= 1),
//                   once, and takes the bytes after it as a device that refused one byte and
//                   went on listening would
//   unplug-after=N  every library call after the Nth fails with an I/O error and does
//                   nothing (N >= 1; counted from FT_Open, which is call 1, or from
//                   set_faults())
//   fail-open, fail-baud, fail-bitmode
//                   that call fails
//   fail-sync       FT_SetBitMode refuses mode 0x04 with invalid-parameter (a chip or
//                   driver without synchronous bit-bang)
//   fail-latency    FT_SetLatencyTimer fails with invalid-parameter
//   fail-sample     every pin sample (FT_GetBitMode) fails; fail-sample=N only the Nth since
//                   the faults were set (N >= 1)
//   short-read=N    the Nth FT_Read since the faults were set (N >= 1) returns success with
//                   half of what it would have returned, rounded down; the rest stays in the
//                   host buffer
//   short-write=N   from the Nth FT_Write since the faults were set (N >= 1) on, every write
//                   takes only half its bytes, rounded down, and returns success with that
//                   count (a write whose timeout expired)
//   stale-samples=N entering mode 0x04 finds N samples (1..256) of the pins as they were
//                   already in the chip's receive buffer, left from asynchronous mode: they
//                   reach the host ahead of the mode's own (FT_Purge clears the host side only)
//   sda-stuck-after=N
//                   a device dies holding SDA low from the Nth SCL clock since the faults
//                   were set on (0: from the start), for good: every later bit reads 0 and
//                   no STOP frees the bus
//   held-bits=N     a device was interrupted in the middle of a byte it sends, N bits of it
//                   (1..8) left, all 0: it holds SDA low until N clocks have clocked them
//                   out, then lets go once it sees no acknowledge (bus_decoder.h)
//   d1-stuck=0|1    D1 reads back stuck at that level in every sample; the bus is unaffected
//   interrupt-after=N
//                   the Nth library call (counted as unplug-after counts) raises SIGINT in
//                   the calling process as it returns, once: Ctrl-C at a known point
// A byte a fault refuses never reaches the model: the chip behaves as if it had not heard it.
// The same holds for a byte a part refuses in strict timing mode (watch_timing).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device.h"
#include "i2csim.h"  // I2CSIM_API
#include "timing_check.h"

namespace i2csim {

struct Faults {
    std::optional<std::uint64_t> nack_after;
    std::optional<int> nack_word;
    std::optional<std::uint64_t> nack_byte;
    std::optional<std::uint64_t> unplug_after;
    bool fail_open = false;
    bool fail_baud = false;
    bool fail_bitmode = false;
    bool fail_sync = false;
    bool fail_latency = false;
    bool fail_every_sample = false;
    std::optional<std::uint64_t> fail_sample;      // the one sample that fails, counted from 1
    std::optional<std::uint32_t> stale_samples;    // left in the chip on entering mode 0x04
    std::optional<std::uint64_t> short_read;       // the one read cut short, counted from 1
    std::optional<std::uint64_t> short_write;      // the first write cut short, counted from 1
    std::optional<std::uint64_t> sda_stuck_after;  // SDA held low from this clock on
    std::optional<int> held_bits;                  // SDA held low for these bits at the start
    std::optional<bool> d1_stuck;
    std::optional<std::uint64_t> interrupt_after;
};

// The name of every fault item, in the order the message of a bad list gives them.
I2CSIM_API std::vector<std::string_view> fault_names();

// Parses a fault list into `faults`. Returns "" on success, or the one-line message naming
// I2CSIM_FAULT, the bad item and what is accepted (`faults` is then untouched).
std::string parse_faults(std::string_view text, Faults& faults);

// A device model behind the acknowledge faults. The faults are shared and may be replaced
// at any time; reset() restarts the count of acknowledged bytes.
class FaultyDevice : public Device {
  public:
    FaultyDevice(std::unique_ptr<Device> model, const Faults& faults)
        : model_(std::move(model)), faults_(faults) {}

    Device& model() { return *model_; }
    void reset() {
        acked_ = 0;
        written_ = 0;
    }
    // The part's record in the timing checker; with `strict` (I2CSIM_TIMING=strict) a part
    // that saw its timing broken in the transfer refuses every byte it would acknowledge.
    void watch_timing(const TimingPart* part, bool strict) {
        timing_ = part;
        strict_ = strict;
    }

    const char* kind() const override { return model_->kind(); }
    std::vector<std::uint8_t> addresses() const override { return model_->addresses(); }
    bool start(std::uint8_t address_byte, std::uint64_t now_ns) override;
    bool write(std::uint8_t value, std::uint64_t now_ns) override;
    std::uint8_t read(std::uint64_t now_ns) override { return model_->read(now_ns); }
    void read_answered(bool acked, std::uint64_t now_ns) override {
        model_->read_answered(acked, now_ns);
    }
    void stop(std::uint64_t now_ns) override { model_->stop(now_ns); }
    void restarted(std::uint64_t now_ns) override { model_->restarted(now_ns); }
    bool in_transfer() const override { return model_->in_transfer(); }
    std::string broken_invariant() const override { return model_->broken_invariant(); }
    int word_pointer() const override { return model_->word_pointer(); }
    bool listening_after_refusal() const override { return listening_; }
    std::uint64_t data_valid_ns() const override {
        return timing_ != nullptr ? timing_->timing.data_valid_ns : 0;
    }

  private:
    bool exhausted() const { return faults_.nack_after && acked_ >= *faults_.nack_after; }
    bool misread() const { return strict_ && timing_ != nullptr && timing_->broken; }
    bool counted(bool acked);

    std::unique_ptr<Device> model_;
    const Faults& faults_;
    std::uint64_t acked_ = 0;
    std::uint64_t written_ = 0;  // bytes written after an address byte, for nack-byte
    bool listening_ = false;     // the last byte written was refused by nack-byte
    const TimingPart* timing_ = nullptr;
    bool strict_ = false;
};

}  // namespace i2csim
