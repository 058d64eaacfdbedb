// The effect stages of a voice: up to four plug-ins after the pitch stage,
// each pulling buffers from the stage before it. An in-place stage runs its
// plug-in on the buffer it receives; an out-of-place stage keeps its own
// output and consumes input at the plug-in's own rate (a time stretch).
//
// How the voice drives a stage each buffer: GetBuffer asks whether the stage
// has output without new input (AU_DataNeeded: fetch input upstream and hand
// it to ProcessBuffer); the record then carries the stage's output and its
// state; ReleaseBuffer gives the output back once the buffer is mixed.
//
// Thread safety: audio thread only; a stage belongs to one voice.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/objects/VPLNode.h"

namespace AU {
class IAuPlugin;
class IAuPluginMemAlloc;
class IAuPluginParam;
class IAuInPlaceEffectPlugin;
class IAuOutOfPlaceEffectPlugin;
}  // namespace AU
class CAuBankRecord;
class CAuFxBase;
class CAuPlaybackInstance;
class CAuVoiceEffectHost;

class CAuVPLEffectStage : public CAuVPLNode {
public:
    // Makes the stage of one chain slot: the effect's plug-in from the
    // registry, an in-place or out-of-place stage for it (lower-engine pool),
    // initialised. AU_Success with the stage; AU_InsufficientMemory when no
    // stage could be allocated (the chain cannot be built); any other result
    // leaves the slot empty: unknown plug-in, an asynchronous plug-in (a
    // voice never runs one), or the stage's own Init failure.
    [[nodiscard]] static AURESULT Create(const CAuFxBase& fx, uint32_t slot,
                                         CAuPlaybackInstance* instance, const AuAudioFormat& format,
                                         CAuVPLEffectStage*& stage);
    // Terminates and frees a stage that Create made; null is accepted.
    static void Destroy(CAuVPLEffectStage* stage);

    ~CAuVPLEffectStage() override = default;
    CAuVPLEffectStage(const CAuVPLEffectStage&) = delete;
    CAuVPLEffectStage& operator=(const CAuVPLEffectStage&) = delete;

    // Clones the effect's parameter object for this voice (AU_Fail when it
    // cannot), makes the context (AU_Fail), subscribes the clone to the
    // effect's game parameters, then runs the plug-in's Init and Reset.
    // `format` is planar float in the voice's channel mask.
    [[nodiscard]] AURESULT Init(AU::IAuPluginMemAlloc* allocator, const CAuFxBase& fx,
                                uint32_t slot, CAuPlaybackInstance* instance,
                                const AuAudioFormat& format);
    // Gives back everything Init took; runs once, also after a failed Init.
    virtual void Term();
    virtual void ReleasePlugin() = 0;
    // Whether the stage has output without new input: the record's state
    // says (AU_DataNeeded: hand it input through ProcessBuffer).
    virtual void GetBuffer(AuMixBuffer& buffer) = 0;
    // The record arrives with the input stage's output and leaves with this
    // stage's, or AU_DataNeeded when more input is needed first.
    virtual void ProcessBuffer(AuMixBuffer& buffer) = 0;

    void SuspendForVirtual(AuVirtualQueueBehavior behavior) override;
    AURESULT ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) override;
    AURESULT Restart() override;

    // The voice's bypass byte of this slot.
    void SetBypass(bool bypassed) { m_bypassed = bypassed; }
    bool IsBypassed() const { return m_bypassed; }
    bool IsFinished() const { return m_finished; }
    uint32_t Slot() const { return m_slot; }
    AuUniqueID FxId() const { return m_fxId; }
    // This voice's copy of the effect's parameters; null when the effect has
    // none. Parameter changes of live instances go to it.
    AU::IAuPluginParam* Params() const { return m_params; }
    CAuPlaybackInstance* Instance() const { return m_instance; }
    // A chained item took over the voice: the stage and its plug-in's host
    // answer for it from now on.
    void FollowInstance(CAuPlaybackInstance* instance);
    // Whether media the plug-in fetched keeps the bank loaded.
    bool UsesBank(const CAuBankRecord* bank) const;

protected:
    CAuVPLEffectStage() = default;
    virtual AU::IAuPlugin* Plugin() const = 0;
    // The stage's bypass or the instance's bypass of every effect; the first
    // bypassed buffer resets the plug-in.
    bool ApplyBypass();
    // Resets the plug-in and forgets buffered input.
    virtual void ResetProcessing();

    CAuPlaybackInstance* m_instance = nullptr;
    CAuVoiceEffectHost* m_context = nullptr;  // lower-engine pool
    AU::IAuPluginParam* m_params = nullptr;   // the clone, the plug-in allocator's
    AU::IAuPluginMemAlloc* m_allocator = nullptr;
    AuUniqueID m_fxId = 0;
    AuChannelMask m_channelMask = 0;
    uint32_t m_slot = 0;
    bool m_finished = false;  // the input reported its last buffer
    bool m_bypassed = false;
    bool m_bypassApplied = false;
    bool m_termed = false;
};

class CAuVPLInPlaceEffectStage final : public CAuVPLEffectStage {
public:
    explicit CAuVPLInPlaceEffectStage(AU::IAuInPlaceEffectPlugin* plugin) : m_plugin(plugin) {}
    ~CAuVPLInPlaceEffectStage() override { Term(); }

    void ReleaseBuffer() override;
    AURESULT TimeSkip(uint32_t& frames) override;
    void ReleasePlugin() override;
    void GetBuffer(AuMixBuffer& buffer) override;
    void ProcessBuffer(AuMixBuffer& buffer) override;

    AU::IAuInPlaceEffectPlugin* InPlacePlugin() const { return m_plugin; }

private:
    AU::IAuPlugin* Plugin() const override;
    void FreeScratch();

    AU::IAuInPlaceEffectPlugin* m_plugin;
    AuMixBuffer m_scratch;  // the tail's buffer once the input ended
};

class CAuVPLOutOfPlaceEffectStage final : public CAuVPLEffectStage {
public:
    explicit CAuVPLOutOfPlaceEffectStage(AU::IAuOutOfPlaceEffectPlugin* plugin)
        : m_plugin(plugin) {}
    ~CAuVPLOutOfPlaceEffectStage() override { Term(); }

    void Term() override;
    void ReleaseBuffer() override;
    AURESULT TimeSkip(uint32_t& frames) override;
    void ReleasePlugin() override;
    // Gives the buffered input back to the input stage.
    void ReleaseInput();
    void GetBuffer(AuMixBuffer& buffer) override;
    void ProcessBuffer(AuMixBuffer& buffer) override;

    AU::IAuOutOfPlaceEffectPlugin* OutOfPlacePlugin() const { return m_plugin; }

private:
    AU::IAuPlugin* Plugin() const override;
    void ResetProcessing() override;
    bool AllocateOutput(uint16_t frames, AuChannelMask channelMask);
    void FreeOutput();
    void CopyBypassed();
    void ReportPosition(uint32_t consumed, uint32_t inputOffsetAtStart);

    AU::IAuOutOfPlaceEffectPlugin* m_plugin;
    AuMixBuffer m_input;  // the input stage's record; its storage is the input's
    uint32_t m_inputOffset = 0;
    AuMixBuffer m_output;  // storage from the buffer cache; AU_DataNeeded when empty
    uint16_t m_requestedFrames = 0;
    // Time skipping: input frames the plug-in consumed, and frames the input
    // was asked to skip for them.
    uint64_t m_skipConsumed = 0;
    uint64_t m_skipInput = 0;
    // Position reporting: smoothed frames per buffer in and out, and the
    // input consumed since the last report.
    float m_averageInput = 1.0f;
    float m_averageOutput = 1.0f;
    uint32_t m_consumed = 0;
};
