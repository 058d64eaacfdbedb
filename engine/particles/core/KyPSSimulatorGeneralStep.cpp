// The general step and its kernel.
#include "engine/particles/core/KyPSSimulatorGeneralStep.h"

#include <cstring>

#include "engine/main/stream/KyStream.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSSemantics.h"
#include "engine/sluiceway/KySluicewayTask.h"

// Works out each particle's size factor, colour and rotation angle from its age, life span and
// flags, and owns, copies, loads and saves the key arrays behind them. Attach sets up a task whose
// stream order Execute relies on by number. Update then points the key streams at the current
// arrays and sets element counts, and Execute applies the static rules to each particle.
// ResetParticle applies the same rules straight to the system's arrays, so a change to a rule
// reaches both paths. The key counts live in the parameter block the kernel reads, so an array and
// its count must change together.
KY_IMPLEMENT_RTTI(KyPSSimulatorGeneralStep, KyPSSimulatorStep)
KY_IMPLEMENT_CLONING(KyPSSimulatorGeneralStep)

using Kernel = KyPSSimulatorGeneralKernel;

namespace {

// Files from this version on hold size, colour and rotation keys; earlier ones hold colour keys
// only, with their fields in another order.
constexpr uint32_t kFileWithSizeKeys = 0x14060100;  // 20.6.1.0

// The upper test is written as a negation so that NaN also takes the 255 branch and does not reach
// the cast. Negative values become 0, since casting a float outside the byte's range is undefined.
uint8_t Channel(float value) {
    // Capped at 255 and truncated toward zero.
    if (!(value < 255.0f)) return 255;
    return value > 0.0f ? static_cast<uint8_t>(value) : 0;
}

uint8_t AddSaturated(uint8_t a, uint8_t b) {
    // Summed in 32 bits so that the overflow can still be seen: 200 + 100 gives 300 and then 255,
    // where a byte would wrap to 44.
    const uint32_t sum = uint32_t{a} + b;
    return static_cast<uint8_t>(sum > 255 ? 255 : sum);
}

// Order 1 swaps red and blue before packing and leaves green and alpha in place; other values pack
// the colour as it is.
uint32_t InOrder(const KyRGBA& color, uint8_t order) {
    if (order == 1) return KyRGBA{color.b, color.g, color.r, color.a}.Pack();
    return color.Pack();
}

}  // namespace

// Returns the smaller of the grow-in and shrink-out factors, not their product. With growTime 2,
// shrinkTime 4 and a life span of 5, age 1.5 gives grow 0.75 and shrink 3.5 / 4 = 0.875, so the
// result is 0.75.
float Kernel::Ramp(const Parameters& p, uint32_t flags, float age, float lifeSpan) {
    // The flags word is masked down to the generation before the compare. A particle of a
    // generation that matches neither setting keeps the factor 1.
    const uint32_t generation = flags & KyPSParticleSystem::kGenerationMask;
    float grow = 1.0f;
    // A growTime of 0 switches this ramp off and so can't become the divisor; shrinkTime works the
    // same way below.
    if (generation == p.growGeneration && age < p.growTime && p.growTime > 0.0f) grow = age / p.growTime;
    float shrink = 1.0f;
    if (generation == p.shrinkGeneration) {
        const float left = lifeSpan - age;
        // Once age passes the life span, left is negative and so is the factor. Size lifts such a
        // result to its floor.
        if (p.shrinkTime > left && p.shrinkTime > 0.0f) shrink = left / p.shrinkTime;
    }
    return grow < shrink ? grow : shrink;
}

// Without keys the key value is 1, so the ramp alone decides the size. Between two keys the value
// is blended by u: values 1 and 3 with u = 0.25 give 0.75 + 0.75 = 1.5.
float Kernel::Size(const Parameters& p, const KyPSFloatKey* keys, uint32_t flags, float age, float lifeSpan) {
    float key = 1.0f;
    if (p.numSizeKeys > 0 && keys != nullptr) {
        // PickKeys gets the address of the first time field and the key size as its stride, so one
        // routine serves both float and colour keys.
        const KyPSSimulatorStep::KeyPick pick =
            KyPSSimulatorStep::PickKeys(&keys[0].time, sizeof(KyPSFloatKey), p.numSizeKeys, p.sizeLoop, age, lifeSpan);
        key = pick.lo == pick.hi ? keys[pick.lo].value
                                 : (1.0f - pick.u) * keys[pick.lo].value + pick.u * keys[pick.hi].value;
    }
    const float size = key * Ramp(p, flags, age, lifeSpan);
    // Keeps the size above zero at the start of a grow ramp and at the end of a shrink ramp, where
    // the factor is 0.
    return size < 0.0001f ? 0.0001f : size;
}

// Needs at least one key and tests for none itself, so Execute and ResetParticle check
// numColorKeys before they call it.
uint32_t Kernel::Color(const Parameters& p, const KyPSColorKey* keys, float age, float lifeSpan) {
    const KyPSSimulatorStep::KeyPick pick =
        KyPSSimulatorStep::PickKeys(&keys[0].time, sizeof(KyPSColorKey), p.numColorKeys, p.colorLoop, age, lifeSpan);
    if (pick.lo == pick.hi) return InOrder(keys[pick.lo].color, p.colorOrder);
    const KyRGBA& a = keys[pick.lo].color;
    const KyRGBA& b = keys[pick.hi].color;
    const float wa = 1.0f - pick.u;
    const float wb = pick.u;
    // Each weighted channel is cut to a byte before the two are added, so a blend can come out one
    // lower than the exact value: 255 and 255 at u = 0.5 give 127 + 127 = 254.
    const KyRGBA blend{AddSaturated(Channel(a.r * wa), Channel(b.r * wb)),
                       AddSaturated(Channel(a.g * wa), Channel(b.g * wb)),
                       AddSaturated(Channel(a.b * wa), Channel(b.b * wb)),
                       AddSaturated(Channel(a.a * wa), Channel(b.a * wb))};
    return InOrder(blend, p.colorOrder);
}

// The turn is taken from the whole age, not added up pass by pass, so the result does not depend
// on how many passes ran. Age 2, speed 0.5, initial angle 1 and a key value of 0.25 give 2.25.
float Kernel::Angle(const Parameters& p, const KyPSFloatKey* keys, float initial, float speed, float age,
                    float lifeSpan) {
    float key = 0.0f;
    if (p.numRotationKeys > 0 && keys != nullptr) {
        const KyPSSimulatorStep::KeyPick pick = KyPSSimulatorStep::PickKeys(
            &keys[0].time, sizeof(KyPSFloatKey), p.numRotationKeys, p.rotationLoop, age, lifeSpan);
        key = pick.lo == pick.hi ? keys[pick.lo].value
                                 : (1.0f - pick.u) * keys[pick.lo].value + pick.u * keys[pick.hi].value;
    }
    return age * speed + initial + key;
}

// The stream numbers follow Attach: inputs 0 to 3 are the parameters and the size, colour and
// rotation keys, inputs 4 to 9 are the particle streams in the order of its input list, and the
// outputs follow its output list. A change to one side needs the same change on the other.
void Kernel::Execute(KySluicewayWorkload& workload) {
    const auto& p = *workload.GetInput(0).Element<const Parameters>(0);
    const auto* sizeKeys = workload.GetInput(1).Element<const KyPSFloatKey>(0);
    const auto* colorKeys = workload.GetInput(2).Element<const KyPSColorKey>(0);
    const auto* rotationKeys = workload.GetInput(3).Element<const KyPSFloatKey>(0);
    const KySluicewayStreamBlock& inColor = workload.GetInput(4);
    const KySluicewayStreamBlock& inFlags = workload.GetInput(5);
    const KySluicewayStreamBlock& inAge = workload.GetInput(6);
    const KySluicewayStreamBlock& inLife = workload.GetInput(7);
    const KySluicewayStreamBlock& inInitial = workload.GetInput(8);
    const KySluicewayStreamBlock& inSpeed = workload.GetInput(9);
    const KySluicewayStreamBlock& outSize = workload.GetOutput(0);
    const KySluicewayStreamBlock& outColor = workload.GetOutput(1);
    const KySluicewayStreamBlock& outAngle = workload.GetOutput(2);
    const bool colors = outColor.m_base != nullptr;
    const bool keyedColors = colors && p.numColorKeys > 0 && workload.GetInput(2).m_base != nullptr;
    // Angles are written only when all three streams have data; if one is missing, the others are
    // not touched.
    const bool rotations = inInitial.m_base != nullptr && inSpeed.m_base != nullptr && outAngle.m_base != nullptr;
    // A key stream without data becomes a null pointer, which makes Size fall back to 1 and Angle
    // to 0 whatever the count in the parameters says.
    const KyPSFloatKey* sizes = workload.GetInput(1).m_base != nullptr ? sizeKeys : nullptr;
    const KyPSFloatKey* rotationsKeys = workload.GetInput(3).m_base != nullptr ? rotationKeys : nullptr;
    for (uint32_t i = 0; i < workload.m_elementCount; ++i) {
        const float age = *inAge.Element<const float>(i);
        const float life = *inLife.Element<const float>(i);
        const uint32_t flags = *inFlags.Element<const uint32_t>(i);
        // Without colour keys the input colour goes to the output unchanged, so the output stream
        // is filled either way.
        uint32_t color = colors ? *inColor.Element<const uint32_t>(i) : 0;
        *outSize.Element<float>(i) = Size(p, sizes, flags, age, life);
        if (keyedColors) color = Color(p, colorKeys, age, life);
        if (colors) *outColor.Element<uint32_t>(i) = color;
        if (rotations) {
            const float initial = *inInitial.Element<const float>(i);
            const float speed = *inSpeed.Element<const float>(i);
            *outAngle.Element<float>(i) = Angle(p, rotationsKeys, initial, speed, age, life);
        }
    }
}

// ---- The step

KyPSSimulatorGeneralStep::KyPSSimulatorGeneralStep() = default;

// SetKeys gets these arrays from AlignedMalloc, so they have to go back through AlignedFree.
KyPSSimulatorGeneralStep::~KyPSSimulatorGeneralStep() {
    tov::AlignedFree(m_pkSizeKeys);
    tov::AlignedFree(m_pkColorKeys);
    tov::AlignedFree(m_pkRotationKeys);
}

// Replaces an array together with its count. The count is a byte, so 300 keys are cut to the first
// 255. Null keys or a count of 0 free the array and leave it null.
template <typename Key>
void KyPSSimulatorGeneralStep::SetKeys(Key*& array, uint8_t& count, const Key* keys, uint32_t newCount) {
    if (newCount > 255) newCount = 255;
    if (keys == nullptr) newCount = 0;
    // With an unchanged count the memory is reused and only its contents are overwritten. If the
    // allocation fails, the count drops to 0 to match the null array.
    if (newCount != count) {
        tov::AlignedFree(array);
        array = newCount > 0 ? static_cast<Key*>(tov::AlignedMalloc(sizeof(Key) * newCount, 16)) : nullptr;
        count = array != nullptr ? static_cast<uint8_t>(newCount) : 0;
    }
    if (count > 0 && keys != nullptr) std::memcpy(static_cast<void*>(array), keys, sizeof(Key) * count);
}

void KyPSSimulatorGeneralStep::SetSizeKeys(const KyPSFloatKey* keys, uint32_t count) {
    SetKeys(m_pkSizeKeys, m_parameters.numSizeKeys, keys, count);
}

void KyPSSimulatorGeneralStep::SetColorKeys(const KyPSColorKey* keys, uint32_t count) {
    SetKeys(m_pkColorKeys, m_parameters.numColorKeys, keys, count);
}

void KyPSSimulatorGeneralStep::SetRotationKeys(const KyPSFloatKey* keys, uint32_t count) {
    SetKeys(m_pkRotationKeys, m_parameters.numRotationKeys, keys, count);
}

void KyPSSimulatorGeneralStep::CopyMembers(KyPSSimulatorGeneralStep* clone, KyCloneContext& context) {
    KyPSSimulatorStep::CopyMembers(clone, context);
    // Attach derives the colour order from the system a step is attached to, so the clone keeps
    // its own value through the assignment of the whole block below.
    const uint8_t order = clone->m_parameters.colorOrder;
    // The keys must go before the parameters. SetKeys allocates only when the new count differs
    // from the clone's; with the parameters assigned first, the counts would already agree and the
    // clone would have no arrays to copy into.
    clone->SetSizeKeys(m_pkSizeKeys, m_parameters.numSizeKeys);
    clone->SetColorKeys(m_pkColorKeys, m_parameters.numColorKeys);
    clone->SetRotationKeys(m_pkRotationKeys, m_parameters.numRotationKeys);
    clone->m_parameters = m_parameters;
    clone->m_parameters.colorOrder = order;
}

KySluicewayTask* KyPSSimulatorGeneralStep::Attach(KyPSParticleSystem* system) {
    // Ten inputs are the four fixed streams and the six made below; four outputs are the three
    // made below and the order stream. With no free task the method leaves before it has made a
    // stream.
    KySluicewayTask* task = KySluicewayTask::GetFreeTask(10, 4);
    if (task == nullptr) return nullptr;
    using S = KyPSSemantics::Stream;
    for (S stream : {S::kColor, S::kFlags, S::kAge, S::kLifeSpan, S::kRotInitAngle, S::kRotSpeed}) MakeInput(stream);
    for (S stream : {S::kSize, S::kColor, S::kRotAngle}) MakeOutput(stream);
    // The general task reads ages and flags that later steps of the pass
    // write; a step that writes them reads this data-less output, which
    // orders it after the general task.
    auto* order = new (std::nothrow) KySluicewayStream(nullptr, 4, 0, false);
    AddOutputStream(KyPSSemantics::GetGeneralOrder(), order);
    task->AddInput(&m_parameterStream);
    task->AddInput(&m_sizeKeyStream);
    task->AddInput(&m_colorKeyStream);
    task->AddInput(&m_rotationKeyStream);
    const KyBoundElement color = KyBoundElement::Find(system, KySemantic::Color(), 0);
    // Color packs its words in this order, so it has to match the format of this system's colour
    // element. If there is no such element, the former value stays.
    if (color) m_parameters.colorOrder = color.GetFormat() == KyDataStreamElement::F_NORMUINT8_4_BGRA ? 1 : 0;
    return task;
}

void KyPSSimulatorGeneralStep::BindKeys(KySluicewayStream& stream, void* keys, uint32_t count) {
    stream.SetData(count > 0 ? keys : nullptr);
    stream.SetElementCount(count);
}

bool KyPSSimulatorGeneralStep::Update(KyPSParticleSystem* system, float time) {
    const uint32_t n = system->GetNumParticles();
    // Streams of arrays the system lacks have no data: their counts stay 0.
    for (uint32_t i = 0; i < m_inputStreams.size(); ++i)
        m_inputStreams[i]->SetElementCount(m_inputStreams[i]->GetData() != nullptr ? n : 0);
    for (uint32_t i = 0; i < m_outputStreams.size(); ++i)
        m_outputStreams[i]->SetElementCount(m_outputStreams[i]->GetData() != nullptr ? n : 0);
    // Bound again on each Update, because SetKeys may have freed or replaced an array since the
    // last one.
    BindKeys(m_rotationKeyStream, m_pkRotationKeys, m_parameters.numRotationKeys);
    BindKeys(m_colorKeyStream, m_pkColorKeys, m_parameters.numColorKeys);
    BindKeys(m_sizeKeyStream, m_pkSizeKeys, m_parameters.numSizeKeys);
    m_parameters.time = time;
    // False when there is nothing for the kernel to vary: no ramp, no size keys, no rotations and
    // no colour keys that apply. Colour keys count only on a system that has colours.
    return m_parameters.growTime > 0.0f || m_parameters.shrinkTime > 0.0f || m_parameters.numSizeKeys > 0 ||
           (system->HasColors() && m_parameters.numColorKeys > 0) || system->HasRotations();
}

// Writes to the system's arrays directly, with no task. The index must be in range, and the
// particle's age, life span and flags must be set beforehand because the rules read them.
void KyPSSimulatorGeneralStep::ResetParticle(KyPSParticleSystem* system, uint32_t i) {
    const float age = system->GetAges()[i];
    const float life = system->GetLifeSpans()[i];
    const uint32_t flags = system->GetFlags()[i];
    system->GetSizes()[i] = Kernel::Size(m_parameters, m_pkSizeKeys, flags, age, life);
    if (system->HasColors() && m_parameters.numColorKeys > 0)
        system->GetColors()[i] = Kernel::Color(m_parameters, m_pkColorKeys, age, life);
    if (system->HasRotations()) {
        // A system can have rotations but no speeds; a speed of 0 then leaves the initial angle
        // plus the key value.
        const float speed = system->GetRotationSpeeds() != nullptr ? system->GetRotationSpeeds()[i] : 0.0f;
        system->GetRotationAngles()[i] =
            Kernel::Angle(m_parameters, m_pkRotationKeys, system->GetRotationInitialAngles()[i], speed, age, life);
    }
}

// ---- File form

void KyPSSimulatorGeneralStep::LoadBinary(KyStream& stream) {
    KyPSSimulatorStep::LoadBinary(stream);
    auto readFloatKeys = [&stream](uint8_t count, KyPSFloatKey* keys) {
        for (uint32_t k = 0; k < count; ++k) {
            stream.Read(keys[k].value);
            stream.Read(keys[k].time);
        }
    };
    // A count read from the stream is one byte, so 255 entries hold the longest list it can
    // announce.
    KyPSFloatKey floats[255];
    KyPSColorKey colors[255];
    uint8_t count = 0;
    if (stream.GetFileVersion() >= kFileWithSizeKeys) {
        stream.Read(count);
        readFloatKeys(count, floats);
        SetSizeKeys(floats, count);
        stream.Read(m_parameters.sizeLoop);
        stream.Read(count);
        for (uint32_t k = 0; k < count; ++k) {
            KyLoad(stream, colors[k].color);
            stream.Read(colors[k].time);
        }
        SetColorKeys(colors, count);
        stream.Read(m_parameters.colorLoop);
        stream.Read(count);
        readFloatKeys(count, floats);
        SetRotationKeys(floats, count);
        stream.Read(m_parameters.rotationLoop);
    } else {
        // The older layout has only colour keys and puts the time before the colour, the reverse
        // of the newer one. The size and rotation keys are cleared so that a step which already
        // had some does not keep them.
        stream.Read(count);
        for (uint32_t k = 0; k < count; ++k) {
            stream.Read(colors[k].time);
            KyLoad(stream, colors[k].color);
        }
        SetColorKeys(colors, count);
        SetSizeKeys(nullptr, 0);
        SetRotationKeys(nullptr, 0);
        m_parameters.sizeLoop = 0;
        m_parameters.rotationLoop = 0;
        m_parameters.colorLoop = 2;
    }
    // Both layouts end with these four fields.
    stream.Read(m_parameters.growTime);
    stream.Read(m_parameters.shrinkTime);
    stream.Read(m_parameters.growGeneration);
    stream.Read(m_parameters.shrinkGeneration);
}

void KyPSSimulatorGeneralStep::SaveBinary(KyStream& stream) {
    KyPSSimulatorStep::SaveBinary(stream);
    // Writes the newer layout whatever version the step was loaded from. Each list has its count
    // in front and its loop value behind, and the field order must stay the same as in the first
    // branch of LoadBinary.
    stream.Write(m_parameters.numSizeKeys);
    for (uint32_t k = 0; k < m_parameters.numSizeKeys; ++k) {
        stream.Write(m_pkSizeKeys[k].value);
        stream.Write(m_pkSizeKeys[k].time);
    }
    stream.Write(m_parameters.sizeLoop);
    stream.Write(m_parameters.numColorKeys);
    for (uint32_t k = 0; k < m_parameters.numColorKeys; ++k) {
        KySave(stream, m_pkColorKeys[k].color);
        stream.Write(m_pkColorKeys[k].time);
    }
    stream.Write(m_parameters.colorLoop);
    stream.Write(m_parameters.numRotationKeys);
    for (uint32_t k = 0; k < m_parameters.numRotationKeys; ++k) {
        stream.Write(m_pkRotationKeys[k].value);
        stream.Write(m_pkRotationKeys[k].time);
    }
    stream.Write(m_parameters.rotationLoop);
    stream.Write(m_parameters.growTime);
    stream.Write(m_parameters.shrinkTime);
    stream.Write(m_parameters.growGeneration);
    stream.Write(m_parameters.shrinkGeneration);
}

bool KyPSSimulatorGeneralStep::IsEqual(const KyObject* other) const {
    if (!KyPSSimulatorStep::IsEqual(other)) return false;
    const auto* step = static_cast<const KyPSSimulatorGeneralStep*>(other);
    const auto& a = m_parameters;
    const auto& b = step->m_parameters;
    // The pass time and the colour order are not compared: Update and Attach set them, and they
    // are not part of the saved form.
    if (a.sizeLoop != b.sizeLoop || a.colorLoop != b.colorLoop || a.rotationLoop != b.rotationLoop ||
        a.numSizeKeys != b.numSizeKeys || a.numColorKeys != b.numColorKeys || a.numRotationKeys != b.numRotationKeys ||
        a.growTime != b.growTime || a.shrinkTime != b.shrinkTime || a.growGeneration != b.growGeneration ||
        a.shrinkGeneration != b.shrinkGeneration)
        return false;
    // The counts are known to be equal here, so one index is valid in both arrays.
    for (uint32_t k = 0; k < a.numSizeKeys; ++k)
        if (!(m_pkSizeKeys[k] == step->m_pkSizeKeys[k])) return false;
    for (uint32_t k = 0; k < a.numColorKeys; ++k)
        if (!(m_pkColorKeys[k] == step->m_pkColorKeys[k])) return false;
    for (uint32_t k = 0; k < a.numRotationKeys; ++k)
        if (!(m_pkRotationKeys[k] == step->m_pkRotationKeys[k])) return false;
    return true;
}

void KyPSSimulatorGeneralStep::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSSimulatorStep::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSSimulatorGeneralStep"));
    strings.Add(KyGetDebugStringUInt("Num Size Keys", m_parameters.numSizeKeys));
    for (uint32_t k = 0; k < m_parameters.numSizeKeys; ++k) {
        strings.Add(KyGetDebugStringFloat("Size Key Time", m_pkSizeKeys[k].time));
        strings.Add(KyGetDebugStringFloat("Size Key Value", m_pkSizeKeys[k].value));
    }
    strings.Add(KyGetDebugStringUInt("Size Loop Behavior", m_parameters.sizeLoop));
    strings.Add(KyGetDebugStringUInt("Num Color Keys", m_parameters.numColorKeys));
    for (uint32_t k = 0; k < m_parameters.numColorKeys; ++k) {
        strings.Add(KyGetDebugStringFloat("Color Key Time", m_pkColorKeys[k].time));
        // Packed without InOrder, so for a b, g, r, a stream the number shown differs from the
        // stored word when red and blue differ.
        strings.Add(KyGetDebugStringUInt("Color Key Value", m_pkColorKeys[k].color.Pack()));
    }
    strings.Add(KyGetDebugStringUInt("Color Loop Behavior", m_parameters.colorLoop));
    strings.Add(KyGetDebugStringUInt("Num Rotation Keys", m_parameters.numRotationKeys));
    for (uint32_t k = 0; k < m_parameters.numRotationKeys; ++k) {
        strings.Add(KyGetDebugStringFloat("Rotation Key Time", m_pkRotationKeys[k].time));
        strings.Add(KyGetDebugStringFloat("Rotation Key Value", m_pkRotationKeys[k].value));
    }
    strings.Add(KyGetDebugStringUInt("Rotation Loop Behavior", m_parameters.rotationLoop));
    strings.Add(KyGetDebugStringFloat("GrowTime", m_parameters.growTime));
    strings.Add(KyGetDebugStringFloat("ShrinkTime", m_parameters.shrinkTime));
    strings.Add(KyGetDebugStringUInt("GrowGeneration", m_parameters.growGeneration));
    strings.Add(KyGetDebugStringUInt("ShrinkGeneration", m_parameters.shrinkGeneration));
}
