// A list of playback instances sorted by priority: the engine-wide list and
// the lists of the nodes and buses that hold an instance limit. The first
// entries are kept; over the limit the last ones are stopped or made virtual.
//
// Thread safety: the audio thread under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"

class CAuPlaybackInstance;

enum AuInstanceListKind : uint32_t {
    AuInstanceListGlobal = 0,
    AuInstanceListNode = 1,
    AuInstanceListBus = 2,
};

class CAuInstanceList {
public:
    CAuInstanceList();
    ~CAuInstanceList() { m_entries.Term(); }
    CAuInstanceList(const CAuInstanceList&) = delete;
    CAuInstanceList& operator=(const CAuInstanceList&) = delete;

    struct FindResult {
        uint32_t position;  // of the equal entry, or where it would go
        bool found;
    };
    FindResult Find(float priority, uint32_t sequence) const;
    // AU_InsufficientMemory when the array cannot grow. A node or bus list
    // that was empty registers itself with the upper engine.
    AURESULT Insert(CAuPlaybackInstance* instance, AuInstanceListKind kind);
    void Remove(CAuPlaybackInstance* instance, AuInstanceListKind kind);
    // Moves the entry to where its new priority sorts it.
    void Reorder(CAuPlaybackInstance* instance, float newPriority);
    // Flips the tie order and sorts the list again.
    void ToggleTieOrder();
    // Stops or virtualises every live instance past the limit; `reason` is
    // recorded in them (1 for the engine-wide list, 0 otherwise).
    void Enforce(uint32_t reason);

    uint16_t limit = 0;            // 0: none
    bool oldestFirst = true;       // among equal priorities the oldest is kept
    bool followBehaviour = false;  // over the limit: the node's virtual behaviour, else a kill

    uint32_t Length() const { return m_entries.Length(); }
    CAuPlaybackInstance* At(uint32_t index) const { return m_entries[index]; }
    // Where it sits, or Length() when it is not listed.
    uint32_t IndexOf(const CAuPlaybackInstance* instance) const;

    // The upper engine links registered node and bus lists through this.
    CAuInstanceList* nextLimiter = nullptr;

private:
    // True when (priority, sequence) sorts before `entry`.
    bool Before(float priority, uint32_t sequence, const CAuPlaybackInstance* entry) const;

    AuArray<CAuPlaybackInstance*> m_entries;
};

// Where a node or bus list goes when it gains its first entry or loses its
// last; the upper engine installs itself, tests may leave it null.
class IAuLimiterRegistry {
public:
    virtual void AddLimiter(CAuInstanceList* list, AuInstanceListKind kind) = 0;
    virtual void RemoveLimiter(CAuInstanceList* list, AuInstanceListKind kind) = 0;

protected:
    ~IAuLimiterRegistry() = default;
};
extern IAuLimiterRegistry* g_pLimiterRegistry;

// The engine-wide list: kept by the upper engine, null while it is down.
extern CAuInstanceList* g_pGlobalInstanceList;
