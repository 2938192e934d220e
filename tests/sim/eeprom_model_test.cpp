// The 24Cxx serial EEPROM models on the bus: every part's size, page, write cycle and bus
// addresses as its datasheet gives them; the address counter; writes that write nothing;
// contents loaded from a file; and the settings that are refused.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "call_log.h"
#include "serial_eeprom.h"
#include "sim_test.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr std::uint64_t kMs = 1'000'000;

i2csim::SerialEeprom& eeprom(int address = 0xA0) {
    auto* model = dynamic_cast<i2csim::SerialEeprom*>(i2csim::device_at(address));
    if (model == nullptr) throw std::runtime_error("no serial EEPROM at that address");
    return *model;
}

// Datasheet figures, written out here rather than taken from the model's table.
struct Part {
    const char* name;
    int size;
    int page;
    int word_bytes;
    int bus_addresses;  // from the base 0xA0
    std::uint64_t write_cycle_ns;
};

const Part kParts[] = {
    {"24c01", 128, 8, 1, 1, 5 * kMs},      {"24c02", 256, 8, 1, 1, 5 * kMs},
    {"24c04", 512, 16, 1, 2, 5 * kMs},     {"24c08", 1024, 16, 1, 4, 5 * kMs},
    {"24c16", 2048, 16, 1, 8, 5 * kMs},    {"24c32", 4096, 32, 2, 1, 5 * kMs},
    {"24c64", 8192, 32, 2, 1, 5 * kMs},    {"24c128", 16384, 64, 2, 1, 5 * kMs},
    {"24c256", 32768, 64, 2, 1, 5 * kMs},  {"24c512", 65536, 128, 2, 1, 5 * kMs},
    {"24m01", 131072, 256, 2, 2, 5 * kMs}, {"24m02", 262144, 256, 2, 4, 10 * kMs},
};

// The write address and word-address bytes that select memory address m of a part at 0xA0:
// the bits above the word-address bytes go to bits 3..1 of the bus address.
std::vector<int> select(const Part& part, int m) {
    const int shift = 8 * part.word_bytes;
    std::vector<int> bytes = {0xA0 + ((m >> shift) << 1)};
    for (int i = part.word_bytes - 1; i >= 0; --i) bytes.push_back((m >> (8 * i)) & 0xFF);
    return bytes;
}

// Random read of n bytes from m: the word address, then a repeated start with the read
// address; the chip's current-address read follows the same way without the first part.
std::vector<int> read_at(const Part& part, int m, int n) {
    const std::vector<int> selection = select(part, m);
    send_bytes(selection, false);
    send_bytes({selection[0] | 1}, false);
    return read_bytes(n);
}

// The part's bench is opened with library calls taking no time, so that only the pin
// states count: a poll of the address lasts 0.1 ms.
class EepromPart : public ::testing::TestWithParam<Part> {
  protected:
    void SetUp() override {
        ASSERT_EQ(open_bench_round_trip(std::string(GetParam().name) + "@0xA0", 0), 0);
        i2csim::clear_records();
    }
};

}  // namespace

TEST_P(EepromPart, AnswersItsBusAddressesFromTheBase) {
    for (int a = 0xA0; a <= 0xAE; a += 2) {
        const bool answers = a < 0xA0 + 2 * GetParam().bus_addresses;
        EXPECT_EQ(i2csim::device_at(a) != nullptr, answers) << a;
        EXPECT_EQ(send_bytes({a}), answers ? 1 : 0) << a;
    }
}

TEST_P(EepromPart, StartsErased) {
    const i2csim::SerialEeprom& chip = eeprom();
    for (int m = 0; m < GetParam().size; ++m) ASSERT_EQ(chip.peek(m), 0xFF) << m;
}

// One byte more than a page and a bit, starting three bytes before the end of the second
// page: the bytes roll over to the start of that page and overwrite the first ones.
TEST_P(EepromPart, PageWriteRollsOverWithinThePage) {
    const Part& part = GetParam();
    const int page_start = part.page;
    const int first = page_start + part.page - 3;
    const int n = part.page + 2;
    std::vector<int> bytes = select(part, first);
    std::vector<int> expected(part.size, 0xFF);
    for (int i = 0; i < n; ++i) {
        const int value = (i * 7 + 1) & 0xFF;
        bytes.push_back(value);
        expected[page_start + (first - page_start + i) % part.page] = value;
    }
    ASSERT_EQ(send_bytes(bytes), static_cast<int>(bytes.size()));
    for (int m = 0; m < part.size; ++m) ASSERT_EQ(eeprom().peek(m), expected[m]) << m;
    EXPECT_EQ(eeprom().counter(), page_start + (first - page_start + n) % part.page);
}

// A sequential read past the last byte goes on at the first; a read with no word address
// then goes on where that read stopped.
TEST_P(EepromPart, SequentialReadRollsOverTheWholeMemory) {
    const Part& part = GetParam();
    i2csim::SerialEeprom& chip = eeprom();
    const std::vector<int> marks = {0x11, 0x22, 0x33, 0x44, 0x55};
    const std::vector<int> at = {part.size - 2, part.size - 1, 0, 1, 2};
    for (std::size_t i = 0; i < at.size(); ++i) chip.poke(at[i], marks[i]);
    EXPECT_EQ(read_at(part, part.size - 2, 4), (std::vector<int>{0x11, 0x22, 0x33, 0x44}));
    send_bytes({0xA1}, false);
    EXPECT_EQ(read_bytes(1), std::vector<int>{0x55});
}

TEST_P(EepromPart, WriteCycleRefusesEveryAddressUntilItEnds) {
    const Part& part = GetParam();
    std::vector<int> write = select(part, 0x42);
    write.push_back(0x5A);
    ASSERT_EQ(send_bytes(write), static_cast<int>(write.size()));
    const std::uint64_t stopped = i2csim::now_ns();  // the STOP was two pin states before
    EXPECT_TRUE(eeprom().busy());
    for (int i = 0; i < part.bus_addresses; ++i) {
        EXPECT_EQ(send_bytes({0xA0 + 2 * i}), 0) << "write address " << i;
        EXPECT_EQ(send_bytes({0xA1 + 2 * i}), 0) << "read address " << i;
    }
    // Half a millisecond before the end (a poll takes about 0.15 ms), then at the end.
    i2csim::advance_ns(stopped + part.write_cycle_ns - kMs / 2 - i2csim::now_ns());
    EXPECT_TRUE(eeprom().busy());
    EXPECT_EQ(send_bytes({0xA0}), 0);
    i2csim::advance_ns(stopped + part.write_cycle_ns - i2csim::now_ns());
    EXPECT_FALSE(eeprom().busy());
    for (int i = 0; i < part.bus_addresses; ++i) {
        EXPECT_EQ(send_bytes({0xA0 + 2 * i}), 1) << "write address " << i;
    }
    EXPECT_EQ(read_at(part, 0x42, 1), std::vector<int>{0x5A});
}

INSTANTIATE_TEST_SUITE_P(Eeprom, EepromPart, ::testing::ValuesIn(kParts),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Writes that write nothing, and the address counter ------------------------------------

class EepromModel : public SimBench {
  protected:
    EepromModel() : SimBench("24c16@0xA0") {}
};

TEST_F(EepromModel, WriteEndedByAStartWritesNothing) {
    ASSERT_EQ(send_bytes({0xA2, 0x10, 0x66, 0x77}, false), 4);
    send_bytes({0xA3}, false);
    EXPECT_EQ(read_bytes(1), std::vector<int>{0xFF}) << "read on from 0x112";
    EXPECT_EQ(eeprom().peek(0x110), 0xFF);
    EXPECT_EQ(eeprom().peek(0x111), 0xFF);
    EXPECT_FALSE(eeprom().busy());
    EXPECT_EQ(eeprom().counter(), 0x113);
}

TEST_F(EepromModel, WordAddressAloneSetsTheCounterAndStartsNoCycle) {
    eeprom().poke(0x345, 0x3C);
    ASSERT_EQ(send_bytes({0xA6, 0x45}), 2);
    EXPECT_FALSE(eeprom().busy());
    EXPECT_EQ(eeprom().counter(), 0x345);
    send_bytes({0xA1}, false);
    EXPECT_EQ(read_bytes(1), std::vector<int>{0x3C});
}

// The counter holds the full memory address: a current-address read does not use the block
// bits of its read address byte.
TEST_F(EepromModel, CurrentAddressReadIgnoresItsBlockBits) {
    eeprom().poke(0x124, 0x24);
    eeprom().poke(0x724, 0x99);
    ASSERT_EQ(send_bytes({0xA2, 0x23}), 2);
    send_bytes({0xA3}, false);
    read_bytes(1);  // 0x123
    send_bytes({0xAF}, false);
    EXPECT_EQ(read_bytes(1), std::vector<int>{0x24});
}

TEST_F(EepromModel, CounterFollowsAWrite) {
    eeprom().poke(0x7FC, 0x42);
    ASSERT_EQ(send_bytes({0xAE, 0xFA, 0x01, 0x02}), 4);
    i2csim::advance_ns(5 * kMs);
    send_bytes({0xA1}, false);
    EXPECT_EQ(read_bytes(1), std::vector<int>{0x42});
    EXPECT_EQ(eeprom().peek(0x7FA), 0x01);
    EXPECT_EQ(eeprom().peek(0x7FB), 0x02);
}

// --- Contents from a file -------------------------------------------------------------------

namespace {

// A file of `size` bytes 0, 1, 2, ... in the temporary folder, removed at the end.
class TempFile {
  public:
    explicit TempFile(int size)
        : path_(std::filesystem::temp_directory_path() /
                ("eeprom_model_test_" + std::to_string(getpid()) + ".bin")) {
        std::ofstream out(path_, std::ios::binary);
        for (int i = 0; i < size; ++i) out.put(static_cast<char>(i));
    }
    ~TempFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace

TEST(EepromFile, ShorterFileLeavesTheRestErased) {
    const TempFile file(3);
    ASSERT_EQ(open_bench("24c02@0xA0:file=" + file.path()), 0);
    EXPECT_EQ(eeprom().peek(0), 0x00);
    EXPECT_EQ(eeprom().peek(1), 0x01);
    EXPECT_EQ(eeprom().peek(2), 0x02);
    EXPECT_EQ(eeprom().peek(3), 0xFF);
    EXPECT_EQ(eeprom().peek(255), 0xFF);
    ASSERT_EQ(send_bytes({0xA0, 0x01}, false), 2);
    send_bytes({0xA1}, false);
    EXPECT_EQ(read_bytes(3), (std::vector<int>{0x01, 0x02, 0xFF}));
}

TEST(EepromFile, FileOfTheMemorysSizeFillsIt) {
    const TempFile file(2048);
    ASSERT_EQ(open_bench("24c16@0xA0:file=" + file.path()), 0);
    for (int m = 0; m < 2048; ++m) ASSERT_EQ(eeprom().peek(m), m & 0xFF) << m;
}

// --- Settings refused ------------------------------------------------------------------------

namespace {

struct BadDevices {
    const char* name;
    std::string devices;
    std::string message;      // after "I2CSIM_DEVICES: "
    bool then_kinds = false;  // the line goes on with the list of known kinds
};

const BadDevices kBadDevices[] = {
    {"unknown_part", "24c03@0xA0", "\"24c03@0xA0\": unknown kind \"24c03\"; known kinds", true},
    {"upper_case", "24C02@0xA0", "\"24C02@0xA0\": unknown kind \"24C02\"; known kinds", true},
    {"24c04_misaligned", "24c04@0xA2", "\"24c04@0xA2\": 24c04 answers 0xA0, 0xA4, 0xA8 or 0xAC"},
    {"24c08_misaligned", "24c08@0xA4", "\"24c08@0xA4\": 24c08 answers 0xA0 or 0xA8"},
    {"24c16_misaligned", "24c16@0xAE", "\"24c16@0xAE\": 24c16 answers 0xA0"},
    {"24m02_misaligned", "24m02@0xAC", "\"24m02@0xAC\": 24m02 answers 0xA0 or 0xA8"},
    {"24c02_odd", "24c02@0xA3",
     "\"24c02@0xA3\": the address must be even (the 8-bit write address); 24c02 answers 0xA0, "
     "0xA2, 0xA4, 0xA6, 0xA8, 0xAA, 0xAC or 0xAE"},
    {"clash_on_24c16_last_address", "24c16@0xA0,24c02@0xAE",
     "\"24c02@0xAE\": address 0xAE is already taken by a 24c16"},
    {"clash_24c16_after", "24c02@0xA6,24c16@0xA0",
     "\"24c16@0xA0\": address 0xA6 is already taken by a 24c02"},
    {"clash_24c16_over_the_clock", "pcf8583@0xA2, 24c16@0xA0",
     "\"24c16@0xA0\": address 0xA2 is already taken by a pcf8583"},
    {"clash_24m01_blocks", "24m01@0xA4,24c64@0xA6",
     "\"24c64@0xA6\": address 0xA6 is already taken by a 24m01"},
    {"unknown_parameter", "24c02@0xA0:size=4",
     "\"24c02@0xA0:size=4\": 24c02 takes one parameter: file=PATH, the contents to load"},
    {"file_given_twice", "24c02@0xA0:file=/dev/null:file=/dev/null",
     "\"24c02@0xA0:file=/dev/null:file=/dev/null\": 24c02 takes one parameter: file=PATH, the "
     "contents to load"},
    {"missing_file", "24c02@0xA0:file=/nonexistent/contents.bin",
     "\"24c02@0xA0:file=/nonexistent/contents.bin\": cannot read file "
     "\"/nonexistent/contents.bin\": No such file or directory"},
    {"folder_for_file", "24c02@0xA0:file=/",
     "\"24c02@0xA0:file=/\": cannot read file \"/\": Is "
     "a directory"},
};

class EepromBadSetting : public ::testing::TestWithParam<BadDevices> {};

}  // namespace

TEST_P(EepromBadSetting, PrintsOneLineAndTheOpenFails) {
    CaptureStderr();
    EXPECT_EQ(open_bench(GetParam().devices), 1);
    const std::string line = GetCapturedStderr();
    const std::string expected = "I2CSIM_DEVICES: " + GetParam().message;
    if (GetParam().then_kinds) {
        EXPECT_EQ(line.substr(0, expected.size()), expected);
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    } else {
        EXPECT_EQ(line, expected + "\n");
    }
    EXPECT_FALSE(i2csim::adapter_open());
}

INSTANTIATE_TEST_SUITE_P(Eeprom, EepromBadSetting, ::testing::ValuesIn(kBadDevices),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EepromFile, LongerThanTheMemoryIsRefused) {
    const TempFile file(129);
    CaptureStderr();
    EXPECT_EQ(open_bench("24c01@0xA0:file=" + file.path()), 1);
    EXPECT_EQ(GetCapturedStderr(), "I2CSIM_DEVICES: \"24c01@0xA0:file=" + file.path() +
                                       "\": file \"" + file.path() +
                                       "\" is larger than the 24c01's 128 bytes\n");
}

// The known kinds listed for a bad name include every part, in lower case.
TEST(EepromSettings, UnknownKindListsEveryPart) {
    CaptureStderr();
    EXPECT_EQ(open_bench("eeprom@0xA0"), 1);
    const std::string line = GetCapturedStderr();
    EXPECT_NE(line.find("24c01, 24c02, 24c04, 24c08, 24c16, 24c32, 24c64, 24c128, 24c256, "
                        "24c512, 24m01, 24m02"),
              std::string::npos)
        << line;
}
