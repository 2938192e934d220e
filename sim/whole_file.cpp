#include "whole_file.h"

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace i2csim {

namespace {

int process_id() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// The bytes written so far reach the disk before the rename makes them the file's.
bool flushed_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#if defined(_WIN32)
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

// Puts `from` in the place of `to`, replacing it in one step.
bool move_over(const std::string& from, const std::string& to) {
#if defined(_WIN32)
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

std::string replace_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    // Beside the target, so that the rename stays on one file system; the process id keeps
    // two simulated adapters writing the same name from mixing their temporaries.
    const std::string temporary = path + "." + std::to_string(process_id()) + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return std::strerror(errno);
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && flushed_to_disk(file);
    std::string why = written ? "" : std::strerror(errno);
    if (std::fclose(file) != 0 && why.empty()) why = std::strerror(errno);
    if (why.empty() && !move_over(temporary, path)) {
        why = "cannot replace it";
#if !defined(_WIN32)
        why = std::strerror(errno);
#endif
    }
    if (!why.empty()) std::remove(temporary.c_str());
    return why;
}

}  // namespace i2csim
