// A stand-in adapter library: the five entry points, less the one named by OMIT_<name>. It
// counts the calls it receives, and its FT_Open finds no device.
#include <cstdint>

#include "ftd2xx_types.h"

namespace {
int call_count = 0;
}

FT_EXPORT int standin_calls() {
    return call_count;
}

#ifndef OMIT_FT_Open
FT_EXPORT FtStatus FT_Open(int, FtHandle*) {
    ++call_count;
    return FT_STATUS_DEVICE_NOT_FOUND;
}
#endif
#ifndef OMIT_FT_SetBitMode
FT_EXPORT FtStatus FT_SetBitMode(FtHandle, std::uint8_t, std::uint8_t) {
    ++call_count;
    return FT_STATUS_OK;
}
#endif
#ifndef OMIT_FT_Write
FT_EXPORT FtStatus FT_Write(FtHandle, void*, FtWord, FtWord*) {
    ++call_count;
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
FT_EXPORT FtStatus FT_GetBitMode(FtHandle, std::uint8_t*) {
    ++call_count;
    return FT_STATUS_OK;
}
#endif
