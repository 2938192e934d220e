// The bus: routes what the decoder reports to the device that answers the address byte,
// and writes each transaction as one line of text.
//
// A START, then an address byte: the bus picks the device that answers (address & 0xFE)
// and calls its start(); no device leaves the byte unacknowledged. A repeated START routes
// again by its own address byte; the device addressed before it is told with restarted(),
// so a model left by a repeated START to another address never keeps a transfer open. A transaction
// line reads "S A0+ 02+ Sr A1+ 30+ 60- P": bytes in upper-case hex, '+' acknowledged, '-' not; for
// a byte the device sends, the mark is the master's answer. Bytes clocked after a not-acknowledge
// reach no device and still appear, marked by the level of their ninth bit ('+' low), as they
// are on the wires. Bits that make no whole byte before the next START or STOP do not appear.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bus_decoder.h"
#include "device.h"

namespace i2csim {

class Bus : public BusTarget {
  public:
    // Puts a device on the bus. It stays owned by the caller and must outlive the bus.
    void attach(Device* device) { devices_.push_back(device); }

    // The device answering a write address (bit 0 ignored), or null.
    Device* device_at(std::uint8_t address) const;

    // Completed transaction lines are kept only while recording.
    void set_recording(bool on) { recording_ = on; }
    const std::vector<std::string>& transactions() const { return transactions_; }
    void clear_transactions() { transactions_.clear(); }
    const std::string& open_transaction() const { return line_; }
    // When the transaction in progress began (its first START).
    std::uint64_t open_transaction_start() const { return start_ns_; }

    // Called with each completed transaction line and the time of its first START, as the
    // STOP ends it (the log writes it at once).
    using Sink = std::function<void(std::uint64_t start_ns, const std::string& line)>;
    void set_sink(Sink sink) { sink_ = std::move(sink); }

    void on_start(bool repeated, std::uint64_t now_ns) override;
    bool on_address(std::uint8_t byte, std::uint64_t now_ns) override;
    bool on_write(std::uint8_t byte, std::uint64_t now_ns) override;
    std::uint8_t on_read(std::uint64_t now_ns) override;
    void on_read_answered(std::uint8_t byte, bool acked, std::uint64_t now_ns) override;
    void on_stop(std::uint64_t now_ns) override;
    void on_unaddressed(std::uint8_t byte, bool low_ninth, std::uint64_t now_ns) override;
    bool listening_after_refusal() const override;
    std::uint64_t data_valid_ns() const override {
        return addressed_ != nullptr ? addressed_->data_valid_ns() : 0;
    }

  private:
    void append_byte(std::uint8_t byte, bool acked);

    std::vector<Device*> devices_;
    Device* addressed_ = nullptr;  // the device that acknowledged the last address byte
    bool recording_ = false;
    std::string line_;
    std::uint64_t start_ns_ = 0;
    std::vector<std::string> transactions_;
    Sink sink_;
};

}  // namespace i2csim
