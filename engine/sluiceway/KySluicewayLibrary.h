// The task system's library ("KySluiceway", after "KyMain"): its start-up
// creates the pools and the manager (with the submit thread and workers
// unless the engine is single-threaded or has no worker to spare); its
// shutdown stops the threads, then destroys the manager and the pools. No
// workflow may be in flight at shutdown. Main thread.
#pragma once

#include <cstdint>

struct KyInitOptions;

namespace KySluicewayLibrary {

// Once; reads the engine's start-up options (KyGetInitOptions).
void Init();
// Tests and tools: start with these options (null: the defaults).
void InitWith(const KyInitOptions* options);
// Tests, tools and benchmarks: start with this many workers (0: the
// workflows run on the caller).
void InitWithWorkers(uint32_t workers);
void Shutdown();
bool IsInitialised();

}  // namespace KySluicewayLibrary
