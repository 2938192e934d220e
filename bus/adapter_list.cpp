// The adapters attached, through the library's device list (i2c_list_adapters). Its two
// entry points are looked up here only, so that a library without them still opens an
// adapter by index.
#include <array>
#include <cstddef>

#include "adapter_library.h"
#include "ftd2xx_list_types.h"
#include "i2c_bus.h"

namespace {

// The entry point the last listing found missing.
const char* missing = "";

// Copies a NUL-terminated field of the node, however it ends, into `out`.
template <std::size_t From, std::size_t To>
void copy_text(const char (&from)[From], char (&out)[To]) {
    std::size_t n = 0;
    for (; n < From && n + 1 < To && from[n] != '\0'; ++n) out[n] = from[n];
    out[n] = '\0';
}

}  // namespace

int i2c_list_adapters(const char* path, I2cAdapterInfo* list, int max) {
    missing = "";
    void* library = path != nullptr ? adapter_library_load_file(path) : adapter_library_load();
    if (library == nullptr) return I2C_LIST_NO_LIBRARY;
    FtCreateDeviceInfoListFn create = nullptr;
    FtGetDeviceInfoListFn get = nullptr;
    if (!adapter_library_bind(library, "FT_CreateDeviceInfoList", create)) {
        missing = "FT_CreateDeviceInfoList";
        return I2C_LIST_NO_ENTRY_POINT;
    }
    if (!adapter_library_bind(library, "FT_GetDeviceInfoList", get)) {
        missing = "FT_GetDeviceInfoList";
        return I2C_LIST_NO_ENTRY_POINT;
    }
    // Room for a 64-bit count: some older library builds write one.
    alignas(8) FtWord created[2] = {};
    if (create(created) != FT_STATUS_OK) return I2C_LIST_FAILED;
    if (created[0] == 0) return 0;
    // The list must hold every adapter the count gave: the library fills that many.
    if (created[0] > static_cast<FtWord>(I2C_LIST_MAX)) return I2C_LIST_TOO_MANY;
    std::array<FtDeviceListNode, I2C_LIST_MAX> nodes{};
    alignas(8) FtWord filled[2] = {created[0], 0};
    if (get(nodes.data(), filled) != FT_STATUS_OK) return I2C_LIST_FAILED;
    const int count = static_cast<int>(filled[0] < created[0] ? filled[0] : created[0]);
    for (int i = 0; i < count && i < max; ++i) {
        const FtDeviceListNode& node = nodes[static_cast<std::size_t>(i)];
        I2cAdapterInfo& info = list[i];
        info.in_use = (node.flags & FT_LIST_FLAG_OPENED) != 0 ? 1 : 0;
        copy_text(node.serial, info.serial);
        copy_text(node.description, info.description);
    }
    return count;
}

const char* i2c_list_missing() {
    return missing;
}
