// Two players on one screen: two song games, one per player, run side by
// side and change play state in lock-step. Every operation the session calls
// is forwarded to the halves with the session's current player slot set to
// 1, then 2, then back to 0. A half never changes its own play state: it
// asks the split game, which switches both in the same frame once both ask
// for the same state, so loading, intro, song and outro begin together.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "game/play/Game.h"
#include "game/play/SongGame.h"
#include "runtime/tun/Properties/PropertyTypes.h"

// Ids the split game reads and writes on its entity and the player entities.
namespace splitprops {
constexpr uint32_t kReplayChildren = 0x8D0BAE51;     // Boolean, game entity
constexpr uint32_t kPlayerOneEntity = 0xA572A883;    // EntityRef, game entity
constexpr uint32_t kPlayerTwoEntity = 0xA571A883;    // EntityRef, game entity
constexpr uint32_t kPlayerOneSettings = 0x0F77819D;  // keyed EntityRef, game entity
constexpr uint32_t kPlayerTwoSettings = 0x6D48819D;  // keyed EntityRef, game entity
constexpr uint32_t kPlayerSettings = 0xAAD2819D;     // keyed EntityRef, player entity
constexpr uint32_t kSharedText = 0x3C551D82;         // text, game entity to both players
constexpr uint32_t kPlayerOneTarget = 0x3F5A6CB4;    // EntityRef, game entity
constexpr uint32_t kPlayerTwoTarget = 0x57640EE3;    // EntityRef, game entity
constexpr uint32_t kPlayerTarget = 0x556D1C73;       // EntityRef, player entity
constexpr uint32_t kSetupBehavior = 0xBAD74A34;      // immediate, game entity
constexpr const char* kHiddenEntities = "mHidden";   // keyed EntityRef, decimal keys
// Hidden-entity indices at or above this are refused: the keys are script text.
constexpr int32_t kMaxHiddenIndex = 1024;
}  // namespace splitprops

// What the split game reaches outside the game: the tone manager's
// two-player mode, the players' options and the stored audio parameters,
// the split-screen view and the showing of entities. Each does nothing by
// default.
class ITQSplitHost {
public:
    virtual ~ITQSplitHost() = default;
    virtual void SetTwoPlayerTone(bool /*on*/) {}
    // False when the player (index 0 or 1) has no such option.
    virtual bool ReadPlayerOption(int32_t /*playerIndex*/, const char* /*name*/,
                                  float& /*value*/) {
        return false;
    }
    virtual void SetStoredAudioParameter(const char* /*name*/, float /*value*/) {}
    virtual void SetSplitView(bool /*on*/) {}
    virtual void SetEntityShown(tun::EntityID /*entity*/, bool /*shown*/) {}
};

// Makes one half: replay or flow game of the player number (1 or 2); null
// when it cannot be made.
using TQSplitChildFactory = std::function<TQGame_PlaySong*(bool replay, uint16_t playerNumber)>;

// The song game whose song the session follows: the game itself, or a split
// game's first half; null for other games.
TQGame_PlaySong* TQSongGameOf(TQGame* game);

class TQGame_Split : public TQGame, public ITQSplitParent {
public:
    // The host stays with its owner and must outlive the game; null is the
    // do-nothing host. Sets the tone's two-player mode and the instrument
    // mix of player 1's guitar volume.
    explicit TQGame_Split(ITQSplitHost* host = nullptr);
    ~TQGame_Split() override;

    // The factory of the halves; empty restores the flow and replay games.
    // Takes effect at the next Init.
    void SetChildFactory(TQSplitChildFactory factory);
    // The flow half of a player number, or its replay twin.
    static TQGame_PlaySong* MakeDefaultChild(bool replay, uint16_t playerNumber);

    // ---- TQGame
    void UpdatePresentation() override;
    bool DoGameSupportRestart() override;
    bool DoGameSupportInGameMenu() override;
    bool GameIsAskingInGameMenu() override;
    bool RefreshArrangement() override;
    bool IsSongDataReady() override;
    void LoadSongData() override;
    // True while either half is still saving; once both are done, false.
    bool PrepareSession() override;
    void OnPlayerProfileReloaded(int32_t player) override;
    bool Start() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    // To the half of that player number only.
    void HandleCommand(tov::DataStream* arguments, int32_t player) override;
    // To both halves, each from the stream's start.
    void HandleCommandForCurrentPlayer(tov::DataStream* arguments) override;
    bool Init() override;
    void ReadPlaybackSettings() override;
    void Restart() override;
    void Refresh() override;
    int32_t ResetVisuals() override { return kGameStepDone; }
    bool Tick() override;
    void UpdateHud() override;
    int32_t UnloadSong() override;

    // ---- ITQSplitParent
    void RequestHalfState(int32_t half, uint16_t state) override;
    void OnHalfLoaded(int32_t half) override { OnChildLoadingCompletedEnd(); }

    // A half has finished its loading-completed state: the split view goes
    // on at the first, "OnLoadingCompletedEnd" is raised at the second.
    virtual void OnChildLoadingCompletedEnd();

    // ---- Reading
    TQGame_PlaySong* GetFirstChild() const { return m_first.get(); }
    TQGame_PlaySong* GetSecondChild() const { return m_second.get(); }
    uint16_t GetRequestedState(int32_t half) const {
        return half == 0 ? m_firstRequested : half == 1 ? m_secondRequested : 0;
    }
    bool IsSplitViewOn() const { return m_splitViewOn; }
    const std::vector<tun::EntityID>& GetHiddenEntities() const { return m_hidden; }

private:
    // Runs the operation on each half that exists, with the current player
    // slot set to the half's player number, then back to 0.
    void Forward(const std::function<void(TQGame_PlaySong&)>& operation);
    // True when both halves exist and both answer true.
    bool Both(const std::function<bool(TQGame_PlaySong&)>& question);
    void CopyPlayerEntitySettings(tun::Entity* game, tun::Entity* playerOne,
                                  tun::Entity* playerTwo);
    void ReadHiddenEntities(tun::Entity* game);
    void ShowHiddenEntities(bool shown);

    std::vector<tun::EntityID> m_hidden;
    std::unique_ptr<TQGame_PlaySong> m_first;
    std::unique_ptr<TQGame_PlaySong> m_second;
    tun::EntityID m_playerOne = tun::kDefaultEntityRef;
    tun::EntityID m_playerTwo = tun::kDefaultEntityRef;
    bool m_firstPrepared = false;
    bool m_secondPrepared = false;
    int32_t m_completedLoading = 0;
    uint16_t m_firstRequested = kPlayStateNone;
    uint16_t m_secondRequested = kPlayStateNone;
    bool m_splitViewOn = false;
    ITQSplitHost* m_host;
    TQSplitChildFactory m_childFactory;
};
