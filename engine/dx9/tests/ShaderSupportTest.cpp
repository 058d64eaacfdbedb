// The pieces both shader libraries share: the adapter-table text, the
// time-sync controller, the library base's description and the process-wide
// shader string.
#include <string>

#include "engine/dx9/shaders/KyShaderLibrary.h"
#include "engine/dx9/shaders/KyShaderSupport.h"
#include "engine/dx9/shaders/KyTimeSyncController.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/scene/KyNode.h"

namespace {

using dx9test::ShaderTest;

class ShaderSupportTest : public ShaderTest {};

// One expected table entry. "4 Color:1 Diffuse:0 @2;" reads as four components, stream semantic
// Color with index 1, shader semantic Diffuse with index 0, and shared position 2. Without an "@"
// part the shared position is 0.
struct EntryText {
    const char* generic;
    uint8_t genericIndex;
    const char* renderer;
    uint8_t rendererIndex;
    uint8_t components;
    uint8_t shared;
};

// The rows pin down the limits: 1 to 4 components, a semantic index up to 255, a shared position
// below 4, and a closing semicolon on each entry. The renderer semantic may be left out. It then
// takes both name and index from the generic one, whereas a renderer semantic written without an
// index gets 0, as UV does after TexCoord:1.
TEST_F(ShaderSupportTest, AdapterTableTextFollowsItsGrammar) {
    const struct Row {
        const char* name;
        const char* text;
        // Refusal does not mean an empty table: entries completed before the error stay, so
        // entries is checked for refused rows too.
        bool accepted;
        std::vector<EntryText> entries;  // what the table holds afterwards
    } rows[] = {
        {"shared register", "4 Color:1 Diffuse:0 @2;", true, {{"Color", 1, "Diffuse", 0, 4, 2}}},
        {"renderer semantic defaults to the generic one", "3 Position;", true, {{"Position", 0, "Position", 0, 3, 0}}},
        {"generic index carries over", "2 TexCoord:3;", true, {{"TexCoord", 3, "TexCoord", 3, 2, 0}}},
        {"two entries", " 3 Position Position;\n2 TexCoord:1 UV ; ", true,
         {{"Position", 0, "Position", 0, 3, 0}, {"TexCoord", 1, "UV", 0, 2, 0}}},
        {"empty", "", true, {}},
        {"blank", " \t\n", true, {}},
        {"index 255", "1 Weight:255;", true, {{"Weight", 255, "Weight", 255, 1, 0}}},
        {"index 256", "1 Weight:256;", false, {}},
        {"five components", "5 Position;", false, {}},
        {"no components", "0 Position;", false, {}},
        {"register 4", "4 Color Diffuse @4;", false, {}},
        {"@ without a number", "4 Color Diffuse @;", false, {}},
        {"no final semicolon", "3 Position Position", false, {}},
        {"second entry unfinished keeps the first", "3 Position; 2 TexCoord", false,
         {{"Position", 0, "Position", 0, 3, 0}}},
        {"stray character", "3 Position#;", false, {}},
        {"missing semantic", "3 ;", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new table for each row, so that entries left by one text cannot be counted for the
        // next.
        KySemanticAdapterTable table;
        EXPECT_EQ(ParseSemanticAdapterTable(row.text, table), row.accepted);
        // Has to stop the test on a mismatch, because the loop below indexes the table by the
        // expected count.
        ASSERT_EQ(table.GetNumFilledTableEntries(), row.entries.size());
        for (uint32_t i = 0; i < row.entries.size(); ++i) {
            const KySemanticAdapterTable::Entry& entry = table.GetEntry(i);
            const EntryText& want = row.entries[i];
            EXPECT_STREQ(entry.m_kStreamSemantic.GetText(), want.generic);
            EXPECT_EQ(entry.m_uiStreamSemanticIndex, want.genericIndex);
            EXPECT_STREQ(entry.m_kShaderSemantic.GetText(), want.renderer);
            EXPECT_EQ(entry.m_uiShaderSemanticIndex, want.rendererIndex);
            EXPECT_EQ(entry.m_uiComponentCount, want.components);
            EXPECT_EQ(entry.m_uiSharedPosition, want.shared);
        }
    }
    // A null text is refused instead of being read as a text without entries.
    KySemanticAdapterTable table;
    EXPECT_FALSE(ParseSemanticAdapterTable(nullptr, table));
}

TEST_F(ShaderSupportTest, TimeSyncWritesEachNewTimeOnceIntoTheObjectsTime) {
    KyPointer<KyMesh> mesh = TriangleMesh(3, 0);
    KyPointer<KyTimeSyncController> controller = new KyTimeSyncController();
    EXPECT_EQ(controller->GetBeginKeyTime(), 0.0f);
    EXPECT_EQ(controller->GetEndKeyTime(), 0.0f);
    EXPECT_FALSE(controller->IsStreamable());
    controller->Update(1.0f);  // no target yet: nothing to write into
    controller->SetTarget(mesh);
    EXPECT_TRUE(controller->CheckTargetType(mesh));
    // Setting the target is what put this extra data on the mesh. The cast relies on the
    // controller having stored a float under that name, and the identity check below confirms that
    // it is the controller's own object.
    auto* time = static_cast<KyFloatExtraData*>(mesh->GetExtraData(KyFixedString("ZQL_UpdateTime")));
    ASSERT_NE(time, nullptr);
    ASSERT_EQ(controller->GetTimeData(), time);
    // Still 0 although Update(1.0f) already ran: a time that arrives before there is a target is
    // not written later.
    EXPECT_EQ(time->GetValue(), 0.0f);

    controller->Update(2.5f);
    EXPECT_EQ(time->GetValue(), 2.5f) << "unscaled, although the key range is 0 to 0";
    // A marker that no update passes in. If it survives the next call, nothing was written; if it
    // is replaced, the controller wrote.
    time->SetValue(-1.0f);
    controller->Update(2.5f);
    EXPECT_EQ(time->GetValue(), -1.0f) << "the same time again is filtered";
    controller->ForceNextUpdate();
    controller->Update(2.5f);
    EXPECT_EQ(time->GetValue(), 2.5f) << "unless forced";
    controller->Update(3.0f);
    EXPECT_EQ(time->GetValue(), 3.0f);

    // A second controller on the same object shares the time.
    KyPointer<KyTimeSyncController> second = new KyTimeSyncController();
    // The name is already taken by float data from the first controller, so the second one adopts
    // that object instead of adding another.
    second->SetTarget(mesh);
    EXPECT_EQ(second->GetTimeData(), time);
    KyPointer<KyNode> node = new KyNode();
    EXPECT_FALSE(second->CheckTargetType(node)) << "only render objects";

    // Clones copy the base but not the time data.
    KyCloneContext context;
    KyPointer<KyObject> clone = controller->CreateClone(context);
    ASSERT_TRUE(clone);
    EXPECT_EQ(static_cast<KyTimeSyncController*>(clone.Get())->GetTimeData(), nullptr);
}

TEST_F(ShaderSupportTest, TimeSyncDoesNotShareANameHeldByAnotherClass) {
    KyPointer<KyMesh> mesh = TriangleMesh(3, 0);
    // Takes the name before the controller arrives, with data of a different class.
    KyPointer<KyStringExtraData> text = new KyStringExtraData();
    text->SetName(KyFixedString("ZQL_UpdateTime"));
    ASSERT_TRUE(mesh->AddExtraData(text));
    KyPointer<KyTimeSyncController> controller = new KyTimeSyncController();
    controller->SetTarget(mesh);
    // The controller checks the class of what it finds and goes without time data, so a string
    // object is never treated as a float.
    EXPECT_EQ(controller->GetTimeData(), nullptr);
    controller->Update(4.0f);  // nothing to write, nothing breaks
    EXPECT_EQ(mesh->GetExtraData(KyFixedString("ZQL_UpdateTime")), text.Get());
}

// Implements only GetShader, so the other calls in the test below reach the base class's own
// answers.
class BaseOnlyLibrary : public KyShaderLibrary {
public:
    BaseOnlyLibrary() : KyShaderLibrary("Described") {}
    KyShader* GetShader(KyRenderer*, const char*, uint32_t) override { return nullptr; }
};

TEST_F(ShaderSupportTest, TheLibraryBaseHoldsItsDescriptionCounted) {
    KyPointer<BaseOnlyLibrary> library = new BaseOnlyLibrary();
    EXPECT_EQ(library->GetShaderLibraryDesc(), nullptr);
    EXPECT_STREQ(library->GetName(), "Described");
    KyPointer<KyShaderLibraryDesc> desc = new KyShaderLibraryDesc();
    // The baseline includes the reference held by desc, so the checks below measure only what the
    // library adds and gives back.
    const uint32_t before = desc->GetRefCount();
    library->SetShaderLibraryDesc(desc);
    // Setting the same description again must not change the count: it stays at the baseline plus
    // one, not plus two.
    library->SetShaderLibraryDesc(desc);
    EXPECT_EQ(library->GetShaderLibraryDesc(), desc.Get());
    EXPECT_EQ(desc->GetRefCount(), before + 1);
    library->SetShaderLibraryDesc(nullptr);
    EXPECT_EQ(desc->GetRefCount(), before);
    EXPECT_FALSE(library->ReleaseShader("Any", 0));
    EXPECT_EQ(library->GetAssetTagCount(), 0u);
}

TEST_F(ShaderSupportTest, TheGlobalStringIsACopyAndNullClearsIt) {
    std::string text = "fallbacks";
    KyShaderSetGlobalString(text.c_str());
    // Altering the caller's buffer after the call shows whether the library kept a copy or only
    // the pointer.
    text[0] = 'X';
    EXPECT_STREQ(KyShaderGetGlobalString(), "fallbacks");
    KyShaderSetGlobalString("");
    EXPECT_EQ(KyShaderGetGlobalString(), nullptr);
    // Sets a text again first, so that the null read below comes from the null call and not from
    // the earlier clearing.
    KyShaderSetGlobalString("again");
    KyShaderSetGlobalString(nullptr);
    EXPECT_EQ(KyShaderGetGlobalString(), nullptr);
    EXPECT_FALSE(KyShaderGetGlobalSwitch());
}

}  // namespace
