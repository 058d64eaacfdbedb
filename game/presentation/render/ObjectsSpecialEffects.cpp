// The objects special effects.
#include "game/presentation/render/ObjectsSpecialEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/scene/KyMaterialInstance.h"
#include "engine/main/shaders/KyShader.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "game/presentation/render/AlphaSortingProperty.h"
#include "game/presentation/render/PostEffectBloomGlow.h"
#include "game/presentation/render/PostEffectTargets.h"
#include "game/presentation/render/PostEffects.h"
#include "tov/Log/Log.h"


// Draws the glow of the highway's strings and pegs and the fade masks into shared targets, then
// lays the glow over the main scene. TQObjectsSpecialEffects puts its clicks into the frame's
// steps and holds one glow, one horizontal fade and one guitar fade for each added player. In a
// frame, RenderSources fills the targets, KeepMaskClearOfFades whitens the mask if no fade was
// drawn, and UpdateApplyQuads sets up the peg quads. The quads are then drawn by the host's scene
// or by DrawApplyQuads. Players share the targets, so a later player must draw without clearing
// what an earlier one left.
const float kTQStringGlowColors[kTQEffectStrings][4] = {
    {1.0f, 0.0f, 0.0f, 1.0f},  {1.0f, 0.84f, 0.0f, 1.0f}, {0.0f, 0.313f, 1.0f, 1.0f},
    {1.0f, 0.39f, 0.0f, 1.0f}, {0.25f, 1.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 1.0f, 1.0f},
};

const KyRTTI TQObjectsSepcialEffectRenderClick::ms_RTTI("TQObjectsSepcialEffectRenderClick", &KyRenderClick::ms_RTTI);
const KyRTTI TQObjectsSepcialEffectApplyClick::ms_RTTI("TQObjectsSepcialEffectApplyClick", &KyRenderClick::ms_RTTI);
const KyRTTI TQObjectsSpecialEffectQuadsClick::ms_RTTI("TQObjectsSpecialEffectQuadsClick", &KyRenderClick::ms_RTTI);
const KyRTTI TQClearRenderClick::ms_RTTI("TQClearRenderClick", &KyRenderClick::ms_RTTI);
const KyRTTI TQFadeMaskClearClick::ms_RTTI("TQFadeMaskClearClick", &KyRenderClick::ms_RTTI);

namespace {

// Used when the constructor gets a null host. With it m_pkHost always points at a host, which is
// why the code calls it without a check.
ITQObjectsEffectsHost g_nullEffectsHost;

const char* const kFxGlowMaterials[6] = {"ObjectGlow",    "PostEffectDepthOfField1", "ObjectGlowApply",
                                       "ObjectPegGlow", "ObjectPegGlowApply",      "ObjectPegGlowApplyMul"};
// The enumerators index kFxGlowMaterials, and m_aspMaterials is filled from that table in the same
// order. A name added or moved in one place has to be added or moved in the other.
enum GlowMaterial : size_t { kMatObjectGlow, kMatBlur, kMatGlowApply, kMatPegGlow, kMatPegApply, kMatPegApplyMul };

// Finds the named colour on the object or adds one at zero. A second call hands back the same
// data, so setting a colour every frame does not pile up entries.
KyColorExtraData* FxColorExtraData(KyAVObject& object, const char* name) {
    const KyFixedString key(name);
    if (auto* color = KyDynamicCast<KyColorExtraData>(object.GetExtraData(key))) return color;
    // Another kind under the name would not reach the shader as four floats.
    object.RemoveExtraData(key);
    KyPointer<KyColorExtraData> color = new KyColorExtraData();
    color->SetName(key);
    color->SetValue(0.0f, 0.0f, 0.0f, 0.0f);
    object.AddExtraData(color);
    return color;
}

void FxSetColor(KyAVObject& object, const char* name, float r, float g, float b, float a) {
    FxColorExtraData(object, name)->SetValue(r, g, b, a);
}

// An object without a material property counts as fully opaque. The result scales the glow
// colours, so a mesh that fades out takes its glow with it.
float FxMaterialAlpha(const KyAVObject& object) {
    const auto* material = KyDynamicCast<KyMaterialProperty>(object.GetProperty(KyProperty::kMaterial));
    return material != nullptr ? material->GetAlpha() : 1.0f;
}

// A null root gives an empty list, so callers can pass a scene that has not arrived yet.
std::vector<KyRenderObject*> FxMeshesOf(KyAVObject* root) {
    std::vector<KyRenderObject*> meshes;
    if (root == nullptr) return meshes;
    KyTArray<KyAVObject*> found;
    root->GetObjectsByType(&KyRenderObject::ms_RTTI, found, false);
    for (uint32_t i = 0; i < found.GetSize(); ++i)
        if (auto* mesh = KyDynamicCast<KyRenderObject>(found.GetAt(i))) meshes.push_back(mesh);
    return meshes;
}

bool FxFinite(const tov::Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

KyPointer<KyMaterial> FxMaterial(const char* name) { return KySingleShaderMaterial::Create(KyFixedString(name), true); }

// Returns a counted pointer so the material stays alive while another one is active on the mesh.
// It is null when the mesh has no active material.
KyPointer<KyMaterial> FxActiveMaterial(const KyRenderObject* object) {
    const KyMaterialInstance* active = object->GetActiveMaterialInstance();
    return active != nullptr ? KyPointer<KyMaterial>(active->GetMaterial()) : nullptr;
}

// Ends the open group, binds the target (clearing its colour with the
// colour when asked) and aims the renderer through the camera.
bool FxBeginEffectPass(KyRenderTargetGroup* group, bool clear, const KyColorA& color, KyCamera* camera) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    // Without a renderer or a group nothing is touched. A true result therefore also tells the
    // caller that KyRenderer::GetRenderer() is not null, and the passes use it unchecked
    // afterwards.
    if (renderer == nullptr || group == nullptr) return false;
    if (renderer->GetCurrentRenderTargetGroup() != nullptr) renderer->EndUsingRenderTargetGroup();
    // The pass's clear colour for its bind only: the frame's clicks clear
    // with the renderer's own afterwards.
    KyColorA previous;
    renderer->GetBackgroundColor(previous);
    renderer->SetBackgroundColor(color);
    const bool bound = renderer->BeginUsingRenderTargetGroup(group, clear ? 1u : 0u);
    renderer->SetBackgroundColor(previous);
    if (!bound) return false;
    // A null camera leaves the view alone: the peg blur and the inactive horizontal fade set the
    // screen space camera themselves after this call. Outside an open frame the camera is not set
    // at all.
    if (camera != nullptr && renderer->GetFrameState() == KyRenderer::kFrameOpen) {
        renderer->SetCameraData(camera);
        renderer->SetScissorRect(&camera->GetViewPort());
    }
    // The group stays open on success. The next pass ends it, or whoever draws last must call
    // EndUsingRenderTargetGroup.
    return true;
}

// A mesh the fixed-function default material draws from its material
// colours alone: the fade material draws it the same way. A texture of its
// own or vertex colours it could not show.
bool FxDrawnByMaterialColours(const KyRenderObject& mesh) {
    const KyMaterialInstance* active = mesh.GetActiveMaterialInstance();
    const KyMaterial* material = active != nullptr ? active->GetMaterial() : nullptr;
    // A mesh with no active material at all passes this test too; only a material of another name
    // rules it out.
    if (material != nullptr && material->GetName() != KyFixedString("KyStandardMaterial")) return false;
    const auto* texturing = KyDynamicCast<KyTexturingProperty>(mesh.GetProperty(KyProperty::kTexturing));
    if (texturing != nullptr && texturing->GetBaseMap() != nullptr && texturing->GetBaseMap()->GetTexture() != nullptr)
        return false;
    const auto* shape = KyDynamicCast<KyMesh>(&mesh);
    // A render object that is not a KyMesh has no streams to look through and is accepted.
    return shape == nullptr || shape->FindStreamRef(KyFixedString("COLOR"), 0) == nullptr;
}

}  // namespace

// With no PostEffectTargets the result is null, here and in GetTargetGroup. A null group makes
// FxBeginEffectPass fail, so the passes then draw nothing.
KyTexture* ITQObjectsEffectsHost::GetTargetTexture(uint32_t id) {
    PostEffectTargets* targets = PostEffectTargets::Get();
    return targets != nullptr ? targets->GetTexture(id) : nullptr;
}

KyRenderTargetGroup* ITQObjectsEffectsHost::GetTargetGroup(uint32_t id) {
    PostEffectTargets* targets = PostEffectTargets::Get();
    return targets != nullptr ? targets->GetGroup(id) : nullptr;
}

void TQObjectsSepcialEffectRenderClick::Perform(uint32_t) {
    if (m_pkOwner != nullptr && !m_pkOwner->ShouldSkip()) m_pkOwner->RenderSources();
}

void TQObjectsSepcialEffectApplyClick::Perform(uint32_t) {
    if (m_pkOwner != nullptr && !m_pkOwner->ShouldSkip()) m_pkOwner->UpdateApplyQuads();
}

void TQObjectsSpecialEffectQuadsClick::Perform(uint32_t) {
    if (m_pkOwner != nullptr && !m_pkOwner->ShouldSkip()) m_pkOwner->DrawApplyQuads();
}

// Unlike the other clicks this one does not ask ShouldSkip. When the render click is skipped no
// fade is drawn, and the mask still has to be turned white for the parts that sample it.
void TQFadeMaskClearClick::Perform(uint32_t) {
    if (m_pkOwner != nullptr) m_pkOwner->KeepMaskClearOfFades();
}

// ===========================================================================
// TQStringGlowEffect
// ===========================================================================

TQStringGlowEffect::TQStringGlowEffect(const TQHighwayPlayerRecord* highway, const TQStringStateRecords* states,
                                       KyCamera* camera, ITQObjectsEffectsHost& host)
    : m_pkHighway(highway), m_pkStates(states), m_host(host), m_spCamera(camera) {
    // Has to come before the MakeQuad calls below, which take three of these materials.
    for (size_t i = 0; i < m_aspMaterials.size(); ++i) m_aspMaterials[i] = FxMaterial(kFxGlowMaterials[i]);
    m_kPegs.reserve(1024);
    m_kStrings.reserve(1024);
    CollectPegs();
    CollectStrings();
    // Maps of a target's texture, without the filter bits a file's map
    // carries (as the post effects' own quad's).
    auto targetMap = [] {
        auto* map = new KyTexturingProperty::ShaderMap();
        // Clears bits 8 to 13 and keeps the rest: flags of 0x1234 become 0x0034.
        map->SetFlags(static_cast<uint16_t>(map->GetFlags() & ~0x3F00u));
        return map;
    };
    m_spGlowTexturing = new KyTexturingProperty();
    m_spGlowTexturing->SetShaderMap(0, targetMap());
    m_spPegTexturing = new KyTexturingProperty();
    m_spPegTexturing->SetShaderMap(0, targetMap());
    m_spAlpha = new KyAlphaProperty();
    // Source and destination are both taken whole, so the quads add to what is already in the
    // target. All three quads attach this one property, and a change to it changes them all.
    m_spAlpha->SetAlphaBlending(true);
    m_spAlpha->SetSrcBlendMode(KyAlphaProperty::kAlphaOne);
    m_spAlpha->SetDestBlendMode(KyAlphaProperty::kAlphaOne);
    // The texturing and alpha properties must exist by now because MakeQuad attaches them. The two
    // peg quads share one texturing property, so RebindTargets sets their texture once for both.
    m_aspQuads[0] = MakeQuad("GlowString", 7, m_aspMaterials[kMatGlowApply], m_spGlowTexturing);
    m_aspQuads[1] = MakeQuad("Peg Apply", 2, m_aspMaterials[kMatPegApply], m_spPegTexturing);
    m_aspQuads[2] = MakeQuad("Peg Apply Mul", 3, m_aspMaterials[kMatPegApplyMul], m_spPegTexturing);
    // The peg quads start with a zero colour. UpdateApplyQuads fills in the fourth component once
    // a string's pegs are glowing.
    for (size_t q = 1; q < 3; ++q) FxSetColor(*m_aspQuads[q], "StringColor", 0.0f, 0.0f, 0.0f, 0.0f);
    RebindTargets();
    m_bQuadsInScene = true;
    // AddScene stands before the && so that each quad is offered to the host even after one was
    // refused. Only when all three are accepted is the scene trusted to draw them; otherwise
    // DrawApplyQuads does it.
    for (const auto& quad : m_aspQuads) m_bQuadsInScene = m_host.AddScene(quad) && m_bQuadsInScene;
    if (ITQPostEffectDevice* device = PostEffectTargets::GetDevice())
        device->AddResetNotification(&TQStringGlowEffect::OnDeviceReset, this);
}

TQStringGlowEffect::~TQStringGlowEffect() {
    if (ITQPostEffectDevice* device = PostEffectTargets::GetDevice())
        device->RemoveResetNotification(&TQStringGlowEffect::OnDeviceReset);
    if (m_bQuadsInScene)
        for (const auto& quad : m_aspQuads) m_host.RemoveScene(quad);
}

// Each peg mesh keeps the string it was collected for: strings with
// different numbers of meshes (or none) never shift their neighbours. A
// string's meshes are collected again whenever its scene changes (a peg's
// while its string is active): the highway's models load on worker threads and may come
// in after the song has started, and a string collected while its model was
// missing would never glow.
void TQStringGlowEffect::CollectPegs() {
    for (uint32_t s = 0; s < kTQEffectStrings; ++s) {
        // Null when there are no states or the string lies beyond their count. Pegs are therefore
        // only ever collected while m_pkStates is set, which lets RenderPegSources read the
        // records without a check.
        const TQStringStateRecord* record =
            m_pkStates != nullptr && s < std::min<uint32_t>(m_pkStates->count, kTQEffectStrings) ? &m_pkStates->records[s]
                                                                                                 : nullptr;
        // A string gone quiet keeps the pegs it had.
        if (record == nullptr || !record->active || record->scene == m_apPegScenes[s]) continue;
        KyAVObject* scene = record->scene;
        m_apPegScenes[s] = scene;
        // The string's old meshes go before the new ones come in, so none is listed twice. An
        // active string whose scene has become null ends up with no pegs.
        std::erase_if(m_kPegs, [s](const Peg& peg) { return peg.string == s; });
        // Finds the first peg of a higher string to keep the list sorted by string. With pegs of
        // strings 0 and 2 in the list, those of string 1 go in between.
        auto at = std::find_if(m_kPegs.begin(), m_kPegs.end(), [s](const Peg& peg) { return peg.string > s; });
        for (KyRenderObject* mesh : FxMeshesOf(scene)) {
            FxSetColor(*mesh, "StringColor", 0.0f, 0.0f, 0.0f, 0.0f);
            // Inserting can move the vector's storage, so the position is taken afresh from the
            // result. The + 1 keeps the meshes of one string in the order they were found.
            at = m_kPegs.insert(at, Peg{mesh, s}) + 1;
        }
    }
}

void TQStringGlowEffect::CollectStrings() {
    for (uint32_t s = 0; s < kTQEffectStrings; ++s) {
        KyAVObject* scene = m_pkHighway != nullptr ? m_pkHighway->strings[s].scene : nullptr;
        // No active flag is asked here, unlike in CollectPegs. A string whose scene goes away
        // loses its meshes at the next call, and an unchanged scene costs one comparison.
        if (scene == m_apStringScenes[s]) continue;
        m_apStringScenes[s] = scene;
        std::erase_if(m_kStrings, [s](const StringMesh& string) { return string.string == s; });
        auto at = std::find_if(m_kStrings.begin(), m_kStrings.end(),
                               [s](const StringMesh& string) { return string.string > s; });
        for (KyRenderObject* mesh : FxMeshesOf(scene)) {
            FxSetColor(*mesh, "StringColor", 0.0f, 0.0f, 0.0f, 0.0f);
            // Each mesh of the scene gets the colour entry, but only those with this name are
            // drawn for the glow.
            if (mesh->GetName() == KyFixedString("StringBaseShape")) at = m_kStrings.insert(at, StringMesh{mesh, s}) + 1;
        }
    }
}

// Builds a quad of four vertices that covers 0 to 1 in both directions, with texture coordinates
// to match. The sort value goes into a TQAlphaSortingProperty made for this quad alone, while the
// texturing and alpha properties are shared with the caller.
KyPointer<KyMeshScreenElements> TQStringGlowEffect::MakeQuad(const char* name, uint16_t sortValue,
                                                            KyMaterial* material, KyTexturingProperty* texturing) {
    KyPointer<KyMeshScreenElements> quad = new KyMeshScreenElements(false, false, 1, 1, 1, 4, 4, 2, 2);
    quad->SetName(KyFixedString(name));
    const int32_t handle = quad->Insert(4);
    quad->SetRectangle(handle, 0.0f, 0.0f, 1.0f, 1.0f);
    quad->SetTextureRectangle(handle, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    quad->UpdateBound();
    quad->SetAppCulled(false);
    quad->AttachProperty(texturing);
    quad->AttachProperty(m_spAlpha);
    auto* sorting = new TQAlphaSortingProperty();
    sorting->m_sortFlags = sortValue;
    quad->AttachProperty(sorting);
    if (material != nullptr) quad->ApplyMaterialAndActivate(material);
    // Comes last because the state the renderer draws by is built from the attached properties
    // only at this call.
    quad->UpdateProperties();
    return quad;
}

bool TQStringGlowEffect::OnDeviceReset(bool before, void* data) {
    // Only the call after the reset rebinds; the one before it does nothing. The textures are
    // asked for again by id, as the ones held in the maps may no longer be the targets'.
    if (!before && data != nullptr) static_cast<TQStringGlowEffect*>(data)->RebindTargets();
    return true;
}

void TQStringGlowEffect::RebindTargets() {
    if (KyTexturingProperty::ShaderMap* map = m_spGlowTexturing->GetShaderMap(0))
        map->SetTexture(m_host.GetTargetTexture(post_effect_ids::kObjectsHalf));
    if (KyTexturingProperty::ShaderMap* map = m_spPegTexturing->GetShaderMap(0))
        map->SetTexture(m_host.GetTargetTexture(post_effect_ids::kPegGlow));
}

void TQStringGlowEffect::DrawBatch(const std::vector<KyRenderObject*>& meshes,
                                   const std::vector<KyPointer<KyMaterial>>& former) {
    // Each through the renderer's single draw, which binds the mesh to its
    // shader as it goes: a shader's batch draws only objects a list's
    // processor bound before.
    if (KyRenderer* renderer = KyRenderer::GetRenderer())
        for (KyRenderObject* mesh : meshes) mesh->RenderImmediate(*renderer);
    // Both lists run index for index, so each mesh gets back the material it had. The meshes
    // belong to the highway's scene and would otherwise appear in the main scene with the glow
    // material.
    for (size_t i = 0; i < meshes.size() && i < former.size(); ++i) meshes[i]->SetActiveMaterial(former[i]);
}

void TQStringGlowEffect::RenderPegSources(bool clear) {
    // Reset before anything can fail. If the target cannot be bound, the value stays -1,
    // RenderPegBlur does nothing and UpdateApplyQuads hides the peg quads.
    m_iActiveString = -1;
    CollectPegs();
    // The effect's own camera comes first; without one the host's current camera is used.
    if (!FxBeginEffectPass(m_host.GetTargetGroup(post_effect_ids::kPegGlowWork), clear, KyColorA{0.0f, 0.0f, 0.0f, 1.0f},
                           m_spCamera ? m_spCamera.Get() : m_host.GetCurrentCamera()))
        return;
    KyRenderer* renderer = KyRenderer::GetRenderer();
    std::vector<KyRenderObject*> meshes;
    std::vector<KyPointer<KyMaterial>> former;
    for (const Peg& peg : m_kPegs) {
        // Both lists are filled before the check for an active record. A mesh of a quiet string
        // has also been given the glow material and must find its former one at the same index.
        former.push_back(FxActiveMaterial(peg.mesh));
        meshes.push_back(peg.mesh);
        if (m_aspMaterials[kMatPegGlow]) peg.mesh->ApplyMaterialAndActivate(m_aspMaterials[kMatPegGlow]);
        const TQStringStateRecord& record = m_pkStates->records[peg.string];
        if (!record.active) continue;
        const float alpha = FxMaterialAlpha(*peg.mesh);
        float w = 1.0f;
        // Only a state other than 0 and 1 makes the peg glow count as active. The pegs are sorted
        // by string, so with several such strings the highest one stays in m_iActiveString and
        // supplies the apply values.
        if (record.glowState != 0 && record.glowState != 1) {
            m_iActiveString = static_cast<int32_t>(peg.string);
            // The fourth component is 0 for a visible peg in such a state and 1 for one whose
            // alpha is practically nothing. Pegs in state 0 or 1 keep the 1 set above.
            w = alpha < 0.0001f ? 1.0f : 0.0f;
        }
        // The glow colour is doubled and scaled by the mesh's alpha. With alpha 0.5 and a glow
        // colour of 1, 0.5, 0 the first three components are 1, 0.5, 0; with alpha 1 they are 2,
        // 1, 0.
        FxSetColor(*peg.mesh, "StringColor", 2.0f * alpha * record.glowColor[0], 2.0f * alpha * record.glowColor[1],
                 2.0f * alpha * record.glowColor[2], w);
        peg.mesh->UpdateProperties();
        renderer->PrecacheShader(peg.mesh);
    }
    // With no string in a glowing state the meshes are not drawn, but their materials still have
    // to be put back. DrawBatch does that itself in the other case.
    if (m_iActiveString >= 0) {
        DrawBatch(meshes, former);
    } else {
        for (size_t i = 0; i < meshes.size(); ++i) meshes[i]->SetActiveMaterial(former[i]);
    }
}

// Draws the one quad that PostEffectTargets holds. The caller binds the target and sets the input
// texture and shader constants first; a null material leaves the quad's last one active.
void TQStringGlowEffect::DrawQuad(KyMaterial* material) {
    PostEffectTargets* targets = PostEffectTargets::Get();
    KyRenderer* renderer = KyRenderer::GetRenderer();
    KyMeshScreenElements* quad = targets != nullptr ? targets->GetQuad() : nullptr;
    if (quad == nullptr || renderer == nullptr) return;
    if (material != nullptr) quad->ApplyMaterialAndActivate(material);
    quad->UpdateProperties();
    quad->RenderImmediate(*renderer);
}

bool TQStringGlowEffect::RenderPegBlur() {
    // False tells RenderSources that this player had nothing to blur, so it goes on to the next
    // one.
    if (m_iActiveString < 0) return false;
    KyRenderer* renderer = KyRenderer::GetRenderer();
    PostEffectTargets* targets = PostEffectTargets::Get();
    if (renderer == nullptr || targets == nullptr || targets->GetQuadTexturing() == nullptr) return false;
    KyTexturingProperty::ShaderMap* input = targets->GetQuadTexturing()->GetShaderMap(0);
    // Sources (work) -> blurred, blurred -> work, work -> blurred with the
    // apply material: no pass reads the target it draws into.
    struct Pass {
        uint32_t from, to;
        float width, height;
        size_t material;
        bool clear;
    };
    const Pass passes[3] = {
        {post_effect_ids::kPegGlowWork, post_effect_ids::kPegGlow, 320.0f, 180.0f, kMatBlur, false},
        {post_effect_ids::kPegGlow, post_effect_ids::kPegGlowWork, 640.0f, 360.0f, kMatBlur, false},
        {post_effect_ids::kPegGlowWork, post_effect_ids::kPegGlow, 0.0f, 0.0f, kMatGlowApply, true},
    };
    for (const Pass& pass : passes) {
        // No camera is passed: these passes work on a flat quad and set the screen space camera on
        // the next line. Only the last pass clears its target.
        if (!FxBeginEffectPass(m_host.GetTargetGroup(pass.to), pass.clear, KyColorA{0.0f, 0.0f, 0.0f, 0.0f}, nullptr))
            return false;
        if (renderer->GetFrameState() == KyRenderer::kFrameOpen) renderer->SetScreenSpaceCameraData();
        if (input != nullptr) input->SetTexture(m_host.GetTargetTexture(pass.from));
        // A width of 0 marks the pass without a kernel of its own. It leaves the constants of the
        // pass before it in place.
        if (pass.width > 0.0f) {
            PostEffectKernel::DiamondKernel kernel;
            if (PostEffectKernel::Diamond(pass.width, pass.height, 1.0f, kernel)) {
                post_effect_constants::Set("gfOffsets", kernel.offsets.data(), sizeof(kernel.offsets));
                post_effect_constants::Set("gfWeights", kernel.weights.data(), sizeof(kernel.weights));
            }
        }
        DrawQuad(m_aspMaterials[pass.material]);
    }
    // The quad and its texturing belong to PostEffectTargets and are used by others, so the peg
    // target is not left hooked up as its input.
    if (input != nullptr) input->SetTexture(nullptr);
    renderer->EndUsingRenderTargetGroup();
    return true;
}

// Moves each string's glow by one step a call, not by elapsed time, so it must run once for each
// frame. Calling it k for kIntensityStep, a string at 1 that is shown with its glow on goes to 1 -
// k, then 1 - 2k, and stops at 0.
void TQStringGlowEffect::StepIntensities() {
    for (uint32_t i = 0; i < kTQEffectStrings; ++i) {
        const TQHighwayStringRecord* record = m_pkHighway != nullptr ? &m_pkHighway->strings[i] : nullptr;
        float& intensity = m_afIntensity[i];
        // A shown string with its glow on steps down. Any other follows its fade curve if it has
        // one, or else steps up towards 1, and that includes strings without a highway record.
        if (record != nullptr && record->shown && !record->glowOff) {
            intensity = std::max(0.0f, intensity - kIntensityStep);
        } else if (record != nullptr && record->fadeCurve) {
            // The curve maps the present intensity to the next one. Its result is not held between
            // 0 and 1 as in the other two branches; a value that is not finite is dropped and the
            // old intensity stays.
            const float value = record->fadeCurve(intensity);
            if (std::isfinite(value)) intensity = value;
        } else {
            intensity = std::min(1.0f, intensity + kIntensityStep);
        }
    }
}

void TQStringGlowEffect::RenderStringGlow(bool clear) {
    CollectStrings();
    // Done before the target is bound, so the intensities move on even in a frame where the pass
    // cannot be drawn.
    StepIntensities();
    if (!FxBeginEffectPass(m_host.GetTargetGroup(post_effect_ids::kObjectsHalf), clear, KyColorA{0.0f, 0.0f, 0.0f, 0.0f},
                           m_spCamera ? m_spCamera.Get() : m_host.GetCurrentCamera()))
        return;
    KyRenderer* renderer = KyRenderer::GetRenderer();
    std::vector<KyRenderObject*> meshes;
    std::vector<KyPointer<KyMaterial>> former;
    for (const StringMesh& string : m_kStrings) {
        former.push_back(FxActiveMaterial(string.mesh));
        meshes.push_back(string.mesh);
        if (m_aspMaterials[kMatObjectGlow]) string.mesh->ApplyMaterialAndActivate(m_aspMaterials[kMatObjectGlow]);
        string.mesh->UpdateProperties();
        // One row for each string number. The colour is fixed by the string and only the fourth
        // component changes from frame to frame.
        const float* color = kTQStringGlowColors[string.string];
        // Intensity, mesh alpha and the table's alpha are multiplied. An intensity of 0.5 on a
        // mesh with alpha 0.5 and a table alpha of 1 gives 0.25.
        FxSetColor(*string.mesh, "StringColor", color[0], color[1], color[2],
                 m_afIntensity[string.string] * FxMaterialAlpha(*string.mesh) * color[3]);
        renderer->PrecacheShader(string.mesh);
    }
    DrawBatch(meshes, former);
}

// Runs in a step placed before the main scene, because the scene may draw the quads and needs
// their colours and culling by then. It relies on m_iActiveString from this frame's
// RenderPegSources.
void TQStringGlowEffect::UpdateApplyQuads() {
    const uint32_t count = m_pkStates != nullptr ? std::min<uint32_t>(m_pkStates->count, kTQEffectStrings) : 0;
    if (m_iActiveString >= 0 && static_cast<uint32_t>(m_iActiveString) < count) {
        const TQStringStateRecord& record = m_pkStates->records[m_iActiveString];
        if (record.active) {
            // The two alphas go crosswise: quad 1, the plain apply, takes the second entry and
            // quad 2, the multiplying one, takes the first.
            FxSetColor(*m_aspQuads[1], "StringColor", 0.0f, 0.0f, 0.0f, record.pegApplyAlpha[1]);
            FxSetColor(*m_aspQuads[2], "StringColor", 0.0f, 0.0f, 0.0f, record.pegApplyAlpha[0]);
        }
    }
    const bool hidden = m_iActiveString < 0;
    // Only the peg quads are hidden without a glowing string. The string glow quad is never culled
    // here, since its strings are drawn in every glow pass.
    m_aspQuads[1]->SetAppCulled(hidden);
    m_aspQuads[2]->SetAppCulled(hidden);
}

void TQStringGlowEffect::DrawApplyQuads() {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    // When the host's scene took the quads it draws them, and drawing them here as well would add
    // the glow twice.
    if (m_bQuadsInScene || renderer == nullptr) return;
    // No scene holds them: drawn over the highway, glow first, then the peg
    // quads by their sort values.
    for (const auto& quad : m_aspQuads) {
        if (quad->GetAppCulled()) continue;
        quad->UpdateProperties();
        quad->RenderImmediate(*renderer);
    }
}

// ===========================================================================
// TQHorizontalFadeEffect
// ===========================================================================

TQHorizontalFadeEffect::TQHorizontalFadeEffect(KyCamera* camera, ITQObjectsEffectsHost& host)
    : m_host(host), m_spMaterial(FxMaterial("ObjectHorFade")), m_spCamera(camera) {
    // The same kind of four-vertex quad as the glow uses, but its corners are rewritten by each
    // Update.
    m_spQuad = new KyMeshScreenElements(false, false, 1, 1, 1, 4, 4, 2, 2);
    m_spQuad->SetName(KyFixedString("ObjectHorFade"));
    const int32_t handle = m_spQuad->Insert(4);
    m_spQuad->SetRectangle(handle, 0.0f, 0.0f, 1.0f, 1.0f);
    m_spQuad->SetTextureRectangle(handle, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    FxSetColor(*m_spQuad, "HorInfo", 0.0f, 0.0f, 0.0f, 0.0f);
    if (m_spMaterial) m_spQuad->ApplyMaterialAndActivate(m_spMaterial);
    m_spQuad->UpdateProperties();
}

// Only the rotation is taken from outside. The position already lies in the corners, and the
// update carries the rotation into the quad's world transform.
void TQHorizontalFadeEffect::SetFrame(const KyMatrix3& rotate) {
    m_spQuad->SetRotate(rotate);
    m_spQuad->Update(0.0f);
}

// Starts from the defaults and replaces each one only by a finite value from the host. The speed
// property is divided by 30 because Update moves by this amount at each call: a value of 15 gives
// the default of 0.5 a call.
void TQHorizontalFadeEffect::ReadSettings(float& speed, float& margin) const {
    float value = 0.5f;
    speed = 0.5f;
    margin = 50.0f;
    if (m_host.ReadClipFadeFloat(kTQFadeSpeedProperty, value) && std::isfinite(value)) speed = value / 30.0f;
    if (m_host.ReadClipFadeFloat(kTQFadeMarginProperty, value) && std::isfinite(value)) margin = value;
}

std::array<tov::Point3, 4> TQHorizontalFadeEffect::GetCorners() const {
    // An inactive fade uses the unit square, which Render draws with the screen space camera.
    if (!m_bActive) return {tov::Point3{0, 0, 0}, tov::Point3{0, 1, 0}, tov::Point3{1, 1, 0}, tov::Point3{1, 0, 0}};
    float speed = 0.0f, margin = 0.0f;
    ReadSettings(speed, margin);
    const float x = m_kCenter.x, z = m_kCenter.z, c = m_kCenter.y, w = m_fBand;
    // The band reaches 100000 units to either side of the centre in x and is widened by the margin
    // in y. With centre 20, band 40 and margin 50 it runs from y = -50 to y = 90. The corner order
    // matches the unit square's, going round the quad.
    return {tov::Point3{x + 100000.0f, c - w / 2 - margin, z}, tov::Point3{x + 100000.0f, c + w / 2 + margin, z},
            tov::Point3{x - 100000.0f, c + w / 2 + margin, z}, tov::Point3{x - 100000.0f, c - w / 2 - margin, z}};
}

// Eases the band between a and b towards its new place. Points that are not finite leave centre
// and band where they were, but the flags are taken over and the corners are still written.
void TQHorizontalFadeEffect::Update(const tov::Point3& a, const tov::Point3& b, bool active, bool hidden) {
    m_bActive = active;
    m_bHidden = hidden;
    if (FxFinite(a) && FxFinite(b)) {
        m_kA = a;
        m_kB = b;
        float speed = 0.0f, margin = 0.0f;
        ReadSettings(speed, margin);
        const float width = b.y - a.y;
        m_fTargetBand = width;
        m_kTargetCenter = tov::Point3{a.x, a.y + width / 2.0f, a.z};
        // x and z follow at once; only y and the band width are eased.
        m_kCenter.x = a.x;
        m_kCenter.z = a.z;
        // The first good pair of points is taken as it is, so the band does not slide in from
        // zero.
        if (m_bFirstUpdate) {
            m_fBand = m_fTargetBand;
            m_kCenter.y = m_kTargetCenter.y;
            m_bFirstUpdate = false;
        } else if (std::fabs(m_kTargetCenter.y - m_kCenter.y) > speed) {
            m_kCenter.y += m_kTargetCenter.y > m_kCenter.y ? speed : -speed;
            m_fBand += m_fBand < m_fTargetBand ? 2.0f * speed : -2.0f * speed;
        } else {
            // Within one step of the goal both values snap, so the centre does not swing around
            // it. A band that only grows or shrinks about the same centre also lands here and
            // changes at once.
            m_kCenter.y = m_kTargetCenter.y;
            m_fBand = m_fTargetBand;
        }
    }
    KyDataStream* stream = m_spQuad->GetPositionStream();
    auto* positions = stream != nullptr ? static_cast<float*>(stream->Lock(KyDataStream::LOCK_WRITE)) : nullptr;
    // Without the stream the quad keeps the corners it had.
    if (positions == nullptr) return;
    const std::array<tov::Point3, 4> corners = GetCorners();
    // Three floats to a vertex, for the four vertices the quad was made with.
    for (size_t i = 0; i < 4; ++i) {
        positions[3 * i] = corners[i].x;
        positions[3 * i + 1] = corners[i].y;
        positions[3 * i + 2] = corners[i].z;
    }
    stream->Unlock(KyDataStream::LOCK_WRITE);
}

void TQHorizontalFadeEffect::Render(bool clear) {
    // The active fade is drawn in the world through a camera. The inactive one covers the screen,
    // so it passes none and sets the screen space camera below.
    KyCamera* camera = !m_bActive ? nullptr : m_spCamera ? m_spCamera.Get() : m_host.GetCurrentCamera();
    if (!FxBeginEffectPass(m_host.GetTargetGroup(post_effect_ids::kObjectsQuarter), clear, KyColorA{0.0f, 0.0f, 0.0f, 0.0f}, camera)) return;
    // Asked only after the target is bound, so a hidden fade still clears the mask when it is the
    // one told to.
    if (m_bHidden) return;
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (!m_bActive && renderer->GetFrameState() == KyRenderer::kFrameOpen) renderer->SetScreenSpaceCameraData();
    float speed = 0.0f, margin = 0.0f;
    ReadSettings(speed, margin);
    if (m_bActive) {
        // Centre, half the width and the margin, in y. For a band from 0 to 40 with a margin of 50
        // that is 20, 20, 50. The margin is the same one GetCorners adds to the geometry.
        FxSetColor(*m_spQuad, "HorInfo", m_kCenter.y, std::fabs(m_fBand / 2.0f), margin, 0.0f);
    } else {
        FxSetColor(*m_spQuad, "HorInfo", 1.0f, 100.0f, 0.0f, 0.0f);
    }
    if (m_spMaterial) m_spQuad->ApplyMaterialAndActivate(m_spMaterial);
    m_spQuad->UpdateProperties();
    m_spQuad->RenderImmediate(*renderer);
}

// ===========================================================================
// TQGuitarFadeEffect
// ===========================================================================

void TQPrepareFadeMeshes(KyAVObject* scene, KyTexture* fadeMask) {
    // Makes each mesh ready to sample the mask: colour entries, alpha blending and a shader map.
    // Calling it again reuses what is already there, so it can run over a scene more than once.
    for (KyRenderObject* mesh : FxMeshesOf(scene)) {
        // Meshes with an empty bound are left out. The guitar fade's constructor and
        // PrepareFadeMeshes use the same test, so they pick the same meshes.
        if (mesh->GetWorldBound().radius == 0.0f) continue;
        FxSetColor(*mesh, "FadeArea", 0.0f, 0.0f, 0.0f, 0.0f);
        FxSetColor(*mesh, "FirstFretPos", 0.0f, 0.0f, 0.0f, 0.0f);
        auto* alpha = KyDynamicCast<KyAlphaProperty>(mesh->GetProperty(KyProperty::kAlpha));
        if (alpha == nullptr) {
            alpha = new KyAlphaProperty();
            mesh->AttachProperty(alpha);
        }
        alpha->SetAlphaBlending(true);
        alpha->SetSrcBlendMode(KyAlphaProperty::kAlphaSrcAlpha);
        alpha->SetDestBlendMode(KyAlphaProperty::kAlphaInvSrcAlpha);
        alpha->SetAlphaTesting(false);
        auto* texturing = KyDynamicCast<KyTexturingProperty>(mesh->GetProperty(KyProperty::kTexturing));
        if (texturing == nullptr) {
            texturing = new KyTexturingProperty();
            mesh->AttachProperty(texturing);
        }
        KyTexturingProperty::ShaderMap* map = texturing->GetShaderMap(0);
        if (map == nullptr) {
            map = new KyTexturingProperty::ShaderMap();
            if (!texturing->SetShaderMap(0, map)) {
                // A refused map was not taken over by the property and still belongs to this code.
                delete map;
                continue;
            }
        }
        map->SetTexture(fadeMask);
        // Clears bits 9 to 13 and sets bit 8, leaving the others: flags of 0x3E03 become 0x0103.
        map->SetFlags(uint16_t((map->GetFlags() & 0xC1FF) | 0x100));
        // The renderer draws by the mesh's property state, which is built
        // from its properties only when asked: without this the mesh would
        // keep drawing without the mask and the blending.
        mesh->UpdateProperties();
    }
}

TQGuitarFadeEffect::TQGuitarFadeEffect(const TQHighwayPlayerRecord* highway, const TQEffectInstrumentData* instrument,
                                       KyCamera* camera, bool fadeEnabled, ITQObjectsEffectsHost& host)
    : m_host(host), m_spCamera(camera) {
    KyAVObject* scene = highway != nullptr ? highway->instrument : nullptr;
    // The meshes must be prepared before the first Render, which sets the two colours created
    // here, and before RebindMask, which looks for shader map 0.
    TQPrepareFadeMeshes(scene, m_host.GetTargetTexture(post_effect_ids::kObjectsQuarter));
    for (KyRenderObject* mesh : FxMeshesOf(scene))
        if (mesh->GetWorldBound().radius != 0.0f) m_kMeshes.emplace_back(mesh);
    if (instrument != nullptr && instrument->hasFirstFret && FxFinite(instrument->firstFret))
        m_kFirstFret = instrument->firstFret;
    m_spMaterial = FxMaterial("ObjectGuitarFade");
    ReadFadeSettings();
    m_bFadeEnabled = fadeEnabled;
    m_bReady = true;
}

void TQGuitarFadeEffect::SetPoints(const tov::Point3& a, const tov::Point3& b, const tov::Point3& firstFret) {
    // The three points are taken together or not at all, so the shader never gets a mix of old and
    // new ones.
    if (!FxFinite(a) || !FxFinite(b) || !FxFinite(firstFret)) return;
    m_kA = a;
    m_kB = b;
    m_kFirstFret = firstFret;
}

// Runs again on each UpdateFades, so settings can change during a song. A value that is missing or
// not finite keeps the last good one.
void TQGuitarFadeEffect::ReadFadeSettings() {
    float value = 0.0f;
    if (m_host.ReadClipFadeFloat(kTQGuitarFadeDistanceProperty, value) && std::isfinite(value)) m_fFadeDistance = value;
    if (m_host.ReadClipFadeFloat(kTQGuitarFadeWidthProperty, value) && std::isfinite(value)) m_fFadeWidth = value;
}

// The texture is replaced in the maps the meshes already have; a mesh without texturing or without
// a map is passed over.
void TQGuitarFadeEffect::RebindMask(KyTexture* mask) {
    for (const KyPointer<KyRenderObject>& mesh : m_kMeshes) {
        auto* texturing = KyDynamicCast<KyTexturingProperty>(mesh->GetProperty(KyProperty::kTexturing));
        if (KyTexturingProperty::ShaderMap* map = texturing != nullptr ? texturing->GetShaderMap(0) : nullptr)
            map->SetTexture(mask);
    }
}

bool TQGuitarFadeEffect::Render(bool clear) {
    // False means nothing was drawn into the mask. RenderSources uses that to tell
    // KeepMaskClearOfFades whether the mask holds a fade.
    if (!m_bReady || m_kMeshes.empty()) return false;
    if (!FxBeginEffectPass(m_host.GetTargetGroup(post_effect_ids::kObjectsQuarter), clear, KyColorA{0.0f, 0.0f, 0.0f, 0.0f},
                           m_spCamera ? m_spCamera.Get() : m_host.GetCurrentCamera()))
        return false;
    KyRenderer* renderer = KyRenderer::GetRenderer();
    // Set only after the pass has begun, so an early return leaves the write mask alone. It goes
    // back to 15 after the loop, or the draws that follow would still be held to the narrow mask.
    m_host.SetColorWriteMask(1);
    std::vector<KyPointer<KyMaterial>> former;
    for (const KyPointer<KyRenderObject>& mesh : m_kMeshes) {
        former.push_back(FxActiveMaterial(mesh));
        if (m_spMaterial) mesh->ApplyMaterialAndActivate(m_spMaterial);
        auto* stencil = KyDynamicCast<KyStencilProperty>(mesh->GetProperty(KyProperty::kStencil));
        const KyStencilProperty::DrawMode mode = stencil != nullptr ? stencil->GetDrawMode() : KyStencilProperty::kDrawCCW;
        // Both sides are drawn into the mask. The former mode is put back in the same turn of the
        // loop; if two meshes shared the property, the second would otherwise save this temporary
        // mode as its own.
        if (stencil != nullptr) stencil->SetDrawMode(KyStencilProperty::kDrawBoth);
        mesh->UpdateProperties();
        FxSetColor(*mesh, "FadeArea", m_fFadeDistance, m_bFadeEnabled ? 1.0f : 0.0f, 0.0f, 0.0f);
        FxSetColor(*mesh, "FirstFretPos", m_kFirstFret.x, m_kFirstFret.y, m_kFirstFret.z, m_fFadeWidth);
        renderer->PrecacheShader(mesh);
        mesh->RenderImmediate(*renderer);
        if (stencil != nullptr) stencil->SetDrawMode(mode);
    }
    m_host.SetColorWriteMask(15);
    // Restored after the loop by index. The instrument's own materials must be back before the
    // main scene draws it.
    for (size_t i = 0; i < m_kMeshes.size(); ++i) m_kMeshes[i]->SetActiveMaterial(former[i]);
    return true;
}

// ===========================================================================
// TQObjectsSpecialEffects
// ===========================================================================

TQObjectsSpecialEffects::TQObjectsSpecialEffects(KyRenderFrame* sequence, ITQObjectsEffectsHost* host)
    : m_pkSequence(sequence), m_pkHost(host != nullptr ? host : &g_nullEffectsHost) {
    // Without this step no clicks or steps are made and they stay null. That is why the later
    // methods check them before use.
    if (FindStep("PostEffectsStep") == nullptr) return;
    m_spClearClick = new TQClearRenderClick();
    m_spClearClick->SetName(KyFixedString(kClearClick));
    m_spClearClick->SetClearMode(1);
    // Neither background flag: the click clears with its own colour and
    // gives the renderer's back.
    m_spClearClick->SetFlags(KyRenderClick::kActive);
    m_spClearClick->SetBackgroundColor(KyColorA{0.0f, 0.0f, 0.0f, 0.0f});
    m_spRenderClick = new TQObjectsSepcialEffectRenderClick(this);
    m_spRenderClick->SetName(KyFixedString(kRenderClick));
    // Stays off until AddPlayer turns it on. The clearing clicks in the same step are active from
    // the start, so the targets do not keep an old picture while there is no player.
    m_spRenderClick->SetActive(false);
    RebindClickTargets();
    auto* render = new KyDefaultClickRenderStep();
    render->SetName(KyFixedString(kRenderStep));
    render->SetActive(true);
    render->AppendRenderClick(m_spClearClick);
    render->AppendRenderClick(m_spRenderClick);
    m_spMaskClearClick = new TQFadeMaskClearClick(this);
    m_spMaskClearClick->SetName(KyFixedString(kMaskClearClick));
    m_spMaskClearClick->SetActive(true);
    // Must follow the render click, because it reads whether that click drew any fades in this
    // frame.
    render->AppendRenderClick(m_spMaskClearClick);
    m_spRenderStep = render;
    InsertStep(render, "Background Step", true);

    m_spApplyClick = new TQObjectsSepcialEffectApplyClick(this);
    m_spApplyClick->SetName(KyFixedString(kApplyClick));
    m_spApplyClick->SetActive(false);
    if (KyRenderStep* post = FindStep("PostEffectsStep"))
        m_spApplyClick->SetRenderTargetGroup(post->GetOutputRenderTargetGroup());
    auto* apply = new KyDefaultClickRenderStep();
    apply->SetName(KyFixedString(kApplyStep));
    apply->SetActive(true);
    apply->AppendRenderClick(m_spApplyClick);
    m_spApplyStep = apply;
    // Placed before the main scene so the peg quads' colours and culling are ready when the scene
    // is drawn.
    InsertStep(apply, "Render Step", false);
    // The quads go over the highway: right after the main scene's click.
    m_spQuadsClick = new TQObjectsSpecialEffectQuadsClick(this);
    m_spQuadsClick->SetName(KyFixedString(kQuadsClick));
    m_spQuadsClick->SetActive(false);
    if (KyRenderStep* post = FindStep("PostEffectsStep"))
        m_spQuadsClick->SetRenderTargetGroup(post->GetOutputRenderTargetGroup());
    KyRenderStep* scene = FindStep("Render Step");
    if (scene != nullptr && scene->GetRTTI()->IsKindOf(&KyClickRenderStep::ms_RTTI)) {
        KyRenderClickList& clicks = static_cast<KyClickRenderStep*>(scene)->GetRenderClicks();
        // The list is rebuilt to put a click in the middle. The counted pointers keep the clicks
        // alive between RemoveAll and Append.
        std::vector<KyPointer<KyRenderClick>> order;
        bool placed = false;
        for (uint32_t c = 0; c < clicks.GetCount(); ++c) {
            order.push_back(clicks.GetAt(c));
            if (!placed && clicks.GetAt(c)->GetName() == KyFixedString("Click0")) {
                order.push_back(m_spQuadsClick.Get());
                placed = true;
            }
        }
        // Without a click named "Click0" the quads click goes to the end of the step.
        if (!placed) order.push_back(m_spQuadsClick.Get());
        clicks.RemoveAll();
        for (const KyPointer<KyRenderClick>& click : order) clicks.Append(click);
    }
    if (ITQPostEffectDevice* device = PostEffectTargets::GetDevice()) {
        device->AddResetNotification(&TQObjectsSpecialEffects::OnDeviceReset, this);
        m_bResetRegistered = true;
    }
}

TQObjectsSpecialEffects::~TQObjectsSpecialEffects() {
    // Registered only if the constructor got past its first check and found a device, so it is
    // taken off only then.
    if (m_bResetRegistered)
        if (ITQPostEffectDevice* device = PostEffectTargets::GetDevice())
            device->RemoveResetNotification(&TQObjectsSpecialEffects::OnDeviceReset);
    m_kGlow.clear();
    m_kHorizontal.clear();
    m_kGuitar.clear();
}

// Null when there is no frame or no step of that name. With two steps of the same name the first
// is returned.
KyRenderStep* TQObjectsSpecialEffects::FindStep(const char* name) const {
    if (m_pkSequence == nullptr) return nullptr;
    KyTCountedList<KyRenderStep>& steps = m_pkSequence->GetRenderSteps();
    for (uint32_t i = 0; i < steps.GetCount(); ++i)
        if (steps.GetAt(i)->GetName() == KyFixedString(name)) return steps.GetAt(i);
    return nullptr;
}

// A missing neighbour leaves the step out of the frame.
void TQObjectsSpecialEffects::InsertStep(KyRenderStep* step, const char* neighbour, bool after) {
    if (m_pkSequence == nullptr || FindStep(neighbour) == nullptr) return;
    KyTCountedList<KyRenderStep>& steps = m_pkSequence->GetRenderSteps();
    // Rebuilt through counted pointers for the same reason as the click list: RemoveAll must not
    // release a step that is about to go back in.
    std::vector<KyPointer<KyRenderStep>> order;
    for (uint32_t i = 0; i < steps.GetCount(); ++i) {
        KyRenderStep* existing = steps.GetAt(i);
        const bool here = existing->GetName() == KyFixedString(neighbour);
        if (here && !after) order.push_back(step);
        order.push_back(existing);
        if (here && after) order.push_back(step);
    }
    steps.RemoveAll();
    for (const KyPointer<KyRenderStep>& entry : order) steps.Append(entry);
}

// The click objects stay, only their target groups are asked for again. It serves the constructor
// and each device reset.
void TQObjectsSpecialEffects::RebindClickTargets() {
    if (m_spClearClick) m_spClearClick->SetRenderTargetGroup(m_pkHost->GetTargetGroup(post_effect_ids::kObjectsHalf));
    if (m_spRenderClick) m_spRenderClick->SetRenderTargetGroup(m_pkHost->GetTargetGroup(post_effect_ids::kObjectsHalf));
}

KyMaterial* TQObjectsSpecialEffects::FindFadeMaterial() {
    // Only a frame with the steps draws the mask; its shader comes with the
    // venue's effects, and a folder without them keeps the parts' own look.
    if (!m_bFadeMaterialSought && m_spMaskClearClick &&
        m_pkHost->GetTargetTexture(post_effect_ids::kObjectsQuarter) != nullptr) {
        // Set only once the mask texture exists. Calls before that leave it unset and try again;
        // after it the shader is looked for once, and a failed search is remembered as well.
        m_bFadeMaterialSought = true;
        KyShaderFactory* factory = KyShaderFactory::GetInstance();
        if (factory != nullptr &&
            factory->RetrieveShader(KyFixedString(kFadeMaterial), KySingleShaderMaterial::kAnyImplementation) != nullptr)
            m_spFadeMaterial = FxMaterial(kFadeMaterial);
        if (m_spFadeMaterial)
            TOV_LOG(tov::kLogLvl0, "objects special effects: the highway's parts fade by the mask (\"%s\")", kFadeMaterial);
        else
            TOV_LOG(tov::kLogLvl0, "objects special effects: no \"%s\" shader, the highway's parts keep their look",
                    kFadeMaterial);
    }
    return m_spFadeMaterial;
}

void TQObjectsSpecialEffects::PrepareFadeMeshes(KyAVObject* scene) {
    if (scene == nullptr) return;
    KyTexture* mask = m_pkHost->GetTargetTexture(post_effect_ids::kObjectsQuarter);
    // Done even if the fade material turns out to be missing: the mesh gets blending and the mask
    // map either way, but keeps its own material.
    TQPrepareFadeMeshes(scene, mask);
    KyMaterial* material = FindFadeMaterial();
    if (material == nullptr || mask == nullptr) return;
    // Parts come and go with the song's items: the list keeps only meshes
    // someone else holds too.
    std::erase_if(m_kFadedMeshes, [](const KyPointer<KyRenderObject>& mesh) { return mesh->GetRefCount() <= 1; });
    for (KyRenderObject* mesh : FxMeshesOf(scene)) {
        if (mesh->GetWorldBound().radius == 0.0f) continue;
        const KyMaterialInstance* active = mesh->GetActiveMaterialInstance();
        // A mesh that already has the fade material is in the list. Skipping it keeps repeated
        // calls from adding it again.
        if (active != nullptr && active->GetMaterial() == material) continue;
        // Other meshes would lose their texture or vertex colours under the fade material, so they
        // keep their own.
        if (!FxDrawnByMaterialColours(*mesh)) continue;
        mesh->ApplyMaterialAndActivate(material);
        m_kFadedMeshes.emplace_back(mesh);
    }
}

void TQObjectsSpecialEffects::RebindFadeMask() {
    KyTexture* mask = m_pkHost->GetTargetTexture(post_effect_ids::kObjectsQuarter);
    std::erase_if(m_kFadedMeshes, [](const KyPointer<KyRenderObject>& mesh) { return mesh->GetRefCount() <= 1; });
    for (const KyPointer<KyRenderObject>& mesh : m_kFadedMeshes) {
        auto* texturing = KyDynamicCast<KyTexturingProperty>(mesh->GetProperty(KyProperty::kTexturing));
        if (KyTexturingProperty::ShaderMap* map = texturing != nullptr ? texturing->GetShaderMap(0) : nullptr)
            map->SetTexture(mask);
    }
    for (auto& entry : m_kGuitar) entry.second->RebindMask(mask);
    // The new target's content is nobody's: cleared again.
    m_bMaskClearOfFades = false;
}

// Whitens the mask once when fades stop, not in each frame. A frame with fades marks it as not
// clear, the next one without them clears it, and those after that return early. The first flag is
// used up here, so a frame in which RenderSources did not run counts as one without fades.
void TQObjectsSpecialEffects::KeepMaskClearOfFades() {
    const bool drawn = m_bFadesDrawn;
    m_bFadesDrawn = false;
    if (drawn) {
        m_bMaskClearOfFades = false;
        return;
    }
    if (m_bMaskClearOfFades) return;
    if (!FxBeginEffectPass(m_pkHost->GetTargetGroup(post_effect_ids::kObjectsQuarter), true,
                           KyColorA{1.0f, 1.0f, 1.0f, 1.0f}, nullptr))
        return;
    // FxBeginEffectPass leaves the group open, and no later pass of this class follows to end it.
    KyRenderer::GetRenderer()->EndUsingRenderTargetGroup();
    // Set only after the clear has worked, so a failed bind is tried again in the next frame.
    m_bMaskClearOfFades = true;
}

bool TQObjectsSpecialEffects::ShouldSkip() { return m_pkHost->IsUnplugged(); }

// AddPlayer does not turn the passes on, and ClearAll turns them off. A caller therefore has to
// set them after adding a player.
void TQObjectsSpecialEffects::SetPassesEnabled(bool glow, bool horizontalFade, bool guitarFade) {
    m_bGlowPass = glow;
    m_bHorizontalPass = horizontalFade;
    m_bGuitarPass = guitarFade;
}

void TQObjectsSpecialEffects::AddPlayer(const void* key, const TQStringStateRecords* stringStates,
                                        const TQHighwayPlayerRecord* highway, const TQEffectInstrumentData* instrument,
                                        KyCamera* camera, bool fadeEnabled) {
    if (!m_bEnabled) return;
    // Outside split screen a new player replaces the one before. In split screen the players add
    // up, and clearing is left to the caller.
    if (!m_pkHost->IsSplitScreen() && !m_bCleared) ClearAll();
    m_bCleared = false;
    auto glow = std::make_unique<TQStringGlowEffect>(highway, stringStates, camera, *m_pkHost);
    uint32_t strings = 0;
    if (stringStates != nullptr)
        for (uint32_t s = 0; s < std::min<uint32_t>(stringStates->count, kTQEffectStrings); ++s)
            strings += stringStates->records[s].active ? 1 : 0;
    TOV_LOG(tov::kLogLvl0, "objects special effects: player %u with %u strings and %u pegs",
                 static_cast<unsigned>(m_kGlow.size() + 1), static_cast<unsigned>(strings),
                 static_cast<unsigned>(glow->GetPegCount()));
    // The three lists get their entries together under the same key. UpdateFades and SetFadeFrame
    // find a player's effects by it.
    m_kGlow.emplace_back(key, std::move(glow));
    m_kHorizontal.emplace_back(key, std::make_unique<TQHorizontalFadeEffect>(camera, *m_pkHost));
    m_kGuitar.emplace_back(key,
                           std::make_unique<TQGuitarFadeEffect>(highway, instrument, camera, fadeEnabled, *m_pkHost));
    if (m_spRenderClick) m_spRenderClick->SetActive(true);
    if (m_spApplyClick) m_spApplyClick->SetActive(true);
    if (m_spQuadsClick) m_spQuadsClick->SetActive(true);
    // The main scene is drawn over what the background steps left.
    KyRenderStep* renderStep = FindStep("Render Step");
    if (renderStep != nullptr && renderStep->GetRTTI()->IsKindOf(&KyClickRenderStep::ms_RTTI)) {
        KyRenderClickList& clicks = static_cast<KyClickRenderStep*>(renderStep)->GetRenderClicks();
        for (uint32_t c = 0; c < clicks.GetCount(); ++c) {
            KyRenderClick* click = clicks.GetAt(c);
            // Takes out bit 0 of the clear mode and keeps the others, so 7 becomes 6. Doing it
            // again for a second player changes nothing.
            if (click->GetName() == KyFixedString("Click0")) click->SetClearMode(click->GetClearMode() & ~1u);
        }
    }
}

void TQObjectsSpecialEffects::ClearAll() {
    if (!m_bEnabled) return;
    m_bCleared = true;
    if (m_pkHost->IsSplitScreen()) {
        // In split screen each call flips the toggle, and only a call that finds it set goes on to
        // clear. Two calls in a row thus clear once, which suits two players who each ask for it.
        const bool proceed = m_bSkipToggle;
        m_bSkipToggle = !m_bSkipToggle;
        if (!proceed) return;
    }
    if (m_spRenderClick) m_spRenderClick->SetActive(false);
    if (m_spApplyClick) m_spApplyClick->SetActive(false);
    if (m_spQuadsClick) m_spQuadsClick->SetActive(false);
    // Destroying the glow effects takes their quads out of the host's scene.
    m_kGlow.clear();
    m_kHorizontal.clear();
    m_kGuitar.clear();
    SetPassesEnabled(false, false, false);
}

// The player's horizontal and guitar fades get the same two points, so both parts of the mask
// follow one range. An unknown key changes nothing.
void TQObjectsSpecialEffects::UpdateFades(const void* key, const tov::Point3& a, const tov::Point3& b, bool active,
                                          bool hidden, const tov::Point3& firstFret) {
    for (auto& entry : m_kHorizontal)
        if (entry.first == key) {
            entry.second->Update(a, b, active, hidden);
            break;
        }
    for (auto& entry : m_kGuitar)
        if (entry.first == key) {
            entry.second->SetPoints(a, b, firstFret);
            entry.second->ReadFadeSettings();
            break;
        }
}

// Only the horizontal fade has a quad of its own to turn; the guitar fade draws the instrument's
// meshes where they stand.
void TQObjectsSpecialEffects::SetFadeFrame(const void* key, const KyMatrix3& rotate) {
    for (auto& entry : m_kHorizontal)
        if (entry.first == key) entry.second->SetFrame(rotate);
}

void TQObjectsSpecialEffects::RebindPegTargets() {
    for (auto& entry : m_kGlow) entry.second->RebindTargets();
}

bool TQObjectsSpecialEffects::OnDeviceReset(bool before, void* data) {
    // Nothing is rebound before the reset, since the new targets can only be asked for afterwards.
    if (before || data == nullptr) return true;
    auto* effects = static_cast<TQObjectsSpecialEffects*>(data);
    effects->RebindClickTargets();
    effects->RebindPegTargets();
    // Also marks the mask as not clear, so the next frame without fades whitens the new target.
    effects->RebindFadeMask();
    return true;
}

void TQObjectsSpecialEffects::RenderSources() {
    if (!m_bEnabled) return;
    const bool split = m_pkHost->IsSplitScreen();
    if (m_bGlowPass) {
        bool first = true;
        for (auto& entry : m_kGlow) {
            // All players draw their pegs into one work target, so only the first may clear it.
            entry.second->RenderPegSources(first);
            first = false;
        }
        for (auto& entry : m_kGlow)
            if (entry.second->RenderPegBlur()) break;
        first = true;
        for (auto& entry : m_kGlow) {
            // Comes after the blur, which binds targets of its own. This pass goes into the
            // half-size objects target that the string glow quad reads.
            entry.second->RenderStringGlow(first);
            first = false;
        }
    }
    bool drewHorizontal = false;
    // In split screen the fades wait until more than one player has been added.
    if (m_bHorizontalPass && (!split || m_kHorizontal.size() > 1)) {
        for (auto& entry : m_kHorizontal) {
            entry.second->Render(!drewHorizontal);
            drewHorizontal = true;
        }
    }
    bool drewGuitar = false;
    if (m_bGuitarPass && (!split || m_kGuitar.size() >= 2)) {
        bool first = true;
        for (auto& entry : m_kGuitar) {
            // The guitar fade shares the mask with the horizontal one and clears only if that has
            // not drawn. Render stands before the || so it runs for each player even when an
            // earlier one has drawn.
            drewGuitar = entry.second->Render(first && !drewHorizontal) || drewGuitar;
            first = false;
        }
    }
    // Read and reset by KeepMaskClearOfFades, the next click in the same step.
    m_bFadesDrawn = drewHorizontal || drewGuitar;
    if (KyRenderer* renderer = KyRenderer::GetRenderer())
        if (renderer->GetCurrentRenderTargetGroup() != nullptr) renderer->EndUsingRenderTargetGroup();
}

void TQObjectsSpecialEffects::PassUndrawnFrame() {
    // As the render click would: only while its step and it are on, not
    // unplugged, and with the glow pass.
    if (!m_spRenderStep || !m_spRenderStep->GetActive() || !m_spRenderClick ||
        !m_spRenderClick->GetActive() || ShouldSkip() || !m_bEnabled || !m_bGlowPass)
        return;
    // Only the intensities move on, so a glow reaches the same value whether or not the frame was
    // drawn.
    for (auto& entry : m_kGlow) entry.second->StepIntensities();
}

void TQObjectsSpecialEffects::UpdateApplyQuads() {
    for (auto& entry : m_kGlow) entry.second->UpdateApplyQuads();
}

void TQObjectsSpecialEffects::DrawApplyQuads() {
    if (!m_bEnabled) return;
    for (auto& entry : m_kGlow) entry.second->DrawApplyQuads();
}
