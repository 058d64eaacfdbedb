// KyPSSimulatorGeneralStep: the first step of every pass. Its kernel sets
// each particle's size factor from size keys over its age and a grow-in and
// shrink-out ramp for chosen generations, its colour from colour keys and
// its rotation angle from its initial angle, speed and rotation keys.
// ResetParticle does the same at once for one particle.
#pragma once

#include "engine/main/math/KyMath.h"
#include "engine/particles/core/KyPSSimulatorStep.h"
#include "engine/sluiceway/KySluicewayKernel.h"
#include "engine/sluiceway/KySluicewayStream.h"

struct KyPSFloatKey {
    float value = 0.0f;
    float time = 0.0f;
    bool operator==(const KyPSFloatKey&) const = default;
};
struct KyPSColorKey {
    KyRGBA color;
    float time = 0.0f;
    bool operator==(const KyPSColorKey&) const = default;
};

class KyPSSimulatorGeneralKernel : public KySluicewayKernel {
public:
    struct Parameters {
        float time = 0.0f;
        uint32_t colorLoop = 2;
        uint32_t sizeLoop = 2;
        uint32_t rotationLoop = 2;
        uint8_t colorOrder = 0;  // 1: the "COLOR" stream is b, g, r, a
        uint8_t numSizeKeys = 0;
        uint8_t numColorKeys = 0;
        uint8_t numRotationKeys = 0;
        float growTime = 0.0f;
        float shrinkTime = 0.0f;
        uint16_t growGeneration = 0;
        uint16_t shrinkGeneration = 0;
    };
    KyPSSimulatorGeneralKernel() : KySluicewayKernel("KyPSSimulatorGeneralKernel") {}
    void Execute(KySluicewayWorkload& workload) override;

    // The kernel's rules, shared with ResetParticle.
    static float Ramp(const Parameters& p, uint32_t flags, float age, float lifeSpan);
    static float Size(const Parameters& p, const KyPSFloatKey* keys, uint32_t flags, float age, float lifeSpan);
    // The colour word in the stream's byte order.
    static uint32_t Color(const Parameters& p, const KyPSColorKey* keys, float age, float lifeSpan);
    static float Angle(const Parameters& p, const KyPSFloatKey* keys, float initial, float speed, float age,
                       float lifeSpan);
};

class KyPSSimulatorGeneralStep : public KyPSSimulatorStep {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSSimulatorGeneralStep)
public:
    KyPSSimulatorGeneralStep();
    ~KyPSSimulatorGeneralStep() override;

    KySluicewayKernel* GetKernel() override { return &m_kernel; }
    KySluicewayTask* Attach(KyPSParticleSystem* system) override;
    bool Update(KyPSParticleSystem* system, float time) override;
    virtual void ResetParticle(KyPSParticleSystem* system, uint32_t index);

    // Counts past 255 are cut to 255.
    void SetSizeKeys(const KyPSFloatKey* keys, uint32_t count);
    void SetColorKeys(const KyPSColorKey* keys, uint32_t count);
    const KyPSColorKey* GetColorKeys() const { return m_pkColorKeys; }
    void SetRotationKeys(const KyPSFloatKey* keys, uint32_t count);
    void SetSizeLoopBehavior(uint32_t loop) { m_parameters.sizeLoop = loop; }
    void SetColorLoopBehavior(uint32_t loop) { m_parameters.colorLoop = loop; }
    void SetRotationLoopBehavior(uint32_t loop) { m_parameters.rotationLoop = loop; }
    void SetGrowTime(float time) { m_parameters.growTime = time; }
    void SetShrinkTime(float time) { m_parameters.shrinkTime = time; }
    void SetGrowGeneration(uint16_t generation) { m_parameters.growGeneration = generation; }
    void SetShrinkGeneration(uint16_t generation) { m_parameters.shrinkGeneration = generation; }
    const KyPSSimulatorGeneralKernel::Parameters& GetParameters() const { return m_parameters; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    template <typename Key>
    static void SetKeys(Key*& array, uint8_t& count, const Key* keys, uint32_t newCount);
    // Binds a key array to its fixed input (count 0: no data).
    static void BindKeys(KySluicewayStream& stream, void* keys, uint32_t count);

    KyPSSimulatorGeneralKernel m_kernel;
    KyPSSimulatorGeneralKernel::Parameters m_parameters;
    KySluicewayStream m_parameterStream{&m_parameters, sizeof(KyPSSimulatorGeneralKernel::Parameters), 1, true};
    KySluicewayStream m_sizeKeyStream{nullptr, 8, 0, true};
    KySluicewayStream m_colorKeyStream{nullptr, 8, 0, true};
    KySluicewayStream m_rotationKeyStream{nullptr, 8, 0, true};
    KyPSFloatKey* m_pkSizeKeys = nullptr;
    KyPSColorKey* m_pkColorKeys = nullptr;
    KyPSFloatKey* m_pkRotationKeys = nullptr;
};
