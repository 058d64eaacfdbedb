// Transition rule lookup, the default rule and the transition records.
#include "audio/engine/music/MusicTransition.h"

#include <algorithm>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/music/ChainContext.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/music/SegmentContext.h"
#include "audio/engine/music/SegmentGrid.h"
#include "audio/engine/music/SwitchContext.h"

namespace {

// Music trees are a few levels deep; a damaged parent loop still ends.
constexpr uint32_t kMaxAncestorLevels = 64;

// Whether `id` names `segment` or one of its music ancestors below `owner`;
// `through` is the ancestor it named (null for the segment itself).
bool NamesSegment(AuUniqueID id, const CAuMusicNode* segment, const CAuAudioNode& owner,
                  const CAuMusicNode*& through) {
    through = nullptr;
    if (id == AuTransitionRule::kAny) return true;
    if (segment == nullptr) return id == 0;
    if (segment->ID() == id) return true;
    const CAuAudioNode* node = segment->Parent();
    for (uint32_t level = 0; node != nullptr && node != &owner &&
                             AuIsMusicNodeType(node->NodeType()) && level < kMaxAncestorLevels;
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

namespace {

// The last rule of `owner` that `names` accepts; the first rule when none
// does, the default rule when `owner` has none.
template <typename Names>
const AuTransitionRule& SearchRules(const CAuMusicTransitionNode& owner, Names names) {
    const uint32_t count = owner.RuleCount();
    if (count == 0) return AuDefaultTransitionRule();
    for (uint32_t i = count; i-- > 0;) {
        if (names(owner.Rule(i))) return owner.Rule(i);
    }
    return owner.Rule(0);
}

}  // namespace

AuTransitionRuleMatch AuFindTransitionRule(const CAuMusicTransitionNode& owner,
                                           const CAuMusicNode* source,
                                           const CAuMusicNode* destination) {
    AuTransitionRuleMatch match;
    match.rule = &SearchRules(owner, [&](const AuTransitionRule& rule) {
        const CAuMusicNode* sourceThrough = nullptr;
        const CAuMusicNode* destinationThrough = nullptr;
        if (!NamesSegment(rule.sourceId, source, owner, sourceThrough)) return false;
        if (!NamesSegment(rule.destinationId, destination, owner, destinationThrough)) return false;
        match.destinationAncestor = destinationThrough;
        return true;
    });
    return match;
}

const AuTransitionRule& AuFindTransitionRuleByIds(const CAuMusicTransitionNode& owner,
                                                  AuUniqueID source, AuUniqueID destination) {
    return SearchRules(owner, [&](const AuTransitionRule& rule) {
        return (rule.sourceId == AuTransitionRule::kAny || rule.sourceId == source) &&
               (rule.destinationId == AuTransitionRule::kAny || rule.destinationId == destination);
    });
}

//===-- transition records -------------------------------------------------===//

namespace {

// Whether `ctx` lies inside the switch of `owner` (the switch itself does
// not).
bool IsInsideSwitch(const CAuMusicCtx* ctx, const CAuMusicCtx* owner) {
    if (ctx == nullptr || ctx == owner) return false;
    for (const CAuMusicCtx* up = ctx->ParentCtx(); up != nullptr; up = up->ParentCtx()) {
        if (up == owner) return true;
    }
    return false;
}

}  // namespace

CAuSwitchTransition* CAuSwitchTransition::Create(CAuMusicSwitchCtx& owner) {
    return AuNew<CAuSwitchTransition>(g_DefaultPoolId, owner);
}

CAuSwitchTransition::~CAuSwitchTransition() {
    DropDestination();
    if (sourceCtx != nullptr) {
        CAuChainCtx* source = sourceCtx;
        sourceCtx = nullptr;
        source->Release();
    }
}

void CAuSwitchTransition::Release() {
    if (--m_refCount != 0) return;
    this->~CAuSwitchTransition();
    AU::MemoryMgr::Free(g_DefaultPoolId, this);
}

bool CAuSwitchTransition::IsDone() const {
    return cancelled || !inList;
}

void CAuSwitchTransition::Destroy() {
    chain = nullptr;
    Release();
}

CAuChainItem* CAuSwitchTransition::GetNext(CAuChainCtx* ctx, CAuMusicChain& ownChain,
                                           int32_t& nextDelay) {
    if (cancelled || destCtx == nullptr || IsInsideSwitch(ctx, &Owner())) {
        return Follow(Next(), ctx, ownChain, nextDelay);
    }
    CAuMusicChain* destination = destCtx->GetChain();
    CAuChainItem* item = destination != nullptr ? destination->Current() : nullptr;
    if (item == nullptr) return Follow(Next(), ctx, ownChain, nextDelay);
    nextDelay = delay;
    return item;
}

bool CAuSwitchTransition::HoldsItems() const {
    if (chain == nullptr) return false;
    for (const CAuChainNode* node = Next(); node != nullptr; node = node->Next()) {
        if (!node->IsActive()) continue;
        const auto* item = static_cast<const CAuChainItem*>(node);
        if (item->HoldCount() > 0 && item->IsPlayDeferred()) return true;
    }
    return false;
}

void CAuSwitchTransition::HoldFollowingItems(int32_t itemAnchorNow) {
    if (chain == nullptr) return;
    // Anchors from now, item after item, as the chain times them: from the
    // previous item's anchor until that one has come, from now after.
    int64_t previousAnchor = itemAnchorNow;
    bool previousReached = itemAnchorNow < 0;
    const uint32_t rate = AuMusicSampleRate();
    for (CAuChainNode* node = Next(); node != nullptr; node = node->Next()) {
        if (!node->IsActive()) continue;
        auto* item = static_cast<CAuChainItem*>(node);
        const int64_t anchor =
            previousReached ? item->Delay() : previousAnchor + int64_t{item->Delay()};
        item->SetHoldCount(static_cast<uint16_t>(item->HoldCount() + 1));
        CAuSegmentCtx* ctx = item->SegmentCtx();
        if (ctx != nullptr && ctx->IsPlaying()) {
            // Its look-ahead or pre-entry had begun: it fades out over the
            // time it already played, at most until its anchor, and stops.
            const int64_t played = -(anchor + item->PlayTime());
            const int64_t fade = std::clamp<int64_t>(std::min(played, anchor), 0, INT32_MAX);
            AuMusicFade out{};
            out.time = static_cast<uint32_t>(
                std::max(0, AuMusicSamplesToMs(static_cast<int32_t>(fade), rate)));
            out.curve = AuCurveInterpolation_Linear;
            item->SetPlayDeferred(true);  // marks it stopped by the hold
            ctx->AddRef();
            (void)ctx->Stop(out, 0);
            ctx->Release();
        }
        previousAnchor = anchor;
        previousReached = anchor < 0;
    }
}

void CAuSwitchTransition::ReleaseHolds() {
    if (chain == nullptr) return;
    for (CAuChainNode* node = Next(); node != nullptr; node = node->Next()) {
        if (!node->IsActive()) continue;
        auto* item = static_cast<CAuChainItem*>(node);
        if (item->HoldCount() == 0) continue;
        item->SetHoldCount(static_cast<uint16_t>(item->HoldCount() - 1));
        if (item->HoldCount() != 0 || !item->IsPlayDeferred()) continue;
        item->SetPlayDeferred(false);
        // A play that waited for the hold comes late rather than never.
        CAuSegmentCtx* ctx = item->SegmentCtx();
        if (ctx != nullptr && !ctx->IsPlaying()) {
            ctx->AddRef();
            (void)ctx->Play(item->FadeIn(), 0);
            ctx->Release();
        }
    }
}

void CAuSwitchTransition::DropDestination() {
    playPending = false;
    stopPending = false;
    if (destCtx == nullptr) return;
    CAuChainCtx* dest = destCtx;
    destCtx = nullptr;
    dest->AddRef();
    (void)dest->Stop(AuMusicFade{}, -1);
    dest->Release();  // the record's
    dest->Release();
}
