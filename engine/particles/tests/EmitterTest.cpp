// Emitters: directions and their draws, the emission loop, placement under
// a moving emitter object, and the file form by version.
#include <cmath>

#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/tests/ParticleTestSupport.h"
#include "tools/kyf/KyfBytes.h"
#include "tov/Math/Random.h"

using namespace particletest;
using PS = KyPSParticleSystem;

namespace {

// Runs emitters against bare systems and hand-written file records. The draw tests seed the global
// generator, make a call and then compare the generator's next value with a replay of the same
// seed, so an extra or missing draw fails even when the result looks right. The placement tests
// move a node between two emissions and read where the particles start. The file test writes one
// emitter record per version and reads back the fields that versions add or drop.
class EmitterTest : public ParticleTest {};

// The n-th value (from 0) of the sequence the seed starts.
int32_t NthDraw(uint32_t seed, uint32_t n) {
    tov::SRand(seed);
    int32_t value = 0;
    // The bound is inclusive, so n = 0 still draws once and gives the seed's first value.
    for (uint32_t i = 0; i <= n; ++i) value = tov::Rand();
    return value;
}

// The generator's next value is the n-th of the seed's sequence: the code
// before it drew exactly n values.
void ExpectNextDraw(uint32_t seed, uint32_t n) {
    // Read before NthDraw runs, because that reseeds the same global generator and would destroy
    // the state under test.
    const int32_t next = tov::Rand();
    EXPECT_EQ(next, NthDraw(seed, n));
}

KyPointer<KyPSBoxEmitter> Box() {
    KyPointer<KyPSBoxEmitter> box = new KyPSBoxEmitter();
    // With no speed, the positions read later show placement alone.
    box->m_fSpeed = 0.0f;
    return box;
}

void ExpectNear(const KyPoint3& a, const KyPoint3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
}

}  // namespace

TEST_F(EmitterTest, LegacyDeclinationZeroDrawsNoPlanarAngle) {
    KyPointer<KyPSBoxEmitter> box = Box();
    box->m_fPlanarAngle = 1.0f;
    box->m_fPlanarAngleVar = 0.5f;
    tov::SRand(11);
    // The variance is nonzero, so a planar draw would move the generator. The next value being
    // number 0 shows that none was made.
    EXPECT_EQ(box->ComputeDirection(true), (KyPoint3{0, 0, 1}));
    ExpectNextDraw(11, 0);
    // The current rule applies its formula at 0 and draws the angle.
    tov::SRand(11);
    const KyPoint3 d = box->ComputeDirection(false);
    ExpectNextDraw(11, 1);
    EXPECT_NEAR(d.y, 0.0f, 1e-7f);
    EXPECT_GT(std::fabs(d.x), 0.0f);
}

TEST_F(EmitterTest, DeclinationHalfPiPointsAlongXOrDownY) {
    KyPointer<KyPSBoxEmitter> box = Box();
    // This is π/2 rounded to a float, whose cosine is not exactly 0, hence the comparison with a
    // tolerance.
    box->m_fDeclination = 1.5707964f;
    ExpectNear(box->ComputeDirection(true), {1, 0, 0});
    ExpectNear(box->ComputeDirection(false), {0, -1, 0});
}

TEST_F(EmitterTest, DrawsPerParticleInTheirOrder) {
    KyPointer<PS> system = MakeBare(4);
    KyPointer<KyPSBoxEmitter> box = Box();
    // Life span, speed, size: three draws; a flip ratio of 0 draws none.
    tov::SRand(5);
    box->EmitParticles(system, 1.0f, 1, nullptr);
    ExpectNextDraw(5, 3);
    box->m_fSpeedFlipRatio = 0.25f;
    tov::SRand(5);
    box->EmitParticles(system, 1.0f, 1, nullptr);
    ExpectNextDraw(5, 4);
    // A box with only a depth draws one more per particle.
    box->m_fSpeedFlipRatio = 0.0f;
    // Three base draws and one for the depth make four, the same count as with the flip ratio,
    // which is why the ratio is set back to 0 first.
    box->m_fEmitterDepth = 2.0f;
    tov::SRand(5);
    box->EmitParticles(system, 1.0f, 1, nullptr);
    ExpectNextDraw(5, 4);
    // This is the third particle emitted into the system. It is read while still pending, as
    // nothing has completed the additions.
    const KyPoint3& last = system->GetPositions()[2];
    EXPECT_EQ(last.x, 0.0f);
    EXPECT_EQ(last.y, 0.0f);
    // A depth of 2 is centred on the emitter, so z stays within 1 of it.
    EXPECT_LE(std::fabs(last.z), 1.0f);
}

TEST_F(EmitterTest, AFullSystemStillTakesTheTransformAndTime) {
    KyPointer<PS> system = MakeBare(1);
    KyPointer<KyNode> object = new KyNode();
    object->SetTranslate({3, 0, 0});
    object->Update(0.0f);
    system->Update(0.0f);
    KyPointer<KyPSBoxEmitter> box = Box();
    box->SetEmitterObject(object);
    const float ages[3] = {0, 0, 0};
    box->EmitParticles(system, 2.0f, 3, ages);
    // One slot takes one of the three requested particles and the rest are dropped without an
    // error.
    EXPECT_EQ(system->GetPendingCount(), 1u);
    EXPECT_EQ(box->GetLastEmissionTime(), 2.0f);
    EXPECT_FALSE(box->GetResetFlag());
    EXPECT_EQ(box->GetLastTransform().m_kTranslate, (KyPoint3{3, 0, 0}));
}

TEST_F(EmitterTest, OlderParticlesStartWhereTheEmitterWas) {
    KyPointer<PS> system = MakeBare(8);
    KyPointer<KyNode> object = new KyNode();
    system->Update(0.0f);
    object->Update(0.0f);
    KyPointer<KyPSBoxEmitter> box = Box();
    box->SetEmitterObject(object);
    // Emitting nothing still records time 1.0 and the transform at the origin, the start point for
    // the interpolation below.
    box->EmitParticles(system, 1.0f, 0, nullptr);
    object->SetTranslate({2, 0, 0});
    object->Update(1.5f);
    const float dt = 0.5f;
    // The object moved from x = 0 to x = 2 over 0.5 s, so ages 0, 0.25 and 0.5 start at x = 2, 1
    // and 0.
    const float ages[3] = {0.0f, dt / 2, dt};
    box->EmitParticles(system, 1.5f, 3, ages);
    system->CompleteAddingParticles(false);
    ASSERT_EQ(system->GetNumParticles(), 3u);
    ExpectNear(system->GetPositions()[0], {2, 0, 0});
    ExpectNear(system->GetPositions()[1], {1, 0, 0});
    ExpectNear(system->GetPositions()[2], {0, 0, 0});
    // The oldest particle dates from 1.5 - 0.5 = 1.0, the time of the earlier emission.
    EXPECT_EQ(system->GetLastUpdateTimes()[2], 1.0f);
}

TEST_F(EmitterTest, TheFileFormByVersion) {
    struct Row {
        const char* name;
        // One byte per part, highest first: 0x14060100 is 20.6.1.0.
        uint32_t version;
        bool flipRatio;
        bool color;
        bool extraByte;
    };
    const Row rows[] = {
        {"20.6.0.0: a colour, no flip ratio", 0x14060000, false, true, false},
        {"20.6.1.0: a flip ratio, no colour", 0x14060100, true, false, false},
        {"30.0.0.1: one byte more", 0x1E000001, true, false, true},
        {"30.0.0.2: the current form", 0x1E000002, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kyf::FileBytes file;
        file.version = row.version;
        file.line = "Kestrion File Format, Version x";
        file.classes = {"KyPSBoxEmitter"};
        file.strings = {"spray"};
        kyf::FieldWriter out = file.Writer();
        // Fields carry no tags, so they must be written in the order the loader reads them. The
        // leading 0 is the index of "spray" in the string table.
        out.U32(0).F32(2.0f).F32(0.5f);
        if (row.flipRatio) out.F32(0.25f);
        out.F32(0.1f).F32(0.0f).F32(0.0f).F32(0.0f);
        if (row.color) out.U8(10).U8(20).U8(30).U8(40);
        for (int i = 0; i < 8; ++i) out.F32(1.0f);
        out.F32(0).F32(1).F32(0).U8(1).U8(0);
        if (row.extraByte) out.U8(7);
        out.U32(0xFFFFFFFF);         // no emitter object
        out.F32(1).F32(2).F32(3);    // width, height, depth
        file.objects = {{0, out.Get()}};
        file.topObjects = {0};
        const kyf::Bytes bytes = file.Build();
        KyStream stream;
        ASSERT_TRUE(stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size())));
        auto* box = KyDynamicCast<KyPSBoxEmitter>(stream.GetObjectAt(0));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetName(), KyFixedString("spray"));
        EXPECT_EQ(box->m_fSpeedFlipRatio, row.flipRatio ? 0.25f : 0.0f);
        EXPECT_EQ(box->m_kColor, row.color ? (KyRGBA{10, 20, 30, 40}) : (KyRGBA{255, 255, 255, 0}));
        // The depth is the record's last field, so a wrong number of bytes read for any optional
        // field would shift it.
        EXPECT_EQ(box->m_fEmitterDepth, 3.0f);
        EXPECT_EQ(box->m_kRotAxis, (KyPoint3{0, 1, 0}));
        EXPECT_TRUE(box->m_bRandomRotSpeedSign);
        EXPECT_FALSE(box->m_bRandomRotAxis);
        EXPECT_TRUE(box->GetResetFlag());
    }
}

TEST_F(EmitterTest, ASavedEmitterLoadsEqual) {
    KyPointer<KyPSSphereEmitter> sphere = new KyPSSphereEmitter();
    sphere->SetName(KyFixedString("ring"));
    sphere->m_fEmitterRadius = 2.5f;
    sphere->m_fLifeSpanVar = 0.5f;
    KyPointer<KyObject> copy = sphere->CreateDeepCopy();
    ASSERT_TRUE(copy);
    // The deep copy goes through the saved form, while the clone below is made without it. Both
    // must compare equal to the source.
    EXPECT_TRUE(sphere->IsEqual(copy));
    KyPointer<KyObject> clone = sphere->Clone();
    EXPECT_TRUE(sphere->IsEqual(clone));
}
