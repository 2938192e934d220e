// Synchronous bit-bang through the adapter library's own logic, over the stand-in for libftdi
// and the chip (fake_chip.h): samples read back in order through the library's receive
// buffer, writes that neither stop the chip nor leave more samples unread than that buffer
// holds, reads that end at their timeout, and the six entry points' settings and statuses.
// The six are found by name, as the bus layer finds them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fake_chip.h"
#include "ftd2xx_entry_points.h"
#include "ftd2xx_sync_types.h"

namespace {

constexpr std::uint8_t kOutputs = 0x03;
constexpr std::uint64_t kMs = 1'000'000;

template <typename Fn>
Fn entry(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

struct SyncEntryPoints {
    FtReadFn read = entry<FtReadFn>("FT_Read");
    FtGetQueueStatusFn queue_status = entry<FtGetQueueStatusFn>("FT_GetQueueStatus");
    FtSetLatencyTimerFn set_latency_timer = entry<FtSetLatencyTimerFn>("FT_SetLatencyTimer");
    FtSetTimeoutsFn set_timeouts = entry<FtSetTimeoutsFn>("FT_SetTimeouts");
    FtPurgeFn purge = entry<FtPurgeFn>("FT_Purge");
    FtSetUsbParametersFn set_usb_parameters = entry<FtSetUsbParametersFn>("FT_SetUSBParameters");
};

const SyncEntryPoints ft;

// What the chip returns for `bytes` written from pins `before`: the pins before each byte.
std::vector<std::uint8_t> samples_of(std::uint8_t before, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> samples;
    for (const std::uint8_t byte : bytes) {
        samples.push_back(before);
        before = byte;
    }
    return samples;
}

// Pin bytes that differ from one to the next, so that a sample out of place shows.
std::vector<std::uint8_t> pattern(std::size_t count, std::size_t from = 0) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((from + i) * 7);
    return bytes;
}

class Sync : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        ASSERT_TRUE(ft.read && ft.queue_status && ft.set_latency_timer && ft.set_timeouts &&
                    ft.purge && ft.set_usb_parameters);
    }

    FtHandle opened() {
        FtHandle handle = nullptr;
        EXPECT_EQ(FT_Open(0, &handle), FT_STATUS_OK);
        EXPECT_EQ(FT_SetBaudRate(handle, 57600), FT_STATUS_OK);
        return handle;
    }

    // As the fast path sets it up: timeouts, then the mode.
    FtHandle opened_synchronous(FtWord read_ms = 1000, FtWord write_ms = 1000) {
        FtHandle handle = opened();
        EXPECT_EQ(ft.set_timeouts(handle, read_ms, write_ms), FT_STATUS_OK);
        EXPECT_EQ(FT_SetBitMode(handle, kOutputs, FT_BITMODE_SYNC_BITBANG), FT_STATUS_OK);
        return handle;
    }

    static FtWord write(FtHandle handle, std::vector<std::uint8_t> bytes) {
        FtWord written = 0;
        EXPECT_EQ(FT_Write(handle, bytes.data(), static_cast<FtWord>(bytes.size()), &written),
                  FT_STATUS_OK);
        return written;
    }

    static std::vector<std::uint8_t> read(FtHandle handle, FtWord count) {
        std::vector<std::uint8_t> samples(count);
        FtWord returned = 0;
        EXPECT_EQ(ft.read(handle, samples.data(), count, &returned), FT_STATUS_OK);
        samples.resize(returned);
        return samples;
    }

    static FtWord queued(FtHandle handle) {
        FtWord count = 0;
        EXPECT_EQ(ft.queue_status(handle, &count), FT_STATUS_OK);
        return count;
    }

    // The chip never stopped and libftdi never waited for room.
    void expect_chip_never_stopped() const {
        EXPECT_EQ(chip.stalls, 0);
        EXPECT_EQ(chip.write_timeouts, 0);
        EXPECT_LE(chip.most_in_transmit, fake::kTransmitBytes);
        EXPECT_LT(chip.most_in_receive, fake::kReceiveBytes);
    }

    fake::Chip& chip = fake::chip();
};

// ---- Samples ------------------------------------------------------------------------------

TEST_F(Sync, EachSampleIsThePinsBeforeItsByte) {
    FtHandle handle = opened_synchronous();
    EXPECT_EQ(chip.bit_modes, (std::vector<int>{0x0304}));
    ASSERT_EQ(write(handle, {0x55, 0xAA}), 2U);
    EXPECT_EQ(read(handle, 2), (std::vector<std::uint8_t>{0xFF, 0x55}));
    std::uint8_t pins = 0;
    ASSERT_EQ(FT_GetBitMode(handle, &pins), FT_STATUS_OK);
    EXPECT_EQ(pins, 0xAA);
}

// More than the chip holds both ways, in one write: it goes in pieces, the samples that
// arrive between them are kept, and every sample comes back in order.
TEST_F(Sync, AWriteOfMoreThanTheChipHoldsCompletesWithEverySample) {
    FtHandle handle = opened_synchronous();
    const std::vector<std::uint8_t> bytes = pattern(4096);
    const std::uint64_t start = chip.now_ns;
    ASSERT_EQ(write(handle, bytes), 4096U);
    EXPECT_LT(chip.now_ns - start, 1000 * kMs) << "the write waited out its timeout";
    EXPECT_GT(chip.reads, 0) << "nothing read between the pieces";
    EXPECT_EQ(chip.sync_written, bytes);
    EXPECT_EQ(read(handle, 4096), samples_of(0xFF, bytes));
    expect_chip_never_stopped();
}

// A stream written in chunks half as large again as the receive buffer, each followed by a
// read of what was written: every write stops once the unread samples would fill the
// buffer, after its timeout, with success and the count written; nothing is lost.
struct BufferSize {
    FtWord in_size;
    std::size_t total;
};

void PrintTo(const BufferSize& c, std::ostream* out) {
    *out << c.total << " bytes through " << c.in_size;
}

class SyncStream : public Sync, public ::testing::WithParamInterface<BufferSize> {};

TEST_P(SyncStream, NeverLeavesMoreSamplesUnreadThanTheBufferHolds) {
    const FtWord size = GetParam().in_size;
    FtHandle handle = opened_synchronous(1000, 50);
    ASSERT_EQ(ft.set_usb_parameters(handle, size, size), FT_STATUS_OK);
    const std::vector<std::uint8_t> bytes = pattern(GetParam().total);
    std::vector<std::uint8_t> samples;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const std::size_t chunk = std::min<std::size_t>(size + size / 2, bytes.size() - sent);
        const std::uint64_t start = chip.now_ns;
        const FtWord written =
            write(handle, {bytes.begin() + static_cast<std::ptrdiff_t>(sent),
                           bytes.begin() + static_cast<std::ptrdiff_t>(sent + chunk)});
        ASSERT_EQ(written, std::min<std::size_t>(chunk, size)) << "at " << sent;
        if (written < chunk) {
            EXPECT_GE(chip.now_ns - start, 50 * kMs) << "stopped before the timeout";
        }
        ASSERT_LE(chip.sync_written.size() - samples.size(), size) << "at " << sent;
        const std::vector<std::uint8_t> got = read(handle, written);
        ASSERT_EQ(got.size(), written) << "at " << sent;
        samples.insert(samples.end(), got.begin(), got.end());
        sent += written;
    }
    EXPECT_EQ(samples, samples_of(0xFF, bytes));
    expect_chip_never_stopped();
}

INSTANTIATE_TEST_SUITE_P(, SyncStream,
                         ::testing::Values(BufferSize{64, 1000}, BufferSize{256, 3000},
                                           BufferSize{4096, 20000}),
                         [](const auto& info) { return std::to_string(info.param.in_size); });

// ---- The receive buffer and the latency timer ----------------------------------------------

// 100 samples: a full packet arrives at once, the other 38 when the latency timer expires.
struct Latency {
    const char* name;
    std::uint8_t set;  // 0: not set, the chip's 16 ms
    std::uint64_t expected_ms;
};

class SyncLatency : public Sync, public ::testing::WithParamInterface<Latency> {};

TEST_P(SyncLatency, APacketNotFullArrivesWhenTheLatencyTimerExpires) {
    FtHandle handle = opened_synchronous();
    if (GetParam().set != 0) {
        ASSERT_EQ(ft.set_latency_timer(handle, GetParam().set), FT_STATUS_OK);
    }
    ASSERT_EQ(write(handle, pattern(100)), 100U);
    const std::uint64_t last_sample = chip.now_ns + 100 * chip.state_ns;
    chip.now_ns = last_sample;
    EXPECT_EQ(queued(handle), fake::kPacketData);
    chip.now_ns = last_sample + (GetParam().expected_ms - 1) * kMs;
    EXPECT_EQ(queued(handle), fake::kPacketData);
    chip.now_ns = last_sample + GetParam().expected_ms * kMs;
    EXPECT_EQ(queued(handle), 100U);
    EXPECT_EQ(read(handle, 100), samples_of(0xFF, pattern(100)));
    EXPECT_EQ(queued(handle), 0U);
}

INSTANTIATE_TEST_SUITE_P(, SyncLatency,
                         ::testing::Values(Latency{"Default", 0, 16}, Latency{"Two", 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A read for more than will come: success, short, at the read timeout (0 or never set: 5 s).
struct ReadTimeout {
    const char* name;
    bool set;
    FtWord read_ms;
    std::uint64_t expected_ms;
};

class SyncReadTimeout : public Sync, public ::testing::WithParamInterface<ReadTimeout> {};

TEST_P(SyncReadTimeout, AReadForMoreThanComesEndsShortAtTheReadTimeout) {
    FtHandle handle = opened();
    if (GetParam().set) {
        ASSERT_EQ(ft.set_timeouts(handle, GetParam().read_ms, 10), FT_STATUS_OK);
    }
    ASSERT_EQ(FT_SetBitMode(handle, kOutputs, FT_BITMODE_SYNC_BITBANG), FT_STATUS_OK);
    ASSERT_EQ(write(handle, pattern(10)), 10U);
    const std::uint64_t start = chip.now_ns;
    EXPECT_EQ(read(handle, 20), samples_of(0xFF, pattern(10)));
    EXPECT_GE(chip.now_ns - start, GetParam().expected_ms * kMs);
    EXPECT_LT(chip.now_ns - start, GetParam().expected_ms * kMs + kMs) << "waited on";
    // Nothing more at all: the next read returns nothing, again at the timeout.
    EXPECT_TRUE(read(handle, 1).empty());
}

INSTANTIATE_TEST_SUITE_P(, SyncReadTimeout,
                         ::testing::Values(ReadTimeout{"Set", true, 100, 100},
                                           ReadTimeout{"Zero", true, 0, 5000},
                                           ReadTimeout{"NeverSet", false, 0, 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

// libftdi drops what it holds from a transfer when its read size changes: the library keeps
// those samples.
TEST_F(Sync, SamplesLibftdiHoldsSurviveAChangeOfTheUsbParameters) {
    FtHandle handle = opened_synchronous();
    const std::vector<std::uint8_t> bytes = pattern(100);
    ASSERT_EQ(write(handle, bytes), 100U);
    chip.now_ns += 20 * kMs;
    const std::vector<std::uint8_t> first = read(handle, 10);  // one transfer brings all 100
    ASSERT_EQ(chip.context->readbuffer_remaining, 90U) << "the case needs samples in libftdi";
    ASSERT_EQ(ft.set_usb_parameters(handle, 256, 256), FT_STATUS_OK);
    std::vector<std::uint8_t> samples = first;
    const std::vector<std::uint8_t> rest = read(handle, 90);
    samples.insert(samples.end(), rest.begin(), rest.end());
    EXPECT_EQ(samples, samples_of(0xFF, bytes));
}

// ---- Purges -------------------------------------------------------------------------------

struct Purge {
    FtWord mask;
    int input_flushes;
    int output_flushes;
    FtWord queued_after;
};

void PrintTo(const Purge& c, std::ostream* out) {
    *out << "mask " << c.mask;
}

class SyncPurge : public Sync, public ::testing::WithParamInterface<Purge> {};

// 200 bytes written at a slow rate: 100 sampled and arrived in the receive buffer, then 100
// more of which the first is on the pins, its sample in the chip, when the purge reaches it.
TEST_P(SyncPurge, ClearsTheSidesItNames) {
    chip.state_ns = 1 * kMs;
    FtHandle handle = opened_synchronous();
    ASSERT_EQ(write(handle, pattern(100)), 100U);
    chip.now_ns += 120 * kMs;
    ASSERT_EQ(queued(handle), 100U);
    ASSERT_EQ(write(handle, pattern(100, 100)), 100U);
    const int input_flushes = chip.input_flushes;
    ASSERT_EQ(ft.purge(handle, GetParam().mask), FT_STATUS_OK);
    EXPECT_EQ(chip.input_flushes - input_flushes, GetParam().input_flushes);
    EXPECT_EQ(chip.output_flushes, GetParam().output_flushes);
    chip.now_ns += 500 * kMs;
    EXPECT_EQ(queued(handle), GetParam().queued_after);
}

INSTANTIATE_TEST_SUITE_P(, SyncPurge,
                         ::testing::Values(Purge{0, 0, 0, 200},  // names neither
                                           Purge{1, 1, 0, 99},   // the 99 still to go out
                                           Purge{2, 0, 1, 101},  // the 101 sampled
                                           Purge{3, 1, 1, 0}),
                         [](const auto& info) { return std::to_string(info.param.mask); });

// ---- Settings -----------------------------------------------------------------------------

TEST_F(Sync, TheLatencyTimerTakesTwoTo255Milliseconds) {
    FtHandle handle = opened();
    for (const std::uint8_t ms : {0, 1}) {
        EXPECT_EQ(ft.set_latency_timer(handle, ms), FT_STATUS_INVALID_PARAMETER) << +ms;
    }
    for (const std::uint8_t ms : {2, 16, 255}) {
        EXPECT_EQ(ft.set_latency_timer(handle, ms), FT_STATUS_OK) << +ms;
    }
    EXPECT_EQ(chip.latencies, (std::vector<int>{2, 16, 255}));
}

struct UsbParameters {
    FtWord in_size;
    FtWord out_size;
    FtStatus status;
};

TEST_F(Sync, UsbParametersAreMultiplesOf64From64To65536) {
    FtHandle handle = opened();
    const UsbParameters cases[] = {
        {64, 64, FT_STATUS_OK},
        {4096, 512, FT_STATUS_OK},
        {65536, 65536, FT_STATUS_OK},
        {0, 4096, FT_STATUS_INVALID_PARAMETER},
        {4096, 0, FT_STATUS_INVALID_PARAMETER},
        {100, 4096, FT_STATUS_INVALID_PARAMETER},
        {4096, 4000, FT_STATUS_INVALID_PARAMETER},
        {65600, 4096, FT_STATUS_INVALID_PARAMETER},
        {4096, 131072, FT_STATUS_INVALID_PARAMETER},
    };
    for (const UsbParameters& c : cases) {
        EXPECT_EQ(ft.set_usb_parameters(handle, c.in_size, c.out_size), c.status)
            << c.in_size << " " << c.out_size;
    }
    EXPECT_EQ(chip.read_chunksizes, (std::vector<unsigned>{64, 4096, 65536}));
    EXPECT_EQ(chip.write_chunksizes, (std::vector<unsigned>{64, 512, 65536}));
}

// ---- Modes --------------------------------------------------------------------------------

// Back to mode 0x01 the samples are dropped, on the host and in the chip, and a write goes
// out as before: in one call, with nothing read.
TEST_F(Sync, LeavingTheModeDropsTheSamplesAndWritesGoOutAsBefore) {
    FtHandle handle = opened_synchronous();
    ASSERT_EQ(write(handle, pattern(10)), 10U);
    chip.now_ns += 20 * kMs;
    ASSERT_EQ(queued(handle), 10U);
    const int input_flushes = chip.input_flushes;
    ASSERT_EQ(FT_SetBitMode(handle, kOutputs, FT_BITMODE_ASYNC_BITBANG), FT_STATUS_OK);
    EXPECT_EQ(chip.input_flushes, input_flushes + 1);
    EXPECT_EQ(queued(handle), 0U);

    const int reads = chip.reads;
    const std::size_t states = chip.states.size();
    ASSERT_EQ(write(handle, std::vector<std::uint8_t>(200, 0x02)), 200U);
    EXPECT_EQ(chip.reads, reads) << "nothing read in mode 0x01";
    ASSERT_EQ(chip.states.size(), states + 200);
    EXPECT_EQ(chip.states.back().at_ns - chip.states[states].at_ns, 199 * chip.state_ns)
        << "one transfer";
    std::uint8_t pins = 0;
    ASSERT_EQ(FT_GetBitMode(handle, &pins), FT_STATUS_OK);
    EXPECT_EQ(pins, 0x02);
}

// ---- Failures -----------------------------------------------------------------------------

struct Call {
    const char* name;
    std::function<FtStatus(FtHandle)> call;
};

std::uint8_t some_bytes[4] = {1, 2, 3, 4};
FtWord some_word = 77;

const Call kCalls[] = {
    {"Read", [](FtHandle h) { return ft.read(h, some_bytes, 4, &some_word); }},
    {"GetQueueStatus", [](FtHandle h) { return ft.queue_status(h, &some_word); }},
    {"SetLatencyTimer", [](FtHandle h) { return ft.set_latency_timer(h, 2); }},
    {"SetTimeouts", [](FtHandle h) { return ft.set_timeouts(h, 100, 100); }},
    {"PurgeReceive", [](FtHandle h) { return ft.purge(h, FT_PURGE_RX); }},
    {"PurgeTransmit", [](FtHandle h) { return ft.purge(h, FT_PURGE_TX); }},
    {"SetUsbParameters", [](FtHandle h) { return ft.set_usb_parameters(h, 4096, 4096); }},
    {"Write", [](FtHandle h) { return FT_Write(h, some_bytes, 4, &some_word); }},
    {"SetBitMode", [](FtHandle h) { return FT_SetBitMode(h, kOutputs, FT_BITMODE_SYNC_BITBANG); }},
};

void PrintTo(const Call& c, std::ostream* out) {
    *out << c.name;
}

class SyncCall : public Sync, public ::testing::WithParamInterface<Call> {};

TEST_P(SyncCall, FailsWithAnIoErrorOnceTheAdapterIsUnplugged) {
    FtHandle handle = opened_synchronous(50, 50);
    chip.unplugged = true;
    EXPECT_EQ(GetParam().call(handle), FT_STATUS_IO_ERROR);
}

TEST_P(SyncCall, IsRefusedOnAHandleNeverOpened) {
    opened_synchronous();
    int not_an_adapter = 0;
    const std::uint64_t now = chip.now_ns;
    for (const FtHandle handle : {FtHandle{nullptr}, FtHandle{&not_an_adapter}}) {
        EXPECT_EQ(GetParam().call(handle), FT_STATUS_INVALID_HANDLE);
    }
    EXPECT_EQ(chip.now_ns, now) << "reached the chip";
}

INSTANTIATE_TEST_SUITE_P(, SyncCall, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sync, NullPointersAndOversizedReadsAreRefusedBeforeReachingTheChip) {
    FtHandle handle = opened_synchronous();
    ASSERT_EQ(write(handle, pattern(10)), 10U);
    chip.now_ns += 20 * kMs;
    const std::uint64_t now = chip.now_ns;
    std::uint8_t samples[4] = {};
    FtWord returned = 77;
    EXPECT_EQ(ft.read(handle, nullptr, 4, &returned), FT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(ft.read(handle, samples, 4, nullptr), FT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(ft.read(handle, samples, FtWord{INT_MAX} + 1, &returned),
              FT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(returned, 77U);
    EXPECT_EQ(ft.queue_status(handle, nullptr), FT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(ft.purge(handle, 4), FT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(chip.now_ns, now) << "reached the chip";
    EXPECT_EQ(read(handle, 10), samples_of(0xFF, pattern(10))) << "the samples are kept";
}

}  // namespace
