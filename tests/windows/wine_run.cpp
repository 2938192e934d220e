#include "wine_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// The test's environment without simulator or Wine settings of its own, nor a display (Wine
// would open windows on it), then the Wine settings every run uses and the run's own.
std::vector<std::string> environment_for(const std::string& prefix, const WineCommand& command) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("I2CSIM_") || text.starts_with("WINE") ||
            text.starts_with("DISPLAY=") || text.starts_with("WAYLAND_DISPLAY=")) {
            continue;
        }
        environment.emplace_back(text);
    }
    environment.push_back("WINEPREFIX=" + prefix);
    environment.push_back("WINEDEBUG=-all");
    environment.push_back("WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d");
    for (const auto& [name, value] : command.environment) {
        environment.push_back(name + "=" + value);
    }
    return environment;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A descriptor above the standard streams, closed on exec, so that setting up 0, 1 and 2 in
// the child cannot overwrite it (a test runner may start the tests with a stream closed).
int kept_fd(int fd) {
    if (fd < 0) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The pseudo-terminal for a console run: the master side in `master`, the terminal side
// returned (-1 on failure).
int open_console(int& master) {
    master = kept_fd(posix_openpt(O_RDWR | O_NOCTTY));
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    const char* name = ptsname(master);
    return name != nullptr ? kept_fd(open(name, O_RDWR | O_NOCTTY)) : -1;
}

// Runs in the forked child: system calls only. A session of its own, so that the console is
// its controlling terminal and the whole run can be ended as one process group.
[[noreturn]] void run_child(int input, bool console, int output, const char* folder,
                            char* const argv[], char* const envp[]) {
    setsid();
    if (console) ioctl(input, TIOCSCTTY, 0);
    if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
        dup2(output, STDERR_FILENO) < 0 || chdir(folder) != 0) {
        _exit(126);
    }
    execve(argv[0], argv, envp);
    _exit(127);
}

}  // namespace

WineRun::WineRun(const std::string& wine64, const std::string& prefix, const WineCommand& command) {
    std::vector<std::string> arguments{wine64};
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
    std::vector<std::string> environment = environment_for(prefix, command);
    const std::vector<char*> argv = pointers_to(arguments);
    const std::vector<char*> envp = pointers_to(environment);

    int input = -1;
    switch (command.input) {
        case WineInput::Console:
            input = open_console(console_);
            break;
        case WineInput::File:
            input = kept_fd(open(command.input_file.c_str(), O_RDONLY));
            break;
        case WineInput::Pipe: {
            int ends[2];
            if (pipe(ends) != 0) break;
            input = kept_fd(ends[0]);
            const int writer = kept_fd(ends[1]);
            const bool written = write_all(writer, command.piped);  // small: fits the pipe
            close(writer);
            if (!written) {
                close(input);
                input = -1;
            }
            break;
        }
    }
    if (input < 0) {
        fail("cannot set up standard input");
        return;
    }

    int output_ends[2];
    if (pipe(output_ends) != 0) {
        close(input);
        fail("cannot make the output pipe");
        return;
    }
    output_fd_ = kept_fd(output_ends[0]);
    const int output_writer = kept_fd(output_ends[1]);

    pid_ = fork();
    if (pid_ == 0) {
        run_child(input, command.input == WineInput::Console, output_writer, command.folder.c_str(),
                  argv.data(), envp.data());
    }
    close(input);
    close(output_writer);
    if (pid_ < 0) {
        fail("fork failed");
        return;
    }
    fcntl(output_fd_, F_SETFL, fcntl(output_fd_, F_GETFL) | O_NONBLOCK);
    // The system call itself: glibc's wrapper is declared without C linkage in some versions
    // of <sys/pidfd.h>, so a C++ call to it may not link, and older versions lack it.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) fail("pidfd_open failed");
}

WineRun::~WineRun() {
    if (pid_ > 0 && !status_) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {pidfd_, output_fd_, console_}) {
        if (fd >= 0) close(fd);
    }
}

void WineRun::fail(const std::string& what) {
    failure_ = what + ": " + std::strerror(errno);
}

void WineRun::read_available_output() {
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(output_fd_, buffer, sizeof buffer);
        if (count > 0) {
            output_.append(buffer, static_cast<std::size_t>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            return;  // nothing more for now, or every writer is gone
        }
    }
}

template <typename Done>
bool WineRun::pump(Done done, bool stop_at_exit) {
    if (!started() || pidfd_ < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    bool console_open = console_ >= 0;
    while (!done()) {
        if (status_ && stop_at_exit) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[3] = {{output_fd_, POLLIN, 0},
                         {console_open ? console_ : -1, POLLIN, 0},
                         {status_ ? -1 : pidfd_, POLLIN, 0}};
        if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
        if (fds[0].revents != 0) read_available_output();
        if (fds[1].revents != 0) {
            // Wine's echo and redraws: only read so that the terminal never fills up.
            char discard[4096];
            if (read(console_, discard, sizeof discard) <= 0) console_open = false;
        }
        if (fds[2].revents != 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
            read_available_output();  // everything written before the end is in the pipe
        }
    }
    return true;
}

bool WineRun::wait_for(std::string_view text) {
    std::size_t found = std::string::npos;
    const bool seen = pump(
        [&] {
            found = output_.find(text, seen_);
            return found != std::string::npos;
        },
        true);
    if (seen) seen_ = found + text.size();
    return seen;
}

bool WineRun::send_after(std::string_view text, std::string_view keys) {
    return wait_for(text) && console_ >= 0 && write_all(console_, keys);
}

std::optional<int> WineRun::wait_exit() {
    pump([&] { return status_.has_value(); }, false);
    return status_;
}
