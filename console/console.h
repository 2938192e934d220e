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

// ---- For the command-line tool ------------------------------------------------------------

// The standard streams, for console_is_terminal.
constexpr int CONSOLE_INPUT = 0;
constexpr int CONSOLE_OUTPUT = 1;
constexpr int CONSOLE_ERROR = 2;

// True when the standard stream is a terminal (on Windows, a console). A file, a pipe or the
// null device is not.
bool console_is_terminal(int stream);

// From now on Ctrl-C does not end the program: it raises a flag, which console_interrupted
// reports and which ends the waits below at once, so that the program finishes the step in
// progress, leaves the bus at rest and ends by itself (the terminal's own settings come back
// on the way out, as always). A program started with Ctrl-C ignored keeps ignoring it.
// console_open, called before or after, leaves Ctrl-C to this.
void console_catch_interrupt();
// True once Ctrl-C has been pressed since console_catch_interrupt.
bool console_interrupted();

// Answers of console_ask.
constexpr int CONSOLE_NO = 0;
constexpr int CONSOLE_YES = 1;
constexpr int CONSOLE_ASK_INTERRUPTED = 2;

// Writes the question to standard error and reads one line from standard input:
// CONSOLE_YES for "y" or "yes" in any case, CONSOLE_NO for any other line or the end of
// input, CONSOLE_ASK_INTERRUPTED when Ctrl-C came first (a line end then follows the
// question, so that the next message starts a line of its own).
int console_ask(const char* question);

// Results of console_wait.
constexpr int CONSOLE_WAIT_TIMEOUT = 0;
constexpr int CONSOLE_WAIT_KEY = 1;
constexpr int CONSOLE_WAIT_INTERRUPTED = 2;

// Waits timeout_ms milliseconds, ended early by Ctrl-C (after console_catch_interrupt) or,
// when keys is true, by a pending key press as console_key_pending sees it (the key is not
// taken).
int console_wait(int timeout_ms, bool keys);
