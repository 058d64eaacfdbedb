// The standard program descriptors: field places, counts, slice codes and
// the text forms that head generated programs.
#include <string>

#include "engine/main/materials/KyStandardProgramDescriptor.h"
#include "engine/main/tests/KyTestSupport.h"

namespace {

// Pins the bit layout and text form of the vertex and pixel program descriptors. Each test builds
// fresh descriptors, sets fields through the setters, then checks both the getters and the raw
// words, so a setter and getter that agree on a wrong bit position still fail. The text test fixes
// line counts, order and endings.
class StandardProgramDescriptorTest : public kytest::EngineTest {};

// Counts newlines plus one for non-empty text, so "a\nb" gives 2 and a trailing newline would add
// one more line.
uint32_t LineCount(const KyString& text) {
    uint32_t lines = text.IsEmpty() ? 0 : 1;
    for (const char* c = text.GetText(); *c != '\0'; ++c) lines += *c == '\n';
    return lines;
}

TEST_F(StandardProgramDescriptorTest, SetUVSetWritesOnlyItsOutputsFields) {
    KyStandardVertexProgramDescriptor vertex;
    vertex.SetField(KyStandardVertexProgramDescriptor::POINTLIGHTCOUNT, 9);
    vertex.SetUVSet(11, 5, 1);
    // Each output takes four bits, the set in the lower three and the through flag above them.
    // Output 11 therefore fills bits 8 to 11 of word 2.
    EXPECT_EQ((vertex.GetWords()[2] >> 8) & 0x7, 5u);
    EXPECT_EQ((vertex.GetWords()[2] >> 11) & 0x1, 1u);
    EXPECT_EQ(vertex.GetField(KyStandardVertexProgramDescriptor::POINTLIGHTCOUNT), 9u);
    uint32_t set = 0, through = 0;
    vertex.GetTexCoordEntry(11, set, through);
    EXPECT_EQ(set, 5u);
    EXPECT_EQ(through, 1u);
    // Output 0 sits at the top of word 0; an output past 11 changes nothing.
    vertex.SetUVSet(0, 7, 1);
    EXPECT_EQ(vertex.GetWords()[0], 0xF0000000u);
    vertex.SetUVSet(12, 7, 1);
    EXPECT_EQ(vertex.GetWords()[3], 0u);
    // A value wider than its field stays inside it.
    vertex.SetField(KyStandardVertexProgramDescriptor::TRANSFORM, 0xFF);
    EXPECT_EQ(vertex.GetWords()[0] & 0xFF, 0x3u);
}

TEST_F(StandardProgramDescriptorTest, TexturesCountTheMapBitsAndTheDecals) {
    KyStandardPixelProgramDescriptor pixel;
    EXPECT_EQ(pixel.GetTextureCount(), 0u);
    EXPECT_EQ(pixel.GetInputUVCount(), 0u);
    pixel.SetField(KyStandardPixelProgramDescriptor::BASEMAPCOUNT, 1);
    pixel.SetField(KyStandardPixelProgramDescriptor::NORMALMAPCOUNT, 1);
    pixel.SetField(KyStandardPixelProgramDescriptor::DECALMAPCOUNT, 2);
    // The decal field adds its value, not just one: 1 + 1 + 2 = 4.
    EXPECT_EQ(pixel.GetTextureCount(), 4u);
    pixel.SetMapTexCoordSet(2, 3);
    pixel.SetMapTexCoordSet(4, 6);  // slot 4 is past the four textures
    EXPECT_EQ(pixel.GetUVSetForMap(2), 3);
    EXPECT_EQ(pixel.GetUVSetForMap(12), -1);
    // The count is the highest set in use plus one, here 3 + 1. Had slot 4 counted, its set 6
    // would have made it 7.
    EXPECT_EQ(pixel.GetInputUVCount(), 4u);
    EXPECT_EQ(pixel.GetWords()[1] >> 20 & 0xF, 3u);
}

TEST_F(StandardProgramDescriptorTest, SliceCountsAreStoredAsCodes) {
    struct Row {
        // One slice is code 0; otherwise the count is divided by four, rounded up and capped at 7.
        // So 5 gives code 2 and reads back as 8, while 100 stops at 7 and reads back as 28.
        uint32_t slices, code, decoded;
    } rows[] = {{1, 0, 1}, {2, 1, 4}, {4, 1, 4}, {5, 2, 8}, {8, 2, 8}, {9, 3, 12}, {100, 7, 28}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slices);
        KyStandardPixelProgramDescriptor pixel;
        pixel.SetPSSMSliceCount(row.slices);
        EXPECT_EQ(pixel.GetField(KyStandardPixelProgramDescriptor::PSSMSLICECOUNT), row.code);
        EXPECT_EQ(pixel.GetWords()[4] >> 29, row.code);
        EXPECT_EQ(pixel.GetPSSMSliceCount(), row.decoded);
    }
}

TEST_F(StandardProgramDescriptorTest, TextFormsHaveTheirLinesInOrder) {
    KyStandardVertexProgramDescriptor vertex;
    const KyString vertexText = vertex.ToString();
    EXPECT_EQ(LineCount(vertexText), 46u);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // check.
    EXPECT_EQ(std::string(vertexText.GetText()).rfind("TRANSFORM = 0\n", 0), 0u);
    EXPECT_EQ(std::string(vertexText.GetText()).find("OUTPUTPROJPOSTEX"), std::string::npos);
    EXPECT_NE(std::string(vertexText.GetText()).back(), '\n');

    KyStandardPixelProgramDescriptor pixel;
    pixel.SetField(KyStandardPixelProgramDescriptor::SHADOWMAPFORLIGHT, 0x81);
    pixel.SetField(KyStandardPixelProgramDescriptor::ALPHATEST, 1);
    pixel.SetPSSMSliceCount(4);
    const std::string text = pixel.ToString().GetText();
    EXPECT_EQ(LineCount(pixel.ToString()), 56u);
    EXPECT_NE(text.find("SHADOWMAPFORLIGHT = 129\n"), std::string::npos);
    // Word 3 ends with the technique; the slice fields follow, the light
    // index and the alpha test end the text, and the fades are not written.
    const size_t technique = text.find("SHADOWTECHNIQUE = 0\n");
    // The text shows the stored code, so four slices print as 1.
    const size_t slices = text.find("PSSMSLICETRANSITIONSENABLED = 0\nPSSMSLICECOUNT = 1\n");
    const size_t which = text.find("PSSMWHICHLIGHT = 0\nALPHATEST = 1");
    EXPECT_LT(technique, slices);
    // Also fails when the slice lines are missing, since npos is less than nothing.
    EXPECT_LT(slices, which);
    // If the closing lines were missing, npos plus their length would wrap to a small number and
    // not match the size.
    EXPECT_EQ(which + std::string("PSSMWHICHLIGHT = 0\nALPHATEST = 1").size(), text.size());
    EXPECT_EQ(text.find("CLIPFADE"), std::string::npos);
}

}  // namespace
