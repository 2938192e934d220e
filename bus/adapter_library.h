// The platform's run-time loader, reduced to the two things the bus layer needs.
#pragma once

// Loads the adapter library by its platform name; null when it cannot be loaded.
void* adapter_library_load();
// Loads the adapter library in the file at `path`, with no search by name (a bare file name
// is taken in the current folder); null when it cannot be loaded.
void* adapter_library_load_file(const char* path);
// Looks up an entry point by name; null when the library lacks it.
void* adapter_library_symbol(void* library, const char* name);

// Looks up `name` into `entry`, the entry point's function type; false when missing.
template <typename Fn>
bool adapter_library_bind(void* library, const char* name, Fn& entry) {
    entry = reinterpret_cast<Fn>(adapter_library_symbol(library, name));
    return entry != nullptr;
}
