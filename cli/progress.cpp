#include "progress.h"

#include <cstdio>

#include "text.h"

namespace bench {

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

Progress::Progress(const char* label, std::uint64_t total, bool shown, std::FILE* to, Now now)
    : label_(label),
      total_(total),
      shown_(shown && total >= kProgressMinimumBytes),
      to_(to),
      now_(now),
      start_(now()) {}

Progress::~Progress() {
    if (shown_ && drawn_ && !finished_) std::fputc('\n', to_);
}

void Progress::update(std::uint64_t done) {
    if (!shown_ || finished_) return;
    const Clock::time_point now = now_();
    if (done < total_ && drawn_ && now - last_draw_ < kProgressRedrawInterval) return;
    last_draw_ = now;
    draw(done);
}

void Progress::draw(std::uint64_t done) {
    std::string line =
        progress_text(label_, done, total_, std::chrono::duration<double>(now_() - start_).count());
    const std::size_t length = line.size();
    // Blanks over what is left of a longer line before.
    if (length < last_length_) line.append(last_length_ - length, ' ');
    last_length_ = length;
    drawn_ = true;
    finished_ = done >= total_;
    std::fprintf(to_, "\r%s%s", line.c_str(), finished_ ? "\n" : "");
    std::fflush(to_);
}

std::string Stopwatch::elapsed_text(bool shown) const {
    if (!shown) return "";
    char text[32];
    std::snprintf(text, sizeof text, " in %.2f s", seconds_since(start_));
    return text;
}

}  // namespace bench
