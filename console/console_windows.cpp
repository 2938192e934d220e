// Console key facilities on Windows.
//
// On a console, keys come from the C runtime's _kbhit and _getch: they see key presses only
// (no echo, no line editing), and a key that gives two codes (a cursor or function key)
// returns them one call at a time, the second pending in between. Standard input that is not
// a console (a pipe, a file, NUL) gives one byte per key, and its end counts as a key press,
// so the program never waits for a key it cannot get.
//
// After console_catch_interrupt, Ctrl-C and Ctrl-Break run a handler (on a thread of its own,
// as Windows runs them) that only sets a flag; so does SIGINT raised inside the process (the C
// runtime's signal, which the console's handler does not see).
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "console.h"
#include "console_platform.h"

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

volatile LONG interrupt_seen = 0;  // Ctrl-C came since console_catch_interrupt

BOOL WINAPI on_control(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // close, log off
    InterlockedExchange(&interrupt_seen, 1);
    return TRUE;
}

// The C runtime puts SIGINT back to its default before calling the handler: set again.
void on_interrupt_signal(int signal_number) {
    InterlockedExchange(&interrupt_seen, 1);
    std::signal(signal_number, on_interrupt_signal);
}

HANDLE standard_handle(int stream) {
    switch (stream) {
        case CONSOLE_INPUT:
            return GetStdHandle(STD_INPUT_HANDLE);
        case CONSOLE_OUTPUT:
            return GetStdHandle(STD_OUTPUT_HANDLE);
        default:
            return GetStdHandle(STD_ERROR_HANDLE);
    }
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

// _isatty also holds for NUL, a character device: only a console has a console mode.
bool console_is_terminal(int stream) {
    DWORD mode = 0;
    const HANDLE handle = standard_handle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void console_catch_interrupt() {
    SetConsoleCtrlHandler(on_control, TRUE);
    std::signal(SIGINT, on_interrupt_signal);
}

bool console_interrupted() {
    return InterlockedCompareExchange(&interrupt_seen, 0, 0) != 0;
}

int console_wait(int timeout_ms, bool keys) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        if (console_interrupted()) return CONSOLE_WAIT_INTERRUPTED;
        if (keys && console_key_pending()) return CONSOLE_WAIT_KEY;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return CONSOLE_WAIT_TIMEOUT;
        Sleep(left < kPollIntervalMs ? static_cast<DWORD>(left) : kPollIntervalMs);
    }
}

// A console read that Ctrl-C ends fails with ERROR_OPERATION_ABORTED, maybe before the
// handler's thread has set the flag: the failure itself counts as the interrupt.
int console_read_answer_byte(char* byte) {
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD count = 0;
    const BOOL read = ReadFile(handle, byte, 1, &count, nullptr);
    if (console_interrupted() || (!read && GetLastError() == ERROR_OPERATION_ABORTED)) {
        InterlockedExchange(&interrupt_seen, 1);
        return CONSOLE_READ_INTERRUPTED;
    }
    return read && count == 1 ? CONSOLE_READ_BYTE : CONSOLE_READ_END;
}
