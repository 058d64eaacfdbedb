// Decibels, the panners and the listener table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/engine/core/AuMath.h"
#include "audio/engine/core/Listener.h"
#include "audio/engine/core/SpeakerPan.h"

namespace {

constexpr uint32_t kCornerSpeakers[] = {AuSpeaker_FrontLeft, AuSpeaker_FrontRight,
                                        AuSpeaker_RearLeft, AuSpeaker_RearRight};

// Power of a vector of levels in dB (the five speakers; LFE stays out).
float PowerOfLevels(const AuSpeakerVector& vector) {
    float power = 0.0f;
    for (uint32_t speaker = AuSpeaker_FrontLeft; speaker <= AuSpeaker_RearRight; ++speaker)
        power += std::pow(10.0f, vector.values[speaker] / 10.0f);
    return power;
}

float PowerOfGains(const AuSpeakerVector& vector) {
    float power = 0.0f;
    for (uint32_t speaker = AuSpeaker_FrontLeft; speaker <= AuSpeaker_RearRight; ++speaker)
        power += vector.values[speaker] * vector.values[speaker];
    return power;
}

class Panning : public testing::Test {
protected:
    void SetUp() override { CAuSpeakerPan::Init(); }
};

TEST(AuMath, DecibelsLogarithmsAndAngles) {
    EXPECT_EQ(AuMath::DbToLinear(-96.3f), 0.0f);
    EXPECT_GT(AuMath::DbToLinear(-96.2f), 0.0f);
    EXPECT_EQ(AuMath::DbToLinear(0.0f), 1.0f);
    EXPECT_EQ(AuMath::DbToLinear(3.0f), 1.0f);
    // So close to 0 that the table index rounds onto its last entry.
    EXPECT_NEAR(AuMath::DbToLinear(-1e-7f), 1.0f, 1e-5f);
    EXPECT_NEAR(AuMath::DbToLinear(-6.0f), 0.501f, 0.001f);
    EXPECT_NEAR(AuMath::DbToLinear(-20.5f), std::pow(10.0f, -20.5f / 20.0f), 0.002f);
    for (float x : {0.001f, 0.5f, 1.0f, 2.0f, 100.0f, 12345.0f}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(AuMath::FastLog10(x), std::log10(x), 2e-3f);
    }
    // No case for 0: the engine's straight-ahead panning relies on the value.
    EXPECT_NEAR(20.0f * AuMath::FastLog10(0.0f), -764.7f, 0.1f);
    EXPECT_FLOAT_EQ(AuMath::DegreesToRadians(180.0f), 180.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(AuMath::DegreesToRadians(360.0f), 359.0f * 0.017453292f);
    EXPECT_EQ(AuMath::LinearMap(0.0f, 1.0f, 10.0f, 3.0f, -5.0f), 1.0f);
    EXPECT_EQ(AuMath::LinearMap(0.0f, 1.0f, 10.0f, 3.0f, 5.0f), 2.0f);
    AuMath::Vector3 zero{0.0f, 0.0f, 0.0f};
    AuMath::Normalize(zero);
    EXPECT_EQ(zero.x, 0.0f);
}

TEST_F(Panning, APointSourceOnTheListenerOrStraightAhead) {
    AuSpeakerVector out;
    CAuSpeakerPan::PanPointSource(0.0f, 0.0f, 0.5f, out);
    for (uint32_t corner : kCornerSpeakers) EXPECT_EQ(out.values[corner], -6.0f);
    EXPECT_EQ(out.values[AuSpeaker_Center], -97.0f);
    EXPECT_EQ(out.values[AuSpeaker_Lfe], 0.0f);

    CAuSpeakerPan::PanPointSource(1.0f, 1.0f, 1.0f, out);
    EXPECT_NEAR(out.values[AuSpeaker_Center], 0.0f, 1e-3f);
    // Nothing is left for the front pair: far below silence (down to
    // -764.7 dB when the rounding leaves an exact 0).
    EXPECT_LT(out.values[AuSpeaker_FrontLeft], -96.3f);
    EXPECT_LT(out.values[AuSpeaker_FrontRight], -96.3f);
    EXPECT_EQ(out.values[AuSpeaker_RearLeft], -97.0f);
    CAuSpeakerPan::PanPointSource(1.0f, 1.0f, 0.0f, out);
    EXPECT_NEAR(out.values[AuSpeaker_FrontLeft], -3.01f, 0.01f);
    EXPECT_NEAR(out.values[AuSpeaker_FrontRight], -3.01f, 0.01f);
    EXPECT_EQ(out.values[AuSpeaker_Center], -97.0f);
}

TEST_F(Panning, APointSourceKeepsItsPowerInEveryQuadrant) {
    struct Row {
        float x, y, center;
        uint32_t loudest;
    };
    const Row rows[] = {
        {1.0f, 0.2f, 0.0f, AuSpeaker_FrontRight},  {0.2f, 1.0f, 0.5f, AuSpeaker_FrontLeft},
        {2.0f, -0.5f, 0.3f, AuSpeaker_FrontRight}, {-1.0f, 0.3f, 0.3f, AuSpeaker_RearLeft},
        {-0.2f, -1.0f, 0.0f, AuSpeaker_RearRight}, {3.0f, 2.0f, 0.7f, AuSpeaker_Center}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << ", " << row.y << ", " << row.center);
        AuSpeakerVector out;
        CAuSpeakerPan::PanPointSource(row.x, row.y, row.center, out);
        EXPECT_NEAR(PowerOfLevels(out), 1.0f, 0.01f);
        for (uint32_t speaker = AuSpeaker_FrontLeft; speaker <= AuSpeaker_RearRight; ++speaker)
            EXPECT_LE(out.values[speaker], out.values[row.loudest]);
    }
}

TEST_F(Panning, ASpreadSourceKeepsItsPowerAndCoversTheCircle) {
    // Spread 100 with one channel: five sub-positions around the whole circle.
    AuSpeakerVector one[1];
    CAuSpeakerPan::PanSpread(1.0f, 1.0f, 0.0f, 100.0f, one, 1);
    for (uint32_t corner : kCornerSpeakers) EXPECT_GT(one[0].values[corner], -20.0f) << corner;
    EXPECT_NEAR(PowerOfLevels(one[0]), 1.0f, 0.01f);
    // Spread 0 shares a point source's power among the channels.
    AuSpeakerVector point;
    AuSpeakerVector two[2];
    CAuSpeakerPan::PanPointSource(0.3f, 1.0f, 0.0f, point);
    CAuSpeakerPan::PanSpread(0.3f, 1.0f, 0.0f, 0.0f, two, 2);
    EXPECT_NEAR(two[0].values[AuSpeaker_FrontLeft], point.values[AuSpeaker_FrontLeft] - 3.01f,
                0.02f);
    EXPECT_EQ(two[1].values[AuSpeaker_FrontLeft], two[0].values[AuSpeaker_FrontLeft]);

    for (uint32_t channels = 1; channels <= 6; ++channels) {
        for (float spread : {10.0f, 45.0f, 100.0f}) {
            for (float center : {0.0f, 0.6f}) {
                SCOPED_TRACE(testing::Message() << channels << " channels, spread " << spread
                                                << ", centre " << center);
                std::vector<AuSpeakerVector> out(channels);
                CAuSpeakerPan::PanSpread(-0.4f, 1.0f, center, spread, out.data(), channels);
                float power = 0.0f;
                for (const AuSpeakerVector& vector : out) power += PowerOfLevels(vector);
                EXPECT_NEAR(power, 1.0f, 0.02f);
            }
        }
    }
    // A stereo source spread wide: its left channel sits left of its right.
    AuSpeakerVector stereo[2];
    CAuSpeakerPan::PanSpread(1.0f, 1.0f, 0.0f, 30.0f, stereo, 2);
    EXPECT_GT(stereo[0].values[AuSpeaker_FrontLeft], stereo[0].values[AuSpeaker_FrontRight]);
    EXPECT_GT(stereo[1].values[AuSpeaker_FrontRight], stereo[1].values[AuSpeaker_FrontLeft]);
}

TEST_F(Panning, TwoDimensionalLawsKeepThePowerWhereTheyPutIt) {
    AuSpeakerVector out;
    for (float pan : {0.0f, 0.25f, 0.5f, 1.0f}) {
        for (float fade : {0.0f, 0.4f, 1.0f}) {
            for (float center : {0.0f, 0.5f}) {
                SCOPED_TRACE(testing::Message() << pan << ", " << fade << ", " << center);
                CAuSpeakerPan::Pan2D(pan, fade, center, out);
                EXPECT_NEAR(PowerOfGains(out), 1.0f, 1e-5f);
                CAuSpeakerPan::Pan2DThreeFront(pan, fade, out);
                EXPECT_NEAR(PowerOfGains(out), 1.0f, 1e-5f);
                EXPECT_FALSE(std::isnan(out.values[AuSpeaker_FrontRight]));
            }
        }
    }
    CAuSpeakerPan::Pan2D(0.5f, 1.0f, 0.0f, out);
    EXPECT_FLOAT_EQ(out.values[AuSpeaker_FrontLeft], std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(out.values[AuSpeaker_FrontRight], std::sqrt(0.5f));
    CAuSpeakerPan::Pan2D(0.0f, 0.0f, 0.0f, out);
    EXPECT_EQ(out.values[AuSpeaker_RearLeft], 1.0f);
    EXPECT_EQ(out.values[AuSpeaker_FrontLeft], 0.0f);
    CAuSpeakerPan::Pan2D(0.5f, 1.0f, 1.0f, out);  // all to the centre
    EXPECT_FLOAT_EQ(out.values[AuSpeaker_Center], 1.0f);
    // A rounding step past either end takes no root of a negative share.
    for (float edge : {-1.0e-6f, 1.0f + 1.0e-6f}) {
        SCOPED_TRACE(edge);
        CAuSpeakerPan::Pan2D(edge, edge, 0.5f, out);
        for (float value : out.values) EXPECT_FALSE(std::isnan(value));
    }
}

TEST_F(Panning, TheMatrixRoutesEachChannelAndPansWhenAsked) {
    AuSpeakerVector rows[5];
    CAuSpeakerPan::Pan2DMatrix(0.0f, 1.0f, 0.0f, false, 0x3F, rows);  // 5.1: LFE left out
    for (int row = 0; row < 5; ++row) {
        for (int speaker = 0; speaker < 5; ++speaker)
            EXPECT_EQ(rows[row].values[speaker], row == speaker ? 1.0f : 0.0f) << row;
    }
    // Stereo panned fully left: the right channel goes silent.
    CAuSpeakerPan::Pan2DMatrix(0.0f, 1.0f, 0.0f, true, 3, rows);
    EXPECT_EQ(rows[0].values[AuSpeaker_FrontLeft], 1.0f);
    EXPECT_EQ(PowerOfGains(rows[1]), 0.0f);
    // Three front channels faded to the rear: the centre splits to both rears.
    CAuSpeakerPan::Pan2DMatrix(0.5f, 0.0f, 0.0f, true, 7, rows);
    EXPECT_GT(rows[2].values[AuSpeaker_RearLeft], 0.0f);
    EXPECT_FLOAT_EQ(rows[2].values[AuSpeaker_RearLeft], rows[2].values[AuSpeaker_RearRight]);
    EXPECT_EQ(rows[2].values[AuSpeaker_Center], 0.0f);
    // A centre-only source follows the law whether panning is on or not.
    CAuSpeakerPan::Pan2DMatrix(0.2f, 1.0f, 0.0f, false, 4, rows);
    EXPECT_FLOAT_EQ(rows[0].values[AuSpeaker_FrontLeft], std::sqrt(0.8f));
    // Other layouts are left as they are.
    rows[0].values[0] = 42.0f;
    CAuSpeakerPan::Pan2DMatrix(0.2f, 1.0f, 0.0f, true, 0x603, rows);
    EXPECT_EQ(rows[0].values[0], 42.0f);
}

// The listener table is the engine's one table: a test that moves or
// re-routes a listener leaves it as the engine starts it.
class Listeners : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CAuListener::Init(), AU_Success); }
    void TearDown() override { (void)CAuListener::Init(); }
};

TEST_F(Listeners, FramesAreOrthogonalisedAndTurnedOnTheCentreLine) {
    const AuMath::Matrix3& base = CAuListener::BaseRotation();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(CAuListener::Get(3).rotation.m[r][c], base.m[r][c]);
    }
    // A front that leans on the top is straightened; both come back unit length.
    AuListenerPosition position{{0.0f, 1.0f, 2.0f}, {0.0f, 3.0f, 0.0f}, {5.0f, 0.0f, -1.0f}};
    ASSERT_EQ(CAuListener::SetPosition(2, position), AU_Success);
    AuListenerPosition stored;
    ASSERT_EQ(CAuListener::GetPosition(2, stored), AU_Success);
    EXPECT_FLOAT_EQ(stored.front.y, 0.0f);
    EXPECT_FLOAT_EQ(stored.front.z, 1.0f);
    EXPECT_FLOAT_EQ(stored.top.y, 1.0f);
    EXPECT_FLOAT_EQ(stored.position.x, 5.0f);
    // Facing +x: the frame's rows are (side, top, front) turned by 45 degrees.
    position = AuListenerPosition{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    ASSERT_EQ(CAuListener::SetPosition(1, position), AU_Success);
    const AuMath::Matrix3& turned = CAuListener::Get(1).rotation;
    EXPECT_NEAR(turned.m[0][0], 0.70710677f, 1e-6f);
    EXPECT_NEAR(turned.m[0][2], -0.70710677f, 1e-6f);
    EXPECT_NEAR(turned.m[2][0], 0.70710677f, 1e-6f);

    EXPECT_EQ(CAuListener::SetPosition(8, position), AU_InvalidParameter);
    EXPECT_EQ(CAuListener::GetPosition(8, stored), AU_InvalidParameter);
    EXPECT_EQ(CAuListener::SetPipeline(8, true, true), AU_InvalidParameter);
    ASSERT_EQ(CAuListener::SetPipeline(2, false, true), AU_Success);
    EXPECT_EQ(CAuListener::AudioListenerMask(), 0xFFFFFFFBu);
    EXPECT_EQ(CAuListener::MotionListenerMask(), 4u);
}

}  // namespace
