// Two small records of the song games: the late-note window, which keeps
// listening for a short time for a note the judge has just booked as missed
// and reports how late it came, and the speed-drop meter, the speed value of
// the riff speed modes that sinks by a pending drop at a fixed rate per
// second of the master clock.
//
// Main thread only (the matcher records they ask are written by the
// detection thread behind the note-detection view's locks).
#pragma once

#include <cstdint>
#include <memory>

#include "game/play/NoteQuery.h"

struct TQGem;
class TQSongData;

class TQLateNoteCheck {
public:
    // The length of the window the song game's setup sets.
    static constexpr float kDefaultWindow = 2.0f;

    TQLateNoteCheck() { Init(); }
    ~TQLateNoteCheck() { Destroy(); }
    TQLateNoteCheck(const TQLateNoteCheck&) = delete;
    TQLateNoteCheck& operator=(const TQLateNoteCheck&) = delete;

    // Back to the values at construction (a running window is stopped).
    void Init();
    // Begins listening for the gem's note after its window: the matcher's
    // window becomes [old end, old end + window]. Nothing while not enabled.
    // The chart outlives the check's use of it (the song game holds both).
    void Start(const TQGem& gem, const TQSongData& chart);
    // One frame: `paused` ends the window without a result; `frameStep` is
    // the frame's time step in seconds (a step that is no number or
    // negative counts as 0).
    void Update(bool paused, float frameStep);
    // Gives the matcher record back and clears active; the result stays.
    void Stop();
    // Stop, then late hit false, lateness 0, window start 0.
    void StopAndClear();
    // The window's length, then Stop. A length that is no number or below 0
    // is refused (the old length stays).
    void SetWindow(float seconds);
    // Stop, then the note reference is let go.
    void Destroy();

    // The matcher setup of the note: its chord flag, string, fret, timing
    // and technique fields; the input code goes into the setup.
    static void FillMatcherSetup(int32_t inputCode, const TQGem& gem, TQNoteQuery& setup);

    bool enabled = false;                       // set by the career song game
    int32_t inputCode = TQNoteQuery::kNoInput;  // the player's, for the matcher
    TQInstrumentDescriptor instrument;          // how a chord's pitches sound

    bool IsActive() const { return m_active; }
    bool IsLateHit() const { return m_lateHit; }
    // Seconds from the window's start to the attack heard (never below 0);
    // window - countdown when the view cannot tell the attack's time.
    float GetLateness() const { return m_lateness; }
    float GetWindow() const { return m_window; }
    float GetCountdown() const { return m_countdown; }
    float GetWindowStart() const { return m_windowStart; }
    // The words of the note listened for that the chord test needs.
    uint32_t GetNoteReference(int32_t index) const {
        return m_noteReference != nullptr && index >= 0 && index < 2 ? m_noteReference[index] : 0;
    }

private:
    void ClearResult();

    float m_window = kDefaultWindow;              // seconds
    std::unique_ptr<TQNoteQuery> m_matcher;       // the note listened for; null when none
    std::unique_ptr<uint32_t[]> m_noteReference;  // two words, both 0 until a start
    const TQSongData* m_chart = nullptr;          // the chart of the note listened for
    bool m_chord = false;
    int32_t m_chordData = -1;  // chord template of a chord
    bool m_active = false;
    float m_countdown = 0.0f;  // seconds left in the window
    bool m_lateHit = false;
    float m_lateness = 0.0f;     // seconds
    float m_windowStart = 0.0f;  // song time the late window starts at
};

// The one drain rule of the speed meters: dt is the clock's step since the
// previous call (0 at the first, a step back or no number); while draining,
// rate x dt leaves the pending drop (never more than it holds) and the value
// (never below 0).
void TQDrainSpeed(float& value, float& pendingDrop, float rate, double& lastClock, bool& started,
                  double clock, bool draining);

struct TQSpeedDropMeter {
    float value = 100.0f;        // the mode's speed, percent
    float pendingDrop = 100.0f;  // what may still drain
    float rate = 0.7f;           // drained per second
    double lastClockTime = 0.0;  // master clock at the previous update, seconds
    bool started = false;        // lastClockTime holds a value

    void Init() { *this = TQSpeedDropMeter(); }
    // Once a frame with the master clock (seconds) and the mode's playing
    // state.
    void Update(double clock, bool draining) {
        TQDrainSpeed(value, pendingDrop, rate, lastClockTime, started, clock, draining);
    }
};
