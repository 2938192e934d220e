#include "eeprom.h"

#include "eeprom_parts.h"
#include "i2c_bus.h"
#include "transfer.h"

namespace {

struct AddressMode {
    int mask;         // the address bits used
    int block_shift;  // brings address bits into bits 3..1 of the bus address
    int word_bytes;   // word-address bytes sent after the bus address
};

// Indexed by EepromAddressMode; mode 0 (no type) is never used to address anything.
constexpr AddressMode kModes[] = {{0, 0, 0}, {0x7FF, 7, 1}, {0x7FFFF, 15, 2}};

// The one process-wide state of the drivers: set only by eeprom_set_type.
int EepromAddressMode = 0;

int bus_address(const AddressMode& mode, int address) {
    return EEPROM_FIRST_BASE + ((address >> mode.block_shift) & 0x0E);
}

// The word-address bytes, high first. False when one was not acknowledged (the stop has
// then been sent).
bool send_word_address(const AddressMode& mode, int address) {
    for (int i = mode.word_bytes - 1; i >= 0; --i) {
        if (!transfer_send((address >> (8 * i)) & 0xFF)) return false;
    }
    return true;
}

// Acknowledge polling: the chip does not acknowledge its address until its write cycle is
// over. Each poll is a start and the address byte, repeated at once while not acknowledged,
// with no stop in between.
int wait_for_write_cycle(int bus_address) {
    for (int poll = 0; poll < EEPROM_POLL_LIMIT; ++poll) {
        i2c_start();
        i2c_write_byte(bus_address);
        if (i2c_read_ack() == 0) {
            i2c_stop();
            return 0;
        }
    }
    i2c_stop();
    return 1;
}

}  // namespace

void eeprom_set_type(int type) {
    EepromAddressMode = type == 1 || type == 2 ? 1 : type == 3 ? 2 : 0;
}

int eeprom_read_byte(int address, int* value) {
    if (EepromAddressMode == 0) return 2;
    *value = 0;
    const AddressMode& mode = kModes[EepromAddressMode];
    address &= mode.mask;
    const int a = bus_address(mode, address);
    i2c_start();
    if (!transfer_send(a) || !send_word_address(mode, address)) return 1;
    i2c_start();
    if (!transfer_send(a + 1)) return 1;
    *value = transfer_read_last();
    i2c_stop();
    return 0;
}

int eeprom_write_byte(int address, int value) {
    if (EepromAddressMode == 0) return 2;
    const AddressMode& mode = kModes[EepromAddressMode];
    address &= mode.mask;
    const int a = bus_address(mode, address);
    i2c_start();
    if (!transfer_send(a) || !send_word_address(mode, address) || !transfer_send(value & 0xFF)) {
        return 1;
    }
    i2c_stop();
    return wait_for_write_cycle(a);
}
