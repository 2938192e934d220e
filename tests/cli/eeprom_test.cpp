// EEPROM round trips through the real i2c-bench against the simulated parts: writes, reads
// and verifies at both address widths and across the block bits of the bus address, with
// offsets and lengths that cross pages, block reads and blocks. The chip starts from a known
// image (file=) so that every byte read can be held against it.
//
// Then the chip kept in a file across runs (image=), the write-protect pin held high (wp=1)
// and Ctrl-C in the middle of a write (the fault interrupt-after=N).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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

// ---- One chip across runs: image=, wp=1, Ctrl-C ---------------------------------------------

// A fresh scratch folder for a test, named after it.
fs::path scratch_of(const std::string& name) {
    const fs::path dir = kScratch / ("eeprom-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A run of `--sim eeprom ARGUMENTS --sim-devices DEVICES` with the environment given.
BenchResult run_eeprom(const std::string& arguments, const std::string& devices,
                       std::vector<std::pair<std::string, std::string>> environment = {}) {
    BenchRun bench{words("--sim eeprom " + arguments), std::move(environment)};
    bench.arguments.push_back("--sim-devices");
    bench.arguments.push_back(devices);
    return run_bench(kProgram, bench);
}

std::string byte_text(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

// The verify line for `file` against `chip`, both from `offset`; "" when they match.
std::string difference_line(const std::vector<std::uint8_t>& file,
                            const std::vector<std::uint8_t>& chip, std::uint32_t offset,
                            std::uint32_t memory_size) {
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] != chip[i] && count++ == 0) first = i;
    }
    if (count == 0) return "";
    return "i2c-bench: first difference at " +
           hex(offset + static_cast<std::uint32_t>(first), memory_size) + ": file " +
           byte_text(file[first]) + ", chip " + byte_text(chip[first]) + "; " +
           std::to_string(count) + (count == 1 ? " byte differs\n" : " bytes differ\n");
}

struct ImageCase {
    const char* name;
    const char* part;
    std::uint32_t offset;
    std::uint32_t length;
};

void PrintTo(const ImageCase& c, std::ostream* out) {
    *out << c.name;
}

const ImageCase kImageCases[] = {
    {"C02AcrossPages", "24c02", 0x05, 20},
    // Blocks 0 to 2, each behind its own bus address.
    {"C16AcrossBlocks", "24c16", 0x0F5, 300},
};

class EepromImage : public ::testing::TestWithParam<ImageCase> {};

// A write in one run, with the image file missing (created erased); the next runs, the same
// file loaded, read and verify what it stored, and the file holds it.
TEST_P(EepromImage, WrittenInOneRunSeenInTheNext) {
    const ImageCase& c = GetParam();
    const EepromPartData* part = eeprom_find_part(c.part);
    ASSERT_NE(part, nullptr);
    const fs::path dir = scratch_of(std::string("image-") + c.name);
    const std::string devices = std::string(c.part) + "@0xA0:image=" + (dir / "chip").string();
    const std::vector<std::uint8_t> data = pattern(c.length, 7, 3);
    write_file(dir / "data", data);
    const std::string job =
        std::string(" --type ") + c.part + " --offset " + std::to_string(c.offset) + " ";
    const std::string where = "the " + std::string(c.part) + " at 0x50, " +
                              hex(c.offset, part->size) + " to " +
                              hex(c.offset + c.length - 1, part->size);

    const BenchResult written = run_eeprom("write" + job + (dir / "data").string(), devices);
    ASSERT_EQ(written.err,
              "wrote " + std::to_string(c.length) + " bytes to " + where + "; verified\n");
    ASSERT_EQ(written.status, 0);

    std::vector<std::uint8_t> expected(part->size, 0xFF);
    std::copy(data.begin(), data.end(), expected.begin() + c.offset);
    EXPECT_EQ(read_file(dir / "chip"), expected);

    const BenchResult read = run_eeprom(
        "read" + job + "--length " + std::to_string(c.length) + " -o " + (dir / "out").string(),
        devices);
    EXPECT_EQ(read.err, "read " + std::to_string(c.length) + " bytes from " + where + "\n");
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read_file(dir / "out"), data);

    const BenchResult verified = run_eeprom("verify" + job + (dir / "data").string(), devices);
    EXPECT_EQ(verified.err,
              "verified " + std::to_string(c.length) + " bytes of " + where + ": no difference\n");
    EXPECT_EQ(verified.status, 0);
}

INSTANTIATE_TEST_SUITE_P(, EepromImage, ::testing::ValuesIn(kImageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Write-protected, the chip acknowledges the page writes and stores nothing: the write's own
// read-back and a verify after it both find the old contents, and exit 1.
TEST(EepromWriteProtected, WriteAndVerifyFindTheOldContents) {
    const fs::path dir = scratch_of("write-protected");
    const std::vector<std::uint8_t> old = pattern(256, 37, 11);
    write_file(dir / "chip", old);
    const std::string devices = "24c02@0xA0:image=" + (dir / "chip").string() + ":wp=1";
    // 0x3c to 0x5b: four pages, the first and last partly. One byte is the chip's already.
    std::vector<std::uint8_t> data = pattern(32, 1, 0x80);
    data[10] = old[0x3C + 10];
    write_file(dir / "data", data);
    const std::vector<std::uint8_t> chip(old.begin() + 0x3C, old.begin() + 0x3C + 32);
    const std::string line = difference_line(data, chip, 0x3C, 256);
    ASSERT_NE(line.find("; 31 bytes differ\n"), std::string::npos) << line;

    const std::string job = "--type 24c02 --offset 0x3c " + (dir / "data").string();
    const BenchResult written = run_eeprom("write " + job, devices);
    EXPECT_EQ(written.out, "");
    // After a write the line says first that the chip does not hold what was written.
    const std::string prefix = "i2c-bench: ";
    EXPECT_EQ(written.err,
              prefix + "the chip does not hold what was written: " + line.substr(prefix.size()));
    EXPECT_EQ(written.status, 1);
    EXPECT_EQ(read_file(dir / "chip"), old);

    const BenchResult verified = run_eeprom("verify " + job, devices);
    EXPECT_EQ(verified.err, line);
    EXPECT_EQ(verified.status, 1);
}

// Ctrl-C through the fault: the Nth library call raises SIGINT. The write of 40 bytes to a
// 24c02 from 0x04 is six page writes, 4, 8, 8, 8, 8 and 4 bytes. Its calls on the per-call
// path: the open 1 to 8, the bus speed's rate 9; then each page, its write and its acknowledge
// polls, each followed by i2c-bench's pin sample that the bus is free: the fourth page from
// call 156 on. On the fast path: the open 1 to 8, setting the fast path up 9 to 15, measuring
// the pin rate 16 to 22, the bus speed's rate 23 (all within the open), then each page one
// write and one read (with its polls): the first 24 and 25, the second 26 and 27, the fourth
// 30 and 31.
struct InterruptCase {
    const char* name;
    int call;
    std::uint32_t written;  // bytes from 0x04 the chip holds afterwards: whole pages
    bool slow = true;       // the per-call path (--slow)
};

void PrintTo(const InterruptCase& c, std::ostream* out) {
    *out << c.name;
}

const InterruptCase kInterrupts[] = {
    {"DuringTheOpen", 5, 0},
    {"OnTheFirstPagesFirstCall", 10, 4},
    {"InTheSecondPage", 71, 12},
    {"OnTheThirdPagesLastCall", 155, 20},
    {"OnTheFourthPagesFirstCall", 156, 28},
    {"FastPathSetUp", 12, 0, false},  // set up within the open, for the bus speed
    {"FastPinRateMeasurement", 19, 0, false},
    {"FastFirstPagesWrite", 24, 4, false},
    {"FastSecondPagesRead", 27, 12, false},
    {"FastFourthPagesWrite", 30, 28, false},
};

class EepromInterrupted : public ::testing::TestWithParam<InterruptCase> {};

// The page in progress finishes, no other starts, the run says how far the new data goes and
// exits 130: the chip holds the new bytes up to a page's end and its old ones after.
TEST_P(EepromInterrupted, LeavesWholePagesOnly) {
    const InterruptCase& c = GetParam();
    const fs::path dir = scratch_of(std::string("interrupted-") + c.name);
    const std::vector<std::uint8_t> old = pattern(256, 37, 11);
    write_file(dir / "chip", old);
    const std::vector<std::uint8_t> data = pattern(40, 1, 0x80);
    write_file(dir / "data", data);

    const BenchResult result =
        run_eeprom(std::string(c.slow ? "--slow " : "") + "write --type 24c02 --offset 4 " +
                       (dir / "data").string(),
                   "24c02@0xA0:image=" + (dir / "chip").string(),
                   {{"I2CSIM_FAULT", "interrupt-after=" + std::to_string(c.call)}});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              c.written == 0
                  ? std::string("i2c-bench: interrupted: nothing written\n")
                  : "i2c-bench: interrupted: the chip holds the new data from 0x0004 to " +
                        hex(4 + c.written - 1, 256) + " (whole pages); " + hex(4 + c.written, 256) +
                        " to 0x002b not written\n");
    EXPECT_EQ(result.status, 130);

    std::vector<std::uint8_t> expected = old;
    std::copy(data.begin(), data.begin() + c.written, expected.begin() + 4);
    EXPECT_EQ(read_file(dir / "chip"), expected);
}

INSTANTIATE_TEST_SUITE_P(, EepromInterrupted, ::testing::ValuesIn(kInterrupts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
