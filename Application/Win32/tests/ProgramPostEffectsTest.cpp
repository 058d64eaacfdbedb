// The script built-ins and the song game's venue calls reach the
// post-effect manager through the program's presentation and venue port.
#include <gtest/gtest.h>

#include <cmath>

#include "Application/Win32/run/SessionVenue.h"
#include "Application/Win32/script/ProgramPresentation.h"
#include "Application/Win32/script/ScriptFamilies.h"
#include "Application/Win32/tests/ScriptTestSupport.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "game/presentation/materials/MaterialLibrary.h"
#include "game/presentation/render/PostEffectBloomGlow.h"
#include "game/presentation/render/PostEffectFinish.h"
#include "game/presentation/render/PostEffects.h"
#include "tov/Strings/InternedString.h"

namespace {

using namespace scripttest;

// A window of 160 x 90.
class EffectWindow : public kytest::RecordingRenderer {
public:
    // The group is made for this renderer first and the buffer attached at index 0 after it; from
    // then on GetDefaultRenderTargetGroup hands out a group that has a 160 x 90 target.
    EffectWindow() {
        flags = KyRenderedTexture::kFlagAnySizeTargets;
        m_spBuffer = Ky2DBuffer::Create(160, 90);
        m_spGroup = KyRenderTargetGroup::Create(1, this);
        m_spGroup->AttachBuffer(m_spBuffer, 0);
    }
    // The caller gets a plain pointer; m_spGroup keeps the group alive for as long as the window
    // lives.
    KyRenderTargetGroup* GetDefaultRenderTargetGroup() const override { return m_spGroup; }

private:
    KyPointer<Ky2DBuffer> m_spBuffer;
    KyPointer<KyRenderTargetGroup> m_spGroup;
};

// The depth-of-field and colour-correction slots' stand-ins: they keep the
// values the manager hands them and draw nothing.
class ValueEffect : public PostEffect {
public:
    using PostEffect::PostEffect;
    void Apply(KyTexture*) override {}
    // Both getters return the address of a member, so whatever the manager writes through them can
    // be read straight from depth and color by a test.
    PostEffectDepthOfFieldValues* GetDepthOfFieldValues() override { return &depth; }
    PostEffectColorCorrectValues* GetColorCorrectValues() override { return &color; }
    PostEffectDepthOfFieldValues depth;
    PostEffectColorCorrectValues color;
};

// Builds the chain each test drives: script row, world, presentation, manager, effect. SetUp ends
// with the effects already made, so a test can look at them before its first Update.
class ProgramPostEffects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        // The window has to exist before the targets and the step, which are created on top of it;
        // TearDown drops them in the opposite order.
        renderer = new EffectWindow();
        ASSERT_TRUE(PostEffectTargets::Create(false, nullptr));
        step = new PostEffectsStep(PostEffectTargets::Get());
        manager = std::make_unique<PostEffectManager>();
        // Answers one key and refuses every other, so the only configured value is a bloom
        // strength of 0.4. The bloom starts at that scale, and the venue's fade in returns to it.
        manager->SetSettingsReader([](const char* key, std::string& value) {
            if (std::string(key) != "PostEffect.BloomStrength") return false;
            value = "0.4";
            return true;
        });
        for (auto slot : {PostEffectManager::kDepthOfField, PostEffectManager::kColorCorrect}) {
            // The factories are installed before SetStep, so that they are in place when the
            // manager makes its effects. slot is captured by value because the loop variable is
            // gone when the factory runs.
            manager->SetEffectFactory(slot, [this, slot](PostEffectsStep* on, PostEffectTargets* targets) {
                // The fixture keeps a plain pointer for looking only. It never deletes the effect,
                // and the pointer must not be used once the manager is gone.
                auto* effect = new ValueEffect(on, targets);
                (slot == PostEffectManager::kDepthOfField ? depthEffect : colorEffect) = effect;
                return effect;
            });
        }
        manager->SetStep(step);
        auto* presentation = new TQProgramPresentation();
        // The presentation holds a plain pointer to the manager, while world owns the presentation
        // and outlives TearDown. No built-in may therefore be called after the manager is reset.
        presentation->SetManager(manager.get());
        world.SetPresentation(presentation);
        // The stored values live outside the fixture, so they are cleared before and after each
        // test; otherwise a store in one test could be restored in the next.
        TQGetStoredPostEffects() = TQStoredPostEffects();
    }
    void TearDown() override {
        TQGetStoredPostEffects() = TQStoredPostEffects();
        // The manager goes before the step it was given, then the targets and materials, and the
        // window after them. The libraries close last, in the reverse of their order in SetUp.
        manager.reset();
        step = nullptr;
        PostEffectTargets::Destroy();
        TQMaterialLibrary::Release();
        renderer = nullptr;
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    class World : public FakeWorld {
    public:
        // Takes ownership: a presentation set earlier is deleted by the reset.
        void SetPresentation(ITQScriptPresentation* presentation) { m_presentation.reset(presentation); }
    };
    // Looks the built-in up by its script name and runs its body on the fixture's world, so a test
    // goes through the same row a script would use.
    void Call(const char* name, std::vector<TQScriptValue> args) {
        CallBody(world, FindRow(TQPresentationBuiltins(), name), std::move(args));
    }

    KyPointer<EffectWindow> renderer;
    KyPointer<PostEffectsStep> step;
    std::unique_ptr<PostEffectManager> manager;
    ValueEffect* depthEffect = nullptr;
    ValueEffect* colorEffect = nullptr;
    World world;
};

TEST_F(ProgramPostEffects, TheBloomBuiltinsFadeTheManagersBloom) {
    PostEffectBloom* bloom = manager->GetBloom();
    ASSERT_NE(bloom, nullptr);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.4f);
    // Half of the 2 second fade from 0.4 to 0.5 gives 0.4 + 0.1 * 1 / 2 = 0.45. The two updates
    // after that run one second past the end, and the scale must stop at 0.5.
    Call("TQPostEffect_Bloom", {Number(0.5), Number(0.3), Number(2)});
    manager->Update(1.0f);
    EXPECT_NEAR(bloom->GetScale(), 0.45f, 1e-5f);
    manager->Update(1.0f);
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.5f);
    // The times 1, 2 and 1 make 4 seconds. The first update reaches the peak of 1.0 and 0.1; the
    // remaining 3 seconds bring back 0.5 and 0.3, the values held before the fade.
    Call("TQPostEffect_BloomFade", {Number(1), Number(0.1), Number(1), Number(2), Number(1)});
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 1.0f);
    EXPECT_FLOAT_EQ(bloom->GetThreshold(), 0.1f);
    manager->Update(3.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.5f);
    EXPECT_FLOAT_EQ(bloom->GetThreshold(), 0.3f);
    // A threshold of 1 or more would divide by 0 in the bright pass.
    Call("TQPostEffect_Bloom", {Number(0.5), Number(4), Number(0)});
    // No Update runs before this check: with a time of 0 the value is taken within the call
    // itself.
    EXPECT_FLOAT_EQ(bloom->GetThreshold(), 0.99f);
}

TEST_F(ProgramPostEffects, StoreAndSetGlowAndRestoreReachTheGlow) {
    PostEffectGlow* glow = manager->GetGlow();
    ASSERT_NE(glow, nullptr);
    ASSERT_TRUE(glow->IsUsable());
    // The store keeps the glow as it is now, off with strength 0, before it sets the new values.
    // That is what the restore below has to bring back.
    Call("TQPostEffect_StoreAndSet_Glow", {Boolean(true), Number(0.7)});
    manager->Update(0.1f);
    EXPECT_TRUE(glow->IsEnabled());
    EXPECT_FLOAT_EQ(glow->GetStrength(), 0.7f);
    Call("TQPostEffect_RestorePostEffects", {});
    manager->Update(0.1f);
    EXPECT_FALSE(glow->IsEnabled());
    EXPECT_FLOAT_EQ(glow->GetStrength(), 0.0f);
    // The entity ID needs no Update; it reaches the manager within the call.
    Call("TQPostEffect_SetEntityID", {Integer(77)});
    EXPECT_EQ(manager->GetEntityID(), 77u);
}

TEST_F(ProgramPostEffects, TheDepthOfFieldBuiltinsReachTheManagersDepthOfField) {
    ASSERT_NE(depthEffect, nullptr);
    // A reference to the effect's live values, so every check below sees the latest ones without
    // fetching them again.
    const PostEffectDepthOfFieldValues& got = depthEffect->depth;
    Call("TQPostEffect_DOFStrength", {Number(0.6), Number(2)});
    Call("TQPostEffect_DOFFocus", {Number(400), Number(0)});
    // The second value is checked and ignored.
    Call("TQPostEffect_DOFParams", {Number(-5), Number(99), Number(70)});
    Call("TQPostEffect_DOFSplit", {Number(0.25), Number(0.5)});
    Call("TQPostEffect_DOFDiagnostic", {Boolean(true)});
    manager->Update(1.0f);
    // One of the 2 seconds has passed, so the strength is halfway from 0 to 0.6. The focus was
    // given a time of 0 and is already at its full 400.
    EXPECT_NEAR(got.strength, 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(got.focalPoint, 400.0f);
    // The -5 asked for is raised to 1.
    EXPECT_FLOAT_EQ(got.nearPlane, 1.0f);
    EXPECT_FLOAT_EQ(got.farFade, 70.0f);
    EXPECT_FLOAT_EQ(got.rangeW, 1.0f);
    EXPECT_FLOAT_EQ(got.nearBlur, 0.25f);
    EXPECT_FLOAT_EQ(got.farBlur, 0.5f);
    EXPECT_TRUE(got.diagnostic);
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(got.strength, 0.6f);
    // Store and set at once, then everything stored comes back.
    Call("TQPostEffect_StoreAndSet_DOF", {Boolean(false), Number(0.9), Number(3), Number(800), Number(20), Number(30)});
    // The arguments are not in the order of the checks: after the switch come strength 0.9, range
    // 3, focus 800, near 20 and far 30. The values are set even though the switch turns the effect
    // off.
    manager->Update(0.1f);
    EXPECT_FALSE(depthEffect->IsEnabled());
    EXPECT_FLOAT_EQ(got.strength, 0.9f);
    EXPECT_FLOAT_EQ(got.focalPoint, 800.0f);
    EXPECT_FLOAT_EQ(got.nearPlane, 20.0f);
    EXPECT_FLOAT_EQ(got.farFade, 30.0f);
    EXPECT_FLOAT_EQ(got.rangeW, 3.0f);
    Call("TQPostEffect_RestorePostEffects", {});
    manager->Update(0.1f);
    // The switch is part of what was stored, so the effect is on again along with its earlier
    // values.
    EXPECT_TRUE(depthEffect->IsEnabled());
    EXPECT_FLOAT_EQ(got.strength, 0.6f);
    EXPECT_FLOAT_EQ(got.focalPoint, 400.0f);
    EXPECT_FLOAT_EQ(got.nearPlane, 1.0f);
    EXPECT_FLOAT_EQ(got.farFade, 70.0f);
    EXPECT_FLOAT_EQ(got.rangeW, 1.0f);
}

TEST_F(ProgramPostEffects, TheSaturationAndColourBuiltinsFadeTheColourCorrection) {
    ASSERT_NE(colorEffect, nullptr);
    const PostEffectColorCorrectValues& got = colorEffect->color;
    Call("TQPostEffect_Saturate", {Number(0.5), Number(1)});
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(got.saturation, 0.5f);
    // One second leads to 0 and the next 2 seconds cover the hold and the way back. The fade ends
    // at 0.5, the value set before it, not at full saturation.
    Call("TQPostEffect_SaturateFade", {Number(0), Number(1), Number(1), Number(1)});
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(got.saturation, 0.0f);
    manager->Update(2.0f);
    EXPECT_FLOAT_EQ(got.saturation, 0.5f);
    // With a hold of 0 the way back starts as soon as the colour is reached, so one more second
    // returns every channel to 1.
    Call("TQPostEffect_ColorFade", {Vector(0.2f, 0.4f, 0.6f), Number(1), Number(0), Number(1)});
    manager->Update(1.0f);
    EXPECT_NEAR(got.color[0], 0.2f, 1e-5f);
    EXPECT_NEAR(got.color[1], 0.4f, 1e-5f);
    EXPECT_NEAR(got.color[2], 0.6f, 1e-5f);
    manager->Update(1.0f);
    for (float channel : got.color) EXPECT_FLOAT_EQ(channel, 1.0f);
}

// The zoom-in blur's store-and-set reaches its parameters: the amounts are
// a and b, the centre c and d; the restore gives back the stored ones.
TEST_F(ProgramPostEffects, StoreAndSetZoomInBlurAndRestoreReachTheZoomBlur) {
    // GetEffect answers with the base type, so the cast also proves which effect sits in the slot.
    // SetUp gives this slot no factory, so this is not a ValueEffect.
    auto* zoom = dynamic_cast<PostEffectZoomInBlur*>(manager->GetEffect(PostEffectManager::kZoomInBlur));
    ASSERT_NE(zoom, nullptr);
    ASSERT_TRUE(zoom->IsUsable());
    Call("TQPostEffect_StoreAndSet_ZoomInBlur", {Boolean(true), Number(0.3), Number(0.6), Vector(0.5f, 0.4f)});
    // Unlike the fades, this store-and-set shows at once; neither it nor the restore below waits
    // for an Update.
    EXPECT_TRUE(zoom->IsEnabled());
    EXPECT_FLOAT_EQ(zoom->GetParameters().a, 0.3f);
    EXPECT_FLOAT_EQ(zoom->GetParameters().b, 0.6f);
    EXPECT_FLOAT_EQ(zoom->GetParameters().c, 0.5f);
    EXPECT_FLOAT_EQ(zoom->GetParameters().d, 0.4f);
    // The restore gives back what the store kept: off, nothing drawn.
    Call("TQPostEffect_RestorePostEffects", {});
    EXPECT_FALSE(zoom->IsEnabled());
    EXPECT_FLOAT_EQ(zoom->GetParameters().a, 0.0f);
    EXPECT_FLOAT_EQ(zoom->GetParameters().b, 0.0f);
    EXPECT_FLOAT_EQ(zoom->GetParameters().c, 0.0f);
    EXPECT_FLOAT_EQ(zoom->GetParameters().d, 0.0f);
    // An amount that is no number leaves the values as they are.
    Call("TQPostEffect_StoreAndSet_ZoomInBlur", {Boolean(true), Number(NAN), Number(0.6), Vector(0.5f, 0.4f)});
    // Each amount is judged by itself: NAN leaves a at the restored 0, while b still takes its
    // 0.6.
    EXPECT_FLOAT_EQ(zoom->GetParameters().a, 0.0f);
    EXPECT_FLOAT_EQ(zoom->GetParameters().b, 0.6f);
}

TEST_F(ProgramPostEffects, TheVenueFadesResetsAndBindsThroughTheManager) {
    TQSessionVenue venue;
    venue.SetManager(manager.get());
    // The venue gets a function and not a number, so the ID comes from the source and not from the
    // test's call to BindPostEffectEntities.
    venue.SetEntitySource([] { return tun::EntityID{9}; });
    PostEffectBloom* bloom = manager->GetBloom();
    // False fades the bloom out to 0, and true fades it back to the configured 0.4, not to 1.
    venue.FadePostEffects(1.0f, false);
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.0f);
    venue.FadePostEffects(1.0f, true);
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.4f);
    // Switched on past the venue, so that the reset has something to undo; it must do so without
    // an Update.
    manager->GetGlow()->SetEnabled(true);
    venue.ResetPostEffects();
    EXPECT_FALSE(manager->GetGlow()->IsEnabled());
    venue.BindPostEffectEntities();
    EXPECT_EQ(manager->GetEntityID(), 9u);
    // Releasing leaves the invalid ID behind, so the manager no longer names the entity 9.
    venue.ReleasePostEffectEntities();
    EXPECT_EQ(manager->GetEntityID(), tun::kInvalidEntityID);
}

}  // namespace
