#include "pcf8574.h"

#include <memory>
#include <utility>

#include "device_kind.h"

namespace i2csim {

Pcf8574::Pcf8574(const Variant& variant, std::uint8_t address, std::uint8_t held_low)
    : variant_(&variant), address_(address), held_low_(held_low) {}

// Both directions need no state from the address byte: a write latches, a read samples.
bool Pcf8574::start(std::uint8_t, std::uint64_t) {
    return true;
}

bool Pcf8574::write(std::uint8_t value, std::uint64_t) {
    latch_ = value;
    return true;
}

std::uint8_t Pcf8574::read(std::uint64_t) {
    return pins();
}

std::uint8_t Pcf8574::pins() const {
    return static_cast<std::uint8_t>(latch_ & ~held_low_);
}

// ---- Registration ----

namespace {

// inputs=: the pins held low from outside, one bit each.
constexpr DeviceParam kParams[] = {{.key = "inputs",
                                    .type = ParamType::Number,
                                    .min = 0,
                                    .max = 0xFF,
                                    .meaning = "the pins held low from outside",
                                    .example = "0xF0"}};

template <std::size_t Variant>
std::unique_ptr<Device> build(const DeviceDescription& described, SimClock) {
    return std::make_unique<Pcf8574>(Pcf8574::kVariants[Variant], described.address,
                                     static_cast<std::uint8_t>(described.value("inputs").number));
}

// One kind per variant.
template <std::size_t... Variant>
constexpr std::array<DeviceKind, sizeof...(Variant)> make_kinds(std::index_sequence<Variant...>) {
    return {{{.name = Pcf8574::kVariants[Variant].kind,
              .driver = EXPANDER_FAMILY.driver,
              .addresses = Pcf8574::kVariants[Variant].addresses,
              .params = kParams,
              .usage = "takes inputs=<pins held low from outside>",
              .build = &build<Variant>,
              .timing = &kPcf8574Timing}...}};
}

constexpr auto kKinds = make_kinds(std::make_index_sequence<Pcf8574::kVariants.size()>());

}  // namespace

std::span<const DeviceKind> pcf8574_kinds() {
    return kKinds;
}

}  // namespace i2csim
