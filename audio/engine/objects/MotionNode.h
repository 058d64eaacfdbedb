// A leaf of motion content: one source per kind of motion device. A play
// starts one motion instance for each source whose device some player has,
// so a game without that device pays for nothing.
//
// Thread safety: audio and bank threads under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/objects/Sound.h"

class CAuMotionNode final : public CAuLeafNode {
public:
    // One source of the node: what it plays and the device it is made for.
    struct Source {
        uint32_t key = 0;
        uint16_t companyId = 0;
        uint16_t deviceId = 0;
        float volumeOffset = 0.0f;  // dB
        AuSourceDescription description;
        CAuSourceDescriptor descriptor;  // what the voices read
    };

    // With one reference, in the node table; null without memory.
    static CAuMotionNode* Create(AuUniqueID id);
    explicit CAuMotionNode(AuUniqueID id);
    ~CAuMotionNode() override;

    AuNodeType NodeType() const override { return AuNodeMotionFx; }
    uint32_t NodeCategory() const override { return 10; }

    // A motion instance per source whose device is present; the request's
    // start offset counts in motion frames. AU_Success also when no source
    // finds its device (nothing plays); else the first failure.
    AURESULT Play(const AuActionPlayRequest& request) override;
    AURESULT ExecuteAction(AuActionRecord& record) override;
    AURESULT ExecuteActionExcept(AuActionRecord& record) override;
    // Without a motion bus here or above, the node joins the master motion
    // bus before it counts.
    AURESULT IncrementPlayCount(AuCountingRecord& record) override;
    // The node's feedback volume and its motion bus; AU_Fail without a bus.
    AURESULT GetMotionParameters(AuFeedbackParams& params, AuGameObjectID gameObject);
    void GetFeedbackParameters(AuFeedbackParams& params, AuGameObjectID gameObject,
                               bool first) override;

    AURESULT PrepareData() override;
    void UnPrepareData() override;

    // Nothing when the key is there; AU_Fail without memory.
    AURESULT AddSource(uint32_t key, uint16_t companyId, uint16_t deviceId);
    // The instances playing the source hear the difference.
    void SetSourceVolumeOffset(uint32_t key, float dB);
    float GetSourceVolumeOffset(uint32_t key) const;
    uint32_t NumSources() const { return m_sources.Length(); }
    const Source* SourceAt(uint32_t index) const { return m_sources[index]; }
    // The source an instance of this node reads, or null.
    const Source* SourceOf(const CAuSourceDescriptor* descriptor) const;

    // The body of item 17 after its id: the sources, the node's base
    // block, then (for a new node) loop count and loop range.
    // AU_BankReadShort when a block runs past the item.
    AURESULT SetInitialValues(AuItemCursor& cursor, bool alreadyExists, bool feedbackData);

    CAuPlaybackInstance* CreateInstance(const AuInstanceCreateInfo& info) override;

    // Output frames to motion frames: 96000 / rate output frames make one
    // buffer of 256 at 375 Hz.
    static uint32_t ToMotionFrames(uint32_t outputFrames, uint32_t outputRate);

private:
    Source* Find(uint32_t key) const;

    AuArray<Source*> m_sources;           // each in the default pool
    const Source* m_playing = nullptr;    // while Play makes an instance
};

// Lets the bank manager read motion node items.
void AuInstallMotionNodeReader();
