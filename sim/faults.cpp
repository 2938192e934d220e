#include "faults.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

#include "parse.h"

namespace i2csim {

namespace {

constexpr std::string_view kVariable = "I2CSIM_FAULT";
constexpr std::string_view kAccepted =
    "accepted: nack-after=N, nack-word=N (0..255), nack-byte=N (N >= 1), unplug-after=N "
    "(N >= 1), fail-open, "
    "fail-baud, fail-bitmode, fail-sync, fail-latency, fail-sample, fail-sample=N (N >= 1), "
    "short-read=N (N >= 1), short-write=N (N >= 1), sda-stuck-after=N, held-bits=N (1..8), "
    "d1-stuck=0, d1-stuck=1, interrupt-after=N (N >= 1); N decimal or "
    "0x hex, items separated by commas";

constexpr std::uint64_t kAny = std::numeric_limits<std::uint64_t>::max();

// One kind of item: its name, whether it takes no value, a value, or either, the range of
// the value, and where it goes.
using Value = std::optional<std::uint64_t>;
enum class Takes { Nothing, Number, Either };
struct FaultItem {
    std::string_view name;
    Takes takes;
    std::uint64_t min;
    std::uint64_t max;
    void (*set)(Faults&, Value);
};

const FaultItem kItems[] = {
    {"nack-after", Takes::Number, 0, kAny, [](Faults& f, Value n) { f.nack_after = *n; }},
    {"nack-word", Takes::Number, 0, 255,
     [](Faults& f, Value n) { f.nack_word = static_cast<int>(*n); }},
    {"nack-byte", Takes::Number, 1, kAny, [](Faults& f, Value n) { f.nack_byte = *n; }},
    {"unplug-after", Takes::Number, 1, kAny, [](Faults& f, Value n) { f.unplug_after = *n; }},
    {"fail-open", Takes::Nothing, 0, 0, [](Faults& f, Value) { f.fail_open = true; }},
    {"fail-baud", Takes::Nothing, 0, 0, [](Faults& f, Value) { f.fail_baud = true; }},
    {"fail-bitmode", Takes::Nothing, 0, 0, [](Faults& f, Value) { f.fail_bitmode = true; }},
    {"fail-sync", Takes::Nothing, 0, 0, [](Faults& f, Value) { f.fail_sync = true; }},
    {"fail-latency", Takes::Nothing, 0, 0, [](Faults& f, Value) { f.fail_latency = true; }},
    {"fail-sample", Takes::Either, 1, kAny,
     [](Faults& f, Value n) {
         if (n) {
             f.fail_sample = *n;
         } else {
             f.fail_every_sample = true;
         }
     }},
    {"short-read", Takes::Number, 1, kAny, [](Faults& f, Value n) { f.short_read = *n; }},
    {"short-write", Takes::Number, 1, kAny, [](Faults& f, Value n) { f.short_write = *n; }},
    {"stale-samples", Takes::Number, 1, 256,
     [](Faults& f, Value n) { f.stale_samples = static_cast<std::uint32_t>(*n); }},
    {"sda-stuck-after", Takes::Number, 0, kAny, [](Faults& f, Value n) { f.sda_stuck_after = *n; }},
    {"held-bits", Takes::Number, 1, 8,
     [](Faults& f, Value n) { f.held_bits = static_cast<int>(*n); }},
    {"d1-stuck", Takes::Number, 0, 1, [](Faults& f, Value n) { f.d1_stuck = *n != 0; }},
    {"interrupt-after", Takes::Number, 1, kAny, [](Faults& f, Value n) { f.interrupt_after = *n; }},
};

std::string range_text(const FaultItem& item) {
    char text[64];
    if (item.max == kAny) {
        std::snprintf(text, sizeof text, "N must be a whole number of at least %" PRIu64, item.min);
    } else {
        std::snprintf(text, sizeof text, "N must be a number from %" PRIu64 " to %" PRIu64,
                      item.min, item.max);
    }
    return text;
}

}  // namespace

std::vector<std::string_view> fault_names() {
    std::vector<std::string_view> names;
    for (const FaultItem& item : kItems) names.push_back(item.name);
    return names;
}

std::string parse_faults(std::string_view text, Faults& faults) {
    Faults parsed;
    if (trim(text).empty()) {
        faults = parsed;
        return "";
    }
    std::vector<std::string_view> seen;
    for (const std::string_view entry : split(text, ',')) {
        if (entry.empty()) {
            return bad_setting(kVariable, text, "an empty item; " + std::string(kAccepted));
        }
        const std::size_t eq = entry.find('=');
        const std::string_view name = entry.substr(0, eq);
        const FaultItem* item = nullptr;
        for (const FaultItem& candidate : kItems) {
            if (candidate.name == name) item = &candidate;
        }
        if (item == nullptr) {
            return bad_setting(kVariable, entry, "unknown fault; " + std::string(kAccepted));
        }
        for (const std::string_view earlier : seen) {
            if (earlier == item->name) return bad_setting(kVariable, entry, "given twice");
        }
        seen.push_back(item->name);
        Value value;
        if (eq == std::string_view::npos) {
            if (item->takes == Takes::Number) {
                return bad_setting(kVariable, entry,
                                   std::string(name) + " needs a value: " + range_text(*item));
            }
        } else {
            if (item->takes == Takes::Nothing) {
                return bad_setting(kVariable, entry, std::string(name) + " takes no value");
            }
            value = parse_number(entry.substr(eq + 1), item->max, true);
            if (!value || *value < item->min) {
                return bad_setting(kVariable, entry, range_text(*item) + " (decimal or 0x hex)");
            }
        }
        item->set(parsed, value);
    }
    faults = parsed;
    return "";
}

bool FaultyDevice::counted(bool acked) {
    if (acked) ++acked_;
    return acked;
}

bool FaultyDevice::start(std::uint8_t address_byte, std::uint64_t now_ns) {
    if (exhausted() || misread()) return false;
    return counted(model_->start(address_byte, now_ns));
}

bool FaultyDevice::write(std::uint8_t value, std::uint64_t now_ns) {
    listening_ = false;
    if (exhausted() || misread()) return false;
    if (faults_.nack_word && model_->word_pointer() == *faults_.nack_word) return false;
    if (faults_.nack_byte && ++written_ == *faults_.nack_byte) {
        listening_ = true;
        return false;
    }
    return counted(model_->write(value, now_ns));
}

}  // namespace i2csim
