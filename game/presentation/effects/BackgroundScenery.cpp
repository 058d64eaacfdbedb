// The background board's scenery: the five quads and the fret lines built
// once, the sky and clouds scrolled each frame, and the fret lines reshaped
// while a fade runs.
#include "game/presentation/effects/Background.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "game/presentation/effects/EffectMath.h"
#include "game/presentation/effects/EffectMaterialLibrary.h"

namespace {

using tqeffects::Add;
using tqeffects::Sub;
using S = KyDataStream;
using E = KyDataStreamElement;

// For the streams that change after the build: the quads' texture coordinates, scrolled each
// frame, and the fret lines' positions, reshaped by a fade.
constexpr uint8_t kRewritten = S::CPU_READ | S::CPU_WRITE_MUTABLE | S::GPU_READ;
constexpr uint8_t kWrittenOnce = S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ;
constexpr uint32_t kApplyReplace = 0;
constexpr uint32_t kApplyModulate = 2;

struct LayerInfo {
    const char* name;
    uint32_t asset;
    float depthOffset;  // from the anchor, along z
};
// Indexed by Layer, so the rows must keep that enum's order. The layer number is not the asset
// number: the sky is layer 1 but takes asset 3. With an anchor at z = 10 the sky lies at -90 and
// the clouds at -60, -50 and -40.
constexpr LayerInfo kLayers[TQBackground::kLayerCount] = {
    {"Background", TQBackground::kBackdropTexture, 0.0f},
    {"Sky", TQBackground::kSkyTexture, -100.0f},
    {"Cloud1", TQBackground::kCloud1Texture, -70.0f},
    {"Cloud2", TQBackground::kCloud2Texture, -60.0f},
    {"Cloud3", TQBackground::kCloud3Texture, -50.0f},
};

// How the scenery's scene graphs are kept by the scene-graph service.
constexpr TQSceneSwitches kScenerySwitches{false, true, false, true, true};

KyPointer<KySourceTexture> TextureOf(const tov::utf8string& path) {
    KyTexture::FormatRequest request;
    return KyPointer<KySourceTexture>(KySourceTexture::Create(KyFixedString(path.c_str()), request));
}

// Textured, lit by its emissive vertex colour only, blended by alpha, tested
// less-or-equal against the depth (written or not).
void AttachLookProperties(KyMesh& mesh, KyTexture* texture, uint32_t applyMode, bool depthWrite) {
    KyPointer<KyTexturingProperty> texturing(new KyTexturingProperty());
    texturing->SetBaseTexture(texture);
    texturing->SetApplyMode(applyMode);
    mesh.AttachProperty(texturing);
    KyPointer<KyVertexColorProperty> colours(new KyVertexColorProperty());
    colours->SetSourceMode(KyVertexColorProperty::kSourceEmissive);
    colours->SetLightingMode(KyVertexColorProperty::kLightingE);
    mesh.AttachProperty(colours);
    KyPointer<KyAlphaProperty> alpha(new KyAlphaProperty());
    alpha->SetAlphaBlending(true);
    alpha->SetSrcBlendMode(KyAlphaProperty::kAlphaSrcAlpha);
    alpha->SetDestBlendMode(KyAlphaProperty::kAlphaInvSrcAlpha);
    mesh.AttachProperty(alpha);
    KyPointer<KyZBufferProperty> depth(new KyZBufferProperty());  // less-or-equal by default
    depth->SetZBufferTest(true);
    depth->SetZBufferWrite(depthWrite);
    mesh.AttachProperty(depth);
}

void RunUpdatePasses(KyMesh& mesh) {
    mesh.Update(0.0f);
    mesh.UpdateWorldBound();
    mesh.UpdateProperties();
    mesh.UpdateEffects();
}

KyPointer<KyMesh> MakeQuad(const char* name, const float (&coordinates)[8]) {
    const float positions[] = {-0.5f, -0.5f, 0.0f, -0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f};
    const uint16_t indices[] = {0, 3, 1, 1, 3, 2};
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetName(KyFixedString(name));
    mesh->SetSubmeshCount(1, 0);
    mesh->SetPrimitiveType(0);
    mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, 4, kWrittenOnce, S::USAGE_VERTEX, positions);
    mesh->AddStream(KySemantic::TexCoord(), 0, E::F_FLOAT32_2, 4, kRewritten, S::USAGE_VERTEX, coordinates);
    mesh->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, 6, kWrittenOnce, S::USAGE_INDEX, indices);
    mesh->RecomputeBound();
    return mesh;
}

// Writes a quad's four texture coordinates.
void WriteCoordinates(KyMesh& mesh, uint32_t set, const float (&coordinates)[8]) {
    KyDataStreamLock lock(&mesh, KySemantic::TexCoord(), set, 0, S::LOCK_WRITE);
    const KyDataStreamLock::Range range = lock.GetElementRange(0);
    for (uint32_t v = 0; v < range.m_count && v < 4; ++v) {
        auto* uv = reinterpret_cast<float*>(range.m_pointer + v * range.m_stride);
        uv[0] = coordinates[2 * v];
        uv[1] = coordinates[2 * v + 1];
    }
}

// One wrap of a scroll offset into -1..1.
float Wrapped(float offset) {
    // One step of 1 per call is enough while a frame moves less than 1: 1.25 becomes 0.25 and
    // -1.25 becomes -0.25, but 2.5 would come out as 1.5. Exactly 1 or -1 stays.
    if (offset > 1.0f) offset -= 1.0f;
    if (offset < -1.0f) offset += 1.0f;
    return offset;
}

}  // namespace

KyMesh* TQBackground::GetQuad(uint32_t layer) const {
    return layer < kLayerCount ? m_quads[layer].mesh.Get() : nullptr;
}

uint32_t TQBackground::GetSceneGraphCount() const {
    uint32_t count = m_fretLinesHandle != 0 ? 1 : 0;
    for (const Quad& quad : m_quads) count += quad.handle != 0 ? 1 : 0;
    return count;
}

//===-- Building ---------------------------------------------------------===//

void TQBackground::BuildScenery() {
    if (m_fretCount == 0 || m_sceneryBuilt) return;
    // Paths still on their way would be lost to a build now.
    if (!AllLookupsAnswered()) return;
    // Halfway between the first and last fret, not the average of all. The shift in x puts the
    // unrotated quad's right edge 5 past this point whatever the scale: with scale 100 the anchor
    // is mid.x - 45 and the quad spans mid.x - 95 to mid.x + 5. The 0.1 in z keeps the backdrop
    // off the plane of the frets.
    const KyPoint3 mid = Add(m_fretPositions[0], m_fretPositions[m_fretCount - 1]) * 0.5f;
    m_anchor = {mid.x - (m_scale * 0.5f - 5.0f), mid.y, mid.z - 0.1f};
    KyMatrix3 rotation;
    rotation.FromEulerAnglesXYZ(-m_rotation.x, -m_rotation.y, m_rotation.z);
    for (uint32_t layer = 0; layer < kLayerCount; ++layer) {
        const tov::utf8string& path = m_assets[kLayers[layer].asset].path;
        // A texture without a path leaves its layer out and the others still build. An existing
        // mesh is kept, so no layer gets a second scene graph.
        if (path.empty() || m_quads[layer].mesh) continue;
        float coordinates[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        if (layer == kBackdrop) {
            const float u = m_backdropTexRepeat.x, v = m_backdropTexRepeat.y;
            // The backdrop runs u along the quad's x and v along its y; the default set above has
            // them the other way round. A repeat of (4, 2) gives 4 tiles across and 2 upwards.
            const float repeat[8] = {0, 0, 0, v, u, v, u, 0};
            std::copy(repeat, repeat + 8, coordinates);
        }
        KyPointer<KyMesh> quad = MakeQuad(kLayers[layer].name, coordinates);
        quad->SetTranslate(Add(m_anchor, {0.0f, 0.0f, kLayers[layer].depthOffset}));
        quad->SetRotate(rotation);
        quad->SetScale(m_scale);
        AttachLookProperties(*quad, TextureOf(path), kApplyReplace, true);
        RunUpdatePasses(*quad);
        m_quads[layer].mesh = quad;
        m_quads[layer].handle = World().AddSceneGraph(quad, kScenerySwitches);
    }
    // The first column of the matrix is the board's own x axis after rotation. BuildFretLines
    // reverses it: without rotation the lines run towards -x, over the part of the backdrop that
    // lies to the left of the frets.
    BuildFretLines({rotation.m[0][0], rotation.m[1][0], rotation.m[2][0]});
    // Set even when some layers had no path, so those are not tried again until the scenery is
    // released.
    m_sceneryBuilt = true;
}

void TQBackground::BuildFretLines(const KyPoint3& axis) {
    const uint32_t n = m_fretCount;
    if (!m_fretLines && n != 0) {
        SetLineDirection(axis * -1.0f);
        std::vector<float> positions, coordinates, colours;
        std::vector<uint16_t> indices;
        const float h = m_lineSize.x * 0.5f, length = m_lineSize.y, repeat = m_lineTexRepeat;
        const KyPoint3 across = m_lineSide * h, along = m_lineDirection * length;
        KyPoint3 low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                     std::numeric_limits<float>::max()};
        KyPoint3 high = low * -1.0f;
        for (uint32_t i = 0; i < n; ++i) {
            const KyPoint3 p = m_fretPositions[i];
            // Near left, far left, far right, near right, with the near edge centred on the fret.
            // ReshapeFretLines writes its corners in the same order; changing one alone would
            // twist the lines.
            const KyPoint3 corners[4] = {Sub(p, across), Add(Sub(p, across), along), Add(Add(p, across), along),
                                         Add(p, across)};
            for (const KyPoint3& c : corners) {
                positions.insert(positions.end(), {c.x, c.y, c.z});
                low = {std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z)};
                high = {std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z)};
            }
            coordinates.insert(coordinates.end(), {0, 0, 0, repeat, 1, repeat, 1, 0});
            // Each line fades out towards its far end.
            colours.insert(colours.end(), {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1});
            const auto v = static_cast<uint16_t>(4 * i);
            indices.insert(indices.end(), {v, uint16_t(v + 3), uint16_t(v + 1), uint16_t(v + 1),
                                           uint16_t(v + 3), uint16_t(v + 2)});
        }
        KyPointer<KyMesh> mesh(new KyMesh());
        mesh->SetName(KyFixedString("Fret Lines"));
        mesh->SetSubmeshCount(1, 0);
        mesh->SetPrimitiveType(0);
        mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, 4 * n, kRewritten, S::USAGE_VERTEX,
                        positions.data());
        mesh->AddStream(KySemantic::TexCoord(), 0, E::F_FLOAT32_2, 4 * n, kWrittenOnce, S::USAGE_VERTEX,
                        coordinates.data());
        mesh->AddStream(KySemantic::Color(), 0, E::F_FLOAT32_4, 4 * n, kWrittenOnce, S::USAGE_VERTEX,
                        colours.data());
        mesh->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, 6 * n, kWrittenOnce, S::USAGE_INDEX,
                        indices.data());
        const KyPoint3 centre = Add(low, high) * 0.5f;
        // The sphere encloses the box of all corners, with half its diagonal as radius. A fade
        // only draws the lines inwards, so the bound holds without an update as long as the frets
        // stay where they were at the build.
        mesh->SetModelBound(KyBound{centre, tqeffects::Length(Sub(high, low)) * 0.5f});
        AttachLookProperties(*mesh, TextureOf(m_assets[kLineTexture].path), kApplyModulate, false);
        RunUpdatePasses(*mesh);
        m_fretLines = mesh;
        m_fretLinesHandle = World().AddSceneGraph(mesh, kScenerySwitches);
    }
    if (m_lineMaterialApplied || !m_fretLines || m_assets[kLineSecondTexture].path.empty()) return;
    std::vector<float> second;
    // The second set spans each line once, whatever the repeat, and runs the other way: v is 1 at
    // the fret and 0 at the far end.
    for (uint32_t i = 0; i < n; ++i) second.insert(second.end(), {0, 1, 0, 0, 1, 0, 1, 1});
    m_fretLines->AddStream(KySemantic::TexCoord(), 1, E::F_FLOAT32_2, 4 * n, kWrittenOnce, S::USAGE_VERTEX,
                           second.data());
    if (auto* texturing = KyDynamicCast<KyTexturingProperty>(m_fretLines->GetProperty(KyProperty::kTexturing))) {
        texturing->SetShaderMap(0, new KyTexturingProperty::ShaderMap(
                                       TextureOf(m_assets[kLineSecondTexture].path), 0,
                                       KyTexturingProperty::kWrapSWrapT, KyTexturingProperty::kFilterBilerp, 0));
    }
    // The shader material's stand-in (the material library's) until a
    // shader library serves it.
    TQEffectMaterialLibrary::Get();
    KyPointer<KyMaterial> material =
        KySingleShaderMaterial::Create(KyFixedString(TQEffectMaterialLibrary::kFretLineMaterial), true);
    if (material) m_fretLines->ApplyMaterialAndActivate(material);
    auto* wrap = new KyFloatExtraData(m_lineWrap);
    wrap->SetName(KyFixedString("uvWrap"));
    m_fretLines->AddExtraData(wrap);
    // Update looks this value up by the same name each frame; a different spelling would leave the
    // offset unwritten.
    auto* delta = new KyFloatExtraData(0.0f);
    delta->SetName(KyFixedString("uvDelta"));
    m_fretLines->AddExtraData(delta);
    m_fretLines->UpdateProperties();
    // From here on Update writes the offset. The step below is the part of a line that one repeat
    // covers: a repeat of 4 gives 0.25.
    m_lineMaterialApplied = true;
    // A line repeat of 0 would make an endless step: no scrolling then.
    m_lineScrollStep = m_lineTexRepeat != 0.0f ? 1.0f / m_lineTexRepeat : 0.0f;
}

//===-- Every frame ------------------------------------------------------===//

void TQBackground::Update(float frameDelta) {
    // A NaN added to a scroll offset would stay there for good, since no comparison in the wraps
    // would catch it; such a frame counts as no time.
    if (!std::isfinite(frameDelta)) frameDelta = 0.0f;
    if (m_fretCount != 0) BuildScenery();
    ScrollSky(frameDelta);
    ScrollClouds(frameDelta);
    if (!m_fretLines) return;
    // The fade moves before the flag is read, so a change it marks reaches the vertices in this
    // same frame. With no fret mesh the fade stands still.
    UpdateFade(frameDelta);
    if (m_geometryDirty) {
        ReshapeFretLines();
        m_geometryDirty = false;
    }
    if (m_lineMaterialApplied) {
        if (auto* delta = KyDynamicCast<KyFloatExtraData>(m_fretLines->GetExtraData(KyFixedString("uvDelta"))))
            delta->SetValue(m_lineScrollOffset);
    }
}

void TQBackground::ScrollSky(float frameDelta) {
    KyMesh* sky = m_quads[kSky].mesh;
    if (sky == nullptr) return;
    // At 0.01 of the texture per second a full turn of 2 takes 200 seconds. The wrap takes off two
    // whole repeats, which leaves a tiling picture unchanged: 2.001 becomes 0.001.
    m_skyScroll += frameDelta * 0.01f;
    if (m_skyScroll > 2.0f) m_skyScroll -= 2.0f;
    const float s = m_skyScroll;
    const float coordinates[8] = {s, 0, s + 2, 0, s + 2, 2, s, 2};
    WriteCoordinates(*sky, 0, coordinates);
}

void TQBackground::ScrollClouds(float frameDelta) {
    // All three or none: one cloud without a texture keeps the other two still.
    if (!m_quads[kCloud1].mesh || !m_quads[kCloud2].mesh || !m_quads[kCloud3].mesh) return;
    for (uint32_t k = 0; k < 3; ++k) {
        tov::Point2& offset = m_cloudOffsets[k];
        // The offset is wrapped before the scale is applied. With a scale of 3, an offset of 1.25
        // wraps to 0.25 and u goes from 3.75 to 0.75, three whole repeats, so a tiling texture
        // shows no jump.
        offset.x = Wrapped(offset.x + m_cloudSpeeds[k].x * frameDelta);
        offset.y = Wrapped(offset.y + m_cloudSpeeds[k].y * frameDelta);
        const float tu = m_cloudScales[k].x, tv = m_cloudScales[k].y;
        const float ou = offset.x, ov = offset.y;
        const float coordinates[8] = {ou * tu,       ov * tv,       (ou + 1) * tu, ov * tv,
                                      (ou + 1) * tu, (ov + 1) * tv, ou * tu,       (ov + 1) * tv};
        WriteCoordinates(*m_quads[kCloud1 + k].mesh, 0, coordinates);
    }
}

void TQBackground::ReshapeFretLines() {
    const uint32_t n = m_fretCount;
    if (!m_fretLines || n == 0) return;
    const KyPoint3 centre = Add(m_fretPositions[0], m_fretPositions[n - 1]) * 0.5f;
    // A fade runs in two halves. Below alpha 0.5 the lines lie on one another at the centre and
    // grow to full length; above it they spread out to their frets. Alpha 0.25 gives a = 0.5 and b
    // = 0; alpha 0.75 gives a = 1 and b = 0.5; alpha 1 gives the shape that BuildFretLines made.
    const float a = std::clamp(m_fadeAlpha * 2.0f, 0.0f, 1.0f);           // length
    const float b = std::clamp((m_fadeAlpha - 0.5f) * 2.0f, 0.0f, 1.0f);  // spread
    const float h = m_lineSize.x * 0.5f, m = m_lineSize.y * 0.5f;
    const KyPoint3 across = m_lineSide * h;
    // The length grows from the middle of the line both ways: for a length of 8, m is 4, and a =
    // 0.5 puts the ends at 2 and 6.
    const KyPoint3 nearEnd = m_lineDirection * (m * (1.0f - a));
    const KyPoint3 farEnd = m_lineDirection * (m * (1.0f + a));
    KyDataStreamLock lock(m_fretLines, KySemantic::Position(), 0, 0, S::LOCK_WRITE);
    const KyDataStreamLock::Range range = lock.GetElementRange(0);
    // A line is written only when its four vertices all lie in the range, so a count larger than
    // the mesh was built for cannot write past it.
    for (uint32_t i = 0; i < n && 4 * i + 3 < range.m_count; ++i) {
        const KyPoint3 q = Add(centre, Sub(m_fretPositions[i], centre) * b);
        const KyPoint3 corners[4] = {Add(Sub(q, across), nearEnd), Add(Sub(q, across), farEnd),
                                     Add(Add(q, across), farEnd), Add(Add(q, across), nearEnd)};
        for (uint32_t c = 0; c < 4; ++c) {
            auto* out = reinterpret_cast<float*>(range.m_pointer + (4 * i + c) * range.m_stride);
            out[0] = corners[c].x;
            out[1] = corners[c].y;
            out[2] = corners[c].z;
        }
    }
}
