// What the tone code needs of its neighbours: the sound engine's effect and
// parameter calls, the audio service's events, parameters and banks, the
// sound input manager's per-cable events, and the session's parameter table,
// cable codes and player options. Each is a narrow interface so the tone
// manager and the mixer can run against the real services or recording
// doubles; a null pointer stands for a service that is absent.
#pragma once

#include <cstdint>

// The sound engine's effect slots and game parameters.
class ITQToneEngine {
public:
    virtual ~ITQToneEngine() = default;
    virtual uint32_t GetIDFromString(const char* name) = 0;
    // Copies a bank effect into a node's slot under the engine's own ordering
    // against the audio thread; the new instance's id, or 0.
    virtual uint32_t CloneEffect(uint32_t nodeId, uint32_t effectIndex, uint32_t sourceEffect) = 0;
    // Effect id 0 empties the slot.
    virtual void SetEffect(uint32_t nodeId, uint32_t effectIndex, uint32_t effectId) = 0;
    virtual void SetEffectParam(uint32_t effectId, uint16_t parameterId, float value) = 0;
    // Submits the queued commands.
    virtual void RenderAudio() = 0;
    // The global value of a game parameter; false when it has none.
    virtual bool GetGlobalRTPCValue(const char* name, float& value) = 0;
};

// The end-of-event notification of a posted event; the only one asked for.
inline constexpr uint32_t kTQCallbackEndOfEvent = 1;
using TQEventCallback = void (*)(uint32_t callbackType, void* cookie);
// `result` 0: done; anything else: the bank could not be loaded or unloaded.
using TQBankCallback = void (*)(const char* bankName, int32_t result, void* cookie);

// The audio service's answers to bank requests.
enum : int32_t {
    kTQBankLoadNotRegistered = -1,
    kTQBankLoadQueued = 2,
    kTQBankLoadAlreadyLoaded = 3,
    kTQBankUnloadNotRegistered = 0,
    kTQBankUnloadQueued = 1,
};

class ITQAudioService {
public:
    virtual ~ITQAudioService() = default;
    // Posts on the service's own game object; true when the engine played it.
    virtual bool PostEvent(const char* eventName, uint32_t callbackFlags, TQEventCallback callback,
                           void* cookie) = 0;
    virtual void SetGlobalRTPC(const char* name, float value) = 0;
    // On the service's own game object.
    virtual void SetRTPC(const char* name, float value) = 0;
    // The callbacks run on the sound engine's bank thread.
    virtual int32_t LoadBankAsync(const char* bankName, TQBankCallback done, void* cookie) = 0;
    virtual int32_t UnloadBankAsync(const char* bankName, TQBankCallback done, void* cookie) = 0;
    virtual void UnloadBank(const char* bankName) = 0;
};

// The sound input manager: one instrument input per cable slot (0-3).
class ITQSoundInput {
public:
    virtual ~ITQSoundInput() = default;
    virtual bool ResetEvents(int32_t cableSlot, const char* playEvent, const char* stopEvent) = 0;
    virtual void StopEvents(int32_t cableSlot, bool keepNames) = 0;
};

// The music service's parameter table and session state, and the players'
// options.
class ITQToneSession {
public:
    virtual ~ITQToneSession() = default;
    // Kept in the music service's table and applied globally.
    virtual void SetStoredRTPCValue(const char* name, float value) = 0;
    // Applied globally, not kept.
    virtual void SetRTPCValue(const char* name, float value) = 0;
    // The player input code of each of the four cable inputs (5 none).
    virtual int32_t GetPlayerInputCode(int32_t cableSlot) = 0;
    // The Boolean property 0x90BA0965 of the music service's entity, and its
    // music flag: together they mute "Mixer_Music".
    virtual bool GetEntityMusicMute() = 0;
    virtual bool GetMusicFlag() = 0;
    // 2 is bass.
    virtual int32_t GetPlayerGuitarClass(int32_t playerIndex) = 0;
    virtual bool GetPlayerOptionFloat(int32_t playerIndex, const char* name, float& value) = 0;
    virtual bool GetPlayerOptionBool(int32_t playerIndex, const char* name, bool& value) = 0;
    virtual void SetPlayerOptionNumber(int32_t playerIndex, const char* name, double value) = 0;
};

// Everything the tone code reaches; any member may be null.
struct TQToneServices {
    ITQToneEngine* engine = nullptr;
    ITQAudioService* audio = nullptr;
    ITQSoundInput* input = nullptr;
    ITQToneSession* session = nullptr;
};
