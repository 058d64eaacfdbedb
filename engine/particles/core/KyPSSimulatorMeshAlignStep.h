// KyPSSimulatorMeshAlignStep: the last step of a mesh particle system's
// pass. Per particle it writes the 3 × 3 orientation of the particle's
// object ("PARTICLEROTATION", column by column) from an alignment frame
// (normal and up, each fixed or from the particle's position or velocity),
// the particle's rotation angle about its axis and rotation keys over its
// age, and the object's scale ("PARTICLESCALE") from its size stretched by
// its speed. One of four kernels by which directions are per particle.
//
// Threads: the updating thread; the kernel on the workers reads the block
// Update wrote before the submit.
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/particles/core/KyPSSimulatorStep.h"
#include "engine/sluiceway/KySluicewayKernel.h"
#include "engine/sluiceway/KySluicewayStream.h"
#include "tov/Math/Quaternion.h"

class KyPSParticleSystem;

struct KyPSRotationKey {
    tov::Quaternion rotation;
    float time = 0.0f;
    bool operator==(const KyPSRotationKey&) const = default;
};

class KyPSSimulatorMeshAlignKernel : public KySluicewayKernel {
public:
    // The frame starts from the fallbacks with identity transforms and the
    // velocity as source, so a method no rule sets (1, or the camera in
    // ResetParticle) gives that frame or follows the velocity.
    struct Parameters {
        KyPoint3 normal{1.0f, 0.0f, 0.0f};
        KyPoint3 up{0.0f, 0.0f, 1.0f};
        KyTransform normalTransform;
        KyTransform upTransform;
        uint8_t normalFromPosition = 0;
        uint8_t upFromPosition = 0;
        uint8_t numRotationKeys = 0;
        uint32_t rotationLoop = 0;
        float stretch = 0.0f;
        float scaleRest = 1.0f;
        float scaleLimit = 10000.0f;
    };
    struct Variant {
        bool variableNormal;
        bool variableUp;
    };
    KyPSSimulatorMeshAlignKernel(const char* name, Variant variant)
        : KySluicewayKernel(name), m_variant(variant) {}
    void Execute(KySluicewayWorkload& workload) override;
    // One particle: nine floats of rotation (column by column) and the
    // scale. `angle` and `axis` apply when `rotated`.
    static void Align(const Parameters& p, const KyPSRotationKey* keys, Variant variant,
                      const KyPoint3& position, const KyPoint3& velocity, float initialSize,
                      float size, bool rotated, float angle, const KyPoint3& axis, float age,
                      float lifeSpan, float* rotation, float& scale);

private:
    Variant m_variant;
};

class KyPSSimulatorMeshAlignStep : public KyPSSimulatorStep {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSSimulatorMeshAlignStep)
public:
    using Parameters = KyPSSimulatorMeshAlignKernel::Parameters;
    // The stretch factor is amount / (limit − rest), 0 when those are
    // closer than 0.0001.
    KyPSSimulatorMeshAlignStep(float scaleAmount = 0.0f, float scaleRest = 1.0f,
                               float scaleLimit = 10000.0f);
    ~KyPSSimulatorMeshAlignStep() override;

    KySluicewayKernel* GetKernel() override { return m_kernel; }
    // Null for a "Camera" normal or up method: such a system is not
    // simulated.
    KySluicewayTask* Attach(KyPSParticleSystem* system) override;
    void Detach(KyPSParticleSystem* system) override;
    void AssociateOutputStream(KyPSParticleSystem* system, const KyFixedString& semantic,
                               KySluicewayStream* stream) override;
    // Always true.
    bool Update(KyPSParticleSystem* system, float time) override;
    virtual void ResetParticle(KyPSParticleSystem* system, uint32_t index);
    // The directions and transforms of the system's methods into the block.
    void UpdateAlignment(const KyPSParticleSystem* system);

    // Counts past 255 are cut to 255.
    void SetRotationKeys(const KyPSRotationKey* keys, uint32_t count);
    void SetRotationLoopBehavior(uint32_t loop) { m_parameters.rotationLoop = loop; }
    const Parameters& GetParameters() const { return m_parameters; }
    const KyPSRotationKey* GetRotationKeys() const { return m_pkRotationKeys; }
    const char* GetKernelName() const {
        return m_kernel != nullptr ? m_kernel->GetName() : nullptr;
    }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    static KyPSSimulatorMeshAlignKernel::Variant VariantOf(const KyPSParticleSystem* system);

    KyPSSimulatorMeshAlignKernel m_kernelFF{"KyPSSimulatorMeshAlignKernelFF", {false, false}};
    KyPSSimulatorMeshAlignKernel m_kernelFV{"KyPSSimulatorMeshAlignKernelFV", {false, true}};
    KyPSSimulatorMeshAlignKernel m_kernelVF{"KyPSSimulatorMeshAlignKernelVF", {true, false}};
    KyPSSimulatorMeshAlignKernel m_kernelVV{"KyPSSimulatorMeshAlignKernelVV", {true, true}};
    KyPSSimulatorMeshAlignKernel* m_kernel = nullptr;
    Parameters m_parameters;
    KyPSRotationKey* m_pkRotationKeys = nullptr;  // 16-byte aligned
    KySluicewayStream m_parameterStream{&m_parameters, sizeof(Parameters), 1, true};
    KySluicewayStream m_keyStream{nullptr, sizeof(KyPSRotationKey), 0, true};
};
