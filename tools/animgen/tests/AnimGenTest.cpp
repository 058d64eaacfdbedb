// fv_animgen's curve set: the three copies load equal, every pair agrees,
// and damaged forms are refused or leave their data empty.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/animation/keys/KyFloatData.h"
#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tools/animgen/AnimGen.h"
#include "tov/Strings/InternedString.h"

namespace {

// Takes the curve set through saving, rewriting and loading. The fixture starts the libraries from
// the string table up, shuts them down in reverse and gives each test a folder on disk. One test
// saves the built objects, loads them as the reference and holds three rewritten copies against
// it; the other feeds broken bytes straight to a stream. Objects held by a test body are released
// before TearDown, which gtest calls after the body returns.
class AnimGenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyAnimationLibrary::Init();
        // The process id keeps test processes that run side by side out of each other's folder,
        // which TearDown deletes whole.
        m_folder = std::filesystem::temp_directory_path() / ("animgen-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(m_folder);
        KyAnimationLibrary::Shutdown();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    std::string Put(const char* name, const kyf::Bytes& bytes) {
        const std::string path = (m_folder / name).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and the caller can open the path at once.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::filesystem::path m_folder;
};

TEST_F(AnimGenTest, TheHostBigEndianAnd20501CopiesLoadEqualAndEveryPairAgrees) {
    std::vector<KyPointer<KyObject>> objects = animgen::BuildCurves();
    ASSERT_FALSE(objects.empty());
    KyStream stream;
    for (const auto& object : objects) stream.InsertObject(object);
    const std::string host = (m_folder / "curves.kyf").string();
    ASSERT_TRUE(stream.Save(host.c_str()));
    std::vector<KyPointer<KyObject>> loaded;
    // With no reference to compare to, this call fills loaded, which the later calls pass as their
    // reference.
    animgen::CheckResult result = animgen::CheckFile(host, nullptr, &loaded);
    ASSERT_TRUE(result.loaded) << result.refusal;
    EXPECT_EQ(loaded.size(), objects.size());
    EXPECT_GT(result.checks, 54u * 201u);
    EXPECT_EQ(result.differ, 0u) << result.summary;
    // Objects are compared by position, so the file has to keep the order in which they were
    // inserted.
    for (uint32_t i = 0; i < objects.size(); ++i) EXPECT_TRUE(objects[i]->IsEqual(loaded[i])) << i;

    struct Row {
        const char* name;
        animgen::RecordForm form;
    };
    animgen::RecordForm bigEndian;
    bigEndian.bigEndian = true;
    animgen::RecordForm old;
    old.version = 0x14050001;
    animgen::RecordForm plain;
    for (const Row& row :
         {Row{"be.kyf", bigEndian}, Row{"old.kyf", old}, Row{"plain.kyf", plain}}) {
        SCOPED_TRACE(row.name);
        const std::string path = Put(row.name, animgen::WriteRecords(objects, row.form));
        result = animgen::CheckFile(path, &loaded, nullptr);
        ASSERT_TRUE(result.loaded) << result.refusal;
        // Against a reference the count is exactly one check per object plus one, so a skipped
        // object shows even when nothing differs.
        EXPECT_EQ(result.checks, objects.size() + 1);
        EXPECT_EQ(result.differ, 0u) << result.summary;
    }
    // Half a big-endian copy is refused.
    kyf::Bytes cut = animgen::WriteRecords(objects, bigEndian);
    cut.resize(cut.size() / 2);
    result = animgen::CheckFile(Put("half.kyf", cut), &loaded, nullptr);
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(result.refusal, "Damaged KYF file.");
}

TEST_F(AnimGenTest, DamagedFormsAreRefusedOrLeaveTheirDataEmpty) {
    std::vector<KyPointer<KyObject>> objects = animgen::BuildCurves();
    const std::vector<kyf::Bytes> damaged = animgen::DamagedFiles(objects);
    ASSERT_EQ(damaged.size(), 4u);
    // One stream takes all four loads, so a refused load must leave it fit for the next.
    KyStream stream;
    EXPECT_FALSE(stream.Load(damaged[0].data(), static_cast<uint32_t>(damaged[0].size())))
        << "cut in half";
    EXPECT_FALSE(stream.Load(damaged[1].data(), static_cast<uint32_t>(damaged[1].size())))
        << "a count past its record";
    for (uint32_t i : {2u, 3u}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(stream.Load(damaged[i].data(), static_cast<uint32_t>(damaged[i].size())));
        auto* data = KyDynamicCast<KyFloatData>(stream.GetObjectAt(0));
        ASSERT_NE(data, nullptr);
        // The damaged object comes first in the file and still exists, only without keys.
        EXPECT_EQ(data->GetNumKeys(), 0u);
        EXPECT_NE(stream.GetObjectAt(1), nullptr) << "the rest of the file loads";
    }
}

}  // namespace
