// The adapter library over libftdi as the program meets it, on a machine without an adapter:
// found by name, its eleven entry points, calls on handles it never made, and the open.
// CTest points LD_LIBRARY_PATH at the library's folder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ftd2xx_sync_types.h"
#include "ftd2xx_types.h"
#include "standard_error.h"

namespace {

// The library the ordinary search finds by name, as the bus layer loads it.
void* library() {
    // Loaded once and shared by every test, never closed; RTLD_NOW makes any unresolved symbol
    // fail the load itself, and a failed load leaves the handle null for the whole run.
    static void* const handle = dlopen("libftd2xx.so", RTLD_NOW);
    return handle;
}

// Looks a symbol up by name in that library and casts it to the entry point's type; a name the
// library does not export gives nullptr, which SetUp asserts against.
template <typename Fn>
Fn entry(const char* name) {
    return reinterpret_cast<Fn>(dlsym(library(), name));
}

class AdapterLibrary : public ::testing::Test {
  protected:
    // Each test starts by asserting the library loaded and all eleven entry points resolve, so a
    // test body never calls through a null pointer.
    void SetUp() override {
        ASSERT_NE(library(), nullptr) << dlerror();
        open = entry<FtOpenFn>("FT_Open");
        set_baud_rate = entry<FtSetBaudRateFn>("FT_SetBaudRate");
        set_bit_mode = entry<FtSetBitModeFn>("FT_SetBitMode");
        write = entry<FtWriteFn>("FT_Write");
        get_bit_mode = entry<FtGetBitModeFn>("FT_GetBitMode");
        ASSERT_TRUE(open && set_baud_rate && set_bit_mode && write && get_bit_mode);
        read = entry<FtReadFn>("FT_Read");
        queue_status = entry<FtGetQueueStatusFn>("FT_GetQueueStatus");
        set_latency_timer = entry<FtSetLatencyTimerFn>("FT_SetLatencyTimer");
        set_timeouts = entry<FtSetTimeoutsFn>("FT_SetTimeouts");
        purge = entry<FtPurgeFn>("FT_Purge");
        set_usb_parameters = entry<FtSetUsbParametersFn>("FT_SetUSBParameters");
        ASSERT_TRUE(read && queue_status && set_latency_timer && set_timeouts && purge &&
                    set_usb_parameters);
        // A failed open stays silent unless this variable is set, so it is cleared here for every
        // test; the standard error test sets it itself and clears it again.
        unsetenv("I2C_ADAPTER_VERBOSE");
    }

    FtOpenFn open = nullptr;
    FtSetBaudRateFn set_baud_rate = nullptr;
    FtSetBitModeFn set_bit_mode = nullptr;
    FtWriteFn write = nullptr;
    FtGetBitModeFn get_bit_mode = nullptr;
    FtReadFn read = nullptr;
    FtGetQueueStatusFn queue_status = nullptr;
    FtSetLatencyTimerFn set_latency_timer = nullptr;
    FtSetTimeoutsFn set_timeouts = nullptr;
    FtPurgeFn purge = nullptr;
    FtSetUsbParametersFn set_usb_parameters = nullptr;
};

TEST_F(AdapterLibrary, FoundByNameIsTheOneBuiltHereWithOnlyItsEntryPoints) {
    link_map* map = nullptr;
    // The link map's l_name is the path the loader actually used; comparing canonical paths
    // resolves symlinks, so this proves the ordinary search found the library built at
    // FTDI_ADAPTER_LIBRARY and not another libftd2xx.so.
    ASSERT_EQ(dlinfo(library(), RTLD_DI_LINKMAP, &map), 0);
    EXPECT_EQ(std::filesystem::canonical(map->l_name),
              std::filesystem::canonical(FTDI_ADAPTER_LIBRARY));
    // The arithmetic inside stays hidden.
    EXPECT_EQ(dlsym(library(), "_ZN12ftdi_adapter12baud_settingEj"), nullptr);
}

TEST_F(AdapterLibrary, OpenWithoutAPlaceForTheHandleIsRefused) {
    EXPECT_EQ(open(0, nullptr), FT_STATUS_INVALID_PARAMETER);
}

// Handles FT_Open never made, down to ones that would crash if followed.
TEST_F(AdapterLibrary, CallsOnAHandleNeverOpenedAreRefusedAndTouchNothing) {
    int not_an_adapter = 0;
    // Null, the address of a plain int (readable memory that is not an adapter) and address 1
    // (which faults if dereferenced); every entry point must refuse all three with
    // FT_STATUS_INVALID_HANDLE.
    for (const FtHandle handle : {FtHandle{nullptr}, FtHandle{&not_an_adapter},
                                  reinterpret_cast<FtHandle>(std::uintptr_t{1})}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(set_baud_rate(handle, 57600), FT_STATUS_INVALID_HANDLE);
        EXPECT_EQ(set_bit_mode(handle, 0x03, FT_BITMODE_ASYNC_BITBANG), FT_STATUS_INVALID_HANDLE);
        // The preset values 77 and 0x5A are sentinels: a refused call must leave every output
        // untouched.
        std::uint8_t pins[2] = {0x02, 0x03};
        FtWord written = 77;
        EXPECT_EQ(write(handle, pins, 2, &written), FT_STATUS_INVALID_HANDLE);
        EXPECT_EQ(written, 77U);
        std::uint8_t sample = 0x5A;
        EXPECT_EQ(get_bit_mode(handle, &sample), FT_STATUS_INVALID_HANDLE);
        EXPECT_EQ(sample, 0x5A);
        FtWord returned = 77;
        EXPECT_EQ(read(handle, pins, 2, &returned), FT_STATUS_INVALID_HANDLE);
        EXPECT_EQ(returned, 77U);
        FtWord queued = 77;
        EXPECT_EQ(queue_status(handle, &queued), FT_STATUS_INVALID_HANDLE);
        EXPECT_EQ(queued, 77U);
        EXPECT_EQ(set_latency_timer(handle, 2), FT_STATUS_INVALID_HANDLE);
        EXPECT_EQ(set_timeouts(handle, 1000, 1000), FT_STATUS_INVALID_HANDLE);
        EXPECT_EQ(purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_STATUS_INVALID_HANDLE);
        EXPECT_EQ(set_usb_parameters(handle, 4096, 4096), FT_STATUS_INVALID_HANDLE);
    }
}

// No machine has that many adapters: the open finds none, whatever is plugged in.
TEST_F(AdapterLibrary, OpenOfAnIndexWithNoAdapterFindsNone) {
    for (const int index : {-1, 1000, INT_MAX}) {
        // The handle points at itself as a sentinel, so the check below shows a failed open wrote
        // nothing to it; indices -1, 1000 and INT_MAX cover negative, large and the largest int.
        FtHandle handle = &handle;
        EXPECT_EQ(open(index, &handle), FT_STATUS_DEVICE_NOT_FOUND) << index;
        EXPECT_EQ(handle, &handle) << index;
    }
}

TEST_F(AdapterLibrary, AFailedOpenIsExplainedOnStandardErrorOnlyWhenAskedFor) {
    FtHandle handle = nullptr;
    // standard_error_of captures what the call writes to standard error; with the variable unset
    // it must be empty.
    EXPECT_EQ(standard_error_of([&] { open(1000, &handle); }), "");

    setenv("I2C_ADAPTER_VERBOSE", "1", 1);
    const std::string said = standard_error_of([&] { open(1000, &handle); });
    unsetenv("I2C_ADAPTER_VERBOSE");
    // The message names the index asked for; the find check below means its only newline is the
    // last character, so it is exactly one line.
    EXPECT_TRUE(said.starts_with("libftd2xx.so (libftdi1): no adapter at index 1000: ")) << said;
    EXPECT_TRUE(said.ends_with("\n")) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
}

TEST_F(AdapterLibrary, OpenOfTheFirstAdapterFailsWhenNoneIsPluggedIn) {
    FtHandle handle = nullptr;
    const FtStatus status = open(0, &handle);
    // Either status means some device answered at index 0, so the absence of an adapter cannot be
    // shown here and the test is skipped.
    if (status == FT_STATUS_OK || status == FT_STATUS_DEVICE_NOT_OPENED) {
        GTEST_SKIP() << "an adapter is plugged in (FT_Open(0) gave " << status
                     << "): its absence cannot be tested on this machine";
    }
    EXPECT_EQ(status, FT_STATUS_DEVICE_NOT_FOUND);
    EXPECT_EQ(handle, nullptr);
}

}  // namespace
