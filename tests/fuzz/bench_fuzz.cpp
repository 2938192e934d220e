// Fuzz target for i2c-bench's argument parsers: numbers, values, 7-bit addresses and address
// ranges, the clock's times and dates, durations, raw transfer messages (their data suffixes
// too), and the register commands' modes and register ranges. The input is
// split into lines; every parser reads every line (the range parser every pair of lines,
// the message parser all of them as the command's arguments).
//
// Checked, with a message and abort() when broken:
// - a value a parser accepts is in its range and reads back the same from the text the tool
//   would print for it (decimal, hex, binary; times, seconds, messages rebuilt as arguments);
// - parsers agree with each other: a number below a bound is the number without the bound,
//   an address is the number it was written as, a range's ends are its addresses;
// - a refusal comes with one non-empty line saying why, and an acceptance with none.
// Crashes, hangs, leaks and undefined behaviour are left to libFuzzer and the sanitizers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address.h"
#include "arguments.h"
#include "number.h"

namespace {

using namespace bench;
using i2cutil::parse_address;
using i2cutil::parse_number;
using i2cutil::parse_value;

constexpr std::size_t kMostLines = 64;

[[noreturn]] void broken(const char* what, std::string_view input) {
    std::fprintf(stderr, "broken: %s, for \"%.*s\"\n", what, static_cast<int>(input.size()),
                 input.data());
    std::abort();
}

void check(bool holds, const char* what, std::string_view input) {
    if (!holds) broken(what, input);
}

void check_refusal(bool accepted, const std::string& why, std::string_view input) {
    check(accepted == why.empty(), "a reason exactly when refused", input);
    check(why.find('\n') == std::string::npos, "the reason is one line", input);
}

std::string printed(const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string binary(std::uint64_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 1)));
        value >>= 1;
    } while (value != 0);
    return "0b" + digits;
}

void check_numbers(const std::string& line) {
    const std::optional<std::uint64_t> number = parse_number(line, UINT64_MAX, true);
    const std::optional<std::uint64_t> byte = parse_number(line, 0xFF, true);
    check(byte == (number && *number <= 0xFF ? number : std::nullopt), "a bound only cuts", line);
    if (number) {
        const auto n = static_cast<unsigned long long>(*number);
        check(parse_number(printed("%llu", n), UINT64_MAX, false) == number, "decimal reads back",
              line);
        check(parse_number(printed("0x%llx", n), UINT64_MAX, true) == number, "hex reads back",
              line);
        check(!parse_number(line, UINT64_MAX, false) || line.find('x') == std::string::npos,
              "hex only when allowed", line);
    }
    const std::optional<std::uint64_t> value = parse_value(line, UINT64_MAX);
    if (number) check(value == number, "a value is a number too", line);
    if (value) check(parse_value(binary(*value), UINT64_MAX) == value, "binary reads back", line);
}

void check_address(const std::string& line) {
    std::string why;
    const std::optional<int> address = parse_address(line, why);
    check_refusal(address.has_value(), why, line);
    if (!address) return;
    check(*address >= i2cutil::kFirstDeviceAddress && *address <= i2cutil::kLastDeviceAddress,
          "a device address", line);
    check(parse_number(line, 0xFF, true) == static_cast<std::uint64_t>(*address),
          "the address is the number written", line);
}

void check_range(const std::string& first, const std::string& last) {
    std::string why;
    const std::optional<AddressRange> range = parse_address_range(first, last, why);
    check_refusal(range.has_value(), why, first);
    if (!range) return;
    std::string ignored;
    check(parse_address(first, ignored) == range->first &&
              parse_address(last, ignored) == range->last,
          "a range's ends are its addresses", first);
    check(range->first <= range->last, "the lower address first", first);
}

void check_clock(const std::string& line) {
    std::string why;
    const std::optional<TimeOfDay> time = parse_time_of_day(line, why);
    check_refusal(time.has_value(), why, line);
    if (time) {
        check(time->hours >= 0 && time->hours <= 23 && time->minutes >= 0 && time->minutes <= 59 &&
                  time->seconds >= 0 && time->seconds <= 59,
              "a time of day", line);
        std::string again;
        const std::optional<TimeOfDay> read_back = parse_time_of_day(
            printed("%02d:%02d:%02d", time->hours, time->minutes, time->seconds), again);
        check(read_back && read_back->hours == time->hours && read_back->minutes == time->minutes &&
                  read_back->seconds == time->seconds,
              "a time reads back", line);
    }
    why.clear();
    const std::optional<DayMonth> date = parse_day_month(line, why);
    check_refusal(date.has_value(), why, line);
    if (date) {
        check(date->month >= 1 && date->month <= 12 && date->day >= 1 &&
                  date->day <= days_in_month(date->month, 0),
              "a date of the leap year", line);
        check(date_fits_year(*date, 0).empty(), "year 0 holds every date", line);
        for (int year = 1; year < kClockYears; ++year) {
            check(date_fits_year(*date, year).empty() == !(date->day == 29 && date->month == 2),
                  "only 29.02 needs the leap year", line);
        }
    }
    why.clear();
    const std::optional<int> ms = parse_seconds(line, 3600, why);
    check_refusal(ms.has_value(), why, line);
    if (ms) {
        check(*ms >= 0 && *ms <= 3'600'000, "seconds in range", line);
        std::string again;
        check(parse_seconds(printed("%d.%03d", *ms / 1000, *ms % 1000), 3600, again) == ms,
              "seconds read back", line);
    }
}

// The arguments that give the messages again, each address and byte written out.
std::vector<std::string> arguments_of(const std::vector<Message>& messages) {
    std::vector<std::string> arguments;
    for (const Message& m : messages) {
        arguments.push_back(printed("%c%d@0x%02x", m.read ? 'r' : 'w', m.length, m.address));
        for (const std::uint8_t byte : m.data) arguments.push_back(printed("0x%02x", byte));
    }
    return arguments;
}

void check_messages(const std::vector<std::string>& lines) {
    std::string why;
    const std::optional<std::vector<Message>> messages = parse_messages(lines, why);
    const std::string first = lines.empty() ? "" : lines.front();
    check_refusal(messages.has_value(), why, first);
    if (!messages) return;
    check(!messages->empty(), "at least one message", first);
    std::size_t arguments = 0;
    for (const Message& m : *messages) {
        check(m.address >= i2cutil::kFirstDeviceAddress && m.address <= i2cutil::kLastDeviceAddress,
              "a device address", m.text);
        check(m.length >= (m.read ? 1 : 0) && m.length <= kMaxMessageLength, "a length", m.text);
        check(m.read ? m.data.empty() : m.data.size() == static_cast<std::size_t>(m.length),
              "a write carries its bytes, a read none", m.text);
        arguments += 1 + m.data.size();
    }
    // A byte with a fill suffix stands for the rest of its message.
    bool fills = false;
    for (const std::string& text : lines) {
        fills = fills || (!text.empty() &&
                          std::string_view("=+-p").find(text.back()) != std::string_view::npos);
    }
    check(fills ? arguments >= lines.size() : arguments == lines.size(), "every argument used",
          first);
    std::string again;
    const std::optional<std::vector<Message>> read_back =
        parse_messages(arguments_of(*messages), again);
    check(read_back && read_back->size() == messages->size(), "the messages read back", first);
    for (std::size_t i = 0; i < messages->size(); ++i) {
        const Message& a = (*messages)[i];
        const Message& b = (*read_back)[i];
        check(
            a.read == b.read && a.address == b.address && a.length == b.length && a.data == b.data,
            "a message reads back", a.text);
    }
}

void check_registers(const std::string& line) {
    std::string why;
    const std::optional<RegisterMode> mode = parse_register_mode(line, "bwcis", why);
    check_refusal(mode.has_value(), why, line);
    if (mode) {
        check(std::string_view("bwcis").find(mode->letter) != std::string_view::npos,
              "a mode letter", line);
        std::string again;
        const std::optional<RegisterMode> read_back = parse_register_mode(
            std::string(1, mode->letter) + (mode->pec ? "p" : ""), "bwcis", again);
        check(read_back && read_back->letter == mode->letter && read_back->pec == mode->pec,
              "a mode reads back", line);
    }
    for (const int space : {0x100, 0x10000}) {
        why.clear();
        const std::optional<RegisterRange> range = parse_register_range(line, space, why);
        check_refusal(range.has_value(), why, line);
        if (!range) continue;
        check(range->first >= 0 && range->first <= range->last && range->last < space,
              "a range inside the register space", line);
        std::string again;
        const std::optional<RegisterRange> read_back =
            parse_register_range(printed("0x%x-0x%x", range->first, range->last), space, again);
        check(read_back && read_back->first == range->first && read_back->last == range->last,
              "a range reads back", line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < size && lines.size() < kMostLines; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(data[i]);
        }
    }
    if (lines.size() < kMostLines) lines.push_back(line);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        check_numbers(lines[i]);
        check_address(lines[i]);
        check_clock(lines[i]);
        check_registers(lines[i]);
        if (i + 1 < lines.size()) check_range(lines[i], lines[i + 1]);
    }
    check_messages(lines);
    return 0;
}
