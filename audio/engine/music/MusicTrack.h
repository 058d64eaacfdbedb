// A music track: the clips a segment plays, each cut from one of the
// track's sources and placed on the segment's timeline, grouped into
// subtracks of which one plays per segment play. A track never plays by
// itself; the segment's context schedules its clips.
//
// Thread safety: read into on the bank thread and used on the audio thread,
// both under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/objects/Sound.h"

class AuItemCursor;

// One clip, in samples at the output rate except the first two fields.
struct AuTrackClip {
    uint32_t subtrack;       // the subtrack the clip belongs to
    AuUniqueID sourceId;     // one of the track's sources
    int32_t startPosition;   // on the segment's timeline
    int32_t clipLength;      // >= 1
    int32_t sourceDuration;  // >= 1
    int32_t sourceOffset;    // where in the source the clip starts, 0 <= offset < sourceDuration
};

// A source of a track: where its samples come from, and how far ahead of
// its clips it must start streaming.
class CAuMusicSource : public CAuSourceDescriptor {
public:
    int32_t lookAhead = 0;  // samples
};

// The multiplier of every track's look-ahead time, set by the music engine
// before banks load (1.0 until then).
void AuSetMusicLookAheadRatio(float ratio);
float AuGetMusicLookAheadRatio();

class CAuMusicTrack : public CAuLeafNode {
public:
    enum TrackType : uint32_t { Normal = 0, Random = 1, Sequence = 2 };

    // With one reference, in the node table; null without memory.
    static CAuMusicTrack* Create(AuUniqueID id);
    explicit CAuMusicTrack(AuUniqueID id);
    ~CAuMusicTrack() override;

    AuNodeType NodeType() const override { return AuNodeMusicTrack; }
    uint32_t NodeCategory() const override { return 8; }

    // A track has no plays of its own to act on: pause and resume reach its
    // parameter transitions when the action is for every game object.
    AURESULT ExecuteAction(AuActionRecord& record) override;
    AURESULT ExecuteActionExcept(AuActionRecord& record) override;
    // Every source's media; a failure unprepares those done.
    AURESULT PrepareData() override;
    void UnPrepareData() override;

    // A track item after the item header. `alreadyExists`: a later bank
    // names a track an earlier one made; its sources and clips are read
    // again, its node block only up to the effects, the rest not at all.
    // AU_BankReadShort when a part runs past the item (a source block, the
    // clip count); AU_Fail when a source cannot be kept.
    AURESULT SetInitialValues(AuItemCursor& cursor, bool alreadyExists);

    uint32_t SourceCount() const { return m_sources.Length(); }
    CAuMusicSource* Source(uint32_t index) const { return m_sources[index].description; }
    // Null when the track has no source of that id.
    CAuMusicSource* FindSource(AuUniqueID sourceId) const;
    uint32_t ClipCount() const { return m_clips.Length(); }
    const AuTrackClip& Clip(uint32_t index) const { return m_clips[index]; }
    uint32_t SubtrackCount() const { return m_subtrackCount; }
    TrackType Type() const { return m_trackType; }
    int32_t LookAhead() const { return m_lookAhead; }

    // The subtrack one new play of the track's segment plays: random, the
    // next in sequence (the sequence carries over between plays), or 0.
    uint32_t SelectSubtrack();

private:
    struct SourceEntry {
        AuUniqueID sourceId;
        CAuMusicSource* description;  // owned
    };
    AURESULT ReadSources(AuItemCursor& cursor);
    AURESULT ReadClips(AuItemCursor& cursor);
    void SetLookAhead(int32_t lookAhead);

    AuArray<SourceEntry> m_sources;
    AuArray<AuTrackClip> m_clips;
    uint32_t m_subtrackCount = 0;
    TrackType m_trackType = Normal;
    int16_t m_sequenceIndex = -1;
    int32_t m_lookAhead = 0;  // samples
};
