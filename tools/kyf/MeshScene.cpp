// The gem mesh and the node around it.
#include "tools/kyf/MeshScene.h"

#include <cmath>
#include <vector>

#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/mesh/mesh/KyMesh.h"

namespace kyf {
namespace {

// Six corners: the tips on Z, four on the waist; each face its own colour,
// which the vertex-colour property makes the faces' emitted light, or, lit,
// the colour the faces reflect of the lights that reach them.
KyPointer<KyMesh> BuildGem(bool lit) {
    const float waist = kGemHalfHeight * 0.5f;
    const KyPoint3 corners[6] = {{0, 0, kGemHalfHeight}, {0, 0, -kGemHalfHeight}, {waist, 0, 0},
                                 {0, waist, 0},          {-waist, 0, 0},          {0, -waist, 0}};
    // Counter-clockwise seen from outside.
    const int faces[8][3] = {{0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 2},
                             {1, 3, 2}, {1, 4, 3}, {1, 5, 4}, {1, 2, 5}};
    std::vector<float> positions, normals, colours;
    std::vector<uint16_t> indices;
    for (int f = 0; f < 8; ++f) {
        const KyPoint3& a = corners[faces[f][0]];
        const KyPoint3& b = corners[faces[f][1]];
        const KyPoint3& c = corners[faces[f][2]];
        KyPoint3 normal = KyPoint3::Cross(KySubtract(b, a), KySubtract(c, a));
        const float length = std::sqrt(KyDot(normal, normal));
        normal = normal * (1.0f / length);
        // Warm upper faces, cool lower ones, alternating in brightness.
        const float bright = (f % 2 == 0) ? 1.0f : 0.7f;
        const float colour[4] = {f < 4 ? 0.95f * bright : 0.20f * bright, 0.55f * bright,
                                 f < 4 ? 0.15f * bright : 0.90f * bright, 1.0f};
        for (int corner = 0; corner < 3; ++corner) {
            const KyPoint3& p = corners[faces[f][corner]];
            positions.insert(positions.end(), {p.x, p.y, p.z});
            normals.insert(normals.end(), {normal.x, normal.y, normal.z});
            colours.insert(colours.end(), colour, colour + 4);
            indices.push_back(static_cast<uint16_t>(indices.size()));
        }
    }
    const uint32_t vertices = static_cast<uint32_t>(indices.size());
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetName(KyFixedString("Gem"));
    mesh->SetSubmeshCount(1, 0);
    mesh->SetPrimitiveType(0);
    const uint8_t access = KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ;
    mesh->AddStream(KyFixedString("POSITION"), 0, KyDataStreamElement::F_FLOAT32_3, vertices,
                    access, KyDataStream::USAGE_VERTEX, positions.data());
    mesh->AddStream(KyFixedString("NORMAL"), 0, KyDataStreamElement::F_FLOAT32_3, vertices, access,
                    KyDataStream::USAGE_VERTEX, normals.data());
    mesh->AddStream(KyFixedString("COLOR"), 0, KyDataStreamElement::F_FLOAT32_4, vertices, access,
                    KyDataStream::USAGE_VERTEX, colours.data());
    mesh->AddStream(KyFixedString("INDEX"), 0, KyDataStreamElement::F_UINT16_1, vertices, access,
                    KyDataStream::USAGE_INDEX, indices.data());
    mesh->RecomputeBound();
    KyPointer<KyMaterialProperty> material = new KyMaterialProperty();
    material->SetDiffuseColor(KyColor{1.0f, 1.0f, 1.0f});
    material->SetAmbientColor(KyColor{1.0f, 1.0f, 1.0f});
    mesh->AttachProperty(material);
    KyPointer<KyVertexColorProperty> vertexColours = new KyVertexColorProperty();
    if (lit) {
        vertexColours->SetLightingMode(KyVertexColorProperty::kLightingEAD);
        vertexColours->SetSourceMode(KyVertexColorProperty::kSourceAmbDiff);
        // Lights are gathered only where textures modulate the lighting,
        // even with no texture at all.
        KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
        texturing->SetApplyMode(KyTexturingProperty::kDefaultApplyMode);
        mesh->AttachProperty(texturing);
    } else {
        // Unlit, the vertex colours are the faces' own light.
        vertexColours->SetLightingMode(KyVertexColorProperty::kLightingE);
        vertexColours->SetSourceMode(KyVertexColorProperty::kSourceEmissive);
    }
    mesh->AttachProperty(vertexColours);
    return mesh;
}

}  // namespace

KyPointer<KyNode> BuildMeshScene(bool lit) {
    KyPointer<KyNode> scene = new KyNode();
    scene->SetName(KyFixedString("MeshScene"));
    scene->AttachChild(BuildGem(lit));
    KyPointer<KyNode> mount = new KyNode();
    mount->SetName(KyFixedString("Mount"));
    mount->SetTranslate(KyPoint3{0.0f, 0.0f, kGemHalfHeight});
    scene->AttachChild(mount);
    return scene;
}

}  // namespace kyf
