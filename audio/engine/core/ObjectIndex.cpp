// Id-keyed tables of engine objects.
#include "audio/engine/core/ObjectIndex.h"

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"

// Keeps one hash table of reference-counted objects per kind, chained by id modulo the bucket
// count. Finding an object and raising its count happen under a single hold of the table's lock,
// so it cannot reach zero in between. Inserting adds no reference, and the last release unlinks
// the object before deleting it, so the global pointer must stay set while objects are released.
CAuObjectIndex* g_pIndex = nullptr;

uint32_t CAuIndexedObject::AddRef() {
    tov::ScopedLock guard(g_pIndex->Lock(m_table));
    return ++m_refCount;
}

uint32_t CAuIndexedObject::Release() {
    CAuObjectIndex* index = g_pIndex;
    // The lock belongs to the index, not to the object, so the guard can still unlock it after the
    // object is deleted.
    tov::ScopedLock guard(index->Lock(m_table));
    uint32_t count = --m_refCount;
    if (count == 0) {
        // The table lock is re-entrant, so a destructor that releases other
        // objects of this table may take it again.
        index->Remove(this);
        AuDelete(g_DefaultPoolId, this);
    }
    // A local copy is returned because the member is gone once the count has reached zero.
    return count;
}

CAuObjectIndex::CAuObjectIndex() {
    for (Table& table : m_tables) {
        for (CAuIndexedObject*& bucket : table.buckets) bucket = nullptr;
        table.count = 0;
    }
}

CAuIndexedObject* CAuObjectIndex::GetPtrAndAddRef(AuIndexTable tableId, AuUniqueID id) {
    Table& table = m_tables[tableId];
    tov::ScopedLock guard(table.lock);
    // Ids 5 and 198 both land in bucket 5, so the full id is compared along the chain.
    for (CAuIndexedObject* item = table.buckets[id % kNumBuckets]; item != nullptr;
         item = item->m_nextItem) {
        if (item->m_id == id) {
            ++item->m_refCount;
            return item;
        }
    }
    return nullptr;
}

void CAuObjectIndex::Insert(CAuIndexedObject* object) {
    Table& table = m_tables[object->m_table];
    tov::ScopedLock guard(table.lock);
    CAuIndexedObject*& bucket = table.buckets[object->m_id % kNumBuckets];
    object->m_nextItem = bucket;
    bucket = object;
    ++table.count;
}

void CAuObjectIndex::Remove(CAuIndexedObject* object) {
    Table& table = m_tables[object->m_table];
    CAuIndexedObject** link = &table.buckets[object->m_id % kNumBuckets];
    // Walking the links instead of the objects lets one assignment unlink the head or an inner
    // object.
    while (*link != nullptr) {
        if (*link == object) {
            *link = object->m_nextItem;
            object->m_nextItem = nullptr;
            --table.count;
            return;
        }
        link = &(*link)->m_nextItem;
    }
}

bool CAuObjectIndex::Collect(AuIndexTable tableId, AuArray<CAuIndexedObject*>& objects) {
    Table& table = m_tables[tableId];
    tov::ScopedLock guard(table.lock);
    // Room is made before the first count is raised, so a failure leaves no references behind.
    if (!objects.Reserve(objects.Length() + table.count)) return false;
    for (CAuIndexedObject* bucket : table.buckets) {
        for (CAuIndexedObject* item = bucket; item != nullptr; item = item->m_nextItem) {
            ++item->m_refCount;
            *objects.AddLast() = item;
        }
    }
    return true;
}

void CAuObjectIndex::ReleaseEngineObjects(AuIndexTable tableId) {
    Table& table = m_tables[tableId];
    tov::ScopedLock guard(table.lock);
    for (CAuIndexedObject*& bucket : table.buckets) {
        // A release may destroy objects of this chain (its own, and whatever
        // its destructor lets go); holding a reference on the current and the
        // next object keeps the walk on live links.
        CAuIndexedObject* item = bucket;
        if (item != nullptr) ++item->m_refCount;
        while (item != nullptr) {
            CAuIndexedObject* next = item->m_nextItem;
            if (next != nullptr) ++next->m_refCount;
            // Drops the engine's own reference, while the release below drops the walk's: a count
            // of 1 goes to 2, 1, then 0.
            if ((item->m_id & 0x80000000u) != 0) item->Release();
            item->Release();
            item = next;
        }
    }
}

void CAuObjectIndex::ReleaseEngineObjects() {
    ReleaseEngineObjects(AuIdxAudioNode);
    ReleaseEngineObjects(AuIdxEffect);
}
