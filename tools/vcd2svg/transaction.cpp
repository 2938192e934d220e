#include "transaction.h"

#include <cstdio>
#include <limits>

namespace vcd2svg {

namespace {

constexpr std::uint64_t kNotYet = std::numeric_limits<std::uint64_t>::max();

// Follows the wires from the start of the file, keeping the transaction asked for.
class Follower {
  public:
    Follower(std::uint64_t at_ns, const WireState& first)
        : at_ns_(at_ns), scl_(first.scl), sda_(first.sda) {}

    // One state of the wires; true once the transaction asked for has ended.
    bool step(const WireState& s) {
        if (scl_ && !s.scl) {
            scl_ = false;
            falling(s.time_ns);
        }
        if (sda_ != s.sda) {
            sda_ = s.sda;
            if (scl_ && !sda_) start(s.time_ns);
            if (scl_ && sda_ && stop(s.time_ns)) return true;
        }
        if (!scl_ && s.scl) {
            scl_ = true;
            rising(s.time_ns);
        }
        return false;
    }

    // The transaction asked for, ended at `end_ns` if no STOP has.
    std::optional<Transaction> result(std::uint64_t end_ns) {
        if (!found_) return std::nullopt;
        if (!found_->stopped) found_->end_ns = end_ns;
        for (Byte& byte : found_->bytes) {
            for (Bit& bit : byte.bits) {
                if (bit.fall_ns == kNotYet) bit.fall_ns = found_->end_ns;
            }
        }
        return found_;
    }

  private:
    bool recording() const { return found_.has_value(); }

    // The clock pulse in progress framed a START or STOP: it was no bit.
    void drop_open_pulse() {
        if (!recording() || found_->bytes.empty()) return;
        std::vector<Bit>& bits = found_->bytes.back().bits;
        if (bits.back().fall_ns != kNotYet) return;
        bits.pop_back();
        if (bits.empty()) found_->bytes.pop_back();
    }

    void start(std::uint64_t t) {
        drop_open_pulse();
        if (!busy_ && !found_ && t >= at_ns_) found_ = Transaction{t, t, false, {}, {}};
        if (recording()) {
            found_->marks.push_back({busy_ ? MarkKind::RepeatedStart : MarkKind::Start, t});
        }
        busy_ = true;
        address_ = kNoAddress;
    }

    bool stop(std::uint64_t t) {
        drop_open_pulse();
        const bool ended = busy_ && recording();
        if (ended) {
            found_->marks.push_back({MarkKind::Stop, t});
            found_->end_ns = t;
            found_->stopped = true;
        }
        busy_ = false;
        return ended;
    }

    void rising(std::uint64_t t) {
        if (!busy_ || !recording()) return;
        std::vector<Byte>& bytes = found_->bytes;
        if (address_ == kNoAddress) {
            address_ = bytes.size();
            bytes.push_back({ByteRole::Address, {}});
        } else if (bytes.back().complete()) {
            const bool read = (bytes[address_].value() & 1) != 0;
            bytes.push_back({read ? ByteRole::Read : ByteRole::Written, {}});
        }
        bytes.back().bits.push_back({sda_, t, kNotYet});
    }

    void falling(std::uint64_t t) {
        if (!recording() || found_->bytes.empty()) return;
        Bit& bit = found_->bytes.back().bits.back();
        if (bit.fall_ns == kNotYet) bit.fall_ns = t;
    }

    static constexpr std::size_t kNoAddress = std::numeric_limits<std::size_t>::max();

    std::uint64_t at_ns_;
    bool scl_;
    bool sda_;
    bool busy_ = false;
    std::size_t address_ = kNoAddress;  // the address byte since the last START, if clocked
    std::optional<Transaction> found_;
};

}  // namespace

std::uint8_t Byte::value() const {
    std::uint8_t v = 0;
    for (std::size_t i = 0; i < bits.size() && i < 8; ++i) {
        v = static_cast<std::uint8_t>(v << 1 | (bits[i].value ? 1 : 0));
    }
    return v;
}

std::string Transaction::text() const {
    std::string text;
    std::size_t m = 0;
    auto marks_until = [&](std::uint64_t t) {
        for (; m < marks.size() && marks[m].time_ns <= t; ++m) {
            static const char* const kNames[] = {"S", " Sr", " P"};
            text += kNames[static_cast<int>(marks[m].kind)];
        }
    };
    for (const Byte& byte : bytes) {
        marks_until(byte.bits.front().rise_ns);
        if (!byte.complete()) continue;
        char piece[8];
        std::snprintf(piece, sizeof piece, " %02X%c", byte.value(), byte.acked() ? '+' : '-');
        text += piece;
    }
    marks_until(end_ns);
    return text;
}

std::optional<Transaction> find_transaction(const Waveform& waveform, std::uint64_t at_ns) {
    if (waveform.states.empty()) return std::nullopt;
    Follower follower(at_ns, waveform.states.front());
    for (std::size_t i = 1; i < waveform.states.size(); ++i) {
        if (follower.step(waveform.states[i])) break;
    }
    return follower.result(waveform.end_ns);
}

}  // namespace vcd2svg
