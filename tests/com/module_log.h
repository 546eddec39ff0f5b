// Event log of the test modules (see test_counter.h).
#pragma once

#include "test_counter.h"

#include "platform/com/module.h"

#include <cstdio>
#include <cstdlib>

// The file is opened in append mode and closed again for each event, so events from several
// processes collect in one log.
inline void LogModuleEvent(const char* event) {
    const char* file = std::getenv(kModuleLogVariable);
    if (file == nullptr)
        return;
    if (FILE* log = std::fopen(file, "a")) {
        std::fprintf(log, "%s\n", event);
        std::fclose(log);
    }
}

inline const char* ReasonName(DWORD reason) {
    switch (reason) {
    case DLL_PROCESS_DETACH:
        return "detach";
    case DLL_PROCESS_ATTACH:
        return "attach";
    // Thread attach and thread detach share this name.
    default:
        return "thread";
    }
}
