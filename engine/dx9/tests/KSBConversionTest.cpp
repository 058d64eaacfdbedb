// Binary shaders' states and packing definitions in the renderer's terms:
// blend values shifted where Direct3D counts from 1 (but not for the
// separate-alpha states), entries named by a map skipped, colour arguments
// with their modifier bits, coordinate indexes with their generation bits,
// sampler values left to the texture map, states past the table skipped;
// packing entries counted per stream, unused types, stream numbers made
// dense, streams past 63 refused, blend indices read as a colour.
#include <gtest/gtest.h>

#include "engine/dx9/binary/KyBinaryShaderConversion.h"
#include "engine/dx9/shaders/KyD3DRenderStateGroup.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/main/shaders/KySemanticAdapterTable.h"

namespace {

// The library's start-up makes the pools and the usage names.
class KSBStateConversion : public dx9test::ShaderTest {};
class KSBPackingConversion : public dx9test::ShaderTest {};

// An entry is written as flags, state number, value and map name, all in the binary shader's own
// numbering. The same helper serves render, texture stage and sampler states; the conversion
// called decides which table the numbers are looked up in.
KSBStateGroup StatesOf(std::initializer_list<KSBStateEntry> entries) {
    KSBStateGroup group;
    group.m_kEntries.assign(entries.begin(), entries.end());
    return group;
}

TEST_F(KSBStateConversion, RenderStatesFollowTheDirect3DOrderAndValueTables) {
    struct Case {
        uint32_t engineState, engineValue;
        bool converts;
        uint32_t state, value;
    };
    // A row reads engine state and value, then what Direct3D should get. State 6 becomes
    // D3DRS_SRCBLEND (19) and its value 4 becomes 5, while state 100 becomes D3DRS_SRCBLENDALPHA
    // (207) and keeps 4. Values may also go through a table, as 4 to 255 for D3DRS_VERTEXBLEND
    // (151), and a value outside a state's range, such as 3 for D3DRS_ZENABLE, is refused.
    const Case cases[] = {
        {6, 4, true, 19, 5},      // SRCBLEND counts from 1
        {100, 4, true, 207, 4},   // SRCBLENDALPHA passes the value
        {0, 2, true, 7, 2},       {0, 3, false, 0, 0},   {3, 1, true, 14, 1},
        {8, 2, true, 22, 3},      {9, 8, false, 0, 0},   {30, 0x80FF00FF, true, 60, 0x80FF00FF},
        {31, 3, true, 128, 4},    {98, 4, true, 205, 3}, {50, 4, true, 151, 255},
        {50, 6, false, 0, 0},     {67, 4, true, 171, 5}, {68, 4, false, 0, 0},
        {69, 5, true, 173, 5},    {102, 3, true, 209, 3}, {103, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.engineState << " " << c.engineValue);
        uint32_t state = 0, value = 0;
        ASSERT_EQ(ConvertRenderState(c.engineState, c.engineValue, state, value), c.converts);
        // A refused pair has no converted state or value, so the zeros in those rows are fillers
        // and are not compared.
        if (!c.converts) continue;
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(KSBStateConversion, AGroupSkipsEntriesNamedByAMapAndEntriesWithoutConversion) {
    KyD3DRenderStateGroup target;
    // Two of the five entries get through: state 6 becomes 19 with value 5 and is saved, and state
    // 13 becomes 27 and is not. The second is named by a map, the third has no conversion for its
    // value, and the fourth gives ZENABLE a value it does not have.
    const KSBStateGroup group = StatesOf({{KSBStateEntry::kSave, 6, 4, ""},
                                       {KSBStateEntry::kNamedByMap, 7, 1, "blend"},
                                       {0, 103, 0, ""},
                                       {0, 0, 9, ""},
                                       {0, 13, 1, ""}});
    // Dropped entries are no failure: the group as a whole still converts.
    EXPECT_TRUE(ConvertRenderStates(group, target));
    uint32_t value = 0;
    bool saved = false;
    ASSERT_TRUE(target.GetRenderState(19, value, saved));
    EXPECT_EQ(value, 5u);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(target.GetRenderState(20, value, saved));  // named by a map
    EXPECT_FALSE(target.GetRenderState(7, value, saved));   // ZENABLE 9 has no value
    ASSERT_TRUE(target.GetRenderState(27, value, saved));
    EXPECT_FALSE(saved);
    // The total shows that none of the three dropped entries was stored under some other state.
    EXPECT_EQ(target.GetSavedCount() + target.GetUnsavedCount(), 2u);
    // A group with no entries gives false, so the caller can tell it from one whose entries were
    // dropped.
    EXPECT_FALSE(ConvertRenderStates(KSBStateGroup(), target));
}

TEST_F(KSBStateConversion, TextureStageArgumentsAndIndexesKeepTheirModifierBits) {
    struct Case {
        uint32_t engineState, engineValue;
        bool converts;
        uint32_t state, value;
    };
    // Arguments are converted in two parts: 5 becomes D3DTA_TEXTURE (2) and the bit 0x40000000
    // becomes D3DTA_ALPHAREPLICATE (0x20), together 0x22. In the same way 0 with 0x80000000 gives
    // 1 and D3DTA_COMPLEMENT (0x10), so 0x11. Coordinate indexes keep the low number and move the
    // generation bits: 0x20000001 gives 0x20001, while 0x50000002 names no known generation and
    // leaves plain 2.
    const Case cases[] = {
        {0, 3, true, 1, 4},                 {4, 26, false, 0, 0},
        {2, 5 | 0x40000000u, true, 2, 0x22}, {3, 0 | 0x80000000u, true, 3, 0x11},
        {1, 2, true, 26, 0x0F},             {6, 7, false, 0, 0},
        {8, 0x7FFFFFFF, false, 0, 0},       {15, 0x20000001, true, 11, 0x20001},
        {15, 0x50000002, true, 11, 2},      {16, 0x103, true, 24, 0x103},
        {16, 5, false, 0, 0},               {13, 0x3F000000, true, 22, 0x3F000000},
        {17, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.engineState << " " << std::hex << c.engineValue);
        uint32_t state = 0, value = 0;
        ASSERT_EQ(ConvertTextureStageState(c.engineState, c.engineValue, state, value), c.converts);
        if (!c.converts) continue;
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(value, c.value);
    }
    KyD3DStageStateGroup target;
    // Flag 1 saves the entry and flag 2 marks it as named by a map. The second entry would convert
    // on its own, 0 and 3 to 1 and 4 as in the table above, so its absence below is due to the
    // flag.
    EXPECT_TRUE(ConvertTextureStageStates(StatesOf({{1, 15, 0x20000001, ""}, {2, 0, 3, ""}}), target));
    uint32_t value = 0;
    bool saved = false;
    ASSERT_TRUE(target.GetStageState(11, value, saved));
    EXPECT_EQ(value, 0x20001u);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(target.GetStageState(1, value, saved));
}

TEST_F(KSBStateConversion, SamplerValuesFromTheTextureMapAreMarkedAndOthersConverted) {
    KyD3DStageStateGroup target;
    // State 5 takes its value from the texture map, so the 1 given here is not used. States 0 and
    // 4 are converted through their tables, 3 to 4 and 5 to 7. State 6 has no value 6 and state 13
    // is past the table. The last entry is past it as well, and the texture map flag must not let
    // it through.
    const KSBStateGroup group = StatesOf({{KSBStateEntry::kFromTextureMap | KSBStateEntry::kSave, 5, 1, ""},
                                       {0, 0, 3, ""},
                                       {0, 4, 5, ""},
                                       {0, 6, 6, ""},
                                       {0, 13, 0, ""},
                                       {KSBStateEntry::kFromTextureMap, 0x7FFFFFFF, 0, ""}});
    EXPECT_TRUE(ConvertSamplerStates(group, target));
    uint32_t value = 0;
    bool saved = false;
    ASSERT_TRUE(target.GetSamplerState(5, value, saved));
    // The stored number is a placeholder and must not reach the device: whoever applies the group
    // has to ask UsesMapValue first and take the value from the texture map.
    EXPECT_EQ(value, 0x7FFFFFFFu);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(target.UsesMapValue(5));
    // One, not two: the out-of-range entry with the texture map flag was not counted.
    EXPECT_EQ(target.GetUseMapValueCount(), 1u);
    ASSERT_TRUE(target.GetSamplerState(0, value, saved));
    EXPECT_EQ(value, 4u);
    EXPECT_FALSE(target.UsesMapValue(0));
    ASSERT_TRUE(target.GetSamplerState(4, value, saved));
    EXPECT_EQ(value, 7u);
    EXPECT_FALSE(target.GetSamplerState(6, value, saved));
    EXPECT_FALSE(target.GetSamplerState(13, value, saved));
}

// An entry's first number is its stream, the third its kind, the fourth its packing type, the
// sixth its usage and the last its usage index. Usages follow Direct3D's numbering: 0 is POSITION,
// 5 TEXCOORD and 10 COLOR.
KSBPackingDef PackingOf(std::initializer_list<KSBPackingEntry> entries) {
    KSBPackingDef definition;
    definition.m_kName = "Pack";
    definition.m_kEntries.assign(entries.begin(), entries.end());
    return definition;
}

TEST_F(KSBPackingConversion, EachStreamNumbersItsOwnEntries) {
    // Streams 0, 0, 1, 0: the last entry is stream 0's third.
    const KSBPackingDef definition = PackingOf({{0, 0, 0, 2, 0, 0, 0},
                                              {0, 0, 10, 2, 0, 3, 0},
                                              {1, 0, 12, 1, 0, 5, 0},
                                              {0, 0, 11, 4, 0, 10, 1}});
    KyPointer<KyShaderDeclaration> declaration = ConvertPackingDefinition(definition);
    ASSERT_TRUE(declaration);
    ASSERT_EQ(declaration->GetStreamCount(), 2u);
    EXPECT_EQ(declaration->GetEntryCount(0), 3u);
    EXPECT_EQ(declaration->GetEntryCount(1), 1u);
    const KyShaderDeclaration::Entry* first = declaration->GetEntry(0, 0);
    // The entry is fourth in the list but has index 2 in stream 0, because the entry of stream 1
    // before it does not count there.
    const KyShaderDeclaration::Entry* third = declaration->GetEntry(0, 2);
    ASSERT_TRUE(first != nullptr && third != nullptr);
    EXPECT_STREQ(first->m_kUsage.GetText(), "POSITION");
    EXPECT_EQ(third->m_iKind, 11);
    EXPECT_STREQ(third->m_kUsage.GetText(), "COLOR");
    EXPECT_EQ(third->m_uiUsageIndex, 1u);
    EXPECT_STREQ(declaration->GetEntry(1, 0)->m_kUsage.GetText(), "TEXCOORD");
}

TEST_F(KSBPackingConversion, TypesWithoutADeclarationTypeGiveNone) {
    // Each row holds a packing type and the Direct3D declaration type it becomes; 0xFFFFFFFF means
    // there is none. The numbers run together at first and then part, as with 7 to 6 and 20 to 8,
    // so a packing type cannot be used as a declaration type directly.
    const uint32_t table[][2] = {{0, 0}, {5, 5}, {6, 0xFFFFFFFF}, {7, 6}, {9, 7}, {20, 8}, {11, 9}, {13, 10},
                                 {21, 11}, {26, 16}, {27, 0xFFFFFFFF}, {14, 0xFFFFFFFF}};
    for (const auto& row : table) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(ConvertPackingType(row[0]), row[1]);
    }
    // An entry of such a type does not spoil the definition: it keeps its place in the stream with
    // the type marked as none.
    KyPointer<KyShaderDeclaration> declaration = ConvertPackingDefinition(PackingOf({{0, 0, 0, 6, 0, 0, 0}}));
    ASSERT_TRUE(declaration);
    EXPECT_EQ(declaration->GetEntry(0, 0)->m_uiDataType, 0xFFFFFFFFu);
}

TEST_F(KSBPackingConversion, StreamNumbersBecomeDenseAndNumbersPast63AreRefused) {
    // Streams 3 and 7 become 0 and 1 in the same order, so an index into the declaration is not
    // the stream number of the file.
    KyPointer<KyShaderDeclaration> declaration =
        ConvertPackingDefinition(PackingOf({{3, 0, 0, 2, 0, 0, 0}, {7, 0, 12, 1, 0, 5, 0}}));
    ASSERT_TRUE(declaration);
    ASSERT_EQ(declaration->GetStreamCount(), 2u);
    EXPECT_STREQ(declaration->GetEntry(0, 0)->m_kUsage.GetText(), "POSITION");
    EXPECT_STREQ(declaration->GetEntry(1, 0)->m_kUsage.GetText(), "TEXCOORD");
    // One bad entry refuses the whole definition, even after a good one.
    EXPECT_FALSE(ConvertPackingDefinition(PackingOf({{0, 0, 0, 2, 0, 0, 0}, {64, 0, 12, 1, 0, 5, 0}})));
    // Usage 15 lies past Direct3D's last usage, D3DDECLUSAGE_SAMPLE (13).
    EXPECT_FALSE(ConvertPackingDefinition(PackingOf({{0, 0, 0, 2, 0, 15, 0}})));
}

TEST_F(KSBPackingConversion, BlendIndicesOfTypeFourAreReadAsAColour) {
    // Both definitions carry usage 2, BLENDINDICES, and differ in the type alone: 4 is D3DCOLOR
    // and 5 is UBYTE4. The difference matters to a shader, which gets a colour's bytes scaled to 0
    // to 1 and in red, green, blue order, but the plain bytes as whole numbers.
    KyPointer<KyShaderDeclaration> colour =
        ConvertPackingDefinition(PackingOf({{0, 0, 0, 2, 0, 0, 0}, {0, 0, 9, 4, 0, 2, 0}}));
    KyPointer<KyShaderDeclaration> bytes =
        ConvertPackingDefinition(PackingOf({{0, 0, 0, 2, 0, 0, 0}, {0, 0, 9, 5, 0, 2, 0}}));
    ASSERT_TRUE(colour && bytes);
    EXPECT_TRUE(DeclarationHasColorBlendIndices(*colour));
    EXPECT_FALSE(DeclarationHasColorBlendIndices(*bytes));
}

}  // namespace
