// Sink ownership, focus and device-loss handling, and the output buffer.
#include "audio/engine/core/LowerEngine.h"

#include <atomic>
#include <cstring>
#include <thread>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioLog.h"
#include "audio/engine/core/Listener.h"
#include "audio/engine/core/LowerMix.h"
#include "audio/engine/core/MotionMgr.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/Sink.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/SpeakerPan.h"
#include "audio/engine/core/VPLVoice.h"
#include "audio/engine/core/WavCapture.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/AudioNode.h"
#include "audio/engine/plugin/PluginRegistry.h"
#include "audio/engine/stream/AuStreamMgr.h"
#include "tov/Log/Log.h"

namespace {

// Owns the output sink, the output buffer and the mix, and drives them one buffer at a time. The
// audio thread asks GetNumBuffersNeeded how much to render, which is also where the sink is
// swapped for the silent one or back, and then calls RenderFrame, which runs the voice commands,
// mixes and passes the result to the sink. All of this shares one static state, built by Init and
// taken down by Term. The few values that other threads read without the lock are kept beside it
// as atomics.
struct LowerEngineState {
    AuPlatformInitSettings settings;
    CAuSink* sink = nullptr;
    uint32_t sampleRate = 48000;
    uint32_t frameCount = 0;
    AuMixBuffer output;
    bool dummyActive = false;
    bool restoreGivenUp = false;
    int32_t restoreRetryCount = 0;
    CAuLowerMix mix;
};

LowerEngineState g_state;
// Crosses from the game thread to the audio thread without the lock; GetNumBuffersNeeded acts on
// it at its next call.
std::atomic<bool> g_outputWanted{true};
// The thread the current sink renders on when it is not the audio thread;
// read by game threads without the global lock.
std::atomic<std::thread::id> g_renderThread{};
// The current sink's output latency, read by the game's main thread.
std::atomic<double> g_outputLatency{0.0};

// Changes of the current sink go through here, so that the render thread and latency kept for
// other threads match it. The old sink is not destroyed: that is left to the caller.
void SetSink(CAuSink* sink) {
    g_state.sink = sink;
    g_renderThread.store(sink != nullptr ? sink->RenderThread() : std::thread::id{});
    g_outputLatency.store(sink != nullptr ? sink->GetOutputLatency() : 0.0);
}

// A size of 64 bytes or less counts as not set: 64 gives the fallback, 65 is taken as asked.
uint32_t LowerEnginePoolSize(uint32_t asked, uint32_t fallback) {
    return asked <= 64 ? fallback : asked;
}

// The dummy sink is made before the current sink goes: when it cannot be
// made the current sink stays, and the next tick tries again.
bool SwitchToDummy() {
    auto* dummy = AuNew<CAuSinkDummy>(g_LEngineDefaultPoolId, g_state.sampleRate);
    if (dummy == nullptr) {
        AudioLogErrorPrintf("no memory for the silent sink; keeping the current sink\n");
        return false;
    }
    // During Init there may be no current sink yet, and this then gets null.
    CAuSink::Destroy(g_state.sink);
    SetSink(dummy);
    dummy->Init();
    dummy->Play();
    g_state.dummyActive = true;
    return true;
}

// The new sink is created, initialised and playing before the current one is destroyed, so a
// failure at any step leaves the current sink in use.
AURESULT RestoreRealSink() {
    bool refused = false;
    CAuSink* sink = CAuSink::Create(g_state.settings, g_state.sampleRate, true, refused);
    if (sink == nullptr) return AU_Fail;
    AURESULT result = sink->Init();
    if (result == AU_Success) result = sink->Play();
    if (result != AU_Success) {
        CAuSink::Destroy(sink);
        return result;
    }
    CAuSink::Destroy(g_state.sink);
    SetSink(sink);
    g_state.restoreGivenUp = false;
    g_state.dummyActive = false;
    AudioLogPrintf("output restored on the %s sink\n", sink->GetName());
    return AU_Success;
}

CAuAudioNode* TreeMasterBus();

// What the node tree itself says of a bus; the bus nodes refine it when
// they install their own query.
AuBusNodeTraits TreeBusTraits(CAuAudioNode* node) {
    AuBusNodeTraits traits;
    traits.masterBus = TreeMasterBus() == node;
    // A bus the node is routed to comes before its parent; a node with neither has no parent
    // mixing bus.
    CAuAudioNode* above = node->OutputBus() != nullptr ? node->OutputBus() : node->Parent();
    traits.parentMixingBus = above != nullptr ? above->GetMixingBus() : nullptr;
    return traits;
}

CAuAudioNode* TreeMasterBus() {
    CAuAudioNode* master = AuGetMasterBusAndAddRef();
    // The bus table keeps the master while it is loaded, and banks unload
    // only under the global lock the pass holds.
    if (master != nullptr) master->Release();
    return master;
}

// Denormal samples cost the mix dearly and are inaudible: they flush to
// zero while it runs.
class FlushToZeroScope {
public:
#if defined(__SSE__)
    // The thread's former mode is saved here and put back by the destructor, so code outside the
    // mix keeps its own floating-point behaviour. Without SSE the class is empty and does nothing.
    FlushToZeroScope() : m_saved(_MM_GET_FLUSH_ZERO_MODE()) {
        _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    }
    ~FlushToZeroScope() {
        _MM_SET_FLUSH_ZERO_MODE(m_saved);
    }

private:
    unsigned int m_saved;
#endif
};

}  // namespace

AURESULT CAuLowerEngine::Init(const AuPlatformInitSettings& settings) {
    g_outputWanted.store(true);
    g_state.dummyActive = false;
    g_state.restoreGivenUp = false;
    g_state.restoreRetryCount = 0;
    // The memory and stream managers must be up before the lower engine starts.
    if (!AU::MemoryMgr::IsInitialized() || AU::IAuStreamMgr::m_pStreamMgr == nullptr)
        return AU_Fail;
    g_state.settings = settings;
    g_state.sampleRate = AuOutputSampleRate(settings);

    // The pool is made only when there is none; Term resets the id, so the next start makes a new
    // one.
    if (g_LEngineDefaultPoolId == AU_INVALID_POOL_ID) {
        g_LEngineDefaultPoolId = AU::MemoryMgr::CreatePool(
            nullptr, LowerEnginePoolSize(settings.lowerEnginePoolSize, 0x1000000), 64,
            AU::MemoryMgr::AuMemAttrAllocated, 16);
        if (g_LEngineDefaultPoolId == AU_INVALID_POOL_ID) return AU_InsufficientMemory;
        // Plugins allocate from the same pool, so it has to exist before any effect is made.
        CAuPluginAllocator::LowerEngine().SetPoolId(g_LEngineDefaultPoolId);
    }
    g_state.frameCount = 0;

    // A sink already in place, such as one set by ExchangeSink, is kept.
    if (g_state.sink == nullptr) {
        bool refused = false;
        SetSink(CAuSink::Create(settings, g_state.sampleRate, false, refused));
        if (g_state.sink == nullptr) {
            if (refused) return AU_Fail;
            // No device at all (a machine without sound): the engine runs on
            // the silent sink at its pace, and a later focus change tries the
            // device again.
            if (!SwitchToDummy()) return AU_Fail;
            // Keeps GetNumBuffersNeeded from trying to open a device on each call when none was
            // found.
            g_state.restoreGivenUp = true;
        }
    }
    AudioLogPrintf("sound engine output: %s sink\n", g_state.sink->GetName());
    TOV_LOG(tov::kLogLvl0, "sound engine output: %s sink", g_state.sink->GetName());

    AURESULT listeners = CAuListener::Init();
    if (listeners != AU_Success) return listeners;
    CAuSpeakerPan::Init();

    AuChannelMask mask = g_state.sink->GetChannelMask();
    // 256 frames of 4-byte samples are 1024 bytes per channel, so a mask with two bits set takes
    // 2048 bytes.
    uint32_t bytes = 1024u * static_cast<uint32_t>(__builtin_popcount(mask));
    auto* data = static_cast<float*>(AU::MemoryMgr::Malign(g_LEngineDefaultPoolId, bytes, 16));
    if (data == nullptr) return AU_InsufficientMemory;
    std::memset(data, 0, bytes);
    g_state.output = AuMixBuffer{data, mask, AU_DataNeeded, AU_NUM_SAMPLES_PER_FRAME, 0};

    CAuLowerMix::Services services;
    services.voices = CAuVPLVoice::Maker();
    services.busQuery = TreeBusTraits;
    services.masterBus = TreeMasterBus;
    services.sampleRate = g_state.sampleRate;
    services.outputMask = mask;
    CAuMotionMgr::SetOutputRate(g_state.sampleRate);
    AURESULT mixed = g_state.mix.Init(services);
    if (mixed != AU_Success) return mixed;
    // The mix is made reachable for the rest of the engine only after its Init succeeded.
    g_pVoiceCommands = &g_state.mix.Commands();
    AuSetFxInstances(&g_state.mix);
    return g_state.sink->Init();
}

// Takes things down from the outside in: first the pointers through which others reach the mix,
// then the mix, motion, buffer, plugins and sink, and last the pool their memory may come from.
void CAuLowerEngine::Term() {
    // Cleared only when it still points at this mix; another command target installed meanwhile
    // stays.
    if (g_pVoiceCommands == &g_state.mix.Commands()) g_pVoiceCommands = nullptr;
    AuSetFxInstances(nullptr);
    g_state.mix.Term();
    if (CAuMotionMgr* motion = CAuMotionMgr::Active()) motion->StopAll();
    CAuMotionMgr::Destroy();
    if (g_state.output.data != nullptr)
        AU::MemoryMgr::Falign(g_LEngineDefaultPoolId, g_state.output.data);
    g_state.output = AuMixBuffer{};
    CAuPluginRegistry::Get().Term();
    CAuSink::Destroy(g_state.sink);
    SetSink(nullptr);
    g_state.dummyActive = false;
    // A stopped engine answers the rate it has before its first start, so a
    // 24 kHz session does not show through until the next Init.
    g_state.sampleRate = 48000;
    CAuMotionMgr::SetOutputRate(g_state.sampleRate);
    // The cached buffers are blocks of the pool, so they go before it does.
    FreeCachedBuffers();
    if (g_LEngineDefaultPoolId != AU_INVALID_POOL_ID && AU::MemoryMgr::IsInitialized()) {
        AU::MemoryMgr::DestroyPool(g_LEngineDefaultPoolId);
    }
    // The invalid id is what makes the next Init create a pool again.
    g_LEngineDefaultPoolId = AU_INVALID_POOL_ID;
    CAuPluginAllocator::LowerEngine().SetPoolId(AU_INVALID_POOL_ID);
}

uint32_t CAuLowerEngine::GetNumBuffersNeeded() {
    if (!g_outputWanted.load(std::memory_order_acquire)) {
        // Switches once when the output is no longer wanted. If the silent sink cannot be made,
        // dummyActive stays false and the next call tries again.
        if (!g_state.dummyActive && SwitchToDummy()) {
            g_state.restoreRetryCount = 0;
            g_state.restoreGivenUp = false;
        }
    } else if (!g_state.restoreGivenUp && g_state.dummyActive) {
        // After a lost device the count starts at 10 and each call takes one off before it tries,
        // so the tenth failure finds 0 and gives up. After a return of focus the count is already
        // 0, and a single failure is enough.
        if (g_state.restoreRetryCount > 0) --g_state.restoreRetryCount;
        if (RestoreRealSink() == AU_Success) {
            g_state.restoreRetryCount = 0;
        } else if (g_state.restoreRetryCount == 0) {
            g_state.restoreGivenUp = true;
        }
    }
    uint32_t needed = 0;
    if (g_state.sink == nullptr) return 0;
    if (g_state.sink->IsDataNeeded(needed) != AU_Success) {
        AudioLogErrorPrintf("the output device failed; playing on the silent sink\n");
        // The failed sink's answer is dropped, so nothing is rendered in this call; the silent
        // sink is asked at the next one.
        needed = 0;
        if (SwitchToDummy()) {
            // Set only once the silent sink is in place; otherwise the same device is asked again
            // at the next call.
            g_state.restoreRetryCount = kDeviceLossRetries;
            AuNotifyDeviceLost();
        }
    }
    return needed;
}

void CAuLowerEngine::StartOutput() {
    if (g_state.sink != nullptr) g_state.sink->Play();
}

AURESULT CAuLowerEngine::RenderFrame() {
    // Counted before the sink is checked, so a call that fails for want of a sink counts too.
    ++g_state.frameCount;
    if (g_pPositionRepository != nullptr) g_pPositionRepository->UpdateTimeStamp();
    if (g_state.sink == nullptr) return AU_Fail;
    // Runs before the mix, so that commands queued up to now can take effect in this buffer.
    g_state.mix.RunCommands();
    if (g_state.sink->IsStarved()) g_state.sink->ResetStarvation();
    // Starts at 0 for each frame; if the mix leaves it there, nothing sounded and the sink gets
    // silence below.
    g_state.output.validFrames = 0;
    {
        FlushToZeroScope flush;
        g_state.mix.Mix(g_state.output);
    }
    // The sink's answer is held until the end, so that motion and EndFrame run even when the sink
    // refused the buffer.
    AURESULT result;
    // The buffer keeps the engine's layout whatever sink takes it (a restored
    // one may have another); the sink makes it its own.
    const AuChannelMask mask = g_state.output.channelMask;
    if (g_state.output.validFrames != 0) {
        AuRunOutputTap(g_state.output.data, g_state.output.validFrames, mask);
        result = g_state.sink->PassData(g_state.output);
    } else {
        // The tap runs for silent frames too, with null data and the full frame length, so what it
        // follows has no gaps in time.
        AuRunOutputTap(nullptr, AU_NUM_SAMPLES_PER_FRAME, mask);
        result = g_state.sink->PassSilence(AU_NUM_SAMPLES_PER_FRAME);
    }
    if (CAuMotionMgr* motion = CAuMotionMgr::Active(); motion != nullptr && motion->HasDevices())
        motion->Render();
    // Comes last, after the sink has been handed the buffer and motion has rendered.
    g_state.mix.EndFrame();
    return result;
}

// This and the calls below pass straight on to the mix or its command list and add no lock of
// their own.
AURESULT CAuLowerEngine::AddVoiceCommand(AuVoiceCommand command, CAuPlaybackInstance* instance) {
    return g_state.mix.Commands().AddVoiceCommand(command, instance);
}
AURESULT CAuLowerEngine::StopVoice(CAuPlaybackInstance* instance) {
    return g_state.mix.Commands().StopVoice(instance);
}
void CAuLowerEngine::RemoveVoiceCommands(CAuPlaybackInstance* instance) {
    g_state.mix.Commands().RemoveVoiceCommands(instance);
}
void CAuLowerEngine::SetBusVolume(CAuAudioNode* bus, float dB) {
    g_state.mix.SetBusVolume(bus, dB);
}
void CAuLowerEngine::AddBusVolume(CAuAudioNode* bus, float dB) {
    g_state.mix.AddBusVolume(bus, dB);
}
void CAuLowerEngine::SetBusLFE(CAuAudioNode* bus, float dB) {
    g_state.mix.SetBusLFE(bus, dB);
}
void CAuLowerEngine::AddBusLFE(CAuAudioNode* bus, float dB) {
    g_state.mix.AddBusLFE(bus, dB);
}
void CAuLowerEngine::SetBusEffectBypass(CAuAudioNode* bus, uint32_t bits, uint32_t mask) {
    g_state.mix.SetBusEffectBypass(bus, bits, mask);
}
void CAuLowerEngine::SetBusEffect(CAuAudioNode* bus, uint32_t slot) {
    g_state.mix.SetBusEffect(bus, slot);
}
void CAuLowerEngine::SetEnvironmentBypass(AuUniqueID environmentId, bool bypass) {
    g_state.mix.SetEnvironmentBypass(environmentId, bypass);
}
void CAuLowerEngine::UnbindMasterBus() {
    g_state.mix.Master().Unbind();
}
void CAuLowerEngine::UnloadEffect(AuUniqueID fxId) {
    g_state.mix.UnloadEffect(fxId);
}
void CAuLowerEngine::ForEachEffectInstance(AuUniqueID fxId, IAuFxInstances::Visit visit,
                                           void* data) {
    g_state.mix.ForEachInstance(fxId, visit, data);
}
void CAuLowerEngine::SetVoiceMaker(const AuVoiceMaker& maker) {
    g_state.mix.SetVoiceMaker(maker);
}
void CAuLowerEngine::SetBusStages(const AuBusStageFactory& stages, AuBusNodeQuery query) {
    g_state.mix.SetStages(stages, query);
}
CAuLowerMix& CAuLowerEngine::GetMix() {
    return g_state.mix;
}

CAuSink* CAuLowerEngine::GetSink() {
    return g_state.sink;
}

// Destroys neither sink: the caller now owns the returned one, which may be null. Clearing
// dummyActive keeps GetNumBuffersNeeded from replacing the new sink with a restored device.
CAuSink* CAuLowerEngine::ExchangeSink(CAuSink* sink) {
    CAuSink* old = g_state.sink;
    SetSink(sink);
    g_state.dummyActive = false;
    return old;
}
// Reads the value stored by SetSink and does not touch the sink, which the audio thread may be
// replacing at that moment.
double CAuLowerEngine::GetOutputLatency() {
    return g_outputLatency.load();
}

uint32_t CAuLowerEngine::GetSampleRate() {
    return g_state.sampleRate;
}
bool CAuLowerEngine::RendersOnThisThread() {
    // An empty id means there is no separate render thread, or no sink at all, and answers false
    // on every thread.
    const std::thread::id renderer = g_renderThread.load();
    return renderer != std::thread::id{} && renderer == std::this_thread::get_id();
}

AuChannelMask CAuLowerEngine::GetChannelMask() {
    // Taken from the output buffer and not from the sink, so switching to a sink with another
    // layout does not change it.
    return g_state.output.channelMask;
}
uint32_t CAuLowerEngine::GetFrameCount() {
    return g_state.frameCount;
}
bool CAuLowerEngine::IsDummyActive() {
    return g_state.dummyActive;
}
bool CAuLowerEngine::IsRestoreGivenUp() {
    return g_state.restoreGivenUp;
}
// Only records the wish; the sink itself is switched on the audio thread in GetNumBuffersNeeded.
// The release here pairs with the acquire there.
void CAuLowerEngine::SetOutputWanted(bool wanted) {
    g_outputWanted.store(wanted, std::memory_order_release);
}
