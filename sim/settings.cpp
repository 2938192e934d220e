#include "settings.h"

#if defined(_WIN32)
#include <windows.h>  // MinGW's C++ mode keeps min and max out of it (NOMINMAX)
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "parse.h"

namespace i2csim {

namespace {

// A setting that takes one of two words: false for `off`, true for `on`, nothing for any
// other text.
std::optional<bool> choice(std::string_view text, std::string_view off, std::string_view on) {
    if (text == on) return true;
    if (text == off) return false;
    return std::nullopt;
}

std::string hex_byte(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

std::string known_kinds() {
    std::string text;
    for (const DeviceKind& kind : device_kinds()) {
        if (!text.empty()) text += ", ";
        text += kind.name;
    }
    return text;
}

// "pcf8583 answers 0xA0 or 0xA2"
std::string answers(const DeviceKind& kind) {
    std::string text = std::string(kind.name) + " answers ";
    for (std::size_t i = 0; i < kind.addresses.size(); ++i) {
        if (i > 0) text += i + 1 == kind.addresses.size() ? " or " : ", ";
        text += hex_byte(kind.addresses[i]);
    }
    return text;
}

constexpr std::string_view kDevicesVariable = "I2CSIM_DEVICES";
constexpr std::string_view kDefaultDevices = "pcf8583@0xA0";

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The pieces of an entry between colons, except the colon of a Windows drive letter: a
// parameter whose value is one letter, followed at once by a colon and a piece starting with
// a backslash or a slash ("file=C" and "\data\chip.bin") is one piece with its colon.
std::vector<std::string_view> entry_pieces(std::string_view entry) {
    std::vector<std::string_view> pieces;
    for (const std::string_view piece : split(entry, ':')) {
        if (pieces.size() > 1 && !piece.empty() &&
            (piece.front() == '\\' || piece.front() == '/')) {
            const std::string_view last = pieces.back();
            const std::size_t eq = last.find('=');
            const std::string_view value =
                eq == std::string_view::npos ? std::string_view() : trim(last.substr(eq + 1));
            const bool drive = value.size() == 1 && is_letter(value.front()) &&
                               value.data() + 1 == last.data() + last.size() &&
                               piece.data() == last.data() + last.size() + 1;
            if (drive) {
                pieces.back() = std::string_view(last.data(), last.size() + 1 + piece.size());
                continue;
            }
        }
        pieces.push_back(piece);
    }
    return pieces;
}

// One entry of I2CSIM_DEVICES: describes the device or says what is wrong with the entry.
std::optional<DeviceDescription> parse_device(std::string_view entry, std::string& why) {
    const std::vector<std::string_view> pieces = entry_pieces(entry);
    const std::string_view head = pieces.front();
    const std::size_t at = head.find('@');
    if (at == std::string_view::npos) {
        why = "expected kind@address, e.g. pcf8583@0xA0; known kinds: " + known_kinds();
        return std::nullopt;
    }
    const std::string_view name = trim(head.substr(0, at));
    const DeviceKind* kind = find_kind(name);
    if (kind == nullptr) {
        why = "unknown kind " + quoted(name) + "; known kinds (lower case): " + known_kinds();
        return std::nullopt;
    }
    const std::string_view address_text = trim(head.substr(at + 1));
    std::optional<std::uint64_t> address;
    if (address_text.size() > 2 && address_text[0] == '0' &&
        (address_text[1] == 'x' || address_text[1] == 'X')) {
        address = parse_number(address_text, 0xFF, true);
    }
    if (!address) {
        why = "the address must be the 8-bit write address in hex with 0x; " + answers(*kind);
        return std::nullopt;
    }
    const auto byte = static_cast<std::uint8_t>(*address);
    if ((byte & 1) != 0) {
        why = "the address must be even (the 8-bit write address); " + answers(*kind);
        return std::nullopt;
    }
    if (std::find(kind->addresses.begin(), kind->addresses.end(), byte) == kind->addresses.end()) {
        why = answers(*kind);
        return std::nullopt;
    }
    std::vector<std::pair<std::string_view, std::string_view>> params;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::size_t eq = pieces[i].find('=');
        if (eq == 0 || eq == std::string_view::npos) {
            why = "parameters follow colons as key=value";
            return std::nullopt;
        }
        params.emplace_back(trim(pieces[i].substr(0, eq)), trim(pieces[i].substr(eq + 1)));
    }
    DeviceDescription described{kind, byte, {}};
    why = read_params(*kind, params, described.values);
    if (!why.empty()) return std::nullopt;
    return described;
}

#if defined(_WIN32)
// Windows: the process environment. The C runtime's copy cannot hold a variable set to ""
// (an empty bus); the process's can. Each value is kept, by name, for the view returned.
std::optional<std::string_view> env(const char* name) {
    static std::map<std::string, std::string, std::less<>> values;
    const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);  // with the final NUL
    if (size == 0) return std::nullopt;
    std::string& value = values[name];
    value.resize(size);
    value.resize(GetEnvironmentVariableA(name, value.data(), size));
    return std::string_view(value);
}
#else
std::optional<std::string_view> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}
#endif

}  // namespace

std::string parse_devices(std::string_view text, std::vector<DeviceDescription>& devices) {
    std::vector<DeviceDescription> described;
    if (!trim(text).empty()) {
        for (const std::string_view entry : split(text, ',')) {
            if (entry.empty()) {
                return bad_setting(kDevicesVariable, text,
                                   "an empty entry; separate devices with single commas");
            }
            std::string why;
            std::optional<DeviceDescription> device = parse_device(entry, why);
            if (!device) return bad_setting(kDevicesVariable, entry, why);
            // A device may answer several addresses: every one must be free.
            for (const std::uint8_t address : device->answered()) {
                for (const DeviceDescription& other : described) {
                    const auto taken = other.answered();
                    if (std::find(taken.begin(), taken.end(), address) != taken.end()) {
                        return bad_setting(kDevicesVariable, entry,
                                           "address " + hex_byte(address) +
                                               " is already taken by a " +
                                               std::string(other.kind->name));
                    }
                }
            }
            described.push_back(std::move(*device));
        }
    }
    devices = std::move(described);
    return "";
}

std::string read_adapters(std::vector<AdapterEntry>& adapters) {
    if (const auto adapter = env("I2CSIM_ADAPTER")) {
        if (*adapter == "absent") {
            adapters.clear();
            return "";
        }
        if (*adapter != "present") {
            return bad_setting("I2CSIM_ADAPTER", *adapter, "accepted: present or absent");
        }
    }
    const auto text = env("I2CSIM_ADAPTERS");
    if (!text) {
        adapters = {{std::string(kDefaultSerial), std::string(kDefaultDescription), false}};
        return "";
    }
    constexpr std::string_view kAccepted =
        "accepted: serial:description[:in-use], comma-separated, the serial number up to 15 "
        "characters (may be empty), the description up to 63";
    std::vector<AdapterEntry> read;
    if (!trim(*text).empty()) {
        for (const std::string_view entry : split(*text, ',')) {
            const std::vector<std::string_view> fields = split(entry, ':');
            if (fields.size() < 2 || fields.size() > 3 ||
                (fields.size() == 3 && trim(fields[2]) != "in-use")) {
                return bad_setting("I2CSIM_ADAPTERS", entry, std::string(kAccepted));
            }
            AdapterEntry adapter{std::string(trim(fields[0])), std::string(trim(fields[1])),
                                 fields.size() == 3};
            if (adapter.serial.size() > 15 || adapter.description.size() > 63) {
                return bad_setting("I2CSIM_ADAPTERS", entry, std::string(kAccepted));
            }
            read.push_back(std::move(adapter));
        }
    }
    adapters = std::move(read);
    return "";
}

std::string read_settings(Settings& settings, int adapter) {
    Settings read;

    if (const std::string error = read_adapters(read.adapters); !error.empty()) return error;
    read.absent = read.adapters.empty();

    // The adapter's own bus, else the one every adapter has.
    const std::string own = "I2CSIM_DEVICES_" + std::to_string(adapter);
    const auto devices = env(own.c_str());
    const std::string error = parse_devices(
        devices ? *devices : env("I2CSIM_DEVICES").value_or(kDefaultDevices), read.devices);
    if (!error.empty()) {
        return devices ? own + error.substr(std::string_view("I2CSIM_DEVICES").size()) : error;
    }

    if (const auto faults = env("I2CSIM_FAULT")) {
        std::string fault_error = parse_faults(*faults, read.faults);
        if (!fault_error.empty()) return fault_error;
    }

    if (const auto realtime = env("I2CSIM_REALTIME")) {
        const std::optional<bool> on = choice(*realtime, "0", "1");
        if (!on) {
            return bad_setting("I2CSIM_REALTIME", *realtime,
                               "accepted: 0 (as fast as possible) or 1 (keep pace with the "
                               "wall clock)");
        }
        read.realtime = *on;
    }

    if (const auto factor = env("I2CSIM_BITBANG_FACTOR")) {
        const auto value = parse_number(*factor, CHIP_BITBANG_FACTOR_VENDOR, false);
        if (!value || *value < 1) {
            return bad_setting("I2CSIM_BITBANG_FACTOR", *factor,
                               "accepted: a whole number of pin updates per baud unit from 1 "
                               "to 16");
        }
        read.bitbang_factor = static_cast<std::uint32_t>(*value);
    }

    if (const auto round_trip = env("I2CSIM_ROUNDTRIP_US")) {
        const auto value = parse_number(*round_trip, 1'000'000, false);
        if (!value) {
            return bad_setting("I2CSIM_ROUNDTRIP_US", *round_trip,
                               "accepted: a whole number of microseconds from 0 to 1000000");
        }
        read.round_trip_ns = *value * 1000;
    }

    if (const auto jitter = env("I2CSIM_ROUNDTRIP_JITTER")) {
        const auto value = parse_number(*jitter, 100, false);
        if (!value) {
            return bad_setting("I2CSIM_ROUNDTRIP_JITTER", *jitter,
                               "accepted: a whole percentage of the round trip from 0 to 100");
        }
        read.jitter_percent = static_cast<std::uint32_t>(*value);
    }

    if (const auto sample = env("I2CSIM_SYNC_SAMPLE")) {
        const std::optional<bool> after = choice(*sample, "before", "after");
        if (!after) {
            return bad_setting("I2CSIM_SYNC_SAMPLE", *sample,
                               "accepted: before (the pins just before each byte applies) or "
                               "after (just after)");
        }
        read.sync_sample_after = *after;
    }

    if (const auto host = env("I2CSIM_HOST_BUFFER")) {
        const auto value = parse_number(*host, timing::kMaxHostBufferBytes, false);
        if (!value || !timing::valid_usb_transfer_size(*value)) {
            return bad_setting("I2CSIM_HOST_BUFFER", *host,
                               "accepted: a whole number of bytes, a multiple of 64 from 64 to "
                               "65536");
        }
        read.host_buffer_bytes = static_cast<std::uint32_t>(*value);
    }

    if (const auto timing = env("I2CSIM_TIMING")) {
        const std::optional<bool> strict = choice(*timing, "count", "strict");
        if (!strict) {
            return bad_setting("I2CSIM_TIMING", *timing,
                               "accepted: count (timing violations counted and logged) or strict "
                               "(a part that saw its timing broken refuses the byte)");
        }
        read.strict_timing = *strict;
    }

    if (const auto trace = env("I2CSIM_TRACE")) {
        if (trace->empty()) {
            return bad_setting("I2CSIM_TRACE", *trace, "accepted: the name of a file to write");
        }
        read.trace = *trace;
    }

    if (const auto log = env("I2CSIM_LOG")) {
        if (log->empty()) {
            return bad_setting("I2CSIM_LOG", *log,
                               "accepted: the name of a file to write, or - for standard error");
        }
        read.log = *log;
    }

    if (const auto tally = env("I2CSIM_TALLY")) {
        if (tally->empty()) {
            return bad_setting("I2CSIM_TALLY", *tally, "accepted: the name of a file to write");
        }
        read.tally = *tally;
    }

    settings = std::move(read);
    return "";
}

}  // namespace i2csim
