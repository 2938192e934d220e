// The fault matrix: every driver operation of the four families, run once clean to find its
// fault positions, then once per position with a not-acknowledge at that byte, a pin sample
// failing at that sample, or the adapter unplugged after that library call. Each case runs in
// a child process forked from one opened world, so every case starts from the same bus and
// devices, and a crash or a hang in a case is seen as such instead of ending the suite.
//
// What each case must give comes from the rule table below, written from the operations'
// descriptions: which acknowledge slots are acknowledged writes (a not-acknowledge ends the
// transaction with a stop and status 1) and which are polls (a not-acknowledge repeats the
// poll), what a failed operation leaves in its outputs, and whether the operation reports a
// failed library call itself (i2c_adapter_lost) or at its next acknowledge slot.
//
// The table of results is printed on standard output (ctest -V -R FaultMatrix).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "call_log.h"
#include "clock.h"
#include "eeprom.h"
#include "eeprom_block.h"
#include "expander.h"
#include "i2c_bus.h"
#include "sim_bench.h"
#include "thermo.h"
#include "transaction_cut.h"

namespace {

// Every family on one bus: the clock at 0xA2 (selector 1), a one-word-byte EEPROM at 0xA0,
// a two-word-byte one at 0xA4 (addresses 0x2xxxx), the thermometer at 0x90, the expander at
// 0x40.
constexpr const char* kDevices = "pcf8583@0xA2,24c02@0xA0,24c64@0xA4,ds1621@0x90,pcf8574@0x40";

constexpr int kPoison = -12345;  // an output the operation has not touched

using Outputs = std::array<int, 4>;

// What a failed operation (status 1) leaves in its outputs.
enum class OnFailure { NoOutputs, Cleared, Untouched, ReportsDone };

// An acknowledge slot of an operation, in order: an acknowledged write ("send b": a
// not-acknowledge ends with a stop and status 1) or an acknowledge poll (a not-acknowledge
// repeats the poll, at most EEPROM_POLL_LIMIT times, then stop and 1).
enum class Slot { Send, Poll };
constexpr Slot S = Slot::Send;
constexpr Slot P = Slot::Poll;

struct Operation {
    const char* name;
    int eeprom_type;  // chosen in the case's process before the operation; 0 for none
    std::function<int(Outputs&)> run;
    std::vector<Slot> slots;  // the acknowledged bytes of a clean run, in order
    OnFailure on_failure;
    int outputs;       // how many of the Outputs the operation fills
    int clean_status;  // 0, or 2 for the EEPROM with no type (nothing is sent)
    // A failed library call anywhere in the operation gives it status 1 (it ends by asking
    // i2c_adapter_lost), instead of being reported at the next acknowledge slot.
    bool reports_lost_adapter = false;
};

// The 24c02 at 0xA0 and the 24c64 at 0xA4 as parts for the block operations.
const EepromPartData& part(const char* name) {
    return *eeprom_find_part(name);
}

// Four bytes of a block read as the four outputs.
int read_block(const char* name, int base, int address, Outputs& o) {
    unsigned char data[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    const int status = eeprom_read_block(&part(name), base, address, data, 4);
    for (int i = 0; i < 4; ++i) o[i] = data[i];
    return status;
}

int write_page(const char* name, int base, int address) {
    const unsigned char data[4] = {0x5A, 0xA5, 0x0F, 0xF0};
    return eeprom_write_page(&part(name), base, address, data, 4);
}

// The ten fields of a date and time folded into the four outputs: each sum is 0 only when
// every field in it was cleared (an untouched field holds kPoison).
int read_datetime(Outputs& o) {
    ClockDateTime v{kPoison, kPoison, kPoison, kPoison, kPoison,
                    kPoison, kPoison, kPoison, kPoison, kPoison};
    const int status = clock_read_datetime(1, &v);
    o = {v.year + v.month + v.day + v.weekday, v.hours + v.format_12h + v.pm,
         v.minutes + v.hundredths, v.seconds};
    return status;
}

std::vector<Slot> sends(std::size_t n) {
    return std::vector<Slot>(n, Slot::Send);
}

// The polls of one measurement in this world: a configuration read takes about 42.5 ms (42
// calls of the default 1 ms round trip), so 18 find the model's 750 ms conversion running
// and the 19th finds it done.
constexpr std::size_t kMeasurePolls = 19;

// The rule table.
const std::vector<Operation>& operations() {
    static const std::vector<Operation> table = {
        {"clock_start",
         0,
         [](Outputs&) { return clock_start(1); },
         {S, S, S},
         OnFailure::NoOutputs,
         0,
         0},
        {"clock_set_time",
         0,
         [](Outputs&) { return clock_set_time(1, 3, 13, 59, 30); },
         // Registers 0x00..0x06 in one write (address, word address, 7 bytes), then the run.
         {S, S, S, S, S, S, S, S, S, S, S, S},
         OnFailure::NoOutputs,
         0,
         0},
        {"clock_read_time",
         0,
         [](Outputs& o) { return clock_read_time(1, &o[0], &o[1], &o[2], &o[3]); },
         {S, S, S},
         OnFailure::Cleared,
         4,
         0},
        {"clock_write_ram",
         0,
         [](Outputs&) { return clock_write_ram(1, 0x10, 0x5A); },
         {S, S, S},
         OnFailure::NoOutputs,
         0,
         0},
        {"clock_read_ram",
         0,
         [](Outputs& o) { return clock_read_ram(1, 0x10, &o[0]); },
         {S, S, S},
         OnFailure::Cleared,
         1,
         0},
        {"eeprom_read_byte/1",
         1,
         [](Outputs& o) { return eeprom_read_byte(0x012, &o[0]); },
         {S, S, S},
         OnFailure::Cleared,
         1,
         0},
        {"eeprom_write_byte/1",
         1,
         [](Outputs&) { return eeprom_write_byte(0x012, 0x5A); },
         {S, S, S, P},
         OnFailure::NoOutputs,
         0,
         0},
        {"eeprom_read_byte/3",
         3,
         [](Outputs& o) { return eeprom_read_byte(0x20123, &o[0]); },
         {S, S, S, S},
         OnFailure::Cleared,
         1,
         0},
        {"eeprom_write_byte/3",
         3,
         [](Outputs&) { return eeprom_write_byte(0x20123, 0x5A); },
         {S, S, S, S, P},
         OnFailure::NoOutputs,
         0,
         0},
        {"eeprom_read_byte/none",
         0,
         [](Outputs& o) { return eeprom_read_byte(0x012, &o[0]); },
         {},
         OnFailure::Untouched,
         1,
         2},
        {"eeprom_write_byte/none",
         0,
         [](Outputs&) { return eeprom_write_byte(0x012, 0x5A); },
         {},
         OnFailure::NoOutputs,
         0,
         2},
        {"thermo_read_config",
         0,
         [](Outputs& o) { return thermo_read_config(0, &o[0]); },
         {S, S, S},
         OnFailure::Cleared,
         1,
         0},
        {"thermo_write_config",
         0,
         [](Outputs&) { return thermo_write_config(0, 0x01); },
         {S, S, S},
         OnFailure::NoOutputs,
         0,
         0},
        // The power-up configuration 0x80 is not one-shot: a read, then a write.
        {"thermo_set_one_shot",
         0,
         [](Outputs&) { return thermo_set_one_shot(0); },
         {S, S, S, S, S, S},
         OnFailure::NoOutputs,
         0,
         0},
        {"thermo_start_conversion",
         0,
         [](Outputs&) { return thermo_start_conversion(0); },
         {S, S},
         OnFailure::NoOutputs,
         0,
         0},
        {"thermo_conversion_done",
         0,
         [](Outputs& o) { return thermo_conversion_done(0, &o[0]); },
         {S, S, S},
         OnFailure::ReportsDone,
         1,
         0},
        {"thermo_read_temperature",
         0,
         [](Outputs& o) { return thermo_read_temperature(0, &o[0]); },
         {S, S, S},
         OnFailure::Untouched,
         1,
         0},
        {"thermo_read_temperature_fine",
         0,
         [](Outputs& o) { return thermo_read_temperature_fine(0, &o[0]); },
         {S, S, S, S, S, S, S, S, S},
         OnFailure::Untouched,
         1,
         0},
        {"expander_write",
         0,
         [](Outputs&) { return expander_write(0, 0xA5); },
         {S, S},
         OnFailure::NoOutputs,
         0,
         0},
        {"expander_read",
         0,
         [](Outputs& o) { return expander_read(0, &o[0]); },
         {S},
         OnFailure::Cleared,
         1,
         0},
        // Address and word address; repeated start, read address, then six registers.
        {"clock_read_datetime", 0, read_datetime, {S, S, S}, OnFailure::Cleared, 4, 0, true},
        // As clock_set_time: address, control register, seven registers; the run command.
        {"clock_set_datetime", 0,
         [](Outputs&) {
             const ClockDateTime value{2, 12, 31, 3, 13, 59, 30, 25, 0, 0};
             return clock_set_datetime(1, &value);
         },
         sends(12), OnFailure::NoOutputs, 0, 0, true},
        // One-shot set (a read, then a write from the power-up 0x80), the start command, the
        // polls (a configuration read each, all three bytes acknowledged writes), the fine
        // reading.
        {"thermo_measure", 0, [](Outputs& o) { return thermo_measure(0, &o[0]); },
         sends(3 + 3 + 2 + 3 * kMeasurePolls + 9), OnFailure::Untouched, 1, 0, true},
        {"eeprom_read_block/1",
         0,
         [](Outputs& o) { return read_block("24c02", 0xA0, 0x012, o); },
         {S, S, S},
         OnFailure::Cleared,
         4,
         0,
         true},
        {"eeprom_read_block/2",
         0,
         [](Outputs& o) { return read_block("24c64", 0xA4, 0x0123, o); },
         {S, S, S, S},
         OnFailure::Cleared,
         4,
         0,
         true},
        {"eeprom_write_page/1",
         0,
         [](Outputs&) { return write_page("24c02", 0xA0, 0x012); },
         {S, S, S, S, S, S, P},
         OnFailure::NoOutputs,
         0,
         0,
         true},
        {"eeprom_write_page/2",
         0,
         [](Outputs&) { return write_page("24c64", 0xA4, 0x0123); },
         {S, S, S, S, S, S, S, P},
         OnFailure::NoOutputs,
         0,
         0,
         true},
    };
    return table;
}

// ---- Reading a run ---------------------------------------------------------------------

// For each recorded call, whether it is the sample of an acknowledge slot after a byte the
// master sent: the ninth clock of the address byte, and of every byte of a write. Found from
// the pin bytes the master wrote (recorded even when the call failed): SDA falling while SCL
// is high is a START, SDA rising a STOP, and the address byte's last bit the direction.
std::vector<bool> acknowledge_slots(const std::vector<i2csim::Call>& calls) {
    std::vector<bool> slots(calls.size(), false);
    bool scl = false;
    bool sda = true;
    int clocks = -1;  // SCL rises since the START, -1 outside a transaction
    int address = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const i2csim::Call& call = calls[i];
        if (call.kind == i2csim::CallKind::Write) {
            for (const std::uint8_t pins : call.bytes) {
                const bool next_scl = (pins & PIN_SCL) != 0;
                const bool next_sda = (pins & PIN_SDA_OUT) != 0;
                if (scl && next_scl && sda && !next_sda) {
                    clocks = 0;
                    address = 0;
                } else if (scl && next_scl && !sda && next_sda) {
                    clocks = -1;
                } else if (!scl && next_scl && clocks >= 0) {
                    ++clocks;
                    if (clocks <= 8) address = address * 2 + (next_sda ? 1 : 0);
                }
                scl = next_scl;
                sda = next_sda;
            }
        } else if (call.kind == i2csim::CallKind::GetBitMode) {
            const bool reading = (address & 1) != 0;
            slots[i] = scl && clocks > 0 && clocks % 9 == 0 && (clocks == 9 || !reading);
        }
    }
    return slots;
}

// The bus at rest: SCL low, SDA high, no transaction open on the bus or in any model.
std::string rest_problem() {
    const i2csim::Wires wires = i2csim::wires();
    if (wires.scl || !wires.sda) {
        return std::string("bus not at rest: SCL ") + (wires.scl ? "high" : "low") + ", SDA " +
               (wires.sda ? "high" : "low");
    }
    if (!i2csim::open_transaction().empty()) {
        return "transaction left open: " + i2csim::open_transaction();
    }
    return i2csim::check_models();
}

std::string outputs_problem(const Operation& op, const Outputs& out) {
    switch (op.on_failure) {
        case OnFailure::NoOutputs:
            return "";
        case OnFailure::Cleared:
            for (int i = 0; i < op.outputs; ++i) {
                if (out[i] != 0) return "outputs not cleared";
            }
            return "";
        case OnFailure::Untouched:
            for (const int value : out) {
                if (value != kPoison) return "outputs touched";
            }
            return "";
        case OnFailure::ReportsDone:
            return out[0] == 1 ? "" : "done not reported as 1";
    }
    return "";
}

// ---- Running a case in a child process ---------------------------------------------------

constexpr auto kHangDeadline = std::chrono::seconds(30);  // only guards against a hang

// Runs `body` in a child forked from this process and returns the text it produced, or a
// description of how it ended otherwise (a signal, an exit status, no answer in time).
std::string in_child(const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "pipe failed";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        close(pipe_fds[0]);
        const std::string text = body();
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(pipe_fds[1], text.data() + done, text.size() - done);
            if (n <= 0) _exit(3);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(pipe_fds[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kHangDeadline;
    bool hung = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{pipe_fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) == 0) {
            hung = true;
            kill(pid, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (hung) return "hung";
    if (WIFSIGNALED(status)) return "crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    if (WEXITSTATUS(status) != 0) return "exit status " + std::to_string(WEXITSTATUS(status));
    return text;
}

// What a clean run of an operation shows: its transactions, its calls, which of them are
// acknowledge slots, and how many of those the devices acknowledged.
struct CleanRun {
    std::string problem;  // "" when the run was as the rule table says
    Lines transactions;
    std::size_t calls = 0;
    std::size_t samples = 0;
};

// Operations run in a case process: `count` times in a row (the failure may be reported by
// the next operation), with the records cleared before the first.
struct CaseRun {
    std::vector<int> statuses;
    Outputs first_outputs{};
    std::vector<std::size_t> ends;  // the number of calls recorded when each operation ended
};

CaseRun run_operation(const Operation& op, int count) {
    CaseRun run;
    for (int i = 0; i < count; ++i) {
        Outputs out;
        out.fill(kPoison);
        run.statuses.push_back(op.run(out));
        if (i == 0) run.first_outputs = out;
        run.ends.push_back(i2csim::calls().size());
    }
    return run;
}

void prepare(const Operation& op) {
    if (op.eeprom_type != 0) eeprom_set_type(op.eeprom_type);
    i2csim::clear_records();
}

std::string serialize(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

CleanRun clean_run(const Operation& op) {
    CleanRun clean;
    const std::string text = in_child([&op] {
        prepare(op);
        const CaseRun run = run_operation(op, 1);
        const auto& calls = i2csim::calls();
        const std::vector<bool> slots = acknowledge_slots(calls);
        std::size_t samples = 0;
        std::size_t acknowledged = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].kind != i2csim::CallKind::GetBitMode) continue;
            ++samples;
            if (slots[i] && (calls[i].bytes.at(0) & PIN_SDA_IN) == 0) ++acknowledged;
        }
        std::string problem;
        if (run.statuses[0] != op.clean_status) {
            problem = "clean run gave status " + std::to_string(run.statuses[0]);
        } else if (acknowledged != op.slots.size()) {
            problem = "clean run acknowledged " + std::to_string(acknowledged) +
                      " bytes, the rule table lists " + std::to_string(op.slots.size());
        } else {
            problem = rest_problem();
        }
        return problem + "\n" + std::to_string(calls.size()) + "\n" + std::to_string(samples) +
               "\n" + serialize(i2csim::transactions());
    });
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
        lines.push_back(text.substr(from, at - from));
    }
    if (lines.size() < 3) {
        clean.problem = "clean run: " + text;
        return clean;
    }
    clean.problem = lines[0];
    clean.calls = std::stoul(lines[1]);
    clean.samples = std::stoul(lines[2]);
    clean.transactions.assign(lines.begin() + 3, lines.end());
    return clean;
}

// ---- The three kinds of fault ------------------------------------------------------------

// The transactions a not-acknowledge of acknowledged byte k gives: the clean ones cut there;
// for a poll, the write, then EEPROM_POLL_LIMIT polls of the address and the stop.
Lines expected_after_nack(const Operation& op, const Lines& clean, std::size_t k) {
    if (op.slots[k] == Slot::Send) return cut_after_acknowledged(clean, static_cast<int>(k));
    Lines expected(clean.begin(), clean.end() - 1);
    const std::string address = clean.back().substr(2, 2);  // "S A0- Sr A0+ P"
    std::string polls = "S";
    for (int i = 0; i < EEPROM_POLL_LIMIT; ++i) polls += (i == 0 ? " " : " Sr ") + address + "-";
    expected.push_back(polls + " P");
    return expected;
}

std::string nack_case(const Operation& op, const CleanRun& clean, std::size_t k) {
    return in_child([&] {
        prepare(op);
        if (const std::string error = i2csim::set_faults("nack-after=" + std::to_string(k));
            !error.empty()) {
            return error;
        }
        const CaseRun run = run_operation(op, 1);
        if (run.statuses[0] != 1) return "status " + std::to_string(run.statuses[0]);
        if (std::string problem = outputs_problem(op, run.first_outputs); !problem.empty()) {
            return problem;
        }
        const Lines expected = expected_after_nack(op, clean.transactions, k);
        if (i2csim::transactions() != expected) {
            return "transactions " + serialize(i2csim::transactions()) + " expected " +
                   serialize(expected);
        }
        return rest_problem();
    });
}

// Where the failure of a run must be reported: the first acknowledge slot at or after call
// `from`, as (operation index, slot rank in that operation); nullopt when there is none.
struct Report {
    std::size_t operation;
    std::size_t rank;
    bool by_itself = false;  // the operation in which the call failed reports it
};
std::optional<Report> first_slot_from(const CaseRun& run, std::size_t from) {
    const auto& calls = i2csim::calls();
    const std::vector<bool> slots = acknowledge_slots(calls);
    std::size_t begin = 0;
    for (std::size_t op = 0; op < run.ends.size(); ++op) {
        std::size_t rank = 0;
        for (std::size_t i = begin; i < run.ends[op]; ++i) {
            if (!slots[i]) continue;
            if (i >= from) return Report{op, rank};
            ++rank;
        }
        begin = run.ends[op];
    }
    return std::nullopt;
}

// Where the failure of call `from` must be reported: by the operation it falls in, for an
// operation that reports a lost adapter itself; otherwise at the next acknowledge slot.
std::optional<Report> report_of(const Operation& op, const CaseRun& run, std::size_t from) {
    if (!op.reports_lost_adapter) return first_slot_from(run, from);
    for (std::size_t i = 0; i < run.ends.size(); ++i) {
        if (from < run.ends[i]) return Report{i, 0, true};
    }
    return std::nullopt;
}

// The statuses a run must show when its failure is reported at `report`: success before
// that operation (a read phase has no failure path), then status 1 there; with `sticky`
// (the adapter is gone) status 1 in every later operation too. A not-acknowledge read in a
// poll slot only repeats the poll, so with a live adapter that operation still succeeds,
// unless it reports a lost adapter itself.
std::string statuses_problem(const Operation& op, const CaseRun& run,
                             const std::optional<Report>& report, bool sticky) {
    if (!report) return "";
    for (std::size_t i = 0; i < run.statuses.size(); ++i) {
        int expected = 0;
        if (i == report->operation) {
            const bool poll = !report->by_itself && (report->rank >= op.slots.size() ||
                                                     op.slots[report->rank] == Slot::Poll);
            expected = poll && !sticky ? 0 : 1;
        } else if (i > report->operation) {
            expected = sticky ? 1 : 0;
        }
        if (i > report->operation && !sticky) continue;  // later operations are not examined
        if (run.statuses[i] != expected) {
            return "operation " + std::to_string(i + 1) + " gave status " +
                   std::to_string(run.statuses[i]) + ", expected " + std::to_string(expected);
        }
    }
    if (run.statuses[0] == 1) return outputs_problem(op, run.first_outputs);
    return "";
}

std::string sample_case(const Operation& op, std::size_t s) {
    return in_child([&] {
        prepare(op);
        if (const std::string error = i2csim::set_faults("fail-sample=" + std::to_string(s));
            !error.empty()) {
            return error;
        }
        const CaseRun run = run_operation(op, 2);
        const auto& calls = i2csim::calls();
        std::size_t failed = calls.size();
        for (std::size_t i = 0; i < calls.size() && failed == calls.size(); ++i) {
            if (calls[i].kind == i2csim::CallKind::GetBitMode && calls[i].status != 0) failed = i;
        }
        if (failed == calls.size()) return std::string("no sample failed");
        if (std::string problem = statuses_problem(op, run, report_of(op, run, failed), false);
            !problem.empty()) {
            return problem;
        }
        return rest_problem();
    });
}

std::string unplug_case(const Operation& op, std::size_t u) {
    return in_child([&] {
        prepare(op);
        // unplug-after counts from 1: one harmless sample of the bus at rest goes first.
        if (const std::string error = i2csim::set_faults("unplug-after=" + std::to_string(u + 1));
            !error.empty()) {
            return error;
        }
        i2c_read_sda();
        i2csim::clear_records();
        const CaseRun run = run_operation(op, 3);
        const auto& calls = i2csim::calls();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if ((calls[i].status != 0) != (i >= u)) {
                return "call " + std::to_string(i + 1) + " did not follow the unplug";
            }
        }
        return statuses_problem(op, run, report_of(op, run, u), true);
    });
}

// ---- The matrix --------------------------------------------------------------------------

// One line of results: '.' for a passing position, 'X' for a failing one.
struct Row {
    std::string cells;
    std::vector<std::string> failures;
    void add(const std::string& kind, std::size_t position, const std::string& problem) {
        cells += problem.empty() ? '.' : 'X';
        if (!problem.empty()) {
            failures.push_back(kind + " at " + std::to_string(position) + ": " + problem);
        }
    }
};

TEST(FaultMatrix, EveryOperationAtEveryFaultPosition) {
    ASSERT_EQ(open_bench(kDevices), 0);
    std::string table =
        "Fault matrix: one cell per position ('.' as the rules say, 'X' not)\n"
        "  nack k: the (k+1)th acknowledged byte refused (k from 0)\n"
        "  sample k: the kth pin sample fails (k from 1)\n"
        "  unplug k: every library call after the first k fails (k from 0)\n";
    std::size_t cases = 0;
    std::size_t failing = 0;
    for (const Operation& op : operations()) {
        const CleanRun clean = clean_run(op);
        EXPECT_EQ(clean.problem, "") << op.name;
        Row nack;
        Row sample;
        Row unplug;
        for (std::size_t k = 0; k < op.slots.size(); ++k) {
            nack.add("nack", k, nack_case(op, clean, k));
        }
        for (std::size_t s = 1; s <= clean.samples; ++s) {
            sample.add("sample", s, sample_case(op, s));
        }
        for (std::size_t u = 0; u < clean.calls; ++u) unplug.add("unplug", u, unplug_case(op, u));
        char counts[160];
        std::snprintf(counts, sizeof counts, "%-28s nack %zu, sample %zu, unplug %zu\n", op.name,
                      nack.cells.size(), sample.cells.size(), unplug.cells.size());
        table += counts;
        table += "  nack   " + nack.cells + "\n  sample " + sample.cells + "\n  unplug " +
                 unplug.cells + "\n";
        for (const Row* row : {&nack, &sample, &unplug}) {
            cases += row->cells.size();
            for (const std::string& failure : row->failures) {
                ADD_FAILURE() << op.name << ": " << failure;
                ++failing;
            }
        }
    }
    table += std::to_string(cases) + " cases, " + std::to_string(failing) + " failing\n";
    std::printf("%s", table.c_str());
    EXPECT_GT(cases, 0u);
}

}  // namespace
