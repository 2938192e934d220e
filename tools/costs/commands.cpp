#include "commands.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "program_run.h"

namespace {

// Pin states at four a bit.
constexpr std::uint64_t kStatesPerByte = 9 * 4;   // eight bits and the acknowledge slot
constexpr std::uint64_t kStatesPerCondition = 4;  // START, repeated START or STOP

}  // namespace

std::string run_command(const std::string& program, const std::string& devices,
                        const std::vector<std::string>& arguments, bool slow,
                        const std::string& folder, CommandCost& cost) {
    const std::string tally = folder + "/tally.txt";
    const std::string log = folder + "/transactions.log";
    std::remove(tally.c_str());
    std::vector<std::string> command = {program, "--sim", "-q"};
    if (slow) command.emplace_back("--slow");
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string text;
    for (const std::string& word : command) text += (text.empty() ? "" : " ") + word;
    const int status = run_program(
        command, {"I2CSIM_DEVICES=" + devices, "I2CSIM_TALLY=" + tally, "I2CSIM_LOG=" + log});
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return text + ": did not end with status 0 (wait status " + std::to_string(status) + ")";
    }
    std::ifstream in(tally);
    std::string line;
    unsigned long long calls = 0, states = 0, samples = 0, ns = 0;
    if (!std::getline(in, line) ||
        std::sscanf(line.c_str(), "calls=%llu pin_states=%llu samples=%llu time_ns=%llu", &calls,
                    &states, &samples, &ns) != 4) {
        return text + ": the simulator left no readable tally in " + tally;
    }
    cost.cost = {calls, states, samples};
    cost.time_ns = ns;
    cost.transactions.clear();
    for (const TransactionLine& t : log_transactions(log)) {
        if (!t.text.starts_with("S ") || !t.text.ends_with(" P")) {
            return text + ": the log holds a line that is no whole transaction: " + t.text;
        }
        cost.transactions.push_back(t.text);
    }
    std::remove(tally.c_str());
    std::remove(log.c_str());
    return "";
}

std::uint64_t floor_states(const std::vector<std::string>& transactions) {
    std::uint64_t states = 0;
    for (const std::string& transaction : transactions) {
        std::istringstream tokens(transaction);
        for (std::string token; tokens >> token;) {
            const bool condition = token == "S" || token == "Sr" || token == "P";
            states += condition ? kStatesPerCondition : kStatesPerByte;
        }
    }
    return states;
}

std::uint64_t transactions_after(const std::vector<std::string>& transactions,
                                 const std::string& after, const std::string& prefix) {
    const auto first = std::find(transactions.begin(), transactions.end(), after);
    return static_cast<std::uint64_t>(std::count_if(
        first, transactions.end(), [&](const std::string& t) { return t.starts_with(prefix); }));
}
