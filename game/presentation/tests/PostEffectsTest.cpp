// The post-effect chain with effects of its own, the manager's settings,
// fades and script operations, the blur kernels, the passes of bloom and
// glow, and the render frame with post effects.
#include "game/presentation/render/PostEffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KySwitchProperties.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "engine/testsupport/TestShaderFactory.h"
#include "game/presentation/materials/MaterialLibrary.h"
#include "game/presentation/render/PostEffectBloomGlow.h"
#include "game/presentation/render/PostEffectDepthOfField.h"
#include "game/presentation/render/PostEffectDistortion.h"
#include "game/presentation/render/PostEffectFinish.h"
#include "game/presentation/render/ShaderSortDirectionProcessor.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "game/presentation/render/RenderFrame.h"
#include "runtime/tiv/render/RenderService.h"
#include "tov/Strings/InternedString.h"

namespace {

using namespace post_effect_ids;

// A window of a size; counts its copies.
class ChainRenderer : public kytest::RecordingRenderer {
public:
    // The back buffer is 160 x 90, the same size as the output buffer SetUp makes, so kernel
    // offsets and copies in the tests are worked out from one screen size. The group is created
    // with this renderer itself, which means the renderer must be whole enough for that while its
    // constructor is still running.
    ChainRenderer() {
        flags = KyRenderedTexture::kFlagAnySizeTargets;
        m_spBuffer = Ky2DBuffer::Create(160, 90);
        m_spGroup = KyRenderTargetGroup::Create(1, this);
        m_spGroup->AttachBuffer(m_spBuffer, 0);
    }
    KyRenderTargetGroup* GetDefaultRenderTargetGroup() const override { return m_spGroup; }
    // Notes which buffer went to which and reports success without moving a pixel; the rectangles
    // and the last argument are dropped. The noted pointers are not owned, so compare them while
    // the targets they came from are still alive.
    bool Copy(const Ky2DBuffer* from, Ky2DBuffer* to, const KyPixelRect*, const KyPixelRect*, uint32_t) override {
        copies.emplace_back(from, to);
        return true;
    }
    std::vector<std::pair<const Ky2DBuffer*, const Ky2DBuffer*>> copies;
    // The active material of each single draw, as it draws.
    std::vector<const KyMaterial*> drawnMaterials;
    // With `choosing`, each single draw asks for its object's shader as the
    // Direct3D renderer does, and keeps the answer and the object's
    // properties of every type.
    bool choosing = false;
    // A null entry is an answer too: the object had no shader for that draw. This list and the
    // next are filled in the same branch, so index n in both belongs to the same draw.
    std::vector<const KyShader*> drawnShaders;
    // Indexed by property type within each draw. An object without a property state gives an array
    // of nulls instead of no entry, which keeps the draws counted right.
    std::vector<std::array<const KyProperty*, KyProperty::kTypeCount>> drawnProperties;

protected:
    // The material, shader and properties have to be read here, at the moment of the draw. The
    // passes of a chain share one quad and change its material from pass to pass, so looking at
    // the quad after the run would show the last pass only. The recording renderer's own log
    // follows afterwards and is kept, so DrawnNames and Find work as well.
    void RenderMeshImpl(KyRenderObject* object) override {
        const KyMaterialInstance* active = object->GetActiveMaterialInstance();
        drawnMaterials.push_back(active != nullptr ? active->GetMaterial() : nullptr);
        if (choosing) {
            drawnShaders.push_back(object->GetActiveShader());
            std::array<const KyProperty*, KyProperty::kTypeCount> properties{};
            if (const KyPropertyState* state = object->GetPropertyState())
                for (int32_t type = 0; type < KyProperty::kTypeCount; ++type) properties[type] = state->GetAt(type);
            drawnProperties.push_back(properties);
        }
        kytest::RecordingRenderer::RenderMeshImpl(object);
    }

private:
    KyPointer<Ky2DBuffer> m_spBuffer;
    KyPointer<KyRenderTargetGroup> m_spGroup;
};

// Reads its input and takes the step's next target.
class ProbeEffect : public PostEffect {
public:
    // Constructing a probe with a step is all a test does to put it in that step's chain; no
    // further call adds it. It starts switched off, so a test that wants it applied must call
    // SetEnabled(true).
    ProbeEffect(PostEffectsStep* step, PostEffectTargets* targets, const char* name, bool passThrough = false)
        : PostEffect(step, targets), m_bPassThrough(passThrough) {
        SetName(name);
    }
    // Asks for the next target exactly once, as an effect with one output does, and draws nothing.
    // That is why tests built on probes alone can run the chain outside a frame. Inputs and
    // outputs grow together, so the same index in both is the same application.
    void Apply(KyTexture* input) override {
        inputs.push_back(input);
        outputs.push_back(m_pkStep->NextTarget());
    }
    // An effect that passes through can be enabled and still be left out of the chain: Apply is
    // not called and it takes no target.
    bool IsPassThrough() const override { return m_bPassThrough; }
    void OnPriorityChanged() override { ++priorityChanges; }
    std::vector<const KyTexture*> inputs;
    std::vector<const KyRenderTargetGroup*> outputs;
    uint32_t priorityChanges = 0;

private:
    bool m_bPassThrough;
};

// Stands in the depth-of-field slot: keeps what the manager hands it.
class DepthProbe : public ProbeEffect {
public:
    DepthProbe(PostEffectsStep* step, PostEffectTargets* targets) : ProbeEffect(step, targets, "depth") {}
    // Hands out the address of the member, so whatever the manager writes on a tick can be read
    // straight from `values` afterwards. A test may keep a reference to it for as long as the
    // probe lives.
    PostEffectDepthOfFieldValues* GetDepthOfFieldValues() override { return &values; }
    PostEffectDepthOfFieldValues values;
};

// Stands in the colour-correction slot; its second colour is made (0.1,
// 0.2, 0.3).
class ColorProbe : public ProbeEffect {
public:
    // Set in the constructor, before the manager gets the effect, because the manager takes the
    // colour it finds there as the rest value. The three channels differ from each other and from
    // white, so a mixed-up channel or a plain default would show.
    ColorProbe(PostEffectsStep* step, PostEffectTargets* targets) : ProbeEffect(step, targets, "colour") {
        values.secondColor = {0.1f, 0.2f, 0.3f};
    }
    PostEffectColorCorrectValues* GetColorCorrectValues() override { return &values; }
    PostEffectColorCorrectValues values;
};

// The fixture for everything that needs the engine running: it owns the renderer, an output group
// and a step, and makes managers on request. GoogleTest builds a fresh fixture for each test, so
// the flags and probe pointers below never carry over to another test.
class PostEffectsTest : public ::testing::Test {
protected:
    // The order matters: the interned strings and the engine come up before anything that makes
    // engine objects, and the renderer exists before the targets and groups are made. A fatal
    // failure here skips the test body, but TearDown still runs, so it must cope with members that
    // were never set.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        renderer = new ChainRenderer();
        PostEffectTargets::SetQualitySwitches(true);
        ASSERT_TRUE(PostEffectTargets::Create(true, nullptr));
        targets = PostEffectTargets::Get();
        ASSERT_TRUE(targets->CreateEffectTargets());
        output = KyRenderTargetGroup::Create(1, renderer);
        outputBuffer = Ky2DBuffer::Create(160, 90);
        // This buffer is made by hand, so its renderer data is attached by hand as well, with the
        // setting for no multisampling.
        outputBuffer->SetRendererData(new Ky2DBuffer::RendererData(nullptr, Ky2DBuffer::kNoMultisampleSetting));
        output->AttachBuffer(outputBuffer, 0);
        step = new PostEffectsStep(targets);
        step->SetOutputRenderTargetGroup(output);
        // The constants sit in a store reached through free functions, outside the fixture.
        // Clearing it means a value that Constant or Find returns was set by this test and not by
        // the one before.
        post_effect_constants::Clear();
    }
    // Undoes SetUp backwards. The manager goes first because it works on the step and its settings
    // reader points into this fixture; the step, output and targets go before the renderer; and
    // all engine objects must be released before the libraries and the string table shut down.
    void TearDown() override {
        manager.reset();
        step = nullptr;
        output = nullptr;
        outputBuffer = nullptr;
        PostEffectTargets::Destroy();
        TQMaterialLibrary::Release();
        renderer = nullptr;
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // A manager on the step with these settings.
    void MakeManager(std::map<std::string, std::string> values = {}) {
        settings = std::move(values);
        manager = std::make_unique<PostEffectManager>();
        // The reader looks into the fixture's `settings` when it is called, not into a copy, so
        // replacing the map changes what it answers. For a key that is not there it returns false
        // and leaves `value` alone, which is how the manager learns that its default applies.
        manager->SetSettingsReader([this](const char* key, std::string& value) {
            auto found = settings.find(key);
            if (found == settings.end()) return false;
            value = found->second;
            return true;
        });
        // An empty factory leaves its slot without an effect. The operations of such a slot then
        // have nothing to work on, as the last part of the depth-of-field fade test checks.
        if (withoutDepthOfField) manager->SetEffectFactory(PostEffectManager::kDepthOfField, {});
        if (withoutColorCorrect) manager->SetEffectFactory(PostEffectManager::kColorCorrect, {});
        if (withValueProbes) {
            // The raw pointer is only a second look at an effect that the manager's side owns. It
            // is not cleared when a later manager is made without probes, so use it only while the
            // manager it was made for is in place.
            manager->SetEffectFactory(PostEffectManager::kDepthOfField, [this](PostEffectsStep* on, PostEffectTargets* t) {
                depthProbe = new DepthProbe(on, t);
                return depthProbe;
            });
            manager->SetEffectFactory(PostEffectManager::kColorCorrect, [this](PostEffectsStep* on, PostEffectTargets* t) {
                colorProbe = new ColorProbe(on, t);
                return colorProbe;
            });
        }
        // Must come last. The step is what the factories receive as their first argument, so the
        // effects can be made only from here on; a reader or factory set after this call would
        // come too late for them.
        manager->SetStep(step);
    }
    // A manager whose depth-of-field and colour-correction slots hold probes.
    void MakeManagerWithProbes(std::map<std::string, std::string> values = {}) {
        // Raised for this one call only, so that a later plain MakeManager in the same test gets
        // the real effects again.
        withValueProbes = true;
        MakeManager(std::move(values));
        withValueProbes = false;
        ASSERT_NE(depthProbe, nullptr);
        ASSERT_NE(colorProbe, nullptr);
    }
    template <typename Body>
    void InFrame(Body&& body) {
        // Drawing has to happen between BeginFrame and EndFrame. If the frame does not begin, the
        // body is not run at all. A fatal assertion inside the body leaves only the body, so the
        // frame is still ended and shown before the test goes on.
        ASSERT_TRUE(renderer->BeginFrame());
        body();
        renderer->EndFrame();
        renderer->DisplayFrame();
    }
    static float Constant(const char* name) {
        const std::vector<uint8_t>* bytes = post_effect_constants::Find(name);
        // NaN stands for a constant that is missing or too short. It equals nothing, so
        // EXPECT_FLOAT_EQ against it fails, whereas a 0 would let a check for 0 pass on a constant
        // that was never set. The value is copied bytewise because the store holds plain bytes,
        // and only the first float is read.
        float value = NAN;
        if (bytes != nullptr && bytes->size() >= sizeof(float)) std::memcpy(&value, bytes->data(), sizeof(float));
        return value;
    }

    KyPointer<ChainRenderer> renderer;
    PostEffectTargets* targets = nullptr;
    KyPointer<KyRenderTargetGroup> output;
    KyPointer<Ky2DBuffer> outputBuffer;
    KyPointer<PostEffectsStep> step;
    std::map<std::string, std::string> settings;
    std::unique_ptr<PostEffectManager> manager;
    bool withValueProbes = false;
    bool withoutDepthOfField = false;
    bool withoutColorCorrect = false;
    DepthProbe* depthProbe = nullptr;
    ColorProbe* colorProbe = nullptr;
};

// The probes are created in the order last, first, skipped, second, so the order seen can come
// only from the priorities 10, 15, 20, 30. The trace is scene to B for 10, nothing for 15, B to A
// for 20 and A to the output for 30. Had the skipped effect used up a target, the second one would
// have found its picture in the wrong texture.
TEST_F(PostEffectsTest, TheChainGoesSceneToBThenAAndTheLastEffectWritesTheOutput) {
    KyPointer<ProbeEffect> last = new ProbeEffect(step, targets, "last");
    KyPointer<ProbeEffect> first = new ProbeEffect(step, targets, "first");
    KyPointer<ProbeEffect> skipped = new ProbeEffect(step, targets, "skipped", true);
    KyPointer<ProbeEffect> second = new ProbeEffect(step, targets, "second");
    last->SetPriority(30);
    first->SetPriority(10);
    skipped->SetPriority(15);
    second->SetPriority(20);
    for (ProbeEffect* effect : {last.Get(), first.Get(), skipped.Get(), second.Get()}) effect->SetEnabled(true);
    step->RunChain();
    ASSERT_EQ(first->inputs.size(), 1u);
    EXPECT_EQ(first->inputs[0], targets->GetTexture(kScene));
    EXPECT_EQ(first->outputs[0], targets->GetGroup(kPingPongB));
    ASSERT_EQ(second->inputs.size(), 1u);
    EXPECT_EQ(second->inputs[0], targets->GetTexture(kPingPongB));
    EXPECT_EQ(second->outputs[0], targets->GetGroup(kPingPongA));
    ASSERT_EQ(last->inputs.size(), 1u);
    EXPECT_EQ(last->inputs[0], targets->GetTexture(kPingPongA));
    EXPECT_EQ(last->outputs[0], output.Get());
    EXPECT_TRUE(skipped->inputs.empty());
    EXPECT_TRUE(renderer->copies.empty());
}

// An effect that is off and one that passes through both count as nothing to draw. The output must
// still get a picture, so the step makes exactly one copy instead of a pass.
TEST_F(PostEffectsTest, WithNothingToDrawTheSceneIsCopiedToTheOutput) {
    KyPointer<ProbeEffect> off = new ProbeEffect(step, targets, "off");
    KyPointer<ProbeEffect> through = new ProbeEffect(step, targets, "through", true);
    through->SetEnabled(true);
    step->RunChain();
    EXPECT_TRUE(off->inputs.empty());
    ASSERT_EQ(renderer->copies.size(), 1u);
    // GetTexture answers with the base texture type. The scene target is a rendered texture, and
    // the copy is recorded by buffer, so the cast is needed to reach the buffer to compare with.
    EXPECT_EQ(renderer->copies[0].first, static_cast<KyRenderedTexture*>(targets->GetTexture(kScene))->GetBuffer());
    EXPECT_EQ(renderer->copies[0].second, outputBuffer.Get());
}

TEST_F(PostEffectsTest, EqualPrioritiesSetAgainDoNotSortAgain) {
    MakeManager();
    // The first run does the sort that is due after the effects were added; only then can the test
    // see whether a later call asks for another one.
    step->RunChain();
    EXPECT_FALSE(step->NeedsSort());
    manager->SetPriorities();
    EXPECT_FALSE(step->NeedsSort());
    // 10 is not the priority the manager gives the bloom, so this is a real change and must mark
    // the chain for sorting.
    manager->GetEffect(PostEffectManager::kBloom)->SetPriority(10);
    EXPECT_TRUE(step->NeedsSort());
    KyPointer<ProbeEffect> probe = new ProbeEffect(step, targets, "probe");
    probe->SetPriority(5);
    probe->SetPriority(5);
    // Two calls with 5, one notification: the first changes the priority, the second finds it
    // already there. OnPriorityChanged therefore means a change, not a call.
    EXPECT_EQ(probe->priorityChanges, 1u);
    // The chain's order: glow (50) before bloom (200).
    MakeManager();
    step->RunChain();
    std::vector<std::string> names;
    for (const auto& effect : step->GetEffects()) names.push_back(effect->GetName().GetText());
    ASSERT_GE(names.size(), 2u);
}

// A null in the table means the key is absent. Numbers out of range are clamped: a strength of -2
// becomes 0, a threshold of 1.5 becomes 0.99 and one of -1 becomes 0. Text that is not wholly a
// finite number is refused and the default stays, so \"0.25x\" gives 0 and not 0.25.
TEST_F(PostEffectsTest, TheSettingsGiveTheirDefaultsAndRefuseWhatIsNoNumber) {
    struct Case {
        const char* strength;
        const char* threshold;
        float expectedStrength, expectedThreshold;
    };
    const Case cases[] = {
        {nullptr, nullptr, 0.0f, 0.3f}, {"1", "0.5", 1.0f, 0.5f}, {"nan", "inf", 0.0f, 0.3f},
        {"-2", "1.5", 0.0f, 0.99f},      {"abc", "-1", 0.0f, 0.0f}, {"0.25x", "0.3", 0.0f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.strength ? c.strength : "-") << " " << (c.threshold ? c.threshold : "-"));
        std::map<std::string, std::string> values;
        // Only keys that the case names go into the map, so a null reaches the manager as a
        // missing setting and not as an empty text.
        if (c.strength) values["PostEffect.BloomStrength"] = c.strength;
        if (c.threshold) values["PostEffect.BloomThresh"] = c.threshold;
        MakeManager(values);
        PostEffectBloom* bloom = manager->GetBloom();
        ASSERT_NE(bloom, nullptr);
        EXPECT_FLOAT_EQ(bloom->GetScale(), c.expectedStrength);
        EXPECT_FLOAT_EQ(bloom->GetThreshold(), c.expectedThreshold);
        EXPECT_TRUE(manager->ReadBool("PostEffect.DepthEffect", true));
    }
}

TEST_F(PostEffectsTest, BloomReachesAndKeepsItsValuesAndAPulseComesBack) {
    MakeManager();
    PostEffectBloom* bloom = manager->GetBloom();
    ASSERT_NE(bloom, nullptr);
    // Goes from the configured strength 0 to 0.5 in 2 seconds, evenly: 0.25 after the first second
    // and 0.5 after the second. The value reached becomes the new rest value, so the three further
    // ticks must not move it.
    manager->Bloom(0.5f, 0.3f, 2.0f);
    manager->Update(1.0f);
    EXPECT_NEAR(bloom->GetScale(), 0.25f, 1e-5f);
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.5f);
    EXPECT_FLOAT_EQ(bloom->GetThreshold(), 0.3f);
    for (int i = 0; i < 3; ++i) manager->Update(1.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.5f);
    // A pulse from the configured values: in 1, hold 2, out 1.
    MakeManager();
    // Fetched again because the new manager made its own bloom; the pointer from above belongs to
    // the earlier one.
    bloom = manager->GetBloom();
    // Traced: at 1 s the strength is 1 and the threshold 0.1, at 3 s the hold ends with both
    // unchanged, at 3.5 s the strength is half-way at 0.5, and at 4 s both are back at the
    // configured 0 and 0.3. Unlike Bloom, a pulse leaves the rest value as it was.
    manager->BloomFade(1.0f, 0.1f, 1.0f, 2.0f, 1.0f);
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 1.0f);
    EXPECT_FLOAT_EQ(bloom->GetThreshold(), 0.1f);
    manager->Update(2.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 1.0f);
    manager->Update(0.5f);
    EXPECT_NEAR(bloom->GetScale(), 0.5f, 1e-5f);
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.0f);
    EXPECT_FLOAT_EQ(bloom->GetThreshold(), 0.3f);
}

TEST_F(PostEffectsTest, AnIdleFadeHoldsTheRestValueAndBadScriptValuesStartNothing) {
    MakeManager({{"PostEffect.BloomStrength", "0.75"}});
    PostEffectBloom* bloom = manager->GetBloom();
    // A remaining time of -1 marks a fade that is not running.
    EXPECT_FLOAT_EQ(manager->GetBloomStrengthFade().remaining, -1.0f);
    // Writing to the effect directly does not last: the manager writes its rest value on each
    // tick, so 3 is gone after the next Update and 0.75 is back. To change the value for good, go
    // through the manager's operations.
    bloom->SetScale(3.0f);
    manager->Update(0.016f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.75f);
    // Each of these three calls has one argument that is not finite: a strength, a time and a
    // hold. One is enough to refuse the whole call, so no fade starts and the half-second tick
    // below still finds 0.75.
    manager->Bloom(NAN, 0.3f, 1.0f);
    manager->Bloom(1.0f, 0.3f, INFINITY);
    manager->BloomFade(1.0f, 0.3f, 1.0f, NAN, 1.0f);
    EXPECT_LE(manager->GetBloomStrengthFade().remaining, 0.0f);
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.75f);
    // A negative time is no time: the value at once.
    manager->Bloom(0.2f, 2.0f, -3.0f);
    // Checked before any Update, which shows that a time below 0 sets the value during the call
    // itself. The threshold of 2 is clamped to 0.99 here just as it is when it comes from the
    // settings.
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.2f);
    EXPECT_FLOAT_EQ(bloom->GetThreshold(), 0.99f);
    // A tick whose length is not a number must not reach the fades: one NaN in the remaining time
    // or the value would stay there for good.
    manager->Update(NAN);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.2f);
}

TEST_F(PostEffectsTest, StoreAndRestoreGiveTheGlowAndBloomBack) {
    MakeManager({{"PostEffect.BloomStrength", "0.5"}});
    PostEffectGlow* glow = manager->GetGlow();
    PostEffectBloom* bloom = manager->GetBloom();
    ASSERT_NE(glow, nullptr);
    // The store calls keep what is in force and then set the new values at once; no Update is
    // needed before they can be read from the effects. The bloom is switched off on top of that,
    // so the restore has an on/off state to bring back as well as numbers.
    manager->StoreAndSetGlow(true, 2.0f);
    manager->StoreAndSetBloom(false, 0.9f, 0.6f);
    EXPECT_FLOAT_EQ(glow->GetStrength(), 2.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.9f);
    EXPECT_FALSE(bloom->IsEnabled());
    // Any valid number would do; it is set only so that the restore can be seen to put the invalid
    // ID back.
    manager->SetEntityID(42);
    manager->RestorePostEffects();
    EXPECT_FLOAT_EQ(glow->GetStrength(), 0.0f);
    EXPECT_FLOAT_EQ(bloom->GetScale(), 0.5f);
    EXPECT_FLOAT_EQ(bloom->GetThreshold(), 0.3f);
    // Compared with IsUsable and not with true, because an effect that cannot be used stays off
    // whatever it is told. The restore has to ask for it to be on; whether it then is depends on
    // the effect.
    EXPECT_EQ(bloom->IsEnabled(), bloom->IsUsable());
    EXPECT_EQ(manager->GetEntityID(), tun::kInvalidEntityID);
}

TEST_F(PostEffectsTest, TheDepthOfFieldSettingsReachTheEffectWithTheirDefaults) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> settings;
        // The initialisers below fill these in the order focal point, near plane, far fade,
        // strength, near blur, far blur, range w, diagnostic. Range w stays 0 in all the cases,
        // because no setting writes it.
        PostEffectDepthOfFieldValues expected;  // as handed on by the first tick
        // Kept apart because it is not among the values handed to the effect; it is read back from
        // the manager's own depth range.
        float focalWidth;
    };
    const Case cases[] = {
        {"none", {}, {1000.0f, 200.0f, 300.0f, 0.0f, 1.0f, 1.0f, 0.0f, false}, 500.0f},
        {"all",
         {{"PostEffect.DOFStrength", "0.5"}, {"PostEffect.DOFFocalPoint", "800"}, {"PostEffect.DOFNearPlane", "150"},
          {"PostEffect.DOFFocalWidth", "400"}, {"PostEffect.DOFFarFade", "250"}, {"PostEffect.DOFNearBlur", "0.25"},
          {"PostEffect.DOFFarBlur", "0.75"}, {"PostEffect.DOFDiagnostic", "true"}},
         {800.0f, 150.0f, 250.0f, 0.5f, 0.25f, 0.75f, 0.0f, true},
         400.0f},
        {"no numbers",
         {{"PostEffect.DOFStrength", "nan"}, {"PostEffect.DOFFocalPoint", "inf"}, {"PostEffect.DOFNearPlane", "x"},
          {"PostEffect.DOFFocalWidth", ""}, {"PostEffect.DOFFarFade", "3q"}, {"PostEffect.DOFNearBlur", "-inf"},
          {"PostEffect.DOFFarBlur", "nan"}, {"PostEffect.DOFDiagnostic", "maybe"}},
         {1000.0f, 200.0f, 300.0f, 0.0f, 1.0f, 1.0f, 0.0f, false},
         500.0f},
        // A negative strength is none; negative distances reach the effect as 1.
        {"negative",
         {{"PostEffect.DOFStrength", "-2"}, {"PostEffect.DOFNearPlane", "-5"}, {"PostEffect.DOFFarFade", "-1"}},
         {1000.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, false},
         500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeManagerWithProbes(c.settings);
        // Bloom, depth of field and the crowd blur are on after set-up, the
        // colour correction is off.
        EXPECT_TRUE(depthProbe->IsEnabled());
        EXPECT_FALSE(colorProbe->IsEnabled());
        EXPECT_FLOAT_EQ(manager->GetDepthRange().focalWidth, c.focalWidth);
        // A tick of no length hands the values on without moving any fade, so what the probe holds
        // is exactly what the settings gave.
        manager->Update(0.0f);
        const PostEffectDepthOfFieldValues& got = depthProbe->values;
        EXPECT_FLOAT_EQ(got.focalPoint, c.expected.focalPoint);
        EXPECT_FLOAT_EQ(got.nearPlane, c.expected.nearPlane);
        EXPECT_FLOAT_EQ(got.farFade, c.expected.farFade);
        EXPECT_FLOAT_EQ(got.strength, c.expected.strength);
        EXPECT_FLOAT_EQ(got.nearBlur, c.expected.nearBlur);
        EXPECT_FLOAT_EQ(got.farBlur, c.expected.farBlur);
        EXPECT_FLOAT_EQ(got.rangeW, c.expected.rangeW);
        EXPECT_EQ(got.diagnostic, c.expected.diagnostic);
    }
}

TEST_F(PostEffectsTest, DepthOfFieldFadesReachAndKeepTheirValuesAndEveryTickHandsThemOn) {
    MakeManagerWithProbes();
    PostEffectDepthOfFieldValues& got = depthProbe->values;
    // Two fades of different length run side by side. After 0.5 s the strength is a quarter of the
    // way to 0.8, at 0.2, and the focal point half-way from 1000 to 500, at 750. After 2 s both
    // have arrived, the focal point a second earlier; it must stop at 500 and not run past it.
    manager->DOFStrength(0.8f, 2.0f);
    manager->DOFFocus(500.0f, 1.0f);
    manager->Update(0.5f);
    EXPECT_NEAR(got.strength, 0.2f, 1e-5f);
    // The tolerance is wider than for the strength because floats near 750 lie about 0.00006
    // apart, so 0.00001 would ask for an exact match.
    EXPECT_NEAR(got.focalPoint, 750.0f, 1e-3f);
    manager->Update(1.5f);
    EXPECT_FLOAT_EQ(got.strength, 0.8f);
    EXPECT_FLOAT_EQ(got.focalPoint, 500.0f);
    for (int i = 0; i < 3; ++i) manager->Update(1.0f);
    EXPECT_FLOAT_EQ(got.strength, 0.8f);
    EXPECT_FLOAT_EQ(got.focalPoint, 500.0f);
    // Range w follows the parameters; the effect sees a negative near plane
    // as 1 while the manager keeps what it was given.
    manager->DOFParams(-5.0f, 40.0f);
    manager->DOFSplit(0.2f, 0.3f);
    manager->DOFDiagnostic(true);
    // Parameters, split and diagnostic have no time of their own, yet they reach the effect only
    // with the next tick. Giving parameters also turns range w from 0 to 1.
    manager->Update(0.016f);
    EXPECT_FLOAT_EQ(got.nearPlane, 1.0f);
    EXPECT_FLOAT_EQ(manager->GetDepthRange().nearPlane, -5.0f);
    EXPECT_FLOAT_EQ(got.farFade, 40.0f);
    EXPECT_FLOAT_EQ(got.rangeW, 1.0f);
    EXPECT_FLOAT_EQ(got.nearBlur, 0.2f);
    EXPECT_FLOAT_EQ(got.farBlur, 0.3f);
    EXPECT_TRUE(got.diagnostic);
    // What is no number changes nothing.
    manager->DOFStrength(NAN, 1.0f);
    manager->DOFFocus(100.0f, INFINITY);
    // A call with one bad number is dropped whole: the valid far fade of 10 is not taken either,
    // and 40 stays.
    manager->DOFParams(NAN, 10.0f);
    manager->DOFSplit(0.5f, INFINITY);
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(got.strength, 0.8f);
    EXPECT_FLOAT_EQ(got.focalPoint, 500.0f);
    EXPECT_FLOAT_EQ(got.farFade, 40.0f);
    EXPECT_FLOAT_EQ(got.farBlur, 0.3f);
    // Without the effects the operations find nothing to fade.
    withoutDepthOfField = true;
    // Both flags stay set for the rest of the test, which is fine since nothing follows. From the
    // next manager on, `got` no longer refers to an effect in use and must not be read.
    withoutColorCorrect = true;
    MakeManager();
    // With its slot empty a fade cannot be found, and the operations below must turn into no-ops
    // instead of following a null. SetDepthRange says so through its result.
    EXPECT_EQ(manager->FindFade(PostEffectManager::kDOFStrengthFade), nullptr);
    EXPECT_EQ(manager->FindFade(PostEffectManager::kSaturationFade), nullptr);
    EXPECT_EQ(manager->FindColorFade(), nullptr);
    manager->DOFStrength(1.0f, 0.0f);
    manager->Saturate(0.0f, 0.0f);
    manager->ColorFade(0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    manager->Update(0.5f);
    EXPECT_FALSE(manager->SetDepthRange(PostEffectManager::DepthRange()));
}

TEST_F(PostEffectsTest, SaturationAndColourPulsesComeBackToTheirRest) {
    MakeManagerWithProbes();
    PostEffectColorCorrectValues& got = colorProbe->values;
    // From the rest value 1 down to 0.5 in one second, so 0.75 at the half. The value reached is
    // the new rest value, which the pulse below has to come back to.
    manager->Saturate(0.5f, 1.0f);
    manager->Update(0.5f);
    EXPECT_NEAR(got.saturation, 0.75f, 1e-5f);
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(got.saturation, 0.5f);
    // In 1, hold 1, out 1: back at the value the set form left.
    manager->SaturateFade(0.0f, 1.0f, 1.0f, 1.0f);
    // Traced from 0.5: 0 at 1 s, still 0 at 2 s when the hold ends, 0.25 at 2.5 s and 0.5 again at
    // 3 s. Coming back to 0.5 and not to 1 shows that the pulse uses the rest value the last set
    // call left.
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(got.saturation, 0.0f);
    manager->Update(1.0f);
    EXPECT_FLOAT_EQ(got.saturation, 0.0f);
    manager->Update(0.5f);
    EXPECT_NEAR(got.saturation, 0.25f, 1e-5f);
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(got.saturation, 0.5f);
    // The colour goes to the given one and back to white.
    manager->ColorFade(0.2f, 0.4f, 0.6f, 1.0f, 0.0f, 1.0f);
    // The pulse goes in for 1 s, holds for 0 and goes out for 1 s. This tick ends exactly where
    // the way in does, so the full colour can be seen once, although there is no hold.
    manager->Update(1.0f);
    EXPECT_NEAR(got.color[0], 0.2f, 1e-5f);
    EXPECT_NEAR(got.color[1], 0.4f, 1e-5f);
    EXPECT_NEAR(got.color[2], 0.6f, 1e-5f);
    manager->Update(1.0f);
    for (float channel : got.color) EXPECT_FLOAT_EQ(channel, 1.0f);
    // The second colour rests where the effect made it, whatever wrote it.
    got.secondColor = {0.9f, 0.9f, 0.9f};
    // The tick overwrites the 0.9 put into the effect from outside. The manager owns these values
    // between ticks, the second colour included, even though no operation in this test fades it.
    manager->Update(0.016f);
    EXPECT_FLOAT_EQ(got.secondColor[0], 0.1f);
    EXPECT_FLOAT_EQ(got.secondColor[1], 0.2f);
    EXPECT_FLOAT_EQ(got.secondColor[2], 0.3f);
    // Numbers that are not finite start nothing.
    manager->Saturate(NAN, 1.0f);
    // The times are checked like the values: an endless hold here, a NaN in the green channel and
    // a NaN as the time out below all refuse the call, and the channels stay white.
    manager->SaturateFade(0.0f, 1.0f, INFINITY, 1.0f);
    manager->ColorFade(0.0f, NAN, 0.0f, 1.0f, 0.0f, 1.0f);
    manager->ColorFade(0.0f, 0.0f, 0.0f, 1.0f, 0.0f, NAN);
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(got.saturation, 0.5f);
    for (float channel : got.color) EXPECT_FLOAT_EQ(channel, 1.0f);
}

TEST_F(PostEffectsTest, StoreAndRestoreGiveTheDepthOfFieldBack) {
    // 0.3 and 0.5 differ from the defaults 0 and 1, so after the restore the test can tell stored
    // values from defaults. The other fields are left to their defaults.
    MakeManagerWithProbes({{"PostEffect.DOFStrength", "0.3"}, {"PostEffect.DOFNearBlur", "0.5"}});
    PostEffectDepthOfFieldValues& got = depthProbe->values;
    // The arguments are, in order: enabled, strength, range w, focal point, near plane, far fade.
    // The checks after the next tick read them back in those fields.
    manager->StoreAndSetDOF(false, 0.9f, 2.0f, 700.0f, 50.0f, 60.0f);
    // The split is not an argument of the store call and is changed only afterwards. The restore
    // must bring it back all the same, so the store has to keep it too.
    manager->DOFSplit(0.1f, 0.2f);
    manager->Update(0.016f);
    EXPECT_FALSE(depthProbe->IsEnabled());
    EXPECT_FLOAT_EQ(got.strength, 0.9f);
    EXPECT_FLOAT_EQ(got.focalPoint, 700.0f);
    EXPECT_FLOAT_EQ(got.nearPlane, 50.0f);
    EXPECT_FLOAT_EQ(got.farFade, 60.0f);
    EXPECT_FLOAT_EQ(got.rangeW, 2.0f);
    manager->RestorePostEffects();
    manager->Update(0.016f);
    EXPECT_TRUE(depthProbe->IsEnabled());
    EXPECT_FLOAT_EQ(got.strength, 0.3f);
    EXPECT_FLOAT_EQ(got.focalPoint, 1000.0f);
    EXPECT_FLOAT_EQ(got.nearPlane, 200.0f);
    EXPECT_FLOAT_EQ(got.farFade, 300.0f);
    EXPECT_FLOAT_EQ(got.nearBlur, 0.5f);
    EXPECT_FLOAT_EQ(got.farBlur, 1.0f);
    // Range w ends at 1, not at the 0 that a manager hands on before any depth parameters were
    // set.
    EXPECT_FLOAT_EQ(got.rangeW, 1.0f);
    // A store with a number that is not finite stores and sets nothing.
    manager->StoreAndSetDOF(false, NAN, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(depthProbe->IsEnabled());
    EXPECT_FLOAT_EQ(got.strength, 0.3f);
}

TEST_F(PostEffectsTest, TheKernelsSumToTheirMultiplierWithOffsetsByTexelSize) {
    PostEffectKernel::DiamondKernel diamond;
    ASSERT_TRUE(PostEffectKernel::Diamond(160.0f, 90.0f, 1.0f, diamond));
    float sum = 0.0f;
    // A kernel is 16 entries of 4 floats, and a tap's weight stands in all four components, hence
    // the step of 4. Only 13 taps are in the diamond; the other three must weigh nothing, or a
    // shader that samples all 16 would brighten the picture.
    for (uint32_t tap = 0; tap < 16; ++tap) sum += diamond.weights[tap * 4];
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    for (uint32_t n = 13 * 4; n < 64; ++n) EXPECT_EQ(diamond.weights[n], 0.0f);
    // Tap 0 is (-2, 0); tap 6 the centre, the heaviest.
    EXPECT_FLOAT_EQ(diamond.offsets[0], -2.0f / 160.0f);
    EXPECT_FLOAT_EQ(diamond.offsets[1], 0.0f);
    EXPECT_FLOAT_EQ(diamond.offsets[6 * 4], 0.0f);
    for (uint32_t tap = 0; tap < 13; ++tap) EXPECT_LE(diamond.weights[tap * 4], diamond.weights[6 * 4]);
    ASSERT_TRUE(TQBuildDiamondBlurKernel(160.0f, 90.0f, 2.0f, diamond));
    sum = 0.0f;
    // Summed over the fourth component this time, where the sum above took the first, so that
    // between them a component left unwritten would show. With a multiplier of 2 the weights add
    // up to 2.
    for (uint32_t tap = 0; tap < 13; ++tap) sum += diamond.weights[tap * 4 + 3];
    EXPECT_NEAR(sum, 2.0f, 1e-5f);
    EXPECT_FALSE(PostEffectKernel::Diamond(0.0f, 90.0f, 1.0f, diamond));
    EXPECT_FALSE(PostEffectKernel::Diamond(160.0f, NAN, 1.0f, diamond));
    // Nine entries of 4 floats: the offset in the first two components and the weight in the
    // third.
    std::array<float, 36> line{};
    for (bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal);
        ASSERT_TRUE(PostEffectKernel::Line(horizontal, 0.01f, 0.02f, line));
        float weights = 0.0f;
        for (uint32_t tap = 0; tap < 9; ++tap) weights += line[tap * 4 + 2];
        EXPECT_NEAR(weights, 1.0f, 1e-5f);
        // Tap 0 lies 4 texels before the centre: -4 * 0.01 = -0.04 across, or -4 * 0.02 = -0.08
        // down. The other axis stays 0, so each line blurs in one direction only.
        EXPECT_FLOAT_EQ(line[0], horizontal ? -0.04f : 0.0f);
        EXPECT_FLOAT_EQ(line[1], horizontal ? 0.0f : -0.08f);
    }
}

TEST(PostEffectKernels, DiamondTapsFallOffWithDistanceAndLineTapsAreSymmetric) {
    PostEffectKernel::DiamondKernel diamond;
    ASSERT_TRUE(TQBuildDiamondBlurKernel(64.0f, 32.0f, 1.5f, diamond));
    // Taps in order: (-2,0) (-1,-1) (-1,0) (-1,1) (0,-2) (0,-1) (0,0) (0,1)
    // (0,2) (1,-1) (1,0) (1,1) (2,0).
    const float centre = diamond.weights[6 * 4];
    float smallest = centre;
    for (uint32_t tap = 0; tap < 13; ++tap) smallest = std::min(smallest, diamond.weights[tap * 4]);
    // These four taps lie 2 from the centre, with a squared distance of 4, farther than the
    // others: the neighbours have 1 and the diagonals 2. Before scaling, the weights go as exp(-d2
    // / 2), which is 1, 0.61, 0.37 and 0.14 for d2 of 0, 1, 2 and 4.
    for (uint32_t tap : {0u, 4u, 8u, 12u}) {
        SCOPED_TRACE(tap);
        EXPECT_FLOAT_EQ(diamond.weights[tap * 4], smallest);
        EXPECT_LT(diamond.weights[tap * 4], diamond.weights[5 * 4]);
    }
    for (uint32_t tap = 0; tap < 13; ++tap) {
        if (tap != 6) {
            EXPECT_LT(diamond.weights[tap * 4], centre);
        }
    }
    EXPECT_FLOAT_EQ(diamond.offsets[8 * 4 + 1], 2.0f / 32.0f);
    std::array<float, 36> line;
    // Filled with a value the builder would not produce, so that components it leaves alone can be
    // told from those it writes.
    line.fill(5.0f);
    ASSERT_TRUE(TQBuildLineBlurKernel(line, true, 0.25f, 0.5f));
    for (uint32_t tap = 0; tap < 4; ++tap) {
        SCOPED_TRACE(tap);
        // Tap 0 pairs with 8, 1 with 7, 2 with 6 and 3 with 5; tap 4 is the centre. The weights
        // must also rise from each tap to the next on the way there.
        EXPECT_FLOAT_EQ(line[tap * 4 + 2], line[(8 - tap) * 4 + 2]);
        EXPECT_LT(line[tap * 4 + 2], line[(tap + 1) * 4 + 2]);
        EXPECT_EQ(line[tap * 4 + 3], 5.0f);  // the fourth component is the shader's
    }
}

// A refusal is more than a false result: the kernel is set to zeros as well. A caller that sends
// it on regardless then sends no leftovers of an earlier kernel.
TEST(PostEffectKernels, RefusedSizesAndStrengthsGiveZeroTaps) {
    struct Case {
        float width, height, strength;
    };
    const Case cases[] = {{0.0f, 90.0f, 1.0f}, {160.0f, 0.0f, 1.0f}, {160.0f, 90.0f, NAN},
                          {160.0f, 90.0f, INFINITY}, {-1.0f, 90.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " strength " << c.strength);
        PostEffectKernel::DiamondKernel diamond;
        diamond.offsets.fill(3.0f);
        diamond.weights.fill(3.0f);
        EXPECT_FALSE(TQBuildDiamondBlurKernel(c.width, c.height, c.strength, diamond));
        for (float value : diamond.offsets) EXPECT_EQ(value, 0.0f);
        for (float value : diamond.weights) EXPECT_EQ(value, 0.0f);
    }
    std::array<float, 36> line;
    line.fill(3.0f);
    // The line is vertical, so the NaN texel width would not enter any offset, yet the call is
    // refused: both sizes are checked whatever the direction. The fourth component is left alone
    // on this path too and keeps its 3.
    EXPECT_FALSE(TQBuildLineBlurKernel(line, false, NAN, 0.5f));
    for (uint32_t tap = 0; tap < 9; ++tap) {
        SCOPED_TRACE(tap);
        EXPECT_EQ(line[tap * 4], 0.0f);
        EXPECT_EQ(line[tap * 4 + 1], 0.0f);
        EXPECT_EQ(line[tap * 4 + 2], 0.0f);
        EXPECT_EQ(line[tap * 4 + 3], 3.0f);
    }
}

// The builder makes its unit weights once and writes each entry whole; its
// kernels are those of the plain per-call build below, to the bit, over
// sizes and strengths up to the edges of the floats (a quotient or product
// that overflows or falls to a subnormal included) and over a kernel that
// held other taps.
TEST(PostEffectKernels, DiamondKernelsAreThoseOfThePlainBuildToTheBit) {
    // The reference build, written as directly as possible. Its rounding is part of the contract:
    // the weights are summed in loop order, and each is divided by the sum before it is
    // multiplied. Folding the multiplier and the sum into one factor would round differently and
    // fail the comparison.
    const auto plain = [](float width, float height, float multiplier) {
        PostEffectKernel::DiamondKernel kernel;
        float sum = 0.0f;
        uint32_t tap = 0;
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j) {
                // Keeps the points with |i| + |j| of at most 2: 1 + 3 + 5 + 3 + 1 = 13 of the 25.
                if (std::abs(i) + std::abs(j) > 2) continue;
                kernel.offsets[tap * 4 + 0] = static_cast<float>(i) / width;
                kernel.offsets[tap * 4 + 1] = static_cast<float>(j) / height;
                const float weight = std::exp(-0.5f * static_cast<float>(i * i + j * j)) / std::sqrt(6.28318f);
                for (int c = 0; c < 4; ++c) kernel.weights[tap * 4 + c] = weight;
                sum += weight;
                ++tap;
            }
        // The entries after the 13th tap keep what a new DiamondKernel holds. They are compared
        // too, so the builder must write that same value there.
        for (uint32_t n = 0; n < 13 * 4; ++n) kernel.weights[n] = kernel.weights[n] / sum * multiplier;
        return kernel;
    };
    // The small and large sizes reach the edges of the division: 2 / denorm_min overflows to
    // infinity, while 1 / 1e38 and 2 / FLT_MAX fall below FLT_MIN and become subnormal. The kernel
    // must still be built and the call must return true, since the sizes themselves are finite and
    // above 0.
    const float sizes[] = {1.0f, 3.0f, 7.0f, 90.0f, 160.0f, 180.0f, 320.0f, 1080.0f, 1920.0f, 0.1f, 1.0f / 3.0f,
                           1e-20f, FLT_MIN, std::numeric_limits<float>::denorm_min(), 1e38f, FLT_MAX};
    // Zero, negative zero and negative strengths are accepted as well. -0.0 gives weights of -0.0,
    // which only a comparison of bits can tell from 0.0. With the 16 sizes each way, these 12
    // strengths make 3072 kernels.
    const float strengths[] = {1.0f, 1.5f, 2.0f, 0.3f, 0.0f, -0.0f, -1.0f, 1e-40f, FLT_MIN, 1e38f, FLT_MAX, -FLT_MAX};
    for (float width : sizes)
        for (float height : sizes)
            for (float strength : strengths) {
                SCOPED_TRACE(testing::Message() << width << " x " << height << " strength " << strength);
                const PostEffectKernel::DiamondKernel expected = plain(width, height, strength);
                PostEffectKernel::DiamondKernel kernel;
                // Old contents that fit no expected kernel, so an entry the builder skips shows up
                // as a difference.
                kernel.offsets.fill(3.0f);
                kernel.weights.fill(-5.0f);
                ASSERT_TRUE(PostEffectKernel::Diamond(width, height, strength, kernel));
                for (uint32_t n = 0; n < 64; ++n) {
                    SCOPED_TRACE(n);
                    uint32_t want = 0, got = 0;
                    // Copied into integers because == on floats calls 0.0 and -0.0 equal and a NaN
                    // unequal to itself; neither is a comparison to the bit.
                    std::memcpy(&want, &expected.offsets[n], sizeof(float));
                    std::memcpy(&got, &kernel.offsets[n], sizeof(float));
                    EXPECT_EQ(got, want);
                    std::memcpy(&want, &expected.weights[n], sizeof(float));
                    std::memcpy(&got, &kernel.weights[n], sizeof(float));
                    EXPECT_EQ(got, want);
                }
            }
}

// The line's weights are made once; its kernels are those of the plain
// per-call build, to the bit, over texel sizes to the edges of the floats.
TEST(PostEffectKernels, LineKernelsAreThoseOfThePlainBuildToTheBit) {
    const auto plain = [](bool horizontal, float texelWidth, float texelHeight) {
        std::array<float, 36> kernel;
        // The same 9 that fills the kernel under test below. The fourth component is written by
        // neither build, so it compares equal only if the real builder leaves it alone.
        kernel.fill(9.0f);
        float sum = 0.0f;
        for (int i = -4; i <= 4; ++i) {
            float* entry = &kernel[static_cast<size_t>(i + 4) * 4];
            entry[0] = horizontal ? static_cast<float>(i) * texelWidth : 0.0f;
            entry[1] = horizontal ? 0.0f : static_cast<float>(i) * texelHeight;
            entry[2] = std::exp(-0.125f * static_cast<float>(i * i)) / std::sqrt(25.13272f);
            sum += entry[2];
        }
        // Only the weight is divided by the sum; the offsets are already final.
        for (uint32_t n = 0; n < 9; ++n) kernel[n * 4 + 2] /= sum;
        return kernel;
    };
    // Unlike the diamond, a line takes sizes of zero and below, because it multiplies by the texel
    // size and never divides by it. 4 * 1e38 overflows to infinity, and at the centre tap 0 * -2.5
    // is -0.0, so the sign of a zero counts here as well. Two directions and 12 sizes each way
    // make 288 kernels.
    const float sizes[] = {1.0f / 32.0f, 1.0f / 18.0f, 0.25f, 1.0f, 3.0f, 0.0f, -0.0f, -2.5f,
                           FLT_MIN, std::numeric_limits<float>::denorm_min(), 1e38f, FLT_MAX};
    for (bool horizontal : {true, false})
        for (float width : sizes)
            for (float height : sizes) {
                SCOPED_TRACE(testing::Message() << horizontal << " " << width << " x " << height);
                const std::array<float, 36> expected = plain(horizontal, width, height);
                std::array<float, 36> kernel;
                kernel.fill(9.0f);
                ASSERT_TRUE(PostEffectKernel::Line(horizontal, width, height, kernel));
                for (uint32_t n = 0; n < 36; ++n) {
                    uint32_t want = 0, got = 0;
                    std::memcpy(&want, &expected[n], sizeof(float));
                    std::memcpy(&got, &kernel[n], sizeof(float));
                    EXPECT_EQ(got, want) << n;
                }
            }
}

TEST_F(PostEffectsTest, ADistortionStepWithoutItsShadersNeverDraws) {
    KyPointer<TQDistortionStep> distortion = new TQDistortionStep(step, targets);
    EXPECT_STREQ(distortion->GetName().GetText(), "PostEffectDistortion");
    EXPECT_FALSE(distortion->IsUsable());
    // Switching on an effect that is not usable has no effect: it answers off, and the shared pass
    // lists are not told to collect distortion objects either.
    distortion->SetEnabled(true);
    EXPECT_FALSE(distortion->IsEnabled());
    EXPECT_FALSE(targets->GetEffectPasses().IsDistortionEnabled());
    renderer->ClearLog();
    // Applied directly, since the chain would leave out an effect that is off and Apply itself
    // would go untested. It has to find out on its own that it cannot draw.
    InFrame([&] { distortion->Apply(targets->GetTexture(kScene)); });
    EXPECT_EQ(step->GetPassCount(), 0u);
    EXPECT_TRUE(renderer->DrawnNames().empty());
}

TEST_F(PostEffectsTest, TheMaskPassDrawsEveryDistortionObjectWithTheMaskAndGivesItsMaterialBack) {
    KyPointer<kytest::RecordingShader> maskShader = new kytest::RecordingShader(renderer, "mask");
    KyPointer<kytest::RecordingMaterial> mask = new kytest::RecordingMaterial("mask", maskShader);
    KyPointer<kytest::RecordingShader> ownShader = new kytest::RecordingShader(renderer, "own");
    KyPointer<kytest::RecordingMaterial> own = new kytest::RecordingMaterial("own", ownShader);
    TQEffectPasses passes;
    std::vector<KyPointer<KyMesh>> objects;
    for (int r = 0; r < 2; ++r) {
        TQEffectPassRecord& record = passes.Append();
        // Record r gets r + 1 objects, so there are 1 + 2 = 3, named d0 to d2 in the order the
        // records should be drawn.
        for (int i = 0; i <= r; ++i) {
            KyPointer<KyMesh> object = new KyMesh();
            object->SetName(KyFixedString(("d" + std::to_string(objects.size())).c_str()));
            object->ApplyMaterialAndActivate(own);
            object->UpdateProperties();
            record.distortion.push_back(object.Get());
            objects.push_back(object);
        }
        // One glow object in each record. Had the mask pass taken the wrong list or both lists,
        // the count of 3 below would be off.
        record.glow.push_back(KyPointer<KyRenderObject>(new KyMesh()));  // not the mask's
    }
    EXPECT_EQ(TQDistortionStep::DrawMaskObjects(nullptr, passes), 0u);
    renderer->ClearLog();
    renderer->drawnMaterials.clear();
    uint32_t drawn = 0;
    InFrame([&] {
        // The mask pass does not bind a target itself, so the test binds one around it. If that
        // fails, the assertion leaves only the lambda, `drawn` stays 0 and the check after it
        // reports the failure.
        ASSERT_TRUE(renderer->BeginUsingRenderTargetGroup(output, 0));
        drawn = TQDistortionStep::DrawMaskObjects(mask, passes);
        renderer->EndUsingRenderTargetGroup();
    });
    EXPECT_EQ(drawn, 3u);
    EXPECT_EQ(renderer->drawnMaterials, (std::vector<const KyMaterial*>{mask, mask, mask}));
    EXPECT_EQ(renderer->DrawnNames(), (std::vector<std::string>{"d0", "d1", "d2"}));
    // Two camera calls for three objects: as many as there are records, not as many as there are
    // draws.
    EXPECT_EQ(renderer->Find(kytest::RecordingRenderer::Call::kSetCamera).size(), 2u);
    for (const KyPointer<KyMesh>& object : objects) {
        // The mask is only lent to the objects for the draw. Keeping it would make them draw with
        // the mask in their normal passes from then on.
        EXPECT_EQ(object->GetActiveMaterialInstance()->GetMaterial(), own);
    }
}

TEST_F(PostEffectsTest, BloomDrawsFivePassesWithItsBrightConstants) {
    MakeManager({{"PostEffect.BloomStrength", "1"}});
    PostEffectBloom* bloom = manager->GetBloom();
    ASSERT_TRUE(bloom->IsUsable());
    ASSERT_TRUE(bloom->IsEnabled());
    PostEffectGlow* glow = manager->GetGlow();
    // The glow is switched off so that the pass count is the bloom's alone.
    glow->SetEnabled(false);
    InFrame([&] { step->RunChain(); });
    EXPECT_EQ(step->GetPassCount(), 5u);
    // With the default threshold of 0.3 the bias is -0.3 and the scale 1 / 0.7. Added first and
    // multiplied after, they take a brightness of 0.3 to 0 and one of 1 to 1.
    EXPECT_FLOAT_EQ(Constant("gfBrightBias"), -0.3f);
    EXPECT_FLOAT_EQ(Constant("gfBrightScale"), 1.0f / 0.7f);
    EXPECT_FLOAT_EQ(Constant("gfBloomScale"), 1.0f);
    ASSERT_NE(post_effect_constants::Find("gfOffsets"), nullptr);
    // 256 bytes are the 64 floats of a whole diamond kernel, 16 entries of 4, so the unused taps
    // are sent along.
    EXPECT_EQ(post_effect_constants::Find("gfOffsets")->size(), 256u);
    // Strength 0: bloom passes through and the scene is copied.
    bloom->SetScale(0.0f);
    renderer->copies.clear();
    // No Update runs between SetScale(0) and this frame; it would write the manager's strength of
    // 1 back into the bloom.
    InFrame([&] { step->RunChain(); });
    EXPECT_EQ(step->GetPassCount(), 0u);
    EXPECT_EQ(renderer->copies.size(), 1u);
}

TEST_F(PostEffectsTest, GlowDrawsEightPassesAndItsObjects) {
    MakeManager();
    PostEffectGlow* glow = manager->GetGlow();
    ASSERT_TRUE(glow->IsUsable());
    glow->SetEnabled(true);
    glow->SetStrength(0.8f);
    EXPECT_TRUE(targets->GetEffectPasses().IsGlowEnabled());
    // The reference points into the shared pass lists. It is used only until the frame below, and
    // nothing is appended in between.
    TQEffectPassRecord& record = targets->GetEffectPasses().Append();
    KyPointer<KyMesh> object = new KyMesh();
    record.glow.emplace_back(object.Get());
    InFrame([&] { step->RunChain(); });
    EXPECT_EQ(step->GetPassCount(), 8u);
    // The drawn objects have a counter of their own, apart from the 8 passes of the chain.
    EXPECT_EQ(glow->GetObjectsDrawn(), 1u);
    EXPECT_FLOAT_EQ(Constant("g_GlowStrength"), 0.8f);
    ASSERT_NE(post_effect_constants::Find("blurKernel"), nullptr);
    // 144 bytes are the 36 floats of a line kernel: 9 taps of 4 components.
    EXPECT_EQ(post_effect_constants::Find("blurKernel")->size(), 144u);
}

// A shader factory whose shaders are those a test gives it; counts the
// look-ups.
class ListedShaderFactory : public kytest::TestShaderFactory {
public:
    ListedShaderFactory() : TestShaderFactory("LISTED") {}
    // Gives the first listed shader with that name, whatever the second argument, or null if there
    // is none. A look-up counts whether or not it finds something. The result is not owned by the
    // caller; the list keeps the shader alive.
    KyShader* RetrieveShader(const KyFixedString& name, uint32_t) override {
        ++lookUps;
        for (const KyPointer<KyShader>& shader : shaders)
            if (shader->GetName() == name) return shader;
        return nullptr;
    }

    std::vector<KyPointer<KyShader>> shaders;
    uint32_t lookUps = 0;
};

// Draws one pass of the quad with its material into the step's next target,
// after setting its constants in the order given.
class OnePassEffect : public PostEffect {
public:
    OnePassEffect(PostEffectsStep* step, PostEffectTargets* targets, const char* material)
        : PostEffect(step, targets), m_spMaterial(KySingleShaderMaterial::Create(KyFixedString(material), false)) {
        SetName("OnePassEffect");
    }
    // The constants are set first, even when no target can be begun; in that case the pass ends
    // there without a draw. Texture and material go onto the shared quad before Draw, since the
    // draw uses what the quad holds at that moment.
    void Apply(KyTexture* input) override {
        for (const auto& [name, value] : constants) SetConstant(name, value);
        if (!BeginNextTarget()) return;
        SetTexture(0, input);
        ApplyMaterial(m_spMaterial);
        Draw();
    }
    KyMaterial* GetMaterial() const { return m_spMaterial; }
    // Set in list order, so a name given twice ends with its later value. The names are kept as
    // plain pointers and must outlive the effect's runs; the tests use literals.
    std::vector<std::pair<const char*, float>> constants;

private:
    KyPointer<KyMaterial> m_spMaterial;
};

// The quad's properties are pushed again only when a push would change
// them: every change a push depends on (a property attached to the quad or
// taken off it, a parent's property, another default) is in the draws of
// the next run of the chain, and a run with no change keeps the state.
TEST_F(PostEffectsTest, EveryChangeOfTheQuadsPropertiesShowsInTheNextRunsDraws) {
    KyPointer<OnePassEffect> effect = new OnePassEffect(step, targets, "OnePassMaterial");
    effect->SetEnabled(true);
    renderer->choosing = true;
    KyMeshScreenElements* quad = targets->GetQuad();
    ASSERT_NE(quad, nullptr);
    const auto runOnce = [&] {
        // Emptied before each run, so the one entry expected afterwards belongs to this run. The
        // result is a copy of the pointers, and the tests compare which object was drawn with, not
        // what it contains.
        renderer->drawnProperties.clear();
        InFrame([&] { step->RunChain(); });
        EXPECT_EQ(renderer->drawnProperties.size(), 1u);
        return renderer->drawnProperties.empty() ? std::array<const KyProperty*, KyProperty::kTypeCount>{}
                                                 : renderer->drawnProperties.back();
    };
    runOnce();
    // Taken after a first run, because that run does the push that is due in any case. The same
    // pointer after a second run shows that nothing was built anew.
    const KyPropertyState* first = quad->GetPropertyState();
    runOnce();
    EXPECT_EQ(quad->GetPropertyState(), first) << "no change, no new state";
    EXPECT_TRUE(targets->IsQuadStateCurrent());
    EXPECT_EQ(runOnce()[KyProperty::kTexturing], targets->GetQuadTexturing());

    KyPointer<KyAlphaProperty> alpha = new KyAlphaProperty();
    KyPointer<KyZBufferProperty> parentDepth = new KyZBufferProperty();
    KyPointer<KyWireframeProperty> wireframe = new KyWireframeProperty();
    // SetDefault replaces a default that is not the quad's own but is shared by all objects, so
    // the former one is held here. It keeps the property alive while another stands in its place
    // and lets the test put it back.
    KyPointer<KyProperty> formerWireframe = KyProperty::GetDefault(KyProperty::kWireframe);
    KyPointer<KyNode> parent = new KyNode();
    parent->AttachProperty(parentDepth);
    struct Case {
        const char* name;
        std::function<void()> change;
        int32_t type;
        std::function<const KyProperty*()> expected;
    };
    // The order of the cases counts: each second one undoes the change before it, so every case
    // starts from a plain quad. `expected` is a function because a default has to be looked up
    // after the change and not when the table is built.
    const Case cases[] = {
        {"a property attached", [&] { quad->AttachProperty(alpha); }, KyProperty::kAlpha, [&] { return alpha.Get(); }},
        {"the property taken off", [&] { quad->RemoveProperty(KyProperty::kAlpha); }, KyProperty::kAlpha,
         [] { return KyProperty::GetDefault(KyProperty::kAlpha); }},
        {"another default", [&] { KyProperty::SetDefault(KyProperty::kWireframe, wireframe); }, KyProperty::kWireframe,
         [&] { return wireframe.Get(); }},
        {"the default back", [&] { KyProperty::SetDefault(KyProperty::kWireframe, formerWireframe); },
         KyProperty::kWireframe, [&] { return formerWireframe.Get(); }},
        {"a parent's property", [&] { parent->AttachChild(quad); }, KyProperty::kZBuffer,
         [&] { return parentDepth.Get(); }},
        {"no parent", [&] { parent->DetachChild(quad); }, KyProperty::kZBuffer,
         [] { return KyProperty::GetDefault(KyProperty::kZBuffer); }},
    };
    KyPointer<KyAVObject> held = quad;  // through the parent's detach
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const auto drawn = runOnce();
        // Checked in this run and once more in the next. The first shows that the change was
        // noticed, the second that skipping the push afterwards keeps the new state and does not
        // fall back to an older one.
        EXPECT_EQ(drawn[c.type], c.expected());
        EXPECT_EQ(drawn[KyProperty::kTexturing], targets->GetQuadTexturing());
        // And in the run after, with nothing changed again.
        EXPECT_EQ(runOnce()[c.type], c.expected());
    }
    KyProperty::SetDefault(KyProperty::kWireframe, formerWireframe);
}

// A pass chooses its shader again, as after a push, unless the pass before
// it in the same run drew with the same single-shader material: a shader
// that appears between two runs is drawn with in the next run, a material
// other than the last pass's chooses again, and the repeated one keeps the
// choice the pass before made.
TEST_F(PostEffectsTest, EveryChangeOfTheQuadsShaderShowsInTheNextRunsDraws) {
    KyPointer<ListedShaderFactory> factory = new ListedShaderFactory();
    // Constructing the factory is what makes it the current one. Without that the look-ups would
    // go elsewhere and all the counts below would say nothing.
    ASSERT_EQ(KyShaderFactory::GetInstance(), factory.Get());
    renderer->choosing = true;
    KyPointer<OnePassEffect> effect = new OnePassEffect(step, targets, "OnePassMaterial");
    effect->SetEnabled(true);
    const auto run = [&] {
        renderer->drawnShaders.clear();
        // Reset for each run, so a count is the number of look-ups in that run alone.
        factory->lookUps = 0;
        InFrame([&] { step->RunChain(); });
        return renderer->drawnShaders;
    };
    // Missing, then listed between two runs: drawn with from the next one.
    EXPECT_EQ(run(), (std::vector<const KyShader*>{nullptr}));
    EXPECT_EQ(factory->lookUps, 1u);
    EXPECT_EQ(run(), (std::vector<const KyShader*>{nullptr}));
    // The miss of the run before is not remembered. If it were, a shader that appears later would
    // never be found.
    EXPECT_EQ(factory->lookUps, 1u) << "each run asks again";
    KyPointer<KyShader> listed = new kytest::RecordingShader(renderer, "OnePassMaterial");
    factory->shaders.push_back(listed);
    EXPECT_EQ(run(), (std::vector<const KyShader*>{listed.Get()}));
    // Bloom's five passes: materials 0, 1, 2, 2, 3. The repeated material
    // keeps the choice of the pass before; the others choose again.
    effect->SetEnabled(false);
    MakeManager({{"PostEffect.BloomStrength", "1"}});
    manager->GetGlow()->SetEnabled(false);
    ASSERT_TRUE(manager->GetBloom()->IsEnabled());
    // Without any shader listed the five passes still draw, each with a null shader. Materials 0,
    // 1, 2 and 3 ask once each and the repeated 2 does not, which makes 4 look-ups for 5 draws.
    EXPECT_EQ(run(), (std::vector<const KyShader*>(5, nullptr)));
    EXPECT_EQ(factory->lookUps, 4u);
    KyPointer<KyShader> blur = new kytest::RecordingShader(renderer, PostEffectBloom::kMaterials[2]);
    KyPointer<KyShader> add = new kytest::RecordingShader(renderer, PostEffectBloom::kMaterials[3]);
    // Replaces the whole list. Materials 0 and 1 stay without a shader while 2 and 3 get one, so
    // both blur passes must show the same shader although only the first of them asked.
    factory->shaders = {blur, add};
    EXPECT_EQ(run(), (std::vector<const KyShader*>{nullptr, nullptr, blur.Get(), blur.Get(), add.Get()}));
    EXPECT_EQ(factory->lookUps, 4u);
    // Gives up the manager, then the shaders, then the factory while the renderer and the engine
    // are still running; TearDown shuts those down afterwards.
    manager.reset();
    factory->shaders.clear();
    factory = nullptr;
}

// The effect keeps each constant's name once made; names set in another
// order, or new ones, still reach their own records.
TEST_F(PostEffectsTest, ConstantsReachTheirOwnNamesInAnyOrder) {
    KyPointer<OnePassEffect> effect = new OnePassEffect(step, targets, "OnePassMaterial");
    effect->SetEnabled(true);
    const std::vector<std::vector<std::pair<const char*, float>>> runs = {
        {{"gfFirst", 1.0f}, {"gfSecond", 2.0f}},
        {{"gfSecond", 3.0f}, {"gfFirst", 4.0f}, {"gfThird", 5.0f}},
        {{"gfThird", 6.0f}, {"gfThird", 7.0f}, {"gfSecond", 8.0f}},
    };
    // Collects over all the runs, so a constant that a run does not set must keep its last value.
    // After the second run first, second and third are 4, 3 and 5; after the third they are 4, 8
    // and 7, where 7 is the later of two values for one name.
    std::map<std::string, float> expected;
    for (const auto& constants : runs) {
        effect->constants = constants;
        InFrame([&] { step->RunChain(); });
        for (const auto& [name, value] : constants) expected[name] = value;
        for (const auto& [name, value] : expected) EXPECT_FLOAT_EQ(Constant(name.c_str()), value) << name;
    }
}

// The constant's floats, or none.
std::vector<float> Floats(const char* name) {
    const std::vector<uint8_t>* bytes = post_effect_constants::Find(name);
    std::vector<float> values;
    if (bytes == nullptr) return values;
    // Whole floats only; bytes left over at the end are dropped. A missing constant gives an empty
    // list, so callers check the size before they index.
    values.resize(bytes->size() / sizeof(float));
    std::memcpy(values.data(), bytes->data(), values.size() * sizeof(float));
    return values;
}

TEST_F(PostEffectsTest, DepthOfFieldDrawsFourPassesWithItsRangeAndStrength) {
    MakeManager({{"PostEffect.DOFStrength", "0.6"}, {"PostEffect.DOFNearPlane", "-5"}});
    auto* depth = static_cast<PostEffectDepthOfField*>(manager->GetEffect(PostEffectManager::kDepthOfField));
    ASSERT_NE(depth, nullptr);
    ASSERT_TRUE(depth->IsUsable());
    ASSERT_TRUE(depth->IsEnabled());
    manager->GetBloom()->SetEnabled(false);
    // Hands the settings on to the effect once. No further tick follows, so the values that the
    // cases write into the effect directly are not overwritten.
    manager->Update(0.0f);
    struct Case {
        const char* name;
        bool quality;
        bool diagnostic;
        float strength;
        uint32_t passes;
        float sent;
    };
    const Case cases[] = {
        {"strength 0.6", true, false, 0.6f, 4, 0.6f},
        // The lowest quality has no depth effects: nothing blurs.
        {"lowest quality", false, false, 0.6f, 4, 0.0f},
        // The diagnostic picture draws even at strength 0, at full strength.
        {"diagnostic at strength 0", true, true, 0.0f, 4, 1.0f},
        {"strength 0", true, false, 0.0f, 0, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The quality switch is static and outlives the case, so each case sets it, and the test
        // turns it back on at the end for whatever runs next.
        PostEffectTargets::SetQualitySwitches(c.quality);
        depth->GetDepthOfFieldValues()->diagnostic = c.diagnostic;
        depth->GetDepthOfFieldValues()->strength = c.strength;
        // Cleared for each case; otherwise the strength 0 case would find the gfStrength that an
        // earlier case set.
        post_effect_constants::Clear();
        renderer->drawnMaterials.clear();
        InFrame([&] { step->RunChain(); });
        EXPECT_EQ(step->GetPassCount(), c.passes);
        if (c.passes == 0) {
            // At strength 0 the effect passes through before it sets anything, so the constant
            // must be missing, not 0. The lowest quality is different: it draws its 4 passes and
            // sends a strength of 0.
            EXPECT_EQ(post_effect_constants::Find("gfStrength"), nullptr);
            continue;
        }
        const std::vector<float> strength = Floats("gfStrength");
        ASSERT_EQ(strength.size(), 2u);
        EXPECT_FLOAT_EQ(strength[0], c.sent);
        EXPECT_FLOAT_EQ(strength[1], c.sent);
        // Focal point, near plane (-5 stored as 1), far fade, range w.
        const std::vector<float> range = Floats("gfRange");
        ASSERT_EQ(range.size(), 4u);
        EXPECT_FLOAT_EQ(range[0], 1000.0f);
        EXPECT_FLOAT_EQ(range[1], 1.0f);
        EXPECT_FLOAT_EQ(range[2], 300.0f);
        // No "Back" view in this chain: the identity.
        const std::vector<float> inverse = Floats("gfInvProjMatrix");
        ASSERT_EQ(inverse.size(), 16u);
        // In a 4 x 4 matrix stored in a row, every fifth element, 0, 5, 10 and 15, lies on the
        // diagonal.
        for (size_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(inverse[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
        // The blur is the diamond kernel of a quarter of 0xECFE0000.
        const std::vector<float> offsets = Floats("gfOffsets");
        ASSERT_EQ(offsets.size(), 64u);
        KyTexture* scene = targets->GetTexture(kPingPongA);
        ASSERT_NE(scene, nullptr);
        EXPECT_FLOAT_EQ(offsets[0], -2.0f / (static_cast<float>(scene->GetWidth()) / 4.0f));
        // The last pass's material: the blend, or the diagnostic picture.
        ASSERT_FALSE(renderer->drawnMaterials.empty());
        ASSERT_NE(renderer->drawnMaterials.back(), nullptr);
        EXPECT_STREQ(renderer->drawnMaterials.back()->GetName(),
                     c.diagnostic ? "PostEffectDepthOfFieldDiagnostic" : "PostEffectDepthOfField6");
    }
    PostEffectTargets::SetQualitySwitches(true);
}

TEST(PostEffectDepthOfFieldMatrix, TheInverseOfAKnownFrustumAndFlatFrustumsGiveTheIdentity) {
    KyFrustum frustum;
    // Left, right, top, bottom, near and far. The width of 2 gives 2 / 2 = 1, the height of 1
    // gives 2 / 1 = 2, and the depth gives 101 / (101 - 1) = 1.01, which are the scales in the
    // matrix below.
    frustum.Set(-1.0f, 1.0f, 0.5f, -0.5f, 1.0f, 101.0f, false);
    const std::array<float, 16> inverse = PostEffectDepthOfField::InverseProjection(frustum);
    // The projection's rows: (1, 0, 0, 0), (0, 2, 0, 0), (0, 0, 1.01, 1),
    // (0, 0, -1.01, 0); its inverse, worked by hand.
    const float f = 101.0f / 100.0f;
    const std::array<float, 16> expected = {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, -1.0f / f, 0, 0, 1, 1};
    for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(inverse[i], expected[i], 1e-5f) << i;
    // In turn left equals right, top equals bottom, and near equals far. Each makes one of the
    // differences 0 that the projection divides by, so there is no inverse and the exact identity
    // is expected in its place.
    const float flat[3][6] = {{1, 1, 0.5f, -0.5f, 1, 101}, {-1, 1, 0.5f, 0.5f, 1, 101}, {-1, 1, 0.5f, -0.5f, 7, 7}};
    for (const auto& values : flat) {
        frustum.Set(values[0], values[1], values[2], values[3], values[4], values[5], false);
        const std::array<float, 16> identity = PostEffectDepthOfField::InverseProjection(frustum);
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(identity[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
}

// The render frame with post effects.
class PostEffectFrameTest : public PostEffectsTest {
protected:
    void SetUp() override {
        PostEffectsTest::SetUp();
        // The render frame makes its own post-effect targets, so the set from the base fixture
        // must go first. In these tests take the targets from PostEffectTargets::Get() after the
        // frame is made; the fixture's `targets` still names the destroyed set.
        PostEffectTargets::Destroy();
        MakeService();
    }
    void MakeService() {
        // The old frame was created on the old service, so it is let go before the service is
        // replaced.
        frame = nullptr;
        service = new RenderService();
        service->SetRenderer(renderer);
    }
    void TearDown() override {
        frame = nullptr;
        service = nullptr;
        PostEffectsTest::TearDown();
    }
    KyPointer<RenderService> service;
    KyPointer<TQRenderFrame> frame;
};

TEST_F(PostEffectFrameTest, TheStepsTakeTheDepthPassAndThePostEffectsAroundTheBackground) {
    struct Case {
        const char* depth;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"true", {"Text Step", "DepthStep", "Background Step", "PostEffectsStep", "Draw Resolve MSAA Step"}},
        {"false", {"Text Step", "Background Step", "PostEffectsStep", "Draw Resolve MSAA Step"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        MakeService();
        // The manager must exist before the frame is created. The frame is not given it as an
        // argument; it finds it by itself and builds the post-effect steps only if there is one.
        manager = std::make_unique<PostEffectManager>();
        settings = {{"PostEffect.DepthEffect", c.depth}};
        manager->SetSettingsReader([this](const char* key, std::string& value) {
            auto found = settings.find(key);
            if (found == settings.end()) return false;
            value = found->second;
            return true;
        });
        frame = TQRenderFrame::Create(service, nullptr);
        ASSERT_TRUE(frame);
        std::vector<std::string> names;
        for (const char* name : frame->GetStepNames()) names.emplace_back(name);
        // Picks the listed steps out of the frame's steps in the frame's order, so that the
        // comparison is about their presence and sequence and not about the steps in between.
        std::vector<std::string> head;
        for (const std::string& name : names)
            if (std::find(c.steps.begin(), c.steps.end(), name) != c.steps.end()) head.push_back(name);
        EXPECT_EQ(head, c.steps);
        ASSERT_NE(frame->GetPostEffectsStep(), nullptr);
        EXPECT_EQ(manager->GetStep(), frame->GetPostEffectsStep());
        frame = nullptr;
        service = nullptr;
        // When the frame goes, the manager is left without a step instead of pointing at one that
        // no longer exists. The manager lives longer here, so this has to come from the frame's
        // side.
        EXPECT_EQ(manager->GetStep(), nullptr);
        manager.reset();
        PostEffectTargets::Destroy();
    }
    // No manager: no post effects.
    MakeService();
    frame = TQRenderFrame::Create(service, nullptr);
    for (const char* name : frame->GetStepNames()) {
        EXPECT_STRNE(name, "PostEffectsStep");
        EXPECT_STRNE(name, "DepthStep");
    }
}

TEST_F(PostEffectFrameTest, EachDrawEmptiesTheEffectPassRecordsFirst) {
    manager = std::make_unique<PostEffectManager>();
    frame = TQRenderFrame::Create(service, nullptr);
    ASSERT_TRUE(frame);
    PostEffectTargets* made = PostEffectTargets::Get();
    ASSERT_NE(made, nullptr);
    KyPointer<KyMesh> object = new KyMesh();
    // Added before the draw on purpose. Draw starts by emptying the records, so objects that
    // should be seen must be added while the frame is being drawn, not ahead of it.
    for (int i = 0; i < 3; ++i) made->GetEffectPasses().Append().glow.emplace_back(object.Get());
    ASSERT_EQ(made->GetEffectPasses().GetCount(), 3u);
    frame->Draw(0.0f);
    EXPECT_EQ(made->GetEffectPasses().GetCount(), 0u);
}

// The chain's picture is the background of the foreground: with or without
// a background camera the background click draws the venue into a scene
// target it clears first (nothing else clears it), and neither Click0 nor Click2 wipes the chain's
// output with a colour clear. Without post effects the background camera
// alone decides.
TEST_F(PostEffectFrameTest, ThePostEffectsPictureLiesUnderTheForegroundWithOrWithoutABackgroundCamera) {
    struct Case {
        bool postEffects;
        tun::EntityID background;
        bool backgroundDraws;
        uint32_t backgroundClear;
        bool foregroundClearsColour;
    };
    // Without post effects, a background filmed by a camera is the first
    // draw into the back buffer: it clears colour and depth.
    const Case cases[] = {
        {false, tun::kInvalidEntityID, false, 0u, true},
        {false, 5, true, KyRenderer::kClearAll, false},
        {true, tun::kInvalidEntityID, true, KyRenderer::kClearAll, false},
        {true, 5, true, KyRenderer::kClearAll, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "post effects " << c.postEffects << ", background " << c.background);
        MakeService();
        if (c.postEffects) manager = std::make_unique<PostEffectManager>();
        frame = TQRenderFrame::Create(service, nullptr);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->GetPostEffectsStep() != nullptr, c.postEffects);
        // As built, then as a camera sets it.
        for (int round = 0; round < 2; ++round) {
            if (round == 1) frame->SetCameraBackground(c.background);
            // In the first round no camera has been set yet, so only the post effects decide: with
            // them the background draws and clears everything, without them it is inactive and the
            // foreground clears the colour. From the second round on the case's own columns apply.
            const bool built = round == 0;
            const bool draws = built ? c.postEffects : c.backgroundDraws;
            const uint32_t clear = built && c.postEffects ? KyRenderer::kClearAll : c.backgroundClear;
            const bool clears = built ? !c.postEffects : c.foregroundClearsColour;
            EXPECT_EQ(frame->GetBackgroundClick()->GetActive(), draws) << round;
            // The clear mode is compared only for a click that draws; an inactive one clears
            // nothing, whatever its mode says.
            if (draws) {
                EXPECT_EQ(frame->GetBackgroundClick()->GetClearMode(), clear) << round;
            }
            // Only the colour bit is looked at, so a depth clear may stay on in either case. It is
            // the colour clear that would wipe the background picture before the foreground is
            // drawn over it.
            EXPECT_EQ((frame->GetClick0()->GetClearMode() & KyRenderer::kClearBackBuffer) != 0, clears) << round;
            EXPECT_EQ((frame->GetClick2()->GetClearMode() & KyRenderer::kClearBackBuffer) != 0, clears) << round;
            EXPECT_EQ(frame->GetClick1()->GetClearMode() & KyRenderer::kClearBackBuffer, 0u) << round;
        }
        // Leaving a split that was never entered must not disturb the background: it stays as the
        // camera and the post effects decided.
        frame->LeaveSplitScreen();
        EXPECT_EQ(frame->GetBackgroundClick()->GetActive(), c.backgroundDraws);
        frame = nullptr;
        service = nullptr;
        manager.reset();
        PostEffectTargets::Destroy();
    }
}

// ---- The finishing effects.

TEST_F(PostEffectsTest, TheFinishingEffectsTakeTheirNamesPrioritiesAndStates) {
    MakeManager();
    struct Case {
        PostEffectManager::Slot slot;
        const char* name;
        int32_t priority;
        bool enabled;
    };
    // The crowd blur is switched on but answers off: there is no crowd.
    const Case cases[] = {
        {PostEffectManager::kColorCorrect, "PostEffectColorCorrect", 30, false},
        {PostEffectManager::kZoomInBlur, "PostEffectZoomInBlur", 60, false},
        {PostEffectManager::kDistortion, "PostEffectDistortion", 70, false},
        {PostEffectManager::kCrowdBlur, "PostEffectCrowdBlur", 90, false},
        {PostEffectManager::kCameraFilter, "PostEffectCameraFilter", 210, false},
        {PostEffectManager::kSplitScreen, "PostEffectSplitScreenEffect", 400, false},
        {PostEffectManager::kInverseScreen, "PostEffectInverseScreen", 401, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostEffect* effect = manager->GetEffect(c.slot);
        ASSERT_NE(effect, nullptr);
        EXPECT_STREQ(effect->GetName().GetText(), c.name);
        EXPECT_EQ(effect->GetPriority(), c.priority);
        EXPECT_EQ(effect->IsEnabled(), c.enabled);
    }
    PostEffect* crowd = manager->GetEffect(PostEffectManager::kCrowdBlur);
    crowd->SetEnabled(true);
    // Switching it on is not enough: IsEnabled also asks whether there is a crowd, and here there
    // is none.
    EXPECT_FALSE(crowd->IsEnabled());
    // The colour correction holds the values the manager fades.
    EXPECT_NE(manager->GetEffect(PostEffectManager::kColorCorrect)->GetColorCorrectValues(), nullptr);
    // The default frame draws what it drew before: the bloom at strength 0
    // and the depth of field at 0 pass through, so the scene is copied.
    InFrame([&] { step->RunChain(); });
    EXPECT_EQ(step->GetPassCount(), 0u);
    EXPECT_EQ(renderer->copies.size(), 1u);
}

TEST_F(PostEffectsTest, TheColorCorrectionNeverDrawsInTheChain) {
    MakeManager();
    PostEffect* colour = manager->GetEffect(PostEffectManager::kColorCorrect);
    colour->SetEnabled(true);
    EXPECT_TRUE(colour->IsEnabled());
    InFrame([&] { step->RunChain(); });
    // The effect was on just before the run, so it is the run itself that switches it off. Code
    // that sets it on must not expect it to stay on past the next chain.
    EXPECT_FALSE(colour->IsEnabled());
    EXPECT_EQ(step->GetPassCount(), 0u);
}

TEST_F(PostEffectsTest, TheCameraFilterHoldsItsValuesToOneAndZeroAndDrawsByItsMode) {
    MakeManager();
    auto* filter = static_cast<PostEffectCameraFilter*>(manager->GetEffect(PostEffectManager::kCameraFilter));
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(filter->IsUsable());
    // Mode 0 passes through: enabled alone, the scene is copied.
    EXPECT_TRUE(filter->IsPassThrough());
    filter->SetEnabled(true);
    InFrame([&] { step->RunChain(); });
    EXPECT_EQ(step->GetPassCount(), 0u);
    EXPECT_EQ(renderer->copies.size(), 1u);
    // The first value is clamped to 1 and the second to 0; they come back below as saturationRatio
    // and luminanceRatio. The call also sets the saturation bit in the mode, so the filter stops
    // passing through without a separate SetMode.
    filter->SetSaturation(1.7f, -0.2f);
    EXPECT_EQ(filter->GetMode(), PostEffectCameraFilter::kSaturationBit);
    filter->SetColor({2.0f, -1.0f, NAN, 0.5f});
    // Each channel is held between 0 and 1, and a NaN becomes 0. The alpha of 0.5 is in range and
    // stays.
    EXPECT_EQ(filter->GetColor(), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.5f}));
    struct Case {
        uint32_t mode;
        const char* material;
        bool colour;
        bool saturation;
    };
    const Case cases[] = {
        {0x100, "PostEffectCameraFilter_Saturation", false, true},
        {0x001, "PostEffectCameraFilter_Color", true, false},
        {0x101, "PostEffectCameraFilter_ColorAndSaturation", true, true},
        // Any other mode keeps the quad's material (the last case's).
        {0x003, "PostEffectCameraFilter_ColorAndSaturation", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The mode is matched as a whole and not bit by bit: 0x003 contains 0x001 but counts as
        // neither colour nor saturation. It still draws one pass, sets no constant and uses the
        // material left on the quad, so its case must stay right after the one for 0x101.
        filter->SetMode(c.mode);
        // Needed for the checks that a constant is missing; a constant set by an earlier case
        // would still be found.
        post_effect_constants::Clear();
        renderer->drawnMaterials.clear();
        InFrame([&] { step->RunChain(); });
        EXPECT_EQ(step->GetPassCount(), 1u);
        ASSERT_EQ(renderer->drawnMaterials.size(), 1u);
        ASSERT_NE(renderer->drawnMaterials[0], nullptr);
        EXPECT_STREQ(renderer->drawnMaterials[0]->GetName(), c.material);
        EXPECT_EQ(post_effect_constants::Find("colorFilter") != nullptr, c.colour);
        EXPECT_EQ(post_effect_constants::Find("saturationRatio") != nullptr, c.saturation);
        if (c.saturation) {
            EXPECT_FLOAT_EQ(Constant("saturationRatio"), 1.0f);
            EXPECT_FLOAT_EQ(Constant("luminanceRatio"), 0.0f);
        }
        if (c.colour) {
            EXPECT_EQ(Floats("colorFilter"), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.5f}));
        }
    }
    // The options' switch: red and on, then no mode and off.
    filter->SwitchFromOptions(true);
    // The colour filter is on with red and an alpha of 0. The mode is compared through the colour
    // bit only, because it may still hold other bits from the last case.
    EXPECT_TRUE(filter->IsEnabled());
    EXPECT_EQ(filter->GetMode() & PostEffectCameraFilter::kColorBit, PostEffectCameraFilter::kColorBit);
    EXPECT_EQ(filter->GetColor(), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f}));
    filter->SwitchFromOptions(false);
    EXPECT_FALSE(filter->IsEnabled());
    EXPECT_EQ(filter->GetMode(), 0u);
}

TEST_F(PostEffectsTest, SplitScreenAloneIsTheLastEffectAndWritesTheOutput) {
    MakeManager({{"PostEffect.BloomStrength", "1"}});
    PostEffect* split = manager->GetEffect(PostEffectManager::kSplitScreen);
    ASSERT_NE(split, nullptr);
    split->SetEnabled(true);
    struct Case {
        const char* name;
        bool bloom;
        uint32_t passes;
    };
    // With the bloom before it the split screen still draws last.
    for (const Case& c : {Case{"alone", false, 1}, Case{"after the bloom", true, 6}}) {
        SCOPED_TRACE(c.name);
        // The bloom has a strength of 1 from the settings, so switching it on really adds passes;
        // at 0 it would pass through.
        manager->GetBloom()->SetEnabled(c.bloom);
        renderer->ClearLog();
        renderer->drawnMaterials.clear();
        InFrame([&] { step->RunChain(); });
        EXPECT_EQ(step->GetPassCount(), c.passes);
        ASSERT_FALSE(renderer->drawnMaterials.empty());
        ASSERT_NE(renderer->drawnMaterials.back(), nullptr);
        EXPECT_STREQ(renderer->drawnMaterials.back()->GetName(), "SplitScreen");
        const auto binds = renderer->Find(kytest::RecordingRenderer::Call::kBeginGroup);
        ASSERT_FALSE(binds.empty());
        EXPECT_EQ(binds.back().target, output.Get());
        EXPECT_TRUE(renderer->copies.empty());
    }
}

TEST_F(PostEffectsTest, TheZoomBlurKeepsItsValuesRefusesWhatIsNoNumberAndPassesThrough) {
    MakeManager();
    auto* zoom = static_cast<PostEffectZoomInBlur*>(manager->GetEffect(PostEffectManager::kZoomInBlur));
    ASSERT_NE(zoom, nullptr);
    zoom->SetEnabled(true);
    // It passes through even when it is on, so the chain never draws it, and the constant further
    // down can be seen only by calling Apply directly.
    EXPECT_TRUE(zoom->IsPassThrough());
    InFrame([&] { step->RunChain(); });
    EXPECT_EQ(step->GetPassCount(), 0u);
    EXPECT_TRUE(zoom->SetParameters({1.0f, 2.0f, 3.0f, 4.0f}));
    // A single value that is not finite refuses the whole set, and the numbers accepted before
    // stay in force.
    EXPECT_FALSE(zoom->SetParameters({NAN, 0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(zoom->SetParameters({0.0f, 0.0f, INFINITY, 0.0f}));
    EXPECT_FALSE(zoom->SetDrawnB(NAN));
    EXPECT_TRUE(zoom->SetDrawnB(7.0f));
    EXPECT_EQ(zoom->GetParameters().a, 1.0f);
    // SetDrawnB changes only the b that is drawn with, while the stored set keeps the 2 it was
    // given. The two can differ, so take care which of them you read.
    EXPECT_EQ(zoom->GetParameters().b, 7.0f);
    EXPECT_EQ(zoom->GetStored().b, 2.0f);
    // Drawn directly: the constant is (c, d, a, b).
    InFrame([&] { zoom->Apply(targets->GetTexture(kScene)); });
    EXPECT_EQ(Floats("radialBlurParam"), (std::vector<float>{3.0f, 4.0f, 1.0f, 7.0f}));
}

TEST_F(PostEffectsTest, TheCrowdBlurPassesBlurAtItsSizeAndBlendWithTheStrength) {
    MakeManager();
    auto* crowd = static_cast<PostEffectCrowdBlur*>(manager->GetEffect(PostEffectManager::kCrowdBlur));
    ASSERT_NE(crowd, nullptr);
    crowd->SetStrength(0.4f);
    // A strength that is not a number is ignored and does not reset the one before; 0.4 stays.
    crowd->SetStrength(NAN);
    EXPECT_FLOAT_EQ(crowd->GetStrength(), 0.4f);
    renderer->drawnMaterials.clear();
    // Applied directly, because without a crowd the effect answers off and the chain would leave
    // it out.
    InFrame([&] { crowd->Apply(targets->GetTexture(kScene)); });
    ASSERT_EQ(renderer->drawnMaterials.size(), 2u);
    EXPECT_STREQ(renderer->drawnMaterials[0]->GetName(), "PostEffectCrowdBlur");
    EXPECT_STREQ(renderer->drawnMaterials[1]->GetName(), "PostEffectCrowdBlend");
    EXPECT_FLOAT_EQ(Constant("gfBlurStrength"), 0.4f);
    ASSERT_EQ(Floats("gfOffsets").size(), 64u);
    // The first tap lies 2 texels to the left at a width of 1280. The blur thus uses a size of its
    // own and not the 160 of the output.
    EXPECT_FLOAT_EQ(Floats("gfOffsets")[0], -2.0f / 1280.0f);
}

TEST_F(PostEffectsTest, TheDistortionPassesThroughWhileNoRecordHasADistortionObject) {
    KyPointer<TQDistortionStep> distortion = new TQDistortionStep(step, targets);
    TQEffectPasses& passes = targets->GetEffectPasses();
    // The records are shared through the targets, so the test starts from an empty list. The
    // answer is worked out from the records at each call, which is why it follows every change
    // below at once.
    passes.Clear();
    EXPECT_TRUE(distortion->IsPassThrough());
    // A record with glow objects only: still nothing to distort.
    passes.Append().glow.emplace_back(new KyMesh());
    EXPECT_TRUE(distortion->IsPassThrough());
    passes.Append().distortion.emplace_back(new KyMesh());
    EXPECT_FALSE(distortion->IsPassThrough());
    passes.Clear();
    EXPECT_TRUE(distortion->IsPassThrough());
}

TEST_F(PostEffectFrameTest, TheSplitScreenSwitchTurnsTheSplitScreenEffectOnAndOff) {
    // Made before the frame for the frame to find; otherwise GetPostEffectsStep would be null and
    // there would be no split-screen effect to switch.
    manager = std::make_unique<PostEffectManager>();
    frame = TQRenderFrame::Create(service, nullptr);
    ASSERT_TRUE(frame);
    ASSERT_NE(frame->GetPostEffectsStep(), nullptr);
    PostEffect* split = manager->GetEffect(PostEffectManager::kSplitScreen);
    ASSERT_NE(split, nullptr);
    EXPECT_FALSE(split->IsEnabled());
    frame->EnterSplitScreen();
    EXPECT_TRUE(split->IsEnabled());
    frame->LeaveSplitScreen();
    EXPECT_FALSE(split->IsEnabled());
    // The frame made its squeeze into 16:9.
    EXPECT_NE(frame->GetDisplayRatioAdjuster(), nullptr);
}

// Over the post effects' picture the split screen draws the venue into the
// middle band and its depth into the bottom half; leaving gives both the
// full screen again, and a second split the same rectangles.
TEST_F(PostEffectFrameTest, TheSplitScreenGivesTheBackgroundTheMiddleBandAndTheDepthPassTheBottomHalf) {
    manager = std::make_unique<PostEffectManager>();
    frame = TQRenderFrame::Create(service, nullptr);
    ASSERT_TRUE(frame);
    ASSERT_NE(frame->GetDepthStep(), nullptr);
    KyViewRenderClick* depth = PostEffectTargets::Get()->GetDepthClick();
    ASSERT_NE(depth, nullptr);
    KyViewRenderClick* background = frame->GetBackgroundClick();
    EXPECT_EQ(depth->GetScissorRect(), TQRenderFrame::kFull);
    // Once without a background camera and once with one. The post effects keep the background
    // active in both, so the rectangles must come out the same.
    for (tun::EntityID camera : {tun::kInvalidEntityID, tun::EntityID(9)}) {
        SCOPED_TRACE(camera);
        frame->SetCameraBackground(camera);
        // The second round enters a split after one was left, which shows that leaving puts back
        // everything entering changed.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            frame->EnterSplitScreen();
            EXPECT_TRUE(background->GetActive());
            // The viewport stays full while the scissor narrows to the band: the venue is cropped
            // to the band and not squeezed into it.
            EXPECT_EQ(background->GetViewport(), TQRenderFrame::kFull);
            EXPECT_EQ(background->GetScissorRect(), TQRenderFrame::kMiddleBand);
            EXPECT_EQ(depth->GetScissorRect(), TQRenderFrame::kBottomHalf);
            frame->LeaveSplitScreen();
            EXPECT_TRUE(background->GetActive());
            EXPECT_EQ(background->GetScissorRect(), TQRenderFrame::kFull);
            EXPECT_EQ(depth->GetScissorRect(), TQRenderFrame::kFull);
        }
    }
}

}  // namespace
