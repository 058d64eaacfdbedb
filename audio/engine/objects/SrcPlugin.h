// The voice source of a sound fed by a source plug-in (tone generator, sine,
// silence...): it makes the plug-in named by the effect object that the
// sound's source description holds, and lets it fill the voice's buffers.
//
// Thread safety: audio thread only; parameter changes reach the clone
// through the game-parameter manager under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/objects/VPLSrcNode.h"

namespace AU {
class IAuPluginMemAlloc;
class IAuPluginParam;
class IAuSourcePlugin;
}  // namespace AU
class CAuSourceHost;

class CAuSrcPlugin final : public CAuVPLSrcNode {
public:
    // The layout a source plug-in starts from: one centre channel of planar
    // float samples.
    static constexpr uint32_t kDefaultFormat = 0xA4800004;
    static constexpr uint32_t kMotionRate = 375;

    // The source of an instance whose description names a source plug-in,
    // in the lower-engine pool; the factory the source factory calls.
    static CAuVPLSrcNode* Create(CAuPlaybackInstance* instance);

    explicit CAuSrcPlugin(CAuPlaybackInstance* instance) : CAuVPLSrcNode(instance) {}
    ~CAuSrcPlugin() override;

    void ReleaseBuffer() override;
    // The plug-in's own skip; one that cannot skip renders the frames.
    AURESULT TimeSkip(uint32_t& frames) override;
    void SuspendForVirtual(AuVirtualQueueBehavior behavior) override;
    // AU_Fail when the effect, the plug-in, its parameters or its context
    // cannot be had, when the plug-in refuses to start, or when it answers a
    // channel layout the mixer cannot take. Everything made is let go then.
    AURESULT StartStream() override;
    void StopStream() override;
    // A record of `maxFrames` frames the plug-in fills; its state is the
    // plug-in's. AU_Fail without a plug-in, AU_NoMoreData for 0 frames.
    void GetBuffer(AuMixBuffer& buffer) override;
    float GetDuration() const override;
    AURESULT StopLooping() override;
    AU::IAuPluginParam* QueryPluginParam() override { return m_params; }
    AURESULT Seek() override;

    AU::IAuSourcePlugin* Plugin() const { return m_plugin; }
    const AuAudioFormat& Format() const { return m_format; }

    // The channel layouts a plug-in source may produce.
    static bool IsSupportedChannelMask(uint32_t mask);

private:
    AU::IAuPluginMemAlloc* m_allocator = nullptr;
    AuPluginID m_pluginKey = 0;
    AU::IAuSourcePlugin* m_plugin = nullptr;
    AU::IAuPluginParam* m_params = nullptr;  // the effect's, cloned; the plug-in allocator's
    CAuSourceHost* m_context = nullptr;      // lower-engine pool
    AuAudioFormat m_format;
    AuMixBuffer m_buffer;       // the last record handed out, until ReleaseBuffer
    void* m_storage = nullptr;  // its storage, from the buffer cache
    uint32_t m_storageBytes = 0;
};
