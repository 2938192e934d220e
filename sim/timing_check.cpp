#include "timing_check.h"

#include <string_view>

namespace i2csim {

TimingPart& TimingCheck::add_part(std::string name, const BusTiming& timing) {
    parts_.push_back({std::move(name), timing});
    return parts_.back();
}

std::uint64_t TimingCheck::violations() const {
    std::uint64_t total = 0;
    for (const TimingPart& part : parts_) total += part.violations;
    return total;
}

void TimingCheck::measure(TimingFigure figure, std::uint64_t measured, std::uint64_t now_ns) {
    for (TimingPart& part : parts_) {
        const std::uint64_t required = part.timing.required(figure);
        if (measured >= required) continue;
        ++part.violations;
        ++part.by_figure[static_cast<std::size_t>(figure)];
        part.broken = true;
        if (report_) {
            report_(now_ns, "timing: " + std::string(timing_figure_name(figure)) + " " +
                                std::to_string(measured) + " ns, " + part.name + " needs " +
                                std::to_string(required) + " ns");
        }
    }
}

void TimingCheck::scl(bool level, std::uint64_t now_ns) {
    if (level == scl_) return;
    scl_ = level;
    if (level) {
        if (fell_) measure(TimingFigure::Low, now_ns - scl_fall_, now_ns);
        if (data_changed_) measure(TimingFigure::SetupData, now_ns - data_change_, now_ns);
        data_changed_ = false;
        rose_ = true;
        scl_rise_ = now_ns;
    } else {
        if (rose_) measure(TimingFigure::High, now_ns - scl_rise_, now_ns);
        if (start_open_) measure(TimingFigure::HoldStart, now_ns - start_, now_ns);
        start_open_ = false;
        fell_ = true;
        scl_fall_ = now_ns;
    }
}

void TimingCheck::sda(bool level, std::uint64_t now_ns) {
    if (level == sda_) return;
    sda_ = level;
    if (!scl_) {
        data_changed_ = true;
        data_change_ = now_ns;
        return;
    }
    if (level) {  // STOP
        if (rose_) measure(TimingFigure::SetupStop, now_ns - scl_rise_, now_ns);
        stopped_ = true;
        stop_ = now_ns;
        return;
    }
    // START: the marks of the transfer before it are spent.
    for (TimingPart& part : parts_) part.broken = false;
    if (rose_) measure(TimingFigure::SetupStart, now_ns - scl_rise_, now_ns);
    if (stopped_) measure(TimingFigure::BusFree, now_ns - stop_, now_ns);
    stopped_ = false;
    start_open_ = true;
    start_ = now_ns;
}

}  // namespace i2csim
