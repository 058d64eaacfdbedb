// The Direct3D shader base: passes, their programs and stages, and the
// per-object, per-pass, per-submesh drawing loop.
//
// [SECTION] Passes
// [SECTION] Shader interface and binding
// [SECTION] The drawing loop
// [SECTION] Steps
// [SECTION] Device objects and passes
#include "engine/dx9/shaders/KyD3DShader.h"

#include "engine/dx9/lights/KyDX9FixedLightManager.h"
#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyD3DShaderBinding.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/streams/KyDX9DataStream.h"
#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/scene/KyMaterialInstance.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/mesh/mesh/KyMesh.h"

using namespace gpu;

// Each descriptor stores the address of its parent's, and IsKindOf checks, like the one in
// GetRenderMesh, rely on that chain.
const KyRTTI KyD3DShaderInterface::ms_RTTI("KyD3DShaderInterface", &KyShader::ms_RTTI);
const KyRTTI KyD3DShader::ms_RTTI("KyD3DShader", &KyD3DShaderInterface::ms_RTTI);

// =====================================================================
// [SECTION] Passes
// =====================================================================

KyD3DRenderPass::KyD3DRenderPass() = default;

// The smart pointers would let go by themselves; the raw m_pkGroup needs Clear to hand it back.
KyD3DRenderPass::~KyD3DRenderPass() { Clear(); }

// Null both when no pool is bound and when the pool has nothing to give, so callers have to test
// the result.
KyD3DRenderPass* KyD3DRenderPass::Acquire() {
    KyD3DPool<KyD3DRenderPass>* pool = KyD3DShaderBinding::GetPassPool();
    return pool != nullptr ? pool->Acquire() : nullptr;
}

// Brings the pass back to its freshly built state for reuse. The group is not counted by a smart
// pointer, so it is released by hand and then nulled, which keeps a second Clear, such as the
// destructor's, from releasing it twice.
void KyD3DRenderPass::Clear() {
    m_kStages.RemoveAll();
    m_uiStageCount = m_uiStagesSet = m_uiStagesWithTexture = 0;
    if (m_pkGroup != nullptr) KyD3DRenderStateGroup::Release(m_pkGroup);
    m_pkGroup = nullptr;
    m_spPixelMap = nullptr;
    m_spVertexMap = nullptr;
    m_spPixel = nullptr;
    m_spVertex = nullptr;
}

void KyD3DRenderPass::DeleteThis() {
    KyD3DPool<KyD3DRenderPass>* pool = KyD3DShaderBinding::GetPassPool();
    // A pass that is not pooled, or whose pool is no longer bound, takes the ordinary path at the
    // end. For a pooled one the contents go before the pass itself does, so the next Acquire gets
    // no leftover stages or programs.
    if (m_bPooled && pool != nullptr) {
        Clear();
        m_bPooled = false;
        pool->Release(this);
        return;
    }
    KySharedObject::DeleteThis();
}

bool KyD3DRenderPass::SetStage(uint32_t index, KyD3DTextureStage* stage) {
    KyDX9Renderer* renderer = KyD3DShaderBinding::GetRenderer();
    // Without a bound renderer 16 samplers are assumed, so stages can be set before a device is
    // known.
    const uint32_t samplers = renderer != nullptr ? renderer->GetSamplerCount() : 16;
    if (index >= samplers || index >= KyDX9RenderState::kSamplerCount) return false;
    // Has to be read before SetAt overwrites the slot. It keeps m_uiStagesSet right when a stage
    // replaces another (no change) or an empty slot is cleared again (no change).
    const bool wasSet = GetStage(index) != nullptr;
    if (!m_kStages.SetAt(index, stage)) return false;
    if (stage != nullptr) {
        stage->SetStage(index);
        if (!wasSet) ++m_uiStagesSet;
        // The count is one past the highest index used, not the number of stages: setting only
        // stage 2 on an empty pass gives m_uiStageCount 3 and m_uiStagesSet 1.
        if (index + 1 > m_uiStageCount) m_uiStageCount = index + 1;
    } else if (wasSet) {
        --m_uiStagesSet;
    }
    return true;
}

KyD3DTextureStage* KyD3DRenderPass::GetStage(uint32_t index) const {
    // Through the base: GetAt hands out a counted copy, two atomic counts a
    // call on the per-draw path.
    return index < m_kStages.GetSize() ? m_kStages.GetBase()[index].Get() : nullptr;
}

KyD3DRenderStateGroup* KyD3DRenderPass::GetOrCreateRenderStateGroup() {
    // The pass owns the group from here on and releases it in Clear. A failed Acquire leaves the
    // member null, so the next call tries again.
    if (m_pkGroup == nullptr) m_pkGroup = KyD3DRenderStateGroup::Acquire();
    return m_pkGroup;
}

void KyD3DRenderPass::DisableStagesFrom(uint32_t first) {
    KyDX9Renderer* renderer = KyD3DShaderBinding::GetRenderer();
    KyDX9RenderState* state = KyD3DShaderBinding::GetRenderState();
    if (renderer == nullptr || state == nullptr) return;
    // Both counts are clamped to the sizes the render state tracks, since a device may report more
    // stages or samplers than that.
    const uint32_t blendStages = std::min<uint32_t>(renderer->GetTextureBlendStageCount(), KyDX9RenderState::kStageCount);
    const uint32_t samplers = std::min<uint32_t>(renderer->GetSamplerCount(), KyDX9RenderState::kSamplerCount);
    state->DisableStagesFrom(first, blendStages, samplers);
}

uint32_t KyD3DRenderPass::ApplyPass(KyShaderCallContext&) {
    // The group goes on before the stages, and RestorePass takes it off again, so the two calls
    // have to stay paired.
    if (m_pkGroup != nullptr) m_pkGroup->Apply();
    uint32_t applied = 0;
    for (; applied < m_kStages.GetSize(); ++applied) {
        KyD3DTextureStage* stage = GetStage(applied);
        // A gap ends the loop: with stages 0, 1 and 3 set, applied stops at 2, and stage 3 is
        // switched off along with everything after it.
        if (stage == nullptr) break;
        stage->Apply();
    }
    KyDX9Renderer* renderer = KyD3DShaderBinding::GetRenderer();
    // Texture stages stay on the device between passes, so without this a pass with fewer stages
    // would still blend in the textures of the one before it.
    if (renderer != nullptr && applied < renderer->GetSamplerCount()) DisableStagesFrom(applied);
    return 0;
}

// Only the group is undone. Stages and programs stay on the device until the next pass replaces or
// disables them.
uint32_t KyD3DRenderPass::RestorePass(KyShaderCallContext&) {
    if (m_pkGroup != nullptr) m_pkGroup->Restore();
    return 0;
}

// Returns 0 on success, 1 when nothing is bound, and otherwise the combined result bits of the
// constant maps. A failing map does not stop the remaining steps.
uint32_t KyD3DRenderPass::SetupShaderPrograms(KyShaderCallContext& context) {
    KyDX9Renderer* renderer = KyD3DShaderBinding::GetRenderer();
    KyDX9RenderState* state = KyD3DShaderBinding::GetRenderState();
    if (renderer == nullptr || state == nullptr) return 1;
    uint32_t result = 0;
    // A program without its device object counts as no program. The previous program is then taken
    // off, otherwise it would go on shading this pass with the fixed-function setup.
    if (m_spPixel && m_spPixel->HasDeviceObject()) {
        state->SetPixelShader(m_spPixel->GetShaderHandle());
        if (m_spPixelMap) result |= m_spPixelMap->SetShaderConstants(context, m_spPixel, false);
    } else if (state->GetPixelShader() != nullptr) {
        state->SetPixelShader(nullptr);
    }
    if (m_spVertex && m_spVertex->HasDeviceObject()) {
        state->SetVertexShader(m_spVertex->GetShaderHandle());
        if (m_spVertexMap) result |= m_spVertexMap->SetShaderConstants(context, m_spVertex, false);
        const uint32_t stages = std::min<uint32_t>(renderer->GetTextureBlendStageCount(), KyDX9RenderState::kStageCount);
        // Without stages none is projected.
        if (m_uiStagesSet == 0) state->SetPlainTexCoordStages(stages);
        for (uint32_t s = 0; s < stages && m_uiStagesSet != 0; ++s) {
            // Stage s reads coordinate set s, replacing any other index an earlier fixed-function
            // pass may have left there.
            state->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
            uint32_t flags = 0;
            bool saved = false;
            const KyD3DTextureStage* stage = GetStage(s);
            // Of the transform flags the stage's group asks for, only the projection bit is kept
            // under a vertex program; a stage without a group, or without that state, gets 0.
            const bool projected = stage != nullptr && stage->GetStateGroup() != nullptr &&
                                   stage->GetStateGroup()->GetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, flags, saved) &&
                                   (flags & D3DTTFF_PROJECTED) != 0;
            state->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, projected ? uint32_t{D3DTTFF_PROJECTED} : 0u);
        }
    } else {
        if (state->GetVertexShader() != nullptr) state->SetVertexShader(nullptr);
        // Fixed-function vertex processing reads its layout from the declaration alone, so the
        // binding's is set again for this draw.
        if (context.m_pkBinding != nullptr) state->SetVertexDeclaration(context.m_pkBinding->GetVertexDeclaration());
    }
    return result;
}

// =====================================================================
// [SECTION] Shader interface and binding
// =====================================================================

KyD3DShaderInterface::~KyD3DShaderInterface() {
    // The renderer pointer is not counted and the renderer may be destroyed before its shaders, so
    // IsLive is asked before the pointer is used.
    if (KyDX9Renderer::IsLive(m_pkRenderer)) m_pkRenderer->RemoveShader(this);
}

// Depends on a current renderer; without one it returns false and changes nothing, so the call can
// be repeated later. The flag set here is what PreProcessPipeline tests before it lets an object
// be drawn.
bool KyD3DShaderInterface::Initialize() {
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    if (renderer == nullptr) return false;
    SetRenderer(renderer);
    m_bInitializedFlag = true;
    return true;
}

void KyD3DShaderInterface::AddObjectReference(void* shaderData) {
    // The untyped pointer has to be a KySharedObject, as the mesh-material binding is; nothing
    // here can check it.
    if (shaderData != nullptr) static_cast<KySharedObject*>(shaderData)->IncRefCount();
}

void KyD3DShaderInterface::ReleaseObjectReference(void* shaderData) {
    if (shaderData != nullptr) static_cast<KySharedObject*>(shaderData)->DecRefCount();
}

void KyD3DShaderInterface::SetRenderer(KyDX9Renderer* renderer) {
    m_pkRenderer = renderer;
    if (renderer != nullptr) {
        // The device is held by reference, while the renderer and its render state are plain
        // pointers and must outlive their use here.
        m_spDevice = Ref<IDirect3DDevice9>::Share(renderer->GetD3DDevice());
        m_pkRenderState = renderer->GetRenderState();
    } else {
        m_spDevice.Reset();
        m_pkRenderState = nullptr;
    }
}

void KyD3DShaderInterface::BindShaderSystem(KyDX9Renderer* renderer) { KyD3DShaderBinding::Bind(renderer); }

void KyD3DShaderInterface::UnbindShaderSystem() { KyD3DShaderBinding::Bind(nullptr); }

// =====================================================================
// [SECTION] The drawing loop
// =====================================================================

KyD3DShader::KyD3DShader() = default;

KyD3DShader::~KyD3DShader() {
    // The cache entry is removed only when it is this very shader. Another one may be registered
    // under the same name and implementation, and destroying this one must not evict it.
    if (GetName().Exists())
        if (KyShaderFactory* factory = KyShaderFactory::GetInstance())
            if (factory->FindShaderInCache(GetName(), GetImplementation()) == this)
                factory->RemoveShaderFromCache(GetName(), GetImplementation());
    m_bInitializedFlag = false;
    // The group is owned through a raw pointer, so it has to be handed back explicitly.
    if (m_pkGroup != nullptr) KyD3DRenderStateGroup::Release(m_pkGroup);
    m_pkGroup = nullptr;
    RemoveAllPasses();
    m_spPixelMap = nullptr;
    m_spVertexMap = nullptr;
}

bool KyD3DShader::Initialize() { return KyD3DShaderInterface::Initialize(); }

// The world transform is written only when a mesh is returned, so callers must not use it after
// null. An override may return a mesh other than the object, and RenderMeshes allows for that.
KyMesh* KyD3DShader::GetRenderMesh(KyRenderObject* object, KyTransform& world) {
    if (object == nullptr || !object->GetRTTI()->IsKindOf(&KyMesh::ms_RTTI)) return nullptr;
    world = object->GetWorldTransform();
    return static_cast<KyMesh*>(object);
}

bool KyD3DShader::PrepareGeometry(KyRenderObject* object, KyMaterialInstance* instance) {
    if (object == nullptr) return false;
    // Done before the early return below, so an object without a material instance, or one that
    // draws no mesh, still gets its attribute cache and counts as prepared.
    BuildAttributeCache(object);
    KyTransform world;
    KyMesh* mesh = GetRenderMesh(object, world);
    if (instance == nullptr || mesh == nullptr) return true;
    KyDX9MeshMaterialBinding* binding =
        KyDX9MeshMaterialBinding::Create(mesh, GetSemanticAdapterTable(), m_bConvertBlendIndices);
    if (binding == nullptr) return false;
    // The instance's shader data holds the creation's reference.
    instance->SetShaderData(binding);
    return true;
}

namespace {

// The device buffer of a vertex stream, brought up to date.
IDirect3DVertexBuffer9* PrepareVertexStream(KyDataStream* stream, uint32_t& offset) {
    offset = 0;
    if (stream == nullptr || !stream->GetRTTI()->IsKindOf(&KyDX9DataStream::ms_RTTI)) return nullptr;
    auto* dx9 = static_cast<KyDX9DataStream*>(stream);
    // The update comes first because it can place the stream's data anew; an offset or buffer read
    // before it could belong to the previous placement.
    dx9->UpdateBuffer(false);
    offset = dx9->GetOffset();
    return dx9->GetVertexBuffer();
}

// Where an index stream's indices begin in its device buffer, in indices:
// per-frame streams sharing one buffer are appended at byte offsets, and
// SetIndices takes no offset, so the draw's start index carries it. Read
// after PreRenderSubmesh, whose upload places the stream for this frame.
uint32_t IndexStreamStart(const KyDataStream* stream) {
    if (stream == nullptr || !stream->GetRTTI()->IsKindOf(&KyDX9DataStream::ms_RTTI)) return 0;
    const uint32_t stride = stream->GetStride();
    // Converts bytes to indices: an offset of 600 bytes with 2-byte indices gives 300. A zero
    // stride yields 0 instead of a division by zero.
    return stride != 0 ? static_cast<const KyDX9DataStream*>(stream)->GetOffset() / stride : 0;
}

}  // namespace

// Runs the virtual steps for each object in turn, sharing one context. Objects that are null, have
// no mesh or binding, or are refused by a step are skipped without ending the batch.
void KyD3DShader::RenderMeshes(KyRenderObject* const* objects, uint32_t count) {
    if (objects == nullptr || count == 0) return;
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    if (renderer == nullptr || renderer->GetRenderState() == nullptr) return;
    IDirect3DDevice9* device = renderer->GetD3DDevice();
    KyDX9RenderState* state = renderer->GetRenderState();
    KyShaderCallContext context;
    // 7 sets all three list bits, so the first object sends every constant. What later objects
    // need is worked out at the end of the loop.
    context.m_uiFlags = 7;
    bool drawnAny = false;
    const KyDynamicEffectState* lastEffects = nullptr;

    for (uint32_t i = 0; i < count; ++i) {
        KyRenderObject* object = objects[i];
        if (object == nullptr) continue;
        // A different effect state makes the second list stale, so its bit is added. For
        // single-pass objects the flags run 7 for the first, 6 for one with new effects, and 4 for
        // the next with the same effects.
        if (drawnAny && object->GetEffectState() != lastEffects) context.m_uiFlags |= 2;

        KyTransform world;
        KyMesh* mesh = GetRenderMesh(object, world);
        if (mesh != nullptr && mesh == object) {
            mesh->CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_RENDER, nullptr, nullptr});
        }
        KyMaterialInstance* instance = object->GetActiveMaterialInstance();
        auto* binding = instance != nullptr ? static_cast<KyDX9MeshMaterialBinding*>(instance->GetShaderData()) : nullptr;
        if (binding == nullptr) binding = GetFallbackBinding(object, mesh);
        if (binding == nullptr || mesh == nullptr) continue;

        // The context is reused, so every per-object field is overwritten and pass and submesh go
        // back to 0. m_uiFlags is deliberately absent: it carries over from the previous object.
        context.m_pkObject = object;
        context.m_pkMesh = mesh;
        context.m_kWorld = world;
        context.m_pkBinding = binding;
        context.m_pkEffects = object->GetEffectState();
        context.m_pkProperties = object->GetPropertyState();
        context.m_uiPass = 0;
        context.m_uiSubmesh = 0;
        // A refusal skips PostProcessPipeline as well, so an override that returns nonzero must
        // not leave state applied.
        if (PreProcessPipeline(context) != 0) continue;
        UpdateObjectPipeline(context);
        D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
        if (!KyDX9Renderer::GetD3DPrimitiveType(mesh->GetPrimitiveType(), type)) continue;
        context.m_ePrimitiveType = type;
        // The lookups of GetStreamsToSet()[0] below need at least one stream.
        if (binding->GetStreamCount() == 0) {
            const char* name = object->GetName().GetText();
            KyRenderer::Warning(
                "KyD3DShader::RenderMeshes> No vertex streams found to render with on'%s' object, pointer: %p, "
                "skipping render.",
                name != nullptr ? name : "", static_cast<void*>(object));
            continue;
        }
        lastEffects = object->GetEffectState();
        state->SetVertexDeclaration(binding->GetVertexDeclaration());

        // Regions: the index stream's when it has one, else the first vertex
        // stream's.
        const KyDataStreamRef* regionRef = nullptr;
        // The search is skipped altogether when the binding has no index stream. If no reference
        // matches, the mesh is drawn unindexed.
        for (uint32_t r = 0; r < mesh->GetStreamRefCount() && binding->GetIndexStream() != nullptr; ++r)
            if (mesh->GetStreamRefAt(r)->GetDataStream() == binding->GetIndexStream()) regionRef = mesh->GetStreamRefAt(r);
        const bool indexed = regionRef != nullptr;
        if (!indexed) regionRef = mesh->GetStreamRefAt(binding->GetStreamsToSet()[0]);
        const KyDataStreamRef* vertexRef = mesh->GetStreamRefAt(binding->GetStreamsToSet()[0]);
        const uint32_t submeshes = mesh->GetSubmeshCount();

        const uint32_t passes = FirstPass();
        bool drewObject = false;
        // Only whether left is zero matters. With three passes FirstPass gives 3 and NextPass then
        // gives 2, 1 and 0; a shader without passes never enters the loop.
        for (uint32_t left = passes; left != 0;) {
            ApplyPassState(context);
            SetupObjectTransforms(context);
            for (uint32_t s = 0; s < submeshes; ++s) {
                context.m_uiSubmesh = s;
                const KyDataStreamRegion region =
                    regionRef != nullptr ? regionRef->GetRegionForSubmesh(static_cast<uint16_t>(s)) : KyDataStreamRegion();
                const uint32_t primitives = mesh->GetPrimitiveCount(region.m_count);
                // An empty submesh skips all its steps, PostRenderSubmesh included, and does not
                // count as drawn.
                if (primitives == 0) continue;
                context.m_uiRegionStart = region.m_first;
                context.m_uiRegionCount = region.m_count;
                SetupShaderPrograms(context);
                // Constants set through the register cache reach the device here, so this has to
                // follow SetupShaderPrograms and precede the draw. Registers an override puts in
                // the cache during PreRenderSubmesh would come too late for this submesh.
                if (KyD3DConstantRegisterCache* registers = state->GetConstantRegisterCache()) registers->Flush();
                PreRenderSubmesh(context);
                if (indexed) {
                    const KyDataStreamRegion vertices =
                        vertexRef != nullptr ? vertexRef->GetRegionForSubmesh(static_cast<uint16_t>(s)) : region;
                    // The base vertex is 0 because PreRenderSubmesh binds each stream at the
                    // submesh's first vertex, so indices count from there. The start index adds
                    // the region to the stream's place in its buffer: first index 90 in a stream
                    // that begins at index 300 starts at 390.
                    device->DrawIndexedPrimitive(
                        type, 0, 0, vertices.m_count,
                        region.m_first + IndexStreamStart(binding->GetIndexStream()), primitives);
                } else {
                    // Starts at vertex 0 since the region's first vertex is already part of the
                    // stream offset; passing it here would apply it twice.
                    device->DrawPrimitive(type, 0, primitives);
                }
                drewObject = true;
                PostRenderSubmesh(context);
            }
            EndPass(context);
            left = NextPass();
            // Kept in step with the shader's own pass index, because constant lookups see only the
            // context.
            ++context.m_uiPass;
        }
        PostProcessPipeline(context);
        drawnAny = drawnAny || drewObject;
        // After a draw, a single-pass shader needs just the third list for the next object. With
        // several passes the second list is sent again too, as each pass brings its own programs
        // and maps.
        if (drawnAny) context.m_uiFlags = passes < 2 ? 4 : 6;
    }
}

// =====================================================================
// [SECTION] Steps
// =====================================================================

int32_t KyD3DShader::PreProcessPipeline(KyShaderCallContext& context) {
    // Also refuses every object between ReleaseDeviceObjects and RecreateDeviceObjects, when the
    // programs have no device objects.
    if (!m_bInitializedFlag || m_pkRenderState == nullptr) return -1;
    if (m_bUsesRenderState) m_pkRenderState->ApplyPropertyState(context.m_pkProperties);
    if (m_bUsesEffects && m_pkRenderer != nullptr && m_pkRenderer->GetLightManager() != nullptr) {
        const KyPropertyState* properties = context.m_pkProperties;
        // A missing property state is passed on as null texturing and vertex colour properties;
        // the effects are still set.
        m_pkRenderer->GetLightManager()->SetState(
            context.m_pkEffects,
            properties != nullptr
                ? static_cast<const KyTexturingProperty*>(properties->GetAt(KyProperty::kTexturing))
                : nullptr,
            properties != nullptr ? static_cast<const KyVertexColorProperty*>(
                                        properties->GetAt(KyProperty::kVertexColor))
                                  : nullptr);
    }
    // Applied after the object's properties, so the shader's own states win where both set the
    // same one. PostProcessPipeline restores them.
    if (m_pkGroup != nullptr) m_pkGroup->Apply();
    return 0;
}

// Resets the pass index that SetupObjectTransforms tests. Without passes the current pass is null,
// which the later steps accept, and the result is 0.
uint32_t KyD3DShader::FirstPass() {
    m_uiCurrentPass = 0;
    m_spCurrentPass = GetPass(0);
    return m_uiPassCount;
}

int32_t KyD3DShader::ApplyPassState(KyShaderCallContext& context) {
    return m_spCurrentPass ? static_cast<int32_t>(m_spCurrentPass->ApplyPass(context)) : 0;
}

int32_t KyD3DShader::SetupObjectTransforms(KyShaderCallContext& context) {
    // The world transform is the same in every pass of an object, so the first pass sets it and
    // the others reuse it.
    if (m_uiCurrentPass != 0 || m_pkRenderer == nullptr) return 0;
    if (m_pkRenderState != nullptr) m_pkRenderState->SetRenderState(D3DRS_VERTEXBLEND, KyDX9RenderState::kVertexBlendTable[0]);
    m_pkRenderer->SetModelTransform(context.m_kWorld, true);
    return 0;
}

int32_t KyD3DShader::SetupShaderPrograms(KyShaderCallContext& context) {
    // Runs once per submesh and pass, and each run looks up the cached attributes from the start,
    // so the cursors go back first. The type is checked before the cast pointer is used as a
    // cache.
    if (context.m_pkObject != nullptr)
        if (auto* cache = static_cast<KySCMExtraData*>(context.m_pkObject->GetExtraData(KySCMExtraData::GetExtraDataName())))
            if (cache->GetRTTI()->IsKindOf(&KySCMExtraData::ms_RTTI)) cache->ResetCursors();
    if (!m_spCurrentPass) return 0;
    uint32_t result = m_spCurrentPass->SetupShaderPrograms(context);
    // Shader-wide maps run after the pass's own, so theirs is the later write if both name the
    // same register. The last argument, true here and false in the pass, marks the same split that
    // BuildAttributeCache makes in its keys.
    if (m_spPixelMap && m_spCurrentPass->GetPixelShader() != nullptr)
        result |= m_spPixelMap->SetShaderConstants(context, m_spCurrentPass->GetPixelShader(), true);
    if (m_spVertexMap && m_spCurrentPass->GetVertexShader() != nullptr)
        result |= m_spVertexMap->SetShaderConstants(context, m_spCurrentPass->GetVertexShader(), true);
    return static_cast<int32_t>(result);
}

int32_t KyD3DShader::PreRenderSubmesh(KyShaderCallContext& context) {
    KyDX9MeshMaterialBinding* binding = context.m_pkBinding;
    KyMesh* mesh = context.m_pkMesh;
    if (binding == nullptr || mesh == nullptr || !m_spDevice) return 0;
    IDirect3DDevice9* device = m_spDevice.Get();
    if (KyDataStream* index = binding->GetIndexStream()) {
        if (index->GetRTTI()->IsKindOf(&KyDX9DataStream::ms_RTTI)) {
            auto* dx9 = static_cast<KyDX9DataStream*>(index);
            // The upload must happen before the draw reads IndexStreamStart, as it decides where
            // the indices lie this frame.
            dx9->UpdateBuffer(false);
            device->SetIndices(dx9->GetIndexBuffer());
        }
    }
    const bool instanced = mesh->GetInstanced();
    uint32_t instances = 1;
    if (instanced)
        for (uint32_t r = 0; r < mesh->GetStreamRefCount(); ++r)
            if (mesh->GetStreamRefAt(r)->IsPerInstance()) {
                // The first per-instance stream alone decides the instance count: its region for
                // this submesh holds one element per instance.
                instances = mesh->GetStreamRefAt(r)->GetRegionForSubmesh(static_cast<uint16_t>(context.m_uiSubmesh)).m_count;
                break;
            }
    const auto& streams = binding->GetStreamsToSet();
    // The device slot is the position in the binding's list, while streams[i] is the index among
    // the mesh's stream references; the two may differ.
    for (uint32_t i = 0; i < streams.size(); ++i) {
        const KyDataStreamRef* ref = mesh->GetStreamRefAt(streams[i]);
        KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
        uint32_t bufferOffset = 0;
        IDirect3DVertexBuffer9* buffer = PrepareVertexStream(stream, bufferOffset);
        // A shared-data stream's one element serves every vertex.
        const bool shared = stream != nullptr && stream->GetSharedData();
        const uint32_t stride = stream != nullptr && !shared ? stream->GetStride() : 0;
        const uint32_t start =
            shared ? 0 : ref->GetRegionForSubmesh(static_cast<uint16_t>(context.m_uiSubmesh)).m_first;
        // Frequency 1 is ordinary drawing. For 50 instances, the geometry streams get INDEXEDDATA
        // with 50, to be repeated that often, and per-instance streams get INSTANCEDATA with 1, to
        // advance one element per instance.
        uint32_t frequency = 1;
        if (instanced)
            frequency = ref->IsPerInstance() ? (D3DSTREAMSOURCE_INSTANCEDATA | 1u) : (D3DSTREAMSOURCE_INDEXEDDATA | instances);
        device->SetStreamSourceFreq(i, frequency);
        // The byte offset joins the submesh's first vertex and the stream's place in the buffer:
        // stride 32, first vertex 100 and buffer offset 4096 give 7296. A shared stream has stride
        // 0, so just the buffer offset remains.
        device->SetStreamSource(i, buffer, stride * start + bufferOffset, stride);
    }
    return 0;
}

int32_t KyD3DShader::PostRenderSubmesh(KyShaderCallContext& context) {
    KyMesh* mesh = context.m_pkMesh;
    // Stream frequencies stay on the device after the draw, so an instanced mesh sets them back to
    // 1; otherwise a later draw that does not set its own would still be treated as instanced.
    if (mesh == nullptr || !mesh->GetInstanced() || !m_spDevice) return 0;
    uint32_t stream = 0;
    for (uint32_t r = 0; r < mesh->GetStreamRefCount(); ++r) {
        const KyDataStream* data = mesh->GetStreamRefAt(r)->GetDataStream();
        if (data == nullptr || data->GetUsage() != KyDataStream::USAGE_VERTEX ||
            (data->GetAccessMask() & KyDataStream::GPU_READ) == 0)
            continue;
        m_spDevice->SetStreamSourceFreq(stream++, 1);
    }
    return 0;
}

uint32_t KyD3DShader::NextPass() {
    KyShaderCallContext unused;
    // The leaving pass is restored before the next becomes current, so its group does not leak
    // into the next ApplyPass. The base RestorePass ignores its context, hence the empty one; an
    // override cannot expect an object in it.
    if (m_spCurrentPass) m_spCurrentPass->RestorePass(unused);
    ++m_uiCurrentPass;
    if (m_uiCurrentPass >= m_uiPassCount) {
        // After the last pass the index rests at the pass count and m_spCurrentPass still refers
        // to that last pass until FirstPass runs again.
        m_uiCurrentPass = m_uiPassCount;
        return 0;
    }
    m_spCurrentPass = GetPass(m_uiCurrentPass);
    return m_uiPassCount - m_uiCurrentPass;
}

int32_t KyD3DShader::PostProcessPipeline(KyShaderCallContext&) {
    if (m_pkGroup != nullptr) m_pkGroup->Restore();
    return 0;
}

// =====================================================================
// [SECTION] Device objects and passes
// =====================================================================

void KyD3DShader::ReleaseDeviceObjects() {
    // Passes and program objects stay in place and give up only their device side, so
    // RecreateDeviceObjects can rebuild them from the same list.
    for (uint32_t p = 0; p < m_uiPassCount; ++p)
        if (KyD3DRenderPass* pass = GetPass(p)) {
            if (pass->GetPixelShader() != nullptr) pass->GetPixelShader()->ReleaseDeviceObject();
            if (pass->GetVertexShader() != nullptr) pass->GetVertexShader()->ReleaseDeviceObject();
        }
    m_bInitializedFlag = false;
}

bool KyD3DShader::RecreateDeviceObjects() {
    if (m_pkRenderer == nullptr) return false;
    bool ok = true;
    for (uint32_t p = 0; p < m_uiPassCount; ++p)
        if (KyD3DRenderPass* pass = GetPass(p)) {
            // The call stands to the left of && so that every program is attempted even after one
            // has failed.
            if (pass->GetPixelShader() != nullptr) ok = pass->GetPixelShader()->RecreateDeviceObject() && ok;
            if (pass->GetVertexShader() != nullptr) ok = pass->GetVertexShader()->RecreateDeviceObject() && ok;
        }
    // Set even when a program failed: drawing resumes, and the pass's HasDeviceObject test leaves
    // out the missing program.
    m_bInitializedFlag = true;
    return ok;
}

// With no passes this is true while VertexProgramInAnyPass is false; the pixel pair behaves the
// same way. A null pass counts as lacking the program.
bool KyD3DShader::VertexProgramInAllPasses() const {
    for (uint32_t p = 0; p < m_uiPassCount; ++p)
        if (GetPass(p) == nullptr || GetPass(p)->GetVertexShader() == nullptr) return false;
    return true;
}

bool KyD3DShader::VertexProgramInAnyPass() const {
    for (uint32_t p = 0; p < m_uiPassCount; ++p)
        if (GetPass(p) != nullptr && GetPass(p)->GetVertexShader() != nullptr) return true;
    return false;
}

bool KyD3DShader::PixelProgramInAllPasses() const {
    for (uint32_t p = 0; p < m_uiPassCount; ++p)
        if (GetPass(p) == nullptr || GetPass(p)->GetPixelShader() == nullptr) return false;
    return true;
}

bool KyD3DShader::PixelProgramInAnyPass() const {
    for (uint32_t p = 0; p < m_uiPassCount; ++p)
        if (GetPass(p) != nullptr && GetPass(p)->GetPixelShader() != nullptr) return true;
    return false;
}

void KyD3DShader::RemoveAllPasses() {
    m_kPasses.RemoveAll();
    // The current pass is a reference of its own, so clearing the array alone would keep that pass
    // alive.
    m_spCurrentPass = nullptr;
    m_uiPassCount = 0;
    m_uiCurrentPass = 0;
}

bool KyD3DShader::AddPass(KyD3DRenderPass* pass) {
    // The count moves only after the pass is stored, so a failure leaves the list as it was. A
    // pass fresh from Acquire has reference count 0, and this slot becomes its holder.
    if (pass == nullptr || !m_kPasses.SetAt(m_uiPassCount, pass)) return false;
    ++m_uiPassCount;
    return true;
}

KyD3DRenderPass* KyD3DShader::GetPass(uint32_t index) const {
    // Returns a borrowed pointer without touching the count; it stays valid only while the shader
    // keeps the pass.
    return index < m_uiPassCount && index < m_kPasses.GetSize() ? m_kPasses.GetBase()[index].Get() : nullptr;
}

void KyD3DShader::SetRenderStateGroup(KyD3DRenderStateGroup* group) {
    // The shader takes over the group and releases it on replacement or destruction. Setting the
    // same group again must not release it, or the member would refer to a group already handed
    // back.
    if (m_pkGroup != nullptr && m_pkGroup != group) KyD3DRenderStateGroup::Release(m_pkGroup);
    m_pkGroup = group;
}

// Collects the object's extra data named by the maps' attribute entries in one cache attached to
// the object. It is a snapshot: extra data attached later is not found in it until PrepareGeometry
// runs again.
void KyD3DShader::BuildAttributeCache(KyRenderObject* object) {
    auto countAttributes = [](const KyD3DShaderConstantMap* map) {
        return map != nullptr ? map->CountMapping(KyShaderConstantMapEntry::kAttribute) : 0u;
    };
    uint32_t vertexCount = 0, pixelCount = 0;
    // Counting comes first because the cache gets its sizes when constructed. Shader-wide maps
    // count once per pass, as the fill below appends them for each pass: two shader-wide
    // attributes plus one per pass over two passes make 6.
    for (uint32_t p = 0; p < m_uiPassCount; ++p) {
        const KyD3DRenderPass* pass = GetPass(p);
        if (pass == nullptr) continue;
        vertexCount += countAttributes(m_spVertexMap) + countAttributes(pass->GetVertexConstantMap());
        pixelCount += countAttributes(m_spPixelMap) + countAttributes(pass->GetPixelConstantMap());
    }
    if (vertexCount == 0 && pixelCount == 0) return;
    KyPointer<KySCMExtraData> cache =
        new (std::nothrow) KySCMExtraData(KySCMExtraData::GetExtraDataName(), vertexCount, 0, pixelCount);
    if (!cache) return;
    // Keys as the lookups make them: the register with 0xFF (shader-wide)
    // or the pass number in the third byte.
    auto fill = [&](const KyD3DShaderConstantMap* map, uint32_t table, uint32_t passKey) {
        if (map == nullptr) return;
        for (uint32_t list = 0; list < 3; ++list)
            for (uint32_t e = 0; e < map->GetList(list).GetSize(); ++e) {
                KyShaderConstantMapEntry* entry = map->GetList(list).GetAt(e);
                if (entry == nullptr || entry->GetMapping() != KyShaderConstantMapEntry::kAttribute) continue;
                KyExtraData* extra = object->GetExtraData(entry->m_kKey);
                // An attribute the object does not carry is left out, so the counts above are
                // upper limits.
                if (extra == nullptr) continue;
                // Register 5 gets the key 0x00FF0005 from a shader-wide map and 0x00010005 from
                // pass 1, so one register can hold separate entries for both.
                cache->Append(table, (entry->m_uiRegister & 0xFFFF) | (passKey << 16), extra);
            }
    };
    for (uint32_t p = 0; p < m_uiPassCount; ++p) {
        const KyD3DRenderPass* pass = GetPass(p);
        if (pass == nullptr) continue;
        fill(m_spPixelMap, 1, 0xFF);
        fill(m_spVertexMap, 0, 0xFF);
        fill(pass->GetPixelConstantMap(), 1, p);
        fill(pass->GetVertexConstantMap(), 0, p);
    }
    // The previous cache goes only once the new one is filled, and before it is added, so a
    // repeated PrepareGeometry replaces the entry under this name.
    object->RemoveExtraData(KySCMExtraData::GetExtraDataName());
    object->AddExtraData(cache);
}
