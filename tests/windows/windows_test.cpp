// The Windows program and the simulated Ftd2xx.dll, cross-built with MinGW-w64, run under
// Wine: the clock test end to end with its exact output (lines ending CR LF), where the
// program looks for the adapter library, and what the binaries import and export.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "transcript.h"
#include "wine_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kWine64 = WINE64;
const std::string kPrefix = WINE_PREFIX;
const fs::path kBuilds = WINDOWS_BUILDS;  // x64/ and x86/ below
const fs::path kRuns = RUNS_DIR;          // a scratch folder per test below

constexpr std::string_view kKey = "k";

// ---- The builds ----------------------------------------------------------------------------

enum class Arch { X64, X86 };

const char* folder_of(Arch arch) {
    return arch == Arch::X64 ? "x64" : "x86";
}
fs::path program_of(Arch arch) {
    return kBuilds / folder_of(arch) / "i2c-clocktest.exe";
}
fs::path library_of(Arch arch) {
    return kBuilds / folder_of(arch) / "sim" / "Ftd2xx.dll";
}
void PrintTo(Arch arch, std::ostream* out) {
    *out << folder_of(arch);
}
std::string objdump_of(Arch arch) {
    return arch == Arch::X64 ? OBJDUMP_X64 : OBJDUMP_X86;
}

#define SKIP_WITHOUT_BUILD(arch)                                                     \
    do {                                                                             \
        if (!fs::exists(program_of(arch))) {                                         \
            GTEST_SKIP() << "no " << folder_of(arch)                                 \
                         << " build: its MinGW-w64 cross compiler is not installed"; \
        }                                                                            \
    } while (false)

// Wine's drive Z: is the root of the host's file system.
std::string windows_path(const fs::path& path) {
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// ---- Line ends -----------------------------------------------------------------------------

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Every line of a Windows console program ends CR LF: the output read with "\r\n" as "\n"
// must give back exactly the output when written with "\n" as "\r\n", and match the
// transcript.
void expect_windows_transcript(const std::string& output, const Transcript& expected) {
    const std::string lines = replaced(output, "\r\n", "\n");
    EXPECT_EQ(output, replaced(lines, "\n", "\r\n")) << "a line end that is not CR LF";
    expect_transcript(lines, expected);
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// ---- Runs ----------------------------------------------------------------------------------

// Where the simulated Ftd2xx.dll is put for a run.
enum class Library {
    BesideProgram,
    InCurrentFolder,  // only in the folder the program is started from
    OnPath,           // only in a folder on PATH
    None,
};

enum class Input {
    Console,    // a console: keys sent once the text they answer appears
    EmptyFile,  // an empty file
    Nul,        // the NUL device, redirected by cmd
    Pipe,       // a pipe holding one key, its writing end closed
};

// With Wine 8, _kbhit sees no key until some process has done a blocking console read, so a
// console run starts with cmd's pause, answered by one throw-away key once cmd shows it is
// running. The line that shows it precedes the program's output.
constexpr std::string_view kConsoleReady = "console ready\r\n";

// The folders of one run, new for each test: the program's folder, the current folder it is
// started from, and a folder on its PATH; the simulated library in one of them, or none.
class RunFolders {
  public:
    RunFolders(Arch arch, Library library) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        std::replace(name.begin(), name.end(), '/', '_');
        root_ = kRuns / name;
        fs::remove_all(root_);
        for (const fs::path& folder : {program_dir(), current_dir(), path_dir()}) {
            fs::create_directories(folder);
        }
        fs::copy_file(program_of(arch), program());
        const fs::path library_dir = library == Library::BesideProgram     ? program_dir()
                                     : library == Library::InCurrentFolder ? current_dir()
                                     : library == Library::OnPath          ? path_dir()
                                                                           : fs::path();
        if (!library_dir.empty()) fs::copy_file(library_of(arch), library_dir / "Ftd2xx.dll");
    }

    fs::path program_dir() const { return root_ / "program"; }
    fs::path current_dir() const { return root_ / "current"; }
    fs::path path_dir() const { return root_ / "on-path"; }
    fs::path program() const { return program_dir() / "i2c-clocktest.exe"; }
    fs::path empty_file() const { return root_ / "empty-input"; }

  private:
    fs::path root_;
};

WineCommand command_for(const RunFolders& folders, Input input,
                        std::vector<std::pair<std::string, std::string>> sim_settings) {
    WineCommand command;
    command.folder = folders.current_dir();
    command.environment = std::move(sim_settings);
    command.environment.emplace_back("WINEPATH", windows_path(folders.path_dir()));
    const std::string program = windows_path(folders.program());
    switch (input) {
        case Input::Console:
            command.arguments = {"cmd", "/c", "echo console ready& pause >nul & " + program};
            command.input = WineInput::Console;
            break;
        case Input::EmptyFile:
            std::fclose(std::fopen(folders.empty_file().c_str(), "w"));
            command.arguments = {program};
            command.input_file = folders.empty_file();
            break;
        case Input::Nul:
            command.arguments = {"cmd", "/c", program + " <NUL"};
            break;
        case Input::Pipe:
            command.arguments = {program};
            command.input = WineInput::Pipe;
            command.piped = kKey;
            break;
    }
    return command;
}

// ---- Whole runs, exact output ------------------------------------------------------------

struct EndToEndCase {
    const char* name;
    Library library;
    std::vector<std::pair<std::string, std::string>> sim_settings;
    Input input;
    std::string display_keys;  // console: sent once the first time line is shown; "": none
    bool key_at_prompt;        // console: a key sent once the last prompt is shown
    Transcript expected;
};

const Transcript kNoLibraryRun{"Erreur a l'initialisation I2C\n", false, std::string(kPrompt)};

const EndToEndCase kEndToEndCases[] = {
    {"FullRun",
     Library::BesideProgram,
     {},
     Input::Console,
     "k",
     true,
     {kStarted + std::string(kFirstTimeLine), true, kTablesAndPrompt}},
    {"NoAdapterLibrary", Library::None, {}, Input::Console, "", true, kNoLibraryRun},
    {"NoClockChip",
     Library::BesideProgram,
     {{"I2CSIM_DEVICES", ""}},
     Input::Console,
     "",
     true,
     {"Initialisation : 1\nEcriture : 1\n", false,
      "Erreur lors de la lecture\n" + std::string(kPrompt)}},
    // A cursor key gives two codes: the first is read when the display ends, the second is
    // still pending at the last prompt, which therefore ends at once. (Wine's _kbhit, unlike
    // Windows', does not see a key without a character code, such as a cursor key, so the
    // display is ended by a letter typed after it; _getch then returns the cursor key's
    // first code.)
    {"CursorKeyLeavesItsSecondCodePending",
     Library::BesideProgram,
     {},
     Input::Console,
     "\x1b[Ak",
     false,
     {kStarted + std::string(kFirstTimeLine), true, kTablesAndPrompt}},
    // Input that is not a console: its end, or a byte, counts as a key press.
    {"InputEmptyFile", Library::BesideProgram, {}, Input::EmptyFile, "", false, kEndOfInputRun},
    {"InputNul", Library::BesideProgram, {}, Input::Nul, "", false, kEndOfInputRun},
    {"InputPipeHoldingOneKey", Library::BesideProgram, {}, Input::Pipe, "", false, kEndOfInputRun},
    // The library is looked for beside the program and in the system folder only: a library
    // planted in the folder the program is started from, or on PATH, is never loaded.
    {"LibraryOnlyInCurrentFolderIsNotLoaded",
     Library::InCurrentFolder,
     {},
     Input::EmptyFile,
     "",
     false,
     kNoLibraryRun},
    {"LibraryOnlyOnPathIsNotLoaded",
     Library::OnPath,
     {},
     Input::EmptyFile,
     "",
     false,
     kNoLibraryRun},
};

void PrintTo(const EndToEndCase& c, std::ostream* out) {
    *out << c.name;
}

// Runs the program of `arch` as the case says and checks its exit status and whole output.
void run_case(Arch arch, const EndToEndCase& c) {
    const RunFolders folders(arch, c.library);
    ASSERT_EQ(folders.program().string().find(' '), std::string::npos)
        << "cmd /c is given the program's path unquoted";
    WineRun run(kWine64, kPrefix, command_for(folders, c.input, c.sim_settings));
    ASSERT_TRUE(run.started()) << run.failure();

    if (c.input == Input::Console) {
        ASSERT_TRUE(run.send_after(kConsoleReady, kKey)) << run.output();
    }
    if (!c.display_keys.empty()) {
        ASSERT_TRUE(
            run.send_after(replaced(std::string(kFirstTimeLine), "\n", "\r\n"), c.display_keys))
            << run.output();
    }
    if (c.key_at_prompt) {
        ASSERT_TRUE(run.send_after(kPrompt, kKey)) << run.output();
    }
    const std::optional<int> status = run.wait_exit();
    ASSERT_TRUE(status.has_value()) << "no end within the guard time; output:\n" << run.output();

    EXPECT_EQ(describe_status(*status), "exit 0");
    std::string output = run.output();
    if (c.input == Input::Console) {
        ASSERT_TRUE(output.starts_with(kConsoleReady)) << output;
        output.erase(0, kConsoleReady.size());
    }
    expect_windows_transcript(output, c.expected);
}

class WindowsEndToEnd : public ::testing::TestWithParam<EndToEndCase> {};

TEST_P(WindowsEndToEnd, PrintsTheExactTranscriptAndExitsZero) {
    SKIP_WITHOUT_BUILD(Arch::X64);
    run_case(Arch::X64, GetParam());
}

INSTANTIATE_TEST_SUITE_P(, WindowsEndToEnd, ::testing::ValuesIn(kEndToEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Why this machine cannot run 32-bit Windows programs under Wine, or "" when it can. Without
// 32-bit Wine, wine64 runs a 32-bit program as printing nothing and exiting 0.
std::string why_no_32_bit_wine() {
    // Debian's wine32 puts its loader beside wine64.
    const std::string loader = (fs::path(kWine64).parent_path() / "wine").string();
    if (!fs::exists(loader)) return "no 32-bit Wine installed (Debian: wine32:i386)";
    pid_t pid = 0;
    char* const argv[] = {const_cast<char*>(loader.c_str()), const_cast<char*>("--version"),
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error == ENOEXEC) return loader + " cannot run: this kernel runs no 32-bit programs";
    if (error != 0) return loader + " cannot run: " + std::strerror(error);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return loader + " --version ended with " + describe_status(status);
    }
    return "";
}

TEST(Windows32Bit, ProgramAndLibraryRunTheClockTestToTheEnd) {
    SKIP_WITHOUT_BUILD(Arch::X86);
    if (const std::string why = why_no_32_bit_wine(); !why.empty()) GTEST_SKIP() << why;
    run_case(Arch::X86, {"Input at its end",
                         Library::BesideProgram,
                         {},
                         Input::EmptyFile,
                         "",
                         false,
                         kEndOfInputRun});
}

// ---- i2c-bench -----------------------------------------------------------------------------

// i2c-bench.exe as built, with the simulated Ftd2xx.dll in sim/ beside it, where --sim looks
// (as after installing). Standard output and error both go to the run's output. The table
// runs twice: on the fast path (the default) and with --slow on the per-call path, with the
// same output; only --verbose says which path ("{path}" in the expected output).
struct BenchCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;  // lines ending "\n" here
    int status;
};

void PrintTo(const BenchCase& c, std::ostream* out) {
    *out << c.name;
}

const BenchCase kBenchCases[] = {
    {"Scan",
     {"--sim", "scan", "0x48", "0x51", "--sim-devices", "pcf8583@0xA0,ds1621@0x92"},
     "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n"
     "00:\n10:\n20:\n30:\n"
     "40:                         -- 49 -- -- -- -- -- --\n"
     "50: 50 --\n"
     "60:\n70:\n"
     "0x49: thermometer (DS1621, LM75, LM75A, TMP75)\n"
     "0x50: clock/calendar (PCF8583), serial EEPROM (24Cxx)\n",
     0},
    {"EightBitAddressIsBadUsage",
     {"--sim", "clock", "read", "--address", "0xa0"},
     "i2c-bench: --address: 0xa0 is an 8-bit bus address; its 7-bit address is 0x50\n",
     2},
    {"ChipNotAnswering",
     {"--sim", "expander", "read", "--sim-devices", "pcf8583@0xA0"},
     "i2c-bench: no answer from the expander at 0x20: is the chip there?\n",
     1},
    // The simulated library offers synchronous bit-bang mode: the default path is the fast one.
    // The messages on standard error come first (standard output is buffered to the end).
    {"VerboseSaysWhichLibraryAndPath",
     {"--sim", "--verbose", "scan", "0x50", "0x50", "--sim-devices", "pcf8583@0xA0"},
     "adapter library: {library}\n"
     "adapter: 0, serial number \"SIM00000\", Simulated bit-bang adapter\n"
     "path: {path}\n"
     "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n"
     "00:\n10:\n20:\n30:\n40:\n50: 50\n60:\n70:\n"
     "0x50: clock/calendar (PCF8583), serial EEPROM (24Cxx)\n",
     0},
    // The device list and the open by serial number through the DLL's own entry points.
    {"AdaptersListed", {"--sim", "adapters"}, "0  SIM00000  Simulated bit-bang adapter\n", 0},
    {"AdapterBySerialNumber",
     {"--sim", "--serial", "SIM00000", "expander", "read", "--sim-devices", "pcf8574@0x40"},
     "0xff 11111111\n",
     0},
    // Bytes read back, and a negative reading from them: a conversion, then its registers.
    {"ThermometerRead",
     {"--sim", "thermo", "read", "--address", "0x4f", "--sim-devices", "ds1621@0x9E:temp=-10.5"},
     "-10.50 C\n",
     0},
};

const fs::path kBench = kBuilds / "x64" / "i2c-bench.exe";

// What --verbose says of each path.
std::string path_line(bool slow) {
    return slow
               ? "per-call (--slow)\nbus: 100 kHz timing, 16 pin updates per baud unit assumed "
                 "(the fastest of the range), 13,274 baud"
               : "fast (synchronous bit-bang: whole transactions in a few library calls)\nbus: "
                 "100 kHz timing, 16 pin updates per baud unit assumed (the fastest of the range), "
                 "13,274 baud";
}

#define SKIP_WITHOUT_BENCH()                                                                      \
    do {                                                                                          \
        if (!fs::exists(kBench)) {                                                                \
            GTEST_SKIP() << "no " << kBench << ": CLI11 is not installed (Debian: libcli11-dev)"; \
        }                                                                                         \
    } while (false)

// Runs i2c-bench.exe in `folder`, with --slow when `slow`, and checks its exit status and
// output, where "{library}" stands for the simulated library's path and "{path}" for the
// line --verbose gives the path.
void expect_bench_run(const fs::path& folder, std::vector<std::string> arguments, bool slow,
                      const std::string& output, int exit_status) {
    if (slow) arguments.emplace_back("--slow");
    WineCommand command;
    command.arguments = {windows_path(kBench)};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.folder = folder;
    fs::create_directories(command.folder);
    WineRun run(kWine64, kPrefix, command);
    ASSERT_TRUE(run.started()) << run.failure();
    const std::optional<int> status = run.wait_exit();
    ASSERT_TRUE(status.has_value()) << "no end within the guard time; output:\n" << run.output();
    EXPECT_EQ(describe_status(*status), "exit " + std::to_string(exit_status));
    std::string expected = replaced(output, "{path}", path_line(slow));
    expected =
        replaced(expected, "{library}", windows_path(kBuilds / "x64" / "sim" / "Ftd2xx.dll"));
    EXPECT_EQ(run.output(), replaced(expected, "\n", "\r\n"));
}

std::string path_name(bool slow) {
    return slow ? "Slow" : "Fast";
}

// A case, and whether it runs with --slow.
class WindowsBench : public ::testing::TestWithParam<std::tuple<BenchCase, bool>> {};

TEST_P(WindowsBench, PrintsWhatItShouldWithLinesEndingCrLf) {
    SKIP_WITHOUT_BENCH();
    const auto& [c, slow] = GetParam();
    expect_bench_run(kRuns / ("Bench." + std::string(c.name) + path_name(slow)), c.arguments, slow,
                     c.output, c.status);
}

INSTANTIATE_TEST_SUITE_P(, WindowsBench,
                         ::testing::Combine(::testing::ValuesIn(kBenchCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    path_name(std::get<1>(info.param));
                         });

// An EEPROM kept in a file named by a Windows path (image=Z:\...): a write in one run, and
// the next run reads what it stored; on either path (true: --slow).
class WindowsBenchEeprom : public ::testing::TestWithParam<bool> {};

TEST_P(WindowsBenchEeprom, WrittenInOneRunReadInTheNext) {
    SKIP_WITHOUT_BENCH();
    const bool slow = GetParam();
    const fs::path folder = kRuns / ("Bench.EepromImage" + path_name(slow));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::FILE* data = std::fopen((folder / "hello.bin").c_str(), "wb");
    ASSERT_NE(data, nullptr);
    std::fputs("Hello, EEPROM!", data);
    std::fclose(data);
    const std::string devices = "24c02@0xA0:image=" + windows_path(folder / "chip.bin");

    expect_bench_run(folder,
                     {"--sim", "--sim-devices", devices, "eeprom", "write", "--type", "24c02",
                      "--offset", "0x0c", windows_path(folder / "hello.bin")},
                     slow, "wrote 14 bytes to the 24c02 at 0x50, 0x000c to 0x0019; verified\n", 0);
    expect_bench_run(folder,
                     {"--sim", "--sim-devices", devices, "eeprom", "read", "--type", "24c02",
                      "--offset", "0x08", "--length", "24"},
                     slow,
                     "0000:                         ff ff ff ff 48 65 6c 6c            ....Hell\n"
                     "0010: 6f 2c 20 45 45 50 52 4f 4d 21 ff ff ff ff ff ff    o, EEPROM!......\n"
                     "read 24 bytes from the 24c02 at 0x50, 0x0008 to 0x001f\n",
                     0);
    EXPECT_EQ(fs::file_size(folder / "chip.bin"), 256u);
}

INSTANTIATE_TEST_SUITE_P(, WindowsBenchEeprom, ::testing::Bool(),
                         [](const auto& info) { return path_name(info.param); });

// ---- The archive ---------------------------------------------------------------------------

// make windows-package's zip of the 64-bit build, unpacked into a fresh folder: the two
// programs, the simulated adapter in sim\ and the read-me in one folder, nothing else; from
// there, i2c-bench --sim scan finds the simulated adapter and scans its default bus (the
// clock chip at 0xA0).
TEST(WindowsArchive, UnpackedIntoAFreshFolderScansWithSim) {
    SKIP_WITHOUT_BENCH();
    const fs::path archive = kBuilds / "x64" / (std::string(WINDOWS_ARCHIVE_X64) + ".zip");
    ASSERT_TRUE(fs::exists(archive)) << archive;
    const fs::path folder = kRuns / "Archive";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string unpack = "cd '" + folder.string() + "' && '" + CMAKE_PROGRAM +
                               "' -E tar xf '" + archive.string() + "'";
    ASSERT_EQ(std::system(unpack.c_str()), 0) << unpack;

    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
    }
    const std::string top = WINDOWS_ARCHIVE_X64;
    EXPECT_EQ(files, (std::set<std::string>{top + "/README.txt", top + "/i2c-bench.exe",
                                            top + "/i2c-clocktest.exe", top + "/sim/Ftd2xx.dll"}));

    const fs::path unpacked = folder / top;
    WineCommand command;
    command.arguments = {windows_path(unpacked / "i2c-bench.exe"), "--sim", "--verbose", "scan"};
    command.folder = folder;
    WineRun run(kWine64, kPrefix, command);
    ASSERT_TRUE(run.started()) << run.failure();
    const std::optional<int> status = run.wait_exit();
    ASSERT_TRUE(status.has_value()) << "no end within the guard time; output:\n" << run.output();
    EXPECT_EQ(describe_status(*status), "exit 0");
    const std::string expected =
        "adapter library: " + windows_path(unpacked / "sim" / "Ftd2xx.dll") + "\n" +
        "adapter: 0, serial number \"SIM00000\", Simulated bit-bang adapter\n"
        "path: " +
        path_line(false) + "\n" +
        "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n"
        "00:                         -- -- -- -- -- -- -- --\n"
        "10: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n"
        "20: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n"
        "30: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n"
        "40: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n"
        "50: 50 -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n"
        "60: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --\n"
        "70: -- -- -- -- -- -- -- --\n"
        "0x50: clock/calendar (PCF8583), serial EEPROM (24Cxx)\n";
    EXPECT_EQ(run.output(), replaced(expected, "\n", "\r\n"));
}

// ---- What the binaries import and export -------------------------------------------------

// What `objdump <options> <file>` prints.
std::string objdump(Arch arch, const std::string& options, const fs::path& file) {
    const std::string command = objdump_of(arch) + " " + options + " '" + file.string() + "'";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        std::size_t count = 0;
        while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
            text.append(buffer.data(), count);
        }
        pclose(pipe);
    }
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t end = 0;
    for (std::size_t at = 0; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

// The DLLs a binary imports, in lower case.
std::set<std::string> imported_libraries(Arch arch, const fs::path& file) {
    constexpr std::string_view kTag = "DLL Name: ";
    std::set<std::string> names;
    for (std::string line : lines_of(objdump(arch, "-p", file))) {
        const std::size_t at = line.find(kTag);
        if (at == std::string::npos) continue;
        line.erase(0, at + kTag.size());
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names.insert(line);
    }
    return names;
}

// The names a DLL exports: objdump's "[Ordinal/Name Pointer] Table" rows, "\t[   0] FT_Open".
std::set<std::string> exported_names(Arch arch, const fs::path& file) {
    std::set<std::string> names;
    bool in_table = false;
    for (const std::string& line : lines_of(objdump(arch, "-p", file))) {
        if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
            in_table = true;
        } else if (in_table) {
            const std::size_t close = line.find("] ");
            if (line.empty() || line[0] != '\t' || close == std::string::npos) break;
            names.insert(line.substr(close + 2));
        }
    }
    return names;
}

enum class Binary { Program, Library, Bench };  // the clock test, Ftd2xx.dll, i2c-bench

struct BinaryCase {
    const char* name;
    Arch arch;
    Binary binary;
};

const BinaryCase kBinaries[] = {
    {"Program64", Arch::X64, Binary::Program}, {"Library64", Arch::X64, Binary::Library},
    {"Bench64", Arch::X64, Binary::Bench},     {"Program32", Arch::X86, Binary::Program},
    {"Library32", Arch::X86, Binary::Library}, {"Bench32", Arch::X86, Binary::Bench},
};

void PrintTo(const BinaryCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowsBinary : public ::testing::TestWithParam<BinaryCase> {
  protected:
    fs::path file() const {
        switch (GetParam().binary) {
            case Binary::Library:
                return library_of(GetParam().arch);
            case Binary::Bench:
                return kBuilds / folder_of(GetParam().arch) / "i2c-bench.exe";
            case Binary::Program:
                break;
        }
        return program_of(GetParam().arch);
    }
};

// Self-contained: the C++ runtime, libgcc and the thread library are linked in, so nothing
// but DLLs that come with Windows is needed beside the program.
TEST_P(WindowsBinary, ImportsOnlyLibrariesThatComeWithWindows) {
    SKIP_WITHOUT_BUILD(GetParam().arch);
    if (!fs::exists(file())) GTEST_SKIP() << "not built: " << file();
    const std::set<std::string> windows_own = {"kernel32.dll", "msvcrt.dll", "user32.dll",
                                               "advapi32.dll", "ntdll.dll"};
    const std::set<std::string> imported = imported_libraries(GetParam().arch, file());
    ASSERT_TRUE(imported.contains("kernel32.dll")) << "objdump found no import table";
    for (const std::string& name : imported) {
        EXPECT_TRUE(windows_own.contains(name)) << name << " does not come with Windows";
    }
}

INSTANTIATE_TEST_SUITE_P(, WindowsBinary, ::testing::ValuesIn(kBinaries),
                         [](const auto& info) { return std::string(info.param.name); });

// The program binds the entry points by their plain names, as the vendor's library exports
// them on both architectures.
class WindowsLibrary : public ::testing::TestWithParam<Arch> {};

TEST_P(WindowsLibrary, ExportsTheFourteenEntryPointsUnderPlainNames) {
    SKIP_WITHOUT_BUILD(GetParam());
    std::set<std::string> entry_points;
    for (const std::string& name : exported_names(GetParam(), library_of(GetParam()))) {
        if (name.starts_with("FT_")) entry_points.insert(name);
    }
    EXPECT_EQ(entry_points, (std::set<std::string>{
                                "FT_CreateDeviceInfoList", "FT_GetBitMode", "FT_GetDeviceInfoList",
                                "FT_GetQueueStatus", "FT_Open", "FT_OpenEx", "FT_Purge", "FT_Read",
                                "FT_SetBaudRate", "FT_SetBitMode", "FT_SetLatencyTimer",
                                "FT_SetTimeouts", "FT_SetUSBParameters", "FT_Write"}));
}

INSTANTIATE_TEST_SUITE_P(, WindowsLibrary, ::testing::Values(Arch::X64, Arch::X86),
                         [](const auto& info) { return std::string(folder_of(info.param)); });

// On 32-bit Windows the entry points are __stdcall: the callee takes its arguments off the
// stack, and the compiler names such a function _name@bytes in the symbol table. The
// program's pointer types are checked the same way when it compiles (bus/).
TEST(Windows32Bit, LibraryEntryPointsAreStdcallWithTheirArgumentBytes) {
    SKIP_WITHOUT_BUILD(Arch::X86);
    const std::string symbols = objdump(Arch::X86, "-t", library_of(Arch::X86));
    for (const char* name :
         {"_FT_Open@8", "_FT_SetBaudRate@8", "_FT_SetBitMode@12", "_FT_Write@16",
          "_FT_GetBitMode@8", "_FT_Read@16", "_FT_GetQueueStatus@8", "_FT_SetLatencyTimer@8",
          "_FT_SetTimeouts@12", "_FT_Purge@8", "_FT_SetUSBParameters@12",
          "_FT_CreateDeviceInfoList@4", "_FT_GetDeviceInfoList@8", "_FT_OpenEx@12"}) {
        bool found = false;
        for (const std::string& line : lines_of(symbols)) {
            found = found || line.ends_with(std::string(" ") + name);
        }
        EXPECT_TRUE(found) << name << " is not in the symbol table";
    }
}

}  // namespace
