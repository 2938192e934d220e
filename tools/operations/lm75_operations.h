// The LM75 kind's driver (devices/lm75.h), its statuses folded to 0 (REG_OK) or 1, on an
// LM75A at 0x49 (write address 0x92) and a TMP75 at 0x4A (0x94). Each register access is one
// transaction: a read acknowledges the address, the pointer and the read address; a write the
// address, the pointer and its data bytes. driver_operations.h says what a row is.
#pragma once

#include "driver_operations.h"
#include "lm75.h"

inline constexpr DriverOperation kLm75Operations[] = {
    {.name = "lm75_read_temperature",
     .function = "lm75_read_temperature",
     .world = "lm75a@0x92",
     .run =
         [](OperationOutputs& o) {
             return lm75_read_temperature(LM75_PART_LM75A, 0x49, &o[0]) == REG_OK ? 0 : 1;
         },
     .sends = 3,
     .on_failure = OnFailure::Untouched,
     .outputs = 1,
     .reports_lost_adapter = true,
     .fast_path = true},
    {.name = "lm75_read_config",
     .function = "lm75_read_config",
     .world = "lm75a@0x92",
     .run = [](OperationOutputs& o) { return lm75_read_config(0x49, &o[0]) == REG_OK ? 0 : 1; },
     .sends = 3,
     .on_failure = OnFailure::Untouched,
     .outputs = 1,
     .reports_lost_adapter = true,
     .fast_path = true},
    {.name = "lm75_write_config",
     .function = "lm75_write_config",
     .world = "lm75a@0x92",
     .run = [](OperationOutputs&) { return lm75_write_config(0x49, 0x18) == REG_OK ? 0 : 1; },
     .sends = 3,
     .reports_lost_adapter = true,
     .fast_path = true},
    // T_OS, then T_HYST: two reads; neither output is set unless both came.
    {.name = "lm75_read_limits",
     .function = "lm75_read_limits",
     .world = "lm75a@0x92",
     .run =
         [](OperationOutputs& o) {
             return lm75_read_limits(LM75_PART_LM75A, 0x49, &o[0], &o[1]) == REG_OK ? 0 : 1;
         },
     .sends = 6,
     .on_failure = OnFailure::Untouched,
     .outputs = 2,
     .reports_lost_adapter = true,
     .fast_path = true},
    // T_OS, then T_HYST: two writes of two data bytes each.
    {.name = "lm75_write_limits",
     .function = "lm75_write_limits",
     .world = "lm75a@0x92",
     .run =
         [](OperationOutputs&) {
             return lm75_write_limits(LM75_PART_LM75A, 0x49, 60 * 256, 55 * 256) == REG_OK ? 0 : 1;
         },
     .sends = 8,
     .reports_lost_adapter = true,
     .fast_path = true},
    // From power-up (converting): the configuration read, then written with SD set.
    {.name = "lm75_shutdown",
     .function = "lm75_shutdown",
     .world = "lm75a@0x92",
     .run = [](OperationOutputs&) { return lm75_shutdown(0x49, 1) == REG_OK ? 0 : 1; },
     .sends = 6,
     .reports_lost_adapter = true,
     .fast_path = true},
    // The configuration read, then written with SD and OS set.
    {.name = "lm75_start_one_shot",
     .function = "lm75_start_one_shot",
     .world = "tmp75@0x94",
     .run =
         [](OperationOutputs&) {
             return lm75_start_one_shot(LM75_PART_TMP75, 0x4A) == REG_OK ? 0 : 1;
         },
     .sends = 6,
     .reports_lost_adapter = true,
     .fast_path = true},
};
