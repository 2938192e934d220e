// The EEPROM driver's operations (devices/eeprom.h, devices/eeprom_block.h): the byte
// operations in each address mode and with none set, on a 24c02 at 0xA0 (one word-address
// byte) and a 24c64 at 0xA4 (two, reached at memory address 0x2xxxx in mode 2); the block
// operations on the same chips. driver_operations.h says what a row is.
#pragma once

#include "driver_operations.h"
#include "eeprom.h"
#include "eeprom_block.h"

// Four bytes of a block read as the four outputs.
inline int eeprom_operations_read_block(const char* part, int base, int address,
                                        OperationOutputs& o) {
    unsigned char data[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    const int status = eeprom_read_block(eeprom_find_part(part), base, address, data, 4);
    for (int i = 0; i < 4; ++i) o[static_cast<std::size_t>(i)] = data[i];
    return status;
}

inline int eeprom_operations_write_page(const char* part, int base, int address) {
    const unsigned char data[4] = {0x5A, 0xA5, 0x0F, 0xF0};
    return eeprom_write_page(eeprom_find_part(part), base, address, data, 4);
}

inline constexpr DriverOperation kEepromOperations[] = {
    {.name = "eeprom_read_byte/1",
     .function = "eeprom_read_byte",
     .world = "24c02@0xA0",
     .run = [](OperationOutputs& o) { return eeprom_read_byte(0x012, &o[0]); },
     .eeprom_type = 1,
     .sends = 3,
     .on_failure = OnFailure::Cleared,
     .outputs = 1},
    {.name = "eeprom_write_byte/1",
     .function = "eeprom_write_byte",
     .world = "24c02@0xA0",
     .run = [](OperationOutputs&) { return eeprom_write_byte(0x012, 0x5A); },
     .eeprom_type = 1,
     .sends = 3,
     .polls = 1},
    {.name = "eeprom_read_byte/3",
     .function = "eeprom_read_byte",
     .world = "24c64@0xA4",
     .run = [](OperationOutputs& o) { return eeprom_read_byte(0x20123, &o[0]); },
     .eeprom_type = 3,
     .sends = 4,
     .on_failure = OnFailure::Cleared,
     .outputs = 1},
    {.name = "eeprom_write_byte/3",
     .function = "eeprom_write_byte",
     .world = "24c64@0xA4",
     .run = [](OperationOutputs&) { return eeprom_write_byte(0x20123, 0x5A); },
     .eeprom_type = 3,
     .sends = 4,
     .polls = 1},
    // No type: nothing is sent, status 2 (bad arguments).
    {.name = "eeprom_read_byte/none",
     .function = "eeprom_read_byte",
     .world = "24c02@0xA0",
     .run = [](OperationOutputs& o) { return eeprom_read_byte(0x012, &o[0]); },
     .on_failure = OnFailure::Untouched,
     .outputs = 1,
     .clean_status = 2},
    {.name = "eeprom_write_byte/none",
     .function = "eeprom_write_byte",
     .world = "24c02@0xA0",
     .run = [](OperationOutputs&) { return eeprom_write_byte(0x012, 0x5A); },
     .clean_status = 2},
    {.name = "eeprom_read_block/1",
     .function = "eeprom_read_block",
     .world = "24c02@0xA0",
     .run =
         [](OperationOutputs& o) { return eeprom_operations_read_block("24c02", 0xA0, 0x012, o); },
     .sends = 3,
     .on_failure = OnFailure::Cleared,
     .outputs = 4,
     .reports_lost_adapter = true,
     .fast_path = true},
    {.name = "eeprom_read_block/2",
     .function = "eeprom_read_block",
     .world = "24c64@0xA4",
     .run =
         [](OperationOutputs& o) { return eeprom_operations_read_block("24c64", 0xA4, 0x0123, o); },
     .sends = 4,
     .on_failure = OnFailure::Cleared,
     .outputs = 4,
     .reports_lost_adapter = true,
     .fast_path = true},
    // Address, word address, four data bytes; then the acknowledge polls.
    {.name = "eeprom_write_page/1",
     .function = "eeprom_write_page",
     .world = "24c02@0xA0",
     .run = [](OperationOutputs&) { return eeprom_operations_write_page("24c02", 0xA0, 0x012); },
     .sends = 6,
     .polls = 1,
     .reports_lost_adapter = true,
     .fast_path = true},
    {.name = "eeprom_write_page/2",
     .function = "eeprom_write_page",
     .world = "24c64@0xA4",
     .run = [](OperationOutputs&) { return eeprom_operations_write_page("24c64", 0xA4, 0x0123); },
     .sends = 7,
     .polls = 1,
     .reports_lost_adapter = true,
     .fast_path = true},
};
