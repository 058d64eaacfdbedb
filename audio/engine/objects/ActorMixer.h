// The actor-mixer: groups sound objects under shared parameters, effects and
// limits, but is never played itself.
//
// Thread safety: the audio thread and the bank thread under the engine's
// global lock.
#pragma once

#include "audio/engine/objects/ContainerBase.h"

class CAuActorMixer : public CAuContainerNode {
public:
    // With one reference, in the node table; null without memory.
    static CAuActorMixer* Create(AuUniqueID id);
    explicit CAuActorMixer(AuUniqueID id) : CAuContainerNode(id) {}

    AuNodeType NodeType() const override { return AuNodeActorMixer; }
    // An actor-mixer is not played: nothing starts and 0 is answered.
    AURESULT Play(const AuActionPlayRequest& /*request*/) override { return AU_NotImplemented; }

    // Any node but a bus (AU_NotCompatible), then the parent and self rules;
    // no count limit.
    AURESULT CanAddChild(const CAuAudioNode& child) const;

    // The body of an item of type 7 after its id: the node's base block,
    // then the children.
    AURESULT SetInitialValues(AuItemCursor& cursor);

protected:
    AURESULT AcceptChild(CAuAudioNode* child) override;
};

// Lets the bank manager read actor-mixer items.
void AuInstallActorMixerReader();
