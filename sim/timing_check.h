// The timing checker: measures the bus timing on the simulated wires, in simulated ns, and
// holds every figure against each part on the bus (the figures of bus_timing.h that its kind
// declares).
//
// It is fed the wired levels of SCL and SDA as they change (the bus decoder calls it with
// every edge, the master's and the devices' alike), and finds START and STOP itself: SDA
// falling while SCL is high is a START, rising a STOP. Each figure is measured where it ends:
// - tLOW and tSU;DAT at SCL rising (tSU;DAT from the last change of SDA in that low period;
//   none, no measurement);
// - tHIGH at SCL falling; tHD;STA at the first SCL fall after a START;
// - tSU;STA at a START (from SCL rising), tBUF at a START after a STOP (from the STOP);
// - tSU;STO at a STOP (from SCL rising).
// A figure is only measured once both of its edges have been seen since the checker began.
//
// A measurement shorter than what a part needs is a violation of that part's timing: counted
// against the part, reported as one line ("timing: tSU;STA 4340 ns, pcf8583@0xA0 needs 4700
// ns"), and the part marked as having seen its timing broken, which strict mode
// (I2CSIM_TIMING=strict) makes it answer with a not-acknowledge of the next byte it would
// acknowledge. The marks are cleared at every START, before the START's own figures are
// measured, so that a part refuses the bytes of the transfer whose timing was broken.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "bus_timing.h"

namespace i2csim {

// One part on the bus as the checker sees it.
struct TimingPart {
    std::string name;  // "pcf8583@0xA0"
    BusTiming timing;
    std::uint64_t violations = 0;
    std::array<std::uint64_t, kTimingFigures> by_figure{};  // the violations of each figure
    bool broken = false;  // its timing was broken since the last START
};

class TimingCheck {
  public:
    // Where the lines go: the time of the measurement's end and the text.
    using Report = std::function<void(std::uint64_t now_ns, const std::string& line)>;
    void set_report(Report report) { report_ = std::move(report); }

    // Puts a part on the bus; the reference stays valid as long as the checker.
    TimingPart& add_part(std::string name, const BusTiming& timing);

    // The wired levels as they change, at time now_ns (a call with the level unchanged is
    // ignored).
    void scl(bool level, std::uint64_t now_ns);
    void sda(bool level, std::uint64_t now_ns);

    // Every violation so far, over all parts.
    std::uint64_t violations() const;
    const std::deque<TimingPart>& parts() const { return parts_; }

  private:
    void measure(TimingFigure figure, std::uint64_t measured, std::uint64_t now_ns);

    std::deque<TimingPart> parts_;
    Report report_;
    bool scl_ = true;  // both lines pulled up at power-on
    bool sda_ = true;
    bool rose_ = false;  // scl_rise_ holds
    bool fell_ = false;  // scl_fall_ holds
    std::uint64_t scl_rise_ = 0;
    std::uint64_t scl_fall_ = 0;
    bool data_changed_ = false;  // SDA changed in the current SCL low period, at data_change_
    std::uint64_t data_change_ = 0;
    bool start_open_ = false;  // a START whose hold time ends at the next SCL fall
    std::uint64_t start_ = 0;
    bool stopped_ = false;  // a STOP since the last START, at stop_
    std::uint64_t stop_ = 0;
};

}  // namespace i2csim
