// get, set, dump: the registers of any chip, through the register helpers of the device
// library (registers.h): the pointer written, then data read or written, in the byte order and
// with the packet checking the mode asks for.
#include "registers.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "address.h"
#include "arguments.h"
#include "bench.h"
#include "command_line.h"
#include "console.h"
#include "i2c_speed.h"
#include "text.h"

namespace bench {

namespace {

// The options the three commands share.
struct RegisterOptions {
    std::string reg_width = "1";
    bool msb_first = false;
};

std::string hex(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

// What a run knows of its chip: where it is and how its registers are reached.
struct Target {
    RegChip chip;
    bool msb_first;

    int space() const { return chip.reg_bytes == 2 ? 0x10000 : 0x100; }
    std::string where() const { return "the chip at " + i2cutil::address_text(chip.address); }
    std::string reg(int number) const { return "register " + hex(number, 2 * chip.reg_bytes); }
};

int checked_reg_width(const std::string& text) {
    return static_cast<int>(checked_number("--reg-width", text, 1, 2, false));
}

int checked_chip_address(const std::string& text) {
    return checked_address(
        "ADDRESS", text, [](int) { return true; }, "a chip");
}

Target checked_target(const std::string& address, const RegisterOptions& options, bool pec) {
    return {{checked_chip_address(address), checked_reg_width(options.reg_width), pec ? 1 : 0},
            options.msb_first};
}

int checked_register(const Target& target, const std::string& text) {
    return static_cast<int>(
        checked_number("REGISTER", text, 0, static_cast<std::uint64_t>(target.space() - 1), false));
}

RegisterMode checked_mode(const std::string& text, std::string_view letters) {
    std::string why;
    const std::optional<RegisterMode> mode = parse_register_mode(text, letters, why);
    if (!mode) usage_error("MODE: " + why);
    return *mode;
}

// Ends the run after a register operation that failed, saying what failed: `what` is the
// operation ("the read of register 0x10"), `written` the bytes a write sent (for a refused
// data byte or checksum).
[[noreturn]] void register_failure(const Target& target, int status, const RegReport& report,
                                   int reg, const std::string& what,
                                   const std::vector<std::uint8_t>& written = {},
                                   bool block = false) {
    const std::string chip = target.where();
    switch (status) {
        case REG_ADAPTER_LOST:
            throw Failure(kExitFailed, "the adapter was lost during " + what);
        case REG_NOT_ANSWERING:
            throw Failure(kExitFailed, chip + " did not answer");
        case REG_REGISTER_REFUSED:
            throw Failure(
                kExitFailed,
                chip + " refused " + target.reg(reg) +
                    (target.chip.reg_bytes == 2
                         ? " (its " + std::string(report.byte == 1 ? "high" : "low") + " byte)"
                         : ""));
        case REG_DATA_REFUSED: {
            const auto at = static_cast<std::size_t>(report.byte - 1);
            const std::size_t sent = written.size() + (block ? 1 : 0);
            if (target.chip.pec != 0 && at == sent) {
                throw Failure(kExitFailed, chip + " refused the checksum of the write to " +
                                               target.reg(reg) + " (it checks packets otherwise)");
            }
            if (block && at == 0) {
                throw Failure(kExitFailed, chip + " refused the block count " +
                                               std::to_string(written.size()) + " written to " +
                                               target.reg(reg));
            }
            const std::size_t data = at - (block ? 1 : 0);
            const int value = data < written.size() ? written[data] : 0;
            throw Failure(kExitFailed, chip + " refused data byte " + std::to_string(data + 1) +
                                           " (" + hex(value, 2) + ") written to " +
                                           target.reg(reg));
        }
        case REG_BAD_CHECKSUM:
            throw Failure(kExitFailed, "bad checksum from " + chip + " in " + what + ": it sent " +
                                           hex(report.received, 2) + ", the bytes give " +
                                           hex(report.expected, 2));
        case REG_BAD_COUNT:
            throw Failure(kExitFailed, chip + " sent a block count of " +
                                           std::to_string(report.received) + " from " +
                                           target.reg(reg) + ": a block holds 1 to 32 bytes");
        default:
            break;
    }
    throw Failure(kExitFailed, what + " failed");
}

// ---- get ----

struct GetArguments {
    std::string address;
    std::string reg;
    std::string mode = "b";
    std::string length;
    RegisterOptions options;
};

struct GetJob {
    Target target;
    std::optional<int> reg;  // none: a byte at the chip's own pointer
    RegisterMode mode;
    int length;
};

// Reads as the mode says; the bytes read (a word's two in the order they came).
std::vector<std::uint8_t> read_register(const Target& target, int reg, RegisterMode mode,
                                        int length) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    RegReport report{};
    int status = REG_OK;
    switch (mode.letter) {
        case 'c':
            status = reg_read_separate(&target.chip, reg, bytes.data(), length, &report);
            break;
        case 's': {
            bytes.resize(REG_BLOCK_MAX);
            int count = 0;
            status = reg_block_read(&target.chip, reg, bytes.data(), &count, &report);
            bytes.resize(static_cast<std::size_t>(count));
            break;
        }
        default:
            status = reg_read(&target.chip, reg, bytes.data(), length, &report);
            break;
    }
    if (status != REG_OK) {
        register_failure(target, status, report, reg, "the read of " + target.reg(reg));
    }
    return bytes;
}

std::string value_text(const Target& target, RegisterMode mode,
                       const std::vector<std::uint8_t>& bytes) {
    if (mode.letter == 'w') return hex(reg_word(bytes.data(), target.msb_first ? 1 : 0), 4);
    if (mode.letter == 'i' || mode.letter == 's') return bytes_line(bytes);
    return hex(bytes[0], 2);
}

// The register commands talk to a chip the user names and this program has no datasheet
// for: --bus-speed alone sets the bus speed (100 kHz by default, 400 kHz when the user says
// the chip takes it), as for transfer.
constexpr int kRegisterChipKhz = I2C_SPEED_FAST;

void run_get(const CommonOptions& options, const GetJob& job) {
    open_adapter(options, kRegisterChipKhz);
    if (!job.reg) {
        std::uint8_t byte = 0;
        RegReport report{};
        const int status = reg_receive(&job.target.chip, &byte, 1, &report);
        if (status != REG_OK) {
            register_failure(job.target, status, report, 0, "the read at the chip's pointer");
        }
        std::printf("%s\n", hex(byte, 2).c_str());
        return;
    }
    const std::vector<std::uint8_t> bytes =
        read_register(job.target, *job.reg, job.mode, job.length);
    std::printf("%s\n", value_text(job.target, job.mode, bytes).c_str());
}

// ---- set ----

struct SetArguments {
    std::string address;
    std::string reg;
    std::vector<std::string> rest;  // the values, then the mode
    std::string mask;
    bool read_back = false;
    RegisterOptions options;
};

struct SetJob {
    Target target;
    int reg;
    RegisterMode mode;
    std::vector<std::uint8_t> bytes;  // as they go on the wires (a word in its byte order)
    std::optional<int> mask;
    bool read_back;
    int value;  // b, w: the value given
};

int width_of(RegisterMode mode) {
    return mode.letter == 'w' ? 2 : 1;
}

// Writes the job's bytes as its mode says.
void write_register(const SetJob& job, const std::vector<std::uint8_t>& bytes) {
    RegReport report{};
    const bool block = job.mode.letter == 's';
    const int status = block ? reg_block_write(&job.target.chip, job.reg, bytes.data(),
                                               static_cast<int>(bytes.size()), &report)
                             : reg_write(&job.target.chip, job.reg, bytes.data(),
                                         static_cast<int>(bytes.size()), &report);
    if (status != REG_OK) {
        register_failure(job.target, status, report, job.reg,
                         "the write to " + job.target.reg(job.reg), bytes, block);
    }
}

std::string written_text(const SetJob& job, const std::vector<std::uint8_t>& bytes) {
    if (job.mode.letter == 'w') return hex(reg_word(bytes.data(), job.target.msb_first), 4);
    if (job.mode.letter == 'b') return hex(bytes[0], 2);
    return bytes_line(bytes);
}

void run_set(const CommonOptions& options, const SetJob& job) {
    open_adapter(options, kRegisterChipKhz);
    std::vector<std::uint8_t> bytes = job.bytes;
    const int width = width_of(job.mode);
    if (job.mask) {
        const std::vector<std::uint8_t> old = read_register(job.target, job.reg, job.mode, width);
        const int before = width == 2 ? reg_word(old.data(), job.target.msb_first) : old[0];
        const int after = (before & ~*job.mask) | (job.value & *job.mask);
        if (width == 2) {
            reg_word_bytes(after, job.target.msb_first, bytes.data());
        } else {
            bytes[0] = static_cast<std::uint8_t>(after);
        }
    }
    const std::string target = job.target.reg(job.reg) + " of " + job.target.where();
    confirm_change(options, job.mode.letter == 'c'
                                ? "Write the pointer to " + target
                                : "Write " + written_text(job, bytes) + " to " + target);
    stop_before_writing();
    write_register(job, bytes);
    if (!job.read_back) return;
    const std::vector<std::uint8_t> back = read_register(
        job.target, job.reg, job.mode, job.mode.letter == 's' ? 0 : static_cast<int>(bytes.size()));
    if (back != bytes) {
        throw Failure(kExitFailed, target + " reads back " + written_text(job, back) + " after " +
                                       written_text(job, bytes) + " was written");
    }
}

SetJob checked_set(const SetArguments& arguments) {
    std::vector<std::string> values = arguments.rest;
    std::string mode_text = "b";
    // The mode is the last argument when it is not a number (values start with a digit).
    if (!values.empty() && !values.back().empty() &&
        !(values.back()[0] >= '0' && values.back()[0] <= '9')) {
        mode_text = values.back();
        values.pop_back();
    }
    const RegisterMode mode = checked_mode(mode_text, "bwcis");
    SetJob job{checked_target(arguments.address, arguments.options, mode.pec),
               0,
               mode,
               {},
               {},
               arguments.read_back,
               0};
    job.reg = checked_register(job.target, arguments.reg);
    const std::string name(1, mode.letter);
    if (mode.letter == 'c') {
        if (!values.empty()) usage_error("set: mode c writes the pointer alone: give no VALUE");
        if (job.read_back) usage_error("-r: mode c writes no value to read back");
    } else if (values.empty()) {
        usage_error("set: give a VALUE to write");
    }
    if (!arguments.mask.empty() && mode.letter != 'b' && mode.letter != 'w') {
        usage_error("-m: only with modes b and w (a byte or a word is read, changed and written)");
    }
    if ((mode.letter == 'b' || mode.letter == 'w') && values.size() > 1) {
        usage_error("set: mode " + name + " writes one VALUE; mode i writes several");
    }
    if (mode.letter == 'i' && values.size() > REG_LENGTH_MAX) {
        usage_error("set: mode i writes at most " + std::to_string(REG_LENGTH_MAX) + " bytes");
    }
    if (mode.letter == 's' && values.size() > REG_BLOCK_MAX) {
        usage_error("set: a block holds at most " + std::to_string(REG_BLOCK_MAX) + " bytes");
    }
    const std::uint64_t most = mode.letter == 'w' ? 0xFFFF : 0xFF;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string option = values.size() == 1 ? "VALUE" : "VALUE " + std::to_string(i + 1);
        const auto value = static_cast<int>(checked_number(option, values[i], 0, most, true));
        if (mode.letter == 'w') {
            job.value = value;
            job.bytes.resize(2);
            reg_word_bytes(value, job.target.msb_first, job.bytes.data());
        } else {
            job.value = value;
            job.bytes.push_back(static_cast<std::uint8_t>(value));
        }
    }
    if (!arguments.mask.empty()) {
        job.mask = static_cast<int>(checked_number("-m", arguments.mask, 0, most, true));
    }
    return job;
}

// ---- dump ----

struct DumpArguments {
    std::string address;
    std::string mode;
    std::string range;
    RegisterOptions options;
};

struct DumpJob {
    Target target;
    RegisterMode mode;
    int first;
    int last;
};

// Registers per call of reg_dump: Ctrl-C is answered between them.
constexpr int kDumpPiece = 256;

void run_dump(const CommonOptions& options, const DumpJob& job) {
    open_adapter(options, kRegisterChipKhz);
    const bool words = job.mode.letter == 'w';
    const int kind = job.mode.letter == 'w'   ? REG_DUMP_WORDS
                     : job.mode.letter == 'i' ? REG_DUMP_BLOCKS
                     : job.mode.letter == 'c' ? REG_DUMP_CONSECUTIVE
                                              : REG_DUMP_BYTES;
    const int count = job.last - job.first + 1;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(count) * (words ? 2 : 1));
    std::vector<int> status(static_cast<std::size_t>(count), REG_OK);
    int done = 0;
    bool stopped = false;
    while (done < count && !stopped) {
        const int piece = std::min(kDumpPiece, count - done);
        const int piece_kind =
            kind == REG_DUMP_CONSECUTIVE && done > 0 ? REG_DUMP_CONSECUTIVE_ON : kind;
        const int ran = reg_dump(&job.target.chip, piece_kind, job.first + done, piece,
                                 data.data() + static_cast<std::size_t>(done) * (words ? 2 : 1),
                                 status.data() + done);
        if (ran == REG_ADAPTER_LOST) bus_failure("the dump", "");
        if (ran != REG_OK) {
            register_failure(job.target, ran, RegReport{}, job.first,
                             "the pointer write to " + job.target.reg(job.first));
        }
        done += piece;
        stopped = console_interrupted() != 0;
    }
    if (std::all_of(status.begin(), status.begin() + done,
                    [](int s) { return s == REG_NOT_ANSWERING; })) {
        throw Failure(kExitFailed, job.target.where() + " did not answer");
    }
    std::vector<std::optional<int>> cells;
    int failed = 0;
    for (int i = 0; i < done; ++i) {
        if (status[static_cast<std::size_t>(i)] != REG_OK) {
            cells.emplace_back();
            ++failed;
            continue;
        }
        cells.emplace_back(words ? reg_word(data.data() + 2 * i, job.target.msb_first)
                                 : data[static_cast<std::size_t>(i)]);
    }
    std::fputs(register_grid(job.first, cells, words, job.target.space()).c_str(), stdout);
    std::fflush(stdout);
    if (stopped && done < count) {
        interrupted("interrupted: the dump stopped after " + job.target.reg(job.first + done - 1));
    }
    if (failed > 0) {
        throw Failure(kExitFailed, std::to_string(failed) + " of the " + std::to_string(done) +
                                       " registers failed (XX: not acknowledged, or a bad "
                                       "checksum)");
    }
}

void add_register_options(Command& command, RegisterOptions& options) {
    command.option("--reg-width", options.reg_width, "1|2",
                   "Register address bytes: 1 (default) or 2, high byte first");
    command.flag("--msb-first", options.msb_first,
                 "Words with their high byte first (SMBus words travel low byte first)");
}

constexpr const char* kModesFooter =
    "Modes: b a byte (the register written, then a byte read after a repeated start), w a word "
    "(low byte first unless --msb-first), c the register written with a stop, then a separate "
    "read, i several bytes, s an SMBus block (a count, then the bytes); p after a mode adds "
    "SMBus packet error checking (CRC-8 over the whole transaction).";

}  // namespace

void define_get(Command& command, Action& action) {
    const auto arguments = std::make_shared<GetArguments>();
    command.argument("ADDRESS", arguments->address, true, "The chip's 7-bit address");
    command.argument("REGISTER", arguments->reg, false,
                     "The register (none: one byte at the chip's own pointer)");
    command.argument("MODE", arguments->mode, false, "b (default), w, c, i or s, each with p");
    command.argument("LENGTH", arguments->length, false, "Mode i: bytes to read, 1 to 256 (32)");
    add_register_options(command, arguments->options);
    command.footer(kModesFooter);
    command.on_parsed([arguments, &action] {
        const RegisterMode mode = checked_mode(arguments->mode, "bwcis");
        GetJob job{checked_target(arguments->address, arguments->options, mode.pec), std::nullopt,
                   mode, 1};
        if (!arguments->reg.empty()) job.reg = checked_register(job.target, arguments->reg);
        if (mode.letter == 'w') job.length = 2;
        if (mode.letter == 'i') {
            job.length = arguments->length.empty()
                             ? 32
                             : static_cast<int>(checked_number("LENGTH", arguments->length, 1,
                                                               REG_LENGTH_MAX, false));
        } else if (!arguments->length.empty()) {
            usage_error("LENGTH: only mode i reads a length");
        }
        action = [job](const CommonOptions& options) { run_get(options, job); };
    });
}

void define_set(Command& command, Action& action) {
    const auto arguments = std::make_shared<SetArguments>();
    command.argument("ADDRESS", arguments->address, true, "The chip's 7-bit address");
    command.argument("REGISTER", arguments->reg, true, "The register");
    command.arguments("VALUE", arguments->rest,
                      "The value(s), then the mode: b (default) one byte, w one word, i several "
                      "bytes, s an SMBus block, c no value (the pointer alone), each with p");
    command.option("-m", arguments->mask, "MASK",
                   "Change only the bits set in MASK: read, change, write back (b and w)");
    command.flag("-r", arguments->read_back, "Read the register back and compare");
    add_register_options(command, arguments->options);
    command.footer(kModesFooter);
    command.on_parsed([arguments, &action] {
        const SetJob job = checked_set(*arguments);
        action = [job](const CommonOptions& options) { run_set(options, job); };
    });
}

void define_dump(Command& command, Action& action) {
    const auto arguments = std::make_shared<DumpArguments>();
    command.argument("ADDRESS", arguments->address, true, "The chip's 7-bit address");
    command.argument("MODE", arguments->mode, false,
                     "b (default; c with --reg-width 2), c, w or i, each with p");
    command.option("-r", arguments->range, "FIRST-LAST",
                   "The registers to dump (default: all of them)");
    add_register_options(command, arguments->options);
    command.footer(
        "Modes: b each register written, then a byte read; c the first register written once, "
        "then consecutive one-byte reads (the fastest); w words; i blocks of 32 bytes; p after "
        "a mode adds SMBus packet error checking. XX marks a register that failed.");
    command.on_parsed([arguments, &action] {
        const int width = checked_reg_width(arguments->options.reg_width);
        const std::string mode_text =
            arguments->mode.empty() ? (width == 2 ? "c" : "b") : arguments->mode;
        const RegisterMode mode = checked_mode(mode_text, "bcwi");
        DumpJob job{checked_target(arguments->address, arguments->options, mode.pec), mode, 0, 0};
        job.last = job.target.space() - 1;
        if (!arguments->range.empty()) {
            std::string why;
            const std::optional<RegisterRange> range =
                parse_register_range(arguments->range, job.target.space(), why);
            if (!range) usage_error("-r: " + why);
            job.first = range->first;
            job.last = range->last;
        }
        action = [job](const CommonOptions& options) { run_dump(options, job); };
    });
}

}  // namespace bench
