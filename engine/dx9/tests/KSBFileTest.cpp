// Binary shader files: the layouts of old versions (program names of
// 0x00010001, no byte-order flag before 0x00010010), the newest version
// and the one after it, big-endian files (values swapped, the magic, the
// version, adapter-table bytes and text data not), requirements words,
// array ranges, passes needing software vertex processing, the writers
// read back, entries keeping their own interned texts, and damaged files
// refused with one report each.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "engine/dx9/binary/ksb/KSBShader.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "tools/shadergen/KsbFiles.h"

namespace ksbfiletest {

using namespace ksbgen;

// Read parses bytes straight from memory. Tests about paths, file reading and error reports write
// a real file and go through KSBShader::Load instead.
class KSBFileTest : public dx9test::ShaderTest {
protected:
    // Reads the bytes; the reader's failure position is not asserted.
    static bool Read(const std::vector<uint8_t>& bytes, KSBShader& shader) {
        // The bytes are often a temporary that is gone once the call returns, while the tests go
        // on reading the shader, so a loaded shader must own copies of its data.
        KSBReader reader(bytes.data(), bytes.size());
        return shader.LoadBinary(reader);
    }
};

float AsFloat(uint32_t word) {
    float value = 0;
    std::memcpy(&value, &word, 4);
    return value;
}

// One implementation of one pass whose programs and maps the tests look at.
Shader SmallShader() {
    // The tests rely on fixed positions in this shader: attribute 0 is Tint, generic entry 0 is
    // Scale and entry 1 is Label. Many change a copy in one place, so what is added or moved here
    // changes what they check.
    Shader shader;
    shader.name = "Small";
    shader.description = "a small one";
    Attribute tint = FloatAttribute("Tint", 10, {0.5f, 0.25f, 1.0f, 1.0f});
    shader.attributes.push_back(tint);
    Implementation impl;
    impl.name = "Only";
    impl.index = 0;
    // These are Direct3D's version words for vs_2_0 and ps_2_0, matching the programs' targets
    // below.
    impl.requirements.vertex = 0xFFFE0200;
    impl.requirements.pixel = 0xFFFF0200;
    impl.requirements.bones = 4;
    impl.packing = "Pack";
    Pass pass;
    pass.name = "P0";
    // A different file name in each platform slot lets a test see which slot a name was read from.
    for (uint32_t slot = 0; slot < 8; ++slot) {
        pass.programs[slot][0] = {"Vertex" + std::to_string(slot) + ".hlsl", "VMain", "vs_2_0"};
        pass.programs[slot][1] = {"Pixel" + std::to_string(slot) + ".hlsl", "PMain", "ps_2_0"};
    }
    Map vertex;
    vertex.programType = 0;
    vertex.lists[0].push_back(FloatEntry("Scale", 0x10000000u | 7, {1.0f, 2.0f, 3.0f, 4.0f}));
    Entry text;
    text.key = "Label";
    text.flags = 0x10000000u | 2;  // a string constant
    // Five bytes with a stride of 1: the length is no multiple of four and there is no ending
    // zero, so the data must be carried by its length and must not be swapped as words.
    text.data = {'a', 'b', 'c', 'd', 'e'};
    text.stride = 1;
    vertex.lists[0].push_back(text);
    // List 0 is the generic list and list 1 the DX9 one, which the older layouts do not hold.
    vertex.lists[1].push_back(PredefinedEntry("WorldViewProj", 1, 0, 4));
    pass.maps[0].push_back(vertex);
    Stage stage;
    stage.name = "Base";
    stage.textureFlags = 0x200000;
    stage.objectFlags = 0x0203;
    pass.stages.push_back(stage);
    impl.passes.push_back(pass);
    AdapterEntry adapter;
    adapter.generic = "POSITION";
    adapter.renderer = "POSITION";
    // The unequal values at 2 and 3 make a swap of these four bytes visible.
    adapter.values[0] = 0;
    adapter.values[1] = 0;
    adapter.values[2] = 3;
    adapter.values[3] = 1;
    impl.adapter.push_back(adapter);
    shader.implementations.push_back(impl);
    Packing packing;
    // The same name as the implementation's packing, which refers to it.
    packing.name = "Pack";
    packing.entries.push_back({0, 0, 0, 2, 0, 0, 0});
    shader.packings.push_back(packing);
    return shader;
}

TEST_F(KSBFileTest, Version10001NamesOneProgramFileForSixSlotsAndNoPixelEntryPoint) {
    KSBShader shader;
    ASSERT_TRUE(Read(Write(SmallShader(), 0x00010001, true), shader));
    ASSERT_EQ(shader.m_kImplementations.size(), 1u);
    const KSBPass& pass = *shader.m_kImplementations[0]->m_kPasses.at(0);
    // Six slots share the name written for slot 2, the DX9 slot, and slots 4 and 5 get none.
    for (uint32_t slot : {0u, 1u, 2u, 3u, 6u, 7u}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(pass.GetProgram(slot, kKSBVertex).m_kFileName, "Vertex2.hlsl");
        EXPECT_EQ(pass.GetProgram(slot, kKSBPixel).m_kFileName, "Pixel2.hlsl");
    }
    for (uint32_t slot : {4u, 5u}) EXPECT_TRUE(pass.GetProgram(slot, kKSBVertex).m_kFileName.empty());
    // Unlike the file names, the vertex entry point and target reach all the slots, 4 and 5
    // included.
    for (uint32_t slot = 0; slot < kKSBPlatformSlots; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(pass.GetProgram(slot, kKSBVertex).m_kEntryPoint, "VMain");
        EXPECT_EQ(pass.GetProgram(slot, kKSBVertex).m_kShaderTarget, "vs_2_0");
        EXPECT_TRUE(pass.GetProgram(slot, kKSBPixel).m_kEntryPoint.empty());
        EXPECT_TRUE(pass.GetProgram(slot, kKSBPixel).m_kShaderTarget.empty());
    }
    // The version keeps no variable names and no platform lists.
    const KSBConstantMap& map = *pass.m_akMaps[kKSBVertex].at(0);
    // The generic list still has both its entries; the DX9 entry was left out by the layout.
    ASSERT_EQ(map.GetGenericList().size(), 2u);
    EXPECT_FALSE(map.GetGenericList()[0]->m_kVariableName.Exists());
    EXPECT_TRUE(map.GetDX9List().empty());
}

TEST_F(KSBFileTest, EveryVersionReadsBackWhatItsLayoutHolds) {
    for (uint32_t version : {0x00010000u, 0x00010002u, 0x00010004u, 0x00010006u, 0x00010008u, 0x00010009u,
                             0x00010010u, 0x00010012u, 0x00010013u, 0x00010014u, 0x00020000u, 0x00020001u,
                             0x00020002u, 0x00030000u, 0x00030001u, 0x00030012u}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        // With little false, a version such as 0x00010009 still gives a little-endian file, since
        // that layout has nowhere to say otherwise. The check on the byte order below allows for
        // it.
        for (bool little : {true, false}) {
            KSBShader shader;
            ASSERT_TRUE(Read(Write(SmallShader(), version, little), shader));
            EXPECT_EQ(shader.GetVersion(), version);
            // Before the flag existed every file is little-endian.
            EXPECT_EQ(shader.IsLittleEndian(), little || version < 0x00010010);
            EXPECT_EQ(shader.m_kName, "Small");
            ASSERT_EQ(shader.m_kAttributes.size(), 1u);
            EXPECT_FLOAT_EQ(AsFloat(shader.m_kAttributes[0].m_auiValue[1]), 0.25f);
            const KSBImplementation& impl = *shader.m_kImplementations.at(0);
            ASSERT_TRUE(impl.m_pkRequirements);
            EXPECT_EQ(impl.m_pkRequirements->m_uiVertexVersion, 0xFFFE0200u);
            EXPECT_EQ(impl.m_pkRequirements->m_uiBonesPerPartition, 4u);
            const KSBPass& pass = *impl.m_kPasses.at(0);
            EXPECT_EQ(pass.GetProgram(kKSBDX9Slot, kKSBVertex).m_kFileName, "Vertex2.hlsl");
            const KSBConstantMap& map = *pass.m_akMaps[kKSBVertex].at(0);
            const auto& scale = *map.GetGenericList().at(0);
            ASSERT_EQ(scale.m_uiDataSize, 16u);
            // The value must be right for both byte orders, so the data has been put into the
            // machine's order by the time the load returns.
            EXPECT_FLOAT_EQ(static_cast<const float*>(scale.m_pvDataSource)[3], 4.0f);
            // The next checks mark where the layouts grew: the DX9 list from 0x00010004, a stage's
            // object flags from 0x00010009 and the adapter table from 0x00020000. For a file older
            // than that, the member stays empty or 0 and the load still succeeds.
            EXPECT_EQ(map.GetDX9List().size(), version >= 0x00010004 ? 1u : 0u);
            EXPECT_EQ(pass.m_kStages.at(0)->m_usObjectTextureFlags, version >= 0x00010009 ? 0x0203 : 0);
            EXPECT_EQ(impl.m_kAdapterTable.size(), version >= 0x00020000 ? 1u : 0u);
            EXPECT_EQ(shader.m_kPackingDefs.count("Pack"), 1u);
        }
    }
}

TEST_F(KSBFileTest, BigEndianFilesSwapValuesButNotTheirTextsOrAdapterBytes) {
    // Version 0x00030012 is stored as 12 00 03 00 even here, because the reader needs it before it
    // knows the byte order. The flag follows at byte 8, and the name's length takes bytes 9 to 12.
    const std::vector<uint8_t> bytes = Write(SmallShader(), kKSBCurrentVersion, false);
    // Magic and version as stored, then the flag 0.
    EXPECT_EQ(std::memcmp(bytes.data(), "ksb\0\x12\x00\x03\x00\x00", 9), 0);
    // The name's length is big-endian.
    EXPECT_EQ(bytes[9], 0);
    // "Small" has five letters, and a big-endian length has its low byte last. In a little-endian
    // file the 5 would be at byte 9.
    EXPECT_EQ(bytes[12], 5);
    KSBShader shader;
    ASSERT_TRUE(Read(bytes, shader));
    EXPECT_FALSE(shader.IsLittleEndian());
    const KSBImplementation& impl = *shader.m_kImplementations.at(0);
    const KSBAdapterEntry& adapter = impl.m_kAdapterTable.at(0);
    // Swapped as a word, the bytes 0, 0, 3, 1 would come out as 1, 3, 0, 0.
    EXPECT_EQ(adapter.m_aucValues[2], 3);
    EXPECT_EQ(adapter.m_aucValues[3], 1);
    const KSBConstantMap& map = *impl.m_kPasses.at(0)->m_akMaps[kKSBVertex].at(0);
    const auto& label = *map.GetGenericList().at(1);
    ASSERT_EQ(label.m_uiDataSize, 5u);
    EXPECT_EQ(std::memcmp(label.m_pvDataSource, "abcde", 5), 0);
    // The floats next to the text in the same list are swapped, so the reader has to decide this
    // entry by entry.
    EXPECT_FLOAT_EQ(static_cast<const float*>(map.GetGenericList().at(0)->m_pvDataSource)[1], 2.0f);
}

TEST_F(KSBFileTest, TheVersionAfterTheNewestAndOnesBeforeTheOldestAreRefused) {
    KSBShader newest, next, early;
    EXPECT_TRUE(Read(Write(SmallShader(), 0x00030012, true), newest));
    EXPECT_FALSE(Read(Write(SmallShader(), 0x00030013, true), next));
    EXPECT_FALSE(Read(Write(SmallShader(), 0x0000FFFF, true), early));
}

TEST_F(KSBFileTest, OnlyARequirementsWordOfOneReadsARecord) {
    Shader source = SmallShader();
    // The word is not a plain yes or no: 2 is not zero, yet it must read as "no record". Were a
    // record taken from the bytes that follow, everything after it would be read from the wrong
    // place.
    source.implementations[0].hasRequirements = 2;
    KSBShader shader;
    ASSERT_TRUE(Read(Write(source, kKSBCurrentVersion, true), shader));
    EXPECT_FALSE(shader.m_kImplementations.at(0)->m_pkRequirements);
    // The summary takes the default requirements in.
    EXPECT_EQ(shader.m_auiMinimum[KSBShader::kVertex], 0u);
    EXPECT_EQ(shader.m_auiMaximum[KSBShader::kVertex], 0u);
}

TEST_F(KSBFileTest, AnArrayRangeReadsItsHighArrayBeforeItsLowArray) {
    Shader source = SmallShader();
    Attribute array;
    array.name = "Weights";
    array.type = 14;
    // The flag marks a range, so a high and a low array follow the values.
    array.flags = 1;
    array.elementCount = 2;
    array.elementType = 5;  // point2
    // Two elements of 8 bytes are 16 bytes, hence the four words expected in each array.
    array.elementSize = 8;
    // FloatAttribute is used here just to turn a float into its 32-bit word.
    for (float value : {1.0f, 2.0f, 3.0f, 4.0f}) array.value.push_back(FloatAttribute("", 4, {value}).value[0]);
    // The high array is all 9 and the low one all -1, so reading them in the wrong order cannot
    // pass unnoticed.
    for (float value : {9.0f, 9.0f, 9.0f, 9.0f}) array.high.push_back(FloatAttribute("", 4, {value}).value[0]);
    for (float value : {-1.0f, -1.0f, -1.0f, -1.0f}) array.low.push_back(FloatAttribute("", 4, {value}).value[0]);
    source.attributes.push_back(array);
    KSBShader shader;
    ASSERT_TRUE(Read(Write(source, kKSBCurrentVersion, false), shader));
    const KSBAttributeDesc& read = shader.m_kAttributes.at(1);
    ASSERT_EQ(read.m_kArray.size(), 4u);
    EXPECT_FLOAT_EQ(AsFloat(read.m_kArray[3]), 4.0f);
    EXPECT_FLOAT_EQ(AsFloat(read.m_kArrayHigh.at(0)), 9.0f);
    EXPECT_FLOAT_EQ(AsFloat(read.m_kArrayLow.at(0)), -1.0f);
}

TEST_F(KSBFileTest, APassOnSoftwareVertexProcessingMakesItsImplementationRequireIt) {
    // With 1 the flag is added to the record that was read. With 0 there is no record, so the
    // reader has to make one to hold the flag, and its vertex version stays 0.
    for (uint32_t hasRequirements : {1u, 0u}) {
        SCOPED_TRACE(hasRequirements);
        Shader source = SmallShader();
        source.implementations[0].hasRequirements = hasRequirements;
        source.implementations[0].passes[0].softwareVP = true;
        KSBShader shader;
        ASSERT_TRUE(Read(Write(source, kKSBCurrentVersion, true), shader));
        const KSBImplementation& impl = *shader.m_kImplementations.at(0);
        ASSERT_TRUE(impl.m_pkRequirements);
        EXPECT_TRUE(impl.m_pkRequirements->m_bSoftwareVPRequired);
        EXPECT_EQ(impl.m_pkRequirements->m_uiVertexVersion, hasRequirements == 1 ? 0xFFFE0200u : 0u);
    }
}

TEST_F(KSBFileTest, ConstantMapsUserDataAndAttributeValuesWrittenReadBack) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        KyPointer<KSBUserDefinedDataSet> set = new KSBUserDefinedDataSet;
        KyPointer<KSBUserDefinedDataBlock> block = new KSBUserDefinedDataBlock;
        block->m_kBlockName = "Tuning";
        block->m_kName = "TuningMap";
        block->m_uiProgramType = 1;
        const float gain[4] = {0.5f, 1.5f, 2.5f, 3.5f};
        // The arguments after the key are flags, size in bytes, stride and data. The data is
        // compared after reading, so a wrong size or stride shows up there.
        ASSERT_TRUE(block->AddEntry("Gain", 7, 16, 16, gain));
        ASSERT_TRUE(block->AddEntry("Name", 2, 4, 1, "wxyz"));
        EXPECT_FALSE(block->AddEntry("Gain", 4, 4, 4, gain));  // refused: the key is there
        set->m_kBlocks.push_back(block);
        KSBAttributeDesc colour;
        colour.m_kName = "Colour";
        colour.m_uiType = kKSBColor;
        // Without the range flag the high values would not belong to the attribute, and the
        // comparison of m_auiHigh at the end would have nothing to find.
        colour.m_uiFlags = KSBAttributeDesc::kRangeFlag;
        for (uint32_t i = 0; i < 4; ++i) {
            const float value = 0.1f * static_cast<float>(i + 1);
            std::memcpy(&colour.m_auiValue[i], &value, 4);
            colour.m_auiHigh[i] = 0x3F800000;  // 1.0
        }

        KSBWriter writer(little);
        // The set and the attribute go into one buffer with nothing between them, so they must be
        // read back in the same order.
        ASSERT_TRUE(set->SaveBinary(writer));
        ASSERT_TRUE(colour.SaveBinary(writer));
        KSBReader reader(writer.GetBytes().data(), writer.GetBytes().size());
        // No file header was written, so the version and the byte order have to be given to the
        // reader by hand before the first load.
        reader.SetVersion(kKSBCurrentVersion);
        reader.SetLittleEndian(little);
        KSBUserDefinedDataSet readSet;
        KSBAttributeDesc readColour;
        ASSERT_TRUE(readSet.LoadBinary(reader));
        ASSERT_TRUE(readColour.LoadBinary(reader));
        // Nothing is left over, so writer and reader agree on the exact length of both objects,
        // not just on their values.
        EXPECT_EQ(reader.GetRemaining(), 0u);
        ASSERT_EQ(readSet.m_kBlocks.size(), 1u);
        const KSBUserDefinedDataBlock& readBlock = *readSet.m_kBlocks[0];
        EXPECT_EQ(readBlock.m_kBlockName, "Tuning");
        EXPECT_EQ(readBlock.m_kName, "TuningMap");
        EXPECT_EQ(readBlock.m_uiProgramType, 1u);
        ASSERT_EQ(readBlock.GetGenericList().size(), 2u);
        const auto& readGain = *readBlock.GetGenericList()[0];
        EXPECT_STREQ(readGain.m_kKey.GetText(), "Gain");
        // User data is not tied to a register when it is read. The 16 bytes of Gain count as one
        // register.
        EXPECT_EQ(readGain.m_uiRegister, KyShaderConstantMapEntry::kNoRegister);
        EXPECT_EQ(readGain.m_uiRegisterCount, 1u);
        EXPECT_EQ(std::memcmp(readGain.m_pvDataSource, gain, 16), 0);
        EXPECT_EQ(std::memcmp(readBlock.GetGenericList()[1]->m_pvDataSource, "wxyz", 4), 0);
        EXPECT_EQ(std::memcmp(readColour.m_auiValue, colour.m_auiValue, 16), 0);
        EXPECT_EQ(std::memcmp(readColour.m_auiHigh, colour.m_auiHigh, 16), 0);
    }
    // The second "Gain" has other flags, size and stride and is refused all the same, so the key
    // alone decides. Each of the two passes of the loop reports it once.
    EXPECT_EQ(std::count_if(FactoryErrors().begin(), FactoryErrors().end(),
                            [](const std::string& line) { return line.find("It already exists!") != std::string::npos; }),
              2);
}

// A file's keys and variables interned once a load: every entry keeps the
// handle of its own text (texts one byte or one length apart, a text cut at
// its zero byte, more distinct texts than a load keeps, the same text in
// both implementations one handle), and the load itself keeps no handle.
TEST_F(KSBFileTest, EveryEntryKeepsItsOwnTextsAndTheLoadKeepsNoHandles) {
    // The text with a zero byte inside is five characters long in the file but ends at "Ti" once
    // interned, so it must share a handle with the plain "Ti" after it and not with "Tint".
    std::vector<std::string> keys = {"Tint", "Tin", "Tinu", "Tint", std::string("Ti\0nt", 5), "Ti"};
    for (int i = 0; i < 40; ++i) keys.push_back("Key" + std::to_string(i));
    keys.push_back("Key0");
    keys.push_back("Key39");
    keys.push_back("Tint");
    Shader shader = SmallShader();
    Map map;
    map.programType = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        Entry entry = FloatEntry(keys[i], 0x10000000u | 7, {1.0f, 2.0f, 3.0f, 4.0f});
        // Every third entry has no variable; the others use the key seven places on, wrapping at
        // the end. Entry 1, for example, is "Tin" with the variable "Key2".
        entry.variable = i % 3 == 0 ? "" : keys[(i + 7) % keys.size()];
        map.lists[0].push_back(entry);
    }
    // The new map takes the place of the old ones before the implementation is copied, so both
    // implementations hold the same texts.
    shader.implementations[0].passes[0].maps[0] = {map};
    shader.implementations.push_back(shader.implementations[0]);
    shader.implementations[1].name = "Second";
    shader.implementations[1].index = 1;
    const std::vector<uint8_t> bytes = Write(shader, kKSBCurrentVersion, true);

    auto cut = [](const std::string& text) { return std::string(text.c_str()); };
    const tov::InternedString tint("Tint");
    // The local handle keeps "Tint" interned throughout, which makes its count a steady base to
    // measure from.
    const int32_t before = tint.GetRefCount();
    {
        KyPointer<KSBShader> read = new KSBShader;
        ASSERT_TRUE(Read(bytes, *read));
        ASSERT_EQ(read->m_kImplementations.size(), 2u);
        int32_t holders = 0;
        for (const auto& implementation : read->m_kImplementations) {
            const KSBEntryList& list =
                implementation->m_kPasses[0]->m_akMaps[kKSBVertex][0]->GetGenericList();
            ASSERT_EQ(list.size(), keys.size());
            for (size_t i = 0; i < keys.size(); ++i) {
                SCOPED_TRACE(i);
                const std::string key = cut(keys[i]);
                // This compares pointers, not letters: an equal address means that the entry holds
                // the very string the intern table gives for its text. The next line compares the
                // letters.
                EXPECT_EQ(list[i]->m_kKey.GetText(), tov::InternedString(key.c_str()).GetText());
                EXPECT_EQ(std::string(list[i]->m_kKey.GetText()), key);
                // Counts the handles that entries hold on "Tint". In each implementation that is
                // three keys, at 0, 3 and 48, and one variable, at 41, so 8 in all; entries 42 and
                // 45 would name it too but are among those without a variable.
                if (key == "Tint") ++holders;
                if (i % 3 == 0) {
                    EXPECT_FALSE(list[i]->m_kVariableName.Exists());
                    continue;
                }
                const std::string variable = cut(keys[(i + 7) % keys.size()]);
                EXPECT_EQ(list[i]->m_kVariableName.GetText(),
                          tov::InternedString(variable.c_str()).GetText());
                if (variable == "Tint") ++holders;
            }
        }
        // An exact count: a handle left in some cache of the load would make it one higher.
        EXPECT_EQ(tint.GetRefCount(), before + holders);
    }
    // Freeing the shader gives back all its handles.
    EXPECT_EQ(tint.GetRefCount(), before);
}

TEST_F(KSBFileTest, AConstantMapRefusesAnEntryItHoldsWithTheSameFlagsAndExtra) {
    KSBConstantMap map;
    auto entry = [](const char* key, uint32_t flags, uint32_t extra) {
        KyPointer<KyShaderConstantMapEntry> made = new KyShaderConstantMapEntry;
        made->m_kKey = KyFixedString(tov::InternedString(key));
        made->m_uiFlags = flags;
        made->m_uiExtra = extra;
        return made;
    };
    // Key, flags and extra together make an entry the same. "A" with extra 5 stands beside "A"
    // with extra 0, and the third call repeats the first exactly and is refused.
    EXPECT_TRUE(map.AddEntry(entry("A", 1, 0)));
    EXPECT_TRUE(map.AddEntry(entry("A", 1, 5)));
    EXPECT_FALSE(map.AddEntry(entry("A", 1, 0)));
    // Platform entries go into each list whose bit is set.
    EXPECT_TRUE(map.AddEntry(entry("B", 1, 0), 0x02 | 0x80));
    // Bit 0x02 leads to list 1 and bit 0x80 to list 6, so a list's number cannot be taken from the
    // bit's position in every case.
    EXPECT_EQ(map.GetList(1).size(), 1u);
    EXPECT_EQ(map.GetList(6).size(), 1u);
    EXPECT_FALSE(map.AddEntry(entry("B", 1, 0), 0x02));
    ASSERT_FALSE(FactoryErrors().empty());
    EXPECT_NE(FactoryErrors().back().find("Failed to add entry B"), std::string::npos);
}

// Patches a little-endian word of the file.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    // The low byte goes first: 0x7FFFFFF0 is written as F0 FF FF 7F. at() throws when the position
    // lies outside the file.
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

TEST_F(KSBFileTest, DamagedFilesAreRefusedWithOneReportEach) {
    fv_test::TempFolder folder;
    // Each damaged file starts from a good one and changes as little as possible, so that its
    // refusal comes from that one change.
    const std::vector<uint8_t> good = Write(SmallShader(), kKSBCurrentVersion, true);
    Shader badAttribute = SmallShader();
    badAttribute.attributes[0].type = 15;
    Shader badElementType = SmallShader();
    Attribute array;
    array.name = "A";
    array.type = 14;
    array.elementCount = 1;
    array.elementType = 3;
    array.elementSize = 4;
    array.value = {0};
    badElementType.attributes.push_back(array);
    Shader badElementSize = badElementType;
    // The copy still has the bad element type, so that is set to a valid one first; the size of 6
    // is then the only thing wrong.
    badElementSize.attributes[1].elementType = 4;
    badElementSize.attributes[1].elementSize = 6;
    Shader badBlock = SmallShader();
    // Six bytes are not whole 4-byte words. The file is written big-endian, where this entry's
    // data has to be swapped word by word.
    badBlock.implementations[0].passes[0].maps[0][0].lists[0][0].data.resize(6);
    Shader notANumber = SmallShader();
    // The bit pattern of a quiet NaN in the first value of Tint.
    notANumber.attributes[0].value[0] = 0x7FC00000;

    std::vector<uint8_t> magic = good;
    magic[2] = 'c';
    // The name's length (at byte 9) past the end.
    const std::vector<uint8_t> longName = Patched(good, 9, 0x7FFFFFF0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"magic", magic},
        {"newer version", Write(SmallShader(), 0x00030013, true)},
        {"length past the end", longName},
        {"attribute type 15", Write(badAttribute, kKSBCurrentVersion, true)},
        {"array element type 3", Write(badElementType, kKSBCurrentVersion, true)},
        {"array element size 6", Write(badElementSize, kKSBCurrentVersion, true)},
        {"entry block of 6 bytes", Write(badBlock, kKSBCurrentVersion, false)},
        {"a float that is no number", Write(notANumber, kKSBCurrentVersion, true)},
        {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Native(std::string("Bad.ksb"));
        ASSERT_TRUE(WriteFile(path, c.bytes));
        // The count is taken before each load, so the check is for exactly one new report: a
        // failure deep in the file must not be reported again at each level on the way out.
        const size_t before = FactoryErrors().size();
        KyPointer<KSBShader> shader = new KSBShader;
        EXPECT_FALSE(shader->Load(path.c_str()));
        ASSERT_EQ(FactoryErrors().size(), before + 1);
        EXPECT_EQ(FactoryErrors().back().rfind("* ERROR: ", 0), 0u) << FactoryErrors().back();
    }
    // Every cut of a good file fails (and reads nothing past its end).
    for (size_t length = 0; length < good.size(); ++length) {
        KSBShader shader;
        // The cut gets a vector of its own exact size, so a read past its end would leave the
        // allocation, where a memory checker can see it.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(Read(cut, shader)) << length;
    }
    // The good bytes load through the same folder and the same call, which shows that the files
    // above were refused for their damage and not for how they were written or opened.
    KyPointer<KSBShader> whole = new KSBShader;
    ASSERT_TRUE(WriteFile(folder.Native("Good.ksb"), good));
    EXPECT_TRUE(whole->Load(folder.Native("Good.ksb").c_str()));
}

TEST_F(KSBFileTest, AFileAroundAndBeyondTheReadBufferLoadsWhole) {
    // A file is read into one 32768-byte buffer and only a larger one is
    // gathered on the heap: sizes on both sides of that edge and well past
    // it load whole, and one cut short past the edge is refused.
    fv_test::TempFolder folder;
    Shader shader = SmallShader();
    shader.description.clear();
    // The size with an empty description. Each character added to the description makes the file
    // one byte longer, so size - bare characters give a file of exactly the size wanted; the
    // assertion below checks that.
    const size_t bare = Write(shader, kKSBCurrentVersion, true).size();
    for (const size_t size : {size_t{32767}, size_t{32768}, size_t{32769}, size_t{65536}, size_t{100003}}) {
        SCOPED_TRACE(size);
        shader.description.assign(size - bare, 'd');
        const std::vector<uint8_t> bytes = Write(shader, kKSBCurrentVersion, true);
        ASSERT_EQ(bytes.size(), size);
        ASSERT_TRUE(WriteFile(folder.Native("Big.ksb"), bytes));
        KyPointer<KSBShader> loaded = new KSBShader;
        ASSERT_TRUE(loaded->Load(folder.Native("Big.ksb").c_str()));
        EXPECT_EQ(loaded->m_kDescription.size(), size - bare);
        EXPECT_EQ(loaded->m_kName, "Small");
        ASSERT_FALSE(loaded->m_kImplementations.empty());
        // One byte short moves the sizes across the edge as well: the cut of 32769 bytes fills the
        // buffer exactly, and the end of the file must still be noticed.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
        ASSERT_TRUE(WriteFile(folder.Native("Cut.ksb"), cut));
        KyPointer<KSBShader> refused = new KSBShader;
        EXPECT_FALSE(refused->Load(folder.Native("Cut.ksb").c_str()));
    }
}

TEST_F(KSBFileTest, APipeIsReadToItsEndAndAFolderIsRefused) {
    // A file is read until its end, whatever comes in one read: a pipe's
    // bytes written in pieces load whole; a folder opens but does not read.
    fv_test::TempFolder folder;
    Shader shader = SmallShader();
    // 40000 characters make the file larger than the read buffer, so both the short reads and the
    // gathering on the heap are used.
    shader.description.assign(40000, 'p');
    const std::vector<uint8_t> bytes = Write(shader, kKSBCurrentVersion, true);
    const std::string pipe = folder.Native("Pipe.ksb");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe waits until its other end is opened too, so writer and reader need a thread
    // each; on one thread the first open would hang.
    std::thread writer([&] {
        FILE* out = std::fopen(pipe.c_str(), "wb");
        if (out == nullptr) return;
        for (size_t at = 0; at < bytes.size(); at += 1000) {
            std::fwrite(bytes.data() + at, 1, std::min<size_t>(1000, bytes.size() - at), out);
            // Without the flush, stdio could gather several pieces and send them on together.
            std::fflush(out);
        }
        std::fclose(out);
    });
    KyPointer<KSBShader> piped = new KSBShader;
    // The result is kept and checked after the join. Leaving the test while the thread is still
    // joinable would end the whole program.
    const bool loaded = piped->Load(pipe.c_str());
    writer.join();
    EXPECT_TRUE(loaded);
    // A reader that took a short read for the end of the file would have lost part of the
    // description.
    EXPECT_EQ(piped->m_kDescription.size(), 40000u);

    const size_t before = FactoryErrors().size();
    KyPointer<KSBShader> folderShader = new KSBShader;
    // An empty name gives the folder's own path. The failed read is reported once, like the other
    // failures.
    EXPECT_FALSE(folderShader->Load(folder.Native("").c_str()));
    EXPECT_EQ(FactoryErrors().size(), before + 1);
}

TEST_F(KSBFileTest, APathOfOtherCaseOrBackslashesStillFindsTheFile) {
    fv_test::TempFolder folder;
    ASSERT_TRUE(WriteFile(folder.Native("Mixed.ksb"), Write(SmallShader(), kKSBCurrentVersion, true)));
    std::string backslashed = folder.Native("Mixed.ksb");
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    // The first path differs from the file in case alone and the second in its separators, so each
    // of the two allowances is tested apart from the other.
    for (const std::string& path : {folder.Native("MIXED.KSB"), backslashed}) {
        SCOPED_TRACE(path);
        KyPointer<KSBShader> shader = new KSBShader;
        EXPECT_TRUE(shader->Load(path.c_str()));
        EXPECT_EQ(shader->m_kName, "Small");
    }
    KyPointer<KSBShader> missing = new KSBShader;
    // The lookup is lenient about case and separators but not about the name: the folder holds
    // Mixed.ksb, and that must not be taken for the missing file.
    EXPECT_FALSE(missing->Load(folder.Native("Absent.ksb").c_str()));
}

}  // namespace ksbfiletest
