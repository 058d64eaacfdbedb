// The spawner: the decision and the count, the new particles' velocity,
// generation and frame, and spawns on collision run end to end.
#include <cmath>

#include "engine/main/scene/KyNode.h"
#include "engine/particles/colliders/KyPSColliders.h"
#include "engine/particles/colliders/KyPSSimulatorCollidersStep.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/spawners/KyPSSpawner.h"
#include "engine/particles/tests/ParticleTestSupport.h"
#include "tools/particlegen/ParticleScenes.h"
#include "tov/Math/Random.h"

using namespace particletest;
using PS = KyPSParticleSystem;

namespace {

class SpawnerTest : public ParticleTest {
protected:
    // The libraries must be up before the system is made. The fixed seed makes the spawners'
    // random draws the same on each run.
    void SetUp() override {
        ParticleTest::SetUp();
        tov::SRand(1);
        system = MakeBare(64);
    }
    void TearDown() override {
        // The system has to go while the libraries are still up. Left to the fixture's destructor,
        // it would be released after they had shut down.
        system = nullptr;
        ParticleTest::TearDown();
    }
    // Spawns from one live particle; the count of new particles.
    uint32_t SpawnFrom(KyPSSpawner& spawner, const Particle& source, PS* into = nullptr) {
        // The source is added last, so its index is the live count minus one, even when earlier
        // calls have left particles behind. The count is taken after it goes in, so that only
        // children are reported.
        AddLive(system, {source});
        // `into` only says where to count and complete. The spawner itself chooses where children
        // go, so its master system must already be set to the same one.
        PS* target = into != nullptr ? into : system.Get();
        const uint32_t before = target->GetNumParticles();
        spawner.Spawn(1.0f, 1.0f, system->GetNumParticles() - 1, system);
        // Children are pending until this call and would be missing from the live count.
        target->CompleteAddingParticles(false);
        return target->GetNumParticles() - before;
    }
    KyPointer<PS> system;
};

// Counts its particles and passes each to the spawner's own rule.
class CountingSpawner : public KyPSSpawner {
public:
    using KyPSSpawner::KyPSSpawner;
    uint32_t SpawnParticle(float time, float spawnTime, uint32_t index, PS* system) override {
        // Counted before the base class decides, so an attempt that adds nothing counts too.
        ++calls;
        return KyPSSpawner::SpawnParticle(time, spawnTime, index, system);
    }
    uint32_t calls = 0;
};

void ExpectPoint(const KyPoint3& actual, const KyPoint3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace

TEST_F(SpawnerTest, TheCountAndTheGenerationLimit) {
    struct Row {
        const char* name;
        uint32_t min, max, generation;
        uint32_t expected;
    };
    const Row rows[] = {
        {"generation 0 under a limit of 1", 1, 1, 0, 1},
        {"generation 1 at the limit", 1, 1, 1, 0},
        {"0 and 0 make one", 0, 0, 0, 1},
        {"3 and 1 make three", 3, 1, 0, 3},
    };
    // The rows share the fixture's system, which gathers 4 sources and 5 children in all, well
    // within its 64 places.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPSSpawner spawner(1, 1.0f, row.min, row.max, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f);
        Particle source;
        // The generation is kept in the low bits of the flags, so a small number written there is
        // the generation itself.
        source.flags = row.generation;
        EXPECT_EQ(SpawnFrom(spawner, source), row.expected);
        // A minimum above the maximum raises the maximum: 3 and 1 become 3 and 3, so the row gives
        // exactly three and not a draw between them.
        if (row.min > row.max) {
            EXPECT_EQ(spawner.m_uiMaxNumToSpawn, row.min);
        }
    }
}

TEST_F(SpawnerTest, PercentageZeroStillSpawnsOnADrawOfExactlyZero) {
    // Looks for a seed whose first draw is exactly 0. The decision lets a draw equal to the
    // percentage through, so 0 passes even at 0 percent.
    uint32_t seed = 0;
    for (;; ++seed) {
        tov::SRand(seed);
        if (tov::Rand() == 0) break;
    }
    KyPSSpawner spawner(1, 0.0f, 1, 1, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    // The search has used up the draw, so the seed is set again. The zero must be the first number
    // the spawner draws.
    tov::SRand(seed);
    EXPECT_EQ(SpawnFrom(spawner, Particle{}), 1u);
    tov::SRand(seed + 1);
    // The next seed might also begin with a zero and would then rightly spawn, so the refusal is
    // checked only for a nonzero draw. The check itself draws, hence the second seeding.
    if (tov::Rand() != 0) {
        tov::SRand(seed + 1);
        EXPECT_EQ(SpawnFrom(spawner, Particle{}), 0u);
    }
}

TEST_F(SpawnerTest, ChildrenFollowTheSourcesVelocity) {
    struct Row {
        const char* name;
        bool legacy;
        float chaos;
        KyPoint3 velocity;
        KyPoint3 expected;
    };
    const Row rows[] = {
        {"along -Z stays along -Z", false, 0.0f, {0, 0, -2}, {0, 0, -3}},
        {"along +X", false, 0.0f, {2, 0, 0}, {3, 0, 0}},
        {"oblique", false, 0.0f, {1, 2, 2}, {1.5f, 3, 3}},
        {"legacy at rest stays at rest", true, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {"legacy at rest with chaos", true, 0.3f, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set for each row because all rows use the same system.
        system->SetLegacyEmission(row.legacy);
        // Without variation the speed is the factor times the source's.
        KyPSSpawner spawner(1, 1.0f, 1, 1, 1.5f, 0.0f, row.chaos, 1.0f, 0.0f);
        Particle source;
        source.velocity = row.velocity;
        ASSERT_EQ(SpawnFrom(spawner, source), 1u);
        // Just one child was added, so it is the last particle. Its flags are 1 because the source
        // was generation 0.
        const uint32_t child = system->GetNumParticles() - 1;
        ExpectPoint(system->GetVelocities()[child], row.expected);
        EXPECT_EQ(system->GetFlags()[child], 1u);
    }
}

TEST_F(SpawnerTest, ChaosTiltsChildrenWithinTheConeAboutTheSource) {
    KyPSSpawner spawner(1, 1.0f, 20, 20, 1.0f, 0.0f, 0.25f, 1.0f, 0.0f);
    Particle source;
    source.velocity = {0, 3, 0};
    ASSERT_EQ(SpawnFrom(spawner, source), 20u);
    // Index 0 is the source, the children are 1 to 20.
    for (uint32_t i = 1; i < system->GetNumParticles(); ++i) {
        SCOPED_TRACE(i);
        const KyPoint3 v = system->GetVelocities()[i];
        EXPECT_NEAR(std::sqrt(KyDot(v, v)), 3.0f, 1e-4f);
        // Within π/4 of +Y.
        EXPECT_GE(v.y / 3.0f, std::cos(0.25f * 3.14159265f) - 1e-4f);
    }
}

TEST_F(SpawnerTest, AnotherSystemGetsTheChildInItsOwnSpaceWithGenerationZero) {
    KyPointer<PS> other = MakeBare(8);
    KyPointer<KyNode> parent = new KyNode();
    parent->AttachChild(other);
    parent->SetTranslate({10, 0, 0});
    other->SetWorldSpace(false);
    // Works out the world transform that brings the child into the other system's space.
    parent->Update(0.0f);
    KyPSSpawner spawner(5, 1.0f, 1, 1, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    spawner.SetMasterParticleSystem(other);
    EXPECT_EQ(other->GetDependentSpawnerCount(), 1u);
    Particle source;
    // The target's parent stands at x = 10, so world (12, 1, 0) becomes (2, 1, 0) there. The
    // parent only translates, so the velocity stays as it is.
    source.position = {12, 1, 0};
    source.velocity = {0, 0, 1};
    // Generation 3 is under the limit of 5, so the source may spawn. The child starts at 0 in the
    // other system instead of going on to 4.
    source.flags = 3;
    ASSERT_EQ(SpawnFrom(spawner, source, other), 1u);
    EXPECT_EQ(other->GetFlags()[0], 0u);
    ExpectPoint(other->GetPositions()[0], {2, 1, 0});
    ExpectPoint(other->GetVelocities()[0], {0, 0, 1});
    // Clearing the master also takes the spawner off the other system's list of dependents.
    spawner.SetMasterParticleSystem(nullptr);
    EXPECT_EQ(other->GetDependentSpawnerCount(), 0u);
}

TEST_F(SpawnerTest, AFullTargetEndsTheSpawn) {
    // A thousand asked for, room for one: the call that finds the target
    // full is the last (a stored 2^32 - 1 would otherwise ask that often).
    CountingSpawner spawner(1, 1.0f, 1000, 1000, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    KyPointer<PS> small = MakeBare(2);
    // One of the two places is now live. The first attempt takes the other as pending and the
    // second finds none left, which makes two calls.
    AddLive(small, {Particle{}});
    spawner.Spawn(1.0f, 1.0f, 0, small);
    EXPECT_EQ(spawner.calls, 2u);
    EXPECT_EQ(small->GetPendingCount(), 1u);
}

TEST_F(SpawnerTest, AGroundThatSpawnsAndKillsReplacesADropByItsChildren) {
    KyPointer<PS> live =
        PS::Create(64, 16, {}, 16, {}, false, false, false, false, true, false, false, true);
    KyPointer<KyPSSpawner> splash = new KyPSSpawner(1, 1.0f, 3, 3, 0.5f, 0.0f, 0.3f, 0.5f, 0.0f);
    live->AddSpawner(splash);
    auto* step = static_cast<KyPSSimulatorCollidersStep*>(
        live->GetSimulator()->GetStepByType(&KyPSSimulatorCollidersStep::ms_RTTI));
    ASSERT_NE(step, nullptr);
    // The plane spans x and y, so its normal is x × y = +z and it faces the falling drop. The two
    // flags make a hit spawn and kill, and the collider uses the same spawner the system was
    // given.
    step->AddCollider(
        new KyPSPlanarCollider(1.0f, true, true, splash, nullptr, 10, 10, {1, 0, 0}, {0, 1, 0}));
    Particle drop;
    // At speed 4 the drop falls from z = 1 to the plane in 0.25 s, halfway through the frame, and
    // the bounce keeps its full speed.
    drop.position = {0, 0, 1};
    drop.velocity = {0, 0, -4};
    AddLive(live, {drop});
    Frame(live, 0.5f);
    // Makes children that are still pending live. The drop itself has died, so 1 + 3 - 1 = 3
    // remain.
    live->CompleteAddingParticles(false);
    ASSERT_EQ(live->GetNumParticles(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Masked because the flags can carry other bits besides the generation.
        EXPECT_EQ(live->GetFlags()[i] & PS::kGenerationMask, 1u);
        // Born at the resolve where the bounced drop got to (up at 4 for
        // the last 0.25 s), at half its speed within the chaos cone.
        EXPECT_EQ(live->GetAges()[i], 0.0f);
        EXPECT_NEAR(live->GetPositions()[i].z, 1.0f, 1e-5f);
        const KyPoint3 v = live->GetVelocities()[i];
        EXPECT_NEAR(std::sqrt(KyDot(v, v)), 2.0f, 1e-4f);
        // A chaos of 0.3 tilts by at most 0.3π, or 54 degrees, from straight up, so z stays above
        // 2 * cos 54° ≈ 1.18.
        EXPECT_GT(v.z, 0.0f);
    }
}

TEST_F(SpawnerTest, FileFormAndClone) {
    KyPointer<KyPSSpawner> spawner = new KyPSSpawner(2, 0.5f, 2, 4, 1.5f, 0.25f, 0.3f, 2.0f, 0.5f);
    KyPointer<KyObject> copy = spawner->CreateDeepCopy();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsEqual(spawner));
    KyPointer<KyObject> clone = spawner->Clone();
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->IsEqual(spawner));
}

TEST_F(SpawnerTest, TheFountainOnOneAndFourWorkersAgreesAfter240Frames) {
    std::vector<std::vector<uint8_t>> runs;
    for (uint32_t workers : {1u, 4u}) {
        // The worker count is set before the scene is built, and the scene of the pass before has
        // already been destroyed.
        UseWorkers(workers);
        particlegen::Scene scene;
        ASSERT_TRUE(particlegen::BuildScene("fountain", {}, scene));
        for (uint32_t f = 1; f <= 240; ++f) particlegen::StepFrame(scene, f);
        // Hundreds live (more than a task block at the peak), drops
        // splashing, none through the floor.
        EXPECT_GT(scene.system->GetNumParticles(), 600u);
        // Without any splash the comparison would say nothing about spawning on collision, so both
        // runs must show some.
        EXPECT_GT(particlegen::SpawnedCount(scene), 0u);
        EXPECT_EQ(particlegen::BelowGround(scene), 0u);
        runs.push_back(particlegen::SnapshotArrays(*scene.system));
    }
    UseWorkers(0);
    // Equality to the byte also means that the children come in the same order, however the tasks
    // were shared out.
    EXPECT_EQ(runs[0], runs[1]);
}
