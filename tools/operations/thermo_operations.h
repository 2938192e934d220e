// The thermometer driver's operations (devices/thermo.h), on a DS1621 at 0x90 (selector 0)
// at power-up: continuous mode, configuration 0x80. driver_operations.h says what a row is.
#pragma once

#include "driver_operations.h"
#include "thermo.h"

inline constexpr DriverOperation kThermoOperations[] = {
    {.name = "thermo_read_config",
     .function = "thermo_read_config",
     .world = "ds1621@0x90",
     .run = [](OperationOutputs& o) { return thermo_read_config(0, &o[0]); },
     .sends = 3,
     .on_failure = OnFailure::Cleared,
     .outputs = 1},
    {.name = "thermo_write_config",
     .function = "thermo_write_config",
     .world = "ds1621@0x90",
     .run = [](OperationOutputs&) { return thermo_write_config(0, 0x01); },
     .sends = 3},
    // The power-up configuration 0x80 is not one-shot: a read, then a write.
    {.name = "thermo_set_one_shot",
     .function = "thermo_set_one_shot",
     .world = "ds1621@0x90",
     .run = [](OperationOutputs&) { return thermo_set_one_shot(0); },
     .sends = 6},
    {.name = "thermo_start_conversion",
     .function = "thermo_start_conversion",
     .world = "ds1621@0x90",
     .run = [](OperationOutputs&) { return thermo_start_conversion(0); },
     .sends = 2},
    {.name = "thermo_conversion_done",
     .function = "thermo_conversion_done",
     .world = "ds1621@0x90",
     .run = [](OperationOutputs& o) { return thermo_conversion_done(0, &o[0]); },
     .sends = 3,
     .on_failure = OnFailure::ReportsDone,
     .outputs = 1},
    {.name = "thermo_read_temperature",
     .function = "thermo_read_temperature",
     .world = "ds1621@0x90",
     .run = [](OperationOutputs& o) { return thermo_read_temperature(0, &o[0]); },
     .sends = 3,
     .on_failure = OnFailure::Untouched,
     .outputs = 1},
    // Three command-and-read chains: address, command, read address each.
    {.name = "thermo_read_temperature_fine",
     .function = "thermo_read_temperature_fine",
     .world = "ds1621@0x90",
     .run = [](OperationOutputs& o) { return thermo_read_temperature_fine(0, &o[0]); },
     .sends = 9,
     .on_failure = OnFailure::Untouched,
     .outputs = 1},
    // One-shot set (a read, then a write from the power-up 0x80), the start command, the
    // polls (a configuration read each, all three bytes acknowledged writes), the fine
    // reading.
    {.name = "thermo_measure",
     .function = "thermo_measure",
     .world = "ds1621@0x90",
     .run = [](OperationOutputs& o) { return thermo_measure(0, &o[0]); },
     .sends = 3 + 3 + 2 + 9,
     .sends_per_poll = 3,
     .on_failure = OnFailure::Untouched,
     .outputs = 1,
     .reports_lost_adapter = true,
     .fast_path = true},
};
