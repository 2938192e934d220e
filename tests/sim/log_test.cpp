// The transaction log (I2CSIM_LOG): the adapter's events and the bus transactions, one line
// each, in simulated time, readable while the program runs; standard error for "-"; a
// transaction cut short written at process end.
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "sim_test.h"
#include "waveform.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::string log_path() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return ::testing::TempDir() + "i2csim_" + name + ".log";
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines but the timing checker's: the clock test's rate breaks the clock chip's
// repeated-START set-up time, and these tests look at the transactions.
std::vector<std::string> transaction_and_event_lines(const std::string& path) {
    std::vector<std::string> lines;
    for (std::string& line : read_lines(path)) {
        if (line.find(" timing: ") == std::string::npos) lines.push_back(std::move(line));
    }
    return lines;
}

// Seconds with six decimals, cut (not rounded) to the microsecond.
std::string seconds(std::uint64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64 ".%06" PRIu64, ns / 1'000'000'000,
                  ns / 1000 % 1'000'000);
    return text;
}

// The log's lines at 4 pin updates per baud unit: there the bus layer's own rate keeps the
// clock chip's timing but for repeated STARTs, so these logs show only their own lines
// (timing_check_test.cpp shows the timing lines).
void set_log(const std::string& devices, const std::string& log) {
    clear_sim_settings();
    setenv("I2CSIM_DEVICES", devices.c_str(), 1);
    setenv("I2CSIM_BITBANG_FACTOR", "4", 1);
    setenv("I2CSIM_LOG", log.c_str(), 1);
    i2csim::record(true);
}

struct OpenCase {
    const char* name;
    std::string devices;
    std::string open_line;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class LogOpen : public ::testing::TestWithParam<OpenCase> {};

// The bus layer's open: the adapter, then its rate and mode, each at the time its call
// began; the read-back check that follows makes no transaction.
TEST_P(LogOpen, ShowsTheDevicesTheRateAndTheMode) {
    const std::string path = log_path();
    set_log(GetParam().devices, path);
    ASSERT_EQ(i2c_open(), 0);
    const auto& calls = i2csim::calls();
    ASSERT_GE(calls.size(), 3u);
    ASSERT_EQ(calls[1].kind, i2csim::CallKind::SetBaudRate);
    ASSERT_EQ(calls[2].kind, i2csim::CallKind::SetBitMode);
    EXPECT_EQ(read_lines(path), (std::vector<std::string>{
                                    GetParam().open_line,
                                    seconds(calls[1].start_ns) + " rate 57600",
                                    seconds(calls[2].start_ns) + " mode 0x01 mask 0x03",
                                }));
    // With the default figures: one round trip (1 ms) per call before them.
    EXPECT_EQ(seconds(calls[2].start_ns), "0.002000");
}

INSTANTIATE_TEST_SUITE_P(Buses, LogOpen,
                         ::testing::Values(OpenCase{"OneClock", "pcf8583@0xA0",
                                                    "0.000000 open pcf8583@0xA0"},
                                           OpenCase{"TwoClocks", "pcf8583@0xA2, pcf8583@0xA0",
                                                    "0.000000 open pcf8583@0xA2 pcf8583@0xA0"},
                                           OpenCase{"Empty", "", "0.000000 open"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Log, TransactionIsTheRecordedLineTimedAtItsStart) {
    const std::string path = log_path();
    set_log("pcf8583@0xA0", path);
    ASSERT_EQ(i2c_open(), 0);
    i2csim::clear_records();
    const std::size_t lines_before = transaction_and_event_lines(path).size();
    const std::uint64_t t0 = i2csim::now_ns();
    bus_read(0x02, 5);  // the clock read: word address, repeated START, five bytes
    ASSERT_EQ(i2csim::transactions().size(), 1u);
    const std::string& record = i2csim::transactions()[0];
    EXPECT_TRUE(std::regex_match(record, std::regex("S A0\\+ 02\\+ Sr A1\\+( [0-9A-F]{2}\\+){4} "
                                                    "[0-9A-F]{2}- P")))
        << record;

    // Written by the time the last call returned; SDA falls in the START's third state.
    const std::vector<std::string> lines = transaction_and_event_lines(path);
    ASSERT_EQ(lines.size(), lines_before + 1);
    EXPECT_EQ(lines.back(), seconds(t0 + 2 * i2csim::bitbang_period_ns()) + " " + record);
}

TEST(Log, NotAcknowledgedAddressAndEveryTransactionInOrder) {
    const std::string path = log_path();
    set_log("pcf8583@0xA0", path);
    ASSERT_EQ(i2c_open(), 0);
    const std::size_t lines_before = transaction_and_event_lines(path).size();
    EXPECT_EQ(send_bytes({0xA4}), 0);  // nobody answers
    i2c_stop();
    EXPECT_EQ(send_bytes({0xA0, 0x10, 0x55}), 3);
    const std::vector<std::string> lines = transaction_and_event_lines(path);
    ASSERT_EQ(lines.size(), lines_before + 2);
    EXPECT_TRUE(std::regex_match(lines[lines_before], std::regex("[0-9]+\\.[0-9]{6} S A4- P")))
        << lines[lines_before];
    EXPECT_TRUE(std::regex_match(lines[lines_before + 1],
                                 std::regex("[0-9]+\\.[0-9]{6} S A0\\+ 10\\+ 55\\+ P")))
        << lines[lines_before + 1];
}

// Events of calls made straight to the entry points, faults set after the open. With the
// default figures the open ends at 1 ms, and no rate set leaves the power-on 9600 baud:
// one pin state lasts 1 / (9600 x 4) s = 26.041 us.
struct EventCase {
    const char* name;
    std::string faults;
    std::function<void(FtHandle)> calls;
    std::vector<std::string> lines;  // after the open's line
};

const EventCase kEventCases[] = {
    {"RateOutOfRange",
     "",
     [](FtHandle h) { FT_SetBaudRate(h, 100); },
     {"0.001000 rate 100 failed"}},
    {"RateRefusedByFault",
     "fail-baud",
     [](FtHandle h) { FT_SetBaudRate(h, 57600); },
     {"0.001000 rate 57600 failed"}},
    {"ModeUnknown",
     "",
     [](FtHandle h) { FT_SetBitMode(h, 0x03, 0x02); },
     {"0.001000 mode 0x02 mask 0x03 failed"}},
    {"ModeRefusedByFault",
     "fail-bitmode",
     [](FtHandle h) { FT_SetBitMode(h, 0x03, 0x01); },
     {"0.001000 mode 0x01 mask 0x03 failed"}},
    {"SecondSampleFails",
     "fail-sample=2",
     [](FtHandle h) {
         std::uint8_t pins = 0;
         for (int i = 0; i < 3; ++i) FT_GetBitMode(h, &pins);
     },
     {"0.002000 sample failed"}},
    // Two one-byte writes work (each 26.041 us + 1 ms); the third call is refused.
    {"UnpluggedAfterTwoCalls",
     "unplug-after=2",
     [](FtHandle h) {
         for (int i = 0; i < 3; ++i) write_pins(h, {0x00});
     },
     {"0.003052 unplugged"}},
    // SIGINT ignored here: the line comes when the second call, which raised it, ended.
    {"InterruptAfterTwoCalls",
     "interrupt-after=2",
     [](FtHandle h) {
         const auto previous = std::signal(SIGINT, SIG_IGN);
         for (int i = 0; i < 3; ++i) write_pins(h, {0x00});
         std::signal(SIGINT, previous);
     },
     {"0.003052 interrupt"}},
    // The calls of synchronous mode: what each set, asked or returned. Nothing written: the
    // read waits out its timeout (1 s) and returns nothing.
    {"SyncSetUp",
     "",
     [](FtHandle h) {
         FT_SetTimeouts(h, 1000, 1000);
         FT_SetUSBParameters(h, 4096, 4096);
         FT_SetLatencyTimer(h, 2);
         FT_Purge(h, 3);
         FtWord n = 0;
         FT_GetQueueStatus(h, &n);
         std::uint8_t bytes[4];
         FT_Read(h, bytes, 4, &n);
     },
     {"0.001000 timeouts 1000 1000", "0.002000 usb 4096 4096", "0.003000 latency 2",
      "0.004000 purge 3", "0.005000 queue 0", "0.006000 read 4 -> 0"}},
    // Refused arguments cost no time.
    {"SyncArgumentsRefused",
     "",
     [](FtHandle h) {
         FT_SetLatencyTimer(h, 1);
         FT_Purge(h, 4);
         FT_SetUSBParameters(h, 100, 64);
     },
     {"0.001000 latency 1 failed", "0.001000 purge 4 failed", "0.001000 usb 100 64 failed"}},
    {"SyncModeRefusedByFault",
     "fail-sync",
     [](FtHandle h) { FT_SetBitMode(h, 0x03, 0x04); },
     {"0.001000 mode 0x04 mask 0x03 failed"}},
    {"LatencyRefusedByFault",
     "fail-latency",
     [](FtHandle h) { FT_SetLatencyTimer(h, 2); },
     {"0.001000 latency 2 failed"}},
    // START, A0 acknowledged, STOP in mode 0x04 from 3 ms: the transaction timed when SDA
    // falls, two pin states on; the samples, 35 of them, come when the 16 ms latency timer
    // ends; the first read is cut to half.
    {"SyncTransactionAndShortRead",
     "short-read=1",
     [](FtHandle h) {
         using namespace waveform;
         FT_SetTimeouts(h, 1000, 1000);
         FT_SetBitMode(h, 0x03, 0x04);
         write_pins(h, kStart + sent(0xA0) + kStop);
         std::uint8_t samples[35];
         FtWord n = 0;
         FT_Read(h, samples, 35, &n);
         FT_GetQueueStatus(h, &n);
     },
     {"0.001000 timeouts 1000 1000", "0.002000 mode 0x04 mask 0x03", "0.003052 S A0+ P",
      "0.004000 read 35 -> 17", "0.019000 queue 18"}},
};

void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

class LogEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(LogEvents, OneLineEach) {
    const std::string path = log_path();
    set_log("pcf8583@0xA0", path);
    FtHandle handle = nullptr;
    ASSERT_EQ(FT_Open(0, &handle), FT_STATUS_OK);
    ASSERT_EQ(i2csim::set_faults(GetParam().faults), "");
    GetParam().calls(handle);
    std::vector<std::string> expected = {"0.000000 open pcf8583@0xA0"};
    expected.insert(expected.end(), GetParam().lines.begin(), GetParam().lines.end());
    EXPECT_EQ(read_lines(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Calls, LogEvents, ::testing::ValuesIn(kEventCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Log, DashWritesToStandardError) {
    set_log("pcf8583@0xA0", "-");
    CaptureStderr();
    ASSERT_EQ(i2c_open(), 0);
    send_bytes({0xA0});
    const std::string written = GetCapturedStderr();
    EXPECT_EQ(written.rfind("0.000000 open pcf8583@0xA0\n0.001000 rate 57600\n", 0), 0u) << written;
    EXPECT_TRUE(std::regex_search(written, std::regex("\n[0-9]+\\.[0-9]{6} S A0\\+ P\n$")))
        << written;
}

// A child process leaves a transaction open and ends normally: the log closes with the
// transaction as far as it went, without its STOP.
TEST(Log, TransactionCutShortIsWrittenAtProcessEnd) {
    const std::string path = log_path();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        set_log("pcf8583@0xA0", path);
        if (i2c_open() != 0) std::_Exit(2);
        if (send_bytes({0xA0, 0x05}, false) != 2) std::_Exit(3);
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::vector<std::string> lines = read_lines(path);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("[0-9]+\\.[0-9]{6} S A0\\+ 05\\+")))
        << lines.back();
}

}  // namespace
