#include <windows.h>

#include <type_traits>

#include "adapter_library.h"
#include "ftd2xx_list_types.h"
#include "ftd2xx_sync_types.h"
#include "ftd2xx_types.h"

// The entry points are called through pointers of these types: they must carry the vendor's
// calling convention (WINAPI, __stdcall on 32-bit Windows, where a mismatch would unbalance
// the stack on every call).
static_assert(std::is_same_v<FtOpenFn, FtStatus(WINAPI*)(int, FtHandle*)>);
static_assert(
    std::is_same_v<FtSetBitModeFn, FtStatus(WINAPI*)(FtHandle, std::uint8_t, std::uint8_t)>);
static_assert(std::is_same_v<FtWriteFn, FtStatus(WINAPI*)(FtHandle, void*, FtWord, FtWord*)>);
static_assert(std::is_same_v<FtSetBaudRateFn, FtStatus(WINAPI*)(FtHandle, FtWord)>);
static_assert(std::is_same_v<FtGetBitModeFn, FtStatus(WINAPI*)(FtHandle, std::uint8_t*)>);
// The fast path's six likewise.
static_assert(std::is_same_v<FtReadFn, FtStatus(WINAPI*)(FtHandle, void*, FtWord, FtWord*)>);
static_assert(std::is_same_v<FtGetQueueStatusFn, FtStatus(WINAPI*)(FtHandle, FtWord*)>);
static_assert(std::is_same_v<FtSetLatencyTimerFn, FtStatus(WINAPI*)(FtHandle, std::uint8_t)>);
static_assert(std::is_same_v<FtSetTimeoutsFn, FtStatus(WINAPI*)(FtHandle, FtWord, FtWord)>);
static_assert(std::is_same_v<FtPurgeFn, FtStatus(WINAPI*)(FtHandle, FtWord)>);
static_assert(std::is_same_v<FtSetUsbParametersFn, FtStatus(WINAPI*)(FtHandle, FtWord, FtWord)>);
// The three that choose one of several adapters likewise.
static_assert(std::is_same_v<FtCreateDeviceInfoListFn, FtStatus(WINAPI*)(FtWord*)>);
static_assert(std::is_same_v<FtGetDeviceInfoListFn, FtStatus(WINAPI*)(FtDeviceListNode*, FtWord*)>);
static_assert(std::is_same_v<FtOpenExFn, FtStatus(WINAPI*)(void*, FtWord, FtHandle*)>);

// Searched: the program's own folder, then the system folder (where the vendor's driver
// installer puts the library). An ordinary search by name would also look in the current
// folder and along PATH, so a program started from a folder holding a planted library would
// run that code; this flag leaves both out.
void* adapter_library_load() {
    return LoadLibraryExA("Ftd2xx.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

// LoadLibraryA searches the usual folders for anything but a full path, a relative path
// included, so the path is made full first.
void* adapter_library_load_file(const char* path) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return LoadLibraryA(full);
}

void* adapter_library_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
