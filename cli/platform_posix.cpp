#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform.h"

namespace bench {

namespace {

constexpr const char* kLibraryName = "libftd2xx.so";

}  // namespace

// The program's own file, from the kernel: no search along PATH, no trust in argv[0].
std::string bundled_adapter_library(const char* kind) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "";
    return (program.parent_path() / ADAPTER_LIBRARIES_FOLDER / kind / kLibraryName)
        .lexically_normal()
        .string();
}

std::string loaded_adapter_library() {
    void* library = dlopen(kLibraryName, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return "";
    link_map* map = nullptr;
    std::string path;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) path = map->l_name;
    dlclose(library);
    return path;
}

const char* adapter_library_name() {
    return kLibraryName;
}

void set_environment(const char* name, const std::string& value) {
    setenv(name, value.c_str(), 1);
}

void set_binary(std::FILE*) {}

bool standard_output_was_closed() {
    if (fcntl(STDOUT_FILENO, F_GETFD) != -1) return false;
    // /dev/full takes the lowest free descriptor, 1, and fails every write.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full != STDOUT_FILENO && full >= 0) close(full);
    return true;
}

std::string simulator_settings_problem(const std::string& library) {
    // Loaded as the bus layer loads it, and left loaded for it.
    void* handle = dlopen(library.c_str(), RTLD_NOW);
    if (handle == nullptr) return "";
    using Check = int (*)(char*, int);
    const auto check = reinterpret_cast<Check>(dlsym(handle, "I2CSIM_SettingsProblem"));
    char text[1024] = "";
    const bool refused = check != nullptr && check(text, sizeof text) != 0;
    return refused ? text : "";
}

}  // namespace bench
