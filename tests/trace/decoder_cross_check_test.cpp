// The simulator's waveforms against a decoder nobody here wrote: the clock test program runs
// to its end with I2CSIM_TRACE and I2CSIM_LOG set, sigrok-cli's I2C decoder reads the VCD,
// and every transaction it finds must be the log's: same start time, STARTs, repeated
// STARTs, addresses, bytes, acknowledges and STOPs, in the same order. Skipped when
// sigrok-cli is not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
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

struct ProgramRun {
    const char* name;
    std::vector<std::string> settings;
    std::vector<std::string> must_show;  // transaction lines the log must have
};

// Reads and writes, repeated STARTs, acknowledges and not-acknowledges from both sides, and
// a transaction the unplugged adapter leaves without its STOP.
const ProgramRun kRuns[] = {
    {"the whole clock test",
     {},
     {"S A0+ 00+ 80+ 00+ 30+ 59+ 13+ 01+ 60+ P", "S A0+ 02+ Sr A1+ 30+ 59+ 13+ 01+ 60- P",
      "S A0+ 10+ EF+ P", "S A0+ FF+ Sr A1+ 00- P"}},
    {"a chip that stops acknowledging at RAM word 0x80",
     {"I2CSIM_FAULT=nack-word=0x80"},
     {"S A0+ 80+ 7F- P"}},
    {"an empty bus", {"I2CSIM_DEVICES="}, {"S A0- P"}},
    {"an adapter unplugged in the middle of a clock read",
     {"I2CSIM_FAULT=unplug-after=100"},
     {"S A0+ 02+ Sr A1+"}},
};

TEST(DecoderCrossCheck, SigrokFindsTheLoggedTransactions) {
    // The program CMake found when it configured the tests; empty when it is not installed.
    const std::string sigrok = SIGROK_CLI;
    if (sigrok.empty()) {
        GTEST_SKIP() << "skipped: the decoder cross-check needs sigrok-cli (install the Debian "
                        "package sigrok-cli)";
    }

    for (const ProgramRun& run : kRuns) {
        SCOPED_TRACE(run.name);
        const std::string base = ::testing::TempDir() + "cross_check_" + std::to_string(getpid()) +
                                 "_" + std::to_string(&run - kRuns);
        const std::string vcd = base + ".vcd";
        const std::string log = base + ".log";
        std::vector<std::string> settings = run.settings;
        settings.push_back("I2CSIM_TRACE=" + vcd);
        settings.push_back("I2CSIM_LOG=" + log);
        const int status = run_clocktest(settings);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        ASSERT_EQ(WEXITSTATUS(status), 0);

        const std::vector<TransactionLine> logged = log_transactions(log);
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
        if (!HasFailure()) {
            std::remove(vcd.c_str());
            std::remove(log.c_str());
        }
    }
}

}  // namespace
