// The five entry points called directly: handles, arguments, statuses and the records of
// each call.
#include "sim_test.h"

namespace {

class RawAdapter : public ::testing::Test {
  protected:
    void SetUp() override {
        handle_ = raw_open();
        ASSERT_NE(handle_, nullptr);
    }
    FtHandle handle_ = nullptr;
};

TEST_F(RawAdapter, RefusesOtherHandlesAndNullPointers) {
    std::uint8_t byte = 0;
    FtWord written = 0;
    int not_the_handle = 0;
    EXPECT_EQ(FT_SetBaudRate(&not_the_handle, 57600), FT_STATUS_INVALID_HANDLE);
    EXPECT_EQ(FT_SetBitMode(nullptr, 0x03, 0x01), FT_STATUS_INVALID_HANDLE);
    EXPECT_EQ(FT_Write(nullptr, &byte, 1, &written), FT_STATUS_INVALID_HANDLE);
    EXPECT_EQ(FT_GetBitMode(&not_the_handle, &byte), FT_STATUS_INVALID_HANDLE);
    EXPECT_EQ(FT_Write(handle_, nullptr, 1, &written), FT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(FT_Write(handle_, &byte, 1, nullptr), FT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(FT_GetBitMode(handle_, nullptr), FT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(FT_Open(0, nullptr), FT_STATUS_INVALID_PARAMETER);
}

TEST_F(RawAdapter, OpeningAgainFindsTheAdapterTaken) {
    FtHandle second = nullptr;
    EXPECT_EQ(FT_Open(0, &second), FT_STATUS_DEVICE_NOT_OPENED);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(FT_SetBaudRate(handle_, 57600), FT_STATUS_OK);  // the first open stands
}

TEST_F(RawAdapter, AcceptsOnlyTheModesItModels) {
    for (const std::uint8_t mode : {0x00, 0x01, 0x04}) {
        EXPECT_EQ(FT_SetBitMode(handle_, 0x03, mode), FT_STATUS_OK) << int{mode};
    }
    for (const std::uint8_t mode : {0x02, 0x08, 0x10, 0x20, 0x40, 0x03, 0xFF}) {
        EXPECT_EQ(FT_SetBitMode(handle_, 0x03, mode), FT_STATUS_INVALID_PARAMETER) << int{mode};
    }
}

TEST_F(RawAdapter, RefusesRatesTheChipCannotMake) {
    for (const FtWord rate : {0u, 182u, 3'000'001u, 0xFFFFFFFFu}) {
        EXPECT_EQ(FT_SetBaudRate(handle_, rate), FT_STATUS_INVALID_BAUD_RATE) << rate;
    }
    const std::uint64_t period = i2csim::bitbang_period_ns();
    EXPECT_EQ(period, 6510u);  // 1 / (9600 baud x 16), in whole ns: refused rates left it
    for (const FtWord rate : {183u, 57600u, 3'000'000u}) {
        EXPECT_EQ(FT_SetBaudRate(handle_, rate), FT_STATUS_OK) << rate;
    }
}

TEST_F(RawAdapter, WriteReportsTheCountAndEveryCallIsRecorded) {
    ASSERT_EQ(FT_SetBaudRate(handle_, 57600), FT_STATUS_OK);
    ASSERT_EQ(FT_SetBitMode(handle_, 0x03, 0x01), FT_STATUS_OK);
    std::uint8_t pins[] = {0x02, 0x03, 0x01};
    FtWord written = 0;
    ASSERT_EQ(FT_Write(handle_, pins, 3, &written), FT_STATUS_OK);
    EXPECT_EQ(written, 3u);
    std::uint8_t sample = 0;
    ASSERT_EQ(FT_GetBitMode(handle_, &sample), FT_STATUS_OK);
    EXPECT_EQ(FT_SetBaudRate(handle_, 0), FT_STATUS_INVALID_BAUD_RATE);

    const auto& calls = i2csim::calls();
    ASSERT_EQ(calls.size(), 6u);
    const i2csim::CallKind kinds[] = {i2csim::CallKind::Open,       i2csim::CallKind::SetBaudRate,
                                      i2csim::CallKind::SetBitMode, i2csim::CallKind::Write,
                                      i2csim::CallKind::GetBitMode, i2csim::CallKind::SetBaudRate};
    const std::uint32_t values[] = {0, 57600, 0x0301, 3, 0, 0};
    const std::uint32_t statuses[] = {0, 0, 0, 0, 0, FT_STATUS_INVALID_BAUD_RATE};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].kind, kinds[i]);
        EXPECT_EQ(calls[i].value, values[i]);
        EXPECT_EQ(calls[i].status, statuses[i]);
        if (i > 0) {
            EXPECT_GT(calls[i].start_ns, calls[i - 1].start_ns);
        }
    }
    EXPECT_EQ(calls[3].bytes, (std::vector<std::uint8_t>{0x02, 0x03, 0x01}));
    EXPECT_EQ(calls[4].bytes, (std::vector<std::uint8_t>{0xF9}));  // SDA low, SCL high
    EXPECT_EQ(i2csim::open_transaction(), "S");
}

TEST(Open, OnlyIndexZeroIsAnAdapter) {
    clear_sim_settings();
    i2csim::record(true);
    FtHandle handle = nullptr;
    EXPECT_EQ(FT_Open(1, &handle), FT_STATUS_DEVICE_NOT_FOUND);
    EXPECT_EQ(FT_Open(-1, &handle), FT_STATUS_DEVICE_NOT_FOUND);
    EXPECT_FALSE(i2csim::adapter_open());
    EXPECT_EQ(FT_Open(0, &handle), FT_STATUS_OK);
    EXPECT_TRUE(i2csim::adapter_open());
    ASSERT_EQ(i2csim::calls().size(), 3u);
    EXPECT_EQ(i2csim::calls()[0].status, FT_STATUS_DEVICE_NOT_FOUND);
}

TEST(Open, CallsBeforeTheOpenAreRefused) {
    std::uint8_t sample = 0;
    EXPECT_EQ(FT_GetBitMode(nullptr, &sample), FT_STATUS_INVALID_HANDLE);
    EXPECT_EQ(i2csim::now_ns(), 0u);
    EXPECT_EQ(i2csim::device_at(0xA0), nullptr);
    EXPECT_TRUE(i2csim::wires().scl);
    EXPECT_TRUE(i2csim::wires().sda);
}

TEST(Open, DefaultBusHoldsOneClockAtA0) {
    clear_sim_settings();
    ASSERT_EQ(i2c_open(), 0);
    ASSERT_NE(i2csim::device_at(0xA0), nullptr);
    EXPECT_STREQ(i2csim::device_at(0xA0)->kind(), "pcf8583");
    EXPECT_EQ(i2csim::device_at(0xA2), nullptr);
}

}  // namespace
