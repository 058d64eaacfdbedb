// The shared behaviour of voice sources and the factory that picks one.
#include "audio/engine/objects/VPLSrcNode.h"

#include <algorithm>
#include <cmath>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/SourceDescriptor.h"
#include "audio/engine/objects/SrcCodecs.h"
#include "audio/engine/plugin/PluginRegistry.h"

namespace {

// Picks the source for a playback instance and gives all sources their common start, stop, skip
// and notification behaviour. Create reads the instance's source description and lets MakeSource
// choose by source type and codec id. The resulting node keeps a pointer to the instance, through
// which it learns of pending seeks and reports progress, duration and its end. EnsureStarted
// guards the stream start, and NotifyDuration relies on its flag.
AuCreatePluginSourceFunc g_createPluginSource = nullptr;

CAuVPLSrcNode* MakeSource(CAuPlaybackInstance* instance, const CAuSourceDescriptor& source) {
    const AuSourceType type = source.SourceType();
    const AuPluginID id = source.CodecId();
    if (type == AuSourceType_Plugin) {
        return g_createPluginSource != nullptr ? g_createPluginSource(instance) : nullptr;
    }
    // The codec number sits above the low 16 bits, so an id below 0x10000 names no codec.
    if (type == AuSourceType_None || id < 0x10000) return nullptr;
    const bool streamed = type == AuSourceType_File;
    const bool inMemory = type == AuSourceType_Memory;
    IAuSoftwareCodec* codec = nullptr;
    // 0x10001 gives 1 for PCM and 0x20001 gives 2 for ADPCM; other numbers go to the registry of
    // codec plug-ins.
    if ((id >> 16) == 1) {
        if (streamed) codec = AuCreateFilePCMSource(instance);
        if (inMemory) codec = AuCreateBankPCMSource(instance);
    } else if ((id >> 16) == 2) {
        if (streamed) codec = AuCreateFileADPCMSource(instance);
        if (inMemory) codec = AuCreateBankADPCMSource(instance);
    } else {
        codec = CAuPluginRegistry::Get().CreateCodecSource(instance, streamed, id);
    }
    // Every codec derives from CAuVPLSrcNode; the interface only lets the
    // registry's factories be typed without this header.
    return static_cast<CAuVPLSrcNode*>(codec);
}

}  // namespace

void AuSetPluginSourceFactory(AuCreatePluginSourceFunc factory) {
    g_createPluginSource = factory;
}

CAuVPLSrcNode* CAuVPLSrcNode::Create(CAuPlaybackInstance* instance) {
    if (instance == nullptr) return nullptr;
    const CAuSourceDescriptor* source = instance->SourceDescriptor();
    CAuVPLSrcNode* node = source != nullptr ? MakeSource(instance, *source) : nullptr;
    // Covers both a missing description and a failed creation, so the instance does not wait for a
    // source that will never come.
    if (node == nullptr) instance->StopNow(1, true);
    return node;
}

void CAuVPLSrcNode::Destroy(CAuVPLSrcNode* source) {
    AuDelete(g_LEngineDefaultPoolId, source);
}

AURESULT CAuVPLSrcNode::TimeSkip(uint32_t& frames) {
    AuMixBuffer buffer;
    // A larger request is cut, not wrapped: 70000 becomes 65535, and the returned count tells the
    // caller how much is left.
    buffer.maxFrames = static_cast<uint16_t>(std::min<uint32_t>(frames, 0xFFFF));
    GetBuffer(buffer);
    const AURESULT result = buffer.state;
    if (buffer.data != nullptr || buffer.validFrames > 0) {
        // Count and state are read before the buffer goes back.
        frames = buffer.validFrames;
        ReleaseBuffer();
    } else {
        frames = 0;
    }
    return result;
}

AURESULT CAuVPLSrcNode::ApplyStartSeek() {
    if (m_pInstance != nullptr && m_pInstance->IsSeekPending()) return Seek();
    return AU_Success;
}

AURESULT CAuVPLSrcNode::EnsureStarted() {
    if (IsStarted()) return AU_Success;
    const AURESULT result = StartStream();
    // Set on success only, so a stream that was not ready is tried again at the next call.
    if (result == AU_Success) m_flags |= kStarted;
    return result;
}

void CAuVPLSrcNode::Stop(uint32_t reason) {
    if (m_pInstance != nullptr) m_pInstance->StopNow(reason, true);
    StopStream();
}

void CAuVPLSrcNode::NotifyDuration() {
    if (m_pInstance == nullptr) return;
    const float duration = IsStarted() ? GetDuration() : 0.0f;
    // Pitch is in cents, 1200 to the octave: at +1200 the ratio is 2 and a duration of 3000 is
    // reported as 1500.
    const float ratio = std::exp2(m_pInstance->GetEffectivePitch() / 1200.0f);
    if (g_pPlayingMgr == nullptr) return;
    const CAuSourceDescriptor* source = m_pInstance->SourceDescriptor();
    g_pPlayingMgr->NotifyDuration(m_pInstance->PlayingID(), duration, duration / ratio,
                                  source != nullptr ? source->MediaId() : 0);
}

void CAuVPLSrcNode::NotifyPlayStarted() {
    if (m_pInstance == nullptr) return;
    m_pInstance->SetVoiceProgress(CAuPlaybackInstance::kVoiceStarting);
    // Position 0 does not count as playing, so the progress stays at kVoiceStarting until a later
    // position is above 0.
    NotifyPlayPosition(0.0f);
}

void CAuVPLSrcNode::NotifyPlayPosition(float ms) {
    if (m_pInstance == nullptr) return;
    if (ms > 0.0f) m_pInstance->SetVoiceProgress(CAuPlaybackInstance::kVoicePlaying);
    if (g_pPositionRepository == nullptr ||
        (m_pInstance->CallbackFlags() & AU_EnableGetSourcePlayPosition) == 0) {
        return;
    }
    const uint32_t rate = m_pInstance->SourceFormat().sampleRate;
    AuPositionInfo info;
    // Milliseconds to source frames: 500 ms at 48000 Hz is 24000.
    info.position = static_cast<uint32_t>(ms * static_cast<float>(rate) * 0.001f);
    info.sampleRate = rate;
    (void)g_pPositionRepository->SetPosition(m_pInstance->PlayingID(), info, this);
}
