/*
 * Builds two song games, ties each to its player entity and drives them in turn, with the
 * session's current player slot naming the half that is running. Init makes the halves and copies
 * the game entity's settings to the player entities before the halves are initialised with those
 * entities. During play a half records the state it wants through RequestHalfState, and Tick
 * compares the two requests after both halves have run. PrepareSession keeps a done flag per half,
 * because it is called again until both have finished. Init has to come before Start, which hides
 * the entities that Init listed.
 */
#include "game/play/SplitGame.h"

#include <cstdlib>

#include "game/play/GameSession.h"
#include "game/play/ReplayGame.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "tov/Streams/DataStream.h"

namespace {

// Takes the place of a null host, so m_host can be used without a test. It holds no state, so
// several split games can share it.
ITQSplitHost g_nullSplitHost;

void SetPlayerSlot(int32_t slot) {
    if (IGameSession* session = GetGameSession()) session->SetCurrentPlayerSlot(slot);
}

// Gives null when there is no session, no entity manager or no entity of that id. Callers test the
// result, so a reference to an entity that has gone is skipped.
tun::Entity* LookUp(tun::EntityID id) {
    IGameSession* session = GetGameSession();
    tun::EntityManager* entities = session != nullptr ? session->GetEntityManager() : nullptr;
    return entities != nullptr ? entities->LookupEntity(id) : nullptr;
}

// The status of the read is not looked at: the value starts as the default reference, which is
// also what a null entity gives.
tun::EntityID ReadEntityRef(tun::Entity* entity, uint32_t id) {
    tun::EntityID value = tun::kDefaultEntityRef;
    if (entity != nullptr) entity->GetPropertyValue(id, &value, tun::kEntityRefDataType);
    return value;
}

void WriteEntityRef(tun::Entity* entity, uint32_t id, tun::EntityID value) {
    if (entity != nullptr) entity->SetPropertyValue(id, &value, tun::kEntityRefDataType);
}

// One keyed map walked key by key. A map whose keys ran out stays at its
// end: asking past the last key would start over at the first.
struct KeyWalk {
    tun::Entity* entity;
    uint32_t property;
    tov::utf8string key;
    bool ended = false;

    // The empty key asks for the first one, so a new walk already stands on its first key, or has
    // ended when the map is empty or the entity is null.
    KeyWalk(tun::Entity* owner, uint32_t id) : entity(owner), property(id) { Advance(); }
    void Advance() {
        if (ended || entity == nullptr) {
            ended = true;
            key.clear();
            return;
        }
        tov::utf8string next;
        // A failed read counts as the end of the map, the same as an empty next key.
        if (entity->GetNextPropertyKey(property, key, next) != 0) next.clear();
        key = next;
        ended = key.empty();
    }
    // Call this only while the walk has not ended: a null entity ends the walk at once, so it
    // needs no test here. When the value cannot be read, nothing is written to the target.
    void CopyValueTo(tun::Entity* target, uint32_t targetProperty) const {
        tun::EntityID value = tun::kDefaultEntityRef;
        if (entity->GetPropertyValueByKey(property, key, &value, tun::kEntityRefDataType) != 0)
            return;
        target->SetPropertyValueByKey(targetProperty, key, &value, tun::kEntityRefDataType);
    }
};

// A decimal index of at most the limit's digits; false for anything else.
bool ParseIndex(const tov::utf8string& key, int32_t& index) {
    const char* text = key.c_str();
    if (text[0] == '\0') return false;
    int64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
        // Tested after each digit, so the value is below 1024 before the next multiplication and
        // cannot overflow, however long the key. "1023" passes, "1024" is refused at its last
        // digit, and "007" gives 7.
        if (value >= splitprops::kMaxHiddenIndex) return false;
    }
    index = static_cast<int32_t>(value);
    return true;
}

}  // namespace

TQGame_Split::TQGame_Split(ITQSplitHost* host)
    : m_host(host != nullptr ? host : &g_nullSplitHost) {
    m_host->SetTwoPlayerTone(true);
    float volume = 0.0f;
    // When player 1 has no such option, the stored mixer parameter is left as it is.
    if (m_host->ReadPlayerOption(0, "GuitarVolume", volume))
        m_host->SetStoredAudioParameter("Mixer_Instrument", volume);
}

TQGame_Split::~TQGame_Split() {
    m_first.reset();
    m_second.reset();
}

void TQGame_Split::SetChildFactory(TQSplitChildFactory factory) {
    m_childFactory = std::move(factory);
}

// A null game gives null through both casts, and so does a split game whose halves Init has not
// made yet.
TQGame_PlaySong* TQSongGameOf(TQGame* game) {
    if (auto* song = dynamic_cast<TQGame_PlaySong*>(game)) return song;
    // The halves play one song in lock-step; the first one's is heard.
    auto* split = dynamic_cast<TQGame_Split*>(game);
    return split != nullptr ? split->GetFirstChild() : nullptr;
}

TQGame_PlaySong* TQGame_Split::MakeDefaultChild(bool replay, uint16_t playerNumber) {
    if (replay) return new TQGame_PlaySong_Replay(playerNumber);
    return new TQGame_PlaySong_Flow(playerNumber);
}

// The halves run one after the other because the slot is a single value shared through the
// session. It goes back to 0 even when no half exists. An operation hands results back only
// through what its lambda captures.
void TQGame_Split::Forward(const std::function<void(TQGame_PlaySong&)>& operation) {
    if (m_first != nullptr) {
        SetPlayerSlot(1);
        operation(*m_first);
    }
    if (m_second != nullptr) {
        SetPlayerSlot(2);
        operation(*m_second);
    }
    SetPlayerSlot(0);
}

bool TQGame_Split::Both(const std::function<bool(TQGame_PlaySong&)>& question) {
    if (m_first == nullptr || m_second == nullptr) return false;
    SetPlayerSlot(1);
    // Both answers are stored before they are combined. With the calls inside the && a no from the
    // first half would leave the second unasked.
    const bool first = question(*m_first);
    SetPlayerSlot(2);
    const bool second = question(*m_second);
    SetPlayerSlot(0);
    return first && second;
}

//===--- [SECTION] forwarded operations ----------------------------------===//

void TQGame_Split::UpdatePresentation() {
    Forward([](TQGame_PlaySong& half) { half.UpdatePresentation(); });
}

bool TQGame_Split::DoGameSupportRestart() {
    return Both([](TQGame_PlaySong& half) { return half.DoGameSupportRestart(); });
}

bool TQGame_Split::DoGameSupportInGameMenu() {
    return Both([](TQGame_PlaySong& half) { return half.DoGameSupportInGameMenu(); });
}

bool TQGame_Split::GameIsAskingInGameMenu() {
    if (m_first == nullptr || m_second == nullptr) return false;
    bool asking = false;
    // One asking half is enough. The call stands left of the || so that the second half is still
    // asked after the first has said yes.
    Forward([&asking](TQGame_PlaySong& half) { asking = half.GameIsAskingInGameMenu() || asking; });
    return asking;
}

bool TQGame_Split::RefreshArrangement() {
    bool ready = m_first != nullptr && m_second != nullptr;
    // A missing half makes the answer false, yet the half that exists is still refreshed. The call
    // comes before ready in the && so that a first half that is not ready does not keep the second
    // from refreshing.
    Forward([&ready](TQGame_PlaySong& half) { ready = half.RefreshArrangement() && ready; });
    return ready;
}

bool TQGame_Split::IsSongDataReady() {
    return Both([](TQGame_PlaySong& half) { return half.IsSongDataReady(); });
}

void TQGame_Split::LoadSongData() {
    Forward([](TQGame_PlaySong& half) { half.LoadSongData(); });
}

bool TQGame_Split::PrepareSession() {
    // A half answers true while it is busy, hence the negation. If the first finishes in call 1
    // and the second in call 2, call 1 sets m_firstPrepared and returns true, and call 2 asks only
    // the second half and returns false. The flag keeps a finished half from being prepared twice.
    if (m_first != nullptr && !m_firstPrepared) {
        SetPlayerSlot(1);
        m_firstPrepared = !m_first->PrepareSession();
    }
    if (m_second != nullptr && !m_secondPrepared) {
        SetPlayerSlot(2);
        m_secondPrepared = !m_second->PrepareSession();
    }
    SetPlayerSlot(0);
    // A half that does not exist counts as done, so it cannot hold up the session.
    const bool firstDone = m_first == nullptr || m_firstPrepared;
    const bool secondDone = m_second == nullptr || m_secondPrepared;
    if (!firstDone || !secondDone) return true;
    // Cleared once both are done, so that the next preparation asks both halves again.
    m_firstPrepared = false;
    m_secondPrepared = false;
    return false;
}

void TQGame_Split::OnPlayerProfileReloaded(int32_t player) {
    Forward([player](TQGame_PlaySong& half) { half.OnPlayerProfileReloaded(player); });
}

bool TQGame_Split::Start() {
    // Requests left from an earlier run are dropped before the halves start; two equal old ones
    // would otherwise switch the play state in the next Tick.
    m_firstRequested = kPlayStateNone;
    m_secondRequested = kPlayStateNone;
    ShowHiddenEntities(false);
    Forward([](TQGame_PlaySong& half) { half.Start(); });
    SendEvent("OnGameStart");
    return true;
}

void TQGame_Split::Stop() {
    ShowHiddenEntities(true);
    m_host->SetSplitView(false);
    // Cleared together with the view, so that the next half to finish loading switches it on
    // again.
    m_splitViewOn = false;
    Forward([](TQGame_PlaySong& half) { half.Stop(); });
    TQGame::Stop();
}

void TQGame_Split::Pause() {
    Forward([](TQGame_PlaySong& half) { half.Pause(); });
}

void TQGame_Split::Resume() {
    Forward([](TQGame_PlaySong& half) { half.Resume(); });
}

// The halves are told apart by their own player numbers, and a command for any other number is
// dropped.
void TQGame_Split::HandleCommand(tov::DataStream* arguments, int32_t player) {
    if (m_first != nullptr && m_first->GetPlayerNumber() == player) {
        m_first->HandleCommand(arguments, player);
    } else if (m_second != nullptr && m_second->GetPlayerNumber() == player) {
        m_second->HandleCommand(arguments, player);
    }
}

void TQGame_Split::HandleCommandForCurrentPlayer(tov::DataStream* arguments) {
    Forward([arguments](TQGame_PlaySong& half) {
        // The first half leaves the stream wherever its reading stopped, so it is rewound before
        // each half. A null stream is passed on as null.
        if (arguments != nullptr) arguments->Seek(0);
        half.HandleCommandForCurrentPlayer(arguments);
    });
}

void TQGame_Split::ReadPlaybackSettings() {
    Forward([](TQGame_PlaySong& half) { half.ReadPlaybackSettings(); });
}

void TQGame_Split::Restart() {
    Forward([](TQGame_PlaySong& half) { half.Restart(); });
}

void TQGame_Split::Refresh() {
    Forward([](TQGame_PlaySong& half) { half.Refresh(); });
    TQGame::Refresh();
}

void TQGame_Split::UpdateHud() {
    Forward([](TQGame_PlaySong& half) { half.UpdateHud(); });
}

int32_t TQGame_Split::UnloadSong() {
    if (IGameSession* session = GetGameSession()) session->SetSelectedRangeStart(-1);
    // Done only once both halves are: a half still unloading must be asked
    // again before the split game (and so the half) may be deleted.
    bool done = true;
    // The call stands left of the && so that the second half is asked to unload even while the
    // first is still pending. Without halves the answer is done at once.
    Forward([&done](TQGame_PlaySong& half) { done = half.UnloadSong() == kGameStepDone && done; });
    return done ? kGameStepDone : kGameStepPending;
}

//===--- [SECTION] initialisation ------------------------------------------===//

bool TQGame_Split::Init() {
    tun::Entity* game = GetGameEntity();
    bool replay = false;
    if (game != nullptr) game->GetPropertyValue(splitprops::kReplayChildren, &replay,
                                                tun::BooleanType::kDataType);
    // The reference keeps the chosen factory alive until Init returns, even when it is the
    // temporary made for the default.
    const TQSplitChildFactory& make =
        m_childFactory ? m_childFactory : TQSplitChildFactory(&TQGame_Split::MakeDefaultChild);

    SetPlayerSlot(1);
    // The slot is set before the factory runs, so a half is already constructed under its own
    // player's slot. The first half has to be made first, because the second is given a pointer to
    // it.
    m_first.reset(make(replay, 1));
    if (m_first != nullptr) m_first->SetSplitParent(this, false, nullptr);
    SetPlayerSlot(2);
    m_second.reset(make(replay, 2));
    if (m_second != nullptr) m_second->SetSplitParent(this, true, m_first.get());
    SetPlayerSlot(0);

    m_playerOne = ReadEntityRef(game, splitprops::kPlayerOneEntity);
    m_playerTwo = ReadEntityRef(game, splitprops::kPlayerTwoEntity);
    // Held while the settings are copied.
    tun::EntityPtr playerOne(LookUp(m_playerOne));
    tun::EntityPtr playerTwo(LookUp(m_playerTwo));
    CopyPlayerEntitySettings(game, playerOne.Get(), playerTwo.Get());
    if (playerOne != nullptr)
        WriteEntityRef(playerOne.Get(), splitprops::kPlayerTarget,
                       ReadEntityRef(game, splitprops::kPlayerOneTarget));
    if (playerTwo != nullptr)
        WriteEntityRef(playerTwo.Get(), splitprops::kPlayerTarget,
                       ReadEntityRef(game, splitprops::kPlayerTwoTarget));
    playerOne = nullptr;
    playerTwo = nullptr;

    // Runs after the settings, targets and shared text have been copied, so the behavior finds
    // them in place on the player entities.
    if (game != nullptr && game->GetModel() != nullptr)
        game->CallImmediateBehavior(splitprops::kSetupBehavior, game->GetModel()->GetID(), nullptr,
                                    0, 0);

    // Two passes instead of one: both halves are in split-screen camera mode before the visuals of
    // either are reset, and both steps come before the halves get their entities.
    Forward([](TQGame_PlaySong& half) { half.SetSplitScreenCamera(true); });
    Forward([](TQGame_PlaySong& half) { half.ResetVisuals(); });
    if (m_first != nullptr) {
        SetPlayerSlot(1);
        m_first->InitWithEntity(m_playerOne, 0);
    }
    if (m_second != nullptr) {
        SetPlayerSlot(2);
        m_second->InitWithEntity(m_playerTwo, 2);
    }
    // The halves leave the test-run bookkeeping to the split game.
    Forward([](TQGame_PlaySong& half) { half.SetSplitChild(true); });

    ReadHiddenEntities(game);
    // Halves that were made stay in place even when the answer is false; the caller learns only
    // that at least one is missing or not initialised.
    return m_first != nullptr && m_second != nullptr && m_first->IsInitialized() &&
           m_second->IsInitialized();
}

void TQGame_Split::CopyPlayerEntitySettings(tun::Entity* game, tun::Entity* playerOne,
                                            tun::Entity* playerTwo) {
    if (game == nullptr) return;
    if (playerOne != nullptr && playerTwo != nullptr) {
        KeyWalk gameOne(game, splitprops::kPlayerOneSettings);
        KeyWalk gameTwo(game, splitprops::kPlayerTwoSettings);
        KeyWalk one(playerOne, splitprops::kPlayerSettings);
        KeyWalk two(playerTwo, splitprops::kPlayerSettings);
        while (!gameOne.ended) {
            // The four maps are walked in step, and a position is copied only when both players'
            // keys match the game's keys there. With game keys A, B and player keys A, C for
            // player 1, A is copied and B is not, for either player. Only keys the player already
            // has are written, so the walk over the player's map gains no new keys.
            if (!gameTwo.ended && !one.ended && !two.ended && gameOne.key == one.key &&
                gameTwo.key == two.key) {
                gameOne.CopyValueTo(playerOne, splitprops::kPlayerSettings);
                gameTwo.CopyValueTo(playerTwo, splitprops::kPlayerSettings);
            }
            gameOne.Advance();
            gameTwo.Advance();
            one.Advance();
            two.Advance();
        }
    }
    tov::utf8string text;
    // The text does not depend on the settings above: it is copied to whichever player entity
    // exists, even when the other is missing.
    if (game->GetPropertyValue(splitprops::kSharedText, &text, tun::StringType::kDataType) != 0)
        return;
    for (tun::Entity* player : {playerOne, playerTwo}) {
        if (player != nullptr)
            player->SetPropertyValue(splitprops::kSharedText, &text, tun::StringType::kDataType);
    }
}

void TQGame_Split::ReadHiddenEntities(tun::Entity* game) {
    m_hidden.clear();
    if (game == nullptr) return;
    const tun::PropertyID property = game->GetPropertyIDByName(splitprops::kHiddenEntities);
    tun::PropertyKeyList keys;
    if (game->GetPropertyKeys(property, keys) != 0) return;
    for (const tov::utf8string& key : keys) {
        int32_t index = -1;
        if (!ParseIndex(key, index)) continue;
        tun::EntityID id = 0;
        if (game->GetPropertyValueByKey(property, key, &id, tun::kEntityRefDataType) != 0) continue;
        // The key is the position in the list, and gaps are filled with 0: keys "0" and "3" give
        // four entries with 0 at positions 1 and 2. ParseIndex bounds the index, so the list
        // cannot grow past 1024 entries.
        if (m_hidden.size() <= static_cast<size_t>(index)) m_hidden.resize(index + 1, 0);
        m_hidden[index] = id;
    }
}

void TQGame_Split::ShowHiddenEntities(bool shown) {
    for (tun::EntityID id : m_hidden) {
        // Looked up on each call, because an entity may have gone since Init read its id.
        if (LookUp(id) != nullptr) m_host->SetEntityShown(id, shown);
    }
}

//===--- [SECTION] lock-step -------------------------------------------------===//

bool TQGame_Split::Tick() {
    bool first = false;
    bool second = false;
    if (m_first != nullptr) {
        SetPlayerSlot(1);
        first = m_first->Tick();
    }
    if (m_second != nullptr) {
        SetPlayerSlot(2);
        second = m_second->Tick();
    }
    // Compared only after both halves have ticked, so a request made in this frame still counts.
    // If the first half asks for a state in frame 10 and the second asks for the same one in frame
    // 14, both switch in frame 14.
    if (m_firstRequested == m_secondRequested && m_firstRequested != kPlayStateNone) {
        // Copied first, so that a new request made while the first half switches cannot give the
        // second half a different state.
        const uint16_t state = m_firstRequested;
        if (m_first != nullptr) {
            SetPlayerSlot(1);
            m_first->ChangeStateClearPending(state);
        }
        if (m_second != nullptr) {
            SetPlayerSlot(2);
            m_second->ChangeStateClearPending(state);
        }
    }
    SetPlayerSlot(0);
    // The split game's own tick runs last, with the slot back at 0. A missing half leaves its
    // answer false, and so the whole result.
    const bool own = TQGame::Tick();
    return first && second && own;
}

// A later request replaces the earlier one of the same half, and other half numbers are ignored.
// Nothing switches here; Tick does that.
void TQGame_Split::RequestHalfState(int32_t half, uint16_t state) {
    if (half == 0) m_firstRequested = state;
    if (half == 1) m_secondRequested = state;
}

void TQGame_Split::OnChildLoadingCompletedEnd() {
    // The flag lets only the first half to finish switch the view on; the second finds it set.
    if (!m_splitViewOn) {
        m_splitViewOn = true;
        m_host->SetSplitView(true);
    }
    ++m_completedLoading;
    if (m_completedLoading == 2) SendGameEvent("OnLoadingCompletedEnd");
}
