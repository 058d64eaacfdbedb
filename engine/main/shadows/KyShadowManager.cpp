// The process-wide shadow manager.
//
// Index: life and creator hooks; techniques; click generators; shadow
// generators; per frame; shadow maps and their memory.
#include "engine/main/shadows/KyShadowManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/shadows/KyShadowClickValidator.h"
#include "engine/main/materials/KyFragmentMaterial.h"
#include "engine/main/materials/KyMaterialShadowQueries.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/main/shadows/KyShadowSortProcessor.h"
#include "engine/main/shadows/KyShadowVisitor.h"
#include "engine/main/shadows/materials/KyShadowWriteMaterial.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Assert/Assert.h"
#include "tov/Log/Log.h"

namespace {

KyShadowManager* s_manager = nullptr;  // main thread

KyShadowVisitor* CreateDefaultVisitor() {
    return tov::NewObject<KyDefaultShadowVisitor>();
}

KyShadowManager::ShadowVisitorCreator s_visitorCreator = &CreateDefaultVisitor;
KyShadowManager::ClickValidatorCreator s_validatorCreator = &KyShadowClickValidator::Create;
KyShadowManager::CullingProcessCreator s_cullingProcessCreator = nullptr;
KyShadowManager::DiagnosticSink s_diagnosticSink = nullptr;

struct StandardTechnique {
    const char* name;
    const char* read[3];
    const char* write[3];
    bool variance;
    uint16_t slot;
};

constexpr StandardTechnique kStandardTechniques[] = {
    {"KyStandardShadowTechnique",
     {"ShadowMap", "ShadowCubeMap", "SpotShadowMap"},
     {"WriteDepthToColor", "WriteDepthToColor", "WriteDepthToColor"},
     false, 0},
    {"KyPCFShadowTechnique",
     {"PCFShadowMap", "ShadowCubeMap", "SpotPCFShadowMap"},
     {"WriteDepthToColor", "WriteDepthToColor", "WriteDepthToColor"},
     false, 1},
    {"KyVSMShadowTechnique",
     {"VSMShadowMap", "ShadowCubeMap", "SpotVSMShadowMap"},
     {"WriteVSMDepthToColor", "WriteDepthToColor", "WriteVSMDepthToColor"},
     true, 2},
};

// Back faces (directional, point, spot), then front faces.
constexpr float kStandardDepthBiases[6] = {0.0f, 0.98f, 0.0f, 0.0001f, 0.96f, 0.0001f};

KyShadowClickValidator* AsShadowClickValidator(KyRenderClickValidator* validator) {
    return validator != nullptr ? KyRecordCast<KyShadowClickValidator>(validator) : nullptr;
}

// What the standard material asks of the shadow system, answered from the
// manager of the moment. Split-shadow settings come with the slices.
class ManagerShadowQueries : public KyMaterialShadowQueries {
public:
    bool IsActive() const override {
        const KyShadowManager* manager = KyShadowManager::Get();
        return manager != nullptr && manager->GetShadowsEnabled();
    }
    uint16_t GetActiveTechniqueID(uint32_t slot) const override {
        const KyShadowManager* manager = KyShadowManager::Get();
        const KyShadowTechnique* technique =
            manager != nullptr && slot < KyShadowManager::kActiveTechniqueSlots
                ? manager->GetActiveTechnique(static_cast<uint16_t>(slot))
                : nullptr;
        return technique != nullptr ? technique->GetKnownID() : 0;
    }
    bool GetTechnique(uint16_t id, const char* (&readFragments)[3], bool& pointCubeMaps) const override {
        const KyShadowManager* manager = KyShadowManager::Get();
        const KyShadowTechnique* technique = manager != nullptr ? manager->GetKnownTechniqueAt(id) : nullptr;
        if (technique == nullptr) return false;
        for (uint32_t kind = 0; kind < KyShadowTechnique::kLightKinds; ++kind)
            readFragments[kind] = technique->GetReadFragmentName(kind).GetText();
        pointCubeMaps = technique->GetPointLightCapable();
        return true;
    }
    bool GetPSSMSettings(const KyShadowGenerator* generator, uint32_t& sliceCount,
                         bool& transitions) const override {
        KyShadowManager* manager = KyShadowManager::Get();
        KyShadowClickGenerator* active = manager != nullptr ? manager->GetActiveShadowClickGenerator() : nullptr;
        if (active == nullptr || !active->GetRTTI()->IsKindOf(&KyPSSMShadowClickGenerator::ms_RTTI) ||
            generator == nullptr ||
            !KyPSSMShadowClickGenerator::IsPSSMGenerator(generator, generator->GetDynamicEffect()))
            return false;
        // The settings are made on first request; the generator itself is untouched.
        const KyPSSMSplitSettings* settings = static_cast<KyPSSMShadowClickGenerator*>(active)->GetSettings(
            const_cast<KyShadowGenerator*>(generator), true);
        if (settings == nullptr) return false;
        sliceCount = settings->GetSliceCount();
        transitions = settings->GetTransitionsEnabled();
        return true;
    }
};

ManagerShadowQueries s_queries;

const char* NameOf(const KyShadowTechnique* technique) {
    return technique != nullptr && technique->GetName().GetText() != nullptr ? technique->GetName().GetText() : "";
}

}  // namespace

// ==== Life and creator hooks ==============================================

KyShadowManager::KyShadowManager() {
    // A registered fragment material of the write material's name serves as
    // it; otherwise the kind's own write material is made (caches not set up
    // here: a current renderer sets them up now, a later one at its device's
    // creation).
    KyRenderer* renderer = KyRenderer::GetRenderer();
    for (uint32_t kind : {uint32_t{KyShadowTechnique::kDirectional}, uint32_t{KyShadowTechnique::kSpot},
                          uint32_t{KyShadowTechnique::kPoint}}) {
        KyMaterial* found = KyMaterial::GetMaterial(KyFixedString(KyShadowWriteMaterial::GetMaterialName(kind)));
        auto* material = dynamic_cast<KyFragmentMaterial*>(found);
        if (material == nullptr) {
            KyShadowWriteMaterial* own = KyShadowWriteMaterial::Create(kind, false);
            m_aspOwnWriteMaterials[kind] = own;
            material = own;
            if (material != nullptr && renderer != nullptr) renderer->SetUpProgramCache(material);
        }
        m_apkWriteMaterials[kind] = material;
        m_aspSortProcessors[kind] = new KyShadowSortProcessor(m_apkWriteMaterials[kind]);
    }
    m_pkVisitor = s_visitorCreator != nullptr ? s_visitorCreator() : nullptr;
    if (s_cullingProcessCreator != nullptr) m_spCullingProcess = s_cullingProcessCreator();
    if (s_validatorCreator != nullptr) m_spValidator = s_validatorCreator();
    if (auto* validator = AsShadowClickValidator(m_spValidator)) validator->SetCullingProcess(m_spCullingProcess);
}

KyShadowManager::~KyShadowManager() {
    // Generators first: their maps go back before the pools close.
    m_kActiveGenerators.RemoveAll();
    m_kGenerators.RemoveAll();
    DestroyAllShadowMaps();
    DestroyAllShadowCubeMaps();
    for (KyPointer<KyShadowTechnique>& technique : m_aspKnown) technique = nullptr;
    for (KyPointer<KyShadowTechnique>& technique : m_aspActive) technique = nullptr;
    tov::DeleteObject(m_pkVisitor);
    m_pkVisitor = nullptr;
    m_kRenderClicks.RemoveAll();
    m_spValidator = nullptr;
    for (KyPointer<KyRenderListProcessor>& processor : m_aspSortProcessors) processor = nullptr;
    for (KyPointer<KyMaterial>& material : m_aspOwnWriteMaterials) material = nullptr;
    m_spCullingProcess = nullptr;
    m_spSceneCamera = nullptr;
    m_kClickGenerators.RemoveAll();
}

bool KyShadowManager::Initialize() {
    if (s_manager != nullptr) return false;
    s_manager = tov::NewObject<KyShadowManager>();
    if (s_manager == nullptr) return false;
    for (const StandardTechnique& row : kStandardTechniques) {
        KyPointer<KyShadowTechnique> technique =
            row.variance ? new KyVSMShadowTechnique(row.name, row.read[0], row.read[1], row.read[2], row.write[0],
                                                    row.write[1], row.write[2], true, false)
                         : new KyShadowTechnique(row.name, row.read[0], row.read[1], row.read[2], row.write[0],
                                                 row.write[1], row.write[2], true, false);
        for (uint32_t i = 0; i < 6; ++i) technique->SetDefaultDepthBias(i, kStandardDepthBiases[i]);
        if (row.variance)
            technique->SetShadowMapFormat(
                {KyTexture::LAYOUT_FLOAT_RGBA64, KyTexture::ALPHA_AUTO, KyTexture::MIPMAP_OFF});
        s_manager->RegisterTechnique(technique, row.slot, row.slot);
    }
    KyStream::RegisterLoader(KyShadowGenerator::kLoaderName, &KyCreateObject<KyShadowGenerator>);
    KyMaterialShadowQueries::Install(&s_queries);
    s_manager->AddClickGenerator(new KyDefaultShadowClickGenerator());
    s_manager->SetActiveClickGenerator(KyDefaultShadowClickGenerator::kName);
    return true;
}

void KyShadowManager::Shutdown() {
    if (s_manager == nullptr) return;
    KyStream::UnregisterLoader(KyShadowGenerator::kLoaderName);
    if (KyMaterialShadowQueries::Get() == &s_queries) KyMaterialShadowQueries::Install(nullptr);
    // Generators that outlive the manager keep no map of its pools.
    for (uint32_t i = 0; i < s_manager->m_kGenerators.GetCount(); ++i)
        if (KyShadowGenerator* generator = s_manager->m_kGenerators.GetAt(i)) generator->ForgetShadowMaps();
    tov::DeleteObject(s_manager);
    s_manager = nullptr;
}

KyShadowManager* KyShadowManager::Get() {
    return s_manager;
}

void KyShadowManager::SetShadowVisitorCreator(ShadowVisitorCreator creator) {
    s_visitorCreator = creator;
    if (s_manager == nullptr || s_manager->m_pkVisitor == nullptr) return;
    tov::DeleteObject(s_manager->m_pkVisitor);
    s_manager->m_pkVisitor = creator != nullptr ? creator() : nullptr;
}

void KyShadowManager::SetClickValidatorCreator(ClickValidatorCreator creator) {
    s_validatorCreator = creator;
    if (s_manager == nullptr || !s_manager->m_spValidator) return;
    // A replacement is given neither the camera nor the culling process.
    s_manager->m_spValidator = creator != nullptr ? creator() : nullptr;
}

void KyShadowManager::SetCullingProcessCreator(CullingProcessCreator creator) {
    s_cullingProcessCreator = creator;
    if (s_manager == nullptr || !s_manager->m_spCullingProcess) return;
    s_manager->m_spCullingProcess = creator != nullptr ? creator() : nullptr;
    if (auto* validator = AsShadowClickValidator(s_manager->m_spValidator))
        validator->SetCullingProcess(s_manager->m_spCullingProcess);
}

void KyShadowManager::SetDiagnosticSink(DiagnosticSink sink) {
    s_diagnosticSink = sink;
}

void KyShadowManager::Diagnose(const char* format, ...) const {
    char text[kDiagnosticCapacity];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (s_diagnosticSink != nullptr) s_diagnosticSink(text);
    else TOV_LOG(tov::kLogErr3, "%s", text);
}

void KyShadowManager::SetSceneCamera(KyCamera* camera) {
    m_spSceneCamera = camera;
    if (auto* validator = AsShadowClickValidator(m_spValidator)) validator->SetCamera(camera);
}

// ==== Techniques ===========================================================

bool KyShadowManager::RegisterTechnique(KyShadowTechnique* technique, uint16_t activeSlot, uint16_t knownID) {
    TOV_ASSERT(activeSlot < kActiveTechniqueSlots && knownID < kKnownTechniqueIDs &&
               "technique slots are below 4 and ids below 16");
    if (technique == nullptr || activeSlot >= kActiveTechniqueSlots || knownID >= kKnownTechniqueIDs) return false;
    if (const KyShadowTechnique* holder = m_aspActive[activeSlot]) {
        Diagnose("Error: The ShadowTechnique [%s] attempted to register itself to an already used active "
                 "ShadowTechnique slot.\n The slot [%d] is use by the ShadowTechnique [%s]\n",
                 NameOf(technique), activeSlot, NameOf(holder));
        return false;
    }
    if (const KyShadowTechnique* holder = m_aspKnown[knownID]) {
        Diagnose("Error: The ShadowTechnique [%s] attempted to register itself to an already used known "
                 "ShadowTechnique ID.\n The ID [%d] is use by the ShadowTechnique [%s]\n",
                 NameOf(technique), knownID, NameOf(holder));
        return false;
    }
    m_aspActive[activeSlot] = technique;
    m_aspKnown[knownID] = technique;
    technique->SetActiveSlot(activeSlot);
    technique->SetKnownID(knownID);
    return true;
}

KyShadowTechnique* KyShadowManager::GetActiveTechnique(uint16_t slot) const {
    return slot < kActiveTechniqueSlots ? m_aspActive[slot].Get() : nullptr;
}

KyShadowTechnique* KyShadowManager::GetActiveTechnique(const KyFixedString& name) const {
    for (const KyPointer<KyShadowTechnique>& technique : m_aspActive)
        if (technique && technique->GetName() == name) return technique;
    return nullptr;
}

KyShadowTechnique* KyShadowManager::GetKnownTechnique(const KyFixedString& name) const {
    for (const KyPointer<KyShadowTechnique>& technique : m_aspKnown)
        if (technique && technique->GetName() == name) return technique;
    return nullptr;
}

KyShadowTechnique* KyShadowManager::GetKnownTechniqueAt(uint16_t id) const {
    return id < kKnownTechniqueIDs ? m_aspKnown[id].Get() : nullptr;
}

KyShadowTechnique* KyShadowManager::FindTechnique(const char* name) const {
    if (name != nullptr)
        if (KyShadowTechnique* technique = GetActiveTechnique(KyFixedString(name))) return technique;
    return m_aspKnown[0];
}

// ==== Click generators ======================================================

bool KyShadowManager::AddClickGenerator(KyShadowClickGenerator* generator) {
    if (generator == nullptr) return false;
    // Held first: a new generator's first reference must not be a lookup's.
    const KyPointer<KyShadowClickGenerator> held(generator);
    if (GetClickGenerator(generator->GetName().GetText()) != nullptr) return false;
    return m_kClickGenerators.Add(held) != KyTArray<KyPointer<KyShadowClickGenerator>>::kMaxSize;
}

bool KyShadowManager::SetActiveClickGenerator(const char* name) {
    if (name == nullptr) return false;
    const KyFixedString wanted(name);
    int32_t found = -1;
    for (uint32_t i = 0; i < m_kClickGenerators.GetSize() && found < 0; ++i)
        if (KyShadowClickGenerator* generator = m_kClickGenerators.GetAt(i); generator && generator->GetName() == wanted)
            found = static_cast<int32_t>(i);
    if (found < 0) return false;
    m_iActiveClickGenerator = found;
    // The old generator's hooks hold maps of its own layout: all go back.
    for (uint32_t i = 0; i < m_kGenerators.GetCount(); ++i)
        if (KyShadowGenerator* generator = m_kGenerators.GetAt(i)) generator->ForgetShadowMaps();
    DestroyAllShadowMaps();
    // No generator holds a cube map any more: all are free for the new
    // click generator (none would ever be handed out or reclaimed again).
    m_kUnassignedCubeMaps.RemoveAll();
    for (CubeMapList::Node* node = m_kCubeMaps.GetHead(); node != nullptr; node = node->next)
        m_kUnassignedCubeMaps.AddTail(node->item);
    KyShadowClickGenerator* active = m_kClickGenerators.GetAt(static_cast<uint32_t>(found));
    active->PrepareShadowGenerators(m_kGenerators);
    for (uint32_t i = 0; i < m_kGenerators.GetCount(); ++i)
        if (KyShadowGenerator* generator = m_kGenerators.GetAt(i)) generator->SetNodeListsChanged(true);
    return true;
}

KyShadowClickGenerator* KyShadowManager::GetClickGenerator(const char* name) const {
    if (name == nullptr) return nullptr;
    const KyFixedString wanted(name);
    for (uint32_t i = 0; i < m_kClickGenerators.GetSize(); ++i)
        if (KyShadowClickGenerator* generator = m_kClickGenerators.GetAt(i); generator && generator->GetName() == wanted)
            return generator;
    return nullptr;
}

KyShadowClickGenerator* KyShadowManager::GetActiveShadowClickGenerator() const {
    return m_iActiveClickGenerator >= 0 ? m_kClickGenerators.GetAt(static_cast<uint32_t>(m_iActiveClickGenerator)).Get()
                                        : nullptr;
}

// ==== Shadow generators =====================================================

bool KyShadowManager::AddShadowGenerator(KyShadowGenerator* generator) {
    if (generator == nullptr || generator->GetDynamicEffect() == nullptr) return false;
    const KyPointer<KyShadowGenerator> held(generator);
    generator->GetDynamicEffect()->SetShadowGenerator(generator);
    bool deactivate = false;
    m_kLock.Lock();
    if (m_kGenerators.Find(generator) < 0) m_kGenerators.Append(generator);
    if (generator->GetActive() && m_kActiveGenerators.Find(generator) < 0) {
        if (m_kActiveGenerators.GetCount() < m_uiMaxActiveGenerators && generator->GetDynamicEffect()->GetSwitch())
            m_kActiveGenerators.Append(generator);
        else
            deactivate = true;
    }
    m_kLock.Unlock();
    if (deactivate) generator->SetActive(false, false, false);
    if (KyShadowClickGenerator* clicks = GetActiveShadowClickGenerator()) clicks->PrepareShadowGenerator(generator);
    return true;
}

void KyShadowManager::DeleteShadowGenerator(KyShadowGenerator* generator) {
    if (generator == nullptr) return;
    const KyPointer<KyShadowGenerator> held(generator);
    generator->ReleaseShadowMaps();
    m_kLock.Lock();
    m_kActiveGenerators.Remove(generator);
    m_kGenerators.Remove(generator);
    m_kLock.Unlock();
    if (KyDynamicEffect* effect = generator->GetDynamicEffect()) {
        // Off the lists first, so that deactivation does not ask them.
        generator->ClearActiveFlag();
        generator->SetDynamicEffect(nullptr);
        if (effect->GetShadowGenerator() == generator) effect->SetShadowGenerator(nullptr);
        KyShadowGenerator::FollowActivation(effect, false);
    }
    for (uint32_t i = 0; i < m_kClickGenerators.GetSize(); ++i)
        if (KyShadowClickGenerator* clicks = m_kClickGenerators.GetAt(i)) clicks->OnShadowGeneratorDeleted(generator);
}

bool KyShadowManager::ActivateShadowGenerator(KyShadowGenerator* generator, bool active) {
    if (generator == nullptr) return false;
    m_kLock.Lock();
    bool result = true;
    if (active) {
        if (m_kActiveGenerators.GetCount() >= m_uiMaxActiveGenerators) result = false;
        else if (m_kActiveGenerators.Find(generator) < 0) m_kActiveGenerators.Append(generator);
    } else {
        m_kActiveGenerators.Remove(generator);
    }
    m_kLock.Unlock();
    return result;
}

void KyShadowManager::ReorganizeActiveGenerators() {
    if (KyShadowClickGenerator* clicks = GetActiveShadowClickGenerator())
        clicks->ReorganizeActiveGenerators(m_kActiveGenerators, m_kGenerators);
}

void KyShadowManager::GetShadowCasters(KyShadowGenerator* generator, KyPointerList<KyAVObject*>& casters) {
    if (m_pkVisitor != nullptr) m_pkVisitor->GenerateCasterList(generator, casters, false);
}

void KyShadowManager::SetShadowsEnabled(bool enabled, bool keepMaps) {
    if (enabled == m_bShadowsEnabled || (enabled && !m_bShadowsSupported)) return;
    m_bShadowsEnabled = enabled;
    // A copy: activation changes the lists it walks.
    KyTArray<KyPointer<KyShadowGenerator>> generators(0, 8);
    for (uint32_t i = 0; i < m_kGenerators.GetCount(); ++i) generators.Add(m_kGenerators.GetAt(i));
    for (uint32_t i = 0; i < generators.GetSize(); ++i) {
        KyShadowGenerator* generator = generators.GetAt(i);
        generator->SetActive(enabled, true, keepMaps);
        generator->UpdateReceiverMaterials();
    }
}

bool KyShadowManager::CheckShaderSupport(uint32_t vertexMajor, uint32_t, uint32_t, uint32_t, uint32_t pixelMajor,
                                         uint32_t) {
    if (vertexMajor >= 2 && pixelMajor >= 2) {
        m_bShadowsSupported = true;
        return true;
    }
    m_bShadowsSupported = false;
    SetShadowsEnabled(false, false);
    return false;
}

void KyShadowManager::MarkActiveShadowMapsDirty() {
    for (uint32_t i = 0; i < m_kActiveGenerators.GetCount(); ++i)
        if (KyShadowGenerator* generator = m_kActiveGenerators.GetAt(i); generator && generator->GetActive())
            generator->MarkShadowMapsDirty();
}

// ==== Per frame =============================================================

KyRenderClickList& KyShadowManager::CollectShadowRenderClicks() {
    m_kRenderClicks.RemoveAll();
    KyShadowClickGenerator* clicks = GetActiveShadowClickGenerator();
    if (!m_bShadowsEnabled || clicks == nullptr) return m_kRenderClicks;
    m_kLock.Lock();
    clicks->ResetPooledClicks();
    clicks->GenerateRenderClicks(m_kActiveGenerators);
    m_kLock.Unlock();
    return m_kRenderClicks;
}

void KyShadowManager::AddRenderClick(KyRenderClick* click) {
    m_kRenderClicks.Append(click);
}

// ==== Shadow maps and their memory =========================================

uint32_t KyShadowManager::ComputeTextureMemory(uint32_t width, uint32_t height, uint32_t faces,
                                              const KyTexture::FormatRequest& format) {
    const uint32_t texels = width * height * faces;
    uint32_t bytes;
    switch (format.m_ePixelLayout) {
        case KyTexture::LAYOUT_PALETTE_8: case KyTexture::LAYOUT_SINGLE_8: bytes = texels; break;
        case KyTexture::LAYOUT_COLOR_16: case KyTexture::LAYOUT_R16: bytes = texels * 2; break;
        case KyTexture::LAYOUT_PALETTE_4: bytes = texels / 2; break;
        case KyTexture::LAYOUT_RG64: case KyTexture::LAYOUT_FLOAT_RGBA64: bytes = texels * 8; break;
        case KyTexture::LAYOUT_FLOAT_RGBA128: bytes = texels * 16; break;
        default: bytes = texels * 4; break;
    }
    // The mip chain adds a third.
    if (format.m_eMipMapped != KyTexture::MIPMAP_OFF) bytes = bytes * 4 / 3;
    return bytes;
}

namespace {

uint32_t ClampSide(uint32_t side) {
    return side >= KyShadowManager::kMaxShadowMapSide ? KyShadowManager::kMaxShadowMapSide : side;
}

}  // namespace

KyShadowMap* KyShadowManager::CreateShadowMap(uint32_t width, uint32_t height, const KyTexture::FormatRequest& format,
                                             const KyPixelFormat* depthStencilFormat, uint32_t clampMode,
                                             uint32_t filterMode) {
    if (width == 0 || height == 0) return nullptr;
    width = ClampSide(width);
    height = ClampSide(height);
    const uint32_t bytes = ComputeTextureMemory(width, height, 1, format);
    if (!MakeRoomFor(bytes)) return nullptr;
    KyShadowMap* map = tov::NewObject<KyShadowMap>();
    if (map == nullptr) return nullptr;
    if (!m_kMaps.AddTail(map) || !map->Initialize(width, height, format, depthStencilFormat, clampMode, filterMode)) {
        m_kMaps.Remove(map);
        tov::DeleteObject(map);
        return nullptr;
    }
    if (!m_kUnassignedMaps.AddTail(map)) {
        m_kMaps.Remove(map);
        tov::DeleteObject(map);
        return nullptr;
    }
    map->SetCountedBytes(bytes);
    m_uiTextureMemory += bytes;
    m_bMemoryWarningIssued = false;
    return map;
}

KyShadowCubeMap* KyShadowManager::CreateShadowCubeMap(uint32_t size, const KyTexture::FormatRequest& format,
                                                     const KyPixelFormat* depthStencilFormat, uint32_t clampMode,
                                                     uint32_t filterMode) {
    if (size == 0) return nullptr;
    size = ClampSide(size);
    const uint32_t bytes = ComputeTextureMemory(size, size, KyShadowCubeMap::kFaceCount, format);
    if (!MakeRoomFor(bytes)) return nullptr;
    KyShadowCubeMap* map = tov::NewObject<KyShadowCubeMap>();
    if (map == nullptr) return nullptr;
    if (!m_kCubeMaps.AddTail(map) || !map->Initialize(size, format, depthStencilFormat, clampMode, filterMode) ||
        !m_kUnassignedCubeMaps.AddTail(map)) {
        m_kCubeMaps.Remove(map);
        tov::DeleteObject(map);
        return nullptr;
    }
    map->SetCountedBytes(bytes);
    m_uiTextureMemory += bytes;
    m_bMemoryWarningIssued = false;
    return map;
}

bool KyShadowManager::MakeRoomFor(uint32_t bytes) {
    if (static_cast<uint64_t>(m_uiTextureMemory) + bytes <= m_uiMaxTextureMemory) return true;
    if (!m_bMemoryWarningIssued) {
        const uint32_t excess = static_cast<uint32_t>(static_cast<uint64_t>(m_uiTextureMemory) + bytes -
                                                      m_uiMaxTextureMemory);
        Diagnose("Warning: Requested shadow map exceeds the maximum allowed shadow map texture memory by %d bytes "
                 "(%d MB). Attempting to release unused shadow map memory(if any).\n",
                 static_cast<int>(excess), static_cast<int>(excess >> 20));
    }
    if (m_pfnReclaim != nullptr)
        m_pfnReclaim(bytes, m_kActiveGenerators, m_kUnassignedMaps, m_kUnassignedCubeMaps, false);
    if (static_cast<uint64_t>(m_uiTextureMemory) + bytes <= m_uiMaxTextureMemory) return true;
    m_bMemoryWarningIssued = true;
    return false;
}

void KyShadowManager::ReclaimShadowMapMemory(uint32_t needed, GeneratorList& active, MapList& unassignedMaps,
                                             CubeMapList& unassignedCubeMaps, bool allowDeactivation) {
    KyShadowManager* manager = s_manager;
    if (manager == nullptr) return;
    const uint32_t start = manager->m_uiTextureMemory;
    auto reached = [&] {
        return manager->m_uiTextureMemory <= manager->m_uiMaxTextureMemory &&
               start - manager->m_uiTextureMemory >= needed;
    };
    while (!unassignedCubeMaps.IsEmpty()) {
        manager->DestroyShadowCubeMap(unassignedCubeMaps.GetHead()->item);
        if (reached()) return;
    }
    while (!unassignedMaps.IsEmpty()) {
        manager->DestroyShadowMap(unassignedMaps.GetHead()->item);
        if (reached()) return;
    }
    if (!allowDeactivation) return;
    while (active.GetCount() > 0) {
        KyPointer<KyShadowGenerator> first = active.GetAt(0);
        first->SetActive(false, false, false);
        // A generator that would not leave must not hold the walk forever.
        active.Remove(first);
        while (!unassignedCubeMaps.IsEmpty()) manager->DestroyShadowCubeMap(unassignedCubeMaps.GetHead()->item);
        while (!unassignedMaps.IsEmpty()) manager->DestroyShadowMap(unassignedMaps.GetHead()->item);
        if (reached()) return;
    }
}

KyShadowManager::MapList::Node* KyShadowManager::FindUnassignedShadowMap(uint32_t width, uint32_t height,
                                                                        const KyTexture::FormatRequest& format,
                                                                        KyShadowMap*& map, bool exactOnly) {
    map = nullptr;
    MapList::Node* best = nullptr;
    int64_t bestDistance = 0;
    const int64_t wanted = static_cast<int64_t>(width) * height;
    for (MapList::Node* node = m_kUnassignedMaps.GetHead(); node != nullptr; node = node->next) {
        const KyTexture* texture = node->item->GetTexture();
        if (texture == nullptr || !(texture->GetFormatRequest() == format)) continue;
        const int64_t distance =
            std::llabs(static_cast<int64_t>(texture->GetWidth()) * texture->GetHeight() - wanted);
        if (distance == 0) {
            map = node->item;
            return node;
        }
        if (!exactOnly && (best == nullptr || distance < bestDistance)) {
            best = node;
            bestDistance = distance;
        }
    }
    if (best != nullptr) map = best->item;
    return best;
}

KyShadowManager::CubeMapList::Node* KyShadowManager::FindUnassignedShadowCubeMap(
    uint32_t size, const KyTexture::FormatRequest& format, KyShadowCubeMap*& map, bool exactOnly) {
    map = nullptr;
    CubeMapList::Node* best = nullptr;
    int64_t bestDistance = 0;
    for (CubeMapList::Node* node = m_kUnassignedCubeMaps.GetHead(); node != nullptr; node = node->next) {
        const KyTexture* texture = node->item->GetTexture();
        if (texture == nullptr || !(texture->GetFormatRequest() == format)) continue;
        const int64_t distance = std::llabs(static_cast<int64_t>(texture->GetWidth()) - static_cast<int64_t>(size));
        if (distance == 0) {
            map = node->item;
            return node;
        }
        if (!exactOnly && (best == nullptr || distance < bestDistance)) {
            best = node;
            bestDistance = distance;
        }
    }
    if (best != nullptr) map = best->item;
    return best;
}

bool KyShadowManager::TakeUnassignedShadowMap(KyShadowMap* map, MapList::Node* entry) {
    if (entry != nullptr && entry->item == map) {
        m_kUnassignedMaps.RemoveNode(entry);
        return true;
    }
    return m_kUnassignedMaps.Remove(map);
}

bool KyShadowManager::TakeUnassignedShadowCubeMap(KyShadowCubeMap* map, CubeMapList::Node* entry) {
    if (entry != nullptr && entry->item == map) {
        m_kUnassignedCubeMaps.RemoveNode(entry);
        return true;
    }
    return m_kUnassignedCubeMaps.Remove(map);
}

void KyShadowManager::DestroyShadowMap(KyShadowMap* map) {
    if (map == nullptr || m_kMaps.Find(map) == nullptr) return;
    m_kUnassignedMaps.Remove(map);
    m_kMaps.Remove(map);
    m_uiTextureMemory -= map->GetCountedBytes();
    map->DestroyResources();
    tov::DeleteObject(map);
}

void KyShadowManager::DestroyShadowCubeMap(KyShadowCubeMap* map) {
    if (map == nullptr || m_kCubeMaps.Find(map) == nullptr) return;
    m_kUnassignedCubeMaps.Remove(map);
    m_kCubeMaps.Remove(map);
    m_uiTextureMemory -= map->GetCountedBytes();
    map->DestroyResources();
    tov::DeleteObject(map);
}

void KyShadowManager::DestroyAllShadowMaps() {
    m_kUnassignedMaps.RemoveAll();
    while (!m_kMaps.IsEmpty()) DestroyShadowMap(m_kMaps.GetHead()->item);
}

void KyShadowManager::DestroyAllShadowCubeMaps() {
    m_kUnassignedCubeMaps.RemoveAll();
    while (!m_kCubeMaps.IsEmpty()) DestroyShadowCubeMap(m_kCubeMaps.GetHead()->item);
}

KyDepthStencilBuffer* KyShadowManager::FindDepthStencilBuffer(Ky2DBuffer* buffer, const KyPixelFormat* format) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr || buffer == nullptr) return nullptr;
    auto suits = [&](const KyShadowRenderClick* click) -> KyDepthStencilBuffer* {
        const KyRenderTargetGroup* group = click != nullptr ? click->GetRenderTargetGroup() : nullptr;
        KyDepthStencilBuffer* depth = group != nullptr ? group->GetDepthStencilBuffer() : nullptr;
        if (depth == nullptr || !renderer->IsDepthBufferCompatible(buffer, depth)) return nullptr;
        if (format != nullptr && depth->GetPixelFormat() != nullptr && !(*depth->GetPixelFormat() == *format))
            return nullptr;
        return depth;
    };
    for (MapList::Node* node = m_kMaps.GetHead(); node != nullptr; node = node->next)
        if (KyDepthStencilBuffer* depth = suits(node->item->GetRenderClick())) return depth;
    for (CubeMapList::Node* node = m_kCubeMaps.GetHead(); node != nullptr; node = node->next)
        for (uint32_t face = 0; face < KyShadowCubeMap::kFaceCount; ++face)
            if (KyDepthStencilBuffer* depth = suits(node->item->GetFaceClick(face))) return depth;
    if (format == nullptr) {
        // The renderer's own when it suits the map's size, else one made
        // for it (the next map of that size shares it).
        KyDepthStencilBuffer* standard = renderer->GetDefaultDepthStencilBuffer();
        if (standard != nullptr && renderer->IsDepthBufferCompatible(buffer, standard)) return standard;
        return renderer->CreateDepthStencilBuffer(buffer);
    }
    return KyDepthStencilBuffer::Create(buffer->GetWidth(), buffer->GetHeight(), renderer, format, 0);
}
