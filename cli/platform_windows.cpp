#include <windows.h>

#include <filesystem>
#include <string>

#include "platform.h"

namespace bench {

namespace {

constexpr const char* kLibraryName = "Ftd2xx.dll";

}  // namespace

std::string bundled_adapter_library(const char* kind) {
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return "";
    return (std::filesystem::path(program).parent_path() / ADAPTER_LIBRARIES_FOLDER / kind /
            kLibraryName)
        .lexically_normal()
        .string();
}

std::string loaded_adapter_library() {
    const HMODULE library = GetModuleHandleA(kLibraryName);
    if (library == nullptr) return "";
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(library, path, MAX_PATH);
    return length == 0 || length == MAX_PATH ? "" : std::string(path, length);
}

const char* adapter_library_name() {
    return kLibraryName;
}

// The process environment, which the simulated adapter reads on Windows: unlike the C
// runtime's copy, it can hold a variable set to "" (an empty bus).
void set_environment(const char* name, const std::string& value) {
    SetEnvironmentVariableA(name, value.c_str());
}

}  // namespace bench
