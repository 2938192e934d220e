#include "child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

// In the child: writes all of `text` to `fd`; ends the child with status 3 when it cannot.
void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) _exit(3);
        done += static_cast<std::size_t>(n);
    }
}

// Reads `fd` to its end, or until `deadline` (when it is not zero) has passed; false then.
bool read_all(int fd, std::chrono::milliseconds deadline, std::string& text) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        int timeout_ms = -1;
        if (deadline != std::chrono::milliseconds::zero()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            timeout_ms = static_cast<int>(left.count());
        }
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, timeout_ms) == 0) return false;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return true;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// How a child ended, from its wait status: "" for exit status 0.
std::string ending(int status) {
    if (WIFSIGNALED(status)) return "crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    if (WEXITSTATUS(status) != 0) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "";
}

}  // namespace

ChildRun run_in_child(const std::function<std::string()>& body,
                      std::chrono::milliseconds deadline) {
    ChildRun run;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        run.problem = "pipe failed";
        return run;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        run.problem = "fork failed";
        return run;
    }
    if (pid == 0) {
        close(pipe_fds[0]);
        write_all(pipe_fds[1], body());
        _exit(0);
    }
    close(pipe_fds[1]);
    const bool finished = read_all(pipe_fds[0], deadline, run.output);
    close(pipe_fds[0]);
    if (!finished) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    run.problem = finished ? ending(status) : "hung";
    return run;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
        lines.push_back(text.substr(from, at - from));
    }
    return lines;
}
