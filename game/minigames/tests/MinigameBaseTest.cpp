// The base's input tests, guitar error, tuning values, init, score, combo,
// voice-over tables, target bar, noise meters and effect entities.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "game/minigames/framework/MinigameKeys.h"
#include "game/minigames/tests/MinigameTestGames.h"
#include "tov/Math/Random.h"

namespace {

// Opens state of the minigame base to the tests through small setters, so a test can switch
// targets on or lower the combo threshold without playing up to it. The model name must match the
// one that MinigameEffects puts into loadedModels before it spawns the effects.
class EffectGame : public ScriptedMinigame {
public:
    const char* GetEffectEntityModel() override { return "HitFlash"; }
    void EnableTargets() { m_targetsEnabled = true; }
    void SetComboThreshold(int32_t threshold) { m_comboThreshold = threshold; }
    void MarkExitConfirm() { m_exitConfirmShown = true; }
};

// Bundles a recording world with one game that is already initialised. The member game hides
// TestWorld's entity of the same name, which is why the constructor has to write TestWorld::game
// to reach the entity.
struct Game : TestWorld {
    EffectGame game;
    Game() {
        game.InitWithEntity(TestWorld::game, 0);
        // Init writes to the log too. Clearing it here lets the tests count their own calls from
        // zero and lets some of them expect an empty log.
        services.log.clear();
    }
    size_t Count(const std::string& line) const { return services.CountLog(line); }
};

// ---- Input.

TEST(MinigameInput, SimulatedBassListensInGuitarModeAndPitches) {
    struct Case {
        int32_t guitarClass;
        bool simulated;
        const char* start;
        int32_t lowNote;
    };
    // A real bass listens in mode 2 with 28 as its lowest note. The same class with
    // GuitarSimulated set falls back to the guitar's mode 1 and to 40, so mode and pitches have to
    // change together.
    for (const Case& c : {Case{1, false, "detection start 0 mode 1", 40},
                          Case{2, false, "detection start 0 mode 2", 28},
                          Case{2, true, "detection start 0 mode 1", 40}}) {
        SCOPED_TRACE(c.start);
        TestWorld world;
        world.services.intSettings["GuitarClass"] = c.guitarClass;
        world.services.boolSettings["GuitarSimulated"] = c.simulated;
        ScriptedMinigame game;
        game.InitWithEntity(world.game, 0);
        game.StartInput();
        EXPECT_EQ(world.services.CountLog(c.start), 1u);
        world.services.notesScript = {{c.lowNote}};
        EXPECT_TRUE(game.IsNotePlayed(0, 0));
        // Each fret adds one semitone: for the guitar, string 0 at fret 3 is 40 + 3 = 43. The same
        // note must then no longer pass as the open string, so the match is exact here, unlike the
        // tolerant searches below.
        world.services.notesScript = {{c.lowNote + 3}};
        EXPECT_TRUE(game.IsNotePlayed(0, 3));
        EXPECT_FALSE(game.IsNotePlayed(0, 0));
    }
}

TEST(MinigameInput, AnOpenStrumNeedsTheInstrumentsOpenStringsAndALoudInput) {
    struct Case {
        int32_t guitarClass;
        bool simulated;
        std::set<int32_t> open;
    };
    // The bass strings lie twelve semitones under the guitar's four lowest (28 + 12 = 40, up to 43
    // + 12 = 55). The two sets share no number, so a strum of one can't pass for the other.
    const std::set<int32_t> guitar = {40, 45, 50, 55, 59, 64};
    const std::set<int32_t> bass = {28, 33, 38, 43};
    for (const Case& c : {Case{1, false, guitar}, Case{2, false, bass}, Case{2, true, guitar}}) {
        // Gives the cases the distinct trace numbers 10, 20 and 21, so a failure tells a real bass
        // from a simulated one.
        SCOPED_TRACE(c.guitarClass * 10 + (c.simulated ? 1 : 0));
        TestWorld world;
        world.services.intSettings["GuitarClass"] = c.guitarClass;
        world.services.boolSettings["GuitarSimulated"] = c.simulated;
        ScriptedMinigame game;
        game.InitWithEntity(world.game, 0);
        game.StartInput();
        world.services.levelScript = {90.0f};
        world.services.notesScript = {c.open};
        EXPECT_TRUE(game.IsOpenStrumPlayed());
        std::set<int32_t> short1 = c.open;
        // Drops the lowest string from the set. One missing string is enough to refuse the strum,
        // even though the level is still loud.
        short1.erase(short1.begin());
        world.services.notesScript = {short1};
        EXPECT_FALSE(game.IsOpenStrumPlayed());
        // The other instrument's open strings are no strum of this one.
        world.services.notesScript = {c.open == guitar ? bass : guitar};
        EXPECT_FALSE(game.IsOpenStrumPlayed());
        world.services.notesScript = {c.open};
        // The notes are complete again, so the refusal comes from the level alone. The test fixes
        // that 90 passes and 10 doesn't, not where between them the limit lies.
        world.services.levelScript = {10.0f};
        EXPECT_FALSE(game.IsOpenStrumPlayed());
    }
}

TEST(MinigameInput, RecentNearAndMatchedNotesComeFromTheDetector) {
    Game g;
    g.game.StartInput();
    // One entry per frame: frame 1 hears 45, frame 3 hears 52, and -1 stands for no onset. The
    // caller's frameId is its own cursor into this history, and FindRecentNote moves it up to the
    // current frame.
    g.services.onsetScript = {-1, 45, -1, 52};
    int32_t frameId = -1;
    EXPECT_EQ(g.game.FindRecentNote(frameId), -1);  // frame 0 hears no onset
    EXPECT_EQ(frameId, 0);
    g.services.AdvanceFrame();
    EXPECT_EQ(g.game.FindRecentNote(frameId), 45);
    EXPECT_EQ(g.game.FindRecentNote(frameId), -1);  // the same frame again
    g.services.AdvanceFrame();
    EXPECT_EQ(g.game.FindRecentNote(frameId), -1);
    // A caller two frames behind still gets the onset it missed.
    int32_t behind = 0;
    EXPECT_EQ(g.game.FindRecentNote(behind), 45);
    // The cursor ends on the current frame 2, not on frame 1 where the onset was. Another call
    // with it would therefore not report 45 a second time.
    EXPECT_EQ(behind, 2);
    EXPECT_EQ(g.game.FindLastNoteNear(45), -1);  // frame 2 has no onset
    g.services.AdvanceFrame();
    // FindLastNoteNear looks at the current frame and has no cursor, so it may be asked
    // repeatedly. Its reach is one semitone and it returns the note heard, not the one asked for:
    // 53 and 51 both give 52, while 54 is two away and gives -1.
    EXPECT_EQ(g.game.FindLastNoteNear(53), 52);
    EXPECT_EQ(g.game.FindLastNoteNear(51), 52);
    EXPECT_EQ(g.game.FindLastNoteNear(54), -1);

    // Only the first two current notes, each within three semitones.
    g.services.notesScript = {{40, 47, 52}};
    // 43 is exactly three from 40 and still matches. 50 gives 47 although 52 is closer, and 55
    // finds nothing although 52 is three away, because 52 is the third note. 36 fails by distance,
    // being four below 40.
    EXPECT_EQ(g.game.FindMatchedNoteNear(43), 40);
    EXPECT_EQ(g.game.FindMatchedNoteNear(50), 47);
    EXPECT_EQ(g.game.FindMatchedNoteNear(55), -1);
    EXPECT_EQ(g.game.FindMatchedNoteNear(36), -1);
}

// A string key and a fret key together replace a played note, and either one alone does nothing.
// StartInput isn't called, so this path works without detection running.
TEST(MinigameInput, FretAndStringKeysStandInOnlyTogether) {
    Game g;
    struct Case {
        int32_t string;
        int32_t fret;
        int32_t stringKey;
        int32_t fretKey;
    };
    // The rows test the ends of the key ranges: the apostrophe is the open string, the digit row
    // runs from 1 at fret 1 to 0 at fret 10, and the letter row from Q at fret 11 to P at fret 20.
    for (const Case& c : {Case{0, 0, KEY_LCONTROL, KEY_APOSTROPHE}, Case{1, 1, KEY_LSHIFT, KEY_1},
                          Case{2, 10, KEY_LMENU, KEY_0}, Case{3, 11, KEY_RCONTROL, KEY_Q},
                          Case{5, 20, KEY_RMENU, KEY_P}}) {
        SCOPED_TRACE(c.fret);
        g.services.keysDown = {c.stringKey};
        EXPECT_FALSE(g.game.IsNotePlayed(c.string, c.fret));
        g.services.keysDown = {c.fretKey};
        EXPECT_FALSE(g.game.IsNotePlayed(c.string, c.fret));
        g.services.keysDown = {c.fretKey, c.stringKey};
        EXPECT_TRUE(g.game.IsNotePlayed(c.string, c.fret));
    }
}

TEST(MinigameInput, SkipUsesThePadOnlyWithoutAKeyboard) {
    Game g;
    g.services.padButtons = {11};
    EXPECT_FALSE(g.game.IsSkipPressed());
    g.services.keysDown = {KEY_SPACE};
    EXPECT_TRUE(g.game.IsSkipPressed());
    // Space stays in keysDown from here on. The final check with pad button 0 still expects false,
    // which shows that a held space no longer counts once the keyboard is gone.
    g.services.keyboard = false;
    for (int32_t button : {10, 11, 8, 9, 14}) {
        SCOPED_TRACE(button);
        g.services.padButtons = {button};
        EXPECT_TRUE(g.game.IsSkipPressed());
    }
    g.services.padButtons = {0};
    EXPECT_FALSE(g.game.IsSkipPressed());
}

TEST(MinigameInput, KeysCountOnlyTheFrameTheyGoDown) {
    Game g;
    g.services.keysDown = {KEY_RETURN};
    EXPECT_TRUE(g.game.IsConfirmPressed());
    // A press means down now and not down in the frame before. With the key in both sets it is
    // merely held, and a confirm must not repeat on every frame of a long press.
    g.services.keysWereDown = {KEY_RETURN};
    EXPECT_FALSE(g.game.IsConfirmPressed());
}

TEST(MinigameInput, CheatInputNeedsTheSwitch) {
    Game g;
    g.services.keysDown = {KEY_C};
    // Putting the key in both sets makes it held without a fresh press. That separates the two
    // queries: Held needs the setting and the key down, while Active also needs the key to be up
    // in the frame before.
    g.services.keysWereDown = {KEY_C};
    EXPECT_FALSE(g.game.IsCheatInputHeld(-1, KEY_C));
    g.services.boolSettings["TQ.Minigames.EnableCheatPlay"] = true;
    EXPECT_TRUE(g.game.IsCheatInputHeld(-1, KEY_C));
    EXPECT_FALSE(g.game.IsCheatInputActive(-1, KEY_C));  // held, not gone down
    g.services.keysWereDown.clear();
    EXPECT_TRUE(g.game.IsCheatInputActive(-1, KEY_C));
}

TEST(MinigameInput, TwoInstrumentsMakeErrorTwoAndAttractPlaySuppressesIt) {
    Game g;
    g.services.connectedInputs = 2;
    // The first input is present, so the error can't come from a missing instrument. It comes from
    // the count of two, and raising it also opens the pause menu once.
    g.services.inputPresent[0] = true;
    EXPECT_TRUE(g.game.UpdateGuitarError());
    EXPECT_EQ(g.game.GetGuitarError(), 2);
    EXPECT_EQ(g.Count("behavior OnShowPauseMenu (arguments)"), 1u);
    // The cover doesn't just mute the answer. The next update also resets the stored error to 0,
    // although two inputs are still connected.
    g.game.SetMakeSomeNoiseCover(true);
    EXPECT_FALSE(g.game.UpdateGuitarError());
    EXPECT_EQ(g.game.GetGuitarError(), 0);
}

// ---- Init and tuning values.

TEST(MinigameInit, AnotherMagicIsToleratedAndTuningKeepsNonFiniteSlots) {
    TestWorld world;
    world.services.musicManagerEntity = world.services.AddEntity("MusicManager");
    // Has to be in place before InitWithEntity, which is the step under test. The unexpected value
    // must not stop the game from becoming initialised.
    world.services.Find(world.services.musicManagerEntity)->ints[minigame_property::kInitMagic] = 3;
    ScriptedMinigame game;
    game.InitWithEntity(world.game, 0);
    EXPECT_TRUE(game.IsInitialized());
    auto& floats = world.services.Find(world.game)->floats;
    // This property on the game's own entity feeds tuning slot 19. ReadPlaybackSettings has to run
    // after each change, since the slot keeps a copy.
    floats[0x10798FC8] = 12.5f;
    game.ReadPlaybackSettings();
    EXPECT_FLOAT_EQ(game.GetTuningValue(19), 12.5f);
    // NaN and, further down, a missing property both leave the slot at the last good value of
    // 12.5. Without that rule a NaN would spread through every calculation that uses the slot.
    floats[0x10798FC8] = std::numeric_limits<float>::quiet_NaN();
    game.ReadPlaybackSettings();
    EXPECT_FLOAT_EQ(game.GetTuningValue(19), 12.5f);
    floats.erase(0x10798FC8);
    game.ReadPlaybackSettings();
    EXPECT_FLOAT_EQ(game.GetTuningValue(19), 12.5f);
}

TEST(MinigameInit, RandomSeedSettingSeedsTheOneSequence) {
    TestWorld world;
    world.services.intSettings["Minigames.RandomSeed"] = 1;
    ScriptedMinigame game;
    game.InitWithEntity(world.game, 0);
    // 41 and 18467 are the first two numbers of the Microsoft C runtime's rand after seed 1: 1 *
    // 214013 + 2531011 = 2745024, and shifted right by 16 bits that is 41. A draw taken during
    // init after the seeding would shift the sequence and fail here.
    EXPECT_EQ(tov::CRand(), 41);
    EXPECT_EQ(tov::CRand(), 18467);
}

// ---- Score, combo and voice-over.

TEST(MinigameScore, AdditionsSaturateAndNegativeAmountsAreIgnored) {
    struct Case {
        int32_t score;
        int32_t amount;
        int32_t expected;
    };
    // The amount comes first and the score second, as the value that is changed. The last row
    // would reach 3147483646, beyond a 32-bit int, so the limit has to take effect without an
    // overflowing sum. The third reaches 1000000090 and stops at the cap of 999999999.
    for (const Case& c : {Case{10, 5, 15}, Case{10, -5, 10}, Case{999999990, 100, 999999999},
                          Case{999999999, std::numeric_limits<int32_t>::max(), 999999999}}) {
        SCOPED_TRACE(c.amount);
        int32_t score = c.score;
        TQMinigame::SaturatingAdd(c.amount, score);
        EXPECT_EQ(score, c.expected);
    }
    EXPECT_EQ(TQMinigame::ClampScore(1000000000), 999999999);
    EXPECT_STREQ(TQMinigame::FormatScore(1234567).c_str(), "1,234,567");
    EXPECT_STREQ(TQMinigame::FormatScore(999).c_str(), "999");
    // The test looks at the distance from the root within one octave: 62 is 2 above and belongs,
    // 61 is 1 above and doesn't. 58 is -2 away, which C++'s remainder would leave negative, so it
    // has to become 10 before the lookup.
    EXPECT_TRUE(TQMinigame::IsScaleTone(62, 60));
    EXPECT_FALSE(TQMinigame::IsScaleTone(61, 60));
    EXPECT_TRUE(TQMinigame::IsScaleTone(58, 60));  // below the root wraps into 0..11
}

TEST(MinigameScore, ComboShowsFromTheThresholdAndEndComboAlwaysHides) {
    Game g;
    g.game.SetComboThreshold(3);
    // Every call counts one hit, shown or not. Two hits stay below the threshold of 3, so the
    // third call is the first to reach the HUD and already carries the number 3.
    for (int i = 0; i < 2; ++i) g.game.ShowComboNumber();
    EXPECT_EQ(g.Count("hud ShowComboNumber 2"), 0u);
    g.game.ShowComboNumber();
    g.game.ShowComboNumber();
    EXPECT_EQ(g.Count("hud ShowComboNumber 3"), 1u);
    EXPECT_EQ(g.Count("hud ShowComboNumber 4"), 1u);
    g.game.ShowComboNumber();
    EXPECT_EQ(g.Count("sound PE_VO_10008"), 1u);  // combo 5
    g.services.log.clear();
    g.game.EndCombo("Combo_End", true);
    EXPECT_EQ(g.Count("sound Combo_End"), 1u);
    // Ending a visible combo hides the number twice: once together with the end sound and once in
    // the closing hide that runs in either case. The second EndCombo below therefore leaves a
    // single hide.
    EXPECT_EQ(g.Count("hud HideComboNumber \"\""), 2u);
    g.services.log.clear();
    g.game.EndCombo("Combo_End", true);  // not shown: only the closing hide
    EXPECT_EQ(g.Count("sound Combo_End"), 0u);
    EXPECT_EQ(g.Count("hud HideComboNumber \"\""), 1u);
    // Best streak keeps the highest count reached. Ending the combo, even twice, doesn't lower it.
    EXPECT_EQ(g.game.GetBestStreak(), 5);
}

TEST(MinigameScore, MissLinesCountUpAndAHitRestartsThem) {
    Game g;
    // Each miss in a row moves on to the next voice line, so three misses play 18000, 18001 and
    // 18002 once each.
    for (int i = 0; i < 3; ++i) g.game.BreakCombo("");
    EXPECT_EQ(g.Count("sound PE_VO_18000"), 1u);
    EXPECT_EQ(g.Count("sound PE_VO_18001"), 1u);
    EXPECT_EQ(g.Count("sound PE_VO_18002"), 1u);
    g.game.ShowComboNumber();
    g.game.BreakCombo("");
    EXPECT_EQ(g.Count("sound PE_VO_18000"), 2u);
    // The hit has restarted the running count, so the last miss is a run of one and plays the
    // first line again. The record of three from the first run stays.
    EXPECT_EQ(g.game.GetMostMissesInRow(), 3);
}

TEST(MinigameScore, VoiceOverTables) {
    struct Case {
        int32_t value;
        const char* event;  // null: nothing
    };
    // The ids fall into two runs: 1 to 35 give 10032 + id, and 36 to 85 give 11000 + (id - 36), so
    // 85 ends at 11049. The rows test both ends of each run and the first value outside on either
    // side, which must stay silent.
    for (const Case& c : {Case{35, "sound PE_VO_10067"}, Case{36, "sound PE_VO_11000"},
                          Case{1, "sound PE_VO_10033"}, Case{85, "sound PE_VO_11049"},
                          Case{86, nullptr}, Case{0, nullptr}}) {
        SCOPED_TRACE(c.value);
        Game g;
        g.game.PlayVoiceOverById(c.value);
        if (c.event == nullptr) {
            EXPECT_TRUE(g.services.log.empty());
        } else {
            EXPECT_EQ(g.Count(c.event), 1u);
        }
    }
    // Combo lines come at steps of ten from 50 to 200, numbered 10017 + (combo - 50) / 10, so 200
    // gives 10017 + 15 = 10032. 55 lies between steps and 210 past the end, and neither plays a
    // line.
    for (const Case& c : {Case{50, "sound PE_VO_10017"}, Case{60, "sound PE_VO_10018"},
                          Case{200, "sound PE_VO_10032"}, Case{55, nullptr}, Case{210, nullptr}}) {
        SCOPED_TRACE(c.value);
        Game g;
        g.game.PlayComboVoiceOver(c.value);
        if (c.event == nullptr) {
            EXPECT_TRUE(g.services.log.empty());
        } else {
            EXPECT_EQ(g.Count(c.event), 1u);
        }
    }
}

// ---- Target bar.

TEST(MinigameTargets, PositionsFromThePreviousToTheNextTarget) {
    struct Case {
        int32_t score;
        const char* call;
        int32_t colourStep;
    };
    // Ladder 100, 200 in rows 8 and 9: from 101 on the bar runs to 200.
    for (const Case& c : {Case{101, "hud displayTargetScore [\"200\", \"Rank1\", \"337\"]", 1},
                          Case{150, "hud displayTargetScore [\"200\", \"Rank1\", \"170\"]", 5},
                          Case{180, "hud displayTargetScore [\"200\", \"Rank1\", \"68\"]", 7}}) {
        SCOPED_TRACE(c.score);
        Game g;
        g.game.EnableTargets();
        std::array<int32_t, 10> table{};
        table[8] = 100;
        table[9] = 200;
        g.game.SetLoadedTable(table);
        // The first call with this score passes row 8 and changes the index. Doing that before the
        // log is cleared leaves the second call to draw the bar between settled bounds.
        g.game.SetScore(101);
        bool passed = false;
        g.game.ShowTargetScores(passed);  // index moves to row 9
        g.services.log.clear();
        g.game.SetScore(c.score);
        EXPECT_TRUE(g.game.ShowTargetScores(passed));
        EXPECT_EQ(g.Count(c.call), 1u);
        EXPECT_EQ(g.game.GetColourStep(), c.colourStep);
    }
}

TEST(MinigameTargets, ScoreOnThePreviousTargetGivesPosition341) {
    Game g;
    g.game.EnableTargets();
    std::array<int32_t, 10> table{};
    for (int32_t i = 0; i < 10; ++i) table[size_t(i)] = 100 * (i + 1);
    g.game.SetLoadedTable(table);
    bool passed = false;
    // Below the first target the lower bound is 0, so score 0 sits at the very start of the bar.
    // Row 0 is labelled Rank10 and row 9 Rank1: the label is 10 minus the row.
    g.game.SetScore(0);
    g.game.ShowTargetScores(passed);
    EXPECT_EQ(g.game.GetTargetIndex(), 0);
    EXPECT_EQ(g.Count("hud displayTargetScore [\"100\", \"Rank10\", \"341\"]"), 1u);
    EXPECT_EQ(g.game.GetColourStep(), 1);
}

TEST(MinigameTargets, ScoreEqualToTheNextTargetSitsJustAboveZero) {
    Game g;
    g.game.EnableTargets();
    std::array<int32_t, 10> table{};
    table[9] = 300;
    g.game.SetLoadedTable(table);
    table[8] = 100;
    g.game.SetLoadedTable(table);
    g.game.SetScore(101);
    bool passed = false;
    g.game.ShowTargetScores(passed);  // index 9 between 100 and 300
    g.services.log.clear();
    // A target is passed when the score goes above it, so 300 still belongs to row 9. The plain
    // formula would give position 0 here, and the expected call shows 1 instead, with the colour
    // at its last step of 9.
    g.game.SetScore(300);
    g.game.ShowTargetScores(passed);
    EXPECT_EQ(g.game.GetColourStep(), 9);
    EXPECT_EQ(g.Count("hud displayTargetScore [\"300\", \"Rank1\", \"1\"]"), 1u);
}

TEST(MinigameTargets, AllPassedAnswersTrueWithoutCalls) {
    Game g;
    g.game.EnableTargets();
    std::array<int32_t, 10> table{};
    table[9] = 50;
    g.game.SetLoadedTable(table);
    g.game.SetScore(60);
    bool passed = false;
    EXPECT_TRUE(g.game.ShowTargetScores(passed));
    // The flag reports the moment of passing, not a lasting state. The second call with the same
    // score clears it while the return value stays true, so a caller has to act on it at once.
    EXPECT_TRUE(passed);
    g.services.log.clear();
    EXPECT_TRUE(g.game.ShowTargetScores(passed));
    EXPECT_FALSE(passed);
    EXPECT_TRUE(g.services.log.empty());
}

// A game whose own ladder answers equal bounds for an empty table.
class EmptyLadderGame : public EffectGame {
public:
    // With both bounds at 0 the bar has no length, and working out a position would divide by
    // zero. Row 9 is returned so that the game still takes a target as current and gets as far as
    // that calculation.
    int32_t FindTargetScore(int32_t score) override {
        SetTargetBounds(0, 0);
        return 9;
    }
};

TEST(MinigameTargets, EqualBoundsGiveNoBarCall) {
    // Built by hand because the Game fixture holds an EffectGame and can't take this subclass.
    TestWorld world;
    EmptyLadderGame game;
    game.InitWithEntity(world.game, 0);
    game.EnableTargets();
    bool passed = false;
    game.SetScore(0);
    game.ShowTargetScores(passed);  // index 9
    world.services.log.clear();
    EXPECT_TRUE(game.ShowTargetScores(passed));
    EXPECT_TRUE(world.services.log.empty());
}

// ---- Noise meters.

TEST(MinigameNoise, ANetSecondAndAHalfAboveEightyFires) {
    Game g;
    // An eighth of a second is exact in binary, so the sums of frames carry no rounding error and
    // can be compared with the limits.
    const float dt = 0.125f;
    // 6 loud frames, 4 frames between 10 and 80 (kept), 7 loud frames: 13
    // loud frames = 1.625 s > 1.5 s.
    std::vector<float> script(6, 90.0f);
    script.insert(script.end(), 4, 50.0f);
    script.insert(script.end(), 7, 90.0f);
    g.services.levelScript = script;
    bool fired = false;
    int32_t frame = 0;
    for (; frame < 17; ++frame) {
        fired = g.game.UpdateNoiseMeter(dt, false) || fired;
        g.services.AdvanceFrame();
        // Ten frames have run by now: six loud ones gave 6 * 0.125 = 0.75, and the four at level
        // 50 neither added nor drained.
        if (frame == 9) {
            EXPECT_FLOAT_EQ(g.game.GetNoiseCharge(), 0.75f);
        }
    }
    EXPECT_FALSE(fired);  // the answer follows the cooldown
    // The start sound marks the moment of firing, on the last scripted frame, while the function
    // still answers false. Code that waits for true reacts later than the sound.
    EXPECT_EQ(g.Count("sound Play_Mini_generic_start"), 1u);
    int32_t cooldown = 0;
    while (!g.game.UpdateNoiseMeter(dt, false) && cooldown < 20) ++cooldown;
    EXPECT_EQ(cooldown, 5);  // the firing frame and five more pass 0.7 s
}

TEST(MinigameNoise, QuietLevelsDrainAtRealTime) {
    Game g;
    // Four loud frames charge 4 * 0.125 = 0.5 and two quiet ones take away 2 * 0.125, which leaves
    // 0.25. The title variant is read through the same charge getter as the other meter.
    g.services.levelScript = {90, 90, 90, 90, 5, 5};
    for (int i = 0; i < 6; ++i) {
        g.game.UpdateTitleNoiseMeter(0.125f, false);
        g.services.AdvanceFrame();
    }
    EXPECT_FLOAT_EQ(g.game.GetNoiseCharge(), 0.25f);
}

TEST(MinigameNoise, AutomatedSessionsNeverFire) {
    Game g;
    g.services.automated = true;
    g.services.levelScript = {100};
    // Forty frames at level 100 make five seconds, far beyond the 1.5 seconds that fire the meter
    // elsewhere. The empty log shows that the start sound is held back too, not just the answer.
    for (int i = 0; i < 40; ++i) EXPECT_FALSE(g.game.UpdateNoiseMeter(0.125f, false));
    EXPECT_TRUE(g.services.log.empty());
}

// ---- Effect entities.

TEST(MinigameEffects, ShowTakesAFreeSlotAndHidesAfterTwoSeconds) {
    Game g;
    // The model is marked as loaded before the spawn, and under the name that EffectGame returns.
    // The assertion after the spawn guards the later lines, which use the spawned entities.
    g.services.loadedModels.insert("HitFlash");
    g.game.SpawnEffectEntities();
    ASSERT_NE(g.game.GetEffectEntity(0), kNoMinigameEntity);
    g.game.ShowEffectAt(1, 2, 3);
    // No time has passed since the first effect, so slot 0 is still busy and this one goes to slot
    // 1 with its own two seconds.
    g.game.ShowEffectAt(4, 5, 6);
    EXPECT_FLOAT_EQ(g.game.GetEffectTimeLeft(0), 2.0f);
    EXPECT_FLOAT_EQ(g.game.GetEffectTimeLeft(1), 2.0f);
    auto* second = g.services.Find(g.game.GetEffectEntity(1));
    EXPECT_TRUE(second->visible);
    EXPECT_EQ(second->points[minigame_property::kPosition], (std::vector<float>{4, 5, 6}));
    // 17 * 0.125 = 2.125 seconds, one frame more than the two seconds an effect lasts. Hiding also
    // resets the animation, once, even though an update still follows the expiry.
    for (int i = 0; i < 17; ++i) g.game.UpdateEffectEntities(0.125f);
    EXPECT_FALSE(second->visible);
    EXPECT_EQ(second->animationResets, 1);
}

}  // namespace

namespace {

// A score-attack game that notes its clearing hooks and runs the face's own.
class HookGame : public ScriptedScoreAttack {
public:
    void ClearPlayfield() override { events.push_back("clear playfield"); }
    void DestroyEntities() override {
        events.push_back("destroy entities");
        // Names TQScoreAttackMinigame instead of the direct base class, so its version runs
        // without passing through ScriptedScoreAttack. The event is noted first, so the list shows
        // the order in which the hooks are entered.
        TQScoreAttackMinigame::DestroyEntities();
    }
    void ResetPresentation() override {
        events.push_back("reset presentation");
        TQScoreAttackMinigame::ResetPresentation();
    }
};

}  // namespace

TEST(MinigameScoreAttackHooks, TheBaseRunsTheGamesClearingHooksWhereTheyBelong) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Each gets a freshly initialised game.
        void (*step)(HookGame&);
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"title start", [](HookGame& g) { g.EnterTitle(); },
         {"clear playfield", "destroy entities"}},
        {"restart of the board", [](HookGame& g) { g.Restart(); }, {"destroy entities"}},
        {"unload", [](HookGame& g) { g.UnloadSong(); }, {"reset presentation"}},
        {"end of the game", [](HookGame& g) { g.Stop(); }, {"reset presentation"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld world;
        HookGame game;
        game.InitWithEntity(world.game, 0);
        // Drops what init noted, because the comparison below covers the whole list: an extra
        // hook, a missing one or another order fails. The title start has to clear the playfield
        // before it destroys the entities.
        game.events.clear();
        c.step(game);
        EXPECT_EQ(game.events, c.events);
    }
}

// A batch of point writes on a port without its own: each write as one
// SetPointProperty, in order, so a later write to the same entity wins.
TEST(MinigamePort, APointBatchWritesEachPlaceInOrder) {
    RecordingMinigameServices port;
    const MinigameEntityId a = port.AddEntity("A"), b = port.AddEntity("B");
    // The entry without an entity stands before the last write on purpose: a's final value of 7,
    // 8, 9.5 shows that the batch carries on past it.
    const std::array<MinigamePointWrite, 4> writes{{{a, 1.0f, 2.0f, 3.0f},
                                                    {b, 4.0f, 5.0f, 6.0f},
                                                    {kNoMinigameEntity, 9.0f, 9.0f, 9.0f},
                                                    {a, 7.0f, 8.0f, 9.5f}}};
    port.SetPointProperties(7u, writes);
    EXPECT_EQ(port.Find(a)->points[7u], (std::vector<float>{7.0f, 8.0f, 9.5f}));
    EXPECT_EQ(port.Find(b)->points[7u], (std::vector<float>{4.0f, 5.0f, 6.0f}));
    port.SetPointProperties(8u, {});
    // Uses count because operator[] would create the entry it looks for. An empty batch must leave
    // no trace on the entity.
    EXPECT_EQ(port.Find(a)->points.count(8u), 0u);
}

// A frame's platform records on a port without its own way: one move
// batch with each record's box and reflection, then one place set with its
// showings, the first and third at the first corner, the second and fourth
// at the other, all on the top; none for a missing entity or showing, and
// the same two calls for a batch too large for the stack.
TEST(MinigamePort, PlatformRecordsBecomeOneMoveBatchAndOnePlaceSetInOrder) {
    using Move = std::tuple<MinigameEntityId, float, float, float>;
    using Place = std::tuple<uint32_t, float, float, float>;
    // Replaces the two batch calls and doesn't pass them on, so the test sees how
    // PlacePlatformLooks groups its work. The calls list holds the order of the two, while moves
    // and places hold their contents.
    struct CapturingPort : RecordingMinigameServices {
        std::vector<std::string> calls;
        std::vector<Move> moves;
        std::vector<Place> places;
        void SetPointProperties(uint32_t property,
                                std::span<const MinigamePointWrite> writes) override {
            calls.push_back("moves " + std::to_string(property));
            for (const MinigamePointWrite& w : writes) moves.emplace_back(w.entity, w.x, w.y, w.z);
        }
        void PlaceModelNodeSet(std::span<const MinigameModelPlace> set,
                               const std::array<float, 9>& rotation, float scale) override {
            // One element of the rotation and the scale stand for both arguments. std::to_string
            // prints six decimals, hence 2.000000 and 0.500000 in the expected text.
            calls.push_back("places " + std::to_string(rotation[1]) + " " + std::to_string(scale));
            for (const MinigameModelPlace& p : set) places.emplace_back(p.shown, p.x, p.y, p.z);
        }
    };
    const std::array<float, 9> turn{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f};
    // Every field its own value: a swapped or dropped one shows.
    constexpr MinigameEntityId kNone = kNoMinigameEntity;
    // Reading the first record: box 11 goes to (1, 2, 3), and reflection 12 to the same x and y
    // with its own height -3. The top is 4. The pairs hold both corners by axis, x {5, 7} and y
    // {6, 8}, so the first corner is (5, 6) and the other (7, 8). The last four are the showings.
    const std::vector<MinigamePlatformLook> looks = {
        {11, 12, 1, 2, 3, -3, 4, {5, 7}, {6, 8}, {21, 22, 23, 24}},
        {kNone, 32, 31, 32, 33, -33, 34, {35, 37}, {36, 38}, {0, 42, 0, 44}},
        {51, kNone, 51, 52, 53, -53, 54, {55, 57}, {56, 58}, {61, 0, 0, 0}},
        {71, 72, 71, 72, 73, -73, 74, {75, 77}, {76, 78}, {0, 0, 0, 0}},
    };
    CapturingPort port;
    port.PlacePlatformLooks(9u, looks, turn, 0.5f);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"moves 9", "places 2.000000 0.500000"}));
    EXPECT_EQ(port.moves, (std::vector<Move>{{11, 1.0f, 2.0f, 3.0f},
                                             {12, 1.0f, 2.0f, -3.0f},
                                             {32, 31.0f, 32.0f, -33.0f},
                                             {51, 51.0f, 52.0f, 53.0f},
                                             {71, 71.0f, 72.0f, 73.0f},
                                             {72, 71.0f, 72.0f, -73.0f}}));
    EXPECT_EQ(port.places, (std::vector<Place>{{21, 5.0f, 6.0f, 4.0f},
                                               {22, 7.0f, 8.0f, 4.0f},
                                               {23, 5.0f, 6.0f, 4.0f},
                                               {24, 7.0f, 8.0f, 4.0f},
                                               {42, 37.0f, 38.0f, 34.0f},
                                               {44, 37.0f, 38.0f, 34.0f},
                                               {61, 55.0f, 56.0f, 54.0f}}));
    // Nothing to move or place: no call.
    CapturingPort empty;
    // Passes just the fourth record, which has a box and a reflection but no showings. The moves
    // go out and the place call is left out, not sent with an empty set.
    empty.PlacePlatformLooks(9u, std::span<const MinigamePlatformLook>(looks.data() + 3, 1), turn,
                             0.5f);
    EXPECT_EQ(empty.calls, std::vector<std::string>{"moves 9"});
    empty.calls.clear();
    empty.PlacePlatformLooks(9u, {}, turn, 0.5f);
    EXPECT_TRUE(empty.calls.empty());
    // A hundred records: still the two calls, with all of them.
    std::vector<MinigamePlatformLook> many;
    for (uint32_t i = 0; i < 100; ++i) {
        MinigamePlatformLook look = looks[0];
        look.box = 1000 + i;
        // Two showings per record, in the first and last slot, make 200 places, and box and
        // reflection make 200 moves. Record 99 ends the lists: its box 1099 is move 198, just
        // ahead of its reflection, and its showing 3099 is place 199 at the other corner.
        look.shown = {2000 + i, 0, 0, 3000 + i};
        look.x = float(i);
        many.push_back(look);
    }
    CapturingPort large;
    large.PlacePlatformLooks(9u, many, turn, 0.5f);
    EXPECT_EQ(large.calls.size(), 2u);
    ASSERT_EQ(large.moves.size(), 200u);
    ASSERT_EQ(large.places.size(), 200u);
    EXPECT_EQ(large.moves[198], (Move{1099, 99.0f, 2.0f, 3.0f}));
    EXPECT_EQ(large.places[199], (Place{3099, 7.0f, 8.0f, 4.0f}));
    // On the recording double each lands where the single calls put it.
    RecordingMinigameServices recording;
    const MinigameEntityId box = recording.AddEntity("Box");
    // The file has to be registered before LoadModelFile asks for it. The id that ShowModelNodes
    // returns is the key under which the double keeps the showing.
    recording.files["n.kyf"] = "kyf";
    const uint32_t shown = recording.ShowModelNodes(recording.LoadModelFile("n.kyf"));
    MinigamePlatformLook one = looks[0];
    one.box = box;
    one.reflection = kNoMinigameEntity;
    // The second slot is used, so the showing must land on the other corner (7, 8) at the top 4.
    // An id in the wrong slot would give (5, 6).
    one.shown = {0, shown, 0, 0};
    recording.PlacePlatformLooks(9u, std::span<const MinigamePlatformLook>(&one, 1), turn, 0.5f);
    EXPECT_EQ(recording.Find(box)->points[9u], (std::vector<float>{1.0f, 2.0f, 3.0f}));
    // Asserted first because the lines below use operator[], which would add an empty showing if
    // the id were missing.
    ASSERT_EQ(recording.showings.count(shown), 1u);
    EXPECT_EQ(recording.showings[shown].position, (std::array<float, 3>{7.0f, 8.0f, 4.0f}));
    EXPECT_EQ(recording.showings[shown].rotation, turn);
    EXPECT_EQ(recording.showings[shown].scale, 0.5f);
}

TEST(MinigamePort, ANodeFloatBatchSetsEachDatumInOrder) {
    RecordingMinigameServices port;
    const MinigameEntityId a = port.AddEntity("A");
    // Range0 appears twice with Range1 between, so the result of 4.0 proves that the later value
    // wins and that the batch isn't cut short at a repeated name.
    const std::array<MinigameNodeFloat, 3> values{
        {{"Range0", 1.5f}, {"Range1", 2.5f}, {"Range0", 4.0f}}};
    port.SetNodeFloats(a, "Plane", values);
    EXPECT_FLOAT_EQ(port.Find(a)->nodeFloats["Plane"]["Range0"], 4.0f);
    EXPECT_FLOAT_EQ(port.Find(a)->nodeFloats["Plane"]["Range1"], 2.5f);
    // An empty batch must not even create the node's entry, which is why the check counts keys
    // instead of reading a value.
    port.SetNodeFloats(a, "Other", {});
    EXPECT_EQ(port.Find(a)->nodeFloats.count("Other"), 0u);
}
