#include "terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

static_assert(sizeof(pid_t) == sizeof(int), "the supervisor reports pids and statuses alike");

bool is_final(int status) {
    return WIFEXITED(status) || WIFSIGNALED(status);
}
bool is_stop(int status) {
    return WIFSTOPPED(status);
}

// The test process's environment without any adapter search path or simulator setting of
// its own, then the run's.
std::vector<std::string> environment_for(const RunSettings& settings) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("I2CSIM_") || text.starts_with("LD_LIBRARY_PATH=")) continue;
        environment.emplace_back(text);
    }
    environment.push_back("LD_LIBRARY_PATH=" + settings.library_dir);
    for (const auto& [name, value] : settings.sim_settings) {
        environment.push_back(name + "=" + value);
    }
    return environment;
}

bool write_all(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// A copy of fd above the standard streams, so that setting up 0, 1 and 2 cannot overwrite
// it (a test runner may start the tests with a standard stream closed).
int above_standard_streams(int fd) {
    return fd <= STDERR_FILENO ? fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1) : fd;
}

// The code below runs in forked children of the test process: system calls only.

// Becomes a foreground job in a process group of its own, as a shell starts one, with the
// default signal handling a program expects, then executes the program.
[[noreturn]] void run_program(int tty, Input input_kind, int input, char* const argv[],
                              char* const envp[]) {
    setpgid(0, 0);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTTOU);  // taking the terminal from the background needs this
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    tcsetpgrp(tty, getpid());

    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        sigaction(signal_number, &default_action, nullptr);
    }
    sigemptyset(&signals);
    sigprocmask(SIG_SETMASK, &signals, nullptr);
    const rlimit no_core{0, 0};  // a run ended by SIGQUIT leaves no core file
    setrlimit(RLIMIT_CORE, &no_core);

    tty = above_standard_streams(tty);
    input = input_kind == Input::Terminal ? tty : above_standard_streams(input);
    if (input >= 0) {
        dup2(input, STDIN_FILENO);
    } else {
        close(STDIN_FILENO);
    }
    dup2(tty, STDOUT_FILENO);
    dup2(tty, STDERR_FILENO);
    execve(argv[0], argv, envp);
    _exit(127);
}

// Leads a new session whose controlling terminal is the pseudo-terminal, starts the
// program in it, and reports on `reports` the program's pid, then each of its wait
// statuses (stops, continues, the end). Being the program's parent in the same session is
// what lets the program's job stop on Ctrl-Z.
[[noreturn]] void supervise(int master, int tty, int reports_in, int reports, Input input_kind,
                            int input, char* const argv[], char* const envp[]) {
    close(master);
    close(reports_in);
    if (setsid() < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(126);
    const pid_t program = fork();
    if (program < 0) _exit(126);
    if (program == 0) run_program(tty, input_kind, input, argv, envp);
    close(tty);  // from now on the program alone holds the terminal open
    if (input >= 0) close(input);
    if (!write_all(reports, &program, sizeof program)) _exit(126);
    for (;;) {
        int status = 0;
        if (waitpid(program, &status, WUNTRACED | WCONTINUED) < 0) {
            if (errno == EINTR) continue;
            _exit(126);
        }
        if (!write_all(reports, &status, sizeof status)) _exit(126);
        if (is_final(status)) _exit(0);
    }
}

}  // namespace

TerminalRun::TerminalRun(const std::string& program, const RunSettings& settings) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char tty_name[128] = {};
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, tty_name, sizeof tty_name) != 0) {
        fail(std::string("no pseudo-terminal: ") + std::strerror(errno));
        return;
    }
    tty_name_ = tty_name;
    // Held open until the supervisor has its own copy, so the terminal never looks closed.
    const int tty = open(tty_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0 || tcgetattr(tty, &settings_before_) != 0) {
        fail(std::string("cannot open the terminal side: ") + std::strerror(errno));
        if (tty >= 0) close(tty);
        return;
    }

    int input = -1;
    if (settings.input == Input::DevNull) input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (settings.input == Input::Pipe) {
        int pipe_ends[2];
        if (pipe2(pipe_ends, O_CLOEXEC) == 0) {
            write_all(pipe_ends[1], settings.piped.data(), settings.piped.size());
            close(pipe_ends[1]);
            input = pipe_ends[0];
        }
    }
    int reports[2];
    if (pipe2(reports, O_CLOEXEC) != 0 ||
        ((settings.input == Input::DevNull || settings.input == Input::Pipe) && input < 0)) {
        fail(std::string("cannot make the program's input or report pipes: ") +
             std::strerror(errno));
        close(tty);
        return;
    }

    // Everything the children use is made before the fork.
    std::vector<std::string> environment = environment_for(settings);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), settings.arguments.begin(), settings.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    supervisor_ = fork();
    if (supervisor_ == 0) {
        supervise(master_, tty, reports[0], reports[1], settings.input, input, argv.data(),
                  envp.data());
    }
    close(tty);
    close(reports[1]);
    if (input >= 0) close(input);
    statuses_fd_ = reports[0];
    if (supervisor_ < 0) {
        fail(std::string("fork failed: ") + std::strerror(errno));
        return;
    }
    if (!pump([this] { return program_ > 0; })) fail("the supervisor did not start the program");
}

TerminalRun::~TerminalRun() {
    // A run cut short by a failed check: take the statuses already reported, so that only a
    // program still running is killed.
    pollfd reports{statuses_fd_, POLLIN, 0};
    while (!statuses_ended_ && statuses_fd_ >= 0 && poll(&reports, 1, 0) > 0) read_statuses();
    for (std::size_t i = statuses_taken_; i < statuses_.size(); ++i) {
        finished_ = finished_ || is_final(statuses_[i]);
    }
    if (!finished_) {
        if (program_ > 0) {
            kill(program_, SIGKILL);  // the supervisor then reports its end and exits
        } else if (supervisor_ > 0) {
            kill(supervisor_, SIGKILL);
        }
    }
    if (supervisor_ > 0) waitpid(supervisor_, nullptr, 0);
    if (statuses_fd_ >= 0) close(statuses_fd_);
    if (master_ >= 0) close(master_);
}

void TerminalRun::fail(const std::string& what) {
    failure_ = what;
}

bool TerminalRun::pump(const std::function<bool()>& done) {
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + kHangGuard;
    while (!done()) {
        pollfd sources[2];
        nfds_t count = 0;
        if (!terminal_ended_) sources[count++] = {master_, POLLIN, 0};
        if (!statuses_ended_) sources[count++] = {statuses_fd_, POLLIN, 0};
        if (count == 0) return false;  // nothing more can come
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0) return false;
        const int ready = poll(sources, count, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return false;
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (sources[i].revents == 0) continue;
            if (sources[i].fd == master_) {
                read_terminal();
            } else {
                read_statuses();
            }
        }
    }
    return true;
}

void TerminalRun::read_terminal() {
    char buffer[4096];
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (count <= 0) {  // EIO: no process holds the terminal side any more
        terminal_ended_ = true;
        if (held_cr_) output_ += '\r';
        held_cr_ = false;
        return;
    }
    // The terminal writes each line end as "\r\n".
    for (ssize_t i = 0; i < count; ++i) {
        const char c = buffer[i];
        if (held_cr_) {
            held_cr_ = false;
            if (c == '\n') {
                output_ += '\n';
                continue;
            }
            output_ += '\r';
        }
        if (c == '\r') {
            held_cr_ = true;
        } else {
            output_ += c;
        }
    }
}

void TerminalRun::read_statuses() {
    char buffer[64];
    const ssize_t count = read(statuses_fd_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) return;
    if (count <= 0) {
        statuses_ended_ = true;
        return;
    }
    report_bytes_.append(buffer, static_cast<std::size_t>(count));
    while (report_bytes_.size() >= sizeof(int)) {
        int value = 0;
        std::memcpy(&value, report_bytes_.data(), sizeof value);
        report_bytes_.erase(0, sizeof value);
        if (program_ <= 0) {
            program_ = value;
        } else {
            statuses_.push_back(value);
        }
    }
}

bool TerminalRun::wait_for(std::string_view text) {
    std::size_t from = seen_;
    std::size_t at = std::string::npos;
    const bool found = pump([&] {
        at = output_.find(text, from);
        // Later searches start where this one could not have matched.
        if (at == std::string::npos && output_.size() >= text.size()) {
            from = std::max(from, output_.size() - text.size() + 1);
        }
        return at != std::string::npos;
    });
    if (found) seen_ = at + text.size();
    return found;
}

bool TerminalRun::send_after(std::string_view text, std::string_view keys) {
    return wait_for(text) && send(keys);
}

bool TerminalRun::send(std::string_view keys) {
    return write_all(master_, keys.data(), keys.size());
}

void TerminalRun::signal(int signal_number) {
    if (program_ > 0) kill(program_, signal_number);
}

std::size_t TerminalRun::skip_output_so_far() {
    pollfd terminal{master_, POLLIN, 0};
    while (!terminal_ended_ && poll(&terminal, 1, 0) > 0) read_terminal();
    seen_ = output_.size();
    return seen_;
}

std::optional<int> TerminalRun::take_status(bool (*wanted)(int)) {
    std::optional<int> found;
    pump([&] {
        for (; statuses_taken_ < statuses_.size(); ++statuses_taken_) {
            const int status = statuses_[statuses_taken_];
            if (wanted(status)) {
                found = status;
                ++statuses_taken_;
                return true;
            }
            if (is_final(status)) return true;  // what is waited for cannot come any more
        }
        return false;
    });
    return found;
}

std::optional<int> TerminalRun::wait_stopped() {
    return take_status(is_stop);
}

std::optional<int> TerminalRun::wait_exit() {
    const std::optional<int> status = take_status(is_final);
    if (!status) return std::nullopt;
    finished_ = true;
    // The output has ended once the program, the last holder of the terminal, is gone.
    if (!pump([this] { return terminal_ended_; })) return std::nullopt;
    return status;
}

std::optional<int> TerminalRun::unread_input() const {
    const int tty = open(tty_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return std::nullopt;
    int count = 0;
    const bool known = ioctl(tty, FIONREAD, &count) == 0;
    close(tty);
    return known ? std::optional<int>(count) : std::nullopt;
}

termios TerminalRun::settings_now() const {
    termios settings{};
    tcgetattr(master_, &settings);  // a master reports its terminal side's settings
    return settings;
}
