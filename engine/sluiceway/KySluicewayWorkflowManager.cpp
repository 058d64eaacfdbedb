// Keyed batching of tasks into workflows.
#include "engine/sluiceway/KySluicewayWorkflowManager.h"

#include "engine/sluiceway/KySluicewayManager.h"
#include "engine/sluiceway/KySluicewayWorkflow.h"

// Gathers tasks per key in an entry that is made on first use and kept until the destructor.
// AddTask only fills lanes, so a lane can pass the maximum until SubmitFull or SubmitAll is
// called. Both pick entries through ForSelected and hand workflows over through Submit, which
// empties the lane so that the next AddTask starts a new workflow. Nothing here takes a lock.
KySluicewayWorkflowManager::KySluicewayWorkflowManager(uint16_t maxTasksPerWorkflow, uint32_t priority,
                                                       uint32_t bucketCount)
    : m_entries(bucketCount), m_priority(priority), m_maxTasks(maxTasksPerWorkflow == 0 ? 1 : maxTasksPerWorkflow) {}

KySluicewayWorkflowManager::~KySluicewayWorkflowManager() {
    m_entries.ForEach([](uint32_t, Entry* entry) {
        if (entry->immediate != nullptr) entry->immediate->DecRefCount();
        if (entry->deferred != nullptr) entry->deferred->DecRefCount();
        for (uint32_t i = 0; i < entry->parked.GetCount(); ++i) entry->parked[i]->DecRefCount();
        delete entry;
    });
    m_entries.RemoveAll();
}

KySluicewayWorkflow* KySluicewayWorkflowManager::AddTask(KySluicewayTask* task, uint32_t key, bool deferred) {
    Entry* entry = nullptr;
    if (!m_entries.GetAt(key, entry)) {
        entry = new (std::nothrow) Entry();
        if (entry == nullptr) return nullptr;
        entry->priority = m_priority;
        entry->maxTasks = m_maxTasks;
        if (!m_entries.SetAt(key, entry)) {
            delete entry;
            return nullptr;
        }
    }
    // References into the entry, so a workflow taken below is stored in the lane itself.
    KySluicewayWorkflow*& lane = deferred ? entry->deferred : entry->immediate;
    uint32_t& count = deferred ? entry->deferredCount : entry->immediateCount;
    if (lane == nullptr) {
        lane = KySluicewayWorkflow::GetFreeWorkflow();
        count = 0;
        if (lane == nullptr) return nullptr;
    }
    // The caller gets a borrowed pointer: the lane keeps the reference, and a later flush drops
    // it.
    if (!lane->AddTask(task)) return nullptr;
    ++count;
    return lane;
}

// Gives up the caller's reference whatever the manager answers, and nulls the caller's pointer
// through the reference parameter.
void KySluicewayWorkflowManager::Submit(KySluicewayWorkflow*& workflow, uint32_t priority) {
    if (workflow == nullptr) return;
    if (KySluicewayManager* manager = KySluicewayManager::Get()) {
        // A workflow of this manager's own lanes is never pending here.
        (void)manager->Submit(workflow, priority);
    }
    workflow->DecRefCount();
    workflow = nullptr;
}

template <typename Function>
void KySluicewayWorkflowManager::ForSelected(uint32_t key, uint32_t mask, Function function) {
    // A full mask needs one lookup. Otherwise all entries are walked: key 0x00020005 with mask
    // 0xFFFF0000 selects every entry whose upper half is 2, and mask 0 selects them all.
    if (mask == 0xFFFFFFFF) {
        Entry* entry = nullptr;
        if (m_entries.GetAt(key, entry)) function(*entry);
        return;
    }
    m_entries.ForEach([&](uint32_t entryKey, Entry* entry) {
        if (Selected(entryKey, key, mask)) function(*entry);
    });
}

void KySluicewayWorkflowManager::SubmitFull(uint32_t key, uint32_t mask) {
    ForSelected(key, mask, [this](Entry& entry) {
        if (entry.immediate != nullptr && entry.immediateCount >= entry.maxTasks) {
            Submit(entry.immediate, entry.priority);
            entry.immediateCount = 0;
        }
        if (entry.deferred != nullptr && entry.deferredCount >= entry.maxTasks) {
            // Parking moves the lane's reference into the array, so no count changes. If the array
            // cannot grow, the workflow is submitted early instead.
            if (entry.parked.Add(entry.deferred)) entry.deferred = nullptr;
            else Submit(entry.deferred, entry.priority);
            entry.deferredCount = 0;
        }
    });
}

bool KySluicewayWorkflowManager::SubmitAll(uint32_t key, uint32_t mask) {
    bool any = false;
    ForSelected(key, mask, [this, &any](Entry& entry) {
        // Must be read before the Submit calls null the lanes.
        if (entry.immediate != nullptr || entry.deferred != nullptr || entry.parked.GetCount() > 0) any = true;
        Submit(entry.immediate, entry.priority);
        entry.immediateCount = 0;
        Submit(entry.deferred, entry.priority);
        entry.deferredCount = 0;
        // Submit nulls each slot, so Clear discards only null pointers.
        for (uint32_t i = entry.parked.GetCount(); i-- > 0;) Submit(entry.parked[i], entry.priority);
        entry.parked.Clear();
    });
    return any;
}
