// Rendering properties: defaults, packed flags, older records, equality,
// cloning and the property state's slots.
#include <functional>
#include <string>

#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyPlainProperties.h"
#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/properties/KySwitchProperties.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace kytest {
namespace {

// Checks rendering properties through their public getters, debug listings and saved bytes. A
// record for an older file version is built by hand in LoadOne, loaded through the EngineTest
// helpers and cast to its property class. Objects that can be built in code are saved, reloaded or
// cloned and then compared with IsEqual. Many expected values differ from the constructor
// defaults, so that a field which was never read shows up as a failure.
class PropertyTest : public EngineTest {
protected:
    // Loads a file of one object of `className` whose record is the named
    // object's part (no name) followed by what `body` writes.
    KyObject* LoadOne(uint32_t version, const char* className, const std::function<void(kyf::FieldWriter&)>& body) {
        // Builds the smallest file that loads: one class name, one object that refers to it by
        // index 0, and that object as the only top object. `body` runs after the base part because
        // a derived record follows its base in the stream.
        kyf::FileBytes file;
        file.version = version;
        file.classes = {className};
        kyf::FieldWriter record = file.Writer();
        kyf::PutObjectNET(record, 0xFFFFFFFF, {}, 0xFFFFFFFF);
        body(record);
        file.objects = {{0, record.Get()}};
        file.topObjects = {0};
        // A failed load gives null, so callers check the cast result before they read from it.
        if (!LoadBytes(file.Build())) return nullptr;
        return Top(0);
    }
    // Joins the listing into one string for substring searches. The newline after each entry keeps
    // the end of one entry and the start of the next from forming a false match.
    static std::string Lines(const KyObject& object) {
        KyDebugStringArray strings;
        object.GetDebugStrings(strings);
        std::string text;
        for (uint32_t i = 0; i < strings.GetSize(); ++i) text += std::string(strings.GetAt(i)) + "\n";
        return text;
    }
};

// Most of these values are packed into flag words, so a wrong shift or mask in a getter or a
// default would show here without any file being involved.
TEST_F(PropertyTest, DefaultsReadBackAsDocumented) {
    KyAlphaProperty alpha;
    EXPECT_FALSE(alpha.GetAlphaBlending());
    EXPECT_FALSE(alpha.GetAlphaTesting());
    EXPECT_EQ(alpha.GetSrcBlendMode(), KyAlphaProperty::kAlphaSrcAlpha);
    EXPECT_EQ(alpha.GetDestBlendMode(), KyAlphaProperty::kAlphaInvSrcAlpha);
    EXPECT_EQ(alpha.GetTestMode(), KyAlphaProperty::kTestAlways);
    EXPECT_FALSE(alpha.GetNoSorter());

    KyStencilProperty stencil;
    EXPECT_FALSE(stencil.GetStencilOn());
    EXPECT_EQ(stencil.GetStencilFunction(), KyStencilProperty::kTestGreater);
    EXPECT_EQ(stencil.GetStencilFailAction(), KyStencilProperty::kActionKeep);
    EXPECT_EQ(stencil.GetStencilPassZFailAction(), KyStencilProperty::kActionKeep);
    EXPECT_EQ(stencil.GetStencilPassAction(), KyStencilProperty::kActionIncrement);
    EXPECT_EQ(stencil.GetDrawMode(), KyStencilProperty::kDrawCCWOrBoth);
    EXPECT_EQ(stencil.GetStencilMask(), 0xFFFFFFFFu);

    KyZBufferProperty depth;
    EXPECT_TRUE(depth.GetZBufferTest() && depth.GetZBufferWrite());
    // The depth test shares the comparison enumeration of KyAlphaProperty, so renumbering that
    // enumeration changes depth records too.
    EXPECT_EQ(depth.GetTestFunction(), KyAlphaProperty::kTestLessEqual);
    EXPECT_TRUE(KyShadeProperty().GetSmooth());
    EXPECT_FALSE(KySpecularProperty().GetSpecular());
    KyVertexColorProperty colors;
    EXPECT_EQ(colors.GetLightingMode(), KyVertexColorProperty::kLightingEAD);
    EXPECT_EQ(colors.GetSourceMode(), KyVertexColorProperty::kSourceIgnore);

    // Setting one group leaves its neighbours alone.
    alpha.SetDestBlendMode(KyAlphaProperty::kAlphaSrcAlphaSat);
    alpha.SetAlphaTesting(true);
    // The source blend and the test mode were not set, so they must keep their defaults. A setter
    // that wrote the whole word, or failed to mask its value, would disturb one of them.
    EXPECT_EQ(alpha.GetSrcBlendMode(), KyAlphaProperty::kAlphaSrcAlpha);
    EXPECT_EQ(alpha.GetDestBlendMode(), KyAlphaProperty::kAlphaSrcAlphaSat);
    EXPECT_EQ(alpha.GetTestMode(), KyAlphaProperty::kTestAlways);
}

// Slots from 0 up to and including kZBuffer hold the shared default objects, compared here by
// pointer and not by value. The custom slot is the exception: each newly built state has its own
// object there.
TEST_F(PropertyTest, ANewStateHoldsTheDefaultsAndItsOwnCustomProperty) {
    KyPointer<KyPropertyState> first = new KyPropertyState(), second = new KyPropertyState();
    for (int32_t type = 0; type <= KyProperty::kZBuffer; ++type) {
        SCOPED_TRACE(type);
        // Stops before the null slot is dereferenced two lines further down; the trace names the
        // type that failed.
        ASSERT_NE(first->GetAt(type), nullptr);
        EXPECT_EQ(first->GetAt(type), KyProperty::GetDefault(type));
        EXPECT_EQ(first->GetAt(type)->Type(), type);
    }
    EXPECT_EQ(first->GetAt(KyProperty::kAlphaSorting), nullptr);
    EXPECT_EQ(first->GetAt(KyProperty::kObjectEffect), nullptr);
    ASSERT_NE(first->GetAt(KyProperty::kCustom), nullptr);
    EXPECT_NE(first->GetAt(KyProperty::kCustom), second->GetAt(KyProperty::kCustom));
    // Copying a state shares the custom property instead of making another, unlike default
    // construction above.
    KyPointer<KyPropertyState> copy = new KyPropertyState(*first);
    EXPECT_EQ(copy->GetAt(KyProperty::kCustom), first->GetAt(KyProperty::kCustom));
}

// Each record is written by hand in the layout of its version, so the test does not depend on what
// the current writer produces.
TEST_F(PropertyTest, OlderRecordsSpreadTheirSeparateValuesIntoTheFlags) {
    // 20.1.0.1: the flags word, then the test function as a value of its own.
    auto* depth = KyDynamicCast<KyZBufferProperty>(
        LoadOne(KyMakeVersion(20, 1, 0, 1), "KyZBufferProperty", [](kyf::FieldWriter& out) { out.U16(0x0001).U32(4); }));
    ASSERT_NE(depth, nullptr);
    EXPECT_TRUE(depth->GetZBufferTest());
    // Bit 0 is the only one set, so testing is on and writing is off. Writing is on by default,
    // which shows that the flags word was really applied.
    EXPECT_FALSE(depth->GetZBufferWrite());
    EXPECT_EQ(depth->GetTestFunction(), KyAlphaProperty::kTestGreater);
    // 20.1.0.2: only the flags word; a further value would be left over.
    depth = KyDynamicCast<KyZBufferProperty>(
        LoadOne(KyMakeVersion(20, 1, 0, 2), "KyZBufferProperty", [](kyf::FieldWriter& out) { out.U16(0x0009); }));
    ASSERT_NE(depth, nullptr);
    // 0x0009 has bits 0 and 3 set. Bit 0 is the test switch again, and bit 3 lies in the bits that
    // hold the function, which read as kTestEqual.
    EXPECT_EQ(depth->GetTestFunction(), KyAlphaProperty::kTestEqual);

    auto* stencil = KyDynamicCast<KyStencilProperty>(
        LoadOne(KyMakeVersion(20, 1, 0, 1), "KyStencilProperty", [](kyf::FieldWriter& out) {
            // The order is the switch as a byte, then function, reference and mask. The reference
            // 7 and the mask 0xFF differ, so reading them the wrong way round would fail.
            out.U8(1).U32(KyStencilProperty::kTestEqual).U32(7).U32(0xFF);
            // The actions follow in the order fail, depth fail, pass, and then the draw mode. The
            // three actions are all different for the same reason.
            out.U32(KyStencilProperty::kActionZero).U32(KyStencilProperty::kActionReplace);
            out.U32(KyStencilProperty::kActionInvert).U32(KyStencilProperty::kDrawBoth);
        }));
    ASSERT_NE(stencil, nullptr);
    EXPECT_TRUE(stencil->GetStencilOn());
    EXPECT_EQ(stencil->GetStencilFunction(), KyStencilProperty::kTestEqual);
    EXPECT_EQ(stencil->GetStencilReference(), 7u);
    EXPECT_EQ(stencil->GetStencilMask(), 0xFFu);
    EXPECT_EQ(stencil->GetStencilFailAction(), KyStencilProperty::kActionZero);
    EXPECT_EQ(stencil->GetStencilPassZFailAction(), KyStencilProperty::kActionReplace);
    EXPECT_EQ(stencil->GetStencilPassAction(), KyStencilProperty::kActionInvert);
    EXPECT_EQ(stencil->GetDrawMode(), KyStencilProperty::kDrawBoth);

    auto* colors = KyDynamicCast<KyVertexColorProperty>(
        LoadOne(KyMakeVersion(20, 1, 0, 1), "KyVertexColorProperty",
                [](kyf::FieldWriter& out) { out.U16(0).U32(KyVertexColorProperty::kSourceAmbDiff).U32(1); }));
    ASSERT_NE(colors, nullptr);
    // A new property starts with kSourceIgnore, so this mode can only have come from the record.
    EXPECT_EQ(colors->GetSourceMode(), KyVertexColorProperty::kSourceAmbDiff);
    EXPECT_EQ(colors->GetLightingMode(), KyVertexColorProperty::kLightingEAD);
}

// Attaches eleven kinds of property to one node, some with changed values, and compares the whole
// node after a file round trip and after cloning.
TEST_F(PropertyTest, EveryPropertySurvivesSaveAndLoadAndCloning) {
    KyPointer<KyNode> node = new KyNode();
    auto* alpha = new KyAlphaProperty();
    alpha->SetAlphaBlending(true);
    alpha->SetTestRef(128);
    auto* fog = new KyFogProperty();
    fog->SetFogFunction(KyFogProperty::kFogRangeSquared);
    fog->SetFogColor({0.25f, 0.5f, 0.75f});
    auto* material = new KyMaterialProperty();
    material->SetEmittance({1, 0, 0});
    material->SetAlpha(0.5f);
    auto* stencil = new KyStencilProperty();
    stencil->SetStencilReference(3);
    auto* wire = new KyWireframeProperty();
    wire->SetWireframe(true);
    // The element type is spelled out because the pointers are of different classes and a bare
    // braced list could not deduce a common one. The node keeps the properties alive, so the raw
    // pointers stay usable below.
    for (KyProperty* property : std::initializer_list<KyProperty*>{
             alpha, new KyDitherProperty(), fog, material, new KyRendererSpecificProperty(), new KyShadeProperty(),
             new KySpecularProperty(), stencil, new KyVertexColorProperty(), wire, new KyZBufferProperty()})
        node->AttachProperty(property);
    ASSERT_TRUE(LoadBytes(SaveToBytes({node})));
    EXPECT_TRUE(node->IsEqual(Top(0)));

    KyPointer<KyNode> clone = static_cast<KyNode*>(node->Clone());
    EXPECT_TRUE(node->IsEqual(clone));
    // A clone of a material property is equal but has a new index.
    auto* cloned = static_cast<KyMaterialProperty*>(clone->GetProperty(KyProperty::kMaterial));
    EXPECT_NE(cloned->GetIndex(), material->GetIndex());
    // The clone counts its own revisions from 1, although its source went through two setters.
    // Equality held above with different indices, so the index takes no part in IsEqual.
    EXPECT_EQ(cloned->GetRevisionID(), 1u);
    // Changing the original must not reach the clone; if the two nodes shared the material, they
    // would still compare equal.
    material->SetAlpha(0.25f);
    EXPECT_FALSE(node->IsEqual(clone));
}

// Declarators are initialised from left to right, so `first` takes its index before `second`, and
// no other material is made between them.
TEST_F(PropertyTest, MaterialIndicesAreConsecutiveAndChangesRaiseTheRevision) {
    KyPointer<KyMaterialProperty> first = new KyMaterialProperty(), second = new KyMaterialProperty();
    EXPECT_EQ(second->GetIndex(), first->GetIndex() + 1);
    // The starting revision is read and not assumed; only the growth of one for each setter is
    // checked.
    const uint32_t revision = first->GetRevisionID();
    first->SetShineness(10.0f);
    first->SetDiffuseColor({1, 1, 1});
    EXPECT_EQ(first->GetRevisionID(), revision + 2);
}

TEST_F(PropertyTest, DebugListingsNameEnumerationsAndMarkUnknownValues) {
    KyFogProperty fog;
    // 7 is binary 111: the lowest bit turns fog on and the two above it hold 7 >> 1 = 3, a
    // function without a name.
    fog.SetFlags(0x0007);  // on, function 3
    const std::string fogLines = Lines(fog);
    EXPECT_NE(fogLines.find("Enable = true"), std::string::npos);
    EXPECT_NE(fogLines.find("Function = UNKNOWN!!!"), std::string::npos);
    EXPECT_NE(fogLines.find("Color = (0.000,0.000,0.000)"), std::string::npos);
    const std::string stencilLines = Lines(KyStencilProperty());
    // The labels are matched exactly as the listing spells them, so changing a label's text means
    // changing it here as well.
    EXPECT_NE(stencilLines.find("Test Funtion = TEST_GREATER"), std::string::npos);
    EXPECT_NE(stencilLines.find("Test Pass Action = ACTION_INCREMENT"), std::string::npos);
    EXPECT_NE(Lines(KyAlphaProperty()).find("m_eDestBlend = ALPHA_INVSRCALPHA"), std::string::npos);
}

}  // namespace
}  // namespace kytest
