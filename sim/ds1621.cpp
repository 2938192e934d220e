#include "ds1621.h"

#include <algorithm>
#include <cmath>

#include "device_kind.h"

namespace i2csim {

namespace {

constexpr int kReadTemperature = 0xAA;
constexpr int kReadCounter = 0xA8;
constexpr int kReadSlope = 0xA9;
constexpr int kAccessTh = 0xA1;
constexpr int kAccessTl = 0xA2;
constexpr int kAccessConfig = 0xAC;
constexpr int kStartConvert = 0xEE;
constexpr int kStopConvert = 0x22;

constexpr std::uint8_t kReserved = 0x0C;
constexpr std::uint8_t kFlags = Ds1621::kThf | Ds1621::kTlf;
constexpr std::uint8_t kNonVolatile = Ds1621::kPol | Ds1621::kOneShot;

}  // namespace

Ds1621::Ds1621(std::uint8_t address, SimClock clock, double celsius)
    : address_(address), clock_(clock), celsius_(std::clamp(celsius, kMinCelsius, kMaxCelsius)) {}

void Ds1621::advance_to(std::uint64_t now_ns) {
    if (!converting_ || now_ns < conversion_end_ns_) return;
    // The temperature has not changed since the model was last touched, so every conversion
    // that ended since then gave the same result: store it once.
    convert();
    if (stop_requested_ || (config_ & kOneShot) != 0) {
        converting_ = false;
        stop_requested_ = false;
        config_ |= kDone;
    } else {
        conversion_end_ns_ += ((now_ns - conversion_end_ns_) / kConversionNs + 1) * kConversionNs;
    }
}

void Ds1621::convert() {
    const int halves = static_cast<int>(std::floor(celsius_ * 2 + 0.5));
    temperature_ = static_cast<std::uint16_t>(halves * 128);
    const int whole = halves >> 1;  // TEMP_READ: the half degree dropped, rounding down
    const double remain = std::round(kCountPerC * (whole + 0.75 - celsius_));
    counter_ = static_cast<std::uint8_t>(std::clamp(remain, 0.0, double{kCountPerC}));
    slope_ = kCountPerC;
    const auto reading = static_cast<std::int16_t>(temperature_);
    if (reading >= static_cast<std::int16_t>(th_)) config_ |= kThf;
    if (reading <= static_cast<std::int16_t>(tl_)) config_ |= kTlf;
}

void Ds1621::start_conversion(std::uint64_t now_ns) {
    stop_requested_ = false;
    if (converting_) return;
    converting_ = true;
    conversion_end_ns_ = now_ns + kConversionNs;
    config_ &= static_cast<std::uint8_t>(~kDone);
}

bool Ds1621::start(std::uint8_t address_byte, std::uint64_t now_ns) {
    advance_to(now_ns);
    expect_command_ = (address_byte & 1) == 0;
    if (!expect_command_) latch_read_data(now_ns);
    return true;
}

bool Ds1621::write(std::uint8_t value, std::uint64_t now_ns) {
    advance_to(now_ns);
    if (!expect_command_) {
        write_data(value, now_ns);
        return true;
    }
    expect_command_ = false;
    command_ = value;
    data_written_ = 0;
    if (value == kStartConvert) start_conversion(now_ns);
    if (value == kStopConvert && converting_) stop_requested_ = true;
    return true;
}

void Ds1621::write_data(std::uint8_t value, std::uint64_t now_ns) {
    const int index = data_written_++;
    if (command_ == kAccessConfig && index == 0) {
        // DONE and the reserved bits stay; a flag stays set only where a 1 is written.
        config_ = static_cast<std::uint8_t>((config_ & (kDone | kReserved)) |
                                            (config_ & value & kFlags) | (value & kNonVolatile));
    } else if ((command_ == kAccessTh || command_ == kAccessTl) && index < 2) {
        std::uint16_t& limit = command_ == kAccessTh ? th_ : tl_;
        limit = index == 0 ? static_cast<std::uint16_t>(value << 8)
                           : static_cast<std::uint16_t>((limit & 0xFF00) | (value & 0x80));
    } else {
        return;
    }
    nv_busy_until_ns_ = now_ns + kNvWriteNs;
}

void Ds1621::latch_read_data(std::uint64_t now_ns) {
    out_next_ = 0;
    out_size_ = 1;
    switch (command_) {
        case kReadTemperature:
        case kAccessTh:
        case kAccessTl: {
            const std::uint16_t value = command_ == kReadTemperature ? temperature_
                                        : command_ == kAccessTh      ? th_
                                                                     : tl_;
            out_ = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
            out_size_ = 2;
            break;
        }
        case kAccessConfig:
            out_[0] = static_cast<std::uint8_t>(config_ | (now_ns < nv_busy_until_ns_ ? kNvb : 0));
            break;
        case kReadCounter:
            out_[0] = counter_;
            break;
        case kReadSlope:
            out_[0] = slope_;
            break;
        default:
            out_size_ = 0;
    }
}

std::uint8_t Ds1621::read(std::uint64_t now_ns) {
    advance_to(now_ns);
    return out_next_ < out_size_ ? out_[out_next_++] : 0xFF;
}

void Ds1621::stop(std::uint64_t now_ns) {
    advance_to(now_ns);
    expect_command_ = false;
}

std::string Ds1621::broken_invariant() const {
    if ((config_ & (kNvb | kReserved)) != 0)
        return "NVB or a reserved bit stored in the configuration";
    if (((config_ & kDone) != 0) == converting_) {
        return converting_ ? "DONE set during a conversion" : "DONE clear with no conversion";
    }
    const int halves = static_cast<std::int16_t>(temperature_) / 128;
    const bool measured =
        (temperature_ & 0x7F) == 0 && halves >= kMinCelsius * 2 && halves <= kMaxCelsius * 2;
    if (temperature_ != kPowerUpTemperature && !measured) {
        return "temperature register " + std::to_string(temperature_) + " is no measurement";
    }
    if (counter_ > slope_ || slope_ != kCountPerC) return "counter and slope out of range";
    if ((th_ & 0x7F) != 0 || (tl_ & 0x7F) != 0) return "TH or TL with low bits set";
    if (out_next_ > out_size_ || out_size_ > out_.size()) return "read past the command's data";
    return "";
}

void Ds1621::set_temperature(double celsius) {
    advance_to(clock_());  // conversions that ended before now measured the old temperature
    celsius_ = std::clamp(celsius, kMinCelsius, kMaxCelsius);
}

std::uint8_t Ds1621::config() {
    const std::uint64_t now = clock_();
    advance_to(now);
    return static_cast<std::uint8_t>(config_ | (now < nv_busy_until_ns_ ? kNvb : 0));
}

std::uint16_t Ds1621::temperature_register() {
    advance_to(clock_());
    return temperature_;
}

std::uint8_t Ds1621::slope() {
    advance_to(clock_());
    return slope_;
}

std::uint8_t Ds1621::counter() {
    advance_to(clock_());
    return counter_;
}

bool Ds1621::converting() {
    advance_to(clock_());
    return converting_;
}

void Ds1621::force_registers(std::uint16_t temperature, std::uint8_t slope, std::uint8_t counter) {
    advance_to(clock_());
    temperature_ = temperature;
    slope_ = slope;
    counter_ = counter;
}

void Ds1621::force_config(std::uint8_t value) {
    advance_to(clock_());
    config_ = static_cast<std::uint8_t>(value & ~kNvb);
}

// ---- Registration ----

namespace {

// temp=: the temperature the chip measures, in the range it measures.
constexpr DeviceParam kParams[] = {{.key = "temp",
                                    .type = ParamType::Decimal,
                                    .min = Ds1621::kMinCelsius,
                                    .max = Ds1621::kMaxCelsius,
                                    .meaning = "a temperature in degrees Celsius",
                                    .example = "-10.5"}};

std::unique_ptr<Device> build(const DeviceDescription& described, SimClock clock) {
    const ParamValue& temp = described.value("temp");
    return std::make_unique<Ds1621>(described.address, clock,
                                    temp.given ? temp.decimal : Ds1621::kDefaultCelsius);
}

constexpr DeviceKind kKinds[] = {{.name = Ds1621::kKind,
                                  .driver = THERMOMETER_FAMILY.driver,
                                  .addresses = Ds1621::kAddresses,
                                  .params = kParams,
                                  .usage = "takes temp=<degrees Celsius>",
                                  .build = &build,
                                  .timing = &kDs1621Timing}};

}  // namespace

std::span<const DeviceKind> ds1621_kinds() {
    return kKinds;
}

}  // namespace i2csim
