// The register chip model (regs) on the bus, where the command-line tests do not reach: the
// pointer's wrap over 65536 registers, an absent register's low byte refused, a checked write
// ended early or with a block count too big, a repeated START carrying the checksum on, the
// invariants after each step, and the settings refused.
#include "register_chip.h"

#include <string>
#include <vector>

#include "sim_test.h"

namespace {

i2csim::RegisterChip& chip(int address = 0xA0) {
    auto* model = dynamic_cast<i2csim::RegisterChip*>(i2csim::device_at(address));
    if (model == nullptr) throw std::runtime_error("no register chip at that address");
    return *model;
}

// Reads n bytes after writing the pointer (`pointer`: its bytes), a repeated START between.
std::vector<int> read_from(const std::vector<int>& pointer, int n) {
    std::vector<int> head = {0xA0};
    head.insert(head.end(), pointer.begin(), pointer.end());
    send_bytes(head, false);
    send_bytes({0xA1}, false);
    return read_bytes(n);
}

class WideChip : public SimBench {
  protected:
    WideChip() : SimBench("regs@0xA0:count=65536:absent=0x1234") {}
};

class CheckedChip : public SimBench {
  protected:
    CheckedChip() : SimBench("regs@0xA0:pec=1:block=0x20") {}
};

}  // namespace

TEST_F(WideChip, TwoAddressBytesAndTheWrapAtTheTop) {
    EXPECT_EQ(send_bytes({0xA0, 0xFF, 0xFE, 1, 2, 3}), 6);
    EXPECT_EQ(chip().pointer(), 1u);
    EXPECT_EQ(chip().peek(0xFFFE), 1);
    EXPECT_EQ(chip().peek(0x0000), 3);
    EXPECT_EQ(read_from({0xFF, 0xFF}, 2), (std::vector<int>{2, 3}));
    EXPECT_EQ(chip().broken_invariant(), "");
}

TEST_F(WideChip, AnAbsentRegisterRefusesItsLowByteAndKeepsThePointer) {
    send_bytes({0xA0, 0x00, 0x10});
    EXPECT_EQ(send_bytes({0xA0, 0x12, 0x34}), 2);  // the high byte taken, the low refused
    EXPECT_EQ(chip().pointer(), 0x10u);
    EXPECT_EQ(chip().broken_invariant(), "");
}

// A0 10 42 gives 0xd6 (SMBus CRC-8).
TEST_F(CheckedChip, AWriteEndedBeforeItsChecksumStoresNothing) {
    EXPECT_EQ(send_bytes({0xA0, 0x10, 0x42}), 3);
    EXPECT_EQ(chip().peek(0x10), 0);
    EXPECT_EQ(send_bytes({0xA0, 0x10, 0x42, 0xD6}), 4);
    EXPECT_EQ(chip().peek(0x10), 0x42);
    EXPECT_EQ(chip().pointer(), 0x11u);
    // A byte after the checksum is refused.
    EXPECT_EQ(send_bytes({0xA0, 0x10, 0x43, 0x00 /* wrong */}), 3);
    EXPECT_EQ(chip().peek(0x10), 0x42);
    EXPECT_EQ(chip().broken_invariant(), "");
}

TEST_F(CheckedChip, ABlockCountOfNoneOrOverThirtyTwoIsRefused) {
    EXPECT_EQ(send_bytes({0xA0, 0x20, 33}), 2);
    EXPECT_EQ(send_bytes({0xA0, 0x20, 0}), 2);
    EXPECT_EQ(chip().peek(0x20), 0);
    EXPECT_EQ(chip().broken_invariant(), "");
}

// The read's checksum covers the write address and register before the repeated START:
// A0 10 A1 00 gives 0x50, where the read transaction alone (A1 00) gives 0x0d.
TEST_F(CheckedChip, TheChecksumRunsOnOverARepeatedStart) {
    EXPECT_EQ(read_from({0x10}, 3), (std::vector<int>{0x00, 0x50, 0xFF}));
    send_bytes({0xA1}, false);
    EXPECT_EQ(read_bytes(2), (std::vector<int>{0x00, 0x0D}));
}

TEST(RegisterChipSettings, AreRefusedWithOneLine) {
    const std::pair<std::string, std::string> kBad[] = {
        {"regs@0xA0:count=1000",
         "count must be 256 or 65536 (two register address bytes), e.g. count=65536"},
        {"regs@0xA0:ro=0x10-0x100", "ro=16-256 goes past the 256 registers"},
        {"regs@0xA0:block=0x20-0x10",
         "block must be the SMBus block registers, FIRST-LAST or one number, each, 0 to 65535 "
         "in decimal or 0x0000 to 0xFFFF in hex with 0x, e.g. block=0x20-0x2F"},
        {"regs@0xA1", "the address must be even"},
    };
    for (const auto& [entry, why] : kBad) {
        clear_sim_settings();
        setenv("I2CSIM_DEVICES", entry.c_str(), 1);
        testing::internal::CaptureStderr();
        FtHandle handle = nullptr;
        EXPECT_NE(FT_Open(0, &handle), FT_STATUS_OK) << entry;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(why), std::string::npos) << entry << ": " << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
    clear_sim_settings();
    i2csim::close_adapter();
}
