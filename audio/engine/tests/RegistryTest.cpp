// The game-object registry on its own: registrations, the values of an
// emitter, and what happens when an object goes.
#include <gtest/gtest.h>

#include <vector>

#include "PoolFixture.h"
#include "audio/engine/core/RegistryMgr.h"

namespace {

// Globals, because the hooks are lambdas without captures that become plain function pointers.
// SetUp resets both before each test.
std::vector<AuUniqueID> g_droppedNodes;
uint32_t g_droppedParameters = 0;

const AuRegistryObjectGoneHooks& RecordingGoneHooks() {
    // Static, so the address given to the registry stays valid after this function returns.
    static const AuRegistryObjectGoneHooks hooks{
        [](AuUniqueID node, CAuRegisteredObj*) { g_droppedNodes.push_back(node); },
        [](CAuRegisteredObj*) { ++g_droppedParameters; }};
    return hooks;
}

class Registry : public DefaultPoolTest {
protected:
    void SetUp() override {
        DefaultPoolTest::SetUp();
        g_droppedNodes.clear();
        g_droppedParameters = 0;
        CAuRegistryMgr::SetObjectGoneHooks(&RecordingGoneHooks());
        ASSERT_EQ(registry.Init(), AU_Success);
    }
    void TearDown() override {
        // The registry ends while the hooks are still set and the pools still exist, since ending
        // it can release objects that need both.
        registry.Term();
        CAuRegistryMgr::SetObjectGoneHooks(nullptr);
        DefaultPoolTest::TearDown();
    }
    CAuRegistryMgr registry;
};

TEST_F(Registry, ObjectZeroStandsForTheGlobalOperations) {
    // Object 0 is there right after Init, without a RegisterObject call, and it is counted.
    EXPECT_EQ(registry.NumObjects(), 1u);
    CAuRegisteredObj* global = registry.GetObjAndAddref(0);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->NumPositions(), 1u);
    EXPECT_EQ(global->PositionListener(), 0);
    EXPECT_EQ(global->PositionType(), MultiPositionType_SingleSource);
    global->Release();
    ASSERT_NE(registry.RegisterObject(5), nullptr);
    ASSERT_NE(registry.RegisterObject(6), nullptr);
    registry.UnregisterAll();
    // UnregisterAll takes 5 and 6 away but leaves object 0 reachable.
    EXPECT_EQ(registry.NumObjects(), 1u);
    EXPECT_EQ(registry.GetObjAndAddref(5), nullptr);
    global = registry.GetObjAndAddref(0);
    ASSERT_NE(global, nullptr);
    global->Release();
}

TEST_F(Registry, RegisteringTwiceGivesTheSameObjectWithOneReference) {
    CAuRegisteredObj* first = registry.RegisterObject(40);
    EXPECT_EQ(registry.RegisterObject(40), first);
    // The second call adds no reference. The one counted is the registry's own, which is not
    // enough to make the object active.
    EXPECT_EQ(first->RefCount(), 1);
    EXPECT_FALSE(registry.IsObjectActive(40));
    // New objects hear listener 0 with every listener's positions.
    EXPECT_EQ(first->ListenerMask(), 1u);
    EXPECT_EQ(first->PositionListener(), -1);
    EXPECT_EQ(first->DryLevel(), 1.0f);
}

TEST_F(Registry, EmitterValuesAreKeptAsTheMixerReadsThem) {
    ASSERT_NE(registry.RegisterObject(7), nullptr);
    const AuSoundPosition positions[3] = {{{1, 2, 3}, {0, 0, 1}}, {{4, 5, 6}, {0, 0, 1}}, {}};
    ASSERT_EQ(registry.SetObjectPosition(7, positions, 3, MultiPositionType_MultiDirections, 2),
              AU_Success);
    // One reference is held across the setters below, so their effect is read from the same
    // object. It is released at the end.
    CAuRegisteredObj* object = registry.GetObjAndAddref(7);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->NumPositions(), 3u);
    EXPECT_EQ(object->Positions()[1].position.y, 5.0f);
    EXPECT_EQ(object->PositionType(), MultiPositionType_MultiDirections);
    EXPECT_EQ(object->PositionListener(), 2);

    // Sends without an environment or without a level go; the rest close up.
    const AuEnvironmentValue sends[4] = {{11, 0.5f}, {0, 0.7f}, {12, 0.0f}, {13, 0.25f}};
    // Of the four sends, the second has no environment and the third no level. That leaves 11 and
    // 13 side by side, and a 0 id marks the first free place.
    ASSERT_EQ(registry.SetEnvironmentValues(7, sends, 4), AU_Success);
    EXPECT_EQ(object->EnvironmentValues()[0].environmentId, 11u);
    EXPECT_EQ(object->EnvironmentValues()[1].environmentId, 13u);
    EXPECT_EQ(object->EnvironmentValues()[2].environmentId, 0u);
    // The array has four sends, so a count of 5 must be refused before a fifth is read.
    EXPECT_EQ(registry.SetEnvironmentValues(7, sends, 5), AU_Fail);

    ASSERT_EQ(registry.SetObstructionOcclusion(7, 3, 0.5f, 2.0f), AU_Success);
    // Levels are kept as bytes: 0.5 * 255 = 127.5 is cut to 127. For the occlusion, 2.0 would give
    // 510, which wrapped to a byte would be 254 rather than 255.
    EXPECT_FLOAT_EQ(object->Obstruction(3), 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(object->Occlusion(3), 1.0f);  // held at the top, not wrapped
    EXPECT_EQ(registry.SetObstructionOcclusion(7, 8, 0.5f, 0.5f), AU_Fail);
    // The plus sign turns each lambda into a function pointer. The three then share one type,
    // which the braced list needs.
    for (auto set : {+[](CAuRegistryMgr& r) { return r.SetDryLevel(99, 0.5f); },
                     +[](CAuRegistryMgr& r) { return r.SetActiveListeners(99, 3); },
                     +[](CAuRegistryMgr& r) { return r.SetAttenuationScaling(99, 2.0f); }}) {
        EXPECT_EQ(set(registry), AU_Fail);  // unknown object
    }
    object->Release();
}

TEST_F(Registry, AnObjectStillInUseOutlivesItsRegistration) {
    ASSERT_NE(registry.RegisterObject(8), nullptr);
    const AuSoundPosition position{{9, 9, 9}, {0, 0, 1}};
    ASSERT_EQ(registry.SetObjectPosition(8, &position, 1, MultiPositionType_SingleSource, -1),
              AU_Success);
    CAuRegisteredObj* playing = registry.GetObjAndAddref(8);  // a sound plays on it
    ASSERT_EQ(playing->AddModifiedNode(501), AU_Success);
    // Adding 501 again succeeds but does not add an entry, so the count below is 2.
    ASSERT_EQ(playing->AddModifiedNode(501), AU_Success);
    ASSERT_EQ(playing->AddModifiedNode(502), AU_Success);
    EXPECT_EQ(playing->NumModifiedNodes(), 2u);
    EXPECT_TRUE(registry.IsObjectActive(8));
    AuArray<AuGameObjectID> active;
    // The array needs its pool before the registry fills it, and Term gives the memory back before
    // the fixture ends the pools.
    active.SetPool(g_DefaultPoolId);
    ASSERT_EQ(registry.GetActiveObjects(active), AU_Success);
    ASSERT_EQ(active.Length(), 1u);
    EXPECT_EQ(active[0], 8u);
    active.Term();

    // This drops only the registry's reference. The object can no longer be looked up, but the
    // reference in `playing` keeps its data, and the hooks wait.
    registry.UnregisterObject(8);
    EXPECT_EQ(registry.GetObjAndAddref(8), nullptr);
    EXPECT_EQ(playing->Positions()[0].position.x, 9.0f);
    EXPECT_TRUE(g_droppedNodes.empty());
    // A new registration of the id is a new object.
    CAuRegisteredObj* again = registry.RegisterObject(8);
    // Both objects are alive at this point, so the addresses must differ.
    EXPECT_NE(again, playing);
    EXPECT_EQ(again->NumPositions(), 0u);
    // The sound ends: the nodes drop their data, the parameters theirs.
    playing->Release();
    // The last release runs the node hook once per modified node, in the order they were added,
    // and the parameter hook once for the object.
    EXPECT_EQ(g_droppedNodes, (std::vector<AuUniqueID>{501, 502}));
    EXPECT_EQ(g_droppedParameters, 1u);
}

TEST_F(Registry, PerNodeRecordsLiveWithTheirObject) {
    CAuRegisteredObj* a = registry.RegisterObject(21);
    CAuRegisteredObj* b = registry.RegisterObject(22);
    // Both start at 9, so reading 0 shows that the getter writes its outputs even when no record
    // exists.
    uint32_t first = 9;
    uint32_t second = 9;
    CAuRegistryMgr::GetPerNodeRecord(a, 300, first, second);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    ASSERT_EQ(CAuRegistryMgr::SetPerNodeRecord(a, 300, 4, 2), AU_Success);
    ASSERT_EQ(CAuRegistryMgr::SetPerNodeRecord(b, 300, 5, 1), AU_Success);
    // A second set for the same node and object replaces the pair: 4 and 2 become 4 and 3.
    ASSERT_EQ(CAuRegistryMgr::SetPerNodeRecord(a, 300, 4, 3), AU_Success);
    CAuRegistryMgr::GetPerNodeRecord(a, 300, first, second);
    EXPECT_EQ(first, 4u);
    EXPECT_EQ(second, 3u);
    EXPECT_EQ(CAuRegistryMgr::SetPerNodeRecord(nullptr, 300, 1, 1), AU_Fail);
    // With an object given, only its record for node 300 goes, and b keeps 5. The null passed
    // further down stands for every object.
    registry.RemovePerNodeRecords(300, a);
    CAuRegistryMgr::GetPerNodeRecord(a, 300, first, second);
    EXPECT_EQ(first, 0u);
    CAuRegistryMgr::GetPerNodeRecord(b, 300, first, second);
    EXPECT_EQ(first, 5u);
    registry.RemovePerNodeRecords(300, nullptr);
    CAuRegistryMgr::GetPerNodeRecord(b, 300, first, second);
    EXPECT_EQ(first, 0u);
}

}  // namespace
