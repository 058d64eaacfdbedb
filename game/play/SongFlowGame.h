// The ordinary way of playing a song: free play of one arrangement and every
// song of a career event. It is the song game with the full play added: the
// presentation steps around the song (the event's three, or the free flow's
// song intro and outro), the crowd, the action control with the chart's
// control actions and crowd events, the phrase banner, a replay of the play,
// the restart of the song, and at the end the results: the phrases' save
// data of the last song, then the phrase-statistics report through the
// results action (the results screen's entry, statistics, recommendations,
// the score bar). It judges through the song game's road with the timed
// judge; the song state ends when the song is finished.
//
// Unplugged ("TQ.Profile.ForceUnplugged"): the score counts twice, every
// phrase plays at the forced level 128 (dynamic difficulty off), and the
// event steps do not fade the highway in.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "game/play/GameActionControl.h"
#include "game/play/GamePresentation.h"
#include "game/play/ResultsAction.h"
#include "game/play/SongFlowPorts.h"
#include "game/play/SongGame.h"
#include "game/play/SongGameComponents.h"
#include "game/play/SongVocals.h"

class TQGame_PlaySong_Flow : public TQGame_PlaySong {
public:
    // The immediate behaviour of the game root after loading.
    static constexpr uint32_t kLoadedRootBehavior = 0xA7FCABA8;
    // Game entity, Boolean: the play is kept as a replay (true when absent).
    static constexpr uint32_t kReplayWantedProperty = 0x676C932F;
    // The level every phrase plays at unplugged.
    static constexpr int32_t kUnpluggedLevel = 128;

    explicit TQGame_PlaySong_Flow(uint16_t playerNumber = 1);
    ~TQGame_PlaySong_Flow() override;

    // The flow's own ports; null entries are the do-nothing ones. They stay
    // with their owner and must outlive the game.
    void SetFlowPorts(const TQFlowPorts& ports);

    // ---- TQGame
    void UpdatePresentation() override;
    bool DoGameSupportRestart() override;
    void LoadSongData() override;
    void Pause() override;
    void Resume() override;
    bool Init() override;
    void Restart() override;
    bool Tick() override;
    int32_t UnloadSong() override;
    bool RefreshArrangement() override;

    // ---- TQGame_PlaySong
    void ResetSessionFlags() override;
    void UpdateRichPresence() override;
    // The note display of the highway's instrument shows the object.
    void OnExtraTick(ITQNoteDisplayObject* object) override { ForwardToNoteDisplay(object); }
    void OnGameStart() override;
    void OnGameEnd() override;
    void OnLoadingCompletedEnd() override;
    void OnTuningStart() override;
    void OnIntroStart() override;
    void OnSongStart() override;
    int32_t UpdateSong() override;
    void OnSongEnd() override;
    void OnPresentOutroEnd() override;
    void OnFeatureIntroStart() override;
    bool ReportSessionStats() override;
    void LoadSavedPhraseLevels() override;
    // The song's audio starts: the play is kept as a replay when the game
    // entity asks for it, then the song game's start of the audio.
    void SyncAudioPosition() override;
    double GetScoreScale() const { return m_unplugged ? 2.0 : 1.0; }

    // ---- Reading
    bool IsUnplugged() const { return m_unplugged; }
    bool IsCrowdSpawned() const { return m_crowdSpawned; }
    // The song's vocals, sung into the microphones; the host stays with its
    // owner and must outlive the game (null: the do-nothing host).
    TQPlaySongVocals& GetVocals() { return m_vocals; }
    void SetVocalsHost(ITQVocalsHost* host) { m_vocals.SetHost(host); }
    TQGamePresentation* GetPresentation(TQPresentation which) const;
    TQResultsAction& GetResultsAction() { return *m_action; }
    TQSongPopup* GetSongPopup() { return m_popup.get(); }

    void EnterState(uint16_t previous, uint16_t state) override;

protected:
    // A mode's own outro step, kept over the flow's; set before Init.
    void SetOutroStep(std::unique_ptr<TQGamePresentation> step) { m_outroStep = std::move(step); }
    void SetUnplugged(bool unplugged) { m_unplugged = unplugged; }
    TQSongRewind& Rewind() { return m_rewind; }
    // A behaviour of the action control's set on the game's entity.
    virtual void CallActionBehavior(const char* name, const tov::DataStream* arguments);

private:
    class Companions;
    class ActionHost;
    class PresentationHost;
    class RewindHost;

    void PostCrowdSound();
    float SongEndTime() const;
    // "PhrasesSaveData" of the player's last-song record.
    void StorePhrasesSaveData();

    TQFlowPorts m_flowPorts;  // every entry filled
    std::unique_ptr<ActionHost> m_actionHost;
    std::unique_ptr<PresentationHost> m_presentationHost;
    std::unique_ptr<RewindHost> m_rewindHost;
    std::unique_ptr<Companions> m_companions;
    TQActionControl m_actionControl;
    std::unique_ptr<TQResultsAction> m_action;
    // The three step slots: intro (state 5), song intro (8), outro (10).
    std::unique_ptr<TQGamePresentation> m_introStep;
    std::unique_ptr<TQGamePresentation> m_songIntroStep;
    std::unique_ptr<TQGamePresentation> m_outroStep;
    TQPhraseBannerSync m_banner;
    TQLevelMarkerList m_levelMarkers;
    TQSongRewind m_rewind;
    TQPlaySongVocals m_vocals;
    tov::ID128 m_heldVocals;               // the vocals arrangement whose song data this game holds
    std::unique_ptr<TQSongPopup> m_popup;  // player number 1's game only
    bool m_crowdSpawned = false;           // this game put the venue's crowd into the scene
    bool m_unplugged = false;
    bool m_vocalsOn = false;
    bool m_timelineCommit = false;
    bool m_reported = false;     // this song's statistics are reported
    double m_frameClock = -1.0;  // the session's frame time at the last tick
    double m_frameDelta = 0.0;   // seconds since the tick before
};
