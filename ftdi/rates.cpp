#include "rates.h"

#include "adapter_chip.h"
#include "ftd2xx_types.h"

namespace ftdi_adapter {

namespace {

constexpr std::uint64_t kGeneratorEighthsHz = 8ULL * CHIP_GENERATOR_HZ;

// n / d rounded to the nearest whole number, halves up.
constexpr std::uint64_t rounded_quotient(std::uint64_t n, std::uint64_t d) {
    return (2 * n + d) / (2 * d);
}

}  // namespace

std::optional<BaudSetting> baud_setting(std::uint32_t value) {
    if (value < CHIP_MIN_BAUD_RATE || value > CHIP_MAX_BAUD_RATE) return std::nullopt;
    std::uint32_t eighths = 0;
    if (value >= CHIP_GENERATOR_HZ) {
        eighths = 8;
    } else if (value >= CHIP_GENERATOR_HZ * 2 / 3) {
        eighths = 12;
    } else if (value >= CHIP_GENERATOR_HZ / 2) {
        eighths = 16;
    } else {
        const std::uint64_t nearest = rounded_quotient(kGeneratorEighthsHz, value);
        eighths =
            static_cast<std::uint32_t>(nearest < kMaxDivisorEighths ? nearest : kMaxDivisorEighths);
    }
    const auto rate = static_cast<std::uint32_t>(rounded_quotient(kGeneratorEighthsHz, eighths));
    // Within 3 % of the value.
    const std::uint64_t difference = rate > value ? rate - value : value - rate;
    if (100 * difference > 3ULL * value) return std::nullopt;
    return BaudSetting{eighths, rate};
}

std::uint64_t settled_by_ns(std::uint64_t settled_by_ns, std::uint64_t returned_ns,
                            std::uint32_t rate, std::uint64_t states) {
    // chip_bitbang_period_ns rounds down; one more nanosecond a state keeps this a bound.
    const std::uint64_t period_ns = chip_bitbang_period_ns(rate, CHIP_BITBANG_FACTOR_FOR_WAITS) + 1;
    const std::uint64_t start = settled_by_ns > returned_ns ? settled_by_ns : returned_ns;
    return start + states * period_ns;
}

std::optional<ChipMode> chip_mode(std::uint8_t requested) {
    switch (requested) {
        case FT_BITMODE_RESET:
            return ChipMode{FT_BITMODE_RESET, false};
        case FT_BITMODE_ASYNC_BITBANG:
            return ChipMode{FT_BITMODE_ASYNC_BITBANG, true};
        case FT_BITMODE_SYNC_BITBANG:
            return ChipMode{FT_BITMODE_SYNC_BITBANG, true};
        default:
            return std::nullopt;
    }
}

}  // namespace ftdi_adapter
