// The property and light controllers: material alpha and colours, light
// dimmer and colours, visibility, texture flipping and texture-coordinate
// transforms. Each is a single-interpolator controller of one value kind
// that writes its value into one field of its target; every write checks
// the target's class first, and a target of another class changes nothing.
// Main thread.
#pragma once

#include <vector>

#include "engine/animation/controllers/KyTypedInterpControllers.h"
#include "engine/main/properties/KyTexturingProperty.h"

class KyTexture;

class KyAlphaController : public KyFloatInterpController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyAlphaController)
public:
    KyAlphaController() = default;
    using KyInterpController::UpdateValue;
    bool UpdateValue(float time, float value, uint16_t index) override;
    bool GetTargetValue(float& value) const override;
    bool InterpTargetIsCorrectType(KyObjectNET* target) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyMaterialColorController : public KyPoint3InterpController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyMaterialColorController)
public:
    enum Field : uint16_t { kAmbient = 0, kDiffuse = 1, kSpecular = 2, kSelfIllum = 3 };

    KyMaterialColorController() = default;
    // The low three bits choose the colour; 4 to 7 choose none.
    uint16_t GetType() const { return static_cast<uint16_t>(m_uSelector & 7u); }
    void SetType(uint16_t selector) { m_uSelector = selector; }

    using KyInterpController::UpdateValue;
    bool UpdateValue(float time, const KyPoint3& value, uint16_t index) override;
    bool GetTargetValue(KyPoint3& value) const override;
    bool InterpTargetIsCorrectType(KyObjectNET* target) const override;
    const char* GetCtlrID() override;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    uint16_t m_uSelector = kAmbient;
};

class KyLightDimmerController : public KyFloatInterpController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyLightDimmerController)
public:
    KyLightDimmerController() = default;
    using KyInterpController::UpdateValue;
    bool UpdateValue(float time, float value, uint16_t index) override;
    bool GetTargetValue(float& value) const override;
    bool InterpTargetIsCorrectType(KyObjectNET* target) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyLightColorController : public KyPoint3InterpController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyLightColorController)
public:
    KyLightColorController() = default;
    // Bit 0 set: the ambient colour; clear: diffuse (and specular).
    bool GetAmbient() const { return (m_uSelector & 1u) != 0; }
    void SetAmbient(bool ambient) { m_uSelector = ambient ? 1 : 0; }

    using KyInterpController::UpdateValue;
    bool UpdateValue(float time, const KyPoint3& value, uint16_t index) override;
    bool GetTargetValue(KyPoint3& value) const override;
    bool InterpTargetIsCorrectType(KyObjectNET* target) const override;
    const char* GetCtlrID() override { return GetAmbient() ? "Ambient" : "Diffuse"; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    uint16_t m_uSelector = 0;
};

class KyVisController : public KyBoolInterpController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyVisController)
public:
    KyVisController() = default;
    using KyInterpController::UpdateValue;
    bool UpdateValue(float time, bool value, uint16_t index) override;
    bool GetTargetValue(bool& value) const override;
    bool InterpTargetIsCorrectType(KyObjectNET* target) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

// Shows one of its textures in a map of its texturing property: the value,
// plus 0.01 and truncated, is the texture's index.
class KyFlipController : public KyFloatInterpController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyFlipController)
public:
    // Affected maps from here on name shader map (map − 1024).
    static constexpr uint32_t kShaderMapBase = 1024;

    KyFlipController() = default;
    uint32_t GetAffectedMap() const { return m_uiAffectedMap; }
    void SetAffectedMap(uint32_t map) { m_uiAffectedMap = map; }
    uint32_t GetTextureCount() const { return static_cast<uint32_t>(m_kTextures.size()); }
    KyTexture* GetTextureAt(uint32_t index) const;
    // The array grows by one slot when the index is its end.
    void SetTextureAt(uint32_t index, KyTexture* texture);
    uint32_t GetCurrentIndex() const { return m_uiIndex; }

    using KyInterpController::UpdateValue;
    bool UpdateValue(float time, float value, uint16_t index) override;
    bool UpdateValue(float time, KyControllerSequence* sequence, KyEvaluator* evaluator,
                     KyScratchPad::SegmentHeader** headers, uint16_t index) override;
    bool GetTargetValue(float& value) const override;
    bool InterpTargetIsCorrectType(KyObjectNET* target) const override;
    const char* GetCtlrID() override;
    // Textures are never mixed: the blend keeps only the heaviest slot.
    KyBlendInterpolator* CreateBlendInterpolator(uint16_t index, bool managerControlled, float weightThreshold,
                                                 uint8_t arraySize) const override;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    std::vector<KyPointer<KyTexture>> m_kTextures;
    uint32_t m_uiIndex = 0;
    uint32_t m_uiAffectedMap = 0;
    char m_acCtlrID[16] = {};
};

// Animates one component of the texture transform of one map.
class KyTextureTransformController : public KyFloatInterpController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyTextureTransformController)
public:
    enum Operation : uint32_t { kTranslateU = 0, kTranslateV = 1, kRotate = 2, kScaleU = 3, kScaleV = 4 };
    // Files before 20.2.0.5 have no normal and parallax slots.
    static constexpr uint32_t kVersionWithNormalMaps = 0x14020005;

    KyTextureTransformController() = default;
    // Finds the map among the target's maps, else its shader maps.
    KyTextureTransformController(KyTexturingProperty* target, KyTexturingProperty::Map* map,
                                 Operation operation);

    bool GetShaderMap() const { return m_bShaderMap; }
    uint32_t GetMapIndex() const { return m_uiMapIndex; }
    uint32_t GetOperation() const { return m_uiOperation; }
    void SetMap(bool shaderMap, uint32_t index) {
        m_bShaderMap = shaderMap;
        m_uiMapIndex = index;
    }
    void SetOperation(Operation operation) { m_uiOperation = operation; }

    using KyInterpController::UpdateValue;
    bool UpdateValue(float time, float value, uint16_t index) override;
    bool GetTargetValue(float& value) const override;
    bool InterpTargetIsCorrectType(KyObjectNET* target) const override;
    const char* GetCtlrID() override;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // The map now: looked up on every use, since the property may replace
    // (and delete) its maps between updates.
    KyTexturingProperty::Map* FindMap() const;

    bool m_bShaderMap = false;
    uint32_t m_uiMapIndex = 0;
    uint32_t m_uiOperation = kTranslateU;
    char m_acCtlrID[50] = {};
};
