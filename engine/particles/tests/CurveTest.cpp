// Curves and the curve emitter: polyline and B-spline evaluation, curves
// whose arrays do not fit their degree, placement under the curve parent
// and the emission's transform, and the file form.
#include <cmath>

#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSCurveEmitter.h"
#include "engine/particles/tests/ParticleTestSupport.h"
#include "tools/kyf/KyfBytes.h"
#include "tov/Math/Random.h"

using namespace particletest;

namespace {

class CurveTest : public ParticleTest {};

// A tolerance of 0 asks for exact equality.
void ExpectNear(const KyPoint3& a, const KyPoint3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Degree 1 needs no knots. The one segment runs 2 along x, so the point at u is (2u, 0, 0).
KyPointer<KyCurve3> Polyline() {
    KyPointer<KyCurve3> curve = new KyCurve3();
    const KyPoint3 points[2] = {{0, 0, 0}, {2, 0, 0}};
    curve->Set(1, points, 2, nullptr, 0);
    return curve;
}

// A cubic over 4 points takes 4 + 3 + 1 = 8 knots. Repeating each end knot four times makes the
// curve start at the first point and end at the last. With no knots between, it is a Bezier curve:
// at 0.5, x = (0 + 3·1 + 3·2 + 3) / 8 = 1.5 and y = (3·2 + 3·2) / 8 = 1.5.
KyPointer<KyCurve3> ClampedCubic() {
    KyPointer<KyCurve3> curve = new KyCurve3();
    const KyPoint3 points[4] = {{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}};
    const float knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    curve->Set(3, points, 4, knots, 8);
    return curve;
}

TEST_F(CurveTest, APolylineAndAClampedCubic) {
    struct Row {
        const char* name;
        KyPointer<KyCurve3> curve;
        float u;
        KyPoint3 expected;
        float tolerance;
    };
    // The polyline at 1 gives 2 · 0.9999 = 1.9998. The cubic at 1 gets the wide tolerance because
    // it leaves its end with slope (3, -6, 0): a parameter 0.0001 short of 1 is already 0.0006 off
    // in y.
    const Row rows[] = {
        {"polyline at 0.25", Polyline(), 0.25f, {0.5f, 0, 0}, 1e-6f},
        {"polyline at 1 reads 0.9999", Polyline(), 1.0f, {1.9998f, 0, 0}, 1e-6f},
        {"polyline below 0", Polyline(), -3.0f, {0, 0, 0}, 0.0f},
        {"cubic at 0: the first point", ClampedCubic(), 0.0f, {0, 0, 0}, 1e-6f},
        {"cubic at 1: near the last point", ClampedCubic(), 1.0f, {3, 0, 0}, 2e-3f},
        {"cubic at 0.5", ClampedCubic(), 0.5f, {1.5f, 1.5f, 0}, 1e-5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts away from every expected point, so an Evaluate that answers true without writing
        // the point fails.
        KyPoint3 point{9, 9, 9};
        ASSERT_TRUE(row.curve->Evaluate(row.u, point));
        ExpectNear(point, row.expected, row.tolerance);
    }
}

TEST_F(CurveTest, ArraysThatDoNotFitTheDegreeAnswerNoPoint) {
    struct Row {
        const char* name;
        uint32_t degree;
        uint32_t points;
        uint32_t knots;
    };
    // A curve needs at least degree + 1 points, and a cubic also points + 4 knots. Each row breaks
    // one of these: 1 point where 2 are needed, 0 or 5 knots where 8 are, 2 points where 4 are.
    const Row rows[] = {
        {"a polyline of one point", 1, 1, 0},
        {"a cubic without knots", 3, 4, 0},
        {"a cubic with too few knots", 3, 4, 5},
        {"a cubic with too few points", 3, 2, 8},
    };
    const KyPoint3 points[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    const float knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyCurve3 curve;
        // Set takes the arrays and answers true even when they do not fit; the refusal comes from
        // Evaluate. Callers therefore have to check Evaluate's answer, not only Set's.
        ASSERT_TRUE(curve.Set(row.degree, points, row.points, knots, row.knots));
        // Both ends are tried as well, since clamping the parameter there must not lead to a point
        // being read.
        for (float u : {0.0f, 0.5f, 1.0f}) {
            KyPoint3 point;
            EXPECT_FALSE(curve.Evaluate(u, point)) << u;
        }
    }
}

KyPointer<KyPSParticleSystem> System() {
    return KyPointer<KyPSParticleSystem>(new KyPSParticleSystem(
        nullptr, 16, 16, {}, 16, {}, false, false, false, false, false, false, nullptr));
}

TEST_F(CurveTest, TheEmitterPlacesOnTheCurveUnderItsParentAndSkipsWithoutOne) {
    KyPointer<KyPSParticleSystem> system = System();
    system->Update(0.0f);
    KyPointer<KyPSCurveEmitter> emitter = new KyPSCurveEmitter();
    emitter->m_fLifeSpan = 10.0f;
    // No curve: nothing is emitted.
    emitter->EmitParticles(system, 0.0f, 3, nullptr);
    EXPECT_EQ(system->GetPendingCount(), 0u);
    emitter->SetCurve(Polyline());
    KyPointer<KyNode> parent = new KyNode();
    // The parent gets no Update call after this, yet the positions below must already be raised by
    // 5.
    parent->SetTranslate({0, 5, 0});
    parent->SetScale(2.0f);
    emitter->SetCurveParent(parent);
    // A fixed seed makes the random places along the curve the same in every run.
    tov::SRand(3);
    emitter->EmitParticles(system, 0.0f, 4, nullptr);
    ASSERT_EQ(system->GetPendingCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const KyPoint3& p = system->GetPositions()[i];
        // Scaled by 2 and raised by 5: x in [0, 4), y 5.
        EXPECT_GE(p.x, 0.0f);
        // Strictly below 4, because the curve is read no further than 0.9999: at most 2 · 1.9998 =
        // 3.9996.
        EXPECT_LT(p.x, 4.0f);
        EXPECT_EQ(p.y, 5.0f);
        EXPECT_EQ(p.z, 0.0f);
    }
    // A curve that answers no point skips its particles.
    KyPointer<KyCurve3> broken = new KyCurve3();
    const KyPoint3 one{1, 1, 1};
    broken->Set(1, &one, 1, nullptr, 0);
    emitter->SetCurve(broken);
    emitter->EmitParticles(system, 0.0f, 3, nullptr);
    // Still the four from before. The system holds 16, so the three are missing for want of a
    // point and not for want of room.
    EXPECT_EQ(system->GetPendingCount(), 4u);
}

TEST_F(CurveTest, TheFileFormKeepsTheCurveAndAZeroByteLeavesItNull) {
    KyPointer<KyPSCurveEmitter> emitter = new KyPSCurveEmitter();
    emitter->SetName(KyFixedString("helix"));
    emitter->SetCurve(ClampedCubic());
    KyPointer<KyObject> copy = emitter->CreateDeepCopy();
    auto* loaded = KyDynamicCast<KyPSCurveEmitter>(copy.Get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(emitter->IsEqual(loaded));
    ASSERT_NE(loaded->GetCurve(), nullptr);
    EXPECT_EQ(loaded->GetCurve()->GetKnotCount(), 8u);
    KyPointer<KyObject> clone = emitter->Clone();
    EXPECT_TRUE(emitter->IsEqual(clone));
    // The curve is shared by a clone that did not clone it.
    EXPECT_EQ(static_cast<KyPSCurveEmitter*>(clone.Get())->GetCurve(), emitter->GetCurve());
    KyPointer<KyPSCurveEmitter> without = new KyPSCurveEmitter();
    // The same name as `emitter`, so that the missing curve is the difference IsEqual has to find.
    without->SetName(KyFixedString("helix"));
    KyPointer<KyObject> none = without->CreateDeepCopy();
    ASSERT_TRUE(none);
    EXPECT_EQ(static_cast<KyPSCurveEmitter*>(none.Get())->GetCurve(), nullptr);
    EXPECT_FALSE(emitter->IsEqual(none));
}

// 0x4000 is 16384, the first count that needs a fifteenth bit; 16383 still fits in fourteen. The
// file is built by hand, field by field, so the order of the writes has to match the order in
// which the emitter reads them.
TEST_F(CurveTest, ACurveWithCountsPastFourteenBitsIsDropped) {
    kyf::FileBytes file;
    file.classes = {"KyPSCurveEmitter"};
    file.strings = {"helix"};
    kyf::FieldWriter out = file.Writer();
    out.U32(0).F32(1).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0);
    for (int i = 0; i < 8; ++i) out.F32(1.0f);
    out.F32(0).F32(1).F32(0).U8(0).U8(1);
    // The first byte says that a curve follows; a zero there would leave the curve null for
    // another reason and the test would prove nothing.
    out.U8(1).U32(1).U32(0x4000);  // a polyline of 16384 points
    // All 16384 points are really written, so the curve is dropped for its count and not because
    // the data ran out.
    for (uint32_t i = 0; i < 0x4000; ++i) out.F32(float(i)).F32(0).F32(0);
    out.U32(0).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    file.objects = {{0, out.Get()}};
    file.topObjects = {0};
    const kyf::Bytes bytes = file.Build();
    KyStream stream;
    // The load as a whole succeeds: a refused curve costs the emitter its curve, not the file its
    // emitter.
    ASSERT_TRUE(stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size())))
        << stream.GetLastErrorMessage();
    auto* emitter = KyDynamicCast<KyPSCurveEmitter>(stream.GetObjectAt(0));
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->GetCurve(), nullptr);
}

}  // namespace
