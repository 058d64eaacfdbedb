// Shadow click generators: their type records and the preparation by light kind.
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
