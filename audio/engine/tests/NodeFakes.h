// Stand-ins for the managers around the property nodes: game parameters held
// in a table and state groups with a settable current state; a transition
// manager stepped by hand; and an actor node that records what reaches its
// instances.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "PoolFixture.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/TransitionMgr.h"
#include "audio/engine/objects/ActorNode.h"
#include "audio/engine/objects/NodeServices.h"
#include "audio/engine/objects/StateObject.h"

// The game object of calls for every object.
constexpr AuGameObjectID kAll = AU_INVALID_GAME_OBJECT;

class FakeRtpcs final : public IAuRtpcSubscriptions {
public:
    struct Subscription {
        void* subscriber;
        AuUniqueID rtpcId;
        uint32_t paramId;
        uint32_t curveId;
        uint32_t count;
        AuRtpcSubscriberKind kind;
    };
    AURESULT SubscribeRTPC(void* subscriber, AuUniqueID rtpcId, uint32_t paramId, uint32_t curveId,
                           uint32_t /*scaling*/, const AuCurvePoint* /*points*/, uint32_t count,
                           AuGameObjectID /*gameObject*/, AuRtpcSubscriberKind kind) override {
        subscriptions.push_back({subscriber, rtpcId, paramId, curveId, count, kind});
        return AU_Success;
    }
    bool UnsubscribeRTPC(void* /*subscriber*/, uint32_t paramId, uint32_t curveId) override {
        unsubscribed.emplace_back(paramId, curveId);
        return keepSubscribed;
    }
    void UnsubscribeRTPC(void* /*subscriber*/, uint32_t paramId) override {
        wholeUnsubscribed.push_back(paramId);
    }
    float GetRTPCConvertedValue(void* /*subscriber*/, uint32_t paramId,
                                AuGameObjectID gameObject) override {
        auto found = values.find({paramId, gameObject});
        if (found != values.end()) return found->second;
        found = values.find({paramId, AU_INVALID_GAME_OBJECT});
        return found != values.end() ? found->second : 0.0f;
    }

    std::map<std::pair<uint32_t, AuGameObjectID>, float> values;
    std::vector<Subscription> subscriptions;
    std::vector<std::pair<uint32_t, uint32_t>> unsubscribed;
    std::vector<uint32_t> wholeUnsubscribed;
    bool keepSubscribed = false;
};

class FakeStates final : public IAuStateMembership {
public:
    AURESULT AddMember(AuUniqueID group, CAuPropertyNode* node) override {
        if (group == unknownGroup) return AU_UnknownStateGroup;
        members.emplace_back(group, node);
        return AU_Success;
    }
    void RemoveMember(AuUniqueID group, CAuPropertyNode* node) override {
        for (size_t i = 0; i < members.size(); ++i) {
            if (members[i] == std::make_pair(group, node)) {
                members.erase(members.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }
    AuUniqueID GetState(AuUniqueID group) override {
        auto found = current.find(group);
        return found != current.end() ? found->second : 0;
    }

    std::vector<std::pair<AuUniqueID, CAuPropertyNode*>> members;
    std::map<AuUniqueID, AuUniqueID> current;
    AuUniqueID unknownGroup = 0xBAD;
};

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
        g_pIndex = AuNew<CAuObjectIndex>(g_DefaultPoolId);
        g_pRegistryMgr = AuNew<CAuRegistryMgr>(g_DefaultPoolId);
        ASSERT_EQ(g_pRegistryMgr->Init(), AU_Success);
        ASSERT_NE(g_pRegistryMgr->RegisterObject(5), nullptr);
        ASSERT_NE(g_pRegistryMgr->RegisterObject(6), nullptr);
        g_pNodeRtpcs = &rtpcs;
        g_pNodeStates = &states;
    }
    void TearDown() override {
        for (CAuIndexedObject* object : held) object->Release();
        held.clear();
        g_pNodeRtpcs = nullptr;
        g_pNodeStates = nullptr;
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

    static inline uint32_t s_frame = 0;
    FakeRtpcs rtpcs;
    FakeStates states;
    std::vector<CAuIndexedObject*> held;
};
