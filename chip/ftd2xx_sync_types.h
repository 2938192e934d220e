// The six entry points the fast path uses beside the five (ftd2xx_types.h), declared from
// their documented signatures: reading the samples of synchronous bit-bang mode back, and
// the settings that bound how long and how much a read or write may take.
//
// Every one returns the status (0 success), with the five's calling convention. The library's
// 32-bit words (DWORD, ULONG) are FtWord: 32 bits on Windows and in current Linux builds.
// Some older Linux builds declared them `unsigned long` (64-bit): a caller that passes a word
// for the library to fill (returned, queued) gives it 64 bits of storage, as the per-call
// path does for the bytes-written word. On 32-bit Windows the decorated names carry the
// argument bytes given beside each type.
#pragma once

#include <cstdint>

#include "ftd2xx_types.h"

extern "C" {
// Reads up to `count` bytes the chip sent back (in synchronous bit-bang mode, one pin sample
// per byte written). Waits for `count` bytes or the read timeout; on a timeout it returns
// success with *returned < count, so a short read is never data. [FT_Read@16]
using FtReadFn = FtStatus(FT_CALL*)(FtHandle handle, void* buffer, FtWord count, FtWord* returned);
// The bytes waiting in the host-side receive buffer. [FT_GetQueueStatus@8]
using FtGetQueueStatusFn = FtStatus(FT_CALL*)(FtHandle handle, FtWord* queued);
// How long the chip holds a packet that is not full before sending it: 2 to 255 ms
// (16 by default). [FT_SetLatencyTimer@8]
using FtSetLatencyTimerFn = FtStatus(FT_CALL*)(FtHandle handle, std::uint8_t ms);
// The longest a read or a write waits, in ms; a write that times out likewise returns
// success with fewer bytes written than asked. Sources differ on the defaults: always set
// them. [FT_SetTimeouts@12]
using FtSetTimeoutsFn = FtStatus(FT_CALL*)(FtHandle handle, FtWord read_ms, FtWord write_ms);
// Clears the host-side buffers named by `mask` (FtPurgeMask). [FT_Purge@8]
using FtPurgeFn = FtStatus(FT_CALL*)(FtHandle handle, FtWord mask);
// The USB transfer sizes, multiples of 64 up to 64 KiB (4 KiB by default): in_size is the
// host buffer samples wait in. [FT_SetUSBParameters@12]
using FtSetUsbParametersFn = FtStatus(FT_CALL*)(FtHandle handle, FtWord in_size, FtWord out_size);
}

// The purge call's mask bits.
enum FtPurgeMask : FtWord {
    FT_PURGE_RX = 1,  // the receive side: samples not yet read
    FT_PURGE_TX = 2,  // the transmit side: bytes written but not yet sent to the chip
};
