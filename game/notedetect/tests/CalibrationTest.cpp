// The input calibration on a stepped master clock: every wait of the
// calibration thread steps the clock, and a hook on that thread plays one
// block of the signal the current step asks for whenever a hop of clock has
// passed. Fifty seconds of calibration take milliseconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DetectionRig.h"
#include "game/notedetect/InputCalibrator.h"

namespace {


class CalibrationRig : public DetectionRig {
public:
    CalibrationRig() {
        GuitarSynth synth;
        const int32_t frets[6] = {0, 2, 2, 1, 0, 0};
        int32_t notes[6];
        GuitarSynth::GuitarChord(frets, notes);
        PluckOptions options;
        options.duration = 1.0f;
        synth.Strum(strum, 0.0, notes, 6, true, 0.012f, options);
        synth.Pluck(lowString, 0.0, 40.0f, options);
        calibrator = host.GetCalibrator();
        environment.onSleep = [this] { OnClockStep(); };
    }
    ~CalibrationRig() { environment.onSleep = nullptr; }

    // Starts a calibration and waits for its thread to end.
    bool Calibrate() {
        if (!host.StartCalibration()) return false;
        for (int i = 0; i < 60000 && calibrator->IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !calibrator->IsRunning();
    }
    std::string Status() const {
        char text[TQInputCalibrator::kStatusCapacity];
        calibrator->GetStatusText(text, sizeof(text));
        return text;
    }

    TQInputCalibrator* calibrator;
    // Called on the calibration thread at every step of the clock.
    std::function<void(int32_t step)> onStep;
    bool playBlocks = true;
    bool playDuringQuietStep = true;
    std::vector<int32_t> gains;  // each gain the host was given, in order
    std::vector<std::string> texts;

private:
    void OnClockStep() {
        const int32_t step = calibrator->GetStep();
        if (gains.empty() || gains.back() != host.GetInputGain()) gains.push_back(host.GetInputGain());
        const std::string text = Status();
        if (texts.empty() || texts.back() != text) texts.push_back(text);
        if (onStep) onStep(step);
        // One block per hop of master clock, of what the step asks for.
        while (environment.masterTime.load() - m_played >= kHopSeconds) {
            m_played += kHopSeconds;
            // The gain steps measure nothing.
            if (!playBlocks || step <= 2) continue;
            const Signal* signal = &m_silence;
            if (step == 7 || step == 8) signal = &strum;
            if (step == 5 || step == 6) signal = &lowString;
            if (step == 4 && !playDuringQuietStep) continue;
            if (signal == &m_silence) m_silence.assign(2048, 0.0f);
            const size_t blocks = signal->size() / 2048;
            Step(*signal, (m_block++ % blocks) * 2048);
        }
    }

    Signal strum, lowString;
    Signal m_silence;
    double m_played = 0.0;
    size_t m_block = 0;
};

bool TextStartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

TEST(InputCalibration, FullSequenceTakesFiftySecondsAndMeasures) {
    CalibrationRig rig;
    EXPECT_EQ(rig.Status(), "Press A or ENTER to start calibration, START to adjust thresh\ngain: -1%");
    const TQCalibrationValues defaults;
    ASSERT_TRUE(rig.Calibrate());
    EXPECT_TRUE(rig.calibrator->IsDone());
    EXPECT_EQ(rig.calibrator->GetStep(), 0);
    EXPECT_GE(rig.environment.masterTime.load(), 50.0);
    EXPECT_LT(rig.environment.masterTime.load(), 50.1);
    EXPECT_EQ(rig.Status(), "Press A or ENTER to start calibration, START to adjust thresh\ngain: 50%");
    EXPECT_EQ(rig.gains, (std::vector<int32_t>{50}));
    ASSERT_GE(rig.texts.size(), 10u);
    EXPECT_EQ(rig.texts[1], "Calibrating gain... Play all of the strings at the same time\ngain: 50%");
    EXPECT_TRUE(TextStartsWith(rig.texts[4], "Calibrating... Be Quiet"));
    EXPECT_EQ(rig.texts[9], "CALIBRATION DONE!  GOOD JOB!");

    const TQCalibrationValues values = rig.calibrator->GetValues();
    // Silence has no salience at all; the strings have plenty.
    EXPECT_EQ(values.quietMeanSalience, 0.0f);
    EXPECT_EQ(values.quietSalienceDeviation, 0.0f);
    EXPECT_GT(values.lowStringPeakSalience, 20.0f);
    EXPECT_GT(values.allStringsPeakSalience, 20.0f);
    EXPECT_NE(values.lowStringPeakSalience, defaults.lowStringPeakSalience);
    EXPECT_NE(values.allStringsPeakSalience, values.lowStringPeakSalience);
    EXPECT_EQ(rig.calibrator->GetThresh(), 40.0f);
    EXPECT_EQ(rig.calibrator->GetThresh2(), 5.0f);

    // A completed calibration is not repeated.
    EXPECT_FALSE(rig.host.StartCalibration());
}

TEST(InputCalibration, FiveClippedGainStepsFail) {
    CalibrationRig rig;
    rig.playBlocks = false;
    // The player's strum clips at every gain.
    rig.onStep = [&](int32_t step) {
        if (step == 1) rig.host.SetClipped();
    };
    ASSERT_TRUE(rig.Calibrate());
    EXPECT_FALSE(rig.calibrator->IsDone());
    EXPECT_EQ(rig.calibrator->GetStep(), 0);
    EXPECT_EQ(rig.gains, (std::vector<int32_t>{50, 40, 30, 20, 10}));
    EXPECT_TRUE(TextStartsWith(rig.Status(), "CALIBRATION FAILED!  Gain was too high.\n"));
    bool tooHighShown = false;
    for (const std::string& text : rig.texts)
        tooHighShown = tooHighShown ||
                       text == "...adjusting gain\ngain: 50%.  GAIN TOO HIGH, get ready play all "
                               "of the strings at the same time again";
    EXPECT_TRUE(tooHighShown);
    // A failed calibration may be tried again.
    rig.onStep = nullptr;
    ASSERT_TRUE(rig.Calibrate());
    EXPECT_TRUE(rig.calibrator->IsDone());
}

TEST(InputCalibration, OneClippedStepLowersTheGain) {
    CalibrationRig rig;
    int32_t clips = 1;
    rig.onStep = [&](int32_t step) {
        if (step == 1 && clips > 0 && rig.host.IsClipWatchOn()) {
            rig.host.SetClipped();
            --clips;
        }
    };
    ASSERT_TRUE(rig.Calibrate());
    EXPECT_TRUE(rig.calibrator->IsDone());
    EXPECT_EQ(rig.gains, (std::vector<int32_t>{50, 40}));
    EXPECT_EQ(rig.Status(), "Press A or ENTER to start calibration, START to adjust thresh\ngain: 40%");
    // The retry costs one more wait and one more pass through the gain step.
    EXPECT_GE(rig.environment.masterTime.load(), 60.0);
    EXPECT_LT(rig.environment.masterTime.load(), 60.1);
}

TEST(InputCalibration, AbortReturnsToIdle) {
    CalibrationRig rig;
    rig.onStep = [&](int32_t step) {
        if (step == 6) rig.calibrator->Abort();
    };
    ASSERT_TRUE(rig.Calibrate());
    EXPECT_FALSE(rig.calibrator->IsDone());
    EXPECT_EQ(rig.calibrator->GetStep(), 0);
    EXPECT_EQ(rig.Status(), "Press A or ENTER to start calibration, START to adjust thresh\ngain: -1%");
    // The quiet step completed before the abort; the low string's did not.
    const TQCalibrationValues values = rig.calibrator->GetValues();
    EXPECT_EQ(values.quietMeanSalience, 0.0f);
    EXPECT_EQ(values.lowStringPeakSalience, TQCalibrationValues().lowStringPeakSalience);
    rig.onStep = nullptr;
    ASSERT_TRUE(rig.Calibrate());
    EXPECT_TRUE(rig.calibrator->IsDone());
}

TEST(InputCalibration, AQuietStepWithoutBlocksKeepsThePreviousValues) {
    CalibrationRig rig;
    rig.playDuringQuietStep = false;  // the input delivered nothing meanwhile
    ASSERT_TRUE(rig.Calibrate());
    const TQCalibrationValues values = rig.calibrator->GetValues();
    const TQCalibrationValues defaults;
    EXPECT_EQ(values.quietMeanSalience, defaults.quietMeanSalience);
    EXPECT_EQ(values.quietSalienceDeviation, defaults.quietSalienceDeviation);
    EXPECT_TRUE(std::isfinite(values.lowStringPeakSalience));
    EXPECT_NE(values.lowStringPeakSalience, defaults.lowStringPeakSalience);
}

TEST(InputCalibration, HostStartResetsTheStatusAndClipWatchFollowsTheGainStep) {
    CalibrationRig rig;
    bool watchedWhileStrumming = false, watchedAfterwards = false;
    rig.onStep = [&](int32_t step) {
        if (step == 1) watchedWhileStrumming = watchedWhileStrumming || rig.host.IsClipWatchOn();
        if (step >= 3) watchedAfterwards = watchedAfterwards || rig.host.IsClipWatchOn();
    };
    ASSERT_TRUE(rig.Calibrate());
    EXPECT_TRUE(watchedWhileStrumming);
    EXPECT_FALSE(watchedAfterwards);
    rig.host.Start(1);
    rig.host.Stop();
    EXPECT_EQ(rig.Status(), "Press A or ENTER to start calibration, START to adjust thresh\ngain: -1%");
}

}  // namespace
