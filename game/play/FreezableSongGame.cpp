// The song on its own clock with its three freezes.
#include "game/play/FreezableSongGame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tov/Streams/DataStream.h"

void TQFreezableSongGame::HandleCommand(tov::DataStream* arguments, int32_t player) {
    if (arguments == nullptr) return;
    // Remembered so that a command not handled here can be rewound and read again, name included,
    // by the base class.
    const uint32_t start = arguments->GetPosition();
    tov::utf8string name;
    if (!arguments->ReadString(name)) return;
    if (name == "FreezeSong") {
        const bool wasFrozen = IsFrozen();
        m_commandFreeze = true;
        if (!wasFrozen) {
            Scripts().SendEvent("OnFreeze");
            Scripts().FreezeAnimations();
        }
    } else if (name == "UnFreezeSong") {
        const bool wasFrozen = IsFrozen();
        m_commandFreeze = false;
        // Clearing the flag is not enough while the pause or the judge still holds the song;
        // whichever freeze ends last raises the event and restarts the clock.
        if (wasFrozen && !IsFrozen()) {
            Scripts().SendEvent("OnUnfreeze");
            m_lastClock = Clock();
            Scripts().UnfreezeAnimations();
        }
    } else if (name == "RequestGameExit") {
        OnExitRequested();
    } else if (name == "ChangeGameMode") {
        tov::utf8string mode;
        // A missing argument keeps the mode already set.
        if (arguments->ReadString(mode) && !(mode == m_modeText)) m_modeText = mode;
    } else {
        arguments->Seek(start);
        TQGame_PlaySong::HandleCommand(arguments, player);
    }
}

void TQFreezableSongGame::SetSongPosition(float songTime) {
    // Rejects NaN, infinities and negative times, leaving the current position as it was.
    if (!std::isfinite(songTime) || songTime < 0.0f) return;
    m_songTime = songTime;
    m_smoothedSongTime = songTime;
    m_startPosition = songTime;
    m_endTime = std::numeric_limits<float>::max();
    m_lastClock = Clock();
}

bool TQFreezableSongGame::Tick() {
    if (!TQGame_PlaySong::Tick()) return false;
    UpdateInputState();
    if (m_unfreezePending) {
        // Cleared first so that one release by the judge is applied once. JudgeNotes has already
        // withdrawn the request, which UnfreezeSongAudio now copies into the applied flag.
        m_unfreezePending = false;
        UnfreezeSongAudio(true);
    }
    return true;
}

void TQFreezableSongGame::FreezeSongAudio(bool post) {
    const bool wasFrozen = IsFrozen();
    m_judgeFreeze = m_judgeFreezeRequest;
    // The request is applied even if the song already stood, for instance through a pause; then
    // the judge freeze joins without sound or event.
    if (wasFrozen || !IsFrozen()) return;
    Scripts().FreezeAnimations();
    const char* sound = FreezeSound(true);
    if (post && sound != nullptr) Audio().PostEvent(sound, false);
    Scripts().SendEvent("OnFreeze");
}

void TQFreezableSongGame::UnfreezeSongAudio(bool post) {
    const bool wasFrozen = IsFrozen();
    m_judgeFreeze = m_judgeFreezeRequest;
    if (!wasFrozen || IsFrozen()) return;
    // Restarts the clock from now, so the next step does not include the time spent frozen.
    m_lastClock = Clock();
    Scripts().UnfreezeAnimations();
    const char* sound = FreezeSound(false);
    if (post && sound != nullptr) Audio().PostEvent(sound, false);
    Scripts().SendEvent("OnUnfreeze");
}

void TQFreezableSongGame::OnSongStart() {
    m_lastClock = Clock();
    // Starts from the last position given to SetSongPosition.
    m_songTime = m_startPosition;
    TQGame_PlaySong::OnSongStart();
}

void TQFreezableSongGame::OnPresentOutroEnd() {
    Scripts().SendEvent("OnEndOfSong");
    TQGame_PlaySong::OnPresentOutroEnd();
}

void TQFreezableSongGame::SyncSongTime() {
    const double now = Clock();
    double dt = now - m_lastClock;
    // Written as a negated test so that NaN, as well as a clock running backwards, yields a step
    // of 0.
    if (!(dt > 0.0)) dt = 0.0;
    // Caps a long frame: at a time factor of 1, a gap of 0.1 s moves the song by 0.03 s. The other
    // 0.07 s is dropped, not caught up later, because m_lastClock still takes the full time.
    m_songTime += m_timeFactor * static_cast<float>(std::min(dt, double(kMaxClockStep)));
    UpdateSmoothedTime();
    m_lastClock = now;
    // The mode's own clock always knows where the song is: the judge may
    // judge from the first step.
    m_songPositionKnown = true;
}

// Ignores the caller's two references and hands the base judge the members instead, so the request
// and the word persist between calls. A nonzero word is consumed at once; m_judgeFreeze itself
// stays set until Tick applies the release, so IsFrozen holds until then.
void TQFreezableSongGame::JudgeNotes(float t, bool&, int32_t&) {
    TQGame_PlaySong::JudgeNotes(t, m_judgeFreezeRequest, m_unfreezeWord);
    if (m_unfreezeWord != 0) {
        m_unfreezeWord = 0;
        m_judgeFreezeRequest = false;
        m_unfreezePending = true;
    }
}

// Leaves the three freeze flags and the judge's request as they are.
void TQFreezableSongGame::ClearRequests() {
    m_modeText.clear();
    m_exitRequested = false;
    m_unfreezePending = false;
}
