// The console facilities that are the same on every platform.
#include "console.h"

#include <cstdarg>
#include <cstdio>

#include "console_platform.h"

void console_print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

int console_ask(const char* question) {
    std::fputs(question, stderr);
    std::fflush(stderr);
    // Only "y" and "yes" matter: a longer line is no, whatever it holds.
    constexpr int kKept = 4;
    char kept[kKept] = {};
    int length = 0;
    for (;;) {
        char byte = 0;
        const int read = console_read_answer_byte(&byte);
        if (read == CONSOLE_READ_INTERRUPTED) {
            std::fputc('\n', stderr);
            return CONSOLE_ASK_INTERRUPTED;
        }
        if (read == CONSOLE_READ_END) {
            std::fputc('\n', stderr);  // the question's line was never ended
            break;
        }
        if (byte == '\n') break;
        if (byte == '\r') continue;  // a Windows console's line ends CR LF
        if (length < kKept) kept[length] = lower(byte);
        ++length;
    }
    const bool yes = (length == 1 && kept[0] == 'y') ||
                     (length == 3 && kept[0] == 'y' && kept[1] == 'e' && kept[2] == 's');
    return yes ? CONSOLE_YES : CONSOLE_NO;
}
