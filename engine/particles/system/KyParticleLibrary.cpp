// Start-up and shutdown of the particle library.
#include "engine/particles/system/KyParticleLibrary.h"

#include "engine/main/shadows/KyShadowVisitor.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/colliders/KyPSColliders.h"
#include "engine/particles/colliders/KyPSSimulatorCollidersStep.h"
#include "engine/particles/controllers/KyPSEmitParticlesCtlr.h"
#include "engine/particles/controllers/KyPSParticleCtlrs.h"
#include "engine/particles/core/KyPSAlignedQuadGenerator.h"
#include "engine/particles/core/KyPSBoundUpdater.h"
#include "engine/particles/core/KyPSCurveEmitter.h"
#include "engine/particles/core/KyPSMeshEmitter.h"
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/core/KyPSFacingQuadGenerator.h"
#include "engine/particles/core/KyPSMeshParticleSystem.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSSemantics.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/core/KyPSSimulatorFinalStep.h"
#include "engine/particles/core/KyPSSimulatorGeneralStep.h"
#include "engine/particles/core/KyPSSimulatorMeshAlignStep.h"
#include "engine/particles/forces/KyPSForces.h"
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"
#include "engine/particles/legacy/KyPSysLegacy.h"
#include "engine/particles/spawners/KyPSSpawner.h"
#include "tov/System/StaticDataManager.h"

namespace {

bool s_initialised = false;

struct Loader {
    const char* name;
    KyObjectCreateFunction create;
};
// The classes built so far; the stream has no in-place re-creation, so
// each loader makes a new object.
const Loader kLoaders[] = {
    {"KyPSAlignedQuadGenerator", &KyCreateObject<KyPSAlignedQuadGenerator>},
    {"KyPSBoundUpdater", &KyCreateObject<KyPSBoundUpdater>},
    {"KyPSFacingQuadGenerator", &KyCreateObject<KyPSFacingQuadGenerator>},
    {"KyPSMeshParticleSystem", &KyCreateObject<KyPSMeshParticleSystem>},
    {"KyPSParticleSystem", &KyCreateObject<KyPSParticleSystem>},
    {"KyPSSimulator", &KyCreateObject<KyPSSimulator>},
    {"KyPSEmitParticlesCtlr", &KyCreateObject<KyPSEmitParticlesCtlr>},
    {"KyPSBoxEmitter", &KyCreateObject<KyPSBoxEmitter>},
    {"KyPSCylinderEmitter", &KyCreateObject<KyPSCylinderEmitter>},
    {"KyPSCurveEmitter", &KyCreateObject<KyPSCurveEmitter>},
    {"KyPSMeshEmitter", &KyCreateObject<KyPSMeshEmitter>},
    {"KyPSSpawner", &KyCreateObject<KyPSSpawner>},
    {"KyPSSphereEmitter", &KyCreateObject<KyPSSphereEmitter>},
    {"KyPSTorusEmitter", &KyCreateObject<KyPSTorusEmitter>},
    {"KyPSSimulatorFinalStep", &KyCreateObject<KyPSSimulatorFinalStep>},
    {"KyPSSimulatorGeneralStep", &KyCreateObject<KyPSSimulatorGeneralStep>},
    {"KyPSSimulatorMeshAlignStep", &KyCreateObject<KyPSSimulatorMeshAlignStep>},
    {"KyPSSimulatorForcesStep", &KyCreateObject<KyPSSimulatorForcesStep>},
    {"KyPSSimulatorCollidersStep", &KyCreateObject<KyPSSimulatorCollidersStep>},
    {"KyPSBombForce", &KyCreateObject<KyPSBombForce>},
    {"KyPSDragForce", &KyCreateObject<KyPSDragForce>},
    {"KyPSAirFieldForce", &KyCreateObject<KyPSAirFieldForce>},
    {"KyPSDragFieldForce", &KyCreateObject<KyPSDragFieldForce>},
    {"KyPSGravityFieldForce", &KyCreateObject<KyPSGravityFieldForce>},
    {"KyPSRadialFieldForce", &KyCreateObject<KyPSRadialFieldForce>},
    {"KyPSTurbulenceFieldForce", &KyCreateObject<KyPSTurbulenceFieldForce>},
    {"KyPSVortexFieldForce", &KyCreateObject<KyPSVortexFieldForce>},
    {"KyPSGravityForce", &KyCreateObject<KyPSGravityForce>},
    {"KyPSPlanarCollider", &KyCreateObject<KyPSPlanarCollider>},
    {"KyPSSphericalCollider", &KyCreateObject<KyPSSphericalCollider>},
    {"KyPSEmitterSpeedCtlr", &KyCreateObject<KyPSEmitterSpeedCtlr>},
    {"KyPSEmitterSpeedVarCtlr", &KyCreateObject<KyPSEmitterSpeedVarCtlr>},
    {"KyPSEmitterSpeedFlipRatioCtlr", &KyCreateObject<KyPSEmitterSpeedFlipRatioCtlr>},
    {"KyPSEmitterDeclinationCtlr", &KyCreateObject<KyPSEmitterDeclinationCtlr>},
    {"KyPSEmitterDeclinationVarCtlr", &KyCreateObject<KyPSEmitterDeclinationVarCtlr>},
    {"KyPSEmitterPlanarAngleCtlr", &KyCreateObject<KyPSEmitterPlanarAngleCtlr>},
    {"KyPSEmitterPlanarAngleVarCtlr", &KyCreateObject<KyPSEmitterPlanarAngleVarCtlr>},
    {"KyPSEmitterRadiusCtlr", &KyCreateObject<KyPSEmitterRadiusCtlr>},
    {"KyPSEmitterRadiusVarCtlr", &KyCreateObject<KyPSEmitterRadiusVarCtlr>},
    {"KyPSEmitterLifeSpanCtlr", &KyCreateObject<KyPSEmitterLifeSpanCtlr>},
    {"KyPSEmitterLifeSpanVarCtlr", &KyCreateObject<KyPSEmitterLifeSpanVarCtlr>},
    {"KyPSEmitterRotAngleCtlr", &KyCreateObject<KyPSEmitterRotAngleCtlr>},
    {"KyPSEmitterRotAngleVarCtlr", &KyCreateObject<KyPSEmitterRotAngleVarCtlr>},
    {"KyPSEmitterRotSpeedCtlr", &KyCreateObject<KyPSEmitterRotSpeedCtlr>},
    {"KyPSEmitterRotSpeedVarCtlr", &KyCreateObject<KyPSEmitterRotSpeedVarCtlr>},
    {"KyPSGravityStrengthCtlr", &KyCreateObject<KyPSGravityStrengthCtlr>},
    {"KyPSFieldMagnitudeCtlr", &KyCreateObject<KyPSFieldMagnitudeCtlr>},
    {"KyPSFieldAttenuationCtlr", &KyCreateObject<KyPSFieldAttenuationCtlr>},
    {"KyPSFieldMaxDistanceCtlr", &KyCreateObject<KyPSFieldMaxDistanceCtlr>},
    {"KyPSAirFieldAirFrictionCtlr", &KyCreateObject<KyPSAirFieldAirFrictionCtlr>},
    {"KyPSAirFieldInheritedVelocityCtlr", &KyCreateObject<KyPSAirFieldInheritedVelocityCtlr>},
    {"KyPSAirFieldSpreadCtlr", &KyCreateObject<KyPSAirFieldSpreadCtlr>},
    {"KyPSForceActiveCtlr", &KyCreateObject<KyPSForceActiveCtlr>},
    {"KyPSResetOnLoopCtlr", &KyCreateObject<KyPSResetOnLoopCtlr>},
};

// The older classes, read only to be converted after the load, in the
// order of the full older family (its controllers are not read yet).
const Loader kLegacyLoaders[] = {
    {"KyMeshParticleSystem", &KyCreateObject<KyMeshParticleSystem>},
    {"KyMeshPSysData", &KyCreateObject<KyMeshPSysData>},
    {"KyParticleSystem", &KyCreateObject<KyParticleSystem>},
    {"KyPSysAirFieldModifier", &KyCreateObject<KyPSysAirFieldModifier>},
    {"KyPSysAgeDeathModifier", &KyCreateObject<KyPSysAgeDeathModifier>},
    {"KyPSysBombModifier", &KyCreateObject<KyPSysBombModifier>},
    {"KyPSysBoundUpdateModifier", &KyCreateObject<KyPSysBoundUpdateModifier>},
    {"KyPSysBoxEmitter", &KyCreateObject<KyPSysBoxEmitter>},
    {"KyPSysColliderManager", &KyCreateObject<KyPSysColliderManager>},
    {"KyPSysColorModifier", &KyCreateObject<KyPSysColorModifier>},
    {"KyPSysCylinderEmitter", &KyCreateObject<KyPSysCylinderEmitter>},
    {"KyPSysData", &KyCreateObject<KyPSysData>},
    {"KyPSysDragFieldModifier", &KyCreateObject<KyPSysDragFieldModifier>},
    {"KyPSysDragModifier", &KyCreateObject<KyPSysDragModifier>},
    {"KyPSysGravityModifier", &KyCreateObject<KyPSysGravityModifier>},
    {"KyPSysGravityFieldModifier", &KyCreateObject<KyPSysGravityFieldModifier>},
    {"KyPSysGrowFadeModifier", &KyCreateObject<KyPSysGrowFadeModifier>},
    {"KyPSysMeshEmitter", &KyCreateObject<KyPSysMeshEmitter>},
    {"KyPSysMeshUpdateModifier", &KyCreateObject<KyPSysMeshUpdateModifier>},
    {"KyPSysPlanarCollider", &KyCreateObject<KyPSysPlanarCollider>},
    {"KyPSysPositionModifier", &KyCreateObject<KyPSysPositionModifier>},
    {"KyPSysRadialFieldModifier", &KyCreateObject<KyPSysRadialFieldModifier>},
    {"KyPSysRotationModifier", &KyCreateObject<KyPSysRotationModifier>},
    {"KyPSysSpawnModifier", &KyCreateObject<KyPSysSpawnModifier>},
    {"KyPSysSphereEmitter", &KyCreateObject<KyPSysSphereEmitter>},
    {"KyPSysSphericalCollider", &KyCreateObject<KyPSysSphericalCollider>},
    {"KyPSysTurbulenceFieldModifier", &KyCreateObject<KyPSysTurbulenceFieldModifier>},
    {"KyPSysVortexFieldModifier", &KyCreateObject<KyPSysVortexFieldModifier>},
};

uint32_t s_registrations = 0;
const tov::LibraryRegistration s_library(s_registrations, "KyParticle", &KyParticleLibrary::Init,
                                         &KyParticleLibrary::Shutdown, nullptr, nullptr,
                                         "KyAnimation KyMesh KySluiceway KyMain");

bool ExcludeParticleSystems(const KyAVObject* object) {
    return KyPSParticleSystem::IsParticleSystem(object);
}

}  // namespace

void KyParticleLibrary::Init() {
    if (s_initialised) return;
    s_initialised = true;
    for (const Loader& loader : kLoaders) KyStream::RegisterLoader(loader.name, loader.create);
    for (const Loader& loader : kLegacyLoaders) KyStream::RegisterLoader(loader.name, loader.create);
    KyPSSemantics::Initialize();
    // Particles cast no shadows: the shadow visitor leaves systems out.
    KyShadowVisitor::SetExcludeFromShadowsTest(&ExcludeParticleSystems);
}

void KyParticleLibrary::Shutdown() {
    if (!s_initialised) return;
    s_initialised = false;
    for (const Loader& loader : kLoaders) KyStream::UnregisterLoader(loader.name);
    for (const Loader& loader : kLegacyLoaders) KyStream::UnregisterLoader(loader.name);
    KyPSSemantics::Shutdown();
}

const char* const* KyParticleLibrary::GetClassNames(uint32_t& count) {
    static const char* names[sizeof(kLoaders) / sizeof(kLoaders[0])] = {};
    count = static_cast<uint32_t>(sizeof(kLoaders) / sizeof(kLoaders[0]));
    for (uint32_t i = 0; i < count; ++i) names[i] = kLoaders[i].name;
    return names;
}

const char* const* KyParticleLibrary::GetLegacyClassNames(uint32_t& count) {
    static const char* names[sizeof(kLegacyLoaders) / sizeof(kLegacyLoaders[0])] = {};
    count = static_cast<uint32_t>(sizeof(kLegacyLoaders) / sizeof(kLegacyLoaders[0]));
    for (uint32_t i = 0; i < count; ++i) names[i] = kLegacyLoaders[i].name;
    return names;
}

bool KyParticleLibrary::IsInitialised() {
    return s_initialised;
}
