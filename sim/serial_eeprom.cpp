#include "serial_eeprom.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "device_families.h"
#include "device_kind.h"
#include "parse.h"
#include "whole_file.h"

namespace i2csim {

SerialEeprom::SerialEeprom(const EepromPart& part, std::uint8_t base, SimClock clock)
    : part_(part), base_(base), clock_(clock), memory_(part.size, 0xFF) {}

void SerialEeprom::load(std::span<const std::uint8_t> bytes) {
    std::copy_n(bytes.begin(), std::min(bytes.size(), memory_.size()), memory_.begin());
}

std::vector<std::uint8_t> SerialEeprom::addresses() const {
    std::vector<std::uint8_t> answered;
    for (int i = 0; i < part_.bus_addresses(); ++i) {
        answered.push_back(static_cast<std::uint8_t>(base_ + 2 * i));
    }
    return answered;
}

bool SerialEeprom::start(std::uint8_t address_byte, std::uint64_t now_ns) {
    restarted(now_ns);
    if (now_ns < busy_until_ns_) {
        phase_ = Phase::Idle;
        return false;
    }
    if ((address_byte & 1) != 0) {
        phase_ = Phase::Read;
        return true;
    }
    block_ = (address_byte >> 1) & (part_.bus_addresses() - 1);
    word_ = 0;
    word_bytes_ = 0;
    phase_ = Phase::WordAddress;
    return true;
}

bool SerialEeprom::write(std::uint8_t value, std::uint64_t) {
    switch (phase_) {
        case Phase::WordAddress:
            word_ = word_ << 8 | value;
            if (++word_bytes_ == part_.address_bytes) {
                counter_ = wrap(std::uint64_t{block_} << (8 * part_.address_bytes) | word_);
                phase_ = Phase::Data;
            }
            return true;
        case Phase::Data: {
            taken_.emplace_back(counter_, value);
            const std::uint32_t page = counter_ & ~(part_.page_size - 1);
            counter_ = page | ((counter_ + 1) & (part_.page_size - 1));
            return true;
        }
        case Phase::Idle:
        case Phase::Read:
            break;
    }
    return false;
}

std::uint8_t SerialEeprom::read(std::uint64_t) {
    const std::uint8_t value = memory_[counter_];
    counter_ = wrap(counter_ + 1);
    return value;
}

void SerialEeprom::keep_in(std::string path) {
    image_ = std::move(path);
}

void SerialEeprom::stop(std::uint64_t now_ns) {
    if (!taken_.empty() && !write_protected_) {
        for (const auto& [address, value] : taken_) memory_[address] = value;
        busy_until_ns_ = now_ns + std::uint64_t{part_.write_cycle_us} * 1000;
        save_image();
    }
    taken_.clear();
    phase_ = Phase::Idle;
}

void SerialEeprom::save_image() {
    if (image_.empty()) return;
    const std::string why = replace_file(image_, memory_);
    // Said once: the bus cannot report it, and a run of writes would repeat it on every one.
    if (!why.empty() && !image_failed_) {
        std::fprintf(stderr, "I2CSIM_DEVICES: image %s cannot be written: %s\n",
                     quoted(image_).c_str(), why.c_str());
    }
    image_failed_ = !why.empty();
}

// A write ended by a START, whichever device it addresses, writes nothing.
void SerialEeprom::restarted(std::uint64_t) {
    taken_.clear();
    phase_ = Phase::Idle;
}

std::string SerialEeprom::broken_invariant() const {
    if (memory_.size() != part_.size) return "memory is not the part's size";
    if (counter_ >= part_.size)
        return "address counter " + std::to_string(counter_) + " past the memory";
    if (word_bytes_ > part_.address_bytes) return "more word-address bytes than the part has";
    if (taken_.empty()) return "";
    if (phase_ != Phase::Data) return "data bytes held outside a write's data phase";
    const std::uint32_t page = taken_.front().first & ~(part_.page_size - 1);
    for (const auto& [address, value] : taken_) {
        if (address >= part_.size || (address & ~(part_.page_size - 1)) != page) {
            return "a data byte held for " + std::to_string(address) + ", outside the page at " +
                   std::to_string(page);
        }
    }
    return "";
}

int SerialEeprom::word_pointer() const {
    return phase_ == Phase::Data ? static_cast<int>(counter_) : -1;
}

std::uint8_t SerialEeprom::peek(int address) const {
    return memory_[wrap(static_cast<std::uint32_t>(address))];
}

void SerialEeprom::poke(int address, std::uint8_t value) {
    memory_[wrap(static_cast<std::uint32_t>(address))] = value;
}

bool SerialEeprom::busy() const {
    return clock_() < busy_until_ns_;
}

// ---- Registration ----

namespace {

// The bases a part can be given: the EEPROM addresses, every one for a part that answers one,
// else those aligned to the count it answers (a 24c16 answers all eight from 0xA0).
template <std::size_t Part>
constexpr auto kBases = [] {
    constexpr int kAnswers = kEepromParts[Part].bus_addresses();
    std::array<std::uint8_t, EEPROM_FAMILY.count / kAnswers> bases{};
    for (std::size_t i = 0; i < bases.size(); ++i) {
        bases[i] =
            static_cast<std::uint8_t>((EEPROM_FAMILY.first + kAnswers * static_cast<int>(i)) << 1);
    }
    return bases;
}();

// file=PATH: the contents to load, at most the part's size; image=PATH: the contents kept in
// a file of exactly the part's size; wp=0|1: the write-protect pin.
template <std::size_t Part>
constexpr DeviceParam kParams[] = {
    {.key = "file", .type = ParamType::File, .min = 0, .max = kEepromParts[Part].size},
    {.key = "image", .type = ParamType::Image, .min = 0, .max = kEepromParts[Part].size},
    {.key = "wp",
     .type = ParamType::Number,
     .min = 0,
     .max = 1,
     .meaning = "the level of the write-protect pin",
     .example = "1"},
};

template <std::size_t Part>
std::unique_ptr<Device> build(const DeviceDescription& described, SimClock clock) {
    auto eeprom = std::make_unique<SerialEeprom>(kEepromParts[Part], described.address, clock);
    eeprom->load(described.value("file").bytes);
    const ParamValue& image = described.value("image");
    if (image.given) {
        eeprom->load(image.bytes);
        eeprom->keep_in(image.path);
    }
    eeprom->set_write_protect(described.value("wp").number != 0);
    return eeprom;
}

// One kind per row of the part table.
template <std::size_t... Part>
constexpr std::array<DeviceKind, sizeof...(Part)> make_kinds(std::index_sequence<Part...>) {
    return {{{.name = kEepromParts[Part].name,
              .driver = EEPROM_FAMILY.driver,
              .addresses = kBases<Part>,
              .answers = kEepromParts[Part].bus_addresses(),
              .params = kParams<Part>,
              .usage = "takes file=PATH (the contents to load), image=PATH (the contents, kept "
                       "in that file across runs) and wp=0 or 1 (the write-protect pin)",
              .misuse = ParamMisuse::Usage,
              .build = &build<Part>,
              .timing = &kSerialEepromTiming}...}};
}

constexpr auto kKinds = make_kinds(std::make_index_sequence<kEepromParts.size()>());

}  // namespace

std::span<const DeviceKind> serial_eeprom_kinds() {
    return kKinds;
}

}  // namespace i2csim
