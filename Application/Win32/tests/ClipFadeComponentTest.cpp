// The clip-fade component: the properties Attach gives its entity's render
// objects, and the entity fades its visible property starts, cancels or
// refuses, on a clock of its own.
#include <gtest/gtest.h>

#include "Application/Win32/components/ClipFadeComponent.h"
#include "Application/Win32/components/ComponentScenes.h"
#include "Application/Win32/tests/OneEntityScene.h"
#include "engine/main/properties/KyPlainProperties.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/play/tests/GameWorld.h"
#include "game/presentation/render/ClipFadeEffect.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Strings/InternedString.h"

namespace clipfadetest {

// Tests the clip-fade component together with the effect it drives: the component decides whether
// a fade starts, and the effect keeps the timers and moves the fade value in each mesh's custom
// property. Two times run apart from each other. The component judges the end of a fade by
// TestClock, which returns g_now, while the effect advances by the seconds given to Tick. Tests
// move both by hand, so nothing depends on real time. The clock, the scene queries and the effect
// are shared by the process and are undone in TearDown.
double g_now = 0.0;
double TestClock() { return g_now; }

// In the property, m_uValue is the slot, m_fValue the fade, m_ucValue0 and m_ucValue1 the flags A
// and B, and m_pvData what the slot binding sets.
KyCustomProperty* FadeOf(const KyAVObject* object) {
    return KyDynamicCast<KyCustomProperty>(object->GetProperty(KyProperty::kCustom));
}

// Scenes of the effect: the one entity's root.
class EffectScenes : public ITQClipFadeScenes {
public:
    // Keeps a reference, so the scenes must outlive this object.
    explicit EffectScenes(apptest::OneEntityScene& scenes) : m_scenes(scenes) {}
    KyAVObject* GetSceneGraph(tun::EntityID entity) override {
        return m_scenes.GetSceneGraphFromEntity(entity);
    }
    // Answering false to every read leaves the effect with the scene graph alone, so no entity
    // value can alter a result.
    bool ReadFloat(tun::EntityID, uint32_t, float&) override { return false; }
    bool ReadAssetURN(tun::EntityID, uint32_t, std::string&) override { return false; }
    bool ReadPoint3(tun::EntityID, uint32_t, float (&)[3]) override { return false; }

private:
    apptest::OneEntityScene& m_scenes;
};

class ClipFadeComponent : public apptest::EngineLibraries {
protected:
    void SetUp() override {
        apptest::EngineLibraries::SetUp();
        // The model carries the visible property, true at first, because hiding starts a fade only
        // for an entity that is visible.
        world.AddModel(gameworld::Model(
            "Faded", 0x51000020,
            gameworld::Property(TQClipFadeEffectComponent::kEntityVisibleProperty, "Visible", "Boolean",
                                "true")));
        world.Start();
        entity = world.Spawn("Faded");
        ASSERT_NE(entity, nullptr);
        TQSetComponentSceneQueries(&scenes);
        TQClipFadeEffect::Get().SetScenes(&effectScenes);
        TQClipFadeEffectComponent::SetClock(&TestClock);
        // g_now keeps its value from one test to the next, and one test moves it past sixteen
        // million, so it is set back here.
        g_now = 100.0;
        component = new TQClipFadeEffectComponent();
        ASSERT_TRUE(component->Init(entity.Get(), tun::PropertyDescriptorList()));
        component->m_enabled = true;
        component->m_fadeInTime = 0.5f;
        component->m_fadeOutTime = 0.5f;
        const apptest::RigMeshes rig = apptest::BuildRig(scenes, entity->GetID());
        hand = rig.hand;
        glass = rig.glass;
        body = rig.body;
    }
    void TearDown() override {
        TQClipFadeEffectComponent::SetClock(nullptr);
        // Destroying the effect drops its timers and its pointer to effectScenes while the meshes
        // still exist; the rig is released further down.
        TQClipFadeEffect::Destroy();
        TQSetComponentSceneQueries(nullptr);
        if (component) component->DetachOwner();
        component = nullptr;
        scenes.root = nullptr;
        apptest::EngineLibraries::TearDown();
    }
    void SetEntityVisible(bool visible) {
        // The value is passed by address, so the data type given must match the bool it points to.
        entity->SetPropertyValue(TQClipFadeEffectComponent::kEntityVisibleProperty, &visible,
                                 tun::BooleanType::kDataType);
    }

    gameworld::World world;
    tun::EntityPtr entity;
    apptest::OneEntityScene scenes;
    // Declared after scenes, to which it is bound at construction.
    EffectScenes effectScenes{scenes};
    tov::SmartPointer<TQClipFadeEffectComponent> component;
    KyMesh* hand = nullptr;
    KyMesh* glass = nullptr;
    KyMesh* body = nullptr;
};

TEST_F(ClipFadeComponent, AttachGivesEveryRenderObjectItsSlotAndFlags) {
    component->m_defaultSlot = 4;
    component->m_flagA = true;
    component->m_flagB = true;
    // Arm's 15 reaches hand through its parent, and Glass's 40 wins over that 15 for glass. Body
    // has no entry and takes the default 4.
    component->m_slotOverrides = {{tov::utf8string("Arm"), 15}, {tov::utf8string("Glass"), 40}};
    component->Attach();
    ASSERT_NE(FadeOf(hand), nullptr);
    EXPECT_EQ(FadeOf(hand)->m_uValue, 15);   // its parent's name
    EXPECT_EQ(FadeOf(glass)->m_uValue, 40);  // its own name first
    EXPECT_EQ(FadeOf(body)->m_uValue, 4);    // the default
    EXPECT_EQ(FadeOf(body)->m_ucValue0, 1);
    EXPECT_EQ(FadeOf(body)->m_ucValue1, 1);
    EXPECT_FLOAT_EQ(FadeOf(body)->m_fValue, 1.0f);
    EXPECT_EQ(scenes.root->GetProperty(KyProperty::kCustom), nullptr);
    for (KyMesh* mesh : {hand, glass, body}) EXPECT_TRUE(TQClipFadeEffect::Get().IsRegistered(mesh));
    EXPECT_TRUE(component->IsAttached());
    // Slot 40 is beyond the slots: bound to none.
    TQClipFadeEffect::Get().BindNodeToSlot(glass);
    EXPECT_EQ(FadeOf(glass)->m_pvData, nullptr);
    // With a flag-node map only its names carry flag A.
    component->m_flagNodes = {{tov::utf8string("Hand"), 1}};
    // A second Attach brings the existing properties up to date. Body loses flag A although
    // m_flagA is still true, because the map now decides.
    component->Attach();
    EXPECT_EQ(FadeOf(hand)->m_ucValue0, 1);
    EXPECT_EQ(FadeOf(body)->m_ucValue0, 0);
}

TEST_F(ClipFadeComponent, VisibleFadesTheEntityInOnceAndOutAgainFromWhereItIs) {
    component->SetVisible(true);
    EXPECT_TRUE(TQClipFadeEffect::Get().HasFadeInTimer(body));
    EXPECT_FALSE(component->IsFadeFinished());
    // Half of the 0.5 s fade-in, so the value goes from 0 to 0.5.
    TQClipFadeEffect::Get().Tick(0.25f);
    EXPECT_FLOAT_EQ(FadeOf(body)->m_fValue, 0.5f);
    // A second true changes nothing.
    component->SetVisible(true);
    // A tick of no length works the value out again without moving time; a fade begun anew would
    // show less than 0.5.
    TQClipFadeEffect::Get().Tick(0.0f);
    EXPECT_FLOAT_EQ(FadeOf(body)->m_fValue, 0.5f);
    // False within the fade: the fade-in goes, a fade-out starts.
    g_now += 0.25;
    component->SetVisible(false);
    EXPECT_FALSE(TQClipFadeEffect::Get().HasFadeInTimer(body));
    EXPECT_TRUE(TQClipFadeEffect::Get().HasFadeOutTimer(body));
    // 0.6 s is more than a full fade-out of 0.5 s. No Tick is needed, since the end is judged by
    // the component's clock.
    g_now += 0.6;
    EXPECT_TRUE(component->IsFadeFinished());
}

TEST_F(ClipFadeComponent, HidingAnEntityThatIsNotVisibleStartsNoFade) {
    SetEntityVisible(false);
    component->SetVisible(false);
    // A refused hide does not even attach the component, so the meshes get no fade property.
    EXPECT_FALSE(component->IsAttached());
    EXPECT_FALSE(TQClipFadeEffect::Get().HasFadeOutTimer(body));
    // With no fade under way the answer is true, so a caller waiting for the end is not held up.
    EXPECT_TRUE(component->IsFadeFinished());
    // Nor does a disabled component fade.
    component->m_enabled = false;
    component->SetVisible(true);
    EXPECT_FALSE(TQClipFadeEffect::Get().HasFadeInTimer(body));
}

TEST_F(ClipFadeComponent, TheFadesEndIsKeptOnTheClocksOwnPrecision) {
    // Past 2^24 s a float no longer holds half seconds.
    g_now = 16777216.0;
    component->SetVisible(true);
    g_now += 0.25;
    // The fade ends at 16777216.5. Kept as a float, that end would round to 16777216 and the fade
    // would already count as finished at 16777216.25. At 16777216.75 it really is over.
    EXPECT_FALSE(component->IsFadeFinished());
    g_now += 0.5;
    EXPECT_TRUE(component->IsFadeFinished());
}

TEST_F(ClipFadeComponent, DestroyedTheEntitysMeshesLeaveTheEffect) {
    component->Attach();
    // The effect must let go of the meshes at this stage, or it would go on holding objects that
    // leave with the entity.
    component->OnLifecycleEnd(4);
    for (KyMesh* mesh : {hand, glass, body}) EXPECT_FALSE(TQClipFadeEffect::Get().IsRegistered(mesh));
}

}  // namespace clipfadetest
