// Trails: the ribbon meshes and their indices, the texture's location, the
// points taken and refused, growing and ageing, the length limit, the
// three ribbon counts, and the process-wide point maximum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/presentation/effects/EffectWorld.h"
#include "game/presentation/effects/EffectMaterialLibrary.h"
#include "game/presentation/effects/TrailEffect.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Messages/MessageService.h"
#include "tov/Strings/InternedString.h"

namespace {

// The world the trail sees: what it asked for, and its scene graphs.
class RecordingWorld : public ITQEffectWorld {
public:
    // Records the category and accepts, but delivers nothing later. A test has to hand the trail
    // its answer itself, through Deliver or a message service of its own.
    bool Subscribe(tov::IBase*, const tov::Category& category) override {
        subscribed.push_back(category);
        return true;
    }
    void Unsubscribe(tov::IBase*, const tov::Category&) override { ++unsubscribed; }
    bool Locate(const tov::utf8string& asset, const tov::Category&) override {
        located.push_back(asset.c_str());
        return true;
    }
    // The handle is the count after the push, so the first graph gets 1 and zero is not handed
    // out. RemoveSceneGraph ignores the handle and just counts, so tests check how many graphs
    // went, not which.
    uint32_t AddSceneGraph(KyAVObject* root, const TQSceneSwitches&) override {
        roots.push_back(root);
        return static_cast<uint32_t>(roots.size());
    }
    void RemoveSceneGraph(uint32_t) override { ++removed; }

    std::vector<tov::Category> subscribed;
    int unsubscribed = 0;
    std::vector<std::string> located;
    // Plain pointers that keep nothing alive: compare them while the trail still has its meshes,
    // not after Stop.
    std::vector<KyAVObject*> roots;
    int removed = 0;
};

// Copies a stream into one flat, packed vector: component c of vertex v is at components * v + c.
// With three components, vertex 4 starts at index 12. Tests further down index positions this way.
std::vector<float> ReadFloats(KyMesh* mesh, const KyFixedString& semantic, uint32_t components) {
    std::vector<float> values;
    KyDataStreamLock lock(mesh, semantic, 0, 0, KyDataStream::LOCK_READ);
    const KyDataStreamLock::Range range = lock.GetElementRange(0);
    for (uint32_t i = 0; i < range.m_count; ++i) {
        // Steps by the stream's own stride rather than by components, so padding or other data
        // between two records is skipped.
        const auto* record = reinterpret_cast<const float*>(range.m_pointer + i * range.m_stride);
        values.insert(values.end(), record, record + components);
    }
    return values;
}

class TrailEffect : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but gtest still runs TearDown.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        TQSetEffectWorld(&world);
    }
    void TearDown() override {
        // The trails go first, while the world, the material library and the engine they were
        // built on are still up. The rest is then taken down in the reverse order of SetUp.
        trails.clear();
        TQSetEffectWorld(nullptr);
        TQEffectMaterialLibrary::Release();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // A started trail whose texture has arrived, taking points.
    TQTrailEffect& Trail(int32_t ribbons, float width = 0.5f, float duration = 10.0f) {
        // The vector holds pointers, so a reference returned earlier stays good when a later call
        // makes the vector grow.
        trails.push_back(TQTrailEffectPtr(new TQTrailEffect(ribbons)));
        TQTrailEffect& trail = *trails.back();
        trail.Start(tov::utf8string("urn:trail"), width, duration);
        Deliver(trail, trail.GetResponseCategory(), "C:\\Data\\trail.dds");
        trail.enabled = true;
        return trail;
    }
    // Calls the handler directly, without a message service. A null path gives an answer that
    // carries no location. The answer lives on the stack, so the handler must be done with it when
    // it returns.
    static void Deliver(TQTrailEffect& trail, const tov::Category& category, const char* path) {
        tov::AssetLocatorResponse answer;
        answer.SetURI(tov::utf8string("urn:trail"));
        answer.SetCategory(category);
        if (path != nullptr) {
            tov::AssetLocation location;
            location.path = tov::utf8string(path);
            answer.AddLocation(tov::utf8string("1"), location);
        }
        trail.HandleMessage(&answer, category);
    }

    RecordingWorld world;
    std::vector<TQTrailEffectPtr> trails;
};

TEST_F(TrailEffect, StartMakesCulledMeshesOfPairedVerticesWithTheirIndexPattern) {
    TQTrailEffect& trail = Trail(1);
    ASSERT_EQ(world.located, std::vector<std::string>{"urn:trail"});
    ASSERT_EQ(world.roots.size(), 1u);
    KyMesh* mesh = trail.GetMesh(0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(world.roots[0], mesh);
    EXPECT_STREQ(mesh->GetName().GetText(), "Trail Mesh");
    // No point has been added yet, so there is nothing to draw.
    EXPECT_TRUE(mesh->GetAppCulled());
    // Two vertices of three floats for every point: 15 points would give 30 vertices and 90
    // floats.
    const uint32_t points = trail.GetMeshPointCount();
    EXPECT_EQ(ReadFloats(mesh, KySemantic::Position(), 3).size(), 2u * points * 3);

    KyDataStreamLock lock(mesh, KySemantic::Index(), 0, 0, KyDataStream::LOCK_READ);
    const KyDataStreamLock::Range range = lock.GetElementRange(0);
    // One segment fewer than points, at two triangles a segment: 15 points would give 84 indices.
    ASSERT_EQ(range.m_count, 6 * (points - 1));
    // Written as i + 1 < points because points - 1 would wrap round for an unsigned count of zero.
    for (uint32_t i = 0; i + 1 < points; ++i) {
        SCOPED_TRACE(i);
        // Jumps to the segment's first index by stride, then reads six in a row, which relies on
        // packed 16-bit indices. Segment 2 has v = 4 and must read 4, 6, 5 and 5, 6, 7, joining
        // pair 2 to pair 3.
        const auto* six = reinterpret_cast<const uint16_t*>(range.m_pointer + 6 * i * range.m_stride);
        const uint16_t v = static_cast<uint16_t>(2 * i);
        EXPECT_EQ(std::vector<uint16_t>(six, six + 6),
                  (std::vector<uint16_t>{v, uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 1),
                                         uint16_t(v + 2), uint16_t(v + 3)}));
    }
    auto* depth = KyDynamicCast<KyZBufferProperty>(mesh->GetProperty(KyProperty::kZBuffer));
    ASSERT_NE(depth, nullptr);
    // Tested but not written: nearer things hide the ribbon, while the ribbon leaves no depth that
    // would hide what is drawn after it.
    EXPECT_TRUE(depth->GetZBufferTest());
    EXPECT_FALSE(depth->GetZBufferWrite());
    auto* alpha = KyDynamicCast<KyAlphaProperty>(mesh->GetProperty(KyProperty::kAlpha));
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->GetAlphaBlending());
    EXPECT_EQ(alpha->GetDestBlendMode(), KyAlphaProperty::kAlphaInvSrcAlpha);
    // The located path is the ribbons' base map.
    EXPECT_EQ(trail.GetTextureName(), "C:\\Data\\trail.dds");
    auto* texturing = KyDynamicCast<KyTexturingProperty>(mesh->GetProperty(KyProperty::kTexturing));
    ASSERT_NE(texturing, nullptr);
    ASSERT_NE(texturing->GetBaseMap(), nullptr);
    EXPECT_EQ(texturing->GetBaseMap()->GetTexture(), trail.GetTexture());
    // Needed beside the comparison above, which two null textures would also pass.
    EXPECT_NE(trail.GetTexture(), nullptr);
}

TEST_F(TrailEffect, TakesNoPointsWithoutWidthTextureOrEnoughMovement) {
    TQTrailEffect& narrow = Trail(1, 0.05f);
    // The points lie a whole unit apart and the texture has arrived, so the width of 0.05 is what
    // refuses them.
    for (int i = 0; i < 5; ++i) narrow.AddPoint({0.0f, float(i), 0.0f}, 0.1f);
    EXPECT_EQ(narrow.GetPointCount(), 0u);
    EXPECT_TRUE(narrow.GetMesh(0)->GetAppCulled());

    TQTrailEffect& close = Trail(1);
    close.AddPoint({0.0f, 1.0f, 0.0f}, 0.1f);
    close.AddPoint({0.0f, 1.005f, 0.0f}, 0.1f);  // within 0.01 of the head
    EXPECT_EQ(close.GetPointCount(), 1u);
    // A refused point does not move the head either, so small steps are measured from the last
    // point taken.
    EXPECT_FLOAT_EQ(close.GetHead().y, 1.0f);
    // Comparisons with NaN are false, so a plain "closer than 0.01" check would let this point
    // through. The next call has a good position but an infinite time step, and the count of 1
    // afterwards covers both.
    close.AddPoint({0.0f, std::nanf(""), 0.0f}, 0.1f);
    close.AddPoint({0.0f, 2.0f, 0.0f}, INFINITY);
    EXPECT_EQ(close.GetPointCount(), 1u);

    // An answer on another category, or with no location, brings no texture.
    TQTrailEffectPtr waiting(new TQTrailEffect(1));
    // Built by hand because the Trail helper would deliver a texture at once.
    waiting->Start(tov::utf8string("urn:trail"), 0.5f, 10.0f);
    waiting->enabled = true;
    Deliver(*waiting, tov::AssetLocatorService::MakeResponseCategory(), "C:\\other.dds");
    Deliver(*waiting, waiting->GetResponseCategory(), nullptr);
    EXPECT_EQ(waiting->GetTexture(), nullptr);
    // Width, movement and the enabled flag are all in order here, which leaves the missing texture
    // as the reason for refusal.
    waiting->AddPoint({0.0f, 1.0f, 0.0f}, 0.1f);
    waiting->AddPoint({0.0f, 2.0f, 0.0f}, 0.1f);
    EXPECT_EQ(waiting->GetPointCount(), 0u);
}

TEST_F(TrailEffect, TheFirstSegmentShowsTheRibbonAcrossUpInTheHeadsPlane) {
    TQTrailEffect& trail = Trail(1);
    trail.AddPoint({2.0f, 0.0f, 0.0f}, 0.1f);
    trail.AddPoint({3.0f, 1.0f, 0.0f}, 0.1f);  // x differs: the ribbon lies at the head's x
    ASSERT_EQ(trail.GetPointCount(), 2u);
    KyMesh* mesh = trail.GetMesh(0);
    EXPECT_FALSE(mesh->GetAppCulled());
    // The bound is centred on the head, not on the middle of the segment, which would be (2.5,
    // 0.5, 0).
    EXPECT_EQ(mesh->GetModelBound().center, (KyPoint3{3.0f, 1.0f, 0.0f}));
    const std::vector<float> p = ReadFloats(mesh, KySemantic::Position(), 3);
    const std::vector<float> t = ReadFloats(mesh, KySemantic::TexCoord(), 2);
    // Pair 0 at the point before the head, pair 1 (and every unused pair)
    // at the head; up stays (0, 0, 1) for a move along y.
    const float expected[4][3] = {{3, 0, 0.5f}, {3, 0, -0.5f}, {3, 1, 0.5f}, {3, 1, -0.5f}};
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        EXPECT_FLOAT_EQ(p[3 * v + 0], expected[v][0]);
        EXPECT_FLOAT_EQ(p[3 * v + 1], expected[v][1]);
        EXPECT_FLOAT_EQ(p[3 * v + 2], expected[v][2]);
    }
    // Two values per vertex: the first runs from 0 at the older pair to 1 at the head, the second
    // is 0 on the up side and 1 on the down side.
    EXPECT_EQ(std::vector<float>(t.begin(), t.begin() + 8), (std::vector<float>{0, 0, 0, 1, 1, 0, 1, 1}));
    // Pairs not yet in use sit on the head, so the triangles between them have no area and draw
    // nothing.
    const size_t lastVertex = p.size() / 3 - 1;
    EXPECT_FLOAT_EQ(p[3 * lastVertex + 1], 1.0f);
    // The length is 1 and not the square root of 2: the step in x does not count, in keeping with
    // the ribbon lying at the head's x.
    EXPECT_FLOAT_EQ(trail.GetLength(), 1.0f);
}

TEST_F(TrailEffect, AGrowingTrailKeepsItsPointCountOnceItAges) {
    // A life of 0.5 s at 60 frames a second is 30 points, unless the mesh has room for fewer.
    TQTrailEffect& trail = Trail(1, 0.5f, 0.5f);
    const uint32_t most = trail.GetMeshPointCount();
    std::vector<uint32_t> counts;
    // Counts from 1, so the point of a frame lies at y = 0.1 * frame, well beyond the smallest
    // movement taken.
    for (int frame = 1; frame <= 60; ++frame) {
        trail.AddPoint({0.0f, 0.1f * frame, 0.0f}, 1.0f / 60.0f);
        counts.push_back(trail.GetPointCount());
    }
    EXPECT_EQ(counts[9], std::min(10u, most));
    EXPECT_EQ(counts.back(), std::min(30u, most));
    // Each later frame drops the oldest point: the tail follows the head.
    const std::vector<float> p = ReadFloats(trail.GetMesh(0), KySemantic::Position(), 3);
    const uint32_t n = counts.back();
    // With n points left the oldest comes from frame 60 - n + 1: y = 3.1 for 30 points, 4.6 for
    // 15. The offsets run along z, so a vertex has exactly its point's y.
    EXPECT_NEAR(p[1], 0.1f * (60 - n + 1), 1e-4f);
    // Vertex 2 * (n - 1) opens the head's pair, and the + 1 picks its y, which is frame 60's.
    EXPECT_NEAR(p[3 * (2 * (n - 1)) + 1], 6.0f, 1e-4f);
}

TEST_F(TrailEffect, ASingleRibbonLongerThanItsLimitLosesItsOldestPoints) {
    // The ten calls add up to one second, far below the 100 s life, so whatever is lost here is
    // lost to the length limit.
    TQTrailEffect& trail = Trail(1, 0.5f, 100.0f);
    trail.maxLength = 2.5f;
    for (int i = 0; i < 10; ++i) trail.AddPoint({0.0f, float(i), 0.0f}, 0.1f);
    EXPECT_LE(trail.GetLength(), 2.5f);
    // Whole points are dropped instead of the last segment being cut: 6, 7, 8, 9 would be 3 long,
    // so 6 goes and 7, 8, 9 remain with a length of 2.
    EXPECT_EQ(trail.GetPointCount(), 3u);
    EXPECT_FLOAT_EQ(trail.GetHead().y, 9.0f);
    const std::vector<float> p = ReadFloats(trail.GetMesh(0), KySemantic::Position(), 3);
    EXPECT_FLOAT_EQ(p[1], 7.0f);
}

TEST_F(TrailEffect, TwoAndThreeRibbonsTurnTheirOffsetsAboutTheDirection) {
    struct Row {
        int32_t ribbons;
        // The ribbon counts use separate slots: slot 0 for one ribbon, 1 and 2 for two, 3 to 5 for
        // three. GetMesh takes such a slot, not the ribbon's number within its trail.
        uint32_t firstSlot, slots;
    } rows[] = {{1, 0, 1}, {2, 1, 2}, {3, 3, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ribbons);
        TQTrailEffect& trail = Trail(row.ribbons);
        trail.AddPoint({0.0f, 0.0f, 0.0f}, 0.1f);
        trail.AddPoint({0.0f, 1.0f, 0.0f}, 0.1f);
        trail.AddPoint({0.0f, 2.0f, 0.0f}, 0.1f);
        for (uint32_t slot = 0; slot < TQTrailEffect::kSlotCount; ++slot) {
            const bool used = slot >= row.firstSlot && slot < row.firstSlot + row.slots;
            EXPECT_EQ(trail.GetMesh(slot) != nullptr, used) << slot;
            // Unused slots have a null mesh, which must not reach ReadFloats.
            if (!used) continue;
            const std::vector<float> p = ReadFloats(trail.GetMesh(slot), KySemantic::Position(), 3);
            // The head's pair (pair 2): both vertices at the head's y, the
            // two offsets across the direction (y).
            const float* a = &p[3 * 4];
            const float* b = &p[3 * 5];
            EXPECT_FLOAT_EQ(a[1], 2.0f);
            EXPECT_FLOAT_EQ(b[1], 2.0f);
            const float ax = a[0], az = a[2], bx = b[0], bz = b[2];
            if (row.ribbons == 1) {
                EXPECT_FLOAT_EQ(az, 0.5f);
                EXPECT_FLOAT_EQ(bz, -0.5f);
            } else if (row.ribbons == 2) {
                // Up turned by 45 degrees either way: the two ribbons cross.
                EXPECT_NEAR(std::fabs(ax), 0.5f * std::sqrt(0.5f), 1e-5f);
                // 0.5 * 0.7071 is about 0.354. The absolute value lets one check serve both
                // ribbons, whose turns differ in sign.
                EXPECT_NEAR(std::fabs(az), 0.5f * std::sqrt(0.5f), 1e-5f);
                // The two vertices mirror each other through the point, so the ribbon stays
                // centred on the path.
                EXPECT_NEAR(ax, -bx, 1e-5f);
                EXPECT_NEAR(az, -bz, 1e-5f);
            } else {
                // Corners of a triangle around the point, each as far out.
                const float radius = 0.5f * (2.0f / 3.0f) * 1.732f;
                // The radius is about 0.577, that of an equilateral triangle whose side is the
                // full ribbon width, 1.0.
                EXPECT_NEAR(std::hypot(ax, az), radius, 1e-4f);
                EXPECT_NEAR(std::hypot(bx, bz), radius, 1e-4f);
                // Two different corners are 1.0 apart, more than the radius. This rules out both
                // vertices landing on one corner, which the two checks above would accept.
                EXPECT_GT(std::hypot(ax - bx, az - bz), radius);
            }
        }
    }
}

TEST_F(TrailEffect, SelectedColourHideAndStop) {
    TQTrailEffect& trail = Trail(3);
    trail.SetSelectedColor(KyColorA{1.0f, 0.0f, 0.0f, 0.5f});
    for (uint32_t slot = 3; slot < 6; ++slot) {
        auto* color = KyDynamicCast<KyColorExtraData>(
            trail.GetMesh(slot)->GetExtraData(KyFixedString("SelectedColor")));
        ASSERT_NE(color, nullptr);
        EXPECT_EQ(color->GetValue().g, 0.0f);
        EXPECT_EQ(color->GetValue().a, 0.5f);
    }
    trail.AddPoint({0.0f, 0.0f, 0.0f}, 0.1f);
    trail.AddPoint({0.0f, 1.0f, 0.0f}, 0.1f);
    trail.Hide();
    EXPECT_FALSE(trail.enabled);
    EXPECT_TRUE(trail.GetMesh(4)->GetAppCulled());
    trail.Stop();
    // There is one scene graph for each of the three ribbons, but a single subscription for the
    // whole trail.
    EXPECT_EQ(world.removed, 3);
    EXPECT_EQ(world.unsubscribed, 1);
    // Stop lets go of the meshes, so fetch them again through GetMesh and check for null instead
    // of keeping an earlier pointer.
    EXPECT_EQ(trail.GetMesh(3), nullptr);
    EXPECT_EQ(trail.GetPointCount(), 0u);
    EXPECT_EQ(trail.GetTexture(), nullptr);
    EXPECT_TRUE(trail.GetTextureName().empty());
}

TEST_F(TrailEffect, AFollowedNodeFeedsItsWorldTranslationPlusTheOffset) {
    TQTrailEffect& trail = Trail(1);
    trail.UpdateFromTarget(0.1f);  // no target: nothing
    EXPECT_EQ(trail.GetPointCount(), 0u);
    KyPointer<KyNode> node(new KyNode());
    node->SetTranslate({0.0f, 4.0f, 0.0f});
    // Brings the node's world transform up to date from the translation just set; the trail reads
    // the world one.
    node->Update(0.0f);
    trail.SetFollowTarget(node, {0.0f, 0.0f, 1.0f});
    trail.UpdateFromTarget(0.1f);
    // The node is not turned, so this shows the plain sum (0, 4, 0) + (0, 0, 1) and says nothing
    // about whether a rotation would turn the offset.
    EXPECT_EQ(trail.GetHead(), (KyPoint3{0.0f, 4.0f, 1.0f}));
}

using TrailEffectDeathTest = TrailEffect;

// In a process of its own, where no single-ribbon trail has been made yet.
TEST_F(TrailEffectDeathTest, ASingleRibbonLowersTheMaximumForEveryLaterTrail) {
    // This style runs the test binary again for the child, so the maximum starts fresh there. A
    // plain fork would inherit whatever earlier tests had lowered it to.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The single-ribbon trail is not started: making it is enough to lower the maximum from 100 to
    // 15, while the first trail keeps its mesh of 100. The exit code carries the result out of the
    // child. _Exit runs no destructors, so the trails are released by hand before it.
    EXPECT_EXIT(
        {
            TQTrailEffectPtr first(new TQTrailEffect(3));
            first->Start(tov::utf8string("urn:trail"), 0.5f, 1.0f);
            TQTrailEffectPtr single(new TQTrailEffect(1));
            TQTrailEffectPtr last(new TQTrailEffect(3));
            last->Start(tov::utf8string("urn:trail"), 0.5f, 1.0f);
            const bool sized = first->GetMeshPointCount() == 100 && last->GetMeshPointCount() == 15 &&
                               TQTrailEffect::GetMaxPointCount() == 15;
            first = nullptr;
            last = nullptr;
            single = nullptr;
            std::_Exit(sized ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TrailEffect, TheLocatorsAnswerReachesTheTrailThroughTheMessageService) {
    TQTrailEffectPtr trail(new TQTrailEffect(1));
    trail->Start(tov::utf8string("urn:trail"), 0.5f, 10.0f);
    // The locator answers with its result message; the trail hears it only
    // through the handler record bound to that message's type.
    tov::SmartPointer<tov::MessageService> messages(new tov::MessageService());
    const tov::Category category = trail->GetResponseCategory();
    // The recording world delivers nothing, so the test subscribes the trail to the service
    // itself, and must do so before the delivery.
    messages->Subscribe(trail, &category, 0, false);
    tov::SmartPointer<tov::AssetLocatorResponse> answer(
        new tov::AssetLocatorResponse(tov::kAssetLocatorResultType));
    tov::AssetLocation location;
    location.path = tov::utf8string("C:\\Data\\trail.dds");
    answer->AddLocation(tov::utf8string("1"), location);
    // The answer carries neither URI nor category of its own here, so the category it is delivered
    // on has to be enough for the trail to accept it.
    messages->DeliverToSubscribers(answer, category, false);
    EXPECT_NE(trail->GetTexture(), nullptr);
    messages->Unsubscribe(trail, &category, false);
}

}  // namespace
