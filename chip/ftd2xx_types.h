// The adapter library's five entry points, declared from their documented signatures.
//
// Shared by the bus layer (which calls them through pointers found by name), the simulated
// adapter, the adapter library over libftdi1 and the test stand-ins (which export them). No
// vendor header is used.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define FT_CALL __stdcall  // WINAPI: __stdcall on 32-bit Windows, no effect on 64-bit
#else
#define FT_CALL
#endif

// Marks a definition that a library exports under its plain C name, also when the library
// hides its other symbols: the entry points (FT_EXPORT FtStatus FT_CALL FT_Open(...) {...}).
#if defined(_WIN32)
#define FT_EXPORT extern "C" __declspec(dllexport)
#else
#define FT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Current builds use 32-bit status and words on every platform. Some older Linux builds
// declared them `unsigned long` (64-bit): callers that pass a bytes-written word give it
// 64 bits of storage so that such a library cannot write past it.
using FtStatus = std::uint32_t;
using FtWord = std::uint32_t;
using FtHandle = void*;

extern "C" {
using FtOpenFn = FtStatus(FT_CALL*)(int device_index, FtHandle* handle);
using FtSetBitModeFn = FtStatus(FT_CALL*)(FtHandle handle, std::uint8_t mask, std::uint8_t mode);
using FtWriteFn = FtStatus(FT_CALL*)(FtHandle handle, void* buffer, FtWord count,
                                     FtWord* bytes_written);
using FtSetBaudRateFn = FtStatus(FT_CALL*)(FtHandle handle, FtWord baud_rate);
using FtGetBitModeFn = FtStatus(FT_CALL*)(FtHandle handle, std::uint8_t* pins);
}

// Status codes the library returns (0 is success; the bus layer only tests for nonzero).
enum FtStatusCode : FtStatus {
    FT_STATUS_OK = 0,
    FT_STATUS_INVALID_HANDLE = 1,
    FT_STATUS_DEVICE_NOT_FOUND = 2,
    FT_STATUS_DEVICE_NOT_OPENED = 3,
    FT_STATUS_IO_ERROR = 4,
    FT_STATUS_INSUFFICIENT_RESOURCES = 5,
    FT_STATUS_INVALID_PARAMETER = 6,
    FT_STATUS_INVALID_BAUD_RATE = 7,
};

// Bit modes of the set-bit-mode call.
enum FtBitMode : std::uint8_t {
    FT_BITMODE_RESET = 0x00,
    FT_BITMODE_ASYNC_BITBANG = 0x01,
    FT_BITMODE_MPSSE = 0x02,
    FT_BITMODE_SYNC_BITBANG = 0x04,
    FT_BITMODE_MCU_HOST = 0x08,
    FT_BITMODE_FAST_OPTO = 0x10,
    FT_BITMODE_CBUS_BITBANG = 0x20,
    FT_BITMODE_SYNC_FIFO = 0x40,
};
