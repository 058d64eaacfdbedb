// The interfaces between the sound engine and its plug-ins: the allocator a
// plug-in lives in, parameter objects, effect and source plug-ins and the
// contexts they are handed, and the factories the registry stores.
//
// Thread safety: plug-ins are created, run and terminated on the audio thread
// (or under the engine's global lock); parameter objects take SetParam calls
// on the audio thread. A plug-in never needs a lock of its own for the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuTypes.h"

namespace AU {

class IAuStreamMgr;

// Plug-in types: the low 4 bits of a plug-in key.
enum AuPluginType : uint32_t {
    AuPluginTypeNone = 0,
    AuPluginTypeCodec = 1,
    AuPluginTypeSource = 2,
    AuPluginTypeEffect = 3,
    AuPluginTypeMotionDevice = 4,
};

constexpr AuPluginID AuMakePluginKey(uint32_t pluginId, uint32_t companyId, uint32_t type) {
    return (pluginId << 16) + (companyId << 4) + (type & 0xF);
}

// Memory of plug-ins and their parameter objects, served from an engine pool.
class IAuPluginMemAlloc {
public:
    virtual ~IAuPluginMemAlloc() = default;
    // Null when the pool cannot serve the request.
    virtual void* Malloc(size_t size) = 0;
    virtual void Free(void* memory) = 0;
};

// Constructs a T in memory from the allocator; null when it has none.
template <typename T, typename... Args>
T* AuPluginNew(IAuPluginMemAlloc* allocator, Args&&... args) {
    void* memory = allocator != nullptr ? allocator->Malloc(sizeof(T)) : nullptr;
    if (memory == nullptr) return nullptr;
    return new (memory) T(std::forward<Args>(args)...);
}

template <typename T>
void AuPluginDelete(IAuPluginMemAlloc* allocator, T* object) {
    if (object == nullptr) return;
    object->~T();
    allocator->Free(object);
}

struct AuPluginInfo {
    AuPluginType type = AuPluginTypeNone;
    bool isInPlace = false;  // processes its buffer in place
    bool isAsynchronous = false;
};

// Receives parameter changes, from the game or from game parameters bound to
// plug-in parameters. The value is 4 bytes for numbers, 1 for an enable.
class IAuRTPCSubscriber {
public:
    virtual ~IAuRTPCSubscriber() = default;
    virtual AURESULT SetParam(uint16_t paramId, const void* value, uint32_t valueSize) = 0;
};

// The parameter object of one effect or source plug-in. Voices clone the
// object of the effect they run and terminate the clone with their stage.
class IAuPluginParam : public IAuRTPCSubscriber {
public:
    // A copy owned by the caller, or null.
    virtual IAuPluginParam* Clone(IAuPluginMemAlloc* allocator) = 0;
    // Block from the bank (or null for the defaults) and its size.
    virtual AURESULT Init(IAuPluginMemAlloc* allocator, const void* paramsBlock,
                          uint32_t blockSize) = 0;
    // Destroys the object and gives its memory back to the allocator.
    virtual AURESULT Term(IAuPluginMemAlloc* allocator) = 0;
    virtual AURESULT SetParamsBlock(const void* paramsBlock, uint32_t blockSize) = 0;
};

class IAuPlugin {
public:
    virtual ~IAuPlugin() = default;
    // Destroys the plug-in and gives its memory back to the allocator.
    virtual AURESULT Term(IAuPluginMemAlloc* allocator) = 0;
    // Clears the processing state.
    virtual AURESULT Reset() = 0;
    virtual AURESULT GetPluginInfo(AuPluginInfo& info) = 0;
};

// What a source plug-in may ask about the voice it runs in.
class IAuSourcePluginContext {
public:
    virtual ~IAuSourcePluginContext() = default;
    virtual uint16_t QueryLoopCount() = 0;
    virtual IAuStreamMgr* QueryStreamManager() = 0;
    // 0 without a playback instance.
    virtual AuPlayingID QueryPlayingId() = 0;
    virtual uint16_t QueryMaxFrames() = 0;
};

// What an effect plug-in may ask about the voice or bus it runs on, and where
// it fetches media stored in the banks (impulse responses and the like).
class IAuEffectPluginContext {
public:
    virtual ~IAuEffectPluginContext() = default;
    virtual bool HoldsEffectId() = 0;
    virtual IAuStreamMgr* QueryStreamManager() = 0;
    virtual AuPlayingID QueryPlayingId() = 0;
    virtual uint16_t QueryMaxFrames() = 0;
    // Reserved; every engine context answers AU_Fail.
    virtual AURESULT PostRequest(uint32_t first, uint32_t second) = 0;
    // Reserved; every engine context answers 0.
    virtual uint32_t QueryReserved() = 0;
    // Null data and size 0 when the media is not available.
    virtual void FetchPluginMedia(uint32_t mediaIndex, const uint8_t*& data,
                                  uint32_t& dataSize) = 0;
};

class IAuSourcePlugin : public IAuPlugin {
public:
    // The format is in/out: the plug-in may change it to what it produces.
    virtual AURESULT Init(IAuPluginMemAlloc* allocator, IAuSourcePluginContext* context,
                          IAuPluginParam* params, AuAudioFormat& format) = 0;
    // Milliseconds; 0 for an endless source.
    virtual float GetDuration() const = 0;
    virtual AURESULT StopLooping() = 0;
    virtual AURESULT Seek(uint32_t frame) = 0;
    // Answers 0 (AU_NotImplemented) when the plug-in cannot skip time; the
    // voice is then rendered instead.
    virtual AURESULT TimeSkip(uint32_t frames) = 0;
    // Fills the buffer and sets its state: AU_DataReady, AU_NoMoreData or
    // AU_NoDataReady.
    virtual void Execute(AuMixBuffer* buffer) = 0;
};

class IAuEffectPlugin : public IAuPlugin {
public:
    virtual AURESULT Init(IAuPluginMemAlloc* allocator, IAuEffectPluginContext* context,
                          IAuPluginParam* params, AuAudioFormat& format) = 0;
};

class IAuInPlaceEffectPlugin : public IAuEffectPlugin {
public:
    // Processes the buffer's valid frames in place; once per buffer.
    virtual void Execute(AuMixBuffer* buffer) = 0;
    // Advances the effect without output. The shared default touches nothing.
    virtual AURESULT TimeSkip(uint32_t frames) { return AU_DataReady; }
};

class IAuOutOfPlaceEffectPlugin : public IAuEffectPlugin {
public:
    // Consumes input frames from the offset and fills the output, which may
    // be full before the input is used up.
    virtual void Execute(AuMixBuffer* input, uint32_t inputOffset, AuMixBuffer* output) = 0;
    // In: frames to skip; out: input frames consumed for them.
    virtual AURESULT TimeSkip(uint32_t& frames) = 0;
};

// A device that plays what the motion mix made for one player.
class IAuMotionDevicePlugin : public IAuPlugin {
public:
    // AU_Success when the device is ready; otherwise the registry terminates it.
    virtual AURESULT Init(IAuPluginMemAlloc* allocator, void* deviceData, uint8_t player,
                          void* initData) = 0;
    // One frame of the player's motion mix: the buffer made from the voices'
    // audio (256 frames at the output rate), then the one made by motion
    // sources (96000 / output rate frames at 375 Hz), each only when it holds
    // frames; then the frame ends. Planes in the device's format.
    virtual void MixAudioBuffer(const AuMixBuffer& buffer) = 0;
    virtual void MixMotionBuffer(const AuMixBuffer& buffer) = 0;
    virtual void EndFrame() = 0;
    // Once per audio pass: the device plays what the pass's frames made.
    virtual void Flush() = 0;
    // The engine ends: the device goes quiet.
    virtual void Stop() = 0;
    // The player's volume as a linear gain.
    virtual void SetPlayerVolume(float gain) = 0;
    virtual bool IsStarved() = 0;
    // Motion nodes play only for devices that answer true.
    virtual bool IsActive() = 0;
    // The channel mask the device takes its buffers in.
    virtual AuChannelMask GetFormat() = 0;
};

// Factories kept by the plug-in registry. Each receives the engine's plug-in
// allocator and answers null when it cannot create its object.
using AuCreatePluginCallback = IAuPlugin* (*)(IAuPluginMemAlloc* allocator);
using AuCreateParamCallback = IAuPluginParam* (*)(IAuPluginMemAlloc* allocator);
using AuCreateMotionDeviceCallback = IAuMotionDevicePlugin* (*)(IAuPluginMemAlloc* allocator);

}  // namespace AU
