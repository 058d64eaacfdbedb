// Screen font strings served by the mesh library: each glyph a four-vertex
// polygon of a screen-elements mesh that the renderer draws as a mesh.
#include <gtest/gtest.h>

#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/font/KyScreenFontString.h"
#include "engine/mesh/screen/KyMeshQuadBatch.h"
#include "engine/mesh/tests/MeshTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"

namespace {

// Every glyph 8 wide and 16 high; no textures.
class FixedFont : public KyFont {
public:
    FixedFont() : KyFont(16, 16) {}
    void GetCharExtent(uint16_t, float& width, float& height) const override {
        width = 8.0f;
        height = 16.0f;
    }
};

class MeshQuadBatchTest : public meshtest::MeshTest {};

TEST_F(MeshQuadBatchTest, GlyphsBecomeRectanglesOfTheMeshAndDrawAsOneMesh) {
    KyPointer<Ky2DBuffer> target = Ky2DBuffer::Create(200, 100);
    KyPointer<KyScreenFontString> string = new KyScreenFontString(
        new FixedFont(), KyFontString::COLORED, 8, "Ab\nc", KyColorA{0, 1, 0, 1}, 20, 10, 0, 0, target, false);
    KyPointer<kytest::RecordingRenderer> renderer = new kytest::RecordingRenderer();
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(0));
    string->Draw(*renderer);
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
    ASSERT_EQ(string->GetBatchCount(), 1u);
    auto* batch = dynamic_cast<KyMeshQuadBatch*>(string->GetBatch(0));
    ASSERT_NE(batch, nullptr);
    const KyMeshScreenElements* mesh = batch->GetMesh();
    EXPECT_EQ(mesh->GetPolygonCount(), 3);
    EXPECT_EQ(mesh->GetVertexCount(), 12u);
    // The third glyph starts the second line: x back at 20, y one line on.
    KyDataStream* positions = mesh->GetPositionStream();
    ASSERT_NE(positions, nullptr);
    const auto* points = static_cast<const float*>(positions->Lock(KyDataStream::LOCK_READ));
    ASSERT_NE(points, nullptr);
    EXPECT_FLOAT_EQ(points[8 * 3 + 0], 20.0f / 200.0f);
    EXPECT_FLOAT_EQ(points[8 * 3 + 1], 26.0f / 100.0f);
    positions->Unlock(KyDataStream::LOCK_READ);
    // The shared material tints the mesh; the mesh is what the renderer drew.
    auto* material =
        KyDynamicCast<KyMaterialProperty>(mesh->GetPropertyState()->GetAt(KyProperty::kMaterial));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetEmittance(), (KyColor{0, 1, 0}));
    const auto draws = renderer->Find(kytest::RecordingRenderer::Call::kRenderMesh);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].objects[0], mesh);
    // A rebuild after a change starts the mesh again.
    string->SetText("xy");
    string->Rebuild(200, 100);
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
}

}  // namespace
