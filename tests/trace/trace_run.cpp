#include "trace_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

extern char** environ;

int run_clocktest(const std::vector<std::string>& settings) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("I2CSIM_", 0) != 0 && entry.rfind("LD_LIBRARY_PATH=", 0) != 0) {
            env.push_back(entry);
        }
    }
    env.push_back(std::string("LD_LIBRARY_PATH=") + SIM_LIBRARY_DIR);
    env.insert(env.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int null_in = open("/dev/null", O_RDONLY);
        const int null_out = open("/dev/null", O_WRONLY);
        if (null_in < 0 || null_out < 0) _exit(126);
        dup2(null_in, STDIN_FILENO);
        dup2(null_out, STDOUT_FILENO);
        char program[] = CLOCKTEST_PROGRAM;
        char* argv[] = {program, nullptr};
        execve(program, argv, envp.data());
        _exit(127);
    }
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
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
