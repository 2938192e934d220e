// Declarations of the five entry points, for code that calls an adapter library directly
// (its own tests) rather than through the bus layer's binding by name.
#pragma once

#include "ftd2xx_types.h"

extern "C" {
FtStatus FT_CALL FT_Open(int device_index, FtHandle* handle);
FtStatus FT_CALL FT_SetBaudRate(FtHandle handle, FtWord baud_rate);
FtStatus FT_CALL FT_SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode);
FtStatus FT_CALL FT_Write(FtHandle handle, void* buffer, FtWord count, FtWord* bytes_written);
FtStatus FT_CALL FT_GetBitMode(FtHandle handle, std::uint8_t* pins);
}
