// Render objects: applied materials, the cached shader of each instance,
// records with material names, the renderer's default material and clones.
#include "engine/main/materials/KyMaterialLibrary.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tools/kyf/FVBox.h"
#include "tools/kyf/KyfBytes.h"

namespace kytest {
namespace {

// Exercises the list of materials on a render object, the shader each material instance caches,
// and how both pass through files and clones. The fixture holds one shader and two materials that
// use it, so the tests can tell materials apart by pointer while the shader stays the same. The
// recording classes count what they are asked, which shows whether a cached shader was reused.
class RenderObjectTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        shader = new RecordingShader(nullptr, "Lit");
        lit = new RecordingMaterial("Lit", shader);
        flat = new RecordingMaterial("Flat", shader);
    }
    // Undoes SetUp in reverse. Members are destroyed only after TearDown returns, so without these
    // resets the references would outlast the base class's teardown.
    void TearDown() override {
        lit = flat = nullptr;
        shader = nullptr;
        EngineTest::TearDown();
    }
    KyPointer<RecordingShader> shader;
    KyPointer<RecordingMaterial> lit, flat;
};

TEST_F(RenderObjectTest, MaterialsApplyOnceAndActivateByIdentity) {
    KyPointer<FVBox> box = new FVBox();
    EXPECT_TRUE(box->ApplyMaterial(lit, 7));
    // A material already on the object is refused, and its extra data is not replaced: instance 0
    // still reports 7 at the end of the test.
    EXPECT_FALSE(box->ApplyMaterial(lit, 8));
    EXPECT_FALSE(box->ApplyMaterial(nullptr));
    EXPECT_EQ(box->GetMaterialCount(), 1u);
    // Applying alone does not activate, so there is no active shader yet.
    EXPECT_EQ(box->GetActiveMaterialIndex(), -1);
    EXPECT_EQ(box->GetActiveShader(), nullptr);

    EXPECT_TRUE(box->ApplyMaterialAndActivate(flat));
    EXPECT_EQ(box->GetActiveMaterialIndex(), 1);
    // `lit` is already applied at index 0. Activating it succeeds and reuses that instance instead
    // of adding a third.
    EXPECT_TRUE(box->ApplyMaterialAndActivate(lit));
    EXPECT_EQ(box->GetActiveMaterialIndex(), 0);
    // Null is a valid request here, unlike in ApplyMaterial: it deactivates and leaves both
    // instances in place.
    EXPECT_TRUE(box->ApplyMaterialAndActivate(nullptr));
    EXPECT_EQ(box->GetActiveMaterialIndex(), -1);
    EXPECT_EQ(box->GetMaterialCount(), 2u);

    // It uses the same shader as the applied materials, so a match by shader would wrongly find
    // it.
    KyPointer<RecordingMaterial> stranger = new RecordingMaterial("Stranger", shader);
    EXPECT_FALSE(box->SetActiveMaterial(stranger));
    EXPECT_EQ(box->GetActiveMaterialIndex(), -1);
    // Growth keeps every instance.
    for (const char* name : {"A", "B", "C"}) box->ApplyMaterial(new RecordingMaterial(name, shader));
    // Two from before and three new ones make five, so the last, C, is at index 4.
    EXPECT_EQ(box->GetMaterialCount(), 5u);
    EXPECT_EQ(box->GetMaterialInstance(0)->GetMaterialExtraData(), 7u);
    EXPECT_STREQ(box->GetMaterialInstance(4)->GetMaterial()->GetName().GetText(), "C");
}

// Follows one instance through its update states. `choices` goes up when the material picks a
// shader, and not when it merely confirms the current one.
TEST_F(RenderObjectTest, AnInstanceAsksItsMaterialOnlyWhenItsStateSaysSo) {
    KyPointer<FVBox> box = new FVBox();
    box->ApplyMaterialAndActivate(lit);
    KyMaterialInstance* instance = box->GetActiveMaterialInstance();
    EXPECT_EQ(box->GetActiveShader(), shader.Get());
    EXPECT_EQ(lit->choices, 1u);
    EXPECT_EQ(shader->prepared, 1u);
    // Once a shader has been found, the instance leaves the decision to the object's flag.
    EXPECT_EQ(instance->GetMaterialNeedsUpdate(), KyMaterialInstance::kFollowObject);

    // State 2 follows the object's flag: off keeps the shader unasked.
    box->GetActiveShader();
    EXPECT_EQ(lit->choices, 1u);
    // On: the material is asked whether the shader is still current (it is).
    box->SetDefaultMaterialNeedsUpdateFlag(true);
    box->GetActiveShader();
    EXPECT_EQ(lit->choices, 1u);
    // A material that chooses another shader replaces the cached one.
    KyPointer<RecordingShader> other = new RecordingShader(nullptr, "Other");
    lit->SetShader(other);
    EXPECT_EQ(box->GetActiveShader(), other.Get());
    // The object's flag is still on, so the material is asked, finds the cached shader out of date
    // and chooses for the second time.
    EXPECT_EQ(lit->choices, 2u);

    // A shader that refuses the object is not kept; state 0 then never asks.
    other->refuse = true;
    // Drops the shader cached so far, so that a null result below can only come from the refusal.
    instance->ClearCachedShader();
    box->SetMaterialNeedsUpdate(true);
    EXPECT_EQ(box->GetActiveShader(), nullptr);
    EXPECT_EQ(lit->choices, 3u);
    box->SetMaterialNeedsUpdate(false);
    // The shader would accept the object now, but state 0 prevents the question, so the result
    // stays null.
    other->refuse = false;
    EXPECT_EQ(box->GetActiveShader(), nullptr);
    // A state set through SetMaterialNeedsUpdate lasts for one request; after it the instance
    // follows the object again.
    EXPECT_EQ(instance->GetMaterialNeedsUpdate(), KyMaterialInstance::kFollowObject);
}

// Traces the holder count: copying raises it from 0 to 1, clearing the copy gives 0 and clearing
// the original gives -1. SetShaderData itself is not counted, which is why the last value is below
// zero.
TEST_F(RenderObjectTest, CopiedInstancesShareTheShadersDataAndReleaseItOnce) {
    KyMaterialInstance instance(lit, 0);
    instance.GetCurrentShader(nullptr, nullptr, nullptr);
    int data = 0;
    instance.SetShaderData(&data);
    {
        KyMaterialInstance copy(instance);
        EXPECT_EQ(shader->dataHolders, 1);
        copy.ClearCachedShader();
        EXPECT_EQ(shader->dataHolders, 0);
        EXPECT_EQ(copy.GetCachedShader(), nullptr);
    }
    // The copy was destroyed just before this. Had its destructor released the data again after
    // ClearCachedShader, the count would end at -2.
    instance.ClearCachedShader();
    EXPECT_EQ(shader->dataHolders, -1);
}

TEST_F(RenderObjectTest, RecordsCarryMaterialNamesAndTheRendererFillsInItsDefault) {
    KyPointer<FVBox> box = new FVBox({1, 2, 3});
    box->SetName(KyFixedString("Box"));
    box->ApplyMaterial(lit, 3);
    box->ApplyMaterialAndActivate(flat, 4);
    box->SetDefaultMaterialNeedsUpdateFlag(true);
    ASSERT_TRUE(LoadBytes(SaveToBytes({box})));
    auto* loaded = KyDynamicCast<FVBox>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(box->IsEqual(loaded));
    // The record stores only the name. Since `flat` is still alive, the name leads back to the
    // same object and not to an equal one.
    EXPECT_EQ(loaded->GetMaterialInstance(1)->GetMaterial(), flat.Get());

    // A name neither the registry nor a library knows is skipped.
    std::vector<uint8_t> bytes;
    {
        // The box is the only holder of "Gone", so leaving this scope removes the material. The
        // bytes must be saved inside the scope, while the name can still be written.
        KyPointer<FVBox> other = new FVBox();
        other->ApplyMaterial(new RecordingMaterial("Gone", shader));
        other->ApplyMaterial(lit);
        bytes = SaveToBytes({other});
    }
    ASSERT_TRUE(LoadBytes(bytes));
    loaded = KyDynamicCast<FVBox>(Top(0));
    // Skipping a name closes the gap: `lit` was saved at index 1 and is now at 0.
    ASSERT_EQ(loaded->GetMaterialCount(), 1u);
    EXPECT_EQ(loaded->GetMaterialInstance(0)->GetMaterial(), lit.Get());

    // No materials and a stored active index of 2: none active without a
    // renderer; the renderer's default material, active, with one.
    kyf::FileBytes file;
    file.classes = {"FVBox"};
    kyf::FieldWriter record = file.Writer();
    kyf::PutObjectNET(record, 0xFFFFFFFF, {}, 0xFFFFFFFF);
    kyf::PutAVObject(record, 0x10, 0.0f, {});
    // Zero materials and an active index of 2, which has nothing to refer to, followed by a zero
    // byte and three floats.
    record.U32(0).U32(2).U8(0).F32(1).F32(1).F32(1);
    file.objects = {{0, record.Get()}};
    file.topObjects = {0};
    ASSERT_TRUE(LoadBytes(file.Build()));
    EXPECT_EQ(static_cast<FVBox*>(Top(0))->GetActiveMaterialIndex(), -1);
    EXPECT_EQ(static_cast<FVBox*>(Top(0))->GetMaterialCount(), 0u);
    // Constructing a renderer makes it the current one, so the same bytes load with a different
    // result from here on.
    KyPointer<RecordingRenderer> renderer = new RecordingRenderer();
    ASSERT_TRUE(LoadBytes(file.Build()));
    auto* defaulted = static_cast<FVBox*>(Top(0));
    ASSERT_EQ(defaulted->GetMaterialCount(), 1u);
    EXPECT_EQ(defaulted->GetActiveMaterialIndex(), 0);
    EXPECT_EQ(defaulted->GetActiveMaterialInstance()->GetMaterial(), renderer->GetMaterial());
    EXPECT_EQ(defaulted->GetActiveMaterialInstance()->GetMaterialExtraData(), KyMaterialInstance::kNoExtraData);
}

TEST_F(RenderObjectTest, AMaterialLibraryMakesANameTheRegistryLacks) {
    class Library : public KyMaterialLibrary {
    public:
        // Constructing the library is enough to make it known; no separate registration call
        // follows. The shader pointer is not owned, and the fixture's reference outlives the
        // library.
        explicit Library(KyShader* shader) : KyMaterialLibrary(KyFixedString("Tests")), m_shader(shader) {}
        KyPointer<KyMaterial> CreateMaterial(const KyFixedString& name) override {
            ++made;
            return new RecordingMaterial(name.GetText(), m_shader);
        }
        const char* GetMaterialName(uint32_t index) override { return index == 0 ? "Made" : nullptr; }
        uint32_t GetMaterialCount() override { return 1; }
        int made = 0;

    private:
        KyShader* m_shader;
    };
    KyPointer<Library> library = new Library(shader);
    // `made` keeps the material registered, so the second request finds it by name and the
    // library's counter stays at 1.
    KyPointer<KyMaterial> made = KyMaterial::GetOrCreateMaterial(KyFixedString("Made"));
    ASSERT_TRUE(made);
    EXPECT_EQ(library->made, 1);
    EXPECT_EQ(KyMaterial::GetOrCreateMaterial(KyFixedString("Made")), made);
    EXPECT_EQ(library->made, 1);
    // CreateMaterial would accept any name, so the null result comes from the names the library
    // lists: "Nobody" is not among them.
    EXPECT_FALSE(KyMaterial::GetOrCreateMaterial(KyFixedString("Nobody")));
}

TEST_F(RenderObjectTest, ClonesGetTheSameMaterialsInFreshInstances) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<FVBox> box = new FVBox();
    root->AttachChild(box);
    box->ApplyMaterial(lit, 1);
    box->ApplyMaterialAndActivate(flat, 2);
    // Fills the original's cache before cloning; otherwise the empty cache in the clone would
    // prove nothing.
    box->GetActiveShader();
    box->SetShadowReceiving(false);
    KyPointer<KyNode> clone = static_cast<KyNode*>(root->Clone());
    auto* boxClone = static_cast<FVBox*>(clone->GetAt(0));
    // The boxes compare equal although the cached shader and the shadow setting differ, so neither
    // counts for equality.
    EXPECT_TRUE(box->IsEqual(boxClone));
    EXPECT_EQ(boxClone->GetActiveMaterialIndex(), 1);
    EXPECT_EQ(boxClone->GetActiveMaterialInstance()->GetCachedShader(), nullptr);
    EXPECT_EQ(boxClone->GetActiveMaterialInstance()->GetMaterialNeedsUpdate(), KyMaterialInstance::kReevaluate);
    // Shadow receiving was turned off on the original, but the clone has the default again.
    EXPECT_TRUE(boxClone->GetShadowReceiving());

    // Purging renderer data drops cached shaders and asks again next time.
    KyPointer<RecordingRenderer> renderer = new RecordingRenderer();
    // The call starts at the root and reaches the box as its child.
    root->ReleaseRendererData(*renderer);
    EXPECT_EQ(box->GetActiveMaterialInstance()->GetCachedShader(), nullptr);
    EXPECT_EQ(box->GetActiveShader(), shader.Get());
}

}  // namespace
}  // namespace kytest
