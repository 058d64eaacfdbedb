// The step base: stream lists, association and the key evaluation.
#include "engine/particles/core/KyPSSimulatorStep.h"

#include <cmath>

#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSSemantics.h"
#include "engine/sluiceway/KySluicewayStream.h"

// Keeps a step's inputs and outputs as parallel lists, a semantic and its stream at the same
// index, and turns a particle's age into a blend of two keys. Streams are made without data or
// count; association points them at the system's arrays and SetStreamCounts sizes them for a pass.
// PickKeys uses no streams: it maps the age to a key time through KeyTime, then searches for the
// keys on either side.
KY_IMPLEMENT_RTTI(KyPSSimulatorStep, KyObject)

void KyPSSimulatorStep::AddInputStream(const KyFixedString& semantic, KySluicewayStream* stream) {
    m_inputSemantics.push_back(semantic);
    m_inputStreams.push_back(stream);
}

void KyPSSimulatorStep::AddOutputStream(const KyFixedString& semantic, KySluicewayStream* stream) {
    m_outputSemantics.push_back(semantic);
    m_outputStreams.push_back(stream);
}

KySluicewayStream* KyPSSimulatorStep::MakeInput(uint32_t stream) {
    auto* made = new (std::nothrow)
        KySluicewayStream(nullptr, static_cast<uint16_t>(KyPSSemantics::GetElementSize(stream)), 0, false);
    // Recorded even when the allocation gave null, so the two lists keep the same length;
    // SetStreamCounts skips such an entry.
    AddInputStream(KyPSSemantics::Get(stream), made);
    return made;
}

KySluicewayStream* KyPSSimulatorStep::MakeOutput(uint32_t stream) {
    auto* made = new (std::nothrow)
        KySluicewayStream(nullptr, static_cast<uint16_t>(KyPSSemantics::GetElementSize(stream)), 0, false);
    AddOutputStream(KyPSSemantics::Get(stream), made);
    return made;
}

int32_t KyPSSimulatorStep::FindInput(const KyFixedString& semantic) const {
    for (size_t i = 0; i < m_inputSemantics.size(); ++i)
        if (m_inputSemantics[i] == semantic) return static_cast<int32_t>(i);
    return -1;
}

int32_t KyPSSimulatorStep::FindOutput(const KyFixedString& semantic) const {
    for (size_t i = 0; i < m_outputSemantics.size(); ++i)
        if (m_outputSemantics[i] == semantic) return static_cast<int32_t>(i);
    return -1;
}

void KyPSSimulatorStep::AssociateInputStream(KyPSParticleSystem* system, const KyFixedString& semantic,
                                             KySluicewayStream* stream) {
    const int32_t slot = FindInput(semantic);
    if (slot < 0 || stream == nullptr) return;
    // The stream already held may be associated again and must not be deleted then; only a
    // different one replaces it.
    if (m_inputStreams[slot] != stream) {
        delete m_inputStreams[slot];
        m_inputStreams[slot] = stream;
    }
    stream->SetData(system->GetArrayFor(semantic));
}

void KyPSSimulatorStep::AssociateOutputStream(KyPSParticleSystem* system, const KyFixedString& semantic,
                                              KySluicewayStream* stream) {
    if (FindOutput(semantic) < 0 || stream == nullptr) return;
    stream->SetData(system->GetArrayFor(semantic));
}

void KyPSSimulatorStep::Detach(KyPSParticleSystem*) {
    // Only the lists are emptied; no stream is deleted here.
    m_inputSemantics.clear();
    m_inputStreams.clear();
    m_outputSemantics.clear();
    m_outputStreams.clear();
}

void KyPSSimulatorStep::SetStreamCounts(uint32_t count) {
    // An input that an earlier step's task writes is that step's stream:
    // it set the count before its task went out, and its task may be
    // running now.
    for (KySluicewayStream* stream : m_inputStreams)
        if (stream != nullptr && stream->GetProducers().GetTaskCount() == 0) stream->SetElementCount(count);
    for (KySluicewayStream* stream : m_outputStreams)
        if (stream != nullptr) stream->SetElementCount(count);
}

void KyPSSimulatorStep::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSSimulatorStep"));
}

float KyPSSimulatorStep::KeyTime(const float* times, uint32_t stride, uint32_t count, uint32_t loop, float age,
                                 float lifeSpan) {
    // The stride is in bytes, and count must be at least 1 for the last key to be found.
    const float f = times[0];
    const float l = *reinterpret_cast<const float*>(reinterpret_cast<const char*>(times) +
                                                   static_cast<size_t>(count - 1) * stride);
    const float d = l - f;
    switch (loop) {
    case 0:
        return age + f;
    case 1:
        // Lines the last key up with the end of life: with l = 2 and a life span of 5, age 5 gives
        // key time 2 and age 3 gives 0.
        return age + (l - lifeSpan);
    case 2:
        // Stretches the keys over the whole life: f = 1, l = 3 and a life span of 4 give key time
        // 2 at age 2.
        return f + age * (l - f) / lifeSpan;
    case 3:
        return d > 0.0001f ? std::fmod(age, d) : f;
    case 4: {
        if (!(d > 0.0001f)) return f;
        const float q = age / d;
        const float m = std::floor(q);
        const float r = q - m;
        return (static_cast<int64_t>(m) % 2 == 0) ? r : l - r;
    }
    default:
        return 0.0f;
    }
}

KyPSSimulatorStep::KeyPick KyPSSimulatorStep::PickKeys(const float* times, uint32_t stride, uint32_t count,
                                                        uint32_t loop, float age, float lifeSpan) {
    auto timeAt = [times, stride](uint32_t k) {
        return *reinterpret_cast<const float*>(reinterpret_cast<const char*>(times) +
                                               static_cast<size_t>(k) * stride);
    };
    // An empty pick means key 0 at both ends, which also serves times up to the first key.
    if (count <= 1) return {};
    const float t = KeyTime(times, stride, count, loop, age, lifeSpan);
    if (t <= timeAt(0)) return {};
    if (t >= timeAt(count - 1)) return {count - 1, count - 1, 0.0f};
    // Stops at the first key at or after t. For key times 0, 1, 3 and t = 2 the result is lo 1, hi
    // 2 and u = (2 − 1) / (3 − 1) = 0.5.
    uint32_t j = 1;
    while (j < count - 1 && timeAt(j) < t) ++j;
    const float p = timeAt(j - 1);
    // Key j − 1 lies strictly before t and key j does not, so the divisor is positive even where
    // keys share a time.
    return {j - 1, j, (t - p) / (timeAt(j) - p)};
}
