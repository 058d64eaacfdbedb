// The mesh-align step: directions by method, the four kernels' frames, the
// angle and rotation keys, the stretched scale, and its file form and clone.
#include <cmath>

#include "engine/main/scene/KyNode.h"
#include "engine/particles/core/KyPSSimulatorMeshAlignStep.h"
#include "engine/particles/tests/ParticleTestSupport.h"

using namespace particletest;
using PS = KyPSParticleSystem;
using Kernel = KyPSSimulatorMeshAlignKernel;
using Step = KyPSSimulatorMeshAlignStep;

namespace {

class MeshAlignTest : public ParticleTest {};

// Every test picks its own direction methods here; the other constructor flags stay the same for
// all of them. World space is off unless asked for, and only the local-position test asks for it.
KyPointer<PS> MakeSystem(uint32_t normalMethod, const KyPoint3& normal, uint32_t upMethod,
                         const KyPoint3& up, bool worldSpace = false) {
    return KyPointer<PS>(new PS(nullptr, 8, normalMethod, normal, upMethod, up, false, false, true,
                                true, false, worldSpace, nullptr));
}

struct Out {
    float rotation[9];
    float scale;
};

// Runs the kernel for one particle with initial size 2, size 1 and z as the rotation axis, so an
// unstretched particle at rest gets scale 2. The result starts zeroed. The key pointer defaults to
// null, so a rotated particle without keys goes with a numRotationKeys of 0.
Out Align(const Kernel::Parameters& p, Kernel::Variant variant, const KyPoint3& position,
          const KyPoint3& velocity, bool rotated = false, float angle = 0.0f,
          const KyPSRotationKey* keys = nullptr, float age = 0.0f) {
    Out out{};
    Kernel::Align(p, keys, variant, position, velocity, 2.0f, 1.0f, rotated, angle, {0, 0, 1}, age,
                  1.0f, out.rotation, out.scale);
    return out;
}

// The nine values are compared row by row: the normal, the side axis, then the third axis. The
// index is streamed, so a failure names the element. The expected list must hold nine values,
// since it is indexed without a check.
void ExpectRotation(const Out& out, const std::vector<float>& expected) {
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(out.rotation[k], expected[k], 1e-5f) << k;
}

TEST_F(MeshAlignTest, LocalFixedDirectionsAreUnitAndAZeroOneFallsBack) {
    struct Row {
        const char* name;
        KyPoint3 normal;
        KyPoint3 up;
        KyPoint3 expectedNormal;
        KyPoint3 expectedUp;
    };
    // Each direction falls back by itself to its own default, x for the normal and z for up. In
    // the second row (0, 3, 0) and (4, 0, 0) only lose their length.
    const Row rows[] = {
        {"zero directions", {}, {}, {1, 0, 0}, {0, 0, 1}},
        {"long directions", {0, 3, 0}, {4, 0, 0}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPointer<PS> system = MakeSystem(KyPSAlignMethod::kLocalFixed, row.normal,
                                          KyPSAlignMethod::kLocalFixed, row.up);
        Step step;
        step.UpdateAlignment(system);
        EXPECT_EQ(step.GetParameters().normal, row.expectedNormal);
        EXPECT_EQ(step.GetParameters().up, row.expectedUp);
    }
}

TEST_F(MeshAlignTest, FixedDirectionsGiveTheIdentityRows) {
    Kernel::Parameters p;
    p.normal = {1, 0, 0};
    p.up = {0, 0, 1};
    // Position and velocity are nonzero on purpose: with both variant flags false they must not
    // affect the frame. The normal x and up z give the side z cross x = y, which completes the
    // identity.
    ExpectRotation(Align(p, {false, false}, {3, 4, 5}, {1, 1, 1}), {1, 0, 0, 0, 1, 0, 0, 0, 1});
}

TEST_F(MeshAlignTest, VelocityForBothDirectionsGivesZeroSideAndThirdAxes) {
    Kernel::Parameters p;  // velocity sources under identity transforms
    // Normal and up both become (0, 2, 0) over its length, (0, 1, 0). The cross product of
    // parallel directions is zero, and the third row is zero too although up is not, so that row
    // is derived from the side axis and is no copy of up.
    const Out out = Align(p, {true, true}, {}, {0, 2, 0});
    ExpectRotation(out, {0, 1, 0, 0, 0, 0, 0, 0, 0});
}

TEST_F(MeshAlignTest, TheScaleStretchesWithSpeed) {
    struct Row {
        const char* name;
        float amount;
        float rest;
        float limit;
        float speed;
        float scale;  // initial size 2, size 1
    };
    // In the third row 0.5 * 2 + 1 = 2 stays under the limit of 3, and times the initial size 2 it
    // gives 4. In the last row a rest of -1 would give -2 if it were simply multiplied through,
    // but the expected scale stops at 0.
    const Row rows[] = {
        {"default: size alone at rest", 0.0f, 1.0f, 10000.0f, 0.0f, 2.0f},
        {"default: size alone when fast", 0.0f, 1.0f, 10000.0f, 50.0f, 2.0f},
        {"factor 0.5 at speed 2", 1.0f, 1.0f, 3.0f, 2.0f, 4.0f},
        {"a negative rest gives 0", 0.0f, -1.0f, 10000.0f, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Step step(row.amount, row.rest, row.limit);
        Kernel::Parameters p = step.GetParameters();
        // Both flags are false, so the velocity can reach the result only through its length, the
        // speed.
        EXPECT_NEAR(Align(p, {false, false}, {}, {row.speed, 0, 0}).scale, row.scale, 1e-5f);
    }
}

TEST_F(MeshAlignTest, KeysTurnOnlyRotatedParticles) {
    Kernel::Parameters p;
    p.normal = {1, 0, 0};
    p.up = {0, 0, 1};
    p.numRotationKeys = 1;
    // A half turn about z.
    const KyPSRotationKey key{{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f};
    // The key's quaternion has its scalar part first: (0, 0, 0, 1) is all z, a half turn. The
    // unrotated particle must ignore it, while the rotated one below gets its x and y rows
    // negated.
    ExpectRotation(Align(p, {false, false}, {}, {}, false, 0.0f, &key),
                   {1, 0, 0, 0, 1, 0, 0, 0, 1});
    ExpectRotation(Align(p, {false, false}, {}, {}, true, 0.0f, &key),
                   {-1, 0, 0, 0, -1, 0, 0, 0, 1});
    // The angle about the axis (z): a quarter turn takes x to y.
    p.numRotationKeys = 0;
    // With no keys the angle alone turns the frame: row (1, 0, 0) becomes (0, 1, 0), row (0, 1, 0)
    // becomes (-1, 0, 0), and the z row, lying on the axis, stays.
    ExpectRotation(Align(p, {false, false}, {}, {}, true, 1.5707964f),
                   {0, 1, 0, -1, 0, 0, 0, 0, 1});
}

TEST_F(MeshAlignTest, AWorldSpaceLocalPositionNormalIsRelativeToTheSystem) {
    KyPointer<PS> system = MakeSystem(KyPSAlignMethod::kLocalPosition, {},
                                      KyPSAlignMethod::kLocalFixed, {0, 0, 1}, true);
    KyPointer<KyNode> root = new KyNode();
    root->AttachChild(system);
    system->SetTranslate({4, 0, 0});
    system->SetScale(2.0f);
    // The update has to follow the translate and scale and precede UpdateAlignment, so that the
    // saved world transform is current when the step looks at the system.
    system->Update(0.0f);
    ASSERT_EQ(system->GetSavedWorldTransform().scale, 2.0f);
    Step step;
    step.UpdateAlignment(system);
    // The particle lies at (6, 0, 0) - (4, 0, 0) = (2, 0, 0) from the system, so the normal in row
    // 0 must be x with length 1, whatever the system's scale of 2.
    const Out out = Align(step.GetParameters(), {true, false}, {6, 0, 0}, {});
    EXPECT_NEAR(out.rotation[0], 1.0f, 1e-6f);
    EXPECT_NEAR(out.rotation[1], 0.0f, 1e-6f);
}

TEST_F(MeshAlignTest, AttachRefusesTheCamera) {
    KyPointer<PS> system =
        MakeSystem(KyPSAlignMethod::kCamera, {}, KyPSAlignMethod::kLocalFixed, {0, 0, 1});
    KyPointer<Step> step = new Step();
    // One camera direction is enough to refuse the system: up uses the fixed method, which other
    // tests accept.
    EXPECT_EQ(step->Attach(system), nullptr);
}

TEST_F(MeshAlignTest, TheFileFormKeepsTheKeysAndTheCloneTheStretch) {
    KyPointer<Step> step = new Step(1.0f, 1.0f, 3.0f);
    // Scalar first again: the identity at time 0, then a quarter turn about z at time 1, as 0.7071
    // is the cosine and sine of half that angle.
    const KyPSRotationKey keys[2] = {{{1, 0, 0, 0}, 0.0f},
                                     {{0.70710677f, 0, 0, 0.70710677f}, 1.0f}};
    step->SetRotationKeys(keys, 2);
    step->SetRotationLoopBehavior(3);
    KyPointer<KyObject> loaded = step->CreateDeepCopy();
    auto* fromFile = KyDynamicCast<Step>(loaded.Get());
    ASSERT_NE(fromFile, nullptr);
    // Equality holds even though the loaded step has stretch 0 and this one 0.5, so IsEqual does
    // not cover the stretch values. They are checked one by one below.
    EXPECT_TRUE(step->IsEqual(fromFile));
    EXPECT_EQ(fromFile->GetParameters().numRotationKeys, 2u);
    EXPECT_EQ(fromFile->GetRotationKeys()[1], keys[1]);
    // The file form has no stretch: a loaded step has the defaults.
    EXPECT_EQ(fromFile->GetParameters().stretch, 0.0f);
    EXPECT_EQ(fromFile->GetParameters().scaleLimit, 10000.0f);
    KyPointer<KyObject> copy = step->Clone();
    auto* clone = KyDynamicCast<Step>(copy.Get());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(step->IsEqual(clone));
    EXPECT_EQ(clone->GetParameters().stretch, 0.5f);
    EXPECT_EQ(clone->GetParameters().scaleRest, 1.0f);
    EXPECT_EQ(clone->GetParameters().scaleLimit, 3.0f);
    KyPointer<Step> other = new Step();
    // Guards against an IsEqual that accepts every step.
    EXPECT_FALSE(step->IsEqual(other));
}

}  // namespace
