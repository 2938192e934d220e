#include "registers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "i2c_bus.h"
#include "i2c_program.h"

namespace {

enum class TxKind : std::uint8_t {
    Read,          // S Aw REG Sr Ar DATA [PEC] P
    ReadSeparate,  // S Aw REG [PEC] P S Ar DATA [PEC] P
    Receive,       // S Ar DATA [PEC] P
    Write,         // S Aw REG DATA [PEC] P
    BlockRead,     // S Aw REG Sr Ar COUNT DATA [PEC] P
};

// The most bytes one transaction sends after its address byte: two register bytes, a count,
// the data and a checksum.
constexpr std::size_t kHeadMax = 1 + 2 + 1 + REG_LENGTH_MAX + 1;
// The most bytes one transaction reads: a count, the data, a checksum.
constexpr std::size_t kInMax = 1 + REG_LENGTH_MAX + 1;

// One transaction: what to send, where the bytes read go, and where its steps sit in the
// program it runs in.
struct Tx {
    TxKind kind = TxKind::Read;
    std::array<std::uint8_t, kHeadMax> head{};  // the write address byte and what follows it
    std::size_t head_length = 0;
    std::uint8_t read_address = 0;
    std::array<std::uint8_t, kInMax> in{};  // the bytes read
    std::size_t in_length = 0;
    std::size_t data_length = 0;  // the data's bytes (read or written), count aside
    std::size_t first_step = 0;
    std::size_t steps = 0;
};

// Steps per transaction kind.
constexpr std::size_t steps_of(TxKind kind) {
    switch (kind) {
        case TxKind::Read:
        case TxKind::BlockRead:
            return 6;
        case TxKind::ReadSeparate:
            return 7;
        case TxKind::Receive:
            return 4;
        case TxKind::Write:
            return 3;
    }
    return 0;
}

bool valid_chip(const RegChip* chip) {
    return chip != nullptr && chip->address >= 0 && chip->address <= 0x7F &&
           (chip->reg_bytes == 1 || chip->reg_bytes == 2) && (chip->pec == 0 || chip->pec == 1);
}

int register_space(const RegChip& chip) {
    return chip.reg_bytes == 2 ? 0x10000 : 0x100;
}

bool valid_register(const RegChip& chip, int reg) {
    return reg >= 0 && reg < register_space(chip);
}

// The write address byte and the register's bytes, high first.
void put_head(Tx& tx, const RegChip& chip, int reg) {
    tx.head[0] = static_cast<std::uint8_t>(chip.address << 1);
    tx.head_length = 1;
    if (chip.reg_bytes == 2) tx.head[tx.head_length++] = static_cast<std::uint8_t>(reg >> 8);
    tx.head[tx.head_length++] = static_cast<std::uint8_t>(reg);
    tx.read_address = static_cast<std::uint8_t>(chip.address << 1 | 1);
}

void put_checksum(Tx& tx) {
    tx.head[tx.head_length] =
        static_cast<std::uint8_t>(reg_crc8(0, tx.head.data(), static_cast<int>(tx.head_length)));
    ++tx.head_length;
}

Tx read_tx(const RegChip& chip, TxKind kind, int reg, std::size_t length) {
    Tx tx;
    tx.kind = kind;
    put_head(tx, chip, reg);
    if (kind == TxKind::ReadSeparate && chip.pec != 0) put_checksum(tx);
    tx.data_length = length;
    tx.in_length = (kind == TxKind::BlockRead ? 1 : 0) + length + (chip.pec != 0 ? 1 : 0);
    tx.steps = steps_of(kind);
    return tx;
}

Tx write_tx(const RegChip& chip, int reg, const unsigned char* data, std::size_t length,
            int count_first) {
    Tx tx;
    tx.kind = TxKind::Write;
    put_head(tx, chip, reg);
    if (count_first != 0) tx.head[tx.head_length++] = static_cast<std::uint8_t>(length);
    std::copy_n(data, length, tx.head.begin() + static_cast<std::ptrdiff_t>(tx.head_length));
    tx.head_length += length;
    if (chip.pec != 0) put_checksum(tx);
    tx.data_length = length;
    tx.steps = steps_of(TxKind::Write);
    return tx;
}

// The steps of a run of transactions, in order.
struct Program {
    std::array<PinStep, PIN_PROGRAM_MAX_STEPS> steps{};
    std::size_t size = 0;

    void add(const PinStep& step) { steps[size++] = step; }
    std::span<const PinStep> span() const { return std::span(steps).first(size); }
};

void add_steps(Program& program, Tx& tx) {
    tx.first_step = program.size;
    const std::span head = std::span(tx.head).first(tx.head_length);
    const std::span read_address = std::span(&tx.read_address, 1);
    const std::span in = std::span(tx.in).first(tx.in_length);
    program.add(pin_start());
    switch (tx.kind) {
        case TxKind::Read:
        case TxKind::BlockRead:
            program.add(pin_write(head));
            program.add(pin_start());
            program.add(pin_write(read_address));
            program.add(pin_read(in));
            break;
        case TxKind::ReadSeparate:
            program.add(pin_write(head));
            program.add(pin_stop());
            program.add(pin_start());
            program.add(pin_write(read_address));
            program.add(pin_read(in));
            break;
        case TxKind::Receive:
            program.add(pin_write(read_address));
            program.add(pin_read(in));
            break;
        case TxKind::Write:
            program.add(pin_write(head));
            break;
    }
    program.add(pin_stop());
}

// The checksum a read transaction's chip should have sent: over every byte of the
// transaction before it (a separate read's own transaction only).
int expected_checksum(const Tx& tx, std::size_t read_before_checksum) {
    int crc = 0;
    if (tx.kind == TxKind::Read || tx.kind == TxKind::BlockRead) {
        crc = reg_crc8(crc, tx.head.data(), static_cast<int>(tx.head_length));
    }
    crc = reg_crc8(crc, &tx.read_address, 1);
    return reg_crc8(crc, tx.in.data(), static_cast<int>(read_before_checksum));
}

// The status of a transaction that ran, from the program's result.
int judge(const Tx& tx, const RegChip& chip, const PinResult& result, RegReport& report) {
    for (std::size_t s = tx.first_step; s < tx.first_step + tx.steps; ++s) {
        // The program's steps are the transaction's, in the order add_steps gave them.
        const std::uint32_t acked = result.acked[s];
        const std::size_t offset = s - tx.first_step;
        const bool head_step = offset == 1 && tx.kind != TxKind::Receive;
        const bool read_address_step =
            (tx.kind == TxKind::Receive && offset == 1) ||
            ((tx.kind == TxKind::Read || tx.kind == TxKind::BlockRead) && offset == 3) ||
            (tx.kind == TxKind::ReadSeparate && offset == 4);
        if (head_step && acked < tx.head_length) {
            if (acked == 0) return REG_NOT_ANSWERING;
            if (acked <= static_cast<std::uint32_t>(chip.reg_bytes)) {
                report.byte = static_cast<int>(acked);
                return REG_REGISTER_REFUSED;
            }
            report.byte = static_cast<int>(acked) - chip.reg_bytes;
            return REG_DATA_REFUSED;
        }
        if (read_address_step && acked == 0) return REG_NOT_ANSWERING;
    }
    if (tx.kind == TxKind::Write) return REG_OK;
    std::size_t data_end = tx.data_length;
    if (tx.kind == TxKind::BlockRead) {
        const int count = tx.in[0];
        if (count == 0 || count > REG_BLOCK_MAX) {
            report.received = count;
            return REG_BAD_COUNT;
        }
        data_end = 1 + static_cast<std::size_t>(count);
    }
    if (chip.pec != 0) {
        const int expected = expected_checksum(tx, data_end);
        if (tx.in[data_end] != expected) {
            report.received = tx.in[data_end];
            report.expected = expected;
            return REG_BAD_CHECKSUM;
        }
    }
    return REG_OK;
}

// Runs transactions that fit in one program, each one's status in `status` and what failed in
// `reports`. On the fast path the whole program runs and every transaction is judged from it;
// on the per-call path the program stops at a refused byte, so the transactions after it run
// again in a program of their own. Returns REG_ADAPTER_LOST when the adapter was lost (the
// transactions not judged then have it), else REG_OK.
int run(const RegChip& chip, std::span<Tx> txs, int* status, RegReport* reports) {
    std::size_t done = 0;
    while (done < txs.size()) {
        Program program;
        for (std::size_t i = done; i < txs.size(); ++i) add_steps(program, txs[i]);
        PinResult result;
        const bool fast = i2c_program_fast() != 0;
        i2c_program_run(program.span(), result);
        if (i2c_adapter_lost() != 0) {
            std::fill(status + done, status + txs.size(), REG_ADAPTER_LOST);
            return REG_ADAPTER_LOST;
        }
        const bool whole = result.nack_step < 0 || (fast && i2c_program_path() == I2C_PATH_FAST);
        std::size_t judged = txs.size();
        if (!whole) {  // up to the transaction whose byte was refused
            judged = done;
            while (judged < txs.size() && txs[judged].first_step + txs[judged].steps <=
                                              static_cast<std::size_t>(result.nack_step)) {
                ++judged;
            }
            judged = std::min(judged + 1, txs.size());
        }
        for (std::size_t i = done; i < judged; ++i) {
            reports[i] = RegReport{};
            status[i] = judge(txs[i], chip, result, reports[i]);
        }
        done = judged;
    }
    return REG_OK;
}

// One transaction alone: its status, its report copied out.
int run_one(const RegChip& chip, Tx& tx, RegReport* report) {
    int status = REG_OK;
    RegReport found{};
    const int ran = run(chip, std::span(&tx, 1), &status, &found);
    if (report != nullptr) *report = found;
    return ran != REG_OK ? ran : status;
}

}  // namespace

int reg_crc8(int crc, const unsigned char* bytes, int length) {
    auto value = static_cast<std::uint8_t>(crc);
    for (int i = 0; i < length; ++i) {
        value ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            value = static_cast<std::uint8_t>((value & 0x80) != 0 ? value << 1 ^ 0x07 : value << 1);
        }
    }
    return value;
}

int reg_word(const unsigned char* bytes, int msb_first) {
    return msb_first != 0 ? bytes[0] << 8 | bytes[1] : bytes[1] << 8 | bytes[0];
}

void reg_word_bytes(int value, int msb_first, unsigned char* bytes) {
    const auto low = static_cast<unsigned char>(value);
    const auto high = static_cast<unsigned char>(value >> 8);
    bytes[0] = msb_first != 0 ? high : low;
    bytes[1] = msb_first != 0 ? low : high;
}

int reg_read(const RegChip* chip, int reg, unsigned char* data, int length, RegReport* report) {
    if (!valid_chip(chip) || !valid_register(*chip, reg) || data == nullptr || length < 1 ||
        length > REG_LENGTH_MAX) {
        return REG_BAD_ARGUMENT;
    }
    Tx tx = read_tx(*chip, TxKind::Read, reg, static_cast<std::size_t>(length));
    const int status = run_one(*chip, tx, report);
    if (status == REG_OK) std::copy_n(tx.in.begin(), length, data);
    return status;
}

int reg_read_separate(const RegChip* chip, int reg, unsigned char* data, int length,
                      RegReport* report) {
    if (!valid_chip(chip) || !valid_register(*chip, reg) || data == nullptr || length < 1 ||
        length > REG_LENGTH_MAX) {
        return REG_BAD_ARGUMENT;
    }
    Tx tx = read_tx(*chip, TxKind::ReadSeparate, reg, static_cast<std::size_t>(length));
    const int status = run_one(*chip, tx, report);
    if (status == REG_OK) std::copy_n(tx.in.begin(), length, data);
    return status;
}

int reg_receive(const RegChip* chip, unsigned char* data, int length, RegReport* report) {
    if (!valid_chip(chip) || data == nullptr || length < 1 || length > REG_LENGTH_MAX) {
        return REG_BAD_ARGUMENT;
    }
    Tx tx = read_tx(*chip, TxKind::Receive, 0, static_cast<std::size_t>(length));
    const int status = run_one(*chip, tx, report);
    if (status == REG_OK) std::copy_n(tx.in.begin(), length, data);
    return status;
}

int reg_write(const RegChip* chip, int reg, const unsigned char* data, int length,
              RegReport* report) {
    if (!valid_chip(chip) || !valid_register(*chip, reg) || length < 0 || length > REG_LENGTH_MAX ||
        (data == nullptr && length > 0)) {
        return REG_BAD_ARGUMENT;
    }
    Tx tx = write_tx(*chip, reg, data, static_cast<std::size_t>(length), 0);
    return run_one(*chip, tx, report);
}

int reg_block_read(const RegChip* chip, int reg, unsigned char* data, int* count,
                   RegReport* report) {
    if (!valid_chip(chip) || !valid_register(*chip, reg) || data == nullptr || count == nullptr) {
        return REG_BAD_ARGUMENT;
    }
    Tx tx = read_tx(*chip, TxKind::BlockRead, reg, REG_BLOCK_MAX);
    const int status = run_one(*chip, tx, report);
    if (status == REG_OK) {
        *count = tx.in[0];
        std::copy_n(tx.in.begin() + 1, *count, data);
    }
    return status;
}

int reg_block_write(const RegChip* chip, int reg, const unsigned char* data, int count,
                    RegReport* report) {
    if (!valid_chip(chip) || !valid_register(*chip, reg) || data == nullptr || count < 1 ||
        count > REG_BLOCK_MAX) {
        return REG_BAD_ARGUMENT;
    }
    Tx tx = write_tx(*chip, reg, data, static_cast<std::size_t>(count), 1);
    return run_one(*chip, tx, report);
}

int reg_dump(const RegChip* chip, int kind, int first, int count, unsigned char* data,
             int* status) {
    if (!valid_chip(chip) || kind < REG_DUMP_BYTES || kind > REG_DUMP_CONSECUTIVE_ON || count < 1 ||
        !valid_register(*chip, first) || count > register_space(*chip) - first || data == nullptr ||
        status == nullptr) {
        return REG_BAD_ARGUMENT;
    }
    const bool consecutive = kind == REG_DUMP_CONSECUTIVE || kind == REG_DUMP_CONSECUTIVE_ON;
    if (kind == REG_DUMP_CONSECUTIVE) {
        Tx pointer = write_tx(*chip, first, nullptr, 0, 0);
        const int set = run_one(*chip, pointer, nullptr);
        if (set != REG_OK) {
            std::fill(status, status + count, set);
            return set;
        }
    }
    const TxKind tx_kind = consecutive ? TxKind::Receive : TxKind::Read;
    const std::size_t width = kind == REG_DUMP_WORDS ? 2 : 1;
    const int per_tx = kind == REG_DUMP_BLOCKS ? REG_BLOCK_MAX : 1;
    constexpr std::size_t kMostTxs = PIN_PROGRAM_MAX_STEPS / steps_of(TxKind::Receive);
    const std::size_t per_program = PIN_PROGRAM_MAX_STEPS / steps_of(tx_kind);
    std::array<Tx, kMostTxs> txs;
    std::array<int, kMostTxs> tx_status{};
    std::array<RegReport, kMostTxs> reports{};
    for (int reg = first; reg < first + count;) {
        std::size_t n = 0;
        std::array<int, kMostTxs> tx_first{};
        std::array<int, kMostTxs> tx_registers{};
        for (; n < per_program && reg < first + count; ++n) {
            const int registers = std::min(per_tx, first + count - reg);
            tx_first[n] = reg;
            tx_registers[n] = registers;
            txs[n] = read_tx(*chip, tx_kind, reg,
                             kind == REG_DUMP_BLOCKS ? static_cast<std::size_t>(registers) : width);
            reg += registers;
        }
        const int ran = run(*chip, std::span(txs).first(n), tx_status.data(), reports.data());
        for (std::size_t i = 0; i < n; ++i) {
            for (int r = 0; r < tx_registers[i]; ++r) {
                const int at = tx_first[i] - first + r;
                status[at] = tx_status[i];
                if (tx_status[i] != REG_OK) continue;
                for (std::size_t b = 0; b < width; ++b) {
                    data[static_cast<std::size_t>(at) * width + b] =
                        txs[i].in[static_cast<std::size_t>(r) * width + b];
                }
            }
        }
        if (ran != REG_OK) {
            std::fill(status + (reg - first), status + count, REG_ADAPTER_LOST);
            return ran;
        }
    }
    return REG_OK;
}
