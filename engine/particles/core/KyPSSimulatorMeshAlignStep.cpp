// The mesh-align step and its kernels.
#include "engine/particles/core/KyPSSimulatorMeshAlignStep.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSSemantics.h"
#include "engine/sluiceway/KySluicewayTask.h"

// Gives each particle's mesh a rotation matrix that lines it up with a normal and an up direction
// and then turns it by the particle's angle and the rotation keys, plus a scale that depends on
// its speed. Attach picks one of four kernels by whether the normal and the up vary per particle.
// Update sets the stream counts, binds the keys and refreshes the shared directions, which must
// happen before Execute calls Align for each particle. ResetParticle goes through the same refresh
// and the same Align for a single particle, without a task.
KY_IMPLEMENT_RTTI(KyPSSimulatorMeshAlignStep, KyPSSimulatorStep)
KY_IMPLEMENT_CLONING(KyPSSimulatorMeshAlignStep)

using Kernel = KyPSSimulatorMeshAlignKernel;

namespace {

namespace Method = KyPSAlignMethod;

// A transform applied to a point: rotate, scale, translate.
KyPoint3 Apply(const KyTransform& t, const KyPoint3& x) {
    return KyAdd((t.rotate * x) * t.scale, t.translate);
}

}  // namespace

void Kernel::Align(const Parameters& p, const KyPSRotationKey* keys, Variant variant,
                   const KyPoint3& position, const KyPoint3& velocity, float initialSize,
                   float size, bool rotated, float angle, const KyPoint3& axis, float age,
                   float lifeSpan, float* rotation, float& scale) {
    // The shared directions hold unless the variant says a direction varies; then the particle's
    // position or velocity, put through the matching transform, takes its place.
    KyPoint3 n = p.normal;
    KyPoint3 u = p.up;
    if (variant.variableNormal) {
        n = Apply(p.normalTransform, p.normalFromPosition ? position : velocity);
        // A particle at rest or at the origin yields no direction, so a fallback axis is passed
        // along. The fallbacks for normal and up are x and z, which are perpendicular and still
        // span a frame if both are needed.
        KyUnitize(n, {1.0f, 0.0f, 0.0f});
    }
    if (variant.variableUp) {
        u = Apply(p.upTransform, p.upFromPosition ? position : velocity);
        if (variant.variableNormal) KyUnitize(u, {0.0f, 0.0f, 1.0f});
    }
    // The frame's columns are the normal, u x n and n x r. The mesh's x axis thus goes to the
    // normal, and its z axis to the up direction without its part along the normal. With n = (1,
    // 0, 0) and u = (0, 0, 1), r is (0, 1, 0), v is (0, 0, 1) and m is the identity.
    const KyPoint3 r = KyUnitCross(u, n);
    const KyPoint3 v = KyPoint3::Cross(n, r);
    KyMatrix3 m;
    m.SetCols(n, r, v);
    if (rotated) {
        KyMatrix3 a;
        a.MakeRotation(angle, axis);
        // Multiplied from the left, so the turn acts after the alignment and its axis is not
        // carried along by the mesh. The keyed rotation below is put on top in the same way.
        m = a * m;
        // Keys take effect only inside the rotated branch; a system without rotation angles
        // ignores them.
        if (p.numRotationKeys > 0 && keys != nullptr) {
            const KyPSSimulatorStep::KeyPick pick =
                KyPSSimulatorStep::PickKeys(&keys[0].time, sizeof(KyPSRotationKey),
                                            p.numRotationKeys, p.rotationLoop, age, lifeSpan);
            const tov::Quaternion q = pick.lo == pick.hi
                                          ? keys[pick.lo].rotation
                                          : tov::Quaternion::Slerp(pick.u, keys[pick.lo].rotation,
                                                                   keys[pick.hi].rotation);
            m = q.ToRotation() * m;
        }
    }
    // Stored column by column: the first three floats are where the mesh's x axis ends up.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) rotation[3 * c + row] = m.m[row][c];
    const float speed = std::sqrt(KyDot(velocity, velocity));
    // The scale runs from scaleRest at speed 0 towards scaleLimit as the speed grows. With stretch
    // 0.5, rest 1 and limit 3, speed 2 gives e = 1 and (3 + 1) / 2 = 2, which is then multiplied
    // by both sizes.
    const float e = speed * p.stretch;
    const float stretched = (e * p.scaleLimit + p.scaleRest) / (e + 1.0f) * (initialSize * size);
    // Negative results become 0, and so does NaN, for which the comparison is false.
    scale = stretched > 0.0f ? stretched : 0.0f;
}

// Inputs 0 and 1 are the parameters and the keys; inputs 2 to 9 follow the order of the input list
// in Attach, and the outputs follow its output list. The two places must change together.
void Kernel::Execute(KySluicewayWorkload& workload) {
    const auto& p = *workload.GetInput(0).Element<const Parameters>(0);
    const KySluicewayStreamBlock& keyBlock = workload.GetInput(1);
    const auto* keys =
        keyBlock.m_base != nullptr ? keyBlock.Element<const KyPSRotationKey>(0) : nullptr;
    const KySluicewayStreamBlock& positions = workload.GetInput(2);
    const KySluicewayStreamBlock& velocities = workload.GetInput(3);
    const KySluicewayStreamBlock& initial = workload.GetInput(4);
    const KySluicewayStreamBlock& sizes = workload.GetInput(5);
    const KySluicewayStreamBlock& angles = workload.GetInput(6);
    const KySluicewayStreamBlock& axes = workload.GetInput(7);
    const KySluicewayStreamBlock& ages = workload.GetInput(8);
    const KySluicewayStreamBlock& lives = workload.GetInput(9);
    const KySluicewayStreamBlock& rotations = workload.GetOutput(0);
    const KySluicewayStreamBlock& scales = workload.GetOutput(1);
    // Angles and axes are optional. Without angles no turn is applied, and with angles but no axes
    // the turn is about z.
    const bool rotated = angles.m_base != nullptr;
    const bool withAxes = axes.m_base != nullptr;
    const KyPoint3 zAxis{0.0f, 0.0f, 1.0f};
    for (uint32_t i = 0; i < workload.m_elementCount; ++i) {
        float scale = 0.0f;
        // Align writes nine floats through the rotation pointer, so the stream's elements must be
        // 36 bytes apart; AssociateOutputStream sets that stride.
        Align(p, keys, m_variant, *positions.Element<const KyPoint3>(i),
              *velocities.Element<const KyPoint3>(i), *initial.Element<const float>(i),
              *sizes.Element<const float>(i), rotated,
              rotated ? *angles.Element<const float>(i) : 0.0f,
              withAxes ? *axes.Element<const KyPoint3>(i) : zAxis, *ages.Element<const float>(i),
              *lives.Element<const float>(i), rotations.Element<float>(i), scale);
        *scales.Element<float>(i) = scale;
    }
}

// ---- The step

KyPSSimulatorMeshAlignStep::KyPSSimulatorMeshAlignStep(float scaleAmount, float scaleRest,
                                                       float scaleLimit) {
    // Dividing by the range makes scaleAmount the gain in scale per unit of speed near rest:
    // amount 1, rest 1 and limit 3 give a stretch of 0.5. When rest and limit are nearly equal,
    // stretch is 0, which avoids the division and holds the scale at scaleRest.
    m_parameters.stretch =
        std::fabs(scaleLimit - scaleRest) < 0.0001f ? 0.0f : scaleAmount / (scaleLimit - scaleRest);
    m_parameters.scaleRest = scaleRest;
    m_parameters.scaleLimit = scaleLimit;
}

KyPSSimulatorMeshAlignStep::~KyPSSimulatorMeshAlignStep() {
    tov::AlignedFree(m_pkRotationKeys);
}

void KyPSSimulatorMeshAlignStep::SetRotationKeys(const KyPSRotationKey* keys, uint32_t count) {
    // The count is stored in a byte, where 256 would wrap to 0.
    if (count > 255) count = 255;
    if (keys == nullptr) count = 0;
    // The array is replaced only when its length changes. A failed allocation leaves the count at
    // 0, so the copy loop below does nothing.
    if (count != m_parameters.numRotationKeys) {
        tov::AlignedFree(m_pkRotationKeys);
        m_pkRotationKeys = count > 0 ? static_cast<KyPSRotationKey*>(
                                           tov::AlignedMalloc(sizeof(KyPSRotationKey) * count, 16))
                                     : nullptr;
        m_parameters.numRotationKeys =
            m_pkRotationKeys != nullptr ? static_cast<uint8_t>(count) : 0;
    }
    for (uint32_t k = 0; k < m_parameters.numRotationKeys; ++k) m_pkRotationKeys[k] = keys[k];
}

void KyPSSimulatorMeshAlignStep::CopyMembers(KyPSSimulatorMeshAlignStep* clone,
                                             KyCloneContext& context) {
    KyPSSimulatorStep::CopyMembers(clone, context);
    // Goes through the setter so that the clone gets an array of its own; sharing the pointer
    // would make both destructors free it.
    clone->SetRotationKeys(m_pkRotationKeys, m_parameters.numRotationKeys);
    clone->m_parameters.rotationLoop = m_parameters.rotationLoop;
    // The stretch lives only here (the file form lacks it): a clone keeps
    // it, or its meshes would stop stretching.
    clone->m_parameters.stretch = m_parameters.stretch;
    clone->m_parameters.scaleRest = m_parameters.scaleRest;
    clone->m_parameters.scaleLimit = m_parameters.scaleLimit;
}

Kernel::Variant KyPSSimulatorMeshAlignStep::VariantOf(const KyPSParticleSystem* system) {
    return {(system->GetNormalMethod() & Method::kPerParticle) != 0,
            (system->GetUpMethod() & Method::kPerParticle) != 0};
}

KySluicewayTask* KyPSSimulatorMeshAlignStep::Attach(KyPSParticleSystem* system) {
    // The kernel has no camera input, so a system with a camera-based method gets no task from
    // this step. The test comes first, before a task is taken or a stream is made.
    if ((system->GetNormalMethod() & Method::kCamera) != 0 ||
        (system->GetUpMethod() & Method::kCamera) != 0)
        return nullptr;
    // Ten inputs are the two fixed streams and the eight made below.
    KySluicewayTask* task = KySluicewayTask::GetFreeTask(10, 2);
    if (task == nullptr) return nullptr;
    using S = KyPSSemantics::Stream;
    for (S stream : {S::kPosition, S::kVelocity, S::kInitSize, S::kSize, S::kRotAngle, S::kRotAxis,
                     S::kAge, S::kLifeSpan})
        MakeInput(stream);
    for (S stream : {S::kRotation, S::kScale}) MakeOutput(stream);
    task->AddInput(&m_parameterStream);
    task->AddInput(&m_keyStream);
    const Kernel::Variant variant = VariantOf(system);
    // The choice is made once per attachment. If the system's methods change between varying and
    // fixed directions afterwards, the step has to be attached again to get the matching kernel.
    m_kernel = variant.variableNormal ? (variant.variableUp ? &m_kernelVV : &m_kernelVF)
                                      : (variant.variableUp ? &m_kernelFV : &m_kernelFF);
    return task;
}

void KyPSSimulatorMeshAlignStep::Detach(KyPSParticleSystem* system) {
    KyPSSimulatorStep::Detach(system);
    // Undoes what Attach and Update set: the kernel choice and the link from the key stream to the
    // key array. The keys themselves stay, and the next Update binds them again.
    m_kernel = nullptr;
    m_keyStream.SetData(nullptr);
    m_keyStream.SetElementCount(0);
}

void KyPSSimulatorMeshAlignStep::AssociateOutputStream(KyPSParticleSystem* system,
                                                       const KyFixedString& semantic,
                                                       KySluicewayStream* stream) {
    // The stride is set after the base call so that this value is the one that stays: a rotation
    // is nine floats, 36 bytes.
    KyPSSimulatorStep::AssociateOutputStream(system, semantic, stream);
    if (stream != nullptr && semantic == KyPSSemantics::Get(KyPSSemantics::kRotation))
        stream->SetStride(36);
}

bool KyPSSimulatorMeshAlignStep::Update(KyPSParticleSystem* system, float) {
    const uint32_t n = system->GetNumParticles();
    // Only inputs that no task produces get their count here; a stream filled by another task is
    // left alone.
    for (KySluicewayStream* stream : m_inputStreams)
        if (stream != nullptr && stream->GetProducers().GetTaskCount() == 0)
            stream->SetElementCount(stream->GetData() != nullptr ? n : 0);
    for (KySluicewayStream* stream : m_outputStreams)
        if (stream != nullptr) stream->SetElementCount(stream->GetData() != nullptr ? n : 0);
    const uint32_t keys = m_parameters.numRotationKeys;
    // Bound on each Update, since SetRotationKeys may have replaced the array in the meantime.
    m_keyStream.SetData(keys > 0 ? m_pkRotationKeys : nullptr);
    m_keyStream.SetElementCount(keys);
    UpdateAlignment(system);
    return true;
}

void KyPSSimulatorMeshAlignStep::UpdateAlignment(const KyPSParticleSystem* system) {
    const bool world = system->GetWorldSpace();
    const KyTransform& saved = system->GetSavedWorldTransform();
    // Fills one direction, used for the normal and again for the up. A fixed direction is stored
    // ready to use, a per-particle one only as a transform and a flag that Align applies later.
    // Other methods leave the parameters as they were.
    const auto direction = [&](uint32_t method, const KyPoint3& stored, const KyPoint3& fallback,
                               KyPoint3& out, KyTransform& transform, uint8_t& fromPosition) {
        switch (method) {
            case Method::kLocalFixed:
                // The stored direction is local, so particles simulated in world space need it
                // turned by the saved world rotation.
                out = world ? saved.rotate * stored : stored;
                KyUnitize(out, fallback);
                break;
            case Method::kLocalPosition:
            case Method::kLocalVelocity: {
                // Starts from the default transform, so nothing from an earlier Update remains
                // when the system is not in world space.
                transform = KyTransform();
                fromPosition = method == Method::kLocalPosition ? 1 : 0;
                if (world) {
                    // Takes the saved scale and translation back out of a world-space value. Apply
                    // scales before it translates, so the translation is scaled too: with scale 2
                    // and translation 10, position 14 gives 14 * 0.5 - 5 = 2, which is (14 - 10) /
                    // 2. A velocity has no origin and gets the scale only. A saved scale of 0
                    // counts as 1 to avoid the division.
                    const float inverse = saved.scale != 0.0f ? 1.0f / saved.scale : 1.0f;
                    transform.scale = inverse;
                    if (method == Method::kLocalPosition)
                        transform.translate = saved.translate * -inverse;
                }
                break;
            }
            default:
                break;
        }
    };
    Parameters& p = m_parameters;
    direction(system->GetNormalMethod(), system->GetNormalDirection(), {1.0f, 0.0f, 0.0f}, p.normal,
              p.normalTransform, p.normalFromPosition);
    direction(system->GetUpMethod(), system->GetUpDirection(), {0.0f, 0.0f, 1.0f}, p.up,
              p.upTransform, p.upFromPosition);
}

void KyPSSimulatorMeshAlignStep::ResetParticle(KyPSParticleSystem* system, uint32_t i) {
    // Align reads the directions from the parameters, and Update may not have run since the system
    // last changed, so they are refreshed first.
    UpdateAlignment(system);
    auto* rotations = static_cast<float*>(system->GetArrayFor(KyPSSemantics::kRotation));
    auto* scales = static_cast<float*>(system->GetArrayFor(KyPSSemantics::kScale));
    // Without both output arrays, or with an index past the system's capacity, there is nowhere to
    // write the result.
    if (rotations == nullptr || scales == nullptr || i >= system->GetMaxNumParticles()) return;
    const bool rotated = system->GetRotationAngles() != nullptr;
    const KyPoint3* axes = system->GetRotationAxes();
    Kernel::Align(m_parameters, m_pkRotationKeys, VariantOf(system), system->GetPositions()[i],
                  system->GetVelocities()[i], system->GetInitialSizes()[i], system->GetSizes()[i],
                  rotated, rotated ? system->GetRotationAngles()[i] : 0.0f,
                  axes != nullptr ? axes[i] : KyPoint3{0, 0, 1}, system->GetAges()[i],
                  system->GetLifeSpans()[i], rotations + 9 * static_cast<size_t>(i), scales[i]);
}

// ---- File form

void KyPSSimulatorMeshAlignStep::LoadBinary(KyStream& stream) {
    KyPSSimulatorStep::LoadBinary(stream);
    uint8_t count = 0;
    stream.Read(count);
    // A key takes 20 bytes, four quaternion floats and a time, so 10 keys need 200 bytes still
    // unread. If they are not there, the count is set to 0 before the loop and the step ends up
    // with no keys.
    if (uint64_t{count} * 20 > stream.BytesLeft()) {
        stream.MarkDamaged("a mesh-align step claims more rotation keys than its record holds");
        count = 0;
    }
    // Large enough for any count that fits in the byte read above.
    KyPSRotationKey keys[255];
    for (uint32_t k = 0; k < count; ++k) {
        stream.Read(keys[k].rotation.w);
        stream.Read(keys[k].rotation.x);
        stream.Read(keys[k].rotation.y);
        stream.Read(keys[k].rotation.z);
        stream.Read(keys[k].time);
    }
    SetRotationKeys(keys, count);
    stream.Read(m_parameters.rotationLoop);
}

void KyPSSimulatorMeshAlignStep::SaveBinary(KyStream& stream) {
    KyPSSimulatorStep::SaveBinary(stream);
    // Same order as LoadBinary reads: count, then w, x, y, z and time for each key, then the loop
    // value.
    stream.Write(m_parameters.numRotationKeys);
    for (uint32_t k = 0; k < m_parameters.numRotationKeys; ++k) {
        const KyPSRotationKey& key = m_pkRotationKeys[k];
        for (float value :
             {key.rotation.w, key.rotation.x, key.rotation.y, key.rotation.z, key.time})
            stream.Write(value);
    }
    stream.Write(m_parameters.rotationLoop);
}

bool KyPSSimulatorMeshAlignStep::IsEqual(const KyObject* other) const {
    if (!KyPSSimulatorStep::IsEqual(other)) return false;
    const auto* step = static_cast<const KyPSSimulatorMeshAlignStep*>(other);
    // Covers the keys and the loop value, the fields that are saved. The counts are compared first
    // so that the loop below stays inside both arrays.
    if (m_parameters.rotationLoop != step->m_parameters.rotationLoop ||
        m_parameters.numRotationKeys != step->m_parameters.numRotationKeys)
        return false;
    for (uint32_t k = 0; k < m_parameters.numRotationKeys; ++k)
        if (!(m_pkRotationKeys[k] == step->m_pkRotationKeys[k])) return false;
    return true;
}

void KyPSSimulatorMeshAlignStep::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSSimulatorStep::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSSimulatorMeshAlignStep"));
    strings.Add(KyGetDebugStringUInt("Num Rotation Keys", m_parameters.numRotationKeys));
    for (uint32_t k = 0; k < m_parameters.numRotationKeys; ++k) {
        const KyPSRotationKey& key = m_pkRotationKeys[k];
        strings.Add(KyGetDebugStringFloat("Rotation Key Time", key.time));
        char text[160];
        // Each %g prints at most 12 characters for a float, so the text stays well below the
        // buffer's 160; snprintf would cut it rather than overrun.
        std::snprintf(text, sizeof(text), "%s: (w=%g,x=%g,y=%g,z=%g)", "Rotation Key Value",
                      static_cast<double>(key.rotation.w), static_cast<double>(key.rotation.x),
                      static_cast<double>(key.rotation.y), static_cast<double>(key.rotation.z));
        strings.Add(KyGetDebugStringText("Rotation Key Value", text));
    }
    strings.Add(KyGetDebugStringUInt("Rotation Loop Behavior", m_parameters.rotationLoop));
}
