// The engine behind the actions: pending actions go to the audio manager's
// lists, plays to the node player, game syncs to their managers.
//
// Thread safety: audio thread, under the engine's global lock.
#pragma once

#include "audio/engine/objects/Action.h"

// Starts a node for a play request; the playback instances install it.
// Without one every play is refused with AU_Fail.
using AuNodePlayer = AURESULT (*)(CAuAudioNode& node, const AuActionPlayRequest& request);
void AuSetNodePlayer(AuNodePlayer player);
AuNodePlayer AuGetNodePlayer();

// Node values, effect bypass and state usage, installed by the nodes'
// value keeper; without one those actions change nothing.
class IAuNodeValueHost {
public:
    virtual void SetNodeValue(CAuAudioNode& node, const AuActionValueChange& change) = 0;
    virtual void ResetNodeValue(CAuAudioNode& node, const AuActionValueChange& change) = 0;
    virtual void ResetNodeValueAllObjects(CAuAudioNode& node,
                                          const AuActionValueChange& change) = 0;
    virtual void GetModifiedNodes(AuGameObjectID object, AuArray<AuUniqueID>& nodes) = 0;
    virtual void SetBypass(CAuAudioNode& node, uint32_t value, uint32_t mask,
                           AuGameObjectID object) = 0;
    virtual void ResetBypass(CAuAudioNode& node, uint32_t mask, AuGameObjectID object) = 0;
    virtual void SetStateUsage(CAuAudioNode& node, bool useState) = 0;

protected:
    ~IAuNodeValueHost() = default;
};
void AuSetNodeValueHost(IAuNodeValueHost* host);

// Every dynamic sequence of an object hears a stop, pause or resume.
using AuDynamicSequenceHook = void (*)(const AuActionRecord& record);
void AuSetDynamicSequenceHook(AuDynamicSequenceHook hook);

class CAuEngineActionHost final : public IAuActionHost {
public:
    void StopPendingActions(AuUniqueID node, AuGameObjectID object) override;
    void StopPendingActionsOfNode(AuUniqueID node) override;
    void StopPausedActionsOfNode(AuUniqueID node) override;
    void StopPendingPlayActions(AuUniqueID node, AuGameObjectID object) override;
    void PausePendingActions(AuUniqueID node, AuGameObjectID object, bool allKinds) override;
    void ResumePausedActions(AuUniqueID node, AuGameObjectID object, bool force) override;
    void StopPendingActionsExcept(AuGameObjectID object, const AuUniqueID* list,
                                  uint32_t count) override;
    void PausePendingActionsExcept(AuGameObjectID object, const AuUniqueID* list, uint32_t count,
                                   bool allKinds) override;
    void ResumePausedActionsExcept(AuGameObjectID object, const AuUniqueID* list, uint32_t count,
                                   bool force) override;
    void ActOnDynamicSequences(const AuActionRecord& record) override;
    CAuAudioNode* GetMasterMotionBusAndAddRef() override;
    AURESULT Play(CAuAudioNode& node, const AuActionPlayRequest& request) override;
    void SetNodeValue(CAuAudioNode& node, const AuActionValueChange& change) override;
    void ResetNodeValue(CAuAudioNode& node, const AuActionValueChange& change) override;
    void ResetNodeValueAllObjects(CAuAudioNode& node, const AuActionValueChange& change) override;
    void GetModifiedNodes(AuGameObjectID object, AuArray<AuUniqueID>& nodes) override;
    void SetBypass(CAuAudioNode& node, uint32_t value, uint32_t mask,
                   AuGameObjectID object) override;
    void ResetBypass(CAuAudioNode& node, uint32_t mask, AuGameObjectID object) override;
    void SetStateUsage(CAuAudioNode& node, bool useState) override;
    void SetGameParameter(AuUniqueID parameter, float value, AuGameObjectID object, int32_t fadeMs,
                          uint32_t curve, AuValueMeaning meaning) override;
    void ResetGameParameter(AuUniqueID parameter, AuGameObjectID object, int32_t fadeMs,
                            uint32_t curve) override;
    void SetState(AuUniqueID group, AuUniqueID state) override;
    void SetSwitch(AuUniqueID group, AuUniqueID value, AuGameObjectID object) override;
    void PostTrigger(AuUniqueID trigger, AuGameObjectID object) override;
};

// The engine's host; installed at start-up.
CAuEngineActionHost& AuEngineActionHost();
