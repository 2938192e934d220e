// Pin programs: the pin bytes a program compiles to, which samples carry its acknowledges and
// read bits, the programs refused, and whole programs played into the simulated bus with its
// device models, their samples decoded under both sample timings and in chunks of every size.
//
// A program is played through the simulated adapter's entry points in asynchronous bit-bang
// mode (0x01), one pin byte per FT_Write, each followed by FT_GetBitMode, although the
// simulator has synchronous mode (0x04) too. Played so, one run gives the samples of both
// timings: the sample taken once a byte is applied is the "after" timing's, and the one taken
// after the byte before it is the "before" timing's. So every program is decoded under both
// timings from the same bus traffic, and the compiling and decoding are tested apart from
// synchronous mode's buffers, packets and reads, which tests/bus/fast_path_test.cpp covers
// through the fast path. Calls cost no simulated time here (I2CSIM_ROUNDTRIP_US=0), so time
// passes only with pin states, as in synchronous mode: Idle steps wait out an EEPROM's write
// cycle.
#include "pin_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "call_log.h"
#include "ftd2xx_entry_points.h"
#include "i2c_bus.h"
#include "i2csim.h"
#include "serial_eeprom.h"
#include "sim_settings.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A program and the buffers its steps point into. A copy has buffers of its own, so the
// same program can be decoded twice into separate read buffers.
class Program {
  public:
    Program() = default;
    Program(const Program& other) : parts_(other.parts_) { rebuild(); }
    Program& operator=(const Program&) = delete;

    Program& start() { return add({PinStepKind::Start}); }
    Program& stop() { return add({PinStepKind::Stop}); }
    Program& write(Bytes bytes) { return add({PinStepKind::Write, std::move(bytes)}); }
    Program& poll(Bytes bytes) { return add({PinStepKind::Poll, std::move(bytes)}); }
    Program& read(std::size_t n, bool ack_last = false) {
        return add({PinStepKind::Read, Bytes(n, 0xEE), ack_last});
    }
    Program& idle(std::uint32_t states) { return add({PinStepKind::Idle, {}, false, states}); }

    std::span<const PinStep> steps() const { return steps_; }
    // Each Read step's buffer, in order.
    std::vector<Bytes> reads() const {
        std::vector<Bytes> out;
        for (const Part& part : parts_) {
            if (part.kind == PinStepKind::Read) out.push_back(part.bytes);
        }
        return out;
    }

  private:
    struct Part {
        PinStepKind kind;
        Bytes bytes{};
        bool ack_last = false;
        std::uint32_t states = 0;
    };

    Program& add(Part part) {
        parts_.push_back(std::move(part));
        rebuild();
        return *this;
    }

    void rebuild() {
        steps_.clear();
        for (Part& part : parts_) {
            switch (part.kind) {
                case PinStepKind::Start:
                    steps_.push_back(pin_start());
                    break;
                case PinStepKind::Stop:
                    steps_.push_back(pin_stop());
                    break;
                case PinStepKind::Write:
                    steps_.push_back(pin_write(part.bytes));
                    break;
                case PinStepKind::Poll:
                    steps_.push_back(pin_poll(part.bytes));
                    break;
                case PinStepKind::Read:
                    steps_.push_back(pin_read(part.bytes, part.ack_last));
                    break;
                case PinStepKind::Idle:
                    steps_.push_back(pin_idle(part.states));
                    break;
            }
        }
    }

    std::vector<Part> parts_;
    std::vector<PinStep> steps_;
};

// The whole program compiled through a buffer of `chunk` bytes.
Bytes compile(const Program& program, std::size_t chunk = 4096) {
    Bytes pins;
    Bytes buffer(chunk);
    PinCursor cursor{};
    while (const std::size_t n = pin_compile(program.steps(), cursor, buffer)) {
        EXPECT_LE(n, chunk);
        pins.insert(pins.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_EQ(pins.size(), pin_program_states(program.steps()));
    return pins;
}

// What the decoder made of a program's samples.
struct Outcome {
    std::vector<std::uint32_t> acked;  // per step
    int nack_step = -1;
    std::uint32_t nack_byte = 0;
    std::vector<Bytes> reads;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "acked";
    for (std::uint32_t a : o.acked) out << ' ' << a;
    out << ", first refused write: step " << o.nack_step << " byte " << o.nack_byte << ", read:";
    for (const Bytes& r : o.reads) out << " [" << hex_bytes(r) << ']';
    return out;
}

// Decodes all of a program's samples, handed over `chunk` at a time, into read buffers of
// its own.
Outcome decode(const Program& program, std::span<const std::uint8_t> samples,
               std::size_t chunk = 4096) {
    const Program fresh = program;
    PinDecoder decoder{};
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        const auto piece = samples.subspan(at, std::min(chunk, samples.size() - at));
        EXPECT_EQ(pin_decode(fresh.steps(), decoder, piece), piece.size());
    }
    EXPECT_TRUE(pin_decoded_all(fresh.steps(), decoder));
    Outcome o;
    o.acked.assign(decoder.result.acked.begin(),
                   decoder.result.acked.begin() + fresh.steps().size());
    o.nack_step = decoder.result.nack_step;
    o.nack_byte = decoder.result.nack_byte;
    o.reads = fresh.reads();
    return o;
}

// The transaction lines the simulated bus writes for a program run with this outcome: a
// byte the master sends is marked with the device's answer, and after a refused one no device
// answers up to the next START or STOP, but every byte clocked still appears (a byte sent
// then shows '-'); a byte read is marked with the master's answer.
Lines bus_log(const Program& program, const Outcome& o) {
    Lines lines;
    std::string line;
    bool ignoring = false;
    std::size_t read_step = 0;
    char cell[8];
    for (std::size_t s = 0; s < program.steps().size(); ++s) {
        const PinStep& step = program.steps()[s];
        switch (step.kind) {
            case PinStepKind::Start:
                line += line.empty() ? "S" : " Sr";
                ignoring = false;
                break;
            case PinStepKind::Write:
            case PinStepKind::Poll:
                for (std::size_t i = 0; i < step.sent.size(); ++i) {
                    ignoring = ignoring || i >= o.acked[s];
                    std::snprintf(cell, sizeof cell, " %02X%c", step.sent[i], ignoring ? '-' : '+');
                    line += cell;
                }
                break;
            case PinStepKind::Read: {
                const Bytes& bytes = o.reads[read_step++];
                for (std::size_t i = 0; i < bytes.size(); ++i) {
                    const bool ack = i + 1 < bytes.size() || step.ack_last;
                    std::snprintf(cell, sizeof cell, " %02X%c", bytes[i], ack ? '+' : '-');
                    line += cell;
                }
                break;
            }
            case PinStepKind::Stop:
                lines.push_back(line + " P");
                line.clear();
                break;
            case PinStepKind::Idle:
                break;
        }
    }
    return lines;
}

// ---- The pin bytes of each step ----

// Pieces of the expected pin bytes, written out from the waveform rules: SDA changes while
// SCL is low, a sampled slot holds SCL high for two states.
const std::string kS = "02 03 01 00 ";
const std::string kP = "00 01 03 02";
const std::string k1 = "02 03 02 ";        // a written 1, or the master's not-acknowledge
const std::string k0 = "00 01 00 ";        // a written 0, or the master's acknowledge
const std::string kSlot = "02 03 03 02 ";  // an acknowledge slot or a read bit

std::string times(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

struct LayoutCase {
    const char* name;
    Program program;
    std::string pins;
};

const LayoutCase kLayouts[] = {
    {"one byte written", Program().start().write({0xA4}).stop(),
     kS + k1 + k0 + k1 + k0 + k0 + k1 + k0 + k0 + kSlot + kP},
    {"read address, two bytes read, the last not acknowledged",
     Program().start().write({0xA1}).read(2).stop(),
     kS + k1 + k0 + k1 + k0 + k0 + k0 + k0 + k1 + kSlot + times(kSlot, 8) + k0 + times(kSlot, 8) +
         k1 + kP},
    {"a read acknowledging its last byte, continued by another",
     Program().start().write({0x01}).read(1, true).read(1).stop(),
     kS + times(k0, 7) + k1 + kSlot + times(kSlot, 8) + k0 + times(kSlot, 8) + k1 + kP},
    {"a poll, then the bus at rest", Program().start().poll({0x80}).stop().idle(3),
     kS + k1 + times(k0, 7) + kSlot + kP + " 02 02 02"},
    {"repeated start", Program().start().write({0x00}).start().write({0xFE}).stop(),
     kS + times(k0, 8) + kSlot + kS + times(k1, 7) + k0 + kSlot + kP},
};

TEST(PinProgram, CompilesEachStepToItsPinBytes) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex_bytes(compile(c.program)), c.pins);
    }
}

// ---- Which samples carry what ----

// A program with every kind of step, used where any program would do.
Program mixed_program() {
    return Program()
        .idle(2)
        .start()
        .write({0xA0, 0x10})
        .start()
        .write({0xA1})
        .read(2, true)
        .read(1)
        .stop()
        .idle(5)
        .start()
        .poll({0xA0})
        .stop();
}

// The sample index of every acknowledge and read bit, from the header's layout: the pin
// bytes before the step, 28 or 35 per byte before, and the slot's offset.
struct SlotAt {
    std::size_t step;
    std::uint32_t byte;
    int bit;  // -1 for an acknowledge; else the read bit, 0 for bit 7
};

std::vector<std::pair<std::uint64_t, SlotAt>> documented_slots(const Program& program) {
    std::vector<std::pair<std::uint64_t, SlotAt>> slots;
    std::uint64_t before = 0;
    for (std::size_t s = 0; s < program.steps().size(); ++s) {
        const PinStep& step = program.steps()[s];
        if (step.kind == PinStepKind::Write || step.kind == PinStepKind::Poll) {
            for (std::uint32_t b = 0; b < step.sent.size(); ++b) {
                slots.push_back(
                    {before + PIN_WRITE_BYTE_STATES * b + PIN_WRITE_ACK_SAMPLE, {s, b, -1}});
            }
        }
        if (step.kind == PinStepKind::Read) {
            for (std::uint32_t b = 0; b < step.received.size(); ++b) {
                for (int k = 0; k < 8; ++k) {
                    slots.push_back(
                        {before + PIN_READ_BYTE_STATES * b + pin_read_bit_sample(k), {s, b, k}});
                }
            }
        }
        before += pin_program_states(program.steps().subspan(s, 1));
    }
    return slots;
}

// Every sample reads SDA low (all acknowledged, every bit 0) but one, which reads it high:
// only the samples the header names change the outcome, each in its own way.
TEST(PinProgram, OnlyTheDocumentedSamplesCarryResults) {
    const Program program = mixed_program();
    const std::size_t n = pin_program_states(program.steps());
    const Bytes low(n, static_cast<std::uint8_t>(0xFF & ~PIN_SDA_IN));
    const Outcome base = decode(program, low);
    ASSERT_EQ(base.nack_step, -1);
    ASSERT_EQ(base.reads, (std::vector<Bytes>{{0x00, 0x00}, {0x00}}));

    const auto slots = documented_slots(program);
    ASSERT_EQ(slots.size(), 4u + 3 * 8);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE("SDA high in sample " + std::to_string(i));
        Bytes samples = low;
        samples[i] |= PIN_SDA_IN;
        const Outcome got = decode(program, samples);
        const auto slot =
            std::find_if(slots.begin(), slots.end(), [&](const auto& s) { return s.first == i; });
        Outcome want = base;
        if (slot != slots.end()) {
            const SlotAt& at = slot->second;
            const PinStep& step = program.steps()[at.step];
            if (at.bit < 0) {
                want.acked[at.step] = at.byte;
                if (step.kind == PinStepKind::Write) {
                    want.nack_step = static_cast<int>(at.step);
                    want.nack_byte = at.byte;
                }
            } else {
                const auto read =
                    std::count_if(program.steps().begin(), program.steps().begin() + at.step,
                                  [](const PinStep& p) { return p.kind == PinStepKind::Read; });
                want.reads[read][at.byte] = static_cast<std::uint8_t>(0x80 >> at.bit);
            }
        }
        EXPECT_EQ(got, want);
    }
}

// ---- Programs refused ----

struct CheckCase {
    const char* name;
    Program program;
    int status;
};

std::vector<CheckCase> check_cases() {
    Program too_long;
    for (std::size_t i = 0; i < PIN_PROGRAM_MAX_STEPS + 1; ++i) too_long.idle(1);
    Program longest;
    for (std::size_t i = 0; i < PIN_PROGRAM_MAX_STEPS; ++i) longest.idle(1);
    return {
        {"empty program", Program(), 0},
        {"a write and a read", mixed_program(), 0},
        {"the most steps", std::move(longest), 0},
        {"one step too many", std::move(too_long), 1},
        {"write without start", Program().write({0xA0}).stop(), 1},
        {"start without address", Program().start().stop(), 1},
        {"start twice", Program().start().start().write({0xA0}).stop(), 1},
        {"empty write", Program().start().write({}).stop(), 1},
        {"empty read", Program().start().write({0xA1}).read(0).stop(), 1},
        {"idle of no states", Program().idle(0), 1},
        {"transaction left open", Program().start().write({0xA0}), 1},
        {"stop without start", Program().stop(), 1},
        {"read after a write address", Program().start().write({0xA0}).read(1).stop(), 1},
        {"read address with data", Program().start().write({0xA1, 0x00}).read(1).stop(), 1},
        {"read address then stop", Program().start().write({0xA1}).stop(), 1},
        {"write after a read", Program().start().write({0xA1}).read(1).write({0}).stop(), 1},
        {"stop after an acknowledged last byte",
         Program().start().write({0xA1}).read(1, true).stop(), 1},
        {"start after an acknowledged last byte",
         Program().start().write({0xA1}).read(1, true).start().write({0xA0}).stop(), 1},
        {"data after a write address in its own step",
         Program().start().write({0xA0}).write({0x10, 0x11}).stop(), 0},
        {"idle inside a transaction", Program().start().write({0xA0}).idle(4).stop(), 0},
    };
}

TEST(PinProgram, RefusesProgramsTheBusCannotRun) {
    for (const CheckCase& c : check_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pin_program_check(c.program.steps()), c.status);
        if (c.status != 0) {
            // Nothing compiled, no sample taken.
            Bytes buffer(64);
            PinCursor cursor{};
            EXPECT_EQ(pin_compile(c.program.steps(), cursor, buffer), 0u);
            PinDecoder decoder{};
            EXPECT_EQ(pin_decode(c.program.steps(), decoder, buffer), 0u);
        }
    }
}

// ---- Chunks ----

// Every chunk size up to two read bytes' worth puts a chunk boundary at every position of a
// written and of a read byte, with several boundaries in one program.
TEST(PinProgram, CompilesTheSameInChunksOfAnySize) {
    const Program program = mixed_program();
    const Bytes whole = compile(program);
    for (std::size_t chunk = 1; chunk <= 2 * PIN_READ_BYTE_STATES; ++chunk) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        EXPECT_EQ(compile(program, chunk), whole);
    }
}

// A sequential read of 32 KiB compiles lazily through a small buffer: the cursor keeps its
// place, and the pin bytes of every read byte come out the same.
TEST(PinProgram, CompilesA32KiBReadThroughASmallBuffer) {
    Bytes into(32768);
    const std::uint8_t address[] = {0xA0, 0x00, 0x00};
    const std::uint8_t read_address[] = {0xA1};
    const PinStep steps[] = {pin_start(),    pin_write(address),
                             pin_start(),    pin_write(read_address),
                             pin_read(into), pin_stop()};
    const std::uint64_t total = pin_program_states(steps);
    EXPECT_EQ(total, 2 * PIN_START_STATES + 4 * PIN_WRITE_BYTE_STATES +
                         32768 * PIN_READ_BYTE_STATES + PIN_STOP_STATES);

    std::array<std::uint8_t, 256> buffer{};
    PinCursor cursor{};
    std::uint64_t compiled = 0;
    std::uint64_t sampled_slots = 0;
    while (const std::size_t n = pin_compile(steps, cursor, buffer)) {
        ASSERT_TRUE(n == buffer.size() || compiled + n == total);
        for (std::size_t i = 0; i < n; ++i) {
            // Past the address bytes, every byte read is 8 sampled slots and an acknowledge
            // (the last a not-acknowledge), then the stop.
            const std::uint64_t at = compiled + i;
            const std::uint64_t head = 2 * PIN_START_STATES + 4 * PIN_WRITE_BYTE_STATES;
            if (at < head || at >= total - PIN_STOP_STATES) continue;
            const std::uint64_t in_byte = (at - head) % PIN_READ_BYTE_STATES;
            if (in_byte < 32) {
                const bool scl_high = in_byte % 4 == 1 || in_byte % 4 == 2;
                ASSERT_EQ(buffer[i], scl_high ? 0x03 : 0x02) << "pin byte " << at;
                if (in_byte % 4 == 2) ++sampled_slots;
            }
        }
        compiled += n;
    }
    EXPECT_EQ(compiled, total);
    EXPECT_EQ(sampled_slots, 32768u * 8);
    EXPECT_EQ(cursor.index, total);
    EXPECT_EQ(pin_compile(steps, cursor, buffer), 0u) << "nothing more once done";
}

// ---- Played into the simulated bus ----

struct Samples {
    Bytes before;  // sample n read before pin byte n is applied
    Bytes after;   // sample n read once pin byte n is applied
};

class PinBench : public ::testing::Test {
  protected:
    // Opens the simulated adapter on a bus holding `devices`, at the bus layer's rate in
    // asynchronous mode, and leaves the bus at rest; records on.
    // At 4 pin updates per baud unit: the programs below run at 57,600 baud, where that
    // pin rate keeps the parts' data-valid time, and their state counts are for it.
    void open(const std::string& devices, bool recording = true) {
        clear_sim_settings();
        setenv("I2CSIM_DEVICES", devices.c_str(), 1);
        setenv("I2CSIM_ROUNDTRIP_US", "0", 1);
        setenv("I2CSIM_BITBANG_FACTOR", "4", 1);
        i2csim::record(recording);
        ASSERT_EQ(FT_Open(0, &handle_), FT_STATUS_OK);
        ASSERT_EQ(FT_SetBaudRate(handle_, 57600), FT_STATUS_OK);
        ASSERT_EQ(FT_SetBitMode(handle_, PIN_SCL | PIN_SDA_OUT, FT_BITMODE_ASYNC_BITBANG),
                  FT_STATUS_OK);
        const std::uint8_t stop[] = {0x00, 0x01, 0x03, 0x02};
        for (std::uint8_t pins : stop) apply(pins);
        last_ = sample();
        i2csim::clear_records();
    }

    // Closes the world, so that the next open() starts a new one.
    void reopen(const std::string& devices, const std::string& faults) {
        i2csim::close_adapter();
        open(devices);
        ASSERT_EQ(i2csim::set_faults(faults), "");
    }

    void apply(std::uint8_t pins) {
        FtWord written[2] = {};
        ASSERT_EQ(FT_Write(handle_, &pins, 1, written), FT_STATUS_OK);
    }

    std::uint8_t sample() {
        std::uint8_t pins = 0;
        EXPECT_EQ(FT_GetBitMode(handle_, &pins), FT_STATUS_OK);
        return pins;
    }

    // Plays pin bytes one by one, appending their samples under both timings.
    void play(std::span<const std::uint8_t> pins, Samples& samples) {
        for (const std::uint8_t p : pins) {
            apply(p);
            samples.before.push_back(last_);
            last_ = sample();
            samples.after.push_back(last_);
        }
    }

    // Compiles the program through a buffer of `chunk` bytes, playing each chunk.
    Samples run(const Program& program, std::size_t chunk = 256) {
        Samples samples;
        Bytes buffer(chunk);
        PinCursor cursor{};
        while (const std::size_t n = pin_compile(program.steps(), cursor, buffer)) {
            play(std::span(buffer).first(n), samples);
        }
        return samples;
    }

    // Runs the program and decodes it under both timings, which must agree; checks that the
    // bus saw what the outcome says and was left at rest with every model content.
    Outcome run_and_decode(const Program& program) {
        const Samples samples = run(program);
        const Outcome after = decode(program, samples.after);
        EXPECT_EQ(decode(program, samples.before), after) << "the two sample timings differ";
        EXPECT_EQ(i2csim::transactions(), bus_log(program, after));
        EXPECT_EQ(i2csim::open_transaction(), "");
        EXPECT_FALSE(i2csim::wires().scl);
        EXPECT_TRUE(i2csim::wires().sda);
        EXPECT_EQ(i2csim::check_models(), "");
        return after;
    }

    static i2csim::SerialEeprom& eeprom(int address = 0xA0) {
        auto* model = dynamic_cast<i2csim::SerialEeprom*>(i2csim::device_at(address));
        if (model == nullptr) throw std::runtime_error("no serial EEPROM at that address");
        return *model;
    }

    FtHandle handle_ = nullptr;
    std::uint8_t last_ = 0;
};

// Bus states a 24Cxx write cycle (5 ms) lasts at the bus rate, 4 states a baud unit.
std::uint32_t write_cycle_states() {
    return static_cast<std::uint32_t>(5'000'000 / i2csim::bitbang_period_ns() + 1);
}

Bytes pattern(std::size_t n, int seed) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + 37 * i);
    return bytes;
}

TEST_F(PinBench, PageWriteThenAcknowledgePollsUntilTheWriteCycleEnds) {
    open("24c02@0xA0");
    const Bytes data = pattern(8, 1);
    Bytes page = {0xA0, 0x10};
    page.insert(page.end(), data.begin(), data.end());
    // Polls about 1.15 ms apart: 230 states of rest, then the poll's 36. The write cycle
    // (5 ms, 1152 states) starts at the STOP; poll i's address is answered 28 states into it,
    // (i + 1) x 230 + i x 36 + 28 states after the STOP: 1056 for the 4th, 1322 for the 5th.
    Program program = Program().start().write(page).stop();
    constexpr int kPolls = 8;
    for (int i = 0; i < kPolls; ++i) program.idle(230).start().poll({0xA0}).stop();

    const Outcome o = run_and_decode(program);
    EXPECT_EQ(o.nack_step, -1) << "a refused poll is no failure";
    EXPECT_EQ(o.acked[1], 10u);
    // The polls: refused while the write cycle runs, then acknowledged.
    std::string polls;
    for (int i = 0; i < kPolls; ++i) polls += o.acked[5 + 4 * i] == 1 ? '+' : '-';
    EXPECT_EQ(polls, "----++++");
    for (int i = 0; i < 8; ++i) EXPECT_EQ(eeprom().peek(0x10 + i), data[i]) << "byte " << i;
}

TEST_F(PinBench, SequentialReadReturnsTheModelsBytes) {
    open("24c02@0xA0");
    const Bytes contents = pattern(256, 5);
    for (int i = 0; i < 256; ++i) eeprom().poke(i, contents[i]);
    // From 0x80 to the end and round to 0x7F: the whole memory in one read.
    const Outcome o = run_and_decode(
        Program().start().write({0xA0, 0x80}).start().write({0xA1}).read(256).stop());
    EXPECT_EQ(o.nack_step, -1);
    Bytes want(contents.begin() + 0x80, contents.end());
    want.insert(want.end(), contents.begin(), contents.begin() + 0x80);
    ASSERT_EQ(o.reads.size(), 1u);
    EXPECT_EQ(o.reads[0], want);
}

TEST_F(PinBench, RefusedAddressIsTheFirstRefusedWriteButARefusedPollIsNot) {
    open("24c02@0xA0");
    const Outcome write = run_and_decode(Program().start().write({0xB0, 0x00}).stop());
    EXPECT_EQ(write.nack_step, 1);
    EXPECT_EQ(write.nack_byte, 0u);
    i2csim::clear_records();
    const Outcome poll = run_and_decode(Program().start().poll({0xB0}).stop());
    EXPECT_EQ(poll.nack_step, -1);
    EXPECT_EQ(poll.acked[1], 0u);
}

// A not-acknowledge at each acknowledged byte of a 20-byte read (its write address, word
// address and read address) and of a two-page write (two pages of 8 bytes after their
// addresses, the write cycle waited out between them): the decoder names the refused byte,
// the bus saw the same, and nothing after it counts.
TEST_F(PinBench, NotAcknowledgeAtEachBytePosition) {
    const Bytes contents = pattern(256, 9);
    const Bytes page1 = [] {
        Bytes b = {0xA0, 0x20};
        const Bytes d = pattern(8, 100);
        b.insert(b.end(), d.begin(), d.end());
        return b;
    }();
    const Bytes page2 = [] {
        Bytes b = {0xA0, 0x28};
        const Bytes d = pattern(8, 200);
        b.insert(b.end(), d.begin(), d.end());
        return b;
    }();

    struct Block {
        const char* name;
        Program program;
        int acknowledged;  // acknowledged bytes when nothing fails
    };
    open("24c02@0xA0");
    const Block blocks[] = {
        {"20-byte read",
         Program().start().write({0xA0, 0x40}).start().write({0xA1}).read(20).stop(), 3},
        {"two-page write",
         Program()
             .start()
             .write(page1)
             .stop()
             .idle(write_cycle_states())
             .start()
             .write(page2)
             .stop()
             .idle(write_cycle_states()),
         20},
    };
    for (const Block& block : blocks) {
        // The write steps in order, to name each acknowledged byte by its step and place.
        std::vector<std::pair<int, std::uint32_t>> positions;
        for (std::size_t s = 0; s < block.program.steps().size(); ++s) {
            for (std::uint32_t b = 0; b < block.program.steps()[s].sent.size(); ++b) {
                positions.push_back({static_cast<int>(s), b});
            }
        }
        ASSERT_EQ(positions.size(), static_cast<std::size_t>(block.acknowledged));
        for (int n = 0; n <= block.acknowledged; ++n) {
            SCOPED_TRACE(std::string(block.name) + ", not acknowledged from byte " +
                         std::to_string(n));
            reopen("24c02@0xA0", "nack-after=" + std::to_string(n));
            for (int i = 0; i < 256; ++i) eeprom().poke(i, contents[i]);
            const Outcome o = run_and_decode(block.program);
            if (n < block.acknowledged) {
                EXPECT_EQ(o.nack_step, positions[n].first);
                EXPECT_EQ(o.nack_byte, positions[n].second);
            } else {
                EXPECT_EQ(o.nack_step, -1);
            }
            if (n == block.acknowledged && !o.reads.empty()) {
                EXPECT_EQ(o.reads[0], Bytes(contents.begin() + 0x40, contents.begin() + 0x40 + 20));
            }
            if (n == block.acknowledged && o.reads.empty()) {
                for (int i = 0; i < 8; ++i) {
                    EXPECT_EQ(eeprom().peek(0x20 + i), page1[2 + i]);
                    EXPECT_EQ(eeprom().peek(0x28 + i), page2[2 + i]);
                }
            }
        }
    }
}

// Samples decoded in two pieces split at every position, and in chunks of every size up to
// two read bytes: the same outcome as decoding them whole.
TEST_F(PinBench, DecodesTheSameInChunksOfAnySize) {
    open("24c02@0xA0");
    for (int i = 0; i < 256; ++i) eeprom().poke(i, static_cast<std::uint8_t>(i ^ 0x5A));
    const Program program =
        Program().start().write({0xA0, 0x30}).start().write({0xA1}).read(3).stop();
    const Samples samples = run(program);
    const Outcome whole = decode(program, samples.before);
    ASSERT_EQ(whole.reads[0], (Bytes{0x30 ^ 0x5A, 0x31 ^ 0x5A, 0x32 ^ 0x5A}));
    for (const Bytes* stream : {&samples.before, &samples.after}) {
        for (std::size_t split = 0; split < stream->size(); ++split) {
            const Program fresh = program;
            PinDecoder decoder{};
            pin_decode(fresh.steps(), decoder, std::span(*stream).first(split));
            pin_decode(fresh.steps(), decoder, std::span(*stream).subspan(split));
            ASSERT_EQ(fresh.reads(), whole.reads) << "split at " << split;
            ASSERT_EQ(decoder.result.nack_step, -1);
            ASSERT_TRUE(pin_decoded_all(fresh.steps(), decoder));
        }
        for (std::size_t chunk = 1; chunk <= 2 * PIN_READ_BYTE_STATES; ++chunk) {
            EXPECT_EQ(decode(program, *stream, chunk), whole) << "chunk " << chunk;
        }
    }
}

// A 32 KiB sequential read of a 24c256 streamed as the fast path will run it: compiled lazily
// into a fixed buffer, each chunk's samples decoded as they arrive under both timings (into
// separate read buffers), so no more than one chunk is ever outstanding.
TEST_F(PinBench, StreamsA32KiBSequentialRead) {
    open("24c256@0xA0", false);  // unrecorded: 2.3 million calls
    const Bytes contents = pattern(32768, 3);
    for (int i = 0; i < 32768; ++i) eeprom().poke(i, contents[i]);
    const Program before_program =
        Program().start().write({0xA0, 0x00, 0x00}).start().write({0xA1}).read(32768).stop();
    const Program after_program = before_program;

    std::array<std::uint8_t, 500> pins{};
    std::array<std::uint8_t, 500> before{};
    std::array<std::uint8_t, 500> after{};
    PinCursor cursor{};
    PinDecoder decoded_before{};
    PinDecoder decoded_after{};
    while (const std::size_t n = pin_compile(before_program.steps(), cursor, pins)) {
        for (std::size_t i = 0; i < n; ++i) {
            apply(pins[i]);
            before[i] = last_;
            last_ = sample();
            after[i] = last_;
        }
        ASSERT_EQ(pin_decode(before_program.steps(), decoded_before, std::span(before).first(n)),
                  n);
        ASSERT_EQ(pin_decode(after_program.steps(), decoded_after, std::span(after).first(n)), n);
        ASSERT_EQ(decoded_before.cursor.index, cursor.index);
    }
    EXPECT_TRUE(pin_decoded_all(before_program.steps(), decoded_before));
    EXPECT_TRUE(pin_decoded_all(after_program.steps(), decoded_after));
    EXPECT_EQ(decoded_before.result.nack_step, -1);
    EXPECT_EQ(decoded_after.result.nack_step, -1);
    EXPECT_EQ(before_program.reads()[0], contents);
    EXPECT_EQ(after_program.reads()[0], contents);
    EXPECT_EQ(i2csim::check_models(), "");
}

}  // namespace
