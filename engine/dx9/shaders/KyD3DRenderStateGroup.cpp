// Render-state groups, stage-state groups, texture stages and the shader
// system's binding and pools.
#include "engine/dx9/shaders/KyD3DRenderStateGroup.h"

#include <algorithm>

#include "engine/dx9/buffers/KyDX92DBufferData.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/renderer/KyDX9Seams.h"
#include "engine/dx9/shaders/KyD3DShader.h"
#include "engine/dx9/shaders/KyD3DShaderBinding.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "platform/gpu/D3DXMath.h"

using namespace gpu;

// =====================================================================
// [SECTION] Binding and pools
// =====================================================================

namespace {

// Holds the one renderer binding and the pools shared by everything below. Bind fills in the
// renderer and device, CreatePools the pools; until then the getters answer null, Acquire answers
// null and the Apply methods return without touching the device. A stage applies its state group
// first and then overrides single values through the same render state manager, so the later write
// wins.
KyDX9Renderer* s_renderer = nullptr;
Ref<IDirect3DDevice9> s_device;
KyD3DPool<KyD3DRenderPass>* s_passes = nullptr;
KyD3DPool<KyD3DTextureStage>* s_stages = nullptr;
KyD3DPool<KyD3DRenderStateGroup>* s_groups = nullptr;
KyD3DPool<KyD3DRenderStateNode>* s_nodes = nullptr;
KyD3DPool<KyD3DStageStateGroup>* s_stageGroups = nullptr;

// Runs the destructor by hand and frees the raw memory, the counterpart of MakePool's placement
// new. The pointer goes null only after the destructor has run. The pool's blocks go with it,
// including items still held outside, so no item may be used afterwards.
template <typename T>
void DestroyPool(KyD3DPool<T>*& pool) {
    if (pool == nullptr) return;
    pool->~KyD3DPool<T>();
    tov::Free(pool);
    pool = nullptr;
}

// Null when the heap refuses the memory. The pool starts without items; its first block is made by
// the first Acquire.
template <typename T>
KyD3DPool<T>* MakePool(uint32_t first, bool locked) {
    void* memory = tov::Malloc(sizeof(KyD3DPool<T>));
    return memory != nullptr ? ::new (memory) KyD3DPool<T>(first, locked) : nullptr;
}

}  // namespace

namespace KyD3DShaderBinding {

KyDX9Renderer* GetRenderer() { return s_renderer; }
KyDX9RenderState* GetRenderState() { return s_renderer != nullptr ? s_renderer->GetRenderState() : nullptr; }
IDirect3DDevice9* GetDevice() { return s_device.Get(); }

// The device is held by a counted reference besides the plain renderer pointer, so Bind(nullptr)
// is needed to let the device go.
void Bind(KyDX9Renderer* renderer) {
    s_renderer = renderer;
    if (renderer != nullptr)
        s_device = Ref<IDirect3DDevice9>::Share(renderer->GetD3DDevice());
    else
        s_device.Reset();
}

KyD3DPool<KyD3DRenderPass>* GetPassPool() { return s_passes; }
KyD3DPool<KyD3DTextureStage>* GetStagePool() { return s_stages; }
KyD3DPool<KyD3DRenderStateGroup>* GetGroupPool() { return s_groups; }
KyD3DPool<KyD3DRenderStateNode>* GetNodePool() { return s_nodes; }
KyD3DPool<KyD3DStageStateGroup>* GetStageStateGroupPool() { return s_stageGroups; }

// Only pools that are still null are made, so a repeated call keeps the existing ones and tries
// again for any that failed. The numbers are first block sizes: 8 grows by 8, 16, 32, for totals
// of 8, 24 and 56 items.
void CreatePools() {
    if (s_groups == nullptr) s_groups = MakePool<KyD3DRenderStateGroup>(8, false);
    if (s_nodes == nullptr) s_nodes = MakePool<KyD3DRenderStateNode>(16, false);
    if (s_stageGroups == nullptr) s_stageGroups = MakePool<KyD3DStageStateGroup>(8, false);
    if (s_passes == nullptr) s_passes = MakePool<KyD3DRenderPass>(8, true);
    if (s_stages == nullptr) s_stages = MakePool<KyD3DTextureStage>(8, true);
}

// The order matters, because item destructors give things back to other pools. Stages release
// their stage-state groups, so that pool must outlive the stage pool; render-state groups release
// their nodes, so the node pool must outlive the group pool.
void DestroyPools() {
    DestroyPool(s_passes);
    DestroyPool(s_stages);
    DestroyPool(s_groups);
    DestroyPool(s_nodes);
    DestroyPool(s_stageGroups);
}

}  // namespace KyD3DShaderBinding

// =====================================================================
// [SECTION] Render-state groups
// =====================================================================

KyD3DRenderStateGroup::~KyD3DRenderStateGroup() { Clear(); }

KyD3DRenderStateGroup* KyD3DRenderStateGroup::Acquire() {
    KyD3DPool<KyD3DRenderStateGroup>* pool = KyD3DShaderBinding::GetGroupPool();
    return pool != nullptr ? pool->Acquire() : nullptr;
}

// Clearing comes first so that the nodes are back in their pool and the next taker of the group
// finds it empty. The pooled mark is dropped while the group lies in the free list; the pool's
// Acquire sets it again.
void KyD3DRenderStateGroup::Release(KyD3DRenderStateGroup* group) {
    if (group == nullptr) return;
    group->Clear();
    if (group->m_bPooled && KyD3DShaderBinding::GetGroupPool() != nullptr) {
        group->m_bPooled = false;
        KyD3DShaderBinding::GetGroupPool()->Release(group);
    } else {
        delete group;
    }
}

// A state is in at most one of the two lists, since SetRenderState moves a node rather than adding
// a second one. The order of the two searches therefore does not change the result.
KyD3DRenderStateNode* KyD3DRenderStateGroup::Find(uint32_t state) const {
    for (KyD3DRenderStateNode* node = m_pkUnsaved; node != nullptr; node = node->m_pkNext)
        if (node->m_uiState == state) return node;
    for (KyD3DRenderStateNode* node = m_pkSaved; node != nullptr; node = node->m_pkNext)
        if (node->m_uiState == state) return node;
    return nullptr;
}

// The node's own saved flag picks both the list head and the counter, so the flag must still name
// the list the node is in. Change it only after unlinking, as PushHead does.
void KyD3DRenderStateGroup::Unlink(KyD3DRenderStateNode* node) {
    KyD3DRenderStateNode*& head = node->m_bSaved ? m_pkSaved : m_pkUnsaved;
    if (node->m_pkPrevious != nullptr)
        node->m_pkPrevious->m_pkNext = node->m_pkNext;
    else
        head = node->m_pkNext;
    if (node->m_pkNext != nullptr) node->m_pkNext->m_pkPrevious = node->m_pkPrevious;
    node->m_pkNext = node->m_pkPrevious = nullptr;
    --(node->m_bSaved ? m_uiSavedCount : m_uiUnsavedCount);
}

// The node must be in neither list, as its links are overwritten. Newest first is also the order
// in which Apply walks the list.
void KyD3DRenderStateGroup::PushHead(KyD3DRenderStateNode* node, bool saved) {
    KyD3DRenderStateNode*& head = saved ? m_pkSaved : m_pkUnsaved;
    node->m_bSaved = saved;
    node->m_pkPrevious = nullptr;
    node->m_pkNext = head;
    if (head != nullptr) head->m_pkPrevious = node;
    head = node;
    ++(saved ? m_uiSavedCount : m_uiUnsavedCount);
}

bool KyD3DRenderStateGroup::SetRenderState(uint32_t state, uint32_t value, bool save) {
    if (KyD3DRenderStateNode* node = Find(state)) {
        // A state already held needs no new node, so this path cannot fail even when the pool is
        // exhausted. Example: state 7 held unsaved and set again with save true leaves the unsaved
        // list and heads the saved one, taking the counts from 1 and 0 to 0 and 1.
        node->m_uiValue = value;
        if (node->m_bSaved != save) {
            Unlink(node);
            PushHead(node, save);
        }
        return true;
    }
    KyD3DPool<KyD3DRenderStateNode>* pool = KyD3DShaderBinding::GetNodePool();
    KyD3DRenderStateNode* node = pool != nullptr ? pool->Acquire() : nullptr;
    if (node == nullptr) return false;
    node->m_uiState = state;
    node->m_uiValue = value;
    PushHead(node, save);
    return true;
}

void KyD3DRenderStateGroup::RemoveRenderState(uint32_t state) {
    KyD3DRenderStateNode* node = Find(state);
    if (node == nullptr) return;
    Unlink(node);
    // Unlink has already cleared the node's links, so it enters the free list detached. The pool
    // needs no null check here, because a node that was found came from it.
    KyD3DShaderBinding::GetNodePool()->Release(node);
}

// On false, value and saved keep what the caller put in them.
bool KyD3DRenderStateGroup::GetRenderState(uint32_t state, uint32_t& value, bool& saved) const {
    const KyD3DRenderStateNode* node = Find(state);
    if (node == nullptr) return false;
    value = node->m_uiValue;
    saved = node->m_bSaved;
    return true;
}

void KyD3DRenderStateGroup::Apply() const {
    KyDX9RenderState* state = KyD3DShaderBinding::GetRenderState();
    if (state == nullptr) return;
    for (const KyD3DRenderStateNode* node = m_pkUnsaved; node != nullptr; node = node->m_pkNext)
        state->SetRenderState(static_cast<D3DRENDERSTATETYPE>(node->m_uiState), node->m_uiValue);
    for (const KyD3DRenderStateNode* node = m_pkSaved; node != nullptr; node = node->m_pkNext) {
        const auto type = static_cast<D3DRENDERSTATETYPE>(node->m_uiState);
        // Saving must come before setting, or the saved slot would take the pass's own value and
        // Restore would bring that back instead of the earlier one.
        state->SaveRenderState(type);
        state->SetRenderState(type, node->m_uiValue);
    }
}

// Walks the same saved list as Apply, so the list must not change between the two calls: a state
// added in between would be restored without having been saved, and one removed would keep the
// pass's value.
void KyD3DRenderStateGroup::Restore() const {
    KyDX9RenderState* state = KyD3DShaderBinding::GetRenderState();
    if (state == nullptr) return;
    for (const KyD3DRenderStateNode* node = m_pkSaved; node != nullptr; node = node->m_pkNext)
        state->RestoreRenderState(static_cast<D3DRENDERSTATETYPE>(node->m_uiState));
}

void KyD3DRenderStateGroup::Clear() {
    KyD3DPool<KyD3DRenderStateNode>* pool = KyD3DShaderBinding::GetNodePool();
    for (KyD3DRenderStateNode** head : {&m_pkUnsaved, &m_pkSaved}) {
        while (*head != nullptr) {
            // The head moves on to the next node before the links are cleared, since the clearing
            // would otherwise lose the rest of the list. Nodes live in the pool's blocks, so
            // without a pool there is nowhere to return them.
            KyD3DRenderStateNode* node = *head;
            *head = node->m_pkNext;
            node->m_pkNext = node->m_pkPrevious = nullptr;
            if (pool != nullptr) pool->Release(node);
        }
    }
    m_uiSavedCount = m_uiUnsavedCount = 0;
}

// =====================================================================
// [SECTION] Stage-state groups
// =====================================================================

KyD3DStageStateGroup* KyD3DStageStateGroup::Acquire() {
    KyD3DPool<KyD3DStageStateGroup>* pool = KyD3DShaderBinding::GetStageStateGroupPool();
    return pool != nullptr ? pool->Acquire() : nullptr;
}

void KyD3DStageStateGroup::Release(KyD3DStageStateGroup* group) {
    if (group == nullptr) return;
    group->ClearStageStates();
    group->ClearSamplerStates();
    if (group->m_bPooled && KyD3DShaderBinding::GetStageStateGroupPool() != nullptr) {
        group->m_bPooled = false;
        KyD3DShaderBinding::GetStageStateGroupPool()->Release(group);
    } else {
        delete group;
    }
}

// Putting the state in one set and dropping it from the other keeps it in at most one. Setting
// state 5 saved and then unsaved ends with the saved count back at 0 and the unsaved count at 1.
void KyD3DStageStateGroup::SetStageState(uint32_t state, uint32_t value, bool save) {
    if (state >= kStageStates) return;
    (save ? m_kSavedStage : m_kUnsavedStage).Put(state, value);
    (save ? m_kUnsavedStage : m_kSavedStage).Drop(state);
}

// On false the outputs are left alone; KyD3DTextureStage::Apply relies on this to preload a
// default.
bool KyD3DStageStateGroup::GetStageState(uint32_t state, uint32_t& value, bool& saved) const {
    if (state >= kStageStates) return false;
    if (m_kSavedStage.set[state]) {
        value = m_kSavedStage.values[state];
        saved = true;
        return true;
    }
    if (m_kUnsavedStage.set[state]) {
        value = m_kUnsavedStage.values[state];
        saved = false;
        return true;
    }
    return false;
}

void KyD3DStageStateGroup::ClearStageStates() {
    m_kSavedStage.Clear();
    m_kUnsavedStage.Clear();
}

void KyD3DStageStateGroup::ClearSamplerStates() {
    m_kSavedSampler.Clear();
    m_kUnsavedSampler.Clear();
    // This count equals the number of true flags in the array, and SetSamplerState adjusts it only
    // when a flag changes. Both must be reset together, or a later change would count from the
    // wrong base.
    m_uiUseMapValueCount = 0;
    std::fill(std::begin(m_abUseMapValue), std::end(m_abUseMapValue), false);
}

// Saved and unsaved entries are set alike. Stage states are skipped when blendStage is false,
// while sampler states are set for either kind of stage. Internal index 4, the magnification
// filter, maps to sampler type 5; a map entry of 0 is passed over.
void KyD3DStageStateGroup::Apply(uint32_t stage, bool blendStage) const {
    KyDX9RenderState* state = KyD3DShaderBinding::GetRenderState();
    if (state == nullptr) return;
    uint32_t value = 0;
    bool saved = false;
    if (blendStage)
        for (uint32_t i = 0; i < kStageStates; ++i)
            if (GetStageState(i, value, saved))
                state->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(i), value);
    for (uint32_t i = 0; i < kSamplerStates; ++i)
        if (kSamplerStateMap[i] != 0 && GetSamplerState(i, value, saved))
            state->SetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(kSamplerStateMap[i]), value);
}

// =====================================================================
// [SECTION] Texture stages
// =====================================================================

KyD3DTextureStage::KyD3DTextureStage() : m_pkStateGroup(KyD3DStageStateGroup::Acquire()) {}

KyD3DTextureStage::~KyD3DTextureStage() { KyD3DStageStateGroup::Release(m_pkStateGroup); }

KyD3DTextureStage* KyD3DTextureStage::Acquire() {
    KyD3DPool<KyD3DTextureStage>* pool = KyD3DShaderBinding::GetStagePool();
    KyD3DTextureStage* stage = pool != nullptr ? pool->Acquire() : nullptr;
    // A stage whose state group could not be had is no stage.
    if (stage != nullptr && stage->m_pkStateGroup == nullptr) {
        // The constructor asks for a group when the pool makes its block, which may have failed
        // then. A second try here can succeed if groups have been released since; if not, the
        // stage returns to the free list and a later Acquire tries again.
        stage->m_pkStateGroup = KyD3DStageStateGroup::Acquire();
        if (stage->m_pkStateGroup == nullptr) {
            stage->m_bPooled = false;
            pool->Release(stage);
            return nullptr;
        }
    }
    return stage;
}

// The state group is emptied but kept, so a reused stage normally needs no new one. The global
// record's reference is dropped, while the texture is uncounted and merely forgotten.
void KyD3DTextureStage::ResetForPool() {
    if (m_pkStateGroup != nullptr) {
        m_pkStateGroup->ClearStageStates();
        m_pkStateGroup->ClearSamplerStates();
    }
    m_spGlobal = nullptr;
    m_uiStage = 0;
    m_pkTexture = nullptr;
    m_uiObjectTextureFlags = 0;
    m_uiTextureSource = 0;
    m_usShaderMapType = 0;
    m_bHasTransform = false;
    m_kTransform = IdentityMatrix();
}

void KyD3DTextureStage::DeleteThis() {
    KyD3DPool<KyD3DTextureStage>* pool = KyD3DShaderBinding::GetStagePool();
    if (m_bPooled && pool != nullptr) {
        // The reset and the cleared mark must come before Release. The stage pool is locked for
        // use by several threads, and once the stage is in the free list another thread may take
        // it and set its mark again.
        ResetForPool();
        m_bPooled = false;
        pool->Release(this);
        return;
    }
    KySharedObject::DeleteThis();
}

// The old global is dropped first, so a failed lookup never leaves an earlier record behind. For
// example, 0x10000003 with a name looks that name up and leaves kind 3 in the low 28 bits for
// Apply. A zero word leaves the has-transform flag as it was.
void KyD3DTextureStage::SetTextureSource(uint32_t word, const char* globalName) {
    m_uiTextureSource = word;
    m_spGlobal = nullptr;
    if ((word & 0xF0000000u) == kSourceGlobal && globalName != nullptr && globalName[0] != '\0')
        m_spGlobal = KyShaderFactory::FindShader(KyFixedString(globalName));
    if (word != 0) m_bHasTransform = true;
}

void KyD3DTextureStage::SetAddressModes(uint32_t clampMode) {
    const uint32_t* modes = KyDX9Renderer::GetClampModes(clampMode);
    m_pkStateGroup->SetSamplerState(KyD3DStageStateGroup::kAddressU, modes[0], false, false);
    m_pkStateGroup->SetSamplerState(KyD3DStageStateGroup::kAddressV, modes[1], false, false);
}

void KyD3DTextureStage::SetFilterModes(uint32_t filterMode) {
    // The table's order is minification, magnification, mip, which is why the first two indexes
    // are crossed below.
    const uint32_t* modes = KyDX9Renderer::GetFilterModes(filterMode);
    m_pkStateGroup->SetSamplerState(KyD3DStageStateGroup::kMagFilter, modes[1], false, false);
    m_pkStateGroup->SetSamplerState(KyD3DStageStateGroup::kMinFilter, modes[0], false, false);
    m_pkStateGroup->SetSamplerState(KyD3DStageStateGroup::kMipFilter, modes[2], false, false);
}

// With a renderer limit of 8, a request for 16 is stored as 8. With no renderer bound the value is
// stored unchanged, and it is not limited again when one is bound later.
void KyD3DTextureStage::SetMaxAnisotropy(uint32_t value) {
    KyDX9Renderer* renderer = KyD3DShaderBinding::GetRenderer();
    const uint32_t limit = renderer != nullptr ? renderer->GetMaxAnisotropy() : value;
    m_pkStateGroup->SetSamplerState(KyD3DStageStateGroup::kMaxAnisotropy, std::min(value, limit), false, false);
}

// M is the source matrix and V the inverse view. The upper 3x3 part is V times M, so for row
// vectors V acts first.
bool KyD3DTextureStage::ComputeProjection(uint32_t kind, const D3DMATRIX& M, const D3DMATRIX& V, D3DMATRIX& P) {
    // The result is overwritten before the inputs are read, so P must not be the same object as M
    // or V.
    P = D3DMATRIX();
    auto rotation = [&]() {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                float sum = 0.0f;
                for (int k = 0; k < 3; ++k) sum += V.m[i][k] * M.m[k][j];
                P.m[i][j] = sum;
            }
    };
    switch (kind) {
        case 1:
        case 2:
            rotation();
            // Kinds 1 and 2 carry the inverse view's translation through M and add M's own. With
            // M's 3x3 part the identity, V's translation (1, 2, 3) and M's (10, 0, 0), the last
            // row becomes (11, 2, 3).
            for (int j = 0; j < 3; ++j) {
                float sum = M.m[3][j];
                for (int k = 0; k < 3; ++k) sum += V.m[3][k] * M.m[k][j];
                P.m[3][j] = sum;
            }
            return true;
        case 3:
        case 5:
        case 6:
            rotation();
            // These kinds leave out the inverse view's translation: the same inputs give (10, 0,
            // 0), so moving the camera without turning it does not change the result.
            for (int j = 0; j < 3; ++j) P.m[3][j] = M.m[3][j];
            return true;
        case 4:
            P.m[1][1] = P.m[2][0] = P.m[3][0] = P.m[3][1] = 0.5f;
            return true;
        default:
            return false;
    }
}

void KyD3DTextureStage::Apply() {
    KyDX9Renderer* renderer = KyD3DShaderBinding::GetRenderer();
    KyDX9RenderState* state = KyD3DShaderBinding::GetRenderState();
    if (renderer == nullptr || state == nullptr) return;
    // Stages at or past the blend stage count get sampler states and a texture, but no stage
    // states and no texture transform.
    const bool blendStage = m_uiStage < renderer->GetTextureBlendStageCount();
    m_pkStateGroup->Apply(m_uiStage, blendStage);
    if (blendStage) {
        // Preloaded with the stage number, which stays when the group holds no coordinate index.
        // Stage 2 then reads coordinate set 2 rather than whatever an earlier user of the stage
        // selected.
        uint32_t index = m_uiStage;
        bool saved = false;
        m_pkStateGroup->GetStageState(D3DTSS_TEXCOORDINDEX, index, saved);
        state->SetTextureStageState(m_uiStage, D3DTSS_TEXCOORDINDEX, index);
    }

    bool mipmapped = true;
    bool nonPowerOfTwo = false;
    IDirect3DBaseTexture9* texture =
        m_pkTexture != nullptr
            ? KyDX9Seams::GetDefaults().PrepareTextureForRendering(*renderer, m_pkTexture, mipmapped, nonPowerOfTwo)
            : nullptr;
    // A texture the renderer draws into is its buffer's render target.
    if (texture == nullptr && m_pkTexture != nullptr)
        if (auto* rendered = KyDynamicCast<KyRenderedTexture>(m_pkTexture))
            if (auto* data = dynamic_cast<KyDX9TextureBufferData*>(
                    rendered->GetBuffer() != nullptr ? rendered->GetBuffer()->GetRendererData() : nullptr)) {
                texture = data->GetTexture();
                mipmapped = false;
                const uint32_t w = rendered->GetWidth(), h = rendered->GetHeight();
                // A power of two has a single bit set, so w & (w - 1) is 0: 256 & 255 gives 0,
                // while 640 & 639 gives 512 and marks the size as not a power of two.
                nonPowerOfTwo = (w & (w - 1)) != 0 || (h & (h - 1)) != 0;
            }
    // Set even when null, so that a texture from an earlier draw does not stay bound to the stage.
    state->SetTexture(m_uiStage, texture);
    if (texture == nullptr) return;
    // This must follow the group's Apply, which may have set a mip filter. Only the device side is
    // overridden; the group keeps its value for the next texture.
    if (!mipmapped) state->SetSamplerState(m_uiStage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    const uint32_t flags = renderer->GetFlags();
    // Devices with only conditional support take such textures only with clamped addressing and no
    // texture wrapping. With the unconditional flag set, the group's address modes stand.
    if (nonPowerOfTwo && (flags & KyDX9Renderer::kCapNonPow2) == 0 &&
        (flags & KyDX9Renderer::kCapNonPow2Conditional) != 0) {
        state->SetSamplerState(m_uiStage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        state->SetSamplerState(m_uiStage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        // D3D9 numbers its wrap states in two runs, WRAP0 to WRAP7 at 128 to 135 and WRAP8 to
        // WRAP15 at 198 to 205, hence the two loops. They are render states, not tied to this
        // stage, and are not put back here.
        for (uint32_t wrap = 128; wrap <= 135; ++wrap)
            if (state->GetRenderState(static_cast<D3DRENDERSTATETYPE>(wrap)) != 0)
                state->SetRenderState(static_cast<D3DRENDERSTATETYPE>(wrap), 0);
        for (uint32_t wrap = 198; wrap <= 205; ++wrap)
            if (state->GetRenderState(static_cast<D3DRENDERSTATETYPE>(wrap)) != 0)
                state->SetRenderState(static_cast<D3DRENDERSTATETYPE>(wrap), 0);
    }
    if (!blendStage) return;
    if (!m_bHasTransform) {
        // Zero disables the transform, so one left on by an earlier user of the stage has no
        // effect. A stage with a transform takes its flags from the state group instead.
        state->SetTextureStageState(m_uiStage, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
        return;
    }
    IDirect3DDevice9* device = renderer->GetD3DDevice();
    const auto transformState = static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + m_uiStage);
    const uint32_t top = m_uiTextureSource & 0xF0000000u;
    if (top == kSourceOwnMatrix) {
        // Transforms go straight to the device, not through the render state manager, so they are
        // sent on each Apply.
        device->SetTransform(transformState, &m_kTransform);
        return;
    }
    const D3DMATRIX* source = nullptr;
    // A global name the factory does not hold leaves the stage's own matrix.
    if (top == kSourceGlobal)
        source = m_spGlobal && m_spGlobal->m_pvPointer != nullptr ? static_cast<const D3DMATRIX*>(m_spGlobal->m_pvPointer)
                                                                   : &m_kTransform;
    else if (top == kSourceProjected)
        source = &m_kTransform;
    // Source words with other top bits have no matrix, so the stage's current device transform
    // stays.
    if (source == nullptr) return;
    // Kind 0 uses the matrix as it is; others are combined with the inverse view. 0x20000003 means
    // the stage's own matrix projected as kind 3. The global's matrix is read through its pointer
    // on each Apply, so changes to it show at the next one.
    const uint32_t kind = m_uiTextureSource & 0x0FFFFFFFu;
    if (kind == 0) {
        device->SetTransform(transformState, source);
        return;
    }
    D3DMATRIX projected;
    if (ComputeProjection(kind, *source, renderer->GetInverseViewMatrix(), projected))
        device->SetTransform(transformState, &projected);
}
