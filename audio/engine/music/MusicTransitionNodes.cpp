// Transition rules, music switches and playlist containers, and their items.
#include "audio/engine/music/MusicTransitionNodes.h"

#include <algorithm>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/music/MusicMeter.h"
#include "audio/engine/objects/RanSeqContainer.h"

namespace {

// Takes 12 bytes: time, curve and a signed offset. The time stays in milliseconds, while the
// offset becomes samples.
void ReadFade(AuItemCursor& cursor, AuMusicFade& fade) {
    int32_t offsetMs = 0;
    (void)cursor.Read(fade.time);  // the caller checked the room
    (void)cursor.Read(fade.curve);
    (void)cursor.Read(offsetMs);
    // At 48000 samples per second, an offset of -100 ms is stored as -4800 samples.
    fade.offset = AuMusicWholeMsToSamples(offsetMs, AuMusicSampleRate());
}

// Reads one value and moves the cursor past it, so the order of calls is the file layout. Keep
// each call in its own statement: as arguments of one call, their order would be unspecified.
template <class T>
T ReadField(AuItemCursor& cursor) {
    T value{};
    (void)cursor.Read(value);  // the caller checked the room
    return value;
}

}  // namespace

//===-- transition node ----------------------------------------------------===//

CAuMusicTransitionNode::CAuMusicTransitionNode(AuUniqueID id) : CAuMusicNode(id) {
    m_rules.SetPool(g_DefaultPoolId);
}

CAuMusicTransitionNode::~CAuMusicTransitionNode() = default;

// Checks the room for the whole table once, so the reads in the loop need no checks of their own.
// A count that doesn't fit returns before the old rules are dropped; a failed reserve returns
// after.
AURESULT CAuMusicTransitionNode::ReadRules(AuItemCursor& cursor) {
    // The fixed size of a rule in the bank: four fades of 12 bytes and 31 bytes of other fields.
    // It must change together with the reads below.
    constexpr uint32_t kRuleBytes = 79;
    uint32_t count = 0;
    // The product is taken in 64 bits: 60,000,000 rules need 4,740,000,000 bytes, which would wrap
    // in 32 bits and could pass the check.
    if (!cursor.Read(count) || !cursor.Has(uint64_t{count} * kRuleBytes)) {
        return AU_BankReadShort;
    }
    m_rules.RemoveAll();
    if (!m_rules.Reserve(count)) return AU_Fail;
    for (uint32_t i = 0; i < count; ++i) {
        // The reserve above made room for every rule, so the result is not tested.
        AuTransitionRule* rule = m_rules.AddLast();
        rule->sourceId = ReadField<uint32_t>(cursor);
        rule->destinationId = ReadField<uint32_t>(cursor);
        ReadFade(cursor, rule->sourceFade);
        // Only the low five bits are kept: 0x27 is stored as 0x07.
        rule->syncType = ReadField<uint32_t>(cursor) & 0x1F;
        // Here bit 0 alone decides, unlike the transition segment flags further down, where any
        // nonzero byte counts: a byte of 2 gives false here and true there.
        rule->playPostExit = (ReadField<uint8_t>(cursor) & 1) != 0;
        ReadFade(cursor, rule->destinationFade);
        rule->cueFilter = ReadField<uint32_t>(cursor);
        rule->jumpToItem = ReadField<uint32_t>(cursor);
        rule->entryType = ReadField<uint16_t>(cursor) & 0x7;
        rule->playPreEntry = (ReadField<uint8_t>(cursor) & 1) != 0;
        rule->hasTransitionSegment = ReadField<uint8_t>(cursor) != 0;
        // The transition block is in the bank even when its flag is off, so it is read into locals
        // either way. Skipping it would start the next rule 30 bytes too early.
        const AuUniqueID segmentId = ReadField<uint32_t>(cursor);
        AuMusicFade fadeIn{};
        AuMusicFade fadeOut{};
        ReadFade(cursor, fadeIn);
        ReadFade(cursor, fadeOut);
        const bool preEntry = ReadField<uint8_t>(cursor) != 0;
        const bool postExit = ReadField<uint8_t>(cursor) != 0;
        // An id that comes with the flag off is dropped here, so preparation, which looks at the
        // id and not at the flag, doesn't load its segment.
        if (rule->hasTransitionSegment) {
            rule->transitionSegmentId = segmentId;
            rule->transitionFadeIn = fadeIn;
            rule->transitionFadeOut = fadeOut;
            rule->transitionPlayPreEntry = preEntry;
            rule->transitionPlayPostExit = postExit;
        }
    }
    return AU_Success;
}

// Walks the segment ids in place: the address of the first rule's id plus a stride of one rule.
// The early return for an empty table also keeps m_rules[0] valid.
AURESULT CAuMusicTransitionNode::PrepareMusicData() {
    AURESULT result = CAuMusicNode::PrepareMusicData();
    if (result != AU_Success || m_rules.Length() == 0) return result;
    // Rules without a transition segment hold 0 there and are passed over.
    result = PrepareSegments(&m_rules[0].transitionSegmentId, m_rules.Length(),
                             sizeof(AuTransitionRule));
    // The base class part had succeeded, so it is taken back and the caller has nothing to undo
    // after a failure.
    if (result != AU_Success) CAuMusicNode::UnPrepareMusicData();
    return result;
}

void CAuMusicTransitionNode::UnPrepareMusicData() {
    if (m_rules.Length() != 0) {
        UnprepareSegments(&m_rules[0].transitionSegmentId, m_rules.Length(),
                          sizeof(AuTransitionRule));
    }
    CAuMusicNode::UnPrepareMusicData();
}

//===-- music switch -------------------------------------------------------===//

CAuMusicSwitch* CAuMusicSwitch::Create(AuUniqueID id) {
    auto* node = AuNew<CAuMusicSwitch>(g_DefaultPoolId, id);
    if (node == nullptr) return nullptr;
    node->AddRef();
    if (g_pIndex != nullptr) g_pIndex->Insert(node);
    return node;
}

CAuMusicSwitch::CAuMusicSwitch(AuUniqueID id) : CAuMusicTransitionNode(id) {
    m_entries.SetPool(g_DefaultPoolId);
}

// A switch destroyed while still prepared must leave the state manager's listeners, which would
// otherwise keep a pointer to it. The manager may already be gone at shutdown.
CAuMusicSwitch::~CAuMusicSwitch() {
    if (m_followsPreparation && g_pStateMgr != nullptr)
        g_pStateMgr->UnregisterPrepareListener(m_groupType, m_groupId, this);
}

// The parts are read in bank order: common node block, rules, then the group and its table. The
// group's fields are set only once the table is known to fit and the group type is valid.
AURESULT CAuMusicSwitch::SetInitialValues(AuItemCursor& cursor) {
    AURESULT result = ReadMusicNodeCommon(cursor);
    if (result != AU_Success) return result;
    if ((result = ReadRules(cursor)) != AU_Success) return result;
    uint32_t groupType = 0;
    AuUniqueID groupId = 0;
    AuUniqueID defaultSwitch = 0;
    uint8_t continuePlayback = 0;
    uint32_t count = 0;
    constexpr uint32_t kEntryBytes = 2 * sizeof(uint32_t);
    if (!cursor.Read(groupType) || !cursor.Read(groupId) || !cursor.Read(defaultSwitch) ||
        !cursor.Read(continuePlayback) || !cursor.Read(count) ||
        !cursor.Has(uint64_t{count} * kEntryBytes)) {
        return AU_BankReadShort;
    }
    // Checked before the cast, so m_groupType holds one of the two known kinds.
    if (groupType != AuGroupType_Switch && groupType != AuGroupType_State) {
        return AU_InvalidParameter;
    }
    m_groupType = static_cast<AuGroupType>(groupType);
    m_groupId = groupId;
    m_defaultSwitch = defaultSwitch;
    m_continuePlayback = continuePlayback != 0;
    m_entries.RemoveAll();
    if (!m_entries.Reserve(count)) return AU_Fail;
    for (uint32_t i = 0; i < count; ++i) {
        SwitchEntry* entry = m_entries.AddLast();
        entry->switchValue = ReadField<uint32_t>(cursor);
        entry->nodeId = ReadField<uint32_t>(cursor);
    }
    return AU_Success;
}

// Searches the whole table for the value first and only then for the default. With entries 1 to
// node 10 and 2 to node 20 and a default of 2, value 5 gives node 20. The first matching entry
// wins, and nodeId is left untouched on failure.
AURESULT CAuMusicSwitch::GetSwitchNode(AuUniqueID switchValue, AuUniqueID& nodeId) const {
    for (AuUniqueID value : {switchValue, m_defaultSwitch}) {
        for (const SwitchEntry& entry : m_entries) {
            if (entry.switchValue != value) continue;
            nodeId = entry.nodeId;
            return AU_Success;
        }
    }
    return AU_DuplicateSwitchValue;
}

//===-- music switch preparation -------------------------------------------===//

AURESULT CAuMusicSwitch::PrepareChildrenOfPreparedValues() {
    for (uint32_t i = 0; i < m_entries.Length(); ++i) {
        if (!IsGameSyncValuePrepared(m_groupType, m_groupId, m_entries[i].switchValue)) continue;
        const AURESULT result = PrepareChildrenById(&m_entries[i].nodeId, 1);
        if (result == AU_Success) continue;
        // Undoes the entries before the failed one, last first: a failure at entry 3 goes back
        // over 2, 1 and 0. The same prepared test picks the same entries, as long as the prepared
        // values don't change in between.
        while (i-- > 0) {
            if (IsGameSyncValuePrepared(m_groupType, m_groupId, m_entries[i].switchValue))
                UnprepareChildrenById(&m_entries[i].nodeId, 1);
        }
        return result;
    }
    return AU_Success;
}

void CAuMusicSwitch::UnprepareChildrenOfPreparedValues() {
    for (const SwitchEntry& entry : m_entries) {
        if (IsGameSyncValuePrepared(m_groupType, m_groupId, entry.switchValue))
            UnprepareChildrenById(&entry.nodeId, 1);
    }
}

// Works in three steps: music data, children of the prepared values, then registration.
// Registering last means a failed step leaves no listener behind; the steps already done are
// undone in reverse.
AURESULT CAuMusicSwitch::PrepareData() {
    if (!AU::SoundEngine::GetInitSettings().gameSyncPreparation)
        return CAuMusicTransitionNode::PrepareData();
    // Each preparation of the switch is undone by its own unpreparation:
    // the children stay prepared until the last one.
    if (m_prepareCount != 0) {
        ++m_prepareCount;
        return AU_Success;
    }
    if (g_pStateMgr == nullptr) return AU_InsufficientMemory;
    AURESULT result = PrepareMusicData();
    if (result != AU_Success) return result;
    result = PrepareChildrenOfPreparedValues();
    if (result == AU_Success) {
        result = g_pStateMgr->RegisterPrepareListener(m_groupType, m_groupId, this);
        if (result != AU_Success) UnprepareChildrenOfPreparedValues();
    }
    if (result != AU_Success) {
        UnPrepareMusicData();
        return result;
    }
    // Recorded apart from the count so that the destructor knows whether there is a registration
    // to remove.
    m_followsPreparation = true;
    m_prepareCount = 1;
    return AU_Success;
}

void CAuMusicSwitch::UnPrepareData() {
    if (!AU::SoundEngine::GetInitSettings().gameSyncPreparation) {
        CAuMusicTransitionNode::UnPrepareData();
        return;
    }
    // The zero test comes first, so a call without a matching preparation can't wrap the count.
    // After two preparations the first call goes from 2 to 1 and returns; the second reaches 0 and
    // undoes the work.
    if (m_prepareCount == 0 || --m_prepareCount != 0) return;
    UnprepareChildrenOfPreparedValues();
    if (m_followsPreparation && g_pStateMgr != nullptr)
        g_pStateMgr->UnregisterPrepareListener(m_groupType, m_groupId, this);
    m_followsPreparation = false;
    UnPrepareMusicData();
}

// Keeps the children in step with the group's values while the switch is prepared, so that the
// final unpreparation can go by the values prepared at that time.
AURESULT CAuMusicSwitch::PrepareGameSyncValue(AuUniqueID value, bool prepare) {
    // Nothing to follow yet: the first PrepareData looks up the prepared values itself.
    if (m_prepareCount == 0) return AU_Success;
    for (const SwitchEntry& entry : m_entries) {
        if (entry.switchValue != value) continue;
        if (prepare) return PrepareChildrenById(&entry.nodeId, 1);
        UnprepareChildrenById(&entry.nodeId, 1);
        return AU_Success;
    }
    return AU_Success;
}

//===-- playlist container -------------------------------------------------===//

CAuMusicPlaylistCntr* CAuMusicPlaylistCntr::Create(AuUniqueID id) {
    auto* node = AuNew<CAuMusicPlaylistCntr>(g_DefaultPoolId, id);
    if (node == nullptr) return nullptr;
    node->AddRef();
    if (g_pIndex != nullptr) g_pIndex->Insert(node);
    return node;
}

CAuMusicPlaylistCntr::CAuMusicPlaylistCntr(AuUniqueID id) : CAuMusicTransitionNode(id) {
    m_items.SetPool(g_DefaultPoolId);
    m_children.SetPool(g_DefaultPoolId);
}

CAuMusicPlaylistCntr::~CAuMusicPlaylistCntr() {
    ReleaseGroupStates();
}

// Setting the state a group already has keeps it alive; a different one, or null, destroys the old
// state first. The index must be below PlaylistItemCount().
void CAuMusicPlaylistCntr::SetGroupState(uint32_t index, CAuPlaylistState* state) {
    CAuPlaylistState*& slot = m_items[index].state;
    if (slot != nullptr && slot != state) slot->Destroy();
    slot = state;
}

// The items hold plain pointers to their states, so this has to run before the items are removed
// or destroyed.
void CAuMusicPlaylistCntr::ReleaseGroupStates() {
    for (uint32_t i = 0; i < m_items.Length(); ++i) SetGroupState(i, nullptr);
}

AURESULT CAuMusicPlaylistCntr::SetInitialValues(AuItemCursor& cursor) {
    AURESULT result = ReadMusicNodeCommon(cursor);
    if (result != AU_Success) return result;
    if ((result = ReadRules(cursor)) != AU_Success) return result;
    return ReadPlaylist(cursor);
}

// Builds the tree from a depth-first list without recursion. For a root holding a group of two
// segments and then a third segment, the items are 0 to 4 and m_children ends as 1, 4, 2, 3: the
// root's run, then the inner group's.
AURESULT CAuMusicPlaylistCntr::ReadPlaylist(AuItemCursor& cursor) {
    constexpr uint32_t kItemBytes = 24;
    uint32_t count = 0;
    if (!cursor.Read(count) || !cursor.Has(uint64_t{count} * kItemBytes)) {
        return AU_BankReadShort;
    }
    ReleaseGroupStates();
    m_items.RemoveAll();
    m_children.RemoveAll();
    // Room for all items up front also keeps item pointers steady while the list grows.
    if (!m_items.Reserve(count)) return AU_Fail;
    // The groups whose children are still being read, innermost last, each
    // with the number of its children read so far. Kept on the heap: a
    // bank's nesting is as deep as it likes.
    struct OpenGroup {
        uint32_t index;
        uint32_t filled;
    };
    AuArray<OpenGroup> open;
    open.SetPool(g_DefaultPoolId);
    // Counts the items promised by groups but not yet read. The loop ends when it reaches zero,
    // even if the bank's count is higher.
    uint32_t pending = 1;  // the root
    for (uint32_t i = 0; i < count && pending > 0; ++i) {
        const AuUniqueID segmentId = ReadField<uint32_t>(cursor);
        const AuUniqueID playlistItemId = ReadField<uint32_t>(cursor);
        const uint32_t childCount = ReadField<uint32_t>(cursor);
        const uint32_t rsType = ReadField<uint32_t>(cursor);
        const uint16_t loopCount = ReadField<uint16_t>(cursor);
        const uint16_t weight = ReadField<uint16_t>(cursor);
        const uint16_t avoidRepeatCount = ReadField<uint16_t>(cursor);
        (void)ReadField<uint8_t>(cursor);
        const uint8_t isShuffle = ReadField<uint8_t>(cursor);
        --pending;

        AuMusicPlaylistItem* item = m_items.AddLast();
        const uint32_t index = i;
        item->parent = AuMusicPlaylistItem::kNoParent;
        item->playlistItemId = playlistItemId;
        item->segmentId = segmentId;
        item->loopCount = loopCount;
        item->weight = weight;
        if (open.Length() != 0) {
            OpenGroup& parent = open[open.Length() - 1];
            AuMusicPlaylistItem& group = m_items[parent.index];
            item->parent = parent.index;
            // The slot was set aside when the parent was read, so a group's children stay side by
            // side even when whole subtrees are read between them.
            m_children[group.firstChild + parent.filled] = index;
            if (weight != 50) group.usesWeights = true;
            // A full group is closed before this item may open its own, so the innermost open
            // group is the parent of the next item.
            if (++parent.filled == group.childCount) open.RemoveAt(open.Length() - 1);
        }
        // A segment has no children; its group fields were read only to move the cursor on.
        if (segmentId != 0) continue;

        item->rsType = rsType;
        item->avoidRepeatCount = avoidRepeatCount;
        item->isShuffle = isShuffle != 0;
        item->firstChild = m_children.Length();
        item->childCount = childCount;
        if (childCount == 0) continue;
        // Every child is an item of its own further on.
        if (uint64_t{pending} + childCount > count - i - 1) return AU_BankReadShort;
        pending += childCount;
        if (!m_children.Reserve(m_children.Length() + childCount)) return AU_Fail;
        // Placeholders for the run, each overwritten with an item index when that child is read.
        for (uint32_t c = 0; c < childCount; ++c) *m_children.AddLast() = 0;
        OpenGroup* group = open.AddLast();
        if (group == nullptr) return AU_Fail;
        *group = OpenGroup{index, 0};
    }
    return AU_Success;
}
