// The steps every driver builds its transactions from.
#pragma once

// Acknowledged write: sends the low 8 bits of value and clocks the acknowledge slot. On a
// not-acknowledge it ends the transaction with a stop. Returns true when acknowledged, so a
// driver reads `if (!transfer_send(b)) return 1;`.
bool transfer_send(int value);

// The bytes a device sends: each one read, then its ninth clock. Use transfer_read_then_ack
// for every byte but the last of a read, and transfer_read_then_nack for the last. The
// waveform of the two endings of a read, transfer_read_then_nack and
// transfer_read_then_release, is the same: SDA high through the ninth clock, which the device
// takes as a not-acknowledge (the end of the read).

// Reads one byte and acknowledges it (SDA pulled low through the ninth clock): the device
// sends another byte.
int transfer_read_then_ack();

// Reads one byte and sends a not-acknowledge (i2c_send_ack(1)): the ninth clock in one write
// call.
int transfer_read_then_nack();

// Reads one byte and releases SDA for the ninth clock, clocked as a bit read (i2c_read_bit,
// its sample ignored): three library calls where transfer_read_then_nack takes one. Kept for
// the operations whose library calls are fixed (the byte reads of the EEPROM, the thermometer
// and the expander).
int transfer_read_then_release();

// The status of an operation whose every acknowledge slot was acknowledged: 0, or 1 when the
// adapter has been lost (i2c_adapter_lost). The bytes a device sends have no acknowledge slot
// the master reads: without this, a failed sample among them, read as a 1 bit, would pass for
// good data. The date and time, block and measurement operations end with it; the older
// operations leave the report to the next acknowledge slot (i2c_read_ack).
int transfer_result();
