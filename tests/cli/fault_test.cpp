// Faults a user met with i2c-bench, each with the fixture that shows it: an output file that
// must survive a failed read, an EEPROM at the clock's address, empty values, a full disk
// for standard output, a bad simulated bus, Ctrl-C at the last step of a job. One table of
// runs, each with the files it starts from and the files it must leave; then the runs that
// need a count from another run (the last library call of a job).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = BENCH_PROGRAM;
const fs::path kScratch = SCRATCH_DIR;

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// 256 bytes that no chip and no run of the tool would produce by chance.
std::string old_bytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>((i * 73 + 41) & 0xFF);
    return bytes;
}

// Registers 0x00 to 0x06 that pass for a clock's (stopped flag clear, 01.01 00:00:00.00), the
// rest zeros: a 24c02 holding them does not count.
std::string clock_like_bytes() {
    std::string bytes = std::string("\x00\x00\x00\x00\x00\x01\x01", 7);
    bytes.resize(256, '\0');
    return bytes;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct FaultCase {
    const char* name;
    std::vector<std::string> arguments;        // "{dir}" is the case's scratch folder
    std::map<std::string, std::string> files;  // written before the run, checked after
    std::vector<std::pair<std::string, std::string>> environment;
    std::string err;
    int status;
    std::string out = "";
    std::string output = "";  // standard output to this file instead of a pipe ("-": closed)
    std::vector<std::string> absent = {};           // files the run must not leave
    std::map<std::string, std::string> after = {};  // files the run changes, as they must be
    std::string input = "";  // a file of the case's folder for standard input
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kOld = old_bytes();
const std::string kNotAClock =
    "i2c-bench: clock set: what answers at 0x50 is not a clock (a 24Cxx EEPROM answers there "
    "too): ";

const FaultCase kFaults[] = {
    // ---- A read that fails leaves its output file as it was.
    {"ReadOnAnEmptyBusKeepsTheFile",
     {"--sim", "--sim-devices", "", "eeprom", "read", "--type", "24c02", "-o", "{dir}/backup"},
     {{"backup", kOld}},
     {},
     "i2c-bench: the 24c02 at 0x50 did not answer the read at 0x0000; {dir}/backup left as it "
     "was\n",
     1,
     "",
     "",
     {"backup.partial"}},
    {"ReadWithoutAdapterKeepsTheFile",
     {"--sim", "eeprom", "read", "--type", "24c02", "-o", "{dir}/backup"},
     {{"backup", kOld}},
     {{"I2CSIM_ADAPTER", "absent"}},
     "i2c-bench: no adapter: the adapter library found none (is it plugged in, and not in use by "
     "another program?); {dir}/backup left as it was\n",
     1,
     "",
     "",
     {"backup.partial"}},
    {"ReadOfANewFileThatFailsCreatesNone",
     {"--sim", "--sim-devices", "", "eeprom", "read", "--type", "24c02", "-o", "{dir}/new"},
     {},
     {},
     "i2c-bench: the 24c02 at 0x50 did not answer the read at 0x0000; {dir}/new not written\n",
     1,
     "",
     "",
     {"new", "new.partial"}},
    // A file beside the output that is the user's is not taken for the one being written.
    {"ReadDoesNotTakeAPartialFileThatIsThere",
     {"--sim", "--sim-devices", "24c02@0xA0:file={dir}/chip", "eeprom", "read", "--type", "24c02",
      "-o", "{dir}/backup"},
     {{"chip", kOld}, {"backup", "before"}, {"backup.partial", "mine"}},
     {},
     "read 256 bytes from the 24c02 at 0x50, 0x0000 to 0x00ff\n",
     0,
     "",
     "",
     {"backup.partial-2"},
     {{"backup", kOld}}},

    // ---- An EEPROM at the clock's address is not taken for a clock.
    {"ClockReadOfAnEeprom",
     {"--sim", "--sim-devices", "24c02@0xA0:image={dir}/chip", "clock", "read"},
     {{"chip", std::string(256, '\xff')}},
     {},
     "i2c-bench: the clock at 0x50 holds no valid date and time: hundredths 0xff, seconds 0xff, "
     "minutes 0xff, hours 0x3f, day 0x3f, month 0x1f, weekday 0x07 (a chip that is not a "
     "clock, or a clock never set)\n",
     1},
    {"ClockSetOnAnErasedEeprom",
     {"--sim", "--sim-devices", "24c02@0xA0:image={dir}/chip", "clock", "set", "12:00:00", "--date",
      "1.1", "--year", "1", "--weekday", "0"},
     {{"chip", std::string(256, '\xff')}},
     {},
     kNotAClock + "its first byte has the stop flag set, but it holds no valid date and time "
                  "(hundredths 0xff, seconds 0xff, minutes 0xff, hours 0x3f, day 0x3f, month 0x1f, "
                  "weekday 0x07); nothing written\n",
     1},
    // Bytes that read as a valid time: the counter that does not advance tells.
    {"ClockSetOnAnEepromThatLooksLikeAClock",
     {"--sim", "--sim-devices", "24c02@0xA0:image={dir}/chip", "clock", "set", "12:00:00"},
     {{"chip", clock_like_bytes()}},
     {},
     kNotAClock + "its hundredths counter stayed at 0x00 over 100 reads; nothing written\n",
     1},
    {"ClockSetOnAnEepromThatLooksLikeAClockPerCall",
     {"--sim", "--slow", "--sim-devices", "24c02@0xA0:image={dir}/chip", "clock", "set",
      "12:00:00"},
     {{"chip", clock_like_bytes()}},
     {},
     kNotAClock + "its hundredths counter stayed at 0x00 over 12 reads; nothing written\n",
     1},

    // ---- Every empty value is bad usage, as is --name= with nothing after it.
    {"EmptyLength",
     {"--sim", "eeprom", "erase", "--type", "24c02", "--offset", "0x10", "--length", "", "-y"},
     {},
     {},
     "i2c-bench: --length: an empty value: give N, or leave it out\n",
     2},
    {"EmptyOffset",
     {"--sim", "eeprom", "read", "--type", "24c02", "--offset", ""},
     {},
     {},
     "i2c-bench: --offset: an empty value: give N, or leave it out\n",
     2},
    {"EmptyWeekday",
     {"--sim", "clock", "set", "12:00:00", "--weekday", ""},
     {},
     {},
     "i2c-bench: --weekday: an empty value: give N, or leave it out\n",
     2},
    {"EmptyScanRange",
     {"--sim", "scan", "", ""},
     {},
     {},
     "i2c-bench: FIRST: an empty value: give FIRST, or leave it out\n",
     2},
    {"EqualsWithNothingAfterIt",
     {"--sim", "eeprom", "write", "--type", "24c02", "--offset=", "{dir}/data"},
     {{"data", "hello"}},
     {},
     "i2c-bench: --offset: an empty value: give N, or leave it out\n",
     2},
    {"EqualsWithNothingAfterItForAnOptionalValue",
     {"--sim", "thermo", "read", "--watch="},
     {},
     {},
     "i2c-bench: --watch: an empty value after \"=\": give a value, or --watch alone\n",
     2},
    // For --sim-devices "" is the empty bus: the command after it stays the command.
    {"SimDevicesEqualsIsTheEmptyBus",
     {"--sim", "--sim-devices=", "clock", "read"},
     {},
     {},
     "i2c-bench: no answer from the clock at 0x50: is the chip there?\n",
     1},

    // ---- Output that cannot be written is a failure, not success, and not bad usage.
    {"DumpToAFullDisk",
     {"--sim", "--sim-devices", "24c02@0xA0", "eeprom", "read", "--type", "24c02"},
     {},
     {},
     "i2c-bench: standard output: cannot write it: No space left on device\n",
     1,
     "",
     "/dev/full"},
    {"DumpToAClosedOutput",
     {"--sim", "--sim-devices", "24c02@0xA0", "eeprom", "read", "--type", "24c02"},
     {},
     {},
     "i2c-bench: standard output: cannot write it: it is closed\n",
     1,
     "",
     "-"},
    {"ScanToAFullDisk",
     {"--sim", "--sim-devices", "", "scan"},
     {},
     {},
     "i2c-bench: standard output: cannot write it: No space left on device\n",
     1,
     "",
     "/dev/full"},
    {"ClockReadToAFullDisk",
     {"--sim", "clock", "read"},
     {},
     {},
     "i2c-bench: standard output: cannot write it: No space left on device\n",
     1,
     "",
     "/dev/full"},
    {"ReadIntoAFullDevice",
     {"--sim", "--sim-devices", "24c02@0xA0", "eeprom", "read", "--type", "24c02", "-o",
      "/dev/full"},
     {},
     {},
     "i2c-bench: /dev/full: cannot write it: No space left on device\n",
     1},

    // ---- A simulated bus the simulator refuses is bad usage, said once.
    {"SimDevicesAddressThePartCannotHave",
     {"--sim", "--sim-devices", "24c16@0xA8", "scan"},
     {},
     {},
     "i2c-bench: --sim-devices: \"24c16@0xA8\": 24c16 answers 0xA0\n",
     2},
    {"SimDevicesTemperatureOutOfRange",
     {"--sim", "--sim-devices", "ds1621@0x90:temp=125.5", "thermo", "read"},
     {},
     {},
     "i2c-bench: --sim-devices: \"ds1621@0x90:temp=125.5\": temp must be a temperature in "
     "degrees Celsius from -55 to 125, e.g. temp=-10.5\n",
     2},
    {"SimDevicesWithoutSim",
     {"--sim-devices", "24c02@0xA0", "scan"},
     {},
     {},
     "i2c-bench: --sim-devices: the simulated bus needs --sim (without it the tool talks to the "
     "adapter the library finds)\n",
     2},

    // ---- Standard input and output as "-".
    {"ReadRawToStandardOutput",
     {"--sim", "-q", "--sim-devices", "24c02@0xA0:file={dir}/chip", "eeprom", "read", "--type",
      "24C02", "--length", "4", "-o", "-"},
     {{"chip", "ABCD1234"}},
     {},
     "",
     0,
     "ABCD"},

    {"WriteFromStandardInput",
     {"--sim", "--sim-devices", "24c02@0xA0:image={dir}/chip", "eeprom", "write", "--type", "24c02",
      "--offset", "2", "-"},
     {{"chip", std::string(256, '\0')}, {"data", "hi"}},
     {},
     "wrote 2 bytes to the 24c02 at 0x50, 0x0002 to 0x0003; verified\n",
     0,
     "",
     "",
     {},
     {{"chip", std::string("\0\0hi", 4) + std::string(252, '\0')}},
     "data"},
    {"VerifyFromStandardInput",
     {"--sim", "--sim-devices", "24c02@0xA0:file={dir}/chip", "eeprom", "verify", "--type", "24c02",
      "-"},
     {{"chip", "hello"}, {"data", "help"}},
     {},
     "i2c-bench: first difference at 0x0003: file 0x70, chip 0x6c; 1 byte differs\n",
     1,
     "",
     "",
     {},
     {},
     "data"},

    // ---- Small ones.
    {"OneByte",
     {"--sim", "--sim-devices", "24c02@0xA0", "eeprom", "read", "--type", "24c02", "--offset",
      "0xff", "-o", "{dir}/one"},
     {},
     {},
     "read 1 byte from the 24c02 at 0x50, 0x00ff to 0x00ff\n",
     0},
    {"LengthPastTheOffsetsRoom",
     {"--sim", "eeprom", "read", "--type", "24c02", "--offset", "0xff", "--length", "2"},
     {},
     {},
     "i2c-bench: --length: 2 bytes do not fit: from offset 0x00ff the 24c02 has 1 byte left\n",
     2},
    {"InputIsAFolder",
     {"--sim", "eeprom", "verify", "--type", "24c02", "{dir}"},
     {},
     {},
     "i2c-bench: {dir}: cannot read it: it is a folder\n",
     2},
    {"ControlCharactersShown",
     {"--sim", "expander", "write", "\x1b[2J"},
     {},
     {},
     "i2c-bench: VALUE: \"\\x1b[2J\" is not a number: 0 to 255 (0xff), in hex (0x), decimal or "
     "binary (0b)\n",
     2},
    {"MisspeltOption",
     {"--sim", "eeprom", "read", "--type", "24c02", "--adress", "0x50"},
     {},
     {},
     "i2c-bench: \"--adress\" is not an option of eeprom read: did you mean --address?\n",
     2},
    {"MisspeltCommand",
     {"--sim", "eeprom", "raed"},
     {},
     {},
     "i2c-bench: \"raed\" is not a command of eeprom: did you mean read? one of read, write, "
     "verify, erase\n",
     2},
    {"OptionTwice",
     {"--sim", "eeprom", "read", "--type", "24c02", "--type", "24c04"},
     {},
     {},
     "i2c-bench: --type: given more than once; give it once\n",
     2},
    {"ArgumentMissing",
     {"--sim", "expander", "write"},
     {},
     {},
     "i2c-bench: expander write: VALUE is required: 0 to 255: hex (0x), decimal or binary (0b)\n",
     2},
};

class BenchFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BenchFault, ShowsTheSoundBehaviour) {
    const FaultCase& c = GetParam();
    const fs::path dir = kScratch / (std::string("fault-") + c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& [name, bytes] : c.files) write_file(dir / name, bytes);
    const auto expand = [&](const std::string& text) { return replaced(text, "{dir}", dir); };

    BenchRun run;
    for (const std::string& argument : c.arguments) run.arguments.push_back(expand(argument));
    run.environment = {{"LD_LIBRARY_PATH", (dir / "no-library").string()}};
    run.environment.insert(run.environment.end(), c.environment.begin(), c.environment.end());
    run.output = c.output;
    if (!c.input.empty()) run.input = (dir / c.input).string();
    const BenchResult result = run_bench(kProgram, run);

    EXPECT_EQ(result.err, expand(c.err));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    // The files the run started from are as they were.
    for (const auto& [name, bytes] : c.files) {
        const auto changed = c.after.find(name);
        EXPECT_EQ(read_file(dir / name), changed == c.after.end() ? bytes : changed->second)
            << name;
    }
    for (const std::string& name : c.absent) {
        EXPECT_FALSE(fs::exists(dir / name)) << name << " left behind";
    }
}

INSTANTIATE_TEST_SUITE_P(, BenchFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Runs measured against another run ------------------------------------------------------

// A fresh scratch folder named after the test.
fs::path scratch(const std::string& name) {
    return fresh_folder(kScratch / ("fault-" + name));
}

BenchResult run_with(const std::vector<std::string>& arguments,
                     std::vector<std::pair<std::string, std::string>> environment = {}) {
    BenchRun run{arguments, std::move(environment)};
    return run_bench(kProgram, run);
}

struct LastCallCase {
    const char* name;
    std::vector<std::string> arguments;  // after --sim; "{dir}" the scratch folder
    std::string devices;
};

void PrintTo(const LastCallCase& c, std::ostream* out) {
    *out << c.name;
}

const LastCallCase kLastCalls[] = {
    {"EepromWrite", {"eeprom", "write", "--type", "24c16", "{dir}/data"}, "24c16@0xA0"},
    {"EepromWritePerCall",
     {"--slow", "eeprom", "write", "--type", "24c02", "{dir}/small"},
     "24c02@0xA0"},
    {"ClockSet", {"clock", "set", "12:00:00"}, "pcf8583@0xA0"},
    {"ClockRead", {"clock", "read"}, "pcf8583@0xA0"},
    {"Transfer", {"transfer", "w1@0x50", "0x00", "r2"}, "24c02@0xA0"},
    {"Scan", {"scan"}, "24c02@0xA0"},
};

class BenchLastCall : public ::testing::TestWithParam<LastCallCase> {};

// Ctrl-C at the last library call of a job comes when the work is done: the run reports it
// done, exit 0, exactly as the run without Ctrl-C.
TEST_P(BenchLastCall, WorkThatFinishedIsReportedAsFinished) {
    const LastCallCase& c = GetParam();
    const fs::path dir = scratch(std::string("last-call-") + c.name);
    write_file(dir / "data", pattern_bytes(2048, 0x80));
    write_file(dir / "small", pattern_bytes(24, 0x80));
    std::vector<std::string> arguments = {"--sim", "--sim-devices", c.devices};
    for (const std::string& argument : c.arguments) {
        arguments.push_back(replaced(argument, "{dir}", dir));
    }
    const BenchResult plain = run_with(arguments, {{"I2CSIM_TALLY", (dir / "tally").string()}});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::uint64_t calls = calls_of(dir / "tally");
    ASSERT_GT(calls, 8u);
    const BenchResult interrupted =
        run_with(arguments, {{"I2CSIM_FAULT", "interrupt-after=" + std::to_string(calls)}});
    EXPECT_EQ(interrupted.status, 0) << interrupted.err;
    EXPECT_EQ(interrupted.err, plain.err);
    EXPECT_EQ(interrupted.out, plain.out);
}

INSTANTIATE_TEST_SUITE_P(, BenchLastCall, ::testing::ValuesIn(kLastCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C during a read: the rows read so far, then the range they cover, exit 130; never
// bytes that were not read.
TEST(BenchReadInterrupted, PrintsWhatWasReadOnly) {
    const fs::path dir = scratch("read-interrupted");
    write_file(dir / "chip", pattern_bytes(2048, 0));
    // The open (8 calls), then the fast path's set-up inside the first piece's read (1024
    // bytes on the fast path): Ctrl-C there lets the piece finish.
    const BenchResult result =
        run_with({"--sim", "--sim-devices", "24c16@0xA0:file=" + (dir / "chip").string(), "eeprom",
                  "read", "--type", "24c16"},
                 {{"I2CSIM_FAULT", "interrupt-after=12"}});
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.err, "i2c-bench: interrupted: read 0x0000 to 0x03ff only\n");
    std::string rows;
    for (int row = 0; row < 0x400; row += 16) {
        char line[80];
        std::snprintf(line, sizeof line, "%04x:", row);
        rows += line;
        for (int i = 0; i < 16; ++i) {
            std::snprintf(line, sizeof line, " %02x", (row + i) & 0xFF);
            rows += line;
        }
        rows += "    ";
        for (int i = 0; i < 16; ++i) {
            const int byte = (row + i) & 0xFF;
            rows += byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
        }
        rows += "\n";
    }
    EXPECT_EQ(result.out, rows);
}

// Ctrl-C during a read into a file: the file is left as it was; the bytes read are kept
// beside it, under the name the message gives.
TEST(BenchReadInterrupted, IntoAFileKeepsItAndWhatWasRead) {
    const fs::path dir = scratch("read-interrupted-file");
    write_file(dir / "chip", pattern_bytes(256, 7));
    write_file(dir / "backup", kOld);
    const BenchResult result =
        run_with({"--sim", "--slow", "--sim-devices", "24c02@0xA0:file=" + (dir / "chip").string(),
                  "eeprom", "read", "--type", "24c02", "-o", (dir / "backup").string()},
                 {{"I2CSIM_FAULT", "interrupt-after=100"}});
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.err,
              "i2c-bench: interrupted: read 0x0000 to 0x003f only; the 64 bytes read "
              "are in " +
                  (dir / "backup.partial").string() + ", " + (dir / "backup").string() +
                  " left as it was\n");
    EXPECT_EQ(read_file(dir / "backup"), kOld);
    EXPECT_EQ(read_file(dir / "backup.partial"), pattern_bytes(64, 7));
}

// --no-verify writes and reads nothing back; without it the write is read back.
TEST(BenchNoVerify, ReadsNothingBack) {
    const fs::path dir = scratch("no-verify");
    write_file(dir / "data", pattern_bytes(20, 0x80));
    for (const bool verify : {false, true}) {
        const fs::path log = dir / (verify ? "log-verified" : "log");
        std::vector<std::string> arguments = {
            "--sim", "--sim-devices", "24c02@0xA0", "eeprom",
            "write", "--type",        "24c02",      (dir / "data").string()};
        if (!verify) arguments.push_back("--no-verify");
        const BenchResult result = run_with(arguments, {{"I2CSIM_LOG", log.string()}});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, std::string("wrote 20 bytes to the 24c02 at 0x50, 0x0000 to "
                                          "0x0013; ") +
                                  (verify ? "verified\n" : "not verified\n"));
        // A read of the chip: its read address acknowledged.
        EXPECT_EQ(read_file(log).find(" A1+ ") != std::string::npos, verify) << read_file(log);
    }
}

// A device that refuses one data byte and takes the bytes after it: the per-call path stops
// at the refused byte, the fast path has sent the rest of the page. Either way the message
// says the page being written is uncertain and claims nothing of it, and the pages before
// hold the new data.
TEST(BenchRefusedByte, ThePageBeingWrittenIsUncertain) {
    const fs::path dir = scratch("refused-byte");
    const std::string data = pattern_bytes(40, 0x80);
    write_file(dir / "data", data);
    for (const bool slow : {true, false}) {
        write_file(dir / "chip", std::string(256, '\0'));
        std::vector<std::string> arguments = {"--sim",
                                              "--sim-devices",
                                              "24c02@0xA0:image=" + (dir / "chip").string(),
                                              "eeprom",
                                              "write",
                                              "--type",
                                              "24c02",
                                              "--offset",
                                              "4",
                                              (dir / "data").string()};
        if (slow) arguments.push_back("--slow");
        // Bytes after the address byte: the first page's word address and its 4 bytes (0x04
        // to 0x07), then the second page's word address and its bytes: the 9th is its third
        // data byte, for 0x0a.
        const BenchResult result = run_with(arguments, {{"I2CSIM_FAULT", "nack-byte=9"}});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "i2c-bench: the 24c02 at 0x50 did not answer the page write at 0x0008: the "
                  "chip holds the new data from 0x0004 to 0x0007 (whole pages); 0x0008 to 0x000f "
                  "(the page being written) may hold all, part or none of it; 0x0010 to 0x002b "
                  "not written\n");
        const std::string chip = read_file(dir / "chip");
        ASSERT_EQ(chip.size(), 256u);
        EXPECT_EQ(chip.substr(4, 4), data.substr(0, 4));
        EXPECT_EQ(chip.substr(0x10), std::string(256 - 0x10, '\0'));
        // The page: its first two bytes new; after the refused one, the rest of the page's
        // bytes one place early on the fast path (the chip's pointer did not move for the
        // refused byte), nothing on the per-call path.
        EXPECT_EQ(chip.substr(0x08, 2), data.substr(4, 2));
        EXPECT_EQ(chip.substr(0x0a, 5), slow ? std::string(5, '\0') : data.substr(7, 5))
            << (slow ? "per-call" : "fast");
    }
}

// Ctrl-C during a scan: the grid as far as it was probed, then where it stopped.
TEST(BenchScanInterrupted, PrintsThePartProbed) {
    // On the per-call path a probe is a few calls: Ctrl-C some way into the range.
    const BenchResult result = run_with({"--sim", "--slow", "--sim-devices", "", "scan"},
                                        {{"I2CSIM_FAULT", "interrupt-after=100"}});
    EXPECT_EQ(result.status, 130);
    const std::string prefix = "i2c-bench: interrupted: the scan stopped after 0x";
    ASSERT_TRUE(result.err.starts_with(prefix)) << result.err;
    const auto last = static_cast<int>(std::stoul(result.err.substr(prefix.size()), nullptr, 16));
    EXPECT_GT(last, 0x08);
    EXPECT_LT(last, 0x77);
    EXPECT_TRUE(result.out.starts_with("     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n"))
        << result.out;
    // An empty bus: "--" for each address probed, 0x08 to the last, and none after.
    std::size_t dashes = 0;
    for (std::size_t at = 0; (at = result.out.find("--", at)) != std::string::npos; at += 2) {
        ++dashes;
    }
    EXPECT_EQ(dashes, static_cast<std::size_t>(last - 0x08 + 1)) << result.out;
}

}  // namespace
