#include <dlfcn.h>

#include "adapter_library.h"

// The ordinary search by name (LD_LIBRARY_PATH, the cache, the default folders) decides
// which adapter library is used: the vendor's, or one built by this project.
void* adapter_library_load() {
    return dlopen("libftd2xx.so", RTLD_NOW);
}

void* adapter_library_symbol(void* library, const char* name) {
    return dlsym(library, name);
}
