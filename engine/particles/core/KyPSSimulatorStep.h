// KyPSSimulatorStep: one stage of a particle simulation pass. A step names
// the particle streams it reads and writes, makes its task and streams at
// attach (the simulator then owns the streams), owns its kernel, and before
// each pass packs its parameters into fixed inputs and says whether it has
// work. Kernels address their streams by position: fixed inputs, the
// per-particle inputs in list order, then the outputs.
//
// Threads: the updating thread; kernels on the workers read the parameter
// blocks that Update wrote before the submit.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KyObject.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

class KyPSParticleSystem;
class KySluicewayKernel;
class KySluicewayStream;
class KySluicewayTask;

class KyPSSimulatorStep : public KyObject {
    KY_DECLARE_RTTI
public:
    ~KyPSSimulatorStep() override = default;

    virtual KySluicewayKernel* GetKernel() = 0;
    // Holds the stream for the semantic (destroying its own when another
    // step's output serves) and points it at the system's array.
    virtual void AssociateInputStream(KyPSParticleSystem* system, const KyFixedString& semantic,
                                      KySluicewayStream* stream);
    virtual void AssociateOutputStream(KyPSParticleSystem* system, const KyFixedString& semantic,
                                       KySluicewayStream* stream);
    // A new task holding the fixed inputs; the lists filled with new
    // streams. Null on failure.
    virtual KySluicewayTask* Attach(KyPSParticleSystem* system) = 0;
    virtual void Detach(KyPSParticleSystem* system);
    // Prepares one pass at the time; false when the task has no work.
    virtual bool Update(KyPSParticleSystem* system, float time) = 0;

    uint32_t GetInputCount() const { return static_cast<uint32_t>(m_inputSemantics.size()); }
    const KyFixedString& GetInputSemantic(uint32_t index) const { return m_inputSemantics[index]; }
    KySluicewayStream* GetInputStream(uint32_t index) const { return m_inputStreams[index]; }
    uint32_t GetOutputCount() const { return static_cast<uint32_t>(m_outputSemantics.size()); }
    const KyFixedString& GetOutputSemantic(uint32_t index) const { return m_outputSemantics[index]; }
    KySluicewayStream* GetOutputStream(uint32_t index) const { return m_outputStreams[index]; }

    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // The value at the particle's age of keys {value, time} in ascending
    // time (n ≥ 1) under a loop behaviour: the key time and the pair to
    // blend (lo, hi, u); lo == hi for a single key's value.
    struct KeyPick {
        uint32_t lo = 0;
        uint32_t hi = 0;
        float u = 0.0f;
    };
    static float KeyTime(const float* times, uint32_t stride, uint32_t count, uint32_t loop, float age,
                         float lifeSpan);
    static KeyPick PickKeys(const float* times, uint32_t stride, uint32_t count, uint32_t loop, float age,
                            float lifeSpan);

protected:
    KyPSSimulatorStep() = default;
    void AddInputStream(const KyFixedString& semantic, KySluicewayStream* stream);
    void AddOutputStream(const KyFixedString& semantic, KySluicewayStream* stream);
    // A new data-less stream of the semantic's element size, recorded as
    // an input (output); null when memory is out.
    KySluicewayStream* MakeInput(uint32_t stream);
    KySluicewayStream* MakeOutput(uint32_t stream);
    // The slot of a semantic in a list; -1 when absent.
    int32_t FindInput(const KyFixedString& semantic) const;
    int32_t FindOutput(const KyFixedString& semantic) const;
    // Sets the count of every per-particle stream of the step, but not of
    // inputs that are an earlier step's outputs.
    void SetStreamCounts(uint32_t count);

    template <typename T>
    using Array = std::vector<T, tov::StdAllocator<T>>;
    Array<KyFixedString> m_inputSemantics;
    Array<KySluicewayStream*> m_inputStreams;
    Array<KyFixedString> m_outputSemantics;
    Array<KySluicewayStream*> m_outputStreams;
};
