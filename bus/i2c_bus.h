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

// Binds the adapter library by name, opens the first adapter, sets its rate and bit-bang
// mode, checks that D1 reads back high then low, and leaves the bus at rest.
// Returns 0 on success, 1 when any step failed.
int i2c_open();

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
