// Music nodes with children and the segment; the bank item readers of all
// four music node kinds.
#include "audio/engine/music/MusicNode.h"

#include <algorithm>
#include <iterator>

#include "audio/engine/bank/BankFormat.h"
#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/music/ChainContext.h"
#include "audio/engine/music/MusicTrack.h"
#include "audio/engine/music/MusicTransitionNodes.h"
#include "audio/engine/objects/Action.h"
#include "tov/Log/Log.h"

namespace {
// Loads music nodes from bank items, finds them by id and carries actions from a node to the music
// engine. AuReadMusicBankItem picks the reader for an item kind and hands it to the bank manager;
// the reader ends in the node's SetInitialValues. Play builds a context through the virtual
// CreateContext, while the other actions pass through RouteToRenderer to the installed hooks and,
// on partial success, on to the base container. Preparation takes the stinger segments first and
// the container's data second, and undoes itself on failure.
const AuMusicActionHooks* g_musicActionHooks = nullptr;

}  // namespace

// Keeps the pointer and makes no copy, so the table must stay alive as long as it is installed.
void AuSetMusicActionHooks(const AuMusicActionHooks* hooks) {
    g_musicActionHooks = hooks;
}

bool AuIsMusicNodeType(AuNodeType type) {
    return type == AuNodeMusicSegment || type == AuNodeMusicSwitch || type == AuNodeMusicRanSeq;
}

CAuMusicNode* AuFindMusicNode(AuUniqueID id) {
    if (id == 0 || g_pIndex == nullptr) return nullptr;
    // The lookup hands over a reference. The refusal below gives it back, and success passes it on
    // to the caller.
    auto* node = static_cast<CAuAudioNode*>(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, id));
    if (node == nullptr) return nullptr;
    // The index holds other audio nodes under the same kind of id, so this test is what makes the
    // downcast valid. A music track gives null as well, as it is not one of the three types.
    if (!AuIsMusicNodeType(node->NodeType())) {
        node->Release();
        return nullptr;
    }
    return static_cast<CAuMusicNode*>(node);
}

CAuMusicSegment* AuFindMusicSegment(AuUniqueID id) {
    CAuMusicNode* node = AuFindMusicNode(id);
    if (node == nullptr) return nullptr;
    // The reference taken by AuFindMusicNode is returned here when the node turns out to be a
    // switch or a playlist.
    if (node->NodeType() != AuNodeMusicSegment) {
        node->Release();
        return nullptr;
    }
    return static_cast<CAuMusicSegment*>(node);
}

uint32_t AuMusicSampleRate() {
    const uint32_t rate = CAuLowerEngine::GetSampleRate();
    // At a rate of 0 each converted duration would be 0 and AuSetMusicMeter would reject every
    // meter, so 48000 takes its place.
    return rate != 0 ? rate : 48000;
}

//===-- music node ---------------------------------------------------------===//

CAuMusicNode::CAuMusicNode(AuUniqueID id) : CAuContainerNode(id) {
    m_stingers.SetPool(g_DefaultPoolId);
}

CAuMusicNode::~CAuMusicNode() = default;

// The order of the checks decides the error: a full node reports AU_MaxReached even for a child it
// would refuse on other grounds.
AURESULT CAuMusicNode::CanAddChild(const CAuAudioNode& child) const {
    // The child count is kept in 16 bits further down the music engine.
    if (ChildCount() >= kMaxChildren) return AU_MaxReached;
    if (!AcceptsChildType(child.NodeType())) return AU_NotCompatible;
    if (child.Parent() != nullptr) return AU_ChildAlreadyHasAParent;
    if (&child == this) return AU_CannotAddItselfAsAChild;
    return AU_Success;
}

// The parent link is set after the checks pass, so a refused child is left as it was.
AURESULT CAuMusicNode::AcceptChild(CAuAudioNode* child) {
    const AURESULT result = CanAddChild(*child);
    if (result != AU_Success) return result;
    child->SetParent(this);
    return AU_Success;
}

AuMusicMeter CAuMusicNode::EffectiveMeter() const {
    // Music trees are a few levels deep; the walk stops at the first node
    // that is no music node (an actor-mixer or bus above the music).
    constexpr uint32_t kMaxLevels = 64;
    // The node's own meter comes first and its ancestors' follow, which is the order
    // AuEffectiveMusicMeter searches in. The entries point into live nodes and are good for this
    // call only.
    const AuMusicMeter* chain[kMaxLevels];
    uint32_t count = 0;
    for (const CAuAudioNode* node = this;
         node != nullptr && AuIsMusicNodeType(node->NodeType()) && count < kMaxLevels;
         node = node->Parent()) {
        chain[count++] = &static_cast<const CAuMusicNode*>(node)->m_meter;
    }
    return AuEffectiveMusicMeter(chain, count, AuMusicSampleRate());
}

// The base version plays nothing, and Play turns its null into AU_Fail; a node kind that can play
// overrides it.
CAuChainCtx* CAuMusicNode::CreateContext(CAuMusicCtx* /*parent*/, CAuRegisteredObj* /*gameObject*/,
                                         const AuMusicUserParams& /*params*/,
                                         CAuChainItem*& firstItem) {
    firstItem = nullptr;
    return nullptr;
}

AURESULT CAuMusicNode::Play(const AuActionPlayRequest& request) {
    AuPlayRequest play;
    if (AuFillPlayRequest(request, play) != AU_Success) return AU_Fail;
    AuMusicUserParams params;
    params.playingID = play.playingID;
    std::copy(std::begin(play.userData), std::end(play.userData), params.playParams);
    params.externalSources = play.externalSources;
    CAuChainItem* firstItem = nullptr;
    CAuChainCtx* ctx = CreateContext(nullptr, play.gameObject, params, firstItem);
    // The music instance keeps its own reference on the object.
    if (play.gameObject != nullptr) CAuRegistryMgr::ReleaseObject(play.gameObject);
    if (ctx == nullptr) return AU_Fail;
    // Keeps the context valid until the Release below, whatever references planning and playing
    // drop in between.
    ctx->AddRef();
    ctx->CommitPlanning();
    AuMusicFade fade{};
    // A negative fade time becomes 0; converted straight to unsigned it would become a huge one.
    fade.time = static_cast<uint32_t>(std::max(play.fadeInMs, 0));
    fade.curve = play.fadeCurve;
    // The fade-in waits for the first segment to become audible.
    CAuSegmentCtx* first = firstItem != nullptr ? firstItem->SegmentCtx() : nullptr;
    // With no first segment, or a look-ahead that is already used up, the fade starts at once.
    fade.offset = first != nullptr ? std::max(first->LookAheadLeft(), 0) : 0;
    (void)ctx->Play(fade, 0);
    ctx->Release();
    // Once a context exists the request counts as started, and the result of the context's own
    // Play is not passed on.
    return AU_Success;
}

AURESULT CAuMusicNode::RouteToRenderer(const AuActionRecord& record, bool exceptForm) {
    // Changes go into a copy, because ExecuteAction and ExecuteActionExcept still hand the
    // original record to the base container.
    AuActionRecord forRenderer = record;
    // The hooks see the except form without a playing id, while the container still gets the
    // record with its id.
    if (exceptForm) forRenderer.playingID = 0;
    const AuMusicActionHooks* hooks = g_musicActionHooks;
    switch (record.kind) {
        case AuActionStop:
            if (hooks != nullptr && hooks->stop != nullptr) hooks->stop(*this, forRenderer);
            return AU_PartialSuccess;
        case AuActionPause:
            if (hooks != nullptr && hooks->pause != nullptr) hooks->pause(*this, forRenderer);
            return AU_PartialSuccess;
        case AuActionResume:
            if (hooks != nullptr && hooks->resume != nullptr) hooks->resume(*this, forRenderer);
            return AU_PartialSuccess;
        case AuActionSeek:
            if (NodeType() != AuNodeMusicSegment) {
                // Only a segment has a timeline to seek in.
                return exceptForm ? AU_PartialSuccess : AU_Fail;
            }
            if (forRenderer.seekRelative) {
                // A relative seek of 1.3 becomes 1.0 and one of -0.2 becomes 0.0. An absolute
                // value goes through unclamped.
                forRenderer.seekValue = std::clamp(forRenderer.seekValue, 0.0f, 1.0f);
            }
            if (hooks != nullptr && hooks->seek != nullptr) hooks->seek(*this, forRenderer);
            // Success, unlike partial success, ends the routing, so a segment's seek is not passed
            // on to its children, hook or no hook.
            return AU_Success;
        default:
            return AU_PartialSuccess;
    }
}

AURESULT CAuMusicNode::ExecuteAction(AuActionRecord& record) {
    AddRef();  // a stop may release the last context that holds the node
    AURESULT result = RouteToRenderer(record, false);
    if (result == AU_PartialSuccess) result = CAuContainerNode::ExecuteAction(record);
    // This may delete the node, so the result sits in a local and no member is touched afterwards.
    Release();
    return result;
}

AURESULT CAuMusicNode::ExecuteActionExcept(AuActionRecord& record) {
    // Holds the node for the same reason as in ExecuteAction.
    AddRef();
    AURESULT result = RouteToRenderer(record, true);
    if (result == AU_PartialSuccess) result = CAuContainerNode::ExecuteActionExcept(record);
    Release();
    return result;
}

// Steps through the ids by a byte stride, so they can lie inside larger records; `ids` points at
// the id in the first one. With a stride of 20 bytes, entry 2 is read 40 bytes past `ids`.
AURESULT CAuMusicNode::PrepareSegments(const AuUniqueID* ids, uint32_t count, uint32_t stride) {
    auto idAt = [&](uint32_t i) {
        return *reinterpret_cast<const AuUniqueID*>(reinterpret_cast<const uint8_t*>(ids) +
                                                    size_t{i} * stride);
    };
    for (uint32_t i = 0; i < count; ++i) {
        if (idAt(i) == 0) continue;
        const AURESULT result = AuPrepareNode(idAt(i));
        if (result == AU_Success) continue;
        // Undoes the entries before the failed one, last first: if entry 3 fails, 2, 1 and 0 are
        // unprepared. When entry 0 fails the body does not run. The unsigned index wraps at the
        // end, which does no harm because the method returns.
        while (i-- > 0) {
            if (idAt(i) != 0) (void)AuUnPrepareNode(idAt(i));
        }
        return result;
    }
    return AU_Success;
}

// Has to be given the same ids that were prepared, or the prepare and unprepare calls do not
// balance.
void CAuMusicNode::UnprepareSegments(const AuUniqueID* ids, uint32_t count, uint32_t stride) {
    for (uint32_t i = 0; i < count; ++i) {
        const AuUniqueID id = *reinterpret_cast<const AuUniqueID*>(
            reinterpret_cast<const uint8_t*>(ids) + size_t{i} * stride);
        if (id != 0) (void)AuUnPrepareNode(id);
    }
}

AURESULT CAuMusicNode::PrepareMusicData() {
    // Also keeps the line below from taking the address of entry 0 in an empty array.
    if (m_stingers.Length() == 0) return AU_Success;
    return PrepareSegments(&m_stingers[0].segmentId, m_stingers.Length(), sizeof(AuStinger));
}

void CAuMusicNode::UnPrepareMusicData() {
    if (m_stingers.Length() == 0) return;
    UnprepareSegments(&m_stingers[0].segmentId, m_stingers.Length(), sizeof(AuStinger));
}

AURESULT CAuMusicNode::PrepareData() {
    AURESULT result = PrepareMusicData();
    if (result != AU_Success) return result;
    result = CAuContainerNode::PrepareData();
    if (result != AU_Success) UnPrepareMusicData();
    return result;
}

void CAuMusicNode::UnPrepareData() {
    // The reverse of PrepareData: the container's data goes first, the stinger segments last.
    CAuContainerNode::UnPrepareData();
    UnPrepareMusicData();
}

AURESULT CAuMusicNode::ReadStingers(AuItemCursor& cursor) {
    constexpr uint32_t kStingerBytes = 5 * sizeof(uint32_t);
    uint32_t count = 0;
    // The count comes from the bank, so the room is checked before anything is allocated, and in
    // 64 bits: 1073741824 stingers of 20 bytes would wrap to 0 in 32 bits and pass.
    if (!cursor.Read(count) || !cursor.Has(uint64_t{count} * kStingerBytes)) {
        return AU_BankReadShort;
    }
    // A node that is read again gets the new list in place of the old one, not added to it.
    m_stingers.RemoveAll();
    if (count == 0) {
        m_stingers.Term();
        return AU_Success;
    }
    if (!m_stingers.Reserve(count)) return AU_Fail;
    for (uint32_t i = 0; i < count; ++i) {
        // Needs no null check, since Reserve has already made room for all `count` entries.
        AuStinger* stinger = m_stingers.AddLast();
        (void)cursor.Read(stinger->triggerId);  // the room was checked above
        (void)cursor.Read(stinger->segmentId);
        (void)cursor.Read(stinger->syncType);
        (void)cursor.Read(stinger->dontRepeatTime);
        (void)cursor.Read(stinger->segmentLookAhead);
    }
    return AU_Success;
}

AURESULT CAuMusicNode::ReadMusicNodeCommon(AuItemCursor& cursor) {
    AuUniqueID id = 0;
    // Read to move the cursor past it; the node got its id when it was constructed.
    if (!cursor.Read(id)) return AU_BankReadShort;
    // From here the parts are read in the order the item stores them. Each read leaves the cursor
    // where the next part begins, so none can be moved or left out, not even the meter fields of a
    // node that does not override its meter.
    AURESULT result = SetNodeBaseParams(cursor, false, false, AuLoadingBankHasMotion());
    if (result != AU_Success) return result;
    if ((result = ReadChildren(cursor)) != AU_Success) return result;
    AuMusicMeterFields fields;
    if ((result = AuReadMeterFields(cursor, fields)) != AU_Success) return result;
    if (fields.overrideMeter != 0 &&
        AuSetMusicMeter(m_meter, fields, AuMusicSampleRate()) != AU_Success) {
        // The item stays: the node plays by its ancestor's meter.
        TOV_LOG(tov::kLogErr2, "music node %u: invalid meter, an ancestor's is used", ID());
    }
    return ReadStingers(cursor);
}

//===-- segment ------------------------------------------------------------===//

CAuMusicSegment* CAuMusicSegment::Create(AuUniqueID id) {
    auto* segment = AuNew<CAuMusicSegment>(g_DefaultPoolId, id);
    if (segment == nullptr) return nullptr;
    segment->AddRef();
    // Without an index the segment is still returned, but AuFindMusicSegment cannot find it by id.
    if (g_pIndex != nullptr) g_pIndex->Insert(segment);
    return segment;
}

AURESULT CAuMusicSegment::SetInitialValues(AuItemCursor& cursor) {
    const AURESULT result = ReadMusicNodeCommon(cursor);
    if (result != AU_Success) return result;
    // The grid comes after the common part, so this relies on the cursor having passed all of it.
    return m_grid.ReadItem(cursor, AuMusicSampleRate());
}

//===-- bank items ---------------------------------------------------------===//

namespace {

// Serves the three kinds whose SetInitialValues needs just the cursor. The cast is unchecked: a
// reader table must pair this function with the Create of the same Node.
template <class Node>
AURESULT ReadMusicItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size,
                       bool /*existing*/) {
    AuItemCursor cursor(body, size);
    return static_cast<Node*>(object)->SetInitialValues(cursor);
}

AURESULT ReadTrackItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size,
                       bool existing) {
    AuItemCursor cursor(body, size);
    // Tracks have a reader of their own because their SetInitialValues must know whether the track
    // was already loaded.
    return static_cast<CAuMusicTrack*>(object)->SetInitialValues(cursor, existing);
}

// A track named again by a later bank takes that bank's sources and clips.
bool ReadTrackAgain(CAuIndexedObject*, const uint8_t*, uint32_t) {
    return true;
}

}  // namespace

AURESULT AuReadMusicBankItem(uint8_t itemType, const uint8_t* body, uint32_t size,
                             CAuBankRecord* bank) {
    // The tables are static, so they are built on first use and stay valid after the call. The
    // lambdas turn each typed Create result into the base pointer the table expects.
    static const AuBankItemReader segment{
        AuIdxAudioNode,
        [](AuUniqueID id) -> CAuIndexedObject* { return CAuMusicSegment::Create(id); },
        ReadMusicItem<CAuMusicSegment>, nullptr, false};
    static const AuBankItemReader track{
        AuIdxAudioNode,
        [](AuUniqueID id) -> CAuIndexedObject* { return CAuMusicTrack::Create(id); }, ReadTrackItem,
        ReadTrackAgain, false};
    static const AuBankItemReader musicSwitch{
        AuIdxAudioNode,
        [](AuUniqueID id) -> CAuIndexedObject* { return CAuMusicSwitch::Create(id); },
        ReadMusicItem<CAuMusicSwitch>, nullptr, false};
    static const AuBankItemReader playlist{
        AuIdxAudioNode,
        [](AuUniqueID id) -> CAuIndexedObject* { return CAuMusicPlaylistCntr::Create(id); },
        ReadMusicItem<CAuMusicPlaylistCntr>, nullptr, false};
    const AuBankItemReader* reader = nullptr;
    switch (itemType) {
        case AuBankItem_MusicSegment: reader = &segment; break;
        case AuBankItem_MusicTrack: reader = &track; break;
        case AuBankItem_MusicSwitch: reader = &musicSwitch; break;
        case AuBankItem_MusicRanSeq: reader = &playlist; break;
        default: return AU_PartialSuccess;
    }
    // Tested after the item type, so an item that is not music gets partial success even without a
    // bank manager.
    if (g_pBankMgr == nullptr) return AU_Fail;
    return g_pBankMgr->ReadItemWith(*reader, itemType, body, size, bank);
}
