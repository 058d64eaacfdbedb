// Small helpers shared by the gameplay code: a sample buffer, clamped
// counters, counted assignment, readers of number tables from the content
// database and of entity properties, and lookups of services, detectors and
// engine objects.
#pragma once

#include <cstdint>

#include "game/play/ChartRecords.h"
#include "runtime/tun/Ids.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/utf8string.h"

class JSONObject;
class TQNoteDetector;
namespace tov {
class ISystemService;
class ServiceManager;
}  // namespace tov
namespace tun {
class Entity;
}

// Times and lengths that come from files and scripts: a time is a finite
// number, a length a finite number not below 0. One that is no number
// compares false with everything, so a song whose length is one never ends.
bool TQIsTime(float value);
bool TQIsLength(float value);
// The longest song a chart may describe; its times lie within its length.
inline constexpr float kMaxChartSeconds = 86400.0f;
// Every time that becomes a whole number goes through here: the seconds in
// units of 1/unitsPerSecond (1000: milliseconds), toward zero; no number
// gives 0, and a value past the 32-bit range its nearest end.
int32_t TQTimeToUnits(float seconds, float unitsPerSecond);

// The benchmarker's result for one cued note.
struct TQBenchmarkNoteRecord {
    int32_t note = -1;  // MIDI
    float cueTime = -1.0f;
    float clockTime = -1.0f;
    float microphoneTime = -1.0f;
    uint8_t recordedHit = 0;   // hit while recording
    uint8_t benchmarkHit = 0;  // found again by the benchmark
    int32_t chunk = -1;
};

// A growable buffer of samples or benchmark records. Storage taken here comes
// from the runtime heap; a buffer handed over from foundation memory says so
// in foundationAllocated, and is given back there.
class TQFloatBuffer {
public:
    TOV_DECLARE_ALLOCATION

    TQFloatBuffer() = default;
    ~TQFloatBuffer();
    TQFloatBuffer(const TQFloatBuffer&) = delete;
    TQFloatBuffer& operator=(const TQFloatBuffer&) = delete;

    // Frees the old storage and takes n elements; false (and empty) when the
    // heap refuses.
    [[nodiscard]] bool Allocate(uint32_t n);
    [[nodiscard]] bool AllocateRecords(uint32_t n);
    // Takes over a block of n samples from tov::Malloc.
    void Adopt(float* samples, uint32_t n);

    float* GetSamples() { return static_cast<float*>(m_storage); }
    TQBenchmarkNoteRecord* GetRecords() { return static_cast<TQBenchmarkNoteRecord*>(m_storage); }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetCapacity() const { return m_capacity; }
    bool IsFoundationAllocated() const { return m_foundationAllocated; }

private:
    void Release();

    void* m_storage = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    bool m_foundationAllocated = false;
};

// value = min(max(value + delta, 0), upper); true when it changed.
bool TQClampAdd(int32_t delta, int32_t& value, int32_t upper);

// Counted assignment: nothing when equal, else the old object released and
// the new one held.
template <typename T>
void TQCountedAssign(T*& slot, T* object) {
    if (slot == object) return;
    if (slot != nullptr) slot->DecRefCount();
    slot = object;
    if (slot != nullptr) slot->IncRefCount();
}

// Number tables of the content database. The child `name` of the object must
// be an array of numbers (binding values resolved); the list takes its size
// and the numbers up to the first that is not one. False without the child,
// for a child that is no array, and at a non-number.
bool TQReadJsonFloatArray(const JSONObject* object, const char* name, TQArray<float>& values);
bool TQReadJsonIntArray(const JSONObject* object, const char* name, TQArray<int32_t>& values);
// A number child; false when missing or not a number.
bool TQReadJsonFloat(const JSONObject* object, const char* name, float& value);
bool TQReadJsonDouble(const JSONObject* object, const char* name, double& value);

// The note detector of input slot 0 to 3; any other slot gives the default
// host's. Null before the hosts exist.
TQNoteDetector* TQDetectorOfSlot(uint32_t slot);

// ---- Entity data.

// An associative Float32 property whose keys are decimal indexes: the list
// takes one element per key, each value at its key's index. Keys that are no
// index of the list are passed over. False when the property cannot be read.
bool TQReadIndexedFloatProperty(tun::Entity* entity, tun::PropertyID id, TQArray<float>& values);
// One key of an associative entity-reference property; the entity
// framework's result code (0 when read).
int32_t TQReadEntityRefByKey(tun::Entity* entity, tun::PropertyID id, const tov::utf8string& key,
                             tun::EntityID& out);

namespace TQEntity {
// The entity's flat-model name; the shared empty text without a model.
const tov::utf8string& GetModelName(const tun::Entity* entity);
}  // namespace TQEntity

// ---- Services and engine objects.

// The render service (class id 0x07002001) queried for its own interface,
// which begins with the service interface; null when it is not registered.
tov::ISystemService* GetRenderService(const tov::ServiceManager* services);

// The engine's type record of a scene-graph object.
class KyRTTI;
// The operations of an engine object that gameplay code calls through the
// pointer that holds it.
class ITQEngineObject {
public:
    virtual void DeleteThis() = 0;
    virtual const KyRTTI* GetRTTI() const = 0;

protected:
    ~ITQEngineObject() = default;
};
// Both do nothing (and answer null) for an empty holder.
void TQHeldDeleteThis(ITQEngineObject* held);
const KyRTTI* TQHeldRTTI(const ITQEngineObject* held);

// A camera's values as the gameplay sets them: a distance-like value kept
// positive, and a value with two integer settings.
struct TQCameraValues {
    float magnitude = 0.0f;  // written through TQSetCameraMagnitude only
    float value = 0.0f;
    int32_t first = 0;
    int32_t second = 0;
};
void TQSetCameraMagnitude(TQCameraValues& camera, float value);
