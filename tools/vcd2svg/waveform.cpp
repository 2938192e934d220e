#include "waveform.h"

#include <map>
#include <optional>

namespace vcd2svg {

namespace {

std::optional<std::uint64_t> parse_count(const std::string& text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// Nanoseconds per unit of a $timescale ("1 ns", "10us", "1 ps" is too fine).
std::optional<std::uint64_t> timescale_ns(const std::string& text) {
    const std::size_t digits = text.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos) return std::nullopt;
    const auto count = parse_count(text.substr(0, digits));
    const std::map<std::string, std::uint64_t> units = {
        {"ns", 1}, {"us", 1000}, {"ms", 1'000'000}, {"s", 1'000'000'000}};
    const auto unit = units.find(text.substr(digits));
    if (!count || unit == units.end() || (*count != 1 && *count != 10 && *count != 100)) {
        return std::nullopt;
    }
    return *count * unit->second;
}

// The words of a $keyword ... $end section, the keyword already read.
std::vector<std::string> section(std::istream& in) {
    std::vector<std::string> words;
    for (std::string word; in >> word && word != "$end";) words.push_back(word);
    return words;
}

}  // namespace

std::string read_vcd(std::istream& in, Waveform& waveform) {
    std::uint64_t scale = 1;
    std::string scl_id, sda_id;
    std::string word;
    bool definitions_ended = false;
    while (!definitions_ended && in >> word) {
        if (word == "$timescale") {
            std::string text;
            for (const std::string& w : section(in)) text += w;
            const auto ns = timescale_ns(text);
            if (!ns) return "timescale \"" + text + "\" is not 1, 10 or 100 s, ms, us or ns";
            scale = *ns;
        } else if (word == "$var") {
            const std::vector<std::string> words = section(in);
            if (words.size() < 4) return "a $var without type, width, code and name";
            const std::string& name = words[3];
            if (words[1] == "1" && name == "SCL" && scl_id.empty()) scl_id = words[2];
            if (words[1] == "1" && name == "SDA" && sda_id.empty()) sda_id = words[2];
        } else if (word == "$enddefinitions") {
            section(in);
            definitions_ended = true;
        } else if (word[0] == '$') {
            section(in);
        } else {
            return "unexpected \"" + word + "\" before $enddefinitions";
        }
    }
    if (!definitions_ended) return "no $enddefinitions: not a VCD file";
    if (scl_id.empty() || sda_id.empty()) return "no 1-bit wires named SCL and SDA";

    WireState now{0, true, true};
    waveform.states.assign(1, now);
    waveform.end_ns = 0;
    // Applies the levels of the timestamp just passed: a new state when one changed (the
    // values at #0 replace the pulled-up start).
    auto settle = [&] {
        WireState& last = waveform.states.back();
        if (now.scl == last.scl && now.sda == last.sda) return;
        if (last.time_ns == now.time_ns) {
            last = now;
        } else {
            waveform.states.push_back(now);
        }
    };
    while (in >> word) {
        if (word[0] == '#') {
            const auto count = parse_count(word.substr(1));
            if (!count) return "bad timestamp \"" + word + "\"";
            const std::uint64_t time = *count * scale;
            if (time < now.time_ns) return "timestamps go back at " + word;
            settle();
            now.time_ns = time;
            waveform.end_ns = time;
        } else if (word[0] == 'b' || word[0] == 'B' || word[0] == 'r' || word[0] == 'R') {
            in >> word;  // a vector or real value and its code: not a bus wire
        } else if (word == "$comment") {
            section(in);
        } else if (word[0] == '$') {
            // $dumpvars, $dumpall, $dumpon, $dumpoff and their $end: the values follow
        } else {
            const std::string id = word.substr(1);
            const bool high = word[0] != '0';
            if (id == scl_id) now.scl = high;
            if (id == sda_id) now.sda = high;
        }
    }
    settle();
    return "";
}

}  // namespace vcd2svg
