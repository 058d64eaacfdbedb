// The sound engine's life inside the program.
#include "Application/Win32/session/audio/SoundEngineService.h"

#include "Application/Win32/session/audio/AudioSettings.h"
#include "Application/Win32/session/songs/SessionRecording.h"
#include "Application/Win32/startup/NativePaths.h"
#include "audio/engine/core/AudioLog.h"
#include "audio/engine/core/EventPosting.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/Sink.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/music/MusicEngine.h"
#include "audio/engine/objects/SrcCodecs.h"
#include "audio/engine/stream/StreamMgr.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/tone/InstrumentInputSource.h"
#include "audio/tone/ToneDesignerFX.h"
#include "tov/Log/Log.h"

// Brings the sound engine up in layers (memory, streams, engine, music, plug-ins, instrument
// inputs) and takes it down through one Stop, which shutdown, the destructor and most failed
// starts share. Flags record which layers this service created, so Stop ends only those and can
// run again without harm. While the engine runs, each tick renders and empties the queue of device
// notifications. The instrument inputs are tied in last: captured samples go to a ring per slot
// and to the recorder, and input events are posted on a game object per slot.
TOV_IMPLEMENT_CLASS(SoundEngineService, tov::ISystemService)

namespace {

// The instrument inputs' game objects: their play and stop events run there.
AuGameObjectID InputObject(int32_t slot) {
    // One object per slot, counted up from the first: slot 2 is 0x102.
    return SoundEngineService::kFirstInputObject + static_cast<AuGameObjectID>(slot);
}

// Handed to SoundInputMgr as its event poster. The engine answers with a playing id, and 0 means
// that nothing was posted.
bool PostInputEvent(int32_t slot, const char* eventName) {
    return AU::SoundEngine::PostEvent(eventName, InputObject(slot)) != 0;
}

// Capture thread: the cable's samples wait for the input's voice, and the
// session's recorder keeps them while it records that input.
void HearInput(void* ring, unsigned slot, const float* samples, unsigned count) {
    // The cookie is the ring OnInit registered for this same slot, so the cast has to match what
    // SetMonitorCallback is given there.
    static_cast<TQInstrumentInputRing*>(ring)->Push(samples, count);
    TQSessionRecorder::Get().Hear(static_cast<int32_t>(slot), samples, count);
}

}  // namespace

SoundEngineService::~SoundEngineService() {
    Stop();
}

int32_t SoundEngineService::OnInit() {
    // A memory manager that already runs is used but not owned, and Stop then leaves it alone. The
    // early return below needs no Stop, since nothing has been created yet.
    if (!AU::MemoryMgr::IsInitialized()) {
        if (AU::MemoryMgr::Init() != AU_Success) return tov::kStepFailed;
        m_ownsMemoryManager = true;
    }
    // The same ownership rule as for memory. It comes second because a failure here must give back
    // the memory manager, which Stop does through its flag.
    if (AU::IAuStreamMgr::m_pStreamMgr == nullptr) {
        if (CAuStreamMgr::Create(AuStreamMgrSettings{}) == nullptr) {
            TOV_LOG(tov::kLogErr0, "sound engine: the stream manager could not be created");
            Stop();
            return tov::kStepFailed;
        }
        m_ownsStreamManager = true;
    }
    AuInitSettings settings;
    AuPlatformInitSettings platform;
    // Defaults are filled in first and the player's settings laid over them; the other way round
    // the defaults would wipe the player's choices.
    AU::SoundEngine::GetDefaultInitSettings(settings);
    AU::SoundEngine::GetDefaultPlatformInitSettings(platform);
    // The player's [Audio] settings of "Fretvault.ini".
    const TQAudioSettings audio = ReadProgramAudioSettings();
    ApplyAudioSettings(audio, platform);
    // Opened before the engine's Init, so that start-up can be logged as well. A log somebody else
    // opened is neither reopened nor closed by this service, and a failed open does not stop the
    // start.
    if (audio.dumpAudioLog && !AudioLogIsOpen()) {
        const tov::utf8string path = tov::utf8string(GetTemporaryFolder()) + "audiodump.txt";
        m_ownsAudioLog = AudioLogOpen(path.c_str());
        if (!m_ownsAudioLog) TOV_LOG(tov::kLogErr1, "sound engine: cannot write %s", path.c_str());
    }
    AURESULT result = AU::SoundEngine::Init(&settings, &platform);
    if (result != AU_Success) {
        TOV_LOG(tov::kLogErr0, "sound engine: start-up failed (%d)", static_cast<int>(result));
        Stop();
        return tov::kStepFailed;
    }
    // Set as soon as the engine stands, before the optional parts below. From here on Stop shuts
    // down the music engine, the sound engine and the input callbacks, whichever of the later
    // steps succeeded.
    m_started = true;
    AuMusicSettings musicSettings;
    AU::MusicEngine::GetDefaultInitSettings(musicSettings);
    result = AU::MusicEngine::Init(&musicSettings);
    if (result != AU_Success) {
        // Sounds still play; music nodes refuse to start.
        TOV_LOG(tov::kLogErr1, "sound engine: the music engine did not start (%d)",
                static_cast<int>(result));
    }
    // The plug-in table lives in the engine's default pool, so the game's
    // plug-ins are registered once the engine stands. Without the tone the
    // game still runs; the player hears the dry instrument.
    result = RegisterToneDesignerFX();
    if (result != AU_Success) {
        TOV_LOG(tov::kLogErr1, "sound engine: the tone effect could not be registered (%d)",
                static_cast<int>(result));
    }
    result = RegisterInstrumentInputSource();
    if (result != AU_Success) {
        TOV_LOG(tov::kLogErr1, "sound engine: the instrument input could not be registered (%d)",
                static_cast<int>(result));
    }
    for (int32_t slot = 0; slot < TQInstrumentInputRing::kInputCount; ++slot) {
        (void)AU::SoundEngine::RegisterGameObj(InputObject(slot), "Instrument input");
        // The ring is emptied before HearInput is installed for the slot, so the callback's first
        // samples land in a clean ring and are not thrown away by the reset.
        TQInstrumentInputRing::ForInput(slot)->Reset();
        SoundInputMgr::GetInstance().SetMonitorCallback(slot, &HearInput,
                                                        TQInstrumentInputRing::ForInput(slot));
    }
    // Comes after the loop because PostInputEvent posts on the game objects registered there.
    SoundInputMgr::GetInstance().SetEventPoster(&PostInputEvent);
    // PCM and ADPCM are found by id anyway; the codec table lists them too.
    (void)AuRegisterStockCodecs();
    TOV_LOG(tov::kLogLvl0, "sound engine started");
    return tov::kStepComplete;
}

int32_t SoundEngineService::OnTick() {
    if (m_started) AU::SoundEngine::RenderAudio();
    // Takes notifications until -1 says none is left, so several that arrive within one frame are
    // all logged in that frame. This runs even when the engine did not start.
    for (int32_t kind = AuTakeDeviceNotification(); kind != -1; kind = AuTakeDeviceNotification()) {
        TOV_LOG(tov::kLogErr1, "sound engine: the playback device needs attention (%d)", kind);
    }
    return tov::kStepPending;
}

int32_t SoundEngineService::OnShutdown() {
    Stop();
    return tov::kStepComplete;
}

// Undoes OnInit in reverse. Each part is guarded by its own flag, which is cleared afterwards, so
// the destructor may call this after OnShutdown, and a half-finished OnInit gives back just what
// it had created.
void SoundEngineService::Stop() {
    if (m_started) {
        // The poster and the monitor callbacks go first, so that the input side is cut off from
        // the engine before the engine ends.
        SoundInputMgr::GetInstance().SetEventPoster(nullptr);
        for (int32_t slot = 0; slot < TQInstrumentInputRing::kInputCount; ++slot)
            SoundInputMgr::GetInstance().SetMonitorCallback(slot, nullptr, nullptr);
        // The music's contexts end while the audio thread still runs.
        AU::MusicEngine::Term();
        AU::SoundEngine::Term();
        m_started = false;
        TOV_LOG(tov::kLogLvl0, "sound engine stopped");
    }
    if (m_ownsStreamManager && AU::IAuStreamMgr::m_pStreamMgr != nullptr) {
        AU::IAuStreamMgr::m_pStreamMgr->Destroy();
        m_ownsStreamManager = false;
    }
    // Memory goes after the engine and the stream manager, which were both started on top of it.
    if (m_ownsMemoryManager) {
        AU::MemoryMgr::Term();
        m_ownsMemoryManager = false;
    }
    // The log closes last, after every layer that might still write to it has ended.
    if (m_ownsAudioLog) {
        AudioLogClose();
        m_ownsAudioLog = false;
    }
}

void SoundFollowsWindowFocus(bool active) {
    if (active) {
        AU::RestoreAudioSink();
        TOV_LOG(tov::kLogLvl0, "AU::RestoreAudioSink WMFocusCallback");
    } else {
        AU::ReleaseAudioSink();
        TOV_LOG(tov::kLogLvl0, "AU::ReleaseAudioSink WMFocusCallback");
    }
}
