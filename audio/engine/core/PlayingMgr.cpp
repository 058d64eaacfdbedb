// Playing records, event callbacks and the play-position table.
//
// [SECTION] Play positions
// [SECTION] Playing records
// [SECTION] Notifications
#include "audio/engine/core/PlayingMgr.h"

#include <chrono>
#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/ExternalSources.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/EventMgrThread.h"

// Keeps a record for each posted playing id and ends it when its active and pending counts are
// both 0, and keeps a separate table of source positions. A posting adds the record, the audio
// thread moves the counts and sends notifications, and the last decrement unlinks the record,
// drops its position and makes the end-of-event call. Callbacks run outside the manager's lock,
// with an event reset beforehand and set afterwards so that a cancel can wait for them. Where both
// locks are needed, the manager's is taken first and the table's second.
CAuPlayingMgr* g_pPlayingMgr = nullptr;
CAuPlayPositionMgr* g_pPositionRepository = nullptr;

// ---------------------------------------------------------------- [SECTION] Play positions

namespace {

CAuPlayPositionMgr::CounterSource g_counterSource = nullptr;

int64_t SteadyCounter() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

}  // namespace

// Entries are moved with memcpy when the table grows and by assignment on removal, so the fields
// must stay plain data that can be copied bytewise.
struct CAuPlayPositionMgr::Entry {
    AuPlayingID playingId;
    AuPositionInfo info;
    int64_t timeStamp;  // of the last report
    const void* owner;  // the source that reports
    // The latest extrapolated answer: a clock a song follows never goes back
    // while its source plays on. Between device reports extrapolation runs
    // on from the last one; when the device is late (a loaded machine, a
    // starved stream) the next report is behind what was answered, and the
    // answers hold there until the source catches up.
    uint64_t answeredMs;
};

void CAuPlayPositionMgr::SetCounterSource(CounterSource source) {
    g_counterSource = source;
}

int64_t CAuPlayPositionMgr::Now() {
    return g_counterSource != nullptr ? g_counterSource() : SteadyCounter();
}

// Ticks of the steady clock: a nanosecond period gives 1,000,000 per millisecond. A replacement
// counter must tick at this same rate, since GetPosition divides its differences by this value.
float CAuPlayPositionMgr::TicksPerMillisecond() {
    using Ticks = std::chrono::steady_clock::period;
    return static_cast<float>(static_cast<double>(Ticks::den) / static_cast<double>(Ticks::num) /
                              1000.0);
}

CAuPlayPositionMgr::CAuPlayPositionMgr() = default;

CAuPlayPositionMgr::~CAuPlayPositionMgr() {
    if (m_entries != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, m_entries);
}

// Linear search under m_lock. The pointer holds only until the table grows or an entry is removed,
// as both move entries.
CAuPlayPositionMgr::Entry* CAuPlayPositionMgr::Find(AuPlayingID playingId) {
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_entries[i].playingId == playingId) return &m_entries[i];
    }
    return nullptr;
}

AURESULT CAuPlayPositionMgr::SetPosition(AuPlayingID playingId, const AuPositionInfo& info,
                                         const void* owner) {
    tov::ScopedLock hold(m_lock);
    Entry* entry = Find(playingId);
    if (entry == nullptr) {
        if (m_count == m_capacity) {
            // Few playing ids ask for positions; one more entry at a time.
            auto* grown = static_cast<Entry*>(
                AU::MemoryMgr::Malloc(g_DefaultPoolId, sizeof(Entry) * (m_capacity + 1)));
            // The old table is still in place here, so a failed growth loses no entry.
            if (grown == nullptr) return AU_Fail;
            if (m_count != 0) std::memcpy(grown, m_entries, sizeof(Entry) * m_count);
            if (m_entries != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, m_entries);
            m_entries = grown;
            ++m_capacity;
        }
        entry = &m_entries[m_count++];
        entry->playingId = playingId;
        entry->owner = owner;
        entry->answeredMs = 0;
        // UpdateTimeStamp does not read the clock while the table is empty, so the shared stamp
        // may be old by the time an entry is added. Without this, extrapolation would count the
        // idle time as playback.
        m_timeStamp = Now();
    } else if (entry->owner != owner) {
        // The first source to report a playing id keeps it until RemovePosition; reports from
        // other sources leave the entry unchanged.
        return AU_Fail;
    } else if (info.position < entry->info.position || info.sampleRate != entry->info.sampleRate) {
        // The source itself went back (a seek, a loop): its clock goes with it.
        entry->answeredMs = 0;
    }
    entry->info = info;
    // Takes the shared stamp and not the current time, so all sources reporting within one buffer
    // are extrapolated from the same instant.
    entry->timeStamp = m_timeStamp;
    return AU_Success;
}

// Restamps the entry together with the rate, so the new rate is not applied to time that passed
// before the latest stamp. An unknown playing id is ignored.
void CAuPlayPositionMgr::SetRate(AuPlayingID playingId, float rate) {
    tov::ScopedLock hold(m_lock);
    Entry* entry = Find(playingId);
    if (entry == nullptr) return;
    entry->info.rate = rate;
    entry->timeStamp = m_timeStamp;
}

// The last entry fills the gap, so order is not kept. Capacity stays, and the next new playing id
// reuses the slot without allocating.
void CAuPlayPositionMgr::RemovePosition(AuPlayingID playingId) {
    tov::ScopedLock hold(m_lock);
    Entry* entry = Find(playingId);
    if (entry == nullptr) return;
    *entry = m_entries[--m_count];
}

AURESULT CAuPlayPositionMgr::GetPosition(AuPlayingID playingId, int32_t& outMs,
                                         bool extrapolate) {
    tov::ScopedLock hold(m_lock);
    Entry* entry = Find(playingId);
    // Set before the lookup so that the failing return and the one without a sample rate both
    // answer 0.
    outMs = 0;
    if (entry == nullptr) return AU_Fail;
    const AuPositionInfo& info = entry->info;
    // A source that has not told its rate yet has no position to give.
    if (info.sampleRate == 0) return AU_Success;
    // Multiplied in 64 bits: a 32-bit product would wrap above 4,294,967 samples, about 89 seconds
    // at 48 kHz.
    uint64_t durationMs = static_cast<uint64_t>(info.duration) * 1000 / info.sampleRate;
    double positionMs =
        static_cast<double>(static_cast<uint64_t>(info.position) * 1000 / info.sampleRate);
    if (extrapolate) {
        // A report of 24000 samples at 48000 Hz is 500 ms; read 10 ms after its stamp at rate 1.0,
        // it answers 510.
        double elapsedMs = static_cast<double>(Now() - entry->timeStamp) / TicksPerMillisecond();
        positionMs += elapsedMs * info.rate;
    }
    // Needed before the cast, because converting a negative double to an unsigned type is
    // undefined.
    if (positionMs < 0.0) positionMs = 0.0;
    uint64_t result = static_cast<uint64_t>(positionMs);
    if (result > durationMs) result = durationMs;
    if (extrapolate) {
        // If 510 was answered and the next report only reaches 505, the answer stays 510 until the
        // source passes it. Plain reads neither use nor move this mark.
        if (result < entry->answeredMs) result = entry->answeredMs;
        entry->answeredMs = result;
    }
    outMs = static_cast<int32_t>(result);
    return AU_Success;
}

void CAuPlayPositionMgr::UpdateTimeStamp() {
    tov::ScopedLock hold(m_lock);
    if (m_count != 0) m_timeStamp = Now();
}

uint32_t CAuPlayPositionMgr::Count() {
    tov::ScopedLock hold(m_lock);
    return m_count;
}

// ---------------------------------------------------------------- [SECTION] Playing records

struct CAuPlayingMgr::Record {
    uint32_t activeCount;   // playing instances started by the playing id
    uint32_t pendingCount;  // pending actions, 1 for the posting itself
    AuUniqueID eventId;
    AuGameObjectID gameObject;
    uint32_t words[3];
    AuExternalSourceArray* externalSources;  // one reference held
    AuPlayingID playingId;
    AuCallbackFunc callback;  // null: none or cancelled
    void* cookie;
    uint32_t flags;  // AuCallbackType bits
    Record* next;
};

CAuPlayingMgr::CAuPlayingMgr(CAuPlayPositionMgr* positions) : m_positions(positions) {
    // No callback runs yet: a cancel must not wait.
    m_callbackDone.Set();
}

CAuPlayingMgr::~CAuPlayingMgr() {
    Term();
}

// Call with m_lock held. Playing ids 31 apart share a bucket: 1 and 32 both land in bucket 1.
CAuPlayingMgr::Record* CAuPlayingMgr::Find(AuPlayingID playingId) {
    for (Record* record = m_buckets[playingId % kBuckets]; record != nullptr;
         record = record->next) {
        if (record->playingId == playingId) return record;
    }
    return nullptr;
}

// The playing id must not be in the table yet: no duplicate check is made, and lookups would find
// only the newest record.
AURESULT CAuPlayingMgr::AddPlayingID(const AuPostingData& posting, AuCallbackFunc callback,
                                     void* cookie, uint32_t flags, AuUniqueID eventId) {
    auto* record = static_cast<Record*>(AU::MemoryMgr::Malloc(g_DefaultPoolId, sizeof(Record)));
    if (record == nullptr) return AU_Fail;
    record->activeCount = 0;
    // The posting counts as pending, so the playing id cannot end before a matching
    // DecrementPendingCount, even if nothing has started playing.
    record->pendingCount = 1;
    record->eventId = eventId;
    record->gameObject = posting.gameObject;
    std::memcpy(record->words, posting.words, sizeof(record->words));
    record->externalSources = posting.externalSources;
    // This reference is given back wherever a record is freed: in EndIfDone, RemovePlayingID and
    // Term.
    if (record->externalSources != nullptr) record->externalSources->AddRef();
    record->playingId = posting.playingId;
    record->callback = callback;
    record->cookie = cookie;
    // Without a callback, flags of 0x10005 become 0x10004: end-of-event goes, marker and position
    // bookkeeping stay. Prepare still refuses markers then, so the kept bit only shows in the
    // flags IncrementActiveCount returns.
    record->flags = callback != nullptr ? flags : (flags & (AU_Marker | ~AU_CallbackKindBits));

    // The record is complete before the lock is taken, so other threads never find it half filled
    // and the lock covers only the linking.
    tov::ScopedLock hold(m_lock);
    Record*& head = m_buckets[posting.playingId % kBuckets];
    record->next = head;
    head = record;
    ++m_count;
    return AU_Success;
}

void CAuPlayingMgr::RemovePlayingID(AuPlayingID playingId) {
    tov::ScopedLock hold(m_lock);
    // Walks the address of each link, so the bucket's head and a later record are unlinked by the
    // same assignment.
    Record** link = &m_buckets[playingId % kBuckets];
    while (*link != nullptr && (*link)->playingId != playingId) link = &(*link)->next;
    Record* record = *link;
    if (record == nullptr) return;
    *link = record->next;
    --m_count;
    if (record->externalSources != nullptr) record->externalSources->Release();
    AU::MemoryMgr::Free(g_DefaultPoolId, record);
}

uint32_t CAuPlayingMgr::IncrementActiveCount(AuPlayingID playingId) {
    tov::ScopedLock hold(m_lock);
    Record* record = Find(playingId);
    if (record == nullptr) return 0;
    ++record->activeCount;
    // A 0 here can also come from a known playing id that has no flags; it does not prove the
    // record is gone.
    return record->flags;
}

void CAuPlayingMgr::IncrementPendingCount(AuPlayingID playingId) {
    tov::ScopedLock hold(m_lock);
    Record* record = Find(playingId);
    if (record != nullptr) ++record->pendingCount;
}

void CAuPlayingMgr::DecrementActiveCount(AuPlayingID playingId) {
    {
        tov::ScopedLock hold(m_lock);
        Record* record = Find(playingId);
        // Going below 0 would wrap to 4,294,967,295, and the record would then not reach the zero
        // it needs to end.
        if (record == nullptr || record->activeCount == 0) return;
        --record->activeCount;
    }
    // Called after the scope has released the lock, because EndIfDone takes it itself and must let
    // go of it before the callback.
    EndIfDone(playingId);
}

void CAuPlayingMgr::DecrementPendingCount(AuPlayingID playingId) {
    {
        tov::ScopedLock hold(m_lock);
        Record* record = Find(playingId);
        if (record == nullptr || record->pendingCount == 0) return;
        --record->pendingCount;
    }
    EndIfDone(playingId);
}

// Looks the record up again and tests both counts under one lock, since the caller's lock was
// released in between and the record may have changed or gone. Only the call that finds both at 0
// unlinks it, so the end is reported once.
void CAuPlayingMgr::EndIfDone(AuPlayingID playingId) {
    m_lock.Lock();
    Record** link = &m_buckets[playingId % kBuckets];
    while (*link != nullptr && (*link)->playingId != playingId) link = &(*link)->next;
    Record* record = *link;
    if (record == nullptr || record->activeCount != 0 || record->pendingCount != 0) {
        m_lock.Unlock();
        return;
    }
    *link = record->next;
    --m_count;
    // The bookkeeping bits survive a cancel, so the position entry is removed even when no
    // callback is left.
    if ((record->flags & AU_EnableGetSourcePlayPosition) != 0 && m_positions != nullptr) {
        m_positions->RemovePosition(playingId);
    }
    // The record is freed before the callback runs, so everything the callback needs is copied out
    // first. Inside it, IsPlayingIDActive already answers false for this playing id.
    AuEventCallbackInfo info;
    info.cookie = record->cookie;
    info.gameObjID = record->gameObject;
    info.playingID = playingId;
    info.eventID = record->eventId;
    AuCallbackFunc callback = (record->flags & AU_EndOfEvent) != 0 ? record->callback : nullptr;
    if (record->externalSources != nullptr) record->externalSources->Release();
    AU::MemoryMgr::Free(g_DefaultPoolId, record);
    if (callback == nullptr) {
        m_lock.Unlock();
        return;
    }
    // Must happen before the unlock. A cancel that takes the lock afterwards then finds the event
    // reset and waits; one that took it earlier has already cleared the callback copied above.
    m_callbackDone.Reset();
    m_lock.Unlock();
    Deliver(callback, AU_EndOfEvent, info);
}

void CAuPlayingMgr::CancelEventCallbackCookie(void* cookie) {
    {
        tov::ScopedLock hold(m_lock);
        // Several playing ids may share a cookie, so every bucket is walked to the end.
        for (Record* head : m_buckets) {
            for (Record* record = head; record != nullptr; record = record->next) {
                if (record->cookie != cookie) continue;
                record->callback = nullptr;
                // Clears the low 16 bits only, which includes the marker bit; position bookkeeping
                // goes on until the playing id ends.
                record->flags &= ~AU_CallbackKindBits;
            }
        }
    }
    // The callback runs on the audio thread; waiting there would never end.
    if (AuGetCurrentThreadId() != CAuEventMgrThread::GetAudioThreadId()) m_callbackDone.Wait();
}

void CAuPlayingMgr::CancelEventCallback(AuPlayingID playingId) {
    {
        tov::ScopedLock hold(m_lock);
        Record* record = Find(playingId);
        if (record != nullptr) {
            record->callback = nullptr;
            record->flags &= ~AU_CallbackKindBits;
        }
    }
    // Waits even when no record was found: EndIfDone unlinks the record before its callback runs,
    // so that callback may still be using the cookie. The event is shared, so this may also wait
    // for another playing id's callback.
    if (AuGetCurrentThreadId() != CAuEventMgrThread::GetAudioThreadId()) m_callbackDone.Wait();
}

bool CAuPlayingMgr::IsPlayingIDActive(AuPlayingID playingId) {
    tov::ScopedLock hold(m_lock);
    return Find(playingId) != nullptr;
}

uint32_t CAuPlayingMgr::Count() {
    tov::ScopedLock hold(m_lock);
    return m_count;
}

// Leaves every bucket empty, so the destructor can call it again after an explicit shutdown.
// Position entries are not touched; their table frees them itself.
void CAuPlayingMgr::Term() {
    tov::ScopedLock hold(m_lock);
    for (Record*& head : m_buckets) {
        while (head != nullptr) {
            Record* record = head;
            head = record->next;
            if (record->externalSources != nullptr) record->externalSources->Release();
            AU::MemoryMgr::Free(g_DefaultPoolId, record);
        }
    }
    m_count = 0;
}

// ---------------------------------------------------------------- [SECTION] Notifications

bool CAuPlayingMgr::Prepare(AuPlayingID playingId, uint32_t bit, AuCallbackInfo& info,
                            AuUniqueID* eventId, AuCallbackFunc& callback) {
    m_lock.Lock();
    Record* record = Find(playingId);
    // Tested under the lock, so a cancel that has finished its own locked part is respected from
    // here on.
    if (record == nullptr || record->callback == nullptr || (record->flags & bit) == 0) {
        m_lock.Unlock();
        return false;
    }
    info.cookie = record->cookie;
    info.gameObjID = record->gameObject;
    info.playingID = playingId;
    if (eventId != nullptr) *eventId = record->eventId;
    callback = record->callback;
    // Every true return must be followed by Deliver, which sets the event again; otherwise a
    // cancel from another thread would wait without end.
    m_callbackDone.Reset();
    m_lock.Unlock();
    return true;
}

// Runs without m_lock, so a callback can call back into the manager. The event is set only after
// the callback returns, which is what releases a waiting cancel.
void CAuPlayingMgr::Deliver(AuCallbackFunc callback, AuCallbackType type, AuCallbackInfo& info) {
    callback(type, &info);
    m_callbackDone.Set();
}

void CAuPlayingMgr::NotifyEndOfDynamicSequenceItem(AuPlayingID playingId, void* customInfo,
                                                   AuUniqueID nodeId) {
    AuDynamicSequenceItemCallbackInfo info;
    AuCallbackFunc callback = nullptr;
    // This info type has no event id field, so null is passed for it.
    if (!Prepare(playingId, AU_EndOfDynamicSequenceItem, info, nullptr, callback)) return;
    info.customInfo = customInfo;
    info.audioNodeID = nodeId;
    Deliver(callback, AU_EndOfDynamicSequenceItem, info);
}

void CAuPlayingMgr::NotifyMarker(AuPlayingID playingId, const AuMarker& marker) {
    AuMarkerCallbackInfo info;
    AuCallbackFunc callback = nullptr;
    if (!Prepare(playingId, AU_Marker, info, &info.eventID, callback)) return;
    info.identifier = marker.identifier;
    info.position = marker.position;
    info.label = marker.label;
    Deliver(callback, AU_Marker, info);
}

void CAuPlayingMgr::NotifyMarkers(AuPlayingID playingId, const AuMarker* markers,
                                  uint32_t count) {
    // Each marker is looked up anew, so a callback that cancels its own playing id stops the
    // markers after it.
    for (uint32_t i = 0; i < count; ++i) NotifyMarker(playingId, markers[i]);
}

void CAuPlayingMgr::NotifyDuration(AuPlayingID playingId, float duration,
                                   float estimatedDuration, AuUniqueID nodeId) {
    AuDurationCallbackInfo info;
    AuCallbackFunc callback = nullptr;
    if (!Prepare(playingId, AU_Duration, info, &info.eventID, callback)) return;
    info.duration = duration;
    info.estimatedDuration = estimatedDuration;
    info.audioNodeID = nodeId;
    Deliver(callback, AU_Duration, info);
}

void CAuPlayingMgr::NotifySpeakerVolumes(AuPlayingID playingId, AuSpeakerMatrix& matrix) {
    AuSpeakerVolumeMatrixCallbackInfo info;
    AuCallbackFunc callback = nullptr;
    if (!Prepare(playingId, AU_SpeakerVolumeMatrix, info, &info.eventID, callback)) return;
    // Hands over the caller's own matrix, so gains the callback changes are in place when this
    // returns.
    info.matrix = &matrix;
    Deliver(callback, AU_SpeakerVolumeMatrix, info);
}

void CAuPlayingMgr::NotifyMusicPlayStarted(AuPlayingID playingId) {
    AuEventCallbackInfo info;
    AuCallbackFunc callback = nullptr;
    if (!Prepare(playingId, AU_MusicPlayStarted, info, &info.eventID, callback)) return;
    Deliver(callback, AU_MusicPlayStarted, info);
}

void CAuPlayingMgr::NotifyMusicSync(AuPlayingID playingId, AuCallbackType syncType,
                                    const AuSegmentTiming& timing) {
    AuMusicSyncCallbackInfo info;
    AuCallbackFunc callback = nullptr;
    // The sync type is both the flag bit to test and the kind reported, so it must be a single
    // bit.
    if (!Prepare(playingId, syncType, info, nullptr, callback)) return;
    // A zero rate would divide by zero; with 1.0 the raw sample counts pass through instead.
    float rate = timing.sampleRate != 0 ? static_cast<float>(timing.sampleRate) : 1.0f;
    info.musicSyncType = syncType;
    // 24000 beat samples at 48000 Hz give 0.5 seconds, or 120 beats per minute.
    info.beatDuration = static_cast<float>(timing.beatSamples) / rate;
    info.barDuration = static_cast<float>(timing.barSamples) / rate;
    info.gridDuration = static_cast<float>(timing.gridSamples) / rate;
    info.gridOffset = static_cast<float>(timing.gridOffsetSamples) / rate;
    Deliver(callback, syncType, info);
}
