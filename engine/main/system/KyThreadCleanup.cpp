// The per-thread clean-up registry.
#include "engine/main/system/KyThreadCleanup.h"

#include <new>

#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

namespace {

struct Entry {
    Entry* next;
    KyThreadCleanupCallback callback;
};

// The lock and the list live as long as the process: threads may end after
// the libraries shut down.
tov::CriticalSection& Lock() {
    static tov::CriticalSection* lock = new tov::CriticalSection();
    return *lock;
}
Entry* s_entries = nullptr;  // guarded by Lock()

}  // namespace

void KyAddThreadCleanupCallback(KyThreadCleanupCallback callback) {
    auto* entry = static_cast<Entry*>(tov::Malloc(sizeof(Entry)));
    if (entry == nullptr) return;
    tov::ScopedLock hold(Lock());
    entry->next = s_entries;
    entry->callback = callback;
    s_entries = entry;
}

void KyRemoveThreadCleanupCallback(KyThreadCleanupCallback callback) {
    tov::ScopedLock hold(Lock());
    for (Entry** link = &s_entries; *link != nullptr; link = &(*link)->next) {
        if ((*link)->callback != callback) continue;
        Entry* entry = *link;
        *link = entry->next;
        tov::Free(entry);
        return;
    }
}

void KyRunThreadCleanupCallbacks() {
    tov::ScopedLock hold(Lock());
    for (const Entry* entry = s_entries; entry != nullptr; entry = entry->next) entry->callback();
}
