// KyShaderConstantMap: the names by which shader programs ask for engine
// values, and the base of the renderer's constant maps.
//
// Predefined mappings (codes 0 to 120) are values of the object being drawn
// and of the camera ("WorldViewProj", "EyePos", "time"); a name may carry an
// index ("World_3"). Object mappings (codes 0 to 34) are values of a light
// or texture effect bound to an attribute ("WorldPosition", "ShadowMap").
// Several names share a code; a code's name is its first one. The tables are
// built at engine start-up and read by any thread afterwards.
#pragma once

#include <cstdint>

#include "engine/main/object/KySharedObject.h"
#include "tov/Strings/InternedString.h"

class KyDynamicEffect;
class KyDynamicEffectState;

class KyShaderConstantMap : public KySharedObject {
public:
    // What an entry operation of the base answers: this map takes none.
    static constexpr uint32_t kErrorNotSupported = 48;
    static constexpr uint32_t kPredefinedCount = 121;
    static constexpr uint32_t kObjectCount = 35;
    // Longest name that lookups split.
    static constexpr uint32_t kMaxName = 259;

    // Update groups: when a value must be set again.
    enum UpdateGroup : uint32_t {
        kUpdateCamera = 1,  // camera-only matrices, eye and time values
        kUpdateLights = 2,  // light and effect values
        kUpdateObject = 4,  // everything else: per object
    };
    // Object types of object-bound attributes.
    enum ObjectType : uint32_t {
        kGeneralLight = 1,
        kPointLight = 2,
        kDirectionalLight = 3,
        kSpotLight = 4,
        kShadowPointLight = 5,
        kShadowDirectionalLight = 6,
        kShadowSpotLight = 7,
        kEnvironmentMap = 8,
        kProjectedShadowMap = 9,
        kProjectedLightMap = 10,
        kFogMap = 11,
    };
    // How an object mapping's value is laid out.
    struct Layout {
        uint32_t floatCount;
        uint32_t registerCount;
        uint32_t attributeType;  // 13: twelve floats in three registers
    };

    explicit KyShaderConstantMap(uint32_t value = 0) : m_uiValue(value) {}
    uint32_t GetValue() const { return m_uiValue; }

    // ---- Entries, which a renderer's map implements; each answers 0 when
    // it took the entry. The base takes none.
    virtual uint32_t AddPredefinedEntry(const char* key, uint32_t extra, const char* variableName) {
        return kErrorNotSupported;
    }
    virtual uint32_t AddAttributeEntry(const char* key, uint32_t attributeType, uint32_t extra, uint32_t dataSize,
                                       uint32_t elementSize) {
        return kErrorNotSupported;
    }
    virtual uint32_t AddGlobalEntry(const char* key, uint32_t attributeType, uint32_t extra, uint32_t dataSize,
                                    uint32_t elementSize, const void* globalData) {
        return kErrorNotSupported;
    }
    virtual uint32_t AddObjectEntry(const char* key, const char* variableName, uint32_t extra, uint32_t objectType,
                                    uint32_t count) {
        return kErrorNotSupported;
    }

    // ---- The tables (after start-up).
    static bool GetPredefinedMappingName(uint32_t code, KyFixedString& name);
    static bool GetObjectMappingName(uint32_t code, KyFixedString& name);
    // Ignoring case.
    static bool LookUpObjectMapping(const char* name, uint32_t& code);
    // "Name_d" (one digit ending the name) gives the index d; otherwise the
    // whole name is looked up and the index is left as given. Ignoring case.
    static bool LookUpPredefinedMapping(const char* name, uint32_t& code, uint32_t& index);
    // An attribute type: 9 (4x4, or 8 for index 3) for the matrices, 7 four
    // floats, 5 two floats, 4 one float, 6 three floats, 0 none.
    static uint32_t GetPredefinedMappingType(uint32_t code, uint32_t index);
    // 0 for an unknown name or code 0.
    static uint32_t GetPredefinedMappingTypeFromName(const char* name);
    // A renderer entry's group from its flags (top four bits 0x2 predefined,
    // 0x6 object) and code; 4 otherwise.
    static uint32_t GetEntryUpdateGroup(uint32_t flags, uint32_t code);
    static uint32_t GetPredefinedUpdateGroup(uint32_t code);
    static uint32_t GetObjectUpdateGroup(uint32_t code);
    // {4, 1, 0} past the table.
    static Layout GetObjectMappingLayout(uint32_t code);
    static bool IsObjectMappingValid(uint32_t mapping, uint32_t objectType);
    // The index-th effect of a drawn object's state for an object type.
    static KyDynamicEffect* GetDynamicEffect(const KyDynamicEffectState* state, uint32_t objectType, uint32_t index);

    // Start-up and shutdown of the scene-graph library.
    static void InitTables();
    static void ShutdownTables();

private:
    uint32_t m_uiValue;
};
