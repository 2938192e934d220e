// A stand-in adapter library: the five entry points, less the one named by OMIT_<name>. It
// counts the calls it receives, and its FT_Open finds no device. Built with STANDIN_WORKS it
// has all five and an adapter: the pins read back as last written, and nothing answers on
// the bus (a library without the fast path's entry points).
#include <cstdint>

#include "ftd2xx_types.h"

namespace {
int call_count = 0;
std::uint8_t pins = 0xFF;  // as last written
}  // namespace

FT_EXPORT int standin_calls() {
    return call_count;
}

#ifndef OMIT_FT_Open
FT_EXPORT FtStatus FT_Open(int, FtHandle* handle) {
    ++call_count;
#ifdef STANDIN_WORKS
    *handle = &call_count;
    return FT_STATUS_OK;
#else
    (void)handle;
    return FT_STATUS_DEVICE_NOT_FOUND;
#endif
}
#endif
#ifndef OMIT_FT_SetBitMode
FT_EXPORT FtStatus FT_SetBitMode(FtHandle, std::uint8_t, std::uint8_t) {
    ++call_count;
    return FT_STATUS_OK;
}
#endif
#ifndef OMIT_FT_Write
FT_EXPORT FtStatus FT_Write(FtHandle, void* buffer, FtWord count, FtWord* written) {
    ++call_count;
    if (count > 0) pins = static_cast<const std::uint8_t*>(buffer)[count - 1];
    *written = count;
    return FT_STATUS_OK;
}
#endif
#ifndef OMIT_FT_SetBaudRate
FT_EXPORT FtStatus FT_SetBaudRate(FtHandle, FtWord) {
    ++call_count;
    return FT_STATUS_OK;
}
#endif
#ifndef OMIT_FT_GetBitMode
FT_EXPORT FtStatus FT_GetBitMode(FtHandle, std::uint8_t* sample) {
    ++call_count;
    // SDA (D2) follows D1 on a bus where nothing else drives it.
    *sample = static_cast<std::uint8_t>(pins | ((pins & 0x02) != 0 ? 0x04 : 0x00));
    return FT_STATUS_OK;
}
#endif
