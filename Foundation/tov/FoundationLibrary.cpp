// The foundation library's start-up and shutdown sequence.
#include "tov/FoundationLibrary.h"

#include <atomic>

#include "tov/Assert/Assert.h"
#include "tov/Log/Logger.h"
#include "tov/Math/FastMath.h"
#include "tov/Memory/MemoryManager.h"
#include "tov/Strings/InternedString.h"
#include "tov/System/PreciseTimer.h"
#include "tov/System/SystemInfo.h"

namespace tov {
namespace {

// Start-up and shutdown run on the main thread before other threads exist and
// after they ended; the flag only has to keep them to once each.
std::atomic<bool> g_started{false};

}  // namespace

void InitFoundation() {
    if (g_started.exchange(true)) return;
    MemoryManager::Init();
    InternedStringTable::Init();
    SystemInfo::Create();
    InitSqrtTable();
    SetCurrentTimeInSec(0.0f);
    // The asset-web vocabulary is made of constants: nothing to build.
    InstallDefaultAssertHandler();
}

void ShutdownFoundation() {
    if (!g_started.exchange(false)) return;
    ShutdownSqrtTable();
    SystemInfo::Destroy();
    InternedStringTable::Shutdown();
    DestroyLogger();
    MemoryManager::Shutdown();
}

}  // namespace tov
