// I2C bus master driven by software through a USB interface chip in asynchronous bit-bang
// mode. Every primitive hands a prepared sequence of pin states to the adapter in one write
// call; a bit is read by raising SCL, sampling the pins once, and lowering SCL again.
//
// Call i2c_open once; call the other operations only after it returned 0.
#pragma once

// Pin byte: bit n is the level of the adapter's data-bus pin Dn, a set bit a high level.
constexpr int PIN_SCL = 0x01;      // D0 drives SCL
constexpr int PIN_SDA_OUT = 0x02;  // D1 drives SDA: 0 pulls it low, 1 releases it
constexpr int PIN_SDA_IN = 0x04;   // D2 senses SDA

// Binds the adapter library by name, opens the first adapter, sets its rate and bit-bang
// mode, checks that D1 reads back high then low, and leaves the bus at rest.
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
