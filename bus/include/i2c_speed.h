// The bus speed: the timing of the I2C bus's standard mode (100 kHz) or fast mode (400 kHz),
// kept on the wires whatever the adapter chip's pin rate.
//
// One pin state lasts one bit-bang period, 1 / (baud rate x pin updates per baud unit), and the
// chip's updates per baud unit are not known in advance (4 to 16 are reported). The bus layer's
// pin sequences (pin_states.h, pin_program.h) hold every phase of the bus for at least one pin
// state: SCL high and a START's hold for one, SCL low for two, a repeated START's and a STOP's
// set-up for one, the bus free for four. So the timing holds when one pin state lasts at least:
// - standard mode: 4.7 µs (tSU;STA and tLOW/2 = 2.35; tHIGH, tHD;STA and tSU;STO need 4.0,
//   tBUF 4.7/4, tSU;DAT 0.25);
// - fast mode: 0.65 µs (tLOW/2; tHIGH, tHD;STA, tSU;STA and tSU;STO need 0.6, tBUF 1.3/4,
//   tSU;DAT 0.1).
// i2c_set_bus_speed chooses the rate that makes one pin state at least that long, for the pin
// rate it measured on the fast path (fast_path.h), or, when it could not measure, for the
// fastest of the range (16 updates per baud unit), so that a slower chip only runs slower. The
// chip's rate generator reaches every such rate (3 MHz divided by 1 to 16384), so each phase
// stays one pin state long.
//
// The clock test and the per-call primitives keep their own rate (I2C_BAUD_RATE) unless this is
// called.
#pragma once

// The speeds accepted, in kHz.
constexpr int I2C_SPEED_STANDARD = 100;
constexpr int I2C_SPEED_FAST = 400;

// The shortest pin state each speed needs, in ns.
constexpr int I2C_STANDARD_STATE_NS = 4700;
constexpr int I2C_FAST_STATE_NS = 650;

// Asks the next opens (i2c_open, i2c_open_library) to set the rate for `khz` at the fastest pin
// rate of the range, in place of I2C_BAUD_RATE, so that the open's own pin states (its STOP)
// keep that timing too; 0 (the default) leaves the open as it is. Returns 0; 2 for another
// speed (the request unchanged).
int i2c_request_bus_speed(int khz);

// Whether i2c_set_bus_speed measures the pin rate (1, the default) or takes the fastest of the
// range without measuring (0). The measurement costs 7 library calls: more than a command of a
// few transactions can gain from a faster rate on a slower chip, so such a command skips it.
// Returns the previous setting.
int i2c_bus_measure_pin_rate(int measure);

// Sets the bus to `khz` (I2C_SPEED_STANDARD or I2C_SPEED_FAST), after i2c_open: measures the
// pin rate first when programs may take the fast path, measuring is on
// (i2c_bus_measure_pin_rate) and it has not been measured since the open, then sets the rate.
// Returns 0; 1 when the adapter refused the rate or was lost; 2 for another speed (nothing done).
int i2c_set_bus_speed(int khz);

// What the last i2c_set_bus_speed chose (0 before it, or after a new open): the speed in kHz,
// the rate set, the pin updates per baud unit it was chosen for, and 1 when that figure was
// measured (0: the fastest of the range assumed).
int i2c_bus_speed();
int i2c_bus_baud_rate();
int i2c_bus_updates_per_baud();
int i2c_bus_updates_measured();

// Lets at least `us` microseconds pass with the bus at rest, in one program on the fast path
// after i2c_set_bus_speed: the adapter at its slowest rate for it (a pin state then lasts
// 0.34 ms at 16 pin updates per baud unit, so that a wait of most of a second is one chunk,
// two library calls), then back at the speed's rate: four calls in all. Returns 0; 1 when a
// call failed (the adapter lost); 2 when no bus speed is set, the pin rate was not measured or
// programs take the per-call path (nothing done: the caller waits its own way). Unmeasured,
// the wait could only be sized for the fastest chip of the range, and would last four times
// as long on the slowest: past the reads' time-out.
int i2c_bus_wait_us(unsigned us);

// The rate that makes one pin state last at least `state_ns` at `updates` pin updates per baud
// unit: the chip's generator (3 MHz) divided by the smallest whole divisor that does. 0 when no
// rate of the chip does.
int i2c_baud_rate_for(int state_ns, int updates);
