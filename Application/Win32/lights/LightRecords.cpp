// The light and receiver records, the sort axis and the candidate score.
#include "Application/Win32/lights/LightRecords.h"

#include <algorithm>
#include <cmath>

namespace {

// Owns the light and receiver records and does the sums that match them: the axis to sweep along,
// whether two spheres overlap and how much a light counts for a receiver. A record that is added
// or moved also enters an "added" list, from which ComputeSortAxis refreshes projections when the
// axis stays the same. It therefore has to run before ClearAdded, or a moved record can keep an
// old projection. The added lists point to the same records as the owning lists, so a removal
// clears both before it deletes.
float SquaredDistance(const float (&a)[3], const float (&b)[3]) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Takes out every occurrence, not just the first: a record moved several times stands in its added
// list several times.
template <typename Record>
void Erase(std::vector<Record*>& records, const Record* record) {
    records.erase(std::remove(records.begin(), records.end(), record), records.end());
}

}  // namespace

TQLightRecords::~TQLightRecords() {
    for (TQLightRecord* light : m_lights) {
        // The engine light is counted and may outlive its record, so it is detached from its nodes
        // explicitly.
        if (light->light != nullptr) light->light->DetachAllAffectedNodes();
        delete light;
    }
    for (TQReceiverRecord* receiver : m_receivers) delete receiver;
}

TQLightRecord* TQLightRecords::AddLight(const TQLightRecord& record) {
    auto* light = new TQLightRecord(record);
    m_lights.push_back(light);
    m_addedLights.push_back(light);
    return light;
}

void TQLightRecords::RemoveLight(TQLightRecord* record) {
    if (record == nullptr) return;
    if (record->light != nullptr) {
        // The nodes it lit are lit without it from now on.
        std::vector<KyNode*> lit;
        // The nodes are copied out first, because detaching empties the list being walked; their
        // effects are refreshed only once the light is off them.
        for (auto* entry = record->light->GetAffectedNodeList().GetHead(); entry != nullptr;
             entry = entry->next)
            lit.push_back(entry->item);
        record->light->DetachAllAffectedNodes();
        for (KyNode* node : lit) node->UpdateEffects();
    }
    Erase(m_addedLights, record);
    Erase(m_lights, record);
    delete record;
}

TQReceiverRecord* TQLightRecords::AddReceiver(const TQReceiverRecord& record) {
    auto* receiver = new TQReceiverRecord(record);
    m_receivers.push_back(receiver);
    m_addedReceivers.push_back(receiver);
    m_receiversNeedSort = true;
    return receiver;
}

void TQLightRecords::RemoveReceiver(TQReceiverRecord* record) {
    if (record == nullptr) return;
    if (record->node != nullptr) {
        record->node->DetachAllEffects();
        record->node->UpdateEffects();
    }
    Erase(m_addedReceivers, record);
    Erase(m_receivers, record);
    delete record;
}

void TQLightRecords::MoveReceiver(TQReceiverRecord* record, const float (&center)[3],
                                  float radius) {
    if (record == nullptr) return;
    // An exact comparison: a receiver that has not moved causes no new assignment and no new sort.
    if (std::equal(center, center + 3, record->center) && radius == record->radius) return;
    std::copy(center, center + 3, record->center);
    record->radius = radius;
    m_addedReceivers.push_back(record);
    m_receiversNeedSort = true;
}

// Unlike MoveReceiver this has no early return, so a light whose sphere is the same but whose
// other values changed can be listed again too.
void TQLightRecords::MoveLight(TQLightRecord* record, const float (&center)[3], float radius) {
    if (record == nullptr) return;
    std::copy(center, center + 3, record->center);
    record->radius = radius;
    m_addedLights.push_back(record);
}

// Entity 0 marks a bare root object, and several records may carry it, so it never matches.
TQReceiverRecord* TQLightRecords::FindReceiver(tun::EntityID entityId) const {
    for (TQReceiverRecord* receiver : m_receivers)
        if (entityId != 0 && receiver->entityId == entityId) return receiver;
    return nullptr;
}

TQReceiverRecord* TQLightRecords::FindReceiver(const KyNode* node) const {
    for (TQReceiverRecord* receiver : m_receivers)
        if (node != nullptr && receiver->node == node) return receiver;
    return nullptr;
}

void TQLightRecords::ClearAdded() {
    m_addedLights.clear();
    m_addedReceivers.clear();
}

bool TQLightRecords::ComputeSortAxis() {
    const size_t count = m_lights.size() + m_receivers.size();
    if (count < 2) return false;
    double sum[3] = {0.0, 0.0, 0.0};
    double squares[3] = {0.0, 0.0, 0.0};
    auto add = [&](const float(&center)[3]) {
        for (int axis = 0; axis < 3; ++axis) {
            sum[axis] += center[axis];
            // Summed in double, since the variance below is a small difference of large sums when
            // the centres lie far from the origin.
            squares[axis] += double(center[axis]) * center[axis];
        }
    };
    for (const TQLightRecord* light : m_lights) add(light->center);
    for (const TQReceiverRecord* receiver : m_receivers) add(receiver->center);
    double variance[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double mean = sum[axis] / double(count);
        // Mean of squares less square of the mean: centres 0, 2 and 4 give sum 6, mean 2 and
        // squares 20, so (20 - 12) / 3 = 2.67.
        variance[axis] = (squares[axis] - sum[axis] * mean) / double(count);
    }
    // Ties go to the earlier axis.
    int32_t axis = 0;
    // Variances (4, 4, 4) pick axis 0, (1, 3, 3) axis 1 and (1, 2, 3) axis 2.
    if (variance[1] <= variance[0])
        axis = variance[0] < variance[2] ? 2 : 0;
    else
        axis = variance[2] <= variance[1] ? 1 : 2;
    // The axis starts at -1, so the first computation always counts as a change and projects every
    // record.
    const bool changed = axis != m_axis;
    m_axis = axis;
    if (changed) {
        for (TQLightRecord* light : m_lights) light->projection = light->center[axis];
        for (TQReceiverRecord* receiver : m_receivers)
            receiver->projection = receiver->center[axis];
    } else {
        for (TQLightRecord* light : m_addedLights) light->projection = light->center[axis];
        for (TQReceiverRecord* receiver : m_addedReceivers)
            receiver->projection = receiver->center[axis];
    }
    return changed;
}

bool TQLightRecords::MayAffect(const TQLightRecord& light, const TQReceiverRecord& receiver) {
    const float reach = light.radius + receiver.radius;
    // Squares are compared to save a root. Radii 2 and 3 at distance 5 give 25 > 25, which is
    // false.
    return reach * reach > SquaredDistance(receiver.center, light.center);
}

// Intensity, proximity and coverage each lie in 0 to 1, and the bias spans 8. A forced pairing
// thus scores 4 to 7 and a weight of 0 scores -4 to -1, so no nearness or brightness can reverse
// them.
float TQLightRecords::ScoreLight(const TQLightRecord& light, const TQReceiverRecord& receiver) {
    const float distance = std::sqrt(SquaredDistance(light.center, receiver.center));
    const float r = receiver.radius + kEpsilon;
    const float l = light.radius + kEpsilon;
    // The share of the receiver's diameter inside the light's sphere: receiver radius 2, light
    // radius 5 and distance 6 give (5 + 2 - 6) / 4 = 0.25.
    const float coverage =
        std::clamp(std::min(l + r - distance, 2.0f * r) / (2.0f * r), 0.0f, 1.0f);
    // Distance from the receiver's surface to the light's centre, at most the light's radius. The
    // same numbers give 4, and a proximity of 1 - 4/5 = 0.2.
    const float outside = std::min(std::max(distance - r, 0.0f), l);
    const float proximity = std::clamp(1.0f - outside / l, 0.0f, 1.0f);
    float intensity = std::fabs(light.dimmer);
    const uint8_t kind = light.GetKind();
    // A light with an active shadow generator keeps its unattenuated value.
    if (kind == kLightPoint || kind == kLightSpot) {
        const float falloff = light.attenuation[0] + light.attenuation[1] * outside +
                              light.attenuation[2] * outside * outside;
        // Attenuation (1, 0.5, 0) at 4 outside gives falloff 3, so a dimmer of 0.9 counts as 0.3.
        // A falloff of zero or less counts as full intensity instead of being divided by.
        intensity = falloff > 0.0f ? intensity / falloff : 1.0f;
    }
    intensity = std::clamp(std::min(intensity, 1.0f), 0.0f, 1.0f);
    const float* weight = light.FindOverride(receiver.entityId);
    const float percent = weight != nullptr ? *weight : light.defaultWeight;
    const float bias = percent / 100.0f * 8.0f - 4.0f;
    return intensity + proximity + coverage + bias;
}
