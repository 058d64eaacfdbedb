// How content and game modes follow a song. The action control raises the
// behaviour set "TQGameActionControl" on the game's entity at fixed moments
// (game start, song start, ticks, pause, resume, end, stop) and plays the
// chart's control actions once the song reaches them ("DoControlAction"
// with the action's name); it hands the chart's crowd events to the crowd
// when the player's accuracy is high enough. The game action is what a game
// type keeps of a song once it is over: the phrase-statistics report drives
// it with the chart, the profile's records and one record per phrase.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/ChartRecords.h"
#include "tov/Math/ID128.h"

namespace tov {
class DataStream;
}
namespace tun {
class Entity;
}
class TQArrangementProgress;
class TQSongData;
struct TQPhraseState;

// The behaviour owner of the action control's set.
constexpr const char* kActionControlOwner = "TQGameActionControl";

// What the action control reads and raises through its game.
class ITQActionControlHost {
public:
    virtual ~ITQActionControlHost() = default;
    // A behaviour of the set on the game's entity; arguments may be null.
    virtual void CallBehavior(const char* name, const tov::DataStream* arguments) = 0;
    virtual const TQSongData* GetChart() = 0;
    // The chart's runtime state: played flags and counts, consumed flags.
    virtual TQArrangementProgress* GetRuntime() = 0;
    virtual float GetSongTime() = 0;
    virtual float GetSongEndTime() = 0;
    // Hits over hits and misses of the notes judged so far, 0 to 1.
    virtual float GetNoteAccuracy() = 0;
    // The crowd's reaction to a chart event.
    virtual void ReactToChartEvent(const TQChartAction& event) = 0;
};

class TQActionControl {
public:
    explicit TQActionControl(ITQActionControlHost& host) : m_host(host) {}

    // The game's initialisation: disabled; "OnActionsGameStart" always.
    void OnGameStart();
    // Entering the song state: enabled when the chart has control actions;
    // then "OnGameSongStart" and one "PreprocessControlActions" per action.
    void OnSongStart();
    // Every song-state update: due control actions, then due crowd events.
    void Update();
    void OnTick();
    void OnPausedTick();
    void OnPause();
    void OnResume();
    void OnGameEnd();
    void OnStop();
    // A seek at or after the current song time: every action before the
    // target counts as played.
    void SeekForward(float target);
    // A seek back: every action at or after the target is to play again.
    void SeekBack(float target);

    bool IsEnabled() const { return m_enabled; }
    float GetLastActionTime() const { return m_lastActionTime; }

private:
    void Raise(const char* name);
    // The played flags on one side of a seek's target, and the target as
    // the last action time.
    void MarkActions(float target, bool forward);

    ITQActionControlHost& m_host;
    bool m_enabled = false;         // the chart has control actions
    float m_lastActionTime = 0.0f;  // last action played or seek target; the window's low end
};

// The threshold of a crowd event's accuracy by the first letter of its
// name; 2.0 (never reached) for letters without one.
float TQCrowdEventThreshold(const char* name);

// The action of a game type (the report's receiver); owned by the game.
class TQGameAction {
public:
    virtual ~TQGameAction() = default;
    virtual void SetGameEntity(tun::Entity* entity) = 0;
    // The chart and the game's per-phrase and per-iteration records.
    virtual void SetSongData(const TQSongData* chart, TQArrangementProgress* levels) = 0;
    virtual void SetProfileEntity(tun::Entity* profile) = 0;
    virtual void SetArrangementRecord(tun::Entity* record) = 0;
    virtual void SetSongId(const tov::ID128& song) = 0;
    virtual void Begin() = 0;
    virtual void End() = 0;
    virtual void OnPhrase(int32_t index, const TQChartPhrase& phrase, TQPhraseState& levels,
                          tun::Entity* phraseEntity) = 0;

    // Set by the report before the other operations when the game has a
    // player: 0 or 1.
    void SetPlayerIndex(int32_t index) { playerIndex = index; }
    int32_t GetPlayerIndex() const { return playerIndex; }

protected:
    int32_t playerIndex = 0;
};
