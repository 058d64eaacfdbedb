// Buses: the mixing tree of the sound objects. Every sound or container
// routes to an output bus and buses route to a parent bus; the first bus a
// bank brings becomes the master bus. A bus adds its volume, LFE, pitch and
// low-pass to the voices below it, or, when it carries effects (or hosts the
// environments), is mixed apart by the lower engine, which then takes its
// volume and LFE. A bus ducks others: while sounds play under it each of its
// duck targets glides down to a set level, and back after the last sound
// stopped and its recovery time passed.
//
// Index
//   CAuBusBase           the child array
//   AuBusLowerEngine     where volume, LFE and effect changes go
//   CAuBus               parameters, ducking, the bank item
//
// Thread safety: the audio thread, or the bank thread while it reads an item,
// always under the engine's global lock; the bus has no lock of its own.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/objects/PropertyNode.h"

class AuItemCursor;

// A property node with children: the buses and motion buses.
class CAuBusBase : public CAuPropertyNode {
public:
    explicit CAuBusBase(AuUniqueID id);
    // The children forget this bus.
    ~CAuBusBase() override;

    AuNodeType NodeType() const override { return AuNodeBus; }
    AuRTPCSubscriberKind RtpcSubscriberKind() const override { return AuRTPCSubscriber_GlobalNode; }

    // AU_InvalidID for 0, AU_IDNotFound when the node is not loaded, else
    // CanAddChild's refusal, AU_Fail when the array cannot grow. A child
    // takes this bus as its output bus.
    AURESULT AddChild(AuUniqueID childId) override;
    // Always AU_Success; the child loses its output bus.
    AURESULT RemoveChild(AuUniqueID childId) override;
    uint32_t ChildCount() const override { return m_children.Length(); }
    CAuAudioNode* ChildAt(uint32_t index) const override { return m_children[index]; }
    uint32_t GetChildCount() const { return m_children.Length(); }
    // AU_Success, or why `child` cannot join.
    virtual AURESULT CanAddChild(CAuAudioNode* child) = 0;
    // A child that joined names this bus: as its output bus, or (motion
    // buses) as its feedback bus.
    virtual void LinkChild(CAuAudioNode* child) { child->SetOutputBus(this); }

    // Prepares every child; one that fails undoes those before it.
    AURESULT PrepareData() override;
    void UnPrepareData() override;

protected:
    bool IsBusNode() const override { return true; }

private:
    AuArray<CAuAudioNode*> m_children;  // in insertion order; not referenced
};

// Where a bus's volume, LFE and effect changes go: the lower engine's bus
// setters, which touch every stage that renders the bus. Tests record them.
struct AuBusLowerEngine {
    void (*setVolume)(CAuAudioNode* bus, float decibels);
    void (*addVolume)(CAuAudioNode* bus, float decibels);
    void (*setLFE)(CAuAudioNode* bus, float decibels);
    void (*addLFE)(CAuAudioNode* bus, float decibels);
    void (*setEffectBypass)(CAuAudioNode* bus, uint32_t bits, uint32_t mask);
    void (*setEffect)(CAuAudioNode* bus, uint32_t slot);
};
// Null puts the lower engine's setters back. Only while no audio runs.
void AuSetBusLowerEngine(const AuBusLowerEngine* target);

// What posts the action that ends a bus's recovery `ticket` after
// `delaySamples` (the engine installs its ducking release at start); AU_Fail,
// or none installed, leaves the bus to recover at once. Only while no audio
// runs.
using AuPostDuckRecovery = AURESULT (*)(AuUniqueID bus, uint32_t delaySamples, uint32_t ticket);
void AuSetPostDuckRecovery(AuPostDuckRecovery post);

class CAuBus : public CAuBusBase {
public:
    static constexpr uint32_t kMaxDucks = 100;
    static constexpr float kDefaultMaxDuckVolume = -96.3f;

    enum DuckState : uint8_t {
        DuckIdle = 0,
        Ducking = 1,      // something plays under the bus
        DuckHolding = 2,  // the last sound stopped; the recovery time runs
    };

    // A new bus with one reference (the bank's), in the node table; the
    // master bus when there is none yet. Null without memory.
    static CAuBus* Create(AuUniqueID id);
    explicit CAuBus(AuUniqueID id);
    // Lets its targets recover at once, stops the glides on it, and clears
    // the master bus when it was that.
    ~CAuBus() override;

    CAuBus* AsBus() override { return this; }
    AURESULT CanAddChild(CAuAudioNode* child) override;

    // --- parameters ---
    // dB: own value, game parameter, states, global record and the duck
    // total, plus the parent's unless the parent is mixed apart (mode 1
    // always adds it).
    float GetVolume(uint32_t mode);
    float GetLFE(uint32_t mode);
    // A bus mixed apart leaves volume and LFE to the lower engine.
    AURESULT GetAudioParameters(AuAudioParams& params, uint32_t mask,
                                AuArray<AuModifierItem>* modifiers, AuGameObjectID gameObject,
                                bool drawRandom, AuAudioParams* randomOffsets,
                                bool followBus) override;
    // Effects in a slot, the environments, or the master bus: the lower
    // engine mixes the bus apart and applies its volume.
    bool IsMixedSeparately() const;
    bool IsMasterBus() const;
    void RecalcNotification() override;
    // Volume and LFE changes of a bus mixed apart go to the lower engine
    // instead of to the voices.
    void ParamNotification(AuNotificationRecord& record) override;
    void BusParamNotification(AuNotificationRecord& record) override;
    // A bus's effects are its own: the changes go to the lower engine, not
    // to the voices below.
    void BypassFxNotification(uint32_t bits, uint32_t mask, AuGameObjectID gameObject,
                              const AuArray<AuGameObjectID>* exceptions) override;
    void UpdateFxNotification(uint32_t slot) override;
    // A bus limits its voices across every game object: a limit asked for
    // one object leaves it alone, and a game parameter only moves a limit
    // the bus already has.
    void SetMaxNumInstances(uint16_t count, AuGameObjectID gameObject,
                            const AuArray<AuGameObjectID>* exceptions, bool fromRtpc) override;

    // --- ducking ---
    // Inserts or replaces what this bus does to `target`; AU_Fail when 100
    // targets are listed.
    AURESULT AddDuck(AuUniqueID target, float volume, int32_t fadeOutMs, int32_t fadeInMs,
                     AuCurveInterpolation curve);
    // On the target: the ducker's share glides to `volume` over the fade.
    // AU_Fail when 100 duckers are listed.
    AURESULT Duck(AuUniqueID ducker, float volume, int32_t fadeOutMs, AuCurveInterpolation curve);
    // The ducker's share glides back to 0 dB.
    void Unduck(AuUniqueID ducker, int32_t fadeInMs, AuCurveInterpolation curve);
    // The ducker's share stops where its glide is.
    void HoldDuck(AuUniqueID ducker);
    // Every target hears this bus's duck state.
    void UpdateDucks();
    // The recovery action of `ticket` ran: a bus holding for that recovery
    // lets its targets go (one posted by an earlier stop changes nothing).
    void EndRecovery(uint32_t ticket);
    // The larger of the floor and the sum of every ducker's share.
    float DuckTotal() const;
    // The ducker's share now; 0 when it ducks nothing here.
    float DuckOf(AuUniqueID ducker) const;
    DuckState GetDuckState() const { return m_duckState; }
    uint32_t RecoverySamples() const { return m_recoverySamples; }
    float MaxDuckVolume() const { return m_maxDuckVolume; }
    uint32_t NumDucks() const { return m_ducks.Length(); }

    // --- bank item ---
    // The body after the item's id: parent bus, parameters, recovery, ducks,
    // effects, game parameters, states and (banks with motion) feedback.
    AURESULT SetInitialValues(AuItemCursor& cursor, bool feedbackData);
    void SetChannelMask(uint16_t mask) override { m_channelMask = mask; }
    uint16_t GetChannelMask() const { return m_channelMask; }
    bool IsEnvironmentBus() const override { return m_environment; }
    void SetEnvironmentBus(bool environment) override { m_environment = environment; }

protected:
    void PlayCountChanged(uint32_t playCount, bool increased) override;
    // The master bus passes the mixing question on, like a bus without
    // effects: its stage is the output itself.
    bool MixesItself() const override { return (m_environment || HoldsAnyFx()) && !IsMasterBus(); }

private:
    struct DuckEntry {
        AuUniqueID target;
        float volume;  // dB
        int32_t fadeOutMs;
        int32_t fadeInMs;
        AuCurveInterpolation curve;
    };
    // What one ducker does to this bus now, moved by its glide.
    class DuckValue final : public IAuTransitionUser {
    public:
        DuckValue(CAuBus* owner, AuUniqueID ducker) : owner(owner), ducker(ducker) {}
        void TransUpdate(uint32_t kind, float value, bool done) override;

        CAuBus* owner;
        AuUniqueID ducker;
        float current = 0.0f;  // dB
        CAuTransition* glide = nullptr;
    };

    DuckValue* FindDuckValue(AuUniqueID ducker) const;
    void Glide(DuckValue& value, float target, int32_t timeMs, AuCurveInterpolation curve);
    // The duck total moved from `previousTotal`: the voices or the lower
    // engine hear the difference.
    void DuckMoved(float previousTotal);
    // The volume or LFE of this bus and its parents, for the lower engine.
    float SumUp(uint32_t mask, uint32_t mode);

    uint32_t m_recoverySamples = 0;
    float m_maxDuckVolume = kDefaultMaxDuckVolume;
    uint32_t m_recoveryTicket = 0;  // counts the recoveries posted
    AuArray<DuckEntry> m_ducks;
    AuArray<DuckValue*> m_duckedBy;  // default pool, each owned here
    DuckState m_duckState = DuckIdle;
    uint16_t m_channelMask = 0;
    bool m_environment = false;
};

// The bank's reader of bus items; at engine start.
void AuInstallBusReader();
