// The register helpers (devices/registers.h), their statuses folded to 0 (REG_OK) or 1, on a
// register chip at 0x30 (write address 0x60): a byte read (address and register, then the
// read address) and a byte written. driver_operations.h says what a row is.
#pragma once

#include "driver_operations.h"
#include "registers.h"

inline constexpr DriverOperation kRegistersOperations[] = {
    {.name = "registers_reg_read",
     .function = "reg_read",
     .world = "regs@0x60",
     .run =
         [](OperationOutputs& o) {
             const RegChip chip{0x30, 1, 0};
             unsigned char value = 0x5A;
             const int status = reg_read(&chip, 0x12, &value, 1, nullptr);
             if (status == REG_OK) o[0] = value;
             return status == REG_OK ? 0 : 1;
         },
     .sends = 3,
     .on_failure = OnFailure::Untouched,
     .outputs = 1,
     .reports_lost_adapter = true,
     .fast_path = true},
    {.name = "registers_reg_write",
     .function = "reg_write",
     .world = "regs@0x60",
     .run =
         [](OperationOutputs&) {
             const RegChip chip{0x30, 1, 0};
             const unsigned char value = 0xA5;
             return reg_write(&chip, 0x12, &value, 1, nullptr) == REG_OK ? 0 : 1;
         },
     .sends = 3,
     .reports_lost_adapter = true,
     .fast_path = true},
};
