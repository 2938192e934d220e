// The expander driver's operations (devices/expander.h), on a PCF8574 at 0x40 (selector 0).
// driver_operations.h says what a row is.
#pragma once

#include "driver_operations.h"
#include "expander.h"

inline constexpr DriverOperation kExpanderOperations[] = {
    {.name = "expander_write",
     .function = "expander_write",
     .world = "pcf8574@0x40",
     .run = [](OperationOutputs&) { return expander_write(0, 0xA5); },
     .sends = 2},
    {.name = "expander_read",
     .function = "expander_read",
     .world = "pcf8574@0x40",
     .run = [](OperationOutputs& o) { return expander_read(0, &o[0]); },
     .sends = 1,
     .on_failure = OnFailure::Cleared,
     .outputs = 1},
    {.name = "expander_fast_write",
     .function = "expander_fast_write",
     .world = "pcf8574@0x40",
     .run = [](OperationOutputs&) { return expander_fast_write(0, 0xA5); },
     .sends = 2,
     .reports_lost_adapter = true,
     .fast_path = true},
    {.name = "expander_fast_read",
     .function = "expander_fast_read",
     .world = "pcf8574@0x40",
     .run = [](OperationOutputs& o) { return expander_fast_read(0, &o[0]); },
     .sends = 1,
     .on_failure = OnFailure::Cleared,
     .outputs = 1,
     .reports_lost_adapter = true,
     .fast_path = true},
};
