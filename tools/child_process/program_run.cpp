#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

extern char** environ;

int run_program(const std::vector<std::string>& arguments,
                const std::vector<std::string>& settings) {
    if (arguments.empty()) return -1;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!entry.starts_with("I2CSIM_") && !entry.starts_with("LD_LIBRARY_PATH=")) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), settings.begin(), settings.end());
    std::vector<std::string> args = arguments;
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = -1;
    if (waitpid(child, &status, 0) != child) return -1;
    return status;
}

std::ostream& operator<<(std::ostream& os, const TransactionLine& t) {
    return os << t.start_us << " us: " << t.text;
}

std::vector<TransactionLine> log_transactions(const std::string& path) {
    std::ifstream in(path);
    std::vector<TransactionLine> found;
    for (std::string line; std::getline(in, line);) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos || line.compare(blank + 1, 2, "S ") != 0) continue;
        unsigned long long seconds = 0, micros = 0;
        char end = 0;
        // Exactly "digits.dddddd": anything else is kept as text no decoder can match.
        if (blank < 8 || line[blank - 7] != '.' ||
            std::sscanf(line.c_str(), "%llu.%6llu%c", &seconds, &micros, &end) != 3 || end != ' ') {
            found.push_back({0, "malformed log line: " + line});
            continue;
        }
        found.push_back({seconds * 1'000'000 + micros, line.substr(blank + 1)});
    }
    return found;
}
