#include <dlfcn.h>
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

}  // namespace bench
