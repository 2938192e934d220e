// The clock test program through the adapter library over libftdi, on a machine without an
// adapter: it reports its initialisation error and waits for a key, exactly as with no
// adapter library at all; asked to, the library explains why in one line first.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ftd2xx_types.h"
#include "terminal_run.h"

namespace {

const std::string kProgram = CLOCKTEST_PROGRAM;
const std::string kLibraryDir = FTDI_LIBRARY_DIR;

// The status of FT_Open(0) in this process, through the library the program will load.
FtStatus open_first_adapter() {
    void* library = dlopen(FTDI_ADAPTER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return FT_STATUS_DEVICE_NOT_FOUND;
    const auto open = reinterpret_cast<FtOpenFn>(dlsym(library, "FT_Open"));
    FtHandle handle = nullptr;
    return open != nullptr ? open(0, &handle) : FT_STATUS_DEVICE_NOT_FOUND;
}

struct NoAdapterCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string expected;
};

const std::string kReported = "Erreur a l'initialisation I2C\nHit any key ";

const NoAdapterCase kCases[] = {
    {"Quiet", {}, kReported},
    {"Verbose",
     {{"I2C_ADAPTER_VERBOSE", "1"}},
     "libftd2xx.so (libftdi1): no adapter at index 0: 0 found with USB vendor 0x0403 and "
     "product 0x6001, 0x6010, 0x6011, 0x6014 or 0x6015\n" +
         kReported},
};

void PrintTo(const NoAdapterCase& c, std::ostream* out) {
    *out << c.name;
}

class ClockTestWithoutAdapter : public ::testing::TestWithParam<NoAdapterCase> {};

TEST_P(ClockTestWithoutAdapter, ReportsTheInitialisationErrorAndWaitsForAKey) {
    const NoAdapterCase& c = GetParam();
    unsetenv("I2C_ADAPTER_VERBOSE");  // only the case's own setting reaches the program
    if (const FtStatus status = open_first_adapter();
        status == FT_STATUS_OK || status == FT_STATUS_DEVICE_NOT_OPENED) {
        GTEST_SKIP() << "an adapter is plugged in (FT_Open(0) gave " << status
                     << "): a run without one cannot be made on this machine";
    }
    TerminalRun run(kProgram, {kLibraryDir, c.environment, Input::Terminal, ""});
    ASSERT_TRUE(run.started()) << run.failure();
    ASSERT_TRUE(run.send_after("Hit any key ", "k")) << run.output();
    const std::optional<int> status = run.wait_exit();
    ASSERT_TRUE(status.has_value()) << "no end within the guard time; output:\n" << run.output();

    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_EQ(run.output(), c.expected);
    EXPECT_EQ(run.unread_input(), 0) << "the key must not reach the shell";
}

INSTANTIATE_TEST_SUITE_P(, ClockTestWithoutAdapter, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
