#include "jobs.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "clock.h"
#include "eeprom.h"

extern char** environ;

namespace {

// As the clock test program does: selector 0, a fixed time, the RAM from 0x10 to 0xFF
// filled with 255 - address.
constexpr int kSelector = 0;
constexpr int kFirstRamAddress = 0x10;
constexpr int kLastRamAddress = 0xFF;

int eeprom_pattern(int address) {
    return (address * 7 + (address >> 8)) & 0xFF;
}

// Runs op, then `each`; true when op returned 0.
template <typename Op>
bool step(AfterEach each, Op op) {
    const bool ok = op() == 0;
    if (each != nullptr) each();
    return ok;
}

}  // namespace

int clock_test_after_open(AfterEach each) {
    int w = 0, h = 0, m = 0, s = 0;
    if (!step(each, [] { return clock_start(kSelector); }) ||
        !step(each, [] { return clock_set_time(kSelector, 3, 13, 59, 30); }) ||
        !step(each, [&] { return clock_read_time(kSelector, &w, &h, &m, &s); })) {
        return -1;
    }
    for (int a = kFirstRamAddress; a <= kLastRamAddress; ++a) {
        if (!step(each, [a] { return clock_write_ram(kSelector, a, 255 - a); })) return -1;
    }
    int wrong = 0;
    for (int a = kFirstRamAddress; a <= kLastRamAddress; ++a) {
        int value = -1;
        if (!step(each, [&] { return clock_read_ram(kSelector, a, &value); })) return -1;
        wrong += value != 255 - a ? 1 : 0;
    }
    return wrong;
}

int eeprom_write_all(int size, AfterEach each) {
    for (int a = 0; a < size; ++a) {
        if (!step(each, [a] { return eeprom_write_byte(a, eeprom_pattern(a)); })) return -1;
    }
    return 0;
}

int eeprom_read_back(int size, AfterEach each) {
    int wrong = 0;
    for (int a = 0; a < size; ++a) {
        int value = -1;
        if (!step(each, [&] { return eeprom_read_byte(a, &value); })) return -1;
        wrong += value != eeprom_pattern(a) ? 1 : 0;
    }
    return wrong;
}

void clear_simulator_settings() {
    std::vector<std::string> names;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.starts_with("I2CSIM_")) names.push_back(entry.substr(0, entry.find('=')));
    }
    for (const std::string& name : names) unsetenv(name.c_str());
}
