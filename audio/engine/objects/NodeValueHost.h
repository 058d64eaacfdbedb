// The node side of value, effect-bypass and state-usage actions: a change an
// action asks for reaches the property node's run-time records (through a
// fade when it has a time), its effect-bypass bits or its state usage.
//
// Thread safety: audio thread, under the engine's global lock (actions run
// inside the audio pass).
#pragma once

#include "audio/engine/core/EngineActionHost.h"

class CAuNodeValueHost final : public IAuNodeValueHost {
public:
    void SetNodeValue(CAuAudioNode& node, const AuActionValueChange& change) override;
    // For one object: its offset goes back to none. For every object: the
    // node's reset, which also clears what each object set.
    void ResetNodeValue(CAuAudioNode& node, const AuActionValueChange& change) override;
    void ResetNodeValueAllObjects(CAuAudioNode& node, const AuActionValueChange& change) override;
    void GetModifiedNodes(AuGameObjectID object, AuArray<AuUniqueID>& nodes) override;
    void SetBypass(CAuAudioNode& node, uint32_t value, uint32_t mask,
                   AuGameObjectID object) override;
    void ResetBypass(CAuAudioNode& node, uint32_t mask, AuGameObjectID object) override;
    void SetStateUsage(CAuAudioNode& node, bool useState) override;
};

// The engine's one host; the engine installs it at start.
CAuNodeValueHost& AuNodeValueHost();
