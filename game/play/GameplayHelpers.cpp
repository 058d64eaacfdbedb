// The shared gameplay helpers.
#include "game/play/GameplayHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "data/json/JSON.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Services/ServiceManager.h"

namespace {

// The host that serves every slot number above 3.
constexpr uint32_t kDefaultHostIndex = 4;
constexpr tov::ClassID kRenderServiceClassID = 0x07002001;

// A key made of decimal digits only, below the limit; false otherwise.
bool ParseIndexKey(const tov::utf8string& key, uint32_t limit, uint32_t& index) {
    // An empty key would otherwise pass the loop untouched and count as index 0.
    const char* text = key.c_str();
    if (*text == '\0') return false;
    uint64_t value = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return false;
        value = value * 10 + uint64_t(*text - '0');
        // Testing after each digit keeps the value below a 32-bit limit, so the next
        // multiplication cannot overflow 64 bits however long the key is. With limit 3, "12"
        // passes at 1 and fails at 12; "02" gives 2, as leading zeros are accepted. A limit of 0
        // refuses every key.
        if (value >= limit) return false;
    }
    index = uint32_t(value);
    return true;
}

// The child of that name, binding values resolved; null when absent.
const JSONValue* JsonChild(const JSONObject* object, const char* name) {
    if (object == nullptr || name == nullptr) return nullptr;
    const JSONKeyPtr key = JSONKey::Find(name, std::strlen(name));
    if (key == nullptr) return nullptr;
    JSONValuePtr member = object->GetMember(key);
    return JSONResolved(member.Get());
}

// Shared by the float and int readers, which differ only in the conversion. A missing child or one
// that is not an array returns false with the output untouched. A non-number element returns false
// after the resize, with the elements before it already written, so callers must not use the
// values on false.
template <typename T, typename Convert>
bool ReadJsonNumbers(const JSONObject* object, const char* name, TQArray<T>& values,
                     Convert convert) {
    const JSONValue* child = JsonChild(object, name);
    const JSONArray* array = child != nullptr ? child->AsArray() : nullptr;
    if (array == nullptr) return false;
    values.resize(array->GetCount());
    for (uint32_t i = 0; i < array->GetCount(); ++i) {
        JSONValuePtr element = array->GetAt(i);
        const JSONValue* resolved = JSONResolved(element.Get());
        const JSONNumber* number = resolved != nullptr ? resolved->AsNumber() : nullptr;
        if (number == nullptr) return false;
        values[i] = convert(number->GetValue());
    }
    return true;
}

}  // namespace

TQFloatBuffer::~TQFloatBuffer() {
    Release();
}

// Storage comes from one of two allocators and must go back to the same one; the flag, set only by
// Adopt, tells which. Resetting the fields leaves an empty buffer, so a second Release frees only
// null.
void TQFloatBuffer::Release() {
    if (m_foundationAllocated)
        tov::Free(m_storage);
    else
        std::free(m_storage);
    m_storage = nullptr;
    m_size = 0;
    m_capacity = 0;
    m_foundationAllocated = false;
}

// The old storage is released first, so a failed allocation leaves the buffer empty rather than
// unchanged. The new samples are uninitialised.
bool TQFloatBuffer::Allocate(uint32_t n) {
    Release();
    // A request for 0 still reserves one element, because malloc(0) may return null and would look
    // like a failure; the recorded size stays 0.
    m_storage = std::malloc(size_t(n == 0 ? 1 : n) * sizeof(float));
    if (m_storage == nullptr) return false;
    m_size = n;
    m_capacity = n;
    return true;
}

bool TQFloatBuffer::AllocateRecords(uint32_t n) {
    Release();
    m_storage = std::malloc(size_t(n == 0 ? 1 : n) * sizeof(TQBenchmarkNoteRecord));
    if (m_storage == nullptr) return false;
    // malloc gives raw memory, so each record is constructed in place before anyone reads it.
    for (uint32_t i = 0; i < n; ++i) new (GetRecords() + i) TQBenchmarkNoteRecord();
    m_size = n;
    m_capacity = n;
    return true;
}

// Takes ownership: the samples must come from the allocator that tov::Free serves, since Release
// will hand them to it.
void TQFloatBuffer::Adopt(float* samples, uint32_t n) {
    Release();
    m_storage = samples;
    m_size = n;
    m_capacity = n;
    m_foundationAllocated = samples != nullptr;
}

bool TQClampAdd(int32_t delta, int32_t& value, int32_t upper) {
    // The sum is made in 64 bits, so extreme deltas cannot overflow before the clamp. With value
    // 95, delta 10 and upper 100, the sum 105 becomes 100 and the result is true; repeating the
    // call returns false.
    const int64_t sum = int64_t(value) + delta;
    const int32_t clamped = int32_t(std::min<int64_t>(std::max<int64_t>(sum, 0), upper));
    const bool changed = clamped != value;
    value = clamped;
    return changed;
}

bool TQReadJsonFloatArray(const JSONObject* object, const char* name, TQArray<float>& values) {
    return ReadJsonNumbers(object, name, values, [](double number) { return float(number); });
}

bool TQReadJsonIntArray(const JSONObject* object, const char* name, TQArray<int32_t>& values) {
    return ReadJsonNumbers(object, name, values, JSONTruncateToInt32);
}

bool TQReadJsonFloat(const JSONObject* object, const char* name, float& value) {
    double number = 0.0;
    // The caller's value is written only on success, so a default set beforehand survives a
    // missing or non-numeric member.
    if (!TQReadJsonDouble(object, name, number)) return false;
    value = float(number);
    return true;
}

bool TQReadJsonDouble(const JSONObject* object, const char* name, double& value) {
    const JSONValue* child = JsonChild(object, name);
    const JSONNumber* number = child != nullptr ? child->AsNumber() : nullptr;
    if (number == nullptr) return false;
    value = number->GetValue();
    return true;
}

TQNoteDetector* TQDetectorOfSlot(uint32_t slot) {
    TQNoteDetectionHost* host =
        TQNoteDetectionHost::GetByIndex(slot <= 3 ? slot : kDefaultHostIndex);
    return host != nullptr ? host->GetDetector() : nullptr;
}

// The result has one element per key, starting at 0. Keys "0", "1" and "5" give three elements:
// the first two are read, "5" is out of range and skipped, and element 2 stays 0. A value that
// cannot be read as a float also leaves its 0, and the function still returns true; only a null
// entity or a failed key listing returns false.
bool TQReadIndexedFloatProperty(tun::Entity* entity, tun::PropertyID id, TQArray<float>& values) {
    if (entity == nullptr) return false;
    tun::PropertyKeyList keys;
    if (entity->GetPropertyKeys(id, keys) != 0) return false;
    values.assign(keys.size(), 0.0f);
    for (const tov::utf8string& key : keys) {
        // Content names the indexes; one outside the list must not write past it.
        uint32_t index = 0;
        if (!ParseIndexKey(key, uint32_t(values.size()), index)) continue;
        float value = 0.0f;
        if (entity->GetPropertyValueByKey(id, key, &value, tun::Float32Type::kDataType) == 0)
            values[index] = value;
    }
    return true;
}

int32_t TQReadEntityRefByKey(tun::Entity* entity, tun::PropertyID id, const tov::utf8string& key,
                             tun::EntityID& out) {
    // A null entity yields the nonzero code 3; otherwise the entity's own status is passed on.
    if (entity == nullptr) return 3;
    return entity->GetPropertyValueByKey(id, key, &out, tun::EntityRefType::kDataType);
}

// A null entity or one without a model gives the shared empty string, so callers need no null
// check.
const tov::utf8string& TQEntity::GetModelName(const tun::Entity* entity) {
    const tun::FlatModel* model = entity != nullptr ? entity->GetModel() : nullptr;
    return model != nullptr ? model->GetName() : tov::utf8string::EmptyString();
}

tov::ISystemService* GetRenderService(const tov::ServiceManager* services) {
    if (services == nullptr) return nullptr;
    tov::ISystemService* service = services->GetSystemService(kRenderServiceClassID);
    void* adjusted = nullptr;
    // The service has to be registered and also answer the interface query; if either fails the
    // result is null. The pointer returned is the one the query supplied, not the one first looked
    // up.
    if (service == nullptr || !service->QueryInterface(kRenderServiceClassID, &adjusted))
        return nullptr;
    return static_cast<tov::ISystemService*>(adjusted);
}

void TQHeldDeleteThis(ITQEngineObject* held) {
    if (held != nullptr) held->DeleteThis();
}

const KyRTTI* TQHeldRTTI(const ITQEngineObject* held) {
    return held != nullptr ? held->GetRTTI() : nullptr;
}

void TQSetCameraMagnitude(TQCameraValues& camera, float value) {
    // The sign is dropped: -2.5 is stored as 2.5.
    camera.magnitude = std::fabs(value);
}

bool TQIsTime(float value) {
    // Negative times pass; only NaN and the infinities are refused.
    return std::isfinite(value);
}

bool TQIsLength(float value) {
    return std::isfinite(value) && value >= 0.0f;
}

// Converts with truncation toward zero: 1.5 seconds at 3 units per second is 4.5 and gives 4, and
// -1.5 seconds gives -4.
int32_t TQTimeToUnits(float seconds, float unitsPerSecond) {
    const double units = double(seconds) * double(unitsPerSecond);
    // Casting NaN or an out-of-range double to int32_t is undefined, so NaN becomes 0 and the
    // limits saturate before the cast. NaN needs its own test because it fails both comparisons
    // below.
    if (std::isnan(units)) return 0;
    if (units >= double(INT32_MAX)) return INT32_MAX;
    if (units <= double(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(units);
}
