/*
 * Judges sung notes against a song's vocal track and turns them into a length-weighted accuracy.
 * LoadVocals takes the chart and builds one judge state per vocal, and Prepare resets both for a
 * new play. Each Update finds the vocal due at the current song time and passes it to JudgeVocal
 * once per microphone. When the due vocal changes, the previous one gets its final score, which
 * ComputeAccuracyPercent later reads for the periodic message. Microphones, clock, lyrics and
 * events are all reached through the host.
 */
#include "game/play/SongVocals.h"

#include <cmath>

#include "game/play/PhraseStatsReport.h"
#include "game/play/SongSaves.h"
#include "tov/Streams/DataStream.h"

namespace {

// Stands in when no host is given, so calls through m_host need no null check.
ITQVocalsHost g_nullVocalsHost;

// The microphones' input volume calibration and noise floor.
constexpr float kMicrophoneVolume = -100000000.0f;
constexpr float kMicrophoneNoiseFloor = -65.0f;

// The index into matcherSlots, in the same order as the codes array in JudgeVocal. Any code but
// the second microphone's gives 0.
int32_t MicrophoneIndex(int32_t code) {
    return code == kSecondMicrophoneCode ? 1 : 0;
}

// Update stops scanning at the first vocal that starts after the song time, so an unsorted chart
// would hide notes. Equal start times pass; NaN or infinite values do not.
bool InTimeOrder(const TQArray<TQChartVocal>& vocals) {
    for (size_t i = 0; i < vocals.size(); ++i) {
        if (!std::isfinite(vocals[i].time) || !std::isfinite(vocals[i].length)) return false;
        if (i > 0 && !(vocals[i - 1].time <= vocals[i].time)) return false;
    }
    return true;
}

}  // namespace

// Both ends of the range a to b are included, yet a == b gives 0. Example: lengths 1 and 3, the
// first sung with score 0.5 and the second missed, give 0.5 / 4 * 100 = 12.5, cut to 12.
int32_t TQVocalsAccuracy(const TQSongData& chart, const std::vector<TQVocalJudgeState>& states,
                         int32_t a, int32_t b) {
    if (a == b || a < 0 || b < a) return 0;
    // For an empty chart the subtraction wraps around, which does no harm because the next line
    // returns before the value is used.
    const size_t last = std::min<size_t>(static_cast<size_t>(b), chart.vocals.size() - 1);
    if (chart.vocals.empty() || states.size() != chart.vocals.size()) return 0;
    double sung = 0.0;
    double total = 0.0;
    for (size_t i = static_cast<size_t>(a); i <= last; ++i) {
        const double length = std::max(0.0f, chart.vocals[i].length);
        total += length;
        if (states[i].sung) sung += length * states[i].score;
    }
    // Notes of no length weigh nothing: with nothing to weigh there is no
    // percentage to give.
    if (!(total > 0.0)) return 0;
    return static_cast<int32_t>(sung / total * 100.0);
}

TQPlaySongVocals::TQPlaySongVocals(ITQVocalsHost* host)
    : m_host(host != nullptr ? host : &g_nullVocalsHost) {}

void TQPlaySongVocals::SetHost(ITQVocalsHost* host) {
    m_host = host != nullptr ? host : &g_nullVocalsHost;
}

// The old song is released first, so a failed load leaves no chart. A null chart also clears the
// song id, while a chart out of time order leaves it as it was.
bool TQPlaySongVocals::LoadVocals(TQSongDataPtr chart) {
    Release();
    if (chart == nullptr) {
        m_vocalsId = tov::ID128();
        return false;
    }
    if (!InTimeOrder(chart->vocals)) return false;
    m_chart = chart;
    m_states.assign(m_chart->vocals.size(), TQVocalJudgeState());
    m_levels = std::make_unique<TQArrangementProgress>();
    m_levels->Init(*m_chart);
    return true;
}

void TQPlaySongVocals::Prepare() {
    m_currentVocal = -1;
    // A song played again starts from the chart, not from the last play.
    if (m_chart != nullptr && m_levels != nullptr) m_levels->Init(*m_chart);
    m_states.assign(m_chart != nullptr ? m_chart->vocals.size() : 0, TQVocalJudgeState());
    if (m_chart != nullptr && !m_chart->vocals.empty()) m_host->ShowLyrics(*m_chart, m_states);
}

void TQPlaySongVocals::LoadSavedPhraseValues(ITQResultsData& data, int32_t playerCode) {
    if (m_chart == nullptr || m_levels == nullptr || m_vocalsId.IsZero()) return;
    TQSongSaves(data).LoadPhraseLevels(playerCode, *m_chart, *m_levels, m_vocalsId);
}

void TQPlaySongVocals::ReportPhrases(ITQResultsData& data, int32_t playerCode) {
    if (m_chart == nullptr || m_levels == nullptr) return;
    TQReportPhraseStats(data, *m_chart, *m_levels, playerCode, nullptr, m_vocalsId, nullptr);
}

void TQPlaySongVocals::Init() { ResetForGame(); }

// Does nothing until m_requested is set. The judge states are left alone here; Prepare resets
// those.
void TQPlaySongVocals::ResetForGame() {
    if (!m_requested) return;
    m_host->ResetInputClock(kFirstMicrophoneCode);
    m_host->ResetInputClock(kSecondMicrophoneCode);
    m_lastMessage = 0;
    m_nextMessage = kVocalsMessageNotes;
    m_active = true;
    m_currentVocal = -1;
}

bool TQPlaySongVocals::IsSongDataReady() const { return m_host->IsSongLoaded(m_vocalsId); }

// Takes the last index first, the reverse of TQVocalsAccuracy.
int32_t TQPlaySongVocals::ComputeAccuracyPercent(int32_t last, int32_t first) const {
    if (m_chart == nullptr) return 0;
    return TQVocalsAccuracy(*m_chart, m_states, first, last);
}

void TQPlaySongVocals::StartMicrophones() {
    if (m_chart == nullptr) return;
    m_firstSlot = m_host->FindInputSlot(kFirstMicrophoneCode, true);
    m_secondSlot = m_host->FindInputSlot(kSecondMicrophoneCode, false);
    if (m_firstSlot >= 0)
        m_host->StartInput(kFirstMicrophoneCode, "Play_Mic1_Input", "Stop_Microphone",
                           kMicrophoneVolume, kMicrophoneNoiseFloor);
    if (m_secondSlot >= 0)
        m_host->StartInput(kSecondMicrophoneCode, "Play_Mic2_Input", "Stop_Microphone",
                           kMicrophoneVolume, kMicrophoneNoiseFloor);
}

void TQPlaySongVocals::OnSongStart() {
    if (m_chart != nullptr && m_active) m_host->SendGameEvent("OnVocalsGameStart");
}

// The song id is cleared even when inactive, so anything that needs it, such as
// LoadSavedPhraseValues, has to run earlier.
void TQPlaySongVocals::StopMicrophones() {
    if (m_active) {
        m_host->FindInputSlot(kFirstMicrophoneCode, true);
        if (m_firstSlot >= 0) m_host->StopInput(m_firstSlot);
        if (m_secondSlot >= 0) m_host->StopInput(m_secondSlot);
        m_firstSlot = -1;
        m_secondSlot = -1;
    }
    m_vocalsId = tov::ID128();
}

void TQPlaySongVocals::Release() { ReleaseVocalData(); }

// m_currentVocal indexes m_states, so it must return to -1 whenever the states are emptied or
// rebuilt.
void TQPlaySongVocals::ReleaseVocalData() {
    m_levels.reset();
    m_chart = nullptr;
    m_states.clear();
    m_currentVocal = -1;
}

void TQPlaySongVocals::Update() {
    m_firstSlot = m_host->FindInputSlot(kFirstMicrophoneCode, false);
    m_secondSlot = m_host->FindInputSlot(kSecondMicrophoneCode, false);
    if (m_chart == nullptr || !m_active) return;
    float start = 0.0f;
    float end = 0.0f;
    // Without a window nothing is judged, and the current vocal stays open until a later call.
    if (!m_host->GetIterationWindow(start, end)) return;
    const float t = m_host->GetSongTime();
    const auto& vocals = m_chart->vocals;
    int32_t due = -1;
    int32_t v = -1;
    if (m_chart->FindVocalIn(start, end, v)) {
        for (; static_cast<size_t>(v) < vocals.size() && vocals[v].time < end; ++v) {
            // Both ends count, and the earlier vocal wins a tie: with one at 2.0 of length 0.5 and
            // the next at 2.5, time 2.5 still selects the first.
            if (vocals[v].time <= t && t <= vocals[v].time + vocals[v].length) {
                due = v;
                break;
            }
            if (vocals[v].time > t) break;
        }
    }
    // Runs even when due is -1, since that is how a vocal followed by a gap gets closed and
    // scored.
    JudgeVocal(due, kFirstMicrophoneCode);
    JudgeVocal(due, kSecondMicrophoneCode);
    m_host->SetLyricsTime(m_host->GetSmoothedSongTime());
}

// Opens or continues the record of vocal v for one microphone, then closes the previous vocal if v
// differs from it. Update passes the same v for both microphones, so the first call closes the old
// vocal for both and the second finds nothing to close.
void TQPlaySongVocals::JudgeVocal(int32_t v, int32_t code) {
    if (m_chart == nullptr || v >= static_cast<int32_t>(m_states.size())) return;
    const float t = m_host->GetSongTime();
    if (v >= 0) {
        TQVocalJudgeState& state = m_states[static_cast<size_t>(v)];
        const TQChartVocal& vocal = m_chart->vocals[static_cast<size_t>(v)];
        int32_t& slot = state.matcherSlots[MicrophoneIndex(code)];
        // A record that is still active is reused across updates; a new one is requested when
        // there is none or the host has dropped it.
        if (slot < 0 || !m_host->IsRecordActive(code, slot)) slot = m_host->AddExpectedVocal(code, vocal);
        if (vocal.time <= t && t <= vocal.time + vocal.length) {
            const int32_t pitch = vocal.note;
            // Notes at or below kIndefinitePitch have no pitch to hit, so any detected pitch
            // counts.
            if (m_host->IsAutoPlay() || m_host->IsPitchMatched(code, pitch) ||
                (pitch <= kIndefinitePitch && m_host->IsAnyPitchDetected(code))) {
                state.sung = true;
                state.closed = true;
            }
        }
        if (state.closed) state.seen = true;
    }
    if (v != m_currentVocal && m_currentVocal >= 0) {
        const int32_t w = m_currentVocal;
        TQVocalJudgeState& ended = m_states[static_cast<size_t>(w)];
        const int32_t codes[2] = {kFirstMicrophoneCode, kSecondMicrophoneCode};
        if (!ended.closed) {
            ended.closed = true;
            for (int32_t i = 0; i < 2; ++i) {
                if (ended.matcherSlots[i] >= 0) m_host->FinishRecord(codes[i], ended.matcherSlots[i]);
            }
        }
        // The better of the two microphones' scores.
        float score = 1.0f;
        if (!m_host->IsAutoPlay()) {
            score = 0.0f;
            for (int32_t i = 0; i < 2; ++i) {
                if (ended.matcherSlots[i] < 0) continue;
                const float heard = m_host->GetRecordScore(codes[i], ended.matcherSlots[i]);
                if (std::isfinite(heard)) score = std::max(score, std::clamp(heard, 0.0f, 1.0f));
            }
            // A note that was matched live but whose records score next to nothing gets full
            // marks.
            if (score < 0.01f && ended.sung) score = 1.0f;
        }
        ended.score = score;
        // The scores have been read by now, so the records can be reset. Slot -1 makes a later
        // visit to this vocal request a new record.
        for (int32_t i = 0; i < 2; ++i) {
            if (ended.matcherSlots[i] >= 0) m_host->ResetRecord(codes[i], ended.matcherSlots[i]);
            ended.matcherSlots[i] = -1;
        }
        ended.seen = true;
        // Sent once at least kVocalsMessageNotes indices have passed since the last message. It
        // carries the index distance, then the accuracy, and both must be written before the Seek
        // back to the start.
        if (m_nextMessage >= 0 && w >= m_nextMessage) {
            tov::DataStream arguments(1024);
            arguments.WriteInt32(w - m_lastMessage);
            arguments.WriteInt32(ComputeAccuracyPercent(w, m_lastMessage));
            arguments.Seek(0);
            m_host->SendGameEventWithArgs("OnVocalsMessage", arguments);
            m_lastMessage = w;
            m_nextMessage = w + kVocalsMessageNotes;
        }
    }
    m_currentVocal = v;
}
