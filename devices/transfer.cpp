#include "transfer.h"

#include "i2c_bus.h"

bool transfer_send(int value) {
    i2c_write_byte(value);
    if (i2c_read_ack() == 0) return true;
    i2c_stop();
    return false;
}

int transfer_read_then_ack() {
    const int value = i2c_read_byte();
    i2c_send_ack(0);
    return value;
}

int transfer_read_then_nack() {
    const int value = i2c_read_byte();
    i2c_send_ack(1);
    return value;
}

int transfer_read_then_release() {
    const int value = i2c_read_byte();
    i2c_read_bit();
    return value;
}

int transfer_result() {
    return i2c_adapter_lost() != 0 ? 1 : 0;
}
