#include "ds1307.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "bcd_counter.h"
#include "device_kind.h"

namespace i2csim {

namespace {

constexpr std::uint64_t kSecondNs = 1'000'000'000;

constexpr std::uint8_t kSeconds = 0x00;
constexpr std::uint8_t kMinutes = 0x01;
constexpr std::uint8_t kHours = 0x02;
constexpr std::uint8_t kWeekday = 0x03;
constexpr std::uint8_t kDate = 0x04;
constexpr std::uint8_t kMonth = 0x05;
constexpr std::uint8_t kYear = 0x06;
constexpr std::uint8_t kControl = 0x07;

constexpr std::uint8_t kClockHalt = 0x80;
constexpr std::uint8_t kHours12 = 0x40;
constexpr std::uint8_t kHoursPm = 0x20;
constexpr std::uint8_t kControlOut = 0x80;
constexpr std::uint8_t kControlSqwe = 0x10;
constexpr std::uint8_t kControlBits = 0x93;  // OUT, SQWE, RS1, RS0

// One bit per counter field in Ds1307::counted_, bit n for register n.
constexpr std::uint8_t field(std::uint8_t address) {
    return static_cast<std::uint8_t>(1u << address);
}

// The fields a write to a register leaves unchecked; the date's range follows month and year.
constexpr std::uint8_t written_fields(std::uint8_t address) {
    if (address == kMonth || address == kYear) return field(address) | field(kDate);
    return address <= kYear ? field(address) : 0;
}

// Months that are not 1..12 count as 31 days; every fourth year from 00 is a leap year.
int days_in_month(int month, int year) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    return month == 2 && year >= 0 && year % 4 == 0 ? 29 : kDays[month - 1];
}

}  // namespace

Ds1307::Ds1307(std::uint8_t address, SimClock clock)
    : address_(address), clock_(clock), updated_ns_(clock()) {
    regs_[kSeconds] = kClockHalt;
    regs_[kWeekday] = 0x01;
    regs_[kDate] = 0x01;
    regs_[kMonth] = 0x01;
    regs_[kControl] = 0x03;
}

void Ds1307::advance_to(std::uint64_t now_ns) {
    if (now_ns <= updated_ns_) return;
    const std::uint64_t elapsed = now_ns - updated_ns_;
    updated_ns_ = now_ns;
    if ((regs_[kSeconds] & kClockHalt) != 0) return;
    divider_ns_ += elapsed;
    add_seconds(divider_ns_ / kSecondNs);
    divider_ns_ %= kSecondNs;
}

void Ds1307::add_seconds(std::uint64_t n) {
    if (n == 0) return;
    counted_ |= field(kSeconds);
    std::uint64_t carry = step_bcd(regs_[kSeconds], 0x7F, n, 0, 60);
    if (carry == 0) return;
    counted_ |= field(kMinutes);
    add_hours(step_bcd(regs_[kMinutes], 0x7F, carry, 0, 60));
}

void Ds1307::add_hours(std::uint64_t n) {
    if (n == 0) return;
    counted_ |= field(kHours);
    std::uint8_t& hours = regs_[kHours];
    if ((hours & kHours12) == 0) {
        add_days(step_bcd(hours, 0x3F, n, 0, 24));
        return;
    }
    // 12-hour mode as one cycle of 24: 12 AM, 1 AM .. 11 AM, 12 PM, 1 PM .. 11 PM.
    const int h = from_bcd(hours & 0x1F);
    int index = h >= 1 && h <= 12 ? h % 12 + ((hours & kHoursPm) != 0 ? 12 : 0) : -1;
    const std::uint64_t carries = step(index, n, 0, 24);
    const int shown = index % 12 == 0 ? 12 : index % 12;
    hours = static_cast<std::uint8_t>(kHours12 | (index >= 12 ? kHoursPm : 0) | to_bcd(shown));
    add_days(carries);
}

void Ds1307::add_days(std::uint64_t n) {
    while (n > 0) {
        const int year = from_bcd(regs_[kYear]);
        const int days = days_in_month(from_bcd(regs_[kMonth] & 0x1F), year);
        const int day = from_bcd(regs_[kDate] & 0x3F);
        // Whole stretches within a month at once; an out-of-range date one step at a time.
        const std::uint64_t chunk =
            day >= 1 && day <= days ? std::min<std::uint64_t>(n, days - day + 1) : 1;
        n -= chunk;
        counted_ |= field(kWeekday) | field(kDate);
        step_bcd(regs_[kWeekday], 0x07, chunk, 1, 8);
        if (step_bcd(regs_[kDate], 0x3F, chunk, 1, days + 1) == 0) continue;
        counted_ |= field(kMonth);
        if (step_bcd(regs_[kMonth], 0x1F, 1, 1, 13) == 0) continue;
        counted_ |= field(kYear);
        step_bcd(regs_[kYear], 0xFF, 1, 0, 100);
    }
}

void Ds1307::store(std::uint8_t address, std::uint8_t value) {
    if (address == kControl) value &= kControlBits;
    regs_[address] = value;
    counted_ &= static_cast<std::uint8_t>(~written_fields(address));
    if (address == kSeconds) divider_ns_ = 0;
}

bool Ds1307::start(std::uint8_t address_byte, std::uint64_t now_ns) {
    advance_to(now_ns);
    latched_ = true;
    expect_word_address_ = (address_byte & 1) == 0;
    std::copy_n(regs_.begin(), latch_.size(), latch_.begin());
    return true;
}

bool Ds1307::write(std::uint8_t value, std::uint64_t now_ns) {
    advance_to(now_ns);
    if (expect_word_address_) {
        pointer_ = value & 0x3F;
        expect_word_address_ = false;
    } else {
        store(pointer_, value);
        pointer_ = (pointer_ + 1) & 0x3F;
    }
    return true;
}

std::uint8_t Ds1307::read(std::uint64_t now_ns) {
    advance_to(now_ns);
    const std::uint8_t value =
        latched_ && pointer_ < latch_.size() ? latch_[pointer_] : regs_[pointer_];
    pointer_ = (pointer_ + 1) & 0x3F;
    return value;
}

void Ds1307::stop(std::uint64_t now_ns) {
    advance_to(now_ns);
    latched_ = false;
    expect_word_address_ = false;
}

std::uint8_t Ds1307::reg(int address) {
    advance_to(clock_());
    return regs_[static_cast<std::size_t>(address) & 0x3F];
}

void Ds1307::set_reg(int address, std::uint8_t value) {
    advance_to(clock_());
    store(static_cast<std::uint8_t>(address & 0x3F), value);
}

bool Ds1307::sqw_out() {
    advance_to(clock_());
    const std::uint8_t control = regs_[kControl];
    if ((control & kControlSqwe) == 0) return (control & kControlOut) != 0;
    if ((regs_[kSeconds] & kClockHalt) != 0) return false;
    constexpr std::uint64_t kHz[] = {1, 4096, 8192, 32768};
    // Half periods since the last step of the seconds: odd ones are high.
    const std::uint64_t halves = divider_ns_ * 2 * kHz[control & 0x03] / kSecondNs;
    return (halves & 1) != 0;
}

std::string Ds1307::broken_invariant() const {
    struct Field {
        std::uint8_t address;
        const char* name;
        int value;
        int first;
        int last;
    };
    const std::uint8_t hours = regs_[kHours];
    const bool twelve = (hours & kHours12) != 0;
    const int month = from_bcd(regs_[kMonth] & 0x1F);
    const int year = from_bcd(regs_[kYear]);
    const Field fields[] = {
        {kSeconds, "seconds", from_bcd(regs_[kSeconds] & 0x7F), 0, 59},
        {kMinutes, "minutes", from_bcd(regs_[kMinutes]), 0, 59},
        {kHours, "hours", from_bcd(hours & (twelve ? 0x1F : 0x3F)), twelve ? 1 : 0,
         twelve ? 12 : 23},
        {kWeekday, "day of the week", from_bcd(regs_[kWeekday] & 0x07), 1, 7},
        {kDate, "date", from_bcd(regs_[kDate] & 0x3F), 1, days_in_month(month, year)},
        {kMonth, "month", month, 1, 12},
        {kYear, "year", year, 0, 99},
    };
    for (const Field& f : fields) {
        if ((counted_ & field(f.address)) != 0 && (f.value < f.first || f.value > f.last)) {
            char text[112];
            std::snprintf(text, sizeof text,
                          "counted %s not valid BCD in %d..%d: registers 00..06 = "
                          "%02X %02X %02X %02X %02X %02X %02X",
                          f.name, f.first, f.last, regs_[0], regs_[1], regs_[2], regs_[3], regs_[4],
                          regs_[5], regs_[6]);
            return text;
        }
    }
    if (divider_ns_ >= kSecondNs) return "a whole second left in the divider";
    if ((regs_[kSeconds] & kClockHalt) != 0 && divider_ns_ != 0) {
        return "time counted in the divider while the clock is halted";
    }
    return "";
}

int Ds1307::word_pointer() const {
    return expect_word_address_ ? -1 : pointer_;
}

// ---- Registration ----

namespace {

std::unique_ptr<Device> build(const DeviceDescription& described, SimClock clock) {
    return std::make_unique<Ds1307>(described.address, clock);
}

constexpr DeviceKind kKinds[] = {{.name = Ds1307::kKind,
                                  .driver = "clock",
                                  .addresses = Ds1307::kAddresses,
                                  .build = &build,
                                  .timing = &kDs1307Timing}};

}  // namespace

std::span<const DeviceKind> ds1307_kinds() {
    return kKinds;
}

}  // namespace i2csim
