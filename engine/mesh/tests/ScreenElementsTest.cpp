// Screen elements: polygons, handles, growth, locking and the file record;
// the screen-filling view built on them.
#include <cstring>
#include <vector>

#include "engine/main/effects/KyLight.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "engine/mesh/screen/KyScreenFillingRenderViewImpl.h"
#include "engine/mesh/tests/MeshTestSupport.h"

namespace meshtest {
namespace {

using S = KyDataStream;
using E = KyDataStreamElement;
using ScreenElementsTest = MeshTest;

// Reads only the indices in use, not the whole capacity, which is larger once the stream has
// grown. The mesh must have its streams unlocked and use 16-bit indices.
std::vector<uint16_t> Indices(const KyMeshScreenElements* mesh) {
    KyDataStream* stream = mesh->GetIndexStream();
    const auto* data = static_cast<const uint16_t*>(stream->Lock(S::LOCK_READ));
    std::vector<uint16_t> indices(data, data + mesh->GetIndexCount());
    stream->Unlock(S::LOCK_READ);
    return indices;
}

// Both first and count are in floats, not records. The position of vertex 4 therefore starts at
// 12, and its texture coordinate at 8.
std::vector<float> Floats(KyDataStream* stream, uint32_t first, uint32_t count) {
    const auto* data = static_cast<const float*>(stream->Lock(S::LOCK_READ));
    std::vector<float> values(data + first, data + first + count);
    stream->Unlock(S::LOCK_READ);
    return values;
}

TEST_F(ScreenElementsTest, PolygonsAreFansOrGivenTrianglesFromTheirFirstVertex) {
    // There is room for exactly one quad, 4 vertices and 2 triangles (6 indices), so the second
    // Insert has to grow the streams.
    KyPointer<KyMeshScreenElements> mesh(new KyMeshScreenElements(true, true, 1, 1, 1, 4, 4, 2, 2));
    EXPECT_EQ(mesh->GetIndexCapacity(), 6u);
    EXPECT_EQ(mesh->Insert(4), 0);
    // Without given triangles the polygon becomes a fan around its first vertex: (0, 1, 2), then
    // (0, 2, 3).
    EXPECT_EQ(Indices(mesh), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(mesh->GetCachedPrimitiveCount(), 2u);
    // The second quad needs 8 vertices: 4 + 4 x (round(4 / 4) + 1) = 12.
    const uint32_t given[] = {0, 2, 1, 65536 + 1, 2, 3};
    // Given indices count from the polygon's own first vertex, here 4, and only their low 16 bits
    // are used: 65537 becomes 1 and is stored as 5. The six values end up as 4, 6, 5, 5, 6, 7.
    EXPECT_EQ(mesh->Insert(4, 2, given), 1);
    EXPECT_EQ(mesh->GetVertexCapacity(), 12u);
    EXPECT_EQ(mesh->GetPositionStream()->GetRecordCount(), 12u);
    EXPECT_EQ(mesh->GetNormalStream()->GetRecordCount(), 12u);
    EXPECT_EQ(Indices(mesh), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 6, 5, 5, 6, 7}));
    EXPECT_EQ(mesh->GetPolygonCapacity(), 2u);
    // Grown normals start at (0, 0, -1) like the first ones.
    EXPECT_EQ(Floats(mesh->GetNormalStream(), 3 * 11, 3), (std::vector<float>{0, 0, -1}));
    // 16 bytes is the size of four floats; the mesh in the locking test packs a color into 4.
    EXPECT_EQ(mesh->GetColorStream()->GetStride(), 16u);

    // Two vertices can't form a triangle, and a triangle count without indices has nothing to
    // copy. Neither refusal may use up a handle, so the next polygon gets 2.
    EXPECT_EQ(mesh->Insert(2), -1);
    EXPECT_EQ(mesh->Insert(3, 1, nullptr), -1);
    const int32_t triangle = mesh->Insert(3);
    ASSERT_EQ(triangle, 2);
    // A rectangle needs four corners, so a triangle's handle is refused although it is valid.
    // Handle 7 was never given out.
    EXPECT_FALSE(mesh->SetRectangle(triangle, 0, 0, 1, 1));
    EXPECT_FALSE(mesh->SetTextureRectangle(triangle, 0, 0, 0, 1, 1));
    EXPECT_FALSE(mesh->SetRectangle(7, 0, 0, 1, 1));
    ASSERT_TRUE(mesh->SetRectangle(1, 10, 20, 4, 2));
    // The corners run (x, y), (x, y + height), (x + width, y + height), (x + width, y). Polygon 1
    // starts at vertex 4, hence float 12.
    EXPECT_EQ(Floats(mesh->GetPositionStream(), 12, 12),
              (std::vector<float>{10, 20, 0, 10, 22, 0, 14, 22, 0, 14, 20, 0}));
    ASSERT_TRUE(mesh->SetTextureRectangle(1, 0, 0.25f, 0.5f, 0.75f, 1.0f));
    // Unlike SetRectangle, the last four arguments are edges and not a size: 0.75 and 1 appear
    // unchanged as the far corner.
    EXPECT_EQ(Floats(mesh->GetTexCoordStream(0), 8, 8), (std::vector<float>{0.25f, 0.5f, 0.25f, 1, 0.75f, 1, 0.75f, 0.5f}));
    EXPECT_FALSE(mesh->SetTexCoords(1, 1, nullptr));
    // Moving vertices only marks the bound; it is recomputed when UpdateBound is called.
    EXPECT_TRUE(mesh->IsBoundDirty());
    mesh->UpdateBound();
    EXPECT_FALSE(mesh->IsBoundDirty());
    EXPECT_GT(mesh->GetModelBound().radius, 0.0f);
}

TEST_F(ScreenElementsTest, RemoveAllFreesEveryHandle) {
    KyPointer<KyMeshScreenElements> mesh(new KyMeshScreenElements(false, false, 1, 4, 4, 16, 16, 8, 8));
    EXPECT_EQ(mesh->Insert(4), 0);
    EXPECT_EQ(mesh->Insert(4), 1);
    mesh->RemoveAll();
    EXPECT_EQ(mesh->GetPolygonCount(), 0u);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetPolygon(1), nullptr);
    // A handle from before RemoveAll is refused until it is given out again.
    EXPECT_FALSE(mesh->SetRectangle(1, 0, 0, 1, 1));
    EXPECT_EQ(mesh->Insert(4), 0);
    EXPECT_TRUE(mesh->SetRectangle(0, 0, 0, 1, 1));
    // Handles restart at 0, so 1 now names a new polygon. A caller that kept the old 1 would
    // change this one, so handles have to be dropped at RemoveAll.
    EXPECT_EQ(mesh->Insert(4), 1);
}

TEST_F(ScreenElementsTest, CountsPast65535AreRefusedNotWrapped) {
    KyPointer<KyMeshScreenElements> mesh(new KyMeshScreenElements(false, false, 0, 1, 1, 60000, 1000, 1, 1));
    // One triangle each: only the vertex count grows large.
    const uint32_t one[] = {0, 1, 2};
    ASSERT_EQ(mesh->Insert(60000, 1, one), 0);
    // 60000 + 6000 = 66000 would wrap to 464 in 16 bits. The refusal has to come before anything
    // is changed, which the two counts below confirm.
    EXPECT_EQ(mesh->Insert(6000, 1, one), -1);
    EXPECT_EQ(mesh->GetVertexCount(), 60000u);
    EXPECT_EQ(mesh->GetPolygonCount(), 1u);
    // 60000 + 5535 is exactly 65535, the largest count allowed. After that even a triangle is
    // refused.
    EXPECT_EQ(mesh->Insert(5535, 1, one), 1);
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);
    EXPECT_EQ(mesh->Insert(3), -1);
    // A fan of 40,000 vertices needs more than 65,535 indices.
    mesh->RemoveAll();
    // The vertices would fit, but 39,998 triangles need 119,994 indices. The polygon of 60,000
    // passed only because it came with a single triangle.
    EXPECT_EQ(mesh->Insert(40000), -1);
    EXPECT_EQ(mesh->Insert(3), 0);
}

TEST_F(ScreenElementsTest, LockedStreamsAreWrittenThroughAndRelockedAfterGrowth) {
    KyPointer<KyMeshScreenElements> mesh(new KyMeshScreenElements(false, true, 2, 1, 1, 4, 4, 2, 2, 0x15, true));
    EXPECT_EQ(mesh->GetColorFormat(), uint32_t{E::F_NORMUINT8_4_BGRA});
    EXPECT_EQ(mesh->GetColorStream()->GetStride(), 4u);
    // The locks are held across the inserts below. As there is room for only one quad, the second
    // one grows the streams while they are locked.
    ASSERT_TRUE(mesh->LockAll(S::LOCK_READ | S::LOCK_WRITE));
    EXPECT_TRUE(mesh->GetPositionStream()->IsLocked());
    EXPECT_EQ(mesh->Insert(4), 0);
    EXPECT_EQ(mesh->Insert(4), 1);
    // Growing must leave the new streams locked as the old ones were, or the writes that follow
    // would have no memory to go to.
    EXPECT_TRUE(mesh->IsAllLocked());
    EXPECT_TRUE(mesh->SetRectangle(1, 1, 1, 1, 1));
    const float uv[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(mesh->SetTexCoords(1, 1, uv));
    mesh->UnlockAll();
    EXPECT_FALSE(mesh->GetPositionStream()->IsLocked());
    // Polygon 1 and texture set 1 were written after the growth, through the held locks. They are
    // read back only after UnlockAll, because Floats takes a lock itself.
    EXPECT_EQ(Floats(mesh->GetTexCoordStream(1), 8, 8), std::vector<float>(uv, uv + 8));
    EXPECT_EQ(Floats(mesh->GetPositionStream(), 12, 3), (std::vector<float>{1, 1, 0}));
}

TEST_F(ScreenElementsTest, TheFileRecordRoundTripsAndRefusesPolygonsOutsideTheStreams) {
    KyPointer<KyMeshScreenElements> mesh(new KyMeshScreenElements(true, true, 1, 2, 2, 8, 8, 4, 4));
    mesh->Insert(4);
    mesh->SetRectangle(0, 0, 0, 1, 1);
    mesh->SetTextureRectangle(0, 0, 0, 0, 1, 1);
    mesh->UpdateBound();
    ASSERT_TRUE(LoadBytes(SaveToBytes({mesh})));
    auto* loaded = KyDynamicCast<KyMeshScreenElements>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsEqual(mesh));
    EXPECT_EQ(loaded->GetTextureSetCount(), 1u);
    // The loaded mesh must be able to go on growing: the next handle is 1, and its vertices 4 to 7
    // follow the saved ones.
    EXPECT_EQ(loaded->Insert(4), 1);
    EXPECT_EQ(Indices(loaded).back(), 7u);
    KyPointer<KyMeshScreenElements> clone(static_cast<KyMeshScreenElements*>(mesh->Clone()));
    EXPECT_TRUE(clone->IsEqual(mesh));
    // An empty one (as a conversion starts from) reads back the same too.
    KyPointer<KyMeshScreenElements> empty(new KyMeshScreenElements());
    // This load puts a new object at Top(0), so the pointer taken from the first load isn't used
    // after it.
    ASSERT_TRUE(LoadBytes(SaveToBytes({empty})));
    EXPECT_TRUE(empty->IsEqual(Top(0)));

    // A polygon past its streams' records fails the load.
    KyPointer<KyMeshScreenElements> broken(new KyMeshScreenElements(false, false, 0, 1, 1, 4, 4, 2, 2));
    broken->Insert(4);
    const KyMeshScreenElements::Polygon far{4, 2, 2, 0};
    // The wrong record is stored as it is and reaches the saved bytes, so it is the load that has
    // to refuse it.
    broken->SetPolygons(&far, 1);
    EXPECT_FALSE(LoadBytes(SaveToBytes({broken})));
}

TEST_F(ScreenElementsTest, TheScreenFillingViewIsOneQuadOverTheTargetWithTheDefaultProperties) {
    KyPointer<KyScreenFillingRenderView> view(KyScreenFillingRenderView::Create());
    ASSERT_NE(view, nullptr);
    // The cast to the implementation gives access to the quad as screen elements, whose streams
    // the checks below read.
    auto* quad = static_cast<KyScreenFillingRenderViewImpl*>(view.Get())->GetScreenMesh();
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->GetPolygonCount(), 1u);
    EXPECT_EQ(Floats(quad->GetPositionStream(), 0, 12),
              (std::vector<float>{0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(Floats(quad->GetTexCoordStream(0), 0, 8), (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(Indices(quad), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(quad->GetNormalStream(), nullptr);
    // Collecting also brings the quad's property and effect states up to date, so it comes before
    // those states are checked.
    const KyVisibleArray& geometry = view->GetVisibleGeometry(1);
    ASSERT_EQ(geometry.GetCount(), 1u);
    EXPECT_EQ(geometry.GetAt(0), quad);
    ASSERT_NE(quad->GetPropertyState(), nullptr);
    // The pointers are compared: the quad uses the shared default itself, not an equal copy.
    EXPECT_EQ(quad->GetPropertyState()->GetAt(KyProperty::kAlpha), KyProperty::GetDefault(KyProperty::kAlpha));
    EXPECT_EQ(quad->GetEffectState(), nullptr);
}

TEST_F(ScreenElementsTest, TheViewsPropertiesAndEffectsTakeEffectAtItsNextCollection) {
    KyPointer<KyScreenFillingRenderView> view(KyScreenFillingRenderView::Create());
    ASSERT_NE(view, nullptr);
    KyRenderObject* quad = view->GetScreenQuad();
    KyPointer<KyAlphaProperty> alpha(new KyAlphaProperty());
    view->AttachProperty(alpha);
    EXPECT_EQ(view->GetProperty(KyProperty::kAlpha), alpha.Get());
    // The view knows the property at once, while the quad keeps its old state until
    // GetVisibleGeometry is called.
    EXPECT_NE(quad->GetPropertyState()->GetAt(KyProperty::kAlpha), alpha.Get());
    view->GetVisibleGeometry(1);
    EXPECT_EQ(quad->GetPropertyState()->GetAt(KyProperty::kAlpha), alpha.Get());
    view->DetachProperty(alpha);
    view->GetVisibleGeometry(2);
    EXPECT_EQ(view->GetProperty(KyProperty::kAlpha), nullptr);
    // The test's own pointer keeps the detached property alive, so no other property can have
    // taken its address and the comparison stays meaningful.
    EXPECT_NE(quad->GetPropertyState()->GetAt(KyProperty::kAlpha), alpha.Get());

    // The quad's effect state holds the attached effects and no others: a
    // detached one is gone at the next collection, and with none left the
    // quad has no effect state.
    KyPointer<KyPointLight> first(new KyPointLight()), second(new KyPointLight());
    view->AttachEffect(first);
    view->AttachEffect(second);
    view->GetVisibleGeometry(3);
    ASSERT_NE(quad->GetEffectState(), nullptr);
    EXPECT_TRUE(quad->GetEffectState()->Holds(first));
    EXPECT_TRUE(quad->GetEffectState()->Holds(second));
    // The result tells whether the effect was attached, so detaching it a second time returns
    // false.
    EXPECT_TRUE(view->DetachEffect(first));
    EXPECT_FALSE(view->DetachEffect(first));
    // The state is checked again after one of two effects is gone: a collection that only added
    // effects would still hold the first.
    view->GetVisibleGeometry(4);
    ASSERT_NE(quad->GetEffectState(), nullptr);
    EXPECT_FALSE(quad->GetEffectState()->Holds(first));
    EXPECT_TRUE(quad->GetEffectState()->Holds(second));
    view->DetachAllEffects();
    view->GetVisibleGeometry(5);
    EXPECT_EQ(quad->GetEffectState(), nullptr);
}

}  // namespace
}  // namespace meshtest
