// The lights and light receivers of the scene, as the game's light service
// assigns them: records with their spheres, the sort axis they are swept
// along, the candidate queues and the score of a light for a receiver.
//
// This is the narrow base the game's light service stands on until the core
// runtime's light service exists: it keeps the records that service keeps
// (added and moved by its owner, not yet by entity and scene-graph messages)
// and answers the two questions the game asks of it, the score of a
// candidate and the finer overlap test. Light groups are not part of it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <queue>
#include <vector>

#include "engine/main/object/KyObject.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/scene/KyNode.h"
#include "runtime/tun/Ids.h"

// Kinds of light by the effect type of their dynamic effect; a light with an
// active shadow generator has its type raised by 3.
enum TQLightKind : uint8_t {
    kLightAmbient = 0,
    kLightPoint = 2,
    kLightDirectional = 3,
    kLightSpot = 4,
    kLightShadowedPoint = 5,
    kLightShadowedDirectional = 6,
    kLightShadowedSpot = 7,
};

// The weight of a forced pairing: the light always is a candidate for the
// receiver, whatever their spheres.
constexpr float kForcedLightWeight = 100.0f;

struct TQLightRecord {
    float center[3] = {0.0f, 0.0f, 0.0f};
    float projection = 0.0f;  // dot(center, sort axis), kept by ComputeSortAxis
    float radius = 100.0f;    // influence radius
    tun::EntityID entityId = 0;
    // Weight in percent per receiver entity: 100 forces the pairing, 0
    // excludes it; receivers not listed take `defaultWeight`.
    std::map<tun::EntityID, float> overrides;
    float defaultWeight = 0.0f;
    KyPointer<KyDynamicEffect> light;
    // What the score reads of the engine light.
    float dimmer = 1.0f;
    float attenuation[3] = {1.0f, 0.0f, 0.0f};  // constant, linear, quadratic
    int32_t mode = 0;                           // the game's light mode; 0 until computed

    uint8_t GetKind() const {
        return light != nullptr ? light->GetEffectType() : KyDynamicEffect::kNoEffectType;
    }
    // The override for the receiver's entity, when there is one.
    const float* FindOverride(tun::EntityID receiver) const {
        auto found = overrides.find(receiver);
        return found != overrides.end() ? &found->second : nullptr;
    }
    bool IsForcedFor(tun::EntityID receiver) const {
        const float* weight = FindOverride(receiver);
        return weight != nullptr && *weight == kForcedLightWeight;
    }
};

struct TQReceiverRecord {
    float center[3] = {0.0f, 0.0f, 0.0f};  // of the root node's world bound
    float projection = 0.0f;
    float radius = 0.0f;
    tun::EntityID entityId = 0;  // 0 for a bare root object
    KyPointer<KyNode> node;      // the node lights are attached to
    uint32_t maxPoint = 0;
    uint32_t maxSpot = 0;
    uint32_t maxDirectional = 0;
    int32_t channel = -1;  // the game's light channel; -1 until computed
};

// One light that may reach a receiver, with its score.
struct TQLightCandidate {
    KyDynamicEffect* light = nullptr;
    float weight = 0.0f;
    TQLightRecord* record = nullptr;
    bool operator<(const TQLightCandidate& other) const { return weight < other.weight; }
};

class TQLightRecords {
public:
    // Float epsilon: keeps zero radii out of the score's divisions.
    static constexpr float kEpsilon = 1.1920929e-7f;

    TQLightRecords() = default;
    virtual ~TQLightRecords();
    TQLightRecords(const TQLightRecords&) = delete;
    TQLightRecords& operator=(const TQLightRecords&) = delete;

    // ---- Records; each addition marks its record as added since the last
    // assignment. The records live until RemoveLight/RemoveReceiver or the
    // destructor, which also detaches the lights from the receivers' nodes.
    TQLightRecord* AddLight(const TQLightRecord& record);
    void RemoveLight(TQLightRecord* record);
    TQReceiverRecord* AddReceiver(const TQReceiverRecord& record);
    void RemoveReceiver(TQReceiverRecord* record);
    // A receiver whose bound changed is assigned again and sorted again.
    void MoveReceiver(TQReceiverRecord* record, const float (&center)[3], float radius);
    // A light that moved or changed is assigned again.
    void MoveLight(TQLightRecord* record, const float (&center)[3], float radius);
    TQReceiverRecord* FindReceiver(tun::EntityID entityId) const;
    TQReceiverRecord* FindReceiver(const KyNode* node) const;

    const std::vector<TQLightRecord*>& GetLights() const { return m_lights; }
    size_t GetAddedLightCount() const { return m_addedLights.size(); }
    size_t GetAddedReceiverCount() const { return m_addedReceivers.size(); }

    // ---- What the assignment asks.
    // Picks the axis of largest spread over all centres; on a change every
    // record is projected again and the answer is true, otherwise only the
    // added ones are.
    bool ComputeSortAxis();
    // 0, 1 or 2; -1 before the first computation.
    int32_t GetSortAxis() const { return m_axis; }
    // Insertion sort on (projection - radius), stable: the lists stay nearly
    // sorted from frame to frame.
    template <typename Record>
    static void SortRecords(std::vector<Record*>& records);
    // The spheres overlap (touching is not overlapping).
    static bool MayAffect(const TQLightRecord& light, const TQReceiverRecord& receiver);
    // Intensity, proximity and coverage of the light for the receiver, plus
    // the bias of its weight (-4 for weight 0, +4 for a forced pairing).
    static float ScoreLight(const TQLightRecord& light, const TQReceiverRecord& receiver);

protected:
    void ClearAdded();

    std::vector<TQLightRecord*> m_lights;        // owned, sorted by the assignment
    std::vector<TQReceiverRecord*> m_receivers;  // owned, sorted by the assignment
    std::vector<TQLightRecord*> m_addedLights;
    std::vector<TQReceiverRecord*> m_addedReceivers;
    bool m_receiversNeedSort = true;
    int32_t m_axis = -1;
    std::priority_queue<TQLightCandidate> m_pointCandidates;
    std::priority_queue<TQLightCandidate> m_spotCandidates;
    std::priority_queue<TQLightCandidate> m_directionalCandidates;
};

template <typename Record>
void TQLightRecords::SortRecords(std::vector<Record*>& records) {
    for (size_t i = 1; i < records.size(); ++i) {
        Record* moving = records[i];
        const float key = moving->projection - moving->radius;
        size_t j = i;
        while (j > 0 && records[j - 1]->projection - records[j - 1]->radius > key) {
            records[j] = records[j - 1];
            --j;
        }
        records[j] = moving;
    }
}
