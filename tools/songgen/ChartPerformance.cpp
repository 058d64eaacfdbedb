// The chart's played notes turned into a signal and a cue list.
#include "tools/songgen/ChartPerformance.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/notedetect/NoteMapping.h"
#include "game/play/SongData.h"

namespace {

// A note that does not sustain rings this long at most, and never into the
// next note: the detector hears a new attack better over a quiet string.
constexpr float kPlainRing = 0.6f;
constexpr float kShortestRing = 0.12f;
// Seconds after the last note before the take ends.
constexpr double kTail = 1.0;
// The strum of a chord: downstrokes, a string every 12 ms.
constexpr float kStrumSpread = 0.012f;
// A ringing string's sympathetic companion: this far below it, this much
// quieter and duller.
constexpr int32_t kCompanionInterval = 19;
constexpr float kCompanionLevel = 0.2f;
constexpr float kCompanionBrightness = 0.3f;
// A ringing string is not computed past 120 dB of decay (twice its ring
// time): nothing a test could hear is left.
constexpr float kRingDecays = 2.0f;

struct PlayedNote {
    const TQChartNote* note = nullptr;
    int32_t pitches[kChartStringCount] = {-1, -1, -1, -1, -1, -1};
    bool chord = false;
};

// The partial a natural harmonic at the fret sounds (2 at the 12th fret, 3
// at the 7th...), over the open string; 0 where the string has none.
int32_t HarmonicPartial(int32_t fret) {
    switch (fret) {
        case 12:
            return 2;
        case 7:
        case 19:
            return 3;
        case 5:
            return 4;
        case 4:
        case 9:
        case 16:
            return 5;
        default:
            return 0;
    }
}

// A single note as the chart asks it to be played: a natural harmonic over
// the open string, a bend by the chart's semitones, a slide to the target
// fret within the sustain, a palm mute; anything else is a plain pluck.
void PlayTechnique(const TQChartNote& note, int32_t kind, int32_t tuning, float& midi,
                   PluckOptions& pluck) {
    if (note.harmonic != 0 && HarmonicPartial(note.fret) > 0) {
        pluck.harmonic = HarmonicPartial(note.fret);
        midi = float(MidiOf(kind, note.string, 0, tuning));
    }
    const float sustain = std::max(note.sustain, kShortestRing);
    if (note.bend > 0) {
        pluck.bendSemitones = float(note.bend);
        pluck.bendStart = 0.25f * sustain;
        pluck.bendTime = 0.5f * sustain;
    }
    if (note.slideTarget >= 0) {
        pluck.slideTarget = MidiOf(kind, note.string, note.slideTarget, tuning);
        pluck.slideStart = 0.25f * sustain;
        pluck.slideTime = 0.5f * sustain;
    }
    pluck.palmMute = note.palmMute != 0;
}

// The string each pitch of a played note sounds on (-1 for none): a chord's
// strings, or the single note's.
void StringsOf(const PlayedNote& played, int32_t strings, int32_t out[kChartStringCount]) {
    for (int32_t s = 0; s < kChartStringCount; ++s) out[s] = -1;
    if (played.chord) {
        for (int32_t s = 0; s < strings; ++s)
            if (played.pitches[s] >= 0) out[s] = s;
    } else if (played.note != nullptr) {
        out[0] = played.note->string;
    }
}

// When string `string` is struck within a played note: a chord's strings
// one after another from the lowest.
double StrikeOffset(const PlayedNote& played, int32_t string) {
    if (!played.chord) return 0.0;
    int32_t order = 0;
    for (int32_t s = 0; s < string; ++s) order += played.pitches[s] >= 0 ? 1 : 0;
    return double(order) * kStrumSpread;
}

// How long each pitch of note i rings when strings ring on: until its string
// is struck again by a later note, or until it has died away.
void RingDurations(const std::vector<PlayedNote>& notes, size_t i, int32_t strings,
                   float durations[kChartStringCount]) {
    int32_t own[kChartStringCount];
    StringsOf(notes[i], strings, own);
    for (int32_t k = 0; k < kChartStringCount; ++k) {
        durations[k] = 0.0f;
        if (own[k] < 0 || notes[i].pitches[k] < 0) continue;
        const double struck = double(notes[i].note->time) + StrikeOffset(notes[i], own[k]);
        double until = struck + kRingDecays * GuitarSynth::NaturalRingTime(float(notes[i].pitches[k]));
        for (size_t j = i + 1; j < notes.size(); ++j) {
            int32_t later[kChartStringCount];
            StringsOf(notes[j], strings, later);
            const int32_t* hit = std::find(later, later + kChartStringCount, own[k]);
            if (hit == later + kChartStringCount) continue;
            until = std::min(until, double(notes[j].note->time) +
                                        StrikeOffset(notes[j], int32_t(hit - later)));
            break;
        }
        durations[k] = float(std::max(double(kShortestRing), until - struck));
    }
}

// The faint companion of each ringing pitch that has a string below it.
void AddCompanions(GuitarSynth& synth, Signal& signal, const PlayedNote& played, double start,
                   const float durations[kChartStringCount], int32_t lowestNote,
                   const PluckOptions& pluck) {
    for (int32_t k = 0; k < kChartStringCount; ++k) {
        const int32_t companion = played.pitches[k] - kCompanionInterval;
        if (played.pitches[k] < 0 || companion < lowestNote) continue;
        PluckOptions faint = pluck;
        faint.amplitude = pluck.amplitude * kCompanionLevel;
        faint.brightness = kCompanionBrightness;
        faint.duration = durations[k];
        faint.bendSemitones = 0.0f;
        faint.slideTarget = -1;
        faint.harmonic = 0;
        synth.Pluck(signal, start + StrikeOffset(played, k), float(companion), faint);
    }
}

bool IsBass(const TQSongData& chart) {
    return chart.arrangementType == "Bass" || chart.arrangementType == "ArticulationBass";
}

// The notes of every iteration at its phrase's top level, in time order.
std::vector<const TQChartNote*> PlayedNotes(const TQSongData& chart) {
    std::vector<const TQChartNote*> played;
    if (chart.levels.empty()) return played;
    const size_t iterations = chart.phraseIterations.size();
    for (size_t i = 0; i < iterations; ++i) {
        const TQChartPhraseIteration& iteration = chart.phraseIterations[i];
        const float start = iteration.startTime;
        const float end = i + 1 < iterations ? chart.phraseIterations[i + 1].startTime : 1.0e9f;
        int32_t level = 0;
        if (iteration.phrase >= 0 && size_t(iteration.phrase) < chart.phrases.size())
            level = chart.phrases[size_t(iteration.phrase)].maxDifficulty;
        level = std::clamp(level, 0, int32_t(chart.levels.size()) - 1);
        for (const TQChartNote& note : chart.levels[size_t(level)].notes) {
            if (note.time >= start && note.time < end) played.push_back(&note);
        }
    }
    std::stable_sort(played.begin(), played.end(),
                     [](const TQChartNote* a, const TQChartNote* b) { return a->time < b->time; });
    return played;
}

}  // namespace

size_t PerformChart(const TQSongData& chart, const ChartPerformanceOptions& options, Signal& signal,
                    TQCuedNoteList& cues) {
    const int32_t kind = IsBass(chart) ? 2 : 1;
    const int32_t strings = kind == 2 ? 4 : kChartStringCount;
    std::vector<PlayedNote> notes;
    for (const TQChartNote* note : PlayedNotes(chart)) {
        PlayedNote played;
        played.note = note;
        if (note->chordTemplate >= 0 && size_t(note->chordTemplate) < chart.chordTemplates.size()) {
            const TQChordTemplate& shape = chart.chordTemplates[size_t(note->chordTemplate)];
            played.chord = true;
            for (int32_t s = 0; s < strings; ++s) {
                if (shape.frets[s] < 0) continue;
                played.pitches[s] = shape.midiNotes[s] >= 0
                                        ? shape.midiNotes[s]
                                        : MidiOf(kind, s, shape.frets[s], chart.tuning);
            }
        } else if (note->string >= 0 && note->string < strings && note->fret >= 0) {
            played.pitches[0] = MidiOf(kind, note->string, note->fret, chart.tuning);
        }
        if (played.pitches[0] < 0 && !played.chord) continue;
        notes.push_back(played);
    }

    GuitarSynth synth;
    double end = chart.songLength;
    for (size_t i = 0; i < notes.size(); ++i) {
        const TQChartNote& note = *notes[i].note;
        end = std::max(end, double(note.time + note.sustain) + kTail +
                                std::max(0.0, double(options.shiftSeconds)));

        TQCuedNote cue;
        cue.noteId = int32_t(i);
        cue.cueTime = cue.clockTime = cue.microphoneTime = cue.gameTime = note.time;
        cue.wasHit = options.silence ? 0 : 1;
        cue.length = note.sustain;
        if (notes[i].chord) {
            cue.isChord = 1;
            for (int32_t s = 0; s < kChartStringCount; ++s) {
                cue.chordNotes[s] = notes[i].pitches[s];
                if (notes[i].pitches[s] >= 0 && cue.note < 0) cue.note = notes[i].pitches[s];
            }
        } else {
            cue.note = notes[i].pitches[0];
        }
        cues.push_back(cue);
        if (options.silence) continue;

        PluckOptions pluck;
        pluck.centsOffset = options.detuneCents;
        const float gap = i + 1 < notes.size() ? notes[i + 1].note->time - note.time : kPlainRing;
        pluck.duration = note.sustain > 0.0f ? note.sustain + 0.05f
                                             : std::max(kShortestRing, std::min(kPlainRing, gap));
        float durations[kChartStringCount];
        if (options.ring) {
            RingDurations(notes, i, strings, durations);
            if (!notes[i].chord) pluck.duration = durations[0];
        }
        const double played = std::max(0.0, double(note.time) + double(options.shiftSeconds));
        if (notes[i].chord) {
            synth.Strum(signal, played, notes[i].pitches, strings, true, kStrumSpread, pluck,
                        options.ring ? durations : nullptr);
        } else {
            float midi = float(notes[i].pitches[0]);
            PlayTechnique(note, kind, chart.tuning, midi, pluck);
            synth.Pluck(signal, played, midi, pluck);
        }
        if (options.ring) {
            // The companion follows the string's own level: a strum's
            // strings share the stroke.
            PluckOptions each = pluck;
            if (notes[i].chord) {
                int32_t count = 0;
                for (int32_t s = 0; s < strings; ++s) count += notes[i].pitches[s] >= 0 ? 1 : 0;
                each.amplitude = pluck.amplitude / std::sqrt(float(std::max(count, 1)));
            }
            AddCompanions(synth, signal, notes[i], played, durations,
                          MidiOf(kind, 0, 0, chart.tuning), each);
        }
    }
    synth.EnsureLength(signal, end);
    signal.resize(synth.SampleAt(end), 0.0f);
    return notes.size();
}
