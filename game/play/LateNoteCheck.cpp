// The late-note window and the speed-drop meter's drain rule.
#include "game/play/LateNoteCheck.h"

#include <algorithm>
#include <cmath>

#include "game/play/ChartRecords.h"
#include "game/play/NoteGem.h"

void TQLateNoteCheck::Init() {
    Stop();
    enabled = false;
    inputCode = TQNoteQuery::kNoInput;
    m_noteReference.reset();
    m_chart = nullptr;
    m_chord = false;
    m_chordData = -1;
    m_countdown = 0.0f;
    ClearResult();
}

void TQLateNoteCheck::ClearResult() {
    m_lateHit = false;
    m_lateness = 0.0f;
    m_windowStart = 0.0f;
}

void TQLateNoteCheck::FillMatcherSetup(int32_t code, const TQGem& gem, TQNoteQuery& setup) {
    TQFillNoteQuery(gem, code, setup);
}

void TQLateNoteCheck::Start(const TQGem& gem, const TQSongData& chart) {
    if (!enabled) return;
    StopAndClear();
    m_matcher = std::make_unique<TQNoteQuery>();
    FillMatcherSetup(inputCode, gem, *m_matcher);
    if (m_noteReference == nullptr) m_noteReference = std::make_unique<uint32_t[]>(2);
    m_noteReference[0] = static_cast<uint32_t>(gem.sequenceNumber);
    m_noteReference[1] = static_cast<uint32_t>(m_matcher->chordTemplate);
    m_chart = &chart;
    m_chord = gem.isChord;
    m_chordData = m_chord ? m_matcher->chordTemplate : -1;
    // The late window follows the judge's: it opens where that one closed.
    m_matcher->windowStart = m_matcher->windowEnd;
    m_matcher->windowEnd += m_window;
    // A fresh record of the matcher: the judge's own went back with its gem.
    m_matcher->RegisterFromChart(instrument, chart);
    m_active = true;
    m_countdown = m_window;
    m_windowStart = m_matcher->noteTime + m_matcher->windowStart;
}

void TQLateNoteCheck::Update(bool paused, float frameStep) {
    if (!enabled || !m_active) return;
    if (paused) {
        StopAndClear();
        return;
    }
    if (std::isfinite(frameStep) && frameStep > 0.0f) m_countdown -= frameStep;
    if (m_countdown <= 0.0f) {
        StopAndClear();
        return;
    }
    if (m_matcher == nullptr || m_chart == nullptr) return;
    // The chord test and the single-note test both go through the query:
    // it picks the chord's by its flag, with the chord template kept.
    double heardAt = -1.0;
    if (m_matcher->Evaluate(instrument, *m_chart, &heardAt)) {
        m_lateHit = true;
        // The window opens when the judge gives up, which may be a while
        // after its start, with the note already heard: the lateness counts
        // from the window's start to the attack heard. Without an attack
        // time the window is taken to have opened on time.
        m_lateness = heardAt >= 0.0 ? std::max(0.0f, static_cast<float>(heardAt - m_windowStart))
                                    : m_window - m_countdown;
        Stop();
    }
}

void TQLateNoteCheck::Stop() {
    if (!m_active) return;
    if (m_matcher != nullptr) m_matcher->ReleaseMatcherRecord();
    m_matcher.reset();
    m_active = false;
}

void TQLateNoteCheck::StopAndClear() {
    Stop();
    ClearResult();
}

void TQLateNoteCheck::SetWindow(float seconds) {
    if (std::isfinite(seconds) && seconds >= 0.0f) m_window = seconds;
    Stop();
}

void TQLateNoteCheck::Destroy() {
    Stop();
    m_noteReference.reset();
}

void TQDrainSpeed(float& value, float& pendingDrop, float rate, double& lastClock, bool& started,
                  double clock, bool draining) {
    double dt = started ? clock - lastClock : 0.0;
    if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
    if (std::isfinite(clock)) {
        lastClock = clock;
        started = true;
    }
    if (!draining) return;
    const float d = static_cast<float>(double(rate) * dt);
    float amount = 0.0f;
    if (pendingDrop > 0.0f && std::isfinite(d) && d > 0.0f) {
        if (d <= pendingDrop) {
            pendingDrop -= d;
            amount = d;
        } else {
            amount = pendingDrop;
            pendingDrop = 0.0f;
        }
    }
    value = std::max(value - amount, 0.0f);
}
