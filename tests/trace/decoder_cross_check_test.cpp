// The simulator's waveforms against a decoder nobody here wrote: the clock test program, and
// i2c-bench on the fast path, run to their end with I2CSIM_TRACE and I2CSIM_LOG set,
// sigrok-cli's I2C decoder reads the VCD, and every transaction it finds must be the log's:
// same start time, STARTs, repeated STARTs, addresses, bytes, acknowledges and STOPs, in the
// same order. Skipped when sigrok-cli is not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "trace_run.h"

namespace {

// The VCD's timescale is 1 ns; the importer keeps one sample per microsecond, so sample
// numbers are the log's microseconds. One pin state lasts 4.34 us: no two edges merge.
constexpr int kDownsample = 1000;

// sigrok-cli's annotations ("8034-8034 i2c-1: Start") turned into transactions. Anything
// it says outside a transaction, or that is not part of one, is an error.
struct Decoded {
    std::vector<TransactionLine> transactions;
    std::vector<std::string> errors;
};

Decoded parse_annotations(const std::string& output) {
    Decoded decoded;
    std::optional<TransactionLine> open;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t dash = line.find('-');
        const std::size_t tag = line.find(" i2c-1: ");
        if (dash == std::string::npos || tag == std::string::npos) {
            decoded.errors.push_back("unexpected line: " + line);
            continue;
        }
        const std::uint64_t sample = std::stoull(line.substr(0, dash));
        const std::string what = line.substr(tag + 8);
        const std::size_t colon = what.find(": ");
        const std::string kind = what.substr(0, colon);
        if (kind == "Start") {
            if (open) decoded.transactions.push_back(*open);
            open = TransactionLine{sample, "S"};
            continue;
        }
        if (!open) {
            decoded.errors.push_back("outside a transaction: " + line);
            continue;
        }
        if (kind == "Start repeat") {
            open->text += " Sr";
        } else if (kind == "Address read" || kind == "Address write" || kind == "Data read" ||
                   kind == "Data write") {
            open->text += " " + what.substr(colon + 2);
        } else if (kind == "ACK") {
            open->text += "+";
        } else if (kind == "NACK") {
            open->text += "-";
        } else if (kind == "Stop") {
            open->text += " P";
            decoded.transactions.push_back(*open);
            open.reset();
        } else if (kind != "Read" && kind != "Write") {  // the R/W bit, already in the address
            decoded.errors.push_back("unexpected annotation: " + line);
        }
    }
    if (open) decoded.transactions.push_back(*open);  // cut short: no STOP
    return decoded;
}

// Runs sigrok-cli; returns its standard output, or nothing when it fails.
std::optional<std::string> decode(const std::string& sigrok, const std::string& vcd) {
    const std::string command = "'" + sigrok + "' -i '" + vcd +
                                "' -I vcd:downsample=" + std::to_string(kDownsample) +
                                " -P i2c:scl=SCL:sda=SDA:address_format=unshifted"
                                " -A i2c=addr-data:warnings --protocol-decoder-samplenum";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    if (pclose(pipe) != 0) return std::nullopt;
    return output;
}

// A run of one of the programs: the clock test program with no arguments, or i2c-bench
// (--sim) with `arguments`.
struct ProgramRun {
    const char* name;
    std::vector<std::string> arguments;  // i2c-bench's; empty for the clock test
    std::vector<std::string> settings;
    std::vector<std::string> must_show;  // transaction lines the log must have
    int exit_status = 0;
};

// Reads and writes, repeated STARTs, acknowledges and not-acknowledges from both sides, and
// a transaction the unplugged adapter leaves without its STOP.
const ProgramRun kClockTestRuns[] = {
    {"the whole clock test",
     {},
     {},
     {"S A0+ 00+ 80+ 00+ 30+ 59+ 13+ 01+ 60+ P", "S A0+ 02+ Sr A1+ 30+ 59+ 13+ 01+ 60- P",
      "S A0+ 10+ EF+ P", "S A0+ FF+ Sr A1+ 00- P"}},
    {"a chip that stops acknowledging at RAM word 0x80",
     {},
     {"I2CSIM_FAULT=nack-word=0x80"},
     {"S A0+ 80+ 7F- P"}},
    {"an empty bus", {}, {"I2CSIM_DEVICES="}, {"S A0- P"}},
    {"an adapter unplugged in the middle of a clock read",
     {},
     {"I2CSIM_FAULT=unplug-after=100"},
     {"S A0+ 02+ Sr A1+"}},
};

// The bytes an EEPROM write run writes: three pages of the 24c02 (8 bytes each) from 0.
const std::string kPages = "0123456789abcdefghijklmn";

// i2c-bench on the fast path: its pin stream comes back from the chip in whole packets,
// with the bus at rest between programs and acknowledge polls sent back to back, and the
// decoder must still find exactly the log's transactions. Small runs: the VCD of a fast-path
// run holds long stretches of the bus at rest.
const ProgramRun kBenchRuns[] = {
    // Write probes (refused and answered) and read probes with the byte they read; the fast
    // path clocks that byte after a refused read address too, and the log shows it.
    {"a scan of a bus with three devices",
     {"scan"},
     {"I2CSIM_DEVICES=24c02@0xA0,ds1621@0x90,pcf8574@0x40"},
     {"S 10- P", "S 40+ P", "S 90+ P", "S A1+ FF- P", "S A3- FF- P"}},
    // Page writes, each followed by its acknowledge polls (repeated STARTs of refused
    // address bytes), then the verify's sequential read.
    {"an EEPROM write of three pages, verified",
     {"eeprom", "write", "--type", "24c02", "-y", "PAGES"},
     {"I2CSIM_DEVICES=24c02@0xA0"},
     {"S A0+ 00+ 30+ 31+ 32+ 33+ 34+ 35+ 36+ 37+ P", "S A0+ 08+ 38+ 39+ 61+ 62+ 63+ 64+ 65+ 66+ P",
      "S A0+ 10+ 67+ 68+ 69+ 6A+ 6B+ 6C+ 6D+ 6E+ P",
      "S A0+ 00+ Sr A1+ 30+ 31+ 32+ 33+ 34+ 35+ 36+ 37+ 38+ 39+ 61+ 62+ 63+ 64+ 65+ 66+ 67+ 68+ "
      "69+ 6A+ 6B+ 6C+ 6D+ 6E- P"}},
    // Refused at its address: the program's data byte still goes out on the wires, to no
    // device, then its STOP.
    {"a transfer refused at its address",
     {"transfer", "w1@0x50", "0x00"},
     {"I2CSIM_DEVICES="},
     {"S A0- 00- P"},
     1},
    {"a clock read", {"clock", "read"}, {"I2CSIM_DEVICES=pcf8583@0xA0"}, {}},
    // The conversion started, one poll after a wait as long as a conversion (done: 0xC1),
    // then the three reads of the temperature joined by repeated STARTs.
    {"a thermometer read",
     {"thermo", "read"},
     {"I2CSIM_DEVICES=ds1621@0x90"},
     {"S 90+ EE+ P", "S 90+ AC+ Sr 91+ C1- P"}},
};

// Runs each program with I2CSIM_TRACE and I2CSIM_LOG, and compares what sigrok-cli decodes
// from the trace with the log.
void check_runs(const std::string& sigrok, std::span<const ProgramRun> runs, const char* tag) {
    for (const ProgramRun& run : runs) {
        SCOPED_TRACE(run.name);
        const std::string base = ::testing::TempDir() + "cross_check_" + tag + "_" +
                                 std::to_string(getpid()) + "_" +
                                 std::to_string(&run - runs.data());
        const std::string vcd = base + ".vcd";
        const std::string log = base + ".log";
        const std::string pages = base + ".bin";
        std::vector<std::string> settings = run.settings;
        settings.push_back("I2CSIM_TRACE=" + vcd);
        settings.push_back("I2CSIM_LOG=" + log);
        int status = -1;
        if (run.arguments.empty()) {
            status = run_clocktest(settings);
        } else {
            std::ofstream(pages, std::ios::binary) << kPages;
            std::vector<std::string> arguments = run.arguments;
            for (std::string& argument : arguments) {
                if (argument == "PAGES") argument = pages;
            }
            status = run_bench(arguments, settings);
        }
        ASSERT_TRUE(WIFEXITED(status)) << status;
        ASSERT_EQ(WEXITSTATUS(status), run.exit_status);

        const std::vector<TransactionLine> logged = log_transactions(log);
        ASSERT_FALSE(logged.empty());
        std::string all_logged = "\n";
        for (const TransactionLine& t : logged) all_logged += t.text + "\n";
        for (const std::string& line : run.must_show) {
            EXPECT_NE(all_logged.find("\n" + line + "\n"), std::string::npos) << line;
        }

        const std::optional<std::string> output = decode(sigrok, vcd);
        ASSERT_TRUE(output.has_value()) << "sigrok-cli failed on " << vcd;
        const Decoded decoded = parse_annotations(*output);
        EXPECT_TRUE(decoded.errors.empty()) << decoded.errors.front();
        ASSERT_EQ(decoded.transactions.size(), logged.size());
        for (std::size_t i = 0; i < logged.size(); ++i) {
            const TransactionLine& found = decoded.transactions[i];
            ASSERT_EQ(found.text, logged[i].text) << "transaction " << i << " at " << logged[i];
            // The log cuts its times to the microsecond; allow the importer to round.
            const std::uint64_t gap = found.start_us > logged[i].start_us
                                          ? found.start_us - logged[i].start_us
                                          : logged[i].start_us - found.start_us;
            EXPECT_LE(gap, 1u) << "transaction " << i << ": " << found << " vs " << logged[i];
        }
        // Kept for a look when something failed.
        if (!::testing::Test::HasFailure()) {
            std::remove(vcd.c_str());
            std::remove(log.c_str());
            std::remove(pages.c_str());
        }
    }
}

// The program CMake found when it configured the tests; empty when it is not installed.
const std::string kSigrok = SIGROK_CLI;
constexpr const char* kNoSigrok =
    "skipped: the decoder cross-check needs sigrok-cli (install the Debian package sigrok-cli)";

TEST(DecoderCrossCheck, SigrokFindsTheLoggedTransactions) {
    if (kSigrok.empty()) GTEST_SKIP() << kNoSigrok;
    check_runs(kSigrok, kClockTestRuns, "clocktest");
}

TEST(DecoderCrossCheck, SigrokFindsTheFastPathsTransactions) {
    if (kSigrok.empty()) GTEST_SKIP() << kNoSigrok;
    if (std::string(BENCH_PROGRAM).empty()) {
        GTEST_SKIP() << "skipped: i2c-bench is not built (install the Debian package "
                        "libcli11-dev)";
    }
    check_runs(kSigrok, kBenchRuns, "bench");
}

}  // namespace
