// The simulator's settings as the tests see them.
#pragma once

#include <cstdlib>

// Clears every simulator setting the caller's shell may have, so a test sees only its own.
inline void clear_sim_settings() {
    for (const char* name :
         {"I2CSIM_DEVICES", "I2CSIM_ADAPTER", "I2CSIM_REALTIME", "I2CSIM_TRACE", "I2CSIM_LOG",
          "I2CSIM_FAULT", "I2CSIM_BITBANG_FACTOR", "I2CSIM_ROUNDTRIP_US", "I2CSIM_SYNC_SAMPLE",
          "I2CSIM_HOST_BUFFER", "I2CSIM_TALLY", "I2CSIM_ADAPTERS", "I2CSIM_DEVICES_0",
          "I2CSIM_DEVICES_1", "I2CSIM_DEVICES_2", "I2CSIM_TIMING", "I2CSIM_ROUNDTRIP_JITTER"}) {
        unsetenv(name);
    }
}
