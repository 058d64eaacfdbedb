// Finding, counting and releasing objects through the engine's index.
#include <gtest/gtest.h>

#include <vector>

#include "PoolFixture.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/ObjectIndex.h"

namespace {

// Objects are created with one reference, entered in the index and found again by table and id,
// and each destructor notes its id in the list this pointer leads to. A successful lookup adds a
// reference that the test has to release as well. The last release takes the object out of the
// index and frees it, so every test lets go of all its objects before the fixture deletes the
// index.
std::vector<AuUniqueID>* g_destroyed = nullptr;

class Item : public CAuIndexedObject {
public:
    Item(AuUniqueID id, AuIndexTable table, Item* holds = nullptr)
        : CAuIndexedObject(id, table), m_holds(holds) {}
    ~Item() override {
        if (g_destroyed != nullptr) g_destroyed->push_back(ID());
        // This may destroy a second indexed object while the first is still being destroyed, which
        // the termination test relies on.
        if (m_holds != nullptr) m_holds->Release();
    }

private:
    Item* m_holds;
};

// Creates the object with one reference, as the bank reader does.
Item* Create(AuUniqueID id, AuIndexTable table, Item* holds = nullptr) {
    Item* item = AuNew<Item>(g_DefaultPoolId, id, table, holds);
    // A new object starts without references, and Insert adds none, so this is the one the caller
    // owns.
    item->AddRef();
    g_pIndex->Insert(item);
    return item;
}

class ObjectIndex : public DefaultPoolTest {
protected:
    void SetUp() override {
        DefaultPoolTest::SetUp();
        g_pIndex = AuNew<CAuObjectIndex>(g_DefaultPoolId);
        g_destroyed = &destroyed;
    }
    void TearDown() override {
        // The index lives in the default pool, so it has to go before the base fixture takes that
        // down.
        AuDelete(g_DefaultPoolId, g_pIndex);
        g_pIndex = nullptr;
        g_destroyed = nullptr;
        DefaultPoolTest::TearDown();
    }
    std::vector<AuUniqueID> destroyed;
};

TEST_F(ObjectIndex, IdsOneBucketApartAreBothFound) {
    Item* a = Create(5, AuIdxEvent);
    // Ids that differ by the number of buckets share a chain, so a lookup must compare ids and not
    // stop at the first entry.
    Item* b = Create(5 + CAuObjectIndex::kNumBuckets, AuIdxEvent);
    EXPECT_EQ(g_pIndex->Count(AuIdxEvent), 2u);
    EXPECT_EQ(g_pIndex->GetPtrAndAddRef(AuIdxEvent, 5), a);
    EXPECT_EQ(g_pIndex->GetPtrAndAddRef(AuIdxEvent, 5 + CAuObjectIndex::kNumBuckets), b);
    EXPECT_EQ(a->RefCount(), 2u);
    EXPECT_EQ(b->RefCount(), 2u);
    // Two releases for each object: one for Create, one for the lookup.
    a->Release();
    a->Release();
    b->Release();
    b->Release();
    EXPECT_EQ(g_pIndex->Count(AuIdxEvent), 0u);
}

TEST_F(ObjectIndex, MissingIdsAndOtherTablesFindNothing) {
    Item* sequence = Create(77, AuIdxDynamicSequence);
    EXPECT_EQ(g_pIndex->GetPtrAndAddRef(AuIdxDynamicSequence, 78), nullptr);
    for (uint32_t table = 0; table < AuIdxNumTables; ++table) {
        if (table == AuIdxDynamicSequence) continue;
        EXPECT_EQ(g_pIndex->GetPtrAndAddRef(static_cast<AuIndexTable>(table), 77), nullptr);
    }
    // Failed lookups must not leave a reference behind.
    EXPECT_EQ(sequence->RefCount(), 1u);
    sequence->Release();
}

TEST_F(ObjectIndex, LastReleaseRemovesDestroysAndFrees) {
    uint32_t before = UsedBytes();
    Item* event = Create(1234, AuIdxEvent);
    EXPECT_EQ(event->AddRef(), 2u);
    EXPECT_EQ(event->Release(), 1u);
    EXPECT_EQ(event->Release(), 0u);
    EXPECT_EQ(destroyed, std::vector<AuUniqueID>{1234});
    EXPECT_EQ(g_pIndex->GetPtrAndAddRef(AuIdxEvent, 1234), nullptr);
    // Neither the object nor its entry in the index may leave memory in use.
    EXPECT_EQ(UsedBytes(), before);
}

TEST_F(ObjectIndex, AnObjectNeverRegisteredLeavesItsNamesakeAlone) {
    Item* loaded = Create(42, AuIdxEvent);
    // Made for a bank item whose read failed before it registered.
    Item* refused = AuNew<Item>(g_DefaultPoolId, 42, AuIdxEvent);
    refused->AddRef();
    // Removal has to go by the object and not by its id, or this release would take the loaded 42
    // out of the index.
    EXPECT_EQ(refused->Release(), 0u);
    EXPECT_EQ(g_pIndex->Count(AuIdxEvent), 1u);
    EXPECT_EQ(g_pIndex->GetPtrAndAddRef(AuIdxEvent, 42), loaded);
    loaded->Release();
    loaded->Release();
    EXPECT_EQ(g_pIndex->Count(AuIdxEvent), 0u);
}

TEST_F(ObjectIndex, TerminationReleasesOnlyTheEngineOwnObjects) {
    // A clone whose destructor lets go of another clone in the same chain.
    constexpr AuUniqueID kTop = 0x80000000u;
    Item* loaded = Create(10, AuIdxEffect);
    Item* inner = Create(kTop | 10, AuIdxEffect);
    inner->AddRef();  // the outer clone's reference
    Create(kTop | (10 + CAuObjectIndex::kNumBuckets), AuIdxEffect, inner);
    Item* node = Create(kTop | 3, AuIdxAudioNode);
    // Termination gives up one reference, so a node with two survives with one.
    node->AddRef();  // still used elsewhere
    // The top bit is set here too, but the state table is not swept, so its count stays at 1.
    Item* state = Create(kTop | 4, AuIdxState);

    // Inner has two references: one is released by this call, the other by the outer clone's
    // destructor. The walk along their shared chain must cope with inner disappearing.
    g_pIndex->ReleaseEngineObjects();

    EXPECT_EQ(g_pIndex->GetPtrAndAddRef(AuIdxEffect, kTop | 10), nullptr);
    EXPECT_EQ(g_pIndex->GetPtrAndAddRef(AuIdxEffect, kTop | (10 + CAuObjectIndex::kNumBuckets)),
              nullptr);
    EXPECT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(loaded->RefCount(), 1u);
    EXPECT_EQ(node->RefCount(), 1u);
    EXPECT_EQ(state->RefCount(), 1u);
    loaded->Release();
    node->Release();
    state->Release();
}

}  // namespace
