/*
 * Answers the song game's vocals by finding the matcher, detector, input host or lyrics line
 * afresh on each call, and gives a neutral result (-1, false or 0) when it is absent.
 * AddExpectedVocal returns a matcher slot, which IsRecordActive, GetRecordScore and ResetRecord
 * then take together with the same input code. The lyrics calls share one flag: SetLyricsTime and
 * the destructor do nothing until ShowLyrics has set a line up. Times, autoplay and events pass
 * straight through to the game.
 */
#include "Application/Win32/run/HeadlessVocals.h"

#include <limits>

#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/music/MusicService.h"
#include "game/presentation/render/LyricsRenderer.h"
#include "game/presentation/render/RenderFrame.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteMatcher.h"
#include "game/play/SongData.h"
#include "game/play/SongDirectory.h"
#include "game/play/SongGame.h"
#include "tov/Log/Log.h"

namespace {

// The host's mode for a voice: the guitar's, whose range holds it.
constexpr int32_t kVoiceMode = 1;
// How far a sung pitch may lie from the note, semitones.
constexpr float kSungTolerance = 0.3f;

// HostsExist is asked first, so that no lookup by code is made before there are hosts; callers
// must expect null.
TQNoteMatcher* Matcher(int32_t code) {
    return TQNoteDetectionHost::HostsExist() ? TQGetNoteMatcherForInput(code) : nullptr;
}

TQNoteDetector* Detector(int32_t code) {
    return TQNoteDetectionHost::HostsExist() ? TQNoteDetector::FromInputID(code) : nullptr;
}

TQLyricsRenderer* FrameLyrics() {
    TQMusicService* session = TQMusicService::GetSession();
    TQRenderFrame* frame = session != nullptr ? session->GetRenderFrame() : nullptr;
    return frame != nullptr ? frame->GetLyrics() : nullptr;
}

}  // namespace

HeadlessVocalsHost::~HeadlessVocalsHost() {
    // A host that never set the line up leaves it alone. The renderer is looked up again here,
    // since the session or its frame may be gone by now.
    if (!m_lyricsShown) return;
    if (TQLyricsRenderer* lyrics = FrameLyrics()) lyrics->Shutdown();
}

void HeadlessVocalsHost::ShowLyrics(const TQSongData& chart, const std::vector<TQVocalJudgeState>& states) {
    TQLyricsRenderer* lyrics = FrameLyrics();
    if (lyrics == nullptr) return;
    // A chart without glyphs of its own (none, or empty tables) is drawn
    // in the built-in font.
    const TQLyricsFont* font = chart.lyricFont.get();
    if (font == nullptr || font->glyphs.empty()) {
        // Built on first need and kept in the member: once it has glyphs, later songs use it as it
        // is.
        if (m_defaultFont.glyphs.empty()) m_defaultFont.BuildDefault();
        font = &m_defaultFont;
    }
    // A song played again lays its line out afresh.
    lyrics->Shutdown();
    lyrics->Setup(chart.vocals, &states, font);
    m_lyricsShown = true;
}

void HeadlessVocalsHost::SetLyricsTime(float songTime) {
    if (!m_lyricsShown) return;
    if (TQLyricsRenderer* lyrics = FrameLyrics()) lyrics->Update(songTime);
}

// The slot returned means something only to the matcher of the same code; -1 says that there was
// no matcher to take the vocal.
int32_t HeadlessVocalsHost::AddExpectedVocal(int32_t code, const TQChartVocal& vocal) {
    TQNoteMatcher* matcher = Matcher(code);
    if (matcher == nullptr) return -1;
    return matcher->AddRecord(TQNoteMatcher::MakeCueRecord(vocal.time, vocal.note, vocal.length));
}

bool HeadlessVocalsHost::IsRecordActive(int32_t code, int32_t slot) {
    TQNoteMatcher* matcher = Matcher(code);
    return matcher != nullptr && matcher->IsSlotActive(slot);
}

bool HeadlessVocalsHost::IsPitchMatched(int32_t code, int32_t pitch) {
    TQNoteDetector* detector = Detector(code);
    if (detector == nullptr) return false;
    const float heard = detector->GetTuningPitch();
    // For pitch 60 a heard 60.2 matches and 60.4 does not. The test against zero keeps a reading
    // of 0, which counts as no pitch, from matching a note at or near 0.
    return heard > 0.0f && heard >= float(pitch) - kSungTolerance &&
           heard <= float(pitch) + kSungTolerance;
}

bool HeadlessVocalsHost::IsAnyPitchDetected(int32_t code) {
    TQNoteDetector* detector = Detector(code);
    return detector != nullptr && detector->GetTuningPitch() > 0.0f;
}

float HeadlessVocalsHost::GetRecordScore(int32_t code, int32_t slot) {
    TQNoteMatcher* matcher = Matcher(code);
    return matcher != nullptr ? matcher->GetHitRatio(slot) : 0.0f;
}

void HeadlessVocalsHost::ResetRecord(int32_t code, int32_t slot) {
    if (TQNoteMatcher* matcher = Matcher(code)) matcher->ReleaseSlot(slot);
}

int32_t HeadlessVocalsHost::FindInputSlot(int32_t code, bool refresh) {
    // The refresh has to come before the lookup, or the answer would come from the old table.
    if (refresh) TQRefreshPlayerInputSlots();
    return TQFindInputSlotByCode(code);
}

// Only the code decides what is started; the play event serves the log line, and the stop event,
// volume and noise floor are ignored.
void HeadlessVocalsHost::StartInput(int32_t code, const char* playEvent, const char*, float,
                                     float) {
    if (!TQNoteDetectionHost::HostsExist()) return;
    TQNoteDetectionHost* host = TQNoteDetectionHost::FromInputID(code);
    if (host == nullptr) return;
    host->Start(kVoiceMode);
    TOV_LOG(tov::kLogLvl0, "vocals: microphone %d listens (%s)", code, playEvent);
}

bool HeadlessVocalsHost::IsSongLoaded(const tov::ID128& song) {
    const TQArrangementInfo* record = TQSongDirectory::FindSong(song);
    // A song the directory does not list counts as loaded, and so does one whose load is still
    // pending, so true does not promise that chartData is set.
    return record == nullptr || record->chartData != nullptr || record->loadPending != 0;
}

// Takes a slot index, where StartInput and ResetInputClock take an input code.
void HeadlessVocalsHost::StopInput(int32_t slot) {
    if (!TQNoteDetectionHost::HostsExist()) return;
    if (TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(slot)) host->Stop();
}

void HeadlessVocalsHost::ResetInputClock(int32_t code) {
    if (!TQNoteDetectionHost::HostsExist()) return;
    if (TQNoteDetectionHost* host = TQNoteDetectionHost::FromInputID(code)) host->SetInputTime(0.0);
}

float HeadlessVocalsHost::GetSongTime() {
    return m_game.GetSongTime();
}

float HeadlessVocalsHost::GetSmoothedSongTime() {
    return float(m_game.GetSmoothedSongTime());
}

bool HeadlessVocalsHost::GetIterationWindow(float& start, float& end) {
    const TQSongData* chart = m_game.GetChart();
    // On false, `start` and `end` are left as the caller had them.
    if (chart == nullptr || chart->phraseIterations.empty()) return false;
    const float t = m_game.GetSongTime();
    const auto& iterations = chart->phraseIterations;
    // Finds the last iteration that has begun, which relies on ascending start times. With starts
    // 0, 10 and 25, a time of 10 or 12 gives the window 10 to 25, and 30 gives 25 to the largest
    // float. A time before the first start still gives the first iteration, so `start` may lie
    // ahead of the song time.
    size_t current = 0;
    while (current + 1 < iterations.size() && iterations[current + 1].startTime <= t) ++current;
    start = iterations[current].startTime;
    end = current + 1 < iterations.size() ? iterations[current + 1].startTime
                                          : std::numeric_limits<float>::max();
    return true;
}

bool HeadlessVocalsHost::IsAutoPlay() {
    return m_game.IsAutoPlay();
}

void HeadlessVocalsHost::SendGameEvent(const char* name) {
    m_game.SendGameEvent(name);
}

void HeadlessVocalsHost::SendGameEventWithArgs(const char* name, const tov::DataStream& arguments) {
    // Events with arguments go out under the model name "TQGame", not through the game's
    // SendGameEvent.
    m_game.SendModelEventWithArgs("TQGame", name, arguments);
}
