// Attenuations and states from bank items: curves, cone and game-parameter
// entries read back, damaged items refused, and the distance curve heard in
// the engine's capture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "CapturedTone.h"
#include "PoolFixture.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PathMgr.h"
#include "audio/engine/objects/Attenuation.h"
#include "audio/engine/objects/StateObject.h"
#include "tools/bankgen/BankBytes.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/PositioningItems.h"

namespace {

using bankgen::AttenuationCurve;
using bankgen::AttenuationDescription;
using bankgen::AttenuationEntry;
using bankgen::CurvePoint;

// Gives each test a pool and an object index, and checks at the end that the pool is back to where
// it started. A test that asks Read for the attenuation must release it, or the check in TearDown
// fails.
class AttenuationItems : public DefaultPoolTest {
protected:
    void SetUp() override {
        DefaultPoolTest::SetUp();
        g_pIndex = AuNew<CAuObjectIndex>(g_DefaultPoolId);
        ASSERT_NE(g_pIndex, nullptr);
        // Taken after the index is made, so that the index's own memory does not count as a leak.
        baseline = UsedBytes();
    }
    void TearDown() override {
        EXPECT_EQ(UsedBytes(), baseline) << "every attenuation gave its curves back";
        AuDelete(g_DefaultPoolId, g_pIndex);
        g_pIndex = nullptr;
        DefaultPoolTest::TearDown();
    }

    // Reads the item into a new attenuation; the attenuation is released
    // unless it is handed back.
    AURESULT Read(const std::vector<uint8_t>& body, CAuAttenuation** kept = nullptr) {
        CAuAttenuation* attenuation = CAuAttenuation::Create(9);
        EXPECT_NE(attenuation, nullptr);
        // A copy of exactly the body's bytes, so a read past them is caught.
        std::vector<uint8_t> exact(body);
        const AURESULT result =
            attenuation->SetInitialValues(exact.data(), static_cast<uint32_t>(exact.size()));
        // The attenuation is handed back whatever the result was, so the caller owns one reference
        // even after a refusal.
        if (kept != nullptr) {
            *kept = attenuation;
        } else {
            attenuation->Release();
        }
        return result;
    }

    uint32_t baseline = 0;
};

// Two straight curves from 0 to 20 m: curve 0 falls to -40 dB and serves dry and wet volume, curve
// 1 raises the low-pass to 60. The cone's numbers are filled in even when `cone` is false, so that
// a test can show they are then left out.
AttenuationDescription TwoCurves(bool cone) {
    AttenuationDescription attenuation;
    attenuation.id = 9;
    attenuation.coneEnabled = cone;
    attenuation.coneInsideDegrees = 90.0f;
    attenuation.coneOutsideDegrees = 180.0f;
    attenuation.coneOutsideVolume = -9.0f;
    attenuation.coneOutsideLowPass = 40.0f;
    attenuation.curveUse[0] = 0;  // dry volume
    attenuation.curveUse[1] = 0;  // wet volume: the same curve
    attenuation.curveUse[3] = 1;  // low-pass
    attenuation.curves = {
        AttenuationCurve{0, {CurvePoint{0.0f, 0.0f}, CurvePoint{20.0f, -40.0f}}},
        AttenuationCurve{0, {CurvePoint{0.0f, 0.0f}, CurvePoint{20.0f, 60.0f}}},
    };
    return attenuation;
}

// The curves must read the same in both passes: a reader that misjudged whether the cone's numbers
// are present would take the curves from the wrong place.
TEST_F(AttenuationItems, CurvesFollowTheConeFlagWhetherOrNotItHasAngles) {
    for (bool cone : {false, true}) {
        SCOPED_TRACE(cone ? "with cone" : "without cone");
        CAuAttenuation* attenuation = nullptr;
        ASSERT_EQ(Read(bankgen::AttenuationItem(TwoCurves(cone)).body, &attenuation), AU_Success);
        const AuAttenuationCurves& curves = attenuation->Curves();
        EXPECT_EQ(curves.curveCount, 2u);
        // Uses 0 and 1 share curve 0, use 3 has curve 1, and 255 marks a use without a curve, for
        // which CurveFor gives null.
        const uint8_t expectedUse[] = {0, 0, 255, 1, 255};
        for (uint32_t use = 0; use < AuAttenuationCurves::NumUses; ++use)
            EXPECT_EQ(curves.curveIndex[use], expectedUse[use]) << "use " << use;
        ASSERT_NE(curves.CurveFor(AuAttenuationCurves::DryVolume), nullptr);
        // A quarter of the way to 20 m gives a quarter of -40 dB; the low-pass below is half way,
        // 30 of 60.
        EXPECT_FLOAT_EQ(curves.CurveFor(AuAttenuationCurves::DryVolume)->Evaluate(5.0f), -10.0f);
        EXPECT_FLOAT_EQ(curves.CurveFor(AuAttenuationCurves::LowPass)->Evaluate(10.0f), 30.0f);
        EXPECT_EQ(curves.CurveFor(AuAttenuationCurves::LFE), nullptr);

        AuAttenuationSummary summary;
        attenuation->GetSummary(summary);
        EXPECT_TRUE(summary.hasDistanceCurve);
        EXPECT_EQ(summary.maxDistance, 20.0f);
        EXPECT_EQ(summary.volumeAtMaxDistance, -40.0f);
        EXPECT_EQ(summary.auxAtMaxDistance, -40.0f);
        EXPECT_EQ(summary.lowPassAtMaxDistance, 60.0f);
        EXPECT_EQ(curves.coneEnabled, cone);
        EXPECT_EQ(summary.coneEnabled, cone);
        if (cone) {
            // Whole angles in degrees become half angles in radians.
            EXPECT_NEAR(curves.coneInsideAngle, 0.7853982f, 1e-6);
            EXPECT_NEAR(curves.coneOutsideAngle, 1.5707964f, 1e-6);
            EXPECT_EQ(summary.coneOutsideVolume, -9.0f);
            EXPECT_EQ(summary.coneLowPass, 40.0f);
        } else {
            // The item was described with 90 degrees and -9 dB, but with the flag off both read
            // back as zero.
            EXPECT_EQ(curves.coneInsideAngle, 0.0f);
            EXPECT_EQ(summary.coneOutsideVolume, 0.0f);
        }
        attenuation->Release();
    }
}

// A bank's cone and curve points may hold anything: what is read is finite
// and the cone's level and low-pass keep to their meaning.
TEST_F(AttenuationItems, NumbersOutsideTheirMeaningAreBroughtBackAsTheyAreRead) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // -1.0e30f is finite, so a check for NaN and infinity alone would let it through; the low-pass
    // has to be clamped into 0 to 100 as well.
    for (float bad : {nan, inf, -inf, -1.0e30f}) {
        SCOPED_TRACE(bad);
        AttenuationDescription description = TwoCurves(true);
        description.coneInsideDegrees = bad;
        description.coneOutsideDegrees = bad;
        description.coneOutsideVolume = bad;
        description.coneOutsideLowPass = bad;
        description.curves[0].points = {CurvePoint{bad, bad}, CurvePoint{20.0f, bad}};
        CAuAttenuation* attenuation = nullptr;
        ASSERT_EQ(Read(bankgen::AttenuationItem(description).body, &attenuation), AU_Success);
        const AuAttenuationCurves& curves = attenuation->Curves();
        EXPECT_TRUE(std::isfinite(curves.coneInsideAngle));
        EXPECT_TRUE(std::isfinite(curves.coneOutsideAngle));
        EXPECT_TRUE(std::isfinite(attenuation->ConeOutsideVolume()));
        EXPECT_GE(attenuation->ConeOutsideLowPass(), 0.0f);
        EXPECT_LE(attenuation->ConeOutsideLowPass(), 100.0f);
        for (float x : {-5.0f, 10.0f, 50.0f, nan})
            EXPECT_TRUE(std::isfinite(curves.CurveFor(AuAttenuationCurves::DryVolume)->Evaluate(x)));
        AuAttenuationSummary summary;
        attenuation->GetSummary(summary);
        EXPECT_TRUE(std::isfinite(summary.maxDistance) && std::isfinite(summary.volumeAtMaxDistance));
        attenuation->Release();
    }
}

TEST_F(AttenuationItems, TheResultIsThatOfTheLastCurveOrEntryBuilt) {
    AttenuationDescription empty;
    // A whole body with no curves and no entries is AU_Fail, unlike a cut or oversized one, which
    // is AU_InvalidFile.
    EXPECT_EQ(Read(bankgen::AttenuationItem(empty).body), AU_Fail) << "nothing in it";

    // One entry and nothing else is enough; a second entry for the same
    // game parameter and parameter replaces the first, another parameter
    // joins it.
    AttenuationDescription driven;
    driven.entries = {
        AttenuationEntry{0, 77, 13, 0, {CurvePoint{0.0f, 1.0f}, CurvePoint{1.0f, 2.0f}}},
        AttenuationEntry{0, 77, 14, 0, {}},
        AttenuationEntry{5, 77, 13, 0, {CurvePoint{0.0f, 3.0f}}},
    };
    CAuAttenuation* attenuation = nullptr;
    ASSERT_EQ(Read(bankgen::AttenuationItem(driven).body, &attenuation), AU_Success);
    const AuArray<AuAttenuationRtpc>& rtpcs = attenuation->Rtpcs();
    // The list grows from 13 to 13, 14; the third entry then takes out the old 13 and is added at
    // the end, which leaves 14, 13. Its effect, 5 instead of 0, does not make it a separate entry.
    ASSERT_EQ(rtpcs.Length(), 2u);
    EXPECT_EQ(rtpcs[0].paramId, 14u);
    EXPECT_EQ(rtpcs[0].curve.count, 0u) << "no points, no curve";
    EXPECT_EQ(rtpcs[1].paramId, 13u);
    EXPECT_EQ(rtpcs[1].effectId, 5u);
    ASSERT_EQ(rtpcs[1].curve.count, 1u);
    // With one point at 0 the curve is flat, so 0.5 still gives that point's 3.
    EXPECT_EQ(rtpcs[1].curve.Evaluate(0.5f), 3.0f);
    attenuation->Release();
}

TEST_F(AttenuationItems, MoreThanFiveCurvesOrABodyCutShortIsRefused) {
    AttenuationDescription six = TwoCurves(false);
    six.curves.resize(6, six.curves[0]);
    EXPECT_EQ(Read(bankgen::AttenuationItem(six).body), AU_InvalidFile);
    AttenuationDescription five = six;
    // Five is the most an attenuation takes, and the limit itself is accepted.
    five.curves.resize(5);
    EXPECT_EQ(Read(bankgen::AttenuationItem(five).body), AU_Success);

    // Every cut of a whole item, through the cone, the curves and an entry.
    AttenuationDescription whole = TwoCurves(true);
    whole.entries = {AttenuationEntry{0, 77, 13, 0, {CurvePoint{0.0f, 1.0f}}}};
    const std::vector<uint8_t> body = bankgen::AttenuationItem(whole).body;
    // Runs from an empty body to one byte short of the whole. Each refused read also releases its
    // attenuation, so curves built before the cut are covered by the memory check in TearDown.
    for (size_t size = 0; size < body.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Read(std::vector<uint8_t>(body.begin(), body.begin() + size)), AU_InvalidFile);
    }
    EXPECT_EQ(Read(body), AU_Success);
}

// --- in the engine ---

constexpr AuGameObjectID kAttenuatedObject = 11;
const char* const kNamedState = "Underwater";

// Checks attenuation on rendered sound: a test posts an event, captures some buffers and takes
// their level in dB. Levels are compared with one taken at full volume, so the sine's own loudness
// drops out.
class AttenuatedEngineTest : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Falloff: 0 dB to 0.5 m, -6 dB at 2 m, -18 at 20, -42 at 100.
        bankgen::BankDescription description = bankgen::MakePathSineBank();
        description.items.push_back(bankgen::StateItem(bankgen::StateDescription{
            bankgen::BankIdFromName(kNamedState), -12.0f, -3.0f, 200.0f, 35.0f}));
        StartWithBank(description, kAttenuatedObject);
        // The listener at the origin, facing +z where the sine will stand.
        ASSERT_EQ(AU::SoundEngine::SetActiveListeners(kAttenuatedObject, 1), AU_Success);
        ASSERT_EQ(AU::SoundEngine::SetListenerPosition(AuListenerPosition{
                      {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}),
                  AU_Success);
    }

    // The level of the looping sine at `distance` straight ahead, after the
    // gains have settled on it.
    double LevelAt(float distance) {
        EXPECT_EQ(
            AU::SoundEngine::SetPosition(
                kAttenuatedObject, AuSoundPosition{{0.0f, 0.0f, distance}, {0.0f, 0.0f, -1.0f}}),
            AU_Success);
        // Sends the new position on to the engine. The four buffers after it are not captured, so
        // the gain's move from the old distance stays out of the measurement.
        AU::SoundEngine::RenderAudio();
        Render(4);
        return LevelOver(40);  // 10240 frames: 94 periods of the sine
    }
    double LevelOver(uint32_t buffers) {
        if (!StartCapture()) return 0.0;
        Render(buffers);
        const fv_captured_tone::Tone tone = StopCapture();
        EXPECT_TRUE(tone.heard);
        // Nothing heard counts as -200 dB, a finite level far below what the tests expect, so the
        // checks that follow still have a number to compare.
        return tone.heard ? fv_captured_tone::RmsDb(tone.left, 0, tone.left.size()) : -200.0;
    }
    void StopEverything() {
        AU::SoundEngine::StopAll();
        AU::SoundEngine::RenderAudio();
        Render(4);
    }

    // A bank image loaded on its own; its result.
    AURESULT LoadOther(const bankgen::BankDescription& description) {
        const std::vector<uint8_t> bytes = bankgen::WriteBank(description);
        // aligned_alloc wants a size that is a multiple of the alignment, so the length is rounded
        // up to 16: 100 bytes take 112. LoadBank is still given the true length.
        other = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16));
        std::memcpy(other, bytes.data(), bytes.size());
        AuBankID id = 0;
        return AU::SoundEngine::LoadBank(other, static_cast<uint32_t>(bytes.size()), id);
    }
    void TearDown() override {
        // The engine goes down first, so the image outlives the engine that was given it.
        CapturedEngineTest::TearDown();
        std::free(other);
    }

    // Owned by the fixture and freed in TearDown. There is room for one image, so a test calls
    // LoadOther at most once.
    uint8_t* other = nullptr;
};

TEST_F(AttenuatedEngineTest, AThreeDSoundReachesTheCurvesLevelAtEachDistance) {
    Post(bankgen::kAttenuatedEvent);
    // At 0.5 m the falloff is still 0 dB, so this is the reference that the other levels are taken
    // from.
    const double full = LevelAt(0.5f);
    ASSERT_GT(full, -20.0);
    struct Row {
        float distance;
        double decibels;  // the curve between its points
    };
    // The curve is straight between its points: 1 m is a third of the way from 0.5 to 2 m, a third
    // of -6; 10 m is 8/18 of the way from -6 to -18; 50 m is 30/80 of the way from -18 to -42, so
    // -18 - 9.
    const Row rows[] = {{1.0f, -2.0}, {10.0f, -6.0 - 12.0 * 8.0 / 18.0}, {50.0f, -27.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.distance);
        EXPECT_NEAR(LevelAt(row.distance) - full, row.decibels, 0.1);
    }
    StopEverything();
}

TEST_F(AttenuatedEngineTest, ASoundOnAPathIsHeardWhereThePathTakesIt) {
    Post(bankgen::kNearPathEvent);
    Render(4);
    const double full = LevelOver(40);
    ASSERT_GT(full, -20.0);
    StopEverything();

    Post(bankgen::kAwayPathEvent);
    // The path covers 0.1225 m a frame: buffers 2 to 10 are heard between
    // 1.2 m and 2.3 m away, on the curve's steep start (-2.8 to -6.2 dB).
    Render(2);
    const double early = LevelOver(8) - full;
    // -6 * 0.7 / 1.5 is -2.8 at 1.2 m, and -6 - 12 * 0.3 / 18 is -6.2 at 2.3 m, so the level over
    // these buffers has to lie between them.
    EXPECT_LT(early, -2.8);
    EXPECT_GT(early, -6.2);
    // Two seconds are 400 frames of the path; then it rests at its end.
    Render(400);
    // -27 dB is the curve at 50 m, as in the distance test, so the path ends 50 m away.
    EXPECT_NEAR(LevelOver(40) - full, -27.0, 0.1);
    {
        tov::ScopedLock guard(AuGlobalLock());
        EXPECT_EQ(g_pPathMgr->NumPaths(), 1u);
    }
    StopEverything();
    tov::ScopedLock guard(AuGlobalLock());
    EXPECT_EQ(g_pPathMgr->NumPaths(), 0u) << "the stopped instance let its path go";
}

TEST_F(AttenuatedEngineTest, BanksBringStatesAndRefuseAttenuationsOfSixCurves) {
    {
        tov::ScopedLock guard(AuGlobalLock());
        auto* state = static_cast<CAuState*>(
            g_pIndex->GetPtrAndAddRef(AuIdxState, bankgen::BankIdFromName(kNamedState)));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->Volume(), -12.0f);
        EXPECT_EQ(state->LFE(), -3.0f);
        EXPECT_EQ(state->Pitch(), 200.0f);
        EXPECT_EQ(state->LPF(), 35.0f);
        state->Release();
        AuAttenuationSummary summary;
        ASSERT_NE(g_pNodeAttenuations, nullptr);
        // The falloff is found by its ID, with its last point at 100 m; an ID that was not loaded
        // gives false.
        ASSERT_TRUE(g_pNodeAttenuations->GetSummary(
            bankgen::BankIdFromName(bankgen::kFalloffAttenuation), summary));
        EXPECT_EQ(summary.maxDistance, 100.0f);
        EXPECT_FALSE(
            g_pNodeAttenuations->GetSummary(bankgen::BankIdFromName("Elsewhere"), summary));
    }

    bankgen::BankDescription damaged;
    damaged.bankId = bankgen::BankIdFromName("Damaged");
    AttenuationDescription six = bankgen::FalloffAttenuation();
    six.id = bankgen::BankIdFromName("Six_Curves");
    six.curves.resize(6, six.curves[0]);
    damaged.items.push_back(bankgen::AttenuationItem(six));
    EXPECT_EQ(LoadOther(damaged), AU_InvalidFile);
    tov::ScopedLock guard(AuGlobalLock());
    // A refused attenuation must not stay in the index. As null is expected, there is no reference
    // to release.
    EXPECT_EQ(g_pIndex->GetPtrAndAddRef(AuIdxAttenuation, six.id), nullptr);
}

}  // namespace
