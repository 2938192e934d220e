#include "ds1621_limits.h"

#include "registers.h"

namespace {

constexpr int kAccessTh = 0xA1;
constexpr int kAccessTl = 0xA2;
constexpr int kAccessConfig = 0xAC;
constexpr int kNvBusy = 0x10;  // NVB: a copy to non-volatile memory in progress

constexpr int kColdest = -55 * 256;
constexpr int kHottest = 125 * 256;

RegChip chip_at(int address) {
    return {address, 1, 0};
}

int read_limit(const RegChip& chip, int command, int* value) {
    unsigned char bytes[2] = {};
    const int status = reg_read(&chip, command, bytes, 2, nullptr);
    if (status != REG_OK) return status;
    const int raw = reg_word(bytes, 1);
    *value = raw >= 0x8000 ? raw - 0x10000 : raw;
    return REG_OK;
}

// Writes a limit, then reads the configuration until NVB is clear.
int write_limit(const RegChip& chip, int command, int value) {
    unsigned char bytes[2] = {};
    reg_word_bytes(value & 0xFFFF, 1, bytes);
    int status = reg_write(&chip, command, bytes, 2, nullptr);
    for (int poll = 0; status == REG_OK && poll < DS1621_NV_POLLS; ++poll) {
        unsigned char configuration = 0;
        status = reg_read(&chip, kAccessConfig, &configuration, 1, nullptr);
        if (status == REG_OK && (configuration & kNvBusy) == 0) return REG_OK;
    }
    return status != REG_OK ? status : REG_STILL_BUSY;
}

bool valid_limit(int value) {
    return value >= kColdest && value <= kHottest && value % 128 == 0;
}

}  // namespace

int ds1621_read_limits(int address, int* th, int* tl) {
    const RegChip chip = chip_at(address);
    int high = 0;
    int low = 0;
    int status = read_limit(chip, kAccessTh, &high);
    if (status == REG_OK) status = read_limit(chip, kAccessTl, &low);
    if (status != REG_OK) return status;
    *th = high;
    *tl = low;
    return REG_OK;
}

int ds1621_write_limits(int address, int th, int tl) {
    if (!valid_limit(th) || !valid_limit(tl)) return REG_BAD_ARGUMENT;
    const RegChip chip = chip_at(address);
    const int status = write_limit(chip, kAccessTh, th);
    return status != REG_OK ? status : write_limit(chip, kAccessTl, tl);
}
