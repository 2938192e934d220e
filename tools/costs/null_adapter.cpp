// A do-nothing adapter library (libftd2xx.so in build/tools/costs/null), for counting the
// instructions the bus layer and the drivers spend per library call: every entry point
// succeeds at once. A sample returns the last pin byte written, so that the open's D1
// read-back passes and every acknowledge slot reads acknowledged (SDA sense low).
#include <cstdint>

#include "ftd2xx_types.h"

namespace {
std::uint8_t last_written = 0;
long call_count = 0;
int handle_target = 0;
}  // namespace

// Library calls received since load; the probe reads it by name.
FT_EXPORT long null_adapter_calls() {
    return call_count;
}

FT_EXPORT FtStatus FT_Open(int, FtHandle* handle) {
    ++call_count;
    *handle = &handle_target;
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_SetBaudRate(FtHandle, FtWord) {
    ++call_count;
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_SetBitMode(FtHandle, std::uint8_t, std::uint8_t) {
    ++call_count;
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_Write(FtHandle, void* buffer, FtWord count, FtWord* written) {
    ++call_count;
    if (count > 0) last_written = static_cast<const std::uint8_t*>(buffer)[count - 1];
    *written = count;
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_GetBitMode(FtHandle, std::uint8_t* pins) {
    ++call_count;
    *pins = last_written;
    return FT_STATUS_OK;
}
