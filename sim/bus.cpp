#include "bus.h"

#include <algorithm>
#include <cstdio>

namespace i2csim {

Device* Bus::device_at(std::uint8_t address) const {
    const auto write_address = static_cast<std::uint8_t>(address & 0xFE);
    for (Device* device : devices_) {
        const auto answers = device->addresses();
        if (std::find(answers.begin(), answers.end(), write_address) != answers.end()) {
            return device;
        }
    }
    return nullptr;
}

void Bus::append_byte(std::uint8_t byte, bool acked) {
    char text[6];
    std::snprintf(text, sizeof text, " %02X%c", byte, acked ? '+' : '-');
    line_ += text;
}

void Bus::on_start(bool repeated, std::uint64_t now_ns) {
    // The device addressed so far hears the START too: its transfer ends here.
    if (addressed_ != nullptr) addressed_->restarted(now_ns);
    addressed_ = nullptr;
    if (!repeated) start_ns_ = now_ns;
    line_ += repeated ? " Sr" : "S";
}

bool Bus::on_address(std::uint8_t byte, std::uint64_t now_ns) {
    Device* device = device_at(byte);
    const bool acked = device != nullptr && device->start(byte, now_ns);
    addressed_ = acked ? device : nullptr;
    append_byte(byte, acked);
    return acked;
}

bool Bus::listening_after_refusal() const {
    return addressed_ != nullptr && addressed_->listening_after_refusal();
}

bool Bus::on_write(std::uint8_t byte, std::uint64_t now_ns) {
    const bool acked = addressed_ != nullptr && addressed_->write(byte, now_ns);
    append_byte(byte, acked);
    return acked;
}

std::uint8_t Bus::on_read(std::uint64_t now_ns) {
    return addressed_ != nullptr ? addressed_->read(now_ns) : 0xFF;
}

void Bus::on_read_answered(std::uint8_t byte, bool acked, std::uint64_t now_ns) {
    if (addressed_ != nullptr) addressed_->read_answered(acked, now_ns);
    append_byte(byte, acked);
}

void Bus::on_unaddressed(std::uint8_t byte, bool low_ninth, std::uint64_t) {
    append_byte(byte, low_ninth);
}

void Bus::on_stop(std::uint64_t now_ns) {
    if (addressed_ != nullptr) addressed_->stop(now_ns);
    addressed_ = nullptr;
    line_ += " P";
    if (recording_) transactions_.push_back(line_);
    if (sink_) sink_(start_ns_, line_);
    line_.clear();
}

}  // namespace i2csim
