// The sound engine's start-up and shutdown, and its exported entry points.
//
// [SECTION] Globals        pools, settings copies, hooks, global callbacks
// [SECTION] Init           validation, pools, managers, lower engine, audio manager
// [SECTION] Term           the same in reverse, safe on a half-built engine
// [SECTION] Entry points   registration, callbacks, focus, RenderAudio
#include "audio/engine/core/SoundEngine.h"

#include <chrono>

#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/Curves.h"
#include "audio/engine/core/DynamicSequence.h"
#include "audio/engine/core/EngineActionHost.h"
#include "audio/engine/core/EffectSlotCommands.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/MotionMgr.h"
#include "audio/engine/objects/MotionBus.h"
#include "audio/engine/objects/MotionNode.h"
#include "audio/engine/core/Event.h"
#include "audio/engine/core/EventActions.h"
#include "audio/engine/core/EventPosting.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/GlobalLimits.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PathMgr.h"
#include "audio/engine/core/PitchResampler.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/core/SourcePluginCommand.h"
#include "audio/engine/core/StopCommands.h"
#include "audio/engine/core/TransitionMgr.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/ActorMixer.h"
#include "audio/engine/objects/Attenuation.h"
#include "audio/engine/objects/AudioNode.h"
#include "audio/engine/objects/ContinuousPlayback.h"
#include "audio/engine/objects/InternalActions.h"
#include "audio/engine/objects/LayerContainer.h"
#include "audio/engine/objects/RanSeqContainer.h"
#include "audio/engine/objects/SwitchContainer.h"
#include "audio/engine/objects/Bus.h"
#include "audio/engine/objects/MixBusStage.h"
#include "audio/engine/objects/NodeValueHost.h"
#include "audio/engine/objects/Sound.h"
#include "audio/engine/plugin/PluginRegistry.h"
#include "audio/engine/stream/AuStreamMgr.h"

// ---------------------------------------------------------------- [SECTION] Globals

AuMemPoolId g_DefaultPoolId = AU_INVALID_POOL_ID;
AuMemPoolId g_LEngineDefaultPoolId = AU_INVALID_POOL_ID;
// Init copies this from the settings once its first checks have passed, so a start refused by them
// leaves the earlier hook in place.
AuAssertHook g_pAssertHook = nullptr;

namespace {

// Bit 0: SSE works; bit 1: SSE2.
uint32_t ProcessorFeatures() {
    // The static local runs the probe once, at the first call, and later calls return the stored
    // word. Init tests bit 0 to refuse a processor without SSE, then hands the whole word to the
    // resampler to choose kernels. A processor with both sets gives 1 | 2 = 3; one with SSE alone
    // gives 1.
    static const uint32_t features = [] {
        uint32_t word = 0;
#if defined(__x86_64__) || defined(__i386__)
        // The compiler's feature table has to be filled before it is queried.
        __builtin_cpu_init();
        if (__builtin_cpu_supports("sse")) word |= 1;
        if (__builtin_cpu_supports("sse2")) word |= 2;
#else
        // Setting both bits lets Init's SSE test pass on processors that have no such
        // instructions.
        word = 3;  // the kernels have portable forms
#endif
        return word;
    }();
    return features;
}

// The engine's own record, which outlives a stop: Term clears the hooks and the flag but leaves
// both settings copies, and the next Init overwrites them.
struct SoundEngineState {
    bool initialised = false;
    AuInitSettings settings;
    AuPlatformInitSettings platformSettings;
    float ticksPerMillisecond = 0.0f;
    AU::SoundEngine::AuStateChangeHook stateChangeHook = nullptr;
    AU::SoundEngine::AuBankItemHook bankItemHook = nullptr;
};

SoundEngineState g_engine;
AuArray<AU::SoundEngine::AuGlobalCallbackFunc> g_globalCallbacks;

// Sizes up to and including 64 count as not set. With a fallback of 0x400000, asking for 0 or 64
// gives 4,194,304 bytes, while 65 is taken as it is.
uint32_t EnginePoolSize(uint32_t asked, uint32_t fallback) {
    return asked <= 64 ? fallback : asked;
}

// A game object that goes takes the sound objects' records for it with it,
// and its game-parameter values unless the game registered its id again
// meanwhile (the dying object has left the registry's table by then, so a
// registration found is the namesake's; the namesake gets fresh records).
const AuRegistryObjectGoneHooks kObjectGoneHooks{
    AuNodeForgetsGameObject, [](CAuRegisteredObj* object) {
        // Term deletes the registry before the parameter manager, so objects dropped by the
        // registry's shutdown still find the manager here.
        if (g_pRTPCMgr == nullptr) return;
        if (g_pRegistryMgr != nullptr) {
            // The lookup serves only to learn whether the id is in use again. It adds a reference,
            // which has to be given back before returning.
            if (CAuRegisteredObj* namesake = g_pRegistryMgr->GetObjAndAddref(object->ID())) {
                CAuRegistryMgr::ReleaseObject(namesake);
                return;
            }
        }
        // Values are stored by id, not by object, so removing them while a namesake is registered
        // would wipe the new object's values.
        g_pRTPCMgr->RemoveGameObject(object->ID());
    }};

}  // namespace

// A static local is built at first use, so code that runs before this file's globals are
// constructed can still take the lock.
tov::CriticalSection& AuGlobalLock() {
    static tov::CriticalSection lock;
    return lock;
}

void AuRunGlobalCallbacks(bool lastCall) {
    // Walking from the last entry to the first lets a callback remove its own entry while it runs:
    // the entries still to be called sit at lower indexes, which the removal does not move.
    for (uint32_t i = g_globalCallbacks.Length(); i-- > 0;) g_globalCallbacks[i](lastCall);
}

namespace AU::SoundEngine {

void GetDefaultInitSettings(AuInitSettings& settings) {
    // Each field is overwritten, so a caller fills in its own values after this call, not before.
    settings = AuInitSettings{};
}

void GetDefaultPlatformInitSettings(AuPlatformInitSettings& settings) {
    settings = AuPlatformInitSettings{};
}

// ---------------------------------------------------------------- [SECTION] Init

namespace {

// Where the definitions of banks go, beside their items; the bank thread
// calls these under the engine's global lock.
const AuBankDefinitionHandlers kBankDefinitionHandlers{
    .addStateGroup =
        [](AuUniqueID group, uint32_t defaultTimeMs) {
            // The state manager is the last one InitManagers builds, after the bank manager, so
            // these handlers check for it on each call.
            if (g_pStateMgr == nullptr) return AU_Fail;
            // The group has to exist before its default time can be set. If adding it fails, the
            // time is not tried and that failure is the answer.
            AURESULT result = g_pStateMgr->AddStateGroup(group);
            if (result == AU_Success)
                result = g_pStateMgr->SetDefaultTransitionTime(group,
                                                               static_cast<int32_t>(defaultTimeMs));
            return result;
        },
    .addStateTransition =
        [](AuUniqueID group, AuUniqueID from, AuUniqueID to, uint32_t timeMs) {
            // Banks define each direction on its own.
            if (g_pStateMgr != nullptr)
                (void)g_pStateMgr->AddCustomTransition(group, from, to,
                                                       static_cast<int32_t>(timeMs), false);
        },
    .bindSwitchToParameter =
        [](AuUniqueID group, AuUniqueID parameter, const AuCurvePoint* points, uint32_t count) {
            return g_pRTPCMgr != nullptr
                       ? g_pRTPCMgr->AddSwitchRTPC(group, parameter, points, count)
                       : AU_Fail;
        },
    .setParameterDefault =
        [](AuUniqueID parameter, float value) {
            // A default has no answer to give, so without a parameter manager the value is
            // dropped, where the switch binding above reports AU_Fail.
            if (g_pRTPCMgr != nullptr) (void)g_pRTPCMgr->SetDefaultValue(parameter, value);
        },
    .setObstructionCurve = CAuEnvironmentsMgr::SetCurveFromBank,
};

// Does nothing when the pool exists. The managers and the callback array allocate from this pool,
// so it comes before them in Init and goes after them in Term.
AURESULT CreateDefaultPool() {
    if (g_DefaultPoolId != AU_INVALID_POOL_ID) return AU_Success;
    g_DefaultPoolId = AU::MemoryMgr::CreatePool(
        nullptr, EnginePoolSize(g_engine.settings.defaultPoolSize, 0x400000), 64,
        AU::MemoryMgr::AuMemAttrAllocated, 0);
    if (g_DefaultPoolId == AU_INVALID_POOL_ID) return AU_InsufficientMemory;
    // The default plug-in allocator follows the engine's pool; DestroyDefaultPool points it back
    // at the invalid id.
    CAuPluginAllocator::Default().SetPoolId(g_DefaultPoolId);
    return AU_Success;
}

void DestroyDefaultPool() {
    if (g_DefaultPoolId == AU_INVALID_POOL_ID) return;
    AU::MemoryMgr::DestroyPool(g_DefaultPoolId);
    // Resetting the id makes a second call harmless, which Init's failure path relies on, and lets
    // the next start create a new pool.
    g_DefaultPoolId = AU_INVALID_POOL_ID;
    CAuPluginAllocator::Default().SetPoolId(AU_INVALID_POOL_ID);
}

// Builds the managers in order of dependence. Each one is made only when its global is null, and
// the global is set before the manager's own Init runs. On a failure this returns at once and
// leaves what exists in the globals, where Term finds it and takes it down.
AURESULT InitManagers() {
    using Ticks = std::chrono::steady_clock::period;
    // The period is a fraction of a second, so den / num is ticks per second. A nanosecond clock
    // has 1 / 1,000,000,000, which gives 1,000,000,000 / 1000 = 1,000,000 ticks per millisecond.
    g_engine.ticksPerMillisecond = static_cast<float>(static_cast<double>(Ticks::den) /
                                                      static_cast<double>(Ticks::num) / 1000.0);
    if (g_pIndex == nullptr) {
        g_pIndex = AuNew<CAuObjectIndex>(g_DefaultPoolId);
        if (g_pIndex == nullptr) return AU_InsufficientMemory;
    }
    // Term frees the tables, so a restart builds them again; tables that already exist are kept.
    if (!AuCurves::TablesBuilt()) {
        AURESULT result = AuCurves::BuildTables(0xFF, AuCurves::kDefaultSampleCount,
                                                AuCurves::kDefaultSampleCount);
        if (result != AU_Success) return result;
    }
    if (g_pRTPCMgr == nullptr) {
        g_pRTPCMgr = AuNew<CAuRTPCMgr>(g_DefaultPoolId);
        if (g_pRTPCMgr == nullptr) return AU_InsufficientMemory;
        AURESULT result = g_pRTPCMgr->Init();
        if (result != AU_Success) return result;
    }
    // The readers, handlers and hooks from here on go in before the bank manager is created, so no
    // bank item reaches it while its reader is absent.
    CAuEnvironmentsMgr::InstallBankReaders();
    CAuEnvironmentsMgr::RegisterCommandHandlers();
    AuInstallEventReaders();
    AuInstallActionReader();
    AuInstallSoundReader();
    AuInstallBusReader();
    AuInstallMotionBusReader();
    AuInstallMotionNodeReader();
    AuInstallAttenuationReaders();
    AuInstallActorMixerReader();
    AuInstallLayerContainerReader();
    AuInstallRanSeqContainerReader();
    AuInstallSwitchContainerReader();
    AuSetNodePlayer(AuPlayNode);
    AuInstallPostEventHandler();
    AuInstallEventActionHandlers();
    AuInstallStopCommandHandlers();
    AuInstallSourcePluginHandler();
    AuInstallEffectSlotHandlers();
    AuInstallDynamicSequenceHandlers();
    CAuMotionMgr::InstallCommandHandlers();
    // The two hosts, like the duck recovery and continuous playback below, are withdrawn again by
    // Term. The readers and command handlers above stay installed and are simply set again at the
    // next start.
    AuSetActionHost(&AuEngineActionHost());
    AuSetNodeValueHost(&AuNodeValueHost());
    AuInstallBusDuckRecovery(true);
    AuInstallContinuousPlayback(true);
    // The table is a static constant, so passing its address is enough; Term replaces it with
    // null.
    CAuBankMgr::SetDefinitionHandlers(&kBankDefinitionHandlers);
    CAuRegistryMgr::SetObjectGoneHooks(&kObjectGoneHooks);
    // An unloaded bank's data goes only when nothing plays from it: whatever
    // still does is stopped, wherever it is routed, so the unload ends.
    CAuBankMgr::SetBankReleaseHook(
        [](CAuBankRecord* bank) { CAuUpperEngine::StopForObject(bank); });
    if (g_pBankMgr == nullptr) {
        g_pBankMgr = AuNew<CAuBankMgr>(g_DefaultPoolId);
        if (g_pBankMgr == nullptr) return AU_InsufficientMemory;
        AURESULT result = g_pBankMgr->Init(g_engine.settings, g_engine.platformSettings.bankThread);
        if (result != AU_Success) return result;
    }
    if (g_pPositionRepository == nullptr) {
        // Created before the playing manager, which receives the pointer in its constructor. Term
        // deletes the two in the opposite order.
        g_pPositionRepository = AuNew<CAuPlayPositionMgr>(g_DefaultPoolId);
        if (g_pPositionRepository == nullptr) return AU_InsufficientMemory;
    }
    if (g_pPlayingMgr == nullptr) {
        g_pPlayingMgr = AuNew<CAuPlayingMgr>(g_DefaultPoolId, g_pPositionRepository);
        if (g_pPlayingMgr == nullptr) return AU_InsufficientMemory;
    }
    if (g_pRegistryMgr == nullptr) {
        g_pRegistryMgr = AuNew<CAuRegistryMgr>(g_DefaultPoolId);
        if (g_pRegistryMgr == nullptr) return AU_InsufficientMemory;
        AURESULT result = g_pRegistryMgr->Init();
        if (result != AU_Success) return result;
    }
    if (g_pTransitionMgr == nullptr) {
        g_pTransitionMgr = AuNew<CAuTransitionMgr>(g_DefaultPoolId);
        if (g_pTransitionMgr == nullptr) return AU_InsufficientMemory;
        // The length of a frame follows from the output rate, so transitions advance in step with
        // the audio that is rendered.
        const uint32_t rate = AuOutputSampleRate(g_engine.platformSettings);
        AURESULT result =
            g_pTransitionMgr->Init(g_engine.settings.transitionCapacity, AuFrameLengthMs(rate),
                                   CAuLowerEngine::GetFrameCount);
        if (result != AU_Success) return result;
    }
    // Takes its frame length from the transition manager, which therefore has to exist by now;
    // both then measure time in the same frames with the same frame counter.
    if (g_pPathMgr == nullptr) {
        g_pPathMgr = AuNew<CAuPathMgr>(g_DefaultPoolId);
        if (g_pPathMgr == nullptr) return AU_InsufficientMemory;
        AURESULT result =
            g_pPathMgr->Init(g_engine.settings.pathCapacity, g_pTransitionMgr->FrameLengthMs(),
                             CAuLowerEngine::GetFrameCount);
        if (result != AU_Success) return result;
    }
    if (g_pStateMgr == nullptr) {
        g_pStateMgr = AuNew<CAuStateMgr>(g_DefaultPoolId);
        if (g_pStateMgr == nullptr) return AU_InsufficientMemory;
        AURESULT result = g_pStateMgr->Init();
        if (result != AU_Success) return result;
        // Installed only once the state manager has started. Term withdraws it before deleting
        // that manager.
        CAuBankMgr::SetGameSyncPreparation(
            [](AuGroupType type, AuUniqueID group, AuUniqueID value, bool prepare) {
                return g_pStateMgr != nullptr
                           ? g_pStateMgr->PrepareGameSync(type, group, value, prepare)
                           : AU_Fail;
            });
    }
    return AU_Success;
}

// Starts the part that makes sound, last of all, because the audio thread uses what InitManagers
// built. Any failure is returned as it is, and Init then calls Term.
AURESULT InitAudioMgr() {
    AURESULT result = CAuUpperEngine::Init(g_engine.settings.defaultPoolStealThreshold,
                                           g_engine.platformSettings.lowerEnginePoolStealThreshold);
    if (result != AU_Success) return result;
    result = CAuLowerEngine::Init(g_engine.platformSettings);
    if (result != AU_Success) return result;
    // The bus stages are in place before the audio thread starts, so its first frame already mixes
    // through them.
    CAuLowerEngine::SetBusStages(AuMixBusStages(), AuMixBusNodeTraits);
    if (g_pAudioMgr == nullptr) {
        g_pAudioMgr = AuNew<CAuAudioMgr>(g_DefaultPoolId);
        if (g_pAudioMgr == nullptr) return AU_InsufficientMemory;
        result = g_pAudioMgr->Init(g_engine.settings.commandQueueSize);
        if (result != AU_Success) return result;
        // Starting the thread is the last step that can fail, and its result becomes the answer of
        // the whole start.
        result = g_pAudioMgr->Start(g_engine.platformSettings.audioThread);
    }
    return result;
}

}  // namespace

AURESULT Init(AuInitSettings* settings, AuPlatformInitSettings* platformSettings) {
    if (g_engine.initialised) {
        // A running engine keeps the settings it started with.
        return AU_Fail;
    }
    // Placed after the running check, so a second Init does not disturb the priorities of an
    // engine in use.
    AuResetSetterPriorities();
    if ((ProcessorFeatures() & 1) == 0) return AU_SSEInstructionsNotSupported;
    // The game starts the memory manager and the stream manager itself, before this call. When
    // both are absent, the memory manager's error is the one returned.
    if (!AU::MemoryMgr::IsInitialized()) return AU_MemMgrNotInitialized;
    if (AU::IAuStreamMgr::m_pStreamMgr == nullptr) return AU_StreamMgrNotInitialized;

    // The engine works on its own copies, so the caller's records need not outlive this call.
    if (settings != nullptr)
        g_engine.settings = *settings;
    else
        GetDefaultInitSettings(g_engine.settings);
    g_pAssertHook = g_engine.settings.assertHook;
    if (platformSettings != nullptr)
        g_engine.platformSettings = *platformSettings;
    else
        GetDefaultPlatformInitSettings(g_engine.platformSettings);
    // Zero means not set. It is replaced before the record is written back, so a caller that
    // passed 0 reads 4.
    if (g_engine.platformSettings.refillBufferCount == 0)
        g_engine.platformSettings.refillBufferCount = 4;
    if (platformSettings != nullptr) *platformSettings = g_engine.platformSettings;
    // Voices resample to the output rate with the fastest kernels the
    // processor runs.
    CAuPitchResampler::SetOutputRate(AuOutputSampleRate(g_engine.platformSettings));
    // Both resampler settings are made before the audio thread exists, so no voice is running
    // while they change.
    CAuPitchResampler::SelectKernels(ProcessorFeatures());

    AURESULT result = CreateDefaultPool();
    if (result == AU_Success) {
        result = InitManagers();
        // Written back after the managers have run and whatever their result, so the caller sees
        // the values as the managers left them. When the pool could not be created, the caller's
        // record is not touched.
        if (settings != nullptr) *settings = g_engine.settings;
        if (result == AU_Success) result = InitAudioMgr();
        // Term copes with null globals, so it can take down a start that stopped at any step.
        if (result != AU_Success) Term();
    }
    if (result != AU_Success) {
        // After Term the pool id is already invalid and this does nothing; the same holds when the
        // pool was never created.
        DestroyDefaultPool();
        return result;
    }
    // Set last, so IsInitialized answers false for as long as the engine is being built.
    g_engine.initialised = true;
    return AU_Success;
}

bool IsInitialized() {
    return g_engine.initialised;
}

// ---------------------------------------------------------------- [SECTION] Term

void Term() {
    // Both threads are stopped before anything is freed, since they work with the objects deleted
    // below.
    if (g_pAudioMgr != nullptr) g_pAudioMgr->Stop();
    if (g_pBankMgr != nullptr) g_pBankMgr->StopThread();
    // The callbacks get their last call while the managers and the default pool still exist, so
    // they can release what they hold there.
    AuRunGlobalCallbacks(true);
    // The array's storage comes from the default pool and has to go back before the pool is
    // destroyed. The next engine's first registration then binds the array to the new pool.
    g_globalCallbacks.Term();
    CAuLowerEngine::Term();
    CAuUpperEngine::Term();
    if (g_pAudioMgr != nullptr) {
        g_pAudioMgr->Term();
        AuDelete(g_DefaultPoolId, g_pAudioMgr);
        g_pAudioMgr = nullptr;
    }
    if (g_pBankMgr != nullptr) {
        g_pBankMgr->Term();
        AuDelete(g_DefaultPoolId, g_pBankMgr);
        g_pBankMgr = nullptr;
    }
    // The objects are let go here, while the state, registry and parameter managers are still
    // alive. The index itself stays until those are gone.
    if (g_pIndex != nullptr) g_pIndex->ReleaseEngineObjects();
    AuUninstallAttenuationLookup();
    // The playing manager was given the position repository, so it goes first.
    if (g_pPlayingMgr != nullptr) {
        AuDelete(g_DefaultPoolId, g_pPlayingMgr);
        g_pPlayingMgr = nullptr;
    }
    if (g_pPositionRepository != nullptr) {
        AuDelete(g_DefaultPoolId, g_pPositionRepository);
        g_pPositionRepository = nullptr;
    }
    if (g_pStateMgr != nullptr) {
        // The bank manager's static hook leads to the state manager, so it is cleared before its
        // target is deleted.
        CAuBankMgr::SetGameSyncPreparation(nullptr);
        g_pStateMgr->Term();
        AuDelete(g_DefaultPoolId, g_pStateMgr);
        g_pStateMgr = nullptr;
    }
    // Paths go before transitions, the reverse of how they were built.
    if (g_pPathMgr != nullptr) {
        g_pPathMgr->Term();
        AuDelete(g_DefaultPoolId, g_pPathMgr);
        g_pPathMgr = nullptr;
    }
    if (g_pTransitionMgr != nullptr) {
        g_pTransitionMgr->Term();
        AuDelete(g_DefaultPoolId, g_pTransitionMgr);
        g_pTransitionMgr = nullptr;
    }
    if (g_pRegistryMgr != nullptr) {
        // Runs with the object-gone hooks still installed, so objects that go now still have their
        // records and parameter values removed.
        g_pRegistryMgr->Term();
        AuDelete(g_DefaultPoolId, g_pRegistryMgr);
        g_pRegistryMgr = nullptr;
    }
    // This manager is reached through Get and was not allocated from the pool here, so it is
    // terminated but not deleted.
    CAuEnvironmentsMgr::Get().Term();
    CAuBankMgr::SetDefinitionHandlers(nullptr);
    CAuRegistryMgr::SetObjectGoneHooks(nullptr);
    CAuBankMgr::SetBankReleaseHook(nullptr);
    AuSetActionHost(nullptr);
    AuSetNodeValueHost(nullptr);
    AuInstallBusDuckRecovery(false);
    AuInstallContinuousPlayback(false);
    // Deleted after the registry, whose object-gone hook removes values from it.
    if (g_pRTPCMgr != nullptr) {
        g_pRTPCMgr->Term();
        AuDelete(g_DefaultPoolId, g_pRTPCMgr);
        g_pRTPCMgr = nullptr;
    }
    AuCurves::FreeTables();
    if (g_pIndex != nullptr) {
        AuDelete(g_DefaultPoolId, g_pIndex);
        g_pIndex = nullptr;
    }
    // The last AuDelete has returned its memory by now. Destroying the pool any earlier would
    // leave the deletes above working on a pool that is gone.
    DestroyDefaultPool();
    AuResetGlobalLimits();
    (void)CAuPitchResampler::SetOutputRate(48000);
    // The music engine installs both at its start, after ours; an engine
    // started again without it must not hand bank items or state changes to
    // the last session's music.
    g_engine.stateChangeHook = nullptr;
    g_engine.bankItemHook = nullptr;
    // The settings copies are not cleared, so the getters go on returning the last session's
    // values until the next Init.
    g_engine.initialised = false;
}

// ---------------------------------------------------------------- [SECTION] Entry points

uint32_t GetSpeakerConfiguration() {
    return CAuLowerEngine::GetChannelMask();
}

AURESULT AddBehavioralExtension(AuGlobalCallbackFunc callback) {
    // The array is global and is constructed before any pool exists, so it takes the pool id when
    // it first needs storage. The default pool should therefore be there before the first callback
    // is added.
    if (g_globalCallbacks.Reserved() == 0) g_globalCallbacks.SetPool(g_DefaultPoolId);
    AuGlobalCallbackFunc* slot = g_globalCallbacks.AddLast(1);
    // Nothing is registered when the array cannot grow. Duplicates are not looked for: a callback
    // added twice is called twice per run.
    if (slot == nullptr) return AU_InsufficientMemory;
    *slot = callback;
    return AU_Success;
}

AURESULT RemoveBehavioralExtension(AuGlobalCallbackFunc callback) {
    for (uint32_t i = 0; i < g_globalCallbacks.Length(); ++i) {
        // Takes out the first match only, so a callback added twice needs two removals. A callback
        // that is not found gives AU_Fail.
        if (g_globalCallbacks[i] == callback) {
            g_globalCallbacks.RemoveAt(i);
            return AU_Success;
        }
    }
    return AU_Fail;
}

AURESULT RegisterGlobalCallback(AuGlobalCallbackFunc callback) {
    // The lock is held until the return, so the array cannot change under other code that holds
    // the global lock.
    tov::ScopedLock guard(AuGlobalLock());
    return AddBehavioralExtension(callback);
}

AURESULT UnregisterGlobalCallback(AuGlobalCallbackFunc callback) {
    tov::ScopedLock guard(AuGlobalLock());
    return RemoveBehavioralExtension(callback);
}

void SetStateChangeHook(AuStateChangeHook hook) {
    // A plain store without a lock; null takes the hook out.
    g_engine.stateChangeHook = hook;
}
void SetBankItemHook(AuBankItemHook hook) {
    g_engine.bankItemHook = hook;
}
AuStateChangeHook GetStateChangeHook() {
    return g_engine.stateChangeHook;
}
AuBankItemHook GetBankItemHook() {
    return g_engine.bankItemHook;
}

AURESULT RenderAudio() {
    // The audio manager exists only between a start and Term, so a stopped engine answers AU_Fail.
    if (g_pAudioMgr == nullptr) return AU_Fail;
    return g_pAudioMgr->RenderAudio();
}

const AuInitSettings& GetInitSettings() {
    // Refers to the engine's own record, not a snapshot: a caller that keeps the reference sees
    // new values after the next Init.
    return g_engine.settings;
}
const AuPlatformInitSettings& GetPlatformInitSettings() {
    return g_engine.platformSettings;
}
float GetTicksPerMillisecond() {
    // Zero until InitManagers has run for the first time.
    return g_engine.ticksPerMillisecond;
}

AURESULT RegisterPlugin(uint32_t type, uint32_t companyId, uint32_t pluginId,
                        AuCreatePluginCallback createPlugin, AuCreateParamCallback createParams) {
    // The registry is separate from the engine's state: no check is made that the engine is
    // running, and Term does not empty it.
    return CAuPluginRegistry::Get().RegisterPlugin(type, companyId, pluginId, createPlugin,
                                                   createParams);
}

void CancelEventCallbackCookie(void* cookie) {
    // Without a playing manager there are no postings whose callbacks could be cancelled, so the
    // call does nothing.
    if (g_pPlayingMgr != nullptr) g_pPlayingMgr->CancelEventCallbackCookie(cookie);
}

void CancelEventCallback(AuPlayingID playingId) {
    if (g_pPlayingMgr != nullptr) g_pPlayingMgr->CancelEventCallback(playingId);
}

AURESULT GetSourcePlayPosition(AuPlayingID playingId, int32_t* outPositionMs, bool extrapolate) {
    // Tested first, so a null pointer gives AU_InvalidParameter even when no engine is running.
    if (outPositionMs == nullptr) return AU_InvalidParameter;
    if (g_pPositionRepository == nullptr) return AU_Fail;
    return g_pPositionRepository->GetPosition(playingId, *outPositionMs, extrapolate);
}

AURESULT RegisterCodec(uint32_t companyId, uint32_t pluginId,
                       AuCreateFileSourceCallback createFileSource,
                       AuCreateBankSourceCallback createBankSource) {
    return CAuPluginRegistry::Get().RegisterCodec(companyId, pluginId, createFileSource,
                                                  createBankSource);
}

}  // namespace AU::SoundEngine

namespace AU {

void ReleaseAudioSink() {
    CAuLowerEngine::SetOutputWanted(false);
}
void RestoreAudioSink() {
    CAuLowerEngine::SetOutputWanted(true);
}

}  // namespace AU

namespace AU::MotionEngine {

void RegisterMotionDevice(uint32_t companyId, uint32_t deviceId,
                          AuCreateMotionDeviceCallback createDevice) {
    // The function returns nothing, so a caller is not told when the key was already taken.
    CAuPluginRegistry::Get().RegisterMotionDevice(companyId, deviceId, createDevice);
}

}  // namespace AU::MotionEngine
