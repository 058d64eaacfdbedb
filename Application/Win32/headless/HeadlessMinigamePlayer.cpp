// The headless minigame player.
#include "Application/Win32/headless/HeadlessMinigamePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/input/WavFile.h"

namespace {

// A hard strum: what makes the title's noise meter rise.
constexpr float kNoiseAmplitude = 0.8f;
// A wrong player's fretted note where a harmonic was asked: loud enough to
// set off what listens for noise.
constexpr float kWrongHarmonicAmplitude = 0.9f;

}  // namespace

bool ParseHeadlessPlayerKind(const char* text, HeadlessPlayerKind& kind) {
    if (text == nullptr) return false;
    const struct {
        const char* name;
        HeadlessPlayerKind kind;
    } kinds[] = {{"good", HeadlessPlayerKind::kGood},
                 {"late", HeadlessPlayerKind::kLate},
                 {"wrong", HeadlessPlayerKind::kWrong},
                 {"silent", HeadlessPlayerKind::kSilent}};
    for (const auto& entry : kinds) {
        if (std::strcmp(text, entry.name) == 0) {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

int32_t NaturalHarmonicPartial(int32_t fret) {
    switch (fret) {
        case 12: return 2;
        case 7: return 3;
        case 5: return 4;
        case 4: return 5;
        default: return 0;
    }
}

HeadlessMinigamePlayer::HeadlessMinigamePlayer(HeadlessPlayerKind kind, double playerSeconds,
                                               int32_t sampleRate)
    : m_kind(kind),
      m_playerSeconds(std::isfinite(playerSeconds) && playerSeconds >= 0.0 ? playerSeconds
                                                                           : kDefaultPlayerSeconds),
      m_synth(sampleRate) {}

void HeadlessMinigamePlayer::Strike(double at, const HeadlessPlayHint& hint) {
    const double start = m_kind == HeadlessPlayerKind::kLate ? at + kLateSeconds : at;
    const bool wrong = m_kind == HeadlessPlayerKind::kWrong;
    const int32_t partial = NaturalHarmonicPartial(hint.harmonicFret);
    PluckOptions options;
    int32_t shift = wrong ? 1 : 0;
    if (hint.harmonicFret != 0 && wrong) {
        // Pressed down a fret past the harmonic's: a plain note, hard.
        shift = hint.harmonicFret + 1;
        options.amplitude = kWrongHarmonicAmplitude;
    } else if (partial > 0) {
        options.harmonic = partial;
    }
    if (hint.bend > 0 && !wrong) {
        options.bendSemitones = float(std::min(hint.bend, 12));
        options.bendStart = kBendWait;
        options.bendTime = kBendTime;
    }
    for (int32_t note : hint.notes) {
        if (note < 0 || note > 127 - shift) continue;
        m_synth.Pluck(m_take, start, float(note + shift), options);
        ++m_strikes;
    }
}

double HeadlessMinigamePlayer::StrikeSliding(double at, const HeadlessPlayHint& hint) {
    const double start = m_kind == HeadlessPlayerKind::kLate ? at + kLateSeconds : at;
    const bool wrong = m_kind == HeadlessPlayerKind::kWrong;
    const int32_t note = hint.notes.front() + (wrong ? 1 : 0);
    if (note < 0 || note > 127) return start;
    PluckOptions options;
    const int32_t frets = wrong ? 0 : std::abs(hint.slideTo - hint.notes.front());
    if (frets > 0) {
        options.slideTarget = hint.slideTo;
        options.slideStart = float(kSlideWait);
        options.slideTime = float(kSlidePerFret * double(frets));
    }
    options.duration = float(kSlideWait + kSlidePerFret * double(frets) + kSlideHold);
    m_synth.Pluck(m_take, start, float(note), options);
    ++m_strikes;
    return start + double(options.duration);
}

void HeadlessMinigamePlayer::Damp(double at) {
    // Only what is not yet handed out can still change; a short fade, so
    // the stop itself makes no click.
    const size_t from = std::max(m_handedOut, m_synth.SampleAt(std::max(at, 0.0)));
    const size_t fade = size_t(m_synth.GetSampleRate()) * 5 / 1000;
    for (size_t i = from; i < m_take.size(); ++i) {
        const size_t k = i - from;
        m_take[i] *= k < fade ? float(fade - k) / float(fade) : 0.0f;
    }
}

void HeadlessMinigamePlayer::Step(double now, double frameTime, const HeadlessPlayHint& hint,
                                  std::vector<float>& frame) {
    if (!std::isfinite(now) || !std::isfinite(frameTime) || frameTime < 0.0) return;
    const bool playing = m_kind != HeadlessPlayerKind::kSilent && now < m_playerSeconds;
    if (playing && hint.noise) {
        if (m_lastNoise < 0.0 || now - m_lastNoise >= kNoiseInterval) {
            PluckOptions loud;
            loud.amplitude = kNoiseAmplitude;
            m_synth.Strum(m_take, now, GuitarSynth::kGuitarOpen, 6, true, 0.012f, loud);
            m_lastNoise = now;
        }
    } else if (playing && hint.strum) {
        if (m_lastStrum < 0.0 || now - m_lastStrum >= kStrumInterval) {
            m_synth.Strum(m_take, now, GuitarSynth::kGuitarOpen, 6, true, 0.012f, PluckOptions{});
            m_lastStrum = now;
        }
        m_lastNotes.clear();
    } else if (playing && hint.tremolo && !hint.notes.empty()) {
        const int32_t note = m_kind == HeadlessPlayerKind::kWrong
                                 ? (hint.tremoloWrongNote >= 0 ? hint.tremoloWrongNote : hint.notes.front() + 1)
                                 : hint.notes.front();
        if (note != m_tremoloNote) {
            m_tremoloNote = note;
            m_nextTremoloPick = m_kind == HeadlessPlayerKind::kLate ? now + kLateSeconds : now;
        }
        // Each pick stops the one before: a run of fresh attacks.
        while (m_nextTremoloPick >= 0.0 && m_nextTremoloPick < now + frameTime) {
            PluckOptions pick;
            pick.duration = float(kTremoloInterval);
            m_synth.Pluck(m_take, m_nextTremoloPick, float(note), pick);
            m_nextTremoloPick += kTremoloInterval;
            ++m_strikes;
        }
        m_lastNotes.clear();
        m_lastStrum = -1.0;
    } else if (playing && !hint.notes.empty() && hint.slideTo >= 0) {
        // One pluck a catch: a new cube, or the same one after the pluck
        // has been let go and a pause.
        const bool same = hint.notes == m_lastNotes && hint.slideTo == m_lastSlideTo;
        if (!same || now >= m_slideEnds + kRestrikeSeconds) {
            m_slideEnds = StrikeSliding(now, hint);
            m_lastNotes = hint.notes;
            m_lastSlideTo = hint.slideTo;
            m_lastStrike = now;
        }
        m_lastStrum = -1.0;
    } else if (playing && !hint.notes.empty()) {
        const bool same = hint.notes == m_lastNotes && hint.harmonicFret == m_lastHarmonicFret &&
                          hint.bend == m_lastBend;
        // The hinted notes lie on one string, which the player stops a
        // moment before picking it again. A fresh pick over a pluck of the
        // same pitch still ringing sums with it in whatever phase the two
        // meet, and rises too little above the ringing for the minigames to
        // hear a new note: most such restrikes were lost.
        if (same && !m_damped && now - m_lastStrike >= kRestrikeSeconds - kDampSeconds) {
            Damp(m_kind == HeadlessPlayerKind::kLate ? now + kLateSeconds : now);
            m_damped = true;
        }
        if (!same || now - m_lastStrike >= kRestrikeSeconds) {
            m_damped = false;
            Strike(now, hint);
            m_lastNotes = hint.notes;
            m_lastHarmonicFret = hint.harmonicFret;
            m_lastBend = hint.bend;
            m_lastStrike = now;
        }
    } else if (hint.notes.empty()) {
        m_tremoloNote = -1;
        // The strum has done its work: the strings are stopped, or they ring
        // on into the next cube as another strum and drown its pluck.
        if (m_lastStrum >= 0.0) Damp(now);
        m_lastNotes.clear();
        m_lastStrum = -1.0;
    }
    m_synth.EnsureLength(m_take, now + frameTime);
    const size_t end = std::min(m_take.size(), m_synth.SampleAt(now + frameTime));
    if (end > m_handedOut) {
        frame.insert(frame.end(), m_take.begin() + std::ptrdiff_t(m_handedOut),
                     m_take.begin() + std::ptrdiff_t(end));
        m_handedOut = end;
    }
}

bool HeadlessMinigamePlayer::WriteTake(const char* path) const {
    return WavFile::Save(path, m_take.data(), m_handedOut, m_synth.GetSampleRate());
}
