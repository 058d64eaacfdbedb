// The note-detection built-ins over readings of fake hosts.
#include <gtest/gtest.h>

#include "Application/Win32/tests/ScriptTestSupport.h"

namespace {

using namespace scripttest;

// Finds a detection row by its script name so that a test can hand its body typed arguments
// through CallBody, with no Lua state involved. The tests first fill the fake detection's codes,
// which say which input ID sits in which host slot, and its readings, one per slot, and then
// compare the result or the calls that the fake logged. Where conversion of Lua values matters,
// they go through LuaModule instead.
const TQBuiltinSpec& DetectionRow(const char* name) {
    return FindRow(TQDetectionBuiltins(), name);
}

TEST(ScriptDetectionBuiltins, StringAndFretGiveTheMidiNoteOfEitherTable) {
    FakeWorld world;
    // The result is the open string's note plus the fret. Standard string 5 opens at 64, so fret 3
    // gives 67, and Bass string 0 opens at 28, so fret 5 gives 33. Bass string 4 holds -1, which
    // is still added to: fret 5 gives 4. A class name such as "Ukulele" reads the same value as
    // Standard.
    const struct {
        const char* guitarClass;
        int64_t string, fret, tuning, expected;
    } cases[] = {
        {"Standard", 0, 0, 0, 40}, {"Standard", 5, 3, 0, 67}, {"Bass", 0, 5, 0, 33},
        {"Standard", 0, 0, 1, 38}, {"Standard", 3, 2, 2, 56}, {"Standard", 1, 0, 3, 43},
        {"Standard", 2, 0, 3, 50}, {"Bass", 4, 0, 0, -1},     {"Bass", 4, 5, 0, 4},
        {"Ukulele", 5, 0, 0, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.guitarClass) + " " + std::to_string(c.string) + " " +
                     std::to_string(c.fret) + " " + std::to_string(c.tuning));
        EXPECT_EQ(CallBody(world, DetectionRow("TQMusicService_ConvertStringFretToMidiValue"),
                           {Text(c.guitarClass), Integer(c.string), Integer(c.fret), Integer(c.tuning)})
                      .result.integer,
                  c.expected);
    }
    // Typed arguments would bypass the readers, so these two calls are made from Lua.
    LuaModule lua(world);
    EXPECT_EQ(lua.Run("TourStage.TQMusicService_ConvertStringFretToMidiValue('Bass', 'x', 1, 0)"),
              "Error in TourStageBuiltins::TQMusicService_ConvertStringFretToMidiValue (arg 2), "
              "expected 'int' got 'string'");
    // The string '1' is accepted as a number and 2.7 loses its fraction. Bass string 1 opens at
    // 33, so the note is 33 + 2 = 35; rounding up would give 36.
    EXPECT_EQ(lua.Run("assert(TourStage.TQMusicService_ConvertStringFretToMidiValue('Bass', '1', "
                      "2.7, 0) == 35)"),
              "");
}

TEST(ScriptDetectionBuiltins, InputIdsFindTheirSlotButNeverTheCodeForNothing) {
    FakeWorld world;
    // The result is the index of the slot whose code equals the input ID, or -1. With codes 1, 2,
    // 0, 3 the ID 0 gives slot 2. Code 5 fills three slots in the first set, yet asking for 5
    // still gives -1.
    const struct {
        int32_t codes[4];
        int64_t input, expected;
    } cases[] = {{{0, 5, 5, 5}, 0, 0},  {{0, 5, 5, 5}, 2, -1}, {{0, 5, 5, 5}, 5, -1},
                 {{1, 2, 0, 3}, 0, 2},  {{1, 2, 0, 3}, 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // One world serves all the cases, so all four codes are overwritten on every pass.
        std::copy(std::begin(c.codes), std::end(c.codes), world.detection->codes);
        EXPECT_EQ(CallBody(world, DetectionRow("TQPlayerInput_PlayerInputIdToInput"), {Integer(c.input)})
                      .result.integer,
                  c.expected);
    }
}

// Host 0 holds input 0; a reading per case.
struct ReadingCase {
    const char* name;
    const char* builtin;
    TQDetectorReading reading;
    // The first argument is the input ID, 0 in every case; the guitar cases add a second number.
    std::vector<TQScriptValue> args;
    bool expected;
};

// Sets just the two levels and leaves hasFrame and usesPrecisionTuner at their defaults.
TQDetectorReading Quiet(float highest, float volPercent) {
    TQDetectorReading r;
    r.highestVolume = highest;
    r.volPercent = volPercent;
    return r;
}

// The volume stays fixed at -20 dB, so cases built here differ in pitch and peaks alone. The peaks
// are taken by value and moved into the reading.
TQDetectorReading Frame(float pitch, std::vector<TQScriptPeak> peaks = {}) {
    TQDetectorReading r;
    r.volume = -20.0f;
    r.hasFrame = true;
    r.framePitch = pitch;
    r.framePeaks = std::move(peaks);
    return r;
}

// Leaves the frame fields untouched, so a positive result has to come from the tuner's pitch and
// volume.
TQDetectorReading Tuner(float pitch, float volume) {
    TQDetectorReading r;
    r.usesPrecisionTuner = true;
    r.tunerPitch = pitch;
    r.tunerVolume = volume;
    return r;
}

TEST(ScriptDetectionBuiltins, SilenceGuitarAndBassTestsFollowTheirThresholds) {
    // Either level can make an input silent: -60 dB is silent even at 90 percent, while at -40 dB
    // the percentage decides, with 35.0 still heard and 34.9 silent. The guitar cases accept pitch
    // 52 and refuse 50 and 54 on either side. A bass peak at 28 counts when it is the strongest,
    // but not at half the strength of a peak at 45.
    const ReadingCase cases[] = {
        {"silent at -60 dB", "TQNoteDetector_IsSilent", Quiet(-60, 90), {Integer(0)}, true},
        {"-40 dB at 35.0", "TQNoteDetector_IsSilent", Quiet(-40, 35), {Integer(0)}, false},
        {"-40 dB at 34.9", "TQNoteDetector_IsSilent", Quiet(-40, 34.9f), {Integer(0)}, true},
        {"guitar 52", "TQNoteDetector_AreGuitarNotesPlaying", Frame(52), {Integer(0), Integer(40)}, true},
        {"guitar 50", "TQNoteDetector_AreGuitarNotesPlaying", Frame(50), {Integer(0), Integer(40)}, false},
        {"guitar 54", "TQNoteDetector_AreGuitarNotesPlaying", Frame(54), {Integer(0), Integer(40)}, false},
        {"guitar peak at half", "TQNoteDetector_AreGuitarNotesPlaying",
         Frame(-1, {{50, 1.0f}, {70, 0.5f}}), {Integer(0), Integer(-1)}, true},
        {"guitar tuner", "TQNoteDetector_AreGuitarNotesPlaying", Tuner(52, -40),
         {Integer(0), Integer(40)}, true},
        {"guitar tuner quiet", "TQNoteDetector_AreGuitarNotesPlaying", Tuner(52, -51),
         {Integer(0), Integer(40)}, false},
        {"bass pitch 30", "TQNoteDetector_AreBassNotesPlaying", Frame(30, {{28, 1.0f}}), {Integer(0)}, false},
        {"bass strongest 28", "TQNoteDetector_AreBassNotesPlaying", Frame(40, {{28, 1.0f}}), {Integer(0)}, true},
        {"bass peak at half", "TQNoteDetector_AreBassNotesPlaying",
         Frame(40, {{45, 1.0f}, {28, 0.5f}}), {Integer(0)}, false},
        {"bass tuner", "TQNoteDetector_AreBassNotesPlaying", Tuner(30, -50), {Integer(0)}, true},
        {"clipping frame", "TQNoteDetector_IsInputClipping", [] {
             // Frame has no parameter for frameVolume, so this lambda sets it afterwards and is
             // called in place, which keeps the case inside the initializer.
             TQDetectorReading r = Frame(40);
             r.frameVolume = -9.0f;
             return r;
         }(), {Integer(0)}, true},
        {"not clipping tuner", "TQNoteDetector_IsInputClipping", Tuner(40, -10), {Integer(0)}, false},
    };
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world per case keeps one reading from leaking into the next.
        FakeWorld world;
        world.detection->codes[0] = 0;
        world.detection->readings[0] = c.reading;
        EXPECT_EQ(CallBody(world, DetectionRow(c.builtin), c.args).result.boolean, c.expected);
    }
}

TEST(ScriptDetectionBuiltins, ChordsTuningPeaksAndPeakCounts) {
    FakeWorld world;
    // Input ID 2 sits in slot 1, so using the ID itself as an index would miss readings[1].
    world.detection->codes[1] = 2;
    TQDetectorReading reading = Quiet(-30, 60);
    reading.tuningPeaks = {{1.5f, 2.5f}};
    world.detection->readings[1] = reading;
    // The index picks the peak and the second number picks one of its two values. There is one
    // peak here, so index 1, index -1 and value number 2 all give -1.0.
    const auto peak = [&](int64_t index, int64_t which) {
        return CallBody(world, DetectionRow("TQNoteDetector_GetTuningPeak"),
                        {Integer(2), Integer(index), Integer(which)})
            .result.number;
    };
    EXPECT_EQ(peak(0, 0), 1.5);
    EXPECT_EQ(peak(0, 1), 2.5);
    EXPECT_EQ(peak(0, 2), -1.0);
    EXPECT_EQ(peak(1, 0), -1.0);
    EXPECT_EQ(peak(-1, 0), -1.0);

    EXPECT_TRUE(CallBody(world, DetectionRow("TQNoteDetector_IsChordBeingPlayed"),
                         {Integer(2), Integer(-1), Integer(45), Integer(52), Integer(57),
                          Integer(-1), Integer(-1)})
                    .result.boolean);
    // The log shows host slot 1, not input ID 2, and the six string values unchanged, -1 included.
    // The eighth argument was left out and arrives as mode 0.
    EXPECT_TRUE(world.log.Has("Chord 1 -1 45 52 57 -1 -1 mode 0"));
    // Below 50 % the detector is not asked.
    world.detection->readings[1].volPercent = 49.0f;
    // The chord entry logged above has to go first, or the check for an empty log would fail.
    world.log.calls.clear();
    EXPECT_FALSE(CallBody(world, DetectionRow("TQNoteDetector_IsChordBeingPlayed"),
                          {Integer(2), Integer(1), Integer(2), Integer(3), Integer(4), Integer(5),
                           Integer(6), Integer(1)})
                     .result.boolean);
    EXPECT_TRUE(world.log.calls.empty());

    // Three of the six strings carry a note, and the text has three counts. The strings at -1 add
    // no entry, so counts 3, 0 and 12 read "3,0,12".
    const std::vector<TQScriptValue> chord = {Integer(2), Integer(40), Integer(45), Integer(50),
                                              Integer(-1), Integer(-1), Integer(-1), Number(0.8)};
    EXPECT_EQ(CallBody(world, DetectionRow("TQNoteDetector_GetNumPeaksInChord"), chord).result.text,
              "0,0,0");
    world.detection->peakCounts[0] = 3;
    world.detection->peakCounts[2] = 12;
    EXPECT_EQ(CallBody(world, DetectionRow("TQNoteDetector_GetNumPeaksInChord"), chord).result.text,
              "3,0,12");
}

TEST(ScriptDetectionBuiltins, FirstInstrumentBuiltInsAndPrecisionSlotsPickTheirHosts) {
    FakeWorld world;
    // Slot 3 holds input 0. The calibration and average-volume calls take no input ID and still
    // log host 3, so they go to the slot with code 0 and not to slot 0.
    world.detection->codes[0] = 2;
    world.detection->codes[3] = 0;
    CallBody(world, DetectionRow("TQNoteDetector_StartCalibration"), {});
    CallBody(world, DetectionRow("TQNoteDetector_GetAvgVolume"), {Integer(8)});
    // This built-in takes the slot number itself, without a lookup in codes: 0, 3 and 4 arrive
    // unchanged, and -1 arrives as 4.
    for (int64_t slot : {0, 3, 4, -1}) {
        CallBody(world, DetectionRow("TQNoteDetector_SetUsePrecisionTunerFromInputID"),
                 {Integer(slot), Boolean(true)});
    }
    // Here the first argument is an input ID. ID 2 is the code in slot 0, hence "Precision 0 off"
    // at the end of the log.
    CallBody(world, DetectionRow("TQNoteDetector_SetUsePrecisionTuner"), {Integer(2), Boolean(false)});
    EXPECT_EQ(world.log.calls,
              (std::vector<std::string>{"Calibrate 3", "AverageVolume 3 8 0", "Precision 0 on",
                                        "Precision 3 on", "Precision 4 on", "Precision 4 on",
                                        "Precision 0 off"}));
    // Without hosts every reading is neutral.
    EXPECT_EQ(CallBody(world, DetectionRow("TQNoteDetector_GetVolume"), {Integer(7)}).result.number, 0.0);
    // No slot holds ID 7. The neutral answer is false, so an input that is not there does not read
    // as silent.
    EXPECT_FALSE(CallBody(world, DetectionRow("TQNoteDetector_IsSilent"), {Integer(7)}).result.boolean);
}

TEST(ScriptDetectionBuiltins, ReadersRefuseTextWhereANumberBelongs) {
    FakeWorld world;
    world.detection->codes[0] = 4;
    TQDetectorReading reading;
    reading.volume = -12.5f;
    world.detection->readings[0] = reading;
    LuaModule lua(world);
    // This reader words its refusal differently from the note conversion above: the message starts
    // with "Type error" and names 'tov::SInt32' in place of 'int'.
    EXPECT_EQ(lua.Run("TourStage.TQNoteDetector_GetVolume('loud')"),
              "Type error in bapiLua::LuaTraits<int>::FromLuaObject (arg 1), expected "
              "'tov::SInt32' got 'string'");
    // The string '4' becomes ID 4, which finds slot 0. The value -12.5 is exact in a float, so the
    // script can compare it with ==.
    EXPECT_EQ(lua.Run("assert(TourStage.TQNoteDetector_GetVolume('4') == -12.5)"), "");
}

}  // namespace
