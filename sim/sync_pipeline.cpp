#include "sync_pipeline.h"

#include <algorithm>
#include <utility>

#include "timing.h"

namespace i2csim {

using timing::kChipReceiveBytes;
using timing::kChipTransmitBytes;
using timing::kPacketDataBytes;

SyncPipeline::SyncPipeline(ClockFn clock, PeriodFn period, std::uint32_t host_size)
    : clock_(std::move(clock)),
      period_(std::move(period)),
      host_size_(host_size),
      latency_ns_(std::uint64_t{timing::kDefaultLatencyMs} * 1'000'000) {}

SyncPipeline::Event SyncPipeline::next_event(std::uint64_t& at) const {
    Event event = Event::None;
    at = kForever;
    if (!transmit_.empty() && receive_.size() < kChipReceiveBytes) {
        std::uint64_t t = std::max(now_, transmit_.front().at);
        if (clocked_) t = std::max(t, last_clock_ + period_());
        event = Event::Clock;
        at = t;
    }
    if (!receive_.empty()) {
        const std::size_t n = std::min<std::size_t>(kPacketDataBytes, receive_.size());
        if (host_.size() + n <= host_size_) {
            std::uint64_t ready = receive_.front().at + latency_ns_;
            if (n == kPacketDataBytes) ready = std::min(ready, receive_[n - 1].at);
            ready = std::max(ready, now_);
            if (moved_) ready = std::max(ready, last_packet_ + timing::kPacketIntervalNs);
            if (ready < at) {  // at the same time, the byte clocks first
                event = Event::Packet;
                at = ready;
            }
        }
    }
    return event;
}

void SyncPipeline::clock(std::uint64_t at) {
    const Handed handed = transmit_.front();
    transmit_.pop_front();
    now_ = at;
    receive_.push_back({clock_(handed.byte, at), at});
    clocked_ = true;
    last_clock_ = at;
    hand_over(at);
}

void SyncPipeline::move_packet(std::uint64_t at) {
    now_ = at;
    moved_ = true;
    last_packet_ = at;
    const std::size_t n = std::min<std::size_t>(kPacketDataBytes, receive_.size());
    for (std::size_t i = 0; i < n; ++i) {
        host_.push_back(receive_.front().pins);
        receive_.pop_front();
    }
}

void SyncPipeline::hand_over(std::uint64_t at) {
    while (!pending_.empty() && transmit_.size() < kChipTransmitBytes) {
        transmit_.push_back({pending_.front(), at});
        pending_.pop_front();
    }
}

template <typename Stop>
void SyncPipeline::run(std::uint64_t deadline, Stop stop) {
    while (!stop()) {
        std::uint64_t at = 0;
        const Event event = next_event(at);
        if (event == Event::None || at > deadline) return;
        if (event == Event::Clock) {
            clock(at);
        } else {
            move_packet(at);
        }
    }
}

void SyncPipeline::advance(std::uint64_t t) {
    run(t, [] { return false; });
    now_ = std::max(now_, t);
}

std::uint64_t SyncPipeline::drain() {
    run(kForever, [this] { return transmit_.empty(); });
    return now_;
}

void SyncPipeline::preload(std::uint8_t pins, std::uint32_t count, std::uint64_t at) {
    for (std::uint32_t i = 0; i < count && receive_.size() < kChipReceiveBytes; ++i) {
        receive_.push_back({pins, at});
    }
}

void SyncPipeline::clear() {
    pending_.clear();
    transmit_.clear();
    receive_.clear();
    host_.clear();
}

SyncPipeline::Outcome SyncPipeline::write(std::span<const std::uint8_t> bytes,
                                          std::uint64_t deadline) {
    pending_.assign(bytes.begin(), bytes.end());
    hand_over(now_);
    run(deadline, [this] { return pending_.empty(); });
    Outcome outcome;
    outcome.count = static_cast<std::uint32_t>(bytes.size() - pending_.size());
    outcome.complete = pending_.empty();
    outcome.done = now_;
    std::uint64_t at = 0;
    outcome.never = !outcome.complete && next_event(at) == Event::None;
    pending_.clear();  // not handed over by the deadline: the write reports them unwritten
    return outcome;
}

SyncPipeline::Outcome SyncPipeline::read(std::uint32_t count, std::uint64_t deadline,
                                         std::vector<std::uint8_t>& out) {
    out.clear();
    run(deadline, [&] {
        while (out.size() < count && !host_.empty()) {
            out.push_back(host_.front());
            host_.pop_front();
        }
        return out.size() == count;
    });
    Outcome outcome;
    outcome.count = static_cast<std::uint32_t>(out.size());
    outcome.complete = out.size() == count;
    outcome.done = now_;
    std::uint64_t at = 0;
    outcome.never = !outcome.complete && next_event(at) == Event::None;
    return outcome;
}

void SyncPipeline::unread(std::span<const std::uint8_t> bytes) {
    host_.insert(host_.begin(), bytes.begin(), bytes.end());
}

}  // namespace i2csim
