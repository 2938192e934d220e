#include "settings.h"

#if defined(_WIN32)
#include <windows.h>  // MinGW's C++ mode keeps min and max out of it (NOMINMAX)
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>

#include "ds1621.h"
#include "parse.h"
#include "pcf8574.h"
#include "pcf8583.h"
#include "serial_eeprom.h"

namespace i2csim {

namespace {

struct Param {
    std::string_view key;
    std::string_view value;
};

// A kind of device: its name in I2CSIM_DEVICES, the addresses it can be given, and how it
// is made (null with a reason when its parameters are wrong).
struct DeviceKind {
    std::string_view name;
    std::span<const std::uint8_t> addresses;
    std::unique_ptr<Device> (*make)(std::uint8_t address, const std::vector<Param>& params,
                                    SimClock clock, std::string& why);
};

// Kinds that take no parameters.
template <typename Model>
std::unique_ptr<Device> make_plain(std::uint8_t address, const std::vector<Param>& params,
                                   SimClock clock, std::string& why) {
    if (!params.empty()) {
        why = std::string(Model::kKind) + " takes no parameters";
        return nullptr;
    }
    return std::make_unique<Model>(address, clock);
}

template <typename Model>
constexpr DeviceKind plain_kind() {
    return {Model::kKind, Model::kAddresses, &make_plain<Model>};
}

// ds1621 takes temp=<degrees Celsius>, the temperature it measures.
std::unique_ptr<Device> make_ds1621(std::uint8_t address, const std::vector<Param>& params,
                                    SimClock clock, std::string& why) {
    std::optional<double> celsius;
    for (const Param& param : params) {
        if (param.key != "temp") {
            why =
                "unknown parameter " + quoted(param.key) + "; ds1621 takes temp=<degrees Celsius>";
            return nullptr;
        }
        if (celsius) {
            why = "temp is given twice";
            return nullptr;
        }
        celsius = Ds1621::parse_celsius(param.value);
        if (!celsius) {
            why = "temp must be a temperature in degrees Celsius from -55 to 125, e.g. temp=-10.5";
            return nullptr;
        }
    }
    return std::make_unique<Ds1621>(address, clock, celsius.value_or(Ds1621::kDefaultCelsius));
}

// A serial EEPROM part (a row of kEepromParts) takes file=PATH, contents to load.
template <std::size_t Part>
std::unique_ptr<Device> make_eeprom(std::uint8_t address, const std::vector<Param>& params,
                                    SimClock clock, std::string& why) {
    const EepromPart& part = kEepromParts[Part];
    auto eeprom = std::make_unique<SerialEeprom>(part, address, clock);
    if (params.size() > 1 || (params.size() == 1 && params[0].key != "file")) {
        why = std::string(part.name) + " takes one parameter: file=PATH, the contents to load";
        return nullptr;
    }
    if (params.size() == 1) why = eeprom->load(std::string(params[0].value));
    return why.empty() ? std::move(eeprom) : nullptr;
}

template <std::size_t Part>
constexpr DeviceKind eeprom_kind() {
    return {kEepromParts[Part].name, kEepromBases<Part>, &make_eeprom<Part>};
}

// pcf8574 and pcf8574a (the rows of Pcf8574::kVariants) take inputs=<pins held low from
// outside>, 0 to 255 or 0x00 to 0xFF; none by default.
template <std::size_t Variant>
std::unique_ptr<Device> make_pcf8574(std::uint8_t address, const std::vector<Param>& params,
                                     SimClock, std::string& why) {
    const Pcf8574::Variant& variant = Pcf8574::kVariants[Variant];
    std::optional<std::uint64_t> held_low;
    for (const Param& param : params) {
        if (param.key != "inputs") {
            why = "unknown parameter " + quoted(param.key) + "; " + variant.kind +
                  " takes inputs=<pins held low from outside>";
            return nullptr;
        }
        if (held_low) {
            why = "inputs is given twice";
            return nullptr;
        }
        held_low = parse_number(param.value, 0xFF, true);
        if (!held_low) {
            why =
                "inputs must be the pins held low from outside, 0 to 255 in decimal or 0x00 to "
                "0xFF in hex with 0x, e.g. inputs=0xF0";
            return nullptr;
        }
    }
    return std::make_unique<Pcf8574>(variant, address,
                                     static_cast<std::uint8_t>(held_low.value_or(0)));
}

template <std::size_t Variant>
constexpr DeviceKind pcf8574_kind() {
    return {Pcf8574::kVariants[Variant].kind, Pcf8574::kVariants[Variant].addresses,
            &make_pcf8574<Variant>};
}

// Every kind I2CSIM_DEVICES knows: one entry each.
// clang-format off
const DeviceKind kKinds[] = {
    plain_kind<Pcf8583>(),
    {Ds1621::kKind, Ds1621::kAddresses, &make_ds1621},
    pcf8574_kind<0>(),
    pcf8574_kind<1>(),
    eeprom_kind<0>(),  eeprom_kind<1>(), eeprom_kind<2>(),  eeprom_kind<3>(),
    eeprom_kind<4>(),  eeprom_kind<5>(), eeprom_kind<6>(),  eeprom_kind<7>(),
    eeprom_kind<8>(),  eeprom_kind<9>(), eeprom_kind<10>(), eeprom_kind<11>(),
};
// clang-format on

std::string hex_byte(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

std::string known_kinds() {
    std::string text;
    for (const DeviceKind& kind : kKinds) {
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

// One entry of I2CSIM_DEVICES: builds the device or says what is wrong with the entry.
std::unique_ptr<Device> parse_device(std::string_view entry, SimClock clock, std::string& why) {
    const std::vector<std::string_view> pieces = split(entry, ':');
    const std::string_view head = pieces.front();
    const std::size_t at = head.find('@');
    if (at == std::string_view::npos) {
        why = "expected kind@address, e.g. pcf8583@0xA0; known kinds: " + known_kinds();
        return nullptr;
    }
    const std::string_view name = trim(head.substr(0, at));
    const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                   [&](const DeviceKind& k) { return k.name == name; });
    if (kind == std::end(kKinds)) {
        why = "unknown kind " + quoted(name) + "; known kinds (lower case): " + known_kinds();
        return nullptr;
    }
    const std::string_view address_text = trim(head.substr(at + 1));
    std::optional<std::uint64_t> address;
    if (address_text.size() > 2 && address_text[0] == '0' &&
        (address_text[1] == 'x' || address_text[1] == 'X')) {
        address = parse_number(address_text, 0xFF, true);
    }
    if (!address) {
        why = "the address must be the 8-bit write address in hex with 0x; " + answers(*kind);
        return nullptr;
    }
    const auto byte = static_cast<std::uint8_t>(*address);
    if ((byte & 1) != 0) {
        why = "the address must be even (the 8-bit write address); " + answers(*kind);
        return nullptr;
    }
    if (std::find(kind->addresses.begin(), kind->addresses.end(), byte) == kind->addresses.end()) {
        why = answers(*kind);
        return nullptr;
    }
    std::vector<Param> params;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::size_t eq = pieces[i].find('=');
        if (eq == 0 || eq == std::string_view::npos) {
            why = "parameters follow colons as key=value";
            return nullptr;
        }
        params.push_back({trim(pieces[i].substr(0, eq)), trim(pieces[i].substr(eq + 1))});
    }
    return kind->make(byte, params, clock, why);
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

std::string parse_devices(std::string_view text, SimClock clock,
                          std::vector<std::unique_ptr<Device>>& devices) {
    std::vector<std::unique_ptr<Device>> built;
    if (!trim(text).empty()) {
        for (const std::string_view entry : split(text, ',')) {
            if (entry.empty()) {
                return bad_setting(kDevicesVariable, text,
                                   "an empty entry; separate devices with single commas");
            }
            std::string why;
            std::unique_ptr<Device> device = parse_device(entry, clock, why);
            if (!device) return bad_setting(kDevicesVariable, entry, why);
            // A device may answer several addresses: every one must be free.
            for (const std::uint8_t address : device->addresses()) {
                for (const auto& other : built) {
                    const auto taken = other->addresses();
                    if (std::find(taken.begin(), taken.end(), address) != taken.end()) {
                        return bad_setting(kDevicesVariable, entry,
                                           "address " + hex_byte(address) +
                                               " is already taken by a " + other->kind());
                    }
                }
            }
            built.push_back(std::move(device));
        }
    }
    devices = std::move(built);
    return "";
}

std::string read_settings(Settings& settings, SimClock clock) {
    Settings read;

    if (const auto adapter = env("I2CSIM_ADAPTER")) {
        if (*adapter == "absent") {
            read.absent = true;
        } else if (*adapter != "present") {
            return bad_setting("I2CSIM_ADAPTER", *adapter, "accepted: present or absent");
        }
    }

    const std::string error =
        parse_devices(env("I2CSIM_DEVICES").value_or(kDefaultDevices), clock, read.devices);
    if (!error.empty()) return error;

    if (const auto faults = env("I2CSIM_FAULT")) {
        std::string fault_error = parse_faults(*faults, read.faults);
        if (!fault_error.empty()) return fault_error;
    }

    if (const auto realtime = env("I2CSIM_REALTIME")) {
        if (*realtime == "1") {
            read.realtime = true;
        } else if (*realtime != "0") {
            return bad_setting("I2CSIM_REALTIME", *realtime,
                               "accepted: 0 (as fast as possible) or 1 (keep pace with the "
                               "wall clock)");
        }
    }

    if (const auto factor = env("I2CSIM_BITBANG_FACTOR")) {
        const auto value = parse_number(*factor, 16, false);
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

    settings = std::move(read);
    return "";
}

}  // namespace i2csim
