// Clock test: starts the clock/calendar chip at selector 0, loads a fixed time, shows the
// running time until a key is pressed, then writes a pattern into the chip's free RAM and
// reads it back, printing both as tables (the sequence is clock_test.h's).
#include "clock_test.h"
#include "console.h"
#include "i2c_bus.h"

namespace {

// Prints the prompt and returns once a key press is pending; the key is not taken.
int wait_for_key_and_end() {
    console_print("Hit any key ");
    console_wait_key_pending();
    return 0;
}

void print_cell(int address, int value) {
    console_print("%.2x ", value);
    if (address % 16 == 15) console_print("\n");
}

void show_started(int status) {
    console_print("Initialisation : %d\n", status);
}

void show_time_set(int status) {
    console_print("Ecriture : %d\n", status);
}

// One line per read of the clock, until a key is pressed; the key is taken.
int show_time(int weekday, int hours, int minutes, int seconds) {
    console_print("%1d %.2d:%.2d:%.2d\n", weekday, hours, minutes, seconds);
    if (!console_key_pending()) return 1;
    console_read_key();
    return 0;
}

void show_writing() {
    console_print("Ecriture\n");
}

void show_reading() {
    console_print("\nLecture\n");
}

void show_failure(ClockTestStep step) {
    switch (step) {
        case ClockTestStep::ReadTime:
            console_print("Erreur lors de la lecture\n");
            break;
        case ClockTestStep::WriteRam:
            console_print("\nErreur a l'ecriture\n");
            break;
        case ClockTestStep::ReadRam:
            console_print("\nErreur a la  lecture\n");
            break;
    }
}

constexpr ClockTestView kConsole = {show_started, show_time_set, show_time,  show_writing,
                                    show_reading, print_cell,    print_cell, show_failure};

}  // namespace

int main() {
    console_open();
    if (i2c_open() != 0) {
        console_print("Erreur a l'initialisation I2C\n");
        return wait_for_key_and_end();
    }
    clock_test_run(kConsole);
    return wait_for_key_and_end();
}
