// The particle system: adding, holes, the resolve of kills and spawns,
// next spawn times, resets, world-scale compensation and drawing.
#include <cfloat>

#include "engine/particles/core/KyPSFacingQuadGenerator.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/tests/ParticleTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"

using namespace particletest;
using PS = KyPSParticleSystem;

namespace {

class SystemTest : public ParticleTest {};

// The x position serves as the particle's name: a resolve may move particles to other indices, so
// the tests recognise them by x.
Particle At(float x) {
    Particle p;
    p.position = {x, 0.0f, 0.0f};
    return p;
}

}  // namespace

TEST_F(SystemTest, FullAtCapacityAlsoWhileKillsWaitForTheResolve) {
    KyPointer<PS> system = MakeBare(3);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(Add(system, At(float(i))), i);
    // The three particles added so far are still pending, yet they already count against the
    // capacity.
    EXPECT_EQ(system->AddParticle(), PS::kInvalidIndex);
    system->CompleteAddingParticles(false);
    EXPECT_EQ(system->GetNumParticles(), 3u);

    // A kill request frees nothing until the resolve.
    system->GetFlags()[1] |= PS::kKillRequest;
    EXPECT_EQ(system->AddParticle(), PS::kInvalidIndex);
    EXPECT_EQ(system->GetNumParticles(), 3u);
    system->ResolveParticles();
    EXPECT_EQ(system->GetNumParticles(), 2u);
    // The two survivors have been packed into indices 0 and 1, so the next free index is 2, not
    // the 1 that was killed.
    EXPECT_EQ(system->AddParticle(), 2u);
    EXPECT_EQ(system->AddParticle(), PS::kInvalidIndex);
}

TEST_F(SystemTest, ParticlesAddedWhileOneIsRemovedFillTheHoleOnce) {
    KyPointer<PS> system = MakeBare(8);
    AddLive(system, {At(0), At(1), At(2)});
    // These two stay pending, unlike the three from AddLive, so the resolve has to close a hole
    // and take in new particles in the same call: 3 - 1 + 2 = 4.
    Add(system, At(10));
    Add(system, At(11));
    // The resolve kills particle 0 of three while two are pending.
    system->GetFlags()[0] |= PS::kKillRequest;
    system->ResolveParticles();
    ASSERT_EQ(system->GetNumParticles(), 4u);
    std::vector<float> xs;
    for (uint32_t i = 0; i < 4; ++i) xs.push_back(system->GetPositions()[i].x);
    // Which particle ends up in the hole is left open; only the set of survivors is checked.
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{1, 2, 10, 11}));
    EXPECT_EQ(system->GetPendingCount(), 0u);
}

TEST_F(SystemTest, AKillAndASpawnOnOneParticleSpawnFirst) {
    KyPointer<PS> system = MakeBare(4);
    KyPointer<RecordingSpawner> spawner = new RecordingSpawner();
    system->AddSpawner(spawner);
    AddLive(system, {At(0), At(1)});
    system->AddToSpawnerTable(spawner);  // id 0
    // The spawner id bits stay 0, which names the table entry added just above.
    system->GetFlags()[1] = PS::kKillRequest | PS::kSpawnRequest;
    system->ResolveSpawnAndDeath(2.0f);
    ASSERT_EQ(spawner->calls.size(), 1u);
    // Spawned while the particle was still there, then removed.
    EXPECT_EQ(spawner->calls[0], (SpawnCall{2.0f, 2.0f, 1, 2}));
    EXPECT_EQ(system->GetNumParticles(), 1u);
    // A resolve empties the spawner table, so an id is good for one resolve only and spawners must
    // be entered again before the next.
    EXPECT_EQ(system->GetSpawnerTableCount(), 0u);
}

// Requests at the ends of the runs the resolve passes over, inside them and
// in the short tail after the last whole run: each is carried out once, the
// spawns from the last to the first, every other particle kept.
TEST_F(SystemTest, RequestsAnywhereAmongManyParticlesAreAllResolved) {
    // Counted in sixteens, 53 is three whole groups and a tail of five. Indices 15 and 16 lie on
    // both sides of a boundary, 31 and 47 end a group, 40 is inside one, and 50 and 52 are in the
    // tail.
    constexpr uint32_t kCount = 53;
    KyPointer<PS> system = MakeBare(kCount);
    KyPointer<RecordingSpawner> spawner = new RecordingSpawner();
    system->AddSpawner(spawner);
    std::vector<Particle> particles;
    for (uint32_t i = 0; i < kCount; ++i) particles.push_back(At(float(i)));
    AddLive(system, particles);
    system->AddToSpawnerTable(spawner);  // id 0
    const std::vector<uint32_t> kills = {15, 16, 40, 52};
    for (uint32_t i : kills) system->GetFlags()[i] |= PS::kKillRequest;
    for (uint32_t i : {31u, 47u, 50u}) system->GetFlags()[i] |= PS::kSpawnRequest;
    system->ResolveSpawnAndDeath(2.0f);
    ASSERT_EQ(spawner->calls.size(), 3u);
    // The recorded indices are the ones flagged above, so the kills carried out before each spawn
    // have not moved a particle whose request was still waiting.
    EXPECT_EQ(spawner->calls[0].index, 50u);
    EXPECT_EQ(spawner->calls[1].index, 47u);
    EXPECT_EQ(spawner->calls[2].index, 31u);
    ASSERT_EQ(system->GetNumParticles(), kCount - kills.size());
    std::vector<float> xs;
    for (uint32_t i = 0; i < system->GetNumParticles(); ++i) {
        xs.push_back(system->GetPositions()[i].x);
        EXPECT_EQ(system->GetFlags()[i] & (PS::kKillRequest | PS::kSpawnRequest), 0u) << i;
    }
    std::sort(xs.begin(), xs.end());
    std::vector<float> kept;
    // Built in ascending order, so it can be compared directly with the sorted positions.
    for (uint32_t i = 0; i < kCount; ++i)
        if (std::find(kills.begin(), kills.end(), i) == kills.end()) kept.push_back(float(i));
    EXPECT_EQ(xs, kept);
}

TEST_F(SystemTest, ALivingSpawnerAtRateTwoSpawnsOncePerResolveHalfASecondApart) {
    KyPointer<PS> system = MakeBare(4, false, false, true);
    KyPointer<RecordingSpawner> spawner = new RecordingSpawner();
    system->AddSpawner(spawner);
    system->SetLivingSpawner(spawner);
    const PS::SpawnRateKey key{2.0f, 0.0f};
    system->SetSpawnRateKeys(&key, 1);
    AddLive(system, {At(0)});
    float next = 0.0f;
    // At 2 spawns a second the first one is due at 0 + 1/2.
    ASSERT_TRUE(system->ComputeNextSpawnTime(0.0f, 0.0f, 10.0f, next));
    system->GetNextSpawnTimes()[0] = next;  // 0.5
    std::vector<float> spawnTimes;
    // The next time is counted from the resolve that spawned, not from the time that was due: the
    // spawn at 0.6 sets 1.1, so 1.0 and 1.05 give nothing and 1.2 spawns and sets 1.7. At 3.0
    // several intervals have passed, but only one spawn is made and the missed ones are not caught
    // up.
    for (float t : {0.2f, 0.6f, 0.7f, 1.0f, 1.05f, 1.2f, 3.0f}) {
        // Every resolve clears the table, so the living spawner must be entered again each time.
        system->AddToSpawnerTable(spawner);
        const size_t before = spawner->calls.size();
        system->ResolveSpawnAndDeath(t);
        EXPECT_LE(spawner->calls.size(), before + 1) << "at " << t;
        if (spawner->calls.size() > before) spawnTimes.push_back(spawner->calls.back().time);
    }
    EXPECT_EQ(spawnTimes, (std::vector<float>{0.6f, 1.2f, 3.0f}));
    for (size_t i = 1; i < spawnTimes.size(); ++i) EXPECT_GE(spawnTimes[i] - spawnTimes[i - 1], 0.5f);

    // A rate of 0 never spawns: the next time is the largest float.
    const PS::SpawnRateKey zero{0.0f, 0.0f};
    system->SetSpawnRateKeys(&zero, 1);
    // The result goes straight into the particle's own slot, so the resolve at 1000 below compares
    // against the largest float and finds nothing due.
    EXPECT_FALSE(system->ComputeNextSpawnTime(3.0f, 0.0f, 10.0f, system->GetNextSpawnTimes()[0]));
    EXPECT_EQ(system->GetNextSpawnTimes()[0], FLT_MAX);
    spawner->calls.clear();
    system->AddToSpawnerTable(spawner);
    system->ResolveSpawnAndDeath(1000.0f);
    EXPECT_TRUE(spawner->calls.empty());
}

TEST_F(SystemTest, NextSpawnTimeRows) {
    KyPointer<PS> system = MakeBare(1);
    struct Row {
        const char* name;
        std::vector<PS::SpawnRateKey> keys;
        float age, life;
        bool ok;
        float out;
    };
    // Keys are written rate first, then time as a fraction of life. With e = age / life, a
    // successful row expects 10 + 1 / rate: a rate of 4 gives 10.25. In the row of three keys at
    // the same time, the last pair has no width, so its first rate, 8, is used and gives 10.125.
    const std::vector<Row> rows = {
        {"no keys", {}, 0.0f, 1.0f, false, FLT_MAX},
        {"life 0", {{2, 0}}, 0.0f, 0.0f, false, FLT_MAX},
        {"life negative", {{2, 0}}, 0.0f, -1.0f, false, FLT_MAX},
        {"one key", {{4, 0.5f}}, 0.9f, 1.0f, true, 10.25f},
        // e = 0.5 between keys at 0 (rate 2) and 1 (rate 6): 4.
        {"between", {{2, 0}, {6, 1}}, 0.5f, 1.0f, true, 10.25f},
        // Key 0 already at or past e: its value alone.
        {"before the first", {{5, 0.5f}, {1, 1}}, 0.25f, 1.0f, true, 10.2f},
        // e = 2 past the last: the line through (0.5, 1) and (1, 2) gives 4.
        {"past the last", {{1, 0.5f}, {2, 1}}, 2.0f, 1.0f, true, 10.25f},
        {"d not above 0", {{2, 0.5f}, {8, 0.5f}, {9, 0.5f}}, 0.75f, 1.0f, true, 10.125f},
        {"rate not above 0", {{-1, 0}}, 0.0f, 1.0f, false, FLT_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        system->SetSpawnRateKeys(row.keys.data(), static_cast<uint32_t>(row.keys.size()));
        // Starting from 0 shows that the failing rows really write FLT_MAX and do not merely leave
        // the output alone.
        float out = 0.0f;
        EXPECT_EQ(system->ComputeNextSpawnTime(10.0f, row.age, row.life, out), row.ok);
        EXPECT_FLOAT_EQ(out, row.out);
    }
}

TEST_F(SystemTest, TimeRunningBackwardsResetsTheSystem) {
    KyPointer<PS> system = PS::Create(16, 16, {}, 16, {}, false, false, false, false, true, false, false, true);
    ASSERT_NE(system->GetSimulator(), nullptr);
    Frame(system, 5.0f);
    AddLive(system, {At(0), At(1)});
    // A second frame at the same time is not a step backwards, so the particles stay.
    Frame(system, 5.0f);
    EXPECT_EQ(system->GetNumParticles(), 2u);
    EXPECT_EQ(system->GetLastUpdateTime(), 5.0f);
    // Update alone, with no resolve after it, drops the particles and takes over the earlier time
    // as the new last update.
    system->Update(1.0f);
    EXPECT_EQ(system->GetNumParticles(), 0u);
    EXPECT_EQ(system->GetLastUpdateTime(), 1.0f);
}

TEST_F(SystemTest, AWorldScaleChangeHalvesWorldSpacePositionsOnce) {
    KyPointer<PS> system = MakeBare(4);
    system->Update(0.0f);
    AddLive(system, {At(4)});
    system->SetScale(2.0f);
    system->Update(0.1f);
    system->ResolveParticles();
    // The position is multiplied by old scale over new, 4 * 1/2, so that the scaled position, 2 *
    // 2, is still 4.
    EXPECT_EQ(system->GetPositions()[0].x, 2.0f);
    // A second resolve at the same scale leaves them.
    system->ResolveParticles();
    EXPECT_EQ(system->GetPositions()[0].x, 2.0f);
    // An update at an unchanged scale must not bring the compensation back; applied twice it would
    // give 1.
    system->Update(0.2f);
    system->ResolveParticles();
    EXPECT_EQ(system->GetPositions()[0].x, 2.0f);
    // A world scale of 0 has no inverse: positions stay.
    system->SetScale(0.0f);
    system->Update(0.3f);
    system->ResolveParticles();
    EXPECT_EQ(system->GetPositions()[0].x, 2.0f);
}

TEST_F(SystemTest, AnEmptySystemDrawsNothingAndCompletesItsRenderTimeWork) {
    KyPointer<PS> system = PS::Create(8, 16, {}, 16, {}, false, false, false, false, true, false, true, true);
    ASSERT_EQ(system->GetModifierCount(), 2u);
    ASSERT_TRUE(system->IsModifierActive(1));
    KyPointer<kytest::RecordingRenderer> renderer = new kytest::RecordingRenderer();
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(0));
    system->RenderImmediate(*renderer);
    // The renderer keeps its calls for the whole frame, so the single mesh found after the second
    // draw also counts this first one, which must add none.
    EXPECT_TRUE(renderer->Find(kytest::RecordingRenderer::Call::kRenderMesh).empty());
    AddLive(system, {At(0)});
    system->RenderImmediate(*renderer);
    EXPECT_EQ(renderer->Find(kytest::RecordingRenderer::Call::kRenderMesh).size(), 1u);
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
}

TEST_F(SystemTest, CapacityIsClampedAndTheArraysMatchIt) {
    // A request above the limit is cut down without failing. A capacity of 0 is valid too and
    // gives a system that refuses the first particle.
    KyPointer<PS> system = MakeBare(PS::kMaxCapacity + 5);
    EXPECT_EQ(system->GetMaxNumParticles(), PS::kMaxCapacity);
    EXPECT_NE(system->GetPositions(), nullptr);
    KyPointer<PS> empty = MakeBare(0);
    EXPECT_EQ(empty->GetMaxNumParticles(), 0u);
    EXPECT_EQ(empty->AddParticle(), PS::kInvalidIndex);
}

TEST_F(SystemTest, TheShadowVisitorLeavesParticleSystemsOut) {
    KyPointer<PS> system = MakeBare(1);
    KyPointer<KyMesh> mesh = new KyMesh();
    EXPECT_TRUE(PS::IsParticleSystem(system));
    EXPECT_FALSE(PS::IsParticleSystem(mesh));
    // A null pointer is a valid question and answers false.
    EXPECT_FALSE(PS::IsParticleSystem(nullptr));
}
