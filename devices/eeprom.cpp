#include "eeprom.h"

#include <cstdint>
#include <cstring>

#include "eeprom_block.h"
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
    return 0xA0 + ((address >> mode.block_shift) & 0x0E);
}

// The word-address bytes, high first. False when one was not acknowledged (the stop has
// then been sent).
bool send_word_address(int word_bytes, int address) {
    for (int i = word_bytes - 1; i >= 0; --i) {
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

// A base the part can have: 0xA0 to 0xAE, aligned to the bus addresses it answers.
bool valid_base(const EepromPartData& part, int base) {
    return base >= EEPROM_FIRST_BASE && base <= EEPROM_LAST_BASE &&
           (base - EEPROM_FIRST_BASE) % (2 * part.bus_addresses()) == 0;
}

// The arguments every block operation checks: a part, data, a base the part can have, an
// address in the memory and a length of at least 1.
bool valid_block(const EepromPartData* part, int base, int address, const void* data, int length) {
    return part != nullptr && data != nullptr && valid_base(*part, base) && address >= 0 &&
           static_cast<std::uint32_t>(address) < part->size && length > 0;
}

// The bus write address of a memory address: the base with the address bits above the
// word-address bytes in the block bits.
int block_bus_address(const EepromPartData& part, int base, int address) {
    return base + 2 * (address >> (8 * part.address_bytes));
}

// Ends a failed block read: no partly read bytes are left.
int failed_read(unsigned char* data, int length) {
    std::memset(data, 0, static_cast<std::size_t>(length));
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
    if (!transfer_send(a) || !send_word_address(mode.word_bytes, address)) return 1;
    i2c_start();
    if (!transfer_send(a + 1)) return 1;
    *value = transfer_read_then_release();
    i2c_stop();
    return 0;
}

int eeprom_write_byte(int address, int value) {
    if (EepromAddressMode == 0) return 2;
    const AddressMode& mode = kModes[EepromAddressMode];
    address &= mode.mask;
    const int a = bus_address(mode, address);
    i2c_start();
    if (!transfer_send(a) || !send_word_address(mode.word_bytes, address) ||
        !transfer_send(value & 0xFF)) {
        return 1;
    }
    i2c_stop();
    return wait_for_write_cycle(a);
}

int eeprom_read_block(const EepromPartData* part, int base, int address, unsigned char* data,
                      int length) {
    if (!valid_block(part, base, address, data, length) ||
        static_cast<std::uint32_t>(length) > part->size - static_cast<std::uint32_t>(address)) {
        return 2;
    }
    const int a = block_bus_address(*part, base, address);
    i2c_start();
    if (!transfer_send(a) || !send_word_address(part->address_bytes, address)) {
        return failed_read(data, length);
    }
    i2c_start();
    if (!transfer_send(a + 1)) return failed_read(data, length);
    for (int i = 0; i + 1 < length; ++i) {
        data[i] = static_cast<unsigned char>(transfer_read_then_ack());
    }
    data[length - 1] = static_cast<unsigned char>(transfer_read_then_nack());
    i2c_stop();
    return transfer_result() == 0 ? 0 : failed_read(data, length);
}

int eeprom_write_page(const EepromPartData* part, int base, int address, const unsigned char* data,
                      int length) {
    if (!valid_block(part, base, address, data, length) ||
        static_cast<std::uint32_t>(length) >
            part->page_size - static_cast<std::uint32_t>(address) % part->page_size) {
        return 2;
    }
    const int a = block_bus_address(*part, base, address);
    i2c_start();
    if (!transfer_send(a) || !send_word_address(part->address_bytes, address)) return 1;
    for (int i = 0; i < length; ++i) {
        if (!transfer_send(data[i])) return 1;
    }
    i2c_stop();
    if (wait_for_write_cycle(a) != 0) return 1;
    return transfer_result();
}
