// Batches tasks into workflows by a 32-bit group key (the mesh library keys
// modifier work by (submit point << 16) | complete point). Each key has two
// lanes: an immediate lane, submitted once it holds the maximum number of
// tasks (or when flushed), and a deferred lane, parked when full and
// submitted only when flushed.
//
// Threads: the thread that owns the scene (update and culling) adds and
// flushes; the workflows then run on the task system.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/main/containers/KyTHashMap.h"
#include "engine/main/object/KySharedObject.h"
#include "engine/sluiceway/KySluicewayPool.h"

class KySluicewayTask;
class KySluicewayWorkflow;

class KySluicewayWorkflowManager : public KySharedObject {
public:
    // What every manager of the program is built with.
    static constexpr uint16_t kDefaultMaxTasks = 64;
    static constexpr uint32_t kDefaultPriority = 1;
    static constexpr uint32_t kDefaultBucketCount = 3;

    KySluicewayWorkflowManager(uint16_t maxTasksPerWorkflow = kDefaultMaxTasks,
                               uint32_t priority = kDefaultPriority,
                               uint32_t bucketCount = kDefaultBucketCount);
    // Drops every lane's and parked workflow (unsubmitted work is lost).
    ~KySluicewayWorkflowManager() override;

    // The workflow the task went into; null when memory is out.
    KySluicewayWorkflow* AddTask(KySluicewayTask* task, uint32_t key, bool deferred);
    // For the key (mask 0xFFFFFFFF) or every key that agrees with it on the
    // mask bits: submits a full immediate lane, parks a full deferred lane.
    void SubmitFull(uint32_t key, uint32_t mask);
    // Same selection: submits both lanes and the parked workflows; true when
    // any selected entry had work.
    bool SubmitAll(uint32_t key, uint32_t mask);
    uint32_t GetPriority() const { return m_priority; }

private:
    struct Entry {
        KySluicewayWorkflow* immediate = nullptr;  // each lane holds a reference
        KySluicewayWorkflow* deferred = nullptr;
        uint32_t immediateCount = 0;
        uint32_t deferredCount = 0;
        KySluicewayArray<KySluicewayWorkflow*> parked;
        uint32_t priority = 0;
        uint16_t maxTasks = 0;
    };

    static bool Selected(uint32_t entryKey, uint32_t key, uint32_t mask) {
        return mask == 0xFFFFFFFF ? entryKey == key : ((entryKey ^ key) & mask) == 0;
    }
    void Submit(KySluicewayWorkflow*& workflow, uint32_t priority);
    template <typename Function>
    void ForSelected(uint32_t key, uint32_t mask, Function function);

    KyTHashMap<uint32_t, Entry*> m_entries;
    uint32_t m_priority;
    uint16_t m_maxTasks;
};
