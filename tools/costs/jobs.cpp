#include "jobs.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "clock_test.h"
#include "eeprom.h"

extern char** environ;

int eeprom_pattern(int address) {
    return (address * 7 + (address >> 8)) & 0xFF;
}

namespace {

// Runs op, then `each`; true when op returned 0.
template <typename Op>
bool step(AfterEach each, Op op) {
    const bool ok = op() == 0;
    if (each != nullptr) each();
    return ok;
}

// The clock test's view for a measurement: shows nothing, reads the time once, and runs the
// caller's `each` after every driver operation.
AfterEach clock_test_each = nullptr;

void after_operation() {
    if (clock_test_each != nullptr) clock_test_each();
}
void after_status(int) {
    after_operation();
}
int after_time_read(int, int, int, int) {
    after_operation();
    return 0;
}
void before_ram() {}
void after_ram(int, int) {
    after_operation();
}
void after_failure(ClockTestStep) {
    after_operation();
}

constexpr ClockTestView kMeasured = {after_status, after_status, after_time_read, before_ram,
                                     before_ram,   after_ram,    after_ram,       after_failure};

}  // namespace

int clock_test_after_open(AfterEach each) {
    clock_test_each = each;
    return clock_test_run(kMeasured);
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
