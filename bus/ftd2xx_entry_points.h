// Declarations of the entry points, the five and the six of the fast path, for code that
// calls an adapter library directly (its own tests) rather than through the bus layer's
// binding by name.
#pragma once

#include "ftd2xx_sync_types.h"
#include "ftd2xx_types.h"

extern "C" {
FtStatus FT_CALL FT_Open(int device_index, FtHandle* handle);
FtStatus FT_CALL FT_SetBaudRate(FtHandle handle, FtWord baud_rate);
FtStatus FT_CALL FT_SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode);
FtStatus FT_CALL FT_Write(FtHandle handle, void* buffer, FtWord count, FtWord* bytes_written);
FtStatus FT_CALL FT_GetBitMode(FtHandle handle, std::uint8_t* pins);
FtStatus FT_CALL FT_Read(FtHandle handle, void* buffer, FtWord count, FtWord* returned);
FtStatus FT_CALL FT_GetQueueStatus(FtHandle handle, FtWord* queued);
FtStatus FT_CALL FT_SetLatencyTimer(FtHandle handle, std::uint8_t ms);
FtStatus FT_CALL FT_SetTimeouts(FtHandle handle, FtWord read_ms, FtWord write_ms);
FtStatus FT_CALL FT_Purge(FtHandle handle, FtWord mask);
FtStatus FT_CALL FT_SetUSBParameters(FtHandle handle, FtWord in_size, FtWord out_size);
}
