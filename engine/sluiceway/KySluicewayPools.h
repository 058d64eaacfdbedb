// The task system's pools and its shared nop kernel, created by the library
// start-up and destroyed by its shutdown (after every workflow is gone).
#pragma once

#include "engine/sluiceway/KySluicewayJobList.h"
#include "engine/sluiceway/KySluicewayPool.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflow.h"

struct KySluicewayPools {
    KySluicewayPool<KySluicewayTask> tasks{128};
    KySluicewayPool<KySluicewayPartitioner> partitioners{128};
    KySluicewayPool<KySluicewayJobList> jobLists{128};
    KySluicewayPool<KySluicewayWorkload> workloads{1024};
    KySluicewayPool<KySluicewayWorkflow> workflows{128};
    KyNopKernel nopKernel;

    // Null outside start-up and shutdown.
    static KySluicewayPools* Get();
    static bool Create();
    static void Destroy();

    KY_SLUICEWAY_ALLOCATION
};
