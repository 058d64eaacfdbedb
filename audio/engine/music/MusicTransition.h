// Which transition rule of a music switch or playlist container moves the
// music from one segment to another, and the rule used when a scheduling
// has looked up too many rules.
//
// Thread safety: audio thread, under the engine's global lock (the rules
// belong to a node that the bank thread reads under the same lock).
#pragma once

#include <cstdint>

#include "audio/engine/music/MusicTransitionNodes.h"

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
