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
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/core/KyPSFacingQuadGenerator.h"
#include "engine/particles/core/KyPSMeshEmitter.h"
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
#include "engine/particles/system/KyParticlePrototypes.h"
#include "engine/particles/system/KyParticleSceneLinks.h"
#include "tov/System/StaticDataManager.h"

namespace {

// Makes the particle classes loadable from streams and takes them out again at shutdown. A static
// registration object hands Init and Shutdown to the library manager, along with the names of the
// libraries this one needs. Init walks two tables of class names and create functions, one for the
// current classes and one for the older ones, then adds the passes that run after a load and sets
// up the semantics and the shadow test. Shutdown walks the same tables to unregister the loaders.
// This flag, shared by both, makes a repeated call of either do nothing.
bool s_initialised = false;

// One row of a loader table. The same rows drive registration, unregistration and the class name
// lists, so a class is added or removed by editing one row, and the other uses follow.
struct Loader {
    // The key the stream is given for the class, both to register and to unregister it. It points
    // at a string literal, which lives as long as the program, so the name lists can hand the
    // pointer out without copying the text.
    const char* name;
    // An instance of the KyCreateOrRebuildObject template for the row's class. The compiler checks
    // that the class exists but not that it matches the name beside it, so the two must be kept in
    // agreement by hand.
    KyObjectCreateFunction create;
};
// The current classes. Each loader makes a new object, or rebuilds the
// object an in-place request names.
const Loader kLoaders[] = {
    {"KyPSAlignedQuadGenerator", &KyCreateOrRebuildObject<KyPSAlignedQuadGenerator>},
    {"KyPSBoundUpdater", &KyCreateOrRebuildObject<KyPSBoundUpdater>},
    {"KyPSFacingQuadGenerator", &KyCreateOrRebuildObject<KyPSFacingQuadGenerator>},
    {"KyPSMeshParticleSystem", &KyCreateOrRebuildObject<KyPSMeshParticleSystem>},
    {"KyPSParticleSystem", &KyCreateOrRebuildObject<KyPSParticleSystem>},
    {"KyPSSimulator", &KyCreateOrRebuildObject<KyPSSimulator>},
    {"KyPSPlanarCollider", &KyCreateOrRebuildObject<KyPSPlanarCollider>},
    {"KyPSSphericalCollider", &KyCreateOrRebuildObject<KyPSSphericalCollider>},
    {"KyPSAirFieldAirFrictionCtlr", &KyCreateOrRebuildObject<KyPSAirFieldAirFrictionCtlr>},
    {"KyPSAirFieldInheritedVelocityCtlr", &KyCreateOrRebuildObject<KyPSAirFieldInheritedVelocityCtlr>},
    {"KyPSAirFieldSpreadCtlr", &KyCreateOrRebuildObject<KyPSAirFieldSpreadCtlr>},
    {"KyPSEmitParticlesCtlr", &KyCreateOrRebuildObject<KyPSEmitParticlesCtlr>},
    {"KyPSEmitterDeclinationCtlr", &KyCreateOrRebuildObject<KyPSEmitterDeclinationCtlr>},
    {"KyPSEmitterDeclinationVarCtlr", &KyCreateOrRebuildObject<KyPSEmitterDeclinationVarCtlr>},
    {"KyPSEmitterLifeSpanCtlr", &KyCreateOrRebuildObject<KyPSEmitterLifeSpanCtlr>},
    {"KyPSEmitterLifeSpanVarCtlr", &KyCreateOrRebuildObject<KyPSEmitterLifeSpanVarCtlr>},
    {"KyPSEmitterPlanarAngleCtlr", &KyCreateOrRebuildObject<KyPSEmitterPlanarAngleCtlr>},
    {"KyPSEmitterPlanarAngleVarCtlr", &KyCreateOrRebuildObject<KyPSEmitterPlanarAngleVarCtlr>},
    {"KyPSEmitterRadiusCtlr", &KyCreateOrRebuildObject<KyPSEmitterRadiusCtlr>},
    {"KyPSEmitterRadiusVarCtlr", &KyCreateOrRebuildObject<KyPSEmitterRadiusVarCtlr>},
    {"KyPSEmitterRotAngleCtlr", &KyCreateOrRebuildObject<KyPSEmitterRotAngleCtlr>},
    {"KyPSEmitterRotAngleVarCtlr", &KyCreateOrRebuildObject<KyPSEmitterRotAngleVarCtlr>},
    {"KyPSEmitterRotSpeedCtlr", &KyCreateOrRebuildObject<KyPSEmitterRotSpeedCtlr>},
    {"KyPSEmitterRotSpeedVarCtlr", &KyCreateOrRebuildObject<KyPSEmitterRotSpeedVarCtlr>},
    {"KyPSEmitterSpeedCtlr", &KyCreateOrRebuildObject<KyPSEmitterSpeedCtlr>},
    {"KyPSEmitterSpeedVarCtlr", &KyCreateOrRebuildObject<KyPSEmitterSpeedVarCtlr>},
    {"KyPSEmitterSpeedFlipRatioCtlr", &KyCreateOrRebuildObject<KyPSEmitterSpeedFlipRatioCtlr>},
    {"KyPSFieldAttenuationCtlr", &KyCreateOrRebuildObject<KyPSFieldAttenuationCtlr>},
    {"KyPSFieldMagnitudeCtlr", &KyCreateOrRebuildObject<KyPSFieldMagnitudeCtlr>},
    {"KyPSFieldMaxDistanceCtlr", &KyCreateOrRebuildObject<KyPSFieldMaxDistanceCtlr>},
    {"KyPSForceActiveCtlr", &KyCreateOrRebuildObject<KyPSForceActiveCtlr>},
    {"KyPSGravityStrengthCtlr", &KyCreateOrRebuildObject<KyPSGravityStrengthCtlr>},
    {"KyPSResetOnLoopCtlr", &KyCreateOrRebuildObject<KyPSResetOnLoopCtlr>},
    {"KyPSBoxEmitter", &KyCreateOrRebuildObject<KyPSBoxEmitter>},
    {"KyPSCylinderEmitter", &KyCreateOrRebuildObject<KyPSCylinderEmitter>},
    {"KyPSCurveEmitter", &KyCreateOrRebuildObject<KyPSCurveEmitter>},
    {"KyPSMeshEmitter", &KyCreateOrRebuildObject<KyPSMeshEmitter>},
    {"KyPSSpawner", &KyCreateOrRebuildObject<KyPSSpawner>},
    {"KyPSSphereEmitter", &KyCreateOrRebuildObject<KyPSSphereEmitter>},
    {"KyPSTorusEmitter", &KyCreateOrRebuildObject<KyPSTorusEmitter>},
    {"KyPSAirFieldForce", &KyCreateOrRebuildObject<KyPSAirFieldForce>},
    {"KyPSBombForce", &KyCreateOrRebuildObject<KyPSBombForce>},
    {"KyPSDragFieldForce", &KyCreateOrRebuildObject<KyPSDragFieldForce>},
    {"KyPSDragForce", &KyCreateOrRebuildObject<KyPSDragForce>},
    {"KyPSGravityFieldForce", &KyCreateOrRebuildObject<KyPSGravityFieldForce>},
    {"KyPSGravityForce", &KyCreateOrRebuildObject<KyPSGravityForce>},
    {"KyPSRadialFieldForce", &KyCreateOrRebuildObject<KyPSRadialFieldForce>},
    {"KyPSTurbulenceFieldForce", &KyCreateOrRebuildObject<KyPSTurbulenceFieldForce>},
    {"KyPSVortexFieldForce", &KyCreateOrRebuildObject<KyPSVortexFieldForce>},
    {"KyPSSimulatorCollidersStep", &KyCreateOrRebuildObject<KyPSSimulatorCollidersStep>},
    {"KyPSSimulatorFinalStep", &KyCreateOrRebuildObject<KyPSSimulatorFinalStep>},
    {"KyPSSimulatorForcesStep", &KyCreateOrRebuildObject<KyPSSimulatorForcesStep>},
    {"KyPSSimulatorGeneralStep", &KyCreateOrRebuildObject<KyPSSimulatorGeneralStep>},
    {"KyPSSimulatorMeshAlignStep", &KyCreateOrRebuildObject<KyPSSimulatorMeshAlignStep>},
};

// The older classes, read only to be converted after the load.
const Loader kLegacyLoaders[] = {
    {"KyMeshParticleSystem", &KyCreateOrRebuildObject<KyMeshParticleSystem>},
    {"KyMeshPSysData", &KyCreateOrRebuildObject<KyMeshPSysData>},
    {"KyParticleSystem", &KyCreateOrRebuildObject<KyParticleSystem>},
    {"KyPSysAirFieldAirFrictionCtlr", &KyCreateOrRebuildObject<KyPSysAirFieldAirFrictionCtlr>},
    {"KyPSysAirFieldInheritVelocityCtlr", &KyCreateOrRebuildObject<KyPSysAirFieldInheritVelocityCtlr>},
    {"KyPSysAirFieldModifier", &KyCreateOrRebuildObject<KyPSysAirFieldModifier>},
    {"KyPSysAirFieldSpreadCtlr", &KyCreateOrRebuildObject<KyPSysAirFieldSpreadCtlr>},
    {"KyPSysAgeDeathModifier", &KyCreateOrRebuildObject<KyPSysAgeDeathModifier>},
    {"KyPSysBombModifier", &KyCreateOrRebuildObject<KyPSysBombModifier>},
    {"KyPSysBoundUpdateModifier", &KyCreateOrRebuildObject<KyPSysBoundUpdateModifier>},
    {"KyPSysBoxEmitter", &KyCreateOrRebuildObject<KyPSysBoxEmitter>},
    {"KyPSysColliderManager", &KyCreateOrRebuildObject<KyPSysColliderManager>},
    {"KyPSysColorModifier", &KyCreateOrRebuildObject<KyPSysColorModifier>},
    {"KyPSysCylinderEmitter", &KyCreateOrRebuildObject<KyPSysCylinderEmitter>},
    {"KyPSysData", &KyCreateOrRebuildObject<KyPSysData>},
    {"KyPSysDragFieldModifier", &KyCreateOrRebuildObject<KyPSysDragFieldModifier>},
    {"KyPSysDragModifier", &KyCreateOrRebuildObject<KyPSysDragModifier>},
    {"KyPSysEmitterCtlr", &KyCreateOrRebuildObject<KyPSysEmitterCtlr>},
    {"KyPSysEmitterCtlrData", &KyCreateOrRebuildObject<KyPSysEmitterCtlrData>},
    {"KyPSysEmitterDeclinationCtlr", &KyCreateOrRebuildObject<KyPSysEmitterDeclinationCtlr>},
    {"KyPSysEmitterDeclinationVarCtlr", &KyCreateOrRebuildObject<KyPSysEmitterDeclinationVarCtlr>},
    {"KyPSysEmitterInitialRadiusCtlr", &KyCreateOrRebuildObject<KyPSysEmitterInitialRadiusCtlr>},
    {"KyPSysEmitterLifeSpanCtlr", &KyCreateOrRebuildObject<KyPSysEmitterLifeSpanCtlr>},
    {"KyPSysEmitterPlanarAngleCtlr", &KyCreateOrRebuildObject<KyPSysEmitterPlanarAngleCtlr>},
    {"KyPSysEmitterPlanarAngleVarCtlr", &KyCreateOrRebuildObject<KyPSysEmitterPlanarAngleVarCtlr>},
    {"KyPSysEmitterSpeedCtlr", &KyCreateOrRebuildObject<KyPSysEmitterSpeedCtlr>},
    {"KyPSysFieldAttenuationCtlr", &KyCreateOrRebuildObject<KyPSysFieldAttenuationCtlr>},
    {"KyPSysFieldMagnitudeCtlr", &KyCreateOrRebuildObject<KyPSysFieldMagnitudeCtlr>},
    {"KyPSysFieldMaxDistanceCtlr", &KyCreateOrRebuildObject<KyPSysFieldMaxDistanceCtlr>},
    {"KyPSysGravityModifier", &KyCreateOrRebuildObject<KyPSysGravityModifier>},
    {"KyPSysGravityFieldModifier", &KyCreateOrRebuildObject<KyPSysGravityFieldModifier>},
    {"KyPSysGravityStrengthCtlr", &KyCreateOrRebuildObject<KyPSysGravityStrengthCtlr>},
    {"KyPSysGrowFadeModifier", &KyCreateOrRebuildObject<KyPSysGrowFadeModifier>},
    {"KyPSysInitialRotAngleCtlr", &KyCreateOrRebuildObject<KyPSysInitialRotAngleCtlr>},
    {"KyPSysInitialRotAngleVarCtlr", &KyCreateOrRebuildObject<KyPSysInitialRotAngleVarCtlr>},
    {"KyPSysInitialRotSpeedCtlr", &KyCreateOrRebuildObject<KyPSysInitialRotSpeedCtlr>},
    {"KyPSysInitialRotSpeedVarCtlr", &KyCreateOrRebuildObject<KyPSysInitialRotSpeedVarCtlr>},
    {"KyPSysMeshEmitter", &KyCreateOrRebuildObject<KyPSysMeshEmitter>},
    {"KyPSysMeshUpdateModifier", &KyCreateOrRebuildObject<KyPSysMeshUpdateModifier>},
    {"KyPSysModifierActiveCtlr", &KyCreateOrRebuildObject<KyPSysModifierActiveCtlr>},
    {"KyPSysPlanarCollider", &KyCreateOrRebuildObject<KyPSysPlanarCollider>},
    {"KyPSysPositionModifier", &KyCreateOrRebuildObject<KyPSysPositionModifier>},
    {"KyPSysRadialFieldModifier", &KyCreateOrRebuildObject<KyPSysRadialFieldModifier>},
    {"KyPSysResetOnLoopCtlr", &KyCreateOrRebuildObject<KyPSysResetOnLoopCtlr>},
    {"KyPSysRotationModifier", &KyCreateOrRebuildObject<KyPSysRotationModifier>},
    {"KyPSysSpawnModifier", &KyCreateOrRebuildObject<KyPSysSpawnModifier>},
    {"KyPSysSphereEmitter", &KyCreateOrRebuildObject<KyPSysSphereEmitter>},
    {"KyPSysSphericalCollider", &KyCreateOrRebuildObject<KyPSysSphericalCollider>},
    {"KyPSysTurbulenceFieldModifier", &KyCreateOrRebuildObject<KyPSysTurbulenceFieldModifier>},
    {"KyPSysUpdateCtlr", &KyCreateOrRebuildObject<KyPSysUpdateCtlr>},
    {"KyPSysVortexFieldModifier", &KyCreateOrRebuildObject<KyPSysVortexFieldModifier>},
};

// Declared above s_library because that object's constructor takes it as an argument. Its initial
// zero is a constant, so it is in place before any constructor in the program runs.
uint32_t s_registrations = 0;
// Constructed during static initialisation, so the library is made known without a call from here
// to Init. The last argument lists the libraries this one depends on, separated by spaces. Init
// relies on it: the order of the passes run after a load assumes that the mesh and animation
// libraries have already registered theirs. A new dependency on another library belongs in this
// string.
const tov::LibraryRegistration s_library(s_registrations, "KyParticle", &KyParticleLibrary::Init,
                                         &KyParticleLibrary::Shutdown, nullptr, nullptr,
                                         "KyAnimation KyMesh KySluiceway KyMain");

// A free function, because the shadow visitor is given a plain function pointer. True means that
// the object is to be left out.
bool ExcludeParticleSystems(const KyAVObject* object) {
    return KyPSParticleSystem::IsParticleSystem(object);
}

}  // namespace

// Registers everything in a fixed order: loaders, then the passes run after a load, then the
// semantics and the shadow test. The three passes build on one another, so a new one has to be
// placed by what it needs from the conversion: before it to see the older systems as loaded, after
// it to see the converted ones.
void KyParticleLibrary::Init() {
    if (s_initialised) return;
    // Set before the work rather than after it, so a second call returns at once even if it comes
    // while the first is still registering.
    s_initialised = true;
    for (const Loader& loader : kLoaders) KyStream::RegisterLoader(loader.name, loader.create);
    // The older classes need loaders of their own because a file that holds them must first be
    // read in their own form; only then can ConvertLegacyParticleSystems work on the objects. No
    // name stands in both tables, so neither loop registers a class that the other has already
    // registered.
    for (const Loader& loader : kLegacyLoaders) KyStream::RegisterLoader(loader.name, loader.create);
    // Before the conversion, which takes an older system's mesh-update
    // meshes out of their parents as masters.
    KyStream::RegisterPostProcessFunction(&KyDropParticlePrototypeCycles);
    // After the mesh and animation libraries' own (they start first).
    KyStream::RegisterPostProcessFunction(&ConvertLegacyParticleSystems);
    // After the conversion, which sets the converted parts' scene objects.
    KyStream::RegisterPostProcessFunction(&KyDropParticleLinksOutsideTrees);
    // Paired with KyPSSemantics::Shutdown at the end of Shutdown. The flag test at the top of each
    // function keeps the two calls in balance, however often the library is started or stopped.
    KyPSSemantics::Initialize();
    // Particles cast no shadows: the shadow visitor leaves systems out.
    KyShadowVisitor::SetExcludeFromShadowsTest(&ExcludeParticleSystems);
}

// Undoes the registrations made by Init. Called without an earlier Init, or a second time, it
// returns before touching the stream, so it never unregisters a loader that this library did not
// put there.
void KyParticleLibrary::Shutdown() {
    if (!s_initialised) return;
    // Clearing the flag lets a later Init register everything again from the start.
    s_initialised = false;
    // Loaders are removed by name alone, so a row's name must not change between Init and
    // Shutdown; the tables are const, which ensures that.
    for (const Loader& loader : kLoaders) KyStream::UnregisterLoader(loader.name);
    for (const Loader& loader : kLegacyLoaders) KyStream::UnregisterLoader(loader.name);
    // Each pass is named by its function address, so these three lines must list the same
    // functions as Init. A pass added there needs its line here as well.
    KyStream::UnregisterPostProcessFunction(&KyDropParticlePrototypeCycles);
    KyStream::UnregisterPostProcessFunction(&ConvertLegacyParticleSystems);
    KyStream::UnregisterPostProcessFunction(&KyDropParticleLinksOutsideTrees);
    KyPSSemantics::Shutdown();
}

// Gives the names of the current classes in table order, with their number in count. It reads only
// the constant table, so it also works before Init and after Shutdown. The array belongs to this
// function and is shared by all callers, who must not free it.
const char* const* KyParticleLibrary::GetClassNames(uint32_t& count) {
    // The size comes from the table at compile time: the bytes of the whole table divided by the
    // bytes of one row, so three rows of 16 bytes would give 48 / 16 = 3. A new row makes the
    // array grow with it.
    static const char* names[sizeof(kLoaders) / sizeof(kLoaders[0])] = {};
    count = static_cast<uint32_t>(sizeof(kLoaders) / sizeof(kLoaders[0]));
    // Filled again on every call, each time with the same pointers, so an array returned earlier
    // keeps its contents.
    for (uint32_t i = 0; i < count; ++i) names[i] = kLoaders[i].name;
    return names;
}

// The same for the older classes, with a static array of its own, so a caller can hold both lists
// at once. Keeping them apart lets a caller tell the classes that are converted after a load from
// the current ones.
const char* const* KyParticleLibrary::GetLegacyClassNames(uint32_t& count) {
    static const char* names[sizeof(kLegacyLoaders) / sizeof(kLegacyLoaders[0])] = {};
    // There is no null entry after the last name, so the caller must stop at this count.
    count = static_cast<uint32_t>(sizeof(kLegacyLoaders) / sizeof(kLegacyLoaders[0]));
    for (uint32_t i = 0; i < count; ++i) names[i] = kLegacyLoaders[i].name;
    return names;
}

// True from the start of Init, before its registrations are finished, until the start of Shutdown,
// before they are removed.
bool KyParticleLibrary::IsInitialised() {
    return s_initialised;
}
