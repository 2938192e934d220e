// i2c-bench: one command-line tool for every device family on the bus. The commands come
// from one table (command_line.h); each family's arguments, checks and work are in a file of
// its own. Arguments are checked in full before anything touches the bus.
#include <exception>
#include <optional>

#include "bench.h"
#include "command_line.h"
#include "console.h"

int main(int argc, char** argv) {
    using namespace bench;
    // From the start, so that Ctrl-C at any moment leaves the bus at rest.
    console_catch_interrupt();
    try {
        CommonOptions options;
        Action action;
        if (const std::optional<int> status = parse_command_line(argc, argv, options, action)) {
            return *status;
        }
        // Ctrl-C is each command's to answer, at the points where it can stop: work that
        // finished is reported as finished, whenever the key came.
        action(options);
        finish_standard_output();
        return kExitOk;
    } catch (const Failure& failure) {
        if (failure.what()[0] != '\0') print_error(failure.what());
        return failure.status();
    } catch (const std::exception& error) {
        print_error(error.what());
        return kExitFailed;
    }
}
