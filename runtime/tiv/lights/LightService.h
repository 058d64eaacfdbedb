// LightService: gives light entities their engine lights and decides which
// lights reach which scene graphs. Every scene graph it knows is a receiver
// with the sphere of its root's world bound; every light has a position and
// an influence radius. After something moved or changed, lights and
// receivers are swept along the axis of largest spread and each receiver's
// root gets its best-scoring lights of each kind, up to its limits.
//
// Files: LightService.cpp (life, messages, light properties, shadows),
// LightAssignment.cpp (sort axis, sweep, candidate test and score),
// LightRecords.cpp (light and receiver records).
//
// Main thread only: message delivery, the per-frame step and every caller.
// The service owns its records through the two all-records vectors; the
// maps and the dirty vectors only point into them.
#pragma once

#include <cstdint>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "engine/main/effects/KyLight.h"
#include "engine/main/scene/KyNode.h"
#include "runtime/tiv/render/IRenderServiceDelegate.h"
#include "runtime/tun/Ids.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ISystemService.h"

namespace tov {
class Category;
class MessageService;
}  // namespace tov
namespace tun {
class Entity;
class EntityChangeMessage;
class EntityManager;
class FlatModel;
}  // namespace tun
class KyRenderStep;
class KyShadowGenerator;
class RenderService;
class SceneGraphAddedMessage;
class SceneGraphRemovedMessage;
class SceneGraphService;
class SceneGraphsUpdatedMessage;

class LightService : public tov::ISystemService, public IRenderServiceDelegate {
    TOV_DECLARE_CLASS(LightService, 0x07002005)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 1480;

    // Light kinds by effect type; a light with an active shadow generator
    // has its type raised by 3 and is assigned like its plain kind.
    static constexpr uint8_t kAmbient = 0;
    static constexpr uint8_t kPoint = 2;
    static constexpr uint8_t kDirectional = 3;
    static constexpr uint8_t kSpot = 4;
    static constexpr uint8_t kShadowedPoint = 5;
    static constexpr uint8_t kShadowedDirectional = 6;
    static constexpr uint8_t kShadowedSpot = 7;

    // Weights in percent: a forced pairing and an excluded one.
    static constexpr float kForcedWeight = 100.0f;
    static constexpr float kExcludedWeight = 0.0f;
    static constexpr float kDefaultRadius = 100.0f;
    // Keeps zero radii out of the score's divisions.
    static constexpr float kEpsilon = 1.1920929e-7f;

    // The game's light service, the one instance the message handlers reach.
    static constexpr tov::ClassID kGameLightServiceClassID = 0x01000615;
    static constexpr const char* kShadowStepName = "ShadowStep";

    // Flat models.
    static constexpr tun::FlatModelID kLightModel = 0x2C4767F5;
    static constexpr tun::FlatModelID kSpotLightModel = 0x64F3871D;
    static constexpr tun::FlatModelID kPointLightModel = 0xF182E30F;
    static constexpr tun::FlatModelID kDirectionalLightModel = 0x171049C9;
    static constexpr tun::FlatModelID kAmbientLightModel = 0x8AD98013;
    static constexpr tun::FlatModelID kShadowLightModel = 0xC39FD6DB;
    static constexpr tun::FlatModelID kReceiverModel = 0xC5124A2B;

    // Entity properties of lights.
    static constexpr tun::PropertyID kPositionProperty = 0xFD95CA52;
    static constexpr tun::PropertyID kRotationProperty = 0x68C7C29D;
    static constexpr tun::PropertyID kScaleProperty = 0x2D7CAD2D;
    static constexpr tun::PropertyID kAmbientColorProperty = 0xB086F4A8;
    static constexpr tun::PropertyID kDiffuseColorProperty = 0x2D8CF386;
    static constexpr tun::PropertyID kSpecularColorProperty = 0xC3F0329E;
    static constexpr tun::PropertyID kDimmerProperty = 0x18F5D90E;
    static constexpr tun::PropertyID kOuterAngleProperty = 0xB3AEACF9;
    static constexpr tun::PropertyID kInnerAngleProperty = 0x6C856328;
    static constexpr tun::PropertyID kSpotExponentProperty = 0x5FAD27ED;
    static constexpr tun::PropertyID kConstantProperty = 0x4DCEC447;
    static constexpr tun::PropertyID kLinearProperty = 0x8CD1AE89;
    static constexpr tun::PropertyID kQuadraticProperty = 0x9F7D1FA7;
    static constexpr tun::PropertyID kRadiusProperty = 0x4871503B;
    static constexpr tun::PropertyID kAffectedProperty = 0x7686692C;
    static constexpr tun::PropertyID kExcludedProperty = 0xE68EBFDF;
    static constexpr tun::PropertyID kMarkDirtyProperty = 0xEF627D53;
    // Of any entity with a scene graph.
    static constexpr tun::PropertyID kCastsShadowsProperty = 0xD89E9B12;
    static constexpr tun::PropertyID kReceivesShadowsProperty = 0x90D6D437;
    // Shadows of a light.
    static constexpr tun::PropertyID kShadowCasterProperty = 0x78E546AB;
    static constexpr tun::PropertyID kSplitShadowsProperty = 0x2995796B;
    static constexpr tun::PropertyID kPSSMFitToCastersProperty = 0x17CEFE29;
    static constexpr tun::PropertyID kPSSMSliceCountProperty = 0xD63AB649;
    static constexpr tun::PropertyID kPSSMSplitBlendProperty = 0xB83702CB;
    static constexpr tun::PropertyID kPSSMTransitionSizeProperty = 0x4203B593;
    static constexpr tun::PropertyID kPSSMNoiseScaleProperty = 0xE3F3C4E5;
    static constexpr tun::PropertyID kPSSMSliceTransitionsProperty = 0x8C581F0B;
    static constexpr tun::PropertyID kPSSMStabilizeProperty = 0xE246197D;
    static constexpr tun::PropertyID kPSSMCustomFarProperty = 0xEF70152A;
    static constexpr tun::PropertyID kPSSMCustomFarValueProperty = 0x843252BC;
    static constexpr tun::PropertyID kPSSMCameraDistanceFactorProperty = 0xDAD2B99D;
    static constexpr tun::PropertyID kShadowFlag10Property = 0xA1113C7C;
    static constexpr tun::PropertyID kShadowFlag04Property = 0x3D340D67;
    static constexpr tun::PropertyID kShadowFlag20Property = 0xFF3AE647;
    static constexpr tun::PropertyID kDefaultBiasProperty = 0x5BEDBD40;
    static constexpr tun::PropertyID kDepthBiasProperty = 0x0887A561;
    static constexpr tun::PropertyID kShadowSizeProperty = 0xD85CD393;
    static constexpr tun::PropertyID kShadowTechniqueProperty = 0xEEA0D36F;

    // Entity properties of the assignment.
    static constexpr tun::PropertyID kInLightGroupProperty = 0x6EB31732;      // receiver
    static constexpr tun::PropertyID kLightsGroupProperty = 0xAE8ED99E;       // light
    static constexpr tun::PropertyID kLightsOthersProperty = 0x80057FE0;      // light
    static constexpr tun::PropertyID kDefaultWeightProperty = 0x9109875B;     // light
    static constexpr tun::PropertyID kMaxPointProperty = 0x1CB0D833;          // receiver
    static constexpr tun::PropertyID kMaxSpotProperty = 0xD7FFB311;           // receiver
    static constexpr tun::PropertyID kMaxDirectionalProperty = 0xC34B85D8;    // receiver

    struct LightData {
        KyPoint3 center;
        float projection = 0.0f;  // dot(center, sort axis)
        float radius = kDefaultRadius;
        tun::EntityID entityId = 0;
        // Weight in percent per receiver entity: 100 for the affected list,
        // 0 for the excluded list.
        std::map<tun::EntityID, float> overrides;
        KyPointer<KyLight> light;
        // The game's light mode of the light, cached there; 0 until computed.
        uint32_t lightMode = 0;
        // Whoever made the light exclusive attaches it itself: the service
        // no longer attaches it to the scene roots it lights.
        bool exclusive = false;

        const float* FindOverride(tun::EntityID receiver) const {
            auto found = overrides.find(receiver);
            return found != overrides.end() ? &found->second : nullptr;
        }
        bool IsForcedFor(tun::EntityID receiver) const {
            const float* weight = FindOverride(receiver);
            return weight != nullptr && *weight == kForcedWeight;
        }
    };

    struct ReceiverData {
        KyPoint3 center;  // of the root node's world bound
        float projection = 0.0f;
        float radius = 0.0f;
        tun::EntityID entityId = 0;  // 0 for a handle scene graph
        uint32_t handle = 0;         // 0 for an entity scene graph
        KyPointer<KyNode> node;      // the node lights are attached to
        uint32_t maxPoint = 0;
        uint32_t maxSpot = 0;
        uint32_t maxDirectional = 0;
        // The game's light channel of the receiver, cached there; -1 until
        // computed.
        int32_t lightChannel = -1;
    };

    // One light that may reach the receiver being swept.
    struct Candidate {
        KyLight* light = nullptr;
        float score = 0.0f;
        LightData* record = nullptr;
        bool operator<(const Candidate& other) const { return score < other.score; }
    };

    explicit LightService(bool managesAffectedNodes);
    ~LightService() override;
    LightService(const LightService&) = delete;
    LightService& operator=(const LightService&) = delete;

    // Binds the message service; 1.
    int32_t OnPreInit() override;
    // Waits for the entity manager, the scene-graph service and the
    // renderer; registers the delegate, sets up the split-shadow click
    // generator and subscribes to entity changes.
    int32_t OnInit() override;
    // Runs the assignment when a light or a receiver changed; 1.
    int32_t OnTick() override;
    // Detaches every light and forgets every record.
    int32_t OnShutdown() override;

    // A new click draws the shadow clicks after its own steps.
    void OnSceneGraphClickAdded(RenderService* service, SceneGraphClick* click) override;
    // The step's clicks become this frame's shadow clicks; true.
    static bool ShadowStepCallback(KyRenderStep* step, void* data);

    // ---- Message handlers (bound for the game's light service).
    void HandleEntityAddedMessage(tun::EntityChangeMessage* message, const tov::Category& category);
    void HandleEntityUpdatedMessage(tun::EntityChangeMessage* message,
                                    const tov::Category& category);
    void HandleEntityRemovedMessage(tun::EntityChangeMessage* message,
                                    const tov::Category& category);
    void HandleSceneGraphAddedMessage(SceneGraphAddedMessage* message,
                                      const tov::Category& category);
    void HandleSceneGraphRemovedMessage(SceneGraphRemovedMessage* message,
                                        const tov::Category& category);
    void HandleSceneGraphsUpdatedMessage(SceneGraphsUpdatedMessage* message,
                                         const tov::Category& category);

    // ---- Lights from entities.
    // Of the four kinds, the first the model contains; else null.
    virtual KyPointer<KyLight> CreateLight(const tun::FlatModel* model);
    virtual void ApplyLightProperties(KyLight* light, tun::Entity* entity);
    virtual void UpdateShadowGenerator(KyLight* light, tun::Entity* entity);
    // Subscribes, then makes the lights of the entities already there.
    virtual void SubscribeToMessages();
    // The light of an entity whose model contains "Light", once.
    void AddEntityLight(tun::Entity* entity);
    virtual void UpdateLight(LightData* record, tun::Entity* entity);
    void UpdateLightRecord(tun::Entity* entity, tun::EntityID id);
    const char* GetDisplayName() const override { return "LightService"; }

    // ---- Assignment.
    // Full when the sort axis changed or `incremental` is false.
    virtual void UpdateAffectedNodes(bool incremental);
    // A change runs a full assignment at once.
    virtual void SetLightGroupsEnabled(bool enabled);
    virtual bool GetLightGroupsEnabled() const { return m_lightGroupsEnabled; }
    // True when the axis changed; then every record is projected again,
    // otherwise only the dirty ones are. Fewer than two records change
    // nothing.
    bool ComputeSortAxis();
    // (1,0,0), (0,1,0) or (0,0,1); none of them before the first computation.
    const KyPoint3& GetSortAxis() const { return m_sortAxis; }
    // Insertion sort on (projection - radius), stable: the vectors stay
    // nearly sorted from sweep to sweep.
    template <typename Record>
    static void SortRecords(std::vector<Record*>& records);
    // Queues the light for the receiver; true when an ambient light was
    // newly attached. The game's light service tests first whether the light
    // may light the receiver at all.
    virtual bool ConsiderLight(LightData& light, ReceiverData& receiver);
    // The light-group test, then the spheres overlap (touching is not
    // overlapping).
    bool MayAffect(const LightData& light, const ReceiverData& receiver) const;
    // Intensity, proximity and coverage in [0, 1] each, plus the weight's
    // bias (-4 at 0 %, +4 at 100 %). Never NaN.
    float ScoreLight(const LightData& light, const ReceiverData& receiver) const;

    // ---- Receivers.
    virtual void UpdateReceiverBoundsForEntity(KyNode* root, tun::EntityID entity);
    virtual void UpdateReceiverBoundsForHandle(KyNode* root, uint32_t handle);
    ReceiverData* AddEntityReceiver(KyNode* root, tun::EntityID entity);
    ReceiverData* AddHandleReceiver(KyNode* root, uint32_t handle);
    void RemoveEntityReceiver(tun::EntityID entity);
    void RemoveHandleReceiver(uint32_t handle);
    void SetReceiverLimits(uint32_t handle, uint32_t maxPoint, uint32_t maxSpot,
                           uint32_t maxDirectional);
    // Each limit only when the entity has it.
    void ReadReceiverLimits(uint32_t handle, tun::Entity* entity);
    ReceiverData* FindEntityReceiver(tun::EntityID entity) const;
    ReceiverData* FindHandleReceiver(uint32_t handle) const;
    // Every light's light to the node but the exclusive ones, each light's
    // and then the node's effects updated.
    void AttachAllLights(KyNode* node);

    // ---- Lights.
    LightData* FindLight(tun::EntityID entity) const;
    // The entity's scene light, made exclusive from now on; null when the
    // entity has no light record or no light.
    KyLight* MakeLightExclusive(tun::EntityID entity);
    const std::vector<LightData*>& GetAllLights() const { return m_allLights; }
    const std::vector<ReceiverData*>& GetAllReceivers() const { return m_allReceivers; }
    size_t GetDirtyLightCount() const { return m_dirtyLights.size(); }
    size_t GetDirtyReceiverCount() const { return m_dirtyReceivers.size(); }
    bool ReceiversNeedSort() const { return m_receiversNeedSort; }
    bool ManagesAffectedNodes() const { return m_managesAffectedNodes; }

    // Debug texts: a count line and one line per record, in vector order.
    std::string DescribeLights() const;
    std::string DescribeReceivers() const;

    // The light's kind without its shadowed raise: 0, 2, 3, 4, or the
    // effect type as it is for anything else.
    static uint8_t PlainKind(const KyLight* light);

protected:
    // The entity behind a record, or null (no manager, or the manager no
    // longer knows it).
    tun::Entity* LookupEntity(tun::EntityID id) const;
    // Takes the candidates out, best first: attached while under the limit
    // with a positive score, else detached. Answers the count taken and
    // whether a node changed.
    uint32_t DrainCandidates(std::priority_queue<Candidate>& queue, uint32_t limit,
                             uint32_t count, const ReceiverData& receiver, bool& changed);
    // The point, then the spot, then the directional candidates of the swept
    // receiver, each up to its limit; a handle receiver's directional count
    // goes on from its spot count. The game's light service counts each kind
    // on its own.
    virtual void DrainAllCandidates(const ReceiverData& receiver, bool& changed);
    void SweepReceiver(ReceiverData& receiver, size_t& start);
    void LogAttached(const LightData& light, const ReceiverData& receiver) const;
    void LogDetached(const LightData& light, const ReceiverData& receiver) const;
    // A light outside the receiver's window: kept as a candidate only when
    // forced, else detached.
    bool ConsiderOrDetach(LightData& light, ReceiverData& receiver, bool candidate);
    ReceiverData* NewReceiver(KyNode* root, tun::EntityID entity, uint32_t handle);
    void DeleteReceiver(ReceiverData* record);
    // Adds the record as a light the service owns, dirty.
    void AdoptLight(LightData* record);
    void DeleteLight(LightData* record);

    // The overrides from the affected and excluded lists.
    void ReadOverrides(LightData* record, tun::Entity* entity);
    KyNode* FindSceneGraphNode(tun::EntityID entity, uint32_t handle) const;
    // Every shadow generator's unaffected lists by the entity's two
    // shadow properties (each only when read); true when a list changed.
    bool ApplyShadowExclusions(KyNode* node, tun::Entity* entity, bool detachWhenTrue);
    // Drops the split-shadow designation of the generator, when it has it.
    static void ReleaseSplitShadows(KyShadowGenerator* generator);


    tov::MessageService* m_messages = nullptr;
    tun::EntityManager* m_entityManager = nullptr;
    tov::SmartPointer<RenderService> m_spRenderService;
    tov::SmartPointer<SceneGraphService> m_spSceneGraphService;
    bool m_subscribed = false;
    bool m_delegateAdded = false;
    std::map<tun::EntityID, LightData*> m_lights;
    std::map<tun::EntityID, ReceiverData*> m_receiversByEntity;
    std::map<uint32_t, ReceiverData*> m_receiversByHandle;
    std::priority_queue<Candidate> m_pointCandidates;
    std::priority_queue<Candidate> m_spotCandidates;
    std::priority_queue<Candidate> m_directionalCandidates;
    std::vector<LightData*> m_dirtyLights;
    std::vector<ReceiverData*> m_dirtyReceivers;
    std::vector<LightData*> m_allLights;        // owned
    std::vector<ReceiverData*> m_allReceivers;  // owned
    KyPoint3 m_sortAxis{0.0f, 0.0f, 0.0f};
    uint8_t m_gameBytes[4] = {255, 255, 255, 255};  // the game's light service reads them
    bool m_receiversNeedSort = true;
    bool m_managesAffectedNodes;
    bool m_lightGroupsEnabled = false;
};

template <typename Record>
void LightService::SortRecords(std::vector<Record*>& records) {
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
