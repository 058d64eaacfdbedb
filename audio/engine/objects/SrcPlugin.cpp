// The plug-in voice source.
#include "audio/engine/objects/SrcPlugin.h"

#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PitchResampler.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/PluginHosts.h"
#include "audio/engine/objects/SourceDescriptor.h"
#include "audio/engine/plugin/PluginRegistry.h"

namespace {

// Sounds whose description names a source plug-in are made here; the source
// factory knows this file only through the hook.
const bool g_factoryInstalled = (AuSetPluginSourceFactory(&CAuSrcPlugin::Create), true);

// A null or non-motion instance gets the pitch resampler's output rate. StartStream offers this
// rate to the plug-in and Seek divides by it, so both must take it from here.
uint32_t OutputRateOf(const CAuPlaybackInstance* instance) {
    if (instance != nullptr && instance->IsMotion()) return CAuSrcPlugin::kMotionRate;
    return CAuPitchResampler::OutputRate().sampleRate;
}

}  // namespace

// The node comes from the lower-engine pool and makes no plug-in yet; that waits for StartStream,
// so a failure there still leaves a node that can be deleted.
CAuVPLSrcNode* CAuSrcPlugin::Create(CAuPlaybackInstance* instance) {
    (void)g_factoryInstalled;
    return AuNew<CAuSrcPlugin>(g_LEngineDefaultPoolId, instance);
}

CAuSrcPlugin::~CAuSrcPlugin() {
    // Covers a node deleted while its stream is running. After an earlier StopStream the pointers
    // are already null, so nothing is let go twice.
    StopStream();
}

// Masks are compared whole, not bit by bit: 0x7 passes, while 0x5 is refused although both its
// bits occur in accepted masks.
bool CAuSrcPlugin::IsSupportedChannelMask(uint32_t mask) {
    switch (mask) {
        case 0x3:
        case 0x4:
        case 0x7:
        case 0x8:
        case 0xB:
        case 0xC:
        case 0xF:
        case 0x33:
        case 0x37:
        case 0x3B:
        case 0x3F:
            return true;
        default:
            return false;
    }
}

// Each step runs only while result is AU_Success, so the first failure skips the rest and reaches
// the one cleanup at the end. Whatever the cause, the caller sees AU_Fail.
AURESULT CAuSrcPlugin::StartStream() {
    const CAuSourceDescriptor* source =
        m_pInstance != nullptr ? m_pInstance->SourceDescriptor() : nullptr;
    if (source == nullptr || g_pIndex == nullptr) return AU_Fail;
    // A plug-in source names its effect object where a codec names media.
    auto* fx = static_cast<CAuFxBase*>(g_pIndex->GetPtrAndAddRef(AuIdxEffect, source->MediaId()));
    if (fx == nullptr) return AU_Fail;
    // The key is copied out because the effect's reference is given back before the plug-in is
    // started.
    m_pluginKey = fx->PluginKey();
    m_allocator = &CAuPluginAllocator::Default();
    AURESULT result = AU_Fail;
    AU::IAuPlugin* plugin = nullptr;
    // Only a source plug-in may be run as one: the key's type comes from the
    // bank, and an effect behind it would be called through the wrong table.
    if ((m_pluginKey & 0xF) == AU::AuPluginTypeSource &&
        CAuPluginRegistry::Get().CreatePlugin(m_allocator, m_pluginKey, plugin) == AU_Success) {
        m_plugin = static_cast<AU::IAuSourcePlugin*>(plugin);
        result = AU_Success;
    }
    // An effect without parameters is no failure: m_params stays null and Init gets null.
    if (result == AU_Success && fx->Params() != nullptr) {
        m_params = fx->Params()->Clone(m_allocator);
        if (m_params == nullptr) {
            result = AU_Fail;
        } else {
            // The clone is subscribed, not the effect's own block, so game-parameter changes for
            // this object stay with this voice.
            fx->SubscribeRTPCs(*m_params, m_pInstance->GameObjectID());
        }
    }
    // No path returns between taking the reference and this line, so it is given back on failure
    // too.
    fx->Release();
    if (result == AU_Success) {
        m_context = AuNew<CAuSourceHost>(g_LEngineDefaultPoolId, m_pInstance);
        if (m_context == nullptr) result = AU_Fail;
    }
    if (result == AU_Success) {
        // The format is preset before Init, which receives it and may answer another; hence the
        // channel mask is tested only afterwards.
        m_format.sampleRate = OutputRateOf(m_pInstance);
        m_format.packed = kDefaultFormat;
        AU::AuPluginInfo info;
        (void)m_plugin->GetPluginInfo(info);
        result = m_plugin->Init(m_allocator, m_context, m_params, m_format);
    }
    if (result == AU_Success && !IsSupportedChannelMask(m_format.GetChannelMask())) {
        result = AU_Fail;
    }
    if (result == AU_Success) result = m_plugin->Reset();
    if (result != AU_Success) {
        StopStream();
        return AU_Fail;
    }
    // Reported last, so the instance learns only a format that was accepted.
    m_pInstance->SetSourceFormat(m_format.sampleRate, m_format.packed);
    return AU_Success;
}

// The plug-in is terminated before its context and parameters go, since it was given both at Init.
void CAuSrcPlugin::StopStream() {
    ReleaseBuffer();
    if (m_plugin != nullptr) m_plugin->Term(m_allocator);
    m_plugin = nullptr;
    AuDelete(g_LEngineDefaultPoolId, m_context);
    m_context = nullptr;
    if (m_params != nullptr) {
        // Must come before Term, or the manager would go on holding a parameter block that no
        // longer exists.
        if (g_pRTPCMgr != nullptr) g_pRTPCMgr->UnsubscribeRTPC(m_params);
        m_params->Term(m_allocator);
        m_params = nullptr;
    }
}

void CAuSrcPlugin::GetBuffer(AuMixBuffer& buffer) {
    if (m_plugin == nullptr) {
        buffer.data = nullptr;
        buffer.validFrames = 0;
        buffer.state = AU_Fail;
        return;
    }
    const uint16_t frames = buffer.maxFrames;
    if (frames == 0) {
        // Leaves before ReleaseBuffer, so the storage of the previous record stays held.
        buffer.state = AU_NoMoreData;
        return;
    }
    // The storage handed out by the previous call goes back to the cache here, so a caller must be
    // done with it before asking again.
    ReleaseBuffer();
    const uint32_t channels = m_format.GetNumChannels();
    // Planar storage is channels x frames floats; interleaved, frames x the
    // block align.
    m_storageBytes = m_format.GetInterleaveID() == AU_INTERLEAVED
                         ? frames * m_format.GetBlockAlign()
                         : frames * channels * static_cast<uint32_t>(sizeof(float));
    // For 512 frames of two planar channels this asks for 512 x 2 x 4 = 4096 bytes. The size is
    // kept because the cache wants it back with the pointer.
    m_storage = CAuLowerEngine::GetCachedBuffer(m_storageBytes);
    if (m_storage == nullptr) {
        m_storageBytes = 0;
        buffer.data = nullptr;
        buffer.validFrames = 0;
        buffer.state = AU_Fail;
        return;
    }
    buffer.data = static_cast<float*>(m_storage);
    buffer.channelMask = m_format.GetChannelMask();
    buffer.maxFrames = frames;
    buffer.validFrames = 0;
    // Starting values only: Execute gets the record itself and sets the frame count and state.
    buffer.state = AU_DataNeeded;
    m_plugin->Execute(&buffer);
    m_buffer = buffer;
}

void CAuSrcPlugin::ReleaseBuffer() {
    if (m_storage != nullptr) CAuLowerEngine::ReleaseCachedBuffer(m_storageBytes, m_storage);
    m_storage = nullptr;
    m_storageBytes = 0;
    m_buffer = AuMixBuffer{};
}

AURESULT CAuSrcPlugin::TimeSkip(uint32_t& frames) {
    if (m_plugin != nullptr) {
        // Only AU_NotImplemented falls through to the base class; other failures of the plug-in
        // are returned as they are.
        const AURESULT result = m_plugin->TimeSkip(frames);
        if (result != AU_NotImplemented) return result;
    }
    return CAuVPLSrcNode::TimeSkip(frames);
}

void CAuSrcPlugin::SuspendForVirtual(AuVirtualQueueBehavior behavior) {
    // Other behaviors leave the plug-in at the position it had.
    if (behavior == AuVirtualQueue_FromBeginning && m_plugin != nullptr) (void)m_plugin->Reset();
}

float CAuSrcPlugin::GetDuration() const {
    return m_plugin != nullptr ? m_plugin->GetDuration() : 0.0f;
}

AURESULT CAuSrcPlugin::StopLooping() {
    return m_plugin != nullptr ? m_plugin->StopLooping() : AU_Fail;
}

// The target becomes a frame at the plug-in's own rate, by one of two routes, computed in double
// so that large products do not overflow.
AURESULT CAuSrcPlugin::Seek() {
    if (m_plugin == nullptr || m_pInstance == nullptr) return AU_Fail;
    double frame = 0.0;
    if (m_pInstance->IsSeekByPercent()) {
        float percent = 0.0f;
        const uint32_t bits = m_pInstance->SeekTarget();
        // In percent mode the integer target carries the bits of a float, so they are copied, not
        // converted. The value is a fraction: 0.5 of a 4000 ms sound at 48000 Hz is 0.5 x 4000 x
        // 48000 x 0.001 = frame 96000.
        std::memcpy(&percent, &bits, sizeof(percent));
        frame =
            static_cast<double>(percent) * m_plugin->GetDuration() * m_format.sampleRate * 0.001;
    } else {
        // The target counts frames at the output rate: 96000 at 48000 Hz becomes 48000 for a
        // plug-in running at 24000 Hz.
        frame = static_cast<double>(m_pInstance->SeekTarget()) * m_format.sampleRate /
                OutputRateOf(m_pInstance);
    }
    // Converting a double outside the range of uint32_t is undefined, so both ends are clamped
    // first.
    if (frame < 0.0) frame = 0.0;
    if (frame > 4294967295.0) frame = 4294967295.0;
    // Cleared before the plug-in seeks, so a seek it refuses is not asked again.
    m_pInstance->ClearSeekRequest();
    return m_plugin->Seek(static_cast<uint32_t>(frame));
}
