// The steps every driver builds its transactions from.
#pragma once

// Acknowledged write: sends the low 8 bits of value and clocks the acknowledge slot. On a
// not-acknowledge it ends the transaction with a stop. Returns true when acknowledged, so a
// driver reads `if (!transfer_send(b)) return 1;`.
bool transfer_send(int value);

// Reads one byte and answers it: ack 0 acknowledges (more bytes follow), 1 does not.
int transfer_read(int ack);

// Reads one byte and clocks the ninth bit with i2c_read_bit, its sample ignored: SDA stays
// released, which the device takes as a not-acknowledge (the end of a single-byte read).
int transfer_read_last();
