// The note-detection and tuning built-ins: what the detectors of the
// players' inputs measure, the tuner and its precision mode, calibration,
// recording and playback, and the pitch helpers. Every measurement comes
// from one reading of the host, copied under its detector's lock.
#include <cmath>
#include <cstdio>

#include "Application/Win32/script/ScriptFamilies.h"
#include "Application/Win32/script/ScriptWorld.h"

namespace {
namespace detection_builtins {

// Turns script calls about note detection into reads and commands on the detection interface. Most
// bodies take an input code as argument 0, resolve it to a host slot, and then either copy one
// reading of that host and derive the answer from it, or pass the remaining arguments on to the
// detector. A few always ask about input code 0 and use their arguments for something else. The
// bodies keep no state between calls, and one that returns without writing leaves the result at
// its initial false, 0 or empty text. The table at the end ties each script name to its body and
// argument kinds.
constexpr int32_t kNoInput = 5;
constexpr int32_t kPlayerSlots = 4;
constexpr float kSilentVolume = -55.0f;   // dB
// Tested with "below", so a level of exactly -50 counts as playing, just as exactly -55 is not yet
// silent.
constexpr float kPlayingVolume = -50.0f;  // dB
constexpr float kClippingVolume = -10.0f;  // dB

// The host of an input code: the first slot holding it, else the default.
int32_t HostOfInput(ITQScriptDetection& detection, int32_t input) {
    // Code 5 skips the search, so a slot that itself reports 5 is never matched.
    if (input == kNoInput) return ITQScriptDetection::kDefaultHost;
    for (int32_t slot = 0; slot < kPlayerSlots; ++slot) {
        if (detection.GetInputCode(slot) == input) return slot;
    }
    return ITQScriptDetection::kDefaultHost;
}

// The host of the first connected instrument (code 0), else the default.
int32_t FirstInstrumentHost(ITQScriptDetection& detection) {
    return HostOfInput(detection, 0);
}

// One snapshot and the slot it came from. The host is kept so that a body can make a further call
// on the same detector, as IsChordBeingPlayed does. When valid is false the values must not decide
// an answer.
struct Reading {
    bool valid = false;
    int32_t host = ITQScriptDetection::kDefaultHost;
    TQDetectorReading values;
};

// Bodies call this once and test several fields of the copy. Reading again between two tests could
// mix measurements from different moments.
Reading ReadInput(TQScriptWorld& w, int32_t input) {
    Reading r;
    r.host = HostOfInput(w.Detection(), input);
    r.valid = w.Detection().Read(r.host, r.values);
    return r;
}

// For built-ins that always ask about input code 0, such as IsNoteRinging, whose argument 0 is a
// note and not an input code.
Reading ReadFirstInstrument(TQScriptWorld& w) {
    Reading r;
    r.host = FirstInstrumentHost(w.Detection());
    r.valid = w.Detection().Read(r.host, r.values);
    return r;
}

// Relies on the row having the input code as its first argument. A code that no slot holds does
// not drop a command: it goes to the default host.
int32_t InputHost(TQScriptWorld& w, const TQScriptCall& c) {
    return HostOfInput(w.Detection(), c.Int(0));
}

// The six per-string notes from argument `first` on.
void ReadNotes(const TQScriptCall& c, int first, int32_t notes[6]) {
    // Reads six consecutive arguments, so `first` can be at most 3 with nine argument places. The
    // callers use 1 and 2.
    for (int i = 0; i < 6; ++i) notes[i] = c.Int(first + i);
}

// A peak of the frame with the note that is the strongest, or whose
// amplitude passes the share of the strongest (strictly or not).
bool HasStrongPeak(const TQDetectorReading& r, int32_t note, bool strictlyAboveHalf) {
    if (r.framePeaks.empty()) return false;
    // The list has to be ordered with the strongest peak first, since the front amplitude is the
    // measure for all the others.
    const float strongest = r.framePeaks.front().amplitude;
    for (size_t i = 0; i < r.framePeaks.size(); ++i) {
        if (r.framePeaks[i].note != note) continue;
        // The front peak passes without the share test; with an amplitude of 0 it would otherwise
        // fail the strict comparison.
        if (i == 0) return true;
        const float amplitude = r.framePeaks[i].amplitude;
        // The first peak with the note decides, and later ones with the same note are not looked
        // at. With a strongest amplitude of 8, a peak of 4 passes the non-strict test and fails
        // the strict one.
        return strictlyAboveHalf ? amplitude > strongest * 0.5f : amplitude >= strongest * 0.5f;
    }
    return false;
}

void IsRecordingAllowed(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadInput(w, c.Int(0));
    c.ReturnBool(r.valid && r.values.recordingAllowed);
}
void AllowRecording(TQScriptWorld& w, TQScriptCall& c) {
    w.Detection().SetRecordingAllowed(InputHost(w, c), c.Bool(1));
}
void AllowPlayback(TQScriptWorld& w, TQScriptCall& c) {
    w.Detection().AllowPlayback(InputHost(w, c), c.Bool(1));
}
void StartCalibration(TQScriptWorld& w, TQScriptCall&) {
    w.Detection().StartCalibration(FirstInstrumentHost(w.Detection()));
}
// A row needs a body even when there is nothing to do. The argument count and kind are still
// checked before it runs.
void Nothing(TQScriptWorld&, TQScriptCall&) {}
void SetNavigationId(TQScriptWorld& w, TQScriptCall& c) {
    w.Detection().SetNavigationId(FirstInstrumentHost(w.Detection()), c.U64(0));
}

// A number read from the host's reading; 0 without a host.
template <float TQDetectorReading::*Field>
void ReadNumber(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadInput(w, c.Int(0));
    c.ReturnNumber(r.valid ? r.values.*Field : 0.0f);
}
// The field is a template argument, so each instantiation is a plain function whose address fits
// the body column of a row. Without a valid reading the answer is false.
template <bool TQDetectorReading::*Field>
void ReadFlag(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadInput(w, c.Int(0));
    c.ReturnBool(r.valid && r.values.*Field);
}

void GetTuningPitch(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadInput(w, c.Int(0));
    if (!r.valid) return;
    // The flag and both pitches come from the same copy, so the choice and the value belong to the
    // same moment.
    c.ReturnNumber(r.values.usesPrecisionTuner ? r.values.tunerPitch : r.values.tuningPitch);
}
// Arguments 2 to 4 are optional: a script that passes only two values reaches the detector with 0,
// true and true.
void GetAvgTuningPitch(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnNumber(w.Detection().AverageTuningPitch(InputHost(w, c), c.Int(1), c.Int(2), c.Bool(3),
                                                     c.Bool(4)));
}
// Argument 0 is not an input code here; the host is always the one found for code 0.
void GetAvgVolume(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnNumber(
        w.Detection().AverageVolume(FirstInstrumentHost(w.Detection()), c.Int(0), c.Int(1)));
}
void IsNoteRinging(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadFirstInstrument(w);
    c.ReturnBool(r.valid && r.values.ringingNote == c.Int(0));
}
void IsInTuneQuick(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadInput(w, c.Int(0));
    const float pitch = r.values.tuningPitch;
    // Negative pitches are refused first, so -0.1 does not match a target of 0. For target 40, a
    // pitch of 40.2 passes and 39.6 does not.
    c.ReturnBool(r.valid && pitch >= 0.0f && std::fabs(pitch - static_cast<float>(c.Int(1))) < 0.3f);
}

// The open strings' notes of the two tables, and the tunings that lower them.
int32_t MidiNoteOfString(bool bass, int32_t string, int32_t fret, uint32_t tuning) {
    static constexpr int32_t kGuitar[6] = {40, 45, 50, 55, 59, 64};
    static constexpr int32_t kBass[4] = {28, 33, 38, 43};
    int32_t open = -1;
    if (bass && string >= 0 && string < 4) open = kBass[string];
    if (!bass && string >= 0 && string < 6) open = kGuitar[string];
    // Only a string found in its table is lowered; the -1 of an unknown string is not shifted by
    // the tuning.
    if (open >= 0) {
        // Tuning 1 lowers string 0 by two: guitar string 0 at fret 3 gives 40 - 2 + 3 = 41. Tuning
        // 2 lowers every string by one. Tuning 3 lowers strings 0, 1 and 5 by two, so the open
        // guitar becomes 38, 43, 50, 55, 59, 62. Other values leave the table as it is.
        if (tuning == 1 && string == 0) open -= 2;
        if (tuning == 2) open -= 1;
        if (tuning == 3 && (string == 0 || string == 1 || string == 5)) open -= 2;
    }
    return open + fret;
}
void ConvertStringFretToMidiValue(TQScriptWorld&, TQScriptCall& c) {
    // Only the exact text "Bass" selects the bass table; any other text reads the guitar one. Bass
    // string 1 at fret 5 with tuning 0 gives 33 + 5 = 38.
    c.ReturnInteger(MidiNoteOfString(c.Text(0) == "Bass", c.Int(1), c.Int(2), c.UInt(3)));
}
void PlayerInputIdToInput(TQScriptWorld& w, TQScriptCall& c) {
    const int32_t input = c.Int(0);
    int32_t found = -1;
    // Unlike HostOfInput, a missing code gives -1 and not the default host, so a script can tell
    // that no slot holds it. Code 5 never enters the loop, and the lowest matching slot ends it.
    for (int32_t slot = 0; input != kNoInput && slot < kPlayerSlots && found < 0; ++slot) {
        if (w.Detection().GetInputCode(slot) == input) found = slot;
    }
    c.ReturnInteger(found);
}
void GetDebugStr(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadInput(w, c.Int(0));
    if (r.valid) c.ReturnString(r.values.debugText);
}
void GetNDID(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadInput(w, c.Int(0));
    c.ReturnInteger(r.valid ? r.values.noteId : 0);
}
void GetTuningPeak(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadInput(w, c.Int(0));
    const int32_t index = c.Int(1);
    const int32_t which = c.Int(2);
    // The negative test must come before the cast to size_t below, which would turn -1 into a huge
    // index. A refused call answers -1, not 0.
    if (!r.valid || index < 0 || index >= static_cast<int32_t>(r.values.tuningPeaks.size()) ||
        (which != 0 && which != 1)) {
        c.ReturnNumber(-1.0);
        return;
    }
    const auto& peak = r.values.tuningPeaks[static_cast<size_t>(index)];
    c.ReturnNumber(which == 0 ? peak.first : peak.second);
}
void IsChordBeingPlayed(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadInput(w, c.Int(0));
    // A quiet input answers false without the chord match being run: a level below -55 dB or a
    // volPercent under 50 is enough.
    if (!r.valid || r.values.highestVolume < kSilentVolume || r.values.volPercent < 50.0f) return;
    int32_t notes[6];
    ReadNotes(c, 1, notes);
    // Uses the host of the reading, so the level test and the match concern the same detector.
    // Argument 7 is 0 when the script leaves it out.
    c.ReturnBool(w.Detection().MatchChord(r.host, notes, c.Int(7)));
}
void WasOnsetDetected(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadFirstInstrument(w);
    c.ReturnBool(r.valid && r.values.onset);
}
// Without a valid reading the answer is false, so "not silent" does not prove that there is a
// signal. A volPercent from 35 to just under 50 at a sufficient level is neither silent here nor
// enough for IsChordBeingPlayed.
void IsSilent(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadInput(w, c.Int(0));
    c.ReturnBool(r.valid &&
                 (r.values.highestVolume < kSilentVolume || r.values.volPercent < 35.0f));
}
void IsHarmonicBeingPlayed(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(w.Detection().IsHarmonicPlayed(InputHost(w, c), c.Int(1), c.Int(2), c.Int(3)));
}
void SetUsePrecisionTuner(TQScriptWorld& w, TQScriptCall& c) {
    w.Detection().SetUsePrecisionTuner(InputHost(w, c), c.Bool(1));
}
void SetUsePrecisionTunerFromInputID(TQScriptWorld& w, TQScriptCall& c) {
    const int32_t slot = c.Int(0);
    // Argument 0 is a slot, not an input code, so it is range-checked instead of searched for. The
    // -1 that PlayerInputIdToInput gives for a missing input ends at the default host.
    const int32_t host = slot >= 0 && slot < kPlayerSlots ? slot : ITQScriptDetection::kDefaultHost;
    w.Detection().SetUsePrecisionTuner(host, c.Bool(1));
}
void IsUsingPrecisionTuner(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(w.Detection().IsUsingPrecisionTuner(InputHost(w, c)));
}
void DoTask(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnString(w.Detection().DoBenchmarkTask(c.Text(0), c.Text(1)));
}
void GetNDProperty(TQScriptWorld& w, TQScriptCall& c) {
    // The c_str pointers belong to the call's own texts and are good only while the call lives.
    c.ReturnNumber(
        w.Detection().GetProperty(InputHost(w, c), c.Text(1).c_str(), c.Text(2).c_str()));
}
void GetNumPeaksInChord(TQScriptWorld& w, TQScriptCall& c) {
    int32_t notes[6];
    ReadNotes(c, 1, notes);
    int32_t counts[3] = {0, 0, 0};
    w.Detection().CountChordPeaks(InputHost(w, c), notes, c.Float(7), counts);
    // Three 32-bit numbers take at most 11 characters each; with two commas and the terminator
    // that is 36, so the text is never cut.
    char text[48];
    std::snprintf(text, sizeof(text), "%d,%d,%d", counts[0], counts[1], counts[2]);
    c.ReturnString(text);
}
void GetChordProperty(TQScriptWorld& w, TQScriptCall& c) {
    int32_t notes[6];
    // The notes start at argument 2 because argument 1 is the property's name.
    ReadNotes(c, 2, notes);
    c.ReturnNumber(w.Detection().GetChordProperty(InputHost(w, c), c.Text(1).c_str(), notes));
}
void CalcTremoloCount(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnInteger(w.Detection().CountTremolo(InputHost(w, c), c.Int(1)) ? 1 : 0);
}
void GetPumpMeterValue(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadInput(w, c.Int(0));
    // The small addition keeps a value just under a whole number from losing one when the fraction
    // is cut: 2.9999995 gives 3, not 2.
    const float value = r.values.pumpMeterValue + 0.000001f;
    // The fraction cut off; a value no 32-bit integer holds gives 0.
    c.ReturnInteger(r.valid && std::isfinite(value) && std::fabs(value) < 2.0e9f
                        ? static_cast<int32_t>(value)
                        : 0);
}
void InitPumpMeter(TQScriptWorld& w, TQScriptCall& c) {
    w.Detection().InitPumpMeter(InputHost(w, c), c.Float(1), c.Float(2), c.Float(3), c.Float(4));
}
void AreBassNotesPlaying(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadInput(w, c.Int(0));
    if (!r.valid) return;
    const TQDetectorReading& v = r.values;
    // With the precision tuner in use, its own volume and pitch decide alone and the frame's peaks
    // are not consulted: -45 dB at pitch 28 gives true.
    if (v.usesPrecisionTuner) {
        c.ReturnBool(v.tunerVolume >= kPlayingVolume && v.tunerPitch < 33.0f);
        return;
    }
    if (v.volume < kPlayingVolume || !v.hasFrame || 33.0f > v.framePitch) return;
    // 26 is the lowest bass note of MidiNoteOfString, 28, lowered by two; 32 is the last note
    // below the next string's 33. When no note passes, the result stays false.
    for (int32_t note = 26; note <= 32; ++note) {
        if (HasStrongPeak(v, note, true)) {
            c.ReturnBool(true);
            return;
        }
    }
}
void AreGuitarNotesPlaying(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadInput(w, c.Int(0));
    if (!r.valid) return;
    const TQDetectorReading& v = r.values;
    const float base = static_cast<float>(c.Int(1));
    // Both ends are exclusive: with a base of 40, a pitch of 51 is inside, while 50 and 54 are
    // outside.
    auto inWindow = [&](float p) { return base + 5 < p && base + 10 < p && p < base + 14; };
    if (v.usesPrecisionTuner) {
        c.ReturnBool(v.tunerVolume >= kPlayingVolume && inWindow(v.tunerPitch));
        return;
    }
    if (v.volume < kPlayingVolume || !v.hasFrame) return;
    // A negative argument asks for any strong peak from 64, the highest open guitar string, to 83,
    // nineteen frets above it. A peak of exactly half the strongest amplitude counts here, unlike
    // in the bass check.
    if (c.Int(1) < 0) {
        for (int32_t note = 64; note <= 83; ++note) {
            if (HasStrongPeak(v, note, false)) {
                c.ReturnBool(true);
                return;
            }
        }
        return;
    }
    c.ReturnBool(v.framePitch >= 0.0f && inWindow(v.framePitch));
}
void IsInputClipping(TQScriptWorld& w, TQScriptCall& c) {
    const Reading r = ReadInput(w, c.Int(0));
    if (!r.valid) return;
    // The level comes from whichever measurement is in use. Exactly -10 dB is not yet clipping.
    const float level = r.values.usesPrecisionTuner ? r.values.tunerVolume : r.values.frameVolume;
    c.ReturnBool(level > kClippingVolume);
}
void GetNumGuitarsConnected(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnInteger(w.Detection().CountConnectedInputs());
}

using namespace TQArg;
namespace R = TQResult;
using D = TQDetectorReading;
constexpr TQArgSpec kStartZero = Optional(TQArgKind::kInt, 0);
// The default holds only when the script stops before this argument. An explicit nil is read as
// false, so passing nil and leaving the argument out give opposite values.
constexpr TQArgSpec kRequireTrue = Optional(TQArgKind::kBool, 1);
constexpr TQArgSpec kModeZero = Optional(TQArgKind::kInt, 0);
constexpr TQArgSpec kEmptyText = Optional(TQArgKind::kString, 0, "");

// The argument kinds must agree with the readers each body uses, since a kind fills only its own
// field: c.Float on a kInt argument would see 0. The result kind must likewise match the Return
// call. The Lua closures refer to these rows, so the table needs its static lifetime.
const TQBuiltinSpec kDetectionRows[] = {
    {"TQNoteDetector_IsRecordingAllowed", 1, 1, {Int}, R::Bool, &IsRecordingAllowed},
    {"TQNoteDetector_AllowRecording", 2, 2, {Int, Bool}, R::None, &AllowRecording},
    {"TQNoteDetector_AllowPlayback", 2, 2, {Int, Bool}, R::None, &AllowPlayback},
    {"TQNoteDetector_StartCalibration", 0, 0, {}, R::None, &StartCalibration},
    {"TQNoteDetector_OnTunerKey", 1, 1, {Int}, R::None, &Nothing},
    {"TQNoteDetector_SetNavigationId", 1, 1, {U64}, R::None, &SetNavigationId},
    {"TQNoteDetector_GetVolume", 1, 1, {Int}, R::Number, &ReadNumber<&D::volume>},
    {"TQNoteDetector_GetVolumePercent", 1, 1, {Int}, R::Number, &ReadNumber<&D::volumePercent>},
    {"TQNoteDetector_GetTuningPitch", 1, 1, {Int}, R::Number, &GetTuningPitch},
    {"TQNoteDetector_GetAvgTuningPitch", 2, 5, {Int, Int, kStartZero, kRequireTrue, kRequireTrue},
     R::Number, &GetAvgTuningPitch},
    {"TQNoteDetector_GetAvgVolume", 1, 2, {Int, kStartZero}, R::Number, &GetAvgVolume},
    {"TQNoteDetector_IsNoteRinging", 1, 1, {Int}, R::Bool, &IsNoteRinging},
    {"TQNoteDetector_IsInTuneQuick", 2, 2, {Int, Int}, R::Bool, &IsInTuneQuick},
    {"TQMusicService_ConvertStringFretToMidiValue", 4, 4, {String, StrictInt, StrictInt, UInt},
     R::Integer, &ConvertStringFretToMidiValue},
    {"TQPlayerInput_PlayerInputIdToInput", 1, 1, {Int}, R::Integer, &PlayerInputIdToInput},
    {"TQNoteDetector_GetDebugStr", 1, 1, {Int}, R::String, &GetDebugStr},
    {"TQNoteDetector_GetMaxAC", 1, 1, {Int}, R::Number, &ReadNumber<&D::maxAutocorrelation>},
    {"TQNoteDetector_GetTuningPeak", 3, 3, {Int, Int, Int}, R::Number, &GetTuningPeak},
    {"TQNoteDetector_GetNDID", 1, 1, {Int}, R::Integer, &GetNDID},
    {"TQNoteDetector_IsChord", 1, 1, {Int}, R::Bool, &ReadFlag<&D::chord>},
    {"TQNoteDetector_IsChordBeingPlayed", 7, 8, {Int, Int, Int, Int, Int, Int, Int, kModeZero},
     R::Bool, &IsChordBeingPlayed},
    {"TQNoteDetector_WasOnsetDetected", 1, 1, {Int}, R::Bool, &WasOnsetDetected},
    {"TQNoteDetector_GetQuickTuningPitch", 1, 1, {Int}, R::Number,
     &ReadNumber<&D::quickTuningPitch>},
    {"TQNoteDetector_IsSilent", 1, 1, {Int}, R::Bool, &IsSilent},
    {"TQNoteDetector_IsHarmonicBeingPlayed", 3, 4, {Int, Int, Int, kModeZero}, R::Bool,
     &IsHarmonicBeingPlayed},
    {"TQNoteDetector_SetUsePrecisionTuner", 2, 2, {Int, Bool}, R::None, &SetUsePrecisionTuner},
    {"TQNoteDetector_SetUsePrecisionTunerFromInputID", 2, 2, {Int, Bool}, R::None,
     &SetUsePrecisionTunerFromInputID},
    {"TQNoteDetector_IsUsingPrecisionTuner", 1, 1, {Int}, R::Bool, &IsUsingPrecisionTuner},
    {"TQBenchmarker_DoTask", 2, 2, {String, String}, R::String, &DoTask},
    {"TQNoteDetector_GetNDProperty", 2, 3, {Int, String, kEmptyText}, R::Number, &GetNDProperty},
    {"TQNoteDetector_GetNumPeaksInChord", 8, 8, {Int, Int, Int, Int, Int, Int, Int, Float},
     R::String, &GetNumPeaksInChord},
    {"TQNoteDetector_GetChordProperty", 8, 9,
     {Int, String, Int, Int, Int, Int, Int, Int, kEmptyText}, R::Number, &GetChordProperty},
    {"TQNoteDetector_CalcTremoloCount", 2, 2, {Int, Int}, R::Integer, &CalcTremoloCount},
    {"TQNoteDetector_GetPumpMeterValue", 1, 1, {Int}, R::Integer, &GetPumpMeterValue},
    {"TQNoteDetector_InitPumpMeter", 5, 5, {Int, Float, Float, Float, Float}, R::None,
     &InitPumpMeter},
    {"TQNoteDetector_AreBassNotesPlaying", 1, 1, {Int}, R::Bool, &AreBassNotesPlaying},
    {"TQNoteDetector_AreGuitarNotesPlaying", 2, 2, {Int, Int}, R::Bool, &AreGuitarNotesPlaying},
    {"TQNoteDetector_IsInputClipping", 1, 1, {Int}, R::Bool, &IsInputClipping},
    {"TQMusicService_GetNumGuitarsConnected", 0, 0, {}, R::Integer, &GetNumGuitarsConnected},
};

}  // namespace detection_builtins
}  // namespace

TQBuiltinFamily TQDetectionBuiltins() {
    // Hands out the static table itself, not a copy; the count follows the array when a row is
    // added.
    return {detection_builtins::kDetectionRows, std::size(detection_builtins::kDetectionRows)};
}
