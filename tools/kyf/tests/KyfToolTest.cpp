// fv_kyf's library: a description builds objects that describe themselves
// back into an equal graph, and the listings name what a file holds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "data/json/JSONLibrary.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "tools/kyf/KyfBytes.h"
#include "tools/kyf/KyfDescription.h"
#include "tools/kyf/KyfDump.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

namespace {

class KyfToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        JSONLibraryStartup();
        KyMainInit();
    }
    void TearDown() override {
        KyMainShutdown();
        JSONLibraryShutdown();
        tov::InternedStringTable::Shutdown();
    }
    static std::string Demo() {
        std::ifstream in(std::string(FV_TEST_SOURCE_DIR) + "/demo.json");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Saves the stream's top objects and loads them back with the table kept.
    static bool RoundTrip(KyStream& from, KyStream& to) {
        char* buffer = nullptr;
        uint32_t size = 0;
        if (!from.Save(buffer, size)) return false;
        to.SetKeepObjectTable(true);
        const bool loaded = to.Load(buffer, size);
        tov::Free(buffer);
        return loaded;
    }
};

TEST_F(KyfToolTest, ADescriptionWritesAFileThatDescribesAnEqualCopy) {
    const std::string demo = Demo();
    ASSERT_FALSE(demo.empty());
    KyStream built;
    std::string error;
    ASSERT_TRUE(kyf::BuildFromDescription(demo.c_str(), built, error)) << error;
    KyStream loaded;
    ASSERT_TRUE(RoundTrip(built, loaded));
    std::string json;
    ASSERT_TRUE(kyf::DescribeFile(loaded, json, error)) << error;
    KyStream rebuilt;
    ASSERT_TRUE(kyf::BuildFromDescription(json.c_str(), rebuilt, error)) << error;
    KyStream copy;
    ASSERT_TRUE(RoundTrip(rebuilt, copy));
    ASSERT_EQ(copy.GetObjectCount(), 1u);
    EXPECT_TRUE(loaded.GetObjectAt(0)->IsEqual(copy.GetObjectAt(0)));

    const std::string listing = kyf::ListFile(loaded);
    EXPECT_NE(listing.find("classes: 6"), std::string::npos);
    EXPECT_NE(listing.find("m_kName = Drums"), std::string::npos);
    const std::string tree = kyf::ListTree(loaded);
    EXPECT_NE(tree.find("  KyNode \"Drums\" at (2, 0, 1) scale 2"), std::string::npos);
    EXPECT_NE(tree.find("(empty slot 2)"), std::string::npos);
}

TEST_F(KyfToolTest, BrokenDescriptionsAreRefusedWithAReason) {
    struct Row {
        const char* json;
        const char* reason;
    };
    const Row rows[] = {
        {"[1]", "not a JSON object"},
        {R"({"objects": [{"class": "NoSuchClass"}], "top": [0]})", "cannot create NoSuchClass"},
        {R"({"objects": [{"class": "KyNode", "translate": [0, 0], "rotate": [1,0,0,0,1,0,0,0,1]}]})",
         "wrong length"},
        {R"({"objects": [{"class": "KyNode", "translate": [0,0,0], "rotate": [1,0,0,0,1,0,0,0,1],
             "children": [0]}]})", "above it"},
        {R"({"objects": [], "top": [3]})", "not there"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        KyStream stream;
        std::string error;
        EXPECT_FALSE(kyf::BuildFromDescription(row.json, stream, error));
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    }
}

TEST_F(KyfToolTest, TheValidSeedFilesLoadAndTheDamagedOnesFail) {
    const std::vector<kyf::Bytes> seeds = kyf::MakeSeedFiles();
    ASSERT_EQ(seeds.size(), 7u);
    for (size_t i = 0; i < seeds.size(); ++i) {
        SCOPED_TRACE(i);
        KyStream stream;
        EXPECT_EQ(stream.Load(seeds[i].data(), static_cast<uint32_t>(seeds[i].size())), i < 5)
            << stream.GetLastErrorMessage();
    }
}

}  // namespace
