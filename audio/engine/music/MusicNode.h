// The music nodes that hold children: the shared layer of segments, music
// switches and playlist containers (stingers, meter, child rules, actions
// and preparation), and the segment with its time grid. Music nodes come
// from bank items 10 to 13, which the music engine's bank-item hook
// (`AuReadMusicBankItem`) reads.
//
// Thread safety: read into on the bank thread and used on the audio thread,
// both under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/music/MusicMeter.h"
#include "audio/engine/music/SegmentGrid.h"
#include "audio/engine/objects/ContainerBase.h"

class AuItemCursor;
class CAuBankRecord;
class CAuChainCtx;
class CAuChainItem;
class CAuMusicCtx;
class CAuRegisteredObj;
struct AuMusicUserParams;

// A segment that plays over the music when its trigger fires.
struct AuStinger {
    AuUniqueID triggerId;       // the trigger that fires it
    AuUniqueID segmentId;       // 0: plays nothing, still blocks its trigger
    uint32_t syncType;          // where it lands (AuMusicSyncType)
    uint32_t dontRepeatTime;    // ms before the same trigger may fire again
    uint32_t segmentLookAhead;  // 1: may land in the next segment
};

// What the music renderer does with the actions that reach a music node;
// installed by the music engine. Without them the actions only reach the
// children.
struct AuMusicActionHooks {
    void (*stop)(CAuAudioNode& node, const AuActionRecord& record) = nullptr;
    void (*pause)(CAuAudioNode& node, const AuActionRecord& record) = nullptr;
    void (*resume)(CAuAudioNode& node, const AuActionRecord& record) = nullptr;
    // A segment's seek: the record's value is a fraction already clamped to
    // 0..1 when relative, else milliseconds.
    void (*seek)(CAuAudioNode& node, const AuActionRecord& record) = nullptr;
};
void AuSetMusicActionHooks(const AuMusicActionHooks* hooks);

// The output rate the music nodes convert their milliseconds at.
uint32_t AuMusicSampleRate();
// Whether a node of `type` is a music node: a segment, a switch or a
// playlist container.
bool AuIsMusicNodeType(AuNodeType type);

class CAuMusicNode;
class CAuMusicSegment;
// The loaded music node of `id`, with one reference; null when there is
// none or `id` names a node that is not music.
CAuMusicNode* AuFindMusicNode(AuUniqueID id);
// The same for a segment: null when `id` names another kind of node.
CAuMusicSegment* AuFindMusicSegment(AuUniqueID id);

class CAuMusicNode : public CAuContainerNode {
public:
    static constexpr uint32_t kMaxChildren = 65535;
    explicit CAuMusicNode(AuUniqueID id);
    ~CAuMusicNode() override;

    uint32_t NodeCategory() const override { return 9; }

    // Starts the node as top-level music: its context, planned and played
    // with the request's fade once the first segment's look-ahead is over.
    // AU_Fail when no context could be made.
    AURESULT Play(const AuActionPlayRequest& request) override;
    // The context that plays this node below `parent` (null: top level),
    // with one reference held by what it plays; `firstItem` is the first
    // item of its chain that holds a segment. Null when nothing plays.
    virtual CAuChainCtx* CreateContext(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                                       const AuMusicUserParams& params, CAuChainItem*& firstItem);

    // Stop, pause and resume go to the renderer, then to the children.
    AURESULT ExecuteAction(AuActionRecord& record) override;
    AURESULT ExecuteActionExcept(AuActionRecord& record) override;
    // The music data, then the children; a failure of the children undoes
    // the music data.
    AURESULT PrepareData() override;
    void UnPrepareData() override;
    // The segments of the stingers; a failure unprepares those done.
    virtual AURESULT PrepareMusicData();
    virtual void UnPrepareMusicData();

    // AU_MaxReached at kMaxChildren children; AU_NotCompatible for a kind
    // this node does not hold; AU_ChildAlreadyHasAParent;
    // AU_CannotAddItselfAsAChild; else AU_Success.
    virtual AURESULT CanAddChild(const CAuAudioNode& child) const;

    uint32_t StingerCount() const { return m_stingers.Length(); }
    const AuStinger& Stinger(uint32_t index) const { return m_stingers[index]; }

    const AuMusicMeter& OwnMeter() const { return m_meter; }
    // This node's meter when it has a valid one of its own, else the nearest
    // music ancestor's, else 120 beats per minute in 4/4.
    AuMusicMeter EffectiveMeter() const;

    // The part every segment, switch and playlist item starts with: id, node
    // block, children, meter, stingers. AU_BankReadShort when a part runs
    // past the item (the stinger count included); a meter that fails its
    // checks leaves the node on its ancestor's.
    AURESULT ReadMusicNodeCommon(AuItemCursor& cursor);

protected:
    AURESULT AcceptChild(CAuAudioNode* child) override;
    // Whether this node holds children of that kind.
    virtual bool AcceptsChildType(AuNodeType type) const = 0;
    // Segment preparation shared with the transition segments of rules.
    static AURESULT PrepareSegments(const AuUniqueID* ids, uint32_t count, uint32_t stride);
    static void UnprepareSegments(const AuUniqueID* ids, uint32_t count, uint32_t stride);

private:
    AURESULT ReadStingers(AuItemCursor& cursor);
    // AU_PartialSuccess: the children hear the action too.
    AURESULT RouteToRenderer(const AuActionRecord& record, bool exceptForm);

    AuArray<AuStinger> m_stingers;
    AuMusicMeter m_meter;
};

// A stretch of music: its tracks, duration, markers and grid.
class CAuMusicSegment : public CAuMusicNode {
public:
    // With one reference, in the node table; null without memory.
    static CAuMusicSegment* Create(AuUniqueID id);
    explicit CAuMusicSegment(AuUniqueID id) : CAuMusicNode(id) {}

    AuNodeType NodeType() const override { return AuNodeMusicSegment; }
    // A single-segment context from the segment's start, pre-entry included.
    CAuChainCtx* CreateContext(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                               const AuMusicUserParams& params, CAuChainItem*& firstItem) override;
    const CAuSegmentGrid& Grid() const { return m_grid; }
    CAuSegmentGrid& Grid() { return m_grid; }

    // A segment item after the item header.
    AURESULT SetInitialValues(AuItemCursor& cursor);

protected:
    bool AcceptsChildType(AuNodeType type) const override { return type == AuNodeMusicTrack; }

private:
    CAuSegmentGrid m_grid;
};

// The music engine's bank-item hook: reads segments, tracks, music
// switches and playlist containers; AU_PartialSuccess for any other item.
AURESULT AuReadMusicBankItem(uint8_t itemType, const uint8_t* body, uint32_t size,
                             CAuBankRecord* bank);
