// The game's light service: which lights light which receivers. It is the
// core light service (its records, messages, sweep, scores and shadow
// generators) with the game's rule of what may light what: each receiver
// gets every ambient light that may reach it and, of the point, spot and
// directional lights, the best ones up to its limit per kind, each kind
// counted on its own. What may reach what is decided by the light's mode
// (from its flat model) and the receiver's light channel (from its entity,
// or from the fret-hand marker the session keeps for it).
//
// Registered as the session's service under class id 0x01000615 at the
// core's priority (1480); the core's message handlers are bound for that id
// and the scene-graph-added handler is the game's own.
//
// Main thread only: message delivery, the per-frame step and every caller.
#pragma once

#include <cstdint>

#include "runtime/tiv/lights/LightService.h"
#include "runtime/tun/Ids.h"

class KyObject;

// The fret-hand markers the session keeps for entities, as the light
// service reads them. Answers "none" by default: the session installs one
// over its marker registry, tests record their own.
class ITQLightWorld {
public:
    virtual ~ITQLightWorld() = default;
    // The two channel values of the fret-hand marker the session keeps for
    // the entity; false when it keeps none.
    virtual bool FindMarkerChannels(tun::EntityID /*entity*/, int32_t& /*first*/,
                                    int32_t& /*second*/) {
        return false;
    }
};

class TQLightService : public LightService {
    TOV_DECLARE_CLASS(TQLightService, 0x01000615)
public:
    // Light modes, from the light entity's flat model.
    static constexpr tun::FlatModelID kChannelLightModel = 0x19650432;  // mode 3
    static constexpr tun::FlatModelID kUnlitLightModel = 0xCB6E7E02;    // mode 2: lights nothing
    // Integer property: the receiver's light channel.
    static constexpr tun::PropertyID kLightChannelProperty = 0xC416E35D;

    static constexpr uint32_t kNoLightMode = 0;
    static constexpr uint32_t kPlainLightMode = 1;    // channels 0, 10, 11 and 100
    static constexpr uint32_t kUnlitLightMode = 2;    // no channel
    static constexpr uint32_t kChannelLightMode = 3;  // channels 1 and 5
    static constexpr int32_t kNoLightChannel = -1;

    // The markers must outlive the service; null reads none.
    explicit TQLightService(ITQLightWorld* markers = nullptr);
    const char* GetDisplayName() const override { return "TQLightService"; }

    // The light goes on its kind's queue (an ambient one is attached at
    // once) only when it may light the receiver.
    bool ConsiderLight(LightData& light, ReceiverData& receiver) override;
    // An entity's scene graph becomes a receiver as RegisterLightReceiver
    // makes it, a handle's scene graph one without shadow exclusions.
    void HandleSceneGraphAddedMessage(SceneGraphAddedMessage* message,
                                      const tov::Category& category);

    // Makes the entity's scene graph a receiver (the entity must exist, be of
    // the receiver model and have a scene graph), lit at once by every light
    // that may light it and kept out of the shadow generators as its entity
    // says; false when it cannot. A receiver it had already is replaced.
    bool RegisterLightReceiver(tun::EntityID entity);
    // The same for the root of a handle's scene graph, without shadow
    // exclusions; false when the root is not a node.
    bool RegisterLightReceiver(KyObject* root, uint32_t handle);
    // Attaches every light that may light the node's receiver (a node that
    // is none is taken as the receiver of no entity), then refreshes the
    // node's effects.
    void LightNode(KyNode* node);
    // The handle's scene graph, made for the entity, becomes a receiver with
    // the entity's limits; false when the handle has no scene graph.
    bool AddEntityLights(uint32_t handle, tun::EntityID entity);
    // The entity's receiver is forgotten and its node lit by nothing; false
    // when the entity has none.
    bool RemoveEntityLights(tun::EntityID entity);
    // False for a light without an engine light or whose entity is gone;
    // otherwise the light's mode decides over the receiver's channel.
    bool AffectsReceiver(LightData& light, ReceiverData& receiver);

protected:
    void DrainAllCandidates(const ReceiverData& receiver, bool& changed) override;

private:
    uint32_t LightModeOf(LightData& light);
    int32_t ChannelOf(ReceiverData& receiver);
    // Every light that may light the receiver, attached to its node.
    void AttachAffectingLights(ReceiverData& receiver);

    ITQLightWorld* m_markers;
    ITQLightWorld m_noMarkers;
};
