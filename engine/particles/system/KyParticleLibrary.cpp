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
#include "engine/particles/legacy/KyPSysControllers.h"
#include "engine/particles/legacy/KyPSysConversion.h"
#include "engine/particles/legacy/KyPSysLegacy.h"
#include "engine/particles/spawners/KyPSSpawner.h"
#include "tov/System/StaticDataManager.h"

namespace {

bool s_initialised = false;

struct Loader {
    const char* name;
    KyObjectCreateFunction create;
};
// The current classes; the stream has no in-place re-creation, so
// each loader makes a new object.
const Loader kLoaders[] = {
    {"KyPSAlignedQuadGenerator", &KyCreateObject<KyPSAlignedQuadGenerator>},
    {"KyPSBoundUpdater", &KyCreateObject<KyPSBoundUpdater>},
    {"KyPSFacingQuadGenerator", &KyCreateObject<KyPSFacingQuadGenerator>},
    {"KyPSMeshParticleSystem", &KyCreateObject<KyPSMeshParticleSystem>},
    {"KyPSParticleSystem", &KyCreateObject<KyPSParticleSystem>},
    {"KyPSSimulator", &KyCreateObject<KyPSSimulator>},
    {"KyPSPlanarCollider", &KyCreateObject<KyPSPlanarCollider>},
    {"KyPSSphericalCollider", &KyCreateObject<KyPSSphericalCollider>},
    {"KyPSAirFieldAirFrictionCtlr", &KyCreateObject<KyPSAirFieldAirFrictionCtlr>},
    {"KyPSAirFieldInheritedVelocityCtlr", &KyCreateObject<KyPSAirFieldInheritedVelocityCtlr>},
    {"KyPSAirFieldSpreadCtlr", &KyCreateObject<KyPSAirFieldSpreadCtlr>},
    {"KyPSEmitParticlesCtlr", &KyCreateObject<KyPSEmitParticlesCtlr>},
    {"KyPSEmitterDeclinationCtlr", &KyCreateObject<KyPSEmitterDeclinationCtlr>},
    {"KyPSEmitterDeclinationVarCtlr", &KyCreateObject<KyPSEmitterDeclinationVarCtlr>},
    {"KyPSEmitterLifeSpanCtlr", &KyCreateObject<KyPSEmitterLifeSpanCtlr>},
    {"KyPSEmitterLifeSpanVarCtlr", &KyCreateObject<KyPSEmitterLifeSpanVarCtlr>},
    {"KyPSEmitterPlanarAngleCtlr", &KyCreateObject<KyPSEmitterPlanarAngleCtlr>},
    {"KyPSEmitterPlanarAngleVarCtlr", &KyCreateObject<KyPSEmitterPlanarAngleVarCtlr>},
    {"KyPSEmitterRadiusCtlr", &KyCreateObject<KyPSEmitterRadiusCtlr>},
    {"KyPSEmitterRadiusVarCtlr", &KyCreateObject<KyPSEmitterRadiusVarCtlr>},
    {"KyPSEmitterRotAngleCtlr", &KyCreateObject<KyPSEmitterRotAngleCtlr>},
    {"KyPSEmitterRotAngleVarCtlr", &KyCreateObject<KyPSEmitterRotAngleVarCtlr>},
    {"KyPSEmitterRotSpeedCtlr", &KyCreateObject<KyPSEmitterRotSpeedCtlr>},
    {"KyPSEmitterRotSpeedVarCtlr", &KyCreateObject<KyPSEmitterRotSpeedVarCtlr>},
    {"KyPSEmitterSpeedCtlr", &KyCreateObject<KyPSEmitterSpeedCtlr>},
    {"KyPSEmitterSpeedVarCtlr", &KyCreateObject<KyPSEmitterSpeedVarCtlr>},
    {"KyPSEmitterSpeedFlipRatioCtlr", &KyCreateObject<KyPSEmitterSpeedFlipRatioCtlr>},
    {"KyPSFieldAttenuationCtlr", &KyCreateObject<KyPSFieldAttenuationCtlr>},
    {"KyPSFieldMagnitudeCtlr", &KyCreateObject<KyPSFieldMagnitudeCtlr>},
    {"KyPSFieldMaxDistanceCtlr", &KyCreateObject<KyPSFieldMaxDistanceCtlr>},
    {"KyPSForceActiveCtlr", &KyCreateObject<KyPSForceActiveCtlr>},
    {"KyPSGravityStrengthCtlr", &KyCreateObject<KyPSGravityStrengthCtlr>},
    {"KyPSResetOnLoopCtlr", &KyCreateObject<KyPSResetOnLoopCtlr>},
    {"KyPSBoxEmitter", &KyCreateObject<KyPSBoxEmitter>},
    {"KyPSCylinderEmitter", &KyCreateObject<KyPSCylinderEmitter>},
    {"KyPSCurveEmitter", &KyCreateObject<KyPSCurveEmitter>},
    {"KyPSMeshEmitter", &KyCreateObject<KyPSMeshEmitter>},
    {"KyPSSpawner", &KyCreateObject<KyPSSpawner>},
    {"KyPSSphereEmitter", &KyCreateObject<KyPSSphereEmitter>},
    {"KyPSTorusEmitter", &KyCreateObject<KyPSTorusEmitter>},
    {"KyPSAirFieldForce", &KyCreateObject<KyPSAirFieldForce>},
    {"KyPSBombForce", &KyCreateObject<KyPSBombForce>},
    {"KyPSDragFieldForce", &KyCreateObject<KyPSDragFieldForce>},
    {"KyPSDragForce", &KyCreateObject<KyPSDragForce>},
    {"KyPSGravityFieldForce", &KyCreateObject<KyPSGravityFieldForce>},
    {"KyPSGravityForce", &KyCreateObject<KyPSGravityForce>},
    {"KyPSRadialFieldForce", &KyCreateObject<KyPSRadialFieldForce>},
    {"KyPSTurbulenceFieldForce", &KyCreateObject<KyPSTurbulenceFieldForce>},
    {"KyPSVortexFieldForce", &KyCreateObject<KyPSVortexFieldForce>},
    {"KyPSSimulatorCollidersStep", &KyCreateObject<KyPSSimulatorCollidersStep>},
    {"KyPSSimulatorFinalStep", &KyCreateObject<KyPSSimulatorFinalStep>},
    {"KyPSSimulatorForcesStep", &KyCreateObject<KyPSSimulatorForcesStep>},
    {"KyPSSimulatorGeneralStep", &KyCreateObject<KyPSSimulatorGeneralStep>},
    {"KyPSSimulatorMeshAlignStep", &KyCreateObject<KyPSSimulatorMeshAlignStep>},
};

// The older classes, read only to be converted after the load.
const Loader kLegacyLoaders[] = {
    {"KyMeshParticleSystem", &KyCreateObject<KyMeshParticleSystem>},
    {"KyMeshPSysData", &KyCreateObject<KyMeshPSysData>},
    {"KyParticleSystem", &KyCreateObject<KyParticleSystem>},
    {"KyPSysAirFieldAirFrictionCtlr", &KyCreateObject<KyPSysAirFieldAirFrictionCtlr>},
    {"KyPSysAirFieldInheritVelocityCtlr", &KyCreateObject<KyPSysAirFieldInheritVelocityCtlr>},
    {"KyPSysAirFieldModifier", &KyCreateObject<KyPSysAirFieldModifier>},
    {"KyPSysAirFieldSpreadCtlr", &KyCreateObject<KyPSysAirFieldSpreadCtlr>},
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
    {"KyPSysEmitterCtlr", &KyCreateObject<KyPSysEmitterCtlr>},
    {"KyPSysEmitterCtlrData", &KyCreateObject<KyPSysEmitterCtlrData>},
    {"KyPSysEmitterDeclinationCtlr", &KyCreateObject<KyPSysEmitterDeclinationCtlr>},
    {"KyPSysEmitterDeclinationVarCtlr", &KyCreateObject<KyPSysEmitterDeclinationVarCtlr>},
    {"KyPSysEmitterInitialRadiusCtlr", &KyCreateObject<KyPSysEmitterInitialRadiusCtlr>},
    {"KyPSysEmitterLifeSpanCtlr", &KyCreateObject<KyPSysEmitterLifeSpanCtlr>},
    {"KyPSysEmitterPlanarAngleCtlr", &KyCreateObject<KyPSysEmitterPlanarAngleCtlr>},
    {"KyPSysEmitterPlanarAngleVarCtlr", &KyCreateObject<KyPSysEmitterPlanarAngleVarCtlr>},
    {"KyPSysEmitterSpeedCtlr", &KyCreateObject<KyPSysEmitterSpeedCtlr>},
    {"KyPSysFieldAttenuationCtlr", &KyCreateObject<KyPSysFieldAttenuationCtlr>},
    {"KyPSysFieldMagnitudeCtlr", &KyCreateObject<KyPSysFieldMagnitudeCtlr>},
    {"KyPSysFieldMaxDistanceCtlr", &KyCreateObject<KyPSysFieldMaxDistanceCtlr>},
    {"KyPSysGravityModifier", &KyCreateObject<KyPSysGravityModifier>},
    {"KyPSysGravityFieldModifier", &KyCreateObject<KyPSysGravityFieldModifier>},
    {"KyPSysGravityStrengthCtlr", &KyCreateObject<KyPSysGravityStrengthCtlr>},
    {"KyPSysGrowFadeModifier", &KyCreateObject<KyPSysGrowFadeModifier>},
    {"KyPSysInitialRotAngleCtlr", &KyCreateObject<KyPSysInitialRotAngleCtlr>},
    {"KyPSysInitialRotAngleVarCtlr", &KyCreateObject<KyPSysInitialRotAngleVarCtlr>},
    {"KyPSysInitialRotSpeedCtlr", &KyCreateObject<KyPSysInitialRotSpeedCtlr>},
    {"KyPSysInitialRotSpeedVarCtlr", &KyCreateObject<KyPSysInitialRotSpeedVarCtlr>},
    {"KyPSysMeshEmitter", &KyCreateObject<KyPSysMeshEmitter>},
    {"KyPSysMeshUpdateModifier", &KyCreateObject<KyPSysMeshUpdateModifier>},
    {"KyPSysModifierActiveCtlr", &KyCreateObject<KyPSysModifierActiveCtlr>},
    {"KyPSysPlanarCollider", &KyCreateObject<KyPSysPlanarCollider>},
    {"KyPSysPositionModifier", &KyCreateObject<KyPSysPositionModifier>},
    {"KyPSysRadialFieldModifier", &KyCreateObject<KyPSysRadialFieldModifier>},
    {"KyPSysResetOnLoopCtlr", &KyCreateObject<KyPSysResetOnLoopCtlr>},
    {"KyPSysRotationModifier", &KyCreateObject<KyPSysRotationModifier>},
    {"KyPSysSpawnModifier", &KyCreateObject<KyPSysSpawnModifier>},
    {"KyPSysSphereEmitter", &KyCreateObject<KyPSysSphereEmitter>},
    {"KyPSysSphericalCollider", &KyCreateObject<KyPSysSphericalCollider>},
    {"KyPSysTurbulenceFieldModifier", &KyCreateObject<KyPSysTurbulenceFieldModifier>},
    {"KyPSysUpdateCtlr", &KyCreateObject<KyPSysUpdateCtlr>},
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
    // After the mesh and animation libraries' own (they start first).
    KyStream::RegisterPostProcessFunction(&ConvertLegacyParticleSystems);
    KyPSSemantics::Initialize();
    // Particles cast no shadows: the shadow visitor leaves systems out.
    KyShadowVisitor::SetExcludeFromShadowsTest(&ExcludeParticleSystems);
}

void KyParticleLibrary::Shutdown() {
    if (!s_initialised) return;
    s_initialised = false;
    for (const Loader& loader : kLoaders) KyStream::UnregisterLoader(loader.name);
    for (const Loader& loader : kLegacyLoaders) KyStream::UnregisterLoader(loader.name);
    KyStream::UnregisterPostProcessFunction(&ConvertLegacyParticleSystems);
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
