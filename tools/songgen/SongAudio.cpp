// The band of a generated song.
#include "tools/songgen/SongAudio.h"

#include <algorithm>
#include <cmath>

#include "game/play/SongData.h"
#include "audio/input/synth/GuitarSynth.h"
#include "tools/songgen/ChartPerformance.h"

namespace {

// Renders a chart as stereo audio from three mono signals. PerformChart plays the instrument and
// returns its cues; MakeSongAudio then walks the beats once, taking each measure's bass root from
// those cues and adding a bass note and drum hits per beat. The drum helpers mix into a shared
// signal and lengthen it as needed. At the end the signals are brought to one length, panned,
// scaled to a common peak and interleaved. Snare and hi-hat draw from one noise generator, so
// changing the order of their calls changes the samples.
constexpr double kTwoPi = 6.283185307179586;
// The bass plays between E1 and E2.
constexpr int32_t kLowestBass = 28;
constexpr int32_t kHighestBass = 40;
constexpr int32_t kDefaultBassRoot = 33;  // A1, for a measure without notes
// Levels of the parts before the mix is brought to its peak.
constexpr float kInstrumentPan = 0.35f;  // of the way to the left
constexpr float kPeak = 0.7f;            // of full scale, after mixing

// Deterministic noise for the drums: the same song, the same hits.
class BandNoise {
public:
    // The upper 24 bits of the state are centred on zero and scaled into -1 up to just below 1.
    float Next() {
        m_state = m_state * 1664525u + 1013904223u;
        return float(int32_t(m_state >> 8) - (1 << 23)) / float(1 << 23);
    }

private:
    uint32_t m_state = 0x5EED1234u;
};

void GrowTo(Signal& signal, size_t length) {
    if (signal.size() < length) signal.resize(length, 0.0f);
}

// A kick: a sine falling from 110 Hz to 45 Hz under a quick decay.
void AddKick(Signal& out, size_t at) {
    constexpr size_t kLength = SongAudio::kSampleRate / 4;
    GrowTo(out, at + kLength);
    double phase = 0.0;
    for (size_t i = 0; i < kLength; ++i) {
        const double t = double(i) / SongAudio::kSampleRate;
        const double hz = 45.0 + 65.0 * std::exp(-t * 30.0);
        // The pitch changes with every sample, so the phase is summed step by step; a sine of hz *
        // t would not follow the falling pitch.
        phase += kTwoPi * hz / SongAudio::kSampleRate;
        out[at + i] += float(0.9 * std::exp(-t * 14.0) * std::sin(phase));
    }
}

// A snare: a noise burst over a short 190 Hz body.
void AddSnare(Signal& out, size_t at, BandNoise& noise) {
    // A fifth of a second, 9600 samples, by which time the noise has decayed to about 1% of its
    // start.
    constexpr size_t kLength = SongAudio::kSampleRate / 5;
    GrowTo(out, at + kLength);
    for (size_t i = 0; i < kLength; ++i) {
        const double t = double(i) / SongAudio::kSampleRate;
        const double body = 0.3 * std::exp(-t * 35.0) * std::sin(kTwoPi * 190.0 * t);
        out[at + i] += float(body + 0.35 * std::exp(-t * 22.0) * noise.Next());
    }
}

// A closed hi-hat: bright noise (each sample less the one before) for 40 ms.
void AddHiHat(Signal& out, size_t at, BandNoise& noise) {
    constexpr size_t kLength = SongAudio::kSampleRate / 25;
    GrowTo(out, at + kLength);
    float previous = 0.0f;
    for (size_t i = 0; i < kLength; ++i) {
        const double t = double(i) / SongAudio::kSampleRate;
        const float white = noise.Next();
        out[at + i] += float(0.12 * std::exp(-t * 80.0)) * (white - previous);
        previous = white;
    }
}

// Answers -1 when nothing is pitched. Negative entries of a chord are skipped: {-1, 47, 52} gives
// 47. The 1000 stands for "none yet" and lies above any real pitch.
int32_t LowestCuedPitch(const TQCuedNote& cue) {
    int32_t lowest = cue.isChord ? 1000 : cue.note;
    if (cue.isChord) {
        for (int32_t pitch : cue.chordNotes)
            if (pitch >= 0) lowest = std::min(lowest, pitch);
    }
    return lowest >= 0 && lowest < 1000 ? lowest : -1;
}

// Moves by whole octaves, which keeps the note's name: 52 becomes 40 and 23 becomes 35. The range
// must span at least twelve semitones, or a pitch could step over it.
int32_t IntoBassRange(int32_t pitch) {
    while (pitch > kHighestBass) pitch -= 12;
    while (pitch < kLowestBass) pitch += 12;
    return pitch;
}

// Rounds to the nearest frame, and times before the song become frame 0, as a negative number must
// not be converted to size_t.
size_t FrameAt(double seconds) {
    return size_t(std::max(0.0, seconds) * SongAudio::kSampleRate + 0.5);
}

}  // namespace

SongAudio MakeSongAudio(const TQSongData& chart) {
    SongAudio audio;
    Signal instrument;
    TQCuedNoteList cues;
    audio.notes = PerformChart(chart, ChartPerformanceOptions{}, instrument, cues);

    Signal bass;
    Signal drums;
    BandNoise noise;
    GuitarSynth bassSynth(int32_t(SongAudio::kSampleRate), 0xBA55u);
    const auto& beats = chart.beats;
    int32_t root = kDefaultBassRoot;
    // Only moves forward through the cues, so it depends on their being in time order.
    size_t cue = 0;
    for (size_t b = 0; b < beats.size(); ++b) {
        const TQChartBeat& beat = beats[b];
        // The last beat has no successor and is taken to last half a second.
        const double next = b + 1 < beats.size() ? beats[b + 1].time : beat.time + 0.5;
        // The floor keeps a usable length when two beats share a time or run backwards.
        const double length = std::max(0.05, next - double(beat.time));
        if (beat.beatInMeasure == 0) {
            // The measure's root: its lowest note, else the one before.
            double end = next;
            // Moves the end on to the next measure's first beat: with beats at 0, 0.5, 1 and 1.5
            // and a new measure at 2, it goes from 0.5 to 2.
            for (size_t m = b + 1; m < beats.size() && beats[m].beatInMeasure != 0; ++m)
                end = m + 1 < beats.size() ? beats[m + 1].time : beats[m].time + length;
            int32_t lowest = 1000;
            while (cue < cues.size() && cues[cue].cueTime < end) {
                if (cues[cue].cueTime >= beat.time) {
                    const int32_t pitch = LowestCuedPitch(cues[cue]);
                    if (pitch >= 0) lowest = std::min(lowest, pitch);
                }
                // Cues from before this measure are passed over too, without affecting the root.
                ++cue;
            }
            if (lowest < 1000) root = IntoBassRange(lowest);
        }
        PluckOptions pluck;
        pluck.amplitude = 0.55f;
        pluck.brightness = 0.45f;
        // A tenth of the beat is left free, so repeated roots are heard as separate notes.
        pluck.duration = float(length * 0.9);
        bassSynth.Pluck(bass, beat.time, float(root), pluck);

        // Positions count from 0, so the even ones are the first and third beats. A negative
        // position is treated as 0 and gets a kick.
        const int16_t position = std::max<int16_t>(0, beat.beatInMeasure);
        if (position % 2 == 0)
            AddKick(drums, FrameAt(beat.time));
        else
            AddSnare(drums, FrameAt(beat.time), noise);
        AddHiHat(drums, FrameAt(beat.time), noise);
        AddHiHat(drums, FrameAt(beat.time + length / 2.0), noise);
    }

    // Covers the longest part and at least one second past the song's stated length.
    const size_t length = std::max(
        {instrument.size(), bass.size(), drums.size(), FrameAt(double(chart.songLength) + 1.0)});
    GrowTo(instrument, length);
    GrowTo(bass, length);
    GrowTo(drums, length);
    std::vector<float> left(length);
    std::vector<float> right(length);
    // Starts just above zero, so a silent song does not divide by zero below.
    float peak = 1.0e-6f;
    for (size_t i = 0; i < length; ++i) {
        const float band = 0.8f * bass[i] + 0.7f * drums[i];
        // The instrument gets 0.85 on the left and 0.15 on the right.
        left[i] = band + instrument[i] * (0.5f + kInstrumentPan);
        right[i] = band + instrument[i] * (0.5f - kInstrumentPan);
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    // One gain for both sides keeps the balance. It also lifts quiet songs: a peak of 1.4 gives
    // 0.5, a peak of 0.35 gives 2.
    const float gain = kPeak / peak;
    audio.frames.resize(length * 2);
    for (size_t i = 0; i < length; ++i) {
        audio.frames[2 * i] =
            int16_t(std::lround(std::clamp(left[i] * gain, -1.0f, 1.0f) * 32767.0f));
        audio.frames[2 * i + 1] =
            int16_t(std::lround(std::clamp(right[i] * gain, -1.0f, 1.0f) * 32767.0f));
    }
    return audio;
}
