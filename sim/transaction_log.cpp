#include "transaction_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

namespace i2csim {

std::string TransactionLog::open(const std::string& path) {
    close();
    if (path == "-") {
        file_ = stderr;
        return "";
    }
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) return std::strerror(errno);
    owned_ = true;
    return "";
}

void TransactionLog::write(std::uint64_t now_ns, std::string_view text) {
    if (file_ == nullptr) return;
    const std::uint64_t us = now_ns / 1000;
    std::fprintf(file_, "%" PRIu64 ".%06" PRIu64 " %.*s\n", us / 1'000'000, us % 1'000'000,
                 static_cast<int>(text.size()), text.data());
}

void TransactionLog::flush() {
    if (file_ != nullptr) std::fflush(file_);
}

void TransactionLog::close() {
    if (file_ == nullptr) return;
    if (owned_) {
        std::fclose(file_);
    } else {
        std::fflush(file_);
    }
    file_ = nullptr;
    owned_ = false;
}

}  // namespace i2csim
