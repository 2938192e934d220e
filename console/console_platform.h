// What console.cpp needs from the platform's implementation; private to the console library.
#pragma once

// Results of console_read_answer_byte.
constexpr int CONSOLE_READ_END = 0;  // the end of input, or an error
constexpr int CONSOLE_READ_BYTE = 1;
constexpr int CONSOLE_READ_INTERRUPTED = 2;  // Ctrl-C, before a byte came

// Reads one byte of an answer typed on standard input (line editing on: the bytes come once
// the line is ended), waiting as long as it takes.
int console_read_answer_byte(char* byte);
