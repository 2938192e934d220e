// vcd2svg: reading the bus wires out of a VCD, finding and decoding one transaction, drawing
// it; then the command on a real trace of the clock test program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "svg.h"
#include "trace_run.h"
#include "transaction.h"
#include "waveform.h"

namespace vcd2svg {

void PrintTo(const WireState& s, std::ostream* os) {
    *os << "{" << s.time_ns << " SCL " << s.scl << " SDA " << s.sda << "}";
}

}  // namespace vcd2svg

namespace {

using vcd2svg::ByteRole;
using vcd2svg::MarkKind;
using vcd2svg::Waveform;
using vcd2svg::WireState;

// ---- Reading a VCD -------------------------------------------------------------------------

TEST(ReadVcd, TakesSclAndSdaAndSkipsEverythingElse) {
    std::istringstream in(
        "$date today $end\n"
        "$timescale 10 ns $end\n"
        "$scope module top $end\n"
        "$var wire 8 ! SCL $end\n"  // not a 1-bit wire: skipped
        "$var reg 8 # data [7:0] $end\n"
        "$scope module bus $end\n"
        "$var wire 1 a SCL $end\n"
        "$var wire 1 b SDA $end\n"
        "$var wire 1 c D0 $end\n"
        "$upscope $end\n$upscope $end\n"
        "$enddefinitions $end\n"
        "#0\n$dumpvars\n1a\nxb\n0c\nb00000000 #\nb00000000 !\n$end\n"
        "#5\n0b\n1c\n"  // SDA falls: a state at 50 ns
        "#7\n1c\n"      // nothing on the bus changes
        "$comment a note $end\n"
        "#9\n0a\n1b\n"  // both change at once: one state
        "#12\nb11111111 #\n0b\n0b\n"
        "#20\n");
    Waveform waveform;
    ASSERT_EQ(vcd2svg::read_vcd(in, waveform), "");
    EXPECT_EQ(waveform.states,
              (std::vector<WireState>{
                  {0, true, true}, {50, true, false}, {90, false, true}, {120, false, false}}));
    EXPECT_EQ(waveform.end_ns, 200u);
}

struct BadVcd {
    const char* name;
    std::string text;
    std::string error;
};

void PrintTo(const BadVcd& c, std::ostream* os) {
    *os << c.name;
}

const std::string kHeader =
    "$timescale 1 ns $end $var wire 1 ! SCL $end $var wire 1 \" SDA $end $enddefinitions $end\n";

const BadVcd kBadVcds[] = {
    {"Empty", "", "no $enddefinitions: not a VCD file"},
    {"NoSda", "$var wire 1 ! SCL $end $enddefinitions $end", "no 1-bit wires named SCL and SDA"},
    {"MultiBitOnly", "$var wire 8 ! SCL $end $var wire 1 \" SDA $end $enddefinitions $end",
     "no 1-bit wires named SCL and SDA"},
    {"Picoseconds", "$timescale 1 ps $end $enddefinitions $end",
     "timescale \"1ps\" is not 1, 10 or 100 s, ms, us or ns"},
    {"BackInTime", kHeader + "#10 0! #5 1!", "timestamps go back at #5"},
    {"BadTimestamp", kHeader + "#1x", "bad timestamp \"#1x\""},
    {"TextBeforeDefinitions", "hello $enddefinitions $end",
     "unexpected \"hello\" before $enddefinitions"},
};

class ReadBadVcd : public ::testing::TestWithParam<BadVcd> {};

TEST_P(ReadBadVcd, SaysWhatIsWrong) {
    std::istringstream in(GetParam().text);
    Waveform waveform;
    EXPECT_EQ(vcd2svg::read_vcd(in, waveform), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadBadVcd, ::testing::ValuesIn(kBadVcds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Finding and decoding a transaction ----------------------------------------------------

// Wire states the way the bus layer makes them: one state per unit of time, a long idle
// stretch after each group of states it writes in one call.
class Wires {
  public:
    static constexpr std::uint64_t kUnit = 4340;
    static constexpr std::uint64_t kIdle = 1'000'000;

    Wires() { states_.push_back({0, true, true}); }

    // The bus layer's sequences (bus/i2c_bus.cpp), SCL low at both ends.
    Wires& start() { return call({{false, true}, {true, true}, {true, false}, {false, false}}); }
    Wires& stop() { return call({{false, false}, {true, false}, {true, true}, {false, true}}); }
    Wires& bit(bool sda) { return call({{false, sda}, {true, sda}, {false, sda}}); }
    Wires& byte(int value, bool acked) {
        for (int i = 7; i >= 0; --i) bit(((value >> i) & 1) != 0);
        return bit(!acked);
    }
    // Levels changing together, in one state.
    Wires& state(bool scl, bool sda) { return call({{scl, sda}}); }

    std::uint64_t now() const { return now_; }
    Waveform waveform() const { return {states_, now_ + kIdle}; }

  private:
    Wires& call(const std::vector<std::pair<bool, bool>>& levels) {
        for (const auto& [scl, sda] : levels) {
            if (scl != states_.back().scl || sda != states_.back().sda) {
                states_.push_back({now_, scl, sda});
            }
            now_ += kUnit;
        }
        now_ += kIdle;
        return *this;
    }

    std::vector<WireState> states_;
    std::uint64_t now_ = kIdle;
};

// SDA falls in the START's third state.
constexpr std::uint64_t kStartOffset = 2 * Wires::kUnit;

TEST(FindTransaction, DecodesAClockRead) {
    Wires wires;
    wires.state(false, true);  // the bus layer's idle level
    const std::uint64_t begin = wires.now();
    wires.start().byte(0xA0, true).byte(0x02, true);
    wires.start().byte(0xA1, true).byte(0x30, true).byte(0x60, false).stop();
    const auto t = vcd2svg::find_transaction(wires.waveform(), 0);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->text(), "S A0+ 02+ Sr A1+ 30+ 60- P");
    EXPECT_EQ(t->start_ns, begin + kStartOffset);
    EXPECT_TRUE(t->stopped);
    std::vector<MarkKind> marks;
    for (const auto& m : t->marks) marks.push_back(m.kind);
    EXPECT_EQ(marks,
              (std::vector<MarkKind>{MarkKind::Start, MarkKind::RepeatedStart, MarkKind::Stop}));
    std::vector<ByteRole> roles;
    for (const auto& b : t->bytes) {
        roles.push_back(b.role);
        EXPECT_TRUE(b.complete());
        for (const auto& bit : b.bits) EXPECT_LT(bit.rise_ns, bit.fall_ns);
    }
    EXPECT_EQ(roles, (std::vector<ByteRole>{ByteRole::Address, ByteRole::Written, ByteRole::Address,
                                            ByteRole::Read, ByteRole::Read}));
}

TEST(FindTransaction, TakesTheFirstStartOnAnIdleBusAtOrAfterTheTime) {
    Wires wires;
    wires.state(false, true);
    const std::uint64_t first = wires.now() + kStartOffset;
    wires.start().byte(0xA0, true).start().byte(0xA1, true).byte(0x00, false).stop();
    const std::uint64_t second = wires.now() + kStartOffset;
    wires.start().byte(0xA4, false).stop();
    const Waveform waveform = wires.waveform();

    const std::map<std::uint64_t, std::string> cases = {
        {0, "S A0+ Sr A1+ 00- P"},
        {first, "S A0+ Sr A1+ 00- P"},
        {first + 1, "S A4- P"},  // not the repeated START inside the first
        {second, "S A4- P"},
    };
    for (const auto& [at, text] : cases) {
        const auto t = vcd2svg::find_transaction(waveform, at);
        ASSERT_TRUE(t.has_value()) << at;
        EXPECT_EQ(t->text(), text) << at;
    }
    EXPECT_FALSE(vcd2svg::find_transaction(waveform, second + 1).has_value());
}

TEST(FindTransaction, CutShortEndsWithTheFile) {
    Wires wires;
    wires.state(false, true);
    wires.start().byte(0x90, true).bit(true).bit(false).state(true, false);
    const Waveform waveform = wires.waveform();
    const auto t = vcd2svg::find_transaction(waveform, 0);
    ASSERT_TRUE(t.has_value());
    EXPECT_FALSE(t->stopped);
    EXPECT_EQ(t->end_ns, waveform.end_ns);
    EXPECT_EQ(t->text(), "S 90+");  // the unfinished byte is left out of the text
    ASSERT_EQ(t->bytes.size(), 2u);
    ASSERT_EQ(t->bytes[1].bits.size(), 3u);
    EXPECT_EQ(t->bytes[1].bits.back().fall_ns, waveform.end_ns);  // SCL still high
}

TEST(FindTransaction, SdaChangingWithAClockEdgeIsNoStartOrStop) {
    Wires wires;
    wires.state(false, true);
    wires.start();
    // The bits of 0x55, SDA set up together with each rising edge and changed with each
    // falling one.
    for (int i = 7; i >= 0; --i) {
        const bool level = ((0x55 >> i) & 1) != 0;
        wires.state(true, level).state(false, !level);
    }
    wires.state(true, false).state(false, false).stop();  // acknowledged
    const auto t = vcd2svg::find_transaction(wires.waveform(), 0);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->text(), "S 55+ P");
}

// ---- Drawing -------------------------------------------------------------------------------

int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size())) {
        ++n;
    }
    return n;
}

// The x of every <text> element holding exactly `content`.
std::vector<double> text_positions(const std::string& svg, const std::string& content) {
    std::vector<double> xs;
    const std::regex element("<text x=\"([0-9.]+)\"[^>]*>" + content + "</text>");
    for (std::sregex_iterator i(svg.begin(), svg.end(), element), end; i != end; ++i) {
        xs.push_back(std::stod((*i)[1]));
    }
    return xs;
}

// The rows: each clip rectangle's left and right in the drawing's own coordinates.
std::vector<std::pair<double, double>> rows(const std::string& svg) {
    std::vector<std::pair<double, double>> found;
    const std::regex clip(
        "<clipPath id=\"row[0-9]+\"><rect x=\"([0-9.]+)\" y=\"0\" width=\"([0-9.]+)\"");
    for (std::sregex_iterator i(svg.begin(), svg.end(), clip), end; i != end; ++i) {
        const double x = std::stod((*i)[1]);
        found.emplace_back(x, x + std::stod((*i)[2]));
    }
    return found;
}

// Every label lies whole within one row: a row break never cuts one.
void expect_labels_inside_rows(const std::string& svg, const std::string& content,
                               double half_width) {
    const auto all_rows = rows(svg);
    for (const double x : text_positions(svg, content)) {
        bool inside = false;
        for (const auto& [left, right] : all_rows) {
            inside = inside || (x - half_width >= left && x + half_width <= right);
        }
        EXPECT_TRUE(inside) << content << " at " << x;
    }
}

TEST(RenderSvg, LabelsEveryByteBitAcknowledgeAndMark) {
    Wires wires;
    wires.state(false, true);
    wires.start().byte(0xA0, true).byte(0x02, true);
    wires.start().byte(0xA1, true).byte(0x30, true).byte(0x60, false).stop();
    const Waveform waveform = wires.waveform();
    const auto t = vcd2svg::find_transaction(waveform, 0);
    ASSERT_TRUE(t.has_value());
    const std::string svg = vcd2svg::render_svg(waveform, *t);

    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_EQ(count(svg, "<text"), count(svg, "</text>"));
    EXPECT_EQ(count(svg, "<svg"), 1);
    EXPECT_EQ(count(svg, "</svg>"), 1);
    EXPECT_EQ(count(svg, ">S A0+ 02+ Sr A1+ 30+ 60- P</text>"), 1);
    for (const char* label : {"A0 \u00b7 address, write", "02 \u00b7 written",
                              "A1 \u00b7 address, read", "30 \u00b7 read", "60 \u00b7 read"}) {
        EXPECT_EQ(count(svg, std::string(">") + label + "<"), 1) << label;
    }
    EXPECT_EQ(text_positions(svg, "ACK").size(), 4u);
    EXPECT_EQ(text_positions(svg, "NACK").size(), 1u);
    EXPECT_EQ(text_positions(svg, "S").size(), 1u);
    EXPECT_EQ(text_positions(svg, "Sr").size(), 1u);
    EXPECT_EQ(text_positions(svg, "P").size(), 1u);
    EXPECT_EQ(text_positions(svg, "0").size() + text_positions(svg, "1").size(), 40u);
    // Every write call is followed by a 1 ms stretch: each is cut to a grey band, and the
    // footer says how long they were.
    EXPECT_GT(count(svg, "fill=\"#eeeeee\""), 40);
    EXPECT_NE(svg.find("idle stretches of 1.00 ms"), std::string::npos);
    EXPECT_GT(rows(svg).size(), 1u);
    expect_labels_inside_rows(svg, "ACK", 12);
    expect_labels_inside_rows(svg, "NACK", 15);
}

TEST(RenderSvg, NoBandsWhenTheClockRunsEvenly) {
    // A hardware controller's transfer: every state one unit apart, no pauses.
    std::vector<WireState> states = {{0, true, true}};
    std::uint64_t now = 10'000;
    auto level = [&](bool scl, bool sda) {
        states.push_back({now, scl, sda});
        now += 5000;
    };
    level(true, false);  // START
    for (int i = 7; i >= 0; --i) {
        const bool bit = ((0xA4 >> i) & 1) != 0;
        level(false, bit);
        level(true, bit);
    }
    level(false, true);  // not acknowledged
    level(true, true);
    level(false, false);
    level(true, false);
    level(true, true);  // STOP
    const Waveform waveform{states, now};
    const auto t = vcd2svg::find_transaction(waveform, 0);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->text(), "S A4- P");
    const std::string svg = vcd2svg::render_svg(waveform, *t);
    EXPECT_EQ(count(svg, "fill=\"#eeeeee\""), 0);
    EXPECT_EQ(svg.find("Grey bands"), std::string::npos);
    EXPECT_NE(svg.find("Scale: 5.00 \u00b5s"), std::string::npos);
    EXPECT_EQ(rows(svg).size(), 1u);
}

// ---- On a real trace -------------------------------------------------------------------------

struct Command {
    int status;
    std::string output;  // standard output and error together
};

Command run_vcd2svg(const std::string& arguments) {
    std::FILE* pipe =
        popen((std::string(VCD2SVG_PROGRAM) + " " + arguments + " 2>&1").c_str(), "r");
    Command result{-1, ""};
    if (pipe == nullptr) return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        result.output.append(buffer, n);
    }
    result.status = pclose(pipe);
    return result;
}

class RealTrace : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Each test runs in a process of its own, maybe alongside the others: own files.
        const std::string base =
            ::testing::TempDir() + "vcd2svg_clocktest_" + std::to_string(getpid());
        vcd_ = base + ".vcd";
        log_ = base + ".log";
        const int status = run_clocktest({"I2CSIM_TRACE=" + vcd_, "I2CSIM_LOG=" + log_});
        ran_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        logged_ = log_transactions(log_);
    }
    static void TearDownTestSuite() {
        std::remove(vcd_.c_str());
        std::remove(log_.c_str());
    }
    void SetUp() override { ASSERT_TRUE(ran_); }

    static std::string seconds(std::uint64_t us) {
        char text[32];
        std::snprintf(text, sizeof text, "%llu.%06llu",
                      static_cast<unsigned long long>(us / 1'000'000),
                      static_cast<unsigned long long>(us % 1'000'000));
        return text;
    }

    static inline std::string vcd_;
    static inline std::string log_;
    static inline bool ran_ = false;
    static inline std::vector<TransactionLine> logged_;
};

// The tool reads off the wires what the simulator logged, at the time it logged it.
TEST_F(RealTrace, EveryLoggedTransactionIsFoundAtItsTime) {
    std::ifstream in(vcd_);
    Waveform waveform;
    ASSERT_EQ(vcd2svg::read_vcd(in, waveform), "");
    ASSERT_GT(logged_.size(), 400u);  // the clock set and read, and both RAM tables
    for (const TransactionLine& line : logged_) {
        const auto t = vcd2svg::find_transaction(waveform, line.start_us * 1000);
        ASSERT_TRUE(t.has_value()) << line;
        EXPECT_EQ(t->text(), line.text) << line;
        EXPECT_EQ(t->start_ns / 1000, line.start_us) << line;
    }
}

TEST_F(RealTrace, CommandDrawsTheClockRead) {
    const TransactionLine* read = nullptr;
    for (const TransactionLine& line : logged_) {
        if (line.text.rfind("S A0+ 02+ Sr A1+", 0) == 0) {
            read = &line;
            break;
        }
    }
    ASSERT_NE(read, nullptr);
    const Command drawn = run_vcd2svg(vcd_ + " " + seconds(read->start_us));
    EXPECT_EQ(drawn.status, 0) << drawn.output;
    EXPECT_EQ(drawn.output.rfind("<?xml", 0), 0u);
    EXPECT_NE(drawn.output.find(">" + read->text + "</text>"), std::string::npos);
    EXPECT_NE(drawn.output.find(">I2C transaction at " + seconds(read->start_us) + " s</text>"),
              std::string::npos);
    expect_labels_inside_rows(drawn.output, "ACK", 12);
    expect_labels_inside_rows(drawn.output, "NACK", 15);
}

TEST_F(RealTrace, CommandErrors) {
    const std::map<std::string, std::string> cases = {
        {"", "vcd2svg: usage: vcd2svg TRACE.vcd SECONDS\n"},
        {vcd_ + " 1.2.3", "vcd2svg: \"1.2.3\" is not a time in seconds\n"},
        {vcd_ + " -1", "vcd2svg: \"-1\" is not a time in seconds\n"},
        {"/nonexistent.vcd 0", "vcd2svg: cannot read /nonexistent.vcd\n"},
        {vcd_ + " 999", "vcd2svg: no transaction starts at or after 999 s in " + vcd_ + "\n"},
    };
    for (const auto& [arguments, message] : cases) {
        const Command result = run_vcd2svg(arguments);
        EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 1) << arguments;
        EXPECT_EQ(result.output.rfind(message, 0), 0u) << arguments << ": " << result.output;
    }
}

}  // namespace
