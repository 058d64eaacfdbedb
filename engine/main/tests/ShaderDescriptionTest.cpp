// The renderer-independent shader descriptions: constant-mapping names and
// types, bit-field descriptors, declarations, attributes and summaries.
#include <cstring>
#include <string>

#include "engine/main/materials/KyStandardProgramDescriptor.h"
#include "engine/main/shaders/KyBitfieldDescriptor.h"
#include "engine/main/shaders/KyShaderAttributeDesc.h"
#include "engine/main/shaders/KyShaderConstantMap.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/main/tests/KyTestSupport.h"

namespace {

// Exercises the shader description types directly, feeding literal inputs and comparing what comes
// back with literal expectations, without creating a renderer. Constant names are resolved through
// static functions, while descriptors, declarations, attributes and summaries are built, changed
// and read back as objects. Several tests carry one object through successive steps, so a later
// check often depends on the state an earlier statement left behind. The last test also follows
// reference counts, which makes the lifetime of its inner block part of what it checks.
class ShaderDescriptionTest : public kytest::EngineTest {};

TEST_F(ShaderDescriptionTest, PredefinedNamesSplitTheirIndexAndGiveTheirTypes) {
    struct Row {
        const char* name;
        bool found;
        uint32_t code, index, type;
    };
    // A numeric suffix becomes the index and can change the type: "World_3" gives code 5, index 3,
    // type 8, while plain "World" gives index 0, type 9. "World_12" is refused. "Invalid" is found
    // with code 0, so a zero code does not mean failure; the returned bool decides.
    const Row rows[] = {
        {"Proj", true, 1, 0, 9},          {"Projection", true, 1, 0, 9}, {"World_3", true, 5, 3, 8},
        {"World", true, 5, 0, 9},         {"sin_time", true, 83, 0, 7},  {"World_12", false, 0, 0, 0},
        {"worldviewproj", true, 11, 0, 9}, {"Invalid", true, 0, 0, 0},   {"AlphaTestFunction", true, 116, 0, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh for each row, so a result left from the previous name cannot satisfy a check.
        uint32_t code = 0, index = 0;
        EXPECT_EQ(KyShaderConstantMap::LookUpPredefinedMapping(row.name, code, index), row.found);
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(index, row.index);
        EXPECT_EQ(KyShaderConstantMap::GetPredefinedMappingTypeFromName(row.name), row.type);
    }
    KyFixedString name;
    ASSERT_TRUE(KyShaderConstantMap::GetPredefinedMappingName(1, name));
    EXPECT_STREQ(name.GetText(), "Proj");
    EXPECT_FALSE(KyShaderConstantMap::GetPredefinedMappingName(121, name));

    uint32_t code = 0;
    // The lookup accepts a name that the reverse call does not return: "Position" gives 8, and 8
    // gives "WorldPosition". Names therefore need not survive a round trip.
    ASSERT_TRUE(KyShaderConstantMap::LookUpObjectMapping("Position", code));
    EXPECT_EQ(code, 8u);
    ASSERT_TRUE(KyShaderConstantMap::GetObjectMappingName(8, name));
    EXPECT_STREQ(name.GetText(), "WorldPosition");
    // Validity belongs to the pair, not to the mapping alone: 16 is accepted for a projected light
    // map and refused for a point light.
    EXPECT_TRUE(KyShaderConstantMap::IsObjectMappingValid(16, KyShaderConstantMap::kProjectedLightMap));
    EXPECT_FALSE(KyShaderConstantMap::IsObjectMappingValid(16, KyShaderConstantMap::kPointLight));
    EXPECT_FALSE(KyShaderConstantMap::IsObjectMappingValid(26, KyShaderConstantMap::kGeneralLight));
    EXPECT_EQ(KyShaderConstantMap::GetEntryUpdateGroup(0x20000000, 78), KyShaderConstantMap::kUpdateCamera);
    EXPECT_EQ(KyShaderConstantMap::GetEntryUpdateGroup(0x60000000, 0x10006), KyShaderConstantMap::kUpdateLights);
    EXPECT_EQ(KyShaderConstantMap::GetObjectMappingLayout(16).attributeType, 13u);

    KyShaderConstantMap map(7);
    EXPECT_EQ(map.AddPredefinedEntry("World", 0, "g_World"), KyShaderConstantMap::kErrorNotSupported);
}

TEST_F(ShaderDescriptionTest, TextureCoordinateFieldsLandInTheirBits) {
    KyPointer<KyMaterialDescriptor> material = new KyMaterialDescriptor(5);
    // The ones above the low byte would show a write that clears bits outside its field. Set 5
    // with flag 1 packs as 5 | (1 << 3) = 0xD in the lowest four bits.
    material->GetWords()[3] = 0xFFFFFF00;
    material->SetTexCoordEntry(6, 5, 1);
    EXPECT_EQ(material->GetWords()[3], 0xFFFFFF0Du);
    // Entry 12 is out of range and must alter neither word checked below. Entry 2 with set 3 and
    // flag 0 then accounts for the whole of word 2, 3 << 16.
    material->SetTexCoordEntry(12, 7, 1);
    material->SetTexCoordEntry(2, 3, 0);
    EXPECT_EQ(material->GetWords()[2], 3u << 16);
    EXPECT_EQ(material->GetWords()[3], 0xFFFFFF0Du);

    // Both descriptors work on this array rather than on a copy: the pixel setter's result is read
    // from words, and the vertex descriptor sees a word assigned after its construction. The array
    // must outlive them.
    uint32_t words[3] = {};
    KyStandardPixelProgramDescriptor pixel(words, 3);
    pixel.SetMapTexCoordSet(5, 3);
    EXPECT_EQ(words[2], 3u);
    EXPECT_EQ(pixel.GetMapTexCoordSet(5), 3u);
    KyStandardVertexProgramDescriptor vertex(words, 3);
    words[0] = 0xD0000000;  // entry 0: set 5, output flag on
    // 9 fits neither the three-bit set nor the one-bit flag, so the expected values prove that
    // both outputs were written.
    uint32_t set = 9, flag = 9;
    vertex.GetTexCoordEntry(0, set, flag);
    EXPECT_EQ(set, 5u);
    EXPECT_EQ(flag, 1u);
    // An entry out of range leaves the output alone, so set still holds the 5 read for entry 0.
    vertex.GetTexCoordEntry(12, set, flag);
    EXPECT_EQ(set, 5u);

    // Three words of eight hex digits and two dashes make 26 characters, 27 with the terminator.
    // That fits here but not in the 8 bytes of tiny, where the call has to report failure.
    char key[64] = "";
    KyMaterialDescriptor other(3);
    other.GetWords()[0] = 0xAB;
    ASSERT_TRUE(other.AppendKeyText(key, sizeof(key)));
    EXPECT_STREQ(key, "000000AB-00000000-00000000");
    char tiny[8] = "";
    EXPECT_FALSE(other.AppendKeyText(tiny, sizeof(tiny)));
    // Equal over the shorter count.
    KyMaterialDescriptor longer(5);
    longer.GetWords()[0] = 0xAB;
    longer.GetWords()[4] = 1;
    EXPECT_TRUE(other.IsEqual(longer));
}

TEST_F(ShaderDescriptionTest, DeclarationsMarkOnlyRealChanges) {
    KyPointer<KyShaderDeclaration> declaration = KyShaderDeclaration::Create(2, 1);
    ASSERT_TRUE(declaration->SetEntry(0, 0, 8, 1, "BLENDWEIGHT", 0, 0));
    // None of the numbers passed above is 2, so the stored data type is worked out by the
    // declaration, not taken over from the call.
    EXPECT_EQ(declaration->GetEntry(0, 0)->m_uiDataType, 2u);
    EXPECT_TRUE(declaration->IsModified());
    // Lowered before the same call is repeated. The repeat still returns true but leaves the flag
    // down: success and change are separate answers.
    declaration->ClearModified();
    ASSERT_TRUE(declaration->SetEntry(0, 0, 8, 1, "BLENDWEIGHT", 0, 0));
    EXPECT_FALSE(declaration->IsModified());
    EXPECT_FALSE(declaration->SetEntry(0, 2, 0, 2, "POSITION", 0, 0));
    EXPECT_FALSE(declaration->SetEntryByKind(0, 22, 2, 0));
    ASSERT_TRUE(declaration->RemoveEntry(0, 0));
    // Removal keeps the slot readable and marks it by its kind; GetEntry still returns a pointer
    // to it.
    EXPECT_EQ(declaration->GetEntry(0, 0)->m_iKind, KyShaderDeclaration::kUnusedKind);

    KyFixedString name;
    uint32_t index = 0;
    // With the top bit set, the name becomes DATASTREAM and the remaining bits supply the index:
    // 0x80000005 gives 5.
    KyShaderDeclaration::GetSemantic(static_cast<int32_t>(0x80000005), false, name, index);
    EXPECT_STREQ(name.GetText(), "DATASTREAM");
    EXPECT_EQ(index, 5u);
    KyShaderDeclaration::GetSemantic(21, true, name, index);
    EXPECT_STREQ(name.GetText(), "BINORMAL_BP");
    // The name still holds "BINORMAL_BP" here, so finding it empty afterwards shows that a kind
    // without a semantic clears it.
    KyShaderDeclaration::GetSemantic(23, false, name, index);
    EXPECT_FALSE(name.Exists());
}

TEST_F(ShaderDescriptionTest, AttributesKeepOneTypedValue) {
    KyPointer<KyShaderAttributeDesc> attribute = new KyShaderAttributeDesc();
    attribute->SetName("Bump Scale");
    EXPECT_STREQ(attribute->GetName(), "Bump_Scale");
    attribute->SetValueFloat(0.5f);
    // A getter of the wrong type must fail without touching its output, which the sevens would
    // reveal.
    KyPoint3 point{7, 7, 7};
    EXPECT_FALSE(attribute->GetValuePoint3(point));
    EXPECT_EQ(point, (KyPoint3{7, 7, 7}));
    const float low = 0.0f, high = 2.0f;
    ASSERT_TRUE(attribute->SetRange(&low, &high));
    // Set with three components and read back with four: the missing alpha is expected to come out
    // as 1.
    attribute->SetValueColor(KyColor{1, 0, 0});
    KyColorA color;
    ASSERT_TRUE(attribute->GetValueColor(color));
    EXPECT_EQ(color.a, 1.0f);
    attribute->SetValueString("diffuse");
    attribute->SetValueString("map");
    const char* text = nullptr;
    ASSERT_TRUE(attribute->GetValueString(text));
    EXPECT_STREQ(text, "map");
    KyMatrix3 rotation;
    rotation.MakeZRotation(0.5f);
    attribute->SetValueMatrix3(rotation);

    KyPointer<KyShaderAttributeDesc> copy = new KyShaderAttributeDesc();
    *copy = *attribute;
    KyMatrix3 copied;
    ASSERT_TRUE(copy->GetValueMatrix3(copied));
    EXPECT_TRUE(copied == rotation);
    EXPECT_STREQ(copy->GetName(), "Bump_Scale");
    const float values[3] = {1, 2, 3};
    copy->SetValueArray(values, 4, 4, 3, values, values);
    const void* data = nullptr;
    uint32_t elementType = 0, elementSize = 0, count = 0;
    ASSERT_TRUE(copy->GetValueArray(data, elementType, elementSize, count));
    EXPECT_EQ(count, 3u);
    // Compares 3 elements of 4 bytes, 12 in all, by content. The check holds whether the attribute
    // copied the array or only points to it.
    EXPECT_EQ(std::memcmp(data, values, sizeof(values)), 0);
}

TEST_F(ShaderDescriptionTest, ASummaryListsAndWidensOverItsShaders) {
    KyPointer<KyShaderDesc> first = new KyShaderDesc();
    KyPointer<KyShaderDesc> second = new KyShaderDesc();
    first->AddRequirement(0, 0x200);
    second->AddRequirement(0, 0x300);
    second->SetFlags(KyShaderRequirementDesc::kFlagBit3, true);
    {
        // The summary lives only in this block, because its end must give back the reference it
        // holds on each description, taking the counts from 2 to 1.
        KyPointer<KyShaderLibraryDesc> summary = new KyShaderLibraryDesc();
        EXPECT_FALSE(summary->AddDescription(nullptr));
        EXPECT_EQ(summary->GetDescriptionCount(), 0u);
        // Raw pointers keep the loop from adding references that would disturb the count checked
        // below. AddDescription lists the shader; Absorb then widens the range from 0x200 to
        // 0x200..0x300 and takes over the flag only the second one sets.
        for (KyShaderDesc* description : {first.Get(), second.Get()}) {
            ASSERT_TRUE(summary->AddDescription(description));
            summary->Absorb(*description);
        }
        EXPECT_EQ(summary->GetDescriptionCount(), 2u);
        EXPECT_EQ(summary->GetRequirement(0).minimum, 0x200u);
        EXPECT_EQ(summary->GetRequirement(0).maximum, 0x300u);
        EXPECT_TRUE(summary->GetFlag(KyShaderRequirementDesc::kFlagBit3));
        EXPECT_EQ(first->GetRefCount(), 2u);
    }
    EXPECT_EQ(first->GetRefCount(), 1u);
    EXPECT_EQ(second->GetRefCount(), 1u);
}

}  // namespace
