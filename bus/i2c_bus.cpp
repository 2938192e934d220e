#include "i2c_bus.h"

#include <array>
#include <cstdint>
#include <utility>

#include "adapter_library.h"
#include "ftd2xx_types.h"

namespace {

// The five entry points and the device handle: filled by i2c_open, kept until the process
// ends. There is no close: the library stays loaded and the device open.
struct AdapterBinding {
    FtOpenFn open;
    FtSetBitModeFn set_bit_mode;
    FtWriteFn write;
    FtSetBaudRateFn set_baud_rate;
    FtGetBitModeFn get_bit_mode;
    FtHandle handle;
};

AdapterBinding binding{};

constexpr FtWord kBaudRate = 57600;
constexpr std::uint8_t kOutputMask = PIN_SCL | PIN_SDA_OUT;

// Pin-state sequences, each sent in one write call. SCL is low at the start and the end of
// every sequence, so the bus rests with SDA high and SCL low between transactions.
constexpr std::array<std::uint8_t, 4> kStart = {0x02, 0x03, 0x01, 0x00};  // SDA falls, SCL high
constexpr std::array<std::uint8_t, 4> kStop = {0x00, 0x01, 0x03, 0x02};   // SDA rises, SCL high
constexpr std::array<std::uint8_t, 3> kBitLow = {0x00, 0x01, 0x00};       // data 0 or ACK
constexpr std::array<std::uint8_t, 3> kBitHigh = {0x02, 0x03, 0x02};      // data 1 or NACK
constexpr std::array<std::uint8_t, 2> kReadBitRise = {0x02, 0x03};        // sample after this
constexpr std::array<std::uint8_t, 1> kReadBitFall = {0x02};

// Which step of the last open failed (i2c_open_failure).
int open_failure = I2C_OPEN_OK;
// A pin write or sample has failed since the last open began (i2c_adapter_lost).
bool call_failed = false;

// Only i2c_open examines the status of a write; every failure is kept in call_failed.
bool write_pins(const std::uint8_t* pins, FtWord count) {
    // Room for a 64-bit word: some older library builds write one. The count is not examined.
    alignas(8) FtWord written[2] = {};
    const bool ok = binding.write(binding.handle, const_cast<std::uint8_t*>(pins), count,
                                  written) == FT_STATUS_OK;
    call_failed = call_failed || !ok;
    return ok;
}

template <std::size_t N>
bool write_pins(const std::array<std::uint8_t, N>& pins) {
    return write_pins(pins.data(), static_cast<FtWord>(N));
}

bool read_pins(std::uint8_t& pins) {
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

template <typename Fn>
bool bind(void* library, const char* name, Fn& entry) {
    entry = reinterpret_cast<Fn>(adapter_library_symbol(library, name));
    return entry != nullptr;
}

// The steps of an open once the library is loaded (or not): the first that fails ends it
// and is returned, I2C_OPEN_OK when none did.
int open_adapter(void* library) {
    if (library == nullptr) return I2C_OPEN_NO_LIBRARY;
    // Each entry point is kept the moment it is found; the first missing one ends the open.
    if (!bind(library, "FT_Open", binding.open) ||
        !bind(library, "FT_SetBitMode", binding.set_bit_mode) ||
        !bind(library, "FT_Write", binding.write) ||
        !bind(library, "FT_SetBaudRate", binding.set_baud_rate) ||
        !bind(library, "FT_GetBitMode", binding.get_bit_mode)) {
        return I2C_OPEN_BAD_LIBRARY;
    }
    if (binding.open(0, &binding.handle) != FT_STATUS_OK) return I2C_OPEN_NO_ADAPTER;
    if (binding.set_baud_rate(binding.handle, kBaudRate) != FT_STATUS_OK) {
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
    open_failure = open_adapter(library);
    return open_failure == I2C_OPEN_OK ? 0 : 1;
}

}  // namespace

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
