// The console facilities that are the same on every platform.
#include "console.h"

#include <cstdarg>
#include <cstdio>

void console_print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}
