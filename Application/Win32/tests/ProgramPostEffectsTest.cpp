// The script built-ins and the song game's venue calls reach the
// post-effect manager through the program's presentation and venue port.
#include <gtest/gtest.h>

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
#include "game/presentation/render/PostEffects.h"
#include "tov/Strings/InternedString.h"

namespace {

using namespace scripttest;

// A window of 160 x 90.
class EffectWindow : public kytest::RecordingRenderer {
public:
    EffectWindow() {
        flags = KyRenderedTexture::kFlagAnySizeTargets;
        m_spBuffer = Ky2DBuffer::Create(160, 90);
        m_spGroup = KyRenderTargetGroup::Create(1, this);
        m_spGroup->AttachBuffer(m_spBuffer, 0);
    }
    KyRenderTargetGroup* GetDefaultRenderTargetGroup() const override { return m_spGroup; }

private:
    KyPointer<Ky2DBuffer> m_spBuffer;
    KyPointer<KyRenderTargetGroup> m_spGroup;
};

class ProgramPostEffects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        renderer = new EffectWindow();
        ASSERT_TRUE(PostEffectTargets::Create(false, nullptr));
        step = new PostEffectsStep(PostEffectTargets::Get());
        manager = std::make_unique<PostEffectManager>();
        manager->SetSettingsReader([](const char* key, std::string& value) {
            if (std::string(key) != "PostEffect.BloomStrength") return false;
            value = "0.4";
            return true;
        });
        manager->SetStep(step);
        auto* presentation = new TQProgramPresentation();
        presentation->SetManager(manager.get());
        world.SetPresentation(presentation);
        TQGetStoredPostEffects() = TQStoredPostEffects();
    }
    void TearDown() override {
        TQGetStoredPostEffects() = TQStoredPostEffects();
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
        void SetPresentation(ITQScriptPresentation* presentation) { m_presentation.reset(presentation); }
    };
    void Call(const char* name, std::vector<TQScriptValue> args) {
        CallBody(world, FindRow(TQPresentationBuiltins(), name), std::move(args));
    }

    KyPointer<EffectWindow> renderer;
    KyPointer<PostEffectsStep> step;
    std::unique_ptr<PostEffectManager> manager;
    World world;
};

TEST_F(ProgramPostEffects, TheBloomBuiltinsFadeTheManagersBloom) {
    PostEffectBloom* bloom = manager->GetBloom();
    ASSERT_NE(bloom, nullptr);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.4f);
    Call("TQPostEffect_Bloom", {Number(0.5), Number(0.3), Number(2)});
    manager->Update(1.0f);
    EXPECT_NEAR(bloom->GetScale(), 0.45f, 1e-5f);
    manager->Update(1.0f);
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.5f);
    Call("TQPostEffect_BloomFade", {Number(1), Number(0.1), Number(1), Number(2), Number(1)});
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 1.0f);
    EXPECT_FLOAT_EQ(bloom->GetThreshold(), 0.1f);
    manager->Update(3.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.5f);
    EXPECT_FLOAT_EQ(bloom->GetThreshold(), 0.3f);
    // A threshold of 1 or more would divide by 0 in the bright pass.
    Call("TQPostEffect_Bloom", {Number(0.5), Number(4), Number(0)});
    EXPECT_FLOAT_EQ(bloom->GetThreshold(), 0.99f);
}

TEST_F(ProgramPostEffects, StoreAndSetGlowAndRestoreReachTheGlow) {
    PostEffectGlow* glow = manager->GetGlow();
    ASSERT_NE(glow, nullptr);
    ASSERT_TRUE(glow->IsUsable());
    Call("TQPostEffect_StoreAndSet_Glow", {Boolean(true), Number(0.7)});
    manager->Update(0.1f);
    EXPECT_TRUE(glow->IsEnabled());
    EXPECT_FLOAT_EQ(glow->GetStrength(), 0.7f);
    Call("TQPostEffect_RestorePostEffects", {});
    manager->Update(0.1f);
    EXPECT_FALSE(glow->IsEnabled());
    EXPECT_FLOAT_EQ(glow->GetStrength(), 0.0f);
    Call("TQPostEffect_SetEntityID", {Integer(77)});
    EXPECT_EQ(manager->GetEntityID(), 77u);
}

TEST_F(ProgramPostEffects, TheVenueFadesResetsAndBindsThroughTheManager) {
    TQSessionVenue venue;
    venue.SetManager(manager.get());
    venue.SetEntitySource([] { return tun::EntityID{9}; });
    PostEffectBloom* bloom = manager->GetBloom();
    venue.FadePostEffects(1.0f, false);
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.0f);
    venue.FadePostEffects(1.0f, true);
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.4f);
    manager->GetGlow()->SetEnabled(true);
    venue.ResetPostEffects();
    EXPECT_FALSE(manager->GetGlow()->IsEnabled());
    venue.BindPostEffectEntities();
    EXPECT_EQ(manager->GetEntityID(), 9u);
    venue.ReleasePostEffectEntities();
    EXPECT_EQ(manager->GetEntityID(), tun::kInvalidEntityID);
}

}  // namespace
