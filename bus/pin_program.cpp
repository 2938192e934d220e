#include "pin_program.h"

#include <limits>

#include "i2c_bus.h"
#include "pin_states.h"

namespace {

using i2c_pin_states::kBitHigh;
using i2c_pin_states::kBitLow;
using i2c_pin_states::kRest;
using i2c_pin_states::kStart;
using i2c_pin_states::kStop;

// A sampled slot (an acknowledge slot or a read bit): SDA released, SCL high for two states,
// the sample taken at the second (see the header: right under either sample timing).
constexpr std::array<std::uint8_t, 4> kSampledSlot = {0x02, 0x03, 0x03, 0x02};
constexpr std::uint32_t kSampleInSlot = PIN_SAMPLE_IN_SLOT;

static_assert(PIN_START_STATES == kStart.size() && PIN_STOP_STATES == kStop.size());
static_assert(PIN_WRITE_BYTE_STATES == 8 * kBitLow.size() + kSampledSlot.size());
static_assert(PIN_WRITE_ACK_SAMPLE == 8 * kBitLow.size() + kSampleInSlot);
static_assert(PIN_READ_BYTE_STATES == 8 * kSampledSlot.size() + kBitLow.size());
static_assert(pin_read_bit_sample(0) == kSampleInSlot &&
              pin_read_bit_sample(1) == kSampledSlot.size() + kSampleInSlot);
static_assert(kBitLow.size() == kBitHigh.size());

// A step's bytes are counted in 32 bits.
constexpr std::size_t kMaxStepBytes = std::numeric_limits<std::uint32_t>::max();

// What a sample taken for a pin byte carries.
enum class Slot : std::uint8_t { None, Acknowledge, ReadBit };

// One pin byte of a program and its place: the step, the byte within it and the pin byte
// within that.
struct PinState {
    std::uint8_t pins;
    Slot slot;
    std::size_t step;
    std::uint32_t byte;
    std::uint32_t state;
};

// A step as the cursor walks it: `units` pieces (bytes; one for Start, Stop and Idle) of
// `unit_states` pin bytes each.
std::uint32_t units(const PinStep& step) {
    switch (step.kind) {
        case PinStepKind::Write:
            return static_cast<std::uint32_t>(step.sent.size());
        case PinStepKind::Poll:
            return step.repeat > 1 ? step.repeat : static_cast<std::uint32_t>(step.sent.size());
        case PinStepKind::Read:
            return static_cast<std::uint32_t>(step.received.size());
        case PinStepKind::Start:
        case PinStepKind::Stop:
        case PinStepKind::Idle:
            break;
    }
    return 1;
}

// A repeated Poll's repetitions after the first begin with their repeated START.
bool repeated_poll(const PinStep& step, std::uint32_t unit) {
    return step.kind == PinStepKind::Poll && unit > 0 && step.repeat > 1;
}

std::uint32_t unit_states(const PinStep& step, std::uint32_t unit) {
    if (repeated_poll(step, unit)) return PIN_POLL_REPEAT_STATES;
    switch (step.kind) {
        case PinStepKind::Start:
            return PIN_START_STATES;
        case PinStepKind::Stop:
            return PIN_STOP_STATES;
        case PinStepKind::Write:
        case PinStepKind::Poll:
            return PIN_WRITE_BYTE_STATES;
        case PinStepKind::Read:
            return PIN_READ_BYTE_STATES;
        case PinStepKind::Idle:
            break;
    }
    return step.idle_states;
}

// Pin byte `state` of byte `byte` of a step: the table in the header, as code.
PinState state_of(const PinStep& step, std::uint32_t byte, std::uint32_t state) {
    PinState s{kRest, Slot::None, 0, byte, state};
    if (repeated_poll(step, byte)) {
        if (state < kStart.size()) {
            s.pins = kStart[state];
            return s;
        }
        // The rest is the byte, as the first repetition sends it.
        PinState rest = state_of(step, 0, state - static_cast<std::uint32_t>(kStart.size()));
        rest.byte = byte;
        rest.state = state;
        return rest;
    }
    switch (step.kind) {
        case PinStepKind::Start:
            s.pins = kStart[state];
            break;
        case PinStepKind::Stop:
            s.pins = kStop[state];
            break;
        case PinStepKind::Idle:
            break;
        case PinStepKind::Write:
        case PinStepKind::Poll:
            if (state < 8 * kBitLow.size()) {
                const std::uint8_t value = step.sent[step.repeat > 1 ? 0 : byte];
                const int bit = (value >> (7 - state / kBitLow.size())) & 1;
                s.pins = (bit != 0 ? kBitHigh : kBitLow)[state % kBitLow.size()];
            } else {
                const std::uint32_t at = state - 8 * kBitLow.size();
                s.pins = kSampledSlot[at];
                if (at == pin_sample_in_slot) s.slot = Slot::Acknowledge;
            }
            break;
        case PinStepKind::Read:
            if (state < 8 * kSampledSlot.size()) {
                s.pins = kSampledSlot[state % kSampledSlot.size()];
                if (state % kSampledSlot.size() == pin_sample_in_slot) s.slot = Slot::ReadBit;
            } else {
                const bool ack = byte + 1 < step.received.size() || step.ack_last;
                s.pins = (ack ? kBitLow : kBitHigh)[state - 8 * kSampledSlot.size()];
            }
            break;
    }
    return s;
}

// The pin byte at the cursor, which then moves on; false at the program's end. The one walk
// through a program: the compiler takes its pin bytes, the decoder its slots.
bool next_state(std::span<const PinStep> steps, PinCursor& cursor, PinState& out) {
    // A step without pin bytes occurs only in a program that failed its check.
    while (cursor.step < steps.size() &&
           (units(steps[cursor.step]) == 0 || unit_states(steps[cursor.step], 0) == 0)) {
        ++cursor.step;
    }
    if (cursor.step >= steps.size()) return false;
    const PinStep& step = steps[cursor.step];
    out = state_of(step, cursor.byte, cursor.state);
    out.step = cursor.step;
    ++cursor.index;
    if (++cursor.state == unit_states(step, cursor.byte)) {
        cursor.state = 0;
        if (++cursor.byte == units(step)) {
            cursor.byte = 0;
            ++cursor.step;
        }
    }
    return true;
}

}  // namespace

std::uint32_t pin_sample_in_slot = PIN_SAMPLE_IN_SLOT;

int pin_program_check(std::span<const PinStep> steps) {
    if (steps.size() > PIN_PROGRAM_MAX_STEPS) return 1;
    // Where the bus is after each step.
    enum class Bus {
        Rest,         // no transaction open
        Address,      // after a Start: the address byte comes next
        Writing,      // the master sends: more bytes, a Start or a Stop may come
        Reading,      // a read address sent, or a byte read and acknowledged: a Read comes
        ReadAnswered  // a byte read and not acknowledged: a Start or a Stop comes
    };
    Bus bus = Bus::Rest;
    for (const PinStep& step : steps) {
        switch (step.kind) {
            case PinStepKind::Start:
                if (bus != Bus::Rest && bus != Bus::Writing && bus != Bus::ReadAnswered) return 1;
                bus = Bus::Address;
                break;
            case PinStepKind::Write:
            case PinStepKind::Poll:
                if (step.sent.empty() || step.sent.size() > kMaxStepBytes) return 1;
                if (step.kind == PinStepKind::Poll &&
                    (step.repeat == 0 ||
                     (step.repeat > 1 && (step.sent.size() != 1 || bus != Bus::Address)))) {
                    return 1;
                }
                if (bus == Bus::Address && (step.sent[0] & 1) != 0) {
                    if (step.sent.size() != 1) return 1;
                    bus = Bus::Reading;
                } else if (bus == Bus::Address || bus == Bus::Writing) {
                    bus = Bus::Writing;
                } else {
                    return 1;
                }
                break;
            case PinStepKind::Read:
                if (step.received.empty() || step.received.size() > kMaxStepBytes) return 1;
                if (bus != Bus::Reading) return 1;
                bus = step.ack_last ? Bus::Reading : Bus::ReadAnswered;
                break;
            case PinStepKind::Stop:
                if (bus != Bus::Writing && bus != Bus::ReadAnswered) return 1;
                bus = Bus::Rest;
                break;
            case PinStepKind::Idle:
                if (step.idle_states == 0) return 1;
                break;
            default:
                return 1;
        }
    }
    return bus == Bus::Rest ? 0 : 1;
}

std::uint64_t pin_program_states(std::span<const PinStep> steps) {
    std::uint64_t states = 0;
    for (const PinStep& step : steps) {
        // Every unit as long as the first, plus what a repeated Poll's repeated STARTs add.
        const std::uint64_t n = units(step);
        states += n * unit_states(step, 0);
        if (n > 1) states += (n - 1) * (unit_states(step, 1) - unit_states(step, 0));
    }
    return states;
}

std::size_t pin_compile(std::span<const PinStep> steps, PinCursor& cursor,
                        std::span<std::uint8_t> out) {
    if (pin_program_check(steps) != 0) return 0;
    std::size_t n = 0;
    PinState state{};
    while (n < out.size() && next_state(steps, cursor, state)) out[n++] = state.pins;
    return n;
}

std::size_t pin_decode(std::span<const PinStep> steps, PinDecoder& decoder,
                       std::span<const std::uint8_t> samples) {
    if (pin_program_check(steps) != 0) return 0;
    std::size_t n = 0;
    PinState state{};
    while (n < samples.size() && next_state(steps, decoder.cursor, state)) {
        const bool sda = (samples[n++] & PIN_SDA_IN) != 0;
        const PinStep& step = steps[state.step];
        if (state.slot == Slot::ReadBit) {
            decoder.shift = static_cast<std::uint8_t>(decoder.shift << 1 | (sda ? 1 : 0));
            if (state.state / kSampledSlot.size() == 7) {  // bit 0, the byte's last
                step.received[state.byte] = decoder.shift;
            }
        } else if (state.slot == Slot::Acknowledge) {
            PinResult& result = decoder.result;
            std::uint32_t& acked = result.acked[state.step];
            if (step.kind == PinStepKind::Poll && step.repeat > 1) {
                if (!sda) acked = 1;  // any repetition answered
            } else if (!sda && acked == state.byte) {
                ++acked;
            } else if (sda && step.kind == PinStepKind::Write && result.nack_step < 0) {
                result.nack_step = static_cast<int>(state.step);
                result.nack_byte = state.byte;
            }
        }
    }
    return n;
}

bool pin_decoded_all(std::span<const PinStep> steps, const PinDecoder& decoder) {
    return decoder.cursor.index == pin_program_states(steps);
}
