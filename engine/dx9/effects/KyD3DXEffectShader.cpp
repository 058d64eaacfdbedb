// The effect shader's draw steps and its link to the technique's effect.
#include "engine/dx9/effects/KyD3DXEffectShader.h"

#include <algorithm>
#include <vector>

#include "engine/dx9/effects/KyD3DXEffectFile.h"
#include "engine/dx9/effects/KyD3DXEffectParameter.h"
#include "engine/dx9/effects/KyD3DXEffectStateManager.h"
#include "engine/dx9/effects/KyD3DXEffectTechnique.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyTimeSyncController.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShaderDeclaration.h"

using namespace gpu;

const KyRTTI KyD3DXEffectShader::ms_RTTI("KyD3DXEffectShader", &KyD3DShader::ms_RTTI);

KyD3DXEffectShader::~KyD3DXEffectShader() { ReleaseEffectData(); }

// The name goes straight into %s of the error messages, so an unset name becomes an empty string
// instead of null.
const char* KyD3DXEffectShader::NameText() const {
    const char* name = GetName().GetText();
    return name != nullptr ? name : "";
}

// Afterwards the shader stays inert: RelinkEffectData returns at once without a technique, and
// PreProcessPipeline answers -1.
void KyD3DXEffectShader::DetachTechnique() {
    ReleaseEffectData();
    m_pkTechnique = nullptr;
}

// A shader without a name is refused before any link is tried. Success also needs both the effect
// and the technique handle, since the draw steps use the two together.
bool KyD3DXEffectShader::Initialize() {
    if (m_bInitializedFlag) return true;
    if (!KyD3DShader::Initialize()) return false;
    const char* name = GetName().GetText();
    if (name == nullptr || name[0] == '\0') return false;
    RelinkEffectData();
    if (m_pkEffect == nullptr || m_hTechnique == nullptr) return false;
    return m_bInitializedFlag;
}

void KyD3DXEffectShader::RelinkEffectData() {
    if (m_pkTechnique == nullptr) return;
    // The file let its effect go (a device or renderer change): it makes
    // the effect again on the renderer's device and binds the handles anew.
    KyD3DXEffectFile* file = m_pkTechnique->GetFile();
    if (file != nullptr && (file->GetEffect() == nullptr || !file->IsOnDevice())) {
        KyDX9Renderer* renderer = m_pkRenderer != nullptr ? m_pkRenderer : KyDX9Renderer::GetCurrent();
        if (renderer != nullptr) file->Relink(renderer);
    }
    if (m_pkTechnique->GetEffect() == nullptr) return;
    // The shader holds its own reference, gained through QueryInterface and given back in
    // DropEffect. It is taken only when the technique's effect differs from the one held, so
    // relinking to the same effect adds no second reference. If the query fails, the old effect is
    // already dropped and both effect and handle stay null, which PreProcessPipeline takes as a
    // reason to try again.
    if (m_pkEffect != m_pkTechnique->GetEffect()) {
        DropEffect();
        void* full = nullptr;
        if (FAILED(m_pkTechnique->GetEffect()->QueryInterface(IID_ID3DXEffect, &full)) || full == nullptr) return;
        m_pkEffect = static_cast<ID3DXEffect*>(full);
    }
    // Read again even when the effect is unchanged, because a handle has meaning only inside the
    // effect that gave it.
    m_hTechnique = m_pkTechnique->GetHandle();
    // A table the technique brings is preferred; otherwise one is worked out from what the vertex
    // programs read.
    if (m_pkTechnique->HasSemanticAdapterTable())
        GetSemanticAdapterTable().Copy(m_pkTechnique->GetSemanticAdapterTable());
    else
        BuildAdapterTableFromPasses();
}

// Gathers the inputs of the vertex programs over all passes into one declaration, because a single
// adapter table serves the whole technique. Passes that can't be described or have no vertex
// program are skipped, and if no input is found the shader's table is left as it was.
void KyD3DXEffectShader::BuildAdapterTableFromPasses() {
    if (m_pkEffect == nullptr || m_hTechnique == nullptr) return;
    D3DXTECHNIQUE_DESC technique;
    if (FAILED(m_pkEffect->GetTechniqueDesc(m_hTechnique, &technique))) return;
    // What the passes' vertex programs read, each (usage, index) once.
    std::vector<D3DXSEMANTIC> inputs;
    for (uint32_t pass = 0; pass < technique.Passes; ++pass) {
        D3DXPASS_DESC desc;
        if (FAILED(m_pkEffect->GetPassDesc(m_pkEffect->GetPass(m_hTechnique, pass), &desc)) ||
            desc.pVertexShaderFunction == nullptr)
            continue;
        UINT count = 0;
        // The first call, with a null buffer, only asks for the count; the second fills the
        // vector, which is then cut to the number really written.
        if (FAILED(D3DXGetShaderInputSemantics(desc.pVertexShaderFunction, nullptr, &count)) || count == 0) continue;
        std::vector<D3DXSEMANTIC> read(count);
        if (FAILED(D3DXGetShaderInputSemantics(desc.pVertexShaderFunction, read.data(), &count))) continue;
        read.resize(std::min<size_t>(read.size(), count));
        for (const D3DXSEMANTIC& semantic : read) {
            const bool seen = std::any_of(inputs.begin(), inputs.end(), [&](const D3DXSEMANTIC& other) {
                return other.Usage == semantic.Usage && other.UsageIndex == semantic.UsageIndex;
            });
            if (!seen) inputs.push_back(semantic);
        }
    }
    if (inputs.empty()) return;
    KyPointer<KyShaderDeclaration> declaration =
        KyShaderDeclaration::Create(static_cast<uint32_t>(inputs.size()), 1);
    if (!declaration) return;
    uint32_t entry = 0;
    for (const D3DXSEMANTIC& input : inputs) {
        int32_t engineRegister = -1;
        uint32_t dataType = 0;
        // The entry number advances only for inputs the engine can supply, so the filled entries
        // stay contiguous. With POSITION, FOG and TEXCOORD1, FOG is passed over and the other two
        // take entries 0 and 1.
        if (!EngineInput(input.Usage, input.UsageIndex, engineRegister, dataType)) continue;
        declaration->SetEntry(0, entry++, engineRegister, dataType, KyShaderDeclaration::GetUsageName(input.Usage),
                              input.UsageIndex, 0);
    }
    // A technique that skins by a bone palette reads the mesh's bind pose:
    // the device blends it, and a palette-skinned mesh has no other.
    CreateSemanticAdapterTable(declaration, m_pkTechnique != nullptr && m_pkTechnique->GetBonesPerPartition() > 0);
}

// Maps a Direct3D usage to the engine's register and data type. Only TEXCOORD looks at the index;
// the other usages give the same register whatever it is. On false the outputs are left untouched.
bool KyD3DXEffectShader::EngineInput(uint32_t usage, uint32_t index, int32_t& engineRegister, uint32_t& dataType) {
    switch (usage) {
    case D3DDECLUSAGE_POSITION: engineRegister = 0; dataType = 2; return true;
    case D3DDECLUSAGE_BLENDWEIGHT: engineRegister = 8; dataType = 2; return true;
    case D3DDECLUSAGE_BLENDINDICES: engineRegister = 9; dataType = 5; return true;
    case D3DDECLUSAGE_NORMAL: engineRegister = 10; dataType = 2; return true;
    case D3DDECLUSAGE_TEXCOORD:
        // Sets 0 to 7 take registers 12 to 19, so TEXCOORD3 gives 15. Index 8 would land on 20,
        // which belongs to the tangent.
        if (index > 7) return false;
        engineRegister = 12 + static_cast<int32_t>(index);
        dataType = 1;
        return true;
    case D3DDECLUSAGE_TANGENT: engineRegister = 20; dataType = 2; return true;
    case D3DDECLUSAGE_BINORMAL: engineRegister = 21; dataType = 2; return true;
    case D3DDECLUSAGE_COLOR: engineRegister = 11; dataType = 4; return true;
    default: return false;
    }
}

// Effect and handle are cleared together, as the handle must not outlive its effect. Calling it
// again does nothing more, since the pointer is null by then.
void KyD3DXEffectShader::DropEffect() {
    if (m_pkEffect != nullptr) m_pkEffect->Release();
    m_pkEffect = nullptr;
    m_hTechnique = nullptr;
}

// Clearing the flag makes the next Initialize go through the link again instead of returning
// early.
void KyD3DXEffectShader::ReleaseEffectData() {
    DropEffect();
    m_bInitializedFlag = false;
}

// The loss is passed to the factory together with the renderer's reset count; this method does not
// give up the shader's own effect reference. Without a renderer nothing is passed on.
void KyD3DXEffectShader::OnDeviceLost() {
    KyD3DXEffectFactory::Get();
    if (m_pkRenderer != nullptr) KyD3DXEffectFactory::HandleLostDevice(m_pkRenderer->GetResetCount());
}

void KyD3DXEffectShader::OnDeviceReset() {
    KyD3DXEffectFactory::Get();
    if (m_pkRenderer != nullptr) KyD3DXEffectFactory::HandleResetDevice(m_pkRenderer->GetResetCount());
}

bool KyD3DXEffectShader::PrepareGeometry(KyRenderObject* object, KyMaterialInstance* instance) {
    if (object == nullptr) return false;
    if (m_pkTechnique != nullptr && m_pkTechnique->UsesTime()) {
        // The time parameters read the time this controller keeps on the
        // object; the selective update must reach the object for it to run.
        KyPointer<KyTimeSyncController> clock = new (std::nothrow) KyTimeSyncController();
        // If the allocation fails the geometry is still prepared, only without this controller.
        if (clock) clock->SetTarget(object);
        object->SetFlag(KyAVObject::kSelectiveUpdate, true);
        // The flag is set on each ancestor up to the root, because an update that comes down the
        // tree would stop at a parent without it.
        for (KyNode* parent = object->GetParent(); parent != nullptr; parent = parent->GetParent())
            parent->SetFlag(KyAVObject::kSelectiveUpdate, true);
    }
    return KyD3DShader::PrepareGeometry(object, instance);
}

// The answer depends on m_uiCurrentPass, so it holds only between FirstPass and the NextPass that
// ends the loop, and it can change from pass to pass.
bool KyD3DXEffectShader::CurrentPassHasVertexShader() const {
    return m_pkTechnique != nullptr && m_pkTechnique->PassHasVertexShader(m_uiCurrentPass);
}

// Gives a shader without an effect another chance to link just before drawing, and marks it
// initialized if that works.
int32_t KyD3DXEffectShader::PreProcessPipeline(KyShaderCallContext& context) {
    if (m_pkTechnique == nullptr) return -1;  // detached: nothing to draw with
    if (m_pkEffect == nullptr || m_hTechnique == nullptr) {
        RelinkEffectData();
        if (m_pkEffect != nullptr && m_hTechnique != nullptr) m_bInitializedFlag = true;
    }
    // The base step runs even when the effect is missing. Its own nonzero result is then returned
    // in preference to -1, so the caller sees a failure either way.
    const int32_t result = KyD3DShader::PreProcessPipeline(context);
    if (m_pkEffect == nullptr) {
        KyRenderer::Error("KyD3DXEffectShader::PreProcessPipeline - %s - Effect failed to load\n", NameText());
        return result != 0 ? result : -1;
    }
    // Must come before FirstPass, because Begin starts whichever technique is current on the
    // effect.
    m_pkEffect->SetTechnique(m_hTechnique);
    return result;
}

// Opens the effect and returns the number of passes. Each pass then needs BeginPass from
// SetupShaderPrograms and EndPass from PostRenderSubmesh, and NextPass closes the effect after the
// last one.
uint32_t KyD3DXEffectShader::FirstPass() {
    m_uiCurrentPass = 0;
    m_uiPassCount = 0;
    if (m_pkEffect == nullptr) return 0;
    UINT passes = 0;
    if (FAILED(m_pkEffect->Begin(&passes, 7))) {
        // Nothing began: no pass to draw and no End to call.
        KyRenderer::Error("KyD3DXEffectShader::FirstPass - %s - ID3DXEffect::Begin failed\n", NameText());
        return 0;
    }
    m_uiPassCount = passes;
    // With zero passes the caller has nothing to step through, so the Begin is balanced here.
    // NextPass would not do it: it moves the index to 1, which no longer equals the count of 0.
    if (m_uiPassCount == 0) m_pkEffect->End();
    return m_uiPassCount;
}

// A pass with a vertex program only needs the world matrix handed to the renderer; a pass without
// one takes the base class's transform setup.
int32_t KyD3DXEffectShader::SetupObjectTransforms(KyShaderCallContext& context) {
    if (CurrentPassHasVertexShader()) {
        if (m_pkRenderer != nullptr) m_pkRenderer->SetModelTransform(context.m_kWorld, false);
        return 0;
    }
    return KyD3DShader::SetupObjectTransforms(context);
}

int32_t KyD3DXEffectShader::SetupShaderPrograms(KyShaderCallContext& context) {
    if (m_pkEffect == nullptr || m_pkTechnique == nullptr) return 0;
    const bool vertexProgram = CurrentPassHasVertexShader();
    // Parameters are set anew for each pass, before BeginPass, since their values depend on the
    // drawn object and on whether this pass has a vertex program.
    for (uint32_t i = 0; i < m_pkTechnique->GetParameterCount(); ++i) {
        KyD3DXEffectParameter* parameter = m_pkTechnique->GetParameterAt(i);
        const uint32_t result = parameter->SetParameter(context, m_pkEffect, vertexProgram);
        // A missing light or texture effect is no error, because the parameter's defaults were set
        // instead. Other codes, such as kNoValue, are logged, and the loop goes on so that one bad
        // parameter doesn't stop the draw.
        if (result == KyD3DXEffectParameter::kSet || result == KyD3DXEffectParameter::kMissingEffect) continue;
        const char* geometry = context.m_pkObject != nullptr ? context.m_pkObject->GetName().GetText() : nullptr;
        KyRenderer::Error("%s - %s - Parameter %s failed to be set on geometry with name \"%s\"\n",
                          "KyD3DXEffectShader::SetupShaderPrograms", NameText(),
                          parameter->m_kName.GetText() != nullptr ? parameter->m_kName.GetText() : "",
                          geometry != nullptr ? geometry : "");
    }
    KyD3DXEffectStateManager* manager = KyD3DXEffectStateManager::GetEffectStateManager(m_pkRenderer);
    // Reset before BeginPass, so that the highest stage read back below reflects this pass and not
    // an earlier one.
    if (manager != nullptr) manager->ResetHighestTextureStage();
    if (FAILED(m_pkEffect->BeginPass(m_uiCurrentPass)))
        KyRenderer::Error("KyD3DXEffectShader::SetupShaderPrograms - %s - ID3DXEffect::BeginPass failed\n", NameText());
    if (FAILED(m_pkEffect->CommitChanges()))
        KyRenderer::Error("KyD3DXEffectShader::SetupShaderPrograms - %s - ID3DXEffect::CommitChanges failed\n",
                          NameText());
    // Stages the effect left alone must not keep an earlier draw's texture.
    if (manager != nullptr && m_pkRenderState != nullptr && m_pkRenderer != nullptr) {
        // Clearing starts one above the highest stage used. With highest stage 2 and 8 samplers,
        // stages 3 to 7 are visited, and those already empty are left alone.
        for (uint32_t stage = static_cast<uint32_t>(manager->GetHighestTextureStage() + 1);
             stage < m_pkRenderer->GetSamplerCount(); ++stage)
            if (m_pkRenderState->GetTexture(stage) != nullptr) m_pkRenderState->SetTexture(stage, nullptr);
    }
    return 0;
}

// Closes the pass opened in SetupShaderPrograms, and must run before NextPass moves on or ends the
// effect. A failure is only logged.
int32_t KyD3DXEffectShader::PostRenderSubmesh(KyShaderCallContext&) {
    if (m_pkEffect != nullptr && FAILED(m_pkEffect->EndPass()))
        KyRenderer::Error("%s - %s - ID3DXEffect::EndPass failed\n", "KyD3DXEffectShader::PostRenderSubmesh",
                          NameText());
    return 0;
}

// Returns how many passes remain, counting the one just entered. With two passes the first call
// returns 1; the second reaches the count, calls End and returns 0.
uint32_t KyD3DXEffectShader::NextPass() {
    ++m_uiCurrentPass;
    if (m_uiCurrentPass >= m_uiPassCount) {
        if (m_uiCurrentPass == m_uiPassCount && m_pkEffect != nullptr) m_pkEffect->End();
        // Holding the index at the count means a further call steps past it, fails the equality
        // test and does not call End twice.
        m_uiCurrentPass = m_uiPassCount;
        return 0;
    }
    return m_uiPassCount - m_uiCurrentPass;
}

// These four queries describe the technique as a whole, not the current pass. A detached shader
// answers false to each, including the "all passes" ones.
bool KyD3DXEffectShader::VertexProgramInAllPasses() const {
    return m_pkTechnique != nullptr && m_pkTechnique->AllPassesHaveVertexShader();
}
bool KyD3DXEffectShader::VertexProgramInAnyPass() const {
    return m_pkTechnique != nullptr && m_pkTechnique->AnyPassHasVertexShader();
}
bool KyD3DXEffectShader::PixelProgramInAllPasses() const {
    return m_pkTechnique != nullptr && m_pkTechnique->AllPassesHavePixelShader();
}
bool KyD3DXEffectShader::PixelProgramInAnyPass() const {
    return m_pkTechnique != nullptr && m_pkTechnique->AnyPassHasPixelShader();
}
