// Runs a piece of work in a child process forked from this one and brings back the text it
// produced: for work that needs a process of its own (the simulated adapter opens once per
// process and keeps its world until the process ends) or that may crash or hang. The cost
// tool measures each world this way; the fault matrix runs each case this way.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct ChildRun {
    // The text `body` returned, or as much of it as arrived when the child ended otherwise.
    std::string output;
    // "" when the child ran `body` to the end and exited with status 0; otherwise how it
    // ended: "pipe failed", "fork failed", "hung", "crashed (signal N)", "exit status N".
    std::string problem;
};

// Forks; the child runs `body`, writes the text it returns into a pipe and ends with _exit(0),
// so that nothing this process holds (buffered output, static objects) is flushed or
// destroyed twice. Standard streams are flushed before the fork. With a nonzero `deadline`,
// a child that has not finished its text by then is killed and reported "hung"; with zero,
// the wait has no bound.
ChildRun run_in_child(const std::function<std::string()>& body,
                      std::chrono::milliseconds deadline = std::chrono::milliseconds::zero());

// The complete lines of `text`, without their line ends; text after the last one is left out.
std::vector<std::string> lines_of(const std::string& text);
