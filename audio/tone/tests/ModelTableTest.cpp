// Voicing models: the documented rows, the table's layout, and the model
// stage's answer to an index outside the table.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "audio/tone/ToneModelStage.h"
#include "audio/tone/ToneModelTable.h"
#include "audio/tone/tests/ToneTestRig.h"

namespace {

// EXPECT_DOUBLE_EQ allows four units in the last place, so the table may reach the same design by
// slightly different arithmetic. a0 is not compared.
void ExpectSameDesign(const BiquadDesign& a, const BiquadDesign& b) {
    EXPECT_DOUBLE_EQ(a.b0, b.b0);
    EXPECT_DOUBLE_EQ(a.b1, b.b1);
    EXPECT_DOUBLE_EQ(a.b2, b.b2);
    EXPECT_DOUBLE_EQ(a.a1, b.a1);
    EXPECT_DOUBLE_EQ(a.a2, b.a2);
}

TEST(ToneModelTable, Model17FollowsTheScale) {
    const ToneFilterDesigner designer(48000);
    for (double scale : {1.0, 0.5}) {
        SCOPED_TRACE(scale);
        BiquadDesign sections[7];
        ASSERT_TRUE(ToneModelTable::DesignModel(17, scale, 48000, sections));
        BiquadDesign highPass, lowPass;
        // Both corners move with the scale: at 0.5 the high-pass sits at 40 Hz and the low-pass at
        // 4000 Hz, while the second argument stays at 0.7.
        designer.DesignHighPass2(80 * scale, 0.7, highPass);
        designer.DesignLowPass2(8000 * scale, 0.7, lowPass);
        ExpectSameDesign(sections[0], highPass);
        ExpectSameDesign(sections[6], lowPass);
        for (int32_t s = 1; s < 6; ++s) {
            // The five sections between the end filters have unity gain, sampled here at 300 Hz.
            EXPECT_NEAR(DesignMagnitude(sections[s], 300, 48000), 1.0, 1e-12);
        }
    }
    EXPECT_DOUBLE_EQ(ToneModelTable::ModelTrimDb(17), -4.9);
    // -4.9 dB is a factor of about 0.569.
    EXPECT_DOUBLE_EQ(ToneModelTable::TrimFactor(17), std::pow(10.0, -4.9 / 20.0));
}

TEST(ToneModelTable, Model0KeepsItsFixedSections) {
    const ToneFilterDesigner designer(48000);
    BiquadDesign lowPass, highPass;
    // Designed once, outside the loop, because neither end section of this model may move with the
    // scale.
    designer.DesignLowPass2(6000, 1.4, lowPass);
    designer.DesignHighPass1(56, highPass);
    for (double scale : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(scale);
        BiquadDesign sections[7];
        ASSERT_TRUE(ToneModelTable::DesignModel(0, scale, 48000, sections));
        ExpectSameDesign(sections[0], highPass);
        ExpectSameDesign(sections[6], lowPass);
    }
}

TEST(ToneModelTable, TrimsAndTheirMarker) {
    // The marker covers two cases, a model without a trim such as 21 and an index outside the
    // table such as 164 or -1. Compare against it before using the value as decibels; TrimFactor
    // turns it into a factor of 1.
    EXPECT_EQ(ToneModelTable::ModelTrimDb(21), ToneModelTable::kNoTrim);
    EXPECT_EQ(ToneModelTable::TrimFactor(21), 1.0);
    EXPECT_EQ(ToneModelTable::ModelTrimDb(164), ToneModelTable::kNoTrim);
    EXPECT_EQ(ToneModelTable::ModelTrimDb(-1), ToneModelTable::kNoTrim);
    EXPECT_DOUBLE_EQ(ToneModelTable::ModelTrimDb(54), -11.8);
    EXPECT_DOUBLE_EQ(ToneModelTable::ModelTrimDb(0), -0.9);
}

TEST(ToneModelTable, Model70IsModel163WithAGentlerSecondPeak) {
    const ToneModel* a = ToneModelTable::GetModel(70);
    const ToneModel* b = ToneModelTable::GetModel(163);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int32_t s = 0; s < 7; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(a->sections[s].design, b->sections[s].design);
        EXPECT_EQ(a->sections[s].frequency, b->sections[s].frequency);
        // Section 1 is the one place where the gains differ, 9 dB here against 18 dB in model 163.
        EXPECT_EQ(a->sections[s].gainDb, s == 1 ? 9.0 : b->sections[s].gainDb);
    }
    EXPECT_EQ(b->sections[1].gainDb, 18.0);
}

TEST(ToneModelTable, OutsideTheTableNothingIsWritten) {
    for (int32_t index : {-1, 164, 1000}) {
        SCOPED_TRACE(index);
        BiquadDesign sections[7];
        // A value no design would leave by chance, so any write to this section before the index
        // is refused would show.
        sections[3].b0 = 42.0;
        EXPECT_FALSE(ToneModelTable::DesignModel(index, 1.0, 48000, sections));
        EXPECT_EQ(sections[3].b0, 42.0);
        EXPECT_EQ(ToneModelTable::GetModel(index), nullptr);
    }
}

// The table's shape: how many sections of each design sit where, how many
// frequencies follow the scale, and the ranges of widths, gains and trims.
TEST(ToneModelTable, LayoutOfTheWholeTable) {
    using D = ToneSectionDesign;
    // Indexed by the integer value of the design, so a value past 6 would write beyond both
    // arrays.
    int32_t first[7] = {}, last[7] = {};
    int32_t peaks = 0, lowShelves = 0, highShelves = 0, extraHighPasses = 0, extraLowPasses = 0;
    int32_t scaled = 0, fixed = 0, flatSixth = 0;
    double minWidth = 1e9, maxWidth = -1e9, minGain = 1e9, maxGain = -1e9;
    // Trims are expected to be negative, so the minimum can start at 0, while the maximum has to
    // start far below.
    double minTrim = 0, maxTrim = -1e9;
    std::set<int32_t> untrimmed;
    for (int32_t m = 0; m < ToneModelTable::kModelCount; ++m) {
        SCOPED_TRACE(m);
        const ToneModel& model = *ToneModelTable::GetModel(m);
        ++first[int(model.sections[0].design)];
        ++last[int(model.sections[6].design)];
        for (int32_t s = 0; s < 7; ++s) {
            const ToneSectionEntry& section = model.sections[s];
            (section.scaled ? scaled : fixed) += 1;
            EXPECT_GT(section.frequency, 0.0);
            // Widths and gains are gathered before the end sections are skipped, so peaks in
            // section 0 count towards these ranges but not towards the peaks total.
            if (section.design == D::kPeak) {
                minWidth = std::min(minWidth, section.shape);
                maxWidth = std::max(maxWidth, section.shape);
                minGain = std::min(minGain, section.gainDb);
                maxGain = std::max(maxGain, section.gainDb);
            }
            if (s == 0 || s == 6) continue;
            switch (section.design) {
                case D::kPeak:
                    ++peaks;
                    break;
                case D::kLowShelf:
                    // Position rules for the five middle sections: low shelves sit only in section
                    // 1, extra high-passes no later than 2, high shelves and extra low-passes no
                    // earlier than 3.
                    EXPECT_EQ(s, 1);
                    ++lowShelves;
                    break;
                case D::kHighShelf:
                    EXPECT_GE(s, 3);
                    ++highShelves;
                    break;
                case D::kHighPass1:
                case D::kHighPass2:
                    EXPECT_LE(s, 2);
                    ++extraHighPasses;
                    break;
                case D::kLowPass1:
                case D::kLowPass2:
                    EXPECT_GE(s, 3);
                    ++extraLowPasses;
                    break;
            }
        }
        const ToneSectionEntry& sixth = model.sections[5];
        if (sixth.design == D::kPeak && sixth.scaled && sixth.frequency == 1000.0 &&
            sixth.gainDb == 0.0) {
            ++flatSixth;
        }
        // The marker is kept out of the range, where it would pass for a real trim.
        if (model.trimDb == ToneModelTable::kNoTrim) {
            untrimmed.insert(m);
        } else {
            minTrim = std::min(minTrim, model.trimDb);
            maxTrim = std::max(maxTrim, model.trimDb);
        }
    }
    // 102 + 57 + 5 = 164, one first section for each model, and the last sections add up the same
    // way with 120 + 44. A model added or changed has to keep these sums.
    EXPECT_EQ(first[int(D::kHighPass2)], 102);
    EXPECT_EQ(first[int(D::kHighPass1)], 57);
    EXPECT_EQ(first[int(D::kPeak)], 5);
    EXPECT_EQ(last[int(D::kLowPass2)], 120);
    EXPECT_EQ(last[int(D::kLowPass1)], 44);
    // The middle sections total 714 + 21 + 5 + 18 + 62 = 820, which is 164 models times five.
    EXPECT_EQ(peaks, 714);
    EXPECT_EQ(lowShelves, 21);
    EXPECT_EQ(highShelves, 5);
    EXPECT_EQ(extraHighPasses, 18);
    EXPECT_EQ(extraLowPasses, 62);
    // 775 + 373 = 1148, which is 164 models times seven sections.
    EXPECT_EQ(scaled, 775);
    EXPECT_EQ(fixed, 373);
    EXPECT_EQ(flatSixth, 40);
    EXPECT_EQ(minWidth, 0.4);
    EXPECT_EQ(maxWidth, 16.0);
    EXPECT_EQ(minGain, -19.0);
    EXPECT_EQ(maxGain, 18.0);
    EXPECT_EQ(minTrim, -18.2);
    EXPECT_EQ(maxTrim, -0.4);
    const std::set<int32_t> expected = {1,  21, 32, 36, 40,  48,  50,  64,  67,  70, 73,
                                        75, 76, 77, 81, 101, 103, 113, 141, 152, 163};
    EXPECT_EQ(untrimmed, expected);
}

TEST(ToneModelStage, UnknownModelPlaysFlatAtUnity) {
    StageRig<ToneModelStage> rig(48000);
    // kModelCount is the first index past the table, so this is the nearest one that has no model.
    rig.stage.Update({ToneModelTable::kModelCount, 100.0f});
    EXPECT_EQ(rig.states[0].trim, 1.0f);
    std::vector<float> signal = SineSignal(440, 48000, 256, 0.5f);
    // Process works in place, so the input has to be kept apart for the comparison.
    const std::vector<float> input = signal;
    rig.stage.Process(0, signal.data(), int32_t(signal.size()));
    // Exact equality: the flat sections and the trim of 1 must not even change the rounding of a
    // sample.
    EXPECT_EQ(signal, input);
}

TEST(ToneModelStage, AppliesTheTrimAfterTheChain) {
    // Model 17 at 1 kHz is flat apart from its trim (corners 80 Hz, 8 kHz).
    StageRig<ToneModelStage> rig(48000);
    rig.stage.Update({17, 100.0f});
    std::vector<float> signal = SineSignal(1000, 48000, 9600, 0.5f);
    rig.stage.Process(0, signal.data(), int32_t(signal.size()));
    float peak = 0.0f;
    // Only the second half of the 0.2 s is measured, after the filters' start-up transient has
    // died away.
    for (size_t i = 4800; i < signal.size(); ++i) peak = std::max(peak, std::fabs(signal[i]));
    const double gainAtKilohertz = 0.5 * std::pow(10.0, -4.9 / 20.0);
    // 0.5 · 0.569 is about 0.284; the tolerance leaves room for the small effect of both corners
    // at 1 kHz and for samples that miss the crest.
    EXPECT_NEAR(peak, gainAtKilohertz, 0.01);
}

}  // namespace
