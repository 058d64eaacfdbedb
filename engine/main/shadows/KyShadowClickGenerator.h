// Shadow click generators: what turns the shadow generators into this
// frame's shadow render clicks. The shadow manager keeps them by name and
// asks the active one each frame. The parallel-split generator keeps a
// configuration per shadow generator that uses split shadow maps (slices
// along the view, their blend and distances); the values are records the
// light service fills from entity properties and the split-map renderer
// reads. Main thread.
#pragma once

#include <cstdint>
#include <map>

#include "engine/main/object/KyRTTI.h"
#include "engine/main/containers/KyPointerList.h"
#include "engine/main/containers/KyTArray.h"
#include "engine/main/containers/KyTCountedList.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/object/KySharedObject.h"
#include "engine/main/render/frame/KyRenderStep.h"

class KyAVObject;
class KyDynamicEffect;
class KyShadowCubeMap;
class KyShadowGenerator;
class KyShadowMap;

// The settings of one split-shadow set. Counted.
class KyPSSMConfiguration : public KySharedObject {
public:
    static constexpr uint8_t kFlag01 = 0x01;
    static constexpr uint8_t kFlag02 = 0x02;
    static constexpr uint8_t kFlag04 = 0x04;
    static constexpr uint8_t kFlag08 = 0x08;
    static constexpr uint8_t kChanged = 0x10;
    static constexpr uint8_t kFlag80 = 0x80;

    uint8_t GetSliceCount() const { return m_ucSliceCount; }
    void SetSliceCount(uint8_t count) { m_ucSliceCount = count; }
    uint8_t GetFlags() const { return m_ucFlags; }
    void SetFlag(uint8_t bit, bool on) {
        m_ucFlags = static_cast<uint8_t>(on ? (m_ucFlags | bit) : (m_ucFlags & ~bit));
    }
    bool GetFlag(uint8_t bit) const { return (m_ucFlags & bit) != 0; }
    // Between uniform (0) and logarithmic (1) split distances.
    float GetSplitBlend() const { return m_fSplitBlend; }
    void SetSplitBlend(float blend) { m_fSplitBlend = blend; }
    float GetFarValue() const { return m_fFarValue; }  // 300 by default
    void SetFarValue(float value) { m_fFarValue = value; }
    float GetNearValue() const { return m_fNearValue; }  // 0.05 by default
    void SetNearValue(float value) { m_fNearValue = value; }
    float GetTransitionValue() const { return m_fTransitionValue; }  // 4 by default
    void SetTransitionValue(float value) { m_fTransitionValue = value; }
    // Setting it also sets flag 0x80.
    float GetFlaggedValue() const { return m_fFlaggedValue; }
    void SetFlaggedValue(float value) {
        m_fFlaggedValue = value;
        SetFlag(kFlag80, true);
    }
    void MarkChanged() { SetFlag(kChanged, true); }
    bool IsChanged() const { return GetFlag(kChanged); }

private:
    uint8_t m_ucSliceCount = 4;
    uint8_t m_ucFlags = 0x16;
    float m_fSplitBlend = 0.5f;
    float m_fFarValue = 300.0f;
    float m_fNearValue = 0.05f;
    float m_fTransitionValue = 4.0f;
    float m_fFlaggedValue = 0.0f;
};

class KyShadowClickGenerator : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }

    using GeneratorList = KyTCountedList<KyShadowGenerator>;

    explicit KyShadowClickGenerator(const KyFixedString& name) : m_kName(name) {}
    const KyFixedString& GetName() const { return m_kName; }
    // Installs the generator's hooks for this click generator's layout of
    // maps, by its light's kind; other effects are left alone.
    void PrepareShadowGenerator(KyShadowGenerator* generator);
    void PrepareShadowGenerators(const GeneratorList& generators);
    virtual bool PrepareSpotShadowGenerator(KyShadowGenerator* generator) { return false; }
    virtual bool PreparePointShadowGenerator(KyShadowGenerator* generator) { return false; }
    virtual bool PrepareDirectionalShadowGenerator(KyShadowGenerator* generator) { return false; }
    // The clicks of the last frame may be reused from here on.
    virtual void ResetPooledClicks() {}
    // This frame's shadow clicks for the active generators, handed to the
    // shadow manager (AddRenderClick). Under the manager's lock.
    virtual bool GenerateRenderClicks(GeneratorList& activeGenerators) { return true; }
    // Orders the active list; this class keeps it as it is.
    virtual void ReorganizeActiveGenerators(GeneratorList& activeGenerators, const GeneratorList& generators) {}
    // The generator is going away: nothing may point to it any more.
    virtual void OnShadowGeneratorDeleted(KyShadowGenerator* generator) {}

private:
    KyFixedString m_kName;
};

// The standard click generator: one map per directional or spot light, a
// cube map per point light, each light camera fitted to the casters.
class KyDefaultShadowClickGenerator : public KyShadowClickGenerator {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    static constexpr const char* kName = "KyDefaultShadowClickGenerator";
    // The outer angle a spot camera is made with stays in this range.
    static constexpr float kMinSpotAngle = 0.5f;
    static constexpr float kMaxSpotAngle = 89.0f;

    KyDefaultShadowClickGenerator();
    explicit KyDefaultShadowClickGenerator(const KyFixedString& name);
    ~KyDefaultShadowClickGenerator() override;

    // The one-map hooks; the point form answers false (callers ignore it).
    bool PrepareSpotShadowGenerator(KyShadowGenerator* generator) override;
    bool PreparePointShadowGenerator(KyShadowGenerator* generator) override;
    bool PrepareDirectionalShadowGenerator(KyShadowGenerator* generator) override;
    bool GenerateRenderClicks(GeneratorList& activeGenerators) override;
    // With more generators than the manager's maximum and a scene camera:
    // directional lights first, then by distance from the camera (ties keep
    // their order); the nearest ones are active.
    void ReorganizeActiveGenerators(GeneratorList& activeGenerators, const GeneratorList& generators) override;
    void OnShadowGeneratorDeleted(KyShadowGenerator* generator) override;

    // Each true at once, doing nothing, when called again in the frame the
    // last GenerateRenderClicks ended in; false without a map.
    virtual bool GenerateSpotShadowClicks(KyShadowGenerator* generator, KyDynamicEffect* light, bool updateCasters,
                                          bool addClicks);
    virtual bool GeneratePointShadowClicks(KyShadowGenerator* generator, KyDynamicEffect* light, bool updateCasters,
                                           bool addClicks);
    virtual bool GenerateDirectionalShadowClicks(KyShadowGenerator* generator, KyDynamicEffect* light,
                                                 bool updateCasters, bool addClicks);
    // The generator's map, else one of the pool's (exact size, or the
    // closest unless STRICT_SIZE), else a new one; null when none can be had.
    virtual KyShadowMap* AcquireShadowMap(KyShadowGenerator* generator, uint32_t index, uintptr_t renderObject);
    virtual KyShadowCubeMap* AcquireShadowCubeMap(KyShadowGenerator* generator, uint32_t index,
                                                  uintptr_t renderObject);

    // The direction and up vector of a point light's cube face camera.
    static KyPoint3 GetFaceDirection(uint32_t face);
    static KyPoint3 GetFaceUp(uint32_t face);

protected:
    bool CalledAgainThisFrame() const;

private:
    KyPointerList<KyAVObject*> m_kCasters;                  // scratch of one generator
    KyTArray<KyPointer<KyShadowGenerator>> m_kWalk{0, 8};  // scratch of one frame
    std::map<const KyDynamicEffect*, float> m_kDirectionSignatures;
    uint32_t m_uiLastFrameID = 0xFFFFFFFF;
};

class KyPSSMShadowClickGenerator : public KyDefaultShadowClickGenerator {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    static constexpr const char* kName = "KyPSSMShadowClickGenerator";

    // The configuration new per-generator configurations start from.
    explicit KyPSSMShadowClickGenerator(KyPSSMConfiguration* defaults);
    ~KyPSSMShadowClickGenerator() override;

    // The generator's configuration, made from the defaults when absent and
    // asked for; else null.
    KyPSSMConfiguration* GetConfiguration(KyShadowGenerator* generator, bool create);
    KyPSSMConfiguration* GetDefaultConfiguration() const { return m_spDefaults; }
    void OnShadowGeneratorDeleted(KyShadowGenerator* generator) override;
    size_t GetConfigurationCount() const { return m_kConfigurations.size(); }

private:
    KyPointer<KyPSSMConfiguration> m_spDefaults;
    std::map<const KyShadowGenerator*, KyPointer<KyPSSMConfiguration>> m_kConfigurations;
};
