// A technique lesson ("TQGame_PlaySong_Techniques", "PlaySong_Techniques"):
// a short song that teaches one playing technique. With its challenge on
// (the scripts' "ChangeGameMode" gave it a mode text) the waiting judge
// holds the song at a note until the player performs it, with the sounds
// "Freeze_TechniqueChallenge" and "UnFreeze_TechniqueChallenge"; with it off
// the timed judge plays the song on. "RequestGameExit" ends the lesson and,
// when the start command names the lesson's full song ("SongAssetId2"),
// sets the session up to play it in the song flow next.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "game/play/FreezableSongGame.h"
#include "game/play/GameActionControl.h"
#include "game/play/LessonPorts.h"
#include "game/play/SongFlowPorts.h"
#include "game/play/SongGameComponents.h"

// The lesson's action: once the lesson was completed, each phrase's level
// becomes the phrase entity's current level.
class TQTechniquesAction : public TQGameAction {
public:
    void SetGameEntity(tun::Entity*) override {}
    void SetSongData(const TQSongData* chart, TQArrangementProgress* levels) override {
        m_chart = chart;
        m_levels = levels;
    }
    void SetProfileEntity(tun::Entity*) override {}
    void SetArrangementRecord(tun::Entity*) override {}
    void SetSongId(const tov::ID128&) override {}
    void Begin() override {}
    void End() override {}
    // A level of -1 (none) writes nothing; any other is written when it
    // differs from the stored one, lower ones too.
    void OnPhrase(int32_t index, const TQChartPhrase& phrase, TQPhraseState& levels,
                  tun::Entity* phraseEntity) override;

    void SetCompleted(bool completed) { m_completed = completed; }
    bool IsCompleted() const { return m_completed; }

private:
    const TQSongData* m_chart = nullptr;
    TQArrangementProgress* m_levels = nullptr;
    bool m_completed = false;  // the owning game finished its lesson
};

class TQGame_PlaySong_Techniques : public TQFreezableSongGame {
public:
    // Session entity: the count-in clicks setting, off after a lesson.
    static constexpr uint32_t kCountInClicks = 0x77DFBB19;
    // Session entity: the play-next entry that started the lesson.
    // Session state entity: the game the session goes on to.
    static constexpr uint32_t kNextGameProperty = 0x1DDD12C2;
    // Game entity: the venue block name handed on to the full song.
    static constexpr uint32_t kVenueBlockName = 0x36C3C409;
    static constexpr uint32_t kLoadedRootBehavior = 0x2F532945;
    static constexpr uint32_t kCameraBackgroundBehavior = 0x849FD69C;

    TQGame_PlaySong_Techniques();
    ~TQGame_PlaySong_Techniques() override;

    // The ports stay with their owner and must outlive the game; null
    // entries are the do-nothing ones.
    void SetFlowPorts(const TQFlowPorts& ports) { m_flowPorts = TQCompleteFlowPorts(ports); }
    void SetLessonPort(ITQLessonPort* port);

    // ---- TQGame
    void Stop() override;
    void Pause() override;
    void Resume() override;
    bool Init() override;

    // ---- TQGame_PlaySong
    void OnGameEnd() override;
    void OnLoadingCompletedStart() override;
    void OnLoadingCompletedEnd() override;
    int32_t UpdateSong() override;
    // The note display of the highway's instrument shows the object.
    void OnExtraTick(ITQNoteDisplayObject* object) override { ForwardToNoteDisplay(object); }
    // The song clock's step, and the new time to the session.
    void SyncSongTime() override;

    bool IsChallengeOn() const { return !m_modeText.empty(); }
    // Enabled from construction; the lesson arms and triggers it, and every
    // song-state update steps it while the song is frozen.
    TQSongRewind& Rewind() { return m_rewind; }
    tun::EntityID GetPlayNextEntry() const { return m_playNextEntry; }
    TQTechniquesAction& GetAction() { return m_action; }

protected:
    void OnExitRequested() override;
    const char* FreezeSound(bool freeze) const override {
        return freeze ? "Freeze_TechniqueChallenge" : "UnFreeze_TechniqueChallenge";
    }

private:
    class RewindHost;

    TQFlowPorts m_flowPorts;  // every entry filled
    ITQLessonPort* m_lesson;
    TQTechniquesAction m_action;
    tun::EntityID m_playNextEntry = 0;  // zero: not started from a recommendation
    TQSongRewind m_rewind;
    std::unique_ptr<RewindHost> m_rewindHost;
};
