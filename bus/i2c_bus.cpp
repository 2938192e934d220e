#include "i2c_bus.h"

#include <array>
#include <cstdint>
#include <utility>

#include "adapter_binding.h"
#include "adapter_chip.h"
#include "adapter_library.h"
#include "fast_path.h"
#include "ftd2xx_list_types.h"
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
// SDA read low after a STOP since the last open began (i2c_bus_stuck).
bool bus_stuck = false;
// i2c_bus_checks.
bool bus_checks = false;
// The clocks the last open took to free the bus (i2c_open_bus_clocks).
int bus_clocks = 0;
// The most clocks the open gives a device holding SDA low: eight for the rest of the byte it
// sends, one for the acknowledge slot.
constexpr int kFreeingClocks = 9;

// The adapter the opens take (i2c_open_select): by index, or by serial number when
// `by_serial`.
struct Selection {
    int index;
    bool by_serial;
    char serial[64];
};
Selection selection{};

// Only i2c_open examines the status of a write; every failure, a write cut short included,
// is kept in call_failed.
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

// Writes one pin byte and samples the pins into `sample`: I2C_OPEN_OK when D1 read back as
// written, I2C_OPEN_SDA_CHECK when it did not, I2C_OPEN_ADAPTER_LOST when either call failed
// (no sample after a failed write).
int check_sda_drive(std::uint8_t level, std::uint8_t& sample) {
    if (!write_pins(&level, 1) || !read_pins(sample)) return I2C_OPEN_ADAPTER_LOST;
    return ((sample ^ level) & PIN_SDA_OUT) == 0 ? I2C_OPEN_OK : I2C_OPEN_SDA_CHECK;
}

// Opens the adapter the selection names: FT_Open by index, or FT_OpenEx by serial number,
// looked up now. A status of device-not-opened means the adapter is there and taken.
int open_selected() {
    FtStatus status = FT_STATUS_OK;
    if (selection.by_serial) {
        FtOpenExFn open_ex = nullptr;
        if (!adapter_library_bind(binding.library, "FT_OpenEx", open_ex)) {
            return I2C_OPEN_NO_OPEN_BY_SERIAL;
        }
        status = open_ex(selection.serial, FT_OPEN_HOW_SERIAL, &binding.handle);
    } else {
        status = binding.open(selection.index, &binding.handle);
    }
    if (status == FT_STATUS_DEVICE_NOT_OPENED) return I2C_OPEN_ADAPTER_BUSY;
    return status == FT_STATUS_OK ? I2C_OPEN_OK : I2C_OPEN_NO_ADAPTER;
}

// With the bus checks on, frees a bus whose SDA reads low in `sample` (the pins with SDA
// released and SCL low): a device stopped in the middle of a byte it sends holds SDA low
// for each 0 bit left; clocks with SDA released let it send them, and it lets go in the
// acknowledge slot that follows, which it sees not acknowledged. Each clock is followed by a
// sample; once SDA reads high, a STOP. I2C_OPEN_OK when the bus was free or has been freed
// (bus_clocks says how many clocks it took), I2C_OPEN_BUS_HELD when SDA still reads low
// after nine, I2C_OPEN_ADAPTER_LOST when a call failed.
int free_bus(std::uint8_t sample) {
    if (!bus_checks) return I2C_OPEN_OK;
    for (int clock = 1; (sample & PIN_SDA_IN) == 0; ++clock) {
        if (clock > kFreeingClocks) return I2C_OPEN_BUS_HELD;
        if (!write_pins(kBitHigh) || !read_pins(sample)) return I2C_OPEN_ADAPTER_LOST;
        bus_clocks = clock;
    }
    if (bus_clocks == 0) return I2C_OPEN_OK;
    return write_pins(kStop) ? I2C_OPEN_OK : I2C_OPEN_ADAPTER_LOST;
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
    if (const int opened = open_selected(); opened != I2C_OPEN_OK) return opened;
    if (binding.set_baud_rate(binding.handle, bus_speed_open_rate()) != FT_STATUS_OK) {
        return I2C_OPEN_SETUP_REFUSED;
    }
    if (binding.set_bit_mode(binding.handle, kOutputMask, FT_BITMODE_ASYNC_BITBANG) !=
        FT_STATUS_OK) {
        return I2C_OPEN_SETUP_REFUSED;
    }
    // D1, the SDA drive pin itself, must follow what is written: high, then low. The first
    // sample also shows whether a device holds SDA low.
    std::uint8_t sample = 0;
    if (const int check = check_sda_drive(PIN_SDA_OUT, sample); check != I2C_OPEN_OK) return check;
    if (const int freed = free_bus(sample); freed != I2C_OPEN_OK) return freed;
    if (bus_clocks > 0) {
        // Freed: the read-back from the bus at rest, and SDA free this time.
        if (const int check = check_sda_drive(PIN_SDA_OUT, sample); check != I2C_OPEN_OK) {
            return check;
        }
        if ((sample & PIN_SDA_IN) == 0) return I2C_OPEN_BUS_HELD;
    }
    if (const int check = check_sda_drive(0x00, sample); check != I2C_OPEN_OK) return check;
    // The bus left at rest (i2c_stop's call): an adapter lost here is not open either.
    return write_pins(kStop) ? I2C_OPEN_OK : I2C_OPEN_ADAPTER_LOST;
}

int open_with(void* library) {
    call_failed = false;
    bus_stuck = false;
    bus_clocks = 0;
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

bool adapter_bus_checks() {
    return bus_checks;
}

void adapter_bus_stuck_found() {
    bus_stuck = true;
}

bool adapter_write(const std::uint8_t* pins, FtWord count, FtWord& written) {
    // Room for a 64-bit word: some older library builds write one.
    alignas(8) FtWord reported[2] = {};
    const bool done = binding.write(binding.handle, const_cast<std::uint8_t*>(pins), count,
                                    reported) == FT_STATUS_OK;
    written = reported[0];
    // Success with fewer bytes than asked (the write timed out) left the pins short of the
    // sequence: a failed write, as a failed status is.
    const bool ok = done && written == count;
    call_failed = call_failed || !ok;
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

void i2c_open_select(int index, const char* serial) {
    selection = Selection{};
    selection.index = index;
    selection.by_serial = serial != nullptr;
    if (serial != nullptr) {
        std::size_t n = 0;
        for (; serial[n] != '\0' && n + 1 < sizeof selection.serial; ++n) {
            selection.serial[n] = serial[n];
        }
        selection.serial[n] = '\0';
    }
}

void i2c_bus_checks(int on) {
    bus_checks = on != 0;
}

int i2c_open_bus_clocks() {
    return bus_clocks;
}

int i2c_bus_stuck() {
    return bus_stuck ? 1 : 0;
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
