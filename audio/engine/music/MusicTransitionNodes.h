// The music nodes that move between children: the transition rules they
// share, the music switch (a child per value of a switch or state group)
// and the playlist container (children played by a tree of groups).
//
// Thread safety: read into on the bank thread and used on the audio thread,
// both under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/StateMgr.h"
#include "audio/engine/music/MusicContext.h"
#include "audio/engine/music/MusicNode.h"

class CAuPlaylistState;

// How music leaves one child for another.
struct AuTransitionRule {
    static constexpr AuUniqueID kAny = 0xFFFFFFFF;

    AuUniqueID sourceId;       // kAny: any
    AuUniqueID destinationId;  // kAny: any
    // Source side.
    AuMusicFade sourceFade;
    uint32_t syncType;  // AuMusicSyncType
    bool playPostExit;
    // Destination side.
    AuMusicFade destinationFade;
    AuUniqueID cueFilter;   // a marker id; kept, not used
    AuUniqueID jumpToItem;  // a playlist item id
    uint32_t entryType;     // AuMusicEntryType
    bool playPreEntry;
    // A segment played between the two.
    bool hasTransitionSegment;
    AuUniqueID transitionSegmentId;
    AuMusicFade transitionFadeIn;
    AuMusicFade transitionFadeOut;
    bool transitionPlayPreEntry;
    bool transitionPlayPostExit;
};

class CAuMusicTransitionNode : public CAuMusicNode {
public:
    explicit CAuMusicTransitionNode(AuUniqueID id);
    ~CAuMusicTransitionNode() override;

    // The stingers' segments and the rules' transition segments.
    AURESULT PrepareMusicData() override;
    void UnPrepareMusicData() override;

    uint32_t RuleCount() const { return m_rules.Length(); }
    const AuTransitionRule& Rule(uint32_t index) const { return m_rules[index]; }

protected:
    // u32 count, then the rules; AU_BankReadShort when they run past the
    // item, AU_Fail without memory. Replaces the rules there were.
    AURESULT ReadRules(AuItemCursor& cursor);

private:
    AuArray<AuTransitionRule> m_rules;
};

class CAuMusicSwitch : public CAuMusicTransitionNode, public IAuPrepareListener {
public:
    struct SwitchEntry {
        AuUniqueID switchValue;
        AuUniqueID nodeId;
    };

    // With one reference, in the node table; null without memory.
    static CAuMusicSwitch* Create(AuUniqueID id);
    explicit CAuMusicSwitch(AuUniqueID id);
    ~CAuMusicSwitch() override;

    AuNodeType NodeType() const override { return AuNodeMusicSwitch; }
    // A switch context: the child of the group's current value.
    CAuChainCtx* CreateContext(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                               const AuMusicUserParams& params, CAuChainItem*& firstItem) override;

    // A music switch item after the item header. AU_BankReadShort when the
    // rules or the entries run past the item.
    AURESULT SetInitialValues(AuItemCursor& cursor);

    // Without game-sync preparation every child. With it, the first call
    // prepares the music data and the children of the values prepared now,
    // then follows the values prepared later; the calls after it only count,
    // and the last unpreparation undoes it. A failure undoes what the call
    // did and is answered.
    AURESULT PrepareData() override;
    void UnPrepareData() override;
    // A value of the group became prepared (or not): its child follows.
    AURESULT PrepareGameSyncValue(AuUniqueID value, bool prepare) override;

    AuGroupType GroupType() const { return m_groupType; }
    AuUniqueID GroupId() const { return m_groupId; }
    bool ContinuePlayback() const { return m_continuePlayback; }
    uint32_t EntryCount() const { return m_entries.Length(); }
    const SwitchEntry& Entry(uint32_t index) const { return m_entries[index]; }
    // The node of `switchValue`, else of the default value;
    // AU_DuplicateSwitchValue when neither is in the table (the switch
    // plays nothing for that value).
    AURESULT GetSwitchNode(AuUniqueID switchValue, AuUniqueID& nodeId) const;

protected:
    bool AcceptsChildType(AuNodeType type) const override { return AuIsMusicNodeType(type); }

private:
    // The children of the table's values that are prepared now; a failure
    // unprepares those done.
    AURESULT PrepareChildrenOfPreparedValues();
    void UnprepareChildrenOfPreparedValues();

    AuGroupType m_groupType = AuGroupType_Switch;
    AuUniqueID m_groupId = 0;
    AuUniqueID m_defaultSwitch = 0;
    bool m_continuePlayback = false;
    AuArray<SwitchEntry> m_entries;
    uint32_t m_prepareCount = 0;        // PrepareData calls under game-sync preparation
    bool m_followsPreparation = false;  // registered with the state manager
};

// One item of a playlist tree: a group (segmentId 0) whose children are
// further items, or a segment.
struct AuMusicPlaylistItem {
    static constexpr uint32_t kNoParent = 0xFFFFFFFF;

    uint32_t parent;  // index in the tree; kNoParent for the root
    AuUniqueID playlistItemId;
    AuUniqueID segmentId;  // 0: a group
    uint16_t loopCount;    // 0 loops forever
    uint16_t weight;       // 50 is the unweighted share
    // Groups only.
    uint32_t rsType;  // 0 sequence-continuous, 1 sequence-step, 2 random-continuous, 3 random-step
    uint16_t avoidRepeatCount;
    bool isShuffle;
    bool usesWeights;     // a child weighs other than 50
    uint32_t firstChild;  // into the tree's child list
    uint32_t childCount;
    // Step groups: the selection state kept from visit to visit and from
    // play to play; null until first used. The container owns it.
    CAuPlaylistState* state;
};

class CAuMusicPlaylistCntr : public CAuMusicTransitionNode {
public:
    // With one reference, in the node table; null without memory.
    static CAuMusicPlaylistCntr* Create(AuUniqueID id);
    explicit CAuMusicPlaylistCntr(AuUniqueID id);
    ~CAuMusicPlaylistCntr() override;

    AuNodeType NodeType() const override { return AuNodeMusicRanSeq; }
    // A playlist context walking the playlist from its start.
    CAuChainCtx* CreateContext(CAuMusicCtx* parent, CAuRegisteredObj* gameObject,
                               const AuMusicUserParams& params, CAuChainItem*& firstItem) override;

    // A playlist container item after the item header. AU_BankReadShort
    // when the rules or items run past the item, or when the groups ask for
    // more children than the item has; AU_Fail without memory.
    AURESULT SetInitialValues(AuItemCursor& cursor);

    // Items in file order (depth first); the root is item 0. Empty until an
    // item is read.
    uint32_t PlaylistItemCount() const { return m_items.Length(); }
    const AuMusicPlaylistItem& PlaylistItem(uint32_t index) const { return m_items[index]; }
    // The index of a group's n-th child.
    uint32_t PlaylistChild(const AuMusicPlaylistItem& group, uint32_t n) const {
        return m_children[group.firstChild + n];
    }
    // The step state of the group at `index`; null until one is set.
    CAuPlaylistState* GroupState(uint32_t index) const { return m_items[index].state; }
    // Takes `state` (or none), releasing the one the group had.
    void SetGroupState(uint32_t index, CAuPlaylistState* state);

protected:
    bool AcceptsChildType(AuNodeType type) const override { return type == AuNodeMusicSegment; }

private:
    AURESULT ReadPlaylist(AuItemCursor& cursor);
    void ReleaseGroupStates();

    AuArray<AuMusicPlaylistItem> m_items;
    AuArray<uint32_t> m_children;  // child indices, each group's in one run
};
