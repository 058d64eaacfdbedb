// The game's scene sort processor on the recording renderer: material
// groups in the order they were made with property states kept together,
// deferred objects in list order, blended objects by priority and depth,
// the hook's suppression, the glow and distortion lists and the clip-fade
// binding.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyPlainProperties.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "game/presentation/render/AlphaSortingProperty.h"
#include "game/presentation/render/ClipFadeEffect.h"
#include "game/presentation/render/ObjectEffectProperty.h"
#include "game/presentation/render/ShaderSortDirectionProcessor.h"
#include "tools/kyf/FVBox.h"
#include "tov/Strings/InternedString.h"

namespace {

using kytest::RecordingMaterial;
using kytest::RecordingRenderer;
using kytest::RecordingShader;
using Call = RecordingRenderer::Call;
using Names = std::vector<std::string>;

// The large test expects one group per material, so its group count is checked against this.
constexpr uint32_t kMaterials = 5;

class ShaderSortDirectionProcessorTest : public ::testing::Test {
protected:
    // The libraries come up before any engine object is made, and TearDown takes them down in the
    // reverse order.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        renderer = new RecordingRenderer();
        for (uint32_t i = 0; i < kMaterials; ++i) {
            const std::string name = "material" + std::to_string(i);
            // Each material gets a shader of its own with the same name, so the shader's name in a
            // batch record tells which material was drawn.
            shaders.push_back(new RecordingShader(renderer, name.c_str()));
            materials.push_back(new RecordingMaterial(name.c_str(), shaders.back()));
        }
        // The frame and target group stay open for the whole test and are closed in TearDown,
        // group first.
        renderer->BeginFrame();
        renderer->BeginUsingDefaultRenderTargetGroup(0);
        KyFrustum frustum;
        // Looking along +x: an object's depth is its x.
        renderer->SetCameraData({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, frustum,
                                KyRect{0, 1, 1, 0});
        // Drops what the setup itself recorded, so a test's log starts empty.
        renderer->ClearLog();
        root = new KyNode();
        processor = new KyShaderSortDirectionProcessor();
    }
    // Everything that holds engine objects lets go before the libraries shut down. The processor
    // goes first because it may have been handed the address of passes, and passes is cleared
    // because its records hold references of their own.
    void TearDown() override {
        processor = nullptr;
        root = nullptr;
        passes.Clear();
        visible.RemoveAll();
        TQClipFadeEffect::Destroy();
        renderer->EndUsingRenderTargetGroup();
        renderer->EndFrame();
        materials.clear();
        shaders.clear();
        renderer = nullptr;
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // A box at depth x drawn with the material, in the visible list.
    FVBox* Add(const std::string& name, float x, uint32_t material) {
        // The local pointer gives up its reference on return; the root's keeps the box alive, so
        // the plain pointer handed back is good as long as the root is.
        KyPointer<FVBox> box = new FVBox({0.1f, 0.1f, 0.1f});
        box->SetName(KyFixedString(name.c_str()));
        box->SetTranslate({x, 0, 0});
        box->ApplyMaterialAndActivate(materials[material]);
        root->AttachChild(box);
        visible.Add(box);
        return box;
    }
    // Moves the object off the opaque groups and onto the blended list, which is sorted by
    // priority and depth.
    static void Blend(KyAVObject* object) {
        auto* alpha = new KyAlphaProperty();
        alpha->SetAlphaBlending(true);
        object->AttachProperty(alpha);
    }
    // Without this property an object sorts as priority 1, so 0 puts it behind the unmarked ones
    // and 2 ahead of them.
    static void Prioritise(KyAVObject* object, uint16_t priority) {
        auto* sorting = new TQAlphaSortingProperty();
        sorting->m_sortFlags = priority;
        object->AttachProperty(sorting);
    }
    // Flags and maps are set independently, so a test can build an object with the flag but not
    // the map, or the reverse. A texturing property is attached even when it has neither map.
    static void Flag(KyAVObject* object, bool glow, bool distortion, bool glowMap, bool bumpMap) {
        auto* effect = new TQObjectEffectProperty();
        effect->flagA = glow ? 1 : 0;
        effect->flagB = distortion ? 1 : 0;
        object->AttachProperty(effect);
        auto* texturing = new KyTexturingProperty();
        if (glowMap) texturing->SetMap(KyTexturingProperty::kGlow, new KyTexturingProperty::Map());
        if (bumpMap)
            texturing->SetMap(KyTexturingProperty::kBump, new KyTexturingProperty::BumpMap());
        object->AttachProperty(texturing);
    }
    // The value is the slot wanted, and binding writes the slot's address into the returned
    // property's m_pvData. The extra property also gives the object a property state of its own,
    // which other tests use for exactly that.
    static KyCustomProperty* ClipFade(KyAVObject* object, uint16_t slot) {
        auto* property = new KyCustomProperty();
        property->m_uValue = slot;
        object->AttachProperty(property);
        return property;
    }
    // Positions, properties and effects are brought up to date first, since the processor sorts by
    // them and tests change them between calls. The byte marks the list for the hook: 0 leaves it
    // alone, 1 lets the hook act.
    void Process(uint8_t userData = 0) {
        root->Update(0.0f);
        root->UpdateProperties();
        root->UpdateEffects();
        KyVisibleArray output(4, 4);
        processor->BeforeProcessList(visible, output, &userData);
        // The processor draws the list itself and hands nothing on, so the output stays empty.
        EXPECT_EQ(output.GetCount(), 0u);
    }
    // The draws of the log: one entry a batch (its shader's name and its
    // objects) or a single draw ("*" and the object).
    std::vector<std::pair<std::string, Names>> Draws() const {
        std::vector<std::pair<std::string, Names>> draws;
        for (const RecordingRenderer::Record& record : renderer->GetLog()) {
            // Other renderer calls are in the log too; only these two draw objects.
            if (record.call != Call::kRenderBatch && record.call != Call::kRenderMesh) continue;
            Names names;
            for (const KyRenderObject* object : record.objects)
                names.push_back(object->GetName().GetText());
            // The shader is read only for a batch; single draws all share the star, so their order
            // shows through the object names.
            draws.push_back(
                {record.call == Call::kRenderBatch ? record.shader->GetName().GetText() : "*",
                 names});
        }
        return draws;
    }
    static Names NamesOf(const std::vector<KyPointer<KyRenderObject>>& objects) {
        Names names;
        for (const auto& object : objects) names.push_back(object->GetName().GetText());
        return names;
    }

    KyPointer<RecordingRenderer> renderer;
    std::vector<KyPointer<RecordingShader>> shaders;
    std::vector<KyPointer<RecordingMaterial>> materials;
    KyPointer<KyNode> root;
    KyPointer<KyShaderSortDirectionProcessor> processor;
    KyVisibleArray visible;
    // The processor is given the address of this member, so it must not be used after the fixture
    // is gone.
    TQEffectPasses passes;
};

// One object of the 200: where it goes and what the draws should show.
struct Planned {
    std::string name;
    enum Kind { kOpaque, kDeferred, kAlpha } kind;
    uint32_t material = 0;
    int32_t state = -1;  // opaque: its own property state's number, -1 the shared one
    float key = 0.0f;    // blended: priority x 100000 + depth
};

TEST_F(ShaderSortDirectionProcessorTest,
       TwoHundredObjectsDrawInGroupsThenDeferredThenByPriorityAndDepth) {
    std::vector<Planned> plan;
    for (uint32_t i = 0; i < 200; ++i) {
        Planned object;
        object.name = "o" + std::to_string(i);
        // 53 shares no factor with 200, so the second term runs through every value from 0 to 199
        // once. Depths fall between about -41 and 75, some behind the camera.
        const float x =
            1.0f + float(i) * 0.37f - float((i * 53) % 200) * 0.21f;  // depths in no order
        // The i / 9 shifts the pattern, so materials do not line up with the choice of kind.
        // Objects 0, 1, 2, 4 and 8 are the first opaque ones of materials 0, 2, 4, 3 and 1, so the
        // groups come in an order that is not numeric.
        const uint32_t material = (i * 7 + i / 9) % kMaterials;
        FVBox* box = Add(object.name, x, material);
        // This test comes first, so object 15 is blended although it also ends in 5. The split is
        // 50 blended, 10 deferred and 140 opaque.
        if (i % 4 == 3) {
            object.kind = Planned::kAlpha;
            Blend(box);
            const uint16_t priority = uint16_t(i % 3);  // 0, 1 or 2; 1 also without a property
            // Priority 1 is reached both ways: object 19 carries the property, object 7 goes
            // without it and must sort the same.
            if (priority != 1 || i % 8 == 3) Prioritise(box, priority);
            // One priority step is far larger than the whole spread of depths, so depth decides
            // only between equal priorities.
            object.key = float(priority) * 100000.0f + x;
        } else if (i % 10 == 5) {
            object.kind = Planned::kDeferred;
            box->SetFlag(KyAVObject::kNoDepthSort, true);
        } else {
            object.kind = Planned::kOpaque;
            object.material = material;
            // Every sixth opaque object has a property of its own, so a state
            // of its own that is new to its group.
            if (i % 6 == 0) {
                // Slots repeat but states must not merge: objects 0 and 114 both ask for slot 0
                // and both have material 0, yet each is expected as a state of its own.
                ClipFade(box, uint16_t(i % 19));
                object.state = int32_t(i);
            }
        }
        plan.push_back(object);
    }
    Process();

    // The expected draws: a batch a material in the order the materials first
    // came, each batch's states newest first and each state's objects in
    // list order; the deferred objects; the blended ones, highest key first.
    std::vector<uint32_t> groupOrder;
    std::map<uint32_t, std::vector<int32_t>> statesOf;  // in first-seen order
    for (const Planned& object : plan) {
        // Only opaque objects open groups; the deferred and blended ones are drawn singly and must
        // not affect the order.
        if (object.kind != Planned::kOpaque) continue;
        if (std::find(groupOrder.begin(), groupOrder.end(), object.material) == groupOrder.end())
            groupOrder.push_back(object.material);
        std::vector<int32_t>& states = statesOf[object.material];
        if (std::find(states.begin(), states.end(), object.state) == states.end())
            states.push_back(object.state);
    }
    std::vector<std::pair<std::string, Names>> expected;
    for (uint32_t material : groupOrder) {
        Names batch;
        const std::vector<int32_t>& states = statesOf[material];
        // Walks the states backwards because a new state goes to the front of its group. The
        // shared state, -1, takes its turn by when it was first seen, like the others.
        for (auto state = states.rbegin(); state != states.rend(); ++state)
            for (const Planned& object : plan)
                if (object.kind == Planned::kOpaque && object.material == material &&
                    object.state == *state)
                    batch.push_back(object.name);
        expected.push_back({"material" + std::to_string(material), batch});
    }
    for (const Planned& object : plan)
        if (object.kind == Planned::kDeferred) expected.push_back({"*", {object.name}});
    std::vector<Planned> blended;
    for (const Planned& object : plan)
        if (object.kind == Planned::kAlpha) blended.push_back(object);
    std::sort(blended.begin(), blended.end(),
              [](const Planned& a, const Planned& b) { return a.key > b.key; });
    for (const Planned& object : blended) expected.push_back({"*", {object.name}});

    EXPECT_EQ(processor->GetGroupCount(), kMaterials);
    const auto draws = Draws();
    // Stops here on a mismatch, since the loop below indexes both lists with the same number.
    ASSERT_EQ(draws.size(), expected.size());
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE("draw " + std::to_string(i));
        EXPECT_EQ(draws[i], expected[i]);
    }
    // The direction is the camera's, set to +x by the fixture.
    EXPECT_FLOAT_EQ(processor->GetDirection().x, 1.0f);

    // Suppressed by the hook, the same list draws nothing.
    renderer->ClearLog();
    // The hook is set once and both lists go through it: the one with byte 0 still draws, the one
    // with byte 1 does not, so just one is counted as suppressed.
    KyPointer<TQRenderListHook> hook = new TQRenderListHook();
    hook->SetMode(TQRenderListHook::kSuppress);
    processor->SetHook(hook);
    Process(0);
    EXPECT_FALSE(Draws().empty()) << "the hook acts only on flagged lists";
    renderer->ClearLog();
    Process(1);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(processor->GetSuppressedCount(), 1u);
}

TEST_F(ShaderSortDirectionProcessorTest, APriorityOutweighsDepthAndTheFartherDrawsFirstWithin) {
    struct Row {
        const char* name;
        float x;
        int priority;  // -1: no sorting property
    };
    // Priority 2 leads at a depth of only 1, and priority 0 comes last at 99999. Between them
    // far1, mid1 and near1 go by depth, 900, 50, 2, with mid1's explicit 1 ranking among those
    // that have no property.
    const Row rows[] = {
        {"near1", 2, -1}, {"far1", 900, -1}, {"near2", 1, 2}, {"mid1", 50, 1}, {"zero", 99999, 0}};
    for (const Row& row : rows) {
        FVBox* box = Add(row.name, row.x, 0);
        Blend(box);
        if (row.priority >= 0) Prioritise(box, uint16_t(row.priority));
    }
    Process();
    EXPECT_EQ(renderer->DrawnNames(), Names({"near2", "far1", "mid1", "near1", "zero"}));
}

TEST_F(ShaderSortDirectionProcessorTest, ANewStateAtItsGroupsFrontIsStillDrawnInThatGroup) {
    Add("a1", 1, 0);
    Add("b1", 2, 1);
    Add("a2", 3, 0);
    ClipFade(Add("a3", 4, 0), 0);  // a state of its own, new to group 0
    // Goes back to the state of a1 and a2 although a3's newer state now stands ahead of it. The
    // batch is therefore a3, then a1, a2, a4, and b1 in between does not split it.
    Add("a4", 5, 0);
    Process();
    using Draw = std::pair<std::string, Names>;
    EXPECT_EQ(Draws(),
              (std::vector<Draw>{{"material0", {"a3", "a1", "a2", "a4"}}, {"material1", {"b1"}}}));
}

TEST_F(ShaderSortDirectionProcessorTest,
       EffectListsTakeOnlyFlaggedObjectsWithTheirMapsWhileTheirEffectIsOn) {
    // An object needs both its flag and the matching map: glowNoMap and distortNoMap each carry
    // the other effect's map and must stay out. Being blended is no obstacle, and plain has no
    // effect property at all.
    struct Row {
        const char* name;
        bool blended, glow, distortion, glowMap, bumpMap;
    };
    const Row rows[] = {
        {"glowing", false, true, false, true, false},
        {"glowNoMap", false, true, false, false, true},
        {"distorting", false, false, true, false, true},
        {"distortNoMap", false, false, true, true, false},
        {"both", false, true, true, true, true},
        {"unflagged", false, false, false, true, true},
        {"blendedGlow", true, true, false, true, false},
    };
    float x = 1;
    for (const Row& row : rows) {
        FVBox* box = Add(row.name, x++, 0);
        if (row.blended) Blend(box);
        Flag(box, row.glow, row.distortion, row.glowMap, row.bumpMap);
    }
    Add("plain", x, 0);
    processor->SetEffectPasses(&passes);

    // Both effects off: no record.
    Process();
    // With both effects off no record is added, not even an empty one.
    EXPECT_EQ(passes.GetCount(), 0u);

    passes.SetGlowEnabled(true);
    Process();
    ASSERT_EQ(passes.GetCount(), 1u);
    // The names keep the order of the visible list.
    EXPECT_EQ(NamesOf(passes.GetAt(0).glow), Names({"glowing", "both", "blendedGlow"}));
    EXPECT_TRUE(passes.GetAt(0).distortion.empty());
    EXPECT_FLOAT_EQ(passes.GetAt(0).direction.x, 1.0f);

    // Empties the records but leaves the glow switched on, as the next pass lists it again.
    passes.Clear();
    passes.SetDistortionEnabled(true);
    Process();
    ASSERT_EQ(passes.GetCount(), 1u);
    EXPECT_EQ(NamesOf(passes.GetAt(0).glow), Names({"glowing", "both", "blendedGlow"}));
    EXPECT_EQ(NamesOf(passes.GetAt(0).distortion), Names({"distorting", "both"}));

    // The scene goes before the post effects read the frame: the listed
    // objects live on in the record.
    visible.RemoveAll();
    // Takes away the root's references to the boxes; those in the record remain.
    root = nullptr;
    // Each is held once a list it is in ("both" twice), by nothing else.
    auto counts = [](const std::vector<KyPointer<KyRenderObject>>& objects) {
        std::vector<uint32_t> held;
        for (const auto& object : objects) held.push_back(object->GetRefCount());
        return held;
    };
    // A higher count would mean that the processor still held on to objects after the pass,
    // keeping a dead scene in memory.
    EXPECT_EQ(counts(passes.GetAt(0).glow), (std::vector<uint32_t>{1, 2, 1}));
    EXPECT_EQ(counts(passes.GetAt(0).distortion), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(NamesOf(passes.GetAt(0).glow), Names({"glowing", "both", "blendedGlow"}));
}

TEST_F(ShaderSortDirectionProcessorTest,
       DrawnObjectsAreBoundToTheirClipFadeSlotAndSlotsBeyondNone) {
    // One opaque and one blended object, because the two take different routes through the
    // processor and both must be bound.
    KyCustomProperty* opaque = ClipFade(Add("opaque", 1, 0), 4);
    FVBox* blendedBox = Add("blended", 2, 0);
    Blend(blendedBox);
    KyCustomProperty* blended = ClipFade(blendedBox, 15);
    KyCustomProperty* beyond = ClipFade(Add("beyond", 3, 1), 40);
    // Starts out non-null, so the null expected below proves that the binding wrote it and did not
    // merely skip the object.
    beyond->m_pvData = opaque;    // whatever it held before
    processor->SetRenderMask(0);  // binding does not depend on drawing
    Process();
    EXPECT_TRUE(renderer->DrawnNames().empty());
    const TQClipFadeEffect& effect = TQClipFadeEffect::Get();
    EXPECT_EQ(opaque->m_pvData, &effect.GetSlot(4));
    EXPECT_EQ(blended->m_pvData, &effect.GetSlot(15));
    EXPECT_EQ(beyond->m_pvData, nullptr);
}

TEST_F(ShaderSortDirectionProcessorTest, TheRenderMaskChoosesOpaqueGroupsAndBlendedObjects) {
    Add("opaque", 1, 0);
    Blend(Add("blended", 2, 0));
    struct Row {
        uint32_t mask;
        Names drawn;
    };
    // Bit 1 lets the opaque groups draw and bit 2 the blended objects, so 3 draws both and 0
    // neither.
    const Row rows[] = {{3, {"opaque", "blended"}}, {1, {"opaque"}}, {2, {"blended"}}, {0, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE("mask " + std::to_string(row.mask));
        // The same two objects go through in every row, so draws left from the row before would be
        // counted again.
        renderer->ClearLog();
        processor->SetRenderMask(row.mask);
        Process();
        EXPECT_EQ(renderer->DrawnNames(), row.drawn);
    }
}

// A processor keeps the list before's layout while every opaque object
// matches it; each change that moves an object's place must be seen: the
// second list draws as a processor that never saw the first draws it.
TEST_F(ShaderSortDirectionProcessorTest, AListUnlikeTheOneBeforeDrawsAsAFreshProcessorDrawsIt) {
    struct Row {
        const char* change;
        std::function<void(std::vector<FVBox*>& list)> apply;
    };
    const Row rows[] = {
        {"nothing", [](std::vector<FVBox*>&) {}},
        {"a material",
         [this](std::vector<FVBox*>& list) { list[3]->ApplyMaterialAndActivate(materials[4]); }},
        {"a state of its own", [](std::vector<FVBox*>& list) { ClipFade(list[5], 2); }},
        {"two objects swapped", [](std::vector<FVBox*>& list) { std::swap(list[1], list[2]); }},
        {"the last object gone", [](std::vector<FVBox*>& list) { list.pop_back(); }},
        {"one more object",
         [this](std::vector<FVBox*>& list) { list.push_back(Add("extra", 20, 0)); }},
        {"an object blended", [](std::vector<FVBox*>& list) { Blend(list[0]); }},
        {"an object deferred",
         [](std::vector<FVBox*>& list) { list[4]->SetFlag(KyAVObject::kNoDepthSort, true); }},
        {"no opaque object left",
         [](std::vector<FVBox*>& list) {
             // Keeps one object and then blends it, so the list is not empty but has nothing
             // opaque: the old groups must be gone, not drawn again.
             list.resize(1);
             Blend(list[0]);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        // Boxes of earlier rows stay attached to the root, but only the visible list is processed,
        // so they are not drawn.
        visible.RemoveAll();
        std::vector<FVBox*> list;
        // Object 3 is the only one with material 2, and material 4 is not in use yet. Changing
        // object 3 to it therefore ends one group and opens another, while the count stays at
        // four.
        const uint32_t materialOf[] = {0, 1, 0, 2, 1, 0, 3, 0};
        for (uint32_t i = 0; i < 8; ++i) {
            list.push_back(
                Add(std::string(row.change) + std::to_string(i), float(i + 1), materialOf[i]));
            // Gives the first layout a state apart from the shared one, so that kind of entry is
            // kept or rebuilt too.
            if (i == 6) ClipFade(list.back(), 1);
        }
        // A new processor for each row, so the layout it holds comes from this row's first list
        // and no other.
        processor = new KyShaderSortDirectionProcessor();
        Process();
        row.apply(list);
        // Rebuilt from the changed list. This also keeps the extra object from being listed twice,
        // since Add already put it in.
        visible.RemoveAll();
        for (FVBox* box : list) visible.Add(box);

        renderer->ClearLog();
        Process();
        // Copied out before the processor is replaced and the log cleared, as it is compared with
        // the fresh processor's draws.
        const auto kept = Draws();
        const uint32_t keptGroups = processor->GetGroupCount();
        processor = new KyShaderSortDirectionProcessor();
        renderer->ClearLog();
        Process();
        EXPECT_EQ(kept, Draws());
        EXPECT_EQ(keptGroups, processor->GetGroupCount());
        // And once more with the list unchanged, from the kept layout.
        renderer->ClearLog();
        // The fresh processor has now seen this very list, so here the unchanged path is taken for
        // each kind of list in the table.
        Process();
        EXPECT_EQ(kept, Draws());
    }
}

}  // namespace
