// The lower engine: the output sink and its switching, the output mixing
// buffer, the voice commands of the playback instances, the bus contexts the
// voices mix into, and the rendering of each 256-frame buffer. Init installs
// the voice pipeline as the voice maker; the engine's start installs the
// mix-bus stages right after.
//
// Thread safety: Init and Term on the game thread; everything else on the
// audio thread under the engine's global lock, except the focus flag, which
// the game thread writes (ReleaseAudioSink / RestoreAudioSink).
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuSettings.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/BusStage.h"
#include "audio/engine/core/MixVoice.h"

class CAuAudioNode;
class CAuLowerMix;
class CAuPlaybackInstance;
class CAuSink;

class CAuLowerEngine {
public:
    static AURESULT Init(const AuPlatformInitSettings& settings);
    static void Term();

    // Follows the focus flag and recovers a lost device, then asks the sink
    // how many buffers to render now.
    static uint32_t GetNumBuffersNeeded();
    // Plays the current sink; the audio thread calls it when it starts.
    static void StartOutput();
    // Runs the voice commands, mixes one buffer and hands it to the sink
    // (silence when nothing sounded); idle bus contexts go afterwards.
    static AURESULT RenderFrame();

    // --- voice commands (what playback instances reach) ---
    // AU_Fail when no command node can be had.
    static AURESULT AddVoiceCommand(AuVoiceCommand command, CAuPlaybackInstance* instance);
    // A play that has made no voice yet is dropped with every command of
    // the instance, which hears its voice ended; else a stop is queued.
    static AURESULT StopVoice(CAuPlaybackInstance* instance);
    static void RemoveVoiceCommands(CAuPlaybackInstance* instance);

    // --- what the bus nodes and the environments change ---
    // Each touches every stage that renders `bus`: the master stage for the
    // master bus, else its bus contexts and, for an environment bus, every
    // environment stage.
    static void SetBusVolume(CAuAudioNode* bus, float dB);
    static void AddBusVolume(CAuAudioNode* bus, float dB);
    static void SetBusLFE(CAuAudioNode* bus, float dB);
    static void AddBusLFE(CAuAudioNode* bus, float dB);
    // Bits 0-3 the slots, bit 4 every effect; only the bits of `mask` change.
    static void SetBusEffectBypass(CAuAudioNode* bus, uint32_t bits, uint32_t mask);
    // The slot's effect is set up again from the bus node.
    static void SetBusEffect(CAuAudioNode* bus, uint32_t slot);
    static void SetEnvironmentBypass(AuUniqueID environmentId, bool bypass);
    // The master stage lets go of the bus it mixes for (under the global
    // lock): the bank manager does so before a new master bus comes.
    static void UnbindMasterBus();
    // The stages that hold the effect let go of their effects.
    static void UnloadEffect(AuUniqueID fxId);
    // Calls `visit` for every running instance of the effect: master and
    // bus slots, voice slots, and slot 0 of the environment's stages.
    static void ForEachEffectInstance(AuUniqueID fxId, IAuFxInstances::Visit visit, void* data);

    // --- what makes voices and stages (installed by their owners) ---
    static void SetVoiceMaker(const AuVoiceMaker& maker);
    static void SetBusStages(const AuBusStageFactory& stages, AuBusNodeQuery query);
    // The mix state; tests and tools look into it under the global lock.
    static CAuLowerMix& GetMix();

    static CAuSink* GetSink();
    // The current sink's output latency in seconds (CAuSink::GetOutputLatency),
    // kept when the sink was made current; any thread.
    static double GetOutputLatency();
    // Makes `sink` current and hands the old one back to the caller; for
    // tools and tests that drive the engine with a sink of their own. Under
    // the engine's global lock.
    static CAuSink* ExchangeSink(CAuSink* sink);
    // True on the thread the current sink renders on when that is not the
    // audio thread (a tool's or the headless program's main thread): a wait
    // there for something that needs rendering would never end. Any thread.
    static bool RendersOnThisThread();
    static uint32_t GetSampleRate();
    // The output buffer's channel mask, fixed when the engine started.
    static AuChannelMask GetChannelMask();
    static uint32_t GetFrameCount();
    static bool IsDummyActive();
    static bool IsRestoreGivenUp();

    // Storage of mixing buffers in the lower-engine pool, by classes of
    // 1 KiB that keep up to two free buffers each, so that a steady mix takes
    // no block. Null when the pool has no room. Audio thread.
    static void* GetCachedBuffer(uint32_t size);
    static void ReleaseCachedBuffer(uint32_t size, void* buffer);
    // Frees the buffers the cache keeps; Term does it before the pool goes.
    static void FreeCachedBuffers();

    // Written by the game thread, read by the audio thread at its next frame.
    static void SetOutputWanted(bool wanted);

    // Number of restore attempts after a lost device.
    static constexpr int32_t kDeviceLossRetries = 10;
};
