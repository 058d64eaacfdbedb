// Start-up and shutdown of the particle library.
#include "engine/particles/system/KyParticleLibrary.h"

#include "engine/main/shadows/KyShadowVisitor.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/controllers/KyPSEmitParticlesCtlr.h"
#include "engine/particles/core/KyPSBoundUpdater.h"
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/core/KyPSFacingQuadGenerator.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSSemantics.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/core/KyPSSimulatorFinalStep.h"
#include "engine/particles/core/KyPSSimulatorGeneralStep.h"
#include "engine/particles/core/KyPSSpawner.h"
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
    {"KyPSBoundUpdater", &KyCreateObject<KyPSBoundUpdater>},
    {"KyPSFacingQuadGenerator", &KyCreateObject<KyPSFacingQuadGenerator>},
    {"KyPSParticleSystem", &KyCreateObject<KyPSParticleSystem>},
    {"KyPSSimulator", &KyCreateObject<KyPSSimulator>},
    {"KyPSEmitParticlesCtlr", &KyCreateObject<KyPSEmitParticlesCtlr>},
    {"KyPSBoxEmitter", &KyCreateObject<KyPSBoxEmitter>},
    {"KyPSCylinderEmitter", &KyCreateObject<KyPSCylinderEmitter>},
    {"KyPSSpawner", &KyCreateObject<KyPSSpawner>},
    {"KyPSSphereEmitter", &KyCreateObject<KyPSSphereEmitter>},
    {"KyPSTorusEmitter", &KyCreateObject<KyPSTorusEmitter>},
    {"KyPSSimulatorFinalStep", &KyCreateObject<KyPSSimulatorFinalStep>},
    {"KyPSSimulatorGeneralStep", &KyCreateObject<KyPSSimulatorGeneralStep>},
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
    KyPSSemantics::Initialize();
    // Particles cast no shadows: the shadow visitor leaves systems out.
    KyShadowVisitor::SetExcludeFromShadowsTest(&ExcludeParticleSystems);
}

void KyParticleLibrary::Shutdown() {
    if (!s_initialised) return;
    s_initialised = false;
    for (const Loader& loader : kLoaders) KyStream::UnregisterLoader(loader.name);
    KyPSSemantics::Shutdown();
}

bool KyParticleLibrary::IsInitialised() {
    return s_initialised;
}
