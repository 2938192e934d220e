// The LM75-kind driver and the DS1621's limits against the simulated parts, on both paths:
// each operation's transactions byte for byte and what it returns, the arguments refused
// before anything is sent, and a chip that does not answer.
#include "lm75.h"

#include <functional>
#include <string>
#include <tuple>

#include "call_log.h"
#include "ds1621_limits.h"
#include "registers.h"
#include "sim_bench.h"

namespace {

constexpr int kUntouched = -1;

// The bus: an LM75 at 0x48 (-0.5 C), an LM75A at 0x49 (-54.875 C), a DS1621 at 0x4A.
const char* const kBus = "lm75@0x90:temp=-0.5,lm75a@0x92:temp=-54.875,ds1621@0x94";

struct OperationCase {
    const char* name;
    std::function<int(int*, int*)> run;
    Lines transactions;
    int status;
    int first;  // the outputs, kUntouched for none
    int second = kUntouched;
    Lines fast_transactions = {};  // when not empty: on the fast path instead
};

// Temperatures in 1/256 C: -0.5 C is -128, -54.875 C is -14048, 80 C 20480, 75 C 19200.
const OperationCase kOperations[] = {
    {"lm75_temperature",
     [](int* a, int*) { return lm75_read_temperature(LM75_PART_LM75, 0x48, a); },
     {"S 90+ 00+ Sr 91+ FF+ 80- P"},
     REG_OK,
     -128},
    {"lm75a_temperature",
     [](int* a, int*) { return lm75_read_temperature(LM75_PART_LM75A, 0x49, a); },
     {"S 92+ 00+ Sr 93+ C9+ 20- P"},
     REG_OK,
     -14048},
    // The LM75A's eighths are below an LM75's resolution: read as one, they are dropped.
    {"lm75a_read_as_an_lm75",
     [](int* a, int*) { return lm75_read_temperature(LM75_PART_LM75, 0x49, a); },
     {"S 92+ 00+ Sr 93+ C9+ 20- P"},
     REG_OK,
     -14080},
    {"config",
     [](int* a, int*) { return lm75_read_config(0x48, a); },
     {"S 90+ 01+ Sr 91+ 00- P"},
     REG_OK,
     0x00},
    {"write_config",
     [](int*, int*) { return lm75_write_config(0x48, 0x11A); },
     {"S 90+ 01+ 1A+ P"},
     REG_OK,
     kUntouched},
    {"limits",
     [](int* a, int* b) { return lm75_read_limits(LM75_PART_LM75A, 0x49, a, b); },
     {"S 92+ 03+ Sr 93+ 50+ 00- P", "S 92+ 02+ Sr 93+ 4B+ 00- P"},
     REG_OK,
     20480,
     19200},
    {"write_limits",
     [](int*, int*) { return lm75_write_limits(LM75_PART_LM75, 0x48, 30 * 256 + 128, -10 * 256); },
     {"S 90+ 03+ 1E+ 80+ P", "S 90+ 02+ F6+ 00+ P"},
     REG_OK,
     kUntouched},
    {"shutdown",
     [](int*, int*) { return lm75_shutdown(0x48, 1); },
     {"S 90+ 01+ Sr 91+ 00- P", "S 90+ 01+ 01+ P"},
     REG_OK,
     kUntouched},
    {"wake_when_awake_writes_nothing",
     [](int*, int*) { return lm75_shutdown(0x48, 0); },
     {"S 90+ 01+ Sr 91+ 00- P"},
     REG_OK,
     kUntouched},
    // Arguments refused with nothing sent: off the half degree, out of range, an unknown part.
    {"limit_off_its_step",
     [](int*, int*) { return lm75_write_limits(LM75_PART_LM75A, 0x48, 30 * 256 + 32, 0); },
     {},
     REG_BAD_ARGUMENT,
     kUntouched},
    {"limit_out_of_range",
     [](int*, int*) { return lm75_write_limits(LM75_PART_LM75, 0x48, 80 * 256, -56 * 256); },
     {},
     REG_BAD_ARGUMENT,
     kUntouched},
    {"unknown_part",
     [](int* a, int*) { return lm75_read_temperature(7, 0x48, a); },
     {},
     REG_BAD_ARGUMENT,
     kUntouched},
    {"nobody_at_0x4b",
     [](int* a, int*) { return lm75_read_temperature(LM75_PART_LM75, 0x4B, a); },
     {"S 96- P"},
     REG_NOT_ANSWERING,
     kUntouched,
     kUntouched,
     // The fast path has sent the rest of its program when the refusal is seen.
     {"S 96- 00- Sr 97- FF+ FF- P"}},
    // The DS1621's TH and TL: its commands 0xA1 and 0xA2 as pointers.
    {"ds1621_limits",
     [](int* a, int* b) { return ds1621_read_limits(0x4A, a, b); },
     {"S 94+ A1+ Sr 95+ 0F+ 00- P", "S 94+ A2+ Sr 95+ 0A+ 00- P"},
     REG_OK,
     3840,
     2560},
    {"ds1621_limit_off_its_step",
     [](int*, int*) { return ds1621_write_limits(0x4A, 30 * 256 + 64, 0); },
     {},
     REG_BAD_ARGUMENT,
     kUntouched},
};

class Lm75Operations : public ::testing::TestWithParam<std::tuple<OperationCase, BusPath>> {
  protected:
    void SetUp() override {
        ASSERT_EQ(open_bench(kBus, "", std::get<1>(GetParam())), 0);
        i2csim::clear_records();
    }
};

}  // namespace

TEST_P(Lm75Operations, SendExactlyTheirBytesOnEitherPath) {
    const OperationCase& c = std::get<0>(GetParam());
    int first = kUntouched;
    int second = kUntouched;
    EXPECT_EQ(c.run(&first, &second), c.status);
    const bool fast = std::get<1>(GetParam()) == BusPath::Fast;
    EXPECT_EQ(i2csim::transactions(),
              fast && !c.fast_transactions.empty() ? c.fast_transactions : c.transactions);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(i2csim::check_models(), "");
}

INSTANTIATE_TEST_SUITE_P(Lm75, Lm75Operations,
                         ::testing::Combine(::testing::ValuesIn(kOperations),
                                            ::testing::Values(BusPath::PerCall, BusPath::Fast)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == BusPath::Fast ? "_fast"
                                                                              : "_per_call");
                         });

// Each limit written, then the configuration read until NVB (0x10) is clear: the copy to
// non-volatile memory takes 10 ms, longer than a few fast-path programs.
class Ds1621LimitsWrite : public ::testing::TestWithParam<BusPath> {};

TEST_P(Ds1621LimitsWrite, WaitsForEachCopyToNonVolatileMemory) {
    ASSERT_EQ(open_bench(kBus, "", GetParam()), 0);
    i2csim::clear_records();
    ASSERT_EQ(ds1621_write_limits(0x4A, 30 * 256, -10 * 256 + 128), REG_OK);
    const Lines& lines = i2csim::transactions();
    // TH's write, its polls, TL's write, its polls: each poll busy but the last.
    const auto next_write = [&](std::size_t from, const std::string& write) {
        EXPECT_LT(from, lines.size());
        if (from >= lines.size()) return lines.size();
        EXPECT_EQ(lines[from], write);
        std::size_t at = from + 1;
        while (at < lines.size() && lines[at] == "S 94+ AC+ Sr 95+ 90- P") ++at;
        EXPECT_LT(at, lines.size());
        if (at < lines.size()) {
            EXPECT_EQ(lines[at], "S 94+ AC+ Sr 95+ 80- P");
        }
        return at + 1;
    };
    const std::size_t after_th = next_write(0, "S 94+ A1+ 1E+ 00+ P");
    EXPECT_EQ(next_write(after_th, "S 94+ A2+ F6+ 80+ P"), lines.size());
    int th = kUntouched;
    int tl = kUntouched;
    EXPECT_EQ(ds1621_read_limits(0x4A, &th, &tl), REG_OK);
    EXPECT_EQ(th, 30 * 256);
    EXPECT_EQ(tl, -10 * 256 + 128);
}

INSTANTIATE_TEST_SUITE_P(Lm75, Ds1621LimitsWrite,
                         ::testing::Values(BusPath::PerCall, BusPath::Fast));

TEST(Lm75Parts, ResolutionsFromTheDatasheets) {
    EXPECT_EQ(lm75_temperature_bits(LM75_PART_LM75), 9);
    EXPECT_EQ(lm75_temperature_bits(LM75_PART_LM75A), 11);
    EXPECT_EQ(lm75_limit_bits(LM75_PART_LM75A), 9);
    EXPECT_EQ(lm75_temperature_bits(LM75_PARTS), 0);
}

// The TMP75: its resolution from its configuration, one-shot.
class Tmp75Driver : public ::testing::TestWithParam<BusPath> {};

TEST_P(Tmp75Driver, ResolutionAndOneShot) {
    ASSERT_EQ(open_bench("tmp75@0x9E:temp=-0.3125", "", GetParam()), 0);
    i2csim::clear_records();
    int bits = kUntouched;
    EXPECT_EQ(lm75_read_resolution(LM75_PART_TMP75, 0x4F, &bits), REG_OK);
    EXPECT_EQ(bits, 9) << "power-up: R1 R0 0";
    EXPECT_EQ(lm75_write_config(0x4F, 0x61), REG_OK);  // 12 bits, shut down
    EXPECT_EQ(lm75_read_resolution(LM75_PART_TMP75, 0x4F, &bits), REG_OK);
    EXPECT_EQ(bits, 12);
    i2csim::clear_records();
    EXPECT_EQ(lm75_start_one_shot(LM75_PART_TMP75, 0x4F), REG_OK);
    EXPECT_EQ(i2csim::transactions(), (Lines{"S 9E+ 01+ Sr 9F+ 61- P", "S 9E+ 01+ E1+ P"}));
    i2csim::advance_ns(220'000'000);  // 220 ms: the 12-bit conversion
    int temperature = kUntouched;
    EXPECT_EQ(lm75_read_temperature(LM75_PART_TMP75, 0x4F, &temperature), REG_OK);
    EXPECT_EQ(temperature, -80) << "-0.3125 C in 1/256";
    EXPECT_EQ(lm75_start_one_shot(LM75_PART_LM75A, 0x4F), REG_BAD_ARGUMENT);
    EXPECT_EQ(lm75_conversion_us(LM75_PART_TMP75, 10), 55'000);
    EXPECT_EQ(lm75_conversion_us(LM75_PART_LM75, 12), 0);
}

INSTANTIATE_TEST_SUITE_P(Lm75, Tmp75Driver, ::testing::Values(BusPath::PerCall, BusPath::Fast));
