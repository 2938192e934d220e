// setenv and unsetenv for the Windows build of the tests. They change the process
// environment, which the simulated adapter reads there: unlike the C runtime's copy, it can
// hold a variable set to "" (an empty bus).
#pragma once

#if defined(_WIN32)
// Declared here rather than through <windows.h>, whose macros would reach every test.
extern "C" {
__declspec(dllimport) int __stdcall SetEnvironmentVariableA(const char* name, const char* value);
__declspec(dllimport) unsigned long __stdcall GetEnvironmentVariableA(const char* name,
                                                                      char* buffer,
                                                                      unsigned long size);
}

inline int setenv(const char* name, const char* value, int overwrite) {
    if (overwrite == 0 && GetEnvironmentVariableA(name, nullptr, 0) != 0) return 0;
    return SetEnvironmentVariableA(name, value) ? 0 : -1;
}

inline int unsetenv(const char* name) {
    return SetEnvironmentVariableA(name, nullptr) ? 0 : -1;
}
#endif
