// The managers around the property nodes (transitions stepped by hand, game
// parameters, states) and an actor node that records what reaches its
// instances.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "PoolFixture.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/core/TransitionMgr.h"
#include "audio/engine/objects/ActorNode.h"
#include "audio/engine/objects/NodeServices.h"
#include "audio/engine/objects/StateObject.h"

// The game object of calls for every object.
constexpr AuGameObjectID kAll = AU_INVALID_GAME_OBJECT;

// An actor node whose instances are a log of what reached them.
class TestActor : public CAuWithChildren<CAuActorNode> {
public:
    TestActor(AuUniqueID id, AuNodeType type) : CAuWithChildren<CAuActorNode>(id), m_type(type) {}
    AuNodeType NodeType() const override { return m_type; }

    struct Param {
        uint32_t kind;
        float value;
        AuGameObjectID gameObject;
    };
    struct Modifier {
        float ratio;
        AuGameObjectID gameObject;
        uint8_t flags;
    };
    std::vector<Param> params;
    std::vector<Modifier> modifiers;
    std::vector<Param> positioning;
    std::vector<std::pair<uint32_t, uint32_t>> bypass;  // bits, mask
    std::vector<uint32_t> fxUpdates;
    int recalcs = 0;
    AURESULT playToEndResult = AU_Success;
    int playedToEnd = 0;

    using CAuActorNode::EnsurePositioning;

protected:
    bool IsBusNode() const override { return m_type == AuNodeBus; }
    AURESULT AcceptChild(CAuAudioNode* child) override {
        if (m_type != AuNodeBus) return CAuAudioNode::AcceptChild(child);
        child->SetOutputBus(this);
        return AU_Success;
    }
    void NotifyInstances(const AuNotificationRecord& record) override {
        params.push_back({record.kind, record.value, record.gameObject});
    }
    void ModifyInstances(float ratio, AuGameObjectID gameObject, const AuModifierKey& key,
                         bool /*perObject*/) override {
        modifiers.push_back({ratio, gameObject, key.flags});
    }
    void PositionInstances(float value, uint32_t kind, AuGameObjectID gameObject,
                           const AuArray<AuGameObjectID>* /*exceptions*/) override {
        positioning.push_back({kind, value, gameObject});
    }
    void RecalcInstances() override { ++recalcs; }
    void BypassInstances(uint32_t bits, uint32_t mask, AuGameObjectID /*gameObject*/,
                         const AuArray<AuGameObjectID>* /*exceptions*/) override {
        bypass.emplace_back(bits, mask);
    }
    void UpdateInstancesFx(uint32_t slot) override { fxUpdates.push_back(slot); }
    AURESULT PlayInstancesToEnd(AuGameObjectID, AuUniqueID, AuPlayingID) override {
        ++playedToEnd;
        return playToEndResult;
    }

private:
    AuNodeType m_type;
};

// The pools, the object index, a registry with objects 5 and 6, a transition
// manager on a frame count the test moves, and the fake managers installed.
class NodeServicesTest : public DefaultPoolTest {
protected:
    static uint32_t CurrentFrame() { return s_frame; }
    // Runs the transitions for `frames` more frames (5 ms each).
    void Step(uint32_t frames) {
        for (uint32_t i = 0; i < frames; ++i) g_pTransitionMgr->ProcessTransitions(++s_frame);
    }

    void SetUp() override {
        DefaultPoolTest::SetUp();
        s_frame = 0;
        ASSERT_EQ(AuCurves::BuildTables(), AU_Success);
        g_pTransitionMgr = AuNew<CAuTransitionMgr>(g_DefaultPoolId);
        ASSERT_EQ(g_pTransitionMgr->Init(0, 5, &CurrentFrame), AU_Success);
        g_pRTPCMgr = AuNew<CAuRTPCMgr>(g_DefaultPoolId);
        ASSERT_EQ(g_pRTPCMgr->Init(), AU_Success);
        g_pStateMgr = AuNew<CAuStateMgr>(g_DefaultPoolId);
        ASSERT_EQ(g_pStateMgr->Init(), AU_Success);
        ASSERT_EQ(g_pStateMgr->AddStateGroup(kGroup), AU_Success);
        g_pIndex = AuNew<CAuObjectIndex>(g_DefaultPoolId);
        g_pRegistryMgr = AuNew<CAuRegistryMgr>(g_DefaultPoolId);
        ASSERT_EQ(g_pRegistryMgr->Init(), AU_Success);
        ASSERT_NE(g_pRegistryMgr->RegisterObject(5), nullptr);
        ASSERT_NE(g_pRegistryMgr->RegisterObject(6), nullptr);
    }
    void TearDown() override {
        for (CAuIndexedObject* object : held) object->Release();
        held.clear();
        AuDelete(g_DefaultPoolId, g_pStateMgr);
        g_pStateMgr = nullptr;
        AuDelete(g_DefaultPoolId, g_pRTPCMgr);
        g_pRTPCMgr = nullptr;
        AuDelete(g_DefaultPoolId, g_pTransitionMgr);
        g_pTransitionMgr = nullptr;
        AuCurves::FreeTables();
        AuDelete(g_DefaultPoolId, g_pRegistryMgr);
        g_pRegistryMgr = nullptr;
        AuDelete(g_DefaultPoolId, g_pIndex);
        g_pIndex = nullptr;
        DefaultPoolTest::TearDown();
    }
    // Indexed, with one reference the fixture keeps as a bank would.
    template <typename T, typename... Args>
    T* Make(Args&&... args) {
        T* object = AuNew<T>(g_DefaultPoolId, std::forward<Args>(args)...);
        object->AddRef();
        g_pIndex->Insert(object);
        held.push_back(object);
        return object;
    }
    TestActor* Actor(AuUniqueID id, AuNodeType type = AuNodeActorMixer) {
        return Make<TestActor>(id, type);
    }
    void Drop(CAuIndexedObject* object) {
        for (size_t i = 0; i < held.size(); ++i) {
            if (held[i] == object) held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
        }
        object->Release();
    }
    // Makes the node busy, as a playing instance would.
    static void Activate(CAuAudioNode* node) {
        AuCountingRecord record;
        ASSERT_EQ(node->IncrementPlayCount(record), AU_Success);
    }

    // Sets a game parameter for an object, or for every object.
    static void SetParameter(AuUniqueID rtpcId, float value, AuGameObjectID gameObject = kAll) {
        ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(rtpcId, value, gameObject, TransParams{}),
                  AU_Success);
    }
    // The state group every fixture knows; its state moves at once.
    static constexpr AuUniqueID kGroup = 40;
    static void SetState(AuUniqueID state) {
        g_pStateMgr->ApplyStateChange(kGroup, state, true, true);
    }
    // The driven property takes the game parameter's value, 0..100.
    static constexpr AuCurvePoint kIdentity[2] = {{0.0f, 0.0f, AuCurveInterpolation_Linear},
                                                  {100.0f, 100.0f, AuCurveInterpolation_Linear}};

    static inline uint32_t s_frame = 0;
    std::vector<CAuIndexedObject*> held;
};
