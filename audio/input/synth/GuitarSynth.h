// A deterministic plucked-string synthesiser for guitar and bass: decaying,
// slightly inharmonic partials with a pick transient, plus the playing
// techniques the note detector must hear (bends, slides, tremolo picking,
// palm mutes, natural harmonics, dead notes), strummed chords, pure sines
// and noise floors. The same call always gives the same samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Signal = std::vector<float>;

struct PluckOptions {
    float amplitude = 0.5f;  // peak level of the attack
    float duration = 1.5f;   // seconds until the string is damped
    // Seconds for the fundamental to fall by 60 dB; 0 picks a value from the
    // pitch (low strings ring longer).
    float ringTime = 0.0f;
    float brightness = 1.0f;      // 0 dull to 1 bright
    float pluckPosition = 0.17f;  // fraction of the string length from the bridge
    float inharmonicity = 0.0f;   // string stiffness: partials k sound at k·f·sqrt(1 + B·k²)
    float centsOffset = 0.0f;     // the string slightly out of tune
    // Bend: the pitch rises by bendSemitones over bendTime seconds, starting
    // bendStart seconds after the pluck, and stays there.
    float bendSemitones = 0.0f;
    float bendStart = 0.1f;
    float bendTime = 0.15f;
    // Slide: the pitch moves fret by fret to slideTarget (a MIDI note) over
    // slideTime seconds, starting slideStart seconds after the pluck.
    int32_t slideTarget = -1;
    float slideStart = 0.2f;
    float slideTime = 0.2f;
    bool palmMute = false;
    // Natural harmonic: only the partials that are multiples of this number
    // sound (2 at the 12th fret, 3 at the 7th, 4 at the 5th); 0 for none.
    int32_t harmonic = 0;
    // Dead (fretting-hand muted) string: a pitchless thump.
    bool deadNote = false;
};

// What an amplifier and its cabinet do to the string's signal: soft-clipping
// drive, then a resonant peak of the speaker cabinet.
struct AmpOptions {
    float driveDb = 0.0f;       // gain into the soft clipper; 0 leaves the signal clean
    float resonanceHz = 0.0f;   // centre of the cabinet's resonant peak; 0 for none
    float resonanceDb = 0.0f;   // its gain at the centre
    float resonanceQ = 1.0f;    // its sharpness (centre / bandwidth)
    float outputLevel = 1.0f;   // scales the result
};

class GuitarSynth {
public:
    static constexpr int32_t kDefaultRate = 48000;
    // Standard tuning, lowest string first.
    static constexpr int32_t kGuitarOpen[6] = {40, 45, 50, 55, 59, 64};
    static constexpr int32_t kBassOpen[4] = {28, 33, 38, 43};

    explicit GuitarSynth(int32_t sampleRate = kDefaultRate, uint32_t seed = 0x1234567u);

    int32_t GetSampleRate() const { return m_rate; }
    // Grows the signal (with silence) so that it holds at least that long.
    void EnsureLength(Signal& out, double seconds) const;
    size_t SampleAt(double seconds) const;

    // Adds one plucked note (a MIDI note, fractional allowed) starting at
    // `start` seconds.
    void Pluck(Signal& out, double start, float midi, const PluckOptions& options = {});
    // Strums the strings of a chord: notes[i] is the MIDI note of string i
    // (lowest first), -1 for a string not played. A downstroke plucks from
    // the lowest string up, `spread` seconds apart. With `durations`, string
    // i rings durations[i] seconds in place of the options' duration.
    void Strum(Signal& out, double start, const int32_t* notes, int32_t stringCount,
               bool downstroke = true, float spread = 0.012f, const PluckOptions& options = {},
               const float* durations = nullptr);
    // Seconds for a string sounding `midi` to fall by 60 dB when the options
    // leave it to the pitch: low strings ring longer.
    static float NaturalRingTime(float midi);
    // `count` picks of the same note, `interval` seconds apart.
    void TremoloPick(Signal& out, double start, float midi, int32_t count, float interval,
                     const PluckOptions& options = {});
    void AddSine(Signal& out, double start, double duration, double hz, float amplitude);
    // White noise of the given RMS level from the synthesiser's own generator.
    void AddNoise(Signal& out, double start, double duration, float rms);

    // Drives the whole signal through the amplifier and cabinet. Default
    // options leave every sample as it was.
    void ApplyAmp(Signal& signal, const AmpOptions& options) const;

    // MIDI note to frequency, 440 Hz at 69; cents shift it.
    static double NoteToHz(double midi, double cents = 0.0);
    // The notes of a guitar chord shape given as six frets (-1 not played) in
    // standard tuning.
    static void GuitarChord(const int32_t frets[6], int32_t notes[6]);

private:
    float NextNoise();

    int32_t m_rate;
    uint32_t m_state;
};
