// Binding the adapter library by name: a missing library or entry point fails i2c_open
// before any call into the library. CTest runs each case with LD_LIBRARY_PATH pointing at
// one stand-in library (see CMakeLists.txt). Binding from a path: the stand-ins found by
// their files, and never by the search by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "i2c_bus.h"
#include "i2c_program.h"

namespace {

constexpr const char* kEntryPoints[] = {"FT_Open", "FT_SetBitMode", "FT_Write", "FT_SetBaudRate",
                                        "FT_GetBitMode"};

// The stand-in that i2c_open loaded, found again by name without loading anything new.
void* loaded_standin() {
    return dlopen("libftd2xx.so", RTLD_NOW | RTLD_NOLOAD);
}

int standin_calls(void* library) {
    auto calls = reinterpret_cast<int (*)()>(dlsym(library, "standin_calls"));
    return calls != nullptr ? calls() : -1;
}

}  // namespace

TEST(Binding, NoLibrary) {
    if (void* system_library = dlopen("libftd2xx.so", RTLD_NOW)) {
        dlclose(system_library);
        GTEST_SKIP() << "an adapter library is installed system-wide; cannot test its absence";
    }
    EXPECT_EQ(i2c_open(), 1);
    EXPECT_EQ(i2c_open_failure(), I2C_OPEN_NO_LIBRARY);
}

TEST(Binding, LibraryLackingOneEntryPoint) {
    const char* missing = std::getenv("STANDIN_MISSING");
    ASSERT_NE(missing, nullptr) << "run through CTest, which names the missing entry point";

    EXPECT_EQ(i2c_open(), 1);
    EXPECT_EQ(i2c_open_failure(), I2C_OPEN_BAD_LIBRARY);

    void* library = loaded_standin();
    ASSERT_NE(library, nullptr) << "the stand-in library was not loaded";
    for (const char* name : kEntryPoints) {
        const bool present = dlsym(library, name) != nullptr;
        EXPECT_EQ(present, std::string(name) != missing) << name;
    }
    EXPECT_EQ(standin_calls(library), 0) << "no entry point may be called, FT_Open included";
}

TEST(Binding, CompleteLibrary) {
    EXPECT_EQ(i2c_open(), 1);  // its FT_Open finds no device
    EXPECT_EQ(i2c_open_failure(), I2C_OPEN_NO_ADAPTER);
    void* library = loaded_standin();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(standin_calls(library), 1) << "exactly the one FT_Open call";
}

// Run with LD_LIBRARY_PATH at the complete stand-in and in an empty folder: a search by
// name would find that stand-in, a path never does.
namespace {

struct PathCase {
    const char* name;
    std::string path;
    int failure;  // what i2c_open_failure names
    int calls;    // calls the library received, -1 when no library may be loaded
};

const std::string kStandins = STANDIN_ROOT;

// The cases that must load nothing come first, while nothing is loaded.
const PathCase kPathCases[] = {
    {"bare_name_not_searched", "libftd2xx.so", I2C_OPEN_NO_LIBRARY, -1},
    {"no_such_file", kStandins + "/none/libftd2xx.so", I2C_OPEN_NO_LIBRARY, -1},
    {"not_a_library", "/dev/null", I2C_OPEN_NO_LIBRARY, -1},
    {"without_FT_Open", kStandins + "/without_FT_Open/libftd2xx.so", I2C_OPEN_BAD_LIBRARY, 0},
    {"without_FT_SetBitMode", kStandins + "/without_FT_SetBitMode/libftd2xx.so",
     I2C_OPEN_BAD_LIBRARY, 0},
    {"without_FT_Write", kStandins + "/without_FT_Write/libftd2xx.so", I2C_OPEN_BAD_LIBRARY, 0},
    {"without_FT_SetBaudRate", kStandins + "/without_FT_SetBaudRate/libftd2xx.so",
     I2C_OPEN_BAD_LIBRARY, 0},
    {"without_FT_GetBitMode", kStandins + "/without_FT_GetBitMode/libftd2xx.so",
     I2C_OPEN_BAD_LIBRARY, 0},
    {"complete", kStandins + "/complete/libftd2xx.so", I2C_OPEN_NO_ADAPTER, 1},
};

}  // namespace

TEST(Binding, LibraryFromAPath) {
    ASSERT_NE(std::getenv("LD_LIBRARY_PATH"), nullptr) << "run through CTest";
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(i2c_open_library(c.path.c_str()), 1);
        EXPECT_EQ(i2c_open_failure(), c.failure);
        if (c.calls < 0) {
            EXPECT_EQ(loaded_standin(), nullptr) << "a library was loaded by name";
            continue;
        }
        void* library = dlopen(c.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << "that file was not loaded";
        EXPECT_EQ(standin_calls(library), c.calls);
    }
}

// A library with the five entry points but none of the fast path's: the open succeeds, the
// fast path says why it is not taken, and a program runs on the per-call path (one write
// for the START, one for the address byte, three calls for its acknowledge slot, one for the
// STOP). Run with the stand-in built for it (CMakeLists.txt).
TEST(Binding, WithoutTheFastPathsEntryPoints) {
    ASSERT_EQ(i2c_open(), 0);
    void* library = loaded_standin();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(i2c_program_fast(), 0);
    EXPECT_EQ(i2c_program_path(), I2C_PATH_NO_ENTRY_POINT);
    const int before = standin_calls(library);
    const std::uint8_t address = 0xA0;
    const PinStep steps[] = {pin_start(), pin_write(std::span(&address, 1)), pin_stop()};
    PinResult result;
    EXPECT_EQ(i2c_program_run(steps, result), 1) << "nothing answers on the stand-in's bus";
    EXPECT_EQ(result.nack_step, 1);
    EXPECT_EQ(standin_calls(library) - before, 6);
    EXPECT_EQ(i2c_adapter_lost(), 0);
}

// The same library has none of the entry points that choose one of several adapters: the
// open by index still works (adapter 0 of the stand-in), the open by serial number fails
// before any call naming FT_OpenEx, and the listing names the first entry point it lacks.
TEST(Binding, WithoutTheDeviceListEntryPoints) {
    i2c_open_select(0, nullptr);
    ASSERT_EQ(i2c_open(), 0);
    void* library = loaded_standin();
    ASSERT_NE(library, nullptr);

    const int before = standin_calls(library);
    i2c_open_select(0, "FT1234");
    EXPECT_EQ(i2c_open(), 1);
    EXPECT_EQ(i2c_open_failure(), I2C_OPEN_NO_OPEN_BY_SERIAL);
    EXPECT_EQ(standin_calls(library), before) << "nothing called once FT_OpenEx is missing";

    I2cAdapterInfo list[2] = {};
    EXPECT_EQ(i2c_list_adapters(nullptr, list, 2), I2C_LIST_NO_ENTRY_POINT);
    EXPECT_STREQ(i2c_list_missing(), "FT_CreateDeviceInfoList");

    i2c_open_select(0, nullptr);
    EXPECT_EQ(i2c_open(), 0) << "by index again";
}
