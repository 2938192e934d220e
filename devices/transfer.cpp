#include "transfer.h"

#include "i2c_bus.h"

bool transfer_send(int value) {
    i2c_write_byte(value);
    if (i2c_read_ack() == 0) return true;
    i2c_stop();
    return false;
}

int transfer_read(int ack) {
    const int value = i2c_read_byte();
    i2c_send_ack(ack);
    return value;
}

int transfer_read_last() {
    const int value = i2c_read_byte();
    i2c_read_bit();
    return value;
}
