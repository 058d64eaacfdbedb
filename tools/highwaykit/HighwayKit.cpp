#include "tools/highwaykit/HighwayKit.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/animation/controllers/KyPropertyControllers.h"
#include "engine/animation/curves/KyPoint3Interpolator.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/object/KyStandardSemantics.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/mesh/mesh/KyMesh.h"

namespace highwaykit {
namespace {

using S = KyDataStream;
using E = KyDataStreamElement;
constexpr uint8_t kAccess = S::CPU_READ | S::CPU_WRITE_MUTABLE;

const KyFixedString& Semantic(const char* name) {
    for (uint32_t i = 0; i < KyStandardSemantics::kCount; ++i) {
        const KyFixedString& semantic = KyStandardSemantics::Get(i);
        if (semantic == KyFixedString(name)) return semantic;
    }
    static const KyFixedString kNone;
    return kNone;
}

std::string Name(const char* pattern, int value) {
    char text[64];
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}

std::string Name(const char* pattern, const char* suffix, int value) {
    char text[64];
    std::snprintf(text, sizeof(text), pattern, suffix, value);
    return text;
}

// Places in the neck's terms (along, height, depth), see KitPoint.
KyPointer<KyNode> Node(const std::string& name, float along = 0.0f, float height = 0.0f, float depth = 0.0f) {
    KyPointer<KyNode> node = new KyNode();
    node->SetName(KyFixedString(name.c_str()));
    node->SetTranslate(KitPoint(along, height, depth));
    return node;
}

void Add(KyNode* parent, const std::string& name, float along, float height, float depth) {
    parent->AttachChild(Node(name, along, height, depth));
}

// A quad lying along the neck and into the depth (or along the neck and up
// with `upright`, facing the player), with texture coordinates and a
// material of one colour; corners and `at` in the neck's terms.
// `at` moves the corners themselves: the renderer draws a mesh's vertices
// in its parent's space.
KyPointer<KyMesh> Quad(const char* name, float width, float depth, bool upright, float r, float g, float b,
                       tov::Point3 at = {}) {
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetName(KyFixedString(name));
    mesh->SetPrimitiveType(KyMesh::PRIMITIVE_TRIANGLES);
    const float w = width * 0.5f, d = depth;
    std::vector<float> positions =
        upright ? std::vector<float>{0, -w, 0, d, -w, 0, d, w, 0, 0, w, 0}
                : std::vector<float>{-w, 0, 0, w, 0, 0, w, 0, d, -w, 0, d};
    for (size_t i = 0; i < positions.size(); i += 3) {
        const KyPoint3 world = KitPoint(positions[i] + at.x, positions[i + 1] + at.y, positions[i + 2] + at.z);
        positions[i] = world.x;
        positions[i + 1] = world.y;
        positions[i + 2] = world.z;
    }
    const std::vector<float> uvs = {0, 0, 1, 0, 1, 1.0f / 6.0f, 0, 1.0f / 6.0f};
    // Both faces: the player looks along -x at the side the camera markers
    // stand on, and a left-handed string turned round shows its other face.
    const std::vector<uint16_t> indices = {0, 2, 1, 0, 3, 2, 0, 1, 2, 0, 2, 3};
    mesh->AddStream(Semantic("POSITION"), 0, E::F_FLOAT32_3, 4, kAccess, S::USAGE_VERTEX, positions.data());
    mesh->AddStream(Semantic("TEXCOORD"), 0, E::F_FLOAT32_2, 4, kAccess, S::USAGE_VERTEX, uvs.data());
    mesh->AddStream(Semantic("INDEX"), 0, E::F_UINT16_1, static_cast<uint32_t>(indices.size()), kAccess,
                    S::USAGE_INDEX, indices.data());
    mesh->RecomputeBound(true);
    mesh->UpdateCachedPrimitiveCount();
    auto* material = new KyMaterialProperty();
    material->SetDiffuseColor({r, g, b});
    material->SetEmittance({r * 0.5f, g * 0.5f, b * 0.5f});
    material->SetAlpha(1.0f);
    mesh->AttachProperty(material);
    // The renderer's fixed-function default material draws it by that name.
    mesh->ApplyMaterialAndActivate(KyMaterial::GetOrCreateMaterial(KyFixedString("KyStandardMaterial")));
    return mesh;
}

// The shape's material colours (diffuse and self-illumination) under
// controllers a clip can drive; at rest each holds the material's own colour.
void AddColourControllers(KyAVObject* shape) {
    for (auto* link = shape->GetPropertyList().GetHead(); link != nullptr; link = link->next) {
        auto* material = KyDynamicCast<KyMaterialProperty>(link->item);
        if (material == nullptr) continue;
        const KyColor diffuse = material->GetDiffuseColor();
        const KyColor emittance = material->GetEmittance();
        const struct {
            uint16_t type;
            KyColor rest;
        } colours[] = {{KyMaterialColorController::kDiffuse, diffuse},
                       {KyMaterialColorController::kSelfIllum, emittance}};
        for (const auto& colour : colours) {
            auto* tint = new KyMaterialColorController();
            tint->SetType(colour.type);
            tint->SetCycleType(KyTimeController::kClamp);
            tint->SetTarget(material);
            tint->SetInterpolator(new KyPoint3Interpolator(KyPoint3{colour.rest.r, colour.rest.g, colour.rest.b}));
        }
    }
}

}  // namespace

float FretBarX(int position) { return kNeckLength * (1.0f - std::pow(2.0f, -static_cast<float>(position) / 12.0f)); }

int StringCountOf(bool bass) { return bass ? 4 : 6; }

KyPointer<KyNode> BuildHighway(bool bass, bool leftHanded, int frets) {
    KyPointer<KyNode> root = Node("Highway");
    const int strings = StringCountOf(bass);
    const float top = kStringSpacing * static_cast<float>(strings + 1);
    // The left-handed neck is the mirror image: it runs along -y.
    const float side = leftHanded ? -1.0f : 1.0f;
    auto x = [side](float along) { return side * along; };
    // The board lies just behind the strings, from the nut to the last fret
    // and across the strings' span.
    root->AttachChild(Quad("HighwayBoard", top, FretBarX(frets), true, 0.15f, 0.12f, 0.1f,
                           {leftHanded ? -FretBarX(frets) : 0.0f, top * 0.5f, 0.2f}));
    for (int n = 1; n <= strings; ++n) Add(root, Name("AttachPoint_String%d", n), 0.0f, kStringSpacing * n, 0.0f);
    // A is the low edge of the neck, B the high one; the mirrored models
    // swap them, which the highway undoes by reading B as near.
    const char* low = leftHanded ? "B" : "A";
    const char* high = leftHanded ? "A" : "B";
    for (int p = 0; p <= frets; ++p) {
        Add(root, Name("Locator_FretBar%s_%d", low, p), x(FretBarX(p)), 0.0f, 0.0f);
        Add(root, Name("Locator_FretBar%s_%d", high, p), x(FretBarX(p)), top, 0.0f);
    }
    for (int i = 1; i <= frets; ++i) {
        const float middle = (FretBarX(i - 1) + FretBarX(i)) * 0.5f;
        Add(root, Name("Locator_FretFrame%s_%d", low, i), x(middle), 0.0f, 0.0f);
        Add(root, Name("Locator_FretFrame%s_%d", high, i), x(middle), top, 0.0f);
    }
    const float tail = FretBarX(1), tip = FretBarX(frets);
    // In front of the strings on the player's side, at the neck's height:
    // the camera bot takes the neck's line from them and its height from its
    // presets.
    for (const char* edge : {"A", "B"}) {
        Add(root, std::string("Camera_Marker_Tail_") + edge, x(tail), 0.0f, -20.0f);
        Add(root, std::string("Camera_Marker_Tip_") + edge, x(tip), 0.0f, -20.0f);
    }
    return root;
}

KyPointer<KyNode> BuildString(int frets) {
    KyPointer<KyNode> root = Node("String");
    root->AttachChild(Quad("StringBaseShape", 0.1f, FretBarX(frets), true, 1.0f, 1.0f, 1.0f));
    for (int f = 1; f <= frets; ++f) {
        const float middle = (FretBarX(f - 1) + FretBarX(f)) * 0.5f;
        Add(root, Name("Locator_String_Fret%d_M", f), middle, 0.0f, 0.0f);
        if (f <= 11) {
            Add(root, Name("Locator_String_Fret%d_P1", f), middle - 0.5f, 0.0f, 0.0f);
            Add(root, Name("Locator_String_Fret%d_P2", f), middle + 0.5f, 0.0f, 0.0f);
        }
    }
    return root;
}

KyPointer<KyNode> BuildFretMarker() {
    KyPointer<KyNode> root = Node("FretMarker");
    KyPointer<KyMesh> shape = Quad("FretMarkerShape", 0.3f, 2.0f, true, 0.8f, 0.8f, 0.8f);
    // The success and failure clips flash its colour.
    AddColourControllers(shape);
    root->AttachChild(shape);
    Add(root, "Locator_NoteWay_Spawn", 0.0f, 0.0f, kHighwayDepth);
    Add(root, "Locator_NoteWay_P1", 0.0f, 0.0f, kHighwayDepth * 2.0f / 3.0f);
    Add(root, "Locator_NoteWay_P2", 0.0f, 0.0f, kHighwayDepth / 3.0f);
    Add(root, "Locator_NoteWay_End", 0.0f, 0.0f, 0.0f);
    Add(root, "Locator_NoteWay_RightEdge", kNotewayWidth * 0.5f, 0.0f, 0.0f);
    Add(root, "Locator_NoteWay_LeftEdge", -kNotewayWidth * 0.5f, 0.0f, 0.0f);
    return root;
}

KyPointer<KyNode> BuildBody(int pegs, int frets, bool leftHanded) {
    KyPointer<KyNode> root = Node("Body");
    // The body beyond the last fret, the headstock before the nut with the
    // pegs; both behind the board, mirrored for the left hand.
    const float side = leftHanded ? -1.0f : 1.0f;
    const float middle = kStringSpacing * static_cast<float>(pegs + 1) * 0.5f;
    root->AttachChild(Quad("BodyShape", 12.0f, 30.0f, true, kBodyColour[0], kBodyColour[1], kBodyColour[2],
                           {leftHanded ? -FretBarX(frets) - 30.0f : FretBarX(frets), middle, 0.4f}));
    root->AttachChild(Quad("HeadstockShape", middle * 2.0f, 8.0f, true, kHeadstockColour[0], kHeadstockColour[1],
                           kHeadstockColour[2],
                           {leftHanded ? 0.0f : -8.0f, middle, 0.4f}));
    for (int i = 1; i <= pegs; ++i)
        Add(root, Name("Locator_Peg_%d", i), side * -5.0f, kStringSpacing * i, 0.0f);
    return root;
}

KyPointer<KyNode> BuildPeg() {
    KyPointer<KyNode> root = Node("Peg");
    root->AttachChild(Quad("PegShape", 0.5f, 0.5f, true, 0.8f, 0.8f, 0.7f));
    Add(root, "Locator_Arrow", -1.0f, 0.0f, 0.0f);
    return root;
}

KyPointer<KyNode> BuildPiece(const char* name) {
    KyPointer<KyNode> root = Node(name);
    root->AttachChild(Quad("PieceShape", 1.0f, 1.0f, true, 0.9f, 0.9f, 0.9f));
    return root;
}

KyPointer<KyNode> BuildStringPiece(const char* name, int string) {
    static const float kColours[6][3] = {{1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 0.12f, 1.0f},
                                         {1.0f, 0.55f, 0.18f}, {0.0f, 1.0f, 0.18f}, {0.34f, 0.16f, 0.71f}};
    const float* c = string >= 0 && string < 6 ? kColours[string] : nullptr;
    KyPointer<KyNode> root = Node(name);
    root->AttachChild(Quad("PieceShape", 1.5f, 1.5f, true, c ? c[0] : 0.7f, c ? c[1] : 0.7f, c ? c[2] : 0.7f,
                           {-0.75f, 0.0f, 0.0f}));
    return root;
}

KyPointer<KyNode> BuildMarkerShape() {
    KyPointer<KyNode> root = Node("MarkerShape");
    root->AttachChild(Quad("FingerBarShape", 0.4f, 0.6f, true, 0.95f, 0.95f, 0.95f, {-0.3f, 0.0f, 0.0f}));
    root->AttachChild(Quad("NumberShape", 0.3f, 0.3f, true, 0.2f, 0.2f, 0.2f, {-0.15f, 0.0f, -0.01f}));
    return root;
}

KyPointer<KyNode> BuildGemShape(const char* name, float r, float g, float b) {
    KyPointer<KyNode> root = Node(name);
    // 3 along the frets, 1.2 across the strings, centred on the root.
    root->AttachChild(Quad("GemShape", 1.2f, 3.0f, true, r, g, b, {-1.5f, 0.0f, 0.0f}));
    for (const char* bone : {"bone_root", "bone_1", "Bone_Root", "Bone_Ctrl", "Bone_LeftBack", "Bone_RightBack",
                             "Bone_RightFront"})
        Add(root, bone, 0.0f, 0.0f, 0.0f);
    Add(root, "bone_tail", 0.0f, 0.0f, 40.0f);
    return root;
}

KyPointer<KyNode> BuildBar(const char* name, float width, float height, float r, float g, float b) {
    KyPointer<KyNode> root = Node(name);
    root->AttachChild(Quad("BarShape", height, width, true, r, g, b, {-width * 0.5f, 0.0f, 0.0f}));
    return root;
}

KyPointer<KyMesh> BuildFlatQuad(const char* name, float width, float length, float r, float g, float b,
                                float x, float y, float z) {
    // A lying quad runs along the neck (world y) and into the depth (world
    // -x) from `at`: its far edge starts at x + width / 2.
    return Quad(name, length, width, false, r, g, b, {y, z, -x - width * 0.5f});
}

}  // namespace highwaykit
