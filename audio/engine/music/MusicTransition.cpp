// Transition rule lookup and the default rule.
#include "audio/engine/music/MusicTransition.h"

#include "audio/engine/music/SegmentGrid.h"

namespace {

// Music trees are a few levels deep; a damaged parent loop still ends.
constexpr uint32_t kMaxAncestorLevels = 64;

bool IsMusicNode(const CAuAudioNode& node) {
    const AuNodeType type = node.NodeType();
    return type == AuNodeMusicSegment || type == AuNodeMusicSwitch || type == AuNodeMusicRanSeq;
}

// Whether `id` names `segment` or one of its music ancestors below `owner`;
// `through` is the ancestor it named (null for the segment itself).
bool NamesSegment(AuUniqueID id, const CAuMusicNode* segment, const CAuAudioNode& owner,
                  const CAuMusicNode*& through) {
    through = nullptr;
    if (id == AuTransitionRule::kAny) return true;
    if (segment == nullptr) return id == 0;
    if (segment->ID() == id) return true;
    const CAuAudioNode* node = segment->Parent();
    for (uint32_t level = 0;
         node != nullptr && node != &owner && IsMusicNode(*node) && level < kMaxAncestorLevels;
         ++level, node = node->Parent()) {
        if (node->ID() == id) {
            through = static_cast<const CAuMusicNode*>(node);
            return true;
        }
    }
    return false;
}

}  // namespace

const AuTransitionRule& AuDefaultTransitionRule() {
    static const AuTransitionRule rule = [] {
        AuTransitionRule made{};
        made.sourceId = AuTransitionRule::kAny;
        made.destinationId = AuTransitionRule::kAny;
        made.syncType = AuMusicSync_ExitCue;
        made.playPostExit = true;
        made.entryType = AuMusicEntry_EntryCue;
        return made;
    }();
    return rule;
}

AuTransitionRuleMatch AuFindTransitionRule(const CAuMusicTransitionNode& owner,
                                           const CAuMusicNode* source,
                                           const CAuMusicNode* destination) {
    AuTransitionRuleMatch match;
    const uint32_t count = owner.RuleCount();
    if (count == 0) {
        match.rule = &AuDefaultTransitionRule();
        return match;
    }
    for (uint32_t i = count; i-- > 0;) {
        const AuTransitionRule& rule = owner.Rule(i);
        const CAuMusicNode* sourceThrough = nullptr;
        const CAuMusicNode* destinationThrough = nullptr;
        if (!NamesSegment(rule.sourceId, source, owner, sourceThrough)) continue;
        if (!NamesSegment(rule.destinationId, destination, owner, destinationThrough)) continue;
        match.rule = &rule;
        match.destinationAncestor = destinationThrough;
        return match;
    }
    match.rule = &owner.Rule(0);
    return match;
}
