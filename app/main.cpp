// Clock test: starts the clock/calendar chip at selector 0, loads a fixed time, shows the
// running time until a key is pressed, then writes a pattern into the chip's free RAM and
// reads it back, printing both as tables.
#include "clock.h"
#include "console.h"
#include "i2c_bus.h"

namespace {

constexpr int kSelector = 0;
constexpr int kFirstRamAddress = 0x10;
constexpr int kLastRamAddress = 0xFF;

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

}  // namespace

int main() {
    console_open();
    if (i2c_open() != 0) {
        console_print("Erreur a l'initialisation I2C\n");
        return wait_for_key_and_end();
    }
    console_print("Initialisation : %d\n", clock_start(kSelector));
    console_print("Ecriture : %d\n", clock_set_time(kSelector, 3, 13, 59, 30));

    for (;;) {
        int weekday = 0, hours = 0, minutes = 0, seconds = 0;
        if (clock_read_time(kSelector, &weekday, &hours, &minutes, &seconds) != 0) {
            console_print("Erreur lors de la lecture\n");
            return wait_for_key_and_end();
        }
        console_print("%1d %.2d:%.2d:%.2d\n", weekday, hours, minutes, seconds);
        if (console_key_pending()) {
            console_read_key();
            break;
        }
    }

    console_print("Ecriture\n");
    for (int a = kFirstRamAddress; a <= kLastRamAddress; ++a) {
        if (clock_write_ram(kSelector, a, 255 - a) != 0) {
            console_print("\nErreur a l'ecriture\n");
            return wait_for_key_and_end();
        }
        print_cell(a, 255 - a);
    }

    console_print("\nLecture\n");
    for (int a = kFirstRamAddress; a <= kLastRamAddress; ++a) {
        int value = 0;
        if (clock_read_ram(kSelector, a, &value) != 0) {
            console_print("\nErreur a la  lecture\n");
            return wait_for_key_and_end();
        }
        print_cell(a, value);
    }
    return wait_for_key_and_end();
}
