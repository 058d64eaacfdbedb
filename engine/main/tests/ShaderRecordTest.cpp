// Shader description records and semantic adapter tables: their arrays,
// their file forms (bounded by the bytes there are), and the renumbering of
// a pass's table for a program.
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/main/shaders/KySemanticAdapterTable.h"
#include "engine/main/shaders/KyShader.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/main/shaders/KyShaderDescEntry.h"
#include "engine/main/stream/KyMemStream.h"
#include "engine/main/tests/KyTestSupport.h"

namespace {

// Little-endian words and length-prefixed texts of a shader file.
class FileBytes {
public:
    // Shifting puts the lowest byte first whatever the host's byte order: 7 becomes 07 00 00 00.
    // Returning the object lets a whole record be chained in one statement.
    FileBytes& Word(uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    // The length leaves out the terminator, and none is written: "x" becomes 01 00 00 00 followed
    // by one character.
    FileBytes& Text(const char* text) {
        Word(static_cast<uint32_t>(std::strlen(text)));
        bytes.insert(bytes.end(), text, text + std::strlen(text));
        return *this;
    }
    // Adds raw bytes with no length in front, for packed byte fields and for input that is meant
    // to end early.
    FileBytes& Bytes(std::vector<uint8_t> more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    std::vector<uint8_t> bytes;
};

class ShaderRecordTest : public kytest::EngineTest {};

TEST_F(ShaderRecordTest, ItemsGrowStepByStepAndCountWhatIsNotDefault) {
    KyPointer<KyShaderDescEntry> entry = new KyShaderDescEntry();
    KyTSlotArray<KyShaderDescItem>& items = entry->GetItems();
    // An array that was never filled has no storage at all.
    EXPECT_EQ(items.GetBase(), nullptr);
    KyShaderDescItem item;
    item.m_kName = "Diffuse";
    std::vector<uint32_t> storage;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(items.Append(item));
        storage.push_back(items.GetAllocatedSize());
    }
    // Storage grows by exactly one slot per append, not by doubling.
    EXPECT_EQ(storage, (std::vector<uint32_t>{1, 2, 3}));

    ASSERT_TRUE(items.SetSize(6));
    // A default item counts as empty, so blanking slot 2 leaves slots 0 and 1 effective. Filling
    // slot 5 then raises the used size to 6, gaps included, while the effective size is only 3.
    ASSERT_TRUE(items.SetAt(2, KyShaderDescItem()));
    EXPECT_EQ(items.GetEffectiveSize(), 2u);
    ASSERT_TRUE(items.SetAt(5, item));
    EXPECT_EQ(items.GetSize(), 6u);
    EXPECT_EQ(items.GetEffectiveSize(), 3u);
    // SetAt does not grow the storage: with six slots, index 5 is the last one it accepts.
    EXPECT_FALSE(items.SetAt(6, item));
    // Empties the array but keeps its six slots for later use.
    items.RemoveAll();
    EXPECT_EQ(items.GetAllocatedSize(), 6u);
    EXPECT_EQ(items.GetSize(), 0u);

    // Equality looks at used sizes, not storage.
    KyPointer<KyShaderDescEntry> a = new KyShaderDescEntry();
    KyPointer<KyShaderDescEntry> b = new KyShaderDescEntry();
    a->GetItems().SetSize(8);
    for (int i = 0; i < 3; ++i) {
        a->GetItems().Append(item);
        b->GetItems().Append(item);
    }
    EXPECT_TRUE(*a == *b);
    b->GetItems().Append(item);
    EXPECT_TRUE(*a != *b);
    *a = *b;
    EXPECT_TRUE(*a == *b);
}

TEST_F(ShaderRecordTest, ARecordLoadsItsItemsAndRefusesLengthsPastTheFile) {
    FileBytes good;
    // A record is a name and three words, the last being the item count, here 2. Each item is a
    // name and three more words: index, value and kind.
    good.Text("Lighting").Word(7).Word(6).Word(2);
    good.Text("Ambient").Word(0xFFFFFFFF).Word(9).Word(3);
    good.Word(0).Word(4).Word(1).Word(2);  // an unnamed item
    KyMemStream file(good.bytes.data(), static_cast<uint32_t>(good.bytes.size()));
    KyPointer<KyShaderDescEntry> entry = new KyShaderDescEntry();
    ASSERT_TRUE(entry->Load(file));
    EXPECT_STREQ(entry->GetName().GetText(), "Lighting");
    EXPECT_EQ(entry->GetFirstValue(), 7u);
    ASSERT_EQ(entry->GetItems().GetSize(), 2u);
    // The index is signed, so the file's 0xFFFFFFFF reads as -1.
    EXPECT_EQ(entry->GetItems().GetAt(0).m_iIndex, -1);
    EXPECT_EQ(entry->GetItems().GetAt(0).m_uiValue, 9u);
    EXPECT_EQ(entry->GetItems().GetAt(0).m_uiKind, 3u);
    EXPECT_FALSE(entry->GetItems().GetAt(1).m_kName.Exists());

    struct Row {
        const char* what;
        FileBytes bytes;
    };
    std::vector<Row> rows;
    // Adding one for a terminator would turn 0xFFFFFFFF into 0 in 32 bits, so the length has to be
    // compared with the bytes left before any such sum.
    rows.push_back({"a name length that wraps", FileBytes().Word(0xFFFFFFFF).Bytes({'a', 'b'})});
    // An item takes at least 16 bytes, a length and three words. A count of 1000 with nothing
    // behind it must fail.
    rows.push_back({"more items than bytes", FileBytes().Text("x").Word(0).Word(0).Word(1000)});
    // 65,536 unnamed items that are all there, one past the 16-bit array.
    FileBytes tooMany;
    // 65536 cut to 16 bits is 0, which would pass for an empty list. As every item is present, a
    // check against the file's size cannot catch this one; the array's own limit must.
    tooMany.Text("x").Word(0).Word(0).Word(65536);
    for (uint32_t i = 0; i < 65536; ++i) tooMany.Word(0).Word(i).Word(0).Word(0);
    rows.push_back({"more items than the array", tooMany});
    // The item's name is followed by one of its three words, so the read fails partway through a
    // record that began well.
    rows.push_back({"an item cut short", FileBytes().Text("x").Word(0).Word(0).Word(1).Text("y").Word(1)});
    // All rows load into the entry filled above. A load therefore has to succeed in full before it
    // replaces the name or the items.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KyMemStream broken(row.bytes.bytes.data(), static_cast<uint32_t>(row.bytes.bytes.size()));
        EXPECT_FALSE(entry->Load(broken));
        // What the record held stays.
        EXPECT_STREQ(entry->GetName().GetText(), "Lighting");
        EXPECT_EQ(entry->GetItems().GetSize(), 2u);
    }
}

TEST_F(ShaderRecordTest, AdapterTablesSetLoadAndRefuseWhatIsOutside) {
    KySemanticAdapterTable table(4);
    // A table of four takes indices 0 to 3; the refused call must not raise the used size either.
    EXPECT_FALSE(table.SetStreamSemantic(5, "POSITION", 0));
    EXPECT_EQ(table.GetUsedSize(), 0u);
    ASSERT_TRUE(table.SetStreamSemantic(1, "NORMAL", 0));
    EXPECT_EQ(table.GetNumFilledTableEntries(), 1u);
    // The free entry follows the highest one in use and does not fill gaps: entry 0 is still
    // empty, yet the answer is 2.
    EXPECT_EQ(table.GetFreeEntry(), 2u);

    KySemanticAdapterTable empty;
    EXPECT_EQ(empty.GetFreeEntry(), 0u);
    // A default table already has one entry, unfilled, so its free entry is 0.
    EXPECT_EQ(empty.GetNumEntries(), 1u);

    FileBytes file;
    // The file form is a count, then two names and four bytes per entry. In the second entry those
    // bytes supply 2 as the shader semantic's index.
    file.Word(2).Text("POSITION").Text("POSITION").Bytes({0, 0, 3, 0}).Text("TEXCOORD").Text("TEXCOORD").Bytes(
        {1, 2, 2, 0});
    KyMemStream in(file.bytes.data(), static_cast<uint32_t>(file.bytes.size()));
    ASSERT_TRUE(table.LoadBinary(in));
    // Loading sets the size too: the table of four shrinks to the two entries in the file.
    EXPECT_EQ(table.GetNumEntries(), 2u);
    EXPECT_EQ(table.GetNumFilledTableEntries(), 2u);
    EXPECT_EQ(table.GetEntry(1).m_uiShaderSemanticIndex, 2u);

    // 65,536 entries of empty names that are all there, one past the array.
    FileBytes tooMany;
    // Each entry is complete at 12 bytes, two zero lengths and four bytes, so only the limit on
    // the count can refuse this input.
    tooMany.Word(65536);
    for (uint32_t i = 0; i < 65536; ++i) tooMany.Word(0).Word(0).Bytes({0, 0, 0, 0});
    // The other inputs are a count of 70000 without data, three entries promised but one name
    // given, and a length close to the 32-bit limit. Each must fail and leave the two loaded
    // entries.
    std::vector<FileBytes> broken = {FileBytes().Word(70000), tooMany, FileBytes().Word(3).Text("POSITION"),
                                     FileBytes().Word(1).Word(0xFFFFFFF0)};
    for (size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(i);
        KyMemStream bad(broken[i].bytes.data(), static_cast<uint32_t>(broken[i].bytes.size()));
        EXPECT_FALSE(table.LoadBinary(bad));
        EXPECT_EQ(table.GetNumEntries(), 2u);
    }
    FileBytes none;
    // A count of zero is valid input and clears the table, unlike the failures above.
    none.Word(0);
    KyMemStream zero(none.bytes.data(), 4);
    ASSERT_TRUE(table.LoadBinary(zero));
    EXPECT_EQ(table.GetNumFilledTableEntries(), 0u);
}

// Takes the names and indices it lists; refuses its `refuseCall`-th query.
class ScriptedProgram : public KyProgramSemantics {
public:
    // Every query is counted first, so the scripted refusal strikes even a pair that is in the
    // accepted set.
    bool AcceptsSemantic(const KyFixedString& name, uint32_t index) const override {
        if (++calls == refuseCall) return false;
        return accepted.count({name.GetText(), index}) != 0;
    }
    // Capacity is the number of accepted indices under a name: POSITION 0 and 1 give 2.
    uint32_t GetSemanticCapacity(const KyFixedString& name) const override {
        uint32_t capacity = 0;
        for (const auto& [text, index] : accepted) capacity += text == name.GetText();
        return capacity;
    }
    std::set<std::pair<std::string, uint32_t>> accepted;
    // Counted from one; 0 turns the refusal off, because calls is at least 1 when compared.
    int refuseCall = 0;
    // Mutable because the query that counts is const. It runs on across tables until a test resets
    // it.
    mutable int calls = 0;
};

TEST_F(ShaderRecordTest, APassTableRenumbersWhatTheProgramRefuses) {
    KySemanticAdapterTable shaderTable(4);
    shaderTable.SetStreamSemantic(0, "POSITION", 0);
    shaderTable.SetStreamSemantic(1, "NORMAL", 0);
    // Asks for the same stream semantic as entry 0, which makes the two a group competing for
    // POSITION indices.
    shaderTable.SetStreamSemantic(2, "POSITION", 0);
    ScriptedProgram program;
    program.accepted = {{"POSITION", 0}, {"POSITION", 1}, {"NORMAL", 0}};
    // This relies on one query per entry, in order: POSITION 0, NORMAL 0, POSITION 0. The third is
    // refused, so entry 2 moves to index 1, which the program accepts.
    program.refuseCall = 3;  // the second POSITION 0
    KySemanticAdapterTable pass;
    KySemanticAdapterTable::ResolveForProgram(&shaderTable, pass, program);
    EXPECT_EQ(pass.GetEntry(0).m_uiStreamSemanticIndex, 0u);
    EXPECT_EQ(pass.GetEntry(1).m_uiStreamSemanticIndex, 0u);
    EXPECT_EQ(pass.GetEntry(2).m_uiStreamSemanticIndex, 1u);

    // Without room for the whole group the copy stays as it is.
    program.accepted = {{"POSITION", 1}, {"NORMAL", 0}};
    program.refuseCall = 0;
    KySemanticAdapterTable::ResolveForProgram(&shaderTable, pass, program);
    EXPECT_EQ(pass.GetEntry(2).m_uiStreamSemanticIndex, 0u);
    // A null shader table leaves pass with the four entries it had.
    KySemanticAdapterTable::ResolveForProgram(nullptr, pass, program);
    EXPECT_EQ(pass.GetNumEntries(), 4u);
}

TEST_F(ShaderRecordTest, AShaderBuildsItsTableFromItsDeclaration) {
    KyPointer<KyShader> shader = new KyShader();
    // With no declaration the shader falls back to a single POSITION entry of three components.
    ASSERT_TRUE(shader->CreateSemanticAdapterTable(nullptr));
    // The reference is kept across the second build below, so the shader must refill this same
    // table.
    const KySemanticAdapterTable& table = shader->GetSemanticAdapterTable();
    ASSERT_EQ(table.GetNumEntries(), 1u);
    EXPECT_STREQ(table.GetEntry(0).m_kStreamSemantic.GetText(), "POSITION");
    EXPECT_EQ(table.GetEntry(0).m_uiComponentCount, 3u);

    KyPointer<KyShaderDeclaration> declaration = KyShaderDeclaration::Create(4, 2);
    ASSERT_TRUE(declaration);
    ASSERT_TRUE(declaration->SetEntryByKind(0, 0, 2, 0));
    ASSERT_TRUE(declaration->SetEntryByKind(1, 13, 1, 0));
    ASSERT_TRUE(declaration->SetEntryByKind(0, 25, 3, 1));
    ASSERT_TRUE(shader->CreateSemanticAdapterTable(declaration));
    // Only the three entries set above reach the table; unused places in the declaration add none.
    ASSERT_EQ(table.GetNumEntries(), 3u);
    EXPECT_STREQ(table.GetEntry(1).m_kStreamSemantic.GetText(), "TEXCOORD");
    EXPECT_EQ(table.GetEntry(1).m_uiStreamSemanticIndex, 1u);
    EXPECT_EQ(table.GetEntry(1).m_uiComponentCount, 2u);
    // Instance rows read TEXCOORD registers but come from their own stream.
    EXPECT_STREQ(table.GetEntry(2).m_kStreamSemantic.GetText(), "INSTANCETRANSFORMS");
    EXPECT_STREQ(table.GetEntry(2).m_kShaderSemantic.GetText(), "TEXCOORD");
    EXPECT_EQ(table.GetEntry(2).m_uiShaderSemanticIndex, 1u);
}

}  // namespace
