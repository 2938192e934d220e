// The bus as a device sees it: an edge-driven state machine fed one state of the two wires
// at a time, turning them into START, address byte, data bytes, acknowledges and STOP for a
// BusTarget, and driving the addressed device's SDA output.
//
// - SDA falling while SCL is high is a START (a repeated START when a transfer is open),
//   SDA rising while SCL is high a STOP.
// - A rising SCL edge samples a bit; the following falling edge advances. A bit or an
//   acknowledge slot only counts when its rising edge was seen, so the falling edge that
//   ends a START is not a bit.
// - The device's SDA output changes only after SCL falling edges: it acknowledges after the
//   falling edge that ends the 8th bit of a byte it receives, releases SDA after the 9th, and
//   puts out the next bit of a byte it sends after each falling edge. Each change takes place
//   the device's data-valid time after the fall (BusTarget::data_valid_ns), so a master that
//   samples sooner reads the old level; settle() applies a change that is due.
// - When the master changes SCL and SDA in one state, SCL falling is applied before the SDA
//   change and SCL rising after it: data set up with a clock edge is never a START or STOP.
// - Everything uses the wired SDA level (master AND device). It is recomputed without edge
//   detection when the device's output changes, so a device never sees its own change.
// - After a not-acknowledge no device takes part until the next START or STOP, but the master
//   may go on clocking (the fast path sends a whole program at once): every nine clocks are
//   still reported as a byte and the level of its ninth bit, as any decoder on the wires
//   reads them, so that the transaction's text shows what the wires carried.
#pragma once

#include <cstdint>
#include <string>

#include "timing_check.h"

namespace i2csim {

// What the decoder reports; the bus routes it to the devices.
class BusTarget {
  public:
    virtual ~BusTarget() = default;
    virtual void on_start(bool repeated, std::uint64_t now_ns) = 0;
    // A whole address byte or data byte written by the master; returns true to acknowledge.
    virtual bool on_address(std::uint8_t byte, std::uint64_t now_ns) = 0;
    virtual bool on_write(std::uint8_t byte, std::uint64_t now_ns) = 0;
    // The next byte the addressed device sends.
    virtual std::uint8_t on_read(std::uint64_t now_ns) = 0;
    // A sent byte as the master sampled it, and the master's answer in the slot after it.
    virtual void on_read_answered(std::uint8_t byte, bool acked, std::uint64_t now_ns) = 0;
    // A STOP ending an open transfer.
    virtual void on_stop(std::uint64_t now_ns) = 0;
    // Nine clocks after a not-acknowledge, which no device takes part in: the eight bits and
    // whether SDA was low in the ninth.
    virtual void on_unaddressed(std::uint8_t byte, bool low_ninth, std::uint64_t now_ns) = 0;
    // After a data byte written was not acknowledged: true when the addressed device still
    // takes the bytes that follow in the transfer (the decoder then goes on passing them).
    virtual bool listening_after_refusal() const { return false; }
    // How long after SCL falls the addressed device's output changes (its data-valid time).
    virtual std::uint64_t data_valid_ns() const { return 0; }
};

class BusDecoder {
  public:
    explicit BusDecoder(BusTarget& target) : target_(target) {}

    // One state of the master's lines: the SCL level and whether the master releases SDA.
    void apply(bool scl, bool master_sda_released, std::uint64_t now_ns);

    // Applies the device's output change if it is due by now_ns (apply() does so first); the
    // levels read then are those of now_ns.
    void settle(std::uint64_t now_ns);

    // Every edge of the wired lines, the devices' included, goes to `check` too (null: none).
    void set_timing_check(TimingCheck* check) { check_ = check; }

    bool scl() const { return scl_; }
    bool sda() const { return sda_; }  // the wired level

    // The first of the decoder's invariants that does not hold, in words, or "": the wired
    // SDA is the AND of its drivers; the device pulls SDA low only in its acknowledge slot
    // or while it sends a byte (so never while the bus is idle); a byte has at most 8 bits.
    std::string broken_invariant() const;

    // Faults: a device that has left the protocol and holds SDA low on its own, whatever the
    // addressed device does. Both count SCL clocks (a rising edge, then the falling edge
    // that ends the clock) from the call.
    // - A device that dies after `clocks` more clocks (0: at once) and holds SDA low for good.
    void hold_sda_after(std::uint64_t clocks);
    // - A device interrupted in the middle of a byte it sends, `bits` of them (1 to 8) left,
    //   all 0: it holds SDA low until they are clocked out, then releases it for the
    //   acknowledge slot. Acknowledged (SDA low in the ninth clock), it sends another byte of
    //   zeros; not acknowledged, or a START or STOP, and it lets go for good.
    void hold_sda_bits(int bits);
    // Neither fault any more: SDA released.
    void stop_holding_sda();

  private:
    enum class State {
        Idle,       // no transfer open
        Address,    // receiving the address byte
        WriteData,  // receiving a data byte the master writes
        DeviceAck,  // the device's acknowledge slot
        ReadData,   // the device sending a data byte
        MasterAck,  // the master's acknowledge slot
        Ignore,     // after a not-acknowledge, until START or STOP: bytes go to no device
    };

    void rising_edge(std::uint64_t now_ns);
    void falling_edge(std::uint64_t now_ns);
    void sda_changed(std::uint64_t now_ns);
    void drop_pending_output();
    void start(std::uint64_t now_ns);
    void stop(std::uint64_t now_ns);
    void send_next_byte(std::uint64_t now_ns);
    void after_byte_received(bool acked, std::uint64_t now_ns);
    void ignore_from_here();
    void drive_device(bool released, std::uint64_t now_ns);

    BusTarget& target_;
    TimingCheck* check_ = nullptr;
    State state_ = State::Idle;
    bool data_byte_ = false;  // the byte before the acknowledge slot was a data byte
    bool scl_ = true;         // both lines pulled high at power-on
    bool master_sda_ = true;
    bool device_sda_ = true;      // released
    bool sda_ = true;             // wired level
    bool clocked_ = false;        // a rising edge since the last START or falling edge
    int bits_ = 0;                // bits of the current byte clocked so far
    std::uint8_t shift_ = 0;      // the current byte as sampled on the wires
    std::uint8_t sending_ = 0;    // the byte the device is sending
    bool reading_ = false;        // the addressed transfer is a read
    bool device_acked_ = false;   // the device's answer to the last byte it received
    bool master_acked_ = false;   // the master's answer to the last byte it read
    bool ninth_clocked_ = false;  // Ignore: the ninth clock of a byte has risen
    bool ninth_low_ = false;      // Ignore: SDA was low in it

    // The stray device of the faults above.
    void stray_falling_edge();
    void stray_rising_edge();
    void set_stray_low(bool low);
    bool stray_low_ = false;           // holds SDA low now
    std::uint64_t stray_dies_in_ = 0;  // falling edges left before it dies (dying_)
    bool dying_ = false;               // hold_sda_after is counting down
    int stray_bits_ = 0;               // bits left of the byte it sends
    bool stray_ack_slot_ = false;      // its byte is out: the acknowledge slot comes next
    bool stray_acked_ = false;         // that slot's rising edge saw SDA low
    bool stray_clocked_ = false;       // SCL rose since it last fell
    bool pending_ = false;             // a device output change waits for its data-valid time
    bool pending_released_ = true;
    std::uint64_t pending_at_ = 0;
};

}  // namespace i2csim
