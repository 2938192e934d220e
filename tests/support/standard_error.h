// Captures what a piece of code prints on standard error, at the file-descriptor level, so
// that output from C code and from other libraries in the process is caught too.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

template <typename Fn>
std::string standard_error_of(Fn fn) {
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    fn();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}
