// End-to-end tests of the clock test program: the real program in a pseudo-terminal, with
// the simulated adapter or no adapter library at all, its output compared exactly. This
// executable does not link the simulator: the program finds it by the library search.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/wait.h>
#include <termios.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adapter_chip.h"
#include "i2c_bus.h"
#include "installed_adapter.h"
#include "terminal_run.h"
#include "timing.h"
#include "transcript.h"

namespace {

const std::string kProgram = CLOCKTEST_PROGRAM;
const std::string kSimulatorDir = SIM_LIBRARY_DIR;
const std::string kNoLibraryDir = EMPTY_LIBRARY_DIR;

constexpr std::string_view kKey = "k";

// ---- Where the adapter is unplugged ------------------------------------------------------

// Library calls per step, counted from the bus layer: every primitive is one write call, a
// bit read is a write, a sample and a write.
constexpr int kCallsOpen = 8;  // open, rate, mode, write, sample, write, sample, stop write
constexpr int kCallsStartOrStop = 1;
constexpr int kCallsAckedByte = 4;         // the byte's write, then its acknowledge bit read
constexpr int kCallsReadByte = 8 * 3 + 1;  // eight bit reads, then the master's answer
constexpr int kCallsWriteRam = kCallsStartOrStop + 3 * kCallsAckedByte + kCallsStartOrStop;
constexpr int kCallsClockStart = kCallsWriteRam;
// Registers 0 to 6 in one transaction (address, word address, seven values), then the start.
constexpr int kCallsSetTime =
    kCallsStartOrStop + 9 * kCallsAckedByte + kCallsStartOrStop + kCallsWriteRam;
// Address and word address, a repeated start, the read address, five bytes, the stop.
constexpr int kCallsReadTime = kCallsStartOrStop + 2 * kCallsAckedByte + kCallsStartOrStop +
                               kCallsAckedByte + 5 * kCallsReadByte + kCallsStartOrStop;
static_assert(kCallsClockStart == 14 && kCallsSetTime == 52 && kCallsReadTime == 140);

// The adapter goes away right after the second time read. The third read's first calls
// then fail: its address byte's acknowledge sample fails, which the bus layer takes as SDA
// high, a not-acknowledge, so the read reports an error.
constexpr int kTimeReadsBeforeUnplug = 2;
constexpr int kUnplugAfterCalls =
    kCallsOpen + kCallsClockStart + kCallsSetTime + kTimeReadsBeforeUnplug * kCallsReadTime;
static_assert(kUnplugAfterCalls == 354);

// Both reads show the time as loaded: the whole run up to the unplug takes less simulated
// time than one second, each call costing one round trip and at most one byte's 24 pin
// states (the simulator's default figures; the runs clear every I2CSIM_* setting).
namespace timing = i2csim::timing;
constexpr std::uint64_t kLongestCallNs =
    timing::kDefaultRoundTripNs +
    24 * chip_bitbang_period_ns(I2C_BAUD_RATE, CHIP_BITBANG_FACTOR_SIMULATED);
static_assert(kUnplugAfterCalls * kLongestCallNs < 1'000'000'000ULL);

// ---- Where the chip stops answering during the read-back ----------------------------------

// Bytes the chip acknowledges per operation: the ones it receives (its address, the word
// address, values). The bytes it sends are answered by the master.
constexpr int kAcksWriteRam = 3;
constexpr int kAcksClockStart = kAcksWriteRam;
constexpr int kAcksSetTime = 9 + kAcksWriteRam;  // registers 0 to 6 in one write, then the start
constexpr int kAcksReadTime = 3;                 // address, word address, read address
constexpr int kAcksReadRam = 3;

// With standard input at its end, the display makes one time read. The chip then answers
// the whole write and the reads up to word 0x7F; the address byte of the read at 0x80 is
// the first byte it leaves unacknowledged.
constexpr int kReadBackFailsAt = 0x80;
constexpr int kNackAfterAcks = kAcksClockStart + kAcksSetTime + kAcksReadTime +
                               (kRamEnd - kFirstRamWord) * kAcksWriteRam +
                               (kReadBackFailsAt - kFirstRamWord) * kAcksReadRam;
static_assert(kNackAfterAcks == 1074);

std::string repeated(std::string_view text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// ---- Runs --------------------------------------------------------------------------------

enum class Library { Simulator, None };

std::string library_dir(Library library) {
    return library == Library::Simulator ? kSimulatorDir : kNoLibraryDir;
}

#define SKIP_IF_ADAPTER_LIBRARY_INSTALLED()                                                  \
    do {                                                                                     \
        if (const std::string installed = installed_adapter_library(); !installed.empty()) { \
            GTEST_SKIP() << "an adapter library is installed (" << installed                 \
                         << "): the program would use it, so a run without one cannot be "   \
                            "made";                                                          \
        }                                                                                    \
    } while (false)

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) +
               ")";
    }
    return "status " + std::to_string(status);
}

std::string ended_by(int signal_number) {
    return "signal " + std::to_string(signal_number) + " (" + strsignal(signal_number) + ")";
}

std::string describe(const termios& settings) {
    char flags[128];
    std::snprintf(flags, sizeof flags, "iflag %#o oflag %#o cflag %#o lflag %#o cc",
                  settings.c_iflag, settings.c_oflag, settings.c_cflag, settings.c_lflag);
    std::string text = flags;
    for (const cc_t c : settings.c_cc) {
        char cell[8];
        std::snprintf(cell, sizeof cell, " %02x", c);
        text += cell;
    }
    return text;
}

// The key mode the program must set: the terminal's settings with line editing and echo
// off, one byte per read, everything else (signal keys, output processing) as it was.
termios key_mode_from(termios settings) {
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return settings;
}

void expect_key_mode(const TerminalRun& run) {
    const termios& before = run.settings_before();
    // A new pseudo-terminal edits lines and echoes, so the key mode is a visible change.
    ASSERT_EQ(before.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
    ASSERT_EQ(before.c_oflag & (OPOST | ONLCR), static_cast<tcflag_t>(OPOST | ONLCR));
    EXPECT_EQ(describe(run.settings_now()), describe(key_mode_from(before)));
}

void expect_settings_restored(const TerminalRun& run) {
    EXPECT_EQ(describe(run.settings_now()), describe(run.settings_before()));
}

// ---- Whole runs, exact output ------------------------------------------------------------

struct EndToEndCase {
    const char* name;
    Library library;
    std::vector<std::pair<std::string, std::string>> sim_settings;
    Input input;
    std::string piped;         // Input::Pipe: what standard input holds
    std::string display_keys;  // sent once the first time line is shown; empty: none
    bool key_at_prompt;        // a key sent once the last prompt is shown
    Transcript expected;
};

const EndToEndCase kEndToEndCases[] = {
    {"FullRun",
     Library::Simulator,
     {},
     Input::Terminal,
     "",
     "k",
     true,
     {kStarted + std::string(kFirstTimeLine), true, kTablesAndPrompt}},
    {"NoAdapterLibrary",
     Library::None,
     {},
     Input::Terminal,
     "",
     "",
     true,
     {"Erreur a l'initialisation I2C\n", false, std::string(kPrompt)}},
    {"NoClockChip",
     Library::Simulator,
     {{"I2CSIM_DEVICES", ""}},
     Input::Terminal,
     "",
     "",
     true,
     {"Initialisation : 1\nEcriture : 1\n", false,
      "Erreur lors de la lecture\n" + std::string(kPrompt)}},
    // The chip does not acknowledge the data byte written at word address 0x80: the table
    // stops after the cell for 0x7F, at the end of a row.
    {"ChipStopsAcknowledgingAtRamWord0x80",
     Library::Simulator,
     {{"I2CSIM_FAULT", "nack-word=0x80"}},
     Input::Terminal,
     "",
     "k",
     true,
     {kStarted + std::string(kFirstTimeLine), true,
      "Ecriture\n" + ram_cells(kFirstRamWord, 0x80) + "\nErreur a l'ecriture\n" +
          std::string(kPrompt)}},
    {"AdapterUnpluggedAfterTwoTimeReads",
     Library::Simulator,
     {{"I2CSIM_FAULT", "unplug-after=" + std::to_string(kUnplugAfterCalls)}},
     Input::Terminal,
     "",
     "",
     true,
     {kStarted + repeated(kFirstTimeLine, kTimeReadsBeforeUnplug), false,
      "Erreur lors de la lecture\n" + std::string(kPrompt)}},
    {"ChipStopsAnsweringDuringReadBack",
     Library::Simulator,
     {{"I2CSIM_FAULT", "nack-after=" + std::to_string(kNackAfterAcks)}},
     Input::DevNull,
     "",
     "",
     false,
     {kStarted + std::string(kFirstTimeLine), false,
      "Ecriture\n" + kFullTable + "\nLecture\n" + ram_cells(kFirstRamWord, kReadBackFailsAt) +
          "\nErreur a la  lecture\n" + std::string(kPrompt)}},
    // A cursor key sends three codes: the first ends the display, the other two are still
    // pending at the last prompt, which therefore ends at once.
    {"CursorKeyEndsDisplayAndFinalWait",
     Library::Simulator,
     {},
     Input::Terminal,
     "",
     "\x1b[A",
     false,
     {kStarted + std::string(kFirstTimeLine), true, kTablesAndPrompt}},
    {"InputDevNull", Library::Simulator, {}, Input::DevNull, "", "", false, kEndOfInputRun},
    {"InputPipeHoldingOneKey", Library::Simulator, {}, Input::Pipe, "k", "", false, kEndOfInputRun},
    {"InputEmptyClosedPipe", Library::Simulator, {}, Input::Pipe, "", "", false, kEndOfInputRun},
    {"InputClosed", Library::Simulator, {}, Input::Closed, "", "", false, kEndOfInputRun},
};

// Cases are shown by name (in test lists and failures).
void PrintTo(const EndToEndCase& c, std::ostream* out) {
    *out << c.name;
}

class ConsoleEndToEnd : public ::testing::TestWithParam<EndToEndCase> {};

TEST_P(ConsoleEndToEnd, PrintsTheExactTranscriptAndExitsZero) {
    const EndToEndCase& c = GetParam();
    if (c.library == Library::None) SKIP_IF_ADAPTER_LIBRARY_INSTALLED();
    TerminalRun run(kProgram, {library_dir(c.library), c.sim_settings, c.input, c.piped});
    ASSERT_TRUE(run.started()) << run.failure();

    if (!c.display_keys.empty()) {
        ASSERT_TRUE(run.send_after(kFirstTimeLine, c.display_keys)) << run.output();
    }
    if (c.key_at_prompt) {
        ASSERT_TRUE(run.send_after(kPrompt, kKey)) << run.output();
    }
    const std::optional<int> status = run.wait_exit();
    ASSERT_TRUE(status.has_value()) << "no end within the guard time; output:\n" << run.output();

    EXPECT_EQ(describe_status(*status), "exit 0");
    expect_transcript(run.output(), c.expected);
    expect_settings_restored(run);
    // The key that ended the last wait, or the rest of a cursor key, must not reach a shell.
    EXPECT_EQ(run.unread_input(), 0);
}

INSTANTIATE_TEST_SUITE_P(, ConsoleEndToEnd, ::testing::ValuesIn(kEndToEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Terminal settings on every way out --------------------------------------------------

struct EndingCase {
    const char* name;
    Library library;
    std::string_view shown;  // what must be on the screen before the program is ended
    std::string keys;        // then these keys are sent...
    int signal_sent;         // ...or this signal (0: none)
    int ending_signal;       // the signal the program must end by (0: exit status 0)
};

const EndingCase kEndingCases[] = {
    {"KeyAtPrompt", Library::None, kPrompt, "k", 0, 0},
    {"CtrlCAtPrompt", Library::None, kPrompt, "\x03", 0, SIGINT},
    {"CtrlCDuringTimeDisplay", Library::Simulator, kFirstTimeLine, "\x03", 0, SIGINT},
    {"CtrlBackslashAtPrompt", Library::None, kPrompt, "\x1c", 0, SIGQUIT},
    {"TermSignalAtPrompt", Library::None, kPrompt, "", SIGTERM, SIGTERM},
    {"HangupSignalAtPrompt", Library::None, kPrompt, "", SIGHUP, SIGHUP},
};

void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.name;
}

class ConsoleTerminalSettings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ConsoleTerminalSettings, KeyModeWhileRunningAndRestoredOnTheWayOut) {
    const EndingCase& c = GetParam();
    if (c.library == Library::None) SKIP_IF_ADAPTER_LIBRARY_INSTALLED();
    TerminalRun run(kProgram, {library_dir(c.library), {}, Input::Terminal, ""});
    ASSERT_TRUE(run.started()) << run.failure();

    ASSERT_TRUE(run.wait_for(c.shown)) << run.output();
    expect_key_mode(run);
    if (!c.keys.empty()) {
        ASSERT_TRUE(run.send(c.keys));
    }
    if (c.signal_sent != 0) run.signal(c.signal_sent);
    const std::optional<int> status = run.wait_exit();
    ASSERT_TRUE(status.has_value()) << "no end within the guard time; output:\n" << run.output();

    EXPECT_EQ(describe_status(*status),
              c.ending_signal == 0 ? "exit 0" : ended_by(c.ending_signal));
    expect_settings_restored(run);
}

INSTANTIATE_TEST_SUITE_P(, ConsoleTerminalSettings, ::testing::ValuesIn(kEndingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-Z during the time display: the terminal's settings are back while the program is
// stopped; once continued, the key mode is set again and the run goes on to its end.
TEST(ConsoleSuspend, RestoresTheTerminalWhileStoppedAndKeyModeWhenContinued) {
    TerminalRun run(kProgram, {kSimulatorDir, {}, Input::Terminal, ""});
    ASSERT_TRUE(run.started()) << run.failure();
    ASSERT_TRUE(run.send_after(kFirstTimeLine, "\x1a")) << run.output();

    const std::optional<int> stop = run.wait_stopped();
    ASSERT_TRUE(stop.has_value()) << "not stopped within the guard time";
    EXPECT_EQ(WSTOPSIG(*stop), SIGTSTP);
    expect_settings_restored(run);

    // The suspend key discards output still in the terminal, so only the output after the
    // continue is compared. A line printed after it shows the program has run its handler.
    const std::size_t continued_at = run.skip_output_so_far();
    run.signal(SIGCONT);
    ASSERT_TRUE(run.wait_for("\n")) << run.output();
    expect_key_mode(run);
    ASSERT_TRUE(run.send(kKey));
    ASSERT_TRUE(run.send_after(kPrompt, kKey)) << run.output();
    const std::optional<int> status = run.wait_exit();
    ASSERT_TRUE(status.has_value()) << "no end within the guard time; output:\n" << run.output();

    EXPECT_EQ(describe_status(*status), "exit 0");
    expect_transcript(run.output().substr(continued_at), {"", true, kTablesAndPrompt});
    expect_settings_restored(run);
}

}  // namespace
