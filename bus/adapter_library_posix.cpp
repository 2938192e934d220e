#include <dlfcn.h>
#include <limits.h>

#include <cstdio>
#include <cstring>

#include "adapter_library.h"

// The ordinary search by name (LD_LIBRARY_PATH, the cache, the default folders) decides
// which adapter library is used: the vendor's, or one built by this project.
void* adapter_library_load() {
    return dlopen("libftd2xx.so", RTLD_NOW);
}

// dlopen searches for a name without a slash as it does in adapter_library_load, so such a
// name is made a path into the current folder first.
void* adapter_library_load_file(const char* path) {
    if (std::strchr(path, '/') != nullptr) return dlopen(path, RTLD_NOW);
    char here[PATH_MAX];
    const int length = std::snprintf(here, sizeof here, "./%s", path);
    if (length < 0 || length >= static_cast<int>(sizeof here)) return nullptr;
    return dlopen(here, RTLD_NOW);
}

void* adapter_library_symbol(void* library, const char* name) {
    return dlsym(library, name);
}
