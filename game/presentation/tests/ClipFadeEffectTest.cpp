// The clip-fade effect: node, entity and group fades, their bounds, the
// slots read from a settings entity and mirrored, the slot binding and the
// outside numbers it refuses.
#include "game/presentation/render/ClipFadeEffect.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyPlainProperties.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tov/Strings/InternedString.h"

namespace {

class FakeScenes : public ITQClipFadeScenes {
public:
    KyAVObject* GetSceneGraph(tun::EntityID entity) override {
        auto found = roots.find(entity);
        return found != roots.end() ? found->second.Get() : nullptr;
    }
    bool ReadFloat(tun::EntityID entity, uint32_t property, float& value) override {
        auto found = floats.find({entity, property});
        if (found == floats.end()) return false;
        value = found->second;
        return true;
    }
    bool ReadAssetURN(tun::EntityID entity, uint32_t property, std::string& urn) override {
        auto found = urns.find({entity, property});
        if (found == urns.end()) return false;
        urn = found->second;
        return true;
    }
    bool ReadPoint3(tun::EntityID entity, uint32_t property, float (&value)[3]) override {
        auto found = points.find({entity, property});
        if (found == points.end()) return false;
        for (int i = 0; i < 3; ++i) value[i] = found->second[i];
        return true;
    }
    KyTexture* GetSlotTexture() override { return slotTexture; }
    std::map<tun::EntityID, KyPointer<KyAVObject>> roots;
    KyPointer<KyTexture> slotTexture;
    std::map<std::pair<tun::EntityID, uint32_t>, float> floats;
    std::map<std::pair<tun::EntityID, uint32_t>, std::string> urns;
    std::map<std::pair<tun::EntityID, uint32_t>, std::array<float, 3>> points;
};

// Slot 0's properties on the settings entity.
constexpr uint32_t kBegin0 = 0xe0351a8c, kEnd0 = 0x24b075eb, kFadeIn0 = 0xb2f068f5,
                   kFadeOut0 = 0x33129cc3, kAsset0 = 0x21510af5;
constexpr tun::EntityID kSettings = 50, kReference = 51;

class ClipFadeEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        effect().SetScenes(&scenes);
    }
    void TearDown() override {
        TQClipFadeEffect::Destroy();
        scenes.roots.clear();
        scenes.slotTexture = nullptr;
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    static TQClipFadeEffect& effect() { return TQClipFadeEffect::Get(); }
    // A registered mesh in the group, its property at the value.
    KyPointer<KyMesh> Node(uint16_t group, float value = 1.0f) {
        KyPointer<KyMesh> mesh = new KyMesh();
        auto* property = new KyCustomProperty();
        property->m_uValue = group;
        property->m_fValue = value;
        mesh->AttachProperty(property);
        effect().RegisterNode(mesh, property);
        return mesh;
    }
    static float ValueOf(KyAVObject* node) {
        return static_cast<KyCustomProperty*>(node->GetProperty(KyProperty::kCustom))->m_fValue;
    }

    FakeScenes scenes;
};

TEST_F(ClipFadeEffectTest, ANodeFadesInOverItsDurationAndEndsJustShortOfOne) {
    KyPointer<KyMesh> node = Node(0, 0.0f);
    effect().StartNodeFadeIn(node, 2.0f, false);
    effect().Tick(1.0f);
    EXPECT_FLOAT_EQ(ValueOf(node), 0.5f);
    EXPECT_TRUE(effect().HasFadeInTimer(node));
    effect().Tick(1.5f);
    EXPECT_FLOAT_EQ(ValueOf(node), 0.999999f);
    EXPECT_FALSE(effect().HasFadeInTimer(node));

    KyPointer<KyMesh> out = Node(1);
    effect().StartNodeFadeOut(out, 1.0f, false);
    effect().Tick(2.0f);
    EXPECT_FLOAT_EQ(ValueOf(out), 0.000001f);
}

TEST_F(ClipFadeEffectTest, DurationsThatAreNoNumberOrNegativeAreImmediate) {
    struct Row {
        const char* name;
        float duration;
    } rows[] = {
        {"zero", 0.0f},
        {"negative", -3.0f},
        {"NaN", std::numeric_limits<float>::quiet_NaN()},
        {"infinite", std::numeric_limits<float>::infinity()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPointer<KyMesh> node = Node(2, 0.0f);
        effect().StartNodeFadeIn(node, row.duration, false);
        effect().Tick(1.0f / 60.0f);
        EXPECT_EQ(ValueOf(node), 1.0f);
        effect().UnregisterNode(node);
    }
}

TEST_F(ClipFadeEffectTest, AFadeInTheSameDirectionWaitsForTheOtherOne) {
    KyPointer<KyMesh> node = Node(0, 0.0f);
    effect().StartNodeFadeIn(node, 1.0f, false);
    effect().Tick(2.0f);
    effect().StartNodeFadeIn(node, 1.0f, false);
    EXPECT_FALSE(effect().HasFadeInTimer(node));
    effect().StartNodeFadeOut(node, 1.0f, false);
    effect().StartNodeFadeIn(node, 4.0f, false);
    EXPECT_TRUE(effect().HasFadeInTimer(node));
    // The fade-out's timer is left to run.
    EXPECT_TRUE(effect().HasFadeOutTimer(node));
}

TEST_F(ClipFadeEffectTest, GroupFadesBoundTheValuesOfTheirNodes) {
    KyPointer<KyMesh> rising = Node(3, 0.3f);
    effect().FadeInGroup(3, 10.0f);
    // The node's own timer is fresh: its value comes from the group then.
    effect().CancelNodeFadeIn(rising);
    effect().Tick(6.0f);
    EXPECT_FLOAT_EQ(effect().FindGroup(3)->value, 0.6f);
    EXPECT_FLOAT_EQ(ValueOf(rising), 0.6f);

    KyPointer<KyMesh> falling = Node(4, 0.9f);
    effect().FadeOutGroup(4, 10.0f);
    effect().CancelNodeFadeOut(falling);
    effect().Tick(8.0f);
    EXPECT_FLOAT_EQ(effect().FindGroup(4)->value, 0.2f);
    EXPECT_FLOAT_EQ(ValueOf(falling), 0.2f);
    EXPECT_EQ(effect().FindGroup(4)->state, TQClipFadeEffect::kFadingOut);
    effect().Tick(5.0f);
    EXPECT_EQ(effect().FindGroup(4)->state, TQClipFadeEffect::kFadedOut);
}

TEST_F(ClipFadeEffectTest, AGroupAlreadyFadingOutIgnoresASecondFadeAndACancelStopsWhereItIs) {
    KyPointer<KyMesh> node = Node(5);
    effect().FadeOutGroup(5, 2.0f);
    effect().Tick(1.0f);
    const TQClipFadeEffect::GroupFade before = *effect().FindGroup(5);
    effect().FadeOutGroup(5, 1.0f);
    EXPECT_EQ(effect().FindGroup(5)->duration, before.duration);
    EXPECT_EQ(effect().FindGroup(5)->remaining, before.remaining);
    const float value = ValueOf(node);
    EXPECT_FLOAT_EQ(value, 0.5f);
    effect().CancelGroupFadeOut(5);
    EXPECT_FALSE(effect().HasFadeOutTimer(node));
    effect().Tick(0.5f);
    EXPECT_EQ(ValueOf(node), value);
    ASSERT_NE(effect().FindGroup(5), nullptr);
}

TEST_F(ClipFadeEffectTest, EntityFadesReachTheMeshesOfTheEntitysSceneGraph) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyMesh> first = Node(6, 0.0f), second = Node(6, 0.0f);
    root->AttachChild(first);
    root->AttachChild(second);
    scenes.roots[9] = root.Get();
    effect().FadeInEntity(1.0f, 9);
    effect().Tick(0.25f);
    EXPECT_FLOAT_EQ(ValueOf(first), 0.25f);
    EXPECT_FLOAT_EQ(ValueOf(second), 0.25f);
    effect().CancelEntityFadeIn(9);
    EXPECT_FALSE(effect().HasFadeInTimer(first));
    effect().UnregisterEntity(9);
    EXPECT_FALSE(effect().IsRegistered(first));
    EXPECT_FALSE(effect().IsRegistered(second));
    // An entity without a scene graph is nothing to fade.
    effect().FadeOutEntity(1.0f, 10);
    EXPECT_EQ(effect().GetRegisteredCount(), 0u);
}

TEST_F(ClipFadeEffectTest, SlotsAreReadKeptInOrderAndMirroredAboutTheReference) {
    scenes.floats[{kSettings, kBegin0}] = 5.0f;
    scenes.floats[{kSettings, kEnd0}] = 1.0f;
    scenes.floats[{kSettings, kFadeIn0}] = 2.0f;
    scenes.floats[{kSettings, kFadeOut0}] = 4.0f;
    scenes.urns[{kSettings, kAsset0}] = "urn:uuid:5f000000-0000-4000-8000-000000000001";
    scenes.points[{kReference, TQClipFadeEffect::kPositionProperty}] = {10.0f, 0.0f, 0.0f};
    effect().SetEntities(kSettings, kReference);
    effect().UpdateSlots();
    const TQClipFadeEffect::Slot& slot = effect().GetSlot(0);
    // The fade-out edge 4 <= begin 5 becomes 5.01, end 1 <= fade-in 2 becomes
    // 2.01; then each v becomes 10 - v.
    EXPECT_FLOAT_EQ(slot.clipBegin, 5.0f);
    EXPECT_NEAR(slot.fadeOutEdge, 10.0f - 5.01f, 1e-5);
    EXPECT_NEAR(slot.clipEnd, 10.0f - 2.01f, 1e-5);
    EXPECT_FLOAT_EQ(slot.fadeInEdge, 8.0f);
    EXPECT_EQ(slot.asset, "urn:uuid:5f000000-0000-4000-8000-000000000001");
    // Slots beyond 15 keep the open window.
    EXPECT_EQ(effect().GetSlot(16).clipBegin, 100000.0f);
    EXPECT_EQ(effect().GetSlot(18).fadeOutEdge, 99999.0f);
    // Without settings the open windows come back.
    effect().SetEntities(tun::kInvalidEntityID, tun::kInvalidEntityID);
    effect().UpdateSlots();
    EXPECT_EQ(effect().GetSlot(0).clipBegin, 100000.0f);
    EXPECT_TRUE(effect().GetSlot(0).asset.empty());
}

TEST_F(ClipFadeEffectTest, OutsideSlotValuesLeaveTheOpenWindowAndTextsThatAreNoURNStayEmpty) {
    scenes.floats[{kSettings, kBegin0}] = std::numeric_limits<float>::quiet_NaN();
    scenes.floats[{kSettings, kEnd0}] = 1.0f;
    scenes.urns[{kSettings, kAsset0}] = "Textures/Clip.dds";
    effect().SetEntities(kSettings, tun::kInvalidEntityID);
    effect().UpdateSlots();
    const TQClipFadeEffect::Slot& slot = effect().GetSlot(0);
    EXPECT_EQ(slot.clipBegin, 0.0f - 100000.0f);
    // The open window's end lies below its fade-in edge: it moves to just
    // above it before the mirror, as every read slot's does.
    EXPECT_NEAR(slot.clipEnd, 99998.99f, 0.02f);
    EXPECT_TRUE(slot.asset.empty());
    for (float value : {slot.clipBegin, slot.clipEnd, slot.fadeInEdge, slot.fadeOutEdge})
        EXPECT_TRUE(std::isfinite(value));
}

TEST_F(ClipFadeEffectTest, ASlotIndexBeyondTheSlotsBindsNone) {
    struct Row {
        uint16_t index;
        bool bound;
    } rows[] = {{0, true}, {18, true}, {19, false}, {40, false}, {0xFFFF, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        KyPointer<KyMesh> node = Node(row.index);
        auto* property = static_cast<KyCustomProperty*>(node->GetProperty(KyProperty::kCustom));
        property->m_pvData = reinterpret_cast<void*>(uintptr_t{1});
        effect().BindNodeToSlot(node);
        if (row.bound) EXPECT_EQ(property->m_pvData, &effect().GetSlot(row.index));
        else EXPECT_EQ(property->m_pvData, nullptr);
    }
}

// A node registered again under another slot is bounded by both groups
// through its newest property; unregistered, it leaves both, and the
// groups' fades then write nothing for it (a member kept past its entry
// would write through what the registry let go).
TEST_F(ClipFadeEffectTest, ANodeRegisteredUnderTwoGroupsLeavesBothWhenUnregistered) {
    KyPointer<KyMesh> node = Node(2, 0.5f);
    // A timer of the first registration writes the new property too.
    effect().StartNodeFadeIn(node, 4.0f, false);
    auto* moved = new KyCustomProperty();
    moved->m_uValue = 6;
    moved->m_fValue = 0.9f;
    KyPointer<KyCustomProperty> keepMoved = moved;
    effect().RegisterNode(node, moved);
    EXPECT_EQ(effect().GetGroupMemberCount(2), 1u);
    EXPECT_EQ(effect().GetGroupMemberCount(6), 1u);
    effect().FadeOutGroup(2, 10.0f);
    effect().CancelNodeFadeOut(node);
    effect().Tick(6.0f);
    EXPECT_FLOAT_EQ(moved->m_fValue, 0.4f);
    EXPECT_FLOAT_EQ(ValueOf(node), 0.5f);

    effect().UnregisterNode(node);
    EXPECT_EQ(effect().GetGroupMemberCount(2), 0u);
    EXPECT_EQ(effect().GetGroupMemberCount(6), 0u);
    node = nullptr;
    effect().FadeInGroup(6, 1.0f);
    effect().Tick(2.0f);
    EXPECT_FLOAT_EQ(moved->m_fValue, 0.4f);
}

// The meshes of one entity fade start together and run alike, but each
// timer is its own: one shortened keeps its partners' times, one cancelled
// leaves theirs running, and a fade started after that starts from its own.
TEST_F(ClipFadeEffectTest, TimersStartedTogetherGoOnAloneWhenOneIsChangedOrCancelled) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyMesh> shortened = Node(0, 0.0f), running = Node(0, 0.0f), cancelled = Node(0, 0.0f);
    for (KyMesh* mesh : {shortened.Get(), running.Get(), cancelled.Get()}) root->AttachChild(mesh);
    scenes.roots[9] = root.Get();
    effect().FadeInEntity(4.0f, 9);
    effect().Tick(1.0f);
    for (KyMesh* mesh : {shortened.Get(), running.Get(), cancelled.Get()}) EXPECT_FLOAT_EQ(ValueOf(mesh), 0.25f);
    // A fade-out clears the fading-in flag, so that the fade-in may be
    // continued over a shorter time: 1.5 s of the 3 s left.
    effect().StartNodeFadeOut(shortened, 10.0f, false);
    effect().CancelNodeFadeOut(shortened);
    effect().StartNodeFadeIn(shortened, 1.5f, true);
    effect().CancelNodeFadeIn(cancelled);
    KyPointer<KyMesh> later = Node(1, 0.0f);
    effect().StartNodeFadeIn(later, 8.0f, false);

    effect().Tick(1.0f);
    EXPECT_FLOAT_EQ(ValueOf(shortened), 1.0f - 0.5f / 1.5f);
    EXPECT_FLOAT_EQ(ValueOf(running), 0.5f);
    EXPECT_FLOAT_EQ(ValueOf(cancelled), 0.25f);
    EXPECT_FLOAT_EQ(ValueOf(later), 0.125f);
    effect().Tick(0.5f);
    EXPECT_FLOAT_EQ(ValueOf(shortened), 0.999999f);
    EXPECT_FALSE(effect().HasFadeInTimer(shortened));
    EXPECT_FLOAT_EQ(ValueOf(running), 0.625f);
    EXPECT_TRUE(effect().HasFadeInTimer(running));
    EXPECT_FLOAT_EQ(ValueOf(later), 0.1875f);
}

// A group fade continues the timers its nodes already have, each from its
// own remaining time: 2 s of the first's 3 s left, the second's 1.5 s kept.
TEST_F(ClipFadeEffectTest, AGroupFadeShortensEachRunningTimerFromItsOwnTime) {
    KyPointer<KyMesh> first = Node(8, 0.0f), second = Node(8, 0.0f), fresh = Node(8, 0.0f);
    effect().StartNodeFadeIn(first, 4.0f, false);
    effect().Tick(1.0f);
    effect().StartNodeFadeIn(second, 1.5f, false);
    for (KyMesh* mesh : {first.Get(), second.Get()}) {
        effect().StartNodeFadeOut(mesh, 10.0f, false);
        effect().CancelNodeFadeOut(mesh);
    }
    effect().FadeInGroup(8, 2.0f);
    effect().Tick(0.5f);
    EXPECT_FLOAT_EQ(effect().FindGroup(8)->value, 0.25f);
    EXPECT_FLOAT_EQ(ValueOf(first), 0.25f);
    EXPECT_FLOAT_EQ(ValueOf(second), 0.5f);
    EXPECT_FLOAT_EQ(ValueOf(fresh), 0.25f);
    effect().Tick(1.0f);
    EXPECT_FALSE(effect().HasFadeInTimer(second));
    EXPECT_TRUE(effect().HasFadeInTimer(first));
    EXPECT_FLOAT_EQ(ValueOf(first), 0.75f);
}

// Two nodes registered with one property: the timers are written one after
// the other, a finished one's place taken by the last, which is written
// next. Here the finished one is first, the last is moved to its place, and
// the second node's timer is written after it.
TEST_F(ClipFadeEffectTest, APropertyTwoNodesShareEndsWithTheTimerWrittenLast) {
    KyPointer<KyMesh> finishing = Node(9, 0.0f);
    KyPointer<KyMesh> second = new KyMesh(), last = new KyMesh();
    KyPointer<KyCustomProperty> shared = new KyCustomProperty();
    shared->m_uValue = 9;
    shared->m_fValue = 0.0f;
    effect().RegisterNode(second, shared);
    effect().RegisterNode(last, shared);
    effect().StartNodeFadeIn(finishing, 0.5f, false);
    effect().StartNodeFadeIn(second, 4.0f, false);
    effect().StartNodeFadeIn(last, 8.0f, false);
    effect().Tick(1.0f);
    EXPECT_FLOAT_EQ(shared->m_fValue, 0.25f);
    // Now the last is first: the second is written after it again.
    effect().Tick(1.0f);
    EXPECT_FLOAT_EQ(shared->m_fValue, 0.5f);
}

TEST_F(ClipFadeEffectTest, ClearAllAndShutdownLetEveryNodeGo) {
    KyPointer<KyMesh> node = Node(7);
    effect().FadeInGroup(7, 1.0f);
    effect().SetEntities(kSettings, kReference);
    effect().ClearAll();
    EXPECT_FALSE(effect().IsRegistered(node));
    EXPECT_EQ(effect().FindGroup(7), nullptr);
    EXPECT_EQ(effect().GetSettingsEntity(), kSettings);
    effect().Shutdown();
    EXPECT_EQ(effect().GetSettingsEntity(), tun::kInvalidEntityID);
    // Only this test's pointer holds the node now.
    EXPECT_EQ(node->GetRefCount(), 1u);
}

}  // namespace

TEST_F(ClipFadeEffectTest, PreparingAnInstrumentReadiesItsMeshesOfANonZeroBoundForTheFade) {
    constexpr tun::EntityID kInstrument = 60;
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyMesh> body = new KyMesh(), neck = new KyMesh(), empty = new KyMesh();
    for (KyMesh* mesh : {body.Get(), neck.Get(), empty.Get()}) root->AttachChild(mesh);
    body->SetWorldBound({{0, 0, 0}, 2.0f});
    neck->SetWorldBound({{5, 0, 0}, 1.0f});
    // The neck has been readied before and carries its own alpha property,
    // a texturing property with a shader map and a fade area.
    auto* oldAlpha = new KyAlphaProperty();
    oldAlpha->SetAlphaTesting(true);
    neck->AttachProperty(oldAlpha);
    auto* oldTexturing = new KyTexturingProperty();
    auto* oldMap = new KyTexturingProperty::ShaderMap();
    oldMap->SetFlags(0x3E42);
    oldTexturing->SetShaderMap(0, oldMap);
    neck->AttachProperty(oldTexturing);
    KyPointer<KyColorExtraData> area = new KyColorExtraData();
    area->SetName(KyFixedString("FadeArea"));
    area->SetValue(3.0f, 1.0f, 2.0f, 4.0f);
    neck->AddExtraData(area);
    scenes.roots[kInstrument] = root.Get();
    scenes.slotTexture = new KySourceTexture();

    effect().PrepareEntity(kInstrument);
    for (KyMesh* mesh : {body.Get(), neck.Get()}) {
        SCOPED_TRACE(mesh == body ? "body" : "neck");
        for (const char* name : {"FadeArea", "FirstFretPos"}) {
            auto* extra = KyDynamicCast<KyColorExtraData>(mesh->GetExtraData(KyFixedString(name)));
            ASSERT_NE(extra, nullptr) << name;
            EXPECT_EQ(extra->GetValue().r + extra->GetValue().g + extra->GetValue().b + extra->GetValue().a, 0.0f);
        }
        auto* alpha = KyDynamicCast<KyAlphaProperty>(mesh->GetProperty(KyProperty::kAlpha));
        ASSERT_NE(alpha, nullptr);
        EXPECT_TRUE(alpha->GetAlphaBlending());
        EXPECT_EQ(alpha->GetSrcBlendMode(), KyAlphaProperty::kAlphaSrcAlpha);
        EXPECT_EQ(alpha->GetDestBlendMode(), KyAlphaProperty::kAlphaInvSrcAlpha);
        EXPECT_FALSE(alpha->GetAlphaTesting());
        auto* texturing = KyDynamicCast<KyTexturingProperty>(mesh->GetProperty(KyProperty::kTexturing));
        ASSERT_NE(texturing, nullptr);
        ASSERT_NE(texturing->GetShaderMap(0), nullptr);
        EXPECT_EQ(texturing->GetShaderMap(0)->GetTexture(), scenes.slotTexture.Get());
    }
    EXPECT_EQ(neck->GetProperty(KyProperty::kAlpha), oldAlpha);
    EXPECT_EQ(neck->GetExtraData(KyFixedString("FadeArea")), area.Get());
    EXPECT_EQ(oldTexturing->GetShaderMap(0), oldMap);
    EXPECT_EQ(oldMap->GetFlags(), (0x3E42 & 0xC1FF) | 0x100);
    // A mesh of no bound is left alone.
    EXPECT_EQ(empty->GetExtraData(KyFixedString("FadeArea")), nullptr);
    EXPECT_EQ(empty->GetProperty(KyProperty::kAlpha), nullptr);

    // Without the post-effect target no map is made.
    KyPointer<KyMesh> later = new KyMesh();
    root->AttachChild(later);
    later->SetWorldBound({{1, 0, 0}, 1.0f});
    scenes.slotTexture = nullptr;
    effect().PrepareEntity(kInstrument);
    auto* texturing = KyDynamicCast<KyTexturingProperty>(later->GetProperty(KyProperty::kTexturing));
    ASSERT_NE(texturing, nullptr);
    EXPECT_EQ(texturing->GetShaderMap(0), nullptr);
}
