// Effect stages of the voice pipeline.
//
// Index
//   [shared]        creation, Init, Term, bypass, virtual voices
//   [in-place]      the plug-in runs on the buffer it receives; tails
//   [out-of-place]  own output, input consumed at the plug-in's rate
#include "audio/engine/objects/VPLEffectStage.h"

#include <algorithm>
#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/PluginHosts.h"
#include "audio/engine/plugin/PluginRegistry.h"

namespace {

// Mode bit of a playback instance: every effect of its sound is bypassed.
constexpr uint8_t kInstanceBypassAllFx = 1 << 3;

// An empty output record: no samples, waiting for input, no position.
void ResetRecord(AuMixBuffer& record) {
    // The storage fields are left alone, so the function works both on a freshly allocated buffer
    // (AllocateOutput) and on a released one (FreeOutput).
    record.validFrames = 0;
    record.state = AU_DataNeeded;
    record.markers = nullptr;
    record.markerCount = 0;
    record.position = AU_NO_POSITION;
}

}  // namespace

//===-- [shared] ----------------------------------------------------------===//

AURESULT CAuVPLEffectStage::Create(const CAuFxBase& fx, uint32_t slot,
                                   CAuPlaybackInstance* instance, const AuAudioFormat& format,
                                   CAuVPLEffectStage*& stage) {
    // Cleared first, so that each early return below hands the caller a null stage.
    stage = nullptr;
    AU::IAuPluginMemAlloc* allocator = &CAuPluginAllocator::Default();
    AU::IAuPlugin* plugin = nullptr;
    AURESULT result = CAuPluginRegistry::Get().CreatePlugin(allocator, fx.PluginKey(), plugin);
    if (result != AU_Success) return result;
    AU::AuPluginInfo info;
    if (plugin->GetPluginInfo(info) != AU_Success || info.isAsynchronous) {
        // No stage owns the plug-in yet, so it goes back here, through the allocator that created
        // it.
        plugin->Term(allocator);
        return AU_NotCompatible;
    }
    // The casts are unchecked: the plug-in's own isInPlace answer must match the interface it
    // implements.
    if (info.isInPlace) {
        stage = AuNew<CAuVPLInPlaceEffectStage>(g_LEngineDefaultPoolId,
                                                static_cast<AU::IAuInPlaceEffectPlugin*>(plugin));
    } else {
        stage = AuNew<CAuVPLOutOfPlaceEffectStage>(
            g_LEngineDefaultPoolId, static_cast<AU::IAuOutOfPlaceEffectPlugin*>(plugin));
    }
    if (stage == nullptr) {
        plugin->Term(allocator);
        return AU_InsufficientMemory;
    }
    result = stage->Init(allocator, fx, slot, instance, format);
    // From here the stage owns the plug-in. Destroy copes with an Init that stopped halfway,
    // because Term tests what was really taken.
    if (result != AU_Success) {
        Destroy(stage);
        stage = nullptr;
    }
    return result;
}

void CAuVPLEffectStage::Destroy(CAuVPLEffectStage* stage) {
    if (stage == nullptr) return;
    // Term runs while the object is still whole, since it calls the virtual ReleasePlugin. The
    // derived destructor calls Term again, which m_termed turns into a no-op for the shared part.
    stage->Term();
    AuDelete(g_LEngineDefaultPoolId, stage);
}

AURESULT CAuVPLEffectStage::Init(AU::IAuPluginMemAlloc* allocator, const CAuFxBase& fx,
                                 uint32_t slot, CAuPlaybackInstance* instance,
                                 const AuAudioFormat& format) {
    // Stored before the first step that can fail, because Term needs the allocator to end the
    // clone and the plug-in.
    m_allocator = allocator;
    m_instance = instance;
    m_fxId = fx.ID();
    m_slot = slot;
    m_channelMask = format.GetChannelMask();
    if (fx.Params() != nullptr) {
        m_params = fx.Params()->Clone(allocator);
        if (m_params == nullptr) return AU_Fail;
    }
    m_context = AuNew<CAuVoiceEffectHost>(g_LEngineDefaultPoolId, instance, slot);
    if (m_context == nullptr) return AU_Fail;
    const AuGameObjectID gameObject =
        instance != nullptr ? instance->GameObjectID() : AU_INVALID_GAME_OBJECT;
    // From here the game-parameter manager knows the clone, so Term has to unsubscribe it before
    // ending it. Without an instance the subscription is made for AU_INVALID_GAME_OBJECT.
    if (m_params != nullptr) fx.SubscribeRTPCs(*m_params, gameObject);

    // The plug-in works on a local copy, so a change it makes to the format does not reach the
    // caller.
    AuAudioFormat pluginFormat = format;
    AU::IAuEffectPlugin* plugin = static_cast<AU::IAuEffectPlugin*>(Plugin());
    AURESULT result = plugin->Init(allocator, m_context, m_params, pluginFormat);
    if (result == AU_Success) result = plugin->Reset();
    return result;
}

void CAuVPLEffectStage::Term() {
    if (m_termed) return;
    m_termed = true;
    // The plug-in goes first because Init gave it pointers to both the clone and the context. The
    // clone is then unsubscribed before its Term, so that no parameter change arrives at an ended
    // object.
    ReleasePlugin();
    if (m_params != nullptr) {
        if (g_pRTPCMgr != nullptr) g_pRTPCMgr->UnsubscribeRTPC(m_params);
        m_params->Term(m_allocator);
        m_params = nullptr;
    }
    AuDelete(g_LEngineDefaultPoolId, m_context);
    m_context = nullptr;
}

bool CAuVPLEffectStage::UsesBank(const CAuBankRecord* bank) const {
    return m_context != nullptr && m_context->HoldsBank(bank);
}

void CAuVPLEffectStage::FollowInstance(CAuPlaybackInstance* instance) {
    m_instance = instance;
    if (m_context != nullptr) m_context->SetInstance(instance);
}

bool CAuVPLEffectStage::ApplyBypass() {
    // Either source is enough: mode bits of 9 (8 + 1) bypass the stage even when its own byte is
    // off, while 7 does not contain the bit.
    const bool bypassed = m_bypassed || (m_instance != nullptr &&
                                         (m_instance->ModeBits() & kInstanceBypassAllFx) != 0);
    if (!bypassed) {
        // Rearms the reset, so the next bypass clears the plug-in again. Over three bypassed
        // buffers in a row Reset runs once, at the first.
        m_bypassApplied = false;
        return false;
    }
    // A plug-in coming back from a bypass starts from silence, not from
    // whatever it held when the bypass began.
    if (!m_bypassApplied && Plugin() != nullptr) Plugin()->Reset();
    m_bypassApplied = true;
    return true;
}

void CAuVPLEffectStage::ResetProcessing() {
    if (Plugin() != nullptr) Plugin()->Reset();
}

void CAuVPLEffectStage::SuspendForVirtual(AuVirtualQueueBehavior behavior) {
    // Only the resume behaviour keeps the plug-in's state. The call is virtual, so an out-of-place
    // stage also drops its buffered input here.
    if (behavior != AuVirtualQueue_Resume) ResetProcessing();
    // From the beginning means the input plays again, so the end mark is removed before the test
    // below and the input is suspended too. Otherwise an input that has ended is left alone.
    if (behavior == AuVirtualQueue_FromBeginning) m_finished = false;
    if (!m_finished) CAuVPLNode::SuspendForVirtual(behavior);
}

AURESULT CAuVPLEffectStage::ResumeFromVirtual(AuVirtualQueueBehavior behavior, bool seekPending) {
    if (m_finished) return AU_Success;
    return CAuVPLNode::ResumeFromVirtual(behavior, seekPending);
}

AURESULT CAuVPLEffectStage::Restart() {
    ResetProcessing();
    // Without this GetBuffer would go on rendering the tail instead of asking for the restarted
    // input.
    m_finished = false;
    return CAuVPLNode::Restart();
}

//===-- [in-place] --------------------------------------------------------===//

AU::IAuPlugin* CAuVPLInPlaceEffectStage::Plugin() const {
    return m_plugin;
}

void CAuVPLInPlaceEffectStage::ReleasePlugin() {
    // m_allocator is null until Init has run; the fallback is the allocator Create made the
    // plug-in with.
    if (m_plugin != nullptr)
        m_plugin->Term(m_allocator != nullptr ? m_allocator : &CAuPluginAllocator::Default());
    m_plugin = nullptr;
    FreeScratch();
}

void CAuVPLInPlaceEffectStage::FreeScratch() {
    m_scratch.Release();
}

void CAuVPLInPlaceEffectStage::ReleaseBuffer() {
    // Scratch storage means the last buffer handed out was the stage's own, so nothing is returned
    // upstream. The next tail buffer is allocated anew.
    if (m_scratch.data != nullptr) {
        FreeScratch();
        return;
    }
    CAuVPLNode::ReleaseBuffer();
}

AURESULT CAuVPLInPlaceEffectStage::TimeSkip(uint32_t& frames) {
    // Once the input has ended, a skipped stage reports the end at once and does not count out its
    // tail.
    if (m_finished) return AU_NoMoreData;
    if (m_plugin != nullptr) (void)m_plugin->TimeSkip(frames);
    return CAuVPLNode::TimeSkip(frames);
}

void CAuVPLInPlaceEffectStage::GetBuffer(AuMixBuffer& buffer) {
    // While the input lasts the record is left as it came, and the input arrives through
    // ProcessBuffer.
    if (!m_finished) return;
    // The input is done; what comes now is the effect's tail, in a buffer of
    // the stage's own.
    buffer.data = nullptr;
    // maxFrames stays as the caller set it, because ProcessBuffer sizes the tail buffer with it.
    buffer.validFrames = 0;
    buffer.state = AU_NoMoreData;
    ProcessBuffer(buffer);
}

void CAuVPLInPlaceEffectStage::ProcessBuffer(AuMixBuffer& buffer) {
    // A bypassed buffer passes through unchanged. During the tail that means no data, no frames
    // and AU_NoMoreData, so the tail is cut off.
    if (ApplyBypass() || m_plugin == nullptr) return;
    // Noted before Execute, which gets the whole record and may change its state while a tail is
    // left.
    if (buffer.state == AU_NoMoreData) m_finished = true;
    if (buffer.data == nullptr) {
        if (m_scratch.data == nullptr &&
            m_scratch.Allocate(buffer.maxFrames, m_channelMask) != AU_Success) {
            buffer.state = AU_InsufficientMemory;
            return;
        }
        // Cleared on each use, so the plug-in finds silence where input samples would be.
        m_scratch.ZeroPlanar(m_scratch.maxFrames);
        buffer.data = m_scratch.data;
        buffer.channelMask = m_channelMask;
        buffer.maxFrames = m_scratch.maxFrames;
        buffer.validFrames = 0;
    }
    m_plugin->Execute(&buffer);
}

//===-- [out-of-place] ----------------------------------------------------===//

AU::IAuPlugin* CAuVPLOutOfPlaceEffectStage::Plugin() const {
    return m_plugin;
}

void CAuVPLOutOfPlaceEffectStage::Term() {
    // The base part returns early on a second call, and FreeOutput can be repeated on an empty
    // record.
    CAuVPLEffectStage::Term();
    FreeOutput();
}

void CAuVPLOutOfPlaceEffectStage::ReleasePlugin() {
    if (m_plugin != nullptr)
        m_plugin->Term(m_allocator != nullptr ? m_allocator : &CAuPluginAllocator::Default());
    m_plugin = nullptr;
}

bool CAuVPLOutOfPlaceEffectStage::AllocateOutput(uint16_t frames, AuChannelMask channelMask) {
    if (m_output.Allocate(frames, channelMask) != AU_Success) return false;
    // Clearing matters when the input has fewer channels than the output: CopyBypassed leaves the
    // extra planes untouched, and they stay silent.
    m_output.ZeroPlanar(frames);
    ResetRecord(m_output);
    return true;
}

void CAuVPLOutOfPlaceEffectStage::FreeOutput() {
    m_output.Release();
    // Must come before ResetRecord, which overwrites the marker pointer and count.
    m_output.FreeMarkers();
    ResetRecord(m_output);
}

void CAuVPLOutOfPlaceEffectStage::ReleaseBuffer() {
    // Only the output goes back. Input that is not used up stays in m_input for the next buffer.
    FreeOutput();
}

void CAuVPLOutOfPlaceEffectStage::ReleaseInput() {
    // During the tail m_input is a record without data or frames, and then there is nothing to
    // give back upstream.
    if (m_input.data != nullptr || m_input.validFrames != 0) CAuVPLNode::ReleaseBuffer();
    // An empty record is also the sign by which ProcessBuffer accepts the next input.
    m_input = AuMixBuffer{};
    m_inputOffset = 0;
}

void CAuVPLOutOfPlaceEffectStage::ResetProcessing() {
    CAuVPLEffectStage::ResetProcessing();
    ReleaseInput();
}

AURESULT CAuVPLOutOfPlaceEffectStage::TimeSkip(uint32_t& frames) {
    if (m_finished || m_plugin == nullptr) return AU_NoMoreData;
    // The plug-in turns this copy into the input frames it uses; `frames` remains the output
    // count.
    uint32_t consumed = frames;
    (void)m_plugin->TimeSkip(consumed);
    m_skipConsumed += consumed;
    // The input skips whole buffers, and only once the plug-in has eaten a
    // buffer's worth more than the input gave: a 2x stretch skips its input
    // every second buffer.
    AURESULT result = AU_DataReady;
    // Both counters are running totals, so a remainder carries over to later calls. A plug-in that
    // eats two buffers' worth per call makes the loop run twice; with less than one buffer due it
    // does not run, and the result stays AU_DataReady.
    while (result == AU_DataReady && m_skipConsumed >= m_skipInput + AU_NUM_SAMPLES_PER_FRAME) {
        uint32_t skipped = AU_NUM_SAMPLES_PER_FRAME;
        result = CAuVPLNode::TimeSkip(skipped);
        m_skipInput += AU_NUM_SAMPLES_PER_FRAME;
    }
    if (result == AU_NoMoreData) m_finished = true;
    return result;
}

void CAuVPLOutOfPlaceEffectStage::GetBuffer(AuMixBuffer& buffer) {
    // Kept because the record that ProcessBuffer gets later comes from the input and may have
    // another maxFrames; the output is sized by this one.
    m_requestedFrames = buffer.maxFrames;
    if (m_finished) {
        // If m_input still holds frames, ProcessBuffer goes on with them and takes only the state
        // from this empty record.
        buffer.data = nullptr;
        buffer.validFrames = 0;
        buffer.state = AU_NoMoreData;
        ProcessBuffer(buffer);
    } else if (m_input.validFrames != 0) {
        ProcessBuffer(buffer);
    }
}

void CAuVPLOutOfPlaceEffectStage::CopyBypassed() {
    // With 400 of 512 output frames filled and 256 input frames left, 112 are copied: the output
    // becomes AU_DataReady and 144 frames wait. ProcessBuffer, not this method, then moves
    // m_inputOffset on by 112.
    const uint32_t room = m_output.maxFrames - m_output.validFrames;
    const uint32_t frames = std::min<uint32_t>(m_input.validFrames, room);
    const uint32_t channels = std::min(m_input.NumChannels(), m_output.NumChannels());
    for (uint32_t c = 0; c < channels; ++c) {
        std::memcpy(m_output.Plane(c) + m_output.validFrames, m_input.Plane(c) + m_inputOffset,
                    frames * sizeof(float));
    }
    // Frames that do not fit stay in the input for the next buffer.
    m_output.validFrames = static_cast<uint16_t>(m_output.validFrames + frames);
    m_input.validFrames = static_cast<uint16_t>(m_input.validFrames - frames);
    // Tested before the full-buffer case, so a last buffer that happens to be full still reports
    // the end, and a partly filled one is not held back for more input.
    if (m_finished && m_input.validFrames == 0) {
        m_output.state = AU_NoMoreData;
    } else if (m_output.validFrames == m_output.maxFrames) {
        m_output.state = AU_DataReady;
    } else {
        m_output.state = AU_DataNeeded;
    }
}

void CAuVPLOutOfPlaceEffectStage::ReportPosition(uint32_t consumed, uint32_t inputOffsetAtStart) {
    if (!AuHasPosition(m_input.position)) return;
    m_consumed += consumed;
    // One output buffer can take several calls; their consumption adds up in m_consumed until the
    // buffer is complete.
    if (m_output.state != AU_DataReady && m_output.state != AU_NoMoreData) return;
    // Each new buffer weighs one eighth. From the starting averages of 1, 512 frames in and 1024
    // out give 64.875 and 128.875, a ratio of about 0.503, close to the true 0.5 of a 2x stretch.
    m_averageInput = (static_cast<float>(m_consumed) + 7.0f * m_averageInput) / 8.0f;
    m_averageOutput = (static_cast<float>(m_output.validFrames) + 7.0f * m_averageOutput) / 8.0f;
    m_consumed = 0;
    m_output.position = m_input.position;
    // The input's position belongs to its first frame; the offset moves it to the first frame this
    // call consumed.
    m_output.position.position += inputOffsetAtStart;
    m_output.position.rate *= m_averageInput / m_averageOutput;
}

void CAuVPLOutOfPlaceEffectStage::ProcessBuffer(AuMixBuffer& buffer) {
    if (buffer.state == AU_NoMoreData) m_finished = true;
    // A new record is taken only when none is held; overwriting a held one would lose its
    // remaining frames and the storage owed to the input.
    if (m_input.validFrames == 0 && m_input.data == nullptr) {
        m_input = buffer;
        m_inputOffset = 0;
    }
    if (m_plugin == nullptr) {
        buffer.state = AU_Fail;
        return;
    }
    // The output outlives a single call: it is filled over as many inputs as it needs and freed by
    // ReleaseBuffer.
    if (m_output.data == nullptr) {
        const uint16_t frames = m_requestedFrames != 0 ? m_requestedFrames : buffer.maxFrames;
        const AuChannelMask mask = m_input.channelMask != 0 ? m_input.channelMask : m_channelMask;
        if (!AllocateOutput(frames, mask)) {
            buffer.state = AU_InsufficientMemory;
            return;
        }
    }
    // validFrames counts what is left, so the drop across the processing step is the consumption:
    // 1024 before and 624 after give 400, and the offset grows by 400.
    const uint32_t framesAtStart = m_input.validFrames;
    const uint32_t offsetAtStart = m_inputOffset;
    if (ApplyBypass()) {
        CopyBypassed();
    } else {
        m_plugin->Execute(&m_input, m_inputOffset, &m_output);
    }
    const uint32_t consumed = framesAtStart - m_input.validFrames;
    m_inputOffset += consumed;
    // Markers of the consumed input come out with this output buffer; a
    // list that cannot grow loses its markers, not the samples.
    (void)m_output.AppendMarkers(m_input.markers, m_input.markerCount, offsetAtStart, consumed);
    ReportPosition(consumed, offsetAtStart);

    // This has to follow the markers and the position, since ReleaseInput wipes the record both
    // are read from.
    if (m_input.validFrames == 0) {
        // The record must not point at storage that went back to the input.
        ReleaseInput();
        buffer.data = nullptr;
        buffer.validFrames = 0;
    }
    // An incomplete output stays in m_output, and the caller sees only its state; the next call
    // continues filling it.
    if (m_output.state != AU_DataReady && m_output.state != AU_NoMoreData) {
        buffer.state = m_output.state;
        return;
    }
    // The record now points at the stage's own storage, which must stay in place until
    // ReleaseBuffer.
    buffer = m_output;
}
