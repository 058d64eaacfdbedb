// The listener table and its commands.
#include "audio/engine/core/Listener.h"

#include <cstring>

#include "audio/engine/core/CommandMessages.h"

namespace {

// Holds a fixed table of listeners and two bit masks that say which of them render audio and
// motion. Init fills the table and registers a handler for each listener command; a handler copies
// its message and calls the public setter, which checks the index before it writes. SetPosition
// also derives the rotation, so front, top and rotation in a record belong together and change in
// one call. Nothing here locks: the callers hold the global lock.
CAuListener::Record g_listeners[AU_MAX_LISTENERS];
// Bit n stands for listener n; Init sets both masks again to these start values.
uint32_t g_audioListeners = 0xFFFFFFFFu;
uint32_t g_motionListeners = 0;

AuMath::Vector3 ToMathVector(const AuVector& v) {
    return AuMath::Vector3{v.x, v.y, v.z};
}

AuVector FromMathVector(const AuMath::Vector3& v) {
    return AuVector{v.x, v.y, v.z};
}

// The handlers drop the setter's result: a message with an index out of range just changes
// nothing.
void ExecuteListenerPosition(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgListenerPosition>(message);
    (void)CAuListener::SetPosition(copy.listener, copy.position);
}

// A message without volumes passes null on, which keeps the volumes the listener already has.
void ExecuteListenerSpatialization(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgListenerSpatialization>(message);
    (void)CAuListener::SetSpatialization(copy.listener, copy.spatialized != 0,
                                         copy.hasVolumes != 0 ? &copy.volumes : nullptr);
}

void ExecuteListenerPipeline(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgListenerPipeline>(message);
    (void)CAuListener::SetPipeline(copy.listener, copy.audio != 0, copy.motion != 0);
}

void ExecuteListenerScaling(const AuCommandMsg* message) {
    const auto copy = AuCopyCommand<AuMsgListenerScaling>(message);
    (void)CAuListener::SetScalingFactor(copy.listener, copy.factor);
}

}  // namespace

const AuMath::Matrix3& CAuListener::BaseRotation() {
    // 0.70710677 is the sine and cosine of 45 degrees; the middle row leaves the vertical alone.
    static const AuMath::Matrix3 rotation{
        {{0.70710677f, 0.0f, 0.70710677f}, {0.0f, 1.0f, 0.0f}, {-0.70710677f, 0.0f, 0.70710677f}}};
    return rotation;
}

AURESULT CAuListener::Init() {
    for (Record& listener : g_listeners) {
        // Clears the whole record first, so the speaker volumes start at 0 as well.
        listener = Record{};
        listener.front = AuMath::Vector3{0.0f, 0.0f, 1.0f};
        listener.top = AuMath::Vector3{0.0f, 1.0f, 0.0f};
        listener.position = AuMath::Vector3{0.0f, 0.0f, 0.0f};
        listener.spatialized = true;
        // For front +z and top +y the side is +x and the frame is the identity, so the product
        // SetPosition would compute is the base rotation itself.
        listener.rotation = BaseRotation();
        listener.scalingFactor = 1.0f;
    }
    g_audioListeners = 0xFFFFFFFFu;
    g_motionListeners = 0;
    CAuAudioMgr::SetCommandHandler(AuCmd_SetListenerPosition, ExecuteListenerPosition, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_SetListenerSpatialization, ExecuteListenerSpatialization,
                                   nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_ListenerPipeline, ExecuteListenerPipeline, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_ListenerScaling, ExecuteListenerScaling, nullptr);
    return AU_Success;
}

AURESULT CAuListener::SetPosition(uint32_t index, const AuListenerPosition& position) {
    if (index >= AU_MAX_LISTENERS) return AU_InvalidParameter;
    Record& listener = g_listeners[index];
    listener.position = ToMathVector(position.position);
    AuMath::Vector3 front = ToMathVector(position.front);
    AuMath::Vector3 top = ToMathVector(position.top);
    // The front is made orthogonal to the top, which must be of unit length
    // for the projection to take all of the top out of the front.
    AuMath::Normalize(top);
    // The length of the front's part along the top. With top (0, 1, 0) and front (0, 0.6, 0.8) it
    // is 0.6, which leaves (0, 0, 0.8) and after normalising (0, 0, 1).
    const float along = AuMath::Dot(front, top);
    front =
        AuMath::Vector3{front.x - along * top.x, front.y - along * top.y, front.z - along * top.z};
    // Taking the top's part out shortens the front, so it is normalised after the projection and
    // not before.
    AuMath::Normalize(front);
    listener.front = front;
    listener.top = top;
    // Top and front are unit length and orthogonal by now, so the side needs no normalising. The
    // order of the operands matters: swapped, it would point the other way.
    const AuMath::Vector3 side = AuMath::Cross(top, front);
    const AuMath::Matrix3 frame{
        {{side.x, side.y, side.z}, {top.x, top.y, top.z}, {front.x, front.y, front.z}}};
    listener.rotation = AuMath::Multiply(BaseRotation(), frame);
    return AU_Success;
}

// Gives back the front and top as SetPosition corrected them, which may differ from the vectors
// the game passed in.
AURESULT CAuListener::GetPosition(uint32_t index, AuListenerPosition& position) {
    if (index >= AU_MAX_LISTENERS) return AU_InvalidParameter;
    const Record& listener = g_listeners[index];
    position.front = FromMathVector(listener.front);
    position.top = FromMathVector(listener.top);
    position.position = FromMathVector(listener.position);
    return AU_Success;
}

AURESULT CAuListener::SetSpatialization(uint32_t index, bool spatialized,
                                        const AuSpeakerVolumes* volumes) {
    if (index >= AU_MAX_LISTENERS) return AU_InvalidParameter;
    Record& listener = g_listeners[index];
    listener.spatialized = spatialized;
    if (volumes != nullptr) {
        std::memcpy(listener.speakerVolumes, volumes, sizeof(*volumes));
        // Cleared after the copy, so the two spare entries are 0 whatever the copy wrote.
        listener.speakerVolumes[6] = 0.0f;
        listener.speakerVolumes[7] = 0.0f;
    }
    return AU_Success;
}

AURESULT CAuListener::GetSpatialization(uint32_t index, bool& spatialized,
                                        AuSpeakerVolumes& volumes) {
    if (index >= AU_MAX_LISTENERS) return AU_InvalidParameter;
    spatialized = g_listeners[index].spatialized;
    std::memcpy(&volumes, g_listeners[index].speakerVolumes, sizeof(volumes));
    return AU_Success;
}

AURESULT CAuListener::SetScalingFactor(uint32_t index, float factor) {
    if (index >= AU_MAX_LISTENERS) return AU_InvalidParameter;
    g_listeners[index].scalingFactor = factor;
    return AU_Success;
}

float CAuListener::GetScalingFactor(uint32_t index) {
    // An index out of range answers 1, the same factor a listener has after Init.
    return index < AU_MAX_LISTENERS ? g_listeners[index].scalingFactor : 1.0f;
}

AURESULT CAuListener::SetPipeline(uint32_t index, bool audio, bool motion) {
    if (index >= AU_MAX_LISTENERS) return AU_InvalidParameter;
    // The index check above keeps the shift in range. For index 3 the bit is 0x8, and turning
    // audio off takes 0xFFFFFFFF to 0xFFFFFFF7.
    const uint32_t bit = 1u << index;
    g_audioListeners = audio ? (g_audioListeners | bit) : (g_audioListeners & ~bit);
    g_motionListeners = motion ? (g_motionListeners | bit) : (g_motionListeners & ~bit);
    return AU_Success;
}

// An index out of range falls back to listener 0, so the reference is always valid. It refers to
// the live table, so later setter calls show through it.
const CAuListener::Record& CAuListener::Get(uint32_t index) {
    return g_listeners[index < AU_MAX_LISTENERS ? index : 0];
}

uint32_t CAuListener::AudioListenerMask() {
    return g_audioListeners;
}

uint32_t CAuListener::MotionListenerMask() {
    return g_motionListeners;
}
