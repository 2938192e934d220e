// Files the simulator keeps whole: written to a temporary file beside the target, then renamed
// over it, so that a crash or a full disk never leaves half a file under the target's name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace i2csim {

// Replaces the file at `path` with `bytes`. Returns "" or why it could not (the target is then
// left as it was).
std::string replace_file(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace i2csim
