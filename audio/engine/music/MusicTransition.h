// How music moves from one child of a music switch (or one playlist
// segment) to the next: which transition rule applies to a pair of
// segments, the rule used when a scheduling has looked up too many rules,
// and the transition record a switch keeps for each scheduled move. A
// record sits in the source chain right after the item it leaves; the
// chain passes it by and the switch drives it.
//
// Thread safety: audio thread, under the engine's global lock (the rules
// belong to a node that the bank thread reads under the same lock).
#pragma once

#include <cstdint>

#include "audio/engine/music/MusicChain.h"
#include "audio/engine/music/MusicTransitionNodes.h"

class CAuChainCtx;
class CAuMusicSwitchCtx;

// A scheduling looks up at most this many rules before it falls back on the
// default rule, so a chain of cancelled transitions never walks forever.
constexpr uint32_t kMaxTransitionRuleLookups = 64;

// What a rule lookup found.
struct AuTransitionRuleMatch {
    const AuTransitionRule* rule = nullptr;  // never null after a lookup
    // The ancestor of the destination segment (below the owner) whose id the
    // rule named; null when the rule named any, or the segment itself. A
    // playlist container here makes its context jump to `jumpToItem`.
    const CAuMusicNode* destinationAncestor = nullptr;
};

// Leaves the source at its exit cue after its post-exit and enters the
// destination at its entry cue, without fades or a transition segment.
const AuTransitionRule& AuDefaultTransitionRule();

// The rule of `owner` from segment `source` to segment `destination` (null
// for an empty item: only the ids any and 0 name it), searched from the last
// rule to the first. A rule names a segment by its own id or by the id of
// one of its music ancestors below `owner`. No match gives the first rule;
// an owner without rules gives the default rule.
AuTransitionRuleMatch AuFindTransitionRule(const CAuMusicTransitionNode& owner,
                                           const CAuMusicNode* source,
                                           const CAuMusicNode* destination);
// The rule of `owner` from the item of id `source` to that of `destination`
// (0 for none), searched the same way but on those ids alone: a playlist's
// segments are its own children.
const AuTransitionRule& AuFindTransitionRuleByIds(const CAuMusicTransitionNode& owner,
                                                  AuUniqueID source, AuUniqueID destination);

// One scheduled move of a music switch from the music it plays (the
// source context) to a new child (the destination context). Made with one
// reference, which the switch's list holds; the chain it sits in holds
// another. Default pool.
class CAuSwitchTransition final : public CAuChainNode {
public:
    // Null without memory.
    static CAuSwitchTransition* Create(CAuMusicSwitchCtx& owner);
    explicit CAuSwitchTransition(CAuMusicSwitchCtx& owner)
        : CAuChainNode(false), m_pOwner(&owner) {}
    ~CAuSwitchTransition() override;

    void AddRef() { ++m_refCount; }
    // The last release lets the two contexts go and frees the record.
    void Release();

    // --- chain node ---
    // Out of its switch's list, or cancelled: the chain may drop it.
    bool IsDone() const override;
    // The chain lets go of the record.
    void Destroy() override;
    // The switch itself and the music around it go on into the destination
    // (its chain's current item, at this record's delay); the music inside
    // the switch, and every context past a cancelled record, pass it by.
    CAuChainItem* GetNext(CAuChainCtx* ctx, CAuMusicChain& chain, int32_t& nextDelay) override;
    // The switch runs the record's events (CAuMusicSwitchCtx::Process).
    void ProcessEvents(int32_t /*anchor*/, uint32_t /*frameLength*/) override {}

    // Whether items after the record in its chain wait for it (their play
    // was deferred, or they were stopped, to let the source's post-exit play
    // out): a transition waiting on such a source cannot be taken back.
    bool HoldsItems() const;
    // Puts the record's holds on the items after it in its chain;
    // `itemAnchorNow` is the anchor, from now, of the item it follows.
    void HoldFollowingItems(int32_t itemAnchorNow);
    // Releases those holds; an item whose play waited for them plays now.
    void ReleaseHolds();

    // Lets the destination go at once (its pending play and the source's
    // pending stop are dropped with it).
    void DropDestination();

    CAuMusicSwitchCtx& Owner() const { return *m_pOwner; }

    // Samples from now to the transition point; negative once the
    // destination has started. Moves on by each frame the switch runs.
    int32_t delay = 0;
    CAuChainCtx* destCtx = nullptr;  // one reference; null once dropped
    AuMusicFade destFade{};          // the destination's fade-in
    int32_t playOffset = 0;          // the destination's play, from the transition point
    bool playPending = false;
    CAuChainCtx* sourceCtx = nullptr;  // one reference; null for the first record
    AuMusicFade sourceFade{};          // the source's fade-out
    int32_t stopOffset = 0;            // the source's stop, from the transition point
    bool stopPending = false;
    bool stopIssued = false;  // the source was told to stop (its fade runs)
    bool cancelled = false;
    bool viaTransitionSegment = false;  // the second half: transition segment to destination
    bool inList = true;                 // in its switch's list
    bool fresh = false;                 // made during the switch's frame: runs from the next
    CAuMusicChain* chain = nullptr;     // the chain it sits in, or null

private:
    CAuMusicSwitchCtx* m_pOwner;
    uint32_t m_refCount = 1;
};
