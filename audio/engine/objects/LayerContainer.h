// The layer container plays all of its children at once; its layers drive
// some of the children's parameters by game parameters and fade them
// against each other along a crossfade game parameter.
//
// Thread safety: the audio thread and the bank thread under the engine's
// global lock; a layer's references take the layers table's lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/Curves.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/objects/ContainerBase.h"

class CAuLayerContainer;

class CAuLayer final : public CAuIndexedObject,
                       public IAuAttachedLayer,
                       public IAuRTPCTarget,
                       public IAuRTPCListener {
public:
    // With one reference, in the layers table; null without memory.
    static CAuLayer* Create(AuUniqueID id);
    explicit CAuLayer(AuUniqueID id);
    // Ends the subscriptions and lets go of the children and the curves.
    ~CAuLayer() override;

    // The layer body after its id: driven game parameters, the crossfade
    // parameter and its default, the associated children with their
    // curves. AU_BankReadShort when it runs past the item; AU_Fail when a
    // subscription cannot be kept.
    AURESULT SetInitialValues(AuItemCursor& cursor);

    // A new owner (or none): every attached child is detached first, then
    // the children already under the new owner attach.
    void SetOwner(CAuLayerContainer* owner);
    CAuLayerContainer* Owner() const { return m_owner; }
    // Attaches the child when it is one of the layer's and lies under the
    // owner; AU_Fail when it belongs to another parent.
    AURESULT AttachChild(AuUniqueID childId);
    // AU_StateObjectNotLoaded when the layer lists no such child.
    AURESULT DetachChild(AuUniqueID childId);
    // The curve of an associated child (added when new); no points clear it.
    AURESULT SetChildCurve(AuUniqueID childId, const AuCurvePoint* points, uint32_t count);
    void SetCrossfade(AuUniqueID rtpcId, float defaultValue);
    bool IsAttached(AuUniqueID childId) const;

    // The child's gain from this layer for the object: the crossfade curve in
    // dB turned to 0..1; `applies` is false when the gain changes nothing.
    float CrossfadeGain(AuUniqueID childId, AuGameObjectID gameObject, bool& applies) const;
    // The same at the crossfade value `x`; 1 without a curve.
    float CrossfadeGainAt(AuUniqueID childId, float x) const;

    // IAuAttachedLayer
    void AddLayerParameters(const CAuActorNode& child, AuAudioParams& params, uint32_t mask,
                            AuArray<AuModifierItem>* modifiers, AuGameObjectID gameObject) override;
    void ForgetChild(const CAuActorNode& child) override;
    // IAuRTPCTarget: a driven parameter moved, so the attached children hear
    // the difference.
    AURESULT SetParamFromRtpc(const AuRTPCChange& change) override;
    bool IsRtpcActive() const override;
    void RefreshRtpc(uint32_t paramId, float value) override;
    // IAuRTPCListener: the crossfade parameter moved.
    void OnRTPCChange(AuUniqueID rtpcId, AuGameObjectID gameObject, float value) override;

private:
    struct Association {
        AuUniqueID childId;
        CAuActorNode* child;  // while attached; not held (the child detaches)
        AuCurvePoint* points;
        uint32_t count;
    };
    Association* Find(AuUniqueID childId);
    const Association* Find(AuUniqueID childId) const;
    float GainAt(const Association& entry, float x) const;
    void Detach(Association& entry);
    void DetachAll();

    CAuLayerContainer* m_owner = nullptr;
    uint32_t m_drivenParams = 0;  // bit n: parameter id n follows a game parameter
    AuUniqueID m_crossfadeId = 0;
    float m_defaultCrossfade = 0.0f;
    bool m_listening = false;  // registered with the game-parameter manager
    AuArray<Association> m_children;
};

class CAuLayerContainer : public CAuMultiPlayContainer {
public:
    static CAuLayerContainer* Create(AuUniqueID id);
    explicit CAuLayerContainer(AuUniqueID id);
    // Each layer loses its owner and is released.
    ~CAuLayerContainer() override;

    AuNodeType NodeType() const override { return AuNodeLayerCntr; }
    // Every child in order with a copy of the request; the first failure
    // ends the loop and is answered.
    AURESULT Play(const AuActionPlayRequest& request) override;
    // The layers attach a child that is theirs, and let go of it first on
    // removal.
    AURESULT AddChild(AuUniqueID childId) override;
    AURESULT RemoveChild(AuUniqueID childId) override;

    // Takes over the reference; AU_Fail when the array cannot grow.
    AURESULT AddLayer(CAuLayer* layer);
    uint32_t NumLayerObjects() const { return m_layerObjects.Length(); }
    CAuLayer* LayerAt(uint32_t index) const { return m_layerObjects[index]; }

    // The body of an item of type 9 after its id.
    AURESULT SetInitialValues(AuItemCursor& cursor);

private:
    AuArray<CAuLayer*> m_layerObjects;
};

// Lets the bank manager read layer-container items.
void AuInstallLayerContainerReader();
