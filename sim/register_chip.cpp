#include "register_chip.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "bus_addresses.h"
#include "device_kind.h"
#include "parse.h"
#include "whole_file.h"

namespace i2csim {

namespace {

constexpr std::size_t kBlockMax = 32;

std::uint8_t crc8(std::uint8_t crc, std::uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
        crc = static_cast<std::uint8_t>((crc & 0x80) != 0 ? crc << 1 ^ 0x07 : crc << 1);
    }
    return crc;
}

}  // namespace

RegisterChip::RegisterChip(std::uint8_t address, const Options& options)
    : address_(address), options_(options), registers_(options.count, 0x00) {}

void RegisterChip::load(std::span<const std::uint8_t> bytes) {
    std::copy_n(bytes.begin(), std::min(bytes.size(), registers_.size()), registers_.begin());
}

void RegisterChip::keep_in(std::string path) {
    image_ = std::move(path);
}

bool RegisterChip::start(std::uint8_t address_byte, std::uint64_t) {
    if (!continued_) crc_ = 0;
    end_transfer();
    crc_ = crc8(crc_, address_byte);
    if ((address_byte & 1) != 0) {
        phase_ = Phase::Read;
        sent_ = 0;
        if (options_.block.holds(pointer_)) {
            to_send_ = 1 + std::size_t{registers_[pointer_]};
        } else {
            to_send_ = options_.pec ? 1 : 0;
        }
        return true;
    }
    phase_ = Phase::Pointer;
    loading_ = 0;
    loaded_bytes_ = 0;
    return true;
}

void RegisterChip::store(std::uint32_t reg, std::uint8_t value) {
    if (options_.read_only.holds(reg) || registers_[reg] == value) return;
    registers_[reg] = value;
    changed_ = true;
}

bool RegisterChip::write(std::uint8_t value, std::uint64_t) {
    switch (phase_) {
        case Phase::Pointer:
            loading_ = (loading_ << 8 | value) % options_.count;
            if (++loaded_bytes_ < address_bytes()) break;
            if (options_.absent.holds(loading_)) {
                phase_ = Phase::Idle;
                return false;
            }
            pointer_ = loading_;
            phase_ = Phase::Data;
            break;
        case Phase::Data:
            if (options_.pec) return write_checked(value);
            store(pointer_, value);
            pointer_ = next(pointer_);
            break;
        case Phase::Idle:
        case Phase::Read:
            return false;
    }
    crc_ = crc8(crc_, value);
    return true;
}

// A data byte with pec=1: the data, then its checksum.
bool RegisterChip::write_checked(std::uint8_t value) {
    if (checksum_taken_) return false;
    if (pending_.empty()) {
        const bool block = options_.block.holds(pointer_);
        if (block && (value == 0 || value > kBlockMax)) return false;
        pending_length_ = block ? 1 + std::size_t{value} : 1;
    }
    if (pending_.size() < pending_length_) {
        pending_.push_back(value);
        crc_ = crc8(crc_, value);
        return true;
    }
    checksum_taken_ = true;
    const bool right = value == crc_;
    if (right) {
        for (const std::uint8_t byte : pending_) {
            store(pointer_, byte);
            pointer_ = next(pointer_);
        }
    }
    pending_.clear();
    return right;
}

std::uint8_t RegisterChip::read(std::uint64_t) {
    std::uint8_t value = 0xFF;
    if (to_send_ == 0 || sent_ < to_send_) {
        value = registers_[pointer_];
        pointer_ = next(pointer_);
    } else if (sent_ == to_send_ && options_.pec) {
        value = crc_;
    }
    crc_ = crc8(crc_, value);
    ++sent_;
    return value;
}

void RegisterChip::end_transfer() {
    phase_ = Phase::Idle;
    pending_.clear();
    pending_length_ = 0;
    checksum_taken_ = false;
    loaded_bytes_ = 0;
}

void RegisterChip::stop(std::uint64_t) {
    end_transfer();
    continued_ = false;
    if (!changed_ || image_.empty()) return;
    changed_ = false;
    const std::string why = replace_file(image_, registers_);
    // Said once: the bus cannot report it, and a run of writes would repeat it on every one.
    if (!why.empty() && !image_failed_) {
        std::fprintf(stderr, "I2CSIM_DEVICES: image %s cannot be written: %s\n",
                     quoted(image_).c_str(), why.c_str());
    }
    image_failed_ = !why.empty();
}

void RegisterChip::restarted(std::uint64_t) {
    end_transfer();
    continued_ = true;
}

std::string RegisterChip::broken_invariant() const {
    if (registers_.size() != options_.count) return "the registers are not their count";
    if (pointer_ >= options_.count) {
        return "pointer " + std::to_string(pointer_) + " past the registers";
    }
    if (loaded_bytes_ > address_bytes()) return "more register address bytes than the chip has";
    if (!pending_.empty() && (phase_ != Phase::Data || !options_.pec)) {
        return "data waiting for a checksum outside a checked write's data phase";
    }
    if (pending_.size() > 1 + kBlockMax) return "more data waiting than a block holds";
    return "";
}

int RegisterChip::word_pointer() const {
    if (phase_ != Phase::Data) return -1;
    return static_cast<int>((pointer_ + pending_.size()) % options_.count);
}

// ---- Registration ----

namespace {

constexpr auto kAddresses = family_bus_addresses<REGISTER_CHIP_FAMILY>;

constexpr double kMostRegisters = 65536;

constexpr DeviceParam kParams[] = {
    {.key = "count",
     .type = ParamType::Number,
     .min = 256,
     .max = kMostRegisters,
     .meaning = "the register count, 256 or 65536 (two register address bytes)",
     .example = "65536"},
    {.key = "file", .type = ParamType::File, .min = 0, .max = kMostRegisters},
    {.key = "image", .type = ParamType::Image, .min = 0, .max = kMostRegisters},
    {.key = "ro",
     .type = ParamType::Range,
     .min = 0,
     .max = kMostRegisters - 1,
     .meaning = "the read-only registers",
     .example = "0x10-0x1F"},
    {.key = "absent",
     .type = ParamType::Range,
     .min = 0,
     .max = kMostRegisters - 1,
     .meaning = "the register addresses the chip refuses",
     .example = "0x80-0xFF"},
    {.key = "pec",
     .type = ParamType::Number,
     .min = 0,
     .max = 1,
     .meaning = "packet error checking",
     .example = "1"},
    {.key = "block",
     .type = ParamType::Range,
     .min = 0,
     .max = kMostRegisters - 1,
     .meaning = "the SMBus block registers",
     .example = "0x20-0x2F"},
};
enum Param : std::size_t { kCount, kFile, kImage, kReadOnly, kAbsent, kPec, kBlock };

std::uint32_t count_of(const std::vector<ParamValue>& values) {
    return values[kCount].given ? static_cast<std::uint32_t>(values[kCount].number) : 256;
}

std::string check(const std::vector<ParamValue>& values) {
    const std::uint32_t count = count_of(values);
    if (count != 256 && count != 65536) {
        return "count must be 256 or 65536 (two register address bytes), e.g. count=65536";
    }
    for (const Param range : {kReadOnly, kAbsent, kBlock}) {
        const ParamValue& value = values[range];
        if (value.given && value.last >= count) {
            return std::string(kParams[range].key) + "=" + std::to_string(value.number) + "-" +
                   std::to_string(value.last) + " goes past the " + std::to_string(count) +
                   " registers";
        }
    }
    return "";
}

std::size_t contents_size(const std::vector<ParamValue>& values) {
    return count_of(values);
}

RegisterRange range_of(const ParamValue& value) {
    if (!value.given) return {};
    return {static_cast<std::uint32_t>(value.number), static_cast<std::uint32_t>(value.last)};
}

std::unique_ptr<Device> build(const DeviceDescription& described, SimClock) {
    RegisterChip::Options options;
    options.count = count_of(described.values);
    options.read_only = range_of(described.value("ro"));
    options.absent = range_of(described.value("absent"));
    options.block = range_of(described.value("block"));
    options.pec = described.value("pec").number != 0;
    auto chip = std::make_unique<RegisterChip>(described.address, options);
    chip->load(described.value("file").bytes);
    const ParamValue& image = described.value("image");
    if (image.given) {
        chip->load(image.bytes);
        chip->keep_in(image.path);
    }
    return chip;
}

constexpr DeviceKind kKinds[] = {
    {.name = "regs",
     .driver = REGISTER_CHIP_FAMILY.driver,
     .addresses = kAddresses,
     .params = kParams,
     .usage = "takes count=256 or 65536, file=PATH, image=PATH, ro=FIRST-LAST, "
              "absent=FIRST-LAST, pec=0 or 1 and block=FIRST-LAST",
     .build = &build,
     .check = &check,
     .contents_size = &contents_size,
     .timing = &kRegisterChipTiming},
};

}  // namespace

std::span<const DeviceKind> register_chip_kinds() {
    return kKinds;
}

}  // namespace i2csim
