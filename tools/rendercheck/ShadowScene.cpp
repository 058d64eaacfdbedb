// The shadow scene: its writer, its frames and its measures.
#include "tools/rendercheck/ShadowScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/render/processors/KyShaderSortProcessor.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/shadows/KyNoiseMap.h"
#include "engine/main/shadows/KyShadowClickGenerator.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/stream/KyStream.h"
#include "engine/dx9/textures/KyDX9TextureData.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/mesh/modifiers/KyInstancingUtilities.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/mesh/KyMeshModifier.h"
#include "tools/common/ToolCli.h"
#include "tools/meshgen/ModifierScenes.h"
#include "tools/rendercheck/RenderCheck.h"

namespace rendercheck {
namespace {

using namespace gpu;
using S = KyDataStream;
using E = KyDataStreamElement;

// One access mask serves the vertex and index streams of both the floor and the cubes.
constexpr uint8_t kStatic = S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ;
// Half the side in world units: the floor covers -12 to 12 in x and z at y = 0. Pair relies on
// that height when it follows a light ray down, and on this extent when it keeps its lit points on
// the floor.
constexpr float kFloorHalf = 12.0f;
// With 24 cells over 24 units a cell is one unit wide. The 25 x 25 = 625 vertices fit the 16-bit
// indices; beyond 255 cells a side the casts in MakeFloor would wrap.
constexpr uint32_t kFloorCells = 24;
// Indexed by the numbers KindOf returns, which also order the lights array of RenderShadowScene.
// The words go into picture names and ratio entries, so the order here and in KindOf must change
// together.
constexpr const char* kKinds[3] = {"directional", "spot", "point"};

// Columns: forward, up, and forward x up (the engine's camera and light
// axes: a light shines along its first column).
KyMatrix3 Basis(KyPoint3 forward, const KyPoint3& upHint) {
    // The hint must not be parallel to forward, or the cross product has no direction. MakeArm's
    // call, forward (0,1,0) with hint (-1,0,0), gives right (0,0,1) and returns the hint itself as
    // up, because the two were already perpendicular.
    KyUnitize(forward);
    const KyPoint3 right = KyUnitCross(forward, upHint);
    // The up axis is worked out again from the other two, since a hint is seldom at a right angle
    // to forward; used as it came, it would leave the matrix skewed.
    const KyPoint3 up = KyUnitCross(right, forward);
    KyMatrix3 m;
    const KyPoint3 columns[3] = {forward, up, right};
    for (int c = 0; c < 3; ++c) {
        m.m[0][c] = columns[c].x;
        m.m[1][c] = columns[c].y;
        m.m[2][c] = columns[c].z;
    }
    return m;
}

// Undoes what Basis packs: 0 is forward, 1 up, 2 right. Project and the walk along the arm's bones
// read their axes through it.
KyPoint3 Column(const KyMatrix3& m, int c) { return {m.m[0][c], m.m[1][c], m.m[2][c]}; }

// Where the scene's things are: the camera, the lights, the arm.
const KyPoint3 kCameraAt{-3.0f, 9.5f, -12.0f};
// The same floor point the spot aims at, so the middle of the spot's pool lies in the middle of
// the view.
const KyPoint3 kCameraLooksAt{1.0f, 0.0f, 0.5f};
// Not of unit length (about 1.14); Basis normalises it before it becomes the light's first column.
const KyPoint3 kSunDirection{0.45f, -1.0f, 0.3f};
const KyPoint3 kSpotAt{-1.0f, 9.0f, -2.0f};
const KyPoint3 kSpotLooksAt{1.0f, 0.0f, 0.5f};
// Degrees. The light gets it as its outer and inner angle, and InsideCone measures it from the
// axis, so both uses follow a change made here.
constexpr float kSpotAngle = 40.0f;
// Higher than the cube centres, which lie between 1.6 and 2.1. Pair needs a ray that goes down
// from the light through a caster, so a caster above this height would give the bulb no shadow
// point.
const KyPoint3 kBulbAt{3.4f, 3.6f, 0.2f};
const KyPoint3 kArmBase{-2.2f, 0.4f, 1.8f};
constexpr float kArmBend = 0.9f;  // radians, at the third bone

// Lit by the lights that reach it: the standard material gathers lights
// where a texturing property modulates the lighting, even without a map.
void LightThrough(KyAVObject* object, const KyColor& diffuse) {
    // The black ambient colour here and in MakeLight keeps an ambient share out of the shadows.
    // Such a share would brighten shadowed and lit points alike and push the measured ratio
    // towards 1.
    KyPointer<KyMaterialProperty> material = new KyMaterialProperty();
    material->SetDiffuseColor(diffuse);
    material->SetAmbientColor(KyColor{0.0f, 0.0f, 0.0f});
    object->AttachProperty(material);
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    texturing->SetApplyMode(KyTexturingProperty::kDefaultApplyMode);
    object->AttachProperty(texturing);
}

// Builds a grid of shared vertices, row by row along z, so that vertex (x, z) has the index z * 25
// + x. The triangles depend on that order.
KyPointer<KyMesh> MakeFloor() {
    std::vector<float> positions, normals;
    const uint32_t side = kFloorCells + 1;
    for (uint32_t z = 0; z < side; ++z)
        for (uint32_t x = 0; x < side; ++x) {
            // 24 / 24 = 1, so the vertices run from (-12, 0, -12) to (12, 0, 12).
            const float step = 2.0f * kFloorHalf / kFloorCells;
            positions.insert(positions.end(), {-kFloorHalf + step * x, 0.0f, -kFloorHalf + step * z});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
        }
    std::vector<uint16_t> triangles;
    for (uint32_t z = 0; z < kFloorCells; ++z)
        for (uint32_t x = 0; x < kFloorCells; ++x) {
            // The first cell has a = 0, b = 1, c = 25, d = 26 and gives the triangles 0, 25, 1 and
            // 1, 25, 26. The edge a-c runs along +z and a-b along +x, and z cross x is +y, so the
            // faces look up.
            const auto a = static_cast<uint16_t>(z * side + x);
            const auto b = static_cast<uint16_t>(a + 1);
            const auto c = static_cast<uint16_t>(a + side);
            const auto d = static_cast<uint16_t>(c + 1);
            // Counter-clockwise seen from above.
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    KyPointer<KyMesh> floor = new KyMesh();
    floor->SetName(KyFixedString("Floor"));
    floor->SetSubmeshCount(1, 0);
    floor->SetPrimitiveType(0);
    const auto vertices = static_cast<uint32_t>(side * side);
    floor->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, vertices, kStatic, S::USAGE_VERTEX, positions.data());
    floor->AddStream(KySemantic::Normal(), 0, E::F_FLOAT32_3, vertices, kStatic, S::USAGE_VERTEX, normals.data());
    floor->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, static_cast<uint32_t>(triangles.size()), kStatic,
                     S::USAGE_INDEX, triangles.data());
    // Comes after the streams, since the bound is taken from the positions they hold.
    floor->RecomputeBound();
    LightThrough(floor, KyColor{0.85f, 0.85f, 0.8f});
    return floor;
}

// A unit cube with a normal per face, instanced at the cubes' centres.
KyPointer<KyMesh> MakeCubes(std::string* error) {
    // Six faces with four vertices of their own make 24 vertices and 36 indices, the counts
    // written out in the AddStream calls below. Corners are not shared between faces, because a
    // shared vertex could carry just one of the three normals that meet there.
    std::vector<float> positions, normals;
    std::vector<uint16_t> triangles;
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            float n[3] = {0, 0, 0};
            n[axis] = static_cast<float>(sign);
            // Taking the next two axes in cyclic order makes u cross v the axis itself: for y (1),
            // u is z (2) and v is x (0), and z cross x is y. The winding below rests on this.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            // Read before the corners are appended, so it is the index of this face's first
            // vertex: 8 for the third face.
            const auto first = static_cast<uint16_t>(positions.size() / 3);
            const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (const auto& corner : corners) {
                float p[3];
                // The axis, u and v are always 0, 1 and 2 in some order, so the three assignments
                // fill the whole point.
                p[axis] = 0.5f * sign;
                p[u] = corner[0];
                p[v] = corner[1];
                positions.insert(positions.end(), p, p + 3);
                normals.insert(normals.end(), n, n + 3);
            }
            // u x v is the axis: counter-clockwise from outside on the
            // positive face, the other way round on the negative one.
            if (sign > 0)
                triangles.insert(triangles.end(), {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2),
                                                   first, static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 3)});
            else
                triangles.insert(triangles.end(), {first, static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 1),
                                                   first, static_cast<uint16_t>(first + 3), static_cast<uint16_t>(first + 2)});
        }
    KyPointer<KyMesh> cubes = new KyMesh();
    cubes->SetName(KyFixedString("Cubes"));
    cubes->SetSubmeshCount(1, 0);
    cubes->SetPrimitiveType(0);
    cubes->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, 24, kStatic, S::USAGE_VERTEX, positions.data());
    cubes->AddStream(KySemantic::Normal(), 0, E::F_FLOAT32_3, 24, kStatic, S::USAGE_VERTEX, normals.data());
    cubes->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, 36, kStatic, S::USAGE_INDEX, triangles.data());
    // Half the diagonal of a unit cube, the square root of 3 over 2. It is the bound of the model
    // before an instance is scaled or placed.
    cubes->SetModelBound({{0, 0, 0}, 0.8660254f});
    KyTransform placed[kShadowCubeCount];
    for (uint32_t i = 0; i < kShadowCubeCount; ++i) {
        // RenderShadowScene places its measuring spheres with the same function, so drawn cubes
        // and spheres agree without a look into the file.
        placed[i].translate = ShadowCubeCentre(i);
        placed[i].scale = kShadowCubeSide;
    }
    // Instancing is set up as the Direct3D 9 renderer draws it; the
    // caller's target platform is put back.
    const bool hadPlatform = KyMeshModifier::HasTargetPlatform();
    // The platform is asked for only when one is set. The 0 stands in otherwise and is never put
    // back, as that case ends in ClearTargetPlatform.
    const uint32_t platform = hadPlatform ? KyMeshModifier::GetTargetPlatform() : 0;
    KyMeshModifier::SetTargetPlatform(2);
    // The result is kept rather than tested at once, so that the platform, which is shared static
    // state, is put back on failure too before the early return.
    const bool instanced = KyInstancingUtilities::EnableMeshInstancing(cubes, kShadowCubeCount, placed,
                                                                       kShadowCubeCount, kShadowCubeCount, false,
                                                                       false, true);
    if (hadPlatform)
        KyMeshModifier::SetTargetPlatform(platform);
    else
        KyMeshModifier::ClearTargetPlatform();
    if (!instanced) {
        *error = "the cubes could not be instanced";
        return nullptr;
    }
    LightThrough(cubes, KyColor{0.9f, 0.45f, 0.2f});
    return cubes;
}

// Other code leans on the arm's layout: its bones are found by names such as Arm_bone0, each
// bone's first child is taken as the next bone, and the mesh is expected as the node's second
// child.
KyPointer<KyNode> MakeArm() {
    KyPointer<KyNode> arm = meshgen::BuildPaletteArm("Arm");
    // The arm runs along its x: stood up on its end.
    arm->SetRotate(Basis({0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}));
    arm->SetTranslate(kArmBase);
    // Bones count from 0, so this is the third. If the name is not found the arm simply stays
    // straight.
    if (auto* bone = KyDynamicCast<KyNode>(arm->GetObjectByName(KyFixedString("Arm_bone2")))) {
        KyMatrix3 bend;
        bend.MakeIdentity();
        // A turn about z in the frame of the bone's parent: the bone's own x axis, the first
        // column, becomes (0.62, 0.78, 0). The bones after it hang below it in the tree and swing
        // along.
        bend.m[0][0] = std::cos(kArmBend);
        bend.m[0][1] = -std::sin(kArmBend);
        bend.m[1][0] = std::sin(kArmBend);
        bend.m[1][1] = std::cos(kArmBend);
        bone->SetRotate(bend);
    }
    // The node holds its first bone, then the mesh.
    if (auto* mesh = KyDynamicCast<KyMesh>(arm->GetAt(1))) LightThrough(mesh, KyColor{0.3f, 0.6f, 0.95f});
    // Thicker than the modifier scenes' arm, so that its shadow shows.
    arm->SetScale(1.3f);
    return arm;
}

// Shared set-up for the three lights. White diffuse light without ambient or specular leaves a
// surface's brightness to its diffuse colour, the angle of the light and the shadow, which is what
// the ratios compare.
template <typename T>
KyPointer<T> MakeLight(const char* name, KyNode* root) {
    KyPointer<T> light = new T();
    light->SetName(KyFixedString(name));
    light->SetDiffuseColor(KyColor{1.0f, 1.0f, 1.0f});
    light->SetAmbientColor(KyColor{0.0f, 0.0f, 0.0f});
    light->SetSpecularColor(KyColor{0.0f, 0.0f, 0.0f});
    light->SetDimmer(1.0f);
    // The light is attached twice for two purposes: as a child it is saved in the tree and found
    // again among the root's direct children by RenderShadowScene; as an effect it is tied to the
    // root as something that lights it.
    root->AttachChild(light);
    root->AttachEffect(light);
    return light;
}

// Brightness 0..255 of a 5 x 5 block.
float Brightness(const BackBuffer& picture, const uint32_t at[2]) {
    // The mean of red, green and blue over the samples that count. A block without a usable sample
    // gives 0, which the caller then guards against as a divisor.
    float sum = 0.0f;
    int count = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            // The position is made signed before the offset is added: a pixel at 1 with an offset
            // of -2 asks for -1, where unsigned arithmetic would wrap to a huge coordinate.
            const uint32_t pixel = picture.At(static_cast<int32_t>(at[0]) + dx, static_cast<int32_t>(at[1]) + dy);
            // Samples of this value are left out of both the sum and the count, so they do not
            // shift the mean.
            if (pixel == 0xFFFFFFFF) continue;
            // The pixel 0x00FF8040 counts as (255 + 128 + 64) / 3 = 149.
            sum += static_cast<float>(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3.0f;
            ++count;
        }
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

// A caster as a sphere, for the measures.
struct Sphere {
    // World space. For the cubes the sphere is larger than the thing it stands for, so a ray that
    // clears the sphere clears the cube as well; the measures lose some usable points that way but
    // do not mistake a shadowed one for lit.
    KyPoint3 centre;
    float radius;
};

// Whether the segment from a to b passes through a sphere.
bool Crosses(const KyPoint3& a, const KyPoint3& b, const Sphere& sphere) {
    // Finds the point of the segment nearest to the centre and compares squared distances. From
    // (0,0,0) to (10,0,0) with a centre at (4,1,0) and radius 1.5, t is 0.4, the squared gap is 1,
    // and 1 < 2.25 means it crosses. A segment that merely touches the sphere does not.
    const KyPoint3 d = KySubtract(b, a);
    const float length2 = KyDot(d, d);
    // A segment of no length is treated as its start point, which avoids a division by zero.
    float t = length2 > 0.0f ? KyDot(KySubtract(sphere.centre, a), d) / length2 : 0.0f;
    // Without the clamp a sphere behind the light or beyond the floor point would count as
    // standing in between.
    t = std::clamp(t, 0.0f, 1.0f);
    const KyPoint3 closest = KyAdd(a, d * t);
    const KyPoint3 gap = KySubtract(sphere.centre, closest);
    return KyDot(gap, gap) < sphere.radius * sphere.radius;
}

// Chooses where in a picture to measure a shadow, from geometry alone: Pair follows a light's ray
// past a caster to the floor, then looks for a lit point nearby, asking Project, Seen and
// Unshadowed about each candidate. It never looks at pixels; Brightness does that afterwards at
// the positions found. The casters must be added before Pair is called, or no point would count as
// covered.
class Measures {
public:
    Measures(const KyCamera& camera, uint32_t width, uint32_t height) : m_camera(camera), m_width(width), m_height(height) {}
    void AddCaster(const Sphere& sphere) { m_casters.push_back(sphere); }

    // The pixel of a world point; false when behind the camera or outside.
    bool Project(const KyPoint3& point, uint32_t pixel[2]) const {
        // Read at each call, so the scene must have been updated since the camera last moved.
        const KyTransform& eye = m_camera.GetWorldTransform();
        const KyPoint3 d = KySubtract(point, eye.translate);
        // The distance along the viewing axis, not the straight-line distance: the perspective
        // division below needs the former.
        const float depth = KyDot(d, Column(eye.rotate, 0));
        // Also shuts out points so close to the camera's plane that dividing by their depth would
        // blow up.
        if (depth <= 0.1f) return false;
        const KyFrustum& f = m_camera.GetViewFrustum();
        // The frustum's sides are slopes at unit depth. With the writer's -0.5 to 0.5, a point 10
        // ahead and 2 to the right has the slope 0.2, so sx is 0.7, which is pixel 896 in a
        // picture 1280 wide.
        const float sx = (KyDot(d, Column(eye.rotate, 2)) / depth - f.m_fLeft) / (f.m_fRight - f.m_fLeft);
        const float sy = (KyDot(d, Column(eye.rotate, 1)) / depth - f.m_fBottom) / (f.m_fTop - f.m_fBottom);
        // The margin of a twentieth leaves room for the block Brightness reads around the pixel:
        // in a picture 640 wide the first accepted column is 32, and the block reaches two further
        // out.
        if (sx < 0.05f || sx > 0.95f || sy < 0.05f || sy > 0.95f) return false;
        pixel[0] = static_cast<uint32_t>(sx * static_cast<float>(m_width));
        // sy grows upward while picture rows count down from the top, hence the flip.
        pixel[1] = static_cast<uint32_t>((1.0f - sy) * static_cast<float>(m_height));
        return true;
    }
    // The camera sees the floor point and no caster stands between.
    bool Seen(const KyPoint3& point, uint32_t pixel[2]) const {
        // The pixel is written as soon as the projection succeeds, even if a caster then hides the
        // point, so it means something only when the result is true.
        if (!Project(point, pixel)) return false;
        for (const Sphere& caster : m_casters)
            if (Crosses(m_camera.GetWorldTransform().translate, point, caster)) return false;
        return true;
    }
    // No caster between the point and the light (a directional light's
    // "position" is a point far back along its direction).
    bool Unshadowed(const KyPoint3& point, const KyPoint3& light) const {
        // The segment starts at the floor point itself, so a sphere that reaches down over the
        // point counts as blocking it, whichever way the light lies.
        for (const Sphere& caster : m_casters)
            if (Crosses(point, light, caster)) return false;
        return true;
    }

    // The first of the points whose shadow point and a near unshadowed point
    // are both in view (and, for a spot, inside its cone).
    bool Pair(uint32_t kind, const KyLight& light, const std::vector<KyPoint3>& through, ShadowRatio& ratio) const {
        // Caster centres are tried in order and the first full pair wins, with both pixels left in
        // the ratio. When no pair is found the pixels may hold leftovers of a failed try, so the
        // caller must go by the result.
        KyPoint3 shadowed, lit;
        for (const KyPoint3& centre : through) {
            KyPoint3 from;
            KyPoint3 ray;
            if (kind == 0) {
                ray = static_cast<const KyDirectionalLight&>(light).GetWorldDirection();
                from = KySubtract(centre, ray * 100.0f);
            } else {
                from = light.GetWorldTransform().translate;
                ray = KySubtract(centre, from);
            }
            // A level or rising ray never meets the floor, and the division below would give a far
            // or negative t.
            if (ray.y >= -1e-3f) continue;
            // Solves from.y + t * ray.y = 0. For the bulb at height 3.6 and the first cube's
            // centre at 1.6, ray.y is -2 and t is 1.8, which puts the middle of the shadow at
            // about (-0.56, 0, -4.12).
            const float t = -from.y / ray.y;
            shadowed = KyAdd(from, ray * t);
            // The shadow point must be visible past the casters too; otherwise the block read
            // there would show the side of a cube or the arm instead of the floor.
            if (!InsideCone(kind, light, shadowed) || !Seen(shadowed, ratio.shadowedPixel)) continue;
            // Where the light stands for each point (far back along a
            // directional light's rays).
            const KyPoint3 back = ray * (100.0f / std::sqrt(KyDot(ray, ray)));
            // Rings of eight points, 45 degrees apart, with the nearest ring first. A near point
            // has almost the same distance and angle to the light as the shadowed one, so the
            // difference in brightness is mostly the shadow's.
            for (float distance : {1.0f, 1.5f, 2.0f, 2.5f, 3.0f})
                for (int step = 0; step < 8; ++step) {
                    const float angle = 0.7853982f * step;
                    lit = KyAdd(shadowed, KyPoint3{distance * std::cos(angle), 0.0f, distance * std::sin(angle)});
                    // Stays one unit inside the floor's edge, so x and z within 11, which keeps
                    // the background out of the sampled block.
                    if (std::fabs(lit.x) > kFloorHalf - 1 || std::fabs(lit.z) > kFloorHalf - 1) continue;
                    // Parallel rays have no common origin, so a directional light gets a source of
                    // its own for each point. A spot or the bulb shines from one place.
                    const KyPoint3 source = kind == 0 ? KySubtract(lit, back) : from;
                    if (Unshadowed(lit, source) && InsideCone(kind, light, lit) && Seen(lit, ratio.litPixel))
                        return true;
                }
        }
        return false;
    }

private:
    // Directional and point lights have no cone and always pass. For the spot a larger cosine
    // means a smaller angle: 0.9 * 40 is 36 degrees, so the dot product must exceed about 0.81.
    // The direction has to be normalised first for the dot product to be that cosine.
    static bool InsideCone(uint32_t kind, const KyLight& light, const KyPoint3& point) {
        if (kind != 1) return true;
        const auto& spot = static_cast<const KySpotLight&>(light);
        KyPoint3 to = KySubtract(point, spot.GetWorldTransform().translate);
        KyUnitize(to);
        // Inside the cone, off its rim.
        return KyDot(to, spot.GetWorldDirection()) > std::cos(0.9f * kSpotAngle * 3.14159265f / 180.0f);
    }

    // A reference, not a copy: the camera has to outlive the measures.
    const KyCamera& m_camera;
    uint32_t m_width;
    uint32_t m_height;
    // Shared by the view test and the light test, so a caster added here both hides floor points
    // from the camera and shades them.
    std::vector<Sphere> m_casters;
};

// The first channel of a read-back texel of the formats shadow maps take.
bool FirstChannel(D3DFORMAT format, const uint8_t* texel, float& value) {
    // Decodes one texel and leaves value untouched for a format it does not know. In the float
    // formats red comes first in memory, so the number of channels does not matter; memcpy avoids
    // any demand on the texel's alignment.
    switch (format) {
        case D3DFMT_R32F:
        case D3DFMT_G32R32F:
        case D3DFMT_A32B32G32R32F:
            std::memcpy(&value, texel, 4);
            return true;
        case D3DFMT_R16F:
        case D3DFMT_G16R16F:
        case D3DFMT_A16B16G16R16F: {
            uint16_t half;
            std::memcpy(&half, texel, 2);
            value = KyHalfToFloat(half);
            return true;
        }
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            // These formats lie in memory as blue, green, red, alpha, so red is the third byte.
            // 128 reads as about 0.502.
            value = static_cast<float>(texel[2]) / 255.0f;
            return true;
        default:
            return false;
    }
}

// A map's texture (a cube map's face) read back: its first channel, row by
// row from the top, non-finite values as 0.
bool ReadMapValues(KyDX9Renderer& renderer, KyTexture* texture, uint32_t face, const std::string& path,
                   std::vector<float>& values, uint32_t& width, uint32_t& height, std::string* error) {
    // A missing texture, missing renderer data or data of another type all end as a null base,
    // which a single check below reports.
    const auto* data = texture != nullptr ? dynamic_cast<const KyDX9TextureData*>(texture->GetRendererData()) : nullptr;
    IDirect3DBaseTexture9* base = data != nullptr ? data->GetD3DTexture() : nullptr;
    IDirect3DDevice9* device = renderer.GetD3DDevice();
    Ref<IDirect3DSurface9> surface, copy;
    if (base == nullptr) {
        *error = path + ": the map has no texture";
        return false;
    }
    // Reads the top mip level. The face matters for a cube map and is ignored for a plain texture.
    const HRESULT got =
        base->GetType() == D3DRTYPE_CUBETEXTURE
            ? static_cast<IDirect3DCubeTexture9*>(base)->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0,
                                                                           surface.Out())
            : static_cast<IDirect3DTexture9*>(base)->GetSurfaceLevel(0, surface.Out());
    // GetRenderTargetData copies into a system-memory surface of exactly the source's size and
    // format, so the copy is made from the source's own description.
    D3DSURFACE_DESC desc;
    if (FAILED(got) || FAILED(surface->GetDesc(&desc)) ||
        FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                  copy.Out())) ||
        FAILED(device->GetRenderTargetData(surface.Get(), copy.Get()))) {
        *error = path + ": the map could not be read";
        return false;
    }
    // A negative answer would turn into a huge unsigned number; held at 0 it ends in the error
    // below instead. A 32-bit format gives 4 bytes.
    const uint32_t texelBytes = static_cast<uint32_t>(std::max(FormatBitsPerPixel(desc.Format), 0)) / 8;
    values.assign(static_cast<size_t>(desc.Width) * desc.Height, 0.0f);
    D3DLOCKED_RECT from;
    if (texelBytes == 0 || FAILED(copy->LockRect(&from, nullptr, D3DLOCK_READONLY))) {
        *error = path + ": the map's format cannot be read";
        return false;
    }
    // One flag stops both loops at the first texel that cannot be decoded, and lets the unlock
    // happen before the error is returned.
    bool readable = true;
    for (uint32_t y = 0; y < desc.Height && readable; ++y)
        for (uint32_t x = 0; x < desc.Width && readable; ++x) {
            float& value = values[static_cast<size_t>(y) * desc.Width + x];
            // Rows are stepped by the lock's pitch, which may be larger than the width times the
            // texel size.
            readable = FirstChannel(desc.Format, static_cast<const uint8_t*>(from.pBits) + y * from.Pitch + x * texelBytes,
                                    value);
            // A NaN or an infinity left in would spoil the minimum and maximum that the picture,
            // the step and the slice count are worked out from.
            if (!std::isfinite(value)) value = 0.0f;
        }
    // Comes before the check of the flag, so the surface is not left locked on the failing path.
    copy->UnlockRect();
    if (!readable) {
        *error = path + ": the map's format cannot be read";
        return false;
    }
    // The size is handed out only on success; until then the caller's width and height keep what
    // they held.
    width = desc.Width;
    height = desc.Height;
    return true;
}

// The values as grey, the nearest black and the farthest white, into a PNG.
bool WriteValuesPicture(KyDX9Renderer& renderer, const std::vector<float>& values, uint32_t width, uint32_t height,
                        const std::string& path, std::string* error) {
    Ref<IDirect3DSurface9> grey;
    D3DLOCKED_RECT to;
    if (FAILED(renderer.GetD3DDevice()->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                                    grey.Out())) ||
        FAILED(grey->LockRect(&to, nullptr, 0))) {
        *error = path + ": no surface for the picture";
        return false;
    }
    // The seeds lie far outside the depths expected, so the first value replaces both.
    float low = 1e30f, high = -1e30f;
    for (float value : values) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    // A map with one value throughout has no range. Dividing by 1 instead gives level 0
    // everywhere, a plain black picture.
    const float range = high > low ? high - low : 1.0f;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // With values from 0 to 2, the value 0.5 gives 255 * 0.5 / 2 = 63.75, rounded to 64.
            // The level goes into red, green and blue alike, under full alpha.
            const auto level = static_cast<uint32_t>(
                std::lround(255.0f * (values[static_cast<size_t>(y) * width + x] - low) / range));
            *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(to.pBits) + y * to.Pitch + x * 4) =
                0xFF000000u | (level << 16) | (level << 8) | level;
        }
    // The lock has to end before WritePng reads the surface.
    grey->UnlockRect();
    BackBuffer picture;
    picture.copy = grey;
    return WritePng(picture, path, error);
}

// A failed read stops before any picture is written, and its message stays in error.
bool WriteMapPicture(KyDX9Renderer& renderer, KyTexture* texture, uint32_t face, const std::string& path,
                     std::string* error) {
    std::vector<float> values;
    uint32_t width = 0, height = 0;
    return ReadMapValues(renderer, texture, face, path, values, width, height, error) &&
           WriteValuesPicture(renderer, values, width, height, path, error);
}

// The largest difference between neighbouring texels as a share of the
// values' range: near 1 where a caster's edge stands sharp against the
// cleared far depth, well below where a blur spread it.
float SharpestStep(const std::vector<float>& values, uint32_t width, uint32_t height) {
    // For values between 0.2 and 1.0, a direct jump from one to the other gives 1. Spread over
    // four equal steps of 0.2, the same edge gives 0.25. A flat map gives 0.
    float low = 1e30f, high = -1e30f, step = 0.0f;
    for (float value : values) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const float v = values[static_cast<size_t>(y) * width + x];
            // Looking only right and down visits each neighbouring pair once; the bounds checks
            // skip the last column and row.
            if (x + 1 < width) step = std::max(step, std::fabs(values[static_cast<size_t>(y) * width + x + 1] - v));
            if (y + 1 < height) step = std::max(step, std::fabs(values[static_cast<size_t>(y + 1) * width + x] - v));
        }
    return high > low ? step / (high - low) : 0.0f;
}

// How many of the rectangles (0..1, y upward) hold a texel nearer than
// the cleared far depth: the slices a caster was drawn into.
uint32_t FilledRectangles(const std::vector<float>& values, uint32_t width, uint32_t height,
                          const std::vector<KyRect>& rectangles) {
    // The far depth is not passed in but taken as the largest value found. A map no caster was
    // drawn into therefore has nothing nearer, and counts no rectangle.
    float high = -1e30f;
    for (float value : values) high = std::max(high, value);
    uint32_t filled = 0;
    for (const KyRect& rect : rectangles) {
        const auto x0 = static_cast<uint32_t>(std::max(0.0f, rect.m_left) * static_cast<float>(width));
        const auto x1 = static_cast<uint32_t>(std::min(1.0f, rect.m_right) * static_cast<float>(width));
        // Rectangles measure y upward and the values run from the top row, so top and bottom trade
        // places: a rectangle from 0 to 0.5 in a map 1024 high covers rows 512 to 1023.
        const auto y0 = static_cast<uint32_t>((1.0f - std::min(1.0f, rect.m_top)) * static_cast<float>(height));
        const auto y1 = static_cast<uint32_t>((1.0f - std::max(0.0f, rect.m_bottom)) * static_cast<float>(height));
        bool any = false;
        // One nearer texel is enough, so the search ends there. The margin of 0.001 keeps tiny
        // differences in depth from passing for a caster.
        for (uint32_t y = y0; y < y1 && y < height && !any; ++y)
            for (uint32_t x = x0; x < x1 && x < width && !any; ++x)
                any = values[static_cast<size_t>(y) * width + x] < high - 1e-3f;
        if (any) ++filled;
    }
    return filled;
}

// The spot is asked about first, so that a light which casts to both types still counts as a spot.
// Anything that is neither falls to 0, the directional kind.
uint32_t KindOf(KyDynamicEffect* light) {
    if (KyDynamicCast<KySpotLight>(light) != nullptr) return 1;
    if (KyDynamicCast<KyPointLight>(light) != nullptr) return 2;
    return 0;
}

// What one light alone, or all of them, draw through the camera, written.
bool DrawView(KyDX9Renderer& renderer, KyRenderFrame& frame, KyDefaultClickRenderStep& step, KyViewRenderClick& view,
              KyShadowManager& shadows, const std::string& path, BackBuffer& picture, ShadowRenderOutcome* counted,
              std::string* error) {
    // The step's list is rebuilt for each frame: shadow maps and blur passes first, the camera's
    // click last, because the view samples the maps that the earlier clicks fill.
    KyRenderClickList& clicks = step.GetRenderClicks();
    clicks.RemoveAll();
    KyRenderClickList& collected = shadows.CollectShadowRenderClicks();
    // The blur count starts over here, while the shadow counts add to what the outcome already
    // holds. Callers that pass null get a picture and no counting.
    if (counted != nullptr) counted->blurClicks = 0;
    for (uint32_t i = 0; i < collected.GetCount(); ++i) {
        clicks.Append(collected.GetAt(i));
        const auto* shadow = dynamic_cast<const KyShadowRenderClick*>(collected.GetAt(i));
        // The clicks besides the maps' own are the blur's passes.
        if (counted != nullptr && shadow == nullptr) ++counted->blurClicks;
        if (counted == nullptr || shadow == nullptr || shadow->GetGenerator() == nullptr) continue;
        ++counted->shadowClicks;
        ++counted->clicksPerKind[KindOf(shadow->GetGenerator()->GetDynamicEffect())];
    }
    clicks.Append(&view);
    frame.Draw();
    // Read between Draw and Display, since the back buffer's contents are not guaranteed once it
    // has been presented. Display and the clean-up follow even when the read fails.
    const bool written = ReadBackBuffer(renderer, picture, error);
    frame.Display();
    // Leaves no click of this frame behind in the step, which is used again.
    clicks.RemoveAll();
    (void)path;
    return written;
}

// The stream goes on holding the node, so the result must not be used after its objects are
// removed, unless something else keeps it. Null when none of the top objects is a node.
KyNode* FirstNodeOf(KyStream& stream) {
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i)
        if (auto* found = KyDynamicCast<KyNode>(stream.GetObjectAt(i))) return found;
    return nullptr;
}


}  // namespace

// Rows of four along x, 1.5 apart, then the next row along z, with heights cycling through three
// steps. Index 5 gives (2.7, 2.1, -0.7). A scene file written earlier keeps its old cubes, so it
// must be written again after a change here.
KyPoint3 ShadowCubeCentre(uint32_t index) {
    return {1.2f + 1.5f * static_cast<float>(index % 4), 1.6f + 0.25f * static_cast<float>(index % 3),
            -2.2f + 1.5f * static_cast<float>(index / 4)};
}

// Starts a shadow manager of its own and shuts it down before returning, unlike RenderShadowScene,
// which needs one that is already running.
bool WriteShadowScene(const std::string& path, std::string* error) {
    if (!KyShadowManager::Initialize()) {
        *error = "no shadow manager";
        return false;
    }
    KyShadowManager* shadows = KyShadowManager::Get();
    bool written = false;
    {
        // The inner block ends before the shutdown below, so the scene's pointers let go while the
        // manager still exists.
        KyPointer<KyNode> root = new KyNode();
        root->SetName(KyFixedString("ShadowScene"));
        // The floor gets a node of its own because each generator excludes a node from its
        // casters, and the cubes and the arm must stay outside it.
        KyPointer<KyNode> ground = new KyNode();
        ground->SetName(KyFixedString("Ground"));
        ground->AttachChild(MakeFloor());
        root->AttachChild(ground);
        KyPointer<KyMesh> cubes = MakeCubes(error);
        if (!cubes) {
            KyShadowManager::Shutdown();
            return false;
        }
        root->AttachChild(cubes);
        root->AttachChild(MakeArm());

        KyPointer<KyDirectionalLight> sun = MakeLight<KyDirectionalLight>("Sun", root);
        sun->SetRotate(Basis(kSunDirection, {0.0f, 0.0f, 1.0f}));
        KyPointer<KySpotLight> spot = MakeLight<KySpotLight>("Spot", root);
        spot->SetTranslate(kSpotAt);
        spot->SetRotate(Basis(KySubtract(kSpotLooksAt, kSpotAt), {0.0f, 0.0f, 1.0f}));
        spot->SetSpotAngle(kSpotAngle);
        // Constant 1 with linear and quadratic 0 means no fall-off with distance, here and for the
        // bulb. Distance therefore does not make a lit point differ from a shadowed one.
        spot->SetConstantAttenuation(1.0f);
        spot->SetLinearAttenuation(0.0f);
        spot->SetQuadraticAttenuation(0.0f);
        // Equal to the outer angle, so there is no band in which the light fades towards the rim.
        spot->SetInnerSpotAngle(kSpotAngle);
        KyPointer<KyPointLight> bulb = MakeLight<KyPointLight>("Bulb", root);
        bulb->SetTranslate(kBulbAt);
        bulb->SetConstantAttenuation(1.0f);
        bulb->SetLinearAttenuation(0.0f);
        bulb->SetQuadraticAttenuation(0.0f);
        // The bulb's map is a cube: six faces of 512 squared hold 1.5 times the texels of one 1024
        // map.
        const struct {
            KyDynamicEffect* light;
            uint16_t size;
        } generators[3] = {{sun, 1024}, {spot, 1024}, {bulb, 512}};
        for (const auto& made : generators) {
            KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(made.light);
            generator->SetSizeHint(made.size);
            // The floor receives and casts nothing (no acne on it).
            generator->AttachUnaffectedCasterNode(ground);
            shadows->RegisterShadowGenerator(generator);
            // The default technique with its depth bias for the light's kind.
            generator->SetShadowTechnique("KyStandardShadowTechnique", true);
        }

        KyPointer<KyCamera> camera = new KyCamera();
        camera->SetName(KyFixedString("Eye"));
        camera->SetTranslate(kCameraAt);
        camera->SetRotate(Basis(KySubtract(kCameraLooksAt, kCameraAt), {0.0f, 1.0f, 0.0f}));
        KyFrustum frustum;
        // Left, right, top, bottom, near and far. 0.28125 over 0.5 is 9/16, the shape of a wide
        // picture. Project works in fractions of these sides, so it still finds the right pixel
        // when the back buffer has another shape.
        frustum.Set(-0.5f, 0.5f, 0.28125f, -0.28125f, 1.0f, 100.0f, false);
        camera->SetViewFrustum(frustum);
        root->AttachChild(camera);

        // Works out the world transforms and bounds before anything is saved.
        root->Update(0.0f);
        // The arm's bone task reads the bones while it runs.
        KyMesh::CompleteSceneGraphModifiers(root);
        KyStream stream;
        // Inserting the root is enough: the stream follows it to the meshes, lights, generators
        // and camera.
        stream.InsertObject(root);
        std::string reason;
        // Save writes to the temporary name that WriteThrough hands it, and its result tells the
        // helper whether the file may count as written.
        written = toolcli::WriteThrough(
            path, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); }, &reason);
        if (!written) *error = path + ": " + reason;
        stream.RemoveAllObjects();
        // Done only after the save, because RenderShadowScene expects each light to bring its
        // generator along in the file.
        for (KyDynamicEffect* light : {static_cast<KyDynamicEffect*>(sun.Get()), static_cast<KyDynamicEffect*>(spot.Get()),
                                       static_cast<KyDynamicEffect*>(bulb.Get())})
            shadows->DeleteShadowGenerator(light->GetShadowGenerator());
    }
    KyShadowManager::Shutdown();
    return written;
}

// Loads the scene and draws four frames: all three lights together, then each light alone. Click
// counts come from the first frame, brightness ratios from the others, and the maps are read back
// after the last. The manager, its techniques and its click generators outlive the call, so the
// end puts back the blur kernel, the click generator and the scene camera.
bool RenderShadowScene(KyDX9Renderer& renderer, const std::string& scenePath, const std::string& folder,
                       const ShadowRenderOptions& options, ShadowRenderOutcome& outcome, std::string* error) {
    KyShadowManager* shadows = KyShadowManager::Get();
    if (shadows == nullptr) {
        *error = "no shadow manager";
        return false;
    }
    // Checked before the file is loaded, so a wrong name fails with nothing to undo.
    if (!options.technique.empty() && shadows->GetActiveTechnique(KyFixedString(options.technique.c_str())) == nullptr) {
        *error = "no shadow technique is named " + options.technique;
        return false;
    }
    KyStream file;
    if (!file.Load(scenePath.c_str())) {
        *error = scenePath + ": " + file.GetLastErrorMessage();
        return false;
    }
    KyNode* scene = FirstNodeOf(file);
    KyCamera* camera = scene != nullptr ? KyDynamicCast<KyCamera>(scene->GetObjectByName(KyFixedString("Eye"))) : nullptr;
    if (scene == nullptr || camera == nullptr) {
        *error = scenePath + ": the file holds no scene with a camera";
        return false;
    }
    // The lights in the order of the kinds, each with its generator.
    KyLight* lights[3] = {nullptr, nullptr, nullptr};
    // Only direct children are looked at, which is where MakeLight attaches them. If two lights
    // share a kind, the later one is kept.
    for (uint32_t i = 0; i < scene->GetArrayCount(); ++i) {
        auto* light = KyDynamicCast<KyLight>(scene->GetAt(i));
        if (light != nullptr && light->GetShadowGenerator() != nullptr) lights[KindOf(light)] = light;
    }
    // The code below uses all three entries without asking again, so a missing kind has to end
    // here.
    for (uint32_t kind = 0; kind < 3; ++kind)
        if (lights[kind] == nullptr) {
            *error = scenePath + ": the scene has no shadow-casting " + kKinds[kind] + " light";
            file.RemoveAllObjects();
            return false;
        }
    if (!options.technique.empty())
        for (KyLight* light : lights) light->GetShadowGenerator()->SetShadowTechnique(options.technique.c_str(), true);
    // What the flag does to the maps shows in mapClicksDrawnInSecondFrame, which counts the map
    // clicks that were drawn again.
    if (options.staticMaps)
        for (KyLight* light : lights) light->GetShadowGenerator()->SetFlag(KyShadowGenerator::STATIC, true);
    shadows->SetShadowsEnabled(options.shadows, false);
    shadows->SetSceneCamera(camera);
    auto* variance = dynamic_cast<KyVSMShadowTechnique*>(shadows->GetKnownTechnique(KyFixedString("KyVSMShadowTechnique")));
    // The technique belongs to the manager and would carry a changed kernel into later renders, so
    // the old size is kept and put back at the end. A negative option leaves the size alone.
    const uint32_t kernelBefore = variance != nullptr ? variance->GetBlurKernelSize() : 0;
    if (variance != nullptr && options.blurKernel >= 0)
        variance->SetBlurKernelSize(static_cast<uint32_t>(options.blurKernel));

    // The split click generator as the light service makes it, the sun its
    // designated generator.
    KyPSSMShadowClickGenerator* split = nullptr;
    if (options.split) {
        // An earlier render may already have added the generator to the manager, in which case
        // that one is used; otherwise one is made and added.
        split = dynamic_cast<KyPSSMShadowClickGenerator*>(shadows->GetClickGenerator(KyPSSMShadowClickGenerator::kName));
        if (split == nullptr) {
            KyPointer<KyPSSMShadowClickGenerator> made = new KyPSSMShadowClickGenerator(nullptr);
            if (shadows->AddClickGenerator(made)) split = made;
        }
        if (split == nullptr) {
            *error = "no split click generator";
            file.RemoveAllObjects();
            return false;
        }
        // Every setting used here is written, not just those that come from the options, because a
        // generator that was found rather than made may hold other values.
        KyPSSMSplitSettings& defaults = split->GetDefaultSettings();
        defaults.SetSliceCount(options.slices);
        defaults.SetSplitBlend(0.5f);
        defaults.SetStabilize(true);
        defaults.SetAtlasViewports(true);
        defaults.SetFitToCasters(false);
        defaults.SetCustomFar(false);
        defaults.SetTransitionsEnabled(options.transitions);
        defaults.SetTransitionSize(300.0f);
        defaults.SetNoiseScale(0.0015f);
        // A render before this one may have left the sun's own settings.
        split->SetSettings(lights[0]->GetShadowGenerator(), nullptr);
        KyPSSMShadowClickGenerator::SetPSSMGenerator(lights[0]->GetShadowGenerator());
        shadows->SetActiveClickGenerator(KyPSSMShadowClickGenerator::kName);
    } else {
        // Chosen outright, since the manager may still have another click generator active.
        shadows->SetActiveClickGenerator(KyDefaultShadowClickGenerator::kName);
    }

    KyPointer<KyMeshUpdateProcess> update = new KyMeshUpdateProcess();
    // World transforms come first, then the properties and effects are passed down to the meshes.
    // The frames need all three, and Project and the bone walk read the transforms.
    scene->Update(*update);
    scene->UpdateProperties();
    scene->UpdateEffects();

    KyPointer<KyRenderFrame> frame = new KyRenderFrame();
    KyPointer<KyDefaultClickRenderStep> step = new KyDefaultClickRenderStep();
    frame->AppendRenderStep(step);
    KyPointer<KyShaderSortProcessor> sorter = new KyShaderSortProcessor(32, 37, 512, 128);
    KyPointer<Ky3DRenderView> view = new Ky3DRenderView(camera, new KyMeshCullingProcess(nullptr));
    view->AppendScene(scene);
    KyPointer<KyViewRenderClick> click = new KyViewRenderClick();
    // The whole target, as left, right, top and bottom with y upward.
    click->SetViewport(KyRect{0.0f, 1.0f, 1.0f, 0.0f});
    click->SetBackgroundColor(KyColorA{0.1f, 0.12f, 0.16f, 1.0f});
    click->SetFlags(KyRenderClick::kActive);
    click->SetClearAllBuffers(true);
    click->SetProcessor(sorter);
    click->AppendRenderView(view);

    const std::filesystem::path base(folder);
    BackBuffer picture;
    bool drawn = true;
    // All three lights, dimmed so that where they meet the floor stays
    // below white.
    for (KyLight* light : lights) light->SetDimmer(0.45f);
    const std::string all = (base / "shadows.png").string();
    // Only this frame hands over the outcome. The single-light frames pass null, so their clicks
    // are not added to these counts.
    drawn = DrawView(renderer, *frame, *step, *click, *shadows, all, picture, &outcome, error) &&
            WritePng(picture, all, error);
    if (drawn) outcome.pictures.push_back(all);

    // Each map click's last frame, to see which draw again.
    auto mapClicks = [&]() {
        // Walks lights, maps and faces in a fixed order, so the same position in two results means
        // the same map as long as none was added or removed. Entries can be null.
        std::vector<const KyShadowRenderClick*> found;
        for (KyLight* light : lights) {
            KyShadowGenerator* generator = light->GetShadowGenerator();
            for (uint32_t m = 0; m < generator->CountShadowMaps(); ++m) {
                KyShadowMap* map = generator->ShadowMapAt(m);
                if (auto* cube = dynamic_cast<KyShadowCubeMap*>(map)) {
                    for (uint32_t face = 0; face < KyShadowCubeMap::kFaceCount; ++face)
                        found.push_back(cube->GetFaceClick(face));
                } else if (map != nullptr) {
                    found.push_back(map->GetRenderClick());
                }
            }
        }
        return found;
    };
    const std::vector<const KyShadowRenderClick*> firstClicks = mapClicks();
    // A missing click is noted as 0 instead of being skipped, so that both lists keep the same
    // positions.
    std::vector<uint32_t> firstFrames;
    for (const KyShadowRenderClick* shadowClick : firstClicks)
        firstFrames.push_back(shadowClick != nullptr ? shadowClick->GetLastRenderedFrameID() : 0);
    if (drawn && options.resetAfterFirstFrame) {
        const KyDX9CreationParameters& s = renderer.GetCreationParameters();
        const D3DPRESENT_PARAMETERS& present = renderer.GetPresentParameters();
        // Asks for the size, formats and flags already in use, so the frames that follow test the
        // reset itself and not a change of mode.
        if (renderer.Recreate2(present.BackBufferWidth, present.BackBufferHeight, s.m_uiFlags, win32::kNoWindow,
                               s.m_uiFrameBufferFormat, s.m_uiDepthStencilFormat, s.m_uiPresentationInterval,
                               s.m_uiSwapEffect, s.m_uiMultisample, s.m_uiBackBufferCount,
                               s.m_uiRefreshRate) != KyDX9Renderer::kRecreateApplied) {
            *error = "the device could not be reset";
            drawn = false;
        }
    }

    // The size comes from the first picture read back, so this cannot be set up before a frame has
    // been drawn.
    Measures measures(*camera, picture.width, picture.height);
    std::vector<KyPoint3> cubeCentres, armMiddles;
    for (uint32_t c = 0; c < kShadowCubeCount; ++c) {
        cubeCentres.push_back(ShadowCubeCentre(c));
        // The unit cube's half diagonal scaled to the cube's side, with 0.1 to spare so that
        // sampled blocks keep off the edges.
        measures.AddCaster({ShadowCubeCentre(c), 0.8660254f * kShadowCubeSide + 0.1f});
    }
    // The arm: spheres at each segment's ends and middle.
    for (KyAVObject* bone = scene->GetObjectByName(KyFixedString("Arm_bone0")); bone != nullptr;) {
        const KyTransform& world = bone->GetWorldTransform();
        // Half a segment along the bone's own x axis: at a world scale of 1.3 that is 0.65 from
        // the joint.
        const KyPoint3 middle = KyAdd(world.translate, Column(world.rotate, 0) * (0.5f * world.scale));
        measures.AddCaster({world.translate, 0.55f});
        measures.AddCaster({middle, 0.55f});
        // Kept apart from the cube centres, so that the arm's shadow gets a ratio of its own.
        armMiddles.push_back(middle);
        auto* node = KyDynamicCast<KyNode>(bone);
        // Steps to the first child as the next bone. A bone without children, or an object that is
        // not a node, ends the walk.
        bone = node != nullptr && node->GetArrayCount() > 0 ? node->GetAt(0) : nullptr;
        // The last segment's far end (segments are a unit long before scaling).
        if (bone == nullptr)
            measures.AddCaster({KyAdd(world.translate, Column(world.rotate, 0) * world.scale), 0.55f});
    }

    for (uint32_t kind = 0; kind < 3 && drawn; ++kind) {
        // With the other two lights at 0, the brightness at the chosen points comes from this
        // light alone.
        for (uint32_t other = 0; other < 3; ++other) lights[other]->SetDimmer(other == kind ? 1.0f : 0.0f);
        const std::string alone = (base / (std::string("shadows_") + kKinds[kind] + ".png")).string();
        drawn = DrawView(renderer, *frame, *step, *click, *shadows, alone, picture, nullptr, error);
        if (!drawn) break;
        for (const std::vector<KyPoint3>* through : {&cubeCentres, &armMiddles}) {
            // An entry is added even when no pair was found, with measured false, so both lists
            // hold one entry per kind drawn, in the order of the kinds.
            ShadowRatio ratio;
            ratio.kind = kKinds[kind];
            ratio.measured = measures.Pair(kind, *lights[kind], *through, ratio);
            if (ratio.measured) {
                ratio.shadowed = Brightness(picture, ratio.shadowedPixel);
                ratio.lit = Brightness(picture, ratio.litPixel);
                // A shadow of brightness 30 beside a lit 120 gives 0.25; a value near 1 means the
                // shadow hardly shows. A lit brightness of 0 gives 0 rather than a division by
                // zero.
                ratio.ratio = ratio.lit > 0.0f ? ratio.shadowed / ratio.lit : 0.0f;
            }
            (through == &cubeCentres ? outcome.ratios : outcome.armRatios).push_back(ratio);
        }
        drawn = WritePng(picture, alone, error);
        if (drawn) outcome.pictures.push_back(alone);
        // The directional light's own frame is the second one drawn, so it is the one compared
        // with the frame numbers noted after the first.
        if (kind == 0) {
            const std::vector<const KyShadowRenderClick*> clicksNow = mapClicks();
            // A click counts when the same object has a new frame number. One that was replaced in
            // between, or is missing, is passed over.
            for (size_t i = 0; i < clicksNow.size() && i < firstClicks.size(); ++i)
                if (clicksNow[i] != nullptr && clicksNow[i] == firstClicks[i] &&
                    clicksNow[i]->GetLastRenderedFrameID() != firstFrames[i])
                    ++outcome.mapClicksDrawnInSecondFrame;
        }
    }
    for (KyLight* light : lights) light->SetDimmer(1.0f);

    if (split != nullptr) {
        // One slice is an ordinary map: it has no distances of its own.
        if (const KyPSSMSplitSettings* settings = split->GetSettings(lights[0]->GetShadowGenerator(), false);
            settings != nullptr && settings->GetSliceCount() > 1)
            outcome.splitDistances = settings->GetSplitDistances();
        // The slices whose rectangle of the map a caster was drawn into.
        KyShadowGenerator* sun = lights[0]->GetShadowGenerator();
        KyShadowMap* atlas = sun->CountShadowMaps() > 0 ? sun->ShadowMapAt(0) : nullptr;
        const KyPSSMSplitSettings* settings = split->GetSettings(sun, false);
        std::vector<float> values;
        uint32_t width = 0, height = 0;
        if (drawn && atlas != nullptr &&
            ReadMapValues(renderer, atlas->GetTexture(), 0, "the sun's map", values, width, height, error)) {
            // Starts as one rectangle over the whole map, which suits a single slice. With more
            // than one slice the distances are filled and the atlas rectangles take its place.
            std::vector<KyRect> rectangles{KyRect{0.0f, 1.0f, 1.0f, 0.0f}};
            if (settings != nullptr && !outcome.splitDistances.empty()) rectangles = settings->GetAtlasViewports();
            outcome.slicesDrawn = FilledRectangles(values, width, height, rectangles);
        }
        if (const KyNoiseMap* noise = split->GetNoiseMap(); noise != nullptr && noise->GetTexture() != nullptr)
            outcome.noiseSize = noise->GetTexture()->GetWidth();
    }

    // How sharp the sun's map is (the variance blur softens it).
    if (drawn) {
        // Read here for the split and the default click generator alike. A map that cannot be read
        // leaves the sharpest step as it was.
        KyShadowGenerator* sun = lights[0]->GetShadowGenerator();
        std::vector<float> values;
        uint32_t width = 0, height = 0;
        if (sun->CountShadowMaps() > 0 && sun->ShadowMapAt(0) != nullptr &&
            ReadMapValues(renderer, sun->ShadowMapAt(0)->GetTexture(), 0, "the sun's map", values, width, height,
                          error))
            outcome.directionalSharpestStep = SharpestStep(values, width, height);
    }

    // The maps the last frame drew.
    for (uint32_t kind = 0; kind < 3 && drawn; ++kind) {
        KyShadowGenerator* generator = lights[kind]->GetShadowGenerator();
        for (uint32_t m = 0; m < generator->CountShadowMaps() && drawn; ++m) {
            KyShadowMap* map = generator->ShadowMapAt(m);
            // A cube map gives six pictures, map_point_0.png to map_point_5.png; a plain map gives
            // one without a number, such as map_spot.png.
            const uint32_t faces = dynamic_cast<KyShadowCubeMap*>(map) != nullptr ? 6 : 1;
            for (uint32_t face = 0; face < faces && drawn; ++face) {
                std::string name = std::string("map_") + kKinds[kind];
                if (faces > 1) name += "_" + std::to_string(face);
                const std::string path = (base / (name + ".png")).string();
                drawn = WriteMapPicture(renderer, map->GetTexture(), face, path, error);
                if (drawn) outcome.pictures.push_back(path);
            }
        }
    }
    // The blur's intermediate target: the maps blurred across.
    if (drawn && variance != nullptr && outcome.blurClicks > 0 && variance->GetBlurTexture() != nullptr) {
        const std::string path = (base / "blur_target.png").string();
        drawn = WriteMapPicture(renderer, variance->GetBlurTexture(), 0, path, error);
        if (drawn) outcome.pictures.push_back(path);
    }
    if (variance != nullptr) variance->SetBlurKernelSize(kernelBefore);
    // Modifier tasks may still be reading the scene's bones, so they are finished before the scene
    // is let go.
    KyMesh::CompleteSceneGraphModifiers(scene);
    // The designated generator is the sun's, which is deleted just below, so the static pointer is
    // cleared first.
    if (split != nullptr) {
        KyPSSMShadowClickGenerator::SetPSSMGenerator(nullptr);
        shadows->SetActiveClickGenerator(KyDefaultShadowClickGenerator::kName);
    }
    // The camera belongs to the loaded scene and must not stay with the manager once the scene is
    // gone.
    shadows->SetSceneCamera(nullptr);
    // The lights are reached through plain pointers into the loaded scene, so the generators have
    // to be deleted before the file drops its objects.
    for (KyLight* light : lights) shadows->DeleteShadowGenerator(light->GetShadowGenerator());
    file.RemoveAllObjects();
    return drawn;
}

}  // namespace rendercheck
