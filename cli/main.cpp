// i2c-bench: one command-line tool for every device family on the bus. The commands come
// from one table (bench.h); each family's arguments, checks and work are in a file of its
// own. Arguments are checked in full before anything touches the bus.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "bench.h"
#include "console.h"

namespace {

using namespace bench;

constexpr const char* kName = "i2c-bench";

void print_error(const std::string& message) {
    std::string line = message;
    for (char& c : line) {
        if (c == '\n') c = ' ';  // one line, whatever the message
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::fprintf(stderr, "%s: %s\n", kName, line.c_str());
}

void add_common_options(CLI::App& app, CommonOptions& options) {
    const char* group = "Common options (before or after the command)";
    CLI::Option* sim =
        app.add_flag("--sim", options.sim, "Use the simulated adapter that comes with the program")
            ->group(group);
    app.add_flag("--libftdi", options.libftdi,
                 "Use the adapter library over libftdi1 that comes with the program")
        ->group(group)
        ->excludes(sim);
    app.add_option("--sim-devices", options.sim_devices,
                   "The simulated bus's devices, as I2CSIM_DEVICES takes them (8-bit addresses)")
        ->type_name("LIST")
        ->group(group);
    app.add_flag("-y,--yes", options.yes, "Do not ask before writing")->group(group);
    app.add_flag("-q,--quiet", options.quiet, "No progress line, no summary")->group(group);
    app.add_flag("--verbose", options.verbose, "Say which adapter library was loaded")
        ->group(group);
}

// Every command and subcommand is listed under "Commands" in the help.
void name_command_group(CLI::App& command) {
    for (CLI::App* sub : command.get_subcommands({})) {
        sub->group("Commands");
        name_command_group(*sub);
    }
}

// The command whose arguments were being read: the last one named.
CLI::App& innermost_command(CLI::App& app) {
    CLI::App* command = &app;
    while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
    return *command;
}

// CLI11's message, with what is accepted when the argument should have been a command.
std::string parse_error_text(CLI::App& app, const CLI::ParseError& error) {
    CLI::App& command = innermost_command(app);
    const std::vector<std::string> extras = command.remaining();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !extras.empty() &&
        !extras.front().starts_with("-") && !command.get_subcommands({}).empty()) {
        std::string names;
        for (const CLI::App* sub : command.get_subcommands({})) {
            names += (names.empty() ? "" : ", ") + sub->get_name();
        }
        const std::string& path = &command == &app ? "" : command.get_name() + " ";
        return "\"" + extras.front() + "\" is not a " + path + "command: one of " + names;
    }
    return std::string(error.what()) + " (" + kName + " --help lists what is accepted)";
}

int run(int argc, char** argv) {
    CLI::App app("Scan the I2C bus and work with its devices through a USB bit-bang adapter.",
                 kName);
    app.set_version_flag("--version", std::string(kName) + " " + I2C_BENCH_VERSION);
    app.fallthrough();  // the common options also after the command
    app.get_formatter()->label("Subcommands", "Commands");
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    app.footer(
        "Addresses are 7-bit (0x08 to 0x77), in hex with 0x or decimal; values also in binary "
        "with 0b. Exit status: 0 success, 1 the bus or a device failed or a verify found "
        "differences, 2 bad usage, 130 Ctrl-C. By default the adapter library is found by "
        "name, as for the clock test.");
    CommonOptions options;
    add_common_options(app, options);
    Action action;
    for (const CommandFamily& family : kCommandFamilies) {
        family.define(*app.add_subcommand(family.name, family.description), action);
    }
    require_one_subcommand(app);

    name_command_group(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
        print_error(parse_error_text(app, error));
        return kExitUsage;
    }
    action(options);
    if (console_interrupted()) interrupted("interrupted");
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    // From the start, so that Ctrl-C at any moment leaves the bus at rest.
    console_catch_interrupt();
    try {
        return run(argc, argv);
    } catch (const Failure& failure) {
        if (failure.what()[0] != '\0') print_error(failure.what());
        return failure.status();
    } catch (const std::exception& error) {
        print_error(error.what());
        return kExitFailed;
    }
}
