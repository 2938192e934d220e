// The entry points that choose one of several simulated adapters (I2CSIM_ADAPTERS): the
// device list and the open by serial number or description.
//
// - FT_CreateDeviceInfoList reads I2CSIM_ADAPTERS (a bad value: its line on standard error
//   and invalid-parameter) into the library's list and gives its count.
// - FT_GetDeviceInfoList fills one node per adapter of that list: flags bit 0 for one
//   another program holds or this process opened (whose handle the node then carries), type
//   5 (an FT232R), id 0x04036001, location 0x1011 + the index, serial number and
//   description. Before any FT_CreateDeviceInfoList the list is empty.
// - FT_OpenEx with 1 (serial number) or 2 (description) opens the first adapter whose field
//   is the NUL-terminated text given, as FT_Open opens it by index; none: device-not-found.
//   Location (4) and other values: invalid-parameter.
// None of them costs simulated time, but FT_OpenEx, which is an open.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapter.h"
#include "call_scope.h"
#include "ftd2xx_list_types.h"
#include "settings.h"

using i2csim::adapter;

namespace {

// The library's list, as the last FT_CreateDeviceInfoList read it.
std::vector<i2csim::AdapterEntry> listed;

constexpr FtWord kTypeFt232r = 5;
constexpr FtWord kVendorProduct = 0x0403'6001;
constexpr FtWord kFirstLocation = 0x1011;

template <std::size_t N>
void copy_field(const std::string& text, char (&out)[N]) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

FT_EXPORT FtStatus FT_CALL FT_CreateDeviceInfoList(FtWord* count) {
    if (count == nullptr) return FT_STATUS_INVALID_PARAMETER;
    std::vector<i2csim::AdapterEntry> read;
    const std::string error = i2csim::read_adapters(read);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return FT_STATUS_INVALID_PARAMETER;
    }
    listed = std::move(read);
    *count = static_cast<FtWord>(listed.size());
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_CALL FT_GetDeviceInfoList(FtDeviceListNode* list, FtWord* count) {
    if (list == nullptr || count == nullptr) return FT_STATUS_INVALID_PARAMETER;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const i2csim::AdapterEntry& entry = listed[i];
        const bool ours = adapter.open() && adapter.index == static_cast<int>(i);
        FtDeviceListNode& node = list[i];
        node = FtDeviceListNode{};
        node.flags = entry.in_use || ours ? FT_LIST_FLAG_OPENED : 0;
        node.type = kTypeFt232r;
        node.id = kVendorProduct;
        node.location = kFirstLocation + static_cast<FtWord>(i);
        copy_field(entry.serial, node.serial);
        copy_field(entry.description, node.description);
        node.handle = ours ? &adapter : nullptr;
    }
    *count = static_cast<FtWord>(listed.size());
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_CALL FT_OpenEx(void* arg, FtWord how, FtHandle* handle) {
    i2csim::CallScope call(i2csim::CallKind::Open, how);
    if (arg == nullptr || handle == nullptr ||
        (how != FT_OPEN_HOW_SERIAL && how != FT_OPEN_HOW_DESCRIPTION)) {
        return call.finish(FT_STATUS_INVALID_PARAMETER);
    }
    std::vector<i2csim::AdapterEntry> adapters;
    const std::string error = i2csim::read_adapters(adapters);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return call.finish(FT_STATUS_INVALID_PARAMETER);
    }
    const std::string wanted(static_cast<const char*>(arg));
    int index = -1;
    for (std::size_t i = 0; i < adapters.size() && index < 0; ++i) {
        const std::string& field =
            how == FT_OPEN_HOW_SERIAL ? adapters[i].serial : adapters[i].description;
        if (field == wanted) index = static_cast<int>(i);
    }
    if (index < 0) return call.finish(FT_STATUS_DEVICE_NOT_FOUND);
    const FtStatus status = i2csim::open_adapter(index);
    if (status != FT_STATUS_OK) return call.finish(status);
    *handle = &adapter;
    call.took_round_trip();
    return call.finish(FT_STATUS_OK);
}
