// I2C bus master driven by software through a USB interface chip in asynchronous bit-bang
// mode. Every primitive hands a prepared sequence of pin states to the adapter in one write
// call; a bit is read by raising SCL, sampling the pins once, and lowering SCL again.
//
// Call i2c_open once; call the other operations only after it returned 0.
#pragma once

// Pin byte: bit n is the level of the adapter's data-bus pin Dn, a set bit a high level.
// The wiring is the chip's (chip/adapter_chip.h); the bus layer checks that these agree.
constexpr int PIN_SCL = 0x01;      // D0 drives SCL
constexpr int PIN_SDA_OUT = 0x02;  // D1 drives SDA: 0 pulls it low, 1 releases it
constexpr int PIN_SDA_IN = 0x04;   // D2 senses SDA

// The rate i2c_open sets. A pin state lasts one bit-bang period at this rate.
constexpr int I2C_BAUD_RATE = 57600;

// Binds the adapter library by name, opens the adapter i2c_open_select chose (the first by
// default), sets its rate and bit-bang mode, checks that D1 reads back high then low, and
// leaves the bus at rest.
// Returns 0 on success, 1 when any step failed (i2c_open_failure says which).
int i2c_open();

// Binds the adapter library in the file at `path` (a path, never searched for by name: a
// bare file name is taken in the current folder), then does what i2c_open does. Returns 0 on
// success, 1 when any step failed (a null path: no library).
int i2c_open_library(const char* path);

// Which step of the last i2c_open or i2c_open_library failed (I2C_OPEN_OK after a success,
// and before the first).
int i2c_open_failure();
constexpr int I2C_OPEN_OK = 0;
constexpr int I2C_OPEN_NO_LIBRARY = 1;     // the library was not found or cannot be loaded
constexpr int I2C_OPEN_BAD_LIBRARY = 2;    // loaded, but one of the five entry points is missing
constexpr int I2C_OPEN_NO_ADAPTER = 3;     // the open call failed: no adapter (or not free)
constexpr int I2C_OPEN_SETUP_REFUSED = 4;  // the rate or the bit-bang mode was refused
constexpr int I2C_OPEN_SDA_CHECK = 5;      // D1 did not read back high then low: the wiring
constexpr int I2C_OPEN_ADAPTER_LOST = 6;   // a pin write or sample of the open itself failed
constexpr int I2C_OPEN_BUS_HELD = 7;       // SDA still read low after nine clocks (i2c_bus_checks)
constexpr int I2C_OPEN_NO_OPEN_BY_SERIAL = 8;  // a serial number was asked for, and the library
                                               // lacks FT_OpenEx
constexpr int I2C_OPEN_ADAPTER_BUSY = 9;  // the adapter is there and could not be opened: another
                                          // program holds it (or access is denied)

// Which adapter the next opens take: the index-th, from 0, as the library's FT_Open counts
// them (the default, 0), or, when `serial` is not null, the one with that serial number,
// through the library's open-by-serial-number entry point (FT_OpenEx), which is looked up
// only then: a library without it still opens adapters by index. The serial number is
// copied (up to 63 characters).
void i2c_open_select(int index, const char* serial);

// The checks of the bus that cost library calls, on (1) or off (0, the default, so that the
// clock test and the drivers' operations keep their calls):
// - the open frees a bus whose SDA reads low (a device left in the middle of a byte it
//   sends): SCL clocked with SDA released, each clock followed by a pin sample, up to nine
//   times until SDA reads high, then a STOP and the read-back check again. The open's
//   first sample shows SDA anyway: a free bus costs no call. Still low after nine clocks:
//   I2C_OPEN_BUS_HELD.
// - after each program run on the per-call path, one pin sample: SDA must read high after
//   its STOP (i2c_bus_stuck). The fast path checks after every STOP from its samples, at no
//   cost, whatever this says.
void i2c_bus_checks(int on);

// The clocks the last open took to free the bus: 0 when SDA read high at once.
int i2c_open_bus_clocks();

// 1 once SDA has read low after a STOP since the last open began (a device holds the bus:
// every bit would read 0 and every acknowledge slot as acknowledged), else 0. The program
// that found it returned 1. Makes no library call.
int i2c_bus_stuck();

// One adapter as the library's device list gives it.
struct I2cAdapterInfo {
    int in_use;            // 1: another program holds it (its serial number may be empty)
    char serial[16];       // NUL-terminated
    char description[64];  // NUL-terminated
};
// The most adapters i2c_list_adapters takes.
constexpr int I2C_LIST_MAX = 32;

// Lists the adapters attached through the library in the file at `path` (null: the library
// found by name, as i2c_open finds it) and its device-list entry points (FT_CreateDeviceInfoList,
// FT_GetDeviceInfoList), looked up only here. Fills up to `max` entries of `list` in the
// library's order (the order FT_Open counts) and returns how many adapters there are, or
// one of the failures below. Opens no adapter.
int i2c_list_adapters(const char* path, I2cAdapterInfo* list, int max);
constexpr int I2C_LIST_NO_LIBRARY = -1;      // the library was not found or cannot be loaded
constexpr int I2C_LIST_NO_ENTRY_POINT = -2;  // it lacks one (i2c_list_missing names it)
constexpr int I2C_LIST_FAILED = -3;          // a call of the list failed
constexpr int I2C_LIST_TOO_MANY = -4;        // more than I2C_LIST_MAX adapters
// The entry point the last i2c_list_adapters found missing, or "".
const char* i2c_list_missing();

// 1 once a library call (a pin write or a pin sample) has failed since the last open began,
// else 0. A driver operation that returned 1 was then let down by the adapter, not (or not
// only) by a device's not-acknowledge. Makes no library call.
int i2c_adapter_lost();

void i2c_start();
void i2c_stop();
// Clocks one acknowledge slot: bit 0 of ack clear for acknowledge, set for not-acknowledge.
void i2c_send_ack(int ack);
// Sends the low 8 bits of value, bit 7 first; the acknowledge slot is the caller's.
void i2c_write_byte(int value);
// Clocks one bit with SDA released; 1 if SDA was sampled high, 0 if low.
int i2c_read_bit();
// Clocks the acknowledge slot of a byte the master sent, like i2c_read_bit: 0 acknowledged,
// 1 not. It also reads 1 when any pin sample has failed since the last acknowledge slot, so
// that a sample lost while reading a byte, which has no status of its own, fails the
// operation at its next acknowledge slot instead of passing off a wrong byte as good.
int i2c_read_ack();
// Reads eight bits, bit 7 first; the acknowledge slot is the caller's. Returns 0 to 255.
int i2c_read_byte();
// Writes the low 8 bits of value as one raw pin byte.
void i2c_write_pins(int value);
// Samples the SDA sense pin without clocking: 1 high, 0 low.
int i2c_read_sda();
