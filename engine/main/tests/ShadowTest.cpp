// Accumulators' orders and arrays, the shadow visitor's caster and receiver
// lists, and the shadow generator's hooks, biases and activation.
#include <string>
#include <vector>

#include "engine/main/effects/KyLight.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyVisibleArray.h"
#include "engine/main/scene/KyAccumulator.h"
#include "engine/main/scene/nodes/KyLODNode.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/shadows/KyShadowVisitor.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tools/kyf/FVBox.h"

namespace kytest {
namespace {

using Names = std::vector<std::string>;

// The tests share two helpers: Box builds named boxes set out along x, and NamesOf turns a result
// list into names in list order. Each test makes its own lights, generators and nodes. Those that
// need the shadow manager start it and shut it down themselves, so the fixture undoes just the
// static exclusion test.
class ShadowTest : public EngineTest {
protected:
    // The exclusion test is static state of the visitor and would outlive the test that installed
    // it, so it is cleared here for tests that set none too. The base teardown comes last.
    void TearDown() override {
        KyShadowVisitor::SetExcludeFromShadowsTest(nullptr);
        EngineTest::TearDown();
    }
    // The extent lies along x alone, the axis the box is moved along, so its nearest point is
    // depth minus radius: Box("Wide", 10, 8) starts at 2. The world position is not ready until a
    // root above the box is updated.
    static KyPointer<FVBox> Box(const char* name, float depth, float radius = 0.5f) {
        KyPointer<FVBox> box = new FVBox({radius, 0, 0});
        box->SetName(KyFixedString(name));
        box->SetTranslate({depth, 0, 0});
        return box;
    }
    // The list is walked from head to tail, so comparing with a Names value checks order and
    // duplicates as well as membership.
    static Names NamesOf(const KyPointerList<KyAVObject*>& list) {
        Names names;
        for (auto* entry = list.GetHead(); entry != nullptr; entry = entry->next)
            names.push_back(entry->item->GetName().GetText());
        return names;
    }
};

// Depth along the camera's view: 5, 1 and 3 draw as 5, 3, 1. By closest
// point, a box at 10 with radius 8 (nearest at 2) draws after one at 4.
TEST_F(ShadowTest, AccumulatorsDrawFarToNearByCentreOrClosestPoint) {
    KyPointer<RecordingRenderer> renderer = new RecordingRenderer();
    // The camera is never moved or turned, so the x translation given to Box serves directly as
    // the depth the accumulators sort by.
    KyPointer<KyCamera> camera = new KyCamera();
    camera->Update(0.0f);
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyAlphaProperty> blend = new KyAlphaProperty();
    // Blending is set once on the root and reaches the boxes below it through UpdateProperties;
    // the boxes carry no alpha property of their own.
    blend->SetAlphaBlending(true);
    root->AttachProperty(blend);
    // Attached as 5, 1, 3, which is neither ascending nor descending, so a correct draw order
    // cannot come from collection order by chance.
    for (KyPointer<FVBox> box : {Box("Five", 5), Box("One", 1), Box("Three", 3)}) root->AttachChild(box);
    KyPointer<FVBox> opaque = Box("Opaque", 2);
    KyPointer<KyNode> solid = new KyNode();
    solid->AttachChild(opaque);
    root->AttachChild(solid);
    // This property sits nearer to the opaque box than the root's and overrides it for that
    // branch. It is left at its defaults, which do not blend.
    KyPointer<KyAlphaProperty> noBlend = new KyAlphaProperty();
    solid->AttachProperty(noBlend);
    // Both passes must run before anything is collected: Update brings the translations into world
    // space for sorting, UpdateProperties hands the alpha properties down to the boxes.
    root->Update(0.0f);
    root->UpdateProperties();
    KyVisibleArray visible(0, 4);
    // The cast holds for children 0 to 2, which are the three boxes. Child 3 is the plain node
    // over the opaque box, so that box is added by its own pointer below.
    for (uint32_t i = 0; i < 3; ++i) visible.Add(static_cast<KyRenderObject*>(root->GetAt(i)));
    visible.Add(opaque);

    // Accumulators draw through the renderer, so a frame and a render target group stay open
    // around the accumulation rounds and are closed at the end of the test.
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
    // This accumulator sorts whatever it gets, blended or not: depths 5, 1, 3 and 2 come out as 5,
    // 3, 2, 1, which puts the opaque box third.
    KyPointer<KyBackToFrontAccumulator> everything = new KyBackToFrontAccumulator();
    everything->BeginAccumulation(camera);
    everything->CollectObjects(visible);
    everything->EndAccumulation();
    EXPECT_EQ(renderer->DrawnNames(), (Names{"Five", "Three", "Opaque", "One"}));
    // The capacity is exactly the four objects collected.
    EXPECT_EQ(everything->GetCapacity(), 4u);

    // The alpha accumulator draws what does not blend as it is collected.
    renderer->ClearLog();
    KyPointer<KyAlphaAccumulator> alpha = new KyAlphaAccumulator();
    alpha->BeginAccumulation(camera);
    alpha->CollectObjects(visible);
    // Checked between collecting and ending: the opaque box is already drawn while the three
    // blended ones still wait for their sort.
    EXPECT_EQ(renderer->DrawnNames(), Names{"Opaque"});
    alpha->EndAccumulation();
    EXPECT_EQ(renderer->DrawnNames(), (Names{"Opaque", "Five", "Three", "One"}));
    // The opaque box never took a place in the sort arrays, so four collected objects need room
    // for three.
    EXPECT_EQ(alpha->GetCapacity(), 3u);

    // A smaller frame keeps the arrays; a larger one regrows them exactly.
    renderer->ClearLog();
    // The two sort keys disagree on this pair. By centre Wide is farther, 10 against 4; by closest
    // point Near is farther, 4 - 0 = 4 against 10 - 8 = 2.
    KyPointer<FVBox> wide = Box("Wide", 10, 8), near = Box("Near", 4, 0);
    root->AttachChild(wide);
    root->AttachChild(near);
    // The new boxes hang under the blending root but missed the first update, so both passes run
    // again to give them their world position and the inherited blending.
    root->Update(0.0f);
    root->UpdateProperties();
    KyVisibleArray pair(0, 2);
    pair.Add(wide);
    pair.Add(near);
    alpha->SetSortByClosestPoint(true);
    alpha->BeginAccumulation(camera);
    alpha->CollectObjects(pair);
    alpha->EndAccumulation();
    EXPECT_EQ(renderer->DrawnNames(), (Names{"Near", "Wide"}));
    // Two objects fit into the three places from the round before; an array sized anew for each
    // frame would report 2 here.
    EXPECT_EQ(alpha->GetCapacity(), 3u);
    // The same pair is collected again with just the sort key changed, so the flipped order below
    // comes from the key alone.
    alpha->SetSortByClosestPoint(false);
    renderer->ClearLog();
    alpha->BeginAccumulation(camera);
    alpha->CollectObjects(pair);
    alpha->EndAccumulation();
    EXPECT_EQ(renderer->DrawnNames(), (Names{"Wide", "Near"}));
    visible.Add(wide);
    visible.Add(near);
    everything->BeginAccumulation(camera);
    everything->CollectObjects(visible);
    everything->EndAccumulation();
    // Six objects against a capacity of four force a regrowth, and the result is 6, not a doubled
    // 8.
    EXPECT_EQ(everything->GetCapacity(), 6u);
    ASSERT_TRUE(renderer->EndUsingRenderTargetGroup());
    ASSERT_TRUE(renderer->EndFrame());
}

// A LOD node casts as one object; an excluded object (the particle module's
// test) neither casts nor receives; a node that casts no shadow still
// receives; the light's unaffected nodes do neither.
TEST_F(ShadowTest, TheVisitorListsCastersAndReceiversOfALight) {
    KyPointer<KyNode> stage = new KyNode();
    KyPointer<KyPointLight> light = new KyPointLight();
    // The light is attached as an effect of the stage, so the subtree under the stage is what the
    // visitor draws its lists from.
    stage->AttachEffect(light);
    KyPointer<KyLODNode> amp = new KyLODNode();
    amp->SetName(KyFixedString("Amp"));
    // Both detail levels are attached, so a visitor that went down into the node would list
    // AmpHigh or AmpLow in place of Amp.
    amp->AttachChild(Box("AmpHigh", 0));
    amp->AttachChild(Box("AmpLow", 0));
    stage->AttachChild(amp);
    stage->AttachChild(Box("Smoke", 0));
    KyPointer<KyNode> floor = new KyNode();
    floor->AttachChild(Box("Floor", 0));
    stage->AttachChild(floor);
    KyPointer<KyNode> hidden = new KyNode();
    hidden->AttachChild(Box("Hidden", 0));
    stage->AttachChild(hidden);
    // The light's own unaffected list removes the branch from both lists, whereas the generator's
    // caster list, used for the floor below, removes it from the casters alone.
    light->AttachUnaffectedNode(hidden);
    KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
    generator->AttachUnaffectedCasterNode(floor);
    // A lambda without captures converts to the plain function pointer expected here. It picks its
    // object by name and stays installed until TearDown clears it.
    KyShadowVisitor::SetExcludeFromShadowsTest(
        [](const KyAVObject* object) { return object->GetName() == KyFixedString("Smoke"); });

    KyDefaultShadowVisitor visitor;
    // The lists hold raw pointers and keep nothing alive; the stage must outlive them, as it does
    // here.
    KyPointerList<KyAVObject*> casters, receivers;
    visitor.GenerateCasterList(generator, casters, false);
    visitor.GenerateReceiverList(generator, receivers, false);
    // Of the four branches one is left: Smoke fails the exclusion test, Floor is in the
    // generator's unaffected caster list and Hidden in the light's.
    EXPECT_EQ(NamesOf(casters), Names{"Amp"});
    EXPECT_EQ(NamesOf(receivers), (Names{"Amp", "Floor"}));
    // Culled objects join only when asked for.
    floor->GetAt(0)->SetAppCulled(true);
    // The list still holds Amp and Floor from the call before, yet the answer is Amp alone, so the
    // visitor empties the list before filling it. Appending would have given Amp, Floor, Amp.
    visitor.GenerateReceiverList(generator, receivers, false);
    EXPECT_EQ(NamesOf(receivers), Names{"Amp"});
    visitor.GenerateReceiverList(generator, receivers, true);
    EXPECT_EQ(NamesOf(receivers), (Names{"Amp", "Floor"}));
}

// Map storage and shader values go through a table of function pointers in the generator. The test
// calls the table directly and checks that the generator's own queries, CountShadowMaps and
// ShadowMapAt, give matching answers.
TEST_F(ShadowTest, TheGeneratorAnswersThroughItsHooks) {
    KyPointer<KyPointLight> light = new KyPointLight();
    KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
    // No hooks: no maps.
    EXPECT_EQ(generator->CountShadowMaps(), 0u);
    EXPECT_EQ(generator->ShadowMapAt(0), nullptr);

    generator->SetHooks(KyShadowGenerator::SingleMapHooks());
    // The reference is to the table held by the generator, so it is taken after SetHooks has
    // filled it.
    const KyShadowGenerator::Hooks& hooks = generator->GetHooks();
    // The map lives on the stack and goes before the generator does, so it is taken out again by
    // assigning null further down.
    KyShadowMap map;
    // The last argument is the map index. A single-map generator has index 0 alone, so index 1 is
    // refused and nothing is stored.
    EXPECT_FALSE(hooks.assign(generator, 0, &map, 1));
    EXPECT_TRUE(hooks.assign(generator, 0, &map, 0));
    EXPECT_EQ(generator->CountShadowMaps(), 1u);
    EXPECT_EQ(generator->ShadowMapAt(0), &map);
    EXPECT_EQ(hooks.lookup(generator, 0, 1), nullptr);
    // Index 1 finds nothing, but 255 finds the map: it is accepted as a special value and not
    // treated as an index out of range.
    EXPECT_EQ(hooks.lookup(generator, 0, 255), &map);
    // Assigning null is a valid call that empties the place, and the count falls from 1 to 0.
    EXPECT_TRUE(hooks.assign(generator, 0, nullptr, 0));
    EXPECT_EQ(generator->CountShadowMaps(), 0u);

    // The shader values: the bias, and the variance maps' constants.
    generator->SetDepthBias(0.25f);
    // Starting from zeros shows that the hook wrote the values. The buffer is reused, so the
    // second request overwrites the bias with its own pair, 10 and 0.001.
    float values[4] = {};
    EXPECT_TRUE(hooks.shaderValue(values, sizeof(values), generator, 0, 0, KyShadowGenerator::kShadowBias, nullptr, 0,
                                  0, 0, 0));
    EXPECT_EQ(values[0], 0.25f);
    EXPECT_TRUE(hooks.shaderValue(values, sizeof(values), generator, 0, 0, KyShadowGenerator::kShadowVSMPowerEpsilon,
                                  nullptr, 0, 0, 0, 0));
    EXPECT_EQ(values[0], 10.0f);
    EXPECT_EQ(values[1], 0.001f);
    // The same request that succeeded with 16 bytes of room fails with 8: the size is checked
    // before the value is given.
    EXPECT_FALSE(hooks.shaderValue(values, 2 * sizeof(float), generator, 0, 0, KyShadowGenerator::kShadowBias,
                                   nullptr, 0, 0, 0, 0));
    // The id 3 is one the hook does not answer; it reports this by returning false.
    EXPECT_FALSE(hooks.shaderValue(values, sizeof(values), generator, 0, 0, 3, nullptr, 0, 0, 0, 0));
}

// A point light's default bias is index 1 of the technique's table for a
// generator that renders back faces, 4 for one that does not; an ambient
// light has none.
TEST_F(ShadowTest, TheDefaultBiasIsTheTechniquesForTheLightKindAndCulling) {
    KyPointer<KyShadowTechnique> technique = new KyShadowTechnique();
    // The six entries run from 0.1 to 0.6 and differ from each other, so a bias can match one
    // index only: index 1 holds about 0.2 and index 4 about 0.5.
    for (uint32_t i = 0; i < 6; ++i) technique->SetDefaultDepthBias(i, 0.1f * static_cast<float>(i + 1));
    KyPointer<KyPointLight> light = new KyPointLight();
    KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
    generator->SetShadowTechnique(technique);
    generator->SetFlag(KyShadowGenerator::RENDER_BACKFACES, false);
    // The bias is read back from the technique and not typed as a literal, so both sides of the
    // comparison hold the same float bits.
    generator->SetDepthBias(technique->GetDefaultDepthBias(4));
    EXPECT_TRUE(generator->UsesDefaultDepthBias());
    // Changing the flag does not touch the stored bias. It is still entry 4, about 0.5, while the
    // default is now entry 1, about 0.2, so the answer turns false until the bias is set again.
    generator->SetFlag(KyShadowGenerator::RENDER_BACKFACES, true);
    EXPECT_FALSE(generator->UsesDefaultDepthBias());
    generator->SetDepthBias(technique->GetDefaultDepthBias(1));
    EXPECT_TRUE(generator->UsesDefaultDepthBias());

    KyPointer<KyAmbientLight> ambient = new KyAmbientLight();
    KyPointer<KyShadowGenerator> none = new KyShadowGenerator(ambient);
    none->SetShadowTechnique(technique);
    EXPECT_FALSE(none->UsesDefaultDepthBias());

    // Activation goes through the shadow manager; it raises the point light
    // to its shadowed form, and not while the light is off.
    ASSERT_TRUE(KyShadowManager::Initialize());
    // The generator has to be known to the manager before SetActive can succeed, hence the order:
    // initialize, add, activate.
    ASSERT_TRUE(KyShadowManager::Get()->AddShadowGenerator(generator));
    EXPECT_TRUE(generator->SetActive(true));
    EXPECT_EQ(light->GetEffectType(), 5u);
    EXPECT_TRUE(generator->SetActive(false));
    EXPECT_EQ(light->GetEffectType(), 2u);
    light->SetSwitch(false);
    // With the light off, activation reports failure and the light keeps its plain type 2 instead
    // of going to 5.
    EXPECT_FALSE(generator->SetActive(true));
    EXPECT_EQ(light->GetEffectType(), 2u);
    // The generator leaves the manager before the manager shuts down, while both it and its light
    // still exist.
    KyShadowManager::Get()->DeleteShadowGenerator(generator);
    KyShadowManager::Shutdown();
}

// Setting an active generator gives a light its shadowed form, taking it
// away gives back the plain one; an inactive generator, or an ambient light
// (no shadowed form), changes nothing.
TEST_F(ShadowTest, ALightTakesItsShadowedFormWhileAnActiveGeneratorIsSet) {
    // One light with the effect types expected of it without and with the generator. The light is
    // held by a counted pointer, so it lives as long as the table.
    struct Case {
        const char* name;
        KyPointer<KyLight> light;
        bool active;
        uint8_t plain, withGenerator;
    };
    // In the rows where the type changes, the shadowed form is the plain number plus 3: 3 to 6, 2
    // to 5, 4 to 7.
    const Case cases[] = {
        {"directional", new KyDirectionalLight(), true, 3, 6},
        {"point", new KyPointLight(), true, 2, 5},
        {"spot", new KySpotLight(), true, 4, 7},
        {"spot, generator inactive", new KySpotLight(), false, 4, 4},
        {"ambient", new KyAmbientLight(), true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(c.light);
        // The flag is set directly because this test runs no shadow manager. The assertion that
        // follows shows that the flag alone leaves the light's type as it was; SetShadowGenerator
        // makes the change.
        generator->SetFlag(KyShadowGenerator::ACTIVE, c.active);
        ASSERT_EQ(c.light->GetEffectType(), c.plain);
        c.light->SetShadowGenerator(generator);
        EXPECT_EQ(c.light->GetEffectType(), c.withGenerator);
        c.light->SetShadowGenerator(nullptr);
        EXPECT_EQ(c.light->GetEffectType(), c.plain);
    }
}

// Attaching a node reaches down to the objects under it and turns their receiving flag off;
// detaching turns it on again. Casters have a list of their own with the same pair of calls.
TEST_F(ShadowTest, AnUnaffectedReceiverReceivesAgainOnceDetached) {
    KyPointer<KyPointLight> light = new KyPointLight();
    KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
    KyPointer<KyNode> node = new KyNode();
    KyPointer<FVBox> box = Box("box", 0.0f);
    node->AttachChild(box);
    EXPECT_TRUE(generator->AttachUnaffectedReceiverNode(node));
    EXPECT_FALSE(box->GetShadowReceiving());
    EXPECT_TRUE(generator->DetachUnaffectedReceiverNode(node));
    // The node has already left the list, so a second detach finds nothing and returns false.
    EXPECT_FALSE(generator->DetachUnaffectedReceiverNode(node));
    EXPECT_TRUE(box->GetShadowReceiving());
    EXPECT_TRUE(generator->AttachUnaffectedCasterNode(node));
    EXPECT_TRUE(generator->DetachUnaffectedCasterNode(node));
    EXPECT_EQ(generator->GetUnaffectedCasterNodes().GetSize(), 0u);
    // Nothing in this test sets the size hint, so this is the value a new generator starts with.
    EXPECT_EQ(generator->GetSizeHint(), 1024u);
}

// Several places refer to a generator: the manager, its light, the split settings kept per
// generator, and a static pointer. The test fills each of them, deletes the generator through the
// manager and checks that none still refers to it.
TEST_F(ShadowTest, ADeletedGeneratorLeavesItsLightAndTheSplitSettings) {
    ASSERT_TRUE(KyShadowManager::Initialize());
    KyShadowManager* manager = KyShadowManager::Get();
    ASSERT_NE(manager, nullptr);
    KyPointer<KyPSSMSplitSettings> defaults = new KyPSSMSplitSettings();
    // Two slices mark the defaults, so settings made from them later can be recognised.
    defaults->SetSliceCount(2);
    KyPointer<KyPSSMShadowClickGenerator> split = new KyPSSMShadowClickGenerator(defaults);
    EXPECT_TRUE(manager->AddClickGenerator(split));
    // An unknown name is refused and leaves the active click generator unchanged. Registering the
    // split generator just before did not make it active either.
    EXPECT_FALSE(manager->SetActiveClickGenerator("NoSuchGenerator"));
    EXPECT_EQ(manager->GetActiveShadowClickGenerator(), manager->GetClickGenerator(KyDefaultShadowClickGenerator::kName));
    EXPECT_TRUE(manager->SetActiveClickGenerator(KyPSSMShadowClickGenerator::kName));
    EXPECT_EQ(manager->GetActiveShadowClickGenerator(), split.Get());
    // No shadow generator has been added yet, so even with the split generator active there is
    // nothing to render.
    EXPECT_EQ(manager->CollectShadowRenderClicks().GetCount(), 0u);

    KyPointer<KyDirectionalLight> light = new KyDirectionalLight();
    KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
    ASSERT_TRUE(manager->AddShadowGenerator(generator));
    ASSERT_TRUE(generator->SetActive(true));
    EXPECT_EQ(light->GetEffectType(), 6u);
    // The second argument decides whether missing settings are made. With false the call is a pure
    // lookup and gives null; with true it creates a set from the defaults, hence the slice count
    // of 2.
    EXPECT_EQ(split->GetSettings(generator, false), nullptr);
    KyPSSMSplitSettings* settings = split->GetSettings(generator, true);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetSliceCount(), 2u);
    EXPECT_TRUE(settings->GetSlicesChanged());  // a new set is yet to be built
    settings->SetCustomFar(true);
    EXPECT_TRUE(settings->GetFlag(KyPSSMSplitSettings::CUSTOM_FAR));
    // This pointer is static and shared beyond this manager, so deletion must reset it.
    KyPSSMShadowClickGenerator::SetPSSMGenerator(generator);

    // The local pointer still holds the generator, so the checks below see the clean-up done by
    // the manager and not an effect of destroying the object. The light goes back from type 6 to
    // 3.
    manager->DeleteShadowGenerator(generator);
    EXPECT_EQ(manager->GetGeneratorCount(), 0u);
    EXPECT_EQ(light->GetShadowGenerator(), nullptr);
    EXPECT_EQ(light->GetEffectType(), 3u);
    EXPECT_EQ(split->GetSettingsCount(), 0u);
    EXPECT_EQ(KyPSSMShadowClickGenerator::GetPSSMGenerator(), nullptr);
    KyShadowManager::Shutdown();
}

}  // namespace
}  // namespace kytest
