// The EEPROM block operations against simulated 24Cxx chips: their transactions byte for
// byte at both address widths and across the block bits, the argument checks, a
// not-acknowledge at every byte they send, the polling bound, a lost adapter, and round
// trips across page and block boundaries.
#include "eeprom_block.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "call_log.h"
#include "serial_eeprom.h"
#include "sim_bench.h"
#include "transaction_cut.h"

namespace {

const EepromPartData& part(const char* name) {
    const EepromPartData* found = eeprom_find_part(name);
    if (found == nullptr) throw std::runtime_error(std::string("no part ") + name);
    return *found;
}

i2csim::SerialEeprom& chip(int address) {
    auto* model = dynamic_cast<i2csim::SerialEeprom*>(i2csim::device_at(address));
    if (model == nullptr) throw std::runtime_error("no serial EEPROM at that address");
    return *model;
}

std::string hex(int byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte & 0xFF);
    return text;
}

// "11+ 22+ 33-": bytes as the transaction log shows them, the last with `last`.
std::string logged(const std::vector<unsigned char>& bytes, char last) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text += (i == 0 ? "" : " ") + hex(bytes[i]) + (i + 1 == bytes.size() ? last : '+');
    }
    return text;
}

// A recognisable byte for every memory address.
unsigned char pattern(int address) {
    return static_cast<unsigned char>((address * 7 + (address >> 8) * 13 + 1) & 0xFF);
}

std::vector<unsigned char> pattern_from(int address, int length) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < length; ++i) bytes.push_back(pattern(address + i));
    return bytes;
}

bool bus_at_rest() {
    return i2csim::open_transaction().empty() && !i2csim::wires().scl && i2csim::wires().sda;
}

// "S A4- Sr A4- ... Sr A4+ P": acknowledge polls until the chip answers, with at least one
// refused (the write cycle takes several round trips).
bool polled_until_answered(const std::string& line, int address) {
    const std::string refused = hex(address) + "-";
    const std::string answered = "Sr " + hex(address) + "+ P";
    if (line.rfind("S " + refused, 0) != 0 || !line.ends_with(answered)) return false;
    std::string polls = "S " + refused;
    while (polls.size() + 1 + answered.size() < line.size()) polls += " Sr " + refused;
    return polls + " " + answered == line;
}

template <typename Case>
class BlockBench : public SimBench, public ::testing::WithParamInterface<Case> {
  protected:
    BlockBench() : SimBench(this->GetParam().devices) {}
};

}  // namespace

// --- Transactions -------------------------------------------------------------------------

namespace {

struct ReadCase {
    const char* name;
    const char* devices;
    const char* part;
    int base;
    int address;
    int length;
    const char* setup;  // the bytes before the repeated start: write address, word address
    int read_address;
};

const ReadCase kReadCases[] = {
    {"24c02_base_a4", "24c02@0xA4", "24c02", 0xA4, 0x10, 3, "A4+ 10+", 0xA5},
    {"24c02_one_byte", "24c02@0xA4", "24c02", 0xA4, 0x10, 1, "A4+ 10+", 0xA5},
    {"24c02_to_the_end", "24c02@0xA4", "24c02", 0xA4, 0xFC, 4, "A4+ FC+", 0xA5},
    // Block bits P2 P1 P0: 0x2FE is block 2; the read runs on into block 3.
    {"24c16_into_the_next_block", "24c16@0xA0", "24c16", 0xA0, 0x2FE, 4, "A4+ FE+", 0xA5},
    {"24c16_last_block", "24c16@0xA0", "24c16", 0xA0, 0x7F0, 16, "AE+ F0+", 0xAF},
    {"24c64_two_word_bytes", "24c64@0xA2", "24c64", 0xA2, 0x1234, 5, "A2+ 12+ 34+", 0xA3},
    // Block bits A2 a17 a16 at base 0xA8: 0x1FFFE is block 1 (0xAA), run on into block 2.
    {"24m02_into_the_next_block", "24m02@0xA8", "24m02", 0xA8, 0x1FFFE, 4, "AA+ FF+ FE+", 0xAB},
    {"24m02_last_block", "24m02@0xA8", "24m02", 0xA8, 0x3FF00, 256, "AE+ FF+ 00+", 0xAF},
};

using BlockReads = BlockBench<ReadCase>;

}  // namespace

TEST_P(BlockReads, OneAddressSetUpThenEveryByte) {
    const ReadCase& c = GetParam();
    for (int i = 0; i < c.length; ++i) chip(c.base).poke(c.address + i, pattern(c.address + i));
    std::vector<unsigned char> data(c.length);
    ASSERT_EQ(eeprom_read_block(&part(c.part), c.base, c.address, data.data(), c.length), 0);
    const std::vector<unsigned char> expected = pattern_from(c.address, c.length);
    EXPECT_EQ(data, expected);
    EXPECT_EQ(i2csim::transactions(),
              Lines{std::string("S ") + c.setup + " Sr " + hex(c.read_address) + "+ " +
                    logged(expected, '-') + " P"});
    EXPECT_TRUE(bus_at_rest());
}

INSTANTIATE_TEST_SUITE_P(Eeprom, BlockReads, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct WriteCase {
    const char* name;
    const char* devices;
    const char* part;
    int base;
    int address;
    int length;
    const char* setup;  // the write address and word-address bytes
};

const WriteCase kWriteCases[] = {
    {"24c02_base_a4", "24c02@0xA4", "24c02", 0xA4, 0x12, 3, "A4+ 12+"},
    {"24c02_one_byte", "24c02@0xA4", "24c02", 0xA4, 0x17, 1, "A4+ 17+"},
    {"24c02_whole_page", "24c02@0xA4", "24c02", 0xA4, 0x18, 8, "A4+ 18+"},
    {"24c16_last_page", "24c16@0xA0", "24c16", 0xA0, 0x7F0, 16, "AE+ F0+"},
    {"24c16_block_1", "24c16@0xA0", "24c16", 0xA0, 0x1F8, 8, "A2+ F8+"},
    {"24c64_two_word_bytes", "24c64@0xA2", "24c64", 0xA2, 0x1FE0, 32, "A2+ 1F+ E0+"},
    {"24m02_block_2", "24m02@0xA8", "24m02", 0xA8, 0x20000, 256, "AC+ 00+ 00+"},
    {"24m02_end_of_page", "24m02@0xA8", "24m02", 0xA8, 0x3FFFD, 3, "AE+ FF+ FD+"},
};

using PageWrites = BlockBench<WriteCase>;

}  // namespace

TEST_P(PageWrites, OneWriteThenPollsUntilTheChipAnswers) {
    const WriteCase& c = GetParam();
    const std::vector<unsigned char> data = pattern_from(c.address, c.length);
    ASSERT_EQ(eeprom_write_page(&part(c.part), c.base, c.address, data.data(), c.length), 0);
    const Lines& lines = i2csim::transactions();
    ASSERT_EQ(lines.size(), 2u) << "the write, then one transaction of polls";
    EXPECT_EQ(lines[0], std::string("S ") + c.setup + " " + logged(data, '+') + " P");
    const int address = std::stoi(std::string(c.setup).substr(0, 2), nullptr, 16);
    EXPECT_TRUE(polled_until_answered(lines[1], address)) << lines[1];
    for (int i = 0; i < c.length; ++i) {
        EXPECT_EQ(chip(c.base).peek(c.address + i), data[i]) << c.address + i;
    }
    EXPECT_EQ(chip(c.base).peek(c.address + c.length), 0xFF) << "nothing after the bytes";
    EXPECT_EQ(chip(c.base).peek(c.address - 1), 0xFF) << "nothing before them";
    EXPECT_FALSE(chip(c.base).busy());
    EXPECT_TRUE(bus_at_rest());
}

INSTANTIATE_TEST_SUITE_P(Eeprom, PageWrites, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Bad arguments: status 2, no library call ---------------------------------------------

namespace {

struct ArgumentCase {
    const char* name;
    const char* part;  // nullptr: a null part
    int base;
    int address;
    int length;
    bool null_data;
    bool read;  // eeprom_read_block, else eeprom_write_page
};

const ArgumentCase kArgumentCases[] = {
    {"read_null_part", nullptr, 0xA0, 0, 1, false, true},
    {"write_null_part", nullptr, 0xA0, 0, 1, false, false},
    {"read_null_data", "24c02", 0xA0, 0, 1, true, true},
    {"write_null_data", "24c02", 0xA0, 0, 1, true, false},
    // Bases: 0xA0 to 0xAE, even, aligned to the addresses the part answers.
    {"base_below_a0", "24c02", 0x9E, 0, 1, false, true},
    {"base_above_ae", "24c02", 0xB0, 0, 1, false, false},
    {"odd_base", "24c02", 0xA1, 0, 1, false, true},
    {"24c04_base_a2", "24c04", 0xA2, 0, 1, false, false},
    {"24c08_base_a4", "24c08", 0xA4, 0, 1, false, true},
    {"24c16_base_a8", "24c16", 0xA8, 0, 1, false, true},
    {"24m01_base_a2", "24m01", 0xA2, 0, 1, false, false},
    {"24m02_base_a4", "24m02", 0xA4, 0, 1, false, true},
    // Addresses and lengths.
    {"read_negative_address", "24c02", 0xA0, -1, 1, false, true},
    {"write_negative_address", "24c02", 0xA0, -1, 1, false, false},
    {"read_address_at_size", "24c02", 0xA0, 256, 1, false, true},
    {"write_address_at_size", "24c16", 0xA0, 2048, 1, false, false},
    {"24c01_address_128", "24c01", 0xA0, 128, 1, false, true},
    {"read_length_0", "24c02", 0xA0, 0, 0, false, true},
    {"write_length_0", "24c02", 0xA0, 0, 0, false, false},
    {"read_negative_length", "24c02", 0xA0, 0, -1, false, true},
    {"read_past_the_end", "24c02", 0xA0, 254, 3, false, true},
    {"24m02_read_past_the_end", "24m02", 0xA0, 0x3FFFF, 2, false, true},
    {"24m02_read_longer_than_the_chip", "24m02", 0xA0, 0, 0x40001, false, true},
    {"write_crossing_its_page", "24c02", 0xA0, 0x12, 7, false, false},
    {"write_longer_than_a_page", "24c02", 0xA0, 0x10, 9, false, false},
    {"24c16_write_crossing_into_the_next_block", "24c16", 0xA0, 0xFF, 2, false, false},
};

class BlockArguments : public SimBench, public ::testing::WithParamInterface<ArgumentCase> {
  protected:
    BlockArguments() : SimBench("24c16@0xA0") {}
};

}  // namespace

TEST_P(BlockArguments, RefusedWithNothingSent) {
    const ArgumentCase& c = GetParam();
    const EepromPartData* p = c.part != nullptr ? &part(c.part) : nullptr;
    std::vector<unsigned char> data(16, 0x5A);
    unsigned char* bytes = c.null_data ? nullptr : data.data();
    EXPECT_EQ(c.read ? eeprom_read_block(p, c.base, c.address, bytes, c.length)
                     : eeprom_write_page(p, c.base, c.address, bytes, c.length),
              2);
    EXPECT_TRUE(i2csim::calls().empty());
    EXPECT_EQ(data, std::vector<unsigned char>(16, 0x5A)) << "data untouched";
}

INSTANTIATE_TEST_SUITE_P(Eeprom, BlockArguments, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class BlockOn24c02 : public SimBench {
  protected:
    BlockOn24c02() : SimBench("24c02@0xA0") {}
};

}  // namespace

// The largest arguments accepted: the whole memory in one read, a whole page in one write.
TEST_F(BlockOn24c02, AcceptsTheWholeChipAndAWholePage) {
    std::vector<unsigned char> bytes(256);
    EXPECT_EQ(eeprom_read_block(&part("24c02"), 0xA0, 0, bytes.data(), 256), 0);
    EXPECT_EQ(bytes, std::vector<unsigned char>(256, 0xFF));
    EXPECT_EQ(eeprom_write_page(&part("24c02"), 0xA0, 0xF8, bytes.data(), 8), 0);
}

// --- Not acknowledged at every byte position ----------------------------------------------

namespace {

struct FailureCase {
    const char* name;
    const char* devices;
    const char* part;
    int base;
    int address;
    bool write;
    int sends;  // bytes the master sends and the chip acknowledges in a clean run
    int setup;  // of which the write address and the word-address bytes
};

constexpr int kLength = 4;

const FailureCase kFailureCases[] = {
    // Read: write address, word address(es), read address.
    {"read_one_word_byte", "24c16@0xA0", "24c16", 0xA0, 0x312, false, 3, 2},
    {"read_two_word_bytes", "24m02@0xA8", "24m02", 0xA8, 0x31234, false, 4, 3},
    // Write: write address, word address(es), four data bytes; then the poll.
    {"write_one_word_byte", "24c16@0xA0", "24c16", 0xA0, 0x312, true, 6, 2},
    {"write_two_word_bytes", "24m02@0xA8", "24m02", 0xA8, 0x31234, true, 7, 3},
};

using BlockNotAcknowledged = BlockBench<FailureCase>;

int run(const FailureCase& c, std::vector<unsigned char>& data) {
    return c.write ? eeprom_write_page(&part(c.part), c.base, c.address, data.data(), kLength)
                   : eeprom_read_block(&part(c.part), c.base, c.address, data.data(), kLength);
}

}  // namespace

TEST_P(BlockNotAcknowledged, StopsAndReturnsOneAtEveryBytePosition) {
    const FailureCase& c = GetParam();
    for (int i = 0; i < kLength; ++i) chip(c.base).poke(c.address + i, 0x77);
    std::vector<unsigned char> data = {0x11, 0x22, 0x33, 0x44};
    ASSERT_EQ(run(c, data), 0);
    Lines clean = i2csim::transactions();
    if (c.write) clean.pop_back();  // the polls are not cut: they refuse on their own

    for (int n = 0; n < c.sends; ++n) {
        SCOPED_TRACE("not acknowledged after " + std::to_string(n) + " bytes");
        i2csim::advance_ns(20'000'000);  // the write cycle of the run before is over
        for (int i = 0; i < kLength; ++i) chip(c.base).poke(c.address + i, 0x77);
        i2csim::clear_records();
        ASSERT_EQ(i2csim::set_faults("nack-after=" + std::to_string(n)), "");
        std::vector<unsigned char> out = {0x11, 0x22, 0x33, 0x44};
        EXPECT_EQ(run(c, out), 1);
        EXPECT_EQ(i2csim::transactions(), cut_after_acknowledged(clean, n));
        EXPECT_TRUE(bus_at_rest());
        EXPECT_EQ(out, c.write ? data : std::vector<unsigned char>(kLength, 0))
            << "a failed read leaves zeros";
        // The chip stores the data bytes it acknowledged before the stop, and only those.
        const int stored = c.write ? std::max(0, n - c.setup) : 0;
        for (int i = 0; i < kLength; ++i) {
            EXPECT_EQ(chip(c.base).peek(c.address + i), i < stored ? data[i] : 0x77) << i;
        }
        EXPECT_EQ(i2c_adapter_lost(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Eeprom, BlockNotAcknowledged, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Acknowledge polling, shared with the byte write --------------------------------------

// A chip that never answers again after the page: EEPROM_POLL_LIMIT polls, then the stop.
TEST(PagePolling, GivesUpAfterTheBound) {
    ASSERT_EQ(open_bench_round_trip("24c02@0xA4", 100), 0);
    i2csim::clear_records();
    ASSERT_EQ(i2csim::set_faults("nack-after=4"), "");
    const unsigned char data[] = {0x01, 0x02};
    EXPECT_EQ(eeprom_write_page(&part("24c02"), 0xA4, 0x30, data, 2), 1);
    std::string polls = "S A4-";
    for (int i = 1; i < EEPROM_POLL_LIMIT; ++i) polls += " Sr A4-";
    EXPECT_EQ(i2csim::transactions(), (Lines{"S A4+ 30+ 01+ 02+ P", polls + " P"}));
    EXPECT_TRUE(bus_at_rest());
    EXPECT_EQ(i2c_adapter_lost(), 0) << "a chip that does not answer, not a lost adapter";
}

// The write cycle of a whole 24m02 page (10 ms) outlasts many polls on the fastest adapter.
TEST(PagePolling, RepeatsTheStartUntilTheChipAnswers) {
    ASSERT_EQ(open_bench_round_trip("24m02@0xA0", 100), 0);
    i2csim::clear_records();
    const std::vector<unsigned char> data = pattern_from(0x100, 256);
    EXPECT_EQ(eeprom_write_page(&part("24m02"), 0xA0, 0x100, data.data(), 256), 0);
    ASSERT_EQ(i2csim::transactions().size(), 2u);
    EXPECT_TRUE(polled_until_answered(i2csim::transactions()[1], 0xA0));
    EXPECT_GT(i2csim::transactions()[1].size(), std::string("S A0- Sr A0- Sr A0+ P").size());
    EXPECT_FALSE(chip(0xA0).busy());
}

// --- A lost adapter -----------------------------------------------------------------------

// A sample lost among the bytes the chip sends: every acknowledge slot went well, but the
// read fails, leaves zeros, and i2c_adapter_lost says why.
TEST_F(BlockOn24c02, ReadFailsOnASampleLostAmongTheData) {
    for (int a = 0x20; a < 0x24; ++a) chip(0xA0).poke(a, pattern(a));
    // Samples: the acknowledges of A0, 20 and A1, then the data bits; the 12th is the first
    // bit of the second byte.
    ASSERT_EQ(i2csim::set_faults("fail-sample=12"), "");
    std::vector<unsigned char> data(4, 0x5A);
    EXPECT_EQ(eeprom_read_block(&part("24c02"), 0xA0, 0x20, data.data(), 4), 1);
    EXPECT_EQ(data, std::vector<unsigned char>(4, 0));
    EXPECT_EQ(i2csim::transactions(),
              Lines{"S A0+ 20+ Sr A1+ " + logged(pattern_from(0x20, 4), '-') + " P"});
    EXPECT_EQ(i2c_adapter_lost(), 1);
    EXPECT_TRUE(bus_at_rest());
}

// Unplugged while the chip sends: the rest of the read fails, and so does the read.
TEST_F(BlockOn24c02, ReadFailsWhenUnpluggedWhileTheChipSends) {
    // start 1, A0 4, 20 4, start 1, A1 4: 14 calls; 30 more reach into the second byte (a
    // byte read and answered takes 25).
    ASSERT_EQ(i2csim::set_faults("unplug-after=44"), "");
    std::vector<unsigned char> data(4, 0x5A);
    EXPECT_EQ(eeprom_read_block(&part("24c02"), 0xA0, 0x20, data.data(), 4), 1);
    EXPECT_EQ(data, std::vector<unsigned char>(4, 0));
    EXPECT_EQ(i2c_adapter_lost(), 1);
}

// Unplugged in the write cycle: every poll fails (a failed sample reads as not acknowledged)
// until the bound; the status is 1 and i2c_adapter_lost tells the adapter from the chip.
TEST_F(BlockOn24c02, WriteFailsWhenUnpluggedDuringThePolls) {
    // start 1, A0 4, 30 4, two bytes 8, stop 1: 18 calls, then the first poll's start.
    ASSERT_EQ(i2csim::set_faults("unplug-after=19"), "");
    const unsigned char data[] = {0x01, 0x02};
    EXPECT_EQ(eeprom_write_page(&part("24c02"), 0xA0, 0x30, data, 2), 1);
    EXPECT_EQ(i2c_adapter_lost(), 1);
    EXPECT_EQ(chip(0xA0).peek(0x30), 0x01) << "the page reached the chip before the unplug";
}

// --- Round trips across page and block boundaries -----------------------------------------

namespace {

struct RoundTripCase {
    const char* name;
    const char* devices;
    const char* part;
    int base;
    int first;  // the span written page by page, then read back in one block read
    int length;
};

const RoundTripCase kRoundTripCases[] = {
    {"24c02_at_ae", "24c02@0xAE", "24c02", 0xAE, 0x7B, 21},
    {"24c16_blocks_0_to_2", "24c16@0xA0", "24c16", 0xA0, 0x0F5, 0x120},
    {"24c64_pages", "24c64@0xA6", "24c64", 0xA6, 0x0FF1, 100},
    {"24m02_blocks_1_to_2", "24m02@0xA8", "24m02", 0xA8, 0x1FF3A, 0x200},
    {"24m02_to_the_end", "24m02@0xA0", "24m02", 0xA0, 0x3FEF0, 0x110},
};

using BlockRoundTrip = BlockBench<RoundTripCase>;

}  // namespace

TEST_P(BlockRoundTrip, PagesWrittenReadBackInOneRead) {
    const RoundTripCase& c = GetParam();
    const EepromPartData& p = part(c.part);
    const std::vector<unsigned char> data = pattern_from(c.first, c.length);
    int pages = 0;
    for (int at = c.first; at < c.first + c.length; ++pages) {
        const int room = static_cast<int>(p.page_size - at % p.page_size);
        const int n = std::min(room, c.first + c.length - at);
        ASSERT_EQ(eeprom_write_page(&p, c.base, at, &data[at - c.first], n), 0) << at;
        at += n;
    }
    EXPECT_GT(pages, 1);
    EXPECT_EQ(chip(c.base).peek(c.first - 1), 0xFF) << "nothing written before the span";

    i2csim::clear_records();
    std::vector<unsigned char> back(c.length);
    ASSERT_EQ(eeprom_read_block(&p, c.base, c.first, back.data(), c.length), 0);
    EXPECT_EQ(back, data);
    EXPECT_EQ(i2csim::transactions().size(), 1u) << "one read";
    for (int i = 0; i < c.length; ++i) {
        ASSERT_EQ(chip(c.base).peek(c.first + i), data[i]) << c.first + i;
    }
}

INSTANTIATE_TEST_SUITE_P(Eeprom, BlockRoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });
