// Positions, listener frames, speaker volumes and environment sends, as the
// game hands them to the engine and the command messages carry them.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

struct AuVector {
    float x;
    float y;
    float z;
};

// An emitter: where it is and where it points.
struct AuSoundPosition {
    AuVector position;
    AuVector orientation;
};
static_assert(sizeof(AuSoundPosition) == 24);

// A listener: its frame (front and top) and where it is.
struct AuListenerPosition {
    AuVector front;
    AuVector top;
    AuVector position;
};
static_assert(sizeof(AuListenerPosition) == 36);

// Per speaker: front left, front right, centre, rear left, rear right, LFE.
struct AuSpeakerVolumes {
    float frontLeft;
    float frontRight;
    float center;
    float rearLeft;
    float rearRight;
    float lfe;
};
static_assert(sizeof(AuSpeakerVolumes) == 24);

// One auxiliary send of a game object.
struct AuEnvironmentValue {
    AuUniqueID environmentId;  // 0: none
    float controlValue;
};
static_assert(sizeof(AuEnvironmentValue) == 8);

// How several positions of one game object are heard.
enum MultiPositionType : uint32_t {
    MultiPositionType_SingleSource = 0,
    MultiPositionType_MultiSources = 1,
    MultiPositionType_MultiDirections = 2,
};

constexpr uint32_t AU_MAX_LISTENERS = 8;
constexpr uint32_t AU_MAX_ENVIRONMENTS_PER_OBJECT = 4;
