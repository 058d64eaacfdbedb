// The objects special effects with highway records of our own: six
// strings whose pegs have 3, 2 and 0 meshes, strings of one base shape
// each, drawn through a recording renderer into the post-effect targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/scene/KyMaterialInstance.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "engine/testsupport/TestShaderFactory.h"
#include "game/presentation/render/ObjectsSpecialEffects.h"
#include "game/presentation/render/PostEffectTargets.h"
#include "game/presentation/render/PostEffects.h"
#include "tools/kyf/FVBox.h"
#include "tov/Strings/InternedString.h"

namespace {

using Call = kytest::RecordingRenderer::Call;

class TargetRenderer : public kytest::RecordingRenderer {
public:
    TargetRenderer() {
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

class FakeHost : public ITQObjectsEffectsHost {
public:
    bool IsSplitScreen() override { return split; }
    bool IsUnplugged() override { return unplugged; }
    bool ReadClipFadeFloat(uint32_t property, float& value) override {
        auto found = floats.find(property);
        if (found == floats.end()) return false;
        value = found->second;
        return true;
    }
    bool AddScene(KyAVObject* root) override {
        scenes.push_back(root);
        return inScene;
    }
    void RemoveScene(KyAVObject* root) override { std::erase(scenes, root); }
    void SetColorWriteMask(uint32_t mask) override { masks.push_back(mask); }
    bool split = false;
    bool unplugged = false;
    bool inScene = true;
    std::map<uint32_t, float> floats;
    std::vector<KyAVObject*> scenes;
    std::vector<uint32_t> masks;
};

// A factory of no renderer that knows one shader, the parts' fade
// material's, when asked to.
class FadeShaderFactory : public kytest::TestShaderFactory {
public:
    explicit FadeShaderFactory(kytest::RecordingRenderer* renderer)
        : m_spShader(new kytest::RecordingShader(renderer, TQObjectsSpecialEffects::kFadeMaterial)) {}
    KyShader* RetrieveShader(const KyFixedString& name, uint32_t) override {
        return knows && name == KyFixedString(TQObjectsSpecialEffects::kFadeMaterial) ? m_spShader.Get() : nullptr;
    }
    bool knows = true;

private:
    KyPointer<KyShader> m_spShader;
};

const KyMaterial* ActiveMaterial(const KyRenderObject* object) {
    const KyMaterialInstance* active = object->GetActiveMaterialInstance();
    return active != nullptr ? active->GetMaterial() : nullptr;
}

KyTexture* MaskOf(const KyAVObject* object) {
    auto* texturing = static_cast<KyTexturingProperty*>(object->GetProperty(KyProperty::kTexturing));
    return texturing != nullptr && texturing->GetShaderMap(0) != nullptr ? texturing->GetShaderMap(0)->GetTexture()
                                                                          : nullptr;
}

const float* StringColor(KyAVObject* object) {
    auto* color = KyDynamicCast<KyColorExtraData>(object->GetExtraData(KyFixedString("StringColor")));
    return color != nullptr ? &color->GetValue().r : nullptr;
}

class ObjectsSpecialEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        renderer = new TargetRenderer();
        ASSERT_TRUE(PostEffectTargets::Create(false, nullptr));
        ASSERT_TRUE(PostEffectTargets::Get()->CreateEffectTargets());
        sequence = new KyRenderFrame();
        for (const char* name : {"Background Step", "PostEffectsStep", "Render Step", "GFx Overlay Movie Step"}) {
            auto* step = new KyDefaultClickRenderStep();
            step->SetName(KyFixedString(name));
            if (std::string(name) == "Render Step") {
                click0 = new KyViewRenderClick();
                click0->SetName(KyFixedString("Click0"));
                click0->SetClearMode(7);
                step->AppendRenderClick(click0);
            }
            sequence->AppendRenderStep(step);
        }
        // Pegs of 3, 2 and 0 meshes on the first three strings.
        const uint32_t pegMeshes[kTQEffectStrings] = {3, 2, 0, 0, 0, 0};
        states.count = 6;
        for (uint32_t s = 0; s < kTQEffectStrings; ++s) {
            TQStringStateRecord& record = states.records[s];
            record.active = s < 3;
            record.glowColor[0] = 0.1f * static_cast<float>(s + 1);
            record.glowColor[1] = 0.5f;
            record.glowColor[2] = 0.25f;
            record.pegApplyAlpha[0] = 0.3f;
            record.pegApplyAlpha[1] = 0.7f;
            pegs[s] = new KyNode();
            for (uint32_t m = 0; m < pegMeshes[s]; ++m) pegs[s]->AttachChild(Box("peg" + std::to_string(s)));
            record.scene = pegs[s];
            strings[s] = new KyNode();
            strings[s]->AttachChild(Box("StringBaseShape"));
            strings[s]->AttachChild(Box("StringOther"));
            highway.strings[s].scene = strings[s];
        }
        instrument = new KyNode();
        instrument->AttachChild(Box("body"));
        instrument->Update(0.0f);
        highway.instrument = instrument;
    }
    void TearDown() override {
        effects.reset();
        factory = nullptr;
        sequence = nullptr;
        click0 = nullptr;
        for (auto& node : pegs) node = nullptr;
        for (auto& node : strings) node = nullptr;
        instrument = nullptr;
        PostEffectTargets::Destroy();
        renderer = nullptr;
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    static KyPointer<FVBox> Box(const std::string& name) {
        KyPointer<FVBox> box = new FVBox({0.1f, 0.1f, 0.1f});
        box->SetName(KyFixedString(name.c_str()));
        return box;
    }
    void MakeEffects(uint32_t players = 1) {
        effects = std::make_unique<TQObjectsSpecialEffects>(sequence, &host);
        effects->Enable(true);
        for (uint32_t p = 0; p < players; ++p)
            effects->AddPlayer(&keys[p], &states, &highway, &data, nullptr, true);
    }
    void Frame() {
        ASSERT_TRUE(renderer->BeginFrame());
        effects->GetRenderClick()->Perform(0);
        effects->GetApplyClick()->Perform(0);
        renderer->EndFrame();
        renderer->DisplayFrame();
    }
    // A frame with the fade mask's clear click after the render click, as
    // the step runs them (the render click only while it is active).
    void FrameWithMaskClear() {
        ASSERT_TRUE(renderer->BeginFrame());
        if (effects->GetRenderClick()->GetActive()) effects->GetRenderClick()->Perform(0);
        effects->GetMaskClearClick()->Perform(0);
        renderer->EndFrame();
        renderer->DisplayFrame();
    }
    // The mask binds of the log that clear it "no fade" (red 1).
    size_t NoFadeClears() const {
        size_t count = 0;
        for (const auto& record : renderer->Find(Call::kBeginGroup))
            if (record.target == PostEffectTargets::Get()->GetGroup(post_effect_ids::kObjectsQuarter) &&
                record.clearMode == 1 && record.color.r == 1.0f)
                ++count;
        return count;
    }
    // A highway part of one lane mesh and one flat (boundless) mesh.
    KyPointer<KyNode> Part(KyPointer<FVBox>& lane) {
        KyPointer<KyNode> part = new KyNode();
        lane = Box("LaneShape");
        part->AttachChild(lane);
        part->AttachChild(new FVBox({0.0f, 0.0f, 0.0f}));
        part->Update(0.0f);
        return part;
    }
    // The targets bound, in order, by id (0 for other groups).
    std::vector<uint32_t> Binds() const {
        std::vector<uint32_t> ids;
        PostEffectTargets* targets = PostEffectTargets::Get();
        for (const auto& record : renderer->Find(Call::kBeginGroup)) {
            uint32_t id = 0;
            for (uint32_t t : {post_effect_ids::kObjectsHalf, post_effect_ids::kObjectsQuarter, post_effect_ids::kPegGlow, post_effect_ids::kPegGlowWork, post_effect_ids::kGlow,
                               post_effect_ids::kGlowHalf})
                if (targets->GetGroup(t) == record.target) id = t;
            ids.push_back(id);
        }
        return ids;
    }
    uint32_t Draws() const {
        return static_cast<uint32_t>(renderer->Find(Call::kRenderMesh).size() +
                                     renderer->Find(Call::kRenderBatch).size());
    }
    std::vector<std::string> Names() const { return renderer->DrawnNames(); }

    KyPointer<TargetRenderer> renderer;
    KyPointer<KyRenderFrame> sequence;
    KyPointer<KyViewRenderClick> click0;
    FakeHost host;
    TQStringStateRecords states;
    TQHighwayPlayerRecord highway;
    TQEffectInstrumentData data;
    KyPointer<KyNode> pegs[kTQEffectStrings], strings[kTQEffectStrings], instrument;
    int keys[2] = {0, 0};
    KyPointer<FadeShaderFactory> factory;
    std::unique_ptr<TQObjectsSpecialEffects> effects;
};

TEST_F(ObjectsSpecialEffectsTest, TheStepsSitAroundTheBackgroundAndTheRenderStepAndStartInactive) {
    MakeEffects(0);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < sequence->GetRenderSteps().GetCount(); ++i)
        names.push_back(sequence->GetRenderSteps().GetAt(i)->GetName().GetText());
    EXPECT_EQ(names, (std::vector<std::string>{"Background Step", "Objects Special Effect Render", "PostEffectsStep",
                                               "Objects Special Effect Apply", "Render Step",
                                               "GFx Overlay Movie Step"}));
    EXPECT_FALSE(effects->GetRenderClick()->GetActive());
    EXPECT_FALSE(effects->GetApplyClick()->GetActive());
    EXPECT_FALSE(effects->GetQuadsClick()->GetActive());
    EXPECT_EQ(effects->GetClearClick()->GetRenderTargetGroup(), PostEffectTargets::Get()->GetGroup(post_effect_ids::kObjectsHalf));
    // The quads' click comes right after the highway's, in its step.
    KyRenderClickList& clicks = static_cast<KyClickRenderStep*>(sequence->GetRenderSteps().GetAt(4))->GetRenderClicks();
    ASSERT_EQ(clicks.GetCount(), 2u);
    EXPECT_EQ(clicks.GetAt(0), click0.Get());
    EXPECT_EQ(clicks.GetAt(1), effects->GetQuadsClick());
    // A player turns the clicks on and the main view stops clearing colour.
    effects->AddPlayer(&keys[0], &states, &highway, &data, nullptr, true);
    EXPECT_TRUE(effects->GetRenderClick()->GetActive());
    EXPECT_TRUE(effects->GetApplyClick()->GetActive());
    EXPECT_TRUE(effects->GetQuadsClick()->GetActive());
    EXPECT_EQ(click0->GetClearMode(), 6u);
    effects->ClearAll();
    EXPECT_FALSE(effects->GetRenderClick()->GetActive());
    EXPECT_FALSE(effects->GetQuadsClick()->GetActive());
    EXPECT_EQ(effects->GetPlayerCount(), 0u);
}

TEST_F(ObjectsSpecialEffectsTest, WithoutThePostEffectsStepThereAreNoStepsAndNothingDraws) {
    KyPointer<KyRenderFrame> bare = new KyRenderFrame();
    TQObjectsSpecialEffects alone(bare, &host);
    alone.Enable(true);
    alone.AddPlayer(&keys[0], &states, &highway, &data, nullptr, true);
    EXPECT_EQ(bare->GetRenderSteps().GetCount(), 0u);
    EXPECT_EQ(alone.GetRenderClick(), nullptr);
    EXPECT_EQ(alone.GetPlayerCount(), 1u);
}

TEST_F(ObjectsSpecialEffectsTest, OneFrameDrawsPegSourcesTheBlurTheStringGlowAndTheFades) {
    states.records[1].glowState = 2;  // the string of two peg meshes is played
    MakeEffects();
    TQStringGlowEffect* glow = effects->GetStringGlow(0);
    EXPECT_EQ(glow->GetPegCount(), 5u);
    EXPECT_EQ(glow->GetStringMeshCount(), 6u);
    Frame();
    // Peg sources into the work target, the blur there and back, the apply
    // into the peg glow, the string glow, then the horizontal fade and the
    // instrument fade into the mask (which the horizontal fade cleared).
    EXPECT_EQ(Binds(), (std::vector<uint32_t>{post_effect_ids::kPegGlowWork, post_effect_ids::kPegGlow, post_effect_ids::kPegGlowWork, post_effect_ids::kPegGlow, post_effect_ids::kObjectsHalf,
                                              post_effect_ids::kObjectsQuarter, post_effect_ids::kObjectsQuarter}));
    const auto groups = renderer->Find(Call::kBeginGroup);
    ASSERT_EQ(groups.size(), 7u);
    EXPECT_EQ(groups[0].clearMode, 1u);
    EXPECT_FLOAT_EQ(groups[0].color.a, 1.0f);
    EXPECT_EQ(groups[1].clearMode, 0u);
    EXPECT_EQ(groups[2].clearMode, 0u);
    EXPECT_EQ(groups[3].clearMode, 1u);
    EXPECT_EQ(groups[5].clearMode, 1u);
    EXPECT_EQ(groups[6].clearMode, 0u);
    // The second blur's kernel is the last one set: 640 x 360.
    const std::vector<uint8_t>* offsets = post_effect_constants::Find("gfOffsets");
    ASSERT_NE(offsets, nullptr);
    float first = 0.0f;
    std::memcpy(&first, offsets->data(), sizeof(float));
    EXPECT_FLOAT_EQ(first, -2.0f / 640.0f);
    EXPECT_EQ(glow->GetActiveString(), 1);
    // Each peg keeps its string: the three of string 0 are quiet (w 1), the
    // two of string 1 are played (w 0 at alpha 1), both in their colours.
    struct Case {
        uint32_t string, mesh;
        float w;
    };
    const Case cases[] = {{0, 0, 1.0f}, {0, 2, 1.0f}, {1, 0, 0.0f}, {1, 1, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("string " + std::to_string(c.string) + " mesh " + std::to_string(c.mesh));
        const float* color = StringColor(pegs[c.string]->GetAt(c.mesh));
        ASSERT_NE(color, nullptr);
        EXPECT_FLOAT_EQ(color[0], 2.0f * states.records[c.string].glowColor[0]);
        EXPECT_FLOAT_EQ(color[1], 1.0f);
        EXPECT_FLOAT_EQ(color[3], c.w);
    }
    // The string glow: each base shape in its string's colour at the first
    // step of its intensity; other meshes are not drawn.
    for (uint32_t s = 0; s < kTQEffectStrings; ++s) {
        SCOPED_TRACE("string " + std::to_string(s));
        const float* color = StringColor(strings[s]->GetAt(0));
        ASSERT_NE(color, nullptr);
        EXPECT_FLOAT_EQ(color[0], kTQStringGlowColors[s][0]);
        EXPECT_FLOAT_EQ(color[1], kTQStringGlowColors[s][1]);
        EXPECT_FLOAT_EQ(color[2], kTQStringGlowColors[s][2]);
        EXPECT_FLOAT_EQ(color[3], 0.05f);
    }
    const std::vector<std::string> names = Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "StringBaseShape"), 6);
    EXPECT_EQ(std::count(names.begin(), names.end(), "StringOther"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "peg1"), 2);
    // The apply quads show with the played string's alphas.
    EXPECT_FALSE(glow->GetPegApplyQuad()->GetAppCulled());
    EXPECT_FLOAT_EQ(StringColor(glow->GetPegApplyQuad())[3], 0.7f);
    EXPECT_FLOAT_EQ(StringColor(glow->GetPegApplyMulQuad())[3], 0.3f);
    // The instrument fade writes red only, then all channels again.
    EXPECT_EQ(host.masks, (std::vector<uint32_t>{1, 15}));
    // The three quads are scenes of their own.
    EXPECT_EQ(host.scenes.size(), 3u);
}

TEST_F(ObjectsSpecialEffectsTest, IntensitiesStepByFiveHundredthsAndAShownStringFallsBack) {
    highway.strings[2].shown = true;
    highway.strings[3].fadeCurve = [](float value) { return value + 0.5f; };
    MakeEffects();
    TQStringGlowEffect* glow = effects->GetStringGlow(0);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FLOAT_EQ(glow->GetIntensity(0), 1.0f);  // capped
    EXPECT_FLOAT_EQ(glow->GetIntensity(2), 0.0f);  // held at 0
    EXPECT_FLOAT_EQ(glow->GetIntensity(3), 15.0f);
    highway.strings[0].shown = true;
    Frame();
    EXPECT_NEAR(glow->GetIntensity(0), 0.95f, 1e-5f);
}

// A frame whose steps sat out (a headless run drawing only the second
// before its pictures) advances the intensities as the render click would
// have, drawing nothing: the next frame drawn shows the glow of a run that
// drew every frame.
TEST_F(ObjectsSpecialEffectsTest, AFrameNotDrawnAdvancesTheGlowAsTheRenderClickWould) {
    highway.strings[2].shown = true;
    highway.strings[3].fadeCurve = [](float value) { return value + 0.5f; };
    MakeEffects();
    TQStringGlowEffect* glow = effects->GetStringGlow(0);
    ASSERT_TRUE(renderer->BeginFrame());
    for (int i = 0; i < 10; ++i) effects->PassUndrawnFrame();
    renderer->EndFrame();
    renderer->DisplayFrame();
    EXPECT_EQ(renderer->Find(Call::kBeginGroup).size(), 0u);
    EXPECT_EQ(Draws(), 0u);
    EXPECT_NEAR(glow->GetIntensity(0), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(glow->GetIntensity(2), 0.0f);
    EXPECT_FLOAT_EQ(glow->GetIntensity(3), 5.0f);
    Frame();
    EXPECT_NEAR(glow->GetIntensity(0), 0.55f, 1e-5f);
    EXPECT_FLOAT_EQ(glow->GetIntensity(3), 5.5f);
    const float* color = StringColor(strings[0]->GetAt(0));
    ASSERT_NE(color, nullptr);
    EXPECT_NEAR(color[3], 0.55f * kTQStringGlowColors[0][3], 1e-5f);
}

// Where the render click would not have advanced them, a frame not drawn
// does not either.
TEST_F(ObjectsSpecialEffectsTest, AFrameNotDrawnLeavesTheGlowWhereTheRenderClickWouldNotRun) {
    struct Case {
        const char* name;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"unplugged", [this] { host.unplugged = true; }},
        {"glow pass off", [this] { effects->SetPassesEnabled(false, true, true); }},
        {"render click off", [this] { effects->GetRenderClick()->SetActive(false); }},
        {"effects off", [this] { effects->Enable(false); }},
        // Last: every effects' render step of the sequence stays off.
        {"render step off",
         [this] {
             for (uint32_t i = 0; i < sequence->GetRenderSteps().GetCount(); ++i) {
                 KyRenderStep* step = sequence->GetRenderSteps().GetAt(i);
                 if (step->GetName() == KyFixedString(TQObjectsSpecialEffects::kRenderStep))
                     step->SetActive(false);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.unplugged = false;
        MakeEffects();
        TQStringGlowEffect* glow = effects->GetStringGlow(0);
        Frame();
        c.set();
        for (int i = 0; i < 5; ++i) effects->PassUndrawnFrame();
        EXPECT_NEAR(glow->GetIntensity(0), 0.05f, 1e-6f);
    }
}

TEST_F(ObjectsSpecialEffectsTest, QuietGlowStatesGiveWOneAndNoActiveStringSoNoBlurAndHiddenQuads) {
    for (uint32_t state : {0u, 1u}) {
        SCOPED_TRACE(state);
        for (auto& record : states.records) record.glowState = state;
        MakeEffects();
        renderer->ClearLog();
        Frame();
        TQStringGlowEffect* glow = effects->GetStringGlow(0);
        EXPECT_EQ(glow->GetActiveString(), -1);
        EXPECT_FLOAT_EQ(StringColor(pegs[1]->GetAt(0))[3], 1.0f);
        const std::vector<uint32_t> binds = Binds();
        EXPECT_EQ(std::count(binds.begin(), binds.end(), post_effect_ids::kPegGlow), 0);
        const std::vector<std::string> names = Names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "peg0"), 0);
        EXPECT_TRUE(glow->GetPegApplyQuad()->GetAppCulled());
        EXPECT_TRUE(glow->GetPegApplyMulQuad()->GetAppCulled());
        effects.reset();
    }
}

TEST_F(ObjectsSpecialEffectsTest, UnevenPegCountsAndManyBaseShapesKeepTheirOwnStrings) {
    // Seven base shapes on string 5: each takes row 5 of the colours, never
    // a seventh row.
    for (int i = 0; i < 6; ++i) strings[5]->AttachChild(Box("StringBaseShape"));
    states.records[2].active = true;
    pegs[2]->AttachChild(Box("peg2"));  // strings of 3, 2 and 1 meshes
    states.records[2].glowState = 5;
    MakeEffects();
    Frame();
    EXPECT_EQ(effects->GetStringGlow(0)->GetActiveString(), 2);
    EXPECT_FLOAT_EQ(StringColor(pegs[2]->GetAt(0))[0], 2.0f * states.records[2].glowColor[0]);
    EXPECT_FLOAT_EQ(StringColor(pegs[1]->GetAt(1))[3], 1.0f);
    for (uint32_t m = 0; m < strings[5]->GetChildCount(); ++m) {
        const float* color = StringColor(strings[5]->GetAt(m));
        if (strings[5]->GetAt(m)->GetName() != KyFixedString("StringBaseShape")) continue;
        EXPECT_FLOAT_EQ(color[0], kTQStringGlowColors[5][0]) << m;
        EXPECT_FLOAT_EQ(color[2], kTQStringGlowColors[5][2]) << m;
    }
}

// The highway's models load on worker threads: a player added before its
// strings' and pegs' models are in glows once they come, and a model that
// is replaced glows with its new meshes only.
TEST_F(ObjectsSpecialEffectsTest, ModelsThatComeInAfterThePlayerWasAddedGlow) {
    for (uint32_t s = 0; s < kTQEffectStrings; ++s) highway.strings[s].scene = nullptr;
    states.records[1].scene = nullptr;
    states.records[1].glowState = 2;
    MakeEffects();
    TQStringGlowEffect* glow = effects->GetStringGlow(0);
    EXPECT_EQ(glow->GetStringMeshCount(), 0u);
    EXPECT_EQ(glow->GetPegCount(), 3u);
    Frame();
    EXPECT_EQ(glow->GetActiveString(), -1);

    for (uint32_t s = 0; s < kTQEffectStrings; ++s) highway.strings[s].scene = strings[s];
    states.records[1].scene = pegs[1];
    Frame();
    EXPECT_EQ(glow->GetStringMeshCount(), 6u);
    EXPECT_EQ(glow->GetPegCount(), 5u);
    EXPECT_EQ(glow->GetActiveString(), 1);
    std::vector<std::string> names = Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "StringBaseShape"), 6);
    EXPECT_EQ(std::count(names.begin(), names.end(), "peg1"), 2);
    ASSERT_NE(StringColor(strings[3]->GetAt(0)), nullptr);
    EXPECT_GT(StringColor(strings[3]->GetAt(0))[3], 0.0f);

    KyPointer<KyNode> replaced = new KyNode();
    replaced->AttachChild(Box("StringBaseShape"));
    replaced->AttachChild(Box("StringBaseShape"));
    highway.strings[3].scene = replaced;
    Frame();
    EXPECT_EQ(glow->GetStringMeshCount(), 7u);  // string 3's one mesh gave way to two
}

TEST_F(ObjectsSpecialEffectsTest, TheBandMovesAtMostTheSpeedAndSnapsAndTheFirstUpdateSnaps) {
    host.floats[kTQFadeSpeedProperty] = 30.0f;  // 1 a frame
    host.floats[kTQFadeMarginProperty] = 10.0f;
    MakeEffects();
    TQHorizontalFadeEffect* fade = effects->GetHorizontalFade(0);
    const tov::Point3 first(1, 0, 2);
    effects->UpdateFades(&keys[0], first, tov::Point3{1, 10, 2}, true, false, tov::Point3());
    EXPECT_FLOAT_EQ(fade->GetCenterY(), 5.0f);
    EXPECT_FLOAT_EQ(fade->GetBand(), 10.0f);
    const std::array<tov::Point3, 4> corners = fade->GetCorners();
    EXPECT_FLOAT_EQ(corners[0].x, 100001.0f);
    EXPECT_FLOAT_EQ(corners[0].y, 5.0f - 5.0f - 10.0f);
    EXPECT_FLOAT_EQ(corners[1].y, 5.0f + 5.0f + 10.0f);
    EXPECT_FLOAT_EQ(corners[2].z, 2.0f);
    // Far away: one step of the speed, the band two.
    effects->UpdateFades(&keys[0], tov::Point3{1, 10, 2}, tov::Point3{1, 30, 2}, true, false, tov::Point3());
    EXPECT_FLOAT_EQ(fade->GetCenterY(), 6.0f);
    EXPECT_FLOAT_EQ(fade->GetBand(), 12.0f);
    // Within the speed: snapped.
    effects->UpdateFades(&keys[0], tov::Point3{1, 0.5f, 2}, tov::Point3{1, 12.5f, 2}, true, false, tov::Point3());
    EXPECT_FLOAT_EQ(fade->GetCenterY(), 6.5f);
    EXPECT_FLOAT_EQ(fade->GetBand(), 12.0f);
    // Points that are no numbers leave it; inactive is the unit square.
    effects->UpdateFades(&keys[0], tov::Point3{NAN, 0, 0}, tov::Point3{1, 40, 2}, false, false, tov::Point3());
    EXPECT_FLOAT_EQ(fade->GetCenterY(), 6.5f);
    EXPECT_FLOAT_EQ(fade->GetCorners()[2].x, 1.0f);
    // A key without effects changes nothing.
    int other = 0;
    effects->UpdateFades(&other, first, tov::Point3{1, 100, 2}, true, false, tov::Point3());
    EXPECT_FLOAT_EQ(fade->GetCenterY(), 6.5f);
}

TEST_F(ObjectsSpecialEffectsTest, TheBandLiesAlongTheFramesYInTheWorld) {
    MakeEffects();
    TQHorizontalFadeEffect* fade = effects->GetHorizontalFade(0);
    // A highway receding along world -x with its frets along world y.
    const KyMatrix3 frame{{{0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    effects->SetFadeFrame(&keys[0], frame);
    effects->UpdateFades(&keys[0], tov::Point3{0, 0, 2}, tov::Point3{0, 480, 2}, true, false, tov::Point3());
    const KyTransform& world = fade->GetQuad()->GetWorldTransform();
    for (const tov::Point3& corner : fade->GetCorners()) {
        const tov::Point3 at = world.rotate * corner;
        // The band's ends (depth 0 - 50 and 480 + 50) run across the frets.
        EXPECT_TRUE(std::fabs(at.x - 50.0f) < 0.01f || std::fabs(at.x + 530.0f) < 0.01f) << at.x;
        EXPECT_FLOAT_EQ(std::fabs(at.y), 100000.0f);
        EXPECT_FLOAT_EQ(at.z, 2.0f);
    }
    int other = 0;
    effects->SetFadeFrame(&other, KyTransform::Identity());
    EXPECT_EQ(fade->GetQuad()->GetWorldTransform().rotate, frame);
}

TEST_F(ObjectsSpecialEffectsTest, UnpluggedDrawsNothingAndOnePlayerInASplitFrameDrawsNoFades) {
    states.records[0].glowState = 2;
    MakeEffects();
    host.unplugged = true;
    Frame();
    EXPECT_EQ(renderer->Find(Call::kBeginGroup).size(), 0u);
    EXPECT_EQ(Draws(), 0u);
    EXPECT_EQ(effects->GetPlayerCount(), 1u);
    host.unplugged = false;
    host.split = true;
    renderer->ClearLog();
    Frame();
    const std::vector<uint32_t> binds = Binds();
    EXPECT_EQ(std::count(binds.begin(), binds.end(), post_effect_ids::kObjectsQuarter), 0);
    EXPECT_EQ(std::count(binds.begin(), binds.end(), post_effect_ids::kObjectsHalf), 1);
    EXPECT_TRUE(host.masks.empty());
}

TEST_F(ObjectsSpecialEffectsTest, AResetRebindsTheClicksAndTheQuadsToTheNewTargets) {
    MakeEffects();
    TQStringGlowEffect* glow = effects->GetStringGlow(0);
    auto mapTexture = [](KyMeshScreenElements* quad) {
        auto* texturing = static_cast<KyTexturingProperty*>(quad->GetProperty(KyProperty::kTexturing));
        return texturing->GetShaderMap(0)->GetTexture();
    };
    KyTexture* before = mapTexture(glow->GetPegApplyQuad());
    ASSERT_EQ(before, PostEffectTargets::Get()->GetTexture(post_effect_ids::kPegGlow));
    ASSERT_TRUE(PostEffectTargets::Get()->CreateEffectTargets());
    ASSERT_NE(PostEffectTargets::Get()->GetTexture(post_effect_ids::kPegGlow), before);
    EXPECT_TRUE(TQObjectsSpecialEffects::OnDeviceReset(true, effects.get()));
    EXPECT_EQ(mapTexture(glow->GetPegApplyQuad()), before);
    EXPECT_TRUE(TQObjectsSpecialEffects::OnDeviceReset(false, effects.get()));
    EXPECT_EQ(mapTexture(glow->GetPegApplyQuad()), PostEffectTargets::Get()->GetTexture(post_effect_ids::kPegGlow));
    EXPECT_EQ(mapTexture(glow->GetPegApplyMulQuad()), PostEffectTargets::Get()->GetTexture(post_effect_ids::kPegGlow));
    EXPECT_EQ(effects->GetRenderClick()->GetRenderTargetGroup(), PostEffectTargets::Get()->GetGroup(post_effect_ids::kObjectsHalf));
}

TEST_F(ObjectsSpecialEffectsTest, WithoutASceneForTheQuadsTheyAreDrawnOverTheHighway) {
    host.inScene = false;
    struct Case {
        uint32_t glowState;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {{2, {"GlowString", "Peg Apply", "Peg Apply Mul"}}, {0, {"GlowString"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glowState);
        states.records[0].glowState = c.glowState;
        MakeEffects();
        ASSERT_TRUE(renderer->BeginFrame());
        effects->GetRenderClick()->Perform(0);
        renderer->ClearLog();
        // As the frame runs it: the click binds its target first (one the
        // double can bind stands in for the frame's output).
        effects->GetApplyClick()->SetRenderTargetGroup(PostEffectTargets::Get()->GetGroup(post_effect_ids::kGlow));
        effects->GetApplyClick()->Render(0);
        // Drawn before the highway's own click, the highway would cover them:
        // the apply step only updates them.
        EXPECT_EQ(Names(), std::vector<std::string>{});
        renderer->EndUsingRenderTargetGroup();
        effects->GetQuadsClick()->SetRenderTargetGroup(PostEffectTargets::Get()->GetGroup(post_effect_ids::kGlow));
        effects->GetQuadsClick()->Render(0);
        EXPECT_EQ(Names(), c.drawn);
        renderer->EndUsingRenderTargetGroup();
        renderer->EndFrame();
        renderer->DisplayFrame();
        effects.reset();
    }
}

TEST_F(ObjectsSpecialEffectsTest, AHighwayPartsMeshesTakeTheFadeMaskAndBlendByIt) {
    MakeEffects();
    KyPointer<KyNode> part = new KyNode();
    KyPointer<FVBox> lane = Box("LaneShape");
    KyPointer<FVBox> flat = new FVBox({0.0f, 0.0f, 0.0f});
    part->AttachChild(lane);
    part->AttachChild(flat);
    part->Update(0.0f);
    ASSERT_NE(lane->GetWorldBound().radius, 0.0f);
    ASSERT_EQ(flat->GetWorldBound().radius, 0.0f);
    effects->PrepareFadeMeshes(part);
    auto* texturing = static_cast<KyTexturingProperty*>(lane->GetProperty(KyProperty::kTexturing));
    ASSERT_NE(texturing, nullptr);
    ASSERT_NE(texturing->GetShaderMap(0), nullptr);
    EXPECT_EQ(texturing->GetShaderMap(0)->GetTexture(), PostEffectTargets::Get()->GetTexture(post_effect_ids::kObjectsQuarter));
    EXPECT_EQ(texturing->GetShaderMap(0)->GetFlags() & 0x3F00, 0x100);
    auto* alpha = static_cast<KyAlphaProperty*>(lane->GetProperty(KyProperty::kAlpha));
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->GetAlphaBlending());
    EXPECT_EQ(alpha->GetSrcBlendMode(), KyAlphaProperty::kAlphaSrcAlpha);
    EXPECT_EQ(alpha->GetDestBlendMode(), KyAlphaProperty::kAlphaInvSrcAlpha);
    EXPECT_FALSE(alpha->GetAlphaTesting());
    for (const char* name : {"FadeArea", "FirstFretPos"})
        EXPECT_NE(lane->GetExtraData(KyFixedString(name)), nullptr) << name;
    // A mesh without a bound is not drawn, so it is left as it was.
    EXPECT_EQ(flat->GetProperty(KyProperty::kTexturing), nullptr);
    EXPECT_EQ(flat->GetExtraData(KyFixedString("FadeArea")), nullptr);
    effects->PrepareFadeMeshes(nullptr);
}

// A prepared part is drawn by the fade material when its shader exists and
// the mesh's look is its material colours; its property state carries the
// mask and the blending, so the renderer sees them.
TEST_F(ObjectsSpecialEffectsTest, PreparedPartsDrawWithTheFadeMaterialOnlyWhereItCanKeepTheirLook) {
    struct Case {
        const char* name;
        bool shader;        // the factory knows the material's shader
        bool textured;      // the mesh has a base texture of its own
        bool ownMaterial;   // the mesh is drawn by a material of its own
        bool faded;
    };
    const Case cases[] = {{"plain", true, false, false, true},
                          {"no shader", false, false, false, false},
                          {"textured", true, true, false, false},
                          {"own material", true, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        factory = new FadeShaderFactory(renderer);
        factory->knows = c.shader;
        MakeEffects();
        KyPointer<FVBox> lane;
        KyPointer<KyNode> part = Part(lane);
        KyPointer<KyMaterial> own = KySingleShaderMaterial::Create(KyFixedString("SomeOtherMaterial"), false);
        if (c.ownMaterial) lane->ApplyMaterialAndActivate(own);
        if (c.textured) {
            auto* texturing = new KyTexturingProperty();
            texturing->SetBaseTexture(PostEffectTargets::Get()->GetTexture(post_effect_ids::kGlow));
            lane->AttachProperty(texturing);
        }
        effects->PrepareFadeMeshes(part);
        const KyMaterial* material = ActiveMaterial(lane);
        if (c.faded) {
            ASSERT_NE(material, nullptr);
            EXPECT_EQ(material->GetName(), KyFixedString(TQObjectsSpecialEffects::kFadeMaterial));
            EXPECT_EQ(effects->GetFadedMeshCount(), 1u);
        } else {
            EXPECT_TRUE(material == nullptr || material->GetName() != KyFixedString(TQObjectsSpecialEffects::kFadeMaterial));
            EXPECT_EQ(effects->GetFadedMeshCount(), 0u);
        }
        // Whether or not it draws faded, the renderer sees the mask and the
        // blending the preparation gave the mesh.
        ASSERT_NE(lane->GetPropertyState(), nullptr);
        EXPECT_EQ(lane->GetPropertyState()->GetAt(KyProperty::kTexturing), lane->GetProperty(KyProperty::kTexturing));
        EXPECT_EQ(lane->GetPropertyState()->GetAt(KyProperty::kAlpha), lane->GetProperty(KyProperty::kAlpha));
        // Prepared again (a pooled part spawned again), it is listed once.
        effects->PrepareFadeMeshes(part);
        EXPECT_EQ(effects->GetFadedMeshCount(), c.faded ? 1u : 0u);
        effects.reset();
        factory = nullptr;
    }
}

// Parts that go leave the list: it keeps only meshes someone else holds.
TEST_F(ObjectsSpecialEffectsTest, PartsThatGoAreNotKeptForTheReset) {
    factory = new FadeShaderFactory(renderer);
    MakeEffects();
    {
        KyPointer<FVBox> lane;
        KyPointer<KyNode> part = Part(lane);
        effects->PrepareFadeMeshes(part);
        EXPECT_EQ(effects->GetFadedMeshCount(), 1u);
    }
    KyPointer<FVBox> lane;
    KyPointer<KyNode> other = Part(lane);
    effects->PrepareFadeMeshes(other);
    EXPECT_EQ(effects->GetFadedMeshCount(), 1u);
}

// A mask nobody drew would hide every faded part: frames whose fades are
// not drawn leave it "no fade", cleared once until fades are drawn again.
TEST_F(ObjectsSpecialEffectsTest, FramesWithoutFadesLeaveTheMaskNoFadeOnce) {
    MakeEffects(0);
    ASSERT_NE(effects->GetMaskClearClick(), nullptr);
    EXPECT_TRUE(effects->GetMaskClearClick()->GetActive());
    struct Step {
        const char* name;
        bool player, unplugged, split;
        size_t clears;
    };
    const Step steps[] = {{"no player", false, false, false, 1}, {"no player again", false, false, false, 0},
                          {"fades drawn", true, false, false, 0}, {"unplugged", true, true, false, 1},
                          {"still unplugged", true, true, false, 0}, {"plugged in", true, false, false, 0},
                          {"one player of a split frame", true, false, true, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.player && effects->GetPlayerCount() == 0)
            effects->AddPlayer(&keys[0], &states, &highway, &data, nullptr, true);
        host.unplugged = step.unplugged;
        host.split = step.split;
        renderer->ClearLog();
        FrameWithMaskClear();
        EXPECT_EQ(NoFadeClears(), step.clears);
    }
}

// After a reset the targets are new objects: the faded parts and the
// instrument take the new mask, which is cleared again.
TEST_F(ObjectsSpecialEffectsTest, AResetRebindsTheFadedPartsAndTheInstrumentToTheNewMask) {
    factory = new FadeShaderFactory(renderer);
    MakeEffects();
    KyPointer<FVBox> lane;
    KyPointer<KyNode> part = Part(lane);
    effects->PrepareFadeMeshes(part);
    KyAVObject* body = instrument->GetAt(0);
    KyTexture* before = PostEffectTargets::Get()->GetTexture(post_effect_ids::kObjectsQuarter);
    ASSERT_EQ(MaskOf(lane), before);
    ASSERT_EQ(MaskOf(body), before);
    host.unplugged = true;
    FrameWithMaskClear();
    ASSERT_TRUE(PostEffectTargets::Get()->CreateEffectTargets());
    KyTexture* after = PostEffectTargets::Get()->GetTexture(post_effect_ids::kObjectsQuarter);
    ASSERT_NE(after, before);
    EXPECT_TRUE(TQObjectsSpecialEffects::OnDeviceReset(true, effects.get()));
    EXPECT_EQ(MaskOf(lane), before);
    EXPECT_TRUE(TQObjectsSpecialEffects::OnDeviceReset(false, effects.get()));
    EXPECT_EQ(MaskOf(lane), after);
    EXPECT_EQ(MaskOf(body), after);
    renderer->ClearLog();
    FrameWithMaskClear();
    EXPECT_EQ(NoFadeClears(), 1u);
}

}  // namespace
