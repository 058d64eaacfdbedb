// The process's library registry: every engine library registers itself
// during static initialisation with the names of the libraries it depends on;
// the program's start-up runs the foundation's own set-up and then every
// library in dependency order, and its end runs them down in reverse.
#pragma once

#include <cstdint>

#include "tov/System/LibraryRegistry.h"

namespace tov {

// The engine's start-up options. The manager only keeps the pointer; the
// engine's own options derive from it.
struct LibraryInitOptions {
    virtual ~LibraryInitOptions() = default;
};

class StaticDataManager {
public:
    // Appends a library; false once the table of 32 is full (the start-up
    // then logs the refusals). Called from static initialisers, through a
    // LibraryRegistration object.
    static bool RegisterLibrary(const char* name, LibraryCallback init, LibraryCallback shutdown,
                                LibraryCallback perThreadInit, LibraryCallback perThreadShutdown,
                                const char* dependencies);

    // Main thread, before any engine object exists. The first call runs the
    // foundation's start-up (memory manager, interned strings, system
    // information, square-root table, precise timer at 0, assert handler)
    // and its per-thread set-up, then every library in dependency order; a
    // later call runs only libraries registered since. Null options: the
    // manager makes empty ones and frees them at shutdown.
    static void InitLibraries(LibraryInitOptions* options);
    // Main thread, last: the calling thread's per-thread tear-down, every
    // library's shutdown in reverse order, then the foundation's shutdown,
    // which ends with the memory manager. Nothing without InitLibraries.
    static void ShutdownLibraries();

    // The foundation's per-thread set-up and then every library's, and the
    // reverse; every tov::Thread runs them around its body.
    static void PerThreadInit();
    static void PerThreadShutdown();

    static bool IsInitialised();
    static LibraryInitOptions* GetOptions();
    // The process's table, for inspection.
    static const LibraryRegistry& GetRegistry();
};

// Registers a library once, whatever number of translation units include the
// header that defines the registration object: a shared counter lets only the
// first object register.
class LibraryRegistration {
public:
    LibraryRegistration(uint32_t& counter, const char* name, LibraryCallback init,
                        LibraryCallback shutdown, LibraryCallback perThreadInit,
                        LibraryCallback perThreadShutdown, const char* dependencies) {
        if (counter++ == 0) {
            StaticDataManager::RegisterLibrary(name, init, shutdown, perThreadInit,
                                               perThreadShutdown, dependencies);
        }
    }
};

}  // namespace tov
