// Binding the adapter library by name: a missing library or entry point fails i2c_open
// before any call into the library. CTest runs each case with LD_LIBRARY_PATH pointing at
// one stand-in library (see CMakeLists.txt).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "i2c_bus.h"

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
}

TEST(Binding, LibraryLackingOneEntryPoint) {
    const char* missing = std::getenv("STANDIN_MISSING");
    ASSERT_NE(missing, nullptr) << "run through CTest, which names the missing entry point";

    EXPECT_EQ(i2c_open(), 1);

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
    void* library = loaded_standin();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(standin_calls(library), 1) << "exactly the one FT_Open call";
}
