// When an actor's next event of an id will come: from the playing
// sequences' own state for layered ids and the current and next sequence,
// and for ids further down a running chain by walking the remaining hops
// with the actor file's transitions. Answers are actor times; INV is "not
// predicted". A clip of no length or no speed predicts nothing: every rule
// below divides by a frequency or wraps by a duration.
#include <cmath>

#include "engine/animation/actors/KyActorManager.h"
#include "engine/animation/system/KyAnimationLibrary.h"

namespace {

// Compares exactly with the sentinel, which is assigned as it stands and never computed, so no
// tolerance is needed.
bool IsPredicted(float value) {
    return value != -FLT_MAX;
}

}  // namespace

// An id without a clip has length 0, which the tests for a positive duration reject.
float KyActorManager::SequenceDuration(uint32_t id) const {
    const KySequenceData* data = GetSequence(id);
    return data != nullptr ? data->GetDuration() : 0.0f;
}

// Zero stands for an unknown id too, so one test against 0 before a division covers both cases.
float KyActorManager::SequenceFrequency(uint32_t id) const {
    const KySequenceData* data = GetSequence(id);
    return data != nullptr ? data->GetFrequency() : 0.0f;
}

float KyActorManager::SequenceKeyTime(uint32_t id, const KyFixedString& key) const {
    const KySequenceData* data = GetSequence(id);
    return data != nullptr ? data->GetKeyTimeAt(key) : INV;
}

// Picks the pair whose start key the source reaches first from time on. Both time and keyTime are
// clip times that keep counting over loops. With duration 2, time 5 and keys at 0.5 and 1.5, time
// folds to 1, the keys become 2.5 and 1.5, and the second pair wins with keyTime 1.5 + 4 = 5.5.
const KyKFMTool::BlendPair* KyActorManager::FindBlendPair(uint32_t sourceID, const KyKFMTool::Transition* transition,
                                                          float time, float& keyTime) const {
    keyTime = INV;
    if (transition == nullptr || transition->m_uiType != KyKFMTool::TRANSITION_BLEND ||
        transition->m_blendPairs.empty())
        return nullptr;
    // The first pair alone decides whether the blend waits for keys; ComputeTransitionTiming
    // repeats this test to tell "no keys wanted" from "no key reached".
    const KyFixedString& first = transition->m_blendPairs[0].m_kStartKey;
    if (!first.Exists() || first.GetLength() == 0) return nullptr;
    const KySequenceData* source = GetSequence(sourceID);
    if (source == nullptr) return nullptr;
    const float duration = source->GetDuration();
    // Written as a negation so that a NaN duration is turned away as well.
    if (!(duration > 0.0f) || !std::isfinite(time)) return nullptr;
    float cycles = 0.0f;
    if (time > duration) {
        // A clamped clip past its end stays there and comes to no further key.
        if (source->GetCycleType() == KySequenceData::CLAMP) return nullptr;
        cycles = duration * std::floor(time / duration);
        time -= cycles;
    }
    const KyKFMTool::BlendPair* chosen = nullptr;
    for (const KyKFMTool::BlendPair& pair : transition->m_blendPairs) {
        float key = source->GetKeyTimeAt(pair.m_kStartKey);
        if (!IsPredicted(key)) continue;
        // A key already passed is met again one loop later.
        if (key < time) key += duration;
        // The earlier pair keeps a tie.
        if (chosen == nullptr || key < keyTime) {
            chosen = &pair;
            keyTime = key;
        }
    }
    if (chosen != nullptr) keyTime += cycles;
    return chosen;
}

// Times one hop in the source's clip time: it became active at sourceStartTime (A) and is asked to
// leave at sourceTime (B). The result holds the clip time where the hop begins, the seconds from A
// to the end of the hop, and the destination's clip time at that end. Callers must test m_bValid,
// since the early returns leave it unset.
KyActorManager::TransitionTiming KyActorManager::ComputeTransitionTiming(uint32_t sourceID, uint32_t destinationID,
                                                                         const KyKFMTool::Transition* transition,
                                                                         float sourceStartTime,
                                                                         float sourceTime) const {
    TransitionTiming timing;
    const KySequenceData* source = GetSequence(sourceID);
    const KySequenceData* destination = GetSequence(destinationID);
    if (transition == nullptr || source == nullptr || destination == nullptr) return timing;
    const float A = sourceStartTime;
    const float B = sourceTime;
    const float fs = source->GetFrequency();
    const float fd = destination->GetFrequency();
    const float Dd = destination->GetDuration();
    const float duration = transition->m_fDuration;
    if (fs == 0.0f) return timing;
    switch (transition->m_uiType) {
        case KyKFMTool::TRANSITION_BLEND: {
            float keyTime = INV;
            const KyKFMTool::BlendPair* pair = FindBlendPair(sourceID, transition, B, keyTime);
            const bool usable = !transition->m_blendPairs.empty() &&
                                transition->m_blendPairs[0].m_kStartKey.Exists() &&
                                transition->m_blendPairs[0].m_kStartKey.GetLength() != 0;
            if (usable) {
                // Without a pair here the keys were wanted but none can be reached, and the source
                // is taken to play to its end instead.
                if (pair != nullptr) {
                    timing.m_pkBlendPair = pair;
                    timing.m_fSourceKeyTime = keyTime;
                    const KyFixedString& target = pair->m_kTargetKey.Exists() && pair->m_kTargetKey.GetLength() != 0
                                                      ? pair->m_kTargetKey
                                                      : KyAnimation::StartKey();
                    const float start = destination->GetKeyTimeAt(target);
                    timing.m_fDestinationStart = IsPredicted(start) ? start : 0.0f;
                } else {
                    if (!(source->GetDuration() > 0.0f)) return timing;
                    timing.m_fSourceKeyTime = source->GetDuration();
                    timing.m_fDestinationStart = 0.0f;
                }
                // Clip time becomes seconds through the source's frequency. With A 0.5, key 1.5,
                // frequency 2 and a blend of 0.25 this is 1 / 2 + 0.25 = 0.75.
                timing.m_fTimeToCompletion = (timing.m_fSourceKeyTime - A) / fs + duration;
            } else {
                const KyFixedString& target =
                    transition->m_blendPairs.size() == 1 && transition->m_blendPairs[0].m_kTargetKey.Exists()
                        ? transition->m_blendPairs[0].m_kTargetKey
                        : KyAnimation::StartKey();
                const float start = destination->GetKeyTimeAt(target);
                timing.m_fDestinationStart = IsPredicted(start) ? start : 0.0f;
                // No start key to wait for, so the blend begins at B itself.
                timing.m_fTimeToCompletion = (B - A) / fs + duration;
                timing.m_fSourceKeyTime = B;
            }
            timing.m_bValid = true;
            break;
        }
        case KyKFMTool::TRANSITION_MORPH: {
            if (!(Dd > 0.0f)) return timing;
            timing.m_fSourceKeyTime = B;
            timing.m_fTimeToCompletion = (B - A) / fs + duration;
            // B is clip time, while ComputeScaledTime takes unscaled seconds, hence the division.
            const float sourceScaled = source->ComputeScaledTime(B / fs);
            float start = KySequenceData::MorphFrame(source->GetTextKeys(), source->GetDuration(), sourceScaled,
                                                     destination->GetTextKeys(), Dd);
            // The destination plays on during the morph, so it has advanced by this much when the
            // morph is done.
            start += duration * fd;
            // Folds whole loops away: a start of 4.5 in a clip of length 2 becomes 0.5.
            if (start > Dd) start -= Dd * std::floor(start / Dd);
            timing.m_fDestinationStart = start;
            timing.m_bValid = true;
            break;
        }
        case KyKFMTool::TRANSITION_CROSSFADE: {
            timing.m_fSourceKeyTime = B;
            timing.m_fTimeToCompletion = (B - A) / fs + duration;
            // A cross-faded clip is counted from 0 and runs for the length of the fade; past its
            // end a clamped clip holds there and others wrap.
            float start = duration * fd;
            if (start > Dd) {
                if (destination->GetCycleType() == KySequenceData::CLAMP) {
                    start = Dd;
                } else {
                    if (!(Dd > 0.0f)) return timing;
                    start -= Dd * std::floor(start / Dd);
                }
            }
            timing.m_fDestinationStart = start;
            timing.m_bValid = true;
            break;
        }
        default:
            // A chain inside a chain is not timed: nothing is predicted
            // across it.
            break;
    }
    return timing;
}

float KyActorManager::GetNextActivationTime(uint32_t id) {
    return GetNextEventTime(ANIM_ACTIVATED, id);
}

float KyActorManager::GetNextDeactivationTime(uint32_t id) {
    return GetNextEventTime(ANIM_DEACTIVATED, id);
}

float KyActorManager::GetNextTextKeyTime(uint32_t id, KyTextKeyMatch& match) {
    return GetNextEventTime(TEXT_KEY_EVENT, id, &match);
}

// Looks for the id among the layered sequences first, then as the current sequence, then as the
// next one or a later hop of the chain. A layered entry therefore hides the same id on the target
// line.
float KyActorManager::GetNextEventTime(uint32_t eventType, uint32_t id, KyTextKeyMatch* match) {
    if (eventType == ANIM_COMPLETED || eventType > END_OF_SEQUENCE) return INV;
    // The end of a sequence is handled as a text key with the shared end matcher, whatever matcher
    // the caller passed.
    if (eventType == END_OF_SEQUENCE) match = KyAnimation::EndKeyMatch();
    if ((eventType == TEXT_KEY_EVENT || eventType == END_OF_SEQUENCE) && match == nullptr) return INV;
    const float now = m_fTime;

    auto layered = m_layeredMap.find(id);
    if (layered != m_layeredMap.end()) {
        KyPointer<KyControllerSequence> sequence = layered->second;
        // The query also tidies up: an entry whose sequence has stopped is dropped here, after our
        // callback is taken off it.
        if (sequence == nullptr || sequence->GetState() == KyControllerSequence::INACTIVE) {
            if (sequence != nullptr) sequence->RemoveActivationCallback(this);
            m_layeredMap.erase(layered);
            return INV;
        }
        const uint32_t state = sequence->GetState();
        const float easeEnd = sequence->GetEaseEndTime();
        // The ease end means nothing until the ease start has been set.
        const bool easeKnown = IsPredicted(sequence->GetEaseStartTime());
        switch (eventType) {
            case ANIM_ACTIVATED:
                return state == KyControllerSequence::EASEIN && easeKnown && easeEnd > now ? easeEnd : INV;
            case ANIM_DEACTIVATED:
                return state == KyControllerSequence::EASEOUT && easeKnown && easeEnd > now ? easeEnd : INV;
            default: {
                const float key = sequence->GetTimeAt(*match, now);
                if (!IsPredicted(key)) return INV;
                // The sequence is gone once its ease-out ends, so a later key is not reached.
                if (state == KyControllerSequence::EASEOUT && easeKnown && key > easeEnd) return INV;
                return key;
            }
        }
    }

    const bool transitionSet = m_uiTransitionState != NO_TRANSITION;
    // While the actor is idle the current id is INVALID_SEQUENCE_ID, so asking for that id must
    // not count as a match.
    if (id == m_uiCurrentID && id != INVALID_SEQUENCE_ID) {
        switch (eventType) {
            case ANIM_ACTIVATED:
                return INV;
            case ANIM_DEACTIVATED:
                // A blend still waiting for keys never reached has no start.
                return transitionSet && m_fTransStartTime >= now && m_fTransStartTime != FLT_MAX ? m_fTransStartTime
                                                                                              : INV;
            default: {
                if (m_spCurrentSequence == nullptr) return INV;
                const float key = m_spCurrentSequence->GetTimeAt(*match, now);
                if (!IsPredicted(key) || key < now) return INV;
                // Reached at this very update: it has been told already.
                if (key == now && m_spCurrentSequence->GetLastUpdateTime() == now) return INV;
                // Once the transition has begun the current sequence's keys are no longer
                // predicted. A start still at FLT_MAX lets them all pass.
                if (transitionSet && key > m_fTransStartTime) return INV;
                return key;
            }
        }
    }

    if (m_uiNextID == INVALID_SEQUENCE_ID || !transitionSet) return INV;
    if (id == m_uiNextID && eventType == ANIM_ACTIVATED) {
        // The end is still FLT_MAX when the blend's key was not found, because adding a short
        // duration to FLT_MAX leaves it unchanged.
        return m_fTransEndTime != FLT_MAX ? m_fTransEndTime : INV;
    }
    if (id == m_uiNextID && eventType == ANIM_DEACTIVATED && m_chainIDs.empty()) return INV;
    if (id != m_uiNextID) {
        bool listed = false;
        for (uint32_t chained : m_chainIDs) listed = listed || chained == id;
        if (!listed) return INV;
    }
    return PredictThroughChain(eventType, id, match);
}

// Starts from the known times of the running transition into the next id and adds up the hops
// after it. Seconds are kept in arrival and deactivation, clip times in sLocal and sHopOut.
float KyActorManager::PredictThroughChain(uint32_t eventType, uint32_t id, KyTextKeyMatch* match) {
    if (m_spTool == nullptr || m_fTransEndTime == FLT_MAX) return INV;
    const uint32_t N = m_uiNextID;
    const KyKFMTool::Transition* into = m_spTool->GetTransition(m_uiCurrentID, N);
    const float base = IsPredicted(m_fSourceTimeBase) ? m_fSourceTimeBase : 0.0f;
    // The same time goes in as A and B because only the destination's start is used; the end of
    // this transition is already known in m_fTransEndTime.
    TransitionTiming first = ComputeTransitionTiming(m_uiCurrentID, N, into, base, base);
    if (!first.m_bValid) return INV;

    // Every step divides by the frequency of a sequence it reaches.
    auto hopOut = [this](uint32_t sequence, float start, float duration, float& out) {
        const float f = SequenceFrequency(sequence);
        // Clip time at which the chain asks to leave the sequence. A duration of -1 gives the
        // clip's end; otherwise 0.5 seconds at frequency 2 from start 1 gives 2.
        out = start + (duration == -1.0f ? SequenceDuration(sequence) - start : duration * f);
        return f != 0.0f;
    };
    // Turns a key of the sequence into actor time. With arrival 10, start 1.5, key 0.5, length 2
    // and frequency 2, the distance -1 wraps to 1 and the answer is 10.5.
    auto keyAnswer = [&](uint32_t sequence, float arrival, float start, float hopOutTime, bool followed) -> float {
        const KySequenceData* data = GetSequence(sequence);
        if (data == nullptr || match == nullptr) return INV;
        const float key = data->GetKeyTimeAt(*match);
        if (!IsPredicted(key)) return INV;
        // The chain leaves before this key comes up.
        if (followed && hopOutTime < key) return INV;
        float x = key - start;
        if (x < 0.0f) x += data->GetDuration();
        const float f = data->GetFrequency();
        return f != 0.0f ? arrival + x / f : INV;
    };

    float s = first.m_fDestinationStart;
    float b = 0.0f;
    // Update keeps the id being moved to at the front of the chain until it has arrived, so a
    // running chain has N there.
    const bool lists = !m_chainIDs.empty() && m_chainIDs.front() == N;
    if (lists && !hopOut(N, s, m_chainDurations.front(), b)) return INV;

    // The hops after N, until the asked id.
    float arrival = m_fTransEndTime;        // when the sequence S became active
    float deactivation = m_fTransStartTime;  // the running R of the deactivation rule
    float previousDuration = into != nullptr ? into->m_fDuration : 0.0f;
    uint32_t S = N;
    float sLocal = s;
    float sHopOut = b;
    if (id == N) {
        if (eventType == ANIM_DEACTIVATED && m_chainIDs.size() < 2) return INV;
        if (eventType != ANIM_DEACTIVATED) return keyAnswer(N, arrival, sLocal, sHopOut, lists && m_chainIDs.size() > 1);
    }
    if (!lists) return INV;
    // Entry 0 is N, which the running transition already covers.
    for (size_t i = 1; i < m_chainIDs.size(); ++i) {
        const uint32_t X = m_chainIDs[i];
        const KyKFMTool::Transition* hop = m_spTool->GetTransition(S, X);
        TransitionTiming timing = ComputeTransitionTiming(S, X, hop, sLocal, sHopOut);
        if (!timing.m_bValid || hop == nullptr) return INV;
        const float fS = SequenceFrequency(S);
        if (fS == 0.0f) return INV;
        // Adds the length of the transition into S and the time S then plays before the next hop
        // starts. From 10, with a transition of 0.25 and clip time 0.5 to 2 at frequency 1, S is
        // left at 11.75.
        deactivation += (timing.m_fSourceKeyTime - sLocal) / fS + previousDuration;
        if (S == id && eventType == ANIM_DEACTIVATED) return deactivation;
        arrival += timing.m_fTimeToCompletion;
        sLocal = timing.m_fDestinationStart;
        if (!hopOut(X, sLocal, m_chainDurations[i], sHopOut)) return INV;
        previousDuration = hop->m_fDuration;
        S = X;
        if (X != id) continue;
        const bool followed = i + 1 < m_chainIDs.size();
        if (eventType == ANIM_ACTIVATED) return arrival;
        if (eventType == ANIM_DEACTIVATED) {
            if (!followed) return INV;
            // When X is left is known only once the hop after it has been timed, so the next round
            // answers.
            continue;
        }
        return keyAnswer(X, arrival, sLocal, sHopOut, followed);
    }
    return INV;
}
