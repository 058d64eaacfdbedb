// Which lights reach which receivers: the sort axis, the sweep along it, the
// candidate test and the score.
#include <algorithm>
#include <cmath>

#include "runtime/tiv/entity/EntityReads.h"
#include "runtime/tiv/lights/LightService.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "tov/Log/Log.h"

namespace {

// Decides which lights are attached to which receiver nodes. An update picks the axis along which
// the centers spread most, projects the records onto it, sorts them and sweeps the receivers in
// order against the lights, so that pairs whose intervals on the axis don't meet skip the sphere
// test. Ambient lights attach during the sweep; point, spot and directional lights are scored into
// three queues, which are drained up to the receiver's limits before the next receiver is swept.
// The projections, the sort order and the emptied queues are shared state, so the order of these
// steps matters.
float SquaredDistance(const KyPoint3& a, const KyPoint3& b) {
    const KyPoint3 d = KySubtract(a, b);
    return KyDot(d, d);
}

// The effects a node holds, copied into a flat array. A sweep detaches
// every light outside a receiver's window, most of which the node never
// held: asking this copy first spares a walk of the node's list for each.
// A node holding more than fits is asked directly.
class HeldEffects {
public:
    explicit HeldEffects(const KyNode& node) { Take(node); }
    void Take(const KyNode& node) {
        const KyPointerList<KyDynamicEffect*>& list = node.GetEffectList();
        // A list of exactly 16 still fits. With 17 nothing is copied, and MayHold then answers
        // true for every light.
        m_complete = list.GetSize() <= kCapacity;
        m_count = 0;
        if (!m_complete) return;
        for (const auto* entry = list.GetHead(); entry != nullptr; entry = entry->next)
            m_effects[m_count++] = entry->item;
    }
    // A true answer may be wrong, a false one may not: callers skip the detach on false, so the
    // copy has to be taken again whenever the node's effects may have grown.
    bool MayHold(const KyDynamicEffect* effect) const {
        if (!m_complete) return true;
        for (uint32_t i = 0; i < m_count; ++i)
            if (m_effects[i] == effect) return true;
        return false;
    }

private:
    static constexpr uint32_t kCapacity = 16;
    const KyDynamicEffect* m_effects[kCapacity];
    uint32_t m_count = 0;
    bool m_complete = false;
};

}  // namespace

// Names the receiver by its entity id, or by its handle when the entity id is 0. The kind is
// logged as 255 when the record has no engine light.
void LightService::LogAttached(const LightData& light, const ReceiverData& receiver) const {
    TOV_LOG(tov::kLogLvl2,
            "LightService: light of entity 0x%016llX (kind %u) attached to the receiver of %s "
            "0x%016llX",
            static_cast<unsigned long long>(light.entityId),
            static_cast<unsigned>(light.light != nullptr ? light.light->GetEffectType() : 255),
            receiver.entityId != 0 ? "entity" : "handle",
            static_cast<unsigned long long>(receiver.entityId != 0 ? receiver.entityId
                                                                   : receiver.handle));
}

void LightService::LogDetached(const LightData& light, const ReceiverData& receiver) const {
    TOV_LOG(tov::kLogLvl2, "LightService: light of entity 0x%016llX detached from the receiver of %s 0x%016llX",
            static_cast<unsigned long long>(light.entityId), receiver.entityId != 0 ? "entity" : "handle",
            static_cast<unsigned long long>(receiver.entityId != 0 ? receiver.entityId : receiver.handle));
}

// Folds the shadowed kinds onto the plain ones, which lie three lower, so that ConsiderLight needs
// one case for both. ScoreLight compares the unfolded type instead, because there the difference
// counts.
uint8_t LightService::PlainKind(const KyLight* light) {
    if (light == nullptr) return KyDynamicEffect::kNoEffectType;
    const uint8_t type = light->GetEffectType();
    return type >= kShadowedPoint && type <= kShadowedSpot ? static_cast<uint8_t>(type - 3) : type;
}

void LightService::SetLightGroupsEnabled(bool enabled) {
    if (enabled == m_lightGroupsEnabled) return;
    m_lightGroupsEnabled = enabled;
    // The setting can change the answer for pairs in which nothing moved, so a full pass is needed
    // rather than one over the dirty records.
    UpdateAffectedNodes(false);
}

// Answers true when the axis changed. All projections are then new and both full lists have to be
// sorted again.
bool LightService::ComputeSortAxis() {
    const size_t count = m_allLights.size() + m_allReceivers.size();
    // A single record can't form a pair of light and receiver.
    if (count < 2) return false;
    KyPoint3 sum{0.0f, 0.0f, 0.0f};
    KyPoint3 squares{0.0f, 0.0f, 0.0f};
    auto add = [&](const KyPoint3& center) {
        sum += center;
        squares += KyPoint3{center.x * center.x, center.y * center.y, center.z * center.z};
    };
    for (const LightData* light : m_allLights) add(light->center);
    for (const ReceiverData* receiver : m_allReceivers) add(receiver->center);
    const float inverse = 1.0f / static_cast<float>(count);
    const KyPoint3 mean = sum * inverse;
    // Mean of the squares minus the square of the mean, from one pass. Two centers at x = 0 and x
    // = 10 give a sum of 10, squares of 100 and a mean of 5, so the variance is (100 - 10 * 5) / 2
    // = 25.
    const KyPoint3 variance{(squares.x - sum.x * mean.x) * inverse,
                            (squares.y - sum.y * mean.y) * inverse,
                            (squares.z - sum.z * mean.z) * inverse};
    // Ties go to the earlier axis.
    KyPoint3 axis;
    if (variance.y <= variance.x)
        axis = variance.x < variance.z ? KyPoint3{0.0f, 0.0f, 1.0f} : KyPoint3{1.0f, 0.0f, 0.0f};
    else
        axis = variance.z <= variance.y ? KyPoint3{0.0f, 1.0f, 0.0f} : KyPoint3{0.0f, 0.0f, 1.0f};
    if (!(axis == m_sortAxis)) {
        m_sortAxis = axis;
        for (LightData* light : m_allLights) light->projection = KyDot(light->center, axis);
        for (ReceiverData* receiver : m_allReceivers)
            receiver->projection = KyDot(receiver->center, axis);
        return true;
    }
    // On an unchanged axis only moved or new records have a stale projection, so whoever changes a
    // center must also put the record on its dirty list.
    for (LightData* light : m_dirtyLights) light->projection = KyDot(light->center, axis);
    for (ReceiverData* receiver : m_dirtyReceivers)
        receiver->projection = KyDot(receiver->center, axis);
    return false;
}

void LightService::UpdateAffectedNodes(bool incremental) {
    // ComputeSortAxis stands first because it also refreshes the projections: with the operands
    // swapped, a full pass would short-circuit past it and sort by old values.
    const bool full = ComputeSortAxis() || !incremental;
    const std::vector<ReceiverData*>* visited = &m_allReceivers;
    if (full) {
        SortRecords(m_allLights);
        SortRecords(m_allReceivers);
        m_receiversNeedSort = false;
    } else if (!m_dirtyLights.empty()) {
        // A changed light can gain or lose any receiver, so all receivers are visited, even those
        // that didn't move.
        SortRecords(m_allLights);
        if (!m_dirtyReceivers.empty()) {
            SortRecords(m_allReceivers);
            m_receiversNeedSort = false;
        }
    } else {
        // With no light changed, the order of the lights still holds and only the changed
        // receivers are swept. The full receiver list stays unsorted here, and m_receiversNeedSort
        // stays set to record that.
        SortRecords(m_dirtyReceivers);
        visited = &m_dirtyReceivers;
    }
    // Catches the debt of earlier passes that sorted only the dirty receivers: a later pass with
    // dirty lights and no dirty receivers walks the full list and needs it in order.
    if (m_receiversNeedSort && visited == &m_allReceivers) {
        SortRecords(m_allReceivers);
        m_receiversNeedSort = false;
    }
    // Carried from receiver to receiver and only ever advanced, which is valid because the visited
    // list is sorted. It must restart at 0 for each pass.
    size_t start = 0;
    for (ReceiverData* receiver : *visited) {
        if (receiver == nullptr || receiver->node == nullptr) continue;
        // An entity receiver whose entity can't be found is left as it is. Handle receivers have
        // entity id 0 and pass.
        if (receiver->entityId != 0 && LookupEntity(receiver->entityId) == nullptr) continue;
        SweepReceiver(*receiver, start);
    }
}

// A light forced for the receiver is considered even when it fails the candidate test. The result
// says whether the node's effects changed at once; a queued light reports its change when the
// queues are drained.
bool LightService::ConsiderOrDetach(LightData& light, ReceiverData& receiver, bool candidate) {
    if (candidate || light.IsForcedFor(receiver.entityId)) return ConsiderLight(light, receiver);
    return receiver.node->DetachEffect(light.light);
}

// Splits the sorted lights into those ending before the receiver begins, those that may overlap
// it, and those beginning after it ends. A receiver at 10 with radius 2 spans 8 to 12: a light at
// 3 with radius 4 ends at 7 and is outside, one at 15 with radius 4 begins at 11 and gets the full
// test.
void LightService::SweepReceiver(ReceiverData& receiver, size_t& start) {
    bool changed = false;
    const float first = receiver.projection - receiver.radius;
    const float last = receiver.projection + receiver.radius;
    // What the node holds; taken again after anything may have attached.
    HeldEffects held(*receiver.node);
    auto outside = [&](LightData& light) {
        if (light.IsForcedFor(receiver.entityId)) {
            changed |= ConsiderLight(light, receiver);
            // Considering a forced ambient light attaches it at once, which makes the copy stale.
            held.Take(*receiver.node);
        } else if (held.MayHold(light.light)) {
            changed |= receiver.node->DetachEffect(light.light);
        }
    };
    // Lights that ended before an earlier receiver began end before this one.
    for (size_t i = 0; i < start; ++i) outside(*m_allLights[i]);
    // Stops at the first light that reaches the receiver. Shorter lights behind it may also have
    // ended; they go through MayAffect below, which rejects them.
    while (start < m_allLights.size() &&
           first > m_allLights[start]->projection + m_allLights[start]->radius) {
        outside(*m_allLights[start]);
        ++start;
    }
    // The loop may end at the first light beginning too late only because the lights ascend by
    // projection minus radius.
    size_t j = start;
    for (; j < m_allLights.size() &&
           last > m_allLights[j]->projection - m_allLights[j]->radius;
         ++j) {
        LightData& light = *m_allLights[j];
        changed |= ConsiderOrDetach(light, receiver, MayAffect(light, receiver));
    }
    // The rest begin after this receiver ends.
    held.Take(*receiver.node);
    for (; j < m_allLights.size(); ++j) outside(*m_allLights[j]);

    DrainAllCandidates(receiver, changed);
    // Refreshes the node once after all attaching and detaching, and not at all when nothing
    // changed.
    if (changed) receiver.node->UpdateEffects();
}

void LightService::DrainAllCandidates(const ReceiverData& receiver, bool& changed) {
    DrainCandidates(m_pointCandidates, receiver.maxPoint, 0, receiver, changed);
    const uint32_t spots =
        DrainCandidates(m_spotCandidates, receiver.maxSpot, 0, receiver, changed);
    // A handle receiver's directional lights count on from its spot lights.
    const bool entityKnown = receiver.entityId != 0 && LookupEntity(receiver.entityId) != nullptr;
    DrainCandidates(m_directionalCandidates, receiver.maxDirectional, entityKnown ? 0 : spots,
                    receiver, changed);
}

// Takes candidates best first, attaching while the limit lasts and detaching the rest. Lights
// within reach aren't detached beforehand, so one that is held and chosen again stays attached
// without a change. The queue always ends empty, as the next receiver uses the same one.
uint32_t LightService::DrainCandidates(std::priority_queue<Candidate>& queue, uint32_t limit,
                                       uint32_t count, const ReceiverData& receiver,
                                       bool& changed) {
    KyNode* node = receiver.node;
    for (; !queue.empty(); queue.pop(), ++count) {
        const Candidate& best = queue.top();
        // The count rises for rejected candidates too, and so does the returned value. With a
        // start of 1 and a limit of 2, one more light can attach.
        if (count >= limit || best.score <= 0.0f) {
            if (node->DetachEffect(best.light)) {
                changed = true;
                LogDetached(*best.record, receiver);
            }
        } else if (node->AttachEffect(best.light)) {
            changed = true;
            LogAttached(*best.record, receiver);
        }
    }
    return count;
}

bool LightService::ConsiderLight(LightData& light, ReceiverData& receiver) {
    KyLight* engineLight = light.light;
    // An exclusive light is neither attached nor queued, even when it is forced.
    if (engineLight == nullptr || light.exclusive) return false;
    switch (PlainKind(engineLight)) {
        case kAmbient:
            // Ambient lights have no limit and no score, so they attach directly. The other kinds
            // must wait until all their rivals for this receiver are known.
            if (!receiver.node->AttachEffect(engineLight)) return false;
            LogAttached(light, receiver);
            return true;
        case kPoint:
            m_pointCandidates.push({engineLight, ScoreLight(light, receiver), &light});
            return false;
        case kSpot:
            m_spotCandidates.push({engineLight, ScoreLight(light, receiver), &light});
            return false;
        case kDirectional:
            m_directionalCandidates.push({engineLight, ScoreLight(light, receiver), &light});
            return false;
        default:
            return false;
    }
}

bool LightService::MayAffect(const LightData& light, const ReceiverData& receiver) const {
    if (m_lightGroupsEnabled) {
        bool inGroup = false;
        entityreads::ReadBool(LookupEntity(receiver.entityId), kInLightGroupProperty, inGroup);
        tun::Entity* lightEntity = LookupEntity(light.entityId);
        bool reaches = !inGroup;  // group receivers: false when absent; others: true
        entityreads::ReadBool(lightEntity, inGroup ? kLightsGroupProperty : kLightsOthersProperty,
                              reaches);
        if (!reaches) return false;
    }
    const float reach = light.radius + receiver.radius;
    // Compares squares to spare the root. Spheres that only touch don't count: radii 3 and 2 at
    // distance 5 give 25 > 25, which is false.
    return reach * reach > SquaredDistance(receiver.center, light.center);
}

// Adds intensity, proximity and coverage, each from 0 to 1, to a bias from the weight. Leaving the
// epsilon aside, a light of radius 10 and a receiver of radius 2 at distance 11 give a coverage of
// min(1, 4) / 4 = 0.25 and, with 9 units outside the receiver, a proximity of 1 - 9 / 10 = 0.1.
float LightService::ScoreLight(const LightData& light, const ReceiverData& receiver) const {
    const float distance = std::sqrt(SquaredDistance(light.center, receiver.center));
    // The epsilon keeps the divisions by 2r and l below from dividing by zero for records of
    // radius 0.
    const float r = receiver.radius + kEpsilon;
    const float l = light.radius + kEpsilon;
    const float coverage =
        std::clamp(std::min(l + r - distance, 2.0f * r) / (2.0f * r), 0.0f, 1.0f);
    const float outside = std::min(std::max(distance - r, 0.0f), l);
    const float proximity = std::clamp(1.0f - outside / l, 0.0f, 1.0f);

    const KyLight* engineLight = light.light;
    float intensity = engineLight != nullptr ? std::fabs(engineLight->GetDimmer()) : 0.0f;
    // A light with an active shadow generator keeps its unattenuated value.
    const uint8_t type = engineLight != nullptr ? engineLight->GetEffectType() : kAmbient;
    if (type == kPoint || type == kSpot) {
        if (const auto* point = KyDynamicCast<KyPointLight>(engineLight)) {
            const float sum = point->GetConstantAttenuation() +
                              point->GetLinearAttenuation() * outside +
                              point->GetQuadraticAttenuation() * outside * outside;
            // A sum of zero (or a broken one) would make the light infinite:
            // such a light is taken as unattenuated.
            if (sum > 0.0f && std::isfinite(sum)) intensity /= sum;
        }
    }
    // Clamped after the attenuation, so a dimmer of 4 with an attenuation sum of 2 still counts as
    // 1.
    intensity = std::isnan(intensity) ? 0.0f : std::clamp(std::min(intensity, 1.0f), 0.0f, 1.0f);

    float weight = 0.0f;
    if (const float* listed = light.FindOverride(receiver.entityId))
        weight = *listed;
    else
        entityreads::ReadFloat(LookupEntity(light.entityId), kDefaultWeightProperty, weight);
    // Maps weights 0, 50 and 100 to -4, 0 and 4. The other terms reach 3 at most, so a weight of 0
    // always scores below zero and DrainCandidates detaches the light, while a weight of 100
    // always scores above zero and leaves only the limit to decide.
    const float bias = weight / 100.0f * 8.0f - 4.0f;
    const float score = intensity + proximity + coverage + bias;
    // A NaN would break the ordering of the queue; 0 counts as not wanted.
    return std::isnan(score) ? 0.0f : score;
}
