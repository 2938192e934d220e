// Runs a program in a pseudo-terminal, the way a user at a terminal would: it reads the
// program's output from the terminal's master side, sends keys once a given text has
// appeared, and collects its wait statuses (exit, signal, stop).
//
// The program runs under a small supervisor process that owns the terminal session, so the
// program is a foreground job with a parent in its session: Ctrl-Z really stops it (a job
// with no such parent would have the stop discarded), and its statuses come back through a
// pipe that can be polled with a deadline. Every wait is bounded by a generous guard time
// that only catches a hang.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Where the program's standard input comes from. Standard output and error are always the
// terminal.
enum class Input {
    Terminal,  // the terminal: keys sent with send()
    DevNull,   // /dev/null: at its end from the start
    Pipe,      // a pipe holding the given bytes, its writing end closed
    Closed,    // no standard input at all
};

struct RunSettings {
    std::string library_dir;  // LD_LIBRARY_PATH, the only folder searched first
    // Simulator settings (I2CSIM_*); any the test process has are not passed on.
    std::vector<std::pair<std::string, std::string>> sim_settings;
    Input input = Input::Terminal;
    std::string piped;                        // Input::Pipe: what the pipe holds
    std::vector<std::string> arguments = {};  // after the program's name
};

class TerminalRun {
  public:
    static constexpr std::chrono::seconds kHangGuard{30};

    TerminalRun(const std::string& program, const RunSettings& settings);
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // True once the program has been started; why not otherwise.
    bool started() const { return program_ > 0; }
    const std::string& failure() const { return failure_; }

    // Reads output until `text` appears after the text waited for last. False when the
    // output ended or the guard time passed without it.
    bool wait_for(std::string_view text);
    // Sends `keys` once `text` has appeared; sends nothing when it never does.
    bool send_after(std::string_view text, std::string_view keys);
    bool send(std::string_view keys);
    void signal(int signal_number);
    // Reads the output already written and counts it as seen, so that the next wait looks
    // only at what comes later. Returns the position in output() where that begins.
    std::size_t skip_output_so_far();

    // The wait status of the next stop, or nothing within the guard time.
    std::optional<int> wait_stopped();
    // Reads the output to its end and returns the final wait status (exit or signal), or
    // nothing within the guard time.
    std::optional<int> wait_exit();

    // Everything the program printed so far, with the terminal's "\r\n" read as "\n".
    const std::string& output() const { return output_; }

    // How many bytes sent to the terminal are still unread: what the next program on the
    // terminal, a shell, would get. Call it after wait_exit (it opens the terminal again).
    std::optional<int> unread_input() const;

    // The terminal's settings before the program started, and now.
    const termios& settings_before() const { return settings_before_; }
    termios settings_now() const;

  private:
    bool pump(const std::function<bool()>& done);
    void read_terminal();
    void read_statuses();
    std::optional<int> take_status(bool (*wanted)(int));
    void fail(const std::string& what);

    std::string tty_name_;  // the terminal side's device
    int master_ = -1;
    int statuses_fd_ = -1;  // the supervisor's reports: the program's pid, then its statuses
    pid_t supervisor_ = -1;
    pid_t program_ = -1;
    bool terminal_ended_ = false;
    bool statuses_ended_ = false;
    bool finished_ = false;  // the final status has been received
    termios settings_before_{};
    std::string failure_;

    std::string output_;
    bool held_cr_ = false;  // a '\r' that may be the start of "\r\n"
    std::size_t seen_ = 0;  // where the next wait_for looks from
    std::string report_bytes_;
    std::vector<int> statuses_;
    std::size_t statuses_taken_ = 0;
};
