// The steps: key evaluation, the final and general kernels' rules, and a
// pass of each through the task system.
#include <cmath>

#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/core/KyPSSimulatorFinalStep.h"
#include "engine/particles/core/KyPSSimulatorGeneralStep.h"
#include "engine/particles/tests/ParticleTestSupport.h"

using namespace particletest;
using PS = KyPSParticleSystem;
using General = KyPSSimulatorGeneralKernel;
using Final = KyPSSimulatorFinalKernel;

namespace {

class StepTest : public ParticleTest {};

// Each key is written value first, then time. Apart from the size keys and the loop the parameters
// stay at their defaults, so no grow or shrink ramp scales the result and what comes back is the
// blended key value alone. The key count is stored in 8 bits, so a list passed here must stay
// under 256 keys.
float Evaluate(const std::vector<KyPSFloatKey>& keys, uint32_t loop, float age, float life) {
    General::Parameters p;
    p.numSizeKeys = static_cast<uint8_t>(keys.size());
    p.sizeLoop = loop;
    return General::Size(p, keys.data(), 0, age, life);
}

}  // namespace

TEST_F(StepTest, KeyEvaluationRows) {
    struct Row {
        const char* name;
        std::vector<KyPSFloatKey> keys;
        uint32_t loop;
        float age, life;
        float keyTime;  // expected
    };
    // The expected key times follow from the ages: behaviour 0 adds the age to the first key time
    // (0.2 + 0.1), 2 stretches the life over the keys (0.2 + 0.5 * 0.4), 1 counts back from death
    // (2 - (3 - 1)), 3 wraps (5 leaves 1 over a span of 2) and 4 runs backwards after the last key
    // (2 - 1.25).
    const std::vector<Row> rows = {
        {"behaviour 0: u 0.25", {{0, 0.2f}, {1, 0.6f}}, 0, 0.1f, 1.0f, 0.3f},
        {"behaviour 2: u 0.5", {{0, 0.2f}, {1, 0.6f}}, 2, 0.5f, 1.0f, 0.4f},
        {"behaviour 1: last key on death", {{0, 0.0f}, {1, 2.0f}}, 1, 1.0f, 3.0f, 0.0f},
        {"behaviour 3: remainder", {{0, 0.0f}, {1, 2.0f}}, 3, 5.0f, 1.0f, 1.0f},
        {"behaviour 4: back again", {{0, 0.0f}, {1, 1.0f}}, 4, 1.25f, 1.0f, 0.75f},
        {"unknown behaviour", {{0, 0.0f}, {1, 1.0f}}, 9, 0.5f, 1.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // KeyTime gets the address of the first time and the size of a whole key as its stride, so
        // it steps over the values between the times. The count passed below is a literal 2, so a
        // new row needs two keys.
        const float* times = &row.keys[0].time;
        EXPECT_FLOAT_EQ(KyPSSimulatorStep::KeyTime(times, sizeof(KyPSFloatKey), 2, row.loop, row.age, row.life),
                        row.keyTime);
    }
    // The blends: value 0 at the first key and 1 at the second give u.
    EXPECT_FLOAT_EQ(Evaluate({{0, 0.2f}, {1, 0.6f}}, 0, 0.1f, 1.0f), 0.25f);
    // Key time 0.4 lies halfway between 0.2 and 0.6.
    EXPECT_FLOAT_EQ(Evaluate({{0, 0.2f}, {1, 0.6f}}, 2, 0.5f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(Evaluate({{0, 0.0f}, {1, 2.0f}}, 3, 5.0f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(Evaluate({{0, 0.0f}, {1, 1.0f}}, 4, 1.25f, 1.0f), 0.75f);
    // Equal times: every key time is at or outside them, no division by 0.
    for (float age : {0.0f, 0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE(age);
        // The values 2 and 3 are told apart from a blend: either key may win, but a mix of them or
        // a NaN fails both comparisons.
        const float value = Evaluate({{2, 0.5f}, {3, 0.5f}}, 0, age, 1.0f);
        EXPECT_TRUE(value == 2.0f || value == 3.0f);
    }
}

TEST_F(StepTest, FinalKernelRows) {
    struct Row {
        const char* name;
        float life;
        uint8_t spawnOnDeath;
        uint16_t id;
        uint32_t flags;
        float lastUpdate;
        float age;
    };
    // The step runs from 1.5 to 2.0, so 0.5 is added to an age of 1. Death needs an age strictly
    // above the life. With a death spawner the last update is set back to the moment of death: 2.0
    // - (1.5 - 1.4) = 1.9. Without one it stays at 2.0. The spawner id sits in the flags from bit
    // 12 up.
    const std::vector<Row> rows = {
        {"alive", 3.0f, 0, 0xFFF, 0, 2.0f, 1.5f},
        {"dies, death spawner 3", 1.4f, 1, 3, PS::kKillRequest | PS::kSpawnRequest | (3u << 12), 1.9f, 1.5f},
        {"equal age stays alive", 1.5f, 1, 3, 0, 2.0f, 1.5f},
        {"dies without spawner", 1.0f, 0, 0xFFF, PS::kKillRequest, 2.0f, 1.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Final::Parameters p{2.0f, row.id, row.spawnOnDeath};
        KyPoint3 position{0, 0, 0};
        float age = 1.0f;
        float last = 1.5f;
        uint32_t flags = 0;
        Final::Advance(p, position, {2, 0, -4}, age, row.life, last, flags);
        // Velocity (2, 0, -4) over 0.5 seconds; the move is the same for the particles that die in
        // this step.
        EXPECT_EQ(position, (KyPoint3{1, 0, -2}));
        EXPECT_FLOAT_EQ(age, row.age);
        EXPECT_FLOAT_EQ(last, row.lastUpdate);
        EXPECT_EQ(flags, row.flags);
    }
}

TEST_F(StepTest, FinalUpdateEntersTheSpawnersInTheTable) {
    KyPointer<PS> system = MakeBare(4);
    KyPointer<RecordingSpawner> death = new RecordingSpawner();
    KyPointer<RecordingSpawner> living = new RecordingSpawner();
    system->AddSpawner(death);
    system->AddSpawner(living);
    KyPointer<KyPSSimulatorFinalStep> step = new KyPSSimulatorFinalStep();
    // A null entry takes id 0, so the 1 expected below must come from the entry the update itself
    // adds and cannot be a default.
    system->AddToSpawnerTable(nullptr);
    system->SetDeathSpawner(death);
    EXPECT_TRUE(step->Update(system, 1.0f));
    EXPECT_EQ(step->GetParameters().spawnOnDeath, 1);
    EXPECT_EQ(step->GetParameters().spawnerID, 1);
    // With both, dying particles get only the kill; the living one takes
    // the entry.
    system->SetLivingSpawner(living);
    EXPECT_TRUE(step->Update(system, 1.0f));
    // Nothing resolves the table between these updates, so the entry from the first one still
    // holds id 1 and the living spawner gets 2.
    EXPECT_EQ(step->GetParameters().spawnOnDeath, 0);
    EXPECT_EQ(step->GetParameters().spawnerID, 2);
    system->SetDeathSpawner(nullptr);
    system->SetLivingSpawner(nullptr);
    EXPECT_TRUE(step->Update(system, 1.0f));
    EXPECT_EQ(step->GetParameters().spawnerID, 0xFFF);
}

TEST_F(StepTest, GeneralKernelRows) {
    General::Parameters p;
    p.growTime = 2.0f;
    p.growGeneration = 0;
    // Growing is age over grow time, 0.5 / 2. It applies to the matching generation only, so
    // generation 1 below stays at full size.
    EXPECT_FLOAT_EQ(General::Ramp(p, 0, 0.5f, 10.0f), 0.25f);
    EXPECT_FLOAT_EQ(General::Ramp(p, 1, 0.5f, 10.0f), 1.0f);
    p.shrinkTime = 1.0f;
    p.shrinkGeneration = 1;
    // Shrinking is the life left over the shrink time, (1 - 0.75) / 1. The grow ramp is still set
    // for generation 0 and plays no part.
    EXPECT_FLOAT_EQ(General::Ramp(p, 1, 0.75f, 1.0f), 0.25f);
    // Both ramps on one generation: the smaller.
    p.growTime = 10.0f;
    p.growGeneration = 1;
    p.shrinkTime = 1.0f;
    // Growing gives 1 / 10 = 0.1 and shrinking (1.25 - 1) / 1 = 0.25.
    EXPECT_FLOAT_EQ(General::Ramp(p, 1, 1.0f, 1.25f), 0.1f);

    General::Parameters plain;
    EXPECT_EQ(General::Size(plain, nullptr, 0, 3.0f, 10.0f), 1.0f);
    const KyPSFloatKey zero{0.0f, 0.0f};
    plain.numSizeKeys = 1;
    // A key value of 0 comes out as 0.0001: the size has a floor just above zero.
    EXPECT_EQ(General::Size(plain, &zero, 0, 3.0f, 10.0f), 0.0001f);

    General::Parameters colors;
    colors.numColorKeys = 2;
    colors.colorLoop = 0;
    const KyPSColorKey keys[2] = {{{255, 0, 0, 255}, 0.0f}, {{0, 0, 255, 255}, 1.0f}};
    // Alpha is 254 although both keys hold 255: each key's half is cut to 127 before the two are
    // added.
    EXPECT_EQ(KyRGBA::Unpack(General::Color(colors, keys, 0.5f, 1.0f)), (KyRGBA{127, 0, 127, 254}));
    colors.colorOrder = 1;
    EXPECT_EQ(KyRGBA::Unpack(General::Color(colors, keys, 0.5f, 1.0f)), (KyRGBA{127, 0, 127, 254}));
    // At the midpoint red and blue are equal, so the check above passes in either channel order. A
    // single red key shows the difference: with colorOrder 1 its 255 lands in blue.
    colors.numColorKeys = 1;
    EXPECT_EQ(KyRGBA::Unpack(General::Color(colors, keys, 0.5f, 1.0f)), (KyRGBA{0, 0, 255, 255}));

    General::Parameters rotations;
    // Initial angle plus speed times age: 1 + 2 * 3.
    EXPECT_FLOAT_EQ(General::Angle(rotations, nullptr, 1.0f, 2.0f, 3.0f, 10.0f), 7.0f);
}

TEST_F(StepTest, GeneralUpdateSaysWhetherThereIsWork) {
    KyPointer<PS> plain = MakeBare(4);
    KyPointer<KyPSSimulatorGeneralStep> step = new KyPSSimulatorGeneralStep();
    EXPECT_FALSE(step->Update(plain, 1.0f));
    KyPointer<PS> rotating = MakeBare(4, false, true);
    EXPECT_TRUE(step->Update(rotating, 1.0f));
    // The same system that gave no work above has some once the step itself has a grow time, so
    // the answer depends on the step's settings as well as on the system's arrays.
    step->SetGrowTime(1.0f);
    EXPECT_TRUE(step->Update(plain, 1.0f));
}

TEST_F(StepTest, APassOfBothStepsThroughTheTasks) {
    KyPointer<PS> system = PS::Create(8, 16, {}, 16, {}, false, true, true, false, true, false, false, true);
    // The cast is unchecked, so it relies on the general step being the first of the simulator's
    // steps.
    auto* general = static_cast<KyPSSimulatorGeneralStep*>(system->GetSimulator()->GetStepAt(0));
    const KyPSColorKey keys[2] = {{{255, 0, 0, 255}, 0.0f}, {{0, 0, 255, 255}, 1.0f}};
    general->SetColorKeys(keys, 2);
    general->SetColorLoopBehavior(0);
    Frame(system, 1.0f);
    Particle p;
    p.velocity = {2, 0, -4};
    p.age = 0.0f;
    p.lifeSpan = 10.0f;
    p.lastUpdate = 1.0f;
    AddLive(system, {p});
    system->GetRotationSpeeds()[0] = 2.0f;
    system->GetRotationInitialAngles()[0] = 1.0f;
    Frame(system, 1.5f);
    EXPECT_EQ(system->GetPositions()[0], (KyPoint3{1, 0, -2}));
    EXPECT_FLOAT_EQ(system->GetAges()[0], 0.5f);
    EXPECT_EQ(system->GetLastUpdateTimes()[0], 1.5f);
    // The general task ran before the final one moved the age: age 0.
    EXPECT_EQ(KyRGBA::Unpack(system->GetColors()[0]), (KyRGBA{255, 0, 0, 255}));
    EXPECT_FLOAT_EQ(system->GetRotationAngles()[0], 1.0f);
    // Now the general task sees the age 0.5 left by the frame before: the colour is halfway
    // between the keys and the angle is 1 + 2 * 0.5.
    Frame(system, 2.0f);
    EXPECT_EQ(KyRGBA::Unpack(system->GetColors()[0]), (KyRGBA{127, 0, 127, 254}));
    EXPECT_FLOAT_EQ(system->GetRotationAngles()[0], 2.0f);
}
