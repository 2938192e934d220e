#include <fcntl.h>
#include <io.h>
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

std::string simulator_settings_problem(const std::string& library) {
    // Loaded as the bus layer loads it.
    const HMODULE handle = LoadLibraryA(library.c_str());
    if (handle == nullptr) return "";
    using Check = int (*)(char*, int);
    const auto check = reinterpret_cast<Check>(
        reinterpret_cast<void*>(GetProcAddress(handle, "I2CSIM_SettingsProblem")));
    char text[1024] = "";
    const bool refused = check != nullptr && check(text, sizeof text) != 0;
    return refused ? text : "";  // left loaded, for the bus layer
}

bool standard_output_was_closed() {
    return false;
}

void set_binary(std::FILE* stream) {
    _setmode(_fileno(stream), _O_BINARY);
}

}  // namespace bench
