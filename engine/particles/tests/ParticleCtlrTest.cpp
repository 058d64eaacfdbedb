// The emitter and force parameter controllers and the reset-on-loop
// controller: binding by name, the values they write, cloning.
#include "engine/animation/curves/KyBoolInterpolator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/main/scene/KyNode.h"
#include "engine/particles/controllers/KyPSParticleCtlrs.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"
#include "engine/particles/tests/ParticleTestSupport.h"

using namespace particletest;
using PS = KyPSParticleSystem;

namespace {

// Binds controllers to emitters and forces of one particle system by name, drives them, and reads
// the outcome from the emitter, the force or the particle count. SetUp builds the system with two
// forces, "wind" and "gravity"; tests add emitters themselves, and do so before calling Bind,
// because the name is looked up among what the system holds. Values arrive either through an
// interpolator and Update or directly through UpdateValue.
class ParticleCtlrTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        system =
            PS::Create(32, 16, {}, 16, {}, false, false, false, false, true, false, false, true);
        forces = static_cast<KyPSSimulatorForcesStep*>(
            system->GetSimulator()->GetStepByType(&KyPSSimulatorForcesStep::ms_RTTI));
        object = new KyNode();
        wind = new KyPSAirFieldForce(KyFixedString("wind"), object, 1, 0, false, 0, {1, 0, 0}, 1, 0,
                                     false, true, 0.5f);
        gravity = new KyPSGravityForce(KyFixedString("gravity"), object, {0, 0, -1}, 0, 1, 0, 0, 0);
        forces->AddForce(wind);
        forces->AddForce(gravity);
    }
    void TearDown() override {
        // The fixture's members would otherwise live until the fixture is destroyed, which is
        // after the base TearDown has run.
        wind = nullptr;
        gravity = nullptr;
        object = nullptr;
        system = nullptr;
        ParticleTest::TearDown();
    }
    template <typename Ctlr>
    KyPointer<Ctlr> Bind(const char* name) {
        // The name is set at construction, so it is known when SetTarget ties the controller to
        // the system. SetTarget also puts the controller at the head of the system's chain, so the
        // one bound last comes first.
        KyPointer<Ctlr> controller = new Ctlr(KyFixedString(name));
        controller->SetFlags(KyTimeController::kActive);
        controller->SetTarget(system);
        return controller;
    }
    KyPointer<PS> system;
    // Not owned: the step belongs to the system's simulator and is valid only while system is
    // alive.
    KyPSSimulatorForcesStep* forces = nullptr;
    KyPointer<KyNode> object;
    KyPointer<KyPSAirFieldForce> wind;
    KyPointer<KyPSGravityForce> gravity;
};

}  // namespace

TEST_F(ParticleCtlrTest, EmitterControllersBindTheFirstEmitterOfTheirName) {
    KyPointer<KyPSBoxEmitter> first = new KyPSBoxEmitter(KyFixedString("jet"), 1, 1, 1, nullptr);
    KyPointer<KyPSBoxEmitter> second = new KyPSBoxEmitter(KyFixedString("jet"), 1, 1, 1, nullptr);
    // Both emitters are called "jet", so the order of these two calls decides which one the
    // controller drives.
    system->AddEmitter(first);
    system->AddEmitter(second);
    KyPointer<KyPSEmitterSpeedCtlr> speed = Bind<KyPSEmitterSpeedCtlr>("jet");
    EXPECT_EQ(speed->GetEmitter(), first.Get());
    EXPECT_TRUE(speed->InterpTargetIsCorrectType(system));
    speed->SetInterpolator(new KyFloatInterpolator(7.5f));
    speed->Update(1.0f);
    EXPECT_EQ(first->m_fSpeed, 7.5f);
    // The namesake keeps its starting speed of 1.
    EXPECT_EQ(second->m_fSpeed, 1.0f);

    KyPointer<KyPSEmitterLifeSpanCtlr> lost = Bind<KyPSEmitterLifeSpanCtlr>("nozzle");
    EXPECT_EQ(lost->GetEmitter(), nullptr);
    // The system is of the right class, but no emitter is called "nozzle". The check therefore
    // also fails when the name finds nothing.
    EXPECT_FALSE(lost->InterpTargetIsCorrectType(system));
}

TEST_F(ParticleCtlrTest, ForceControllersWriteThroughTheSettersRules) {
    KyPointer<KyPSAirFieldSpreadCtlr> spread = Bind<KyPSAirFieldSpreadCtlr>("wind");
    ASSERT_EQ(spread->GetForce(), wind.Get());
    // Pairs of the value given and the value stored. The spread is held to the range 0 to 1, so
    // 1.7 becomes 1, -0.2 becomes 0, and 0.4 passes unchanged.
    const std::pair<float, float> rows[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.4f, 0.4f}};
    for (const auto& [given, stored] : rows) {
        SCOPED_TRACE(given);
        spread->UpdateValue(0.0f, given, 0);
        EXPECT_EQ(wind->GetSpread(), stored);
    }
    KyPointer<KyPSFieldMaxDistanceCtlr> distance = Bind<KyPSFieldMaxDistanceCtlr>("wind");
    distance->UpdateValue(0.0f, 3.0f, 0);
    EXPECT_EQ(wind->GetMaxDistance(), 3.0f);
    // The force also stores the square, 3 × 3 = 9. A write that skipped the setter would leave the
    // two out of step.
    EXPECT_EQ(wind->GetMaxDistanceSquared(), 9.0f);
    KyPointer<KyPSGravityStrengthCtlr> strength = Bind<KyPSGravityStrengthCtlr>("gravity");
    strength->SetInterpolator(new KyFloatInterpolator(4.0f));
    strength->Update(1.0f);
    EXPECT_EQ(gravity->GetStrength(), 4.0f);
    // A force of another class is refused.
    KyPointer<KyPSGravityStrengthCtlr> wrong = Bind<KyPSGravityStrengthCtlr>("wind");
    // The name "wind" does exist, but it belongs to an air field and not to a gravity force.
    // UpdateValue reports the refusal by returning false.
    EXPECT_FALSE(wrong->InterpTargetIsCorrectType(system));
    EXPECT_FALSE(wrong->UpdateValue(0.0f, 2.0f, 0));
}

TEST_F(ParticleCtlrTest, TheActiveControllerSwitchesItsForce) {
    KyPointer<KyPSForceActiveCtlr> active = Bind<KyPSForceActiveCtlr>("wind");
    EXPECT_TRUE(active->InterpTargetIsCorrectType(system));
    active->SetInterpolator(new KyBoolInterpolator(false));
    active->Update(1.0f);
    EXPECT_FALSE(wind->GetActive());
    // Starts as true, so the false seen afterwards must have been read from the force.
    bool value = true;
    EXPECT_TRUE(active->GetTargetValue(value));
    EXPECT_FALSE(value);
}

TEST_F(ParticleCtlrTest, AResetOnLoopControllerResetsOnceWhenItsTimeWraps) {
    KyPointer<KyPSResetOnLoopCtlr> reset = new KyPSResetOnLoopCtlr();
    reset->SetFlags(KyTimeController::kActive | KyTimeController::kComputeScaledTime);
    // Set to clamp on purpose: under clamping, time would stop at 2.0 and never wrap.
    reset->SetCycleType(KyTimeController::kClamp);
    reset->SetKeyRange(0.0f, 2.0f);
    reset->SetTarget(system);
    AddLive(system, {Particle{}, Particle{}});
    // Still inside the first cycle of 0 to 2 seconds, so the particles stay.
    reset->Update(1.9f);
    EXPECT_EQ(system->GetNumParticles(), 2u);
    // The cycle is a loop whatever was set: 2.1 s is 0.1 s.
    reset->Update(2.1f);
    // The scaled time falls from 1.9 to 0.1. That step backwards is the wrap, and it removes the
    // particles.
    EXPECT_EQ(reset->GetCycleType(), KyTimeController::kLoop);
    EXPECT_NEAR(reset->GetLastScaledTime(), 0.1f, 1e-5f);
    EXPECT_EQ(system->GetNumParticles(), 0u);
    AddLive(system, {Particle{}});
    // Scaled time goes on from 0.1 to 0.5 without a wrap, so the particle added since the reset
    // must survive.
    reset->Update(2.5f);
    EXPECT_EQ(system->GetNumParticles(), 1u);
    EXPECT_TRUE(reset->CheckTargetType(system));
    EXPECT_FALSE(reset->CheckTargetType(object));
}

TEST_F(ParticleCtlrTest, ACloneKeepsEachControllerOnTheClonedEmitterOrForce) {
    KyPointer<KyPSBoxEmitter> jet = new KyPSBoxEmitter(KyFixedString("jet"), 1, 1, 1, nullptr);
    system->AddEmitter(jet);
    KyPointer<KyPSEmitterSpeedCtlr> speed = Bind<KyPSEmitterSpeedCtlr>("jet");
    KyPointer<KyPSForceActiveCtlr> active = Bind<KyPSForceActiveCtlr>("wind");
    // The system's chain is active, then speed: cloning its head clones both.
    ASSERT_EQ(system->GetControllers(), active.Get());
    // One context serves each Clone and FixUpClone call below, since it is what links an original
    // to its clone.
    KyCloneContext context(37);
    KyPointer<KyObject> jetClone = jet->Clone(context);
    KyPointer<KyObject> stepClone = forces->Clone(context);
    KyPointer<KyObject> activeClone = active->Clone(context);
    KyPointer<KyObject> speedClone = static_cast<KyTimeController*>(activeClone.Get())->GetNext();
    // Fix-up starts only after the emitter, the forces and the controllers have been cloned,
    // because a controller can be pointed at a cloned target only once that clone exists. The call
    // on active also reaches speed, the next in its chain.
    jet->FixUpClone(context);
    forces->FixUpClone(context);
    active->FixUpClone(context);
    auto* clonedStep = static_cast<KyPSSimulatorForcesStep*>(stepClone.Get());
    ASSERT_EQ(clonedStep->GetForceCount(), 2u);
    EXPECT_NE(clonedStep->GetForceAt(0), wind.Get());
    // The controller follows the clone of its own emitter instead of staying on the original jet.
    EXPECT_EQ(static_cast<KyPSEmitterSpeedCtlr*>(speedClone.Get())->GetEmitter(), jetClone.Get());
    EXPECT_EQ(static_cast<KyPSForceActiveCtlr*>(activeClone.Get())->GetForce(),
              clonedStep->GetForceAt(0));
    // The cloned forces keep their field object (not cloned here).
    EXPECT_EQ(static_cast<KyPSAirFieldForce*>(clonedStep->GetForceAt(0))->GetFieldObject(),
              object.Get());
}

TEST_F(ParticleCtlrTest, TheFileFormKeepsTheName) {
    // Never bound to a system, so the name in the copy can come only from the saved data and not
    // from a force.
    KyPointer<KyPSFieldMagnitudeCtlr> magnitude = new KyPSFieldMagnitudeCtlr(KyFixedString("wind"));
    magnitude->SetInterpolator(new KyFloatInterpolator(2.0f));
    KyPointer<KyObject> copy = magnitude->CreateDeepCopy();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsEqual(magnitude));
    EXPECT_EQ(static_cast<KyPSFieldMagnitudeCtlr*>(copy.Get())->GetForceName(),
              KyFixedString("wind"));
}
