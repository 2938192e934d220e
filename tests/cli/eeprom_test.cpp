// EEPROM round trips through the real i2c-bench against the simulated parts: writes, reads
// and verifies at both address widths and across the block bits of the bus address, with
// offsets and lengths that cross pages, block reads and blocks. The chip starts from a known
// image (file=) so that every byte read can be held against it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_run.h"
#include "eeprom_parts.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = BENCH_PROGRAM;
const fs::path kScratch = SCRATCH_DIR;

struct RoundTrip {
    const char* name;
    const char* part;
    int base;  // 7-bit
    std::uint32_t offset;
    std::uint32_t length;
};

void PrintTo(const RoundTrip& c, std::ostream* out) {
    *out << c.name;
}

const RoundTrip kRoundTrips[] = {
    // One word-address byte; 8-byte pages.
    {"C02AcrossPages", "24c02", 0x50, 0x05, 20},
    // Block bit P0: 0x0ff to 0x100 is the step from bus address 0xA4 to 0xA6.
    {"C04AcrossItsBlockAtASecondBase", "24c04", 0x52, 0xF0, 40},
    // Three block bits: 0x0f5 to 0x221 crosses blocks 0, 1 and 2.
    {"C16AcrossBlocks", "24c16", 0x50, 0x0F5, 300},
    {"C16LastPage", "24c16", 0x50, 0x7F0, 16},
    // Two word-address bytes; 32-byte pages.
    {"C64TwoByteAddresses", "24c64", 0x53, 0x1E, 100},
    // a16 in the bus address: 0xffff to 0x10000.
    {"M01AcrossA16", "24m01", 0x56, 0xFFFA, 12},
    {"M02AcrossA16", "24m02", 0x50, 0xFFF0, 64},
    // a17 and a16 both change: 0x1ffff to 0x20000, at the part's second base.
    {"M02AcrossA17", "24m02", 0x54, 0x1FF00, 520},
};

std::vector<std::uint8_t> pattern(std::uint32_t size, int step, int start) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * static_cast<std::uint32_t>(step) + start) & 0xFF);
    }
    return bytes;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string hex(std::uint32_t value, std::uint32_t memory_size) {
    char text[16];
    std::snprintf(text, sizeof text, memory_size > 0x10000 ? "0x%05x" : "0x%04x", value);
    return text;
}

class EepromRoundTrip : public ::testing::TestWithParam<RoundTrip> {
  protected:
    void SetUp() override {
        const RoundTrip& c = GetParam();
        part_ = eeprom_find_part(c.part);
        ASSERT_NE(part_, nullptr);
        dir_ = kScratch / (std::string("eeprom-") + c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        image_ = pattern(part_->size, 37, 11);
        write_file(dir_ / "image", image_);
    }

    // A run of `command` on the part at the case's base, loaded with the image when asked.
    BenchResult run(const std::string& command, bool loaded) const {
        const RoundTrip& c = GetParam();
        char base[16];
        std::snprintf(base, sizeof base, "0x%02X", c.base << 1);
        const std::string devices =
            std::string(c.part) + "@" + base + (loaded ? ":file=" + (dir_ / "image").string() : "");
        char arguments[128];
        std::snprintf(arguments, sizeof arguments, " --type %s --address 0x%02x --offset 0x%x ",
                      c.part, c.base, c.offset);
        BenchRun bench{words("--sim eeprom " + command.substr(0, command.find(' ')) + arguments +
                             command.substr(command.find(' ') + 1)),
                       {}};
        bench.arguments.push_back("--sim-devices");
        bench.arguments.push_back(devices);
        return run_bench(kProgram, bench);
    }

    std::string where() const {
        const RoundTrip& c = GetParam();
        char text[64];
        std::snprintf(text, sizeof text, "the %s at 0x%02x, ", c.part, c.base);
        return text + hex(c.offset, part_->size) + " to " +
               hex(c.offset + c.length - 1, part_->size);
    }

    const EepromPartData* part_ = nullptr;
    fs::path dir_;
    std::vector<std::uint8_t> image_;
};

// The file's bytes go in, in page writes, and the tool's own read-back finds them all.
TEST_P(EepromRoundTrip, WriteThenVerify) {
    const RoundTrip& c = GetParam();
    write_file(dir_ / "data", pattern(c.length, 1, 0x80));
    const BenchResult result = run("write " + (dir_ / "data").string(), true);
    EXPECT_EQ(result.err,
              "wrote " + std::to_string(c.length) + " bytes to " + where() + "; verified\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
}

// The range read to a file is the image's, byte for byte.
TEST_P(EepromRoundTrip, ReadToAFile) {
    const RoundTrip& c = GetParam();
    const BenchResult result =
        run("read --length " + std::to_string(c.length) + " -o " + (dir_ / "out").string(), true);
    EXPECT_EQ(result.err, "read " + std::to_string(c.length) + " bytes from " + where() + "\n");
    EXPECT_EQ(result.status, 0);
    const std::vector<std::uint8_t> expected(image_.begin() + c.offset,
                                             image_.begin() + c.offset + c.length);
    EXPECT_EQ(read_file(dir_ / "out"), expected);
}

// The image's own bytes verify; one changed byte at the end of the range is found.
TEST_P(EepromRoundTrip, VerifyFindsTheOneDifference) {
    const RoundTrip& c = GetParam();
    std::vector<std::uint8_t> same(image_.begin() + c.offset, image_.begin() + c.offset + c.length);
    write_file(dir_ / "same", same);
    const BenchResult matching = run("verify " + (dir_ / "same").string(), true);
    EXPECT_EQ(matching.err, "verified " + std::to_string(c.length) + " bytes of " + where() +
                                ": no difference\n");
    EXPECT_EQ(matching.status, 0);

    std::vector<std::uint8_t> changed = same;
    changed.back() ^= 0x5A;
    write_file(dir_ / "changed", changed);
    const BenchResult differing = run("verify " + (dir_ / "changed").string(), true);
    char values[64];
    std::snprintf(values, sizeof values, ": file 0x%02x, chip 0x%02x; 1 byte differs\n",
                  changed.back(), same.back());
    EXPECT_EQ(differing.err, "i2c-bench: first difference at " +
                                 hex(c.offset + c.length - 1, part_->size) + values);
    EXPECT_EQ(differing.status, 1);
}

INSTANTIATE_TEST_SUITE_P(, EepromRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
