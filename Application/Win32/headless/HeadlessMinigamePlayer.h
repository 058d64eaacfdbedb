// The synthesised player of a headless minigame run ("Headless.Player"):
// each frame of the stepped clock it is told what a good player would strike
// now (the game's play hint) and plays it on the guitar synthesiser into a
// take that grows with game time; the frame's samples are what the
// instrument input is fed. A good player strikes each hinted note at once, a
// late one 0.4 s later, a wrong one a fret higher, a silent one never (a
// note still hinted is struck again, the string stopped just before); a
// hint of noise (the title, the noise pause) is the open strings strummed
// hard. A hint of a natural harmonic (the bomb defuser's wires) is the
// open string touched at the harmonic's fret: a good player sounds that
// harmonic, a wrong one frets the string a fret above it and strikes it
// hard. A hint with a slide is one pluck that waits to be heard, slides fret
// by fret to its target and is let go there (a wrong player plucks it a
// fret higher and never slides); a hint of a strum strums the open strings.
// A hint with a bend (the baseball's curve ball) is the note picked and bent
// up by its half steps at once; a wrong player picks it a fret higher and
// never bends. A tremolo hint (the lane dash) is its note picked twelve
// times a second; a wrong player picks the hint's wrong note (the next
// string up), a late one starts 0.4 s after the hint changes.
// After its playing time ("Headless.PlayerSeconds") it is silent.
// The whole take can be written as a WAV file ("Headless.PlayerTake"),
// which played back through "Headless.Input" is the same performance.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/input/synth/GuitarSynth.h"

enum class HeadlessPlayerKind { kGood, kLate, kWrong, kSilent };

// "good", "late", "wrong" or "silent"; false (kind untouched) otherwise.
bool ParseHeadlessPlayerKind(const char* text, HeadlessPlayerKind& kind);

// What a good player would play now: MIDI notes struck together, or noise.
// With a harmonic fret the notes are open strings, each touched at that
// fret (12, 7, 5 or 4) for its natural harmonic.
struct HeadlessPlayHint {
    std::vector<int32_t> notes;
    bool noise = false;
    int32_t harmonicFret = 0;
    // The struck note slides along its string to this note once caught
    // (-1: no slide), and is let go after the slide.
    int32_t slideTo = -1;
    // The open strings strummed (the block slider's drop).
    bool strum = false;
    // Half steps the struck note is bent up once picked (0: none).
    int32_t bend = 0;
    // The note picked again and again (the lane dash's tremolo), about
    // twelve picks a second for as long as it is hinted; a wrong player
    // picks `tremoloWrongNote` instead (the next string up).
    bool tremolo = false;
    int32_t tremoloWrongNote = -1;
};

// The partial a string sounds when touched at `fret`: 2 at the 12th, 3 at
// the 7th, 4 at the 5th, 5 at the 4th; 0 at a fret with no natural harmonic.
int32_t NaturalHarmonicPartial(int32_t fret);

class HeadlessMinigamePlayer {
public:
    static constexpr double kLateSeconds = 0.4;
    // A note still hinted this long after its strike is struck again.
    static constexpr double kRestrikeSeconds = 0.5;
    // The string is stopped this long before it is struck again.
    static constexpr double kDampSeconds = 0.15;
    // Noise is a strum this often.
    static constexpr double kNoiseInterval = 0.25;
    static constexpr double kDefaultPlayerSeconds = 60.0;
    // A sliding pluck: heard this long before the slide (sooner, and the
    // note moves before the game has caught it on the attack; later, and
    // the attack the game follows has faded: either way the cube is let go
    // short of its column), each fret of the slide this long, and held this
    // long at its target.
    static constexpr double kSlideWait = 0.1;
    static constexpr double kSlidePerFret = 0.06;
    static constexpr double kSlideHold = 0.25;
    // A strum hint still given is strummed again this often.
    static constexpr double kStrumInterval = 0.5;
    // A bend starts this long after its pick and takes this long.
    static constexpr float kBendWait = 0.03f;
    static constexpr float kBendTime = 0.1f;
    // The tremolo's picks come this often.
    static constexpr double kTremoloInterval = 1.0 / 12.0;

    // `playerSeconds` below 0 or not finite plays the default time.
    HeadlessMinigamePlayer(HeadlessPlayerKind kind, double playerSeconds,
                           int32_t sampleRate = GuitarSynth::kDefaultRate);

    // One frame: the hint at game time `now` (seconds since the player
    // began, not decreasing), and the samples of the take up to now +
    // frameTime appended to `frame`. A frame time below 0 or not finite
    // plays nothing new.
    void Step(double now, double frameTime, const HeadlessPlayHint& hint, std::vector<float>& frame);

    // Everything played so far (and the ringing that is already decided).
    const Signal& GetTake() const { return m_take; }
    int32_t GetSampleRate() const { return m_synth.GetSampleRate(); }
    // The notes struck so far (noise strums not counted).
    int32_t GetStrikeCount() const { return m_strikes; }
    // Writes the take up to the samples handed out as a 16-bit WAV file.
    bool WriteTake(const char* path) const;

private:
    void Strike(double at, const HeadlessPlayHint& hint);
    // Silences the take from `at` on: the string stopped.
    void Damp(double at);
    // The block slider's pluck with its slide; the time it is let go.
    double StrikeSliding(double at, const HeadlessPlayHint& hint);

    HeadlessPlayerKind m_kind;
    double m_playerSeconds;
    GuitarSynth m_synth;
    Signal m_take;
    size_t m_handedOut = 0;  // samples of the take given to frames
    std::vector<int32_t> m_lastNotes;  // the hint last struck
    int32_t m_lastHarmonicFret = 0;
    int32_t m_lastBend = 0;
    double m_lastStrike = -1.0;        // game time of that strike (-1: none)
    double m_lastNoise = -1.0;
    double m_lastStrum = -1.0;
    int32_t m_lastSlideTo = -1;
    double m_slideEnds = -1.0;  // game time the last sliding pluck was let go
    int32_t m_strikes = 0;
    bool m_damped = false;  // the string stopped for the coming restrike
    double m_nextTremoloPick = -1.0;  // game time of the next tremolo pick
    int32_t m_tremoloNote = -1;
};
