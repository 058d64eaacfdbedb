// The scenes of fv_particlegen.
#include "tools/particlegen/ParticleScenes.h"

#include <cmath>
#include <cstring>

#include "engine/animation/curves/KyBoolInterpolator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/keys/KyBoolData.h"
#include "engine/animation/keys/KyBoolKey.h"
#include "engine/animation/keys/KyFloatData.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/main/render/KyFrustum.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/particles/colliders/KyPSColliders.h"
#include "engine/particles/colliders/KyPSSimulatorCollidersStep.h"
#include "engine/particles/controllers/KyPSParticleCtlrs.h"
#include "engine/particles/core/KyPSAlignedQuadGenerator.h"
#include "engine/particles/core/KyPSCurveEmitter.h"
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/core/KyPSMeshEmitter.h"
#include "engine/particles/core/KyPSMeshParticleSystem.h"
#include "engine/particles/core/KyPSSimulatorMeshAlignStep.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/core/KyPSSimulatorGeneralStep.h"
#include "engine/particles/forces/KyPSForces.h"
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"
#include "tools/meshgen/ModifierScenes.h"
#include "tov/Math/Random.h"

namespace particlegen {

namespace {

using Key = KyAnimationKey;

// Builds a linear curve from (time, value) pairs, which callers give in rising time. The pairs {0,
// 0} and {0.5, 80} give 40 at time 0.25. Returns null when the key array cannot be made, and the
// callers pass that on to SetInterpolator unchecked.
KyFloatInterpolator* FloatKeys(std::initializer_list<std::pair<float, float>> points) {
    const auto count = static_cast<uint32_t>(points.size());
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(count);
    if (keys == nullptr) return nullptr;
    const uint8_t stride = Key::GetKeySize(Key::CONTENT_FLOAT, Key::KEY_LINEAR);
    uint32_t i = 0;
    for (const auto& [time, value] : points) {
        // The array is typed as the base key but holds float keys, so plain indexing would step by
        // the wrong size; GetKeyAt walks it with the stride of the real key type.
        auto* key = static_cast<KyFloatKey*>(Key::GetKeyAt(keys, i++, stride));
        key->m_time = time;
        key->m_value = value;
    }
    auto* data = new KyFloatData();
    data->SetKeys(keys, count, Key::KEY_LINEAR);
    return new KyFloatInterpolator(data);
}

// The counterpart of FloatKeys for on and off values. Step keys hold a value until the next key
// instead of blending, so {0, false}, {0.1, true} is off right up to 0.1.
KyBoolInterpolator* BoolKeys(std::initializer_list<std::pair<float, bool>> points) {
    const auto count = static_cast<uint32_t>(points.size());
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_BOOL, Key::KEY_STEP)(count);
    if (keys == nullptr) return nullptr;
    uint32_t i = 0;
    for (const auto& [time, value] : points) {
        // The stride is the size of KyBoolKeyStep, the type the array was made for, although the
        // fields are reached through KyBoolKey.
        auto* key = static_cast<KyBoolKey*>(Key::GetKeyAt(keys, i++, sizeof(KyBoolKeyStep)));
        key->m_time = time;
        key->m_bValue = value;
    }
    auto* data = new KyBoolData();
    data->SetKeys(keys, count, Key::KEY_STEP);
    return new KyBoolInterpolator(data);
}

// Builds a box emitter whose sprites grow, turn and fade over their life, with a camera in front.
// On a false return the scene is left half filled, with the root and perhaps the system already
// set.
bool BuildSpray(const SceneOptions& options, Scene& scene) {
    // Seeding comes before anything is built, so that whatever draws from this generator during
    // the build or later frames starts from the same state for the same seed.
    tov::SRand(options.seed);
    scene.root = new KyNode();
    scene.system = KyPSParticleSystem::Create(kSprayCapacity, KyPSAlignMethod::kCamera, {}, KyPSAlignMethod::kCamera,
                                              {}, false, true, true, false, true, true, true, true);
    if (!scene.system || scene.system->GetSimulator() == nullptr) return false;
    scene.system->SetName(KyFixedString("spray"));
    scene.root->AttachChild(scene.system);

    auto* general = static_cast<KyPSSimulatorGeneralStep*>(
        scene.system->GetSimulator()->GetStepByType(&KyPSSimulatorGeneralStep::ms_RTTI));
    if (general == nullptr) return false;
    // These keys hold the value first and the time second, the other way round from the pairs
    // FloatKeys takes. The size goes from 1 to 3 and the turn from 0 to pi between times 0 and 1.
    const KyPSFloatKey sizes[2] = {{1.0f, 0.0f}, {3.0f, 1.0f}};
    general->SetSizeKeys(sizes, 2);
    const KyPSColorKey colors[3] = {
        {{255, 255, 255, 255}, 0.0f}, {{255, 140, 20, 200}, 0.5f}, {{255, 80, 0, 0}, 1.0f}};
    general->SetColorKeys(colors, 3);
    const KyPSFloatKey turns[2] = {{0.0f, 0.0f}, {3.1415927f, 1.0f}};
    general->SetRotationKeys(turns, 2);

    KyPointer<KyPSBoxEmitter> box =
        new KyPSBoxEmitter(KyFixedString("nozzle"), 0.6f, 0.6f, 0.1f, nullptr);
    box->m_fSpeed = 2.0f;
    box->m_fSpeedVar = 0.6f;
    box->m_fDeclinationVar = 0.25f;
    box->m_fPlanarAngleVar = 3.1415927f;
    box->m_fSize = 0.12f;
    box->m_fSizeVar = 0.03f;
    box->m_fLifeSpan = 1.5f;
    box->m_fLifeSpanVar = 0.4f;
    box->m_fRotSpeedVar = 2.0f;
    scene.system->AddEmitter(box);

    // The controller is tied to its emitter by name alone, so this string has to equal the name
    // given to the box above.
    KyPointer<KyPSEmitParticlesCtlr> controller = new KyPSEmitParticlesCtlr(KyFixedString("nozzle"));
    controller->SetFlags(KyTimeController::kActive | KyTimeController::kComputeScaledTime);
    // Scaled time over the whole run, as a loaded controller computes it.
    controller->SetKeyRange(0.0f, 1.0e6f);
    controller->SetTarget(scene.system);
    // A requested birth rate replaces the ramp from 0 to 80 over the first half second. The active
    // keys apply to both: emission is off until 0.1, and the ramp has already reached 16 by then.
    if (options.hasBirthRate) controller->SetInterpolator(new KyFloatInterpolator(options.birthRate), 0);
    else controller->SetInterpolator(FloatKeys({{0.0f, 0.0f}, {0.5f, 80.0f}}), 0);
    controller->SetEmitterActiveInterpolator(BoolKeys({{0.0f, false}, {0.1f, true}, {1.0e6f, false}}));

    scene.camera = new KyCamera();
    KyMatrix3 view;
    // Looking along +x; up is +z, right is -y.
    view.SetCols({1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    scene.camera->SetRotate(view);
    scene.camera->SetTranslate({-6.0f, 0.0f, 1.3f});
    KyFrustum frustum;
    // The window is 0.8 by 0.6 at distance 1, a 4:3 picture. At x = 0, six units from the camera,
    // it shows y from -2.4 to 2.4 and z from -0.5 to 3.1.
    frustum.Set(-0.4f, 0.4f, 0.3f, -0.3f, 1.0f, 50.0f, false);
    scene.camera->SetViewFrustum(frustum);
    // The camera is not a child of the root, so the root's update does not reach it and it needs
    // its own.
    scene.camera->Update(0.0f);
    scene.root->Update(0.0f);
    return true;
}

// A spawner that counts the particles it made.
class CountingSpawner : public KyPSSpawner {
public:
    using KyPSSpawner::KyPSSpawner;
    // The base class does the spawning; this only looks at the result. An attempt that yields
    // kInvalidIndex made no particle and is not counted, so the total is of births and not of
    // attempts.
    uint32_t SpawnParticle(float time, float spawnTime, uint32_t index, KyPSParticleSystem* system) override {
        const uint32_t made = KyPSSpawner::SpawnParticle(time, spawnTime, index, system);
        if (made != KyPSParticleSystem::kInvalidIndex) ++made_;
        return made;
    }
    // A running total: nothing in the class sets it back, so it is not a count of the splash
    // particles alive now. SpawnedCount reads it.
    uint64_t made_ = 0;
};

// The returned pointer is plain; the root's child list is what holds the node, so it is good for
// as long as the node stays attached.
KyNode* Placed(KyNode* root, const KyPoint3& at) {
    auto* node = new KyNode();
    node->SetTranslate(at);
    root->AttachChild(node);
    return node;
}

// Builds a water jet that meets a ball and a ground plane, with forces and controllers that change
// over time. It is the one scene with a counting spawner and a ground, which SpawnedCount and
// BelowGround look at.
bool BuildFountain(const SceneOptions& options, Scene& scene) {
    tov::SRand(options.seed);
    scene.root = new KyNode();
    scene.system = KyPSParticleSystem::Create(kFountainCapacity, KyPSAlignMethod::kCamera, {},
                                              KyPSAlignMethod::kCamera, {}, false, true, false, false, true, true,
                                              true, true);
    if (!scene.system || scene.system->GetSimulator() == nullptr) return false;
    scene.system->SetName(KyFixedString("fountain"));
    scene.root->AttachChild(scene.system);
    KyPSSimulator* simulator = scene.system->GetSimulator();
    auto* general = static_cast<KyPSSimulatorGeneralStep*>(simulator->GetStepByType(&KyPSSimulatorGeneralStep::ms_RTTI));
    auto* forces = static_cast<KyPSSimulatorForcesStep*>(simulator->GetStepByType(&KyPSSimulatorForcesStep::ms_RTTI));
    auto* colliders =
        static_cast<KyPSSimulatorCollidersStep*>(simulator->GetStepByType(&KyPSSimulatorCollidersStep::ms_RTTI));
    // Forces and colliders are what this scene is about, so a missing step fails the build,
    // whereas BuildSparks and BuildMeshes go on without their forces step.
    if (general == nullptr || forces == nullptr || colliders == nullptr) return false;
    const KyPSColorKey colors[2] = {{{120, 190, 255, 230}, 0.0f}, {{200, 230, 255, 120}, 1.0f}};
    general->SetColorKeys(colors, 2);

    // The nozzle stands at y = 2.5 and leans the jet towards -y, over the
    // ball at y = 1.2.
    KyNode* nozzle = Placed(scene.root, {0.0f, 2.5f, 0.1f});
    KyPointer<KyPSCylinderEmitter> jet = new KyPSCylinderEmitter();
    // The default constructor leaves the naming to this call, and the emit controller below looks
    // for "jet".
    jet->SetName(KyFixedString("jet"));
    jet->SetEmitterObject(nozzle);
    jet->m_fEmitterRadius = 0.05f;
    jet->m_fEmitterHeight = 0.02f;
    jet->m_fSpeed = 6.0f;
    jet->m_fSpeedVar = 0.3f;
    jet->m_fDeclination = 0.3f;
    jet->m_fDeclinationVar = 0.03f;
    jet->m_fPlanarAngleVar = 0.05f;
    jet->m_fSize = 0.06f;
    jet->m_fSizeVar = 0.01f;
    jet->m_fLifeSpan = 2.5f;
    jet->m_fLifeSpanVar = 0.2f;
    scene.system->AddEmitter(jet);
    KyPointer<KyPSEmitParticlesCtlr> emit = new KyPSEmitParticlesCtlr(KyFixedString("jet"));
    emit->SetFlags(KyTimeController::kActive | KyTimeController::kComputeScaledTime);
    // Scaled time over the whole run, as a loaded controller computes it.
    emit->SetKeyRange(0.0f, 1.0e6f);
    emit->SetTarget(scene.system);
    // Without a requested rate the jet runs at a constant 600, with no ramp as in the spray, and
    // it is active from time 0.
    emit->SetInterpolator(new KyFloatInterpolator(options.hasBirthRate ? options.birthRate : 600.0f), 0);
    emit->SetEmitterActiveInterpolator(BoolKeys({{0.0f, true}, {1.0e6f, true}}));

    // One node at the origin serves all four forces, so moving it moves the frame of each of them.
    KyNode* field = Placed(scene.root, {0.0f, 0.0f, 0.0f});
    // The names given to the forces are what the controllers further down refer to: "gravity" for
    // the strength and "wind" for the switch. Renaming one here means renaming it there.
    forces->AddForce(new KyPSGravityForce(KyFixedString("gravity"), field, {0, 0, -1}, 0.0f, 6.0f,
                                          KyPSGravityForce::kPlanar, 0.0f, 0.0f));
    forces->AddForce(new KyPSDragForce(KyFixedString("drag"), field, {1, 0, 0}, 0.01f, 100.0f, 200.0f));
    forces->AddForce(new KyPSTurbulenceFieldForce(KyFixedString("turbulence"), field, 0.3f, 0.0f, false, 0.0f, 4.0f));
    forces->AddForce(new KyPSAirFieldForce(KyFixedString("wind"), field, 2.0f, 0.0f, false, 0.0f, {1, 0, 0}, 0.8f,
                                           0.0f, false, false, 0.0f));

    // The same spawner goes to three places: the scene for counting, the system's spawner list,
    // and the ground collider that sets it off.
    auto* splash = new CountingSpawner(1, 1.0f, 2, 4, 0.5f, 0.0f, 0.3f, 0.4f, 0.2f);
    scene.splash = splash;
    scene.system->AddSpawner(splash);
    KyNode* ground = Placed(scene.root, {0.0f, 0.0f, 0.0f});
    // The plane is spanned by x and y, so it faces +z. Its width comes from the options and its
    // other side from kGroundSide. With a width below kGroundSide, particles can fall past the
    // edge inside the square that BelowGround checks, and are counted there.
    colliders->AddCollider(new KyPSPlanarCollider(0.3f, true, true, splash, ground, options.groundWidth, kGroundSide,
                                                  {1, 0, 0}, {0, 1, 0}));
    KyNode* ball = Placed(scene.root, {0.0f, 1.2f, 0.6f});
    // The ball gets no spawner, so contacts with it add nothing to the splash count. With its
    // centre at z = 0.6 and a radius of 0.4 it spans heights 0.2 to 1.0 and does not touch the
    // ground.
    colliders->AddCollider(new KyPSSphericalCollider(options.ballBounce, false, false, nullptr, ball, 0.4f));

    // The wind starts at 1 s; the gravity swells a little; the loop
    // starts the fountain again every 6 s.
    KyPointer<KyPSForceActiveCtlr> windOn = new KyPSForceActiveCtlr(KyFixedString("wind"));
    windOn->SetFlags(KyTimeController::kActive | KyTimeController::kComputeScaledTime);
    // Scaled time over the whole run, as a loaded controller computes it.
    windOn->SetKeyRange(0.0f, 1.0e6f);
    windOn->SetTarget(scene.system);
    // The switch is a step key: the wind is fully off until 1 s and fully on from then. The last
    // key stands at the end of the key range, so the value covers the whole run.
    windOn->SetInterpolator(BoolKeys({{0.0f, false}, {1.0f, true}, {1.0e6f, true}}));
    KyPointer<KyPSGravityStrengthCtlr> strength = new KyPSGravityStrengthCtlr(KyFixedString("gravity"));
    strength->SetFlags(KyTimeController::kActive | KyTimeController::kComputeScaledTime);
    // Scaled time over the whole run, as a loaded controller computes it.
    strength->SetKeyRange(0.0f, 1.0e6f);
    strength->SetTarget(scene.system);
    // The curve starts at 6.0, the strength the gravity force was built with, so the controller
    // causes no jump at time 0. It rises evenly to 6.5, passing 6.25 at 3 s.
    strength->SetInterpolator(FloatKeys({{0.0f, 6.0f}, {6.0f, 6.5f}}));
    KyPointer<KyPSResetOnLoopCtlr> loop = new KyPSResetOnLoopCtlr();
    loop->SetFlags(KyTimeController::kActive | KyTimeController::kComputeScaledTime);
    // Here the key range is the period itself. With the 1.0e6 of the other controllers the restart
    // would not come within any normal run.
    loop->SetKeyRange(0.0f, 6.0f);
    loop->SetTarget(scene.system);

    // Seen from the front left and a little above, so the wind along +x
    // blows the jet across the picture.
    scene.camera = new KyCamera();
    const KyPoint3 eye{-7.0f, -4.0f, 2.5f};
    // This is the direction from the eye to a point near the ball, (7, 4.8, -1.9) before it is
    // made unit length.
    KyPoint3 look = KySubtract(KyPoint3{0.0f, 0.8f, 0.6f}, eye);
    KyUnitize(look);
    // Look and +z are not at right angles, so their cross product has to be normalised. The next
    // one needs no such step, as right and look are unit vectors at right angles. A view straight
    // up or down would leave no right vector.
    const KyPoint3 right = KyUnitCross(look, {0, 0, 1});
    const KyPoint3 up = KyPoint3::Cross(right, look);
    KyMatrix3 view;
    view.SetCols(look, up, right);
    scene.camera->SetRotate(view);
    scene.camera->SetTranslate(eye);
    KyFrustum frustum;
    frustum.Set(-0.4f, 0.4f, 0.3f, -0.3f, 1.0f, 50.0f, false);
    scene.camera->SetViewFrustum(frustum);
    scene.camera->Update(0.0f);
    scene.root->Update(0.0f);
    return true;
}

// Colour keys of the general step (the emitters' colour is no part of the
// newer files, so a scene colours its particles by keys).
void SetColors(KyPSParticleSystem* system, std::initializer_list<KyPSColorKey> keys) {
    // Callers check that the system has a simulator before they come here. A missing general step
    // is passed over silently, so the particles then simply go without these keys.
    auto* general = static_cast<KyPSSimulatorGeneralStep*>(
        system->GetSimulator()->GetStepByType(&KyPSSimulatorGeneralStep::ms_RTTI));
    if (general != nullptr) general->SetColorKeys(keys.begin(), static_cast<uint32_t>(keys.size()));
}

// A camera looking along +x from (-6, 0, 1.3), up +z.
KyPointer<KyCamera> FrontCamera() {
    // The same view and frustum as in BuildSpray, shared by the sparks, curve and meshes scenes.
    // The camera stays outside the scene graph, hence the update of its own before it is handed
    // back.
    KyPointer<KyCamera> camera = new KyCamera();
    KyMatrix3 view;
    view.SetCols({1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    camera->SetRotate(view);
    camera->SetTranslate({-6.0f, 0.0f, 1.3f});
    KyFrustum frustum;
    frustum.Set(-0.4f, 0.4f, 0.3f, -0.3f, 1.0f, 50.0f, false);
    camera->SetViewFrustum(frustum);
    camera->Update(0.0f);
    return camera;
}

// An emit-particles controller on the named emitter at a constant rate.
void EmitAt(KyPSParticleSystem* system, const char* emitter, float rate) {
    // The emitter is found by name, so the string has to match one on the system. Interpolator 0
    // is the birth rate; the second interpolator keeps the emitter active from 0 to the end of the
    // key range.
    KyPointer<KyPSEmitParticlesCtlr> controller = new KyPSEmitParticlesCtlr(KyFixedString(emitter));
    controller->SetFlags(KyTimeController::kActive | KyTimeController::kComputeScaledTime);
    controller->SetKeyRange(0.0f, 1.0e6f);
    controller->SetTarget(system);
    controller->SetInterpolator(new KyFloatInterpolator(rate), 0);
    controller->SetEmitterActiveInterpolator(BoolKeys({{0.0f, true}, {1.0e6f, true}}));
}

// A controller of the emitter or force at one value for the whole run.
template <typename Ctlr>
void Hold(KyPSParticleSystem* system, const char* name, float value) {
    // Works for controller types that are built from a name and take one float interpolator at
    // index 0. The name decides which emitter or force of the system is driven, so it has to match
    // exactly.
    KyPointer<Ctlr> controller = new Ctlr(KyFixedString(name));
    controller->SetFlags(KyTimeController::kActive | KyTimeController::kComputeScaledTime);
    controller->SetKeyRange(0.0f, 1.0e6f);
    controller->SetTarget(system);
    controller->SetInterpolator(new KyFloatInterpolator(value), 0);
}

// Parts that change nothing the sparks show, so that every class of the
// library is in some scene file: an idle torus emitter (no controller
// emits through it) under one controller of each emitter value, fields
// of no magnitude, a bomb of no push, and the field and air controllers on
// the calm air.
void AddIdleParts(Scene& scene, KyPSSimulatorForcesStep* forces, KyNode* field) {
    // The emitter is given no emit controller, here or in BuildSparks, and that is what keeps it
    // idle; the values held below only give each controller something to drive.
    KyPointer<KyPSTorusEmitter> idle = new KyPSTorusEmitter();
    idle->SetName(KyFixedString("idle"));
    idle->m_fEmitterRadius = 1.0f;
    idle->m_fEmitterSectionRadius = 0.2f;
    scene.system->AddEmitter(idle);
    KyPSParticleSystem* s = scene.system;
    Hold<KyPSEmitterSpeedCtlr>(s, "idle", 1.0f);
    Hold<KyPSEmitterSpeedVarCtlr>(s, "idle", 0.1f);
    Hold<KyPSEmitterSpeedFlipRatioCtlr>(s, "idle", 0.0f);
    Hold<KyPSEmitterDeclinationCtlr>(s, "idle", 0.2f);
    Hold<KyPSEmitterDeclinationVarCtlr>(s, "idle", 0.1f);
    Hold<KyPSEmitterPlanarAngleCtlr>(s, "idle", 0.0f);
    Hold<KyPSEmitterPlanarAngleVarCtlr>(s, "idle", 1.0f);
    Hold<KyPSEmitterRadiusCtlr>(s, "idle", 0.05f);
    Hold<KyPSEmitterRadiusVarCtlr>(s, "idle", 0.01f);
    Hold<KyPSEmitterLifeSpanCtlr>(s, "idle", 1.0f);
    Hold<KyPSEmitterLifeSpanVarCtlr>(s, "idle", 0.1f);
    Hold<KyPSEmitterRotAngleCtlr>(s, "idle", 0.0f);
    Hold<KyPSEmitterRotAngleVarCtlr>(s, "idle", 0.5f);
    Hold<KyPSEmitterRotSpeedCtlr>(s, "idle", 0.0f);
    Hold<KyPSEmitterRotSpeedVarCtlr>(s, "idle", 1.0f);
    // The emitter part above needs no forces step and is already in place by now; only the fields
    // and their controllers are left out.
    if (forces == nullptr) return;
    forces->AddForce(new KyPSBombForce(KyFixedString("dud"), field, {0, 0, 1}, 1.0f, 0.0f, 0, 0));
    forces->AddForce(new KyPSDragFieldForce(KyFixedString("still drag"), field, 0.0f, 0.0f, false, 0.0f, false,
                                            {1, 0, 0}));
    forces->AddForce(new KyPSGravityFieldForce(KyFixedString("still pull"), field, 0.0f, 0.0f, false, 0.0f,
                                               {0, 0, -1}));
    forces->AddForce(new KyPSRadialFieldForce(KyFixedString("still push"), field, 0.0f, 0.0f, false, 0.0f, 1.0f));
    forces->AddForce(new KyPSVortexFieldForce(KyFixedString("still swirl"), field, 0.0f, 0.0f, false, 0.0f,
                                              {0, 0, 1}));
    forces->AddForce(new KyPSAirFieldForce(KyFixedString("calm"), field, 0.0f, 0.0f, false, 0.0f, {1, 0, 0}, 0.5f,
                                           0.0f, false, false, 0.0f));
    // Holding the magnitude at 0 is what keeps "calm" still, since the distance, friction and
    // attenuation controllers hold values other than zero. Raising this one value would let the
    // field act on the sparks.
    Hold<KyPSFieldMagnitudeCtlr>(s, "calm", 0.0f);
    Hold<KyPSFieldAttenuationCtlr>(s, "calm", 0.5f);
    Hold<KyPSFieldMaxDistanceCtlr>(s, "calm", 10.0f);
    Hold<KyPSAirFieldAirFrictionCtlr>(s, "calm", 0.5f);
    Hold<KyPSAirFieldInheritedVelocityCtlr>(s, "calm", 0.0f);
    Hold<KyPSAirFieldSpreadCtlr>(s, "calm", 0.0f);
}

// Sparks: quads facing the camera, stretched along their velocity by their
// speed, flipping through a 4 x 2 sheet in ping-pong with per-particle
// offsets, their centre shifted back along the motion; under gravity.
bool BuildSparks(const SceneOptions& options, Scene& scene) {
    tov::SRand(options.seed);
    scene.root = new KyNode();
    // The second alignment follows the velocity where the spray and the curve use the camera,
    // which is what lets the quads stretch along their motion.
    scene.system = KyPSParticleSystem::Create(kSprayCapacity, KyPSAlignMethod::kCamera, {},
                                              KyPSAlignMethod::kLocalVelocity, {}, false, true, true, true, true,
                                              true, false, true);
    if (!scene.system || scene.system->GetSimulator() == nullptr) return false;
    scene.system->SetName(KyFixedString("sparks"));
    scene.root->AttachChild(scene.system);
    SetColors(scene.system, {{{255, 240, 160, 255}, 0.0f}, {{255, 90, 20, 0}, 1.0f}});
    auto* quads = new KyPSAlignedQuadGenerator();
    quads->SetScaleV(0.6f, 5.0f, 1.0f);
    quads->SetCenter(0.0f, -0.5f);
    KyPSAlignedQuadTextureParameters sheet;
    // Four frames across and two down make the eight of numFrames; a change to the grid has to
    // change that count too.
    sheet.numFramesAcross = 4;
    sheet.numFramesDown = 2;
    sheet.numFrames = 8;
    sheet.pingPong = true;
    sheet.initialFrameVar = 3.0f;
    sheet.finalTime = 0.5f;
    quads->SetTextureAnimation(sheet);
    scene.system->AddModifier(quads, true);
    auto* forces = static_cast<KyPSSimulatorForcesStep*>(
        scene.system->GetSimulator()->GetStepByType(&KyPSSimulatorForcesStep::ms_RTTI));
    // Made even when there is no forces step, because the node is also handed to AddIdleParts.
    KyNode* field = Placed(scene.root, {0.0f, 0.0f, 0.0f});
    if (forces != nullptr)
        forces->AddForce(new KyPSGravityForce(KyFixedString("gravity"), field, {0, 0, -1}, 0.0f, 4.0f,
                                              KyPSGravityForce::kPlanar, 0.0f, 0.0f));
    KyPointer<KyPSSphereEmitter> burst = new KyPSSphereEmitter();
    burst->SetName(KyFixedString("burst"));
    // The emitter object is a node of its own one unit up, so the sparks start above the origin
    // while the force node stays at it.
    burst->SetEmitterObject(Placed(scene.root, {0.0f, 0.0f, 1.0f}));
    burst->m_fEmitterRadius = 0.1f;
    burst->m_fSpeed = 4.0f;
    burst->m_fSpeedVar = 2.0f;
    burst->m_fDeclinationVar = 0.8f;
    burst->m_fPlanarAngleVar = 3.1415927f;
    burst->m_fSize = 0.05f;
    burst->m_fLifeSpan = 1.2f;
    burst->m_fLifeSpanVar = 0.3f;
    scene.system->AddEmitter(burst);
    EmitAt(scene.system, "burst", 120.0f);
    AddIdleParts(scene, forces, field);
    scene.camera = FrontCamera();
    scene.root->Update(0.0f);
    return true;
}

// Curve: sprites born along a B-spline helix of three turns that a curve
// parent lifts and turns, drifting slowly outwards.
bool BuildCurve(const SceneOptions& options, Scene& scene) {
    tov::SRand(options.seed);
    scene.root = new KyNode();
    scene.system = KyPSParticleSystem::Create(kSprayCapacity, KyPSAlignMethod::kCamera, {}, KyPSAlignMethod::kCamera,
                                              {}, false, true, false, false, true, true, true, true);
    if (!scene.system || scene.system->GetSimulator() == nullptr) return false;
    scene.system->SetName(KyFixedString("curve"));
    scene.root->AttachChild(scene.system);
    SetColors(scene.system, {{{120, 200, 255, 255}, 0.0f}, {{255, 255, 255, 0}, 1.0f}});
    // A clamped cubic through 13 control points on a helix.
    constexpr uint32_t kPoints = 13;
    KyPoint3 points[kPoints];
    for (uint32_t i = 0; i < kPoints; ++i) {
        // A quarter turn for each point: the twelve steps between 13 points come to 6 pi, which is
        // three turns, while z climbs by 0.15 a step from 0 to 1.8.
        const float a = static_cast<float>(i) * 1.5707964f;
        points[i] = {std::cos(a), std::sin(a), 0.15f * static_cast<float>(i)};
    }
    float knots[kPoints + 4];
    for (uint32_t i = 0; i < kPoints + 4; ++i) {
        // A cubic needs points + 4 knots, here 17. The first four are 0, the next nine run from 1
        // to 9 and the last four are 10. The fourfold ends make the curve start and end exactly at
        // the first and last control points, (1, 0, 0) and (1, 0, 1.8).
        const float t = i < 4 ? 0.0f : (i >= kPoints ? float(kPoints - 3) : float(i - 3));
        knots[i] = t;
    }
    KyPointer<KyCurve3> helix = new KyCurve3();
    // Between its ends the curve does not pass through the control points. With only four to a
    // turn it runs well inside their unit circle, at a radius of about 0.67 at the inner knots.
    helix->Set(3, points, kPoints, knots, kPoints + 4);
    KyPointer<KyPSCurveEmitter> emitter = new KyPSCurveEmitter();
    emitter->SetName(KyFixedString("helix"));
    emitter->SetCurve(helix);
    // The parent node lifts the helix by 0.2, which puts its ends at heights 0.2 and 2.0.
    emitter->SetCurveParent(Placed(scene.root, {0.0f, 0.0f, 0.2f}));
    emitter->m_fSpeed = 0.2f;
    emitter->m_fDeclinationVar = 3.1415927f;
    emitter->m_fPlanarAngleVar = 3.1415927f;
    emitter->m_fSize = 0.06f;
    emitter->m_fLifeSpan = 2.0f;
    scene.system->AddEmitter(emitter);
    EmitAt(scene.system, "helix", 200.0f);
    scene.camera = FrontCamera();
    scene.root->Update(0.0f);
    return true;
}

// A mesh of CPU-readable triangles: positions, normals and 16-bit indices.
KyPointer<KyMesh> MakeTriangles(const std::vector<KyPoint3>& points,
                                const std::vector<KyPoint3>& normals,
                                const std::vector<uint16_t>& indices) {
    // The position count is used for the normals as well, so both vectors need the same length; a
    // shorter normals vector would be read past its end. Indices of 16 bits limit a mesh to 65536
    // points.
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetPrimitiveType(KyMesh::PRIMITIVE_TRIANGLES);
    // CPU_READ matters here because the mesh emitter picks points on the torus's triangles, for
    // which it needs the vertex data on the CPU side.
    constexpr uint8_t kAccess =
        KyDataStream::CPU_READ | KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ;
    const auto count = static_cast<uint32_t>(points.size());
    mesh->AddStream(KySemantic::Position(), 0, KyDataStreamElement::F_FLOAT32_3, count, kAccess,
                    KyDataStream::USAGE_VERTEX, points.data(), true);
    mesh->AddStream(KySemantic::Normal(), 0, KyDataStreamElement::F_FLOAT32_3, count, kAccess,
                    KyDataStream::USAGE_VERTEX, normals.data(), true);
    mesh->AddStream(KySemantic::Index(), 0, KyDataStreamElement::F_UINT16_1,
                    static_cast<uint32_t>(indices.size()), kAccess, KyDataStream::USAGE_INDEX,
                    indices.data(), true);
    return mesh;
}

// A torus of radius R and section r about z.
KyPointer<KyMesh> MakeTorus(float R, float r, uint32_t around, uint32_t section) {
    // Walks the ring in the outer loop and the tube in the inner one, so vertex (i, j) has the
    // index i * section + j. The scene's torus of 24 by 8 has 192 vertices and 384 triangles.
    std::vector<KyPoint3> points;
    std::vector<KyPoint3> normals;
    std::vector<uint16_t> indices;
    for (uint32_t i = 0; i < around; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(around);
        for (uint32_t j = 0; j < section; ++j) {
            const float b = 6.2831853f * static_cast<float>(j) / static_cast<float>(section);
            // The direction from the tube's centre line to the surface. It is unit length by
            // construction, so it serves as the normal without another step.
            const KyPoint3 n{std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), std::sin(b)};
            normals.push_back(n);
            points.push_back({(R + r * std::cos(b)) * std::cos(a),
                              (R + r * std::cos(b)) * std::sin(a), r * std::sin(b)});
        }
    }
    for (uint32_t i = 0; i < around; ++i)
        for (uint32_t j = 0; j < section; ++j) {
            const auto at = [&](uint32_t u, uint32_t v) {
                // The remainders join the last ring to the first and close the tube, so no seam
                // vertices are needed: with 24 by 8, (24, 0) gives index 0 and (23, 8) gives 184.
                // The product around * section has to fit the 16-bit index.
                return static_cast<uint16_t>((u % around) * section + (v % section));
            };
            const uint16_t q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
            // Each quad is split along the diagonal from q[0] to q[2]. Both triangles wind
            // counterclockwise as seen from outside, in agreement with the normals.
            for (uint16_t k : {q[0], q[1], q[2], q[0], q[2], q[3]}) indices.push_back(k);
        }
    return MakeTriangles(points, normals, indices);
}

// A small four-sided shard of the size.
KyPointer<KyMesh> MakeShard(float size) {
    // A triangular base in the plane z = 0 and a tip at twice the size along +z; a size of 0.04
    // puts the tip at 0.08.
    const std::vector<KyPoint3> points{
        {size, 0, 0}, {-size, size, 0}, {-size, -size, 0}, {0, 0, size * 2}};
    std::vector<KyPoint3> normals;
    for (const KyPoint3& p : points) {
        // Each normal is the corner's own direction from the origin. The origin lies in the base
        // plane, so the base corners' normals are level and the tip's is +z. A size of 0 would
        // leave nothing to normalise.
        KyPoint3 n = p;
        KyUnitize(n);
        normals.push_back(n);
    }
    return MakeTriangles(points, normals, {0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0});
}

// BuildMeshes names the arm with this and BendArm finds it again by it.
constexpr const char kArmName[] = "arm";

// Every joint of the meshes scene's arm turns about z by a wave of the
// time; a scene without the arm is left alone.
void BendArm(KyNode* root, float time) {
    // Relies on the arm's shape: the first bone is child 0 of the arm and each further bone is
    // child 0 of the one before. The walk ends at the first child 0 that is not a node.
    auto* arm = KyDynamicCast<KyNode>(root->GetObjectByName(KyFixedString(kArmName)));
    KyNode* bone = arm != nullptr ? KyDynamicCast<KyNode>(arm->GetAt(0)) : nullptr;
    for (uint32_t b = 0; bone != nullptr; ++b) {
        KyMatrix3 turn;
        // Each joint swings by up to 0.5 radians and lags its parent's phase by 0.7. At time 0
        // joint 0 is straight and joint 1 stands at 0.5 * sin(0.7), about 0.32. The turns are
        // local, so they add up along the chain.
        turn.MakeRotation(0.5f * std::sin(3.0f * time + 0.7f * static_cast<float>(b)),
                          KyPoint3{0, 0, 1});
        bone->SetRotate(turn);
        bone = KyDynamicCast<KyNode>(bone->GetAt(0));
    }
}

// Meshes: a mesh emitter on a torus feeding three generations of small
// shards, aligned to their velocity, turning by rotation keys and
// stretched by speed, under gravity.
bool BuildMeshes(const SceneOptions& options, Scene& scene) {
    tov::SRand(options.seed);
    scene.root = new KyNode();
    // Kept as the mesh system type because SetMasterParticle is called on it below; scene.system
    // then refers to the same object for the general code.
    KyPointer<KyPSMeshParticleSystem> system = KyPSMeshParticleSystem::Create(
        256, KyPSAlignMethod::kLocalVelocity, {}, KyPSAlignMethod::kLocalFixed, {0, 0, 1}, false,
        false, true, true, true, true, 3, 64, false, 0.3f, 1.0f, 3.0f);
    if (!system || system->GetSimulator() == nullptr) return false;
    scene.system = system.Get();
    system->SetName(KyFixedString("meshes"));
    scene.root->AttachChild(system);
    // The bound has to equal the 3 generations passed to Create. The shards grow with the
    // generation: 0.04, 0.06 and 0.08.
    for (uint16_t g = 0; g < 3; ++g) system->SetMasterParticle(g, MakeShard(0.04f + 0.02f * g));
    auto* align = static_cast<KyPSSimulatorMeshAlignStep*>(
        system->GetSimulator()->GetStepByType(&KyPSSimulatorMeshAlignStep::ms_RTTI));
    if (align != nullptr) {
        // Read with the scalar part first, these are no turn, a quarter turn and a half turn about
        // x, at times 0, 0.5 and 1.
        const KyPSRotationKey keys[3] = {
            {{1, 0, 0, 0}, 0.0f}, {{0.70710677f, 0.70710677f, 0, 0}, 0.5f}, {{0, 1, 0, 0}, 1.0f}};
        align->SetRotationKeys(keys, 3);
        align->SetRotationLoopBehavior(2);
    }
    KyPointer<KyMesh> torus = MakeTorus(1.0f, 0.25f, 24, 8);
    torus->SetTranslate({0.0f, 0.0f, 1.0f});
    scene.root->AttachChild(torus);
    // The arm of four bones skinned in software beside the ring; StepFrame
    // bends it, so particles leave its surface where the pose has it now.
    KyPointer<KyNode> arm = meshgen::BuildSoftwareArm(kArmName);
    arm->SetTranslate({-2.0f, -2.5f, 0.5f});
    scene.root->AttachChild(arm);
    KyPointer<KyPSMeshEmitter> emitter =
        new KyPSMeshEmitter(KyFixedString("ring"), nullptr, torus, KyPSMeshEmitter::kTrianglePoint,
                            KyPSMeshEmitter::kNormal);
    KyMesh* armMesh = nullptr;
    // The arm's children are bones as well as the skinned mesh, so the search goes by type and
    // stops at the first mesh. Without one, or if the emitter refuses it, the build fails, because
    // the scene is meant to emit from a moving skin too.
    for (uint32_t i = 0; i < arm->GetArrayCount() && armMesh == nullptr; ++i)
        armMesh = KyDynamicCast<KyMesh>(arm->GetAt(i));
    if (armMesh == nullptr || !emitter->AddMesh(armMesh)) return false;
    emitter->m_fSpeed = 1.5f;
    emitter->m_fSpeedVar = 0.5f;
    emitter->m_fDeclinationVar = 0.2f;
    emitter->m_fPlanarAngleVar = 0.2f;
    emitter->m_fSize = 1.0f;
    emitter->m_fLifeSpan = 1.5f;
    emitter->m_fRotSpeedVar = 3.0f;
    system->AddEmitter(emitter);
    // One controller feeds the one emitter, so the rate of 60 covers the ring and the arm together
    // and is not a rate for each.
    EmitAt(system, "ring", 60.0f);
    auto* forces = static_cast<KyPSSimulatorForcesStep*>(
        system->GetSimulator()->GetStepByType(&KyPSSimulatorForcesStep::ms_RTTI));
    if (forces != nullptr)
        forces->AddForce(new KyPSGravityForce(KyFixedString("gravity"), Placed(scene.root, {}),
                                              {0, 0, -1}, 0.0f, 3.0f, KyPSGravityForce::kPlanar,
                                              0.0f, 0.0f));
    scene.camera = FrontCamera();
    scene.root->Update(0.0f);
    // The update set the arm's bone matrices going on the workers, reading
    // the bones: a caller that only saves the scene frees them meanwhile.
    KyMesh::CompleteSceneGraphModifiers(scene.root);
    return true;
}

}  // namespace

// Each name needs its branch in BuildScene; a name added only here makes BuildScene return false.
std::vector<std::string> SceneNames() {
    return {"spray", "fountain", "sparks", "curve", "meshes"};
}

// Returns false for an unknown name as well as for a failed build. A builder sets only the fields
// its scene uses, so pass a fresh Scene: after a fountain, for one, splash would still be set.
bool BuildScene(const std::string& name, const SceneOptions& options, Scene& scene) {
    scene.name = name;
    bool built = false;
    // Each builder gives its particle system this same name, so the root and the system end up
    // sharing it and a lookup by name alone does not tell them apart.
    if (name == "spray") built = BuildSpray(options, scene);
    else if (name == "fountain") built = BuildFountain(options, scene);
    else if (name == "sparks") built = BuildSparks(options, scene);
    else if (name == "curve") built = BuildCurve(options, scene);
    else if (name == "meshes") built = BuildMeshes(options, scene);
    // A scene file names its root after the scene.
    if (built) scene.root->SetName(KyFixedString(name.c_str()));
    return built;
}

uint64_t SpawnedCount(const Scene& scene) {
    // Only the fountain sets splash. For the other scenes the pointer is null, the cast gives null
    // and the count is 0.
    const auto* counting = dynamic_cast<const CountingSpawner*>(scene.splash.Get());
    return counting != nullptr ? counting->made_ : 0;
}

uint32_t BelowGround(const Scene& scene) {
    const KyPSParticleSystem& system = *scene.system;
    // Positions are compared directly with a square around the origin at z = 0, which holds
    // because the fountain's ground node and its system are both placed without any offset. The
    // square is kGroundSide both ways, whatever groundWidth was.
    const float half = kGroundSide * 0.5f;
    // Within the colliders' plane tolerance a particle is on the plane: a
    // pass may end there, and the next one catches it.
    const float under = -KyPSSimulatorCollidersKernel::kPlaneTolerance;
    uint32_t below = 0;
    for (uint32_t i = 0; i < system.GetNumParticles(); ++i) {
        const KyPoint3& p = system.GetPositions()[i];
        // Particles outside the square have nothing beneath them to stop them, so only those
        // within it count as having passed through.
        if (p.z < under && p.x > -half && p.x < half && p.y > -half && p.y < half) ++below;
    }
    return below;
}

void StepFrame(Scene& scene, uint32_t frame) {
    // The pose has to be set before the update, which carries the bones' new rotations into the
    // skinning and to the emitter. The time is the frame number times the step and not a running
    // sum, so rounding does not build up over a long run.
    BendArm(scene.root, static_cast<float>(frame) * kFrameStep);
    scene.root->Update(static_cast<float>(frame) * kFrameStep);
    // Declared ahead of the culler, which keeps its address, so that it is destroyed after it.
    KyVisibleArray visible;
    KyPointer<KyMeshCullingProcess> culler = new KyMeshCullingProcess(&visible);
    KySceneList scenes;
    scenes.Append(scene.root);
    culler->ProcessScenes(scene.camera, scenes, nullptr);
    // The end of the cull submits the visible meshes' work.
    culler->PostCull();
    // Waits for the work on the meshes that the update and the cull set going, so a caller can
    // read the particle data and vertices once this returns.
    KyMesh::CompleteSceneGraphModifiers(scene.root);
}

// Joins the live particles' arrays into one run of bytes, so that two states can be compared for
// exact equality. With every array present a particle takes 56 bytes, two vectors of 12 and eight
// values of 4.
std::vector<uint8_t> SnapshotArrays(const KyPSParticleSystem& system) {
    std::vector<uint8_t> bytes;
    const uint32_t n = system.GetNumParticles();
    auto put = [&bytes](const void* data, size_t size) {
        // An array the system was made without is left out and leaves no mark, so snapshots can be
        // compared only between systems made with the same optional arrays.
        if (data == nullptr) return;
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    put(system.GetPositions(), 12u * n);
    put(system.GetVelocities(), 12u * n);
    put(system.GetAges(), 4u * n);
    put(system.GetLifeSpans(), 4u * n);
    put(system.GetLastUpdateTimes(), 4u * n);
    put(system.GetFlags(), 4u * n);
    put(system.GetInitialSizes(), 4u * n);
    put(system.GetSizes(), 4u * n);
    put(system.GetColors(), 4u * n);
    put(system.GetRotationAngles(), 4u * n);
    return bytes;
}

// Counts from the vertices the last step left in region 0 of the position stream, four to a quad:
// 40 vertices are 10 quads. Without such a stream or region the result is 0. Call it after
// StepFrame has finished the mesh work.
uint32_t QuadCount(const KyPSParticleSystem& system) {
    const KyDataStreamRef* ref = system.FindStreamRef(KySemantic::Position(), 0);
    const KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
    return stream != nullptr && stream->GetRegionCount() > 0 ? stream->GetRegion(0).m_count / 4 : 0;
}

}  // namespace particlegen
