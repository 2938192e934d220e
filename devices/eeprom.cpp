#include "eeprom.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "device_families.h"
#include "eeprom_block.h"
#include "eeprom_parts.h"
#include "i2c_bus.h"
#include "i2c_program.h"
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
    return family_write_address(EEPROM_FAMILY, (address >> mode.block_shift) >> 1);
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
            return DEVICE_OK;
        }
    }
    i2c_stop();
    return DEVICE_FAILED;
}

// A base the part can have: a write address (even) whose 7-bit address the part allows.
bool valid_base(const EepromPartData& part, int base) {
    return (base & 1) == 0 && eeprom_base_allowed(part, base >> 1);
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

// The bytes a block operation starts with: the bus write address (with the block bits),
// then the word-address bytes, high byte first.
struct BlockHead {
    std::array<std::uint8_t, 3> bytes{};
    std::size_t count;

    BlockHead(const EepromPartData& part, int base, int address)
        : count(1 + static_cast<std::size_t>(part.address_bytes)) {
        bytes[0] = static_cast<std::uint8_t>(block_bus_address(part, base, address));
        for (int i = 0; i < part.address_bytes; ++i) {
            bytes[count - 1 - static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(address >> (8 * i));
        }
    }
    std::span<const std::uint8_t> span() const { return std::span(bytes).first(count); }
};

// Ends a failed block read: no partly read bytes are left.
int failed_read(unsigned char* data, int length) {
    std::memset(data, 0, static_cast<std::size_t>(length));
    return DEVICE_FAILED;
}

}  // namespace

void eeprom_set_type(int type) {
    EepromAddressMode = type == 1 || type == 2 ? 1 : type == 3 ? 2 : 0;
}

int eeprom_read_byte(int address, int* value) {
    if (EepromAddressMode == 0) return DEVICE_BAD_ARGUMENTS;
    *value = 0;
    const AddressMode& mode = kModes[EepromAddressMode];
    address &= mode.mask;
    const int a = bus_address(mode, address);
    i2c_start();
    if (!transfer_send(a) || !send_word_address(mode.word_bytes, address)) return DEVICE_FAILED;
    i2c_start();
    if (!transfer_send(a + 1)) return DEVICE_FAILED;
    *value = transfer_read_then_release();
    i2c_stop();
    return DEVICE_OK;
}

int eeprom_write_byte(int address, int value) {
    if (EepromAddressMode == 0) return DEVICE_BAD_ARGUMENTS;
    const AddressMode& mode = kModes[EepromAddressMode];
    address &= mode.mask;
    const int a = bus_address(mode, address);
    i2c_start();
    if (!transfer_send(a) || !send_word_address(mode.word_bytes, address) ||
        !transfer_send(value & 0xFF)) {
        return DEVICE_FAILED;
    }
    i2c_stop();
    return wait_for_write_cycle(a);
}

int eeprom_read_block(const EepromPartData* part, int base, int address, unsigned char* data,
                      int length) {
    if (!valid_block(part, base, address, data, length) ||
        static_cast<std::uint32_t>(length) > part->size - static_cast<std::uint32_t>(address)) {
        return DEVICE_BAD_ARGUMENTS;
    }
    BlockHead head(*part, base, address);
    const std::uint8_t read_address = head.bytes[0] + 1;
    const std::array steps = {pin_start(),
                              pin_write(head.span()),
                              pin_start(),
                              pin_write(std::span(&read_address, 1)),
                              pin_read(std::span(data, static_cast<std::size_t>(length))),
                              pin_stop()};
    PinResult result;
    return i2c_program_run(steps, result) == 0 ? 0 : failed_read(data, length);
}

int eeprom_write_page(const EepromPartData* part, int base, int address, const unsigned char* data,
                      int length) {
    if (!valid_block(part, base, address, data, length) ||
        static_cast<std::uint32_t>(length) >
            part->page_size - static_cast<std::uint32_t>(address) % part->page_size) {
        return DEVICE_BAD_ARGUMENTS;
    }
    BlockHead head(*part, base, address);
    const std::span address_byte = head.span().first(1);
    // The per-call path polls until the chip answers, as eeprom_write_byte does. The fast
    // path cannot stop at the first answer, so its first program polls for about the
    // part's longest write cycle, and more programs poll on while the chip does not answer,
    // up to the same number of polls in all.
    constexpr auto kLimit = static_cast<std::uint32_t>(EEPROM_POLL_LIMIT);
    const bool fast = i2c_program_fast() != 0;
    std::uint32_t polls =
        fast ? std::min(kLimit, i2c_program_polls_lasting(part->write_cycle_us)) : kLimit;
    const std::array steps = {pin_start(),
                              pin_write(head.span()),
                              pin_write(std::span(data, static_cast<std::size_t>(length))),
                              pin_stop(),
                              pin_start(),
                              pin_poll(address_byte, polls),
                              pin_stop()};
    constexpr std::size_t kPollStep = 5;
    // A refused byte or a lost adapter fails it; refused polls do not.
    PinResult result;
    if (i2c_program_run(steps, result) != 0) return DEVICE_FAILED;
    bool answered = result.acked[kPollStep] != 0;
    for (std::uint32_t sent = polls; !answered; sent += polls) {
        if (sent >= kLimit) return DEVICE_FAILED;
        polls = std::min(polls, kLimit - sent);
        const std::array more = {pin_start(), pin_poll(address_byte, polls), pin_stop()};
        if (i2c_program_run(more, result) != 0) return DEVICE_FAILED;
        answered = result.acked[1] != 0;
    }
    return DEVICE_OK;
}
