// The layouts of the command messages the game's calls write and the audio
// thread's handlers read: the 8-byte head, then the payload. Handlers copy a
// message out of the queue before reading it (messages sit at any multiple
// of 4 in their chunk).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/SpatialTypes.h"

// A fade: its time (0 or less: at once) and its shape (AuCurveInterpolation).
struct AuTransitionMsg {
    int32_t timeMs;
    uint32_t curve;
};

struct AuMsgSetRTPC {  // types 2 (without the transition) and 3
    AuCommandMsg head;
    AuUniqueID rtpc;
    float value;
    AuGameObjectID object;  // -1: global
    AuTransitionMsg transition;
};
static_assert(offsetof(AuMsgSetRTPC, transition) == 20 && sizeof(AuMsgSetRTPC) == 28);

struct AuMsgResetRTPC {  // types 5 and 6
    AuCommandMsg head;
    AuUniqueID rtpc;
    AuGameObjectID object;
    AuTransitionMsg transition;
};
static_assert(offsetof(AuMsgResetRTPC, transition) == 16 && sizeof(AuMsgResetRTPC) == 24);

struct AuMsgSetState {  // type 7
    AuCommandMsg head;
    AuUniqueID group;
    AuUniqueID state;  // 0 for the state "none"
    uint8_t flagA;
    uint8_t flagB;
    uint8_t unused[2];
};
static_assert(sizeof(AuMsgSetState) == 20);

struct AuMsgSetSwitch {  // type 8
    AuCommandMsg head;
    AuGameObjectID object;
    AuUniqueID group;
    AuUniqueID state;
};
static_assert(sizeof(AuMsgSetSwitch) == 20);

struct AuMsgObjectValue {  // 10 trigger, 14 active listeners
    AuCommandMsg head;
    AuGameObjectID object;
    uint32_t value;
};
static_assert(sizeof(AuMsgObjectValue) == 16);

struct AuMsgObjectFloat {  // 19 dry level, 34 attenuation scaling
    AuCommandMsg head;
    AuGameObjectID object;
    float value;
};
static_assert(sizeof(AuMsgObjectFloat) == 16);

struct AuMsgRegisterObject {  // type 11
    AuCommandMsg head;
    AuGameObjectID object;
    uint32_t reserved;  // written 0
};
static_assert(sizeof(AuMsgRegisterObject) == 16);

struct AuMsgObject {  // 12 unregister, 27 stop all; -1: every object
    AuCommandMsg head;
    AuGameObjectID object;
};
static_assert(sizeof(AuMsgObject) == 12);

struct AuMsgSetPosition {  // type 13
    AuCommandMsg head;
    AuGameObjectID object;
    AuSoundPosition position;
    int32_t listener;  // -1: every listener
};
static_assert(sizeof(AuMsgSetPosition) == 40);

struct AuMsgListenerPosition {  // type 16
    AuCommandMsg head;
    uint32_t listener;
    AuListenerPosition position;
};
static_assert(sizeof(AuMsgListenerPosition) == 48);

struct AuMsgListenerSpatialization {  // type 17
    AuCommandMsg head;
    uint32_t listener;
    AuSpeakerVolumes volumes;
    uint8_t spatialized;
    uint8_t hasVolumes;
    uint8_t unused[2];
};
static_assert(sizeof(AuMsgListenerSpatialization) == 40);

struct AuMsgEnvironmentValues {  // type 18
    AuCommandMsg head;
    AuGameObjectID object;
    uint32_t count;  // 0..4
    AuEnvironmentValue values[AU_MAX_ENVIRONMENTS_PER_OBJECT];
};
static_assert(sizeof(AuMsgEnvironmentValues) == 48);

struct AuMsgEnvironmentVolumes {  // type 20
    AuCommandMsg head;
    AuUniqueID environment;
    AuSpeakerVolumes volumes;
};
static_assert(sizeof(AuMsgEnvironmentVolumes) == 36);

struct AuMsgBypassEnvironment {  // type 21
    AuCommandMsg head;
    AuUniqueID environment;
    uint8_t bypass;
    uint8_t unused[3];
};
static_assert(sizeof(AuMsgBypassEnvironment) == 16);

struct AuMsgObstructionOcclusion {  // type 22
    AuCommandMsg head;
    AuGameObjectID object;
    uint32_t listener;
    float obstruction;
    float occlusion;
};
static_assert(sizeof(AuMsgObstructionOcclusion) == 24);

struct AuMsgListenerPipeline {  // type 28
    AuCommandMsg head;
    uint32_t listener;
    uint8_t audio;
    uint8_t motion;
    uint8_t unused[2];
};
static_assert(sizeof(AuMsgListenerPipeline) == 16);

struct AuMsgStopPlayingID {  // type 32
    AuCommandMsg head;
    AuPlayingID playingId;
    AuTransitionMsg transition;
};
static_assert(sizeof(AuMsgStopPlayingID) == 20);

// Type 35: `count` AuSoundPosition follow the head.
struct AuMsgMultiplePositions {
    AuCommandMsg head;
    AuGameObjectID object;
    uint16_t count;
    uint16_t unused;
    uint32_t type;  // MultiPositionType
};
static_assert(sizeof(AuMsgMultiplePositions) == 20);

struct AuMsgListenerScaling {  // type 36
    AuCommandMsg head;
    uint32_t listener;
    float factor;
};
static_assert(sizeof(AuMsgListenerScaling) == 16);

struct AuMsgSourcePlugin {  // type 38
    AuCommandMsg head;
    AuGameObjectID object;  // -1 for a stop
    AuPlayingID playingId;
    uint32_t zero[4];
    uint32_t pluginId;
    uint32_t companyId;
    uint32_t stop;  // 0 play, 1 stop
    uint32_t unused;
};
static_assert(sizeof(AuMsgSourcePlugin) == 48);

struct AuMsgSetEffect {  // 40 set effect, 41 attach a cloned effect
    AuCommandMsg head;
    AuUniqueID node;
    uint32_t slot;
    AuUniqueID effect;
};
static_assert(sizeof(AuMsgSetEffect) == 20);

struct AuMsgSetEffectParam {  // type 42
    AuCommandMsg head;
    AuUniqueID effect;
    uint16_t parameter;
    uint8_t value[4];  // the 4 bytes the game pointed at
    uint8_t unused[2];
};
static_assert(offsetof(AuMsgSetEffectParam, value) == 14 && sizeof(AuMsgSetEffectParam) == 20);

// The message out of its queue chunk.
template <typename Message>
Message AuCopyCommand(const AuCommandMsg* message) {
    Message copy;
    std::memcpy(&copy, message, sizeof(copy));
    return copy;
}
