// Full-speed USB carries at most 19 bulk packets a millisecond: a chip that clocks its pins
// faster than 62 samples a packet can leave waits for the packets, and the stream takes what
// the USB allows, not what the pin rate alone would give.
#include <vector>

#include "sim_test.h"

namespace {

TEST(UsbBandwidth, SamplesLeaveAtMostNineteenPacketsAMillisecond) {
    FtHandle handle = raw_open("");
    // 3 MBd at 4 updates per baud unit: 83 ns a pin state, 12 million samples a second.
    ASSERT_EQ(FT_SetBaudRate(handle, 3'000'000), FT_STATUS_OK);
    ASSERT_EQ(FT_SetBitMode(handle, 0x03, FT_BITMODE_SYNC_BITBANG), FT_STATUS_OK);
    ASSERT_EQ(FT_SetTimeouts(handle, 1000, 1000), FT_STATUS_OK);
    const std::vector<std::uint8_t> rest(64 * 62, 0x02);  // 64 whole packets
    const std::uint64_t start = i2csim::now_ns();
    ASSERT_EQ(write_pins(handle, rest), FT_STATUS_OK);
    std::vector<std::uint8_t> samples(rest.size());
    FtWord returned = 0;
    ASSERT_EQ(FT_Read(handle, samples.data(), static_cast<FtWord>(samples.size()), &returned),
              FT_STATUS_OK);
    ASSERT_EQ(returned, rest.size());
    // 63 packet intervals of 1/19 ms after the first packet: 3.32 ms, where the pins alone
    // take 0.33 ms.
    EXPECT_GE(i2csim::now_ns() - start, 63u * (1'000'000u / 19));
    EXPECT_LT(i2csim::now_ns() - start, 63u * (1'000'000u / 19) + 2 * 1'000'000u);
    i2csim::close_adapter();
}

}  // namespace
