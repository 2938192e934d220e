// Console key facilities on POSIX terminals.
//
// On a terminal, console_open turns line editing and echo off once, so that one key press
// is readable at once and shows nothing; output processing and the signal keys stay on. The
// terminal's own settings come back on every way out: a normal exit, a terminating signal,
// and a suspend (the key mode returns when the program is continued). Input that is not a
// terminal is left as it is; its end counts as a key press, so the program never waits for
// a key it cannot get.
//
// After console_catch_interrupt, SIGINT only sets a flag. Every wait here blocks SIGINT,
// looks at the flag, then waits in ppoll with SIGINT let through: a Ctrl-C that comes at any
// moment ends the wait, none slips in between the look and the wait.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "console.h"
#include "console_platform.h"

namespace {

// Set once by console_open, before any handler is installed; only read afterwards.
termios terminal_settings{};  // the terminal's settings at start
termios key_settings{};       // the same without line editing and echo
// True while this program manages the terminal: from console_open to the exit restore.
volatile std::sig_atomic_t managing = 0;
// Set by console_catch_interrupt: SIGINT is this library's flag, not an ending signal.
volatile std::sig_atomic_t catching_interrupt = 0;
volatile std::sig_atomic_t interrupt_seen = 0;  // Ctrl-C came since then

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Only the foreground process group may change the terminal: a background process that
// tries is stopped by SIGTTOU. A terminal that is not the controlling one has no groups.
bool in_foreground() {
    const pid_t group = tcgetpgrp(STDIN_FILENO);
    return group == -1 || group == getpgrp();
}

// Async-signal-safe, like everything the handlers below call.
void apply(const termios& settings) {
    if (in_foreground()) tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

// Gives the terminal back for good. Keys typed but not taken (the key that ended the last
// wait, the rest of a cursor key's codes) are dropped so that they do not reach the shell.
void restore_for_exit() {
    // No other handler may run halfway through: one ending the program now would skip the
    // restore, one continuing it would set the key mode again.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    if (managing != 0) {
        managing = 0;
        if (in_foreground()) tcflush(STDIN_FILENO, TCIFLUSH);
        apply(terminal_settings);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void set_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

// Restores the terminal, then ends the program by the same signal, with its default effect
// (the status a parent sees, a core dump for SIGQUIT). The signal is blocked while its
// handler runs, so the raised one is delivered as the handler returns.
void on_ending_signal(int signal_number) {
    restore_for_exit();
    set_handler(signal_number, SIG_DFL);
    raise(signal_number);
}

// Suspend: restores the terminal and stops. SIGCONT runs its own handler before this one
// resumes after the stop.
void on_suspend(int signal_number) {
    const int saved_errno = errno;
    apply(terminal_settings);
    set_handler(signal_number, SIG_DFL);
    sigset_t suspend_only;
    sigemptyset(&suspend_only);
    sigaddset(&suspend_only, signal_number);
    sigprocmask(SIG_UNBLOCK, &suspend_only, nullptr);
    raise(signal_number);  // stops here until continued
    set_handler(signal_number, on_suspend);
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    if (managing != 0) apply(key_settings);
    errno = saved_errno;
}

// A signal the program was started with ignored (nohup, a background job of a script)
// stays ignored: the program must not start ending on it.
bool ignored(int signal_number) {
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Asks poll about standard input. Any event counts as a pending key press: data, the end of
// input (POLLHUP, or readable with nothing to read), and errors (POLLERR, POLLNVAL when
// standard input is closed), so that no wait can last for ever on input that cannot come.
// Returns false when the time ran out or a signal interrupted the poll.
bool input_event(int timeout_ms) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, timeout_ms);
    if (ready < 0) return errno != EINTR;
    return ready > 0;
}

void on_interrupt(int) {
    interrupt_seen = 1;
}

// What ended a wait of wait_for.
enum class WaitEnd { TimeOut, Input, Interrupted };

// Waits up to timeout_ms (-1: without end) for an event on standard input when watch_input
// is set, ended at once by a caught Ctrl-C, early or late.
WaitEnd wait_for(int timeout_ms, bool watch_input) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    sigset_t interrupt_only, previous;
    sigemptyset(&interrupt_only);
    sigaddset(&interrupt_only, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt_only, &previous);
    WaitEnd end = WaitEnd::TimeOut;
    for (;;) {
        if (interrupt_seen != 0) {
            end = WaitEnd::Interrupted;
            break;
        }
        timespec left{};
        const timespec* limit = nullptr;
        // A wait that has run out still looks at the input once: a wait of 0 ms is a poll.
        if (timeout_ms >= 0) {
            const auto rest = std::max(deadline - Clock::now(), Clock::duration::zero());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(rest).count();
            left.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            left.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            limit = &left;
        }
        pollfd input{watch_input ? STDIN_FILENO : -1, POLLIN, 0};  // -1: polled for nothing
        const int ready = ppoll(&input, 1, limit, &previous);
        if (ready > 0) {
            end = WaitEnd::Input;
            break;
        }
        if (ready < 0 && errno != EINTR) {
            end = WaitEnd::Input;  // as input_event: no wait lasts for ever on a broken input
            break;
        }
        if (timeout_ms >= 0 && Clock::now() >= deadline) break;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return end;
}

}  // namespace

void console_open() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &terminal_settings) != 0) return;
    key_settings = terminal_settings;
    key_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    key_settings.c_cc[VMIN] = 1;
    key_settings.c_cc[VTIME] = 0;
    managing = 1;

    // The handlers are in place before the mode changes, so no way out misses the restore.
    std::atexit(restore_for_exit);
    for (const int signal_number : kEndingSignals) {
        if (signal_number == SIGINT && catching_interrupt != 0) continue;
        if (!ignored(signal_number)) set_handler(signal_number, on_ending_signal);
    }
    if (!ignored(SIGTSTP)) set_handler(SIGTSTP, on_suspend);
    set_handler(SIGCONT, on_continue);
    apply(key_settings);
}

bool console_key_pending() {
    return input_event(0);
}

void console_wait_key_pending() {
    while (!input_event(-1)) {
    }
}

void console_read_key() {
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
}

bool console_is_terminal(int stream) {
    return isatty(stream) != 0;
}

void console_catch_interrupt() {
    if (catching_interrupt != 0) return;
    catching_interrupt = 1;
    if (!ignored(SIGINT)) set_handler(SIGINT, on_interrupt);
}

bool console_interrupted() {
    return interrupt_seen != 0;
}

int console_wait(int timeout_ms, bool keys) {
    switch (wait_for(timeout_ms < 0 ? 0 : timeout_ms, keys)) {
        case WaitEnd::Input:
            return CONSOLE_WAIT_KEY;
        case WaitEnd::Interrupted:
            return CONSOLE_WAIT_INTERRUPTED;
        case WaitEnd::TimeOut:
            break;
    }
    return CONSOLE_WAIT_TIMEOUT;
}

int console_read_answer_byte(char* byte) {
    for (;;) {
        if (wait_for(-1, true) == WaitEnd::Interrupted) return CONSOLE_READ_INTERRUPTED;
        const ssize_t count = read(STDIN_FILENO, byte, 1);
        if (count == 1) return CONSOLE_READ_BYTE;
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return CONSOLE_READ_END;
    }
}
