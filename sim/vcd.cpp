#include "vcd.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>

namespace i2csim {

namespace {

// Identifier codes: SCL, SDA, then D0..D7.
constexpr char kSclId = '!';
constexpr char kSdaId = '"';
constexpr char kPinId0 = '#';

}  // namespace

std::string Vcd::open(const std::string& path, const Probe& initial) {
    close();
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) return std::strerror(errno);
    std::fprintf(file_,
                 "$version i2csim simulated adapter $end\n"
                 "$timescale 1 ns $end\n"
                 "$scope module adapter $end\n"
                 "$var wire 1 %c SCL $end\n"
                 "$var wire 1 %c SDA $end\n",
                 kSclId, kSdaId);
    for (int pin = 0; pin < 8; ++pin) {
        std::fprintf(file_, "$var wire 1 %c D%d $end\n", kPinId0 + pin, pin);
    }
    std::fprintf(file_, "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    write_changes(initial, true);
    std::fprintf(file_, "$end\n");
    last_ = initial;
    last_ns_ = 0;
    stamp_ns_ = 0;
    std::fflush(file_);
    return "";
}

void Vcd::write_changes(const Probe& probe, bool all) {
    if (all || probe.scl != last_.scl) std::fprintf(file_, "%d%c\n", probe.scl ? 1 : 0, kSclId);
    if (all || probe.sda != last_.sda) std::fprintf(file_, "%d%c\n", probe.sda ? 1 : 0, kSdaId);
    for (int pin = 0; pin < 8; ++pin) {
        const int level = (probe.pins >> pin) & 1;
        if (all || level != ((last_.pins >> pin) & 1)) {
            std::fprintf(file_, "%d%c\n", level, kPinId0 + pin);
        }
    }
}

void Vcd::stamp(std::uint64_t now_ns) {
    std::fprintf(file_, "#%" PRIu64 "\n", now_ns);
    stamp_ns_ = now_ns;
}

void Vcd::change(std::uint64_t now_ns, const Probe& probe) {
    if (file_ == nullptr || probe == last_) return;
    if (now_ns != stamp_ns_) stamp(now_ns);
    write_changes(probe, false);
    last_ = probe;
    last_ns_ = now_ns;
}

void Vcd::end_call(std::uint64_t now_ns) {
    if (file_ == nullptr) return;
    if (stamp_ns_ == last_ns_ && now_ns > last_ns_) stamp(now_ns);
    std::fflush(file_);
}

void Vcd::finish(std::uint64_t now_ns) {
    if (file_ == nullptr) return;
    const std::uint64_t end = std::max(now_ns, last_ns_ + 1);
    if (end > stamp_ns_) stamp(end);
    close();
}

void Vcd::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

}  // namespace i2csim
