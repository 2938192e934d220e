// clock read|set: the clock/calendar chip (PCF8583 register map) at an address of its family
// (device_families.h).
#include "clock.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "address.h"
#include "arguments.h"
#include "bench.h"
#include "command_line.h"
#include "i2c_program.h"
#include "text.h"

namespace bench {

namespace {

constexpr int kRegControl = 0x00;
constexpr int kRegHundredths = 0x01;
constexpr std::uint8_t kControlStop = 0x80;  // the clock does not count

struct ClockArguments {
    std::string address = i2cutil::address_text(CLOCK_FAMILY.first);
    std::string time;
    std::string date;
    std::string weekday;
    std::string year;
    bool now = false;
};

int checked_clock_address(const std::string& text) {
    return checked_address(
        "--address", text, [](int a) { return CLOCK_FAMILY.holds(a); },
        "the clock (" + family_range_text(CLOCK_FAMILY) + ")");
}

std::string address_help(const ClockArguments& arguments) {
    return family_range_text(CLOCK_FAMILY) + " (default " + arguments.address + ")";
}

std::string where(int address) {
    return "the clock at " + i2cutil::address_text(address);
}

std::string not_answering(int address) {
    return "no answer from " + where(address) + ": is the chip there?";
}

// The clock's registers 0x01 to 0x06 (hundredths to weekday/month) in one coherent read.
std::array<std::uint8_t, 6> read_counters(int address) {
    std::array<std::uint8_t, 6> registers{};
    if (clock_read_ram_block(family_selector(CLOCK_FAMILY, address), kRegHundredths,
                             registers.data(), static_cast<int>(registers.size())) != 0) {
        bus_failure("the clock read", not_answering(address));
    }
    return registers;
}

void run_read(const CommonOptions& options, int address) {
    open_adapter(options, CLOCK_FAMILY.fastest_khz);
    const std::array<std::uint8_t, 6> registers = read_counters(address);
    const std::vector<ClockFieldProblem> invalid = invalid_clock_fields(registers);
    if (!invalid.empty()) {
        throw Failure(kExitFailed, where(address) + " holds no valid date and time: " +
                                       clock_fields_text(invalid) +
                                       " (a chip that is not a clock, or a clock never set)");
    }
    ClockDateTime now{};
    clock_decode_datetime(registers.data(), &now);
    std::printf("%s\n", clock_text(now).c_str());
}

// What `clock set` was given; the fields left empty keep the chip's values.
struct Setting {
    int address;
    TimeOfDay time;
    std::optional<DayMonth> date;
    std::optional<int> weekday;
    std::optional<int> year;
};

// How many reads of the hundredths counter tell a running clock from a chip whose bytes
// stand still (a 24Cxx EEPROM answers at 0x50 too). Reads spanning more than a hundredth
// (10 ms) see the counter change. A read is at least two library calls on the fast path and
// at least 18 on the per-call path (clock_read_ram), and the fastest adapter takes 0.1 ms a
// call: 100 reads last at least 20 ms on the fast path, 12 at least 21.6 ms on the other,
// two hundredths either way. A chip that is not a clock costs them: 0.2 s and 0.5 s on a
// 1 ms adapter.
constexpr int kTickReadsFast = 100;
constexpr int kTickReadsPerCall = 12;

// Refuses, before anything is written, a chip at the address that is not a clock: one whose
// hundredths counter does not advance over the reads above, unless it is stopped (control
// bit 7) with every counted field valid. `control` and `counters` are registers 0x00 to 0x06
// as read.
void check_is_clock(int address, std::uint8_t control,
                    const std::array<std::uint8_t, 6>& counters) {
    const std::vector<ClockFieldProblem> invalid = invalid_clock_fields(counters);
    const std::string found = "what answers at " + i2cutil::address_text(address) +
                              " is not a clock (a 24Cxx EEPROM answers there too): ";
    if ((control & kControlStop) != 0) {
        if (invalid.empty()) return;
        throw Failure(kExitFailed, "clock set: " + found +
                                       "its first byte has the stop flag set, but it holds no "
                                       "valid date and time (" +
                                       clock_fields_text(invalid) + "); nothing written");
    }
    const int reads = i2c_program_fast() != 0 ? kTickReadsFast : kTickReadsPerCall;
    for (int read = 0; read < reads; ++read) {
        unsigned char hundredths = 0;
        if (clock_read_ram_block(family_selector(CLOCK_FAMILY, address), kRegHundredths,
                                 &hundredths, 1) != 0) {
            bus_failure("the clock read", not_answering(address));
        }
        if (hundredths != counters[0]) return;
    }
    char held[8];
    std::snprintf(held, sizeof held, "0x%02x", counters[0]);
    throw Failure(kExitFailed, "clock set: " + found + "its hundredths counter stayed at " + held +
                                   " over " + std::to_string(reads) + " reads" +
                                   (invalid.empty() ? ""
                                                    : " and it holds no valid date and time (" +
                                                          clock_fields_text(invalid) + ")") +
                                   "; nothing written");
}

void run_set(const CommonOptions& options, const Setting& setting) {
    open_adapter(options, CLOCK_FAMILY.fastest_khz);
    const int selector = family_selector(CLOCK_FAMILY, setting.address);
    std::array<std::uint8_t, 7> registers{};  // control, then the counters
    if (clock_read_ram_block(selector, kRegControl, registers.data(),
                             static_cast<int>(registers.size())) != 0) {
        bus_failure("the clock read", not_answering(setting.address));
    }
    std::array<std::uint8_t, 6> counters{};
    std::copy(registers.begin() + 1, registers.end(), counters.begin());
    check_is_clock(setting.address, registers[0], counters);

    // What is not given is kept from the chip, which must hold a valid value for it.
    std::vector<ClockFieldProblem> kept_invalid;
    std::string options_to_give;
    for (const ClockFieldProblem& problem : invalid_clock_fields(counters)) {
        const std::string field = problem.field;
        const bool date_field = field == "day" || field == "month";
        if ((date_field && !setting.date) || (field == "weekday" && !setting.weekday)) {
            kept_invalid.push_back(problem);
            const char* option = date_field ? "--date" : "--weekday";
            if (options_to_give.find(option) == std::string::npos) {
                options_to_give += (options_to_give.empty() ? "" : " and ") + std::string(option);
            }
        }
    }
    if (!kept_invalid.empty()) {
        throw Failure(kExitFailed, where(setting.address) + " holds no valid " +
                                       clock_fields_text(kept_invalid) + " to keep: give " +
                                       options_to_give + "; nothing written");
    }
    ClockDateTime value{};
    clock_decode_datetime(counters.data(), &value);
    value.hours = setting.time.hours;
    value.minutes = setting.time.minutes;
    value.seconds = setting.time.seconds;
    value.hundredths = 0;
    value.format_12h = 0;
    value.pm = 0;
    if (setting.date) {
        value.day = setting.date->day;
        value.month = setting.date->month;
    }
    if (setting.weekday) value.weekday = *setting.weekday;
    if (setting.year) value.year = *setting.year;
    // The date given meets the clock's year, or the year given the clock's date, only now.
    // (With neither given, the chip's own date fits its year: checked above.)
    const std::string misfit = date_fits_year({value.day, value.month}, value.year);
    if (!misfit.empty()) {
        usage_error(setting.date ? "--date: " + misfit + " (the clock's year): give --year too"
                                 : "--year: " + misfit + " (the clock's date): give --date too");
    }
    confirm_change(options, "Set " + where(setting.address) + " to " + clock_text(value));
    stop_before_writing();
    if (clock_set_datetime(selector, &value) != 0) {
        bus_failure("the clock setting", "the clock at " + i2cutil::address_text(setting.address) +
                                             " stopped answering during the setting: its time "
                                             "is not known to be set");
    }
    if (!options.quiet) {
        std::fprintf(stderr, "%s set to %s\n", where(setting.address).c_str(),
                     clock_text(value).c_str());
    }
}

// The host's local time: the year counter as the year mod 4, so that the chip's leap year,
// year 0, falls on the real ones; the weekday as the C library counts, 0 for Sunday.
Setting host_time(int address) {
    const std::time_t now = std::time(nullptr);
    const std::tm local = *std::localtime(&now);
    return {address,
            {local.tm_hour, local.tm_min, local.tm_sec < 60 ? local.tm_sec : 59},
            DayMonth{local.tm_mday, local.tm_mon + 1},
            local.tm_wday,
            (local.tm_year + 1900) % kClockYears};
}

Setting checked_setting(const ClockArguments& arguments) {
    const int address = checked_clock_address(arguments.address);
    if (arguments.now) {
        if (!arguments.time.empty() || !arguments.date.empty() || !arguments.weekday.empty() ||
            !arguments.year.empty()) {
            usage_error(
                "clock set: --now takes the host's time and date: give no time, --date, "
                "--weekday or --year with it");
        }
        return host_time(address);
    }
    if (arguments.time.empty()) usage_error("clock set: give the time as HH:MM:SS, or --now");
    std::string why;
    const std::optional<TimeOfDay> time = parse_time_of_day(arguments.time, why);
    if (!time) usage_error("clock set: " + why);
    Setting setting{address, *time, std::nullopt, std::nullopt, std::nullopt};
    if (!arguments.date.empty()) {
        setting.date = parse_day_month(arguments.date, why);
        if (!setting.date) usage_error("--date: " + why);
    }
    if (!arguments.weekday.empty()) {
        setting.weekday =
            static_cast<int>(checked_number("--weekday", arguments.weekday, 0, 6, false));
    }
    if (!arguments.year.empty()) {
        setting.year =
            static_cast<int>(checked_number("--year", arguments.year, 0, kClockYears - 1, false));
    }
    if (setting.date && setting.year) {
        const std::string misfit = date_fits_year(*setting.date, *setting.year);
        if (!misfit.empty()) usage_error("--date: " + misfit);
    }
    return setting;
}

}  // namespace

void define_clock(Command& command, Action& action) {
    command.require_command();

    const auto read_arguments = std::make_shared<ClockArguments>();
    Command& read =
        command.command("read", "Print the date and time: DD.MM year Y weekday W HH:MM:SS.hh");
    read.option("--address", read_arguments->address, "A", address_help(*read_arguments));
    read.on_parsed([read_arguments, &action] {
        const int address = checked_clock_address(read_arguments->address);
        action = [address](const CommonOptions& options) { run_read(options, address); };
    });

    const auto set_arguments = std::make_shared<ClockArguments>();
    Command& set = command.command(
        "set", "Set the time (hundredths 00); what is not given keeps the chip's value");
    set.argument("TIME", set_arguments->time, false, "HH:MM:SS, 24-hour");
    set.option("--address", set_arguments->address, "A", address_help(*set_arguments));
    set.option("--date", set_arguments->date, "DD.MM", "Day and month");
    set.option("--weekday", set_arguments->weekday, "N", "0 to 6");
    set.option("--year", set_arguments->year, "N",
               "The chip's year counter, 0 to 3 (0: leap year)");
    set.flag("--now", set_arguments->now,
             "The host's local time and date (year counter: year mod 4; weekday 0: Sunday)");
    set.footer("The clock is left running in 24-hour mode.");
    set.on_parsed([set_arguments, &action] {
        const Setting setting = checked_setting(*set_arguments);
        action = [setting](const CommonOptions& options) { run_set(options, setting); };
    });
}

}  // namespace bench
