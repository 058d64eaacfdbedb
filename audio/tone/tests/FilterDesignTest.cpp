// Filter designs: the coefficients the tone's filters are built from, the
// frequency clamps and the millisecond conversions.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "audio/tone/ToneFilterDesigner.h"
#include "audio/tone/tests/ToneTestRig.h"

namespace {

// The expected values are in the form divided by a0, so a row lists five coefficients and a0 is
// left to the loop below.
struct DesignCase {
    const char* name;
    // The design methods take different arguments, so each row wraps its call in a generic lambda.
    // Its first auto& deduces a const designer here, so a design method has to be const to fit a
    // row.
    std::function<void(const ToneFilterDesigner&, BiquadDesign&)> design;
    double b0, b1, b2, a1, a2;
};

TEST(ToneFilterDesigner, CoefficientsAt48k) {
    // The first rows can be checked by hand. With K = tan(pi·1000/48000) = 0.0655435, LowPass1 has
    // b0 = K/(1+K) = 0.0615118 and a1 = (K-1)/(K+1) = -0.876976. In HighPass2 the 1.414 multiplies
    // K, so it acts as a damping and not as a Q: b0 = 1/(1 + 1.414·K + K²) = 0.911598.
    const DesignCase cases[] = {
        {"LowPass1(1000)", [](auto& d, auto& o) { d.DesignLowPass1(1000, o); }, 0.0615118,
         0.0615118, 0.0, -0.876976, 0.0},
        {"HighPass1(1000)", [](auto& d, auto& o) { d.DesignHighPass1(1000, o); }, 0.938488,
         -0.938488, 0.0, -0.876976, 0.0},
        {"HighPass2(1000, 1.414)", [](auto& d, auto& o) { d.DesignHighPass2(1000, 1.414, o); },
         0.911598, -1.823197, 0.911598, -1.815364, 0.831029},
        {"Peak(1000, 2, +6)", [](auto& d, auto& o) { d.DesignPeak(1000, 2, 6, o); }, 1.033864,
         -1.917103, 0.899774, -1.916261, 0.932796},
        {"EqPeak(1000, 2, +6)", [](auto& d, auto& o) { d.DesignEqPeak(1000, 2, 6, o); }, 1.034074,
         -1.917524, 0.899985, -1.916261, 0.932796},
        // The lo-fi band limit at 40 %: 20 Hz to 20000 - 19000·sqrt(0.4) Hz.
        {"BandLimit(20, 7983.3)",
         [](auto& d, auto& o) { d.DesignBandLimit(20, 20000 - 19000 * std::sqrt(0.4), o); },
         0.364963, 0.0, -0.364963, -1.266503, 0.268414},
    };
    const ToneFilterDesigner designer(48000);
    for (const DesignCase& c : cases) {
        SCOPED_TRACE(c.name);
        BiquadDesign out;
        c.design(designer, out);
        EXPECT_NEAR(out.b0, c.b0, 2e-6);
        EXPECT_NEAR(out.b1, c.b1, 2e-6);
        EXPECT_NEAR(out.b2, c.b2, 2e-6);
        // Compared exactly, since the other five values mean what the table says only when a0 is
        // 1.
        EXPECT_EQ(out.a0, 1.0);
        EXPECT_NEAR(out.a1, c.a1, 2e-6);
        EXPECT_NEAR(out.a2, c.a2, 2e-6);
    }
}

TEST(ToneFilterDesigner, FrequenciesClampToTheNormalisedBand) {
    const ToneFilterDesigner designer(48000);
    BiquadDesign high, top, low, bottom;
    designer.DesignLowPass2(30000, 1.0, high);
    designer.DesignLowPass2(22000, 1.0, top);
    designer.DesignHighPass1(5, low);
    designer.DesignHighPass1(10, bottom);
    // Exact equality is meant: two frequencies clamped to one bound go through the same
    // arithmetic.
    EXPECT_EQ(high.b0, top.b0);
    EXPECT_EQ(high.a1, top.a1);
    EXPECT_EQ(high.a2, top.a2);
    EXPECT_EQ(low.b0, bottom.b0);
    EXPECT_EQ(low.a1, bottom.a1);
    // The bounds are fractions of the rate, not Hz: at 96 kHz 22000 Hz is
    // inside the band and 30000 Hz clamps to 44000 Hz.
    const ToneFilterDesigner fast(96000);
    BiquadDesign fastHigh, fastTop;
    fast.DesignLowPass2(30000, 1.0, fastHigh);
    fast.DesignLowPass2(44000, 1.0, fastTop);
    // At 96 kHz, 30000 Hz is 0.3125 of the rate and is designed as asked; at 48 kHz it was 0.625
    // of the rate and was clamped.
    EXPECT_NE(fastHigh.b0, fastTop.b0);
    fast.DesignLowPass2(50000, 1.0, fastHigh);
    // 50000/96000 is 0.52, above the bound of 44000/96000 = 0.4583, which is the same fraction as
    // 22000/48000.
    EXPECT_EQ(fastHigh.b0, fastTop.b0);
}

TEST(ToneFilterDesigner, NarrowPeaksReachTheirGainAtTheCentre) {
    // With q = 16 the spread terms stay at 1, so the centre gain is exactly A.
    const ToneFilterDesigner designer(48000);
    for (double gain : {6.0, -6.0, 18.0, -19.0}) {
        SCOPED_TRACE(gain);
        BiquadDesign peak, eq;
        designer.DesignPeak(1000, 16, gain, peak);
        designer.DesignEqPeak(1000, 16, gain, eq);
        const double a = std::pow(10.0, gain / 20.0);
        // The tolerance grows with the gain, from a = 0.1122 at -19 dB to 7.943 at +18 dB, so the
        // check is equally strict in relative terms.
        EXPECT_NEAR(DesignMagnitude(peak, 1000, 48000), a, 1e-9 * a);
        EXPECT_NEAR(DesignMagnitude(eq, 1000, 48000), a, 1e-9 * a);
        EXPECT_NEAR(DesignMagnitude(peak, 0, 48000), 1.0, 1e-9);
    }
}

TEST(ToneFilterDesigner, ShelvesReachTheirGainAtTheBandEnds) {
    const ToneFilterDesigner designer(48000);
    for (double gain : {9.0, -12.0}) {
        SCOPED_TRACE(gain);
        const double a = std::pow(10.0, gain / 20.0);
        BiquadDesign low, high;
        designer.DesignLowShelf(200, 0.75, gain, low);
        designer.DesignHighShelf(3000, 0.75, gain, high);
        // At 0 Hz the magnitude reduces to |b0+b1+b2| / |1+a1+a2|, and at 24000 Hz, half the rate,
        // to |b0-b1+b2| / |1-a1+a2|. A low shelf has its gain at the first and unity at the
        // second, a high shelf the reverse.
        EXPECT_NEAR(DesignMagnitude(low, 0, 48000), a, 1e-9);
        EXPECT_NEAR(DesignMagnitude(low, 24000, 48000), 1.0, 1e-9);
        EXPECT_NEAR(DesignMagnitude(high, 0, 48000), 1.0, 1e-9);
        EXPECT_NEAR(DesignMagnitude(high, 24000, 48000), a, 1e-9);
        // Between the ends a shelf stays between its end gains.
        const double mid = DesignMagnitude(low, 2000, 48000);
        EXPECT_LT(std::fabs(20 * std::log10(mid)), std::fabs(gain));
    }
}

TEST(ToneFilterDesigner, ZeroDecibelPeaksAndShelvesAreFlat) {
    const ToneFilterDesigner designer(48000);
    BiquadDesign designs[4];
    designer.DesignPeak(1000, 1, 0, designs[0]);
    designer.DesignEqPeak(440, 3, 0, designs[1]);
    designer.DesignLowShelf(200, 1, 0, designs[2]);
    designer.DesignHighShelf(4000, 1, 0, designs[3]);
    for (const BiquadDesign& d : designs) {
        EXPECT_NEAR(d.b0, 1.0, 1e-12);
        // With b0 = 1 and the numerator equal to the denominator, poles and zeros cancel, so the
        // output repeats the input as long as the section starts from zeroed memory.
        EXPECT_NEAR(d.b1, d.a1, 1e-12);
        EXPECT_NEAR(d.b2, d.a2, 1e-12);
        ToneBiquad section{};
        section.Set(d);
        for (float x : {0.5f, -0.25f, 1.0f, 0.0f, 0.75f}) EXPECT_NEAR(section.Process(x), x, 1e-6);
    }
}

TEST(ToneFilterDesigner, SectionsRunInDirectFormOne) {
    ToneBiquad section{};
    BiquadDesign d;
    d.b0 = 0.5;
    d.b1 = 0.25;
    d.b2 = 0.125;
    d.a1 = -0.5;
    d.a2 = 0.25;
    section.Set(d);
    // Impulse response: y0 = 0.5, y1 = 0.25 + 0.5·0.5, y2 = 0.125 + 0.5·y1 - 0.25·y0.
    EXPECT_FLOAT_EQ(section.Process(1.0f), 0.5f);
    EXPECT_FLOAT_EQ(section.Process(0.0f), 0.5f);
    // 0.125 + 0.5·0.5 - 0.25·0.5 = 0.25; the a terms are subtracted, so a1 = -0.5 adds half of the
    // last output.
    EXPECT_FLOAT_EQ(section.Process(0.0f), 0.25f);
    // Coefficients change, memory stays.
    ToneFilterDesigner::DesignIdentity(d);
    section.Set(d);
    // y1 is the newest output, the 0.25 from the third call.
    EXPECT_FLOAT_EQ(section.y1, 0.25f);
}

TEST(ToneTimeConstants, MillisecondsToRatesAndCounts) {
    // A time of n samples gives 1/n, and 1 ms at 48 kHz is 48 samples.
    EXPECT_DOUBLE_EQ(ToneTimeConstants(48000).CoefficientForMs(1.0), 1.0 / 48.0);
    for (int32_t rate : {8000, 44100, 48000, 96000, 100000}) {
        SCOPED_TRACE(rate);
        // 0.01 ms is exactly one sample at 100000 Hz and less at the lower rates, so the
        // coefficient stops at 1.
        EXPECT_EQ(ToneTimeConstants(rate).CoefficientForMs(0.01), 1.0);
        EXPECT_EQ(ToneTimeConstants(rate).CoefficientForMs(0.0), 1.0);
        // Negative times count as none.
        EXPECT_EQ(ToneTimeConstants(rate).CoefficientForMs(-5.0), 1.0);
        EXPECT_EQ(ToneTimeConstants(rate).SamplesForMs(-5.0), 0);
    }
    EXPECT_EQ(ToneTimeConstants(44100).SamplesForMs(10.0), 441);
    // 0.03 ms is 1.44 samples, which is not rounded up to 2.
    EXPECT_EQ(ToneTimeConstants(48000).SamplesForMs(0.03), 1);
    // 1e12 ms would be 4.8e13 samples, so the count saturates instead of overflowing.
    EXPECT_EQ(ToneTimeConstants(48000).SamplesForMs(1e12), INT32_MAX);
    EXPECT_EQ(ToneTimeConstants().CoefficientForMs(1.0), 1.0 / 44.1);
}

}  // namespace
