// adapters: the adapters attached, one line each: the index --adapter takes, the serial
// number --serial takes, the description, and whether another program holds it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "command_line.h"

namespace bench {

namespace {

void run_adapters(const CommonOptions& options) {
    std::string why;
    const auto adapters = list_adapters(options, why);
    if (!adapters) throw Failure(kExitFailed, why);
    if (adapters->empty()) {
        throw Failure(kExitFailed,
                      "no adapter: the adapter library lists none (is one plugged in?)");
    }
    std::size_t width = 1;
    for (const AdapterEntry& adapter : *adapters) width = std::max(width, adapter.serial.size());
    for (std::size_t i = 0; i < adapters->size(); ++i) {
        const AdapterEntry& adapter = (*adapters)[i];
        const std::string serial = adapter.serial.empty() ? "-" : adapter.serial;
        std::string line = std::to_string(i) + "  " + serial +
                           std::string(width - serial.size(), ' ') + "  " + adapter.description;
        if (adapter.in_use) line += "  (in use by another program)";
        std::printf("%s\n", line.c_str());
    }
}

}  // namespace

void define_adapters(Command& command, Action& action) {
    command.footer(
        "One line per adapter: the index --adapter takes, the serial number --serial takes "
        "(- for none), the description. An adapter another program holds is marked.");
    command.on_parsed([&action] { action = run_adapters; });
}

}  // namespace bench
