// Shadow click generators and the split-shadow configurations.
#include "engine/main/shadows/KyShadowClickGenerator.h"

#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowTechnique.h"

const KyRTTI KyShadowClickGenerator::ms_RTTI("KyShadowClickGenerator", nullptr);
const KyRTTI KyDefaultShadowClickGenerator::ms_RTTI("KyDefaultShadowClickGenerator",
                                                    &KyShadowClickGenerator::ms_RTTI);
const KyRTTI KyPSSMShadowClickGenerator::ms_RTTI("KyPSSMShadowClickGenerator",
                                                 &KyDefaultShadowClickGenerator::ms_RTTI);

void KyShadowClickGenerator::PrepareShadowGenerator(KyShadowGenerator* generator) {
    const KyDynamicEffect* light = generator != nullptr ? generator->GetDynamicEffect() : nullptr;
    if (light == nullptr) return;
    switch (KyShadowTechnique::GetLightKind(light->GetEffectType())) {
        case KyShadowTechnique::kSpot: PrepareSpotShadowGenerator(generator); break;
        case KyShadowTechnique::kPoint: PreparePointShadowGenerator(generator); break;
        case KyShadowTechnique::kDirectional: PrepareDirectionalShadowGenerator(generator); break;
        default: break;
    }
}

void KyShadowClickGenerator::PrepareShadowGenerators(const GeneratorList& generators) {
    for (uint32_t i = 0; i < generators.GetCount(); ++i)
        if (KyShadowGenerator* generator = generators.GetAt(i)) PrepareShadowGenerator(generator);
}

KyPSSMShadowClickGenerator::KyPSSMShadowClickGenerator(KyPSSMConfiguration* defaults)
    : KyDefaultShadowClickGenerator(KyFixedString(kName)), m_spDefaults(defaults) {}

KyPSSMShadowClickGenerator::~KyPSSMShadowClickGenerator() = default;

KyPSSMConfiguration* KyPSSMShadowClickGenerator::GetConfiguration(KyShadowGenerator* generator,
                                                                  bool create) {
    if (generator == nullptr) return nullptr;
    auto found = m_kConfigurations.find(generator);
    if (found != m_kConfigurations.end()) return found->second;
    if (!create) return nullptr;
    KyPointer<KyPSSMConfiguration> made = new KyPSSMConfiguration();
    if (m_spDefaults) {
        made->SetSliceCount(m_spDefaults->GetSliceCount());
        for (uint8_t bit : {KyPSSMConfiguration::kFlag01, KyPSSMConfiguration::kFlag02,
                            KyPSSMConfiguration::kFlag04, KyPSSMConfiguration::kFlag08,
                            KyPSSMConfiguration::kFlag80})
            made->SetFlag(bit, m_spDefaults->GetFlag(bit));
        made->SetSplitBlend(m_spDefaults->GetSplitBlend());
        made->SetFarValue(m_spDefaults->GetFarValue());
        made->SetNearValue(m_spDefaults->GetNearValue());
        made->SetTransitionValue(m_spDefaults->GetTransitionValue());
    }
    m_kConfigurations[generator] = made;
    return made;
}

void KyPSSMShadowClickGenerator::OnShadowGeneratorDeleted(KyShadowGenerator* generator) {
    KyDefaultShadowClickGenerator::OnShadowGeneratorDeleted(generator);
    m_kConfigurations.erase(generator);
}
