// The headless minigame player: what each kind of player strikes for a
// hint, when, and that the frames handed out are the take.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Application/Win32/headless/HeadlessMinigamePlayer.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "audio/input/WavFile.h"
#include "game/notedetect/tests/DetectionRig.h"

namespace {

constexpr int32_t kRate = 8000;
constexpr double kFrame = 1.0 / 60.0;

// Plays `seconds` of frames; the hint is `note` from `from` to `to`
// seconds, nothing outside. Answers the frames' samples joined.
std::vector<float> Play(HeadlessMinigamePlayer& player, double seconds, int32_t note, double from,
                        double to) {
    std::vector<float> frames;
    for (int32_t frame = 0; frame * kFrame < seconds; ++frame) {
        const double now = frame * kFrame;
        HeadlessPlayHint hint;
        if (now >= from && now < to) hint.notes = {note};
        player.Step(now, kFrame, hint, frames);
    }
    return frames;
}

// The synthesiser's own pluck of the note at the time, as long as `length`.
Signal Reference(double start, float note, size_t length) {
    GuitarSynth synth(kRate);
    Signal signal;
    synth.Pluck(signal, start, note);
    signal.resize(length, 0.0f);
    return signal;
}

TEST(HeadlessMinigamePlayer, EachKindStrikesTheHintAsItsPlayerWould) {
    const struct {
        const char* name;
        double start;  // when the pluck begins
        float note;
    } cases[] = {{"good", 0.5, 45.0f}, {"late", 0.9, 45.0f}, {"wrong", 0.5, 46.0f}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HeadlessPlayerKind kind = HeadlessPlayerKind::kSilent;
        ASSERT_TRUE(ParseHeadlessPlayerKind(row.name, kind));
        HeadlessMinigamePlayer player(kind, 60.0, kRate);
        // The hint goes before the string would be stopped for a restrike:
        // one strike, left to ring.
        const std::vector<float> frames = Play(player, 2.0, 45, 0.49, 0.8);
        EXPECT_EQ(player.GetStrikeCount(), 1);
        // The frames are the take as far as game time has come.
        ASSERT_GE(frames.size(), size_t(1.99 * kRate));
        ASSERT_LE(frames.size(), size_t(2.02 * kRate));
        ASSERT_GE(player.GetTake().size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i], player.GetTake()[i]);
        const Signal expected = Reference(row.start, row.note, frames.size());
        double difference = 0.0, energy = 0.0;
        for (size_t i = 0; i < frames.size(); ++i) {
            difference += std::fabs(frames[i] - expected[i]);
            energy += std::fabs(expected[i]);
        }
        EXPECT_GT(energy, 1.0);
        EXPECT_LT(difference, 1e-3 * energy);
    }
}

// A harmonic hint: the good player touches the open string at the fret
// and sounds its partial, the wrong one frets the note a fret past it, hard.
TEST(HeadlessMinigamePlayer, AHarmonicHintIsTouchedOrFrettedPastByItsPlayer) {
    const struct {
        const char* name;
        int32_t fret;
        float note;  // what is plucked
        int32_t partial;
        float amplitude;
    } cases[] = {{"good", 7, 45.0f, 3, 0.5f},   {"good", 12, 45.0f, 2, 0.5f},
                 {"good", 5, 45.0f, 4, 0.5f},   {"wrong", 7, 53.0f, 0, 0.9f},
                 {"wrong", 12, 58.0f, 0, 0.9f}, {"late", 7, 45.0f, 3, 0.5f}};
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.name) + " at fret " + std::to_string(row.fret));
        HeadlessPlayerKind kind = HeadlessPlayerKind::kSilent;
        ASSERT_TRUE(ParseHeadlessPlayerKind(row.name, kind));
        HeadlessMinigamePlayer player(kind, 60.0, kRate);
        std::vector<float> frames;
        for (int32_t frame = 0; frame * kFrame < 2.0; ++frame) {
            const double now = frame * kFrame;
            HeadlessPlayHint hint;
            if (now >= 0.49 && now < 0.8) {
                hint.notes = {45};
                hint.harmonicFret = row.fret;
            }
            player.Step(now, kFrame, hint, frames);
        }
        EXPECT_EQ(player.GetStrikeCount(), 1);
        GuitarSynth synth(kRate);
        Signal expected;
        PluckOptions options;
        options.harmonic = row.partial;
        options.amplitude = row.amplitude;
        synth.Pluck(expected, kind == HeadlessPlayerKind::kLate ? 0.9 : 0.5, row.note, options);
        expected.resize(frames.size(), 0.0f);
        double difference = 0.0, energy = 0.0;
        for (size_t i = 0; i < frames.size(); ++i) {
            difference += std::fabs(frames[i] - expected[i]);
            energy += std::fabs(expected[i]);
        }
        EXPECT_GT(energy, 1.0);
        EXPECT_LT(difference, 1e-3 * energy);
    }
    EXPECT_EQ(NaturalHarmonicPartial(4), 5);
    EXPECT_EQ(NaturalHarmonicPartial(3), 0);
}

// A bend hint: the good and the late player pick the note and bend it up by
// its half steps at once, the wrong one picks a fret higher and never bends.
TEST(HeadlessMinigamePlayer, ABendHintIsPickedAndBentOrPickedAFretUp) {
    const struct {
        const char* name;
        double start;
        float note;
        float bend;
    } cases[] = {{"good", 0.5, 45.0f, 2.0f}, {"late", 0.9, 45.0f, 2.0f}, {"wrong", 0.5, 46.0f, 0.0f}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HeadlessPlayerKind kind = HeadlessPlayerKind::kSilent;
        ASSERT_TRUE(ParseHeadlessPlayerKind(row.name, kind));
        HeadlessMinigamePlayer player(kind, 60.0, kRate);
        std::vector<float> frames;
        for (int32_t frame = 0; frame * kFrame < 2.0; ++frame) {
            const double now = frame * kFrame;
            HeadlessPlayHint hint;
            if (now >= 0.49 && now < 0.8) {
                hint.notes = {45};
                hint.bend = 2;
            }
            player.Step(now, kFrame, hint, frames);
        }
        EXPECT_EQ(player.GetStrikeCount(), 1);
        GuitarSynth synth(kRate);
        Signal expected;
        PluckOptions options;
        options.bendSemitones = row.bend;
        options.bendStart = HeadlessMinigamePlayer::kBendWait;
        options.bendTime = HeadlessMinigamePlayer::kBendTime;
        synth.Pluck(expected, row.start, row.note, options);
        expected.resize(frames.size(), 0.0f);
        double difference = 0.0, energy = 0.0;
        for (size_t i = 0; i < frames.size(); ++i) {
            difference += std::fabs(frames[i] - expected[i]);
            energy += std::fabs(expected[i]);
        }
        EXPECT_GT(energy, 1.0);
        EXPECT_LT(difference, 1e-3 * energy);
    }
}

TEST(HeadlessMinigamePlayer, SilentOrPastItsTimeItPlaysNothing) {
    HeadlessMinigamePlayer silent(HeadlessPlayerKind::kSilent, 60.0, kRate);
    std::vector<float> frames = Play(silent, 1.0, 45, 0.0, 1.0);
    EXPECT_EQ(silent.GetStrikeCount(), 0);
    for (float sample : frames) ASSERT_EQ(sample, 0.0f);

    HeadlessMinigamePlayer tired(HeadlessPlayerKind::kGood, 0.5, kRate);
    frames = Play(tired, 2.0, 45, 0.6, 2.0);
    EXPECT_EQ(tired.GetStrikeCount(), 0);
    for (float sample : frames) ASSERT_EQ(sample, 0.0f);
}

TEST(HeadlessMinigamePlayer, AHintThatStaysIsStruckAgainAndANewOneAtOnce) {
    HeadlessMinigamePlayer player(HeadlessPlayerKind::kGood, 60.0, kRate);
    std::vector<float> frames;
    HeadlessPlayHint first{{45}, false}, second{{47}, false};
    int32_t frame = 0;
    for (; frame * kFrame < 1.2; ++frame) player.Step(frame * kFrame, kFrame, first, frames);
    EXPECT_EQ(player.GetStrikeCount(), 3);  // at 0, 0.5 and 1.0 s
    player.Step(frame * kFrame, kFrame, second, frames);
    EXPECT_EQ(player.GetStrikeCount(), 4);
    // Nothing hinted, then the same note again: struck at once.
    player.Step(++frame * kFrame, kFrame, HeadlessPlayHint{}, frames);
    player.Step(++frame * kFrame, kFrame, second, frames);
    EXPECT_EQ(player.GetStrikeCount(), 5);
}

TEST(HeadlessMinigamePlayer, NoiseIsALoudStrumAndBadNumbersPlayNothing) {
    HeadlessMinigamePlayer player(HeadlessPlayerKind::kGood, 60.0, kRate);
    std::vector<float> frames;
    HeadlessPlayHint noise;
    noise.noise = true;
    player.Step(0.0, kFrame, noise, frames);
    player.Step(kFrame, kFrame, noise, frames);
    EXPECT_EQ(player.GetStrikeCount(), 0);  // strums are no notes
    float peak = 0.0f;
    for (float sample : player.GetTake()) peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(peak, 0.3f);

    const size_t before = frames.size();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    player.Step(nan, kFrame, HeadlessPlayHint{{45}, false}, frames);
    player.Step(1.0, -1.0, HeadlessPlayHint{{45}, false}, frames);
    player.Step(1.0, nan, HeadlessPlayHint{{45}, false}, frames);
    EXPECT_EQ(frames.size(), before);
    EXPECT_EQ(player.GetStrikeCount(), 0);
    HeadlessPlayerKind kind = HeadlessPlayerKind::kWrong;
    EXPECT_FALSE(ParseHeadlessPlayerKind("Good", kind));
    EXPECT_FALSE(ParseHeadlessPlayerKind(nullptr, kind));
    EXPECT_EQ(kind, HeadlessPlayerKind::kWrong);
}

TEST(HeadlessMinigamePlayer, TheTakeWrittenIsWhatTheFramesWere) {
    fv_test::TempFolder temp;
    HeadlessMinigamePlayer player(HeadlessPlayerKind::kGood, 60.0, kRate);
    const std::vector<float> frames = Play(player, 1.0, 40, 0.1, 0.3);
    const std::string path = temp.Native("take.wav");
    ASSERT_TRUE(player.WriteTake(path.c_str()));
    WavFile file;
    ASSERT_TRUE(file.Load(path.c_str()));
    ASSERT_EQ(file.GetSampleCount(), frames.size());
    for (size_t i = 0; i < frames.size(); i += 97) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(file.GetSamples()[i], frames[i], 1.0 / 16384.0);
    }
}

}  // namespace

TEST(HeadlessMinigamePlayer, EveryStrikeOfAHeldNoteIsHeardAsAFreshPick) {
    // The minigames hear a pick as a new note only when it rises above what
    // the string rang before: a good player's strikes of a note the game
    // keeps asking for must each be heard, or the goose it aims at flies on.
    for (int32_t note : {40, 41, 43, 45, 47, 52, 55, 59, 60}) {
        SCOPED_TRACE(note);
        HeadlessMinigamePlayer player(HeadlessPlayerKind::kGood, 60.0, 48000);
        const std::vector<float> frames = Play(player, 5.0, note, 0.5, 4.7);
        DetectionRig rig;
        int32_t lastSeen = -1, heard = 0, other = 0;
        rig.Run(Signal(frames.begin(), frames.end()), [&](size_t, const TQNoteFrame&) {
            const int32_t found = rig.Detector().FindRecentMatch(lastSeen);
            if (found == note) ++heard;
            else if (found >= 0) ++other;
        });
        // Struck at 0.5 s and every 0.5 s after while the hint lasts; a
        // pick may fall where the analysis blocks blur it, no more.
        EXPECT_EQ(player.GetStrikeCount(), 9);
        EXPECT_GE(heard, player.GetStrikeCount() - 1);
        EXPECT_EQ(other, 0);
    }
}

namespace {

TEST(HeadlessMinigamePlayer, ASlideHintIsOnePluckSlidAndLetGoAndAStrumHintStrums) {
    struct Case {
        HeadlessPlayerKind kind;
        int32_t heardFirst;  // the pluck the detector hears first; -1: not asked
    };
    // The detection rig hears no onset under a pluck that slides at once
    // (the game's detector in a run does); the wrong player's plain pluck
    // it hears a fret up.
    for (const Case& c : {Case{HeadlessPlayerKind::kGood, -1}, Case{HeadlessPlayerKind::kWrong, 46}}) {
        SCOPED_TRACE(int(c.kind));
        HeadlessMinigamePlayer player(c.kind, 60.0, 48000);
        std::vector<float> frames;
        HeadlessPlayHint slide;
        slide.notes = {45};
        slide.slideTo = 49;
        // Asked from 0.5 s on, until before the let-go pluck's pause ends.
        for (int32_t frame = 0; frame * kFrame < 1.2; ++frame)
            player.Step(frame * kFrame, kFrame, frame * kFrame >= 0.5 ? slide : HeadlessPlayHint{},
                        frames);
        // Held, not struck again, while the slide lasts.
        EXPECT_EQ(player.GetStrikeCount(), 1);
        DetectionRig rig;
        int32_t lastSeen = -1, first = -1;
        const double letGo = 0.5 + HeadlessMinigamePlayer::kSlideWait +
                             HeadlessMinigamePlayer::kSlidePerFret * (c.kind == HeadlessPlayerKind::kGood ? 4 : 0) +
                             HeadlessMinigamePlayer::kSlideHold;
        rig.Run(Signal(frames.begin(), frames.end()), [&](size_t, const TQNoteFrame&) {
            const int32_t found = rig.Detector().FindRecentMatch(lastSeen);
            if (first < 0 && found >= 0) first = found;
        });
        if (c.heardFirst >= 0) {
            EXPECT_EQ(first, c.heardFirst);
        }
        // The string is silent once let go.
        const size_t silentFrom = size_t((letGo + 0.05) * 48000.0);
        float after = 0.0f;
        for (size_t i = silentFrom; i < frames.size(); ++i) after = std::max(after, std::fabs(frames[i]));
        EXPECT_LT(after, 1e-3f);
    }
    HeadlessMinigamePlayer player(HeadlessPlayerKind::kGood, 60.0, kRate);
    std::vector<float> frames;
    HeadlessPlayHint strum;
    strum.strum = true;
    player.Step(0.0, kFrame, strum, frames);
    player.Step(kFrame, kFrame, strum, frames);
    EXPECT_EQ(player.GetStrikeCount(), 0);  // a strum is no note
    float peak = 0.0f;
    for (float sample : player.GetTake()) peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(peak, 0.1f);
    // The strum no longer asked for (the cube is down), the strings are
    // stopped: nothing rings on into the next cube's pluck.
    const double stopped = 0.3;
    for (int32_t frame = 2; frame * kFrame < stopped; ++frame)
        player.Step(frame * kFrame, kFrame, strum, frames);
    for (int32_t frame = int32_t(stopped / kFrame); frame * kFrame < 0.8; ++frame)
        player.Step(frame * kFrame, kFrame, HeadlessPlayHint{}, frames);
    float after = 0.0f;
    for (size_t i = size_t((stopped + 0.05) * kRate); i < frames.size(); ++i)
        after = std::max(after, std::fabs(frames[i]));
    EXPECT_LT(after, 1e-3f);
}

}  // namespace

namespace {

// Plays a tremolo hint on `note` (wrong note `wrongNote`) for `seconds`.
std::vector<float> PlayTremolo(HeadlessMinigamePlayer& player, double seconds, int32_t note,
                               int32_t wrongNote) {
    std::vector<float> frames;
    for (int32_t frame = 0; frame * kFrame < seconds; ++frame) {
        HeadlessPlayHint hint;
        hint.notes = {note};
        hint.tremolo = true;
        hint.tremoloWrongNote = wrongNote;
        player.Step(frame * kFrame, kFrame, hint, frames);
    }
    return frames;
}

// The lane dash's picking: the good player's tremolo is twelve picks a
// second that the matcher counts on the hinted string's open note; the
// wrong one's lands on the next string's note instead.
TEST(HeadlessMinigamePlayer, ATremoloHintIsPickedTwelveTimesASecondOnItsString) {
    for (const char* name : {"good", "wrong"}) {
        SCOPED_TRACE(name);
        HeadlessPlayerKind kind = HeadlessPlayerKind::kSilent;
        ASSERT_TRUE(ParseHeadlessPlayerKind(name, kind));
        HeadlessMinigamePlayer player(kind, 60.0);
        const std::vector<float> frames = PlayTremolo(player, 1.5, 45, 50);
        // A pick every twelfth of a second, the first at once.
        EXPECT_GE(player.GetStrikeCount(), 18);
        EXPECT_LE(player.GetStrikeCount(), 19);
        Signal take(frames.begin(), frames.end());
        for (int32_t expected : {45, 50}) {
            DetectionRig rig;
            const int32_t slot = rig.Matcher().AddRecord(TQNoteMatcher::MakeTremoloRecord(0.0f, expected, 1));
            rig.Run(take, [](size_t, const TQNoteFrame&) {});
            const int32_t picks = rig.Matcher().GetTremoloCount(slot);
            const bool hinted = (expected == 45) == (std::string(name) == "good");
            if (hinted) {
                EXPECT_GE(picks, 6) << expected;
            } else {
                EXPECT_LE(picks, 1) << expected;
            }
        }
    }
}

}  // namespace
