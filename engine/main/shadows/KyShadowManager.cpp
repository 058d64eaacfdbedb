// The process-wide shadow manager.
#include "engine/main/shadows/KyShadowManager.h"

#include "engine/main/scene/KyDynamicEffect.h"

namespace {

KyShadowManager* s_manager = nullptr;  // main thread
KyShadowManager::CullingProcessCreator s_cullingProcessCreator = nullptr;

}  // namespace

KyShadowManager* KyShadowManager::Create() {
    if (s_manager != nullptr) return s_manager;
    s_manager = tov::NewObject<KyShadowManager>();
    if (s_manager != nullptr && s_cullingProcessCreator != nullptr)
        s_manager->SetCullingProcess(s_cullingProcessCreator());
    return s_manager;
}

void KyShadowManager::SetCullingProcessCreator(CullingProcessCreator creator) {
    s_cullingProcessCreator = creator;
}

void KyShadowManager::Destroy() {
    tov::DeleteObject(s_manager);
    s_manager = nullptr;
}

KyShadowManager* KyShadowManager::Get() {
    return s_manager;
}

bool KyShadowManager::AddShadowGenerator(KyShadowGenerator* generator) {
    if (generator == nullptr || generator->GetDynamicEffect() == nullptr) return false;
    if (m_kGenerators.Find(generator) < 0 && m_kGenerators.AddFirstEmpty(generator) == KyTArray<KyPointer<KyShadowGenerator>>::kMaxSize)
        return false;
    generator->GetDynamicEffect()->SetShadowGenerator(generator);
    return true;
}

void KyShadowManager::DeleteShadowGenerator(KyShadowGenerator* generator) {
    if (generator == nullptr) return;
    const KyPointer<KyShadowGenerator> held(generator);
    if (KyDynamicEffect* effect = generator->GetDynamicEffect()) {
        generator->SetActive(false);
        generator->SetDynamicEffect(nullptr);
        if (effect->GetShadowGenerator() == generator) effect->SetShadowGenerator(nullptr);
    }
    for (uint32_t i = 0; i < m_kClickGenerators.GetSize(); ++i)
        if (KyShadowClickGenerator* clicks = m_kClickGenerators.GetAt(i))
            clicks->OnShadowGeneratorDeleted(generator);
    const int32_t index = m_kGenerators.Find(generator);
    if (index >= 0) m_kGenerators.RemoveAt(static_cast<uint32_t>(index));
}

bool KyShadowManager::AddShadowClickGenerator(KyShadowClickGenerator* generator) {
    if (generator == nullptr) return false;
    // Held first: a new generator's first reference must not be a lookup's.
    const KyPointer<KyShadowClickGenerator> held(generator);
    if (m_kClickGenerators.Find(held) >= 0) return true;
    return m_kClickGenerators.Add(held) != KyTArray<KyPointer<KyShadowClickGenerator>>::kMaxSize;
}

bool KyShadowManager::SetActiveShadowClickGenerator(const char* name) {
    for (uint32_t i = 0; i < m_kClickGenerators.GetSize(); ++i) {
        KyShadowClickGenerator* generator = m_kClickGenerators.GetAt(i);
        if (generator != nullptr && name != nullptr && generator->GetName() == KyFixedString(name)) {
            m_spActiveClickGenerator = generator;
            return true;
        }
    }
    return false;
}

KyRenderClickList& KyShadowManager::GenerateRenderClicks() {
    m_kRenderClicks.RemoveAll();
    if (m_spActiveClickGenerator) m_spActiveClickGenerator->GenerateRenderClicks(m_kRenderClicks);
    return m_kRenderClicks;
}

bool KyShadowManager::RegisterTechnique(KyShadowTechnique* technique, uint16_t activeSlot, uint16_t knownID) {
    if (technique == nullptr || activeSlot >= kMaxActiveTechniques || m_aspActive[activeSlot] ||
        m_kKnown.GetAt(knownID))
        return false;
    if (!m_kKnown.SetAt(knownID, technique)) return false;
    m_aspActive[activeSlot] = technique;
    technique->SetActiveSlot(activeSlot);
    technique->SetKnownID(knownID);
    return true;
}

KyShadowTechnique* KyShadowManager::GetActiveTechnique(uint16_t slot) const {
    return slot < kMaxActiveTechniques ? m_aspActive[slot].Get() : nullptr;
}

KyShadowTechnique* KyShadowManager::FindTechnique(const char* name) const {
    if (name != nullptr) {
        const KyFixedString wanted(name);
        for (const KyPointer<KyShadowTechnique>& technique : m_aspActive)
            if (technique && technique->GetName() == wanted) return technique;
    }
    return m_kKnown.GetSize() > 0 ? m_kKnown.GetAt(0).Get() : nullptr;
}
