// The preset signals. Each is a few seconds long and always the same.
#include "audio/input/synth/Presets.h"

#include <algorithm>
#include <cstring>

// Builds each named test signal by setting up PluckOptions and having one GuitarSynth add notes to
// a single Signal. MakePreset is the entry point: it clears the output, picks a branch by name,
// then evens out the length. The two riffs go through RenderScore and the four chord presets
// through Chord; the other presets call the synthesiser directly. The synthesiser is made afresh
// on each call, so no state carries over from one preset to the next.
const ScoreNote kRiffScore[8] = {
    {0.25, 0, 0, 0.45}, {0.75, 0, 3, 0.45}, {1.25, 1, 0, 0.45}, {1.75, 1, 2, 0.45},
    {2.25, 2, 0, 0.45}, {2.75, 2, 2, 0.45}, {3.25, 1, 0, 0.45}, {3.75, 0, 0, 0.9},
};

// This list and the if-chain in MakePreset are matched by hand: a new preset needs both a name
// here and a branch there. The closing nullptr is what ends a walk over the names.
const char* const kPresetNames[] = {
    "riff",    "bass-riff", "chord-e", "chord-a",   "barre-f",  "power-a",
    "bend",    "slide",     "tremolo", "palm-mute", "harmonic", "dead",
    "sustain", "sine-440",  "silence", "noise",     "calibration", nullptr,
};

void RenderScore(GuitarSynth& synth, Signal& out, const ScoreNote* notes, size_t count, bool bass,
                 const PluckOptions& options) {
    for (size_t i = 0; i < count; ++i) {
        const ScoreNote& note = notes[i];
        int32_t strings = bass ? 4 : 6;
        // A note that cannot be played is skipped and the rest of the score goes on. String 4 is
        // valid on a guitar but skipped on a bass, whose table of open strings ends at 3.
        if (note.string < 0 || note.string >= strings || note.fret < 0) continue;
        // The riff's second note, string 0 at fret 3, becomes 40 + 3 = 43 on a guitar; on a bass
        // it would be 28 + 3 = 31.
        int32_t open =
            bass ? GuitarSynth::kBassOpen[note.string] : GuitarSynth::kGuitarOpen[note.string];
        // Copied for each note because the score's own duration replaces the one in the options;
        // everything else in the options applies to the whole score.
        PluckOptions each = options;
        each.duration = note.duration;
        synth.Pluck(out, note.time, float(open + note.fret), each);
    }
}

namespace {

// Plays the shape twice, down at 0.25 s and up at 1.75 s. With the 1.4 s duration its callers set,
// the last string of the downstroke starts by 0.25 + 5 * 0.012 = 0.31 s and is damped by 1.71 s,
// before the upstroke begins.
void Chord(GuitarSynth& synth, Signal& out, const int32_t frets[6], const PluckOptions& options) {
    int32_t notes[6];
    GuitarSynth::GuitarChord(frets, notes);
    synth.Strum(out, 0.25, notes, 6, true, 0.012f, options);
    synth.Strum(out, 1.75, notes, 6, false, 0.010f, options);
}

}  // namespace

bool MakePreset(const char* name, Signal& out, bool& bass) {
    GuitarSynth synth;
    // Both outputs are reset before the name is looked up, so an unknown name leaves an empty
    // signal and `bass` false.
    out.clear();
    bass = false;
    PluckOptions options;
    if (std::strcmp(name, "riff") == 0) {
        RenderScore(synth, out, kRiffScore, kRiffScoreCount, false);
    } else if (std::strcmp(name, "bass-riff") == 0) {
        static const ScoreNote kBass[] = {
            {0.25, 0, 0, 0.45}, {0.75, 0, 5, 0.45}, {1.25, 1, 0, 0.45},
            {1.75, 1, 2, 0.45}, {2.25, 2, 0, 0.45}, {2.75, 1, 0, 0.9},
        };
        bass = true;
        RenderScore(synth, out, kBass, sizeof(kBass) / sizeof(kBass[0]), true);
    } else if (std::strcmp(name, "chord-e") == 0) {
        static const int32_t kFrets[6] = {0, 2, 2, 1, 0, 0};
        options.duration = 1.4f;
        Chord(synth, out, kFrets, options);
    } else if (std::strcmp(name, "chord-a") == 0) {
        static const int32_t kFrets[6] = {-1, 0, 2, 2, 2, 0};
        options.duration = 1.4f;
        Chord(synth, out, kFrets, options);
    } else if (std::strcmp(name, "barre-f") == 0) {
        static const int32_t kFrets[6] = {1, 3, 3, 2, 1, 1};
        options.duration = 1.4f;
        Chord(synth, out, kFrets, options);
    } else if (std::strcmp(name, "power-a") == 0) {
        static const int32_t kFrets[6] = {5, 7, 7, -1, -1, -1};
        options.duration = 1.4f;
        Chord(synth, out, kFrets, options);
    } else if (std::strcmp(name, "bend") == 0) {
        options.duration = 1.5f;
        options.bendSemitones = 2.0f;
        // Counted from the pluck, not from the start of the signal: the pitch climbs from 57 to 59
        // between 0.65 s and 0.95 s of the output.
        options.bendStart = 0.4f;
        options.bendTime = 0.3f;
        synth.Pluck(out, 0.25, 57.0f, options);  // string 2, fret 7, bent a tone
    } else if (std::strcmp(name, "slide") == 0) {
        options.duration = 1.5f;
        options.slideTarget = 52;
        options.slideStart = 0.5f;
        options.slideTime = 0.3f;
        synth.Pluck(out, 0.25, 47.0f, options);  // string 1, fret 2 up to fret 7
    } else if (std::strcmp(name, "tremolo") == 0) {
        options.duration = 0.5f;
        // The last of the twelve picks falls at 0.25 + 11 * 0.125 = 1.625 s.
        synth.TremoloPick(out, 0.25, 52.0f, 12, 0.125f, options);
    } else if (std::strcmp(name, "palm-mute") == 0) {
        options.palmMute = true;
        options.duration = 0.25f;
        for (int32_t i = 0; i < 8; ++i) synth.Pluck(out, 0.25 + 0.25 * i, 40.0f, options);
    } else if (std::strcmp(name, "harmonic") == 0) {
        options.duration = 1.5f;
        options.harmonic = 2;  // 12th fret of the low E string
        synth.Pluck(out, 0.25, 40.0f, options);
        // The same options serve both notes, with only the harmonic changed. The first note is
        // damped at 0.25 + 1.5 = 1.75 s, just as the second starts.
        options.harmonic = 3;  // 7th fret of the A string
        synth.Pluck(out, 1.75, 45.0f, options);
    } else if (std::strcmp(name, "dead") == 0) {
        options.deadNote = true;
        options.duration = 0.2f;
        for (int32_t i = 0; i < 8; ++i) synth.Pluck(out, 0.25 + 0.25 * i, 45.0f, options);
    } else if (std::strcmp(name, "sustain") == 0) {
        options.duration = 3.5f;
        // Overrides the ring time taken from the pitch, so the note is still sounding when it is
        // damped: over 3.5 s of an 8 s ring time the fundamental falls by about 26 dB.
        options.ringTime = 8.0f;
        synth.Pluck(out, 0.25, 45.0f, options);
    } else if (std::strcmp(name, "calibration") == 0) {
        // What a player does through the 50 s of an input calibration, whose
        // steps are 5 s each: a strum in each step while the gain is set (0
        // to 15 s), silence (15 to 25 s), the low E string (25 to 35 s),
        // strums again (35 to 45 s), then nothing.
        static const int32_t kFrets[6] = {0, 2, 2, 1, 0, 0};
        int32_t notes[6];
        GuitarSynth::GuitarChord(kFrets, notes);
        options.duration = 1.5f;
        for (double start : {0.25, 5.25, 10.25, 35.25, 40.25})
            synth.Strum(out, start, notes, 6, true, 0.012f, options);
        for (double start : {25.25, 30.25}) synth.Pluck(out, start, 40.0f, options);
        // The last strum is damped before 42 s; the rest up to 51 s is silence, which carries the
        // signal past the end of the 50 s sequence.
        synth.EnsureLength(out, 51.0);
    } else if (std::strcmp(name, "sine-440") == 0) {
        synth.AddSine(out, 0.0, 2.0, 440.0, 0.5f);
    } else if (std::strcmp(name, "silence") == 0) {
        synth.EnsureLength(out, 2.0);
    } else if (std::strcmp(name, "noise") == 0) {
        synth.AddNoise(out, 0.0, 2.0, 0.001f);
    } else {
        return false;
    }
    // Played presets end with half a second of silence, so the last note's
    // decay is heard; every preset lasts at least two seconds.
    double seconds = double(out.size()) / synth.GetSampleRate();
    // These presets already have their intended length and get no tail: calibration stays at 51 s,
    // while a played signal of 4 s would grow to 4.5 s.
    bool steady = std::strcmp(name, "silence") == 0 || std::strcmp(name, "noise") == 0 ||
                  std::strcmp(name, "sine-440") == 0 || std::strcmp(name, "calibration") == 0;
    synth.EnsureLength(out, std::max(2.0, steady ? seconds : seconds + 0.5));
    return true;
}
