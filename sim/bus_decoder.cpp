#include "bus_decoder.h"

#include <utility>

namespace i2csim {

void BusDecoder::settle(std::uint64_t now_ns) {
    if (!pending_ || pending_at_ > now_ns) return;
    pending_ = false;
    device_sda_ = pending_released_;
    sda_ = master_sda_ && device_sda_ && !stray_low_;  // no edge: a device never sees its own
    if (check_ != nullptr) check_->sda(sda_, pending_at_);
}

void BusDecoder::apply(bool scl, bool master_sda_released, std::uint64_t now_ns) {
    settle(now_ns);
    if (scl_ && !scl) {
        scl_ = false;
        if (check_ != nullptr) check_->scl(false, now_ns);
        falling_edge(now_ns);
        stray_falling_edge();
    }
    master_sda_ = master_sda_released;
    sda_changed(now_ns);
    if (!scl_ && scl) {
        scl_ = true;
        stray_rising_edge();
        if (check_ != nullptr) check_->scl(true, now_ns);
        rising_edge(now_ns);
    }
}

void BusDecoder::sda_changed(std::uint64_t now_ns) {
    const bool wired = master_sda_ && device_sda_ && !stray_low_;
    if (wired == sda_) return;
    sda_ = wired;
    if (check_ != nullptr) check_->sda(wired, now_ns);
    if (!scl_) return;
    // A START or STOP on the wires ends the stray device's byte too.
    stray_ack_slot_ = false;
    stray_acked_ = false;
    if (wired) {
        stop(now_ns);
    } else {
        start(now_ns);
    }
}

void BusDecoder::drive_device(bool released, std::uint64_t now_ns) {
    pending_ = true;
    pending_released_ = released;
    pending_at_ = now_ns + target_.data_valid_ns();
    settle(now_ns);
}

void BusDecoder::set_stray_low(bool low) {
    stray_low_ = low;
    sda_ = master_sda_ && device_sda_ && !stray_low_;  // changed with SCL low: no edge
}

void BusDecoder::hold_sda_after(std::uint64_t clocks) {
    dying_ = clocks > 0;
    stray_dies_in_ = clocks;
    if (clocks == 0) set_stray_low(true);
}

void BusDecoder::hold_sda_bits(int bits) {
    stray_bits_ = bits;
    stray_ack_slot_ = false;
    set_stray_low(bits > 0);
}

void BusDecoder::stop_holding_sda() {
    dying_ = false;
    stray_bits_ = 0;
    stray_ack_slot_ = false;
    stray_acked_ = false;
    set_stray_low(false);
}

void BusDecoder::stray_rising_edge() {
    stray_clocked_ = true;
    if (stray_ack_slot_) stray_acked_ = !sda_;
}

// A clock is a rising edge, then a falling one: SCL taken low after power-on (both lines
// pulled high) clocks nothing.
void BusDecoder::stray_falling_edge() {
    if (!std::exchange(stray_clocked_, false)) return;
    if (dying_ && --stray_dies_in_ == 0) {
        dying_ = false;
        set_stray_low(true);
        return;
    }
    if (stray_ack_slot_) {
        // Acknowledged: another byte of zeros follows; not: the device lets go for good.
        stray_ack_slot_ = false;
        if (std::exchange(stray_acked_, false)) hold_sda_bits(8);
        return;
    }
    if (stray_bits_ > 0 && --stray_bits_ == 0) {
        set_stray_low(false);
        stray_ack_slot_ = true;
    }
}

// A START or a STOP resets the device's interface: an output change still on its way (the
// master clocked on before the data-valid time) is dropped, and SDA is left released.
void BusDecoder::drop_pending_output() {
    if (!pending_) return;
    pending_ = false;
    device_sda_ = true;
}

void BusDecoder::start(std::uint64_t now_ns) {
    drop_pending_output();
    target_.on_start(state_ != State::Idle, now_ns);
    state_ = State::Address;
    bits_ = 0;
    shift_ = 0;
    clocked_ = false;
}

void BusDecoder::stop(std::uint64_t now_ns) {
    drop_pending_output();
    if (state_ != State::Idle) target_.on_stop(now_ns);
    state_ = State::Idle;
    clocked_ = false;
}

void BusDecoder::rising_edge(std::uint64_t now_ns) {
    clocked_ = true;
    switch (state_) {
        case State::Address:
        case State::WriteData:
        case State::ReadData:
            if (bits_ < 8) {
                shift_ = static_cast<std::uint8_t>((shift_ << 1) | (sda_ ? 1 : 0));
                ++bits_;
            }
            break;
        case State::MasterAck:
            master_acked_ = !sda_;
            target_.on_read_answered(shift_, master_acked_, now_ns);
            break;
        case State::Ignore:
            // Eight bits, then the ninth's level.
            if (bits_ < 8) {
                shift_ = static_cast<std::uint8_t>((shift_ << 1) | (sda_ ? 1 : 0));
                ++bits_;
            } else {
                ninth_clocked_ = true;
                ninth_low_ = !sda_;
            }
            break;
        case State::Idle:
        case State::DeviceAck:
            break;
    }
}

void BusDecoder::falling_edge(std::uint64_t now_ns) {
    if (!clocked_) return;
    clocked_ = false;
    switch (state_) {
        case State::Address:
            if (bits_ == 8) {
                reading_ = (shift_ & 1) != 0;
                data_byte_ = false;
                after_byte_received(target_.on_address(shift_, now_ns), now_ns);
            }
            break;
        case State::WriteData:
            if (bits_ == 8) {
                data_byte_ = true;
                after_byte_received(target_.on_write(shift_, now_ns), now_ns);
            }
            break;
        case State::DeviceAck:
            drive_device(true, now_ns);
            if (!device_acked_ && data_byte_ && target_.listening_after_refusal()) {
                state_ = State::WriteData;
                bits_ = 0;
                shift_ = 0;
            } else if (!device_acked_) {
                ignore_from_here();
            } else if (reading_) {
                send_next_byte(now_ns);
            } else {
                state_ = State::WriteData;
                bits_ = 0;
                shift_ = 0;
            }
            break;
        case State::ReadData:
            if (bits_ == 8) {
                drive_device(true, now_ns);  // the master's acknowledge slot
                state_ = State::MasterAck;
            } else {
                drive_device(((sending_ >> (7 - bits_)) & 1) != 0, now_ns);
            }
            break;
        case State::MasterAck:
            if (master_acked_) {
                send_next_byte(now_ns);
            } else {
                ignore_from_here();
            }
            break;
        case State::Ignore:
            if (ninth_clocked_) {
                target_.on_unaddressed(shift_, ninth_low_, now_ns);
                ignore_from_here();
            }
            break;
        case State::Idle:
            break;
    }
}

void BusDecoder::ignore_from_here() {
    state_ = State::Ignore;
    bits_ = 0;
    shift_ = 0;
    ninth_clocked_ = false;
}

void BusDecoder::after_byte_received(bool acked, std::uint64_t now_ns) {
    device_acked_ = acked;
    drive_device(!acked, now_ns);
    state_ = State::DeviceAck;
}

void BusDecoder::send_next_byte(std::uint64_t now_ns) {
    sending_ = target_.on_read(now_ns);
    bits_ = 0;
    shift_ = 0;
    drive_device((sending_ & 0x80) != 0, now_ns);
    state_ = State::ReadData;
}

std::string BusDecoder::broken_invariant() const {
    if (sda_ != (master_sda_ && device_sda_ && !stray_low_)) {
        return "wired SDA is not the AND of its drivers";
    }
    // A change on its way counts as made: the device's output as it is about to be.
    const bool device_released = pending_ ? pending_released_ : device_sda_;
    if (!device_released && state_ != State::DeviceAck && state_ != State::ReadData) {
        return "the device holds SDA low outside its acknowledge slot and its byte";
    }
    if (bits_ > 8) return "more than 8 bits in a byte";
    return "";
}

}  // namespace i2csim
