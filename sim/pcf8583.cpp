#include "pcf8583.h"

#include <algorithm>
#include <cstdio>

#include "bcd_counter.h"
#include "device_kind.h"

namespace i2csim {

namespace {

constexpr std::uint64_t kHundredthNs = 10'000'000;

constexpr std::uint8_t kControl = 0x00;
constexpr std::uint8_t kHundredths = 0x01;
constexpr std::uint8_t kSeconds = 0x02;
constexpr std::uint8_t kMinutes = 0x03;
constexpr std::uint8_t kHours = 0x04;
constexpr std::uint8_t kYearDate = 0x05;
constexpr std::uint8_t kWeekdayMonth = 0x06;

constexpr std::uint8_t kControlStop = 0x80;
constexpr std::uint8_t kControlNoTime = 0x20;  // function 10 or 11: time is not counted
constexpr std::uint8_t kControlMask = 0x08;
constexpr std::uint8_t kHours12 = 0x80;
constexpr std::uint8_t kHoursPm = 0x40;

// The counter fields, one bit each in Pcf8583::counted_.
constexpr std::uint8_t kFieldHundredths = 0x01;
constexpr std::uint8_t kFieldSeconds = 0x02;
constexpr std::uint8_t kFieldMinutes = 0x04;
constexpr std::uint8_t kFieldHours = 0x08;
constexpr std::uint8_t kFieldDay = 0x10;
constexpr std::uint8_t kFieldWeekday = 0x20;
constexpr std::uint8_t kFieldMonth = 0x40;

// The fields a write to a register leaves unchecked; the day's range follows the month.
constexpr std::uint8_t written_fields(std::uint8_t address) {
    switch (address) {
        case kHundredths:
            return kFieldHundredths;
        case kSeconds:
            return kFieldSeconds;
        case kMinutes:
            return kFieldMinutes;
        case kHours:
            return kFieldHours;
        case kYearDate:
            return kFieldDay;
        case kWeekdayMonth:
            return kFieldDay | kFieldWeekday | kFieldMonth;
        default:
            return 0;
    }
}

// Month 0 and invalid months count as months of 31 days; year 0 of the four is the leap year.
int days_in_month(int month, int year) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    return month == 2 && year == 0 ? 29 : kDays[month - 1];
}

}  // namespace

Pcf8583::Pcf8583(std::uint8_t address, SimClock clock)
    : address_(address), clock_(clock), updated_ns_(clock()) {
    regs_[kYearDate] = 0x01;      // year 0, day 1
    regs_[kWeekdayMonth] = 0x01;  // weekday 0, January
}

bool Pcf8583::counting() const {
    return (regs_[kControl] & (kControlStop | kControlNoTime)) == 0;
}

void Pcf8583::advance_to(std::uint64_t now_ns) {
    if (now_ns <= updated_ns_) return;
    const std::uint64_t elapsed = now_ns - updated_ns_;
    updated_ns_ = now_ns;
    if (!counting()) return;
    divider_ns_ += elapsed;
    add_hundredths(divider_ns_ / kHundredthNs);
    divider_ns_ %= kHundredthNs;
}

void Pcf8583::add_hundredths(std::uint64_t n) {
    if (n == 0) return;
    counted_ |= kFieldHundredths;
    std::uint64_t carry = step_bcd(regs_[kHundredths], 0xFF, n, 0, 100);
    if (carry == 0) return;
    counted_ |= kFieldSeconds;
    carry = step_bcd(regs_[kSeconds], 0xFF, carry, 0, 60);
    if (carry == 0) return;
    counted_ |= kFieldMinutes;
    add_hours(step_bcd(regs_[kMinutes], 0xFF, carry, 0, 60));
}

void Pcf8583::add_hours(std::uint64_t n) {
    if (n == 0) return;
    counted_ |= kFieldHours;
    std::uint8_t& hours = regs_[kHours];
    if ((hours & kHours12) == 0) {
        add_days(step_bcd(hours, 0x3F, n, 0, 24));
        return;
    }
    // 12-hour format as one cycle of 24: 12 AM, 1 AM .. 11 AM, 12 PM, 1 PM .. 11 PM.
    const int h = from_bcd(hours & 0x3F);
    int index = h >= 1 && h <= 12 ? h % 12 + ((hours & kHoursPm) != 0 ? 12 : 0) : -1;
    const std::uint64_t carries = step(index, n, 0, 24);
    const int shown = index % 12 == 0 ? 12 : index % 12;
    hours = static_cast<std::uint8_t>(kHours12 | (index >= 12 ? kHoursPm : 0) | to_bcd(shown));
    add_days(carries);
}

void Pcf8583::add_days(std::uint64_t n) {
    std::uint8_t& date = regs_[kYearDate];
    std::uint8_t& month = regs_[kWeekdayMonth];
    while (n > 0) {
        const int year = date >> 6;
        const int days = days_in_month(from_bcd(month & 0x1F), year);
        const int day = from_bcd(date & 0x3F);
        // Whole stretches within a month at once; an out-of-range day one step at a time.
        const std::uint64_t chunk =
            day >= 1 && day <= days ? std::min<std::uint64_t>(n, days - day + 1) : 1;
        n -= chunk;
        counted_ |= kFieldDay | kFieldWeekday;
        int weekday = month >> 5;
        step(weekday, chunk, 0, 7);
        month = static_cast<std::uint8_t>((month & 0x1F) | weekday << 5);
        if (step_bcd(date, 0x3F, chunk, 1, days + 1) == 0) continue;
        counted_ |= kFieldMonth;
        if (step_bcd(month, 0x1F, 1, 1, 13) == 0) continue;
        date = static_cast<std::uint8_t>((date & 0x3F) | ((year + 1) & 3) << 6);
    }
}

void Pcf8583::store(std::uint8_t address, std::uint8_t value) {
    regs_[address] = value;
    counted_ &= static_cast<std::uint8_t>(~written_fields(address));
    if (address == kControl && (value & kControlStop) != 0) divider_ns_ = 0;
}

std::uint8_t Pcf8583::masked(std::uint8_t address, std::uint8_t value) const {
    if ((regs_[kControl] & kControlMask) == 0) return value;
    if (address == kYearDate) return value & 0x3F;
    if (address == kWeekdayMonth) return value & 0x1F;
    return value;
}

bool Pcf8583::start(std::uint8_t address_byte, std::uint64_t now_ns) {
    advance_to(now_ns);
    latched_ = (address_byte & 1) != 0;
    expect_word_address_ = !latched_;
    if (latched_) std::copy_n(regs_.begin(), latch_.size(), latch_.begin());
    return true;
}

bool Pcf8583::write(std::uint8_t value, std::uint64_t now_ns) {
    advance_to(now_ns);
    if (expect_word_address_) {
        pointer_ = value;
        expect_word_address_ = false;
    } else {
        store(pointer_++, value);
    }
    return true;
}

std::uint8_t Pcf8583::read(std::uint64_t now_ns) {
    advance_to(now_ns);
    const bool from_latch = latched_ && pointer_ >= kHundredths && pointer_ <= kWeekdayMonth;
    const std::uint8_t value = masked(pointer_, from_latch ? latch_[pointer_] : regs_[pointer_]);
    ++pointer_;
    return value;
}

void Pcf8583::stop(std::uint64_t) {
    latched_ = false;
    expect_word_address_ = false;
}

std::string Pcf8583::broken_invariant() const {
    struct Field {
        std::uint8_t bit;
        const char* name;
        int value;
        int first;
        int last;
    };
    const std::uint8_t hours = regs_[kHours];
    const bool twelve = (hours & kHours12) != 0;
    const int month = from_bcd(regs_[kWeekdayMonth] & 0x1F);
    const Field fields[] = {
        {kFieldHundredths, "hundredths", from_bcd(regs_[kHundredths]), 0, 99},
        {kFieldSeconds, "seconds", from_bcd(regs_[kSeconds]), 0, 59},
        {kFieldMinutes, "minutes", from_bcd(regs_[kMinutes]), 0, 59},
        {kFieldHours, "hours", from_bcd(hours & 0x3F), twelve ? 1 : 0, twelve ? 12 : 23},
        {kFieldDay, "day", from_bcd(regs_[kYearDate] & 0x3F), 1,
         days_in_month(month, regs_[kYearDate] >> 6)},
        {kFieldWeekday, "weekday", regs_[kWeekdayMonth] >> 5, 0, 6},
        {kFieldMonth, "month", month, 1, 12},
    };
    for (const Field& field : fields) {
        if ((counted_ & field.bit) != 0 &&
            (field.value < field.first || field.value > field.last)) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "counted %s not valid BCD in %d..%d: registers 01..06 = "
                          "%02X %02X %02X %02X %02X %02X",
                          field.name, field.first, field.last, regs_[1], regs_[2], regs_[3],
                          regs_[4], regs_[5], regs_[6]);
            return text;
        }
    }
    if (divider_ns_ >= kHundredthNs) return "a whole hundredth left in the divider";
    if ((regs_[kControl] & kControlStop) != 0 && divider_ns_ != 0) {
        return "time counted in the divider while the clock is stopped";
    }
    return "";
}

int Pcf8583::word_pointer() const {
    return expect_word_address_ ? -1 : pointer_;
}

std::uint8_t Pcf8583::reg(int address) {
    advance_to(clock_());
    const auto a = static_cast<std::uint8_t>(address);
    return masked(a, regs_[a]);
}

void Pcf8583::set_reg(int address, std::uint8_t value) {
    advance_to(clock_());
    store(static_cast<std::uint8_t>(address), value);
}

// ---- Registration ----

namespace {

std::unique_ptr<Device> build(const DeviceDescription& described, SimClock clock) {
    return std::make_unique<Pcf8583>(described.address, clock);
}

constexpr DeviceKind kKinds[] = {{.name = Pcf8583::kKind,
                                  .driver = CLOCK_FAMILY.driver,
                                  .addresses = Pcf8583::kAddresses,
                                  .build = &build,
                                  .timing = &kPcf8583Timing}};

}  // namespace

std::span<const DeviceKind> pcf8583_kinds() {
    return kKinds;
}

}  // namespace i2csim
