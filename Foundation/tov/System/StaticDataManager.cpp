// The process's library registry and the foundation's own start-up and
// shutdown, which run before and after every registered library.
#include "tov/System/StaticDataManager.h"

#include "tov/Assert/Assert.h"
#include "tov/Log/Log.h"
#include "tov/Log/Logger.h"
#include "tov/Math/FastMath.h"
#include "tov/Memory/MemoryManager.h"
#include "tov/Memory/MemoryTracker.h"
#include "tov/Strings/InternedString.h"
#include "tov/System/PreciseTimer.h"
#include "tov/System/SystemInfo.h"
#include "tov/Threads/Thread.h"

namespace tov {
namespace {

// Filled by static initialisers before main; constant-initialised so that the
// first registration, whichever translation unit it runs in, finds it ready.
constinit LibraryRegistry g_registry;

// Main thread only, between InitLibraries and ShutdownLibraries.
bool g_initialised = false;
LibraryInitOptions* g_options = nullptr;
bool g_ownsOptions = false;
// Each foundation step runs once until its counterpart has run.
bool g_foundationStarted = false;

void StartFoundation() {
    if (g_foundationStarted) return;
    g_foundationStarted = true;
    MemoryManager::Init();
    InternedStringTable::Init();
    SystemInfo::Create();
    InitSqrtTable();
    SetCurrentTimeInSec(0.0f);
    // The asset-web vocabulary is made of constants: nothing to build.
    InstallDefaultAssertHandler();
}

void StopFoundation() {
    if (!g_foundationStarted) return;
    g_foundationStarted = false;
    ShutdownSqrtTable();
    SystemInfo::Destroy();
    InternedStringTable::Shutdown();
    DestroyLogger();
    if (MemoryTracker* tracker = MemoryTracker::Get()) tracker->SetActive(false);
    MemoryManager::Shutdown();
}

// What every tov::Thread runs after (and before) the foundation's own
// per-thread work, which the thread does itself.
void LibrariesPerThreadInit() {
    g_registry.PerThreadInit();
}
void LibrariesPerThreadShutdown() {
    g_registry.PerThreadShutdown();
}

}  // namespace

bool StaticDataManager::RegisterLibrary(const char* name, LibraryCallback init,
                                        LibraryCallback shutdown, LibraryCallback perThreadInit,
                                        LibraryCallback perThreadShutdown,
                                        const char* dependencies) {
    return g_registry.Register(name, init, shutdown, perThreadInit, perThreadShutdown,
                               dependencies);
}

void StaticDataManager::InitLibraries(LibraryInitOptions* options) {
    if (g_options == nullptr || options != nullptr) {
        if (g_ownsOptions) delete g_options;
        g_ownsOptions = options == nullptr;
        g_options = options != nullptr ? options : new LibraryInitOptions();
    }
    if (!g_initialised) {
        StartFoundation();
        MemoryManager::PerThreadInit();
        SetLibraryPerThreadCallbacks(&LibrariesPerThreadInit, &LibrariesPerThreadShutdown);
        g_initialised = true;
        if (g_registry.GetRefusedCount() > 0) {
            TOV_LOG(kLogErr0,
                    "StaticDataManager: the library table holds %u libraries; %u more "
                    "registration(s) refused, the first \"%s\"",
                    LibraryRegistry::kMaxLibraries, g_registry.GetRefusedCount(),
                    g_registry.GetFirstRefusedName() != nullptr ? g_registry.GetFirstRefusedName()
                                                                : "");
        }
    }
    g_registry.InitLibraries();
}

void StaticDataManager::ShutdownLibraries() {
    if (!g_initialised) return;
    g_registry.PerThreadShutdown();
    MemoryManager::PerThreadShutdown();
    g_registry.ShutdownLibraries();
    SetLibraryPerThreadCallbacks(nullptr, nullptr);
    StopFoundation();
    if (g_ownsOptions) delete g_options;
    g_options = nullptr;
    g_ownsOptions = false;
    g_initialised = false;
}

void StaticDataManager::PerThreadInit() {
    MemoryManager::PerThreadInit();
    g_registry.PerThreadInit();
}

void StaticDataManager::PerThreadShutdown() {
    g_registry.PerThreadShutdown();
    MemoryManager::PerThreadShutdown();
}

bool StaticDataManager::IsInitialised() {
    return g_initialised;
}

LibraryInitOptions* StaticDataManager::GetOptions() {
    return g_options;
}

const LibraryRegistry& StaticDataManager::GetRegistry() {
    return g_registry;
}

}  // namespace tov
