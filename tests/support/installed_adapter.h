// Whether an adapter library is installed where the ordinary library search finds it without
// help (for real hardware): such a library would be used even with an empty LD_LIBRARY_PATH
// folder, so tests of a missing library skip themselves then.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <string>

// The installed library's path, or "".
inline std::string installed_adapter_library() {
    void* library = dlopen("libftd2xx.so", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) return "";
    link_map* map = nullptr;
    std::string path = "libftd2xx.so";
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) path = map->l_name;
    dlclose(library);
    return path;
}
