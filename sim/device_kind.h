// The kinds of device that I2CSIM_DEVICES can name. Each model registers its own kinds beside
// itself (a DeviceKind each, returned by a <part>_kinds() function of its .cpp); the list in
// device_kind.cpp gathers them. One shared parser reads every kind's parameters from its
// table, the way faults.cpp reads the faults.
//
// An entry of I2CSIM_DEVICES is parsed into a DeviceDescription, a description checked in full (its
// kind, address and parameter values, a file parameter's bytes read); the world builds the
// devices from the descriptions once every setting has been read.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bus_timing.h"
#include "device.h"
#include "i2csim.h"

namespace i2csim {

// How a parameter's value is written.
enum class ParamType {
    Number,   // a whole number in decimal or with 0x in hex, from min to max
    Decimal,  // an optional sign, digits, and optionally a point and more digits, min to max
    File,     // the name of a file of at most max bytes, read when the entry is parsed
    Image,    // the name of a file of exactly max bytes, read when the entry is parsed and
              // created erased (every byte 0xFF) when missing: the model keeps it up to date
    Range,    // FIRST-LAST, or one number N (N-N), each whole in decimal or with 0x, min to max
};

// Whether a parameter of that type names a file.
constexpr bool names_a_file(ParamType type) {
    return type == ParamType::File || type == ParamType::Image;
}

// One parameter a kind takes, written key=value after a colon.
struct DeviceParam {
    std::string_view key{};
    ParamType type = ParamType::Number;
    double min = 0;
    double max = 0;
    // For the message refusing a value: what the value is ("the pins held low from outside")
    // and a good one ("0xF0").
    std::string_view meaning{};
    std::string_view example{};
};

// How a kind's parser refuses a parameter it does not know or that is given twice: naming
// it ("unknown parameter \"x\"; ds1621 takes temp=<degrees Celsius>", "temp is given twice"),
// or with the kind's usage alone ("24c02 takes one parameter: file=PATH, the contents to
// load").
enum class ParamMisuse { Named, Usage };

// A parameter's value as parsed: a Number's in `number`, a Decimal's in `decimal`, a Range's
// first in `number` and last in `last`, a File's or an Image's bytes in `bytes` and its name
// in `path`. Not given: `given` false and the rest empty.
struct ParamValue {
    bool given = false;
    std::uint64_t number = 0;
    std::uint64_t last = 0;
    double decimal = 0;
    std::vector<std::uint8_t> bytes;
    std::string path;
};

struct DeviceKind;

// One device as an entry of I2CSIM_DEVICES describes it, checked in full.
struct DeviceDescription {
    const DeviceKind* kind = nullptr;
    std::uint8_t address = 0;
    std::vector<ParamValue> values;  // one per parameter of the kind, in the kind's order

    // The value of the kind's parameter `key` (a key the kind does not have is a programming
    // error: std::logic_error).
    const ParamValue& value(std::string_view key) const;
    // Every bus write address the device will answer.
    std::vector<std::uint8_t> answered() const;
};

struct DeviceKind {
    std::string_view name{};                    // as written in I2CSIM_DEVICES, lower case
    std::string_view driver{};                  // the driver that talks to it: devices/<driver>.h
    std::span<const std::uint8_t> addresses{};  // the addresses it can be given, in order
    int answers = 1;  // bus addresses a device answers, every second one from its own
    std::span<const DeviceParam> params{};
    std::string_view usage{};  // what it takes, as its messages say: "takes temp=<...>"
    ParamMisuse misuse = ParamMisuse::Named;
    // Builds the device a description names (never fails: the description is checked).
    std::unique_ptr<Device> (*build)(const DeviceDescription& described, SimClock clock) = nullptr;
    // For kinds whose parameters depend on each other: "" or why the values (one per
    // parameter, in the kind's order; the files not read yet) are refused. Null: none.
    std::string (*check)(const std::vector<ParamValue>& values) = nullptr;
    // For kinds whose contents' size depends on a parameter: the size a File (at most) or an
    // Image (exactly) must have, from the other values. Null: the parameter's max.
    std::size_t (*contents_size)(const std::vector<ParamValue>& values) = nullptr;
    // The bus timing the part needs (bus_timing.h), declared beside its model with its
    // datasheet; null: standard mode, which every I2C part meets.
    const BusTiming* timing = nullptr;
};

// The timing a kind's part needs: its own, or standard mode when it declares none.
constexpr const BusTiming& kind_timing(const DeviceKind& kind) {
    return kind.timing != nullptr ? *kind.timing : kStandardModeTiming;
}

// Every kind, in the order the messages list them. Visible outside the library, with
// find_kind, so that the tests can hold everything that must know every kind against it.
I2CSIM_API std::span<const DeviceKind> device_kinds();

// The kind of that name, or null.
I2CSIM_API const DeviceKind* find_kind(std::string_view name);

// The parameters of one entry (key and value, in the order written) read against the kind's
// table into `values`, one per parameter of the kind. Returns "" or why the entry is refused.
// At most one parameter naming a file may be given: each names where the contents come from.
std::string read_params(const DeviceKind& kind,
                        const std::vector<std::pair<std::string_view, std::string_view>>& given,
                        std::vector<ParamValue>& values);

}  // namespace i2csim
