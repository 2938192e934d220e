// Synchronous bit-bang mode (0x04) on simulated time: the chip's transmit buffer, its pins
// clocked at the bit-bang rate, its receive buffer of pin samples, the USB packets that carry
// them, and the host-side buffer FT_Read takes them from. The figures are in timing.h.
//
// - A write hands its bytes over to the transmit buffer as room frees (handing over itself
//   takes no time). The chip clocks the next byte onto the pins one bit-bang period after
//   the previous one, never before it was handed over, and only while the receive buffer has
//   room for the sample it takes for that byte.
// - Samples fill packets: the first samples of the receive buffer (at most a packet's worth)
//   move to the host buffer when a whole packet's worth is there, or when the latency timer
//   has run from the first of them, and only when the host buffer has room for them all, and
//   no sooner than full-speed USB's packet interval after the packet before (timing.h).
// - The pipeline runs on its own: bytes handed over keep clocking out after the write that
//   brought them has returned. advance() brings it up to a time: every event at or before that
//   time happens, in time order, so the pins see each state at the time it was clocked.
//
// A wait is bounded by a deadline; kForever is none. When there is no deadline and nothing
// more can happen, the wait can never end: the result says so (on hardware the call hangs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <span>
#include <vector>

namespace i2csim {

class SyncPipeline {
  public:
    static constexpr std::uint64_t kForever = std::numeric_limits<std::uint64_t>::max();

    // Applies a pin byte at time t and returns the sample the chip takes for it.
    using ClockFn = std::function<std::uint8_t(std::uint8_t byte, std::uint64_t t)>;
    // The bit-bang period now.
    using PeriodFn = std::function<std::uint64_t()>;

    SyncPipeline(ClockFn clock, PeriodFn period, std::uint32_t host_size);

    // Every event at or before t happens; the pipeline's time becomes t (it never goes back).
    void advance(std::uint64_t t);
    // Clocks out every byte handed over, as far as the buffers allow, whatever the time; packets
    // move on the way only as their times come. Returns the pipeline's time after the last byte
    // (or as it was when none could be clocked).
    std::uint64_t drain();
    // Empties the transmit, receive and host buffers.
    void clear();

    struct Outcome {
        std::uint32_t count = 0;  // bytes handed over (write) or taken (read)
        std::uint64_t done = 0;   // when the last of them was: valid when `complete`
        bool complete = false;    // all of them by the deadline
        bool never = false;       // not complete, and nothing more could ever happen
    };
    // Hands over `bytes` from the pipeline's time on, until all are handed over or the
    // pipeline reaches `deadline`. Bytes not handed over by then are dropped.
    Outcome write(std::span<const std::uint8_t> bytes, std::uint64_t deadline);
    // Takes up to count bytes from the host buffer into `out` as they arrive, until count
    // are taken or the pipeline reaches `deadline`.
    Outcome read(std::uint32_t count, std::uint64_t deadline, std::vector<std::uint8_t>& out);
    // Puts `count` samples of `pins`, taken at `at`, in the receive buffer, as another mode
    // may leave them there (at most the buffer's size in all).
    void preload(std::uint8_t pins, std::uint32_t count, std::uint64_t at);
    // Puts bytes taken back at the front of the host buffer (a read that returns fewer).
    void unread(std::span<const std::uint8_t> bytes);

    std::uint32_t queued() const { return static_cast<std::uint32_t>(host_.size()); }
    void purge_receive() { host_.clear(); }
    void purge_transmit() { transmit_.clear(); }

    // The timeouts of FT_SetTimeouts, in ms; 0 (as before any is set) waits for ever.
    std::uint32_t read_timeout_ms = 0;
    std::uint32_t write_timeout_ms = 0;

    void set_latency_ms(std::uint32_t ms) { latency_ns_ = std::uint64_t{ms} * 1'000'000; }
    void set_host_size(std::uint32_t bytes) { host_size_ = bytes; }
    std::uint32_t host_size() const { return host_size_; }
    std::uint64_t now() const { return now_; }

    // What each buffer holds now, for tests of the model itself.
    std::size_t transmit_held() const { return transmit_.size(); }
    std::size_t receive_held() const { return receive_.size(); }

  private:
    struct Handed {
        std::uint8_t byte;
        std::uint64_t at;  // when it was handed over
    };
    struct Sample {
        std::uint8_t pins;
        std::uint64_t at;  // when it was taken
    };
    enum class Event { None, Clock, Packet };

    // The next event and its time (kForever with None).
    Event next_event(std::uint64_t& at) const;
    void clock(std::uint64_t at);
    void move_packet(std::uint64_t at);
    // Hands over pending bytes while the transmit buffer has room.
    void hand_over(std::uint64_t at);
    // Runs events until `stop` holds or the next event is after `deadline`.
    template <typename Stop>
    void run(std::uint64_t deadline, Stop stop);

    ClockFn clock_;
    PeriodFn period_;
    std::uint32_t host_size_;
    std::uint64_t latency_ns_;
    std::uint64_t now_ = 0;
    bool clocked_ = false;  // some byte has been clocked: last_clock_ holds
    std::uint64_t last_clock_ = 0;
    bool moved_ = false;  // a packet has moved to the host: last_packet_ holds
    std::uint64_t last_packet_ = 0;
    std::deque<std::uint8_t> pending_;  // the running write's bytes not yet handed over
    std::deque<Handed> transmit_;
    std::deque<Sample> receive_;
    std::deque<std::uint8_t> host_;
};

}  // namespace i2csim
