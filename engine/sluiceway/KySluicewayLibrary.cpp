// Start-up and shutdown of the task system.
#include "engine/sluiceway/KySluicewayLibrary.h"

#include "engine/main/system/KySystem.h"
#include "engine/sluiceway/KySluicewayManager.h"
#include "engine/sluiceway/KySluicewayPools.h"
#include "tov/System/StaticDataManager.h"

namespace {

bool s_initialised = false;
KySluicewayPools* s_pools = nullptr;

// Static because the manager calls its worker count callback without arguments, and may call it
// again when threading is switched back on.
uint32_t s_workerCount = 0;
uint32_t WorkerCount() {
    return s_workerCount;
}

uint32_t s_registrations = 0;
const tov::LibraryRegistration s_library(s_registrations, "KySluiceway", &KySluicewayLibrary::Init,
                                         &KySluicewayLibrary::Shutdown, nullptr, nullptr, "KyMain");

}  // namespace

KySluicewayPools* KySluicewayPools::Get() {
    return s_pools;
}

bool KySluicewayPools::Create() {
    // A failed allocation leaves the pointer null, so a later call tries again.
    if (s_pools == nullptr) s_pools = new (std::nothrow) KySluicewayPools();
    return s_pools != nullptr;
}

void KySluicewayPools::Destroy() {
    // Objects destroyed with their pools give nothing back to them.
    KySluicewayPools* pools = s_pools;
    // Cleared before the delete, so Get() already returns null while the pools' destructors run.
    s_pools = nullptr;
    delete pools;
}

void KySluicewayLibrary::Init() {
    InitWith(KyGetInitOptions());
}

void KySluicewayLibrary::InitWith(const KyInitOptions* options) {
    // A repeated call is ignored, options included, until Shutdown clears the flag.
    if (s_initialised) return;
    s_initialised = true;
    KySluicewayPools::Create();
    KySluicewayManager::Create(options);
}

void KySluicewayLibrary::InitWithWorkers(uint32_t workers) {
    s_workerCount = workers;
    // Can live on the stack: the manager copies the callback pointers during Create and keeps no
    // pointer to the options.
    KyInitOptions options;
    options.workerCountCallback = reinterpret_cast<void*>(&WorkerCount);
    // With 0 the manager runs unthreaded without calling WorkerCount; with 4 it calls it and asks
    // its pool for 4 workers.
    options.enableWorkerThreads = workers > 0;
    InitWith(&options);
}

void KySluicewayLibrary::Shutdown() {
    if (!s_initialised) return;
    s_initialised = false;
    // The threads stop before the pools go: a job list still queued lives
    // in a pool.
    KySluicewayManager::Destroy();
    KySluicewayPools::Destroy();
}

bool KySluicewayLibrary::IsInitialised() {
    return s_initialised;
}
