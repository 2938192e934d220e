#include "trace_run.h"

int run_clocktest(const std::vector<std::string>& settings) {
    std::vector<std::string> with_library = settings;
    with_library.push_back(std::string("LD_LIBRARY_PATH=") + SIM_LIBRARY_DIR);
    return run_program({CLOCKTEST_PROGRAM}, with_library);
}

int run_bench(const std::vector<std::string>& arguments, const std::vector<std::string>& settings) {
    std::vector<std::string> command = {BENCH_PROGRAM, "--sim"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command, settings);
}
