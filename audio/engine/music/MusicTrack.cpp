// Music tracks: their sources, clips and subtracks, and the track item.
#include "audio/engine/music/MusicTrack.h"

#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/music/MusicMeter.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/objects/RanSeqContainer.h"

namespace {
// Read when a track is loaded, so a new ratio leaves the look-ahead of tracks that are already
// loaded unchanged.
float g_lookAheadRatio = 1.0f;
}  // namespace

void AuSetMusicLookAheadRatio(float ratio) {
    g_lookAheadRatio = ratio;
}

float AuGetMusicLookAheadRatio() {
    return g_lookAheadRatio;
}

// Returns null when the pool has no room. The reference is taken before the track goes into the
// index, so a lookup cannot find it unreferenced.
CAuMusicTrack* CAuMusicTrack::Create(AuUniqueID id) {
    auto* track = AuNew<CAuMusicTrack>(g_DefaultPoolId, id);
    if (track == nullptr) return nullptr;
    track->AddRef();
    if (g_pIndex != nullptr) g_pIndex->Insert(track);
    return track;
}

CAuMusicTrack::CAuMusicTrack(AuUniqueID id) : CAuLeafNode(id) {
    m_sources.SetPool(g_DefaultPoolId);
    m_clips.SetPool(g_DefaultPoolId);
}

// The track owns its descriptions, and they go back to the pool ReadSources took them from.
CAuMusicTrack::~CAuMusicTrack() {
    for (SourceEntry& entry : m_sources) AuDelete(g_DefaultPoolId, entry.description);
}

CAuMusicSource* CAuMusicTrack::FindSource(AuUniqueID sourceId) const {
    for (const SourceEntry& entry : m_sources) {
        if (entry.sourceId == sourceId) return entry.description;
    }
    return nullptr;
}

// Every action kind other than pause passes false to PauseTransitions, not just resume.
AURESULT CAuMusicTrack::ExecuteAction(AuActionRecord& record) {
    if (record.alsoStateTransitions) PauseTransitions(record.kind == AuActionPause);
    return AU_Success;
}

// Acts only when the record names no game object; an action limited to one object leaves the
// transitions alone.
AURESULT CAuMusicTrack::ExecuteActionExcept(AuActionRecord& record) {
    if (record.gameObject == AU_INVALID_GAME_OBJECT) {
        PauseTransitions(record.kind == AuActionPause);
    }
    return AU_Success;
}

// All or nothing: when source 2 fails, sources 1 and 0 are unprepared again and the failed one is
// not, so a caller must not pair a failure with UnPrepareData.
AURESULT CAuMusicTrack::PrepareData() {
    for (uint32_t i = 0; i < m_sources.Length(); ++i) {
        const AURESULT result = m_sources[i].description->PrepareData();
        if (result == AU_Success) continue;
        while (i-- > 0) m_sources[i].description->UnprepareData();
        return result;
    }
    return AU_Success;
}

void CAuMusicTrack::UnPrepareData() {
    for (const SourceEntry& entry : m_sources) entry.description->UnprepareData();
}

// Random draws leave no trace, while Sequence advances m_sequenceIndex on each call, so call it
// once per choice. With 3 subtracks and index 1 it returns 2, then wraps to 0. A count of 0 gives
// 0 in both modes.
uint32_t CAuMusicTrack::SelectSubtrack() {
    switch (m_trackType) {
        case Random:
            return m_subtrackCount == 0 ? 0 : AuContainerRandom() % m_subtrackCount;
        case Sequence: {
            int32_t next = m_sequenceIndex + 1;
            if (next < 0 || static_cast<uint32_t>(next) >= m_subtrackCount) next = 0;
            m_sequenceIndex = static_cast<int16_t>(next);
            return static_cast<uint32_t>(next);
        }
        default:
            return 0;
    }
}

void CAuMusicTrack::SetLookAhead(int32_t lookAhead) {
    m_lookAhead = lookAhead;
    for (SourceEntry& entry : m_sources) entry.description->lookAhead = lookAhead;
}

AURESULT CAuMusicTrack::ReadSources(AuItemCursor& cursor) {
    uint32_t count = 0;
    if (!cursor.Read(count)) return AU_BankReadShort;
    for (uint32_t i = 0; i < count; ++i) {
        AuSourceDescription source;
        const AURESULT result = AuReadSourceDescription(cursor, source);
        if (result != AU_Success) return result;
        // The record has been consumed by now, so skipping a duplicate keeps the cursor aligned,
        // and the description already held stays in place.
        if (FindSource(source.sourceId) != nullptr) continue;
        auto* description = AuNew<CAuMusicSource>(g_DefaultPoolId);
        if (description == nullptr) return AU_Fail;
        SourceEntry* entry = m_sources.AddLast();
        if (entry == nullptr) {
            // No entry owns the description yet, so the destructor would not free it.
            AuDelete(g_DefaultPoolId, description);
            return AU_Fail;
        }
        AuDescribeSource(source, *description);
        // Needed for sources added to an existing track, as SetInitialValues returns before
        // SetLookAhead in that case.
        description->lookAhead = m_lookAhead;
        entry->sourceId = source.sourceId;
        entry->description = description;
    }
    return AU_Success;
}

AURESULT CAuMusicTrack::ReadClips(AuItemCursor& cursor) {
    constexpr uint32_t kClipBytes = 2 * sizeof(uint32_t) + 4 * sizeof(double);
    uint32_t count = 0;
    if (!cursor.Read(count)) return AU_BankReadShort;
    // An empty list carries no subtrack count either, so nothing more may be read here.
    if (count == 0) return AU_Success;  // the clips there were stay
    // Computed in 64 bits so that a huge count cannot wrap. Three clips need 3 * 40 + 4 = 124
    // bytes, the last 4 being the subtrack count.
    if (!cursor.Has(uint64_t{count} * kClipBytes + sizeof(uint32_t))) return AU_BankReadShort;
    m_clips.RemoveAll();
    // Reserving room for every clip up front is what lets the loop use AddLast without a null
    // check.
    if (!m_clips.Reserve(count)) return AU_Fail;
    const uint32_t rate = AuMusicSampleRate();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t subtrack = 0;
        AuUniqueID sourceId = 0;
        double playAt = 0.0;
        double beginTrim = 0.0;
        double endTrim = 0.0;
        double sourceDurationMs = 0.0;
        (void)cursor.Read(subtrack);  // the room was checked above
        (void)cursor.Read(sourceId);
        (void)cursor.Read(playAt);
        (void)cursor.Read(beginTrim);
        (void)cursor.Read(endTrim);
        (void)cursor.Read(sourceDurationMs);
        // The end trim is added, so a negative one shortens the clip: a 4000 ms source with begin
        // trim 500 and end trim -1000 plays 2500 ms.
        const double lengthMs = endTrim + sourceDurationMs - beginTrim;
        const int32_t clipLength = AuMusicMsToSamples(lengthMs, rate);
        const int32_t sourceDuration = AuMusicMsToSamples(sourceDurationMs, rate);
        // Clips with nothing to play go, and so do those of a source that
        // rounds to no sample: the offset into it would divide by zero.
        if (!(lengthMs > 0.0) || clipLength <= 0 || sourceDuration <= 0) continue;
        int32_t sourceOffset = AuMusicMsToSamples(beginTrim, rate) % sourceDuration;
        // The remainder keeps the sign of a negative begin trim. With a source of 48000 samples,
        // -12000 becomes 36000, so the clip enters near the end of the source.
        if (sourceOffset < 0) sourceOffset += sourceDuration;
        AuTrackClip* clip = m_clips.AddLast();
        clip->subtrack = subtrack;
        clip->sourceId = sourceId;
        // playAt places the untrimmed start of the source, so a clip at 1000 ms with 500 ms
        // trimmed starts at 1500 ms.
        clip->startPosition = AuMusicMsToSamples(playAt + beginTrim, rate);
        clip->clipLength = clipLength;
        clip->sourceDuration = sourceDuration;
        clip->sourceOffset = sourceOffset;
    }
    (void)cursor.Read(m_subtrackCount);
    return AU_Success;
}

// The reads follow the layout of the item, so their order is fixed; the id is read only to move
// past it. A failure returns at once and keeps what was read before it.
AURESULT CAuMusicTrack::SetInitialValues(AuItemCursor& cursor, bool alreadyExists) {
    AuUniqueID id = 0;
    if (!cursor.Read(id)) return AU_BankReadShort;
    AURESULT result = ReadSources(cursor);
    if (result != AU_Success) return result;
    if ((result = ReadClips(cursor)) != AU_Success) return result;
    result = SetNodeBaseParams(cursor, alreadyExists, alreadyExists, AuLoadingBankHasMotion());
    // A track that already exists takes new sources, clips and base parameters, but keeps its loop
    // settings, type and look-ahead.
    if (result != AU_Success || alreadyExists) return result;
    int16_t loopCount = 1;
    uint16_t loopMinimum = 0;
    uint16_t loopMaximum = 0;
    uint32_t trackType = 0;
    uint32_t lookAheadMs = 0;
    if (!cursor.Read(loopCount) || !cursor.Read(loopMinimum) || !cursor.Read(loopMaximum) ||
        !cursor.Read(trackType) || !cursor.Read(lookAheadMs)) {
        return AU_BankReadShort;
    }
    m_loopCount = loopCount;
    SetLoopRange(static_cast<int16_t>(loopMinimum), static_cast<int16_t>(loopMaximum));
    // The range is checked before the cast; values above Sequence fall back to Normal.
    m_trackType = trackType <= Sequence ? static_cast<TrackType>(trackType) : Normal;
    // Runs after ReadSources so that the value reaches the sources just read. With a ratio of 0.5,
    // 100 ms becomes 50 ms before the conversion to samples.
    SetLookAhead(
        AuMusicMsToSamples(static_cast<double>(lookAheadMs) * static_cast<double>(g_lookAheadRatio),
                           AuMusicSampleRate()));
    return AU_Success;
}
