// Runs a Windows program under Wine the way the Windows end-to-end tests need: its standard
// output and error go to a pipe that the test reads (Wine redraws a terminal with escape
// codes, so the terminal is never read for output); its standard input is a pseudo-terminal
// (a console under Wine, keys sent with send_after), a file, or a pipe.
//
// Each run gets the Wine settings every run uses: the tests' own prefix, no debug output, no
// display, no .NET or HTML engine to install. Every wait is bounded by a generous guard time
// that only catches a hang (Wine's start takes seconds on a busy machine).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class WineInput {
    Console,  // a pseudo-terminal
    File,     // the file named by input_file
    Pipe,     // a pipe holding `piped`, its writing end closed
};

struct WineCommand {
    std::vector<std::string> arguments;  // what follows wine64: a program, or cmd /c "..."
    std::string folder;                  // the current folder
    // Added to the test's environment, which loses its I2CSIM_* and Wine settings first.
    std::vector<std::pair<std::string, std::string>> environment;
    WineInput input = WineInput::File;
    std::string input_file = "/dev/null";
    std::string piped;
};

class WineRun {
  public:
    static constexpr std::chrono::seconds kHangGuard{120};

    WineRun(const std::string& wine64, const std::string& prefix, const WineCommand& command);
    ~WineRun();
    WineRun(const WineRun&) = delete;
    WineRun& operator=(const WineRun&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& failure() const { return failure_; }

    // Reads output until `text` appears after the text waited for last. False when the
    // program ended or the guard time passed without it.
    bool wait_for(std::string_view text);
    // Sends `keys` to the console once `text` has appeared; sends nothing when it never does.
    bool send_after(std::string_view text, std::string_view keys);
    // The wait status once the program has ended, with all its output read; nothing within
    // the guard time.
    std::optional<int> wait_exit();

    // Everything the program wrote, as written (a Windows program's lines end "\r\n").
    const std::string& output() const { return output_; }

  private:
    // Reads output (and drains the console) until done() or the guard time: false on the
    // guard, or when the program ends first and stop_at_exit is set.
    template <typename Done>
    bool pump(Done done, bool stop_at_exit);
    void read_available_output();
    void fail(const std::string& what);

    pid_t pid_ = -1;
    int pidfd_ = -1;      // readable once the program has ended
    int output_fd_ = -1;  // the reading end of the output pipe
    int console_ = -1;    // the pseudo-terminal's master side (WineInput::Console)
    std::optional<int> status_;
    std::string failure_;
    std::string output_;
    std::size_t seen_ = 0;  // where the next wait_for looks from
};
