// vcd2svg TRACE.vcd SECONDS: draws the first I2C transaction that starts at or after SECONDS
// (as the simulator's log times it, e.g. 0.075896) as an SVG timing diagram on standard
// output.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "svg.h"
#include "transaction.h"
#include "waveform.h"

namespace {

// "12.345678" to nanoseconds: digits, then at most nine decimals.
std::optional<std::uint64_t> parse_seconds(const std::string& text) {
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (whole.empty() || whole.size() > 9 || fraction.size() > 9) return std::nullopt;
    if ((whole + fraction).find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoull(whole) * 1'000'000'000 +
           (fraction.empty() ? 0 : std::stoull((fraction + "00000000").substr(0, 9)));
}

int fail(const std::string& message) {
    std::fprintf(stderr, "vcd2svg: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return fail(
            "usage: vcd2svg TRACE.vcd SECONDS\n"
            "draws the first I2C transaction starting at or after SECONDS (e.g. 0.075896)");
    }
    const std::optional<std::uint64_t> at = parse_seconds(argv[2]);
    if (!at) return fail(std::string("\"") + argv[2] + "\" is not a time in seconds");
    std::ifstream in(argv[1]);
    if (!in) return fail(std::string("cannot read ") + argv[1]);
    vcd2svg::Waveform waveform;
    const std::string error = vcd2svg::read_vcd(in, waveform);
    if (!error.empty()) return fail(std::string(argv[1]) + ": " + error);
    const auto transaction = vcd2svg::find_transaction(waveform, *at);
    if (!transaction) {
        return fail(std::string("no transaction starts at or after ") + argv[2] + " s in " +
                    argv[1]);
    }
    std::cout << vcd2svg::render_svg(waveform, *transaction);
    return std::cout.good() ? 0 : 1;
}
