// The music renderer: the one object that owns every top-level music
// context, routes the stop, pause, resume and seek actions of music nodes to
// them, advances them once per audio frame, starts the voices of track clips,
// holds state changes back until a musical sync point, and keeps the playing
// position of segments for the game.
//
// Thread safety: the audio thread under the engine's global lock, except
// Create/Destroy/WaitForContexts (game thread, see MusicEngine.cpp) and the
// segment-info repository, which has its own lock for the game's queries.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/engine/core/AuTypes.h"
#include "audio/engine/music/MusicContext.h"

class CAuAudioNode;
class CAuMusicPBI;
class CAuMusicSource;
class CAuMusicTrack;
class CAuRegisteredObj;
class CAuSegmentCtx;
struct AuTrackClip;

// A state change held back until a sync point; pool record.
struct AuPendingStateChange {
    enum : uint8_t {
        kApplied = 1 << 0,  // posted, or superseded by a newer change of its group
        kPending = 1 << 1,  // a scheduled command in some context holds it
    };
    AuPendingStateChange* next = nullptr;  // newer records come first
    AuUniqueID stateGroup = 0;
    AuUniqueID state = 0;
    uint8_t flags = 0;
};

class CAuMusicRenderer {
public:
    // Every frame the engine renders.
    static constexpr uint32_t kFrameSamples = 256;
    // The game's music-play-position bit and the music-sync bits of a
    // playing id's callback flags.
    static constexpr uint32_t kCallbackPlayPosition = 0x20000;
    static constexpr uint32_t kCallbackMusicSyncMask = 0xFF00;

    // The renderer, or null outside Init and Term of the music engine.
    static CAuMusicRenderer* Get();
    // Game thread. AU_Fail when the renderer could not be made (nothing is
    // left behind); an existing renderer is kept.
    static AURESULT Create(float lookAheadRatio);
    // Game thread: stops every sound, waits (in bounded slices) for the
    // audio thread to release the top-level contexts, then frees the
    // renderer. Contexts the audio thread cannot release any more (it runs
    // on this thread or has stopped) are released here, and that is logged.
    static void Destroy();
    // The sound engine ends while the renderer still exists (the music
    // engine was not ended first): what is left is released at once, as the
    // renderer's memory goes with the engine's pool.
    static void DestroyAtEngineEnd();

    void SetLookAheadRatio(float ratio) { m_lookAheadRatio = ratio; }

    // --- top-level contexts ---
    // Makes and attaches the context's music instance, registers one
    // activity on its node, counts it under its playing id.
    // AU_InsufficientMemory, or the instance's own failure.
    [[nodiscard]] AURESULT AddTopLevel(CAuMusicCtx* ctx, const AuMusicUserParams& params,
                                       CAuRegisteredObj* gameObject);
    // The context's last release.
    void RemoveTopLevel(CAuMusicCtx* ctx);
    uint32_t TopLevelCount() const { return m_count.load(); }
    CAuMusicCtx* FirstTopLevel() const { return m_pHead; }

    // --- actions of music nodes (null object: every object; playing id 0:
    // every play). AU_Success, or AU_Fail when a picked context failed.
    AURESULT Stop(const CAuAudioNode* node, CAuRegisteredObj* gameObject,
                  const AuMusicFade& transition, AuPlayingID playingId);
    AURESULT Pause(const CAuAudioNode* node, CAuRegisteredObj* gameObject,
                   const AuMusicFade& transition);
    AURESULT Resume(const CAuAudioNode* node, CAuRegisteredObj* gameObject,
                    const AuMusicFade& transition, bool isMasterResume);
    void SeekByTime(const CAuAudioNode* node, CAuRegisteredObj* gameObject, int32_t milliseconds,
                    bool snapToMarker);
    void SeekByPercent(const CAuAudioNode* node, CAuRegisteredObj* gameObject, float fraction,
                       bool snapToMarker);

    // Once per 256-sample frame.
    void FrameStep();

    // Starts the voice of one clip below `segmentCtx`, with the upper
    // engine's admission. AU_InvalidParameter without source, AU_PartialSuccess
    // when refused by a limit, AU_Fail without memory. `outVoice` gets the
    // voice when it started.
    AURESULT PlayTrackSource(CAuSegmentCtx& segmentCtx, CAuMusicTrack& track,
                             CAuMusicSource* source, const AuTrackClip& clip,
                             int32_t sourcePosition, uint32_t frameOffset, CAuMusicPBI** outVoice);

    // --- state changes ---
    // The state manager's question before it applies a change: true when the
    // music takes it and posts it later at a sync point.
    bool OnStateChange(AuUniqueID stateGroup, AuUniqueID state);
    // A chain item's state-change command fired.
    void ApplyPendingStateChange(AuPendingStateChange* record);
    // A chain item dropped its command (the item went away).
    void ReschedulePendingStateChange(AuPendingStateChange* record);
    uint32_t PendingStateChangeCount() const;

    // --- segment positions (game thread reads) ---
    // AU_Fail when the playing id has no entry.
    AURESULT GetPlayingSegmentInfo(AuPlayingID playingId, AuSegmentInfo& out, bool extrapolate);

    // Made and freed by Create and Destroy only.
    CAuMusicRenderer();
    ~CAuMusicRenderer();
    CAuMusicRenderer(const CAuMusicRenderer&) = delete;
    CAuMusicRenderer& operator=(const CAuMusicRenderer&) = delete;

private:
    struct RepositoryEntry;
    struct Impl;

    bool Init(float lookAheadRatio);
    void Term();

    // The playing context with the smallest delay for the group; null with
    // delay 0 when no context holds the change back.
    CAuMusicCtx* FindStateChangeContext(AuUniqueID stateGroup, int32_t& delay,
                                        uint32_t& itemsAhead, int32_t& position);
    void PostStateChange(const AuPendingStateChange& record);
    // Marks every record after `record` (older) of its group applied.
    void SupersedeOlder(AuPendingStateChange* record);
    void MarkGroupApplied(AuUniqueID stateGroup);
    void FreeSettledRecords();
    // Stops and releases what is left in the list on the calling thread.
    void ReleaseAllDirectly();

    AURESULT AddRepositoryEntry(AuPlayingID playingId);
    void RemoveRepositoryEntry(AuPlayingID playingId);
    void StoreSegmentInfo(AuPlayingID playingId, const AuSegmentInfo& info);

    Impl* m_pImpl = nullptr;  // lock, event and record pool (default pool)
    float m_lookAheadRatio = 1.0f;
    CAuMusicCtx* m_pHead = nullptr;
    CAuMusicCtx* m_pTail = nullptr;
    std::atomic<uint32_t> m_count{0};  // written by the audio thread, read by Destroy
    AuPendingStateChange* m_pPending = nullptr;
};
