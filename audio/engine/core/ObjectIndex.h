// The engine-wide index of objects by id: ten tables, one per kind, each with
// 193 buckets and its own lock. The index owns nothing; an object inserts
// itself when it is created and leaves when its last reference goes.
//
// Thread safety: any thread (game, audio, bank). A table lock is held for one
// chain walk, insertion, removal or count change, and never while another
// table's lock is taken.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"
#include "tov/Threads/CriticalSection.h"

enum AuIndexTable : uint32_t {
    AuIdxAudioNode = 0,  // sounds, containers, busses, music nodes
    AuIdxState = 1,
    AuIdxEvent = 2,
    AuIdxAction = 3,
    AuIdxLayer = 4,
    AuIdxAttenuation = 5,
    AuIdxDynamicSequence = 6,  // keyed by playing id
    AuIdxDialogueEvent = 7,
    AuIdxEffectShare = 8,
    AuIdxEffect = 9,  // and the clones, whose ids have the top bit set
    AuIdxNumTables = 10,
};

// The base of every object the index finds. Objects are allocated in the
// default pool; the release of the last reference removes the object from its
// table, destroys it and frees it there.
class CAuIndexedObject {
public:
    CAuIndexedObject(AuUniqueID id, AuIndexTable table) : m_id(id), m_table(table) {}
    virtual ~CAuIndexedObject() = default;
    CAuIndexedObject(const CAuIndexedObject&) = delete;
    CAuIndexedObject& operator=(const CAuIndexedObject&) = delete;

    // Both answer the new count, under the table's lock.
    uint32_t AddRef();
    uint32_t Release();

    AuUniqueID ID() const { return m_id; }
    AuIndexTable Table() const { return m_table; }
    // 0 for most objects; a few node kinds answer a small code of their own
    // that the lower engine tests.
    virtual uint32_t NodeCategory() const { return 0; }
    uint32_t RefCount() const { return m_refCount; }

private:
    friend class CAuObjectIndex;
    AuUniqueID m_id;
    AuIndexTable m_table;
    uint32_t m_refCount = 0;                 // guarded by the table's lock
    CAuIndexedObject* m_nextItem = nullptr;  // the bucket chain, same lock
};

class CAuObjectIndex {
public:
    static constexpr uint32_t kNumBuckets = 193;

    CAuObjectIndex();
    ~CAuObjectIndex() = default;
    CAuObjectIndex(const CAuObjectIndex&) = delete;
    CAuObjectIndex& operator=(const CAuObjectIndex&) = delete;

    // Adds a reference to the object found; null when the id is not there.
    CAuIndexedObject* GetPtrAndAddRef(AuIndexTable table, AuUniqueID id);
    // Puts the object at the front of its chain.
    void Insert(CAuIndexedObject* object);
    // Unlinks the object itself, when it is linked: one never registered
    // (a read that failed before registering) leaves a namesake in place.
    // The caller holds the lock.
    void Remove(CAuIndexedObject* object);

    uint32_t Count(AuIndexTable table) const { return m_tables[table].count; }
    // Appends every object of the table to `objects` with one more reference
    // each (the caller releases them); false when the array cannot grow.
    bool Collect(AuIndexTable table, AuArray<CAuIndexedObject*>& objects);
    tov::CriticalSection& Lock(AuIndexTable table) { return m_tables[table].lock; }

    // At termination: releases every object of the node and effect tables
    // whose id has the top bit set (the objects the engine made itself).
    void ReleaseEngineObjects();

private:
    struct Table {
        tov::CriticalSection lock;
        CAuIndexedObject* buckets[kNumBuckets];
        uint32_t count;
    };
    void ReleaseEngineObjects(AuIndexTable table);

    Table m_tables[AuIdxNumTables];
};

// The engine's index; null outside Init and Term.
extern CAuObjectIndex* g_pIndex;
