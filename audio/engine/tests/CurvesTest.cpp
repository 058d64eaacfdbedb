// Curve evaluation, the interpolation shapes and the conversion tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "PoolFixture.h"
#include "audio/engine/core/Curves.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The tables come from the default pool, so the base fixture sets the pool up first, and TearDown
// frees the tables before the pool goes away.
class Curves : public DefaultPoolTest {
protected:
    void SetUp() override {
        DefaultPoolTest::SetUp();
        ASSERT_EQ(AuCurves::BuildTables(), AU_Success);
    }
    void TearDown() override {
        AuCurves::FreeTables();
        DefaultPoolTest::TearDown();
    }
};

TEST_F(Curves, LinearCurveClampsOutsideItsPoints) {
    const AuCurvePoint points[] = {{0, 0, AuCurveInterpolation_Linear},
                                   {100, 1, AuCurveInterpolation_Linear}};
    AuCurve curve{points, 2, AuCurveScaling_None};
    EXPECT_FLOAT_EQ(curve.Evaluate(25), 0.25f);
    EXPECT_FLOAT_EQ(curve.Evaluate(-5), 0.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(150), 1.0f);

    // A segment takes its shape from its left point: the constant 3 holds up to x = 99, although
    // the right point is linear.
    const AuCurvePoint step[] = {{0, 3, AuCurveInterpolation_Constant},
                                 {100, 7, AuCurveInterpolation_Linear}};
    EXPECT_FLOAT_EQ((AuCurve{step, 2, 0}.Evaluate(99)), 3.0f);
    // With a count of 1 the second point is ignored and the curve is flat at 3 on both sides.
    EXPECT_FLOAT_EQ((AuCurve{step, 1, 0}.Evaluate(-1000)), 3.0f);
    EXPECT_FLOAT_EQ((AuCurve{step, 1, 0}.Evaluate(1000)), 3.0f);
    // A curve without points returns its input unchanged, so the null pointer is not read.
    EXPECT_FLOAT_EQ((AuCurve{nullptr, 0, 0}.Evaluate(42.5f)), 42.5f);
}

TEST_F(Curves, ShapesFollowTheirClosedForms) {
    struct Row {
        AuCurveInterpolation shape;
        double (*fraction)(double t);
    };
    // Each formula gives the share of the way from the left y to the right one. For InvSCurve at t
    // = 0.25 that is sin(45°) / 2 = 0.354, so the value between 10 and 20 is 13.54. Constant stays
    // at 0, the left y.
    const Row rows[] = {
        {AuCurveInterpolation_Log3, [](double t) { return 1 - std::pow(1 - t, 3); }},
        {AuCurveInterpolation_Sine, [](double t) { return std::sin(t * kPi / 2); }},
        {AuCurveInterpolation_Log1, [](double t) { return 1 - std::pow(1 - t, 1.41); }},
        {AuCurveInterpolation_InvSCurve,
         [](double t) { return t < 0.5 ? std::sin(kPi * t) / 2 : 1 - std::sin(kPi * t) / 2; }},
        {AuCurveInterpolation_Linear, [](double t) { return t; }},
        {AuCurveInterpolation_SCurve, [](double t) { return (1 - std::cos(kPi * t)) / 2; }},
        {AuCurveInterpolation_Exp1, [](double t) { return std::pow(t, 1.41); }},
        {AuCurveInterpolation_SineRecip, [](double t) { return 1 - std::cos(t * kPi / 2); }},
        {AuCurveInterpolation_Exp3, [](double t) { return t * t * t; }},
        {AuCurveInterpolation_Constant, [](double) { return 0.0; }},
    };
    for (const Row& row : rows) {
        // 0.49 and 0.5 lie on either side of the point where InvSCurve changes formula.
        for (double t : {0.0, 0.1, 0.25, 0.49, 0.5, 0.75, 0.99}) {
            SCOPED_TRACE(testing::Message() << "shape " << row.shape << " t " << t);
            float value = AuCurves::Interpolate(static_cast<float>(t), 10.0f, 20.0f, row.shape);
            // The tolerance of 0.01 is a thousandth of the 10-unit span, which leaves room for
            // table lookup error.
            EXPECT_NEAR(value, 10.0 + 10.0 * row.fraction(t), 0.01);
        }
    }
    EXPECT_NEAR(AuCurves::Interpolate(0.25f, 0.0f, 1.0f, AuCurveInterpolation_SCurve), 0.146,
                0.001);
}

TEST_F(Curves, ScalingModesMapThroughTheirTables) {
    struct Row {
        uint32_t scaling;
        float input;
        float expected;
        float tolerance;
    };
    // In the dB rows 48.15 is half of 96.3, and -20 * log10(1 - 0.5) = 6.02; negative input
    // mirrors this, and input beyond 96.3 is clamped. In the Log rows 10010 is midway between 20
    // and 20000, giving 20 * 1000^0.5 = 632.5, and 10 is held at the lower end, 20.
    const Row rows[] = {
        {AuCurveScaling_dB, 48.15f, 6.0206f, 0.01f},
        {AuCurveScaling_dB, -48.15f, -6.0206f, 0.01f},
        {AuCurveScaling_dB, 100.0f, 96.3f, 0.0001f},
        {AuCurveScaling_dB, -100.0f, -96.3f, 0.0001f},
        {AuCurveScaling_Log, 10010.0f, 632.5f, 1.0f},
        {AuCurveScaling_Log, 10.0f, 20.0f, 0.0001f},
        {AuCurveScaling_dBToLin, 200.0f, 96.3f, 0.0001f},  // guarded outside the range
        {AuCurveScaling_dBToLin, 3e38f, 96.3f, 0.0001f},   // far past any index
        {AuCurveScaling_None, 12.5f, 12.5f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "scaling " << row.scaling << " input " << row.input);
        // A flat curve hands its y to the scaling.
        const AuCurvePoint point{0, row.input, AuCurveInterpolation_Linear};
        EXPECT_NEAR((AuCurve{&point, 1, row.scaling}.Evaluate(0)), row.expected, row.tolerance);
    }
}

TEST_F(Curves, GainToDecibelsWorksByDecades) {
    // Zero and negative gains have no logarithm and land on the floor of -96.3. The others follow
    // 20 * log10(gain): 12345 is 1.2345 * 10^4, so 80 + 1.83 = 81.83.
    const std::pair<float, float> rows[] = {
        {0.5f, -6.0206f}, {0.0f, -96.3f},   {-1.0f, -96.3f}, {1000.0f, 60.0f},
        {1.0f, 0.0f},     {0.001f, -60.0f}, {3.0f, 9.5424f}, {12345.0f, 81.830f},
    };
    for (auto [gain, decibels] : rows) {
        SCOPED_TRACE(gain);
        EXPECT_NEAR(AuCurves::GainToDecibels(gain), decibels, 0.01);
    }
    // The end values are gains, not decibels: halfway between 0 and 1 is a gain of 0.5, which is
    // then converted to -6.02 dB.
    EXPECT_NEAR(AuCurves::InterpolateDecibels(0.5f, 0.0f, 1.0f, AuCurveInterpolation_Linear), -6.02,
                0.01);
    EXPECT_NEAR(AuCurves::DecibelsToGain(-6.0206f), 0.5f, 0.001f);
}

TEST_F(Curves, SwitchCurvesKeepTheirIdsExact) {
    // The id's bits are copied into y without conversion. Assigning the number instead would round
    // it, as a float keeps 24 significant bits and 0xDEADBEEF needs 32.
    auto point = [](float x, uint32_t id, AuCurveInterpolation shape) {
        AuCurvePoint result{x, 0, shape};
        std::memcpy(&result.y, &id, sizeof(id));
        return result;
    };
    // Ids that a float cannot hold exactly.
    const AuCurvePoint points[] = {point(0, 0xDEADBEEF, AuCurveInterpolation_Constant),
                                   point(50, 0x12345679, AuCurveInterpolation_Linear),
                                   point(100, 300, AuCurveInterpolation_Linear)};
    AuCurve curve{points, 3, AuCurveScaling_None};
    EXPECT_EQ(curve.EvaluateSwitch(-1), 0xDEADBEEFu);
    EXPECT_EQ(curve.EvaluateSwitch(25), 0xDEADBEEFu);
    // At exactly x = 50 the second point already applies. Before the first point and past the last
    // one, the nearest id is returned.
    EXPECT_EQ(curve.EvaluateSwitch(50), 0x12345679u);
    EXPECT_EQ(curve.EvaluateSwitch(1000), 300u);
    const AuCurvePoint ramp[] = {point(0, 100, AuCurveInterpolation_Linear),
                                 point(10, 200, AuCurveInterpolation_Linear)};
    // Linear ids are interpolated as integers and the fraction is dropped: 100 + 100 * 2.55 / 10 =
    // 125.5 gives 125.
    EXPECT_EQ((AuCurve{ramp, 2, 0}.EvaluateSwitch(2.55f)), 125u);
}

TEST_F(Curves, ShapeTablesFollowTheirFlags) {
    // SetUp has already built every table, so they are freed first to let the flags decide what
    // exists.
    AuCurves::FreeTables();
    ASSERT_EQ(AuCurves::BuildTables(AuCurves::kBuildSine), AU_Success);
    // One shape's table is not enough for TablesBuilt to report true.
    EXPECT_FALSE(AuCurves::TablesBuilt());
    ASSERT_EQ(AuCurves::BuildTables(0xFF), AU_Success);
    EXPECT_TRUE(AuCurves::TablesBuilt());
    AuCurves::FreeTables();
    // No pool: the first table fails and start-up with it.
    AuMemPoolId pool = g_DefaultPoolId;
    g_DefaultPoolId = AU_INVALID_POOL_ID;
    // EXPECT lets the test go on after a mismatch, so the pool id is restored on the next line;
    // TearDown needs it.
    EXPECT_EQ(AuCurves::BuildTables(), AU_Fail);
    g_DefaultPoolId = pool;
}

}  // namespace
