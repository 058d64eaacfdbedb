// Dynamic sequences: a playing id bound to a game object that plays, one
// after the other, the nodes the game puts into its playlist while it plays.
//
// Thread safety: the game edits a playlist only between LockPlaylist and
// UnlockPlaylist; the audio thread reads it under the same lock. The other
// operations of the sequence run on the audio thread under the engine's
// global lock. References change under the dynamic-sequence table's lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PlayingMgr.h"
#include "tov/Threads/CriticalSection.h"

class AuExternalSourceArray;
class CAuRegisteredObj;
struct AuActionRecord;
struct AuExternalSourceInfo;

namespace AU::SoundEngine::DynamicSequence {

enum DynamicSequenceType : uint32_t {
    DynamicSequenceType_SampleAccurate = 0,  // items chained in one voice
    DynamicSequenceType_NormalTransition = 1,
};

// A plain record: the playlist holds the reference to its external sources.
struct PlaylistItem {
    AuUniqueID audioNodeID;
    int32_t msDelay;
    void* pCustomInfo;
    AuExternalSourceArray* externalSources;  // one reference, or null
};

class Playlist {
public:
    Playlist();
    ~Playlist();
    Playlist(const Playlist&) = delete;
    Playlist& operator=(const Playlist&) = delete;

    // AU_InsufficientMemory when the list cannot grow.
    AURESULT Enqueue(AuUniqueID audioNodeID, int32_t msDelay = 0, void* pCustomInfo = nullptr);
    // Keeps the order; releases the item's sources.
    void Remove(uint32_t index);
    void RemoveAll();
    // Replaces the item's sources (count 0 leaves none); AU_InsufficientMemory
    // (52) when the copy cannot be made, the old ones then gone.
    AURESULT SetExternalSources(uint32_t index, uint32_t count,
                                const AuExternalSourceInfo* sources);

    uint32_t Length() const { return m_items.Length(); }
    bool IsEmpty() const { return m_items.Length() == 0; }
    const PlaylistItem& operator[](uint32_t index) const { return m_items[index]; }
    PlaylistItem& operator[](uint32_t index) { return m_items[index]; }

private:
    AuArray<PlaylistItem> m_items;
};

// The playing id; 0 when the sequence or its playing id cannot be made.
AuPlayingID Open(AuGameObjectID object, uint32_t callbackFlags = 0,
                 AuCallbackFunc callback = nullptr, void* cookie = nullptr,
                 DynamicSequenceType type = DynamicSequenceType_SampleAccurate);
// AU_Fail (2) for a sequence that is gone or closing.
AURESULT Play(AuPlayingID id, int32_t fadeMs = 0, uint32_t curve = 4);
AURESULT Pause(AuPlayingID id, int32_t fadeMs = 0, uint32_t curve = 4);
AURESULT Resume(AuPlayingID id, int32_t fadeMs = 0, uint32_t curve = 4);
AURESULT Stop(AuPlayingID id, int32_t fadeMs = 0, uint32_t curve = 4);
AURESULT Break(AuPlayingID id);
AURESULT Close(AuPlayingID id);
// Null for a sequence that is gone; else the playlist, locked.
Playlist* LockPlaylist(AuPlayingID id);
AURESULT UnlockPlaylist(AuPlayingID id);

}  // namespace AU::SoundEngine::DynamicSequence

enum AuSequenceCommand : uint32_t {
    AuSequence_Play = 0,
    AuSequence_Pause = 1,
    AuSequence_Resume = 2,
    AuSequence_Close = 3,
    AuSequence_Stop = 4,
    AuSequence_Break = 5,
    AuSequence_PlaylistChanged = 6,
};

class CAuDynamicSequence : public CAuIndexedObject {
public:
    using Playlist = AU::SoundEngine::DynamicSequence::Playlist;
    using PlaylistItem = AU::SoundEngine::DynamicSequence::PlaylistItem;
    enum State : uint32_t { Stopped = 0, Playing = 1, Waiting = 2 };

    CAuDynamicSequence(AuPlayingID playingId, uint32_t type);
    ~CAuDynamicSequence() override;

    // Audio thread.
    void SetGameObject(AuGameObjectID object);
    AURESULT Start(int32_t fadeMs, uint32_t curve);
    // The next node to play (0: none), with its delay and custom info.
    AuUniqueID GetNextItem(int32_t& delayMs, void*& customInfo);
    // When an item ends: the next one, whose sources the caller gets.
    AuUniqueID NextItem(int32_t& delayMs, void*& customInfo, AuExternalSourceArray*& sources);
    AURESULT PlayItem(AuUniqueID node, int32_t delayMs, int32_t fadeMs, uint32_t curve);
    // The item that played ends (or, in one voice, nears its end): the next
    // ones are tried until one plays.
    void PlayNextItem();
    void Stop(int32_t fadeMs, uint32_t curve);
    void Break();
    void Pause(int32_t fadeMs, uint32_t curve);
    void Resume(int32_t fadeMs, uint32_t curve);
    // Stop, pause or resume of a whole object (none: of every object).
    void OnObjectAction(const AuActionRecord& record);
    void Execute(uint32_t command, int32_t fadeMs, uint32_t curve);

    Playlist& GetPlaylist() { return m_playlist; }
    // The item that plays (or was chosen last); its node id is 0 when none.
    const PlaylistItem& CurrentItem() const { return m_current; }
    tov::CriticalSection& PlaylistLock() { return m_lock; }
    State GetState() const { return m_state; }
    uint32_t PauseCount() const { return m_pauseCount; }
    uint32_t ChainID() const { return m_chainId; }
    bool IsClosing() const { return m_closing; }
    void SetClosing() { m_closing = true; }
    AuGameObjectID GameObject() const { return m_gameObjectId; }

private:
    void ActOnItemNodes(uint32_t kind, int32_t fadeMs, uint32_t curve);
    void ClearItem(PlaylistItem& item);

    Playlist m_playlist;
    tov::CriticalSection m_lock;
    State m_state = Stopped;
    CAuRegisteredObj* m_gameObject = nullptr;  // one reference
    AuGameObjectID m_gameObjectId = AU_INVALID_GAME_OBJECT;
    bool m_closing = false;
    uint32_t m_type;
    uint32_t m_chainId = 0;
    PlaylistItem m_previous{};
    PlaylistItem m_current{};
    uint32_t m_pauseCount = 0;
};

// Types 24 and 25; each holds one reference to the sequence.
struct AuMsgOpenDynamicSequence {
    AuCommandMsg head;
    AuGameObjectID object;
    AuPlayingID playingId;
    CAuDynamicSequence* sequence;
};
struct AuMsgDynamicSequenceCommand {
    AuCommandMsg head;
    uint32_t command;  // AuSequenceCommand
    int32_t fadeMs;
    uint32_t curve;
    uint32_t unused;
    CAuDynamicSequence* sequence;
};

// A chain id for items played in one voice: never 0. Shared with the
// sequence containers.
uint32_t AuNewChainID();
// Every sequence hears a stop, pause or resume of an object.
void AuDynamicSequencesOnObjectAction(const AuActionRecord& record);
// Installs the handlers of types 24 and 25 and the actions' hook.
void AuInstallDynamicSequenceHandlers();
