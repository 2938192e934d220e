// Console key facilities on Windows.
//
// On a console, keys come from the C runtime's _kbhit and _getch: they see key presses only
// (no echo, no line editing), and a key that gives two codes (a cursor or function key)
// returns them one call at a time, the second pending in between. Standard input that is not
// a console (a pipe, a file, NUL) gives one byte per key, and its end counts as a key press,
// so the program never waits for a key it cannot get.
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "console.h"

namespace {

enum class InputKind {
    Console,  // keys from the console
    Pipe,     // bytes that may come later
    Ready,    // a file, NUL, or no input at all: a read never waits
};

HANDLE input = nullptr;
InputKind input_kind = InputKind::Ready;

// Neither a console nor a pipe can be waited on without taking the key, so the wait polls.
constexpr DWORD kPollIntervalMs = 20;

bool pipe_has_input_or_ended() {
    DWORD available = 0;
    // Fails once the writing end is closed and everything is read, and for a pipe that
    // cannot be peeked (Wine's view of a host pipe): both count as a pending key press, as an
    // error does on Linux, so that no wait lasts for ever.
    if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return true;
    return available > 0;
}

}  // namespace

void console_open() {
    // "\n" goes out as CR LF, as a Windows console program's lines end.
    _setmode(_fileno(stdout), _O_TEXT);
    input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        input_kind = InputKind::Ready;
    } else if (GetConsoleMode(input, &mode)) {
        input_kind = InputKind::Console;
    } else if (GetFileType(input) == FILE_TYPE_PIPE) {
        input_kind = InputKind::Pipe;
    } else {
        input_kind = InputKind::Ready;
    }
}

bool console_key_pending() {
    switch (input_kind) {
        case InputKind::Console:
            return _kbhit() != 0;
        case InputKind::Pipe:
            return pipe_has_input_or_ended();
        case InputKind::Ready:
            break;
    }
    return true;
}

void console_wait_key_pending() {
    while (!console_key_pending()) Sleep(kPollIntervalMs);
}

void console_read_key() {
    if (input_kind == InputKind::Console) {
        _getch();
        return;
    }
    char key = 0;
    DWORD count = 0;
    ReadFile(input, &key, 1, &count, nullptr);  // at the end of input: reads nothing
}
