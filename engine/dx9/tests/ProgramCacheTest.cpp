// The GPU program caches: file and source names, accepted profiles,
// generation and its uniforms, the file round trip, locked caches, cache
// files that are cut short or carry a code size past their end, and entries
// appended only to a file on disk.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/dx9/programs/KyDX9GPUProgramCache.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"

namespace {

using dx9test::ShaderTest;
using Bytes = std::vector<char>;

// Both sources read a single uniform, Tint, and differ only in their result. That lets a test
// offer a second uniform and see it dropped.
const char* const kTint = "float4 Tint;\nfloat4 Main() : COLOR { return Tint; }\n";
const char* const kTwice = "float4 Tint;\nfloat4 Main() : COLOR { return Tint * 2; }\n";

// The list ends at a null entry, and a null list counts as empty. Names are compared by content
// and case, not by pointer.
bool Contains(const char* const* list, const char* profile) {
    for (; list != nullptr && *list != nullptr; ++list)
        if (std::string(*list) == profile) return true;
    return false;
}

// Gives each test a cache folder of its own and the means to damage a cache file. The damage tests
// share one path: SaveTwo writes a good file, ReadFile takes its bytes, the test changes them,
// WriteFile puts them back and LoadedCount tells how many entries a new cache still reads.
class ProgramCacheTest : public ShaderTest {
protected:
    void SetUp() override {
        ShaderTest::SetUp();
        // The test's name is part of the folder, so tests do not see each other's files; emptying
        // it first keeps files of an earlier run from being loaded.
        folder = std::string(::testing::TempDir()) + "dx9cache_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    // The eighth constructor argument, which makes a cache append its entries to the file, stays
    // false here; the append test builds its caches itself. With loadNow the constructor reads the
    // file, otherwise the cache starts empty even if a file exists.
    KyPointer<KyDX9GPUProgramCache> Cache(bool locked = false, bool writeSources = false, bool loadNow = false) {
        return new KyDX9GPUProgramCache(3, folder.c_str(), KyDX9GPUProgramCache::kPixel, "ps_2_0", "Skin", false,
                                        locked, false, writeSources, loadNow);
    }
    // Adds one float4 per name, used as both variable and semantic, behind whatever the array
    // already holds.
    static void Uniforms(KyMaterialResourceArray& uniforms, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            KyPointer<KyMaterialResource> resource = new KyMaterialResource();
            resource->SetType(KyFixedString("float4"));
            resource->SetVariable(KyFixedString(name));
            resource->SetSemantic(KyFixedString(name));
            uniforms.Add(resource);
        }
    }
    // Must match the name a "Skin" cache for ps_2_0 gives its file, which the first test pins
    // down. A cache with another material or profile is not reached through this path.
    std::string CachePath() const { return folder + "/Skin_ps_2_0_DX9.cache"; }
    // A file that cannot be opened gives empty bytes rather than an error.
    Bytes ReadFile() const {
        std::ifstream in(CachePath(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void WriteFile(const Bytes& bytes) const {
        // Truncating matters for the shortened files: without it the old tail could stay behind
        // the new bytes.
        std::ofstream out(CachePath(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // A saved cache of the two programs "A" and "B".
    void SaveTwo() {
        KyPointer<KyDX9GPUProgramCache> cache = Cache();
        KyMaterialResourceArray a{0, 1}, b{0, 1};
        // A is offered a uniform its source does not read, so a later load can show that only Tint
        // was kept.
        Uniforms(a, {"Tint", "Unused"});
        Uniforms(b, {"Tint"});
        ASSERT_NE(cache->GenerateProgram("A", kTint, a), nullptr);
        ASSERT_NE(cache->GenerateProgram("B", kTwice, b), nullptr);
        ASSERT_TRUE(cache->Save());
    }
    uint32_t LoadedCount() {
        // The count comes from a fresh cache that holds nothing but what it read, so it measures
        // the file and not the programs still in memory.
        KyPointer<KyDX9GPUProgramCache> cache = Cache(false, false, true);
        return cache->GetProgramCount();
    }
    std::string folder;
};

TEST_F(ProgramCacheTest, FileAndSourceNamesFollowTheMaterialProfileAndSequence) {
    KyPointer<KyDX9GPUProgramCache> named = new KyDX9GPUProgramCache(
        1, "Data/Shaders/Generated", KyDX9GPUProgramCache::kPixel, "ps_2_0", "Skin", false, false, false, false, false);
    EXPECT_STREQ(named->GetFileName(), "Skin_ps_2_0_DX9.cache");
    // The source name is the folder, the material and a four-digit sequence number joined with
    // backslashes, with "-P" for a pixel program: sequence 4 gives Shader0004-P.hlsl.
    EXPECT_EQ(named->GetSourceFileName(4), "Data/Shaders/Generated\\Skin\\Shader0004-P.hlsl");

    KyPointer<KyDX9GPUProgramCache> cache = Cache(false, true);
    // Failed keys use up sequence numbers as well. Four of them take 0 to 3, so the next program
    // gets 4 although it is the first one to compile.
    for (const char* key : {"F0", "F1", "F2", "F3"}) cache->MarkFailed(key);
    KyMaterialResourceArray uniforms{0, 1};
    Uniforms(uniforms, {"Tint"});
    ASSERT_NE(cache->GenerateProgram("Fifth", kTint, uniforms), nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Skin/Shader0004-P.hlsl")) << "the fifth program's source";
}

TEST_F(ProgramCacheTest, ProfilesAcceptTheLowerOnesTheirTableNames) {
    // No folder is needed, because these caches are only asked for their target lists and neither
    // load nor save.
    KyPointer<KyDX9GPUProgramCache> twoB = new KyDX9GPUProgramCache(1, nullptr, 1, "ps_2_b", "M", false, false, false,
                                                                     false, false);
    KyPointer<KyDX9GPUProgramCache> three = new KyDX9GPUProgramCache(1, nullptr, 1, "ps_3_0", "M", false, false,
                                                                      false, false, false);
    EXPECT_FALSE(Contains(twoB->GetTargets(), "ps_2_a"));
    EXPECT_TRUE(Contains(twoB->GetTargets(), "ps_2_0"));
    // The lists are not a plain ranking: ps_3_0 takes ps_2_a but not ps_2_b, and ps_2_b does not
    // take ps_2_a.
    EXPECT_TRUE(Contains(three->GetTargets(), "ps_2_a"));
    EXPECT_FALSE(Contains(three->GetTargets(), "ps_2_b"));
    // Direct3D 9 pairs a 3.0 vertex shader only with a 3.0 pixel shader, so a ps_2_b pixel profile
    // pulls vs_3_0 down to vs_2_a.
    EXPECT_STREQ(KyDX9ShaderSystem::ChooseVertexProfile("vs_3_0", "ps_2_b"), "vs_2_a");
    EXPECT_STREQ(KyDX9ShaderSystem::ChooseVertexProfile("vs_3_0", "ps_3_0"), "vs_3_0");
}

TEST_F(ProgramCacheTest, GeneratedProgramsKeepOnlyTheUniformsTheyUseAndComeBackFromTheFile) {
    SaveTwo();
    KyPointer<KyDX9GPUProgramCache> cache = Cache(false, false, true);
    EXPECT_EQ(cache->GetProgramCount(), 2u);
    // Two programs with no compile prove that they came from the file.
    EXPECT_EQ(cache->GetCompileCount(), 0u);
    // The array goes in empty and is filled by the lookup. A was saved with Tint and Unused
    // offered, and one uniform comes back. The flag starts true so that the lookup has to clear
    // it.
    KyMaterialResourceArray uniforms{0, 1};
    bool failed = true;
    KyGPUProgram* program = cache->FindProgram("A", uniforms, failed);
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(failed);
    ASSERT_EQ(uniforms.GetSize(), 1u);
    EXPECT_STREQ(uniforms.GetAt(0)->GetVariable().GetText(), "Tint");
    EXPECT_EQ(program->GetProgramType(), KyGPUProgram::kPixelProgram);
    EXPECT_NE(static_cast<KyD3DShaderProgram*>(program)->GetConstantTable(), nullptr);
}

TEST_F(ProgramCacheTest, RelativeCacheFilesAreLookedForThroughTheNativeDirectMount) {
    EXPECT_EQ(KyGPUProgramCacheFile::GetOnDiskName("Data/Shaders\\Skin_ps_2_0_DX9.cache"),
              "NativeExeDirect\\Data/Shaders\\Skin_ps_2_0_DX9.cache");
    // A leading slash, a leading backslash or a drive letter makes a name absolute, and it passes
    // unchanged. Only the relative name above gets the prefix, and its mixed separators stay as
    // they are.
    EXPECT_EQ(KyGPUProgramCacheFile::GetOnDiskName("/var/cache/Skin.cache"), "/var/cache/Skin.cache");
    EXPECT_EQ(KyGPUProgramCacheFile::GetOnDiskName("\\Cache\\Skin.cache"), "\\Cache\\Skin.cache");
    EXPECT_EQ(KyGPUProgramCacheFile::GetOnDiskName("C:\\Cache\\Skin.cache"), "C:\\Cache\\Skin.cache");
}

// The hook is a plain function pointer and cannot capture, so the hidden path and the former hook
// live at file scope. Both must be set before the hook is installed.
std::string s_hiddenPath;
tov::File::AccessHook s_formerAccess = nullptr;
// Denies one exact path and passes every other on to the former hook.
bool HidingAccess(const char* path, int32_t mode) {
    return path != s_hiddenPath && s_formerAccess(path, mode);
}

TEST_F(ProgramCacheTest, AnEntryIsAppendedOnlyToACacheFileOnDisk) {
    SaveTwo();
    KyMaterialResourceArray uniforms{0, 1};
    Uniforms(uniforms, {"Tint"});
    // Each call makes a new cache that appends and does not load, so it knows nothing of the
    // entries already in the file.
    auto appending = [this] {
        return KyPointer<KyDX9GPUProgramCache>(new KyDX9GPUProgramCache(
            3, folder.c_str(), KyDX9GPUProgramCache::kPixel, "ps_2_0", "Skin", false, false, true, false, false));
    };
    ASSERT_NE(appending()->GenerateProgram("C", kTwice, uniforms), nullptr);
    // The cache that made C held only C. Three entries can therefore only mean that its record was
    // added behind A and B, not that the file was rewritten.
    EXPECT_EQ(LoadedCount(), 3u) << "appended behind the two saved";

    // A file readable under its name but not on disk (an archive's copy):
    // the cache is written whole (here: the one program it holds), never a
    // record without its header.
    KyPointer<KyDX9GPUProgramCache> hidden = appending();
    s_hiddenPath = KyGPUProgramCacheFile::GetOnDiskName(hidden->GetFilePath()).c_str();
    s_formerAccess = tov::File::GetAccessHook();
    tov::File::SetAccessHook(&HidingAccess);
    const bool made = hidden->GenerateProgram("D", kTint, uniforms) != nullptr;
    // The former hook goes back before the assertion, which could leave the test early; the result
    // waits in a bool for that reason.
    tov::File::SetAccessHook(s_formerAccess);
    ASSERT_TRUE(made);
    KyPointer<KyDX9GPUProgramCache> loaded = Cache(false, false, true);
    // The file held A, B and C. Writing the hidden cache whole replaces them with its single
    // program, so the count falls from 3 to 1.
    EXPECT_EQ(loaded->GetProgramCount(), 1u);
    bool failed = true;
    EXPECT_NE(loaded->FindProgram("D", uniforms, failed), nullptr);
}

TEST_F(ProgramCacheTest, ALockedCacheGeneratesNothing) {
    KyPointer<KyDX9GPUProgramCache> cache = Cache(true);
    KyMaterialResourceArray uniforms{0, 1};
    Uniforms(uniforms, {"Tint"});
    EXPECT_EQ(cache->GenerateProgram("A", kTint, uniforms), nullptr);
    // The compile count shows that the request is turned away before the compiler runs, not that a
    // result is thrown away.
    EXPECT_EQ(cache->GetCompileCount(), 0u);
}

TEST_F(ProgramCacheTest, ClassNamesAreReadInAnyCase) {
    SaveTwo();
    Bytes bytes = ReadFile();
    const std::string name = "KyD3DHLSLPixelShader";
    // Lowering the letters in place keeps every length and offset in the file valid. The text is
    // rebuilt from the bytes on each turn, and stepping on by the name's length reaches the second
    // record.
    for (size_t at = 0; (at = std::string(bytes.begin(), bytes.end()).find(name, at)) != std::string::npos;
         at += name.size())
        for (size_t i = 0; i < name.size(); ++i) bytes[at + i] = static_cast<char>(std::tolower(bytes[at + i]));
    WriteFile(bytes);
    EXPECT_EQ(LoadedCount(), 2u);
}

TEST_F(ProgramCacheTest, ACodeSizePastTheFilesEndStopsTheLoad) {
    SaveTwo();
    Bytes bytes = ReadFile();
    // The second program's size field follows its class name.
    const std::string text(bytes.begin(), bytes.end());
    // The inner search finds the first record's name; starting one character later finds the
    // second.
    const size_t second = text.find("KyD3DHLSLPixelShader", text.find("KyD3DHLSLPixelShader") + 1);
    ASSERT_NE(second, std::string::npos);
    // The name is stored with its terminating zero, so the size field begins 20 + 1 = 21 bytes
    // after the name's start.
    const size_t sizeAt = second + std::string("KyD3DHLSLPixelShader").size() + 1;
    // Still positive as a signed 32-bit number, so a check for negative sizes would not catch it;
    // only a comparison with the bytes left does.
    const uint32_t huge = 0x7FFFFFF0;
    std::memcpy(bytes.data() + sizeAt, &huge, 4);
    WriteFile(bytes);
    EXPECT_EQ(LoadedCount(), 1u) << "the first entry stays; the second is refused";
}

TEST_F(ProgramCacheTest, ARecordWhoseCodeMakesNoProgramAddsNoEntry) {
    SaveTwo();
    Bytes bytes = ReadFile();
    const std::string text(bytes.begin(), bytes.end());
    const size_t first = text.find("KyD3DHLSLPixelShader");
    // Past the name, its zero and the 4-byte size: the code begins 25 bytes after the name's
    // start.
    const size_t codeAt = first + std::string("KyD3DHLSLPixelShader").size() + 1 + 4;
    // Not code any more: the version token is gone.
    std::memset(bytes.data() + codeAt, 0, 8);
    WriteFile(bytes);
    // The size field is intact, so the reader can step over the bad code to the next record. A bad
    // size, as in the test above, gives no place to go on from and ends the load.
    EXPECT_EQ(LoadedCount(), 1u) << "the other entry still loads";
}

TEST_F(ProgramCacheTest, AFileCutShortAnywhereLoadsWhatCameBefore) {
    SaveTwo();
    const Bytes whole = ReadFile();
    const std::string text(whole.begin(), whole.end());
    const size_t second = text.find("KyD3DHLSLPixelShader", text.find("KyD3DHLSLPixelShader") + 1);
    struct Case {
        const char* where;
        size_t length;
        uint32_t entries;
    };
    // The offsets follow the record layout. From the second name's start the size field covers
    // bytes 21 to 24 and the code begins at 25, so 5 cuts the name, 22 the size and 40 the code.
    // The first entry is complete in each of these.
    const Case cases[] = {
        {"inside the magic", 10, 0},
        {"inside the platform string", 33, 0},
        {"inside the second class name", second + 5, 1},
        {"inside the second size", second + 22, 1},
        {"inside the second code", second + 40, 1},
        {"one byte short", whole.size() - 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Every case is cut from the whole file, not from the result of the case before.
        WriteFile(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.length)));
        EXPECT_EQ(LoadedCount(), c.entries);
    }
}

// The program record alone: a size past the bytes left is refused before
// anything is allocated or read; code that makes no program is read past
// and answers no program.
class RecordReader : public KyDX9GPUProgramCache {
public:
    // Has no folder and loads nothing; it exists to make the base's ReadProgram callable from the
    // test.
    RecordReader() : KyDX9GPUProgramCache(1, nullptr, kPixel, "ps_2_0", "R", false, false, false, false, false) {}
    using KyDX9GPUProgramCache::ReadProgram;
};

TEST_F(ProgramCacheTest, AProgramRecordsSizeIsHeldToTheBytesLeft) {
    struct Case {
        const char* name;
        uint32_t size;
        bool read;
    };
    // Twelve bytes of code follow the size field in both cases. 1000 runs past them and is
    // refused; 8 fits, so the record is read although its code is unusable.
    const Case cases[] = {{"past the end", 1000, false}, {"inside the file, code claiming more than it holds", 8, true}};
    // Code whose own count claims more than the record holds is never read.
    static const uint32_t kClaimsMore[3] = {0x43505646, 0x00100000, 0xFFFF0300};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        const char className[] = "KyD3DHLSLPixelShader";
        // sizeof counts the terminating zero, so the stored length is 21. The record is then
        // length, name, size and code: 4 + 21 + 4 + 12 bytes.
        const uint32_t length = sizeof(className);
        bytes.insert(bytes.end(), reinterpret_cast<const char*>(&length), reinterpret_cast<const char*>(&length) + 4);
        bytes.insert(bytes.end(), className, className + length);
        bytes.insert(bytes.end(), reinterpret_cast<const char*>(&c.size), reinterpret_cast<const char*>(&c.size) + 4);
        const char* code = reinterpret_cast<const char*>(kClaimsMore);
        bytes.insert(bytes.end(), code, code + 12);
        WriteFile(bytes);
        std::unique_ptr<tov::File> file(tov::File::GetFile(CachePath().c_str(), tov::kFileReadBinary, 0, false));
        ASSERT_TRUE(file && file->IsGood());
        RecordReader reader;
        KyPointer<KyGPUProgram> program;
        // The result tells whether the record could be read past, not whether it gave a program;
        // the program stays null in both cases.
        EXPECT_EQ(reader.ReadProgram(*file, "key", program, false), c.read);
        EXPECT_FALSE(program);
        if (c.read) {
            // With a size of 8 the position is 4 + 21 + 4 + 8 = 37, four bytes before the end of
            // the file: the reader moves by the stored size, whatever the code claims.
            EXPECT_EQ(static_cast<uint32_t>(file->Tell()), 4 + length + 4 + c.size);
        }
    }
}

TEST_F(ProgramCacheTest, AnEmptyCacheFileIsItsHeader) {
    KyPointer<KyDX9GPUProgramCache> cache = new KyDX9GPUProgramCache(
        1, folder.c_str(), KyDX9GPUProgramCache::kVertex, "vs_3_0", "Skin", false, false, false, false, false);
    ASSERT_TRUE(cache->Save());
    // Saving without a program still writes a file. A header that gains or loses a field changes
    // this length, and caches already on disk would no longer match it.
    EXPECT_EQ(std::filesystem::file_size(folder + "/Skin_vs_3_0_DX9.cache"), 57u);
}

}  // namespace
