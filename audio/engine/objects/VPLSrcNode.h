// The source stage of a voice: the first stage of its pipeline, which hands
// out buffers of interleaved frames decoded from the sound's media (or made
// by a source plug-in). This file holds what every source shares and the
// factory that picks a source for a playback instance.
//
// Thread safety: audio thread only.
#pragma once

#include <cstdint>

#include "audio/engine/plugin/AuCodec.h"

class CAuPlaybackInstance;

// Codec ids of our own media: (id << 16) | (company 0 << 4) | type 1.
constexpr AuPluginID AU_CODEC_PCM = 0x10001;
constexpr AuPluginID AU_CODEC_ADPCM = 0x20001;

class CAuVPLSrcNode : public IAuSoftwareCodec {
public:
    explicit CAuVPLSrcNode(CAuPlaybackInstance* instance) : m_pInstance(instance) {}

    // The source for the instance's source description, in the lower-engine
    // pool. Null when the description names nothing playable or the source
    // cannot be made; the instance is then told that its source ended
    // (reason 1).
    static CAuVPLSrcNode* Create(CAuPlaybackInstance* instance);
    // Destroys a source made by Create (or by a codec factory).
    static void Destroy(CAuVPLSrcNode* source);

    // Sources have no input: linking one does nothing.
    void SetInput(CAuVPLNode* /*input*/) final {}
    // A restart moves to where the instance asks, when it asks.
    AURESULT Restart() final { return ApplyStartSeek(); }

    // Asks GetBuffer for the frames and gives the buffer straight back; the
    // count becomes the frames it held (0 without one).
    AURESULT TimeSkip(uint32_t& frames) override;
    void ReleaseBuffer() override {}
    // The source frames still to read on its last pass; false while more
    // passes follow or when the source cannot tell.
    virtual bool FramesLeft(uint32_t& /*frames*/) const { return false; }
    void SuspendForVirtual(AuVirtualQueueBehavior /*behavior*/) override {}
    AURESULT ResumeFromVirtual(AuVirtualQueueBehavior /*behavior*/,
                               bool /*seekPending*/) override {
        return AU_Success;
    }
    // Seek when the instance has one pending, else AU_Success.
    virtual AURESULT ApplyStartSeek();

    // StartStream once: AU_Success also when started already; streamed
    // sources answer AU_FormatNotReady until their stream has data.
    AURESULT EnsureStarted();
    bool IsStarted() const { return (m_flags & kStarted) != 0; }
    // Tells the instance its source ended (with the reason StopNow takes),
    // then stops the stream.
    void Stop(uint32_t reason);
    // The instance's duration at its current pitch, and the duration
    // callback when the posting asked for it.
    void NotifyDuration();
    // The play-position table starts at 0 for the instance's playing id.
    void NotifyPlayStarted();
    void NotifyPlayPosition(float ms);

    CAuPlaybackInstance* Instance() const { return m_pInstance; }

protected:
    static constexpr uint8_t kStarted = 1;

    CAuPlaybackInstance* m_pInstance;  // the instance it feeds; outlives the source
    uint8_t m_flags = 0;
};

// A source plug-in stage for instances whose description names a source
// plug-in; installed by the plug-in source's file. Without it such sounds
// do not play.
using AuCreatePluginSourceFunc = CAuVPLSrcNode* (*)(CAuPlaybackInstance* instance);
void AuSetPluginSourceFactory(AuCreatePluginSourceFunc factory);
