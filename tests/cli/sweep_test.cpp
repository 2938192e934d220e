// The fault sweep: i2c-bench writing three pages of a 24c02 pre-filled with 0x00, with every
// fault (interrupt-after, unplug-after, nack-after) at every position, on each path: every
// page wholly old or wholly new but the one the message calls uncertain, and the message true
// to the image. One test per path, each a few hundred runs of the program: an executable of
// its own, with a time limit to match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

fs::path scratch(const std::string& name) {
    return fresh_folder(kScratch / ("fault-" + name));
}

BenchResult run_with(const std::vector<std::string>& arguments,
                     std::vector<std::pair<std::string, std::string>> environment = {}) {
    BenchRun run{arguments, std::move(environment)};
    return run_bench(kProgram, run);
}

// ---- The fault sweep ------------------------------------------------------------------------

// What a write's outcome says of the chip: bytes it says hold the new data, the page it says
// is uncertain; every other byte it says holds the old.
struct Claim {
    std::uint32_t new_end = 0;  // [first, new_end) hold the new data
    std::optional<std::pair<std::uint32_t, std::uint32_t>> uncertain;  // first, last
};

std::uint32_t hex_at(const std::string& text, std::size_t at) {
    return static_cast<std::uint32_t>(std::stoul(text.substr(at), nullptr, 16));
}

Claim claim_of(const BenchResult& result, std::uint32_t first, std::uint32_t end) {
    Claim claim;
    claim.new_end = first;
    const std::string& err = result.err;
    if (result.status == 0 || err.find("wrote ") != std::string::npos) {
        claim.new_end = end;
        return claim;
    }
    const std::string holds = "holds the new data from 0x";
    if (const std::size_t at = err.find(holds); at != std::string::npos) {
        const std::size_t to = err.find(" to 0x", at);
        claim.new_end = hex_at(err, to + 6) + 1;
    }
    const std::string page = " (the page being written)";
    if (const std::size_t at = err.find(page); at != std::string::npos) {
        const std::size_t start = err.rfind("0x", err.rfind(" to 0x", at) - 1);
        claim.uncertain = {hex_at(err, start + 2), hex_at(err, err.rfind(" to 0x", at) + 6)};
    }
    return claim;
}

// Checks one run: the message against the image, and every page wholly old or wholly new but
// the one the message calls uncertain. Returns "" or what is wrong.
std::string check_image(const BenchResult& result, const std::string& image,
                        const std::string& data, std::uint32_t first, std::uint32_t page_size) {
    const auto end = static_cast<std::uint32_t>(first + data.size());
    const Claim claim = claim_of(result, first, end);
    if (result.status != 0 && result.status != 1 && result.status != 130) {
        return "exit status " + std::to_string(result.status);
    }
    if (image.size() != 256) return "an image of " + std::to_string(image.size()) + " bytes";
    const auto uncertain = [&](std::uint32_t a) {
        return claim.uncertain && a >= claim.uncertain->first && a <= claim.uncertain->second;
    };
    for (std::uint32_t a = 0; a < image.size(); ++a) {
        if (uncertain(a)) continue;
        const bool claimed_new = a >= first && a < claim.new_end;
        const char expected = claimed_new ? data[a - first] : '\0';
        if (image[a] != expected) {
            char text[96];
            std::snprintf(text, sizeof text, "byte 0x%02x is 0x%02x, the message says 0x%02x", a,
                          static_cast<unsigned char>(image[a]),
                          static_cast<unsigned char>(expected));
            return text;
        }
    }
    if (claim.uncertain) {
        const std::uint32_t from = claim.uncertain->first;
        const std::uint32_t to = claim.uncertain->second;
        const std::uint32_t page_end = std::min(end, (from / page_size + 1) * page_size);
        if (from < first || to != page_end - 1 || (from != first && from % page_size != 0)) {
            return "the uncertain range is not the page being written";
        }
    }
    return "";
}

struct SweepPath {
    const char* name;
    bool slow;
};

void PrintTo(const SweepPath& c, std::ostream* out) {
    *out << c.name;
}

class BenchFaultSweep : public ::testing::TestWithParam<SweepPath> {};

// Every fault at every library call of a write of three pages (one of 4 bytes, two of 8) and
// its verify, at every count of acknowledged bytes, over a chip pre-filled with 0x00: each
// page wholly old or wholly new but the one the message calls uncertain, and the message true
// to the chip.
TEST_P(BenchFaultSweep, WholePagesAndAMessageThatMatchesTheImage) {
    const SweepPath& path = GetParam();
    const fs::path dir = scratch(std::string("sweep-") + path.name);
    const std::string data = pattern_bytes(20, 0x80);
    write_file(dir / "data", data);
    const std::string zeros(256, '\0');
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
    if (path.slow) arguments.push_back("--slow");

    write_file(dir / "chip", zeros);
    const BenchResult plain = run_with(arguments, {{"I2CSIM_TALLY", (dir / "tally").string()}});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::uint64_t calls = calls_of(dir / "tally");
    ASSERT_GT(calls, 20u);

    std::vector<std::string> faults;
    // Every call of the open and the first page; every third up to the per-call path's
    // third page; then the verify's reads, every fifteenth (the fast path's job is 25 calls).
    for (std::uint64_t n = 1; n <= calls; n += n < 60 ? 1 : n < 240 ? 3 : 15) {
        faults.push_back("interrupt-after=" + std::to_string(n));
        faults.push_back("unplug-after=" + std::to_string(n));
    }
    // Acknowledged bytes: three page writes of at most 10, their polls, the verify's first.
    for (int n = 0; n <= 40; ++n) faults.push_back("nack-after=" + std::to_string(n));

    int runs = 0;
    int refused_runs = 0;
    for (const std::string& fault : faults) {
        write_file(dir / "chip", zeros);
        const BenchResult result = run_with(arguments, {{"I2CSIM_FAULT", fault}});
        const std::string wrong = check_image(result, read_file(dir / "chip"), data, 4, 8);
        EXPECT_EQ(wrong, "") << fault << ": " << result.err;
        ++runs;
        if (result.status != 0) ++refused_runs;
    }
    // The sweep did reach failures, and not only those.
    EXPECT_GT(refused_runs, runs / 4);
    EXPECT_LT(refused_runs, runs);
}

INSTANTIATE_TEST_SUITE_P(, BenchFaultSweep,
                         ::testing::Values(SweepPath{"PerCall", true}, SweepPath{"Fast", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
