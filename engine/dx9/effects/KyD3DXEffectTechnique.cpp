// Effect techniques and technique sets: handles, pass programs, the choice
// of implementation and the shader made for a technique.
#include "engine/dx9/effects/KyD3DXEffectTechnique.h"

#include <algorithm>

#include "engine/dx9/effects/KyD3DXEffectParameter.h"
#include "engine/dx9/effects/KyD3DXEffectShader.h"
#include "engine/dx9/effects/KyD3DXEffectStateManager.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"

using namespace gpu;

namespace {

// Predefined codes the technique looks for (the constant map's numbers).
constexpr uint32_t kBoneMatrix3 = 33;
// The four palette codes 33 to 36 must stay consecutive: GetShader tests them as one range before
// it tells them apart.
constexpr uint32_t kBoneMatrix4 = 34;
constexpr uint32_t kSkinBoneMatrix3 = 35;
constexpr uint32_t kSkinBoneMatrix4 = 36;
constexpr uint32_t kTimeFirst = 82;  // time, sin_time, cos_time, tan_time, time_sin_cos_tan
// AttachParameter tests for time as a range as well, both ends included.
constexpr uint32_t kTimeLast = 86;

// Tested before m_uiPredefinedMapping is looked at, so the mapping of other kinds of parameter is
// not taken for a code.
bool IsPredefined(const KyD3DXEffectParameter* parameter) {
    return parameter->m_uiKind == KyD3DXEffectParameterDesc::kPredefined;
}

}  // namespace

// =====================================================================
// [SECTION] Technique
// =====================================================================

KyD3DXEffectTechnique::~KyD3DXEffectTechnique() {
    // A shader cache may keep the shader: it must not reach back here.
    if (m_spShader) m_spShader->DetachTechnique();
}

// Copies what the technique needs out of the parsed description; the effect handle comes later
// through BindHandle.
void KyD3DXEffectTechnique::InitFromDesc(const KyD3DXEffectTechniqueDesc& desc) {
    m_kName = desc.techniqueName;
    m_uiImplementation = desc.implementation;
    m_bUsesEngineRenderState = desc.usesEngineRenderState;
    m_bUsesEngineLightState = desc.usesEngineLightState;
    m_bBlendIndicesAsD3DColor = desc.blendIndicesAsD3DColor;
    m_bSoftwareVertexProcessingRequired = desc.softwareVertexProcessingRequired;
    m_bSoftwareVertexProcessingFallback = desc.softwareVertexProcessingFallback;
    m_uiBonesPerPartition = desc.bonesPerPartition;
    m_uiNbtMethod = desc.nbtMethod;

    // If this allocation fails the technique still works: its shader is made without a name, and
    // the set's description leaves this implementation out.
    KyPointer<KyShaderRequirementDesc> implementation = new (std::nothrow) KyShaderRequirementDesc;
    if (implementation) {
        implementation->SetName(desc.shaderName.GetText());
        implementation->SetDescription(desc.description.GetText());
        implementation->AddRequirement(kPixelRange, desc.pixelShaderVersion);
        implementation->AddRequirement(kVertexRange, desc.vertexShaderVersion);
        implementation->AddRequirement(kUserRange, desc.userVersion);
        implementation->SetFlags(KyShaderRequirementDesc::kFlagBit1 | KyShaderRequirementDesc::kFlagBit3, true);
    }
    m_spImplementationDesc = implementation;
    // True only when a table was given and its copy succeeded, so the flag never announces a table
    // that is not there.
    m_bHasAdapterTable = desc.hasSemanticAdapterTable && m_kAdapterTable.Copy(desc.semanticAdapterTable);
}

void KyD3DXEffectTechnique::AttachParameter(KyD3DXEffectParameter* parameter) {
    if (parameter == nullptr) return;
    // Inserted at the front, so the list runs in reverse order of attaching: A, B, C gives C, B,
    // A. The palette search in GetShader therefore meets the parameter attached last first.
    m_kParameters.insert(m_kParameters.begin(), parameter);
    if (IsPredefined(parameter) && parameter->m_uiPredefinedMapping >= kTimeFirst &&
        parameter->m_uiPredefinedMapping <= kTimeLast)
        m_bUsesTime = true;
}

// Called for each effect the technique is to work with. Handles belong to one effect, so another
// effect means a new lookup by name.
void KyD3DXEffectTechnique::BindHandle(ID3DXEffect* effect) {
    if (effect == nullptr) return;
    const D3DXHANDLE handle = effect->GetTechniqueByName(m_kName.GetText());
    // The same handle on the same effect means the pass flags already match, and nothing is read
    // again.
    if (handle == m_hTechnique && effect == m_pkEffect) return;
    m_hTechnique = handle;
    m_pkEffect = effect;
    D3DXTECHNIQUE_DESC desc;
    // A technique the effect does not know leaves a null handle and counts as having no passes;
    // GetShader then answers null.
    const uint32_t passes = handle != nullptr && SUCCEEDED(effect->GetTechniqueDesc(handle, &desc)) ? desc.Passes : 0;
    if (passes > m_kVertexPasses.size()) {
        // Both lists are given the same length, which the loop below relies on when it uses one
        // index for the two.
        m_kVertexPasses.assign(passes, 0);
        m_kPixelPasses.assign(passes, 0);
    }
    for (uint32_t i = 0; i < m_kVertexPasses.size(); ++i) {
        D3DXPASS_DESC pass;
        // A pass that cannot be read is recorded as having neither program. A null function in a
        // readable pass means that the pass sets no such program.
        const bool read = handle != nullptr && SUCCEEDED(effect->GetPassDesc(effect->GetPass(handle, i), &pass));
        m_kVertexPasses[i] = read && pass.pVertexShaderFunction != nullptr;
        m_kPixelPasses[i] = read && pass.pPixelShaderFunction != nullptr;
    }
}

// The technique lets go of the effect, but keeps its name, pass flags and shader. With m_pkEffect
// null the next BindHandle cannot take its early return and looks the handle up afresh.
void KyD3DXEffectTechnique::ReleaseHandle() {
    m_hTechnique = nullptr;
    m_pkEffect = nullptr;
    if (m_spShader) m_spShader->ReleaseEffectData();
}

// Makes the shader on first request and returns the same one until ReleaseShader. A failure stores
// nothing, so a later request tries again.
KyD3DXEffectShader* KyD3DXEffectTechnique::GetShader(KyDX9Renderer* renderer) {
    if (m_spShader) return m_spShader;
    // After ReleaseHandle there is nothing to make a shader from; this is why the library links
    // the file again before it asks.
    if (m_hTechnique == nullptr || m_pkEffect == nullptr) return nullptr;

    // The bone palette: the first palette parameter long enough that the
    // technique's programs read.
    uint32_t boneRegisters = 4;
    // These starting values, 4 registers and skin bone matrices, stand when no parameter
    // qualifies.
    bool boneMatrices = false;
    if (m_uiBonesPerPartition != 0) {
        for (const KyD3DXEffectParameter* parameter : m_kParameters) {
            if (!IsPredefined(parameter)) continue;
            const uint32_t code = parameter->m_uiPredefinedMapping;
            if (code < kBoneMatrix3 || code > kSkinBoneMatrix4) continue;
            const D3DXHANDLE handle = m_pkEffect->GetParameterByName(nullptr, parameter->m_kName.GetText());
            D3DXPARAMETER_DESC desc;
            if (handle == nullptr || FAILED(m_pkEffect->GetParameterDesc(handle, &desc))) continue;
            // The array must hold a whole partition: with 20 bones per partition, one of 16
            // elements is passed over and one of 30 is taken. A parameter that is not an array
            // reports 0 elements and so drops out too.
            if (desc.Elements < m_uiBonesPerPartition || !m_pkEffect->IsParameterUsed(handle, m_hTechnique)) continue;
            // Code 35 gives 3 registers and skin bone matrices; code 34 gives 4 registers and bone
            // matrices.
            boneRegisters = code == kBoneMatrix3 || code == kSkinBoneMatrix3 ? 3 : 4;
            boneMatrices = code == kBoneMatrix3 || code == kBoneMatrix4;
            break;
        }
    }

    // A technique the device cannot run gives no shader. GetBestShader relies on this null to move
    // on to the next implementation.
    if (FAILED(m_pkEffect->ValidateTechnique(m_hTechnique))) return nullptr;
    // The manager is set on the whole effect, so it serves every technique of that effect and not
    // just this one.
    m_pkEffect->SetStateManager(KyD3DXEffectStateManager::GetEffectStateManager(renderer));

    KyPointer<KyD3DXEffectShader> shader = new (std::nothrow) KyD3DXEffectShader;
    if (!shader) return nullptr;
    // A plain back pointer, since the technique holds the shader. The destructor and ReleaseShader
    // must therefore detach it before this technique lets go.
    shader->SetTechnique(this);
    // This is the name the library uses to find the technique again when it is given only the
    // shader to release.
    if (m_spImplementationDesc) shader->SetName(KyFixedString(m_spImplementationDesc->GetName()));
    shader->SetImplementation(m_uiImplementation);
    shader->SetUsesRenderState(m_bUsesEngineRenderState);
    shader->SetUsesEngineLightState(m_bUsesEngineLightState);
    shader->SetConvertBlendIndices(m_bBlendIndicesAsD3DColor);
    if (m_uiBonesPerPartition != 0) shader->SetBoneRegisters(boneRegisters, boneMatrices);
    m_spShader = shader;
    return m_spShader;
}

// Detaches before dropping the reference, because others may still hold the shader. The next
// GetShader makes a new one.
bool KyD3DXEffectTechnique::ReleaseShader() {
    if (!m_spShader) return false;
    m_spShader->DetachTechnique();
    m_spShader = nullptr;
    return true;
}

// A pass number beyond the list answers false instead of reading past its end; the pixel version
// does the same.
bool KyD3DXEffectTechnique::PassHasVertexShader(uint32_t pass) const {
    return pass < m_kVertexPasses.size() && m_kVertexPasses[pass] != 0;
}

bool KyD3DXEffectTechnique::PassHasPixelShader(uint32_t pass) const {
    return pass < m_kPixelPasses.size() && m_kPixelPasses[pass] != 0;
}

// True for an empty list, while AnySet answers false for it.
bool KyD3DXEffectTechnique::AllSet(const std::vector<uint8_t>& passes) {
    return std::all_of(passes.begin(), passes.end(), [](uint8_t set) { return set != 0; });
}

bool KyD3DXEffectTechnique::AnySet(const std::vector<uint8_t>& passes) {
    // Comparing with 1 works because BindHandle stores the result of a comparison, which is
    // exactly 0 or 1.
    return std::any_of(passes.begin(), passes.end(), [](uint8_t set) { return set == 1; });
}

// =====================================================================
// [SECTION] Technique set
// =====================================================================

KyD3DXEffectTechniqueSet::~KyD3DXEffectTechniqueSet() = default;

// The implementation number is the slot index, and gaps stay null: adding number 3 to a set of
// size 1 makes the size 4, with slots 1 and 2 empty. Code that walks the slots has to allow for
// that.
void KyD3DXEffectTechniqueSet::AddTechnique(KyD3DXEffectTechnique* technique) {
    if (technique == nullptr) return;
    const uint32_t slot = technique->GetImplementation();
    if (slot >= m_kTechniques.size()) m_kTechniques.resize(static_cast<size_t>(slot) + 1);
    // The remembered best is a plain pointer. It is forgotten before its slot is overwritten,
    // since that may destroy the technique.
    if (m_pkBest == m_kTechniques[slot].Get()) m_pkBest = nullptr;
    m_kTechniques[slot] = technique;
}

// Counts filled slots rather than the list's length: techniques at 0 and 3 give 2, although the
// list has 4 entries.
uint32_t KyD3DXEffectTechniqueSet::GetTechniqueCount() const {
    return static_cast<uint32_t>(std::count_if(m_kTechniques.begin(), m_kTechniques.end(),
                                               [](const KyPointer<KyD3DXEffectTechnique>& t) { return bool(t); }));
}

// The fallback applies only when the slot holds no technique. If there is one but it cannot give a
// shader, the answer is null.
KyD3DXEffectShader* KyD3DXEffectTechniqueSet::GetShader(KyDX9Renderer* renderer, uint32_t implementation) {
    if (KyD3DXEffectTechnique* technique = GetTechnique(implementation)) return technique->GetShader(renderer);
    return GetBestShader(renderer);
}

// Tries the implementations from the lowest number up, takes the first that gives a shader and
// remembers its technique. Later calls go straight to that technique without searching.
KyD3DXEffectShader* KyD3DXEffectTechniqueSet::GetBestShader(KyDX9Renderer* renderer) {
    if (m_pkBest != nullptr) return m_pkBest->GetShader(renderer);
    for (const KyPointer<KyD3DXEffectTechnique>& technique : m_kTechniques) {
        if (!technique) continue;
        if (KyD3DXEffectShader* shader = technique->GetShader(renderer)) {
            m_pkBest = technique;
            shader->SetBestImplementation(true);
            return shader;
        }
    }
    return nullptr;
}

// The techniques and the remembered best stay in the set; only their ties to the effect are cut.
void KyD3DXEffectTechniqueSet::ReleaseHandles() {
    for (const KyPointer<KyD3DXEffectTechnique>& technique : m_kTechniques)
        if (technique) technique->ReleaseHandle();
}

// Built once and then returned again, so the attributes passed in matter only on the call that
// builds it.
KyShaderDesc* KyD3DXEffectTechniqueSet::GetShaderDesc(const KyD3DXEffectAttributeList& attributes) {
    if (m_spShaderDesc) return m_spShaderDesc;
    KyPointer<KyShaderDesc> desc = new (std::nothrow) KyShaderDesc;
    if (!desc) return nullptr;
    desc->SetName(m_kName.GetText());
    // The description text of the whole shader is taken from implementation 0, if there is one.
    if (KyD3DXEffectTechnique* first = GetTechnique(0))
        if (first->GetImplementationDesc() != nullptr) desc->SetDescription(first->GetImplementationDesc()->GetDescription());
    desc->SetImplementationCount(GetTechniqueCount());
    for (uint32_t i = 0; i < attributes.GetCount(); ++i) {
        // Each attribute is copied, so the description does not depend on the caller's list
        // afterwards.
        KyPointer<KyShaderAttributeDesc> copy = new (std::nothrow) KyShaderAttributeDesc;
        if (!copy) return nullptr;
        *copy = *attributes.GetAt(i);
        desc->AddDescription(copy);
    }
    for (uint32_t slot = 0; slot < m_kTechniques.size(); ++slot) {
        KyShaderRequirementDesc* implementation =
            m_kTechniques[slot] ? m_kTechniques[slot]->GetImplementationDesc() : nullptr;
        if (implementation == nullptr) continue;
        desc->Absorb(*implementation);
        // Filed under the slot number, which is the implementation number a request uses.
        desc->SetImplementationDesc(slot, implementation);
    }
    // Stored only when complete. A failed allocation above drops the partial description, and the
    // next call starts over.
    m_spShaderDesc = desc;
    return m_spShaderDesc;
}
