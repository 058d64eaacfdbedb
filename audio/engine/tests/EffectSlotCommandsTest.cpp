// Effects the game puts into node slots (commands 40 and 41): shared bank
// effects and clones, on the node kinds that take effects; a clone the
// slot does not take goes.
#include <gtest/gtest.h>

#include "NodeFakes.h"
#include "audio/engine/core/EffectSlotCommands.h"
#include "audio/engine/core/FxObjects.h"

namespace {

class EffectSlotCommands : public NodeServicesTest {
protected:
    // A clone as CloneEffect leaves it: indexed, with its own reference.
    static CAuFxBase* Clone(AuUniqueID id) {
        auto* clone = AuNew<CAuFxBase>(g_DefaultPoolId, id);
        clone->AddRef();
        g_pIndex->Insert(clone);
        return clone;
    }
    static bool Indexed(AuUniqueID id) {
        CAuIndexedObject* object = g_pIndex->GetPtrAndAddRef(AuIdxEffect, id);
        if (object != nullptr) object->Release();
        return object != nullptr;
    }
};

TEST_F(EffectSlotCommands, ASharedEffectAndACloneTakeTheirSlots) {
    TestActor* node = Actor(1);
    AuExecuteSetEffect(1, 2, 70, true);
    ASSERT_NE(node->FxBlock(), nullptr);
    EXPECT_EQ(node->FxBlock()->slots[2].id, 70u);
    EXPECT_EQ(node->FxBlock()->slots[2].shared, 1);
    EXPECT_EQ(node->fxUpdates, std::vector<uint32_t>{2}) << "the instances set the slot up again";

    Clone(0x80000001u);
    AuExecuteSetEffect(1, 2, 0x80000001u, false);
    EXPECT_EQ(node->FxBlock()->slots[2].id, 0x80000001u);
    EXPECT_EQ(node->FxBlock()->slots[2].shared, 0);
    EXPECT_TRUE(Indexed(0x80000001u)) << "the slot keeps the clone";
    // Another effect in its place lets the clone go.
    AuExecuteSetEffect(1, 2, 71, true);
    EXPECT_FALSE(Indexed(0x80000001u));

    // A bus takes one too (its stages, none here, set up again).
    TestActor* bus = Actor(10, AuNodeBus);
    AuExecuteSetEffect(10, 0, 72, true);
    EXPECT_EQ(bus->FxBlock()->slots[0].id, 72u);
}

TEST_F(EffectSlotCommands, ACloneNoSlotTakesIsReleased) {
    TestActor* motion = Actor(11, AuNodeMotionBus);
    struct Row {
        const char* name;
        AuUniqueID node;
        uint32_t slot;
    };
    const Row rows[] = {
        {"a node kind without effects", 11, 0},
        {"a node not loaded", 99, 0},
        {"a slot past the fourth", 1, 4},
    };
    Actor(1);
    AuUniqueID id = 0x80000010u;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Clone(++id);
        AuExecuteSetEffect(row.node, row.slot, id, false);
        EXPECT_FALSE(Indexed(id));
    }
    EXPECT_EQ(motion->FxBlock(), nullptr);
    // A shared effect is the bank's: nothing is released for it.
    Make<CAuFxBase>(73);
    AuExecuteSetEffect(99, 0, 73, true);
    EXPECT_TRUE(Indexed(73));
}

}  // namespace
