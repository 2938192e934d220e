// The three entry points that choose one of several adapters, declared from their documented
// signatures: the library's list of the adapters attached, and the open by serial number.
// Status and calling convention as for the five (ftd2xx_types.h); on 32-bit Windows the
// decorated names carry the argument bytes given beside each type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ftd2xx_types.h"

// One adapter of the device list. The library's 32-bit words (ULONG, DWORD) are FtWord, as
// for the other entry points; the handle is pointer-sized.
struct FtDeviceListNode {
    FtWord flags;          // FT_LIST_FLAG_OPENED, ...
    FtWord type;           // the chip family
    FtWord id;             // USB vendor << 16 | product
    FtWord location;       // where it sits on the USB tree
    char serial[16];       // NUL-terminated; empty for a chip without one
    char description[64];  // NUL-terminated
    FtHandle handle;       // this process's handle when it opened the adapter, else null
};

// Flags bit 0: the adapter is open, by this or another process.
inline constexpr FtWord FT_LIST_FLAG_OPENED = 1;

// How FT_OpenEx reads its first argument.
enum FtOpenHow : FtWord {
    FT_OPEN_HOW_SERIAL = 1,       // a NUL-terminated serial number
    FT_OPEN_HOW_DESCRIPTION = 2,  // a NUL-terminated description
    FT_OPEN_HOW_LOCATION = 4,     // a location
};

extern "C" {
// Builds the library's list of the adapters attached and says how many. [FT_CreateDeviceInfoList@4]
using FtCreateDeviceInfoListFn = FtStatus(FT_CALL*)(FtWord* count);
// Fills `list`, which must hold the count the last FT_CreateDeviceInfoList gave, and sets
// `count` to the entries filled. [FT_GetDeviceInfoList@8]
using FtGetDeviceInfoListFn = FtStatus(FT_CALL*)(FtDeviceListNode* list, FtWord* count);
// Opens the adapter `arg` names, as `how` (FtOpenHow) says. [FT_OpenEx@12]
using FtOpenExFn = FtStatus(FT_CALL*)(void* arg, FtWord how, FtHandle* handle);
}

static_assert(offsetof(FtDeviceListNode, serial) == 16 &&
                  offsetof(FtDeviceListNode, description) == 32 &&
                  offsetof(FtDeviceListNode, handle) % sizeof(void*) == 0,
              "the node's layout: four 32-bit words, the two strings, then the handle");
