// The modifier scenes of fv_meshgen and the frames that play them.
#include "tools/meshgen/ModifierScenes.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/main/render/KyCamera.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/mesh/modifiers/KyInstancingMeshModifier.h"
#include "engine/mesh/modifiers/KyInstancingUtilities.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KyMorphMeshModifier.h"
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"
#include "tools/kyf/KyfLegacy.h"

namespace meshgen {
namespace {

using S = KyDataStream;
using E = KyDataStreamElement;
namespace Sync = KySync;

// Builds small scenes that drive the skinning, morph and instancing modifiers, then loads them
// back from files and plays them frame by frame. The builders pack vertices through Put, and
// FieldTransform both places the cubes and later predicts where they are. ModifierPlayer::Load
// must succeed before Step, which sets bones, weights and camera, updates, culls, completes the
// modifiers' work and only then measures the results against values computed one by one. Step also
// relies on the child order MakeArm creates: bone chain first, mesh second.
constexpr uint32_t kBones = 4;
constexpr uint32_t kRings = 9;  // along the arm, 0.5 apart
constexpr uint32_t kRingVertices = 4;
constexpr uint32_t kGrid = 16;
constexpr uint16_t kTargets = 130;
constexpr uint32_t kFieldSide = 10;
// Half the diagonal of a unit cube, sqrt(3) / 2. It is both the cube's model bound and the radius
// Step uses for its own frustum count, so the two have to stay the same.
constexpr float kCubeRadius = 0.8660254f;

// For streams whose contents change while playing: the CPU rewrites them, and Step also reads the
// positions back. kStatic is for data written once.
constexpr uint8_t kLive = S::CPU_READ | S::CPU_WRITE_MUTABLE | S::GPU_READ;
constexpr uint8_t kStatic = S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ;

// Stores up to count floats as one element of a tightly packed array in the given format, growing
// the array with zeros as needed. Components beyond either count are left alone: three values put
// into a four-component half format leave the fourth at 0, and four weights put into float3 lose
// the last one.
void Put(std::vector<uint8_t>& bytes, uint32_t format, uint32_t element, const float* values,
         uint32_t count) {
    const uint32_t size = KyGetFormatSize(format);
    if (bytes.size() < (element + 1) * size) bytes.resize((element + 1) * size, 0);
    for (uint32_t c = 0; c < count && c < KyGetComponentCount(format); ++c) {
        uint8_t* at = &bytes[element * size + c * KyGetComponentSize(format)];
        if (KyGetComponentType(format) == E::FLOAT16) {
            const uint16_t h = KyFloatToHalf(values[c]);
            std::memcpy(at, &h, 2);
        } else if (KyGetComponentType(format) == E::FLOAT32) {
            // What is neither half nor float is an integer format, told apart by component size:
            // two bytes or one. The cast drops fractions, which is harmless for the whole bone
            // numbers MakeArm passes.
            std::memcpy(at, &values[c], 4);
        } else if (KyGetComponentSize(format) == 2) {
            const int16_t v = static_cast<int16_t>(values[c]);
            std::memcpy(at, &v, 2);
        } else {
            *at = static_cast<uint8_t>(values[c]);
        }
    }
}

const char* WeightName(uint32_t format) {
    return format == E::F_FLOAT32_3 ? "float3" : format == E::F_FLOAT32_4 ? "float4" : "half4";
}

// An arm of four unit segments along x: rings of four vertices, each
// weighted between the bone of its segment and the next one.
KyPointer<KyNode> MakeArm(const char* name, bool software, uint32_t weightFormat,
                          uint32_t indexFormat) {
    KyPointer<KyNode> arm(new KyNode());
    arm->SetName(KyFixedString(name));
    KyNode* parent = arm;
    std::vector<KyNode*> bones;
    for (uint32_t b = 0; b < kBones; ++b) {
        KyPointer<KyNode> bone(new KyNode());
        char boneName[32];
        snprintf(boneName, sizeof(boneName), "%s_bone%u", name, b);
        bone->SetName(KyFixedString(boneName));
        // Each bone sits one unit along x from its parent, so bone b rests at x = b in the arm's
        // space. The skin-to-bone offsets below undo exactly this.
        bone->SetTranslate({b == 0 ? 0.0f : 1.0f, 0, 0});
        parent->AttachChild(bone);
        bones.push_back(bone);
        parent = bone;
    }
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetName(KyFixedString(name));
    const uint32_t vertices = kRings * kRingVertices;
    std::vector<uint8_t> positions, normals, weights, indices;
    for (uint32_t r = 0; r < kRings; ++r) {
        const float x = 0.5f * r;
        uint32_t bone = static_cast<uint32_t>(x);
        // The last ring lies at x = 4, where no fifth bone exists. It goes to bone 3 with blend 1,
        // and as next is then bone 3 too, its two weights of 0.5 still add up to one full
        // influence.
        if (bone >= kBones) bone = kBones - 1;
        const float blend = x - static_cast<float>(bone);  // towards the next bone
        const uint32_t next = bone + 1 < kBones ? bone + 1 : bone;
        for (uint32_t k = 0; k < kRingVertices; ++k) {
            // The four vertices sit at 45, 135, 225 and 315 degrees, so the arm's cross-section is
            // a square whose corners are 0.2 from the axis.
            const float angle = 1.5707964f * k + 0.7853982f;
            const float p[3] = {x, 0.2f * std::cos(angle), 0.2f * std::sin(angle)};
            const float n[3] = {0.0f, std::cos(angle), std::sin(angle)};
            const uint32_t v = r * kRingVertices + k;
            Put(positions, E::F_FLOAT32_3, v, p, 3);
            Put(normals, E::F_FLOAT32_3, v, n, 3);
            // The two weights always sum to 1. Ring 3 has x = 1.5, so bone 1, blend 0.5 and
            // weights 0.75 and 0.25 for bones 1 and 2. The unused slots are 0, which is why float3
            // weights lose nothing.
            const float w[4] = {1.0f - 0.5f * blend, 0.5f * blend, 0.0f, 0.0f};
            Put(weights, weightFormat, v, w, 4);
            const float i[4] = {static_cast<float>(bone), static_cast<float>(next), 0.0f, 0.0f};
            Put(indices, indexFormat, v, i, 4);
        }
    }
    std::vector<uint16_t> triangles;
    for (uint32_t r = 0; r + 1 < kRings; ++r)
        for (uint32_t k = 0; k < kRingVertices; ++k) {
            const uint16_t a = static_cast<uint16_t>(r * kRingVertices + k);
            // The modulo closes the tube: in ring 0, k = 3 gives a = 3 and b = 0, hence the
            // triangles 3, 0, 7 and 0, 4, 7.
            const uint16_t b = static_cast<uint16_t>(r * kRingVertices + (k + 1) % kRingVertices);
            triangles.insert(triangles.end(), {a, b, static_cast<uint16_t>(a + kRingVertices), b,
                                               static_cast<uint16_t>(b + kRingVertices),
                                               static_cast<uint16_t>(a + kRingVertices)});
        }
    mesh->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, static_cast<uint32_t>(triangles.size()),
                    kStatic, S::USAGE_INDEX, triangles.data());
    // Software skinning reads the bind pose on the CPU, so only the software arm asks for CPU read
    // access to it.
    const uint8_t bindPose =
        software ? kStatic : static_cast<uint8_t>(S::CPU_WRITE_STATIC | S::GPU_READ);
    // The software arm needs Position and Normal streams of its own to receive the skinned result,
    // started here at the bind pose. The hardware arm has only the bind pose streams, so Step has
    // no positions to compare for it.
    if (software) {
        mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, vertices, kLive, S::USAGE_VERTEX,
                        positions.data());
        mesh->AddStream(KySemantic::Normal(), 0, E::F_FLOAT32_3, vertices, kLive, S::USAGE_VERTEX,
                        normals.data());
    }
    mesh->AddStream(KySemantic::PositionBP(), 0, E::F_FLOAT32_3, vertices, bindPose,
                    S::USAGE_VERTEX, positions.data());
    mesh->AddStream(KySemantic::NormalBP(), 0, E::F_FLOAT32_3, vertices, bindPose, S::USAGE_VERTEX,
                    normals.data());
    mesh->AddStream(KySemantic::BlendWeight(), 0, weightFormat, vertices, kStatic, S::USAGE_VERTEX,
                    weights.data());
    mesh->AddStream(KySemantic::BlendIndices(), 0, indexFormat, vertices, kStatic, S::USAGE_VERTEX,
                    indices.data());
    if (!software) {
        // Palette entry b names bone b, so the blend indices written above mean the same bones
        // with or without the palette.
        const uint16_t palette[kBones] = {0, 1, 2, 3};
        mesh->AddStream(KySemantic::BonePalette(), 0, E::F_UINT16_1, kBones,
                        S::CPU_READ | S::CPU_WRITE_STATIC, S::USAGE_USER, palette);
    }
    mesh->RecomputeBound();
    KyPointer<KySkinningMeshModifier> skin(new KySkinningMeshModifier(kBones));
    skin->SetSoftwareSkinned(software);
    skin->SetRootBoneParent(arm);
    skin->EnableBoneBounds();
    for (uint32_t b = 0; b < kBones; ++b) {
        skin->SetBone(b, bones[b]);
        // Moves a vertex from the arm's space into the bone's: x = 2.5 becomes 0.5 for bone 2. It
        // has to match the bones' resting places, or the arm would be distorted even before it
        // bends.
        skin->GetSkinToBoneTransforms()[b].translate = {-static_cast<float>(b), 0, 0};
        // The sphere is in bone space, centred halfway along the bone's unit segment. The corners
        // of that segment's rings are about 0.54 from the centre, so 0.8 leaves some room.
        skin->GetBoneBounds()[b] = {{0.5f, 0, 0}, 0.8f};
    }
    mesh->AddModifier(skin, true);
    // The mesh goes in after bone 0 and so becomes child 1 of the arm. Step fetches the bone as
    // child 0, the mesh as child 1 and the skin as modifier 0, so changing this order breaks it.
    arm->AttachChild(mesh);
    return arm;
}

// Makes a flat 16 × 16 grid, 1.5 units on a side, with positions, normals and targets all in the
// one format. The position and normal streams are rewritten by the morph, so they are live while
// the targets are static.
KyPointer<KyMesh> MakeGrid(const char* name, uint32_t format) {
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetName(KyFixedString(name));
    const uint32_t vertices = kGrid * kGrid;
    std::vector<uint8_t> positions, normals;
    for (uint32_t v = 0; v < vertices; ++v) {
        const float p[3] = {0.1f * (v % kGrid), 0.1f * (v / kGrid), 0.0f};
        const float n[3] = {0, 0, 1};
        Put(positions, format, v, p, 3);
        Put(normals, format, v, n, 3);
    }
    mesh->AddStream(KySemantic::Position(), 0, format, vertices, kLive, S::USAGE_VERTEX,
                    positions.data());
    mesh->AddStream(KySemantic::Normal(), 0, format, vertices, kLive, S::USAGE_VERTEX,
                    normals.data());
    std::vector<uint16_t> triangles;
    for (uint32_t y = 0; y + 1 < kGrid; ++y)
        for (uint32_t x = 0; x + 1 < kGrid; ++x) {
            const uint16_t a = static_cast<uint16_t>(y * kGrid + x);
            triangles.insert(triangles.end(),
                             {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + kGrid),
                              static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + kGrid + 1),
                              static_cast<uint16_t>(a + kGrid)});
        }
    mesh->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, static_cast<uint32_t>(triangles.size()),
                    kStatic, S::USAGE_INDEX, triangles.data());
    const KyFixedString targetSemantic = KyMorphTargetSemantic(KySemantic::Position());
    for (uint16_t t = 0; t < kTargets; ++t) {
        std::vector<uint8_t> target;
        for (uint32_t v = 0; v < vertices; ++v) {
            const float x = 0.1f * (v % kGrid), y = 0.1f * (v / kGrid);
            // A target stores whole positions, not offsets: x and y repeat the base grid and only
            // z differs. The two moduli and the phase vary the waves from target to target, with
            // heights within 0.3 either way.
            const float p[3] = {x, y,
                                0.3f * std::sin(3.0f * x * (1 + t % 7) + 0.5f * t) *
                                    std::cos(2.0f * y * (1 + t % 5))};
            Put(target, format, v, p, 3);
        }
        mesh->AddStream(targetSemantic, t, format, vertices, kStatic, S::USAGE_VERTEX,
                        target.data());
    }
    std::vector<float> weights(kTargets, 0.0f);
    // The saved file starts with target 0 at full weight. Step replaces all the weights before the
    // first update it plays.
    weights[0] = 1.0f;
    // One float per target, in target order. The stream is mutable because Step writes new weights
    // into it each frame.
    mesh->AddStream(KySemantic::MorphWeights(), 0, E::F_FLOAT32_1, kTargets,
                    S::CPU_READ | S::CPU_WRITE_MUTABLE, S::USAGE_USER, weights.data());
    mesh->RecomputeBound();
    KyPointer<KyMorphMeshModifier> morph(new KyMorphMeshModifier(kTargets));
    morph->SetFlag(KyMorphMeshModifier::UPDATE_NORMALS, true);
    morph->AddMorphElement(KySemantic::Position(), 0);
    morph->ComputeMorphedBound(mesh);
    mesh->AddModifier(morph, true);
    return mesh;
}

// Places instance i, counting along x first, then y, then z. For i = 123 the steps are 3, 2 and 1,
// giving (15, -7.5, -10.5) and a scale of 0.6 + 0.3 = 0.9. BuildCubeField stores these transforms
// and Step recomputes them instead of reading them back, so a change here needs the field file to
// be built again.
KyTransform FieldTransform(uint32_t i) {
    KyTransform t;
    t.translate = {6.0f + 3.0f * (i % kFieldSide), -13.5f + 3.0f * ((i / kFieldSide) % kFieldSide),
                   -13.5f + 3.0f * (i / (kFieldSide * kFieldSide))};
    t.scale = 0.6f + 0.1f * (i % 5);
    return t;
}

template <typename T>
T* FindByName(KyAVObject* root, const char* name) {
    return KyDynamicCast<T>(root != nullptr ? root->GetObjectByName(KyFixedString(name)) : nullptr);
}

// Loads a file's first top-level object (kept in the stream).
KyNode* Load(KyStream& stream, const std::string& path, std::string& error) {
    if (!stream.Load(path.c_str())) {
        error = path + ": " + stream.GetLastErrorMessage();
        return nullptr;
    }
    auto* node = KyDynamicCast<KyNode>(stream.GetObjectAt(0));
    // A file that loads but does not begin with a node fails as well, with its own message, so a
    // null result always comes with an error text.
    if (node == nullptr) error = path + ": no scene";
    return node;
}

}  // namespace

KyPointer<KyNode> BuildSoftwareArm(const char* name) {
    return MakeArm(name, true, E::F_FLOAT32_3, E::F_UINT8_4);
}

KyPointer<KyNode> BuildArms() {
    KyPointer<KyNode> root(new KyNode());
    root->SetName(KyFixedString("arms"));
    // Three weight formats by two index formats give six software arms. With the hardware arm
    // attached last, the root has seven children.
    for (uint32_t weights : {E::F_FLOAT32_3, E::F_FLOAT32_4, E::F_FLOAT16_4})
        for (uint32_t indices : {E::F_UINT8_4, E::F_INT16_4}) {
            char name[48];
            snprintf(name, sizeof(name), "arm_%s_%s", WeightName(weights),
                     indices == E::F_UINT8_4 ? "byte4" : "short4");
            root->AttachChild(MakeArm(name, true, weights, indices));
        }
    root->AttachChild(MakeArm("arm_hardware", false, E::F_FLOAT32_3, E::F_UINT8_4));
    root->Update(0.0f);
    // The update set the bone matrices going on the workers, and they read
    // the bones' world transforms: a caller that only saves the arms frees
    // the bones, siblings the meshes' modifiers do not hold, while that runs.
    KyMesh::CompleteSceneGraphModifiers(root);
    return root;
}

KyPointer<KyNode> BuildPaletteArm(const char* name) {
    return MakeArm(name, false, E::F_FLOAT32_3, E::F_UINT8_4);
}

KyPointer<KyNode> BuildMorphGrids() {
    KyPointer<KyNode> root(new KyNode());
    root->SetName(KyFixedString("grids"));
    root->AttachChild(MakeGrid("grid_float", E::F_FLOAT32_3));
    root->AttachChild(MakeGrid("grid_half", E::F_FLOAT16_4));
    return root;
}

KyPointer<KyNode> BuildCubeField() {
    KyPointer<KyMesh> cube(new KyMesh());
    cube->SetName(KyFixedString("cube_field"));
    std::vector<float> corners;
    // The bits of i choose the corner: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5 is (0.5, -0.5,
    // 0.5). The face indices below rely on this numbering, two triangles to a face.
    for (int i = 0; i < 8; ++i)
        corners.insert(corners.end(),
                       {float(i & 1) - 0.5f, float((i >> 1) & 1) - 0.5f, float(i >> 2) - 0.5f});
    cube->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, 8, kStatic, S::USAGE_VERTEX,
                    corners.data());
    const uint16_t faces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    cube->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, 36, kStatic, S::USAGE_INDEX, faces);
    cube->SetModelBound({{0, 0, 0}, kCubeRadius});
    std::vector<KyTransform> placed;
    for (uint32_t i = 0; i < kFieldSide * kFieldSide * kFieldSide; ++i)
        placed.push_back(FieldTransform(i));
    KyPointer<KyNode> root(new KyNode());
    root->SetName(KyFixedString("field"));
    // When instancing cannot be set up, the root comes back without a child, so a caller tells
    // success by the child count rather than by a null pointer.
    if (!KyInstancingUtilities::EnableMeshInstancing(
            cube, static_cast<uint32_t>(placed.size()), placed.data(),
            static_cast<uint32_t>(placed.size()), 1000, true, false, true))
        return root;
    root->AttachChild(cube);
    return root;
}

std::vector<uint8_t> BuildOldGeometry() {
    // The version number holds one part per byte: 0x14, 0x03, 0x00 and 0x09 read as 20.3.0.9.
    return kyf::MakeLegacyFile(0x14030009).Build();
}

ModifierPlayer::ModifierPlayer()
    : m_armFile(new KyStream()),
      m_morphFile(new KyStream()),
      m_fieldFile(new KyStream()),
      m_oldFile(new KyStream()) {}

ModifierPlayer::~ModifierPlayer() {
    // The work still out reads the scene's streams.
    if (m_spScene) KyMesh::CompleteSceneGraphModifiers(m_spScene);
}

// Loads the four files in a chain, each only if the one before it succeeded, so the error
// describes the first failure. After a false return the scene, camera and culler do not exist and
// Step must not be called.
bool ModifierPlayer::Load(const std::string& folder, std::string& error) {
    const std::filesystem::path base(folder);
    m_pkArms = meshgen::Load(*m_armFile, (base / "arm.kyf").string(), error);
    m_pkGrids = m_pkArms != nullptr
                    ? meshgen::Load(*m_morphFile, (base / "morph.kyf").string(), error)
                    : nullptr;
    KyNode* field = m_pkGrids != nullptr
                        ? meshgen::Load(*m_fieldFile, (base / "field.kyf").string(), error)
                        : nullptr;
    KyNode* old =
        field != nullptr ? meshgen::Load(*m_oldFile, (base / "old.kyf").string(), error) : nullptr;
    // The chain passes a null along, so this one test covers all four files.
    if (old == nullptr) return false;
    for (uint32_t i = 0; i < old->GetArrayCount(); ++i)
        if (KyDynamicCast<KyMesh>(old->GetAt(i)) != nullptr) ++m_convertedMeshes;
    m_pkCubes = FindByName<KyMesh>(field, "cube_field");
    m_pkGrid = FindByName<KyMesh>(m_pkGrids, "grid_float");
    // A cube mesh that loaded without its instancing would make the instance counts in Step
    // meaningless, so it counts as a failed load.
    if (m_pkCubes == nullptr || m_pkGrid == nullptr || !m_pkCubes->GetInstanced()) {
        error = "the field or the grid did not load as made";
        return false;
    }
    m_pkMorph = static_cast<KyMorphMeshModifier*>(
        m_pkGrid->GetModifierByType(&KyMorphMeshModifier::ms_RTTI));

    // One scene before a camera at x = -4 that looks along x: the arms at
    // x = 3 running across the view one above the other, the grids at x = 5.2
    // above them facing the camera side by side, the field beyond.
    m_spScene = new KyNode();
    KyMatrix3 across;  // local x along world z, local z along world -x
    across.MakeIdentity();
    across.m[0][0] = 0.0f;
    across.m[0][2] = -1.0f;
    across.m[2][0] = 1.0f;
    across.m[2][2] = 0.0f;
    m_pkArms->SetRotate(across);
    // An arm runs from 0 to 4 in local x, which the rotation turns into world z, so starting at z
    // = -2 centres it before the camera.
    m_pkArms->SetTranslate({3.0f, -1.9f, -2.0f});
    for (uint32_t a = 0; a < m_pkArms->GetArrayCount(); ++a)
        if (KyAVObject* arm = m_pkArms->GetAt(a)) arm->SetTranslate({0.0f, 0.38f * a, 0.0f});
    m_pkGrids->SetRotate(across);
    m_pkGrids->SetTranslate({5.2f, 0.9f, -5.6f});
    if (KyAVObject* half = FindByName<KyAVObject>(m_pkGrids, "grid_half"))
        half->SetTranslate({5.8f, 0.0f, 0.0f});
    m_spScene->AttachChild(m_pkArms);
    m_spScene->AttachChild(m_pkGrids);
    // The field gets no transform of its own: its instances are already placed in world space, and
    // Step compares them with FieldTransform as they stand.
    m_spScene->AttachChild(field);
    m_spUpdate = new KyMeshUpdateProcess();
    m_spCamera = new KyCamera();
    m_kFrustum.Set(-0.6f, 0.6f, 0.45f, -0.45f, 0.5f, 60.0f, false);
    m_spCamera->SetViewFrustum(m_kFrustum);
    // The culler fills m_kVisible through this pointer, and IsVisible reads the same array.
    m_spCuller = new KyMeshCullingProcess(&m_kVisible);
    m_kScenes.Append(m_spScene);
    return true;
}

// Answers from the last cull by a linear search, so before the first Step it is false for every
// mesh.
bool ModifierPlayer::IsVisible(const KyMesh* mesh) const {
    for (uint32_t i = 0; i < m_kVisible.GetCount(); ++i)
        if (m_kVisible.GetAt(i) == mesh) return true;
    return false;
}

// Plays one frame and measures it. The order matters: bones and weights are set before the update,
// culling comes before completion because only visible arms are skinned, and the checks come last
// because they read what the modifiers wrote.
FrameReport ModifierPlayer::Step(uint32_t f) {
    KyNode* arms = m_pkArms;
    KyNode* grids = m_pkGrids;
    KyMesh* cubes = m_pkCubes;
    KyMesh* grid = m_pkGrid;
    KyMorphMeshModifier* morph = m_pkMorph;
    KyNode* scene = m_spScene;
    KyCamera* camera = m_spCamera;
    KyMeshUpdateProcess* update = m_spUpdate;
    KyMeshCullingProcess* culler = m_spCuller;
    KyVisibleArray& visible = m_kVisible;
    KySceneList& scenes = m_kScenes;
    {
        const float time = static_cast<float>(f) / 30.0f;
        // Bend every arm: each joint turns about z.
        for (uint32_t a = 0; a < arms->GetArrayCount(); ++a) {
            auto* arm = KyDynamicCast<KyNode>(arms->GetAt(a));
            KyNode* bone = arm != nullptr ? KyDynamicCast<KyNode>(arm->GetAt(0)) : nullptr;
            // Walks down the chain by taking child 0 of each bone, until there is none. The phase
            // of 0.7 per joint makes the bend travel along the arm, each joint turning by at most
            // 0.35 radians.
            for (uint32_t b = 0; bone != nullptr; ++b) {
                const float angle = 0.35f * std::sin(2.0f * time + 0.7f * b);
                KyMatrix3 turn;
                turn.MakeIdentity();
                turn.m[0][0] = std::cos(angle);
                turn.m[0][1] = -std::sin(angle);
                turn.m[1][0] = std::sin(angle);
                turn.m[1][1] = std::cos(angle);
                bone->SetRotate(turn);
                bone = KyDynamicCast<KyNode>(bone->GetAt(0));
            }
        }
        // New weights for both grids: a window of eight targets moves on.
        std::vector<float> weights(kTargets, 0.0f);
        // The eight targets are 9 apart and wrap at 130. Frame 1 uses 1, 10, 19 and so on to 64,
        // with weights 0.1 to 0.8; in frame 70 the last one wraps from 133 to 3. The span of 63 is
        // below 130, so no target is hit twice.
        for (uint32_t k = 0; k < 8; ++k) weights[(f + 9 * k) % kTargets] = 0.1f + 0.1f * k;
        for (const char* name : {"grid_float", "grid_half"}) {
            auto* mesh = FindByName<KyMesh>(grids, name);
            KyDataStreamLock lock(mesh, KySemantic::MorphWeights(), 0, E::F_FLOAT32_1,
                                  S::LOCK_WRITE);
            const KyDataStreamLock::Range range = lock.GetElementRange(0);
            for (uint32_t t = 0; t < range.m_count && t < kTargets; ++t)
                std::memcpy(range.m_pointer + t * range.m_stride, &weights[t], 4);
            // Copying bytes into the stream does not itself notify the modifier, so it is told
            // here that its weights have changed.
            static_cast<KyMorphMeshModifier*>(
                mesh->GetModifierByType(&KyMorphMeshModifier::ms_RTTI))
                ->MarkUpdatePending();
        }
        update->m_fTime = time;
        scene->Update(*update);
        KyTransform view;
        const float yaw = 0.4f * std::sin(0.8f * time);
        // Only the four entries of a turn about z are written; the rest come from the transform's
        // defaults. The view swings up to 0.4 radians to either side, so the set of cubes in sight
        // changes from frame to frame.
        view.rotate.m[0][0] = std::cos(yaw);
        view.rotate.m[1][0] = std::sin(yaw);
        view.rotate.m[0][1] = -std::sin(yaw);
        view.rotate.m[1][1] = std::cos(yaw);
        view.translate = {-4.0f, 0.0f, 0.0f};
        camera->SetLocalTransform(view);
        camera->Update(time);
        // Emptied first so that IsVisible speaks of this frame alone.
        visible.RemoveAll();
        culler->Cull(camera, scenes, nullptr);
        // Drawing completes what is due at SyncRender.
        KyMesh::CompleteSceneGraphModifiers(scene);

        FrameReport report;
        report.frame = f;
        report.instances = KyInstancingUtilities::GetActiveInstanceCount(cubes);
        report.rendered = KyInstancingUtilities::GetRenderedInstanceCount(cubes);
        const KyPlane* planes = culler->GetFrustumPlanes().m_akPlanes;
        for (uint32_t i = 0; i < report.instances; ++i) {
            // The records place the instances in the world themselves.
            const KyTransform world = FieldTransform(i);
            bool inside = true;
            // Compares the cube's bounding sphere with each plane and stops at the first one it
            // lies wholly behind. At scale 0.6 the radius is about 0.52, so a centre 0.5 outside a
            // plane still counts and one 0.6 outside does not.
            for (int p = 0; p < 6 && inside; ++p)
                inside = KyDot(planes[p].normal, world.translate) - planes[p].constant >
                         -kCubeRadius * world.scale;
            if (inside) ++report.bruteForce;
        }
        for (uint32_t a = 0; a < arms->GetArrayCount(); ++a) {
            auto* arm = KyDynamicCast<KyNode>(arms->GetAt(a));
            auto* mesh = arm != nullptr ? KyDynamicCast<KyMesh>(arm->GetAt(1)) : nullptr;
            auto* skin = mesh != nullptr
                             ? KyDynamicCast<KySkinningMeshModifier>(mesh->GetModifierAt(0))
                             : nullptr;
            // The skin is null whenever the mesh is, so the second test never meets a null mesh.
            if (skin == nullptr || !mesh->IsModifierActive(0)) continue;
            // A culled arm is not skinned this frame: its positions wait.
            if (!IsVisible(mesh)) continue;
            if (!skin->GetSoftwareSkinned()) {
                if (skin->GetBoneMatrices() != nullptr) report.hardwareBones = skin->GetBoneCount();
                continue;
            }
            KyDataStreamLock positions(mesh, KySemantic::Position(), 0, E::F_FLOAT32_3,
                                       S::LOCK_READ);
            const KyDataStreamLock::Range range = positions.GetElementRange(0);
            bool moved = false;
            for (uint32_t v = 0; v < range.m_count; ++v) {
                KyPoint3 expected, normal;
                // Skins the one vertex on its own, as a reference for what the modifier wrote into
                // the stream.
                if (!skin->SkinVertex(expected, normal, mesh, 0, v)) continue;
                float got[3];
                std::memcpy(got, range.m_pointer + v * range.m_stride, 12);
                const float gap = std::fabs(got[0] - expected.x) + std::fabs(got[1] - expected.y) +
                                  std::fabs(got[2] - expected.z);
                if (gap > report.armError) report.armError = gap;
                // A resting arm reaches only 0.2 × cos 45°, about 0.14, from its axis in y, so
                // passing 0.25 takes a bent joint. Positions left at the bind pose would not count
                // as moved.
                if (std::fabs(got[1]) > 0.25f) moved = true;
            }
            if (moved) ++report.armsSkinned;
        }
        report.morphActive = morph != nullptr ? morph->GetActiveTargetCount() : 0;
        {
            KyDataStreamLock positions(grid, KySemantic::Position(), 0, E::F_FLOAT32_3,
                                       S::LOCK_READ);
            const KyDataStreamLock::Range range = positions.GetElementRange(0);
            const KyFixedString targetSemantic = KyMorphTargetSemantic(KySemantic::Position());
            // Every 17th vertex is one row down and one column along, so the 16 samples run down
            // the grid's diagonal from vertex 0 to 255. Only the float grid is measured.
            for (uint32_t v = 0; v < range.m_count; v += 17) {
                double sum = 0.0;
                for (uint32_t t = 0; t < kTargets; ++t) {
                    // Skips the 122 targets at zero, which saves locking them. The smallest weight
                    // in use is 0.1, far above this limit.
                    if (weights[t] < 0.001f) continue;
                    KyDataStreamLock target(grid, targetSemantic, t, E::F_FLOAT32_3, S::LOCK_READ);
                    float z;
                    // Targets are tightly packed float3, 12 bytes a vertex with z at byte 8. The
                    // waves differ only in z, so that is the component compared.
                    std::memcpy(&z, target.GetElementRange(0).m_pointer + v * 12 + 8, 4);
                    sum += double(weights[t]) * z;
                }
                float got;
                std::memcpy(&got, range.m_pointer + v * range.m_stride + 8, 4);
                const float gap = static_cast<float>(std::fabs(got - sum));
                if (gap > report.morphError) report.morphError = gap;
            }
        }
        return report;
    }
}

PlayResult Play(const std::string& folder, uint32_t frames) {
    PlayResult result;
    ModifierPlayer player;
    // On a failed load the result carries the error and no frames, so callers look at the error
    // first.
    if (!player.Load(folder, result.error)) return result;
    result.convertedMeshes = player.GetConvertedMeshes();
    for (uint32_t f = 1; f <= frames; ++f) result.frames.push_back(player.Step(f));
    return result;
}

}  // namespace meshgen
