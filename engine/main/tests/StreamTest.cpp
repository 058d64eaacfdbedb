// The file container: header forms and versions, byte order, the class
// table with its skippable and unknown classes, shared objects, record
// sizes, and damaged files refused with error 6.
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/stream/KyMemStream.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace kytest {
namespace {

using kyf::FieldWriter;
using kyf::FileBytes;

constexpr size_t kLineLength = 39;

// A file of one named node with one string tag, in the given form.
FileBytes NodeFile(bool bigEndian = false) {
    FileBytes file;
    file.bigEndian = bigEndian;
    file.classes = {"KyNode", "KyStringExtraData"};
    file.strings = {"Root", "Tag", "Value"};
    FieldWriter node = file.Writer();
    kyf::PutObjectNET(node, 0, {1}, 0xFFFFFFFF);
    kyf::PutAVObject(node, 0x10, 3.0f, {});
    kyf::PutNode(node, {}, {});
    FieldWriter tag = file.Writer();
    tag.U32(1).U32(2);
    file.objects = {{0, node.Get()}, {1, tag.Get()}};
    file.topObjects = {0};
    return file;
}

using StreamTest = EngineTest;

TEST_F(StreamTest, WrittenFilesStartWithTheLineAndTheHeaderBytes) {
    KyPointer<KyNode> node = new KyNode();
    const std::vector<uint8_t> bytes = SaveToBytes({node});
    ASSERT_GT(bytes.size(), kLineLength + 13);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + kLineLength), "Kestrion File Format, Version 30.1.0.3\n");
    const uint8_t header[] = {0x03, 0x00, 0x01, 0x1E, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(bytes.data() + kLineLength, header, sizeof(header)));
    ASSERT_TRUE(LoadBytes(bytes));
    EXPECT_EQ(m_stream->GetLastError(), 0u);
    EXPECT_TRUE(node->IsEqual(Top(0)));
}

TEST_F(StreamTest, HeaderVersionsAndTextsDecideTheErrorCode) {
    struct Row {
        const char* name;
        std::string line;
        uint32_t version;
        uint32_t userVersion;
        uint32_t error;
        const char* text;
    };
    const Row rows[] = {
        {"too old", "Kestrion File Format, Version 10.1.0.113", 0x0A010071, 0, 3, "KYF version is too old."},
        {"too new", "Kestrion File Format, Version 30.1.0.4", 0x1E010004, 0, 4, "Unknown KYF version."},
        {"user version", "Kestrion File Format, Version 30.1.0.3", 0x1E010003, 1, 4,
         "Unknown KYF user defined version."},
        {"not a scene file", "Some Other Format", 0x1E010003, 0, 2, "Not a KYF file"},
        {"oldest readable", "Kestrion File Format, Version 10.1.0.114", 0x0A010072, 0, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileBytes file;
        file.line = row.line;
        file.version = row.version;
        file.userVersion = row.userVersion;
        EXPECT_EQ(LoadBytes(file.Build()), row.error == 0);
        EXPECT_EQ(m_stream->GetLastError(), row.error);
        EXPECT_STREQ(m_stream->GetLastErrorMessage(), row.text);
    }
    EXPECT_EQ(KyStream::GetVersionFromString("30.1.0.3"), 0x1E010003u);
    EXPECT_EQ(KyStream::GetVersionFromString("20.2.0.5"), 0x14020005u);
}

TEST_F(StreamTest, BigEndianFilesLoadWithAWarningAndNoError) {
    FileBytes file = NodeFile(true);
    FileBytes little = NodeFile();
    ASSERT_TRUE(LoadBytes(file.Build()));
    EXPECT_EQ(m_stream->GetLastError(), 0u);
    EXPECT_NE(std::strstr(m_stream->GetLastErrorMessage(), "has to be endian swapped"), nullptr);
    KyPointer<KyObject> big = Top(0);
    ASSERT_TRUE(LoadBytes(little.Build()));
    EXPECT_TRUE(big->IsEqual(Top(0)));
    auto* node = KyDynamicCast<KyNode>(big.Get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetTranslate().x, 3.0f);
    auto* tag = KyDynamicCast<KyStringExtraData>(node->GetExtraData(KyFixedString("Tag")));
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag->GetValue(), "Value");
}

// Records the arguments a create function was given.
std::vector<std::string> s_arguments;
uint32_t s_calls = 0;
KyObject* CreateWithArguments(const char** arguments, uint32_t count) {
    ++s_calls;
    s_arguments.assign(arguments, arguments + count);
    return new KyExtraData();
}

TEST_F(StreamTest, ClassEntriesPassTheirArgumentsAndUnknownClassesNeedTheSkipBit) {
    KyStream::RegisterLoader("Args", &CreateWithArguments);
    FileBytes file = NodeFile();
    file.classes.push_back("Args\x01" "a\x01" "b");
    file.classes.push_back("Missing");
    FieldWriter plain = file.Writer();
    plain.U32(0xFFFFFFFF);
    file.objects.push_back({2, plain.Get()});
    file.objects.push_back({0x8003, {9, 9, 9, 9, 9}});
    file.topObjects = {0, 3, 2};
    s_calls = 0;
    ASSERT_TRUE(LoadBytes(file.Build()));
    EXPECT_EQ(m_stream->GetLastError(), 5u);
    EXPECT_STREQ(m_stream->GetLastErrorMessage(), "Missing: cannot find create function.");
    EXPECT_EQ(s_calls, 1u);
    EXPECT_EQ(s_arguments, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Top(1), nullptr);
    EXPECT_NE(Top(2), nullptr);

    file.objects.back().classIndex = 3;
    EXPECT_FALSE(LoadBytes(file.Build()));
    EXPECT_EQ(m_stream->GetLastError(), 5u);
    EXPECT_EQ(m_stream->GetObjectCount(), 0u);
    KyStream::UnregisterLoader("Args");
}

KyObject* Refuse(const char**, uint32_t) {
    return nullptr;
}

// An object its create function refuses is stepped over by its stored size:
// the rest of the file loads and links to it are null. Files before record
// sizes cannot step over it and fail.
TEST_F(StreamTest, AnObjectItsCreateFunctionRefusesIsPassedByItsSize) {
    KyStream::RegisterLoader("Refused", &Refuse);
    FileBytes file = NodeFile();
    file.classes.push_back("Refused");
    file.objects.push_back({2, {7, 7, 7, 7, 7, 7}});
    file.objects[0].record[8] = 2;  // the node's extra-data link: the refused object
    file.topObjects = {0, 2, 1};
    ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
    EXPECT_EQ(m_stream->GetLastError(), 0u);
    ASSERT_EQ(m_stream->GetObjectCount(), 3u);
    auto* node = KyDynamicCast<KyNode>(Top(0));
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->GetName().GetText(), "Root");
    EXPECT_EQ(node->GetExtraDataSize(), 0u) << "its link resolved to nothing";
    EXPECT_EQ(Top(1), nullptr);
    EXPECT_NE(KyDynamicCast<KyStringExtraData>(Top(2)), nullptr);

    file.version = 0x14020004;  // 20.2.0.4: no record sizes
    file.line = "Kestrion File Format, Version 20.2.0.4";
    EXPECT_FALSE(LoadBytes(file.Build()));
    EXPECT_EQ(m_stream->GetLastError(), 6u);
    KyStream::UnregisterLoader("Refused");
}

TEST_F(StreamTest, AnInPlaceMarkerInAFileNeverReachesAnObject) {
    // Two arguments, the first starting with 0xFFFFFFFF: the file's bytes are
    // only text to a create function.
    FileBytes file = NodeFile();
    file.classes[0] = std::string("KyNode\x01\xFF\xFF\xFF\xFF\x01", 12) + "AAAAAAAA";
    ASSERT_TRUE(LoadBytes(file.Build()));
    EXPECT_NE(KyDynamicCast<KyNode>(Top(0)), nullptr);
}

TEST_F(StreamTest, SharedObjectsAreWrittenOnceAndSizesMatchTheRecords) {
    KyPointer<KyNode> first = new KyNode();
    KyPointer<KyNode> second = new KyNode();
    KyPointer<KyStringExtraData> shared = new KyStringExtraData(KyFixedString("text"));
    shared->SetName(KyFixedString("Shared"));
    first->AddExtraData(shared);
    second->AddExtraData(shared);
    second->AttachChild(new KyNode());
    const std::vector<uint8_t> bytes = SaveToBytes({first, second, first});
    ASSERT_TRUE(LoadBytes(bytes));
    ASSERT_EQ(m_stream->GetObjectCount(), 3u);
    EXPECT_EQ(Top(0), Top(2));
    auto* a = static_cast<KyNode*>(Top(0));
    auto* b = static_cast<KyNode*>(Top(1));
    EXPECT_EQ(a->GetExtraData(KyFixedString("Shared")), b->GetExtraData(KyFixedString("Shared")));
    EXPECT_TRUE(second->IsEqual(b));

    KyMemStream memory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    KyStream header;
    ASSERT_TRUE(header.LoadHeaderOnly(&memory));
    EXPECT_EQ(header.GetDataBlockCount(), 0u);

    // Each stored size is its record's length: the records end where the
    // top-level list (count and three ids) begins, and a size one short of
    // any record makes that record run past its end.
    std::vector<uint8_t> table;
    uint32_t total = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t size = m_stream->GetLoadedObjectSize(i);
        EXPECT_GT(size, 0u) << i;
        total += size;
        for (int b = 0; b < 4; ++b) table.push_back(static_cast<uint8_t>(size >> (8 * b)));
    }
    const auto at = std::search(bytes.begin(), bytes.end(), table.begin(), table.end());
    ASSERT_NE(at, bytes.end());
    // Then the string table (count, longest, each length and text) and the
    // group count, 0.
    auto word = [&](size_t offset) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    size_t recordsStart = static_cast<size_t>(at - bytes.begin()) + table.size();
    const uint32_t strings = word(recordsStart);
    ASSERT_LT(strings, 8u);
    recordsStart += 8;
    for (uint32_t i = 0; i < strings; ++i) recordsStart += 4 + word(recordsStart);
    EXPECT_EQ(word(recordsStart), 0u);
    recordsStart += 4;
    EXPECT_EQ(recordsStart + total + 16, bytes.size());
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> shorter = bytes;
        --shorter[static_cast<size_t>(at - bytes.begin()) + 4 * i];
        EXPECT_FALSE(LoadBytes(shorter));
        EXPECT_EQ(m_stream->GetLastError(), 6u);
    }
}

TEST_F(StreamTest, DataBlocksAreKeptWhenAskedAndSavedBack) {
    KyPointer<KyNode> node = new KyNode();
    KyStream writer;
    writer.InsertObject(node);
    const uint8_t payload[] = {1, 2, 3};
    writer.AddDataBlock(KyStreamDataBlock::Create(0x41424344, payload, 3));
    char* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(writer.Save(buffer, size));
    ASSERT_TRUE(m_stream->Load(buffer, size));
    EXPECT_EQ(m_stream->GetDataBlockCount(), 0u);
    m_stream->SetKeepDataBlocks(true);
    ASSERT_TRUE(m_stream->Load(buffer, size));
    ASSERT_EQ(m_stream->GetDataBlockCount(), 1u);
    EXPECT_EQ(m_stream->GetDataBlockAt(0)->GetTag(), 0x41424344u);
    EXPECT_EQ(0, std::memcmp(m_stream->GetDataBlockAt(0)->GetData(), payload, 3));
    tov::Free(buffer);
}

TEST_F(StreamTest, DamagedFilesFailWithErrorSixAndReleaseWhatTheyMade) {
    struct Row {
        const char* name;
        void (*damage)(FileBytes& file);
    };
    const Row rows[] = {
        {"class entry of 256 bytes", [](FileBytes& f) { f.classes[1] = std::string(256, 'K'); }},
        {"129 arguments", [](FileBytes& f) { f.classes[1] = "KyStringExtraData" + std::string(129, '\x01'); }},
        {"class index past the table", [](FileBytes& f) { f.objects[1].classIndex = 7; }},
        {"record size past the file", [](FileBytes& f) { f.sizes = {0, 100000}; }},
        {"record overrun", [](FileBytes& f) { f.objects[1].record.resize(5); }},
        {"link id past the table", [](FileBytes& f) { f.topObjects = {5}; }},
        {"extra-data link past the table",
         [](FileBytes& f) { f.objects[0].record[8] = 9; }},
        {"string index past the table", [](FileBytes& f) { f.objects[1].record[0] = 9; }},
        {"too many strings", [](FileBytes& f) { f.strings.assign(65536, ""); }},
        {"a string past the declared longest", [](FileBytes&) {}},
        {"data blocks that do not add up",
         [](FileBytes& f) { f.dataBlocks = {{1, {1, 2}}}; f.version = 0x1E010003; }},
        {"object count past the file", [](FileBytes& f) { f.objects.resize(2); f.topObjects = {0}; }},
    };
    // Kept blocks are read one by one (skipped ones are passed whole).
    m_stream->SetKeepDataBlocks(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileBytes file = NodeFile();
        row.damage(file);
        std::vector<uint8_t> bytes = file.Build();
        if (std::string(row.name) == "data blocks that do not add up") {
            // The section says 10 bytes, its block 2 + 8 = 10, then lies about Z.
            bytes[kLineLength + 13 + 8] = 200;
        }
        if (std::string(row.name) == "object count past the file") bytes[kLineLength + 9] = 0xFF;
        if (std::string(row.name) == "a string past the declared longest") {
            // Three strings, the longest "Value" of 5: declared as 4.
            const uint8_t table[] = {3, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0, 'R'};
            const auto at = std::search(bytes.begin(), bytes.end(), std::begin(table), std::end(table));
            ASSERT_NE(at, bytes.end());
            at[4] = 4;
        }
        const uint32_t liveBefore = KySharedObject::GetLiveObjectCount();
        EXPECT_FALSE(LoadBytes(bytes));
        EXPECT_EQ(m_stream->GetLastError(), 6u);
        EXPECT_STREQ(m_stream->GetLastErrorMessage(), "Damaged KYF file.");
        EXPECT_EQ(m_stream->GetObjectCount(), 0u);
        EXPECT_LE(KySharedObject::GetLiveObjectCount(), liveBefore);
    }
}

TEST_F(StreamTest, FloatsFromFilesLoseNaNAndInfinities) {
    struct Row {
        float stored;
        float loaded;
    };
    for (const Row& row : {Row{NAN, 0.0f}, Row{INFINITY, FLT_MAX}, Row{-INFINITY, -FLT_MAX}, Row{-2.5f, -2.5f}}) {
        SCOPED_TRACE(row.stored);
        FileBytes file;
        file.classes = {"KyNode"};
        FieldWriter node = file.Writer();
        kyf::PutObjectNET(node, 0xFFFFFFFF, {}, 0xFFFFFFFF);
        kyf::PutAVObject(node, 0x10, row.stored, {});
        kyf::PutNode(node, {}, {});
        file.objects = {{0, node.Get()}};
        file.topObjects = {0};
        ASSERT_TRUE(LoadBytes(file.Build()));
        EXPECT_EQ(static_cast<KyNode*>(Top(0))->GetTranslate().x, row.loaded);
    }
}

// Arrays pass a quick scan first: the rule must still reach a NaN or an
// infinity wherever it lies, and leave the largest finite floats and the
// smallest ones alone.
TEST_F(StreamTest, ArraysOfFloatsLoseNaNAndInfinitiesWhereverTheyLie) {
    struct Row {
        uint32_t length;
        uint32_t at;
        float stored;
        float loaded;
    };
    const Row rows[] = {{1, 0, NAN, 0.0f},          {7, 6, INFINITY, FLT_MAX},  {64, 0, -INFINITY, -FLT_MAX},
                        {64, 37, -NAN, 0.0f},       {64, 63, FLT_MAX, FLT_MAX}, {9, 4, -FLT_MAX, -FLT_MAX},
                        {9, 8, FLT_MIN / 4, FLT_MIN / 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.stored << " at " << row.at << " of " << row.length);
        std::vector<float> values(row.length, 1.5f);
        values[row.at] = row.stored;
        const bool special = std::isnan(row.stored) || std::isinf(row.stored);
        EXPECT_EQ(KyStream::MayHoldSpecialFloats(values.data(), row.length), special);
        KyStream::SanitizeFloats(values.data(), row.length);
        for (uint32_t i = 0; i < row.length; ++i) EXPECT_EQ(values[i], i == row.at ? row.loaded : 1.5f) << i;
    }
}

// A file whose writes fail after a number of bytes.
class FailingFile : public tov::File {
public:
    explicit FailingFile(uint32_t room) : m_room(room) {}
    bool IsGood() const override { return true; }
    bool Seek(int64_t offset, int32_t origin) override {
        if (!seeks) return false;
        m_position = static_cast<int32_t>(origin == 1 ? m_position + offset : offset);
        return true;
    }
    uint32_t GetSize() override { return static_cast<uint32_t>(m_position); }
    uint32_t RawRead(void*, uint32_t) override { return 0; }
    uint32_t RawWrite(const void*, uint32_t count) override {
        if (count > m_room) return 0;
        m_room -= count;
        return count;
    }
    bool Flush() override { return flushes; }
    bool flushes = true;
    bool seeks = true;

private:
    uint32_t m_room;
};

TEST_F(StreamTest, SaveAnswersFalseWhenAWriteASeekOrTheFlushFails) {
    KyPointer<KyNode> node = new KyNode();
    node->SetName(KyFixedString("Name"));
    KyStream stream;
    stream.InsertObject(node);
    FailingFile roomy(1 << 20);
    EXPECT_TRUE(stream.Save(&roomy));
    FailingFile tight(60);
    EXPECT_FALSE(stream.Save(&tight));
    FailingFile noFlush(1 << 20);
    noFlush.flushes = false;
    EXPECT_FALSE(stream.Save(&noFlush));
    // The size table is written last, back at its place.
    FailingFile noSeek(1 << 20);
    noSeek.seeks = false;
    EXPECT_FALSE(stream.Save(&noSeek));
}

// The stream's file name is the last one given to a load or a save by name,
// standardised the same way by both.
TEST_F(StreamTest, SavingByNameRecordsTheNameAsLoadingByNameDoes) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fv_stream_names_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "." / "named.kyf").string();
    KyPointer<KyNode> node = new KyNode();
    KyStream saver;
    EXPECT_STREQ(saver.GetFileName(), "");
    saver.InsertObject(node);
    ASSERT_TRUE(saver.Save(path.c_str()));
    KyStream loader;
    ASSERT_TRUE(loader.Load(path.c_str()));
    EXPECT_STRNE(saver.GetFileName(), "");
    EXPECT_STREQ(saver.GetFileName(), loader.GetFileName());

    // A save that cannot create its file still names it.
    const std::string missing = (folder / "no folder" / "other.kyf").string();
    EXPECT_FALSE(saver.Save(missing.c_str()));
    EXPECT_FALSE(loader.Load(missing.c_str()));
    EXPECT_STREQ(saver.GetFileName(), loader.GetFileName());
    std::filesystem::remove_all(folder);
}

TEST_F(StreamTest, DeepCopiesAreEqualAndSeparate) {
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString("Root"));
    KyPointer<KyNode> child = new KyNode();
    child->SetTranslate({1, 2, 3});
    root->AttachChild(child);
    KyPointer<KyObject> copy = root->CreateDeepCopy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), root.Get());
    EXPECT_TRUE(root->IsEqual(copy));
}

}  // namespace
}  // namespace kytest
