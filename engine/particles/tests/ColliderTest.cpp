// Colliders: the rectangle and sphere tests, the response and its flags,
// the earliest contact among several, and the step's records.
#include <cfenv>
#include <cmath>
#include <cstring>

#include "engine/main/scene/KyNode.h"
#include "engine/particles/colliders/KyPSColliders.h"
#include "engine/particles/colliders/KyPSSimulatorCollidersStep.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/tests/ParticleTestSupport.h"

using namespace particletest;
using Kernel = KyPSSimulatorCollidersKernel;
using PS = KyPSParticleSystem;

namespace {

class ColliderTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        system = MakeBare(16);
    }
    void TearDown() override {
        system = nullptr;
        ParticleTest::TearDown();
    }
    // One particle through a step of the colliders at pass time `time`.
    Kernel::Particle Collide(const std::vector<KyPSCollider*>& colliders, float time,
                             const KyPoint3& position, const KyPoint3& velocity,
                             float lastUpdate = 0.0f, uint32_t flags = 0) {
        KyPointer<KyPSSimulatorCollidersStep> step = new KyPSSimulatorCollidersStep();
        for (KyPSCollider* collider : colliders) step->AddCollider(collider);
        step->Update(system, time);
        const auto& p = step->GetParameters();
        std::vector<uint32_t> list;
        uint32_t offset = 0;
        for (uint32_t r = 0; r < p.records; ++r) {
            list.push_back(offset);
            uint32_t type = 0;
            std::memcpy(&type, step->GetBuffer() + offset, 4);
            offset += 16 + p.sizes[type];
        }
        std::vector<uint32_t> candidates(list.size() + 1);
        Kernel::Particle particle{position, velocity, flags, lastUpdate};
        Kernel::Collide(p, step->GetBuffer(), list.data(), candidates.data(), particle);
        return particle;
    }
    // A live system of `capacity` particles simulated through the tasks, and
    // its colliders step.
    static KyPSSimulatorCollidersStep* TaskedColliders(KyPointer<PS>& live, uint32_t capacity) {
        live = PS::Create(capacity, 16, {}, 16, {}, false, false, false, false, true, false, false,
                          true);
        return static_cast<KyPSSimulatorCollidersStep*>(
            live->GetSimulator()->GetStepByType(&KyPSSimulatorCollidersStep::ms_RTTI));
    }
    // `count` particles in rows of `row`, falling at 4 from 1 above a ground
    // at 0.5, for a pass of a second: every one bounced at 0.25 and rose at 2
    // for the rest of the pass.
    static void BounceOnTheGround(PS* live, uint32_t count, uint32_t row) {
        std::vector<Particle> particles(count);
        for (uint32_t i = 0; i < count; ++i) {
            particles[i].position = {static_cast<float>(i % row), 1.0f, static_cast<float>(i / row)};
            particles[i].velocity = {0, -4, 0};
        }
        AddLive(live, particles);
        Frame(live, 1.0f);
        for (uint32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            ASSERT_NEAR(live->GetPositions()[i].y, 1.5f, 1e-5f);
            ASSERT_NEAR(live->GetVelocities()[i].y, 2.0f, 1e-5f);
        }
    }
    KyPointer<PS> system;
};

KyPSPlanarCollider* Ground(float bounce, float width = 10.0f) {
    // Normal (0, 1, 0).
    return new KyPSPlanarCollider(bounce, false, false, nullptr, nullptr, width, width, {1, 0, 0},
                                  {0, 0, -1});
}

void ExpectPoint(const KyPoint3& actual, const KyPoint3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace

TEST_F(ColliderTest, ARectangleBouncesAParticleThatCrossesItInside) {
    KyPointer<KyPSPlanarCollider> ground = Ground(0.5f);
    const Kernel::Particle hit = Collide({ground}, 1.0f, {0, 1, 0}, {0, -4, 0});
    EXPECT_FLOAT_EQ(hit.lastUpdate, 0.25f);
    ExpectPoint(hit.position, {0, 0, 0});
    ExpectPoint(hit.velocity, {0, 2, 0});

    // Beyond the half width 5: no contact, nothing changes.
    const Kernel::Particle miss = Collide({ground}, 1.0f, {6, 1, 0}, {0, -4, 0});
    EXPECT_EQ(miss.lastUpdate, 0.0f);
    ExpectPoint(miss.velocity, {0, -4, 0});
}

TEST_F(ColliderTest, AWindowEndingWithinTheToleranceDoesNotHit) {
    KyPointer<KyPSPlanarCollider> ground = Ground(1.0f);
    // From 1 to 2^-22 above the plane at the end of the window.
    const float end = 1.0f / 4194304.0f;
    const Kernel::Particle p = Collide({ground}, 1.0f, {0, 1, 0}, {0, end - 1.0f, 0});
    EXPECT_EQ(p.lastUpdate, 0.0f);
    ExpectPoint(p.velocity, {0, end - 1.0f, 0}, 0.0f);
}

TEST_F(ColliderTest, AParticleThatEndedJustBeyondThePlaneIsCaughtInTheNextPass) {
    KyPointer<KyPSPlanarCollider> ground = Ground(0.5f);
    // The pass before ended 2^-22 under the plane (no contact then); it
    // must not leave through the back now.
    const float under = -1.0f / 4194304.0f;
    const Kernel::Particle p = Collide({ground}, 2.0f, {0, under, 0}, {0, -1, 0}, 1.0f);
    EXPECT_EQ(p.lastUpdate, 1.0f);
    ExpectPoint(p.velocity, {0, 0.5f, 0});
    // One that just bounced off the top and is leaving is left alone.
    const Kernel::Particle away = Collide({ground}, 2.0f, {0, 0, 0}, {0, 1, 0}, 1.0f);
    ExpectPoint(away.velocity, {0, 1, 0}, 0.0f);
}

TEST_F(ColliderTest, AParticleOnThePlaneAtThePassTimeSlides) {
    KyPointer<KyPSPlanarCollider> ground = Ground(0.5f);
    const Kernel::Particle p = Collide({ground}, 1.0f, {0, 0, 0}, {1, -0.5f, 0}, 1.0f);
    ExpectPoint(p.velocity, {1, 0, 0});
}

TEST_F(ColliderTest, ASphereIsLeftFromInsideAndAParticleAtRestIsLeftAlone) {
    KyPointer<KyPSSphericalCollider> ball =
        new KyPSSphericalCollider(0.6f, false, false, nullptr, nullptr, 1.0f);
    const Kernel::Particle hit = Collide({ball}, 1.0f, {0, 0, 0.5f}, {0, 0, 1});
    EXPECT_FLOAT_EQ(hit.lastUpdate, 0.5f);
    ExpectPoint(hit.position, {0, 0, 1});
    ExpectPoint(hit.velocity, {0, 0, -0.6f});
    // |v|² = 0 is tested first: no division by it (no 0 / 0 raised), no
    // contact.
    std::feclearexcept(FE_ALL_EXCEPT);
    const Kernel::Particle rest = Collide({ball}, 1.0f, {0, 0, 0.5f}, {0, 0, 0});
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0);
    EXPECT_EQ(rest.lastUpdate, 0.0f);
    EXPECT_FALSE(std::isnan(rest.velocity.z));
    ExpectPoint(rest.position, {0, 0, 0.5f}, 0.0f);
    ExpectPoint(rest.velocity, {0, 0, 0}, 0.0f);
    // From outside, moving towards it.
    const Kernel::Particle in = Collide({ball}, 1.0f, {0, 0, 3}, {0, 0, -4});
    EXPECT_FLOAT_EQ(in.lastUpdate, 0.5f);
    ExpectPoint(in.velocity, {0, 0, 2.4f});
}

TEST_F(ColliderTest, ACollisionAsksForDeathAndSpawnWithTheSpawnersTableIndex) {
    KyPointer<KyPSSpawner> spawner = new KyPSSpawner();
    for (int i = 0; i < 3; ++i) system->AddToSpawnerTable(nullptr);
    KyPointer<KyPSPlanarCollider> ground =
        new KyPSPlanarCollider(1.0f, true, true, spawner, nullptr, 10, 10, {1, 0, 0}, {0, 0, -1});
    const uint32_t generation = 5;
    const uint32_t before = generation | (0x123u << PS::kSpawnerIDShift);
    const Kernel::Particle p = Collide({ground}, 1.0f, {0, 1, 0}, {0, -4, 0}, 0.0f, before);
    EXPECT_EQ(p.flags,
              generation | (3u << PS::kSpawnerIDShift) | PS::kKillRequest | PS::kSpawnRequest);
    // Without a spawner the request names none.
    KyPointer<KyPSPlanarCollider> plain =
        new KyPSPlanarCollider(1.0f, true, false, nullptr, nullptr, 10, 10, {1, 0, 0}, {0, 0, -1});
    const Kernel::Particle q = Collide({plain}, 1.0f, {0, 1, 0}, {0, -4, 0});
    EXPECT_EQ(q.flags, (PS::kNoSpawner << PS::kSpawnerIDShift) | PS::kSpawnRequest);
}

TEST_F(ColliderTest, OfTwoRectanglesTheEarlierContactIsAnswered) {
    // The lower plate lies at y = -0.5; listed first, reached later.
    KyPointer<KyPSPlanarCollider> lower =
        new KyPSPlanarCollider(1.0f, false, true, nullptr, nullptr, 10, 10, {1, 0, 0}, {0, 0, -1});
    KyPointer<KyNode> below = new KyNode();
    below->SetTranslate({0, -0.5f, 0});
    below->Update(0.0f);
    lower->SetColliderObject(below);
    KyPointer<KyPSPlanarCollider> upper = Ground(0.5f);
    const Kernel::Particle p = Collide({lower, upper}, 1.0f, {0, 1, 0}, {0, -4, 0});
    EXPECT_FLOAT_EQ(p.lastUpdate, 0.25f);
    ExpectPoint(p.velocity, {0, 2, 0});
    EXPECT_EQ(p.flags & PS::kKillRequest, 0u);
}

TEST_F(ColliderTest, TheStepCountsOnlyActiveColliders) {
    KyPointer<KyPSSimulatorCollidersStep> step = new KyPSSimulatorCollidersStep();
    KyPointer<KyPSPlanarCollider> off = Ground(1.0f);
    off->SetActive(false);
    step->AddCollider(off);
    step->AddCollider(new KyPSSphericalCollider(1.0f, false, false, nullptr, nullptr, 1.0f));
    EXPECT_TRUE(step->Update(system, 1.0f));
    EXPECT_EQ(step->GetParameters().records, 1u);
    EXPECT_EQ(step->GetBufferCapacity(), 16u + 144u + 16u + 32u);
    EXPECT_EQ(step->GetParameters().totalSize, 48u);
    EXPECT_EQ(step->GetParameters().sizes[1], 32u);
}

TEST_F(ColliderTest, ARadiusBelowZeroIsIgnoredAndTheFileFormRoundTrips) {
    KyPointer<KyPSSphericalCollider> ball =
        new KyPSSphericalCollider(0.6f, true, false, nullptr, nullptr, 2.0f);
    ball->SetRadius(-1.0f);
    EXPECT_EQ(ball->GetRadius(), 2.0f);
    KyPointer<KyObject> copy = ball->CreateDeepCopy();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsEqual(ball));
    KyPointer<KyPSPlanarCollider> ground = Ground(0.3f, 8.0f);
    KyPointer<KyObject> plate = ground->CreateDeepCopy();
    ASSERT_TRUE(plate);
    EXPECT_TRUE(plate->IsEqual(ground));
}

TEST_F(ColliderTest, ParticlesBounceOnTheGroundThroughTheTasks) {
    UseWorkers(4);
    KyPointer<PS> live;
    KyPSSimulatorCollidersStep* step = TaskedColliders(live, 2048);
    ASSERT_NE(step, nullptr);
    step->AddCollider(Ground(0.5f, 100.0f));
    BounceOnTheGround(live, 1500, 40);
}

// More records than the kernel's stack lists hold: each block's lists take
// a slot of the step's scratch area, and blocks running at once on the
// workers must not share one (a slot too small or misplaced hands a block
// the offsets another block wrote, or reads past the area).
TEST_F(ColliderTest, ManyCollidersBounceEveryBlockThroughTheTasks) {
    UseWorkers(4);
    KyPointer<PS> live;
    KyPSSimulatorCollidersStep* step = TaskedColliders(live, 8192);
    ASSERT_NE(step, nullptr);
    // Balls far from every particle, then the ground: only the ground is hit.
    std::vector<KyPointer<KyNode>> places;
    for (uint32_t i = 0; i < 39; ++i) {
        places.push_back(new KyNode());
        places.back()->SetTranslate({1000.0f + 10.0f * static_cast<float>(i), 1000.0f, 0.0f});
        places.back()->Update(0.0f);
        step->AddCollider(
            new KyPSSphericalCollider(0.6f, false, false, nullptr, places.back(), 1.0f));
    }
    step->AddCollider(Ground(0.5f, 200.0f));
    BounceOnTheGround(live, 6000, 80);
    EXPECT_EQ(step->GetParameters().records, 40u);
}
