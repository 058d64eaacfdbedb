// fv_kyf's library: a description builds objects that describe themselves
// back into an equal graph, and the listings name what a file holds and
// where its camera sees the nodes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "data/json/JSONLibrary.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/nodes/KyAVObjectPalette.h"
#include "engine/main/scene/nodes/KyBSPNode.h"
#include "engine/main/scene/nodes/KyLODNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tools/kyf/FVBox.h"
#include "tools/kyf/KyfBytes.h"
#include "tools/kyf/KyfDescription.h"
#include "tools/kyf/KyfDump.h"
#include "tools/kyf/tests/KyfTestFixture.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

namespace {

// Adds no set-up of its own: each test gets the string table, JSON library, scene-graph library
// and box loader from the base class. RoundTrip is public there, so the free helper below can call
// it through this class.
class KyfToolTest : public kyf::testing_support::KyfTest {
protected:
    // Returns the text of the file, not its path. A file that cannot be opened gives an empty
    // string and no error, which is why ExpectEqualCopy tests for that first.
    static std::string Demo(const char* name = "demo.json") { return Description(name); }
};

// Builds the description, saves and loads it, describes what loaded and
// builds that again: the second load equals the first, top object by top
// object.
void ExpectEqualCopy(const std::string& description, KyStream& loaded, uint32_t topObjects) {
    ASSERT_FALSE(description.empty());
    KyStream built;
    std::string error;
    ASSERT_TRUE(kyf::BuildFromDescription(description.c_str(), built, error)) << error;
    // The first load goes into the caller's stream, so a test can go on to inspect the loaded
    // objects after this helper returns.
    ASSERT_TRUE(KyfToolTest::RoundTrip(built, loaded)) << loaded.GetLastErrorMessage();
    std::string json;
    // Describes what came back from the file rather than what was built, so a value lost in saving
    // or loading also shows in the text.
    ASSERT_TRUE(kyf::DescribeFile(loaded, json, error)) << error;
    KyStream rebuilt;
    ASSERT_TRUE(kyf::BuildFromDescription(json.c_str(), rebuilt, error)) << error;
    KyStream copy;
    ASSERT_TRUE(KyfToolTest::RoundTrip(rebuilt, copy));
    // The count is asserted before the loop, since the loop asks the copy for each index below
    // topObjects.
    ASSERT_EQ(copy.GetObjectCount(), topObjects);
    for (uint32_t i = 0; i < topObjects; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(loaded.GetObjectAt(i)->IsEqual(copy.GetObjectAt(i)));
    }
}

TEST_F(KyfToolTest, ADescriptionWritesAFileThatDescribesAnEqualCopy) {
    KyStream loaded;
    ExpectEqualCopy(Demo(), loaded, 1);
    // A failed ASSERT inside the helper only returns from the helper. Without this check the test
    // would go on with a stream that may hold nothing.
    if (HasFatalFailure()) return;

    const std::string listing = kyf::ListFile(loaded);
    EXPECT_NE(listing.find("classes: 6"), std::string::npos);
    EXPECT_NE(listing.find("m_kName = Drums"), std::string::npos);
    const std::string tree = kyf::ListTree(loaded);
    EXPECT_NE(tree.find("  KyNode \"Drums\" at (2, 0, 1) scale 2"), std::string::npos);
    // A child slot with nothing in it must still appear in the tree, under its own number.
    EXPECT_NE(tree.find("(empty slot 2)"), std::string::npos);
}

// Every class of the frame scene (properties with a texturing property,
// lights and a texture effect, boxes with their materials, switch, LOD,
// sort-adjust, BSP and billboard nodes, LOD data, a palette) comes back
// equal, and what it says reaches the objects.
TEST_F(KyfToolTest, TheFrameSceneDescribesEveryRenderClassIntoAnEqualCopy) {
    KyStream loaded;
    // The tests rely on the order of the four top objects: 0 is the scene, 1 the camera
    // (FrameSceneTest takes it from there), 2 the palette and 3 a node whose children 0 and 1 are
    // the spot light and the texture effect.
    ExpectEqualCopy(Demo("frame.json"), loaded, 4);
    if (HasFatalFailure()) return;
    auto* scene = KyDynamicCast<KyNode>(loaded.GetObjectAt(0));
    ASSERT_NE(scene, nullptr);
    auto* amp = KyDynamicCast<KyLODNode>(scene->GetObjectByName(KyFixedString("Amp")));
    ASSERT_NE(amp, nullptr);
    auto* ranges = KyDynamicCast<KyRangeLODData>(amp->GetLODData());
    ASSERT_NE(ranges, nullptr);
    ASSERT_EQ(ranges->GetRangeCount(), 2u);
    // Range 1 is the [10, 40) one that FrameSceneTest counts on when it draws the LOD node at
    // distance 15.
    EXPECT_EQ(ranges->GetRange(1).farDistance, 40.0f);
    auto* lamp = KyDynamicCast<KySwitchNode>(scene->GetObjectByName(KyFixedString("Lamp")));
    ASSERT_NE(lamp, nullptr);
    // FrameSceneTest expects "LampOn" among the drawn boxes because of this index.
    EXPECT_EQ(lamp->GetIndex(), 1);
    auto* glass = KyDynamicCast<KyNode>(scene->GetObjectByName(KyFixedString("Glass")));
    ASSERT_NE(glass, nullptr);
    auto* blend = KyDynamicCast<KyAlphaProperty>(glass->GetProperty(KyProperty::kAlpha));
    ASSERT_NE(blend, nullptr);
    EXPECT_TRUE(blend->GetAlphaBlending());
    auto* wall = KyDynamicCast<KyBSPNode>(scene->GetObjectByName(KyFixedString("Wall")));
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->GetModelPlane(), (KyPlane{{1, 0, 0}, 10}));
    auto* palette = KyDynamicCast<KyDefaultAVObjectPalette>(loaded.GetObjectAt(2));
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->GetCount(), 2u);
    // Compares addresses: the palette entry must come back as a link to the very node in the
    // scene, not to an equal one.
    EXPECT_EQ(palette->GetAVObject("Amp"), amp);
    auto* spot = KyDynamicCast<KySpotLight>(KyDynamicCast<KyNode>(loaded.GetObjectAt(3))->GetAt(0));
    ASSERT_NE(spot, nullptr);
    // The light answers with the cosine of its angle, here that of 30 degrees, about 0.866.
    // std::cos takes radians, hence the factor of pi / 180, and the comparison leaves room for
    // float rounding.
    EXPECT_FLOAT_EQ(spot->GetSpotAngleCos(), std::cos(30.0f * 3.14159265f / 180.0f));
    auto* poster = KyDynamicCast<KyAVObject>(scene->GetObjectByName(KyFixedString("Poster")));
    ASSERT_NE(poster, nullptr);
    auto* skin = KyDynamicCast<KyTexturingProperty>(poster->GetProperty(KyProperty::kTexturing));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetDecalMapCount(), 1u);
    ASSERT_NE(skin->GetBaseMap(), nullptr);
    ASSERT_NE(skin->GetBaseMap()->GetTextureTransform(), nullptr);
    EXPECT_EQ(skin->GetBaseMap()->GetTextureTransform()->GetMethod(), 0u);
    EXPECT_EQ(skin->GetDecalMap(1)->GetMaxAnisotropy(), 4u);
    ASSERT_NE(skin->GetShaderMap(1), nullptr);
    EXPECT_EQ(skin->GetShaderMap(1)->GetID(), 7u);
    auto* gobo = KyDynamicCast<KyTextureEffect>(KyDynamicCast<KyNode>(loaded.GetObjectAt(3))->GetAt(1));
    ASSERT_NE(gobo, nullptr);
    // The effect and the poster's base map refer to one texture, and that sharing has to survive
    // saving and loading, so the pointers themselves are compared.
    EXPECT_EQ(gobo->GetEffectTexture(), skin->GetBaseMap()->GetTexture());
    EXPECT_EQ(gobo->GetCoordinateGenerationType(), KyTextureEffect::kWorldPerspective);
}

TEST_F(KyfToolTest, BrokenDescriptionsAreRefusedWithAReason) {
    struct Row {
        const char* json;
        const char* reason;
    };
    // Each reason is a fragment of the message, so the wording around it may change. Several rows
    // hinge on a count or an index: two numbers for a translation, object 0 naming itself as its
    // child or its LOD data, three numbers that cannot form ranges, two names for one object, and
    // 65536, one more than 16 bits can hold.
    const Row rows[] = {
        {"[1]", "not a JSON object"},
        {R"({"objects": [{"class": "NoSuchClass"}], "top": [0]})", "cannot create NoSuchClass"},
        {R"({"objects": [{"class": "KyNode", "translate": [0, 0], "rotate": [1,0,0,0,1,0,0,0,1]}]})",
         "wrong length"},
        {R"({"objects": [{"class": "KyNode", "translate": [0,0,0], "rotate": [1,0,0,0,1,0,0,0,1],
             "children": [0]}]})", "above it"},
        {R"({"objects": [], "top": [3]})", "not there"},
        {R"({"objects": [{"class": "KyLODNode", "translate": [0,0,0], "rotate": [1,0,0,0,1,0,0,0,1],
             "lodData": 0}]})", "another class"},
        {R"({"objects": [{"class": "KyRangeLODData", "ranges": [0, 10, 20]}]})", "pairs"},
        {R"({"objects": [{"class": "KySortAdjustNode", "translate": [0,0,0], "rotate": [1,0,0,0,1,0,0,0,1],
             "sortingMode": 2}]})", "range"},
        {R"({"objects": [{"class": "KyAlphaProperty", "flags": 65536}]})", "range"},
        {R"({"objects": [{"class": "KyDefaultAVObjectPalette", "names": ["a", "b"], "objects": [-1]}]})",
         "pair"},
        {R"({"objects": [{"class": "KyPointLight", "translate": [0,0,0], "rotate": [1,0,0,0,1,0,0,0,1],
             "unaffected": [0]}]})", "other than a node"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        // A new stream and message for each row, so nothing left by one refusal can reach the
        // next.
        KyStream stream;
        std::string error;
        EXPECT_FALSE(kyf::BuildFromDescription(row.json, stream, error));
        // Being refused is not enough. A row turned down for a different cause fails here, and the
        // message is printed.
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    }
}

TEST_F(KyfToolTest, ScenesNamingOneTextureFileShareItThroughOneTable) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fv_kyf_textures_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string image = (folder / "wood.tga").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loads below. The checks concern the name and settings of the texture, so the
    // content need not be an image.
    std::ofstream(image) << "texels";
    const std::string description = R"({"objects": [{"class": "KySourceTexture", "name": "Wood", "file": ")" + image +
                                    R"(", "layout": 3, "alpha": 1, "mipmap": 1, "static": false}], "top": [0]})";
    KyStream built;
    std::string error;
    ASSERT_TRUE(kyf::BuildFromDescription(description.c_str(), built, error)) << error;
    char* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(built.Save(bytes, size));
    // Copies the saved bytes so that the buffer from Save can be freed at once and the same file
    // loaded twice.
    const std::vector<uint8_t> file(bytes, bytes + size);
    tov::Free(bytes);

    KyPointer<KySharedTextureTable> table = new KySharedTextureTable();
    KyStream first, second;
    // RoundTrip is not used here because it offers no point between making the stream and loading
    // it at which to set the table. Both streams must have the table before Load.
    for (KyStream* stream : {&first, &second}) {
        stream->SetKeepObjectTable(true);
        stream->SetTextureTable(table);
        ASSERT_TRUE(stream->Load(file.data(), size));
    }
    // The same address from two separate loads shows that the second took its texture from the
    // table.
    EXPECT_EQ(first.GetObjectAt(0), second.GetObjectAt(0));
    const std::string listing = kyf::ListTextures({&first, &second}, {"a.kyf", "b.kyf"});
    EXPECT_NE(listing.find("source textures: 1\n"), std::string::npos) << listing;
    // The line breaks and indents are part of the match: both users must follow directly under the
    // texture, in the order the streams were passed.
    EXPECT_NE(listing.find(", shared\n      a.kyf object 0\n      b.kyf object 0\n"), std::string::npos) << listing;

    std::string json;
    ASSERT_TRUE(kyf::DescribeFile(first, json, error)) << error;
    // Matches the values given in the description above, but also the key order and spacing that
    // DescribeFile writes, so a change in its layout breaks this line.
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
        // The first five seeds must load and the last two must fail. A new seed has to go in on
        // the right side of that border, with this 5 and the count of 7 adjusted.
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
        // rfind with position 0 can match only at the start of the line, so it acts as a prefix
        // test. Lines without an arrow must be skipped here, because the offset is added to the
        // line's pointer below.
        if (line.rfind("  node ", 0) != 0 || arrow == std::string::npos) continue;
        // Both scans must convert all their values before an entry is stored. A line "  node 5 ...
        // -> (0.57, 0.41)" gives centres[5] = {0.57, 0.41}; if a number came twice, the later line
        // would win.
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
    // Worked by hand: "Drums" at (2, 0, 1) is 12 ahead of the eye at
    // (-10, 1, 0), 1 to its right and 1 below it; at distance 1 the frustum
    // spans 0.6 to each side and 0.45 up and down.
    ASSERT_EQ(listed.count(5), 1u) << listing;
    // The offset to the right is 1/12 = 0.0833 at distance 1; over 0.6 that is 0.1389, and half of
    // it added to the middle gives x = 0.5694.
    EXPECT_NEAR(listed.at(5).first, 0.5f + 0.5f * (1.0f / 12) / 0.6f, 1e-6f);
    // Likewise 0.0833 / 0.45 = 0.1852, and half of that taken from 0.5 gives y = 0.4074. A point
    // below the eye has the smaller y, so screen y grows upwards.
    EXPECT_NEAR(listed.at(5).second, 0.5f - 0.5f * (1.0f / 12) / 0.45f, 1e-6f);

    KyCamera* camera = nullptr;
    // Searches all loaded objects, not only the top ones, which works because RoundTrip keeps the
    // object table. The first camera found is used.
    for (uint32_t i = 0; i < loaded.GetLoadedObjectCount() && camera == nullptr; ++i)
        camera = KyDynamicCast<KyCamera>(loaded.GetLoadedObject(i));
    ASSERT_NE(camera, nullptr);
    char row[128];
    const float(&m)[4][4] = camera->GetWorldToCameraMatrix();
    // Adding 0.0 turns a negative zero into a plain one, so the text never reads "-0". Nine
    // significant digits are enough to tell any two floats apart.
    std::snprintf(row, sizeof(row), "  [%.9g, %.9g, %.9g, %.9g]\n", m[0][0] + 0.0, m[0][1] + 0.0, m[0][2] + 0.0,
                  m[0][3] + 0.0);
    EXPECT_NE(listing.find(row), std::string::npos) << row;

    // One frame: the camera, then a 0.01-wide clear on every centre in view.
    KyPointer<kytest::RecordingRenderer> renderer = new kytest::RecordingRenderer();
    ASSERT_TRUE(renderer->BeginFrame());
    // This clear is recorded with the bind and not as a kClear call, so the clears found later are
    // just the marks made in the loop.
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
    renderer->SetCameraData(camera);
    // From a node's index among the loaded objects, the number the listing uses, to the position
    // of its mark among the recorded clears.
    std::map<uint32_t, uint32_t> clearOfNode;
    for (uint32_t i = 0; i < loaded.GetLoadedObjectCount(); ++i) {
        const auto* node = KyDynamicCast<KyNode>(loaded.GetLoadedObject(i));
        float x = 0, y = 0;
        // Objects that are not nodes, and nodes whose centre the camera does not project, get no
        // mark and no entry.
        if (node == nullptr || !camera->WorldPtToScreenPt(node->GetWorldTransform().translate, x, y)) continue;
        // The sides are given as left, right, top, bottom, with the top at the larger y. The mark
        // lies evenly around the centre, so averaging opposite sides gives the centre back.
        const KyRect mark{x - 0.005f, x + 0.005f, y + 0.005f, y - 0.005f};
        // Taken before the clear is made: the number of clears so far is the index the next one
        // will have. The third node marked finds two and stores 2.
        clearOfNode[i] = static_cast<uint32_t>(renderer->Find(kytest::RecordingRenderer::Call::kClear).size());
        renderer->ClearBuffer(&mark, KyRenderer::kClearBackBuffer);
    }
    ASSERT_TRUE(renderer->EndUsingRenderTargetGroup());
    ASSERT_TRUE(renderer->EndFrame());
    ASSERT_TRUE(renderer->DisplayFrame());

    const auto cameras = renderer->Find(kytest::RecordingRenderer::Call::kSetCamera);
    ASSERT_EQ(cameras.size(), 1u);
    // The eye and the 0.6 half-width are the figures the hand calculation above starts from.
    EXPECT_EQ(cameras[0].location, (KyPoint3{-10, 1, 0}));
    EXPECT_FLOAT_EQ(cameras[0].frustum.m_fRight, 0.6f);
    const auto clears = renderer->Find(kytest::RecordingRenderer::Call::kClear);
    // Equal counts here, together with an entry for every listed node in the loop, mean that the
    // listing and the frame cover exactly the same nodes.
    ASSERT_EQ(clears.size(), listed.size());
    for (const auto& [node, position] : listed) {
        SCOPED_TRACE(node);
        // Must come before the lookup with [], which would add a missing node with index 0 and
        // compare it with the wrong mark.
        ASSERT_EQ(clearOfNode.count(node), 1u);
        const KyRect& mark = clears[clearOfNode[node]].rect;
        EXPECT_NEAR((mark.m_left + mark.m_right) * 0.5f, position.first, 1e-6f);
        EXPECT_NEAR((mark.m_top + mark.m_bottom) * 0.5f, position.second, 1e-6f);
    }
}

}  // namespace
