#include <windows.h>

#include "adapter_library.h"

// Searched: the program's own folder, then the system folder (where the vendor's driver
// installer puts the library). An ordinary search by name would also look in the current
// folder and along PATH, so a program started from a folder holding a planted library would
// run that code; this flag leaves both out.
void* adapter_library_load() {
    return LoadLibraryExA("Ftd2xx.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

void* adapter_library_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
