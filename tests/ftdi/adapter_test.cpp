// The adapter library's own logic over a stand-in for libftdi and the chip (fake_chip.h):
// the rate programmed whichever call comes first, samples that wait for the written states,
// the modes carried out, and a status for every failure. Hardware is not involved: what is
// checked is what the library asks of libftdi, given what libftdi's source does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fake_chip.h"
#include "ftd2xx_entry_points.h"
#include "standard_error.h"

namespace {

constexpr std::uint8_t kOutputs = 0x03;

class Adapter : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        unsetenv("I2C_ADAPTER_VERBOSE");
    }

    FtHandle opened() {
        FtHandle handle = nullptr;
        EXPECT_EQ(FT_Open(0, &handle), FT_STATUS_OK);
        return handle;
    }

    // Opened as the bus layer opens it: rate, then mode.
    FtHandle opened_for_the_bus() {
        FtHandle handle = opened();
        EXPECT_EQ(FT_SetBaudRate(handle, 57600), FT_STATUS_OK);
        EXPECT_EQ(FT_SetBitMode(handle, kOutputs, FT_BITMODE_ASYNC_BITBANG), FT_STATUS_OK);
        return handle;
    }

    static FtStatus write(FtHandle handle, std::vector<std::uint8_t> pins) {
        FtWord written = 0;
        const FtStatus status =
            FT_Write(handle, pins.data(), static_cast<FtWord>(pins.size()), &written);
        EXPECT_EQ(written, status == FT_STATUS_OK ? pins.size() : 0U);
        return status;
    }

    fake::Chip& chip = fake::chip();
};

// ---- The rate ----------------------------------------------------------------------------

TEST_F(Adapter, RateIsProgrammedForTheValueWhenSetBeforeTheMode) {
    opened_for_the_bus();
    EXPECT_EQ(chip.programmed, (std::vector<int>{9600, 57600}));
}

TEST_F(Adapter, RateIsProgrammedForTheValueWhenSetAfterTheMode) {
    FtHandle handle = opened();
    ASSERT_EQ(FT_SetBitMode(handle, kOutputs, FT_BITMODE_ASYNC_BITBANG), FT_STATUS_OK);
    ASSERT_EQ(FT_SetBaudRate(handle, 57600), FT_STATUS_OK);
    EXPECT_EQ(chip.programmed, (std::vector<int>{9600, 57600})) << "not 4 x 57600";
    EXPECT_EQ(chip.context->bitbang_enabled, 1) << "libftdi's own record of the mode is kept";
}

TEST_F(Adapter, RatesTheChipCannotMakeAreRefusedBeforeReachingIt) {
    FtHandle handle = opened();
    for (const FtWord rate : {0U, 182U, 2'500'000U, 3'000'001U}) {
        EXPECT_EQ(FT_SetBaudRate(handle, rate), FT_STATUS_INVALID_BAUD_RATE) << rate;
    }
    EXPECT_EQ(chip.programmed, (std::vector<int>{9600}));
}

// ---- Write, then sample --------------------------------------------------------------------

TEST_F(Adapter, AWriteSendsEveryByteInOrderInOneCall) {
    FtHandle handle = opened_for_the_bus();
    ASSERT_EQ(write(handle, {0x02, 0x03, 0x01, 0x00}), FT_STATUS_OK);
    ASSERT_EQ(chip.states.size(), 5U);
    EXPECT_EQ(chip.states[1].pins, 0x02);
    EXPECT_EQ(chip.states[4].pins, 0x00);
    EXPECT_EQ(chip.states[4].at_ns - chip.states[1].at_ns, 3 * chip.state_ns) << "one transfer";
}

// A chip slower than its nominal rate (the pulse-width jitter of these chips): the sample
// still sees the last state written, because the library asks until the chip reports its
// transmit buffer empty.
TEST_F(Adapter, ASampleAfterAWriteSeesTheLastStateWrittenEvenFromASlowChip) {
    FtHandle handle = opened_for_the_bus();
    chip.state_ns = 100'000;  // 23 times the nominal period
    ASSERT_EQ(write(handle, {0x02, 0x03}), FT_STATUS_OK);
    std::uint8_t pins = 0;
    ASSERT_EQ(FT_GetBitMode(handle, &pins), FT_STATUS_OK);
    EXPECT_EQ(pins, 0x03);
    ASSERT_EQ(chip.pin_reads_ns.size(), 1U);
    EXPECT_GE(chip.pin_reads_ns[0], chip.states.back().at_ns);
    EXPECT_GT(chip.status_polls, 1);
}

// At the nominal rate the library waits out the states' time before it asks, so that one
// question is enough, even when the write returns long before the states are out.
TEST_F(Adapter, ASampleAfterAWriteAtTheNominalRateAsksTheChipOnce) {
    FtHandle handle = opened_for_the_bus();
    ASSERT_EQ(write(handle, std::vector<std::uint8_t>(24, 0x02)), FT_STATUS_OK);
    ASSERT_LT(chip.now_ns, chip.states.back().at_ns) << "the write returned before its end";
    std::uint8_t pins = 0;
    ASSERT_EQ(FT_GetBitMode(handle, &pins), FT_STATUS_OK);
    EXPECT_EQ(pins, 0x02);
    EXPECT_EQ(chip.status_polls, 1);
}

TEST_F(Adapter, ASampleWithNothingWrittenSinceTheLastIsTakenAtOnce) {
    FtHandle handle = opened_for_the_bus();
    ASSERT_EQ(write(handle, {0x02}), FT_STATUS_OK);
    std::uint8_t pins = 0;
    ASSERT_EQ(FT_GetBitMode(handle, &pins), FT_STATUS_OK);
    ASSERT_EQ(FT_GetBitMode(handle, &pins), FT_STATUS_OK);
    FtWord written = 77;
    ASSERT_EQ(FT_Write(handle, &pins, 0, &written), FT_STATUS_OK);  // nothing to wait for
    EXPECT_EQ(written, 0U);
    ASSERT_EQ(FT_GetBitMode(handle, &pins), FT_STATUS_OK);
    EXPECT_EQ(chip.status_polls, 1);
    EXPECT_EQ(chip.pin_reads_ns.size(), 3U);
}

TEST_F(Adapter, ASampleFailsWhenTheChipNeverReportsTheStatesOut) {
    FtHandle handle = opened_for_the_bus();
    chip.reports_empty = false;
    ASSERT_EQ(write(handle, {0x02, 0x03}), FT_STATUS_OK);
    std::uint8_t pins = 0x5A;
    setenv("I2C_ADAPTER_VERBOSE", "1", 1);
    const std::string said =
        standard_error_of([&] { EXPECT_EQ(FT_GetBitMode(handle, &pins), FT_STATUS_IO_ERROR); });
    EXPECT_EQ(said,
              "libftd2xx.so (libftdi1): the adapter never reported the pin states written out: "
              "sample refused\n");
    EXPECT_EQ(pins, 0x5A);
    EXPECT_TRUE(chip.pin_reads_ns.empty());
    EXPECT_GE(chip.now_ns, chip.states.back().at_ns + 1'000'000'000ULL) << "gave up too soon";
}

// ---- Modes --------------------------------------------------------------------------------

TEST_F(Adapter, ResetToSerialModeDropsThePinSamplesQueuedInBitbangMode) {
    FtHandle handle = opened_for_the_bus();
    EXPECT_EQ(chip.input_flushes, 0);
    ASSERT_EQ(FT_SetBitMode(handle, 0x00, FT_BITMODE_RESET), FT_STATUS_OK);
    EXPECT_EQ(chip.bit_modes, (std::vector<int>{0x0301, 0x0000}));
    EXPECT_EQ(chip.input_flushes, 1);
}

TEST_F(Adapter, ModesNotCarriedOutAreRefusedBeforeReachingTheChip) {
    FtHandle handle = opened();
    for (const std::uint8_t mode :
         {std::uint8_t{FT_BITMODE_MPSSE}, std::uint8_t{FT_BITMODE_SYNC_FIFO},
          std::uint8_t{FT_BITMODE_CBUS_BITBANG}, std::uint8_t{0x03}}) {
        EXPECT_EQ(FT_SetBitMode(handle, kOutputs, mode), FT_STATUS_INVALID_PARAMETER) << +mode;
    }
    EXPECT_TRUE(chip.bit_modes.empty());
}

// ---- Failures -----------------------------------------------------------------------------

struct OpenFailure {
    const char* name;
    std::function<void(fake::Chip&)> arrange;
    FtStatus status;
    const char* explanation;  // the start of the line printed when asked for
};

const OpenFailure kOpenFailures[] = {
    {"NoAdapter", [](fake::Chip& c) { c.devices.clear(); }, FT_STATUS_DEVICE_NOT_FOUND,
     "no adapter at index 0: 0 found with USB vendor 0x0403"},
    {"NoUsbStack", [](fake::Chip& c) { c.init_result = -3; }, FT_STATUS_DEVICE_NOT_FOUND,
     "the USB stack could not be started: no USB"},
    {"DeviceListUnreadable", [](fake::Chip& c) { c.find_all_error = -5; }, FT_STATUS_IO_ERROR,
     "the USB devices could not be listed"},
    {"NoPermission", [](fake::Chip& c) { c.devices[0].open_result = -8; },
     FT_STATUS_DEVICE_NOT_OPENED,
     "no permission to use the adapter on USB bus 001 device 005 (0403:6001): install the udev "
     "rule ftdi/60-i2c-adapter.rules"},
    {"ClaimedElsewhere", [](fake::Chip& c) { c.devices[0].open_result = -5; },
     FT_STATUS_DEVICE_NOT_OPENED,
     "the adapter on USB bus 001 device 005 (0403:6001) could not be opened: unable to claim"},
};

void PrintTo(const OpenFailure& c, std::ostream* out) {
    *out << c.name;
}

class AdapterOpenFailure : public ::testing::TestWithParam<OpenFailure> {
  protected:
    void SetUp() override {
        fake::reset();
        GetParam().arrange(fake::chip());
    }
};

TEST_P(AdapterOpenFailure, GivesItsStatusAndExplainsOnlyWhenAskedFor) {
    FtHandle handle = nullptr;
    unsetenv("I2C_ADAPTER_VERBOSE");
    EXPECT_EQ(standard_error_of([&] { EXPECT_EQ(FT_Open(0, &handle), GetParam().status); }), "");
    EXPECT_EQ(handle, nullptr);

    setenv("I2C_ADAPTER_VERBOSE", "1", 1);
    const std::string said = standard_error_of([&] { FT_Open(0, &handle); });
    unsetenv("I2C_ADAPTER_VERBOSE");
    EXPECT_TRUE(said.starts_with(std::string("libftd2xx.so (libftdi1): ") + GetParam().explanation))
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
}

INSTANTIATE_TEST_SUITE_P(, AdapterOpenFailure, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Adapter, TheSecondAdapterIsOpenedByIndexOne) {
    chip.devices.push_back({2, 9, 0x6015, 0});
    chip.devices[0].open_result = -5;  // the first is in use elsewhere
    FtHandle handle = nullptr;
    EXPECT_EQ(FT_Open(1, &handle), FT_STATUS_OK);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(FT_Open(2, &handle), FT_STATUS_DEVICE_NOT_FOUND);
}

// Unplugged mid-run: every call that reaches the chip fails with an I/O error, nothing else.
TEST_F(Adapter, EveryCallAfterTheAdapterIsUnpluggedFailsWithAnIoError) {
    FtHandle handle = opened_for_the_bus();
    ASSERT_EQ(write(handle, {0x02, 0x03}), FT_STATUS_OK);
    chip.unplugged = true;
    std::uint8_t pins = 0x5A;
    EXPECT_EQ(FT_GetBitMode(handle, &pins), FT_STATUS_IO_ERROR) << "waiting for the states";
    EXPECT_EQ(write(handle, {0x02}), FT_STATUS_IO_ERROR);
    EXPECT_EQ(FT_SetBaudRate(handle, 57600), FT_STATUS_IO_ERROR);
    EXPECT_EQ(FT_SetBitMode(handle, kOutputs, FT_BITMODE_ASYNC_BITBANG), FT_STATUS_IO_ERROR);
    EXPECT_EQ(pins, 0x5A);
}

TEST_F(Adapter, UnpluggedBeforeAnyWriteTheSampleItselfFails) {
    FtHandle handle = opened_for_the_bus();
    chip.unplugged = true;
    std::uint8_t pins = 0x5A;
    EXPECT_EQ(FT_GetBitMode(handle, &pins), FT_STATUS_IO_ERROR);
    EXPECT_EQ(pins, 0x5A);
}

TEST_F(Adapter, NullPointersAndOversizedWritesAreRefused) {
    FtHandle handle = opened_for_the_bus();
    std::uint8_t byte = 0;
    FtWord written = 77;
    EXPECT_EQ(FT_Write(handle, nullptr, 1, &written), FT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(FT_Write(handle, &byte, 1, nullptr), FT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(FT_Write(handle, &byte, FtWord{INT_MAX} + 1, &written), FT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(written, 77U);
    EXPECT_EQ(FT_GetBitMode(handle, nullptr), FT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(chip.states.size(), 1U) << "nothing written";
}

}  // namespace
