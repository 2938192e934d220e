// The progress line of a long EEPROM job on standard error, redrawn in place, and the
// job's elapsed time for its summary.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace bench {

// Jobs shorter than this show no progress line: they end before one would help.
constexpr std::uint64_t kProgressMinimumBytes = 1024;

// The line is redrawn at most this often.
constexpr std::chrono::milliseconds kProgressRedrawInterval{100};

class Progress {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();

    // Shown only when `shown` (standard error a terminal, no -q) and total is at least
    // kProgressMinimumBytes; drawn on `to` (standard error), the time taken from `now`.
    Progress(const char* label, std::uint64_t total, bool shown, std::FILE* to = stderr,
             Now now = &Clock::now);

    // Redraws the line for `done` bytes: at most ten times a second, and once when done
    // reaches the total, followed by a line end. Nothing once drawn at 100 %.
    void update(std::uint64_t done);

    // Ends a line cut short (the job failed or was interrupted), so that the message after
    // it starts a line of its own.
    ~Progress();

  private:
    void draw(std::uint64_t done);

    const char* label_;
    std::uint64_t total_;
    bool shown_;
    std::FILE* to_;
    Now now_;
    bool finished_ = false;
    bool drawn_ = false;
    Clock::time_point start_;
    Clock::time_point last_draw_{};
    std::size_t last_length_ = 0;
};

// Measures a whole job for its summary line.
class Stopwatch {
  public:
    // " in 1.23 s", or "" when the time is not to be shown (output into files stays
    // repeatable).
    std::string elapsed_text(bool shown) const;

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace bench
