// clock read|set: the clock/calendar chip (PCF8583 register map) at 0x50 or 0x51.
#include "clock.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "address.h"
#include "arguments.h"
#include "bench.h"
#include "command_line.h"
#include "text.h"

namespace bench {

namespace {

constexpr int kClockBase = 0x50;  // bus address 0xA0; the chip's A0 pin adds one

struct ClockArguments {
    std::string address = "0x50";
    std::string time;
    std::string date;
    std::string weekday;
    std::string year;
    bool now = false;
};

int checked_clock_address(const std::string& text) {
    return checked_address(
        "--address", text, [](int a) { return a == kClockBase || a == kClockBase + 1; },
        "the clock (0x50 or 0x51)");
}

std::string where(int address) {
    return "the clock at " + i2cutil::address_text(address);
}

std::string not_answering(int address) {
    return "no answer from " + where(address) + ": is the chip there?";
}

void run_read(const CommonOptions& options, int address) {
    open_adapter(options);
    ClockDateTime now{};
    if (clock_read_datetime(address - kClockBase, &now) != 0) {
        bus_failure("the clock read", not_answering(address));
    }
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

void run_set(const CommonOptions& options, const Setting& setting) {
    open_adapter(options);
    const int selector = setting.address - kClockBase;
    ClockDateTime value{};
    if ((!setting.date || !setting.weekday || !setting.year) &&
        clock_read_datetime(selector, &value) != 0) {
        bus_failure("the clock read", not_answering(setting.address));
    }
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
    // A date kept from the chip, or one given without --year, meets the year only now.
    const std::string misfit = date_fits_year({value.day, value.month}, value.year);
    if (!misfit.empty()) usage_error((setting.date ? "--date: " : "--year: ") + misfit);
    if (clock_set_datetime(selector, &value) != 0) {
        bus_failure("the clock setting", not_answering(setting.address));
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
    read.option("--address", read_arguments->address, "A", "0x50 or 0x51 (default 0x50)");
    read.on_parsed([read_arguments, &action] {
        const int address = checked_clock_address(read_arguments->address);
        action = [address](const CommonOptions& options) { run_read(options, address); };
    });

    const auto set_arguments = std::make_shared<ClockArguments>();
    Command& set = command.command(
        "set", "Set the time (hundredths 00); what is not given keeps the chip's value");
    set.argument("TIME", set_arguments->time, false, "HH:MM:SS, 24-hour");
    set.option("--address", set_arguments->address, "A", "0x50 or 0x51 (default 0x50)");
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
