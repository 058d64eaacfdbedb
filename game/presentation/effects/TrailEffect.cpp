// The ribbon trail: its meshes, the texture's location, the points and the
// rebuilding of the ribbons.
#include "game/presentation/effects/TrailEffect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "game/presentation/effects/EffectMath.h"
#include "game/presentation/effects/EffectWorld.h"
#include "game/presentation/effects/EffectMaterialLibrary.h"
#include "tov/Assets/AssetLocationMap.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"

// Draws one to three ribbons behind a moving point by keeping a list of cross-sections and
// rewriting fixed-size vertex streams from it. Start subscribes, asks where the texture is and
// builds hidden meshes; the reply brings the texture, and until there is one AddPoint ignores its
// points. Each accepted point then passes through AddPoint, Rebuild, MakePair and WriteMesh, and
// Rebuild shows the meshes. Hide keeps the meshes and points, while Stop gives them back together
// with the texture and the subscription.
TOV_IMPLEMENT_CLASS(TQTrailEffect, tov::IBase)

namespace {

using tqeffects::Add;
using tqeffects::Sub;

const tov::AssetMessageHandler<tov::AssetLocatorResponse, TQTrailEffect> s_trailLocated(
    tov::kAssetLocatorResultType, &TQTrailEffect::HandleMessage);

uint32_t s_maxPoints = TQTrailEffect::kInitialMaxPoints;

using tqeffects::kRadiansPerDegree;

// Times and widths from the owner's script: a value that is not a finite
// number is no width and no time.
float FiniteOrZero(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

}  // namespace

TQTrailEffect::TQTrailEffect(int32_t ribbonCount)
    : maxLength(std::numeric_limits<float>::max()), m_ribbonCount(ribbonCount) {
    // The limit is shared by all trails, so making one single-ribbon trail changes it for the
    // others too. Meshes already built keep their size in m_meshPoints, which is why AddPoint
    // takes the smaller of the two.
    if (ribbonCount == 1) s_maxPoints = kLoweredMaxPoints;
    if (TQEffectMaterialLibrary* library = TQEffectMaterialLibrary::Get())
        m_material = library->GetMaterial(TQEffectMaterialLibrary::kTrailMaterial);
}

TQTrailEffect::~TQTrailEffect() {
    Stop();
}

uint32_t TQTrailEffect::GetMaxPointCount() {
    return s_maxPoints;
}

KyTexture* TQTrailEffect::GetTexture() const {
    return m_texture;
}

KyMesh* TQTrailEffect::GetMesh(uint32_t slot) const {
    return slot < kSlotCount ? m_meshes[slot].mesh.Get() : nullptr;
}

uint32_t TQTrailEffect::FirstSlot() const {
    // Each ribbon count has its own range of slots: one ribbon uses slot 0, two use 1 and 2, three
    // use 3 to 5. Any other count is treated as one.
    return m_ribbonCount == 2 ? 1 : m_ribbonCount == 3 ? 3 : 0;
}

uint32_t TQTrailEffect::SlotCount() const {
    return m_ribbonCount == 2 ? 2 : m_ribbonCount == 3 ? 3 : 1;
}

//===-- Start, the texture and Stop --------------------------------------===//

void TQTrailEffect::Start(const tov::utf8string& textureName, float width, float duration) {
    ITQEffectWorld& world = TQGetEffectWorld();
    // The old category is the key to the old subscription, so it must be given up before the next
    // line overwrites it.
    if (m_subscribed) world.Unsubscribe(this, m_responseCategory);
    m_responseCategory = tov::AssetLocatorService::MakeResponseCategory();
    // Subscribing comes before Locate so that an answer sent at once still finds a listener, with
    // m_subscribed already set for HandleMessage.
    m_subscribed = world.Subscribe(this, m_responseCategory);
    world.Locate(textureName, m_responseCategory);
    ReleaseMeshes();
    m_meshPoints = s_maxPoints;
    for (uint32_t slot = FirstSlot(); slot < FirstSlot() + SlotCount(); ++slot) MakeMesh(slot);
    m_width = FiniteOrZero(width);
    m_duration = FiniteOrZero(duration);
}

void TQTrailEffect::MakeMesh(uint32_t slot) {
    using S = KyDataStream;
    using E = KyDataStreamElement;
    const uint32_t vertices = 2 * m_meshPoints;
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetName(KyFixedString(kMeshName));
    mesh->SetSubmeshCount(1, 0);
    mesh->SetPrimitiveType(0);
    const uint8_t rewritten = S::CPU_READ | S::CPU_WRITE_MUTABLE | S::GPU_READ;
    mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, vertices, rewritten, S::USAGE_VERTEX);
    mesh->AddStream(KySemantic::TexCoord(), 0, E::F_FLOAT32_2, vertices, rewritten, S::USAGE_VERTEX);
    const std::vector<float> white(4 * vertices, 1.0f);
    mesh->AddStream(KySemantic::Color(), 0, E::F_FLOAT32_4, vertices,
                    S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ, S::USAGE_VERTEX, white.data());
    // Two triangles between the pairs of each neighbouring two points.
    std::vector<uint16_t> indices;
    // Needs at least one point, as the unsigned subtraction would wrap at zero. Four points make
    // three quads and 18 indices.
    indices.reserve(6 * (m_meshPoints - 1));
    for (uint32_t i = 0; i + 1 < m_meshPoints; ++i) {
        // Point i owns vertices 2i and 2i + 1. For i = 1 the triangles are 2, 4, 3 and 3, 4, 5.
        // Indices of 16 bits reach at most 32768 points.
        const auto v = static_cast<uint16_t>(2 * i);
        indices.insert(indices.end(), {v, static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 1),
                                       static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                                       static_cast<uint16_t>(v + 3)});
    }
    mesh->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, static_cast<uint32_t>(indices.size()),
                    S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ, S::USAGE_INDEX, indices.data());

    KyPointer<KyAlphaProperty> alpha(new KyAlphaProperty());
    // Mode 1 blends by the source's alpha, mode 2 adds the ribbon to what is behind it, and other
    // values draw it opaque. The mode and depthTest are read only here, so a change shows after
    // the next Start.
    alpha->SetAlphaBlending(blendMode == 1 || blendMode == 2);
    alpha->SetSrcBlendMode(blendMode == 2 ? KyAlphaProperty::kAlphaOne : KyAlphaProperty::kAlphaSrcAlpha);
    alpha->SetDestBlendMode(blendMode == 2 ? KyAlphaProperty::kAlphaOne : KyAlphaProperty::kAlphaInvSrcAlpha);
    mesh->AttachProperty(alpha);
    KyPointer<KyZBufferProperty> depth(new KyZBufferProperty());
    depth->SetZBufferTest(depthTest);
    // A see-through ribbon that wrote depth would hide things drawn behind it later.
    depth->SetZBufferWrite(false);
    mesh->AttachProperty(depth);
    KyPointer<KyStencilProperty> faces(new KyStencilProperty());
    faces->SetStencilOn(false);
    // A ribbon is a flat strip seen from either side, so neither face may be culled.
    faces->SetDrawMode(KyStencilProperty::kDrawBoth);
    mesh->AttachProperty(faces);
    KyPointer<KyTexturingProperty> texturing(new KyTexturingProperty());
    // A texture left from an earlier Start serves until the new answer arrives; otherwise
    // HandleMessage fills it in.
    if (m_texture) texturing->SetBaseTexture(m_texture);
    mesh->AttachProperty(texturing);
    // The ribbons are unlit: their vertex colours (white) are their colour,
    // which the selected colour tints.
    KyPointer<KyVertexColorProperty> colours(new KyVertexColorProperty());
    colours->SetSourceMode(KyVertexColorProperty::kSourceEmissive);
    colours->SetLightingMode(KyVertexColorProperty::kLightingE);
    mesh->AttachProperty(colours);
    // The colorize material multiplies by the colour of this name; white with alpha 1 leaves the
    // ribbon untinted until SetSelectedColor.
    auto* selected = new KyColorExtraData(KyColorA{1.0f, 1.0f, 1.0f, 1.0f});
    selected->SetName(KyFixedString("SelectedColor"));
    mesh->AddExtraData(selected);
    if (m_material) mesh->ApplyMaterialAndActivate(m_material);
    // Hidden because the position stream has no contents yet; Rebuild shows the mesh once it has
    // written them.
    mesh->SetAppCulled(true);
    mesh->Update(0.0f);
    mesh->UpdateProperties();
    mesh->UpdateEffects();
    m_meshes[slot].mesh = mesh;
    m_meshes[slot].sceneHandle = TQGetEffectWorld().AddSceneGraph(mesh, TQSceneSwitches());
}

void TQTrailEffect::ReleaseMeshes() {
    // The world is fetched afresh, so it must still be the one that issued the handles.
    ITQEffectWorld& world = TQGetEffectWorld();
    for (Slot& slot : m_meshes) {
        if (slot.sceneHandle != 0) world.RemoveSceneGraph(slot.sceneHandle);
        slot.sceneHandle = 0;
        if (slot.mesh) slot.mesh->ApplyMaterialAndActivate(nullptr);
        slot.mesh = nullptr;
    }
}

void TQTrailEffect::HandleMessage(tov::AssetLocatorResponse* message, const tov::Category& category) {
    // An answer to an earlier Start comes on a category that has been replaced, so it cannot bring
    // in the wrong texture.
    if (message == nullptr || !m_subscribed || category != m_responseCategory) return;
    tov::AssetLocationMapPtr located = tov::AssetLocationMap::FromMessage(message);
    if (!located || located->GetCount() == 0) return;
    m_textureName = located->GetPath(0);
    KyTexture::FormatRequest request;
    m_texture = KySourceTexture::Create(KyFixedString(m_textureName.c_str()), request);
    for (Slot& slot : m_meshes) {
        // Only the slots of this trail's ribbon count hold meshes.
        if (!slot.mesh) continue;
        if (auto* texturing = KyDynamicCast<KyTexturingProperty>(slot.mesh->GetProperty(KyProperty::kTexturing)))
            texturing->SetBaseTexture(m_texture);
    }
}

void TQTrailEffect::Stop() {
    ReleaseMeshes();
    m_textureName = tov::utf8string();
    m_texture = nullptr;
    m_pointCount = 0;
    m_pairs.clear();
    if (m_subscribed) TQGetEffectWorld().Unsubscribe(this, m_responseCategory);
    m_subscribed = false;
}

void TQTrailEffect::Hide() {
    // Stops AddPoint as well, which would otherwise show the meshes again at the next point. The
    // pairs stay, so a trail enabled again continues from its old points.
    enabled = false;
    for (Slot& slot : m_meshes)
        if (slot.mesh) slot.mesh->SetAppCulled(true);
}

void TQTrailEffect::SetSelectedColor(const KyColorA& color) {
    for (Slot& slot : m_meshes) {
        // The colour is stored in the meshes alone: a call before Start has no effect, and a new
        // Start goes back to white.
        if (!slot.mesh) continue;
        if (auto* selected = KyDynamicCast<KyColorExtraData>(slot.mesh->GetExtraData(KyFixedString("SelectedColor"))))
            selected->SetValue(color.r, color.g, color.b, color.a);
    }
}

void TQTrailEffect::SetFollowTarget(KyAVObject* node, const KyPoint3& offset) {
    m_followTarget = node;
    m_followOffset = offset;
}

void TQTrailEffect::UpdateFromTarget(float timeStep) {
    if (!m_followTarget) return;
    // The offset is added along the world's axes and does not turn with the node.
    AddPoint(Add(m_followTarget->GetWorldTransform().translate, m_followOffset), timeStep);
}

//===-- Points -----------------------------------------------------------===//

void TQTrailEffect::AddPoint(const KyPoint3& position, float timeStep) {
    if (m_width < kMinimumWidth || !enabled || !m_texture) return;
    // A single NaN would stay in the head and the elapsed time and spoil every later point.
    if (!tqeffects::IsFinite(position) || !tqeffects::IsFinite(timeStep)) return;
    const KyPoint3 step = Sub(position, m_head);
    // The head is left where it was, so slow movement adds up until it is far enough to count.
    if (tqeffects::Dot(step, step) < kMinimumStepSquared) return;
    m_previous = m_head;
    m_head = position;
    m_elapsed += timeStep;
    // A trail at its most points moves them along, grown or not, so its
    // tail follows the head.
    const uint32_t most = std::min(s_maxPoints, m_meshPoints);
    const bool full = m_pointCount >= most;
    // Counting from zero with a duration of 0.5 and steps of 0.25, the second point still grows
    // the trail to 2; the third, at 0.75, does not and replaces the oldest instead.
    if (m_elapsed <= m_duration && !full) ++m_pointCount;
    if (m_pointCount < 2) {
        // Only a placeholder, since one point gives no heading; Rebuild replaces it when the
        // second point does.
        if (m_pointCount == 1) m_pairs.assign(1, MakePair(m_head));
        return;
    }
    if (m_ribbonCount == 1) {
        m_previous.x = m_head.x;  // a single ribbon lies in the plane of the head's x
        // With x levelled first, sideways movement adds no length: a step of (5, 3, 4) counts as
        // 5. Only single ribbons keep a length.
        m_length += tqeffects::Length(Sub(m_head, m_previous));
    }
    const KyPoint3 heading = tqeffects::Unit(Sub(m_head, m_previous));
    const KyPoint3 side = tqeffects::UnitCross(heading, up);
    // Moving along the reference up itself leaves the frame as it was.
    if (tqeffects::Dot(side, side) > 0.0f) {
        m_direction = heading;
        m_side = side;
        // The up vector is made square to the heading and carried to the next point, so the ribbon
        // turns gradually. Heading (0.6, 0.8, 0) with up (0, 1, 0) gives side (0, 0, 1) and a new
        // up of (-0.8, 0.6, 0).
        up = tqeffects::UnitCross(m_side, m_direction);
    }
    Rebuild(full || m_duration <= m_elapsed);
}

TQTrailEffect::Pair TQTrailEffect::MakePair(const KyPoint3& centre) const {
    Pair pair;
    pair.centre = centre;
    const KyPoint3 across = up * m_width;
    if (m_ribbonCount == 2) {
        // Two strips crossed at right angles, one turned 45 degrees each way about the heading, so
        // that one of them shows its breadth from most sides.
        const float quarter = 45.0f * kRadiansPerDegree;
        pair.offsets[0] = tqeffects::Rotate(across, m_direction, quarter);
        pair.offsets[1] = tqeffects::Rotate(across * -1.0f, m_direction, quarter);
        pair.offsets[2] = tqeffects::Rotate(across, m_direction, -quarter);
        pair.offsets[3] = tqeffects::Rotate(across * -1.0f, m_direction, -quarter);
    } else if (m_ribbonCount == 3) {
        // The corners of a triangle around the point: a tube of three ribbons.
        const KyPoint3 corner = m_side * (m_width * (2.0f / 3.0f) * 1.732f);
        // The corners lie 2/3 × 1.732 widths from the centre, which makes the triangle's edges two
        // widths long, the same breadth as a flat ribbon. A width of 3 gives a radius of about
        // 3.46 and edges of about 6.
        const KyPoint3 corners[3] = {corner,
                                     tqeffects::Rotate(corner, m_direction, 120.0f * kRadiansPerDegree),
                                     tqeffects::Rotate(corner, m_direction, 240.0f * kRadiansPerDegree)};
        const int spans[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (int ribbon = 0; ribbon < 3; ++ribbon) {
            // Ribbon r uses offsets 2r and 2r + 1, the layout WriteMesh reads.
            pair.offsets[2 * ribbon] = corners[spans[ribbon][0]];
            pair.offsets[2 * ribbon + 1] = corners[spans[ribbon][1]];
        }
    } else {
        // The width is applied to both sides of the centre, so the strip is two widths across.
        pair.offsets[0] = across;
        pair.offsets[1] = across * -1.0f;
    }
    return pair;
}

void TQTrailEffect::DropOldestPair() {
    // A segment needs two pairs to be measured, and the last pair is never dropped here.
    if (m_pairs.size() < 2) return;
    // A dropped pair takes its own segment off the length.
    m_length -= tqeffects::Length(Sub(m_pairs[1].centre, m_pairs[0].centre));
    // AddPoint leaves x out of the length while this segment includes it, and with two or three
    // ribbons no length was added at all, so the difference can fall below zero.
    m_length = std::max(m_length, 0.0f);
    m_pairs.erase(m_pairs.begin());
}

void TQTrailEffect::Rebuild(bool shift) {
    // The first segment: the pair of the point before the head.
    if (m_pointCount == 2 && m_pairs.size() < 2) m_pairs.assign(1, MakePair(m_previous));
    // Dropping one before adding one keeps the number of pairs steady, so the tail moves along
    // with the head.
    if (shift) DropOldestPair();
    m_pairs.push_back(MakePair(m_head));
    if (m_ribbonCount == 1) {
        // Three segments of 4 against a maxLength of 10 lose the oldest and come down to 8. Two
        // pairs are kept however long their segment is.
        while (m_length > maxLength && m_pairs.size() > 2) {
            DropOldestPair();
            --m_pointCount;
        }
    }
    // AddPoint decides from this count whether the trail may grow, so it has to match the pairs
    // really kept.
    m_pointCount = static_cast<uint32_t>(m_pairs.size());
    for (uint32_t ribbon = 0; ribbon < SlotCount(); ++ribbon) {
        Slot& slot = m_meshes[FirstSlot() + ribbon];
        if (!slot.mesh) continue;
        WriteMesh(ribbon, *slot.mesh);
        slot.mesh->SetModelBound(KyBound{m_head, 1.0f});
        slot.mesh->SetAppCulled(false);
    }
}

void TQTrailEffect::WriteMesh(uint32_t ribbon, KyMesh& mesh) const {
    KyDataStreamLock positions(&mesh, KySemantic::Position(), 0, 0, KyDataStream::LOCK_WRITE);
    KyDataStreamLock coordinates(&mesh, KySemantic::TexCoord(), 0, 0, KyDataStream::LOCK_WRITE);
    const KyDataStreamLock::Range p = positions.GetElementRange(0);
    const KyDataStreamLock::Range t = coordinates.GetElementRange(0);
    if (p.m_pointer == nullptr || t.m_pointer == nullptr || m_pairs.empty()) return;
    const uint32_t last = static_cast<uint32_t>(m_pairs.size()) - 1;
    const uint32_t pairs = std::min(p.m_count, t.m_count) / 2;
    const bool planar = m_ribbonCount == 1;
    // The whole buffer is written because the index list covers every point. Places past the last
    // pair repeat it, which leaves their triangles without area: with 3 pairs in a 10-point mesh,
    // places 3 to 9 all copy pair 2.
    for (uint32_t i = 0; i < pairs; ++i) {
        const Pair& pair = m_pairs[std::min(i, last)];
        // Runs from 0 at the tail to 1 at the head, so three pairs get 0, 0.5 and 1. A lone pair
        // takes 1, which avoids dividing by zero.
        const float u = i < last && last != 0 ? static_cast<float>(i) / static_cast<float>(last) : 1.0f;
        for (uint32_t side = 0; side < 2; ++side) {
            KyPoint3 vertex = Add(pair.centre, pair.offsets[2 * ribbon + side]);
            // Older pairs keep the x they were made with, so it is overridden here and the whole
            // ribbon follows the head's plane.
            if (planar) vertex.x = m_head.x;
            auto* out = reinterpret_cast<float*>(p.m_pointer + (2 * i + side) * p.m_stride);
            out[0] = vertex.x;
            out[1] = vertex.y;
            out[2] = vertex.z;
            auto* uv = reinterpret_cast<float*>(t.m_pointer + (2 * i + side) * t.m_stride);
            uv[0] = u;
            uv[1] = static_cast<float>(side);
        }
    }
}
