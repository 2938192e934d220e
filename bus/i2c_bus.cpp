#include "i2c_bus.h"

#include <array>
#include <cstdint>
#include <utility>

#include "adapter_binding.h"
#include "adapter_chip.h"
#include "adapter_library.h"
#include "fast_path.h"
#include "ftd2xx_types.h"
#include "pin_states.h"

static_assert(PIN_SCL == CHIP_PIN_SCL && PIN_SDA_OUT == CHIP_PIN_SDA_OUT &&
                  PIN_SDA_IN == CHIP_PIN_SDA_IN,
              "the bus layer's pin names follow the chip's wiring");
static_assert(I2C_BAUD_RATE >= CHIP_MIN_BAUD_RATE && I2C_BAUD_RATE <= CHIP_MAX_BAUD_RATE);

namespace {

AdapterBinding binding{};

constexpr std::uint8_t kOutputMask = PIN_SCL | PIN_SDA_OUT;
static_assert(kOutputMask == ADAPTER_OUTPUT_MASK);

// Pin-state sequences, each sent in one write call. SCL is low at the start and the end of
// every sequence, so the bus rests with SDA high and SCL low between transactions. START, STOP
// and the written bit are shared with the pin program compiler (pin_states.h).
using i2c_pin_states::kBitHigh;
using i2c_pin_states::kBitLow;
using i2c_pin_states::kStart;
using i2c_pin_states::kStop;
constexpr std::array<std::uint8_t, 2> kReadBitRise = {0x02, 0x03};  // sample after this
constexpr std::array<std::uint8_t, 1> kReadBitFall = {0x02};

// Which step of the last open failed (i2c_open_failure).
int open_failure = I2C_OPEN_OK;
// A pin write or sample has failed since the last open began (i2c_adapter_lost).
bool call_failed = false;

// Only i2c_open examines the status of a write; every failure is kept in call_failed. The
// count written is not examined.
bool write_pins(const std::uint8_t* pins, FtWord count) {
    fast_path_leave();  // the per-call primitives run in asynchronous mode
    FtWord written = 0;
    return adapter_write(pins, count, written);
}

template <std::size_t N>
bool write_pins(const std::array<std::uint8_t, N>& pins) {
    return write_pins(pins.data(), static_cast<FtWord>(N));
}

bool read_pins(std::uint8_t& pins) {
    fast_path_leave();
    const bool ok = binding.get_bit_mode(binding.handle, &pins) == FT_STATUS_OK;
    call_failed = call_failed || !ok;
    return ok;
}

// A pin sample has failed since the last acknowledge slot (i2c_read_ack reports it).
bool sample_failed = false;

// A failed sample reads as SDA released (high), so that a lost adapter shows up as a
// not-acknowledge in the next acknowledge slot instead of a stream of false successes.
int sample_pins() {
    std::uint8_t pins = 0;
    if (read_pins(pins)) return pins;
    sample_failed = true;
    return 0xFF;
}

// Writes one pin byte and samples the pins: I2C_OPEN_OK when D1 read back as written,
// I2C_OPEN_SDA_CHECK when it did not, I2C_OPEN_ADAPTER_LOST when either call failed (no
// sample after a failed write).
int check_sda_drive(std::uint8_t level) {
    std::uint8_t sample = 0;
    if (!write_pins(&level, 1) || !read_pins(sample)) return I2C_OPEN_ADAPTER_LOST;
    return ((sample ^ level) & PIN_SDA_OUT) == 0 ? I2C_OPEN_OK : I2C_OPEN_SDA_CHECK;
}

// The steps of an open once the library is loaded (or not): the first that fails ends it
// and is returned, I2C_OPEN_OK when none did.
int open_adapter(void* library) {
    binding.library = library;
    if (library == nullptr) return I2C_OPEN_NO_LIBRARY;
    // Each entry point is kept the moment it is found; the first missing one ends the open.
    if (!adapter_library_bind(library, "FT_Open", binding.open) ||
        !adapter_library_bind(library, "FT_SetBitMode", binding.set_bit_mode) ||
        !adapter_library_bind(library, "FT_Write", binding.write) ||
        !adapter_library_bind(library, "FT_SetBaudRate", binding.set_baud_rate) ||
        !adapter_library_bind(library, "FT_GetBitMode", binding.get_bit_mode)) {
        return I2C_OPEN_BAD_LIBRARY;
    }
    if (binding.open(0, &binding.handle) != FT_STATUS_OK) return I2C_OPEN_NO_ADAPTER;
    if (binding.set_baud_rate(binding.handle, bus_speed_open_rate()) != FT_STATUS_OK) {
        return I2C_OPEN_SETUP_REFUSED;
    }
    if (binding.set_bit_mode(binding.handle, kOutputMask, FT_BITMODE_ASYNC_BITBANG) !=
        FT_STATUS_OK) {
        return I2C_OPEN_SETUP_REFUSED;
    }
    // D1, the SDA drive pin itself, must follow what is written: high, then low.
    if (const int check = check_sda_drive(PIN_SDA_OUT); check != I2C_OPEN_OK) return check;
    if (const int check = check_sda_drive(0x00); check != I2C_OPEN_OK) return check;
    // The bus left at rest (i2c_stop's call): an adapter lost here is not open either.
    return write_pins(kStop) ? I2C_OPEN_OK : I2C_OPEN_ADAPTER_LOST;
}

int open_with(void* library) {
    call_failed = false;
    fast_path_reset();
    bus_speed_reset();
    open_failure = open_adapter(library);
    return open_failure == I2C_OPEN_OK ? 0 : 1;
}

}  // namespace

const AdapterBinding& adapter_binding() {
    return binding;
}

void adapter_call_failed() {
    call_failed = true;
}

bool adapter_write(const std::uint8_t* pins, FtWord count, FtWord& written) {
    // Room for a 64-bit word: some older library builds write one.
    alignas(8) FtWord reported[2] = {};
    const bool ok = binding.write(binding.handle, const_cast<std::uint8_t*>(pins), count,
                                  reported) == FT_STATUS_OK;
    call_failed = call_failed || !ok;
    written = reported[0];
    return ok;
}

int i2c_open() {
    return open_with(adapter_library_load());
}

int i2c_open_library(const char* path) {
    return open_with(path != nullptr ? adapter_library_load_file(path) : nullptr);
}

int i2c_open_failure() {
    return open_failure;
}

int i2c_adapter_lost() {
    return call_failed ? 1 : 0;
}

void i2c_start() {
    write_pins(kStart);
}

void i2c_stop() {
    write_pins(kStop);
}

void i2c_send_ack(int ack) {
    write_pins((ack & 1) != 0 ? kBitHigh : kBitLow);
}

void i2c_write_byte(int value) {
    std::array<std::uint8_t, 24> pins{};
    for (int i = 0; i < 8; ++i) {
        const auto& bit = ((value >> (7 - i)) & 1) != 0 ? kBitHigh : kBitLow;
        for (int k = 0; k < 3; ++k) pins[3 * i + k] = bit[k];
    }
    write_pins(pins);
}

int i2c_read_bit() {
    write_pins(kReadBitRise);  // SDA released, SCL high
    const int bit = (sample_pins() & PIN_SDA_IN) != 0 ? 1 : 0;
    write_pins(kReadBitFall);  // SCL low, SDA still released
    return bit;
}

int i2c_read_ack() {
    const int bit = i2c_read_bit();
    return std::exchange(sample_failed, false) ? 1 : bit;
}

int i2c_read_byte() {
    int value = 0;
    for (int i = 0; i < 8; ++i) value = value * 2 + i2c_read_bit();
    return value;
}

void i2c_write_pins(int value) {
    const std::array<std::uint8_t, 1> pins = {static_cast<std::uint8_t>(value & 0xFF)};
    write_pins(pins);
}

int i2c_read_sda() {
    return (sample_pins() & PIN_SDA_IN) != 0 ? 1 : 0;
}
