// The console facilities the programs share, one implementation per platform.
#pragma once

// Prepares the console once, at start: on a terminal, keys are read one code at a time
// without echo; the terminal's own settings come back on every way out of the program.
void console_open();

// Formatted output to standard output, flushed before returning.
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when a key press is pending; the key is not taken. When standard input is not a
// terminal, a byte to read or the end of input counts as a pending key press.
bool console_key_pending();

// Blocks until console_key_pending() would be true; the key is not taken.
void console_wait_key_pending();

// Takes one key code without echo (a key that sends several codes leaves the rest pending).
void console_read_key();
