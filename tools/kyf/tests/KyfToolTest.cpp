// fv_kyf's library: a description builds objects that describe themselves
// back into an equal graph, and the listings name what a file holds and
// where its camera sees the nodes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "data/json/JSONLibrary.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "engine/testsupport/RecordingRenderer.h"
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

TEST_F(KyfToolTest, ScenesNamingOneTextureFileShareItThroughOneTable) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fv_kyf_textures_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string image = (folder / "wood.tga").string();
    std::ofstream(image) << "texels";
    const std::string description = R"({"objects": [{"class": "KySourceTexture", "name": "Wood", "file": ")" + image +
                                    R"(", "layout": 3, "alpha": 1, "mipmap": 1, "static": false}], "top": [0]})";
    KyStream built;
    std::string error;
    ASSERT_TRUE(kyf::BuildFromDescription(description.c_str(), built, error)) << error;
    char* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(built.Save(bytes, size));
    const std::vector<uint8_t> file(bytes, bytes + size);
    tov::Free(bytes);

    KyPointer<KySharedTextureTable> table = new KySharedTextureTable();
    KyStream first, second;
    for (KyStream* stream : {&first, &second}) {
        stream->SetKeepObjectTable(true);
        stream->SetTextureTable(table);
        ASSERT_TRUE(stream->Load(file.data(), size));
    }
    EXPECT_EQ(first.GetObjectAt(0), second.GetObjectAt(0));
    const std::string listing = kyf::ListTextures({&first, &second}, {"a.kyf", "b.kyf"});
    EXPECT_NE(listing.find("source textures: 1\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find(", shared\n      a.kyf object 0\n      b.kyf object 0\n"), std::string::npos) << listing;

    std::string json;
    ASSERT_TRUE(kyf::DescribeFile(first, json, error)) << error;
    EXPECT_NE(json.find(R"("layout": 3, "alpha": 1, "mipmap": 1, "static": false)"), std::string::npos) << json;
    const std::string outOfRange = R"({"objects": [{"class": "KySourceTexture", "file": "a.tga", "alpha": 4}]})";
    EXPECT_FALSE(kyf::BuildFromDescription(outOfRange.c_str(), built, error));
    EXPECT_NE(error.find("out of range"), std::string::npos) << error;
    std::filesystem::remove_all(folder);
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

// The listing's "node N ... -> (x, y)" lines by node number.
std::map<uint32_t, std::pair<float, float>> ProjectedCentres(const std::string& listing) {
    std::map<uint32_t, std::pair<float, float>> centres;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        unsigned node = 0;
        float x = 0, y = 0;
        const size_t arrow = line.find("-> (");
        if (line.rfind("  node ", 0) != 0 || arrow == std::string::npos) continue;
        if (std::sscanf(line.c_str(), "  node %u", &node) == 1 &&
            std::sscanf(line.c_str() + arrow, "-> (%f, %f)", &x, &y) == 2)
            centres[node] = {x, y};
    }
    return centres;
}

// The camera listing against a frame drawn through the render framework:
// the demo's camera goes to a recording renderer and a small clear marks
// each node centre it projects; the listing names the same places and the
// same matrix.
TEST_F(KyfToolTest, TheCameraListingMatchesTheClearsOfOneFrame) {
    KyStream built;
    std::string error;
    ASSERT_TRUE(kyf::BuildFromDescription(Demo().c_str(), built, error)) << error;
    KyStream loaded;
    ASSERT_TRUE(RoundTrip(built, loaded));

    const std::string listing = kyf::ListFile(loaded);
    const auto listed = ProjectedCentres(listing);
    ASSERT_EQ(listed.size(), 4u) << listing;

    KyCamera* camera = nullptr;
    for (uint32_t i = 0; i < loaded.GetLoadedObjectCount() && camera == nullptr; ++i)
        camera = KyDynamicCast<KyCamera>(loaded.GetLoadedObject(i));
    ASSERT_NE(camera, nullptr);
    char row[128];
    const float(&m)[4][4] = camera->GetWorldToCameraMatrix();
    std::snprintf(row, sizeof(row), "  [%.9g, %.9g, %.9g, %.9g]\n", m[0][0] + 0.0, m[0][1] + 0.0, m[0][2] + 0.0,
                  m[0][3] + 0.0);
    EXPECT_NE(listing.find(row), std::string::npos) << row;

    // One frame: the camera, then a 0.01-wide clear on every centre in view.
    KyPointer<kytest::RecordingRenderer> renderer = new kytest::RecordingRenderer();
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
    renderer->SetCameraData(camera);
    std::map<uint32_t, uint32_t> clearOfNode;
    for (uint32_t i = 0; i < loaded.GetLoadedObjectCount(); ++i) {
        const auto* node = KyDynamicCast<KyNode>(loaded.GetLoadedObject(i));
        float x = 0, y = 0;
        if (node == nullptr || !camera->WorldPtToScreenPt(node->GetWorldTransform().translate, x, y)) continue;
        const KyRect mark{x - 0.005f, x + 0.005f, y + 0.005f, y - 0.005f};
        clearOfNode[i] = static_cast<uint32_t>(renderer->Find(kytest::RecordingRenderer::Call::kClear).size());
        renderer->ClearBuffer(&mark, KyRenderer::kClearBackBuffer);
    }
    ASSERT_TRUE(renderer->EndUsingRenderTargetGroup());
    ASSERT_TRUE(renderer->EndFrame());
    ASSERT_TRUE(renderer->DisplayFrame());

    const auto cameras = renderer->Find(kytest::RecordingRenderer::Call::kSetCamera);
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].location, (KyPoint3{-10, 1, 0}));
    EXPECT_FLOAT_EQ(cameras[0].frustum.m_fRight, 0.6f);
    const auto clears = renderer->Find(kytest::RecordingRenderer::Call::kClear);
    ASSERT_EQ(clears.size(), listed.size());
    for (const auto& [node, position] : listed) {
        SCOPED_TRACE(node);
        ASSERT_EQ(clearOfNode.count(node), 1u);
        const KyRect& mark = clears[clearOfNode[node]].rect;
        EXPECT_NEAR((mark.m_left + mark.m_right) * 0.5f, position.first, 1e-6f);
        EXPECT_NEAR((mark.m_top + mark.m_bottom) * 0.5f, position.second, 1e-6f);
    }
}

}  // namespace
