#include "command_line.h"

#include <CLI/CLI.hpp>

namespace bench {

Command::Command(CLI::App& app) : app_(app) {}

Command::~Command() = default;

Command& Command::command(const std::string& name, const std::string& description) {
    CLI::App* sub = app_.add_subcommand(name, description);
    sub->group("Commands");
    commands_.push_back(std::make_unique<Command>(*sub));
    return *commands_.back();
}

void Command::require_command() {
    CLI::App& app = app_;
    app_.parse_complete_callback([&app] {
        if (!app.get_subcommands().empty()) return;
        std::string names;
        for (const CLI::App* sub : app.get_subcommands({})) {
            names += (names.empty() ? "" : ", ") + sub->get_name();
        }
        usage_error(app.get_parent() == nullptr ? "give a command: one of " + names
                                                : app.get_name() + ": give one of " + names);
    });
}

void Command::option(const std::string& names, std::string& value, const std::string& value_name,
                     const std::string& help) {
    app_.add_option(names, value, help)->type_name(value_name);
}

void Command::option_with_optional_value(const std::string& names, std::string& value, bool& given,
                                         const std::string& value_name, const std::string& help) {
    CLI::Option* option =
        app_.add_option(names, value, help)->expected(0, 1)->type_name(value_name);
    optional_values_.emplace_back(option, &given);
}

void Command::flag(const std::string& names, bool& value, const std::string& help) {
    app_.add_flag(names, value, help);
}

void Command::argument(const std::string& name, std::string& value, bool required,
                       const std::string& help) {
    app_.add_option(name, value, help)->required(required);
}

void Command::arguments(const std::string& name, std::vector<std::string>& values,
                        const std::string& help) {
    app_.add_option(name, values, help)->required();
}

void Command::footer(const std::string& text) {
    app_.footer(text);
}

void Command::on_parsed(std::function<void()> check) {
    app_.callback([this, check = std::move(check)] {
        for (const auto& [option, given] : optional_values_) *given = option->count() > 0;
        check();
    });
}

namespace {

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
    app.add_flag("--verbose", options.verbose,
                 "Say which adapter library was loaded and which path the transactions take")
        ->group(group);
    app.add_option("--bus-speed", options.bus_speed,
                   "The bus timing: 100k (standard mode, the default) or 400k (fast mode, for the "
                   "commands whose parts are rated for it: eeprom, thermo, transfer)")
        ->type_name("100k|400k")
        ->group(group);
    app.add_flag("--slow", options.slow,
                 "Every transaction on the per-call path (one library call per bus step), not "
                 "the fast path (whole transactions in synchronous bit-bang mode)")
        ->group(group);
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
        const std::string path = &command == &app ? "" : command.get_name() + " ";
        return "\"" + extras.front() + "\" is not a " + path + "command: one of " + names;
    }
    return std::string(error.what()) + " (" + kToolName + " --help lists what is accepted)";
}

}  // namespace

std::optional<int> parse_command_line(int argc, char** argv, CommonOptions& options,
                                      Action& action) {
    CLI::App app("Scan the I2C bus and work with its devices through a USB bit-bang adapter.",
                 kToolName);
    app.set_version_flag("--version", std::string(kToolName) + " " + I2C_BENCH_VERSION);
    app.fallthrough();  // the common options also after the command
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    app.footer(
        "Addresses are 7-bit (0x08 to 0x77), in hex with 0x or decimal; values also in binary "
        "with 0b. Exit status: 0 success, 1 the bus or a device failed or a verify found "
        "differences, 2 bad usage, 130 Ctrl-C. By default the adapter library is found by "
        "name, as for the clock test.");
    add_common_options(app, options);
    Command tool(app);
    for (const CommandFamily& family : kCommandFamilies) {
        family.define(tool.command(family.name, family.description), action);
    }
    tool.require_command();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
        print_error(parse_error_text(app, error));
        return kExitUsage;
    }
    if (bus_speed_khz(options.bus_speed) == 0) {
        usage_error("--bus-speed: \"" + options.bus_speed +
                    "\" is not a bus speed: 100k (standard mode) or 400k (fast mode)");
    }
    return std::nullopt;
}

}  // namespace bench
