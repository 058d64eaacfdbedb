// Forces: their preparation rules, the forces step's record buffer and the
// kernel's velocity changes.
#include <cmath>
#include <cstring>

#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/forces/KyPSForces.h"
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"
#include "engine/particles/tests/ParticleTestSupport.h"
#include "tov/Memory/Memory.h"

using namespace particletest;
using Kernel = KyPSSimulatorForcesKernel;

namespace {

// Tests forces at three levels: a single force's Update, which says whether it has anything to do;
// the forces step, which packs the blocks of the working forces into one buffer; and the kernel,
// which reads that buffer and changes velocities. Pass runs the last two together for given
// particles and One does so for a single force and particle. The shared system and node are made
// anew for each test. Most tests leave the node where it was created, so a particle's position is
// also its offset from the force's object.
class ForceTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        system = MakeBare(16);
        object = new KyNode();
    }
    void TearDown() override {
        // The fixture lets go of its objects before the base class tears down, the reverse of the
        // order in SetUp.
        object = nullptr;
        system = nullptr;
        ParticleTest::TearDown();
    }
    // The velocities after one pass at `time` of a step holding the
    // forces, for particles at `positions` moving at `velocities`, last
    // updated at 0.
    std::vector<KyPoint3> Pass(const std::vector<KyPSForce*>& forces, float time,
                               const std::vector<KyPoint3>& positions,
                               const std::vector<KyPoint3>& velocities) {
        KyPointer<KyPSSimulatorForcesStep> step = new KyPSSimulatorForcesStep();
        // The step is local to this call. A caller that wants to use a force again afterwards must
        // hold its own pointer to it.
        for (KyPSForce* force : forces) step->AddForce(force);
        // The answer is not checked, because a step without forces is a valid case here: the
        // kernel then copies the velocities unchanged.
        step->Update(system, time);
        // With a last update at 0 for each particle, the pass time is also the elapsed time.
        const std::vector<float> last(positions.size(), 0.0f);
        std::vector<KyPoint3> out(positions.size());
        Kernel::Apply(step->GetParameters(), step->GetBuffer(), 0,
                      static_cast<uint32_t>(positions.size()), last.data(), positions.data(),
                      velocities.data(), out.data());
        return out;
    }
    KyPoint3 One(KyPSForce* force, float time, const KyPoint3& position, const KyPoint3& velocity) {
        return Pass({force}, time, {position}, {velocity})[0];
    }
    KyPointer<KyPSParticleSystem> system;
    KyPointer<KyNode> object;
};

void ExpectPoint(const KyPoint3& actual, const KyPoint3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

uint32_t WordAt(const uint8_t* buffer, uint32_t offset) {
    uint32_t word = 0;
    // Copies the bytes instead of casting the pointer, so the read does not depend on the buffer's
    // alignment.
    std::memcpy(&word, buffer + offset, 4);
    return word;
}

}  // namespace

TEST_F(ForceTest, RecordsArePaddedToSizePlusSizeModSixteenAndTheBufferFitsTheWholeList) {
    KyPointer<KyPSBombForce> bomb =
        new KyPSBombForce(KyFixedString("bomb"), object, {0, 0, 1}, 10, 1, 0, 0);
    // The high frequency gives a period of 0.001 s, so the passes one second apart below each find
    // this force due. A force that is not due would write no record.
    KyPointer<KyPSTurbulenceFieldForce> turbulence =
        new KyPSTurbulenceFieldForce(KyFixedString("shake"), object, 1, 0, false, 0, 1000);
    KyPointer<KyPSSimulatorForcesStep> step = new KyPSSimulatorForcesStep();
    step->AddForce(bomb);
    step->AddForce(turbulence);
    EXPECT_TRUE(step->Update(system, 1.0f));
    // A record takes 8 bytes besides its padded block. The bomb needs 56 + 8 + 8 = 72 and the
    // turbulence 40 + 8 + 8 = 56, together 128.
    EXPECT_EQ(step->GetBufferCapacity(), 128u);
    EXPECT_EQ(WordAt(step->GetBuffer(), 0), 0u);
    // The second record starts right after the bomb's 72 bytes, and its first word is the
    // turbulence's type.
    EXPECT_EQ(WordAt(step->GetBuffer(), 72), 6u);
    EXPECT_EQ(step->GetParameters().sizes[0], 56u);
    EXPECT_EQ(step->GetParameters().sizes[6], 40u);
    EXPECT_EQ(step->GetParameters().totalSize, 128u);

    bomb->SetActive(false);
    EXPECT_TRUE(step->Update(system, 2.0f));
    // The inactive bomb leaves no gap: the turbulence record moves to the front and the total
    // falls to its 56 bytes, while the buffer keeps its size.
    EXPECT_EQ(WordAt(step->GetBuffer(), 0), 6u);
    EXPECT_EQ(step->GetParameters().totalSize, 56u);
    EXPECT_EQ(step->GetBufferCapacity(), 128u);

    // A force added later makes the next pass size the buffer again.
    step->AddForce(new KyPSDragForce(KyFixedString("drag"), object, {1, 0, 0}, 0.5f, 10, 20));
    EXPECT_TRUE(step->Update(system, 3.0f));
    // The capacity counts the inactive bomb too, 72 + 56 + 64 = 192, so switching it on again
    // needs no larger buffer. The total below counts just the two records written.
    EXPECT_EQ(step->GetBufferCapacity(), 128u + 48u + 16u);
    EXPECT_EQ(step->GetParameters().totalSize, 56u + 64u);

    // No force that prepares a block: no work.
    KyPointer<KyPSSimulatorForcesStep> idle = new KyPSSimulatorForcesStep();
    idle->AddForce(new KyPSBombForce(KyFixedString("lost"), nullptr, {0, 0, 1}, 10, 1, 0, 0));
    // The bomb has no object and prepares nothing, so the step reports that there is no work.
    EXPECT_FALSE(idle->Update(system, 1.0f));
}

TEST_F(ForceTest, UpdateAnswersFalseForInertForces) {
    struct Row {
        const char* name;
        KyPointer<KyPSForce> force;
        bool expected;
    };
    const KyFixedString n("f");
    // Zero is not treated alike everywhere: a vortex or radial field of magnitude 0 is inert,
    // while gravity of strength 0 still reports work. A missing object makes both vortex and
    // gravity inert.
    const std::vector<Row> rows = {
        {"vortex", new KyPSVortexFieldForce(n, object, 1, 0, false, 0, {0, 0, 1}), true},
        {"vortex, zero direction", new KyPSVortexFieldForce(n, object, 1, 0, false, 0, {0, 0, 0}),
         false},
        {"vortex, zero magnitude", new KyPSVortexFieldForce(n, object, 0, 0, false, 0, {0, 0, 1}),
         false},
        {"vortex, no object", new KyPSVortexFieldForce(n, nullptr, 1, 0, false, 0, {0, 0, 1}),
         false},
        {"radial, zero magnitude", new KyPSRadialFieldForce(n, object, 0, 0, false, 0, 1), false},
        {"drag, percentage 0", new KyPSDragForce(n, object, {1, 0, 0}, 0, 1, 2), false},
        {"drag, zero axis", new KyPSDragForce(n, object, {0, 0, 0}, 0.5f, 1, 2), false},
        {"gravity, strength 0", new KyPSGravityForce(n, object, {0, 0, -1}, 0, 0, 0, 0, 0), true},
        {"gravity, no object", new KyPSGravityForce(n, nullptr, {0, 0, -1}, 0, 1, 0, 0, 0), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.force->Update(system, 1.0f), row.expected);
    }
}

TEST_F(ForceTest, TurbulenceKicksAtMostFrequencyTimesASecond) {
    KyPointer<KyPSTurbulenceFieldForce> force =
        new KyPSTurbulenceFieldForce(KyFixedString("t"), object, 1, 0, false, 0, 2);
    // A frequency of 2 means a period of 0.5 s counted from the last kick. The pass at 0.3 is too
    // early, the one at 0.5 is exactly due, and at 0.9 only 0.4 s have passed since.
    const std::pair<float, bool> passes[] = {
        {0.0f, true}, {0.3f, false}, {0.5f, true}, {0.9f, false}};
    for (const auto& [time, kicks] : passes) {
        SCOPED_TRACE(time);
        EXPECT_EQ(force->Update(system, time), kicks);
    }
    force->SetFrequency(0.0f);
    // A frequency of 0 has no finite period, so a long fixed one takes its place instead of a
    // division by zero.
    EXPECT_FLOAT_EQ(force->GetPeriod(), 10000.0f);
}

TEST_F(ForceTest, SettersClampAndDerive) {
    KyPointer<KyPSRadialFieldForce> radial =
        new KyPSRadialFieldForce(KyFixedString("r"), object, 1, 0, false, 0, 0);
    radial->SetRadialFactor(1.7f);
    EXPECT_EQ(radial->GetRadialFactor(), 1.0f);
    KyPointer<KyPSAirFieldForce> air = new KyPSAirFieldForce(
        KyFixedString("a"), object, 1, 0, false, 0, {0, 0, 0}, 1, 0, false, false, 0);
    air->SetSpread(-0.2f);
    EXPECT_EQ(air->GetSpread(), 0.0f);
    air->SetInheritedVelocity(1.7f);
    EXPECT_EQ(air->GetInheritedVelocity(), 1.0f);
    // The field was built with a zero direction, which cannot be normalised. The x axis takes its
    // place.
    ExpectPoint(air->GetBlock().unitDirection, {1, 0, 0});
    radial->SetMaxDistance(3.0f);
    // The squared distance is derived, so the setter has to refresh it together with the distance:
    // 3 gives 9.
    EXPECT_EQ(radial->GetMaxDistanceSquared(), 9.0f);
}

TEST_F(ForceTest, AGravityFieldWithoutDirectionPullsDownOnlyWhenAttenuated) {
    KyPointer<KyPSGravityFieldForce> attenuated =
        new KyPSGravityFieldForce(KyFixedString("g"), object, 1, 0.5f, false, 0, {0, 0, 0});
    EXPECT_TRUE(attenuated->Update(system, 1.0f));
    // The two fields differ only in attenuation, 0.5 here and 0 below. Both report work, but the
    // one without attenuation keeps its zero direction and so pulls nowhere.
    ExpectPoint(attenuated->GetBlock().forceDirection, {0, -1, 0});
    KyPointer<KyPSGravityFieldForce> plain =
        new KyPSGravityFieldForce(KyFixedString("g"), object, 1, 0, false, 0, {0, 0, 0});
    EXPECT_TRUE(plain->Update(system, 1.0f));
    ExpectPoint(plain->GetBlock().forceDirection, {0, 0, 0});
}

TEST_F(ForceTest, AnAirFieldInheritsItsObjectsMotionFromTheSecondPass) {
    KyPointer<KyPSAirFieldForce> air = new KyPSAirFieldForce(
        KyFixedString("a"), object, 0, 0, false, 0, {1, 0, 0}, 1, 1, false, false, 0);
    object->Update(0.0f);
    // The field's own magnitude is 0 and there is no earlier position to measure motion from, so
    // the first pass has nothing to do.
    EXPECT_FALSE(air->Update(system, 0.0f));
    ExpectPoint(air->GetBlock().airVelocity, {0, 0, 0});
    object->SetTranslate({2, 0, 0});
    object->Update(0.5f);
    EXPECT_TRUE(air->Update(system, 0.5f));
    // The object moved 2 units in 0.5 s, which is 4 per second, and an inherited share of 1 passes
    // that on in full.
    ExpectPoint(air->GetBlock().airVelocity, {4, 0, 0});
}

TEST_F(ForceTest, KernelVelocityChanges) {
    const KyFixedString n("f");
    struct Row {
        const char* name;
        KyPointer<KyPSForce> force;
        // Also the elapsed time, as Pass sets the last update to 0.
        float time;
        KyPoint3 position, velocity, expected;
    };
    // Planar gravity of strength 10 gives 16 per second, hence 8 over 0.5 s. The drag's k is 30
    // times the elapsed time, and the axis part is scaled by 1 - 0.5k, held at 0: k = 3 leaves
    // nothing and k = 1 leaves half. The drag field scales by 1 - 2t, so 0.25 s halves the
    // velocity and 0.5 s stops it.
    const std::vector<Row> rows = {
        {"planar gravity 10 over 0.5 s",
         new KyPSGravityForce(n, object, {0, 0, -1}, 0, 10, 0, 0, 0),
         0.5f,
         {},
         {1, 0, 0},
         {1, 0, -8}},
        {"drag 0.5 at k ≈ 3 removes the axis part",
         new KyPSDragForce(n, object, {1, 0, 0}, 0.5f, 10, 20),
         0.1f,
         {},
         {4, 2, 0},
         {0, 2, 0}},
        {"drag 0.5 at k = 1 halves it",
         new KyPSDragForce(n, object, {1, 0, 0}, 0.5f, 10, 20),
         0.0333333f,
         {},
         {4, 2, 0},
         {2, 2, 0}},
        {"drag field 2 over 0.25 s",
         new KyPSDragFieldForce(n, object, 2, 0, false, 0, false, {}),
         0.25f,
         {},
         {4, 2, 0},
         {2, 1, 0}},
        {"drag field 2 over 0.5 s",
         new KyPSDragFieldForce(n, object, 2, 0, false, 0, false, {}),
         0.5f,
         {},
         {4, 2, 0},
         {0, 0, 0}},
        {"gravity field divisor 0.25 raised to 1",
         new KyPSGravityFieldForce(n, object, 3, 2, false, 0, {0, 0, -1}),
         1.0f,
         {0.5f, 0, 0},
         {0, 0, 0},
         {0, 0, -3}},
        {"vortex about z",
         new KyPSVortexFieldForce(n, object, 1, 0, false, 0, {0, 0, 1}),
         1.0f,
         {1, 0, 0},
         {},
         {0, 1, 0}},
        {"bomb linear at distance 4",
         new KyPSBombForce(n, object, {0, 0, 1}, 10, 1, 1, 0),
         1.0f,
         {4, 0, 0},
         {},
         {0.6f, 0, 0}},
        {"bomb linear at distance 11",
         new KyPSBombForce(n, object, {0, 0, 1}, 10, 1, 1, 0),
         1.0f,
         {11, 0, 0},
         {},
         {0, 0, 0}},
        {"air (5, 0, 0) against a particle at 6",
         new KyPSAirFieldForce(n, object, 5, 0, false, 0, {1, 0, 0}, 0.5f, 0, false, false, 0),
         1.0f,
         {},
         {6, 0, 0},
         {6, 0, 0}},
        {"air (5, 0, 0) against a particle at rest",
         new KyPSAirFieldForce(n, object, 5, 0, false, 0, {1, 0, 0}, 0.5f, 0, false, false, 0),
         0.2f,
         {},
         {},
         {0.5f, 0, 0}},
    };
    // In the gravity field, distance 0.5 squared is 0.25; the floor of 1 keeps the pull at 3
    // instead of 12. The linear bomb gives 1 - 4/10 = 0.6 at distance 4, and past its range of 10
    // it gives 0 rather than pulling inwards. Air does not slow a particle that already moves
    // faster than the wind, and one at rest gains 5 · 0.5 · 0.2 = 0.5.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The tolerance matters for the rows that use 0.0333333, which is slightly less than 1/30
        // and so makes k slightly less than 1.
        ExpectPoint(One(row.force, row.time, row.position, row.velocity), row.expected);
    }
}

TEST_F(ForceTest, ADragFieldAlongAZeroDirectionDragsNothing) {
    KyPointer<KyPSDragFieldForce> field =
        new KyPSDragFieldForce(KyFixedString("d"), object, 2, 0, false, 0, true, {1, 0, 0});
    // The direction follows x, as the velocity does, so the whole velocity is dragged: 4 · (1 - 2
    // · 0.25) = 2.
    ExpectPoint(One(field, 0.25f, {1, 0, 0}, {4, 0, 0}), {2, 0, 0});
    // The direction of the earlier pass does not linger.
    field->SetDirection({0, 0, 0});
    // The same force object is used again, so a direction kept in its block from the first pass
    // would still give 2 here.
    ExpectPoint(One(field, 0.25f, {1, 0, 0}, {4, 0, 0}), {4, 0, 0});
}

TEST_F(ForceTest, LaterForcesActOnTheVelocityEarlierOnesMade) {
    KyPointer<KyPSGravityForce> gravity =
        new KyPSGravityForce(KyFixedString("g"), object, {1, 0, 0}, 0, 10, 0, 0, 0);
    KyPointer<KyPSDragForce> drag =
        new KyPSDragForce(KyFixedString("d"), object, {1, 0, 0}, 0.5f, 10, 20);
    // Gravity adds (16, 0, 0) · 0.0333333; the drag at k = 1 halves the sum.
    const KyPoint3 v = Pass({gravity, drag}, 0.0333333f, {{}}, {{2, 1, 0}})[0];
    // The order shows in x: (2 + 0.533) · 0.5 is about 1.267, while drag before gravity would give
    // 2 · 0.5 + 0.533, about 1.533. The drag works along x, so y keeps its 1.
    ExpectPoint(v, {(2.0f + 16.0f * 0.0333333f) * 0.5f, 1, 0});
    // No records: the velocities pass through.
    ExpectPoint(Pass({}, 1.0f, {{}}, {{2, 1, 0}})[0], {2, 1, 0});
}

TEST_F(ForceTest, TurbulenceDrawsDependOnTheParticleNotOnTheBlock) {
    KyPointer<KyPSTurbulenceFieldForce> turbulence =
        new KyPSTurbulenceFieldForce(KyFixedString("t"), object, 2, 0, false, 0, 4);
    KyPointer<KyPSGravityForce> gravity =
        new KyPSGravityForce(KyFixedString("g"), object, {0, 0, -1}, 0, 1, 0, 0.5f, 1);
    KyPointer<KyPSSimulatorForcesStep> step = new KyPSSimulatorForcesStep();
    step->AddForce(turbulence);
    step->AddForce(gravity);
    ASSERT_TRUE(step->Update(system, 1.0f));
    // More particles than the system's capacity of 16, which is fine because the kernel works on
    // the arrays it is given.
    constexpr uint32_t kCount = 64;
    const std::vector<float> last(kCount, 0.0f);
    const std::vector<KyPoint3> positions(kCount);
    const std::vector<KyPoint3> velocities(kCount);
    std::vector<KyPoint3> whole(kCount);
    std::vector<KyPoint3> split(kCount);
    const auto& p = step->GetParameters();
    Kernel::Apply(p, step->GetBuffer(), 0, kCount, last.data(), positions.data(), velocities.data(),
                  whole.data());
    for (uint32_t first : {0u, 5u, 40u}) {
        // The three blocks cover 0 to 4, 5 to 39 and 40 to 63, that is 5 + 35 + 24 = 64 particles
        // of uneven block sizes.
        const uint32_t count = first == 0 ? 5 : first == 5 ? 35 : kCount - 40;
        // The arrays are advanced to the block's start and the start index is passed as well. The
        // kernel needs that index to give a particle the same draws wherever its block begins.
        Kernel::Apply(p, step->GetBuffer(), first, count, last.data() + first,
                      positions.data() + first, velocities.data() + first, split.data() + first);
    }
    // Compares bits, not values within a tolerance: splitting the work must not change the result
    // at all.
    EXPECT_EQ(std::memcmp(whole.data(), split.data(), sizeof(KyPoint3) * kCount), 0);
    // The kicks differ between particles and reach past a tenth of the
    // magnitude somewhere.
    EXPECT_FALSE(whole[0] == whole[1]);
    // The gravity's axis is z, so x shows the random kicks without the steady pull.
    float largest = 0.0f;
    for (const KyPoint3& v : whole) largest = std::fmax(largest, std::fabs(v.x));
    EXPECT_GT(largest, 0.2f);
}

TEST_F(ForceTest, AStoredTypeThatDiffersIsIgnoredOnLoading) {
    // The large x of the axis serves as a marker that can be found in the saved bytes.
    KyPointer<KyPSBombForce> bomb =
        new KyPSBombForce(KyFixedString("bomb"), nullptr, {12345.0f, 0, 1}, 10, 2, 1, 2);
    KyStream out;
    out.InsertObject(bomb);
    char* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(out.Save(buffer, size));
    // The type and the active flag come just before the axis.
    const float marker = 12345.0f;
    char* at = nullptr;
    // Starting at 5 keeps the step back of 5 bytes, four for the type and one for the flag, inside
    // the buffer. The upper bound keeps the four compared bytes inside it.
    for (uint32_t i = 5; i + 4 <= size && at == nullptr; ++i)
        if (std::memcmp(buffer + i, &marker, 4) == 0) at = buffer + i - 5;
    ASSERT_NE(at, nullptr);
    // Any value other than the bomb's own type would do, as the loader is expected to ignore it.
    const int32_t stored = 7;
    std::memcpy(at, &stored, 4);
    KyStream in;
    ASSERT_TRUE(in.Load(buffer, size));
    // The buffer that Save handed out belongs to the caller. It can go as soon as the load is
    // done, before the loaded object is examined.
    tov::Free(buffer);
    ASSERT_GT(in.GetObjectCount(), 0u);
    auto* loaded = KyDynamicCast<KyPSBombForce>(in.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetType(), KyPSForceType::kBomb);
    // Equality also shows that the altered type did not disturb the fields read after it.
    EXPECT_TRUE(loaded->IsEqual(bomb));
}

TEST_F(ForceTest, FileFormAndCloneKeepTheParameters) {
    KyPointer<KyPSAirFieldForce> air = new KyPSAirFieldForce(
        KyFixedString("wind"), nullptr, 3, 0.5f, true, 4, {0, 2, 0}, 0.7f, 0.25f, true, true, 0.5f);
    KyPointer<KyObject> copy = air->CreateDeepCopy();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsEqual(air));
    auto* loaded = static_cast<KyPSAirFieldForce*>(copy.Get());
    // The squared distance and the unit direction are derived values, so loading has to compute
    // them again: 4 gives 16, and (0, 2, 0) gives (0, 1, 0).
    EXPECT_EQ(loaded->GetMaxDistanceSquared(), 16.0f);
    ExpectPoint(loaded->GetBlock().unitDirection, {0, 1, 0});
    KyPointer<KyObject> clone = air->Clone();
    ASSERT_TRUE(clone);
    EXPECT_TRUE(clone->IsEqual(air));
    // A field object outside the saved scene is absent after loading.
    air->SetFieldObject(object);
    KyPointer<KyObject> reloaded = air->CreateDeepCopy();
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(static_cast<KyPSAirFieldForce*>(reloaded.Get())->GetFieldObject(), nullptr);
}
