// The game's light service: which lights light which receivers. Each
// receiver gets every ambient light that may reach it and, of the point,
// spot and directional lights, the best ones up to its limit per kind. What
// may reach what is decided by the light's mode (from its flat model) and
// the receiver's light channel (from its entity, or from the fret-hand
// marker the session keeps for it).
//
// It stands on TQLightRecords, the narrow base that keeps the records until
// the core runtime's light service exists; the registration as the session's
// service (class id 0x01000615, priority 1480) comes with that service.
// Until then the headless build registers HeadlessLightService there.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Application/Win32/lights/LightRecords.h"

// What the light service reads of the entities around it. Each operation
// answers "absent" by default; the program installs one over the entity
// manager, the scene-graph service, the session's marker registry and the
// shadow manager, and tests record the calls.
class ITQLightWorld {
public:
    virtual ~ITQLightWorld() = default;
    virtual bool EntityExists(tun::EntityID /*entity*/) { return false; }
    virtual bool ModelIncludes(tun::EntityID /*entity*/, uint32_t /*modelId*/) { return false; }
    // False, and the value left alone, when the entity lacks the property.
    virtual bool ReadInt(tun::EntityID /*entity*/, uint32_t /*id*/, int32_t& /*value*/) {
        return false;
    }
    virtual bool ReadBool(tun::EntityID /*entity*/, uint32_t /*id*/, bool& /*value*/) {
        return false;
    }
    // The two channel values of the fret-hand marker the session keeps for
    // the entity; false when it keeps none.
    virtual bool FindMarkerChannels(tun::EntityID /*entity*/, int32_t& /*first*/,
                                    int32_t& /*second*/) {
        return false;
    }
    // The entity's scene graph, as the scene-graph service holds it.
    virtual KyNode* GetSceneGraph(tun::EntityID /*entity*/) { return nullptr; }
    // The node goes on the unaffected caster (or receiver) list of every
    // shadow generator.
    virtual void ExcludeShadowCaster(KyNode* /*node*/) {}
    virtual void ExcludeShadowReceiver(KyNode* /*node*/) {}
};

class TQLightService : public TQLightRecords {
public:
    // Light modes, from the light entity's flat model.
    static constexpr uint32_t kChannelLightModel = 0x19650432;  // mode 3
    static constexpr uint32_t kUnlitLightModel = 0xCB6E7E02;    // mode 2: lights nothing
    // Flat model of entities that may receive light.
    static constexpr uint32_t kReceiverModel = 0xC5124A2B;
    // Integer property: the receiver's light channel.
    static constexpr uint32_t kLightChannelProperty = 0xC416E35D;
    // Booleans: false keeps the node out of the shadow generators as a caster
    // (or as a receiver).
    static constexpr uint32_t kCastsShadowsProperty = 0xD89E9B12;
    static constexpr uint32_t kReceivesShadowsProperty = 0x90D6D437;

    // The world must outlive the service; null reads nothing.
    explicit TQLightService(ITQLightWorld* world);

    // Assigns again when a light or a receiver came since the last tick, then
    // forgets them. Answers 1: the service keeps ticking.
    int32_t OnTick();
    // A full assignment when the sort axis changed or incremental is not
    // allowed, else only what the additions need.
    void Update(bool incrementalAllowed);

    // Makes the entity's scene graph a receiver (it must exist and be a
    // receiver model) and lights it at once; false when it cannot.
    bool RegisterLightReceiver(tun::EntityID entity, const TQReceiverRecord& bounds);
    // The same for a bare root object, without shadow exclusions.
    bool RegisterLightReceiver(KyNode* root, const TQReceiverRecord& bounds);
    // Attaches every light that may light the node's receiver, then refreshes
    // the node's effects.
    void LightNode(KyNode* node);
    bool AffectsReceiver(TQLightRecord& light, TQReceiverRecord& receiver);

private:
    int32_t LightModeOf(TQLightRecord& light);
    int32_t ChannelOf(TQReceiverRecord& receiver);
    // A candidate goes by its kind: ambient is attached at once, the others
    // wait in their queue. True when something was attached.
    bool Offer(TQLightRecord& light, TQReceiverRecord& receiver);
    // A light the receiver is out of reach of: a forced pairing is still a
    // candidate, anything else is detached. True when something changed.
    bool Examine(TQLightRecord& light, TQReceiverRecord& receiver);
    bool Drain(std::priority_queue<TQLightCandidate>& queue, uint32_t limit,
               TQReceiverRecord& receiver);
    void Assign(const std::vector<TQReceiverRecord*>& receivers);
    bool Attach(KyNode* node, TQLightRecord& light);

    ITQLightWorld* m_world;
    ITQLightWorld m_nothing;
    bool m_autoUpdate = true;
    int32_t m_reserved = 0;  // the game's own field; nothing reads it yet
};
