// Injected faults, set through I2CSIM_FAULT at the open or through set_faults() later.
#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "sim_test.h"

namespace {

std::vector<std::uint32_t> statuses() {
    std::vector<std::uint32_t> s;
    for (const i2csim::Call& call : i2csim::calls()) s.push_back(call.status);
    return s;
}

std::vector<std::uint32_t> sample_statuses() {
    std::vector<std::uint32_t> s;
    for (const i2csim::Call& call : i2csim::calls()) {
        if (call.kind == i2csim::CallKind::GetBitMode) s.push_back(call.status);
    }
    return s;
}

TEST(Faults, NackAfterStopsAcknowledgingAfterNBytes) {
    ASSERT_EQ(open_bench("pcf8583@0xA0", "nack-after=3"), 0);
    EXPECT_EQ(send_bytes({0xA0, 0x10, 0x55, 0x66}), 3);
    EXPECT_EQ(send_bytes({0xA0}), 0);
    EXPECT_EQ(i2csim::transactions(), (std::vector<std::string>{"S A0+ 10+ 55+ 66- P", "S A0- P"}));
    EXPECT_EQ(clock_model().reg(0x10), 0x55);
    EXPECT_EQ(clock_model().reg(0x11), 0x00);  // the refused byte never reached the model
}

TEST(Faults, NackWordRefusesDataAtThatWordAddress) {
    ASSERT_EQ(open_bench("pcf8583@0xA0", "nack-word=0x11"), 0);
    EXPECT_EQ(send_bytes({0xA0, 0x10, 0xAA, 0xBB, 0xCC}), 3);
    EXPECT_EQ(send_bytes({0xA0, 0x11, 0x77}), 2);          // the word address byte itself is taken
    EXPECT_EQ(bus_read(0x11, 1), std::vector<int>{0x00});  // reads are not affected
    EXPECT_EQ(i2csim::transactions(),
              (std::vector<std::string>{"S A0+ 10+ AA+ BB- P", "S A0+ 11+ 77- P",
                                        "S A0+ 11+ Sr A1+ 00- P"}));
    EXPECT_EQ(clock_model().reg(0x10), 0xAA);
    EXPECT_EQ(clock_model().reg(0x11), 0x00);
}

TEST(Faults, UnpluggedAdapterFailsEveryCallAndDoesNothing) {
    // i2c_open makes 8 calls: open, rate, mode, and two writes and samples, then a stop.
    ASSERT_EQ(open_bench("pcf8583@0xA0", "unplug-after=8"), 0);
    const std::uint64_t t = i2csim::now_ns();
    const i2csim::Wires before = i2csim::wires();
    i2csim::clear_records();
    i2c_start();
    i2c_write_pins(0x00);
    i2c_read_sda();
    EXPECT_EQ(statuses(), (std::vector<std::uint32_t>{FT_STATUS_IO_ERROR, FT_STATUS_IO_ERROR,
                                                      FT_STATUS_IO_ERROR}));
    EXPECT_EQ(i2csim::now_ns(), t);
    EXPECT_EQ(i2csim::wires().scl, before.scl);
    EXPECT_EQ(i2csim::wires().sda, before.sda);
    EXPECT_EQ(i2csim::open_transaction(), "");
}

TEST_F(ClockPresent, UnplugAfterCountsFromSetFaults) {
    ASSERT_EQ(i2csim::set_faults("unplug-after=2"), "");
    i2c_start();
    i2c_read_sda();
    i2c_stop();
    EXPECT_EQ(statuses(), (std::vector<std::uint32_t>{0, 0, FT_STATUS_IO_ERROR}));
}

struct OpenFault {
    const char* fault;
    std::vector<std::uint32_t> statuses;  // of every call i2c_open made
};

class FaultsAtOpen : public ::testing::TestWithParam<OpenFault> {};

TEST_P(FaultsAtOpen, MakeTheOpenFail) {
    EXPECT_EQ(open_bench("pcf8583@0xA0", GetParam().fault), 1);
    EXPECT_EQ(statuses(), GetParam().statuses);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultsAtOpen,
    ::testing::Values(OpenFault{"fail-open", {FT_STATUS_DEVICE_NOT_FOUND}},
                      OpenFault{"fail-baud", {0, FT_STATUS_INVALID_BAUD_RATE}},
                      OpenFault{"fail-bitmode", {0, 0, FT_STATUS_IO_ERROR}},
                      OpenFault{"fail-sample", {0, 0, 0, 0, FT_STATUS_IO_ERROR}},
                      OpenFault{"fail-sample=2", {0, 0, 0, 0, 0, 0, FT_STATUS_IO_ERROR}},
                      OpenFault{"unplug-after=3", {0, 0, 0, FT_STATUS_IO_ERROR}},
                      // D1 reads low after 0x02 was written, or high after 0x00.
                      OpenFault{"d1-stuck=0", {0, 0, 0, 0, 0}},
                      OpenFault{"d1-stuck=1", {0, 0, 0, 0, 0, 0, 0}}));

TEST_F(ClockPresent, FailSampleFailsOnlyTheNthSample) {
    ASSERT_EQ(i2csim::set_faults("fail-sample=2"), "");
    for (int i = 0; i < 3; ++i) i2c_read_sda();
    EXPECT_EQ(sample_statuses(), (std::vector<std::uint32_t>{0, FT_STATUS_IO_ERROR, 0}));
}

TEST_F(ClockPresent, StuckD1ChangesOnlyTheReadBack) {
    ASSERT_EQ(i2csim::set_faults("d1-stuck=0"), "");
    EXPECT_EQ(send_bytes({0xA0, 0x10, 0x42}), 3);
    EXPECT_EQ(clock_model().reg(0x10), 0x42);
    i2c_write_pins(PIN_SDA_OUT);
    EXPECT_EQ(i2c_read_sda(), 1);               // SDA itself is high
    EXPECT_EQ(last_sample() & PIN_SDA_OUT, 0);  // but D1 reads low
}

TEST_F(ClockPresent, SetFaultsReplacesFaultsAndRestartsTheirCounts) {
    ASSERT_EQ(i2csim::set_faults("nack-after=1"), "");
    EXPECT_EQ(send_bytes({0xA0, 0x10}), 1);
    // A bad list changes nothing, the count included.
    EXPECT_EQ(i2csim::set_faults("nack-after=x"),
              "I2CSIM_FAULT: \"nack-after=x\": N must be a whole number of at least 0 (decimal "
              "or 0x hex)");
    EXPECT_EQ(send_bytes({0xA0}), 0);
    ASSERT_EQ(i2csim::set_faults("nack-after=1"), "");
    EXPECT_EQ(send_bytes({0xA0, 0x10}), 1);
    ASSERT_EQ(i2csim::set_faults(""), "");
    EXPECT_EQ(send_bytes({0xA0, 0x10, 0x55}), 3);
}

// ---- interrupt-after: SIGINT raised by the Nth call -----------------------------------------

// What the handler saw: how many times it ran, and how many calls were recorded by then.
volatile std::sig_atomic_t interrupts = 0;
std::size_t calls_at_interrupt = 0;

void on_interrupt(int) {
    interrupts = interrupts + 1;
    calls_at_interrupt = i2csim::calls().size();  // raised synchronously, from the library
    std::signal(SIGINT, on_interrupt);            // Windows resets it to the default
}

// Catches SIGINT for the test's length.
class Interrupt : public ::testing::Test {
  protected:
    Interrupt() : previous_(std::signal(SIGINT, on_interrupt)) {
        interrupts = 0;
        calls_at_interrupt = 0;
    }
    ~Interrupt() override { std::signal(SIGINT, previous_); }

  private:
    void (*previous_)(int);
};

struct InterruptAt {
    const char* fault;
    int interrupts;       // during i2c_open's 8 calls
    std::size_t at_call;  // calls recorded when it came
};

class InterruptAtOpen : public Interrupt, public ::testing::WithParamInterface<InterruptAt> {};

TEST_P(InterruptAtOpen, RaisesSigintOnceAfterTheNthCall) {
    const InterruptAt& c = GetParam();
    EXPECT_EQ(open_bench("pcf8583@0xA0", c.fault), 0);
    EXPECT_EQ(i2csim::calls().size(), 8u);
    EXPECT_EQ(interrupts, c.interrupts);
    EXPECT_EQ(calls_at_interrupt, c.at_call);
    // Later calls raise nothing more.
    for (int i = 0; i < 4; ++i) i2c_read_sda();
    EXPECT_EQ(interrupts, c.interrupts);
}

INSTANTIATE_TEST_SUITE_P(Faults, InterruptAtOpen,
                         ::testing::Values(InterruptAt{"interrupt-after=1", 1, 1},
                                           InterruptAt{"interrupt-after=0x3", 1, 3},
                                           InterruptAt{"interrupt-after=8", 1, 8},
                                           InterruptAt{"interrupt-after=100", 0, 0}),
                         [](const auto& info) { return "after_" + std::to_string(info.index); });

TEST_F(Interrupt, CountsFromSetFaults) {
    ASSERT_EQ(open_bench("pcf8583@0xA0"), 0);
    i2csim::clear_records();
    ASSERT_EQ(i2csim::set_faults("interrupt-after=3"), "");
    for (std::size_t call = 1; call <= 6; ++call) {
        i2c_write_pins(PIN_SCL | PIN_SDA_OUT);  // one library call
        EXPECT_EQ(interrupts, call >= 3 ? 1 : 0) << "after call " << call;
    }
    EXPECT_EQ(calls_at_interrupt, 3u);
}

}  // namespace

#if !defined(_WIN32)
// With no handler of the program's own, the default action ends it as Ctrl-C would.
TEST(FaultsDeathTest, InterruptWithNoHandlerEndsTheProgramBySigint) {
    EXPECT_EXIT(
        {
            std::signal(SIGINT, SIG_DFL);
            open_bench("pcf8583@0xA0", "interrupt-after=2");
            std::fprintf(stderr, "still running\n");
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "^$");
}
#endif
