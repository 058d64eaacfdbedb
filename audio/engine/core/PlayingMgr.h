// Playing ids: who posted them, which callbacks the game wants, and when
// everything a playing id started has finished; and the play-position table
// behind GetSourcePlayPosition.
//
// Thread safety: game threads add playing ids and cancel callbacks; the audio
// thread counts and notifies. Callbacks run on the audio thread without the
// manager's lock; a cancel from any other thread returns only once a callback
// already running has returned. The play-position table has its own lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuThread.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/SpatialTypes.h"
#include "tov/Threads/CriticalSection.h"

class AuExternalSourceArray;

// Callback kinds a posting asks for; the bits from 0x10000 up ask for
// bookkeeping, not calls.
enum AuCallbackType : uint32_t {
    AU_EndOfEvent = 0x1,
    AU_EndOfDynamicSequenceItem = 0x2,
    AU_Marker = 0x4,
    AU_Duration = 0x8,
    AU_SpeakerVolumeMatrix = 0x10,
    AU_MusicPlayStarted = 0x80,
    AU_MusicSyncBeat = 0x100,
    AU_MusicSyncBar = 0x200,
    AU_MusicSyncEntry = 0x400,
    AU_MusicSyncExit = 0x800,
    AU_MusicSyncGrid = 0x1000,
    AU_MusicSyncUserCue = 0x2000,
    AU_MusicSyncPoint = 0x4000,
    AU_EnableGetSourcePlayPosition = 0x10000,
    AU_EnableGetMusicPlayPosition = 0x20000,
};
constexpr uint32_t AU_CallbackKindBits = 0xFFFF;

// What every callback receives first.
struct AuCallbackInfo {
    void* cookie = nullptr;        // the posting's cookie
    AuGameObjectID gameObjID = 0;  // object the event was posted on
    AuPlayingID playingID = 0;
};
// End of event, music play started.
struct AuEventCallbackInfo : AuCallbackInfo {
    AuUniqueID eventID = 0;
};
struct AuDynamicSequenceItemCallbackInfo : AuCallbackInfo {
    void* customInfo = nullptr;  // the playlist item's
    AuUniqueID audioNodeID = 0;  // the item's node
};
struct AuMarkerCallbackInfo : AuEventCallbackInfo {
    uint32_t identifier = 0;      // cue id in the source
    uint32_t position = 0;        // in samples from the source's start
    const char* label = nullptr;  // the cue's label, may be null
};
struct AuDurationCallbackInfo : AuEventCallbackInfo {
    float duration = 0.0f;           // ms, with the playback rate applied
    float estimatedDuration = 0.0f;  // ms, pitch included
    AuUniqueID audioNodeID = 0;
};
// One buffer's speaker gains of a voice about to be mixed: per source channel
// a dry row and, when the voice sends to environments, a wet row, each of
// eight linear gains (front left, front right, centre, rear left, rear right,
// LFE, two spare). The callback may change them.
struct AuSpeakerMatrix {
    uint32_t channelCount = 0;
    AuChannelMask channelMask = 0;
    float* dry[6] = {};
    float* wet[6] = {};  // all null without wet output
};
struct AuSpeakerVolumeMatrixCallbackInfo : AuEventCallbackInfo {
    AuSpeakerMatrix* matrix = nullptr;  // the voice's rows
};
struct AuMusicSyncCallbackInfo : AuCallbackInfo {
    AuCallbackType musicSyncType = AU_MusicSyncBeat;
    float beatDuration = 0.0f;  // seconds
    float barDuration = 0.0f;
    float gridDuration = 0.0f;
    float gridOffset = 0.0f;
};

using AuCallbackFunc = void (*)(AuCallbackType type, AuCallbackInfo* info);

// What a posting hands over with its playing id.
struct AuPostingData {
    AuGameObjectID gameObject = 0;
    AuPlayingID playingId = 0;
    uint32_t words[3] = {};                            // carried for the music engine
    AuExternalSourceArray* externalSources = nullptr;  // gets a reference of the record's
};

// The four sample counts of a music segment's grid.
struct AuSegmentTiming {
    uint32_t beatSamples = 0;
    uint32_t barSamples = 0;
    uint32_t gridSamples = 0;
    uint32_t gridOffsetSamples = 0;
    uint32_t sampleRate = 48000;  // the output's
};

class CAuPlayPositionMgr {
public:
    // The clock of the time stamps (performance-counter ticks); tests step
    // their own. Null restores the steady clock.
    using CounterSource = int64_t (*)();
    static void SetCounterSource(CounterSource source);
    static int64_t Now();
    static float TicksPerMillisecond();

    CAuPlayPositionMgr();
    ~CAuPlayPositionMgr();
    CAuPlayPositionMgr(const CAuPlayPositionMgr&) = delete;
    CAuPlayPositionMgr& operator=(const CAuPlayPositionMgr&) = delete;

    // AU_Fail when another owner reports this playing id or the table cannot
    // grow. Audio thread.
    AURESULT SetPosition(AuPlayingID playingId, const AuPositionInfo& info, const void* owner);
    void SetRate(AuPlayingID playingId, float rate);
    void RemovePosition(AuPlayingID playingId);
    // Milliseconds from the source's start, never past its duration;
    // AU_Fail with 0 for a playing id without an entry. Extrapolated answers
    // never step back unless the source's reports do. Any thread.
    AURESULT GetPosition(AuPlayingID playingId, int32_t& outMs, bool extrapolate);
    // Once per rendered buffer while any entry exists. Audio thread.
    void UpdateTimeStamp();
    uint32_t Count();

private:
    struct Entry;
    Entry* Find(AuPlayingID playingId);

    tov::CriticalSection m_lock;
    Entry* m_entries = nullptr;  // guarded by m_lock
    uint32_t m_count = 0;        // guarded by m_lock
    uint32_t m_capacity = 0;     // guarded by m_lock
    int64_t m_timeStamp = 0;     // guarded by m_lock
};

class CAuPlayingMgr {
public:
    // `positions` keeps the play positions of playing ids that ask for them;
    // it may be null.
    explicit CAuPlayingMgr(CAuPlayPositionMgr* positions);
    ~CAuPlayingMgr();
    CAuPlayingMgr(const CAuPlayingMgr&) = delete;
    CAuPlayingMgr& operator=(const CAuPlayingMgr&) = delete;

    // Game thread. AU_Fail when the record cannot be allocated. Without a
    // callback only the marker bit and the bookkeeping bits are kept.
    [[nodiscard]] AURESULT AddPlayingID(const AuPostingData& posting, AuCallbackFunc callback,
                                        void* cookie, uint32_t flags, AuUniqueID eventId);

    // Forgets a playing id whose posting never reached the audio thread,
    // without a callback. Game thread.
    void RemovePlayingID(AuPlayingID playingId);

    // Audio thread. The increments answer the record's flags (0 when the
    // playing id is unknown); when both counts fall to 0 the playing id ends
    // and its end-of-event callback runs.
    uint32_t IncrementActiveCount(AuPlayingID playingId);
    void IncrementPendingCount(AuPlayingID playingId);
    void DecrementActiveCount(AuPlayingID playingId);
    void DecrementPendingCount(AuPlayingID playingId);

    // Any thread; from the audio thread (inside a callback) they return at
    // once, elsewhere they wait for a callback in flight to return.
    void CancelEventCallbackCookie(void* cookie);
    void CancelEventCallback(AuPlayingID playingId);

    // Audio thread. Nothing is called when the playing id is unknown, has no
    // callback or did not ask for the kind.
    void NotifyEndOfDynamicSequenceItem(AuPlayingID playingId, void* customInfo, AuUniqueID nodeId);
    void NotifyMarker(AuPlayingID playingId, const AuMarker& marker);
    void NotifyMarkers(AuPlayingID playingId, const AuMarker* markers, uint32_t count);
    void NotifyDuration(AuPlayingID playingId, float duration, float estimatedDuration,
                        AuUniqueID nodeId);
    void NotifySpeakerVolumes(AuPlayingID playingId, AuSpeakerMatrix& matrix);
    void NotifyMusicPlayStarted(AuPlayingID playingId);
    void NotifyMusicSync(AuPlayingID playingId, AuCallbackType syncType,
                         const AuSegmentTiming& timing);

    bool IsPlayingIDActive(AuPlayingID playingId);
    uint32_t Count();
    // Ends every record without calling back; done at shutdown.
    void Term();

private:
    struct Record;
    static constexpr uint32_t kBuckets = 31;

    Record* Find(AuPlayingID playingId);  // under m_lock
    // With m_lock held: false without a callback or the bit, else fills the
    // head of `info`, resets the done event and leaves the lock; Deliver
    // then calls and sets it.
    bool Prepare(AuPlayingID playingId, uint32_t bit, AuCallbackInfo& info, AuUniqueID* eventId,
                 AuCallbackFunc& callback);
    void Deliver(AuCallbackFunc callback, AuCallbackType type, AuCallbackInfo& info);
    void EndIfDone(AuPlayingID playingId);

    tov::CriticalSection m_lock;
    Record* m_buckets[kBuckets] = {};  // guarded by m_lock
    uint32_t m_count = 0;              // guarded by m_lock
    AuEvent m_callbackDone{true};      // reset while a callback runs
    CAuPlayPositionMgr* m_positions;
};

// Made at start-up after the bank manager; null while the engine is down.
extern CAuPlayingMgr* g_pPlayingMgr;
extern CAuPlayPositionMgr* g_pPositionRepository;
