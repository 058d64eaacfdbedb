// The game's posting calls.
//
// [SECTION] Posting     one message per call into the audio manager's queue
// [SECTION] Positions   emitters and listeners
// [SECTION] Syncs       game parameters, switches, triggers, states
// [SECTION] Objects     environments, registration, stopping, plug-ins, effects
#include "audio/engine/core/GameCommands.h"

#include <atomic>
#include <cstring>

#include "audio/engine/core/CommandMessages.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UniqueID.h"

// ---------------------------------------------------------------- [SECTION] Posting

namespace {

// Starts at 0 and is advanced by AuNewPlayingID, so 0 is never given out first and can mean
// "nothing was queued" in PlaySourcePlugin. It is atomic because game threads may ask for ids at
// the same time.
std::atomic<AuPlayingID> g_lastPlayingID{0};
// Ids of effect clones; CloneEffect runs on one thread at a time.
AuUniqueID g_nextEffectCloneId = 0x80000000u;

// The state "none": states of that name are sent as 0.
constexpr AuUniqueID kStateNone = 0x2CA33BDB;

// Common last step of the fixed-size calls. The bytes sent start at `message.head`, so `head` must
// be the first member of every message type used here. `size` may be smaller than the struct: the
// tail past it is then not sent, which the RTPC calls use to leave out their transition.
template <typename Message>
AURESULT PostGameCommand(Message& message, AuCommandType type, uint32_t size = sizeof(Message)) {
    // The global is read once, so the pointer tested is the pointer used. Without a manager
    // nothing is queued and the caller gets AU_Fail.
    CAuAudioMgr* manager = g_pAudioMgr;
    if (manager == nullptr) return AU_Fail;
    message.head.type = type;
    return manager->Enqueue(&message.head, size);
}

// The braces fill the transition by position, duration first and curve second, so reordering the
// fields of AuTransitionMsg would swap their meaning here.
AuTransitionMsg CommandFade(int32_t fadeMs, AuCurveInterpolation curve) {
    return AuTransitionMsg{fadeMs, static_cast<uint32_t>(curve)};
}

}  // namespace

// fetch_add returns the value before the addition, hence the extra 1: with the counter at 0 the
// caller gets 1, and the next caller 2. Two threads cannot draw the same value. An id is used up
// even when the post that follows fails.
AuPlayingID AuNewPlayingID() {
    return g_lastPlayingID.fetch_add(1) + 1;
}

namespace AU::SoundEngine {

// ---------------------------------------------------------------- [SECTION] Positions

AURESULT SetPosition(AuGameObjectID object, const AuSoundPosition& position, uint32_t listener) {
    // Only this public entry turns object 0 away. SetPositionInternal takes it, so the engine can
    // place its own object through the same message.
    if (object == 0) return AU_Fail;
    return SetPositionInternal(object, position, listener);
}

AURESULT SetPositionInternal(AuGameObjectID object, const AuSoundPosition& position,
                             uint32_t listener) {
    AuMsgSetPosition message{};
    message.object = object;
    message.position = position;
    // The message carries a signed listener, so the default 0xFFFFFFFF arrives as -1, while
    // listener 2 stays 2.
    message.listener = static_cast<int32_t>(listener);
    return PostGameCommand(message, AuCmd_SetPosition);
}

// The message has a variable length: a header followed directly by `count` positions. That is why
// it is built in a byte buffer and queued here rather than through PostGameCommand. A count of 0
// is accepted, even with null positions, and sends the header alone.
AURESULT SetMultiplePositions(AuGameObjectID object, const AuSoundPosition* positions,
                              uint16_t count, MultiPositionType type) {
    if (type > MultiPositionType_MultiDirections) return AU_InvalidParameter;
    if (count != 0 && positions == nullptr) return AU_InvalidParameter;
    const uint32_t size = sizeof(AuMsgMultiplePositions) + sizeof(AuSoundPosition) * count;
    // One message must fit one queue chunk. The test also protects the stack buffer below, which
    // is exactly one chunk long, so it has to stay ahead of both copies.
    if (size > CAuCommandQueue::kChunkSize) return AU_Fail;
    alignas(8) uint8_t bytes[CAuCommandQueue::kChunkSize];
    AuMsgMultiplePositions head{};
    head.object = object;
    head.count = count;
    head.type = type;
    std::memcpy(bytes, &head, sizeof(head));
    if (count != 0) std::memcpy(bytes + sizeof(head), positions, sizeof(AuSoundPosition) * count);
    auto* message = reinterpret_cast<AuCommandMsg*>(bytes);
    // The type is written after the header copy. `head` was zero-initialised and its bytes would
    // overwrite a type set earlier.
    message->type = AuCmd_SetMultiplePositions;
    CAuAudioMgr* manager = g_pAudioMgr;
    return manager != nullptr ? manager->Enqueue(message, size) : AU_Fail;
}

AURESULT SetAttenuationScalingFactor(AuGameObjectID object, float factor) {
    // Written as a negated comparison so that NaN is refused as well: every comparison with NaN is
    // false, whereas `factor <= 0.0f` would let it through.
    if (!(factor > 0.0f)) return AU_InvalidParameter;
    AuMsgObjectFloat message{};
    message.object = object;
    message.value = factor;
    return PostGameCommand(message, AuCmd_AttenuationScaling);
}

AURESULT SetListenerScalingFactor(uint32_t listener, float factor) {
    // Same form as in SetAttenuationScalingFactor: zero, negative values and NaN all stop here.
    if (!(factor > 0.0f)) return AU_InvalidParameter;
    AuMsgListenerScaling message{};
    message.listener = listener;
    message.factor = factor;
    return PostGameCommand(message, AuCmd_ListenerScaling);
}

AURESULT SetActiveListeners(AuGameObjectID object, uint32_t listenerMask) {
    AuMsgObjectValue message{};
    message.object = object;
    message.value = listenerMask;
    return PostGameCommand(message, AuCmd_SetActiveListeners);
}

AURESULT SetListenerPosition(const AuListenerPosition& position, uint32_t listener) {
    AuMsgListenerPosition message{};
    message.listener = listener;
    message.position = position;
    return PostGameCommand(message, AuCmd_SetListenerPosition);
}

// `hasVolumes` tells the receiver whether the volumes in the message were given by the caller.
// With a null pointer they hold only their initial values and must not be applied.
AURESULT SetListenerSpatialization(uint32_t listener, bool spatialized,
                                   const AuSpeakerVolumes* volumes) {
    AuMsgListenerSpatialization message{};
    message.listener = listener;
    if (volumes != nullptr) message.volumes = *volumes;
    message.spatialized = spatialized ? 1 : 0;
    message.hasVolumes = volumes != nullptr ? 1 : 0;
    return PostGameCommand(message, AuCmd_SetListenerSpatialization);
}

AURESULT SetListenerPipeline(uint32_t listener, bool audio, bool motion) {
    AuMsgListenerPipeline message{};
    message.listener = listener;
    message.audio = audio ? 1 : 0;
    message.motion = motion ? 1 : 0;
    return PostGameCommand(message, AuCmd_ListenerPipeline);
}

// ---------------------------------------------------------------- [SECTION] Syncs

AURESULT SetRTPCValue(AuUniqueID rtpc, float value, AuGameObjectID object, int32_t fadeMs,
                      AuCurveInterpolation curve) {
    // Two commands share this struct. With a fade of 0 the message is cut just before
    // `transition`, so that field must stay the last one and everything the plain command needs
    // must sit ahead of it. Any other duration sends the full struct under the command that reads
    // the transition.
    AuMsgSetRTPC message{};
    message.rtpc = rtpc;
    message.value = value;
    message.object = object;
    if (fadeMs == 0)
        return PostGameCommand(message, AuCmd_SetRTPC, offsetof(AuMsgSetRTPC, transition));
    message.transition = CommandFade(fadeMs, curve);
    return PostGameCommand(message, AuCmd_SetRTPCWithTransition);
}

AURESULT SetRTPCValue(const char* rtpc, float value, AuGameObjectID object, int32_t fadeMs,
                      AuCurveInterpolation curve) {
    const AuUniqueID id = GetIDFromString(rtpc);
    // An id of 0 means the name could not be turned into an id, so nothing is posted. A hashed
    // name is not checked against loaded parameters here: a misspelt one is still queued and
    // returns the queue's result.
    return id == 0 ? AU_IDNotFound : SetRTPCValue(id, value, object, fadeMs, curve);
}

AURESULT SetRTPCValue(const wchar_t* rtpc, float value, AuGameObjectID object, int32_t fadeMs,
                      AuCurveInterpolation curve) {
    const AuUniqueID id = GetIDFromString(rtpc);
    return id == 0 ? AU_IDNotFound : SetRTPCValue(id, value, object, fadeMs, curve);
}

AURESULT ResetRTPCValue(AuUniqueID rtpc, AuGameObjectID object, int32_t fadeMs,
                        AuCurveInterpolation curve) {
    // Follows the same scheme as SetRTPCValue: a fade of 0 sends the message up to `transition`,
    // any other fade sends it whole under the second command.
    AuMsgResetRTPC message{};
    message.rtpc = rtpc;
    message.object = object;
    if (fadeMs == 0)
        return PostGameCommand(message, AuCmd_ResetRTPC, offsetof(AuMsgResetRTPC, transition));
    message.transition = CommandFade(fadeMs, curve);
    return PostGameCommand(message, AuCmd_ResetRTPCWithTransition);
}

AURESULT ResetRTPCValue(const char* rtpc, AuGameObjectID object, int32_t fadeMs,
                        AuCurveInterpolation curve) {
    const AuUniqueID id = GetIDFromString(rtpc);
    return id == 0 ? AU_IDNotFound : ResetRTPCValue(id, object, fadeMs, curve);
}

AURESULT ResetRTPCValue(const wchar_t* rtpc, AuGameObjectID object, int32_t fadeMs,
                        AuCurveInterpolation curve) {
    const AuUniqueID id = GetIDFromString(rtpc);
    return id == 0 ? AU_IDNotFound : ResetRTPCValue(id, object, fadeMs, curve);
}

AURESULT SetSwitch(AuUniqueID group, AuUniqueID value, AuGameObjectID object) {
    AuMsgSetSwitch message{};
    message.object = object;
    message.group = group;
    message.state = value;
    return PostGameCommand(message, AuCmd_SetSwitch);
}

AURESULT SetSwitch(const char* group, const char* value, AuGameObjectID object) {
    const AuUniqueID groupId = GetIDFromString(group);
    const AuUniqueID valueId = GetIDFromString(value);
    // Both names must give an id before anything is queued, so a switch message never goes out
    // with only one half resolved.
    return groupId == 0 || valueId == 0 ? AU_IDNotFound : SetSwitch(groupId, valueId, object);
}

AURESULT SetSwitch(const wchar_t* group, const wchar_t* value, AuGameObjectID object) {
    const AuUniqueID groupId = GetIDFromString(group);
    const AuUniqueID valueId = GetIDFromString(value);
    return groupId == 0 || valueId == 0 ? AU_IDNotFound : SetSwitch(groupId, valueId, object);
}

AURESULT PostTrigger(AuUniqueID trigger, AuGameObjectID object) {
    AuMsgObjectValue message{};
    message.object = object;
    // The trigger id travels in the general-purpose `value` field of the message that
    // SetActiveListeners uses for its mask; only the command type tells the two apart.
    message.value = trigger;
    return PostGameCommand(message, AuCmd_Trigger);
}

AURESULT PostTrigger(const char* trigger, AuGameObjectID object) {
    const AuUniqueID id = GetIDFromString(trigger);
    return id == 0 ? AU_IDNotFound : PostTrigger(id, object);
}

AURESULT PostTrigger(const wchar_t* trigger, AuGameObjectID object) {
    const AuUniqueID id = GetIDFromString(trigger);
    return id == 0 ? AU_IDNotFound : PostTrigger(id, object);
}

AURESULT SetState(AuUniqueID group, AuUniqueID state) {
    return SetStateInternal(group, state, false, false);
}

AURESULT SetState(const char* group, const char* state) {
    const AuUniqueID groupId = GetIDFromString(group);
    const AuUniqueID stateId = GetIDFromString(state);
    // The 0 test applies to the hashed names, before "none" is translated. The name "none" hashes
    // to kStateNone, passes this test, and becomes 0 only in SetStateInternal. Translating earlier
    // would make it look like a missing name.
    return groupId == 0 || stateId == 0 ? AU_IDNotFound : SetState(groupId, stateId);
}

AURESULT SetState(const wchar_t* group, const wchar_t* state) {
    const AuUniqueID groupId = GetIDFromString(group);
    const AuUniqueID stateId = GetIDFromString(state);
    return groupId == 0 || stateId == 0 ? AU_IDNotFound : SetState(groupId, stateId);
}

AURESULT SetStateInternal(AuUniqueID group, AuUniqueID state, bool flagA, bool flagB) {
    AuMsgSetState message{};
    message.group = group;
    // Every SetState form ends here, so the translation covers ids as well as names. A caller who
    // passes state 0 directly sends the same message as one who passes "none".
    message.state = state == kStateNone ? 0 : state;
    message.flagA = flagA ? 1 : 0;
    message.flagB = flagB ? 1 : 0;
    return PostGameCommand(message, AuCmd_SetState);
}

// ---------------------------------------------------------------- [SECTION] Objects

AURESULT SetGameObjectEnvironmentsValues(AuGameObjectID object, const AuEnvironmentValue* values,
                                         uint32_t count) {
    // The limit protects the fixed array in the message, which the copy below fills without a
    // further check.
    if (count > AU_MAX_ENVIRONMENTS_PER_OBJECT) return AU_InvalidParameter;
    if (count != 0 && values == nullptr) return AU_InvalidParameter;
    // Compares each pair once; the full four values take 3 + 2 + 1 = 6 comparisons. With fewer
    // than two values the loop never runs, so a null `values` with a count of 0 is not read.
    for (uint32_t i = 0; count >= 2 && i < count; ++i) {
        for (uint32_t j = i + 1; j < count; ++j) {
            if (values[i].environmentId == values[j].environmentId) return AU_InvalidParameter;
        }
    }
    // The whole struct is sent whatever the count, so the receiver must go by `count` and not read
    // entries past it. A count of 0 is valid and posts an empty list.
    AuMsgEnvironmentValues message{};
    message.object = object;
    message.count = count;
    if (count != 0) std::memcpy(message.values, values, sizeof(AuEnvironmentValue) * count);
    return PostGameCommand(message, AuCmd_SetEnvironmentValues);
}

AURESULT SetGameObjectDryLevelValue(AuGameObjectID object, float dryLevel) {
    AuMsgObjectFloat message{};
    message.object = object;
    message.value = dryLevel;
    return PostGameCommand(message, AuCmd_SetDryLevel);
}

AURESULT SetEnvironmentVolumes(AuUniqueID environment, const AuSpeakerVolumes& volumes) {
    AuMsgEnvironmentVolumes message{};
    message.environment = environment;
    message.volumes = volumes;
    return PostGameCommand(message, AuCmd_SetEnvironmentVolumes);
}

// Gives all six speakers the same level: 0.5 sends six times 0.5 and replaces any per-speaker
// balance set before.
AURESULT SetEnvironmentVolume(AuUniqueID environment, float volume) {
    return SetEnvironmentVolumes(environment,
                                 AuSpeakerVolumes{volume, volume, volume, volume, volume, volume});
}

AURESULT BypassEnvironment(AuUniqueID environment, bool bypass) {
    AuMsgBypassEnvironment message{};
    message.environment = environment;
    message.bypass = bypass ? 1 : 0;
    return PostGameCommand(message, AuCmd_BypassEnvironment);
}

AURESULT SetObjectObstructionAndOcclusion(AuGameObjectID object, uint32_t listener,
                                          float obstruction, float occlusion) {
    // Neither level is clamped or checked here; both reach the audio thread as the caller gave
    // them.
    AuMsgObstructionOcclusion message{};
    message.object = object;
    message.listener = listener;
    message.obstruction = obstruction;
    message.occlusion = occlusion;
    return PostGameCommand(message, AuCmd_ObstructionOcclusion);
}

AURESULT RegisterGameObj(AuGameObjectID object) {
    // AU_INVALID_GAME_OBJECT stands for "every object" in the unregister and stop messages, so it
    // cannot also be the id of a single one.
    if (object == 0 || object == AU_INVALID_GAME_OBJECT) return AU_Fail;
    AuMsgRegisterObject message{};
    message.object = object;
    return PostGameCommand(message, AuCmd_RegisterGameObject);
}

AURESULT RegisterGameObj(AuGameObjectID object, const char*) {
    return RegisterGameObj(object);
}

AURESULT UnregisterGameObj(AuGameObjectID object) {
    // AU_INVALID_GAME_OBJECT is not refused: it posts the same message as UnregisterAllGameObj.
    if (object == 0 || g_pAudioMgr == nullptr) return AU_Fail;
    AuMsgObject message{};
    message.object = object;
    return PostGameCommand(message, AuCmd_UnregisterGameObject);
}

AURESULT UnregisterAllGameObj() {
    AuMsgObject message{};
    message.object = AU_INVALID_GAME_OBJECT;
    return PostGameCommand(message, AuCmd_UnregisterGameObject);
}

void StopAll(AuGameObjectID object) {
    AuMsgObject message{};
    message.object = object;
    // The batch is closed only for a stop of every object, and only once that stop is in the
    // queue. A stop for one object waits for the game's next RenderAudio like any other command.
    if (PostGameCommand(message, AuCmd_StopAll) == AU_Success && object == AU_INVALID_GAME_OBJECT)
        RenderAudio();
}

// Unlike the RTPC calls, the transition is sent even for a fade of 0. There is no return value, so
// a failed post goes unnoticed by the caller.
void StopPlayingID(AuPlayingID playingId, int32_t fadeMs, AuCurveInterpolation curve) {
    AuMsgStopPlayingID message{};
    message.playingId = playingId;
    message.transition = CommandFade(fadeMs, curve);
    (void)PostGameCommand(message, AuCmd_StopPlayingID);
}

AuPlayingID PlaySourcePlugin(uint32_t pluginId, uint32_t companyId, AuGameObjectID object) {
    AuMsgSourcePlugin message{};
    message.object = object;
    // The id is drawn before posting because the message has to carry it. If the post fails the
    // caller gets 0 and the drawn id is simply skipped.
    message.playingId = AuNewPlayingID();
    message.pluginId = pluginId;
    message.companyId = companyId;
    message.stop = 0;
    return PostGameCommand(message, AuCmd_SourcePlugin) == AU_Success ? message.playingId : 0;
}

// Uses the same command as PlaySourcePlugin, with `stop` set to 1. The object is left invalid, so
// the receiver has to find the sound by plug-in and playing id.
AURESULT StopSourcePlugin(uint32_t pluginId, uint32_t companyId, AuPlayingID playingId) {
    AuMsgSourcePlugin message{};
    message.object = AU_INVALID_GAME_OBJECT;
    message.playingId = playingId;
    message.pluginId = pluginId;
    message.companyId = companyId;
    message.stop = 1;
    return PostGameCommand(message, AuCmd_SourcePlugin);
}

AURESULT SetEffect(AuUniqueID node, uint32_t slot, AuUniqueID effect) {
    AuMsgSetEffect message{};
    message.node = node;
    message.slot = slot;
    message.effect = effect;
    return PostGameCommand(message, AuCmd_SetEffect);
}

// Works in two steps: the copy is made at once on the calling thread under the global lock, then a
// command asks the audio thread to attach it to the node. The clone is in the effect table before
// the command is queued, so its id can be looked up when the command runs. The OR keeps the top
// bit set even after the counter wraps from 0xFFFFFFFF to 0.
AuUniqueID CloneEffect(AuUniqueID node, uint32_t slot, AuUniqueID sourceEffect) {
    // Every call takes an id, whether or not its clone is made.
    const AuUniqueID id = g_nextEffectCloneId++ | 0x80000000u;
    if (g_pIndex == nullptr) return 0;
    CAuFxBase* clone = nullptr;
    {
        // Covers lookup, copy and release, so the source cannot change halfway through. The block
        // ends before the post on purpose: a post blocks while the queue is full, and the audio
        // thread needs this same lock to change effects.
        tov::ScopedLock global(AuGlobalLock());
        auto* source =
            static_cast<CAuFxBase*>(g_pIndex->GetPtrAndAddRef(AuIdxEffect, sourceEffect));
        if (source == nullptr) return 0;
        clone = source->CreateClone(id);
        // Gives back the reference taken by the lookup, whether or not a clone was made.
        source->Release();
    }
    if (clone == nullptr) return 0;
    AuMsgSetEffect message{};
    message.node = node;
    message.slot = slot;
    message.effect = id;
    if (PostGameCommand(message, AuCmd_AttachClonedEffect) != AU_Success) {
        // No node will ever hold it: it goes now rather than at shutdown.
        tov::ScopedLock global(AuGlobalLock());
        // Drops the single reference that CreateClone left on the copy. After a successful post
        // this must not happen, since the queued command still relies on the clone.
        clone->Release();
        return 0;
    }
    return id;
}

// The value is copied as raw bytes into the message, so the caller may discard it after the call.
// `value` must point at no fewer than `sizeof(message.value)` readable bytes: a pointer to a
// single byte would be read past its end. No alignment is needed.
AURESULT SetEffectParam(AuUniqueID effect, int16_t parameter, const void* value) {
    if (value == nullptr) return AU_InvalidParameter;
    AuMsgSetEffectParam message{};
    message.effect = effect;
    // The parameter id is unsigned from here on; a negative argument wraps, so -1 is sent as
    // 65535.
    message.parameter = static_cast<uint16_t>(parameter);
    std::memcpy(message.value, value, sizeof(message.value));
    return PostGameCommand(message, AuCmd_SetEffectParam);
}

// Answers at once without touching the queue, so it behaves the same whether or not the engine
// runs.
AURESULT StartOutputCapture(const char*) {
    return AU_NotCompatible;
}

AURESULT StopOutputCapture() {
    return AU_NotCompatible;
}

}  // namespace AU::SoundEngine

namespace AU::Monitor {

AURESULT PostCode(uint32_t, uint32_t) {
    return AU_NotCompatible;
}

AURESULT PostString(const char*, uint32_t) {
    return AU_NotCompatible;
}

AURESULT PostString(const wchar_t*, uint32_t) {
    return AU_NotCompatible;
}

AURESULT SetLocalOutput(uint32_t, void*) {
    return AU_NotCompatible;
}

// Returns a time and not a result code, so 0 is a constant here and cannot be used to measure
// intervals.
uint32_t GetTimeStamp() {
    return 0;
}

}  // namespace AU::Monitor
