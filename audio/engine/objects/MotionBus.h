// The bus of motion output. The first one made becomes the master motion
// bus, which takes the motion of every node that names no motion bus of its
// own (the engine's default motion bus); it stays master until it goes.
//
// Thread safety: audio and bank threads under the engine's global lock; the
// master slot also under the node table's lock.
#pragma once

#include "audio/engine/objects/Bus.h"

class CAuMotionBus final : public CAuBus {
public:
    // A new motion bus with one reference (the bank's), in the node table;
    // the master motion bus when there is none. Null without memory.
    static CAuMotionBus* Create(AuUniqueID id);
    explicit CAuMotionBus(AuUniqueID id);
    // Empties the master slot when it held this bus.
    ~CAuMotionBus() override;

    AuNodeType NodeType() const override { return AuNodeMotionBus; }
    // A child is one with motion feedback: AU_AlreadyConnected when it is
    // one already, AU_CannotAddItselfAsAChild, AU_Fail for a node that
    // carries no feedback.
    AURESULT CanAddChild(CAuAudioNode* child) override;
    void LinkChild(CAuAudioNode* child) override;

    // What moves the bus's volume or pitch moves the motion under it: the
    // change goes on as feedback volume, or as the pitch only motion
    // instances take. Other kinds pass unchanged.
    void ParamNotification(AuNotificationRecord& record) override;
    // Adds the bus's feedback volume and low-pass, its own volume and pitch
    // (states, value, game parameter, global record), then the parent motion
    // bus's; `first` does not matter to a bus.
    void GetFeedbackParameters(AuFeedbackParams& params, AuGameObjectID gameObject,
                               bool first) override;

private:
    void AddOwnFeedback(AuFeedbackParams& params, AuGameObjectID gameObject);
};

// Reads bank item 16 (the bus layout) into motion buses.
void AuInstallMotionBusReader();
