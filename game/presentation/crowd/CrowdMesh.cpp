// The fans' meshes.
#include "game/presentation/crowd/CrowdMesh.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "game/presentation/crowd/CrowdMeshModifier.h"

// Draws the crowd as batches of textured quads. For a visible crowd, TQCrowdScene::Refresh asks
// the modifier for its batches, pairs them by index with a pool of meshes that grows on demand,
// and lets TQCrowdMesh::Write copy the vertex data across. Indices, colours and render state are
// set up when a mesh is built, while positions, frame coordinates, weights, bound and texture
// follow the batch. TQRelightCrowd works apart from this and rebuilds which lights reach a node
// tree.
TQCrowdKyTexture::TQCrowdKyTexture(KyTexture* from) : texture(from) {}
TQCrowdKyTexture::~TQCrowdKyTexture() = default;
KyTexture* TQCrowdKyTexture::Picture() const {
    return texture;
}

const KyRTTI TQCrowdMesh::ms_RTTI("TQCrowdMesh", &KyMesh::ms_RTTI);

// Builds buffers of a fixed size; a request for 0 quads still gets room for one. A mesh never
// grows, so Refresh replaces one that has become too small.
TQCrowdMesh::TQCrowdMesh(uint32_t quads, KyMaterial* material) : m_capacity(std::max(quads, 1u)) {
    using S = KyDataStream;
    using E = KyDataStreamElement;
    const uint32_t vertices = 4 * m_capacity;
    SetName(KyFixedString("TQCrowdMesh"));
    SetSubmeshCount(1, 0);
    SetPrimitiveType(0);
    // These streams are writable by the CPU because Write fills them anew for a batch; colours and
    // indices stay as built.
    const uint8_t rewritten = S::CPU_READ | S::CPU_WRITE_MUTABLE | S::GPU_READ;
    AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, vertices, rewritten, S::USAGE_VERTEX);
    AddStream(KySemantic::TexCoord(), 0, E::F_FLOAT32_2, vertices, rewritten, S::USAGE_VERTEX);
    // The second coordinate set carries no texture position: Write puts the fan's weight in its
    // first component and 0 in the second.
    AddStream(KySemantic::TexCoord(), 1, E::F_FLOAT32_2, vertices, rewritten, S::USAGE_VERTEX);
    const std::vector<float> white(4 * static_cast<size_t>(vertices), 1.0f);
    AddStream(KySemantic::Color(), 0, E::F_FLOAT32_4, vertices, S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ,
              S::USAGE_VERTEX, white.data());
    // Corners come top-left, top-right, bottom-right, bottom-left.
    std::vector<uint32_t> indices;
    indices.reserve(6 * static_cast<size_t>(m_capacity));
    for (uint32_t q = 0; q < m_capacity; ++q) {
        const uint32_t v = 4 * q;
        // Two triangles share the diagonal from top-left to bottom-right. Quad 2 starts at vertex
        // 8 and gives 8, 9, 10 and 8, 10, 11.
        indices.insert(indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
    }
    AddStream(KySemantic::Index(), 0, E::F_UINT32_1, static_cast<uint32_t>(indices.size()),
              S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ, S::USAGE_INDEX, indices.data());

    // The cards overlap and are seen from either side; they never hide
    // what stands behind them in depth.
    KyPointer<KyAlphaProperty> alpha(new KyAlphaProperty());
    alpha->SetAlphaBlending(true);
    alpha->SetSrcBlendMode(KyAlphaProperty::kAlphaSrcAlpha);
    alpha->SetDestBlendMode(KyAlphaProperty::kAlphaInvSrcAlpha);
    AttachProperty(alpha);
    KyPointer<KyZBufferProperty> depth(new KyZBufferProperty());
    depth->SetZBufferTest(true);
    depth->SetZBufferWrite(false);
    AttachProperty(depth);
    KyPointer<KyStencilProperty> faces(new KyStencilProperty());
    faces->SetStencilOn(false);
    faces->SetDrawMode(KyStencilProperty::kDrawBoth);
    AttachProperty(faces);
    // Attached without a texture so that Write has a property to put the batch's picture in.
    AttachProperty(KyPointer<KyTexturingProperty>(new KyTexturingProperty()));
    // SetMaterialValues looks this property up and does nothing without it.
    AttachProperty(KyPointer<KyMaterialProperty>(new KyMaterialProperty()));
    KyPointer<KyVertexColorProperty> colours(new KyVertexColorProperty());
    colours->SetSourceMode(KyVertexColorProperty::kSourceEmissive);
    colours->SetLightingMode(KyVertexColorProperty::kLightingE);
    AttachProperty(colours);
    if (material != nullptr) ApplyMaterialAndActivate(material);
    // Runs after the properties are attached so that the mesh takes them in.
    Update(0.0f);
    UpdateProperties();
    UpdateEffects();
}

KyTexture* TQCrowdMesh::Texture() const {
    auto* texturing = KyDynamicCast<KyTexturingProperty>(GetProperty(KyProperty::kTexturing));
    const KyTexturingProperty::Map* base = texturing != nullptr ? texturing->GetBaseMap() : nullptr;
    return base != nullptr ? base->GetTexture() : nullptr;
}

KyMaterialProperty* TQCrowdMesh::Material() const {
    return KyDynamicCast<KyMaterialProperty>(GetProperty(KyProperty::kMaterial));
}

// Compares before setting, so repeated calls with the same values leave the property untouched.
void TQCrowdMesh::SetMaterialValues(float shininess, float specularLevel) {
    KyMaterialProperty* material = Material();
    if (material == nullptr) return;
    const KyColor specular{specularLevel, specularLevel, specularLevel};
    if (!(material->GetSpecularColor() == specular)) material->SetSpecularColor(specular);
    if (material->GetShineness() != shininess) material->SetShineness(shininess);
}

// Copies one batch out of the modifier's shared arrays. False means that a stream could not be
// mapped; nothing has been written then, and Refresh hides the mesh.
bool TQCrowdMesh::Write(const TQCrowdMeshModifier& modifier, const TQCrowdBatch& batch) {
    KyDataStreamLock positions(this, KySemantic::Position(), 0, 0, KyDataStream::LOCK_WRITE);
    KyDataStreamLock frames(this, KySemantic::TexCoord(), 0, 0, KyDataStream::LOCK_WRITE);
    KyDataStreamLock weights(this, KySemantic::TexCoord(), 1, 0, KyDataStream::LOCK_WRITE);
    const KyDataStreamLock::Range p = positions.GetElementRange(0);
    const KyDataStreamLock::Range t = frames.GetElementRange(0);
    const KyDataStreamLock::Range w = weights.GetElementRange(0);
    if (p.m_pointer == nullptr || t.m_pointer == nullptr || w.m_pointer == nullptr) return false;
    // The smallest of the three streams and the capacity bounds the loop, so no stream is written
    // past its end.
    const uint32_t vertices = std::min({p.m_count, t.m_count, w.m_count, 4 * m_capacity});
    const uint32_t start = static_cast<uint32_t>(std::max(batch.start, 0));
    const uint32_t used = std::min(4 * static_cast<uint32_t>(std::max(batch.count, 0)), vertices);
    // The batch start counts fans of four vertices, with 3, 2 and 1 floats per vertex in the three
    // arrays. A start of 5 therefore begins at floats 60, 40 and 20.
    const float* fromPositions = modifier.Positions() + 3 * static_cast<size_t>(4 * start);
    const float* fromFrames = modifier.TexCoords0() + 2 * static_cast<size_t>(4 * start);
    const float* fromWeights = modifier.Weights() + 4 * static_cast<size_t>(start);
    std::vector<KyPoint3> corners;
    corners.reserve(used);
    // Runs over the whole buffer and not just the used part. The index buffer always covers every
    // quad, so the unused ones are collapsed to a single point; otherwise fans of an earlier,
    // larger batch would still be drawn.
    for (uint32_t v = 0; v < vertices; ++v) {
        auto* position = reinterpret_cast<float*>(p.m_pointer + v * p.m_stride);
        auto* frame = reinterpret_cast<float*>(t.m_pointer + v * t.m_stride);
        auto* weight = reinterpret_cast<float*>(w.m_pointer + v * w.m_stride);
        if (v < used) {
            std::memcpy(position, fromPositions + 3 * v, 3 * sizeof(float));
            std::memcpy(frame, fromFrames + 2 * v, 2 * sizeof(float));
            weight[0] = fromWeights[v];
            corners.push_back(KyPoint3{position[0], position[1], position[2]});
        } else {
            std::memset(position, 0, 3 * sizeof(float));
            std::memset(frame, 0, 2 * sizeof(float));
            weight[0] = 0.0f;
        }
        weight[1] = 0.0f;
    }
    KyBound bound;
    // Takes in the used corners only, as the zeroed vertices would stretch the bound to the
    // model's origin.
    bound.ComputeFromData(static_cast<int32_t>(corners.size()), corners.data());
    SetModelBound(bound);
    auto* texturing = KyDynamicCast<KyTexturingProperty>(GetProperty(KyProperty::kTexturing));
    KyTexture* picture = batch.texture1 != nullptr ? batch.texture1->Picture() : nullptr;
    // The properties and effects are updated only when the picture changes. A batch without a
    // picture clears the base texture.
    if (texturing != nullptr && Texture() != picture) {
        texturing->SetBaseTexture(picture);
        UpdateProperties();
        UpdateEffects();
    }
    return true;
}

// Makes the root the only node lit by a listed light that has lightsCrowd set, and leaves the
// other listed lights with no node. Null entries are skipped, and lights missing from the list
// keep their nodes.
void TQRelightCrowd(KyNode& root, const std::vector<TQCrowdLight>& lights) {
    root.UpdateProperties();
    for (const TQCrowdLight& entry : lights) {
        KyLight* light = entry.light;
        if (light == nullptr) continue;
        // The nodes are collected first because detaching can change the list being walked.
        std::vector<KyNode*> lit;
        for (auto* node = light->GetAffectedNodeList().GetHead(); node != nullptr; node = node->next)
            lit.push_back(node->item);
        for (KyNode* node : lit) {
            node->DetachEffect(light);
            node->UpdateEffects();
        }
        light->DetachAllAffectedNodes();
        if (entry.lightsCrowd) root.AttachEffect(light);
    }
    // One update after the loop covers all the lights attached to the root.
    root.UpdateEffects();
}

// The root starts out culled; SetVisible(true) brings it into view.
TQCrowdScene::TQCrowdScene(KyMaterial* material) : m_root(new KyNode()), m_material(material) {
    m_root->SetName(KyFixedString("TQCrowd"));
    m_root->SetAppCulled(true);
}

// Takes the material off the meshes still held, as Refresh does for one it replaces.
TQCrowdScene::~TQCrowdScene() {
    for (KyPointer<TQCrowdMesh>& mesh : m_meshes)
        if (mesh) mesh->ApplyMaterialAndActivate(nullptr);
}

// The values are also stored, because Refresh has to give them to meshes it creates later.
void TQCrowdScene::SetMaterialValues(float shininess, float specularLevel) {
    m_shininess = shininess;
    m_specularLevel = specularLevel;
    for (KyPointer<TQCrowdMesh>& mesh : m_meshes) mesh->SetMaterialValues(shininess, specularLevel);
}

void TQCrowdScene::SetVisible(bool visible) {
    m_visible = visible;
    m_root->SetAppCulled(!visible);
}

// Call after the modifier's state for the frame is set, since the batches are fetched and copied
// here. Mesh i belongs to batch i, so a mesh can change its texture from one call to the next.
void TQCrowdScene::Refresh(TQCrowdMeshModifier& modifier) {
    // Reset before the visibility check, so a hidden crowd reports zero meshes and fans.
    m_drawnMeshes = 0;
    m_drawnFans = 0;
    if (!m_visible) return;
    const std::vector<TQCrowdBatch>& batches = modifier.PrepareDraw();
    // Batches beyond kMaxMeshes are not drawn and do not enter the counts.
    const size_t drawn = std::min(batches.size(), static_cast<size_t>(kMaxMeshes));
    for (size_t i = 0; i < drawn; ++i) {
        const TQCrowdBatch& batch = batches[i];
        const auto quads = static_cast<uint32_t>(std::max(batch.count, 0));
        if (i >= m_meshes.size() || m_meshes[i]->Capacity() < quads) {
            // Rounds up to a whole step so that small increases do not rebuild the mesh each time.
            // Were the step 64, 70 quads would get room for 128.
            const uint32_t room = (quads + kQuadStep - 1) / kQuadStep * kQuadStep;
            KyPointer<TQCrowdMesh> mesh(new TQCrowdMesh(room, m_material));
            mesh->SetMaterialValues(m_shininess, m_specularLevel);
            if (i < m_meshes.size()) {
                // The old mesh leaves the scene before its slot is reused; otherwise both would
                // hang below the root and be drawn.
                m_meshes[i]->ApplyMaterialAndActivate(nullptr);
                m_root->DetachChild(m_meshes[i]);
                m_meshes[i] = mesh;
            } else {
                // The index rises by one per round, so the new mesh lands exactly at slot i.
                m_meshes.push_back(mesh);
            }
            m_root->AttachChild(mesh);
        }
        TQCrowdMesh& mesh = *m_meshes[i];
        if (!mesh.Write(modifier, batch)) {
            // Hidden because it would otherwise show what an earlier batch left in it.
            mesh.SetAppCulled(true);
            continue;
        }
        mesh.SetAppCulled(false);
        ++m_drawnMeshes;
        m_drawnFans += batch.count;
    }
    // Spare meshes keep their buffers and are only culled, ready for a frame with more batches.
    for (size_t i = drawn; i < m_meshes.size(); ++i) m_meshes[i]->SetAppCulled(true);
    // Comes last so that newly attached meshes and the bounds set by Write reach the root.
    m_root->Update(0.0f);
}
