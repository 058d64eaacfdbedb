// The colliders step and its kernel.
#include "engine/particles/colliders/KyPSSimulatorCollidersStep.h"

#include <cstdint>
#include <cmath>
#include <cstring>

#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSSemantics.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "tov/Memory/Memory.h"

KY_IMPLEMENT_RTTI(KyPSSimulatorCollidersStep, KyPSSimulatorStep)
KY_IMPLEMENT_CLONING(KyPSSimulatorCollidersStep)

using Kernel = KyPSSimulatorCollidersKernel;

namespace {

constexpr float kSphereTolerance = 0.0001f;
constexpr float kSlideThreshold = 0.0001f;
// The candidate lists are rewritten for every particle, so they live on
// the running thread's stack up to this many records. They lived in the
// step's scratch area, 16 bytes a block, four blocks to a cache line: the
// threads running neighbouring blocks pulled the line from one another at
// every particle, and on four workers those blocks ran some four times
// slower than the others (the colliders' stage a third longer in all).
constexpr uint32_t kLocalRecords = 32;
// Beyond that a block's lists take a slot of the scratch area on cache
// lines of their own (blocks outside the area take heap memory).
constexpr size_t kLineBytes = 64;
constexpr uint32_t kLineWords = kLineBytes / sizeof(uint32_t);

uint32_t ScratchSlotWords(uint32_t records) {
    return (2 * records + kLineWords - 1) / kLineWords * kLineWords;
}

enum class Contact { kNone, kTouch, kCross };

float Absolute(float value) {
    return value < 0.0f ? -value : value;
}

Contact TestRectangle(const KyPSPlanarData& d, const KyPoint3& p, const KyPoint3& v, float t0,
                      float end, float& time, KyPoint3& point) {
    const float eps = Kernel::kPlaneTolerance;
    const KyPoint3& n = d.plane.normal;
    const float d0 = KyDot(n, p) - d.plane.constant;
    const float vn = KyDot(n, v);
    const bool touching = Absolute(d0) < eps;
    // Moving away from the plane: no contact. On the plane the sign of d0
    // is rounding, not a side: a pass that ended within the tolerance
    // beyond the plane (which is no contact) must not let the particle
    // leave through the back in the next one, so there only motion along
    // the normal leaves.
    if (touching ? vn > 0.0f && d0 >= 0.0f : d0 * vn > 0.0f) return Contact::kNone;
    Contact kind = Contact::kCross;
    float s = 0.0f;
    KyPoint3 q = p;
    if (touching) {
        kind = Contact::kTouch;
    } else {
        const float span = end - t0;
        const float m = KyDot(n, v * span);
        float d1 = d0 + m;
        if (Absolute(d1) < eps) d1 = 0.0f;
        if (!(d1 * d0 < 0.0f)) return Contact::kNone;
        s = -d0 * span / m;
        q = KyAdd(p, v * s);
        if ((KyDot(n, q) - d.plane.constant) * d0 < 0.0f) {
            // Rounding put the point beyond the plane: back to the
            // particle's side.
            float g = Absolute(q.x);
            if (Absolute(q.y) > g) g = Absolute(q.y);
            if (Absolute(q.z) > g) g = Absolute(q.z);
            g *= eps;
            q = d0 >= 0.0f ? KyAdd(q, n * g) : KySubtract(q, n * g);
        }
    }
    const KyPoint3 local = KySubtract(q, d.position);
    const float a = KyDot(local, d.simulationXAxis);
    const float b = KyDot(local, d.simulationYAxis);
    const KyPoint3 ax = d.simulationXAxis * a;
    const KyPoint3 by = d.simulationYAxis * b;
    if (!(KyDot(ax, ax) < d.halfWidthSquared) || !(KyDot(by, by) < d.halfHeightSquared))
        return Contact::kNone;
    time = t0 + s;
    point = q;
    return kind;
}

bool TestSphere(const KyPSSphericalData& d, const KyPoint3& p, const KyPoint3& v, float t0,
                float end, float& time, KyPoint3& point) {
    const float w = KyDot(v, v);
    // A particle at rest never collides; testing it first keeps the
    // divisions below away from 0.
    if (!(w > 0.0f)) return false;
    const KyPoint3 r = KySubtract(p, d.center);
    const float e = KyDot(r, r) - d.scaledRadiusSquared;
    const bool inside = e < -kSphereTolerance;
    if (!inside && !(e > kSphereTolerance)) return false;
    float h = -KyDot(r, v);
    if (!inside && !(h > 0.0f)) return false;
    h = h / w;
    const KyPoint3 k = KySubtract(KyAdd(p, v * h), d.center);
    const float k2 = KyDot(k, k);
    if (!inside && !(k2 < d.scaledRadiusSquared)) return false;
    const float root = std::sqrt((d.scaledRadiusSquared - k2) / w);
    const float s = inside ? h + root : h - root;
    if (!(s < end - t0)) return false;
    time = t0 + s;
    point = KyAdd(p, v * s);
    return true;
}

uint32_t TypeAt(const uint8_t* records, uint32_t offset) {
    uint32_t type = 0;
    std::memcpy(&type, records + offset, 4);
    return type;
}

template <typename Block>
const Block& BlockAt(const uint8_t* records, uint32_t offset) {
    return *reinterpret_cast<const Block*>(records + offset + 16);
}

void Respond(const Kernel::Parameters& p, const uint8_t* records, uint32_t offset, float time,
             const KyPoint3& point, Kernel::Particle& particle) {
    const KyPSColliderData* collider = nullptr;
    const KyPoint3 v = particle.velocity;
    if (TypeAt(records, offset) == static_cast<uint32_t>(KyPSColliderType::kSpherical)) {
        const auto& d = BlockAt<KyPSSphericalData>(records, offset);
        collider = &d.collider;
        const KyPoint3 n = KySubtract(point, d.center) * (1.0f / d.scaledRadius);
        particle.velocity = KySubtract(v, n * (2.0f * KyDot(v, n))) * collider->bounce;
    } else {
        const auto& d = BlockAt<KyPSPlanarData>(records, offset);
        collider = &d.collider;
        const KyPoint3& n = d.plane.normal;
        const float vn = KyDot(n, v);
        if (time == p.time && vn < kSlideThreshold)
            particle.velocity = KySubtract(v, n * vn);
        else
            particle.velocity = KySubtract(v, n * (2.0f * vn)) * collider->bounce;
    }
    particle.position = point;
    particle.lastUpdate = time;
    if (collider->spawnOnCollide) {
        particle.flags =
            (particle.flags &
             ~(KyPSParticleSystem::kSpawnerIDMask << KyPSParticleSystem::kSpawnerIDShift)) |
            ((uint32_t{collider->spawnerID} << KyPSParticleSystem::kSpawnerIDShift) & 0xFFF000u) |
            KyPSParticleSystem::kSpawnRequest;
    }
    if (collider->dieOnCollide) particle.flags |= KyPSParticleSystem::kKillRequest;
}

// An output bound to its input (the simulator binds them so) is left alone
// when the particle did not touch it, as most do not: a line the block does
// not write stays shared with the threads that read it since (the resolve,
// the bound, the quads), and the next write to it is not a fetch of every
// copy's ownership.
template <typename T>
void StoreChanged(T* out, const T* in, const T& value) {
    if (out != in || std::memcmp(out, &value, sizeof(T)) != 0) *out = value;
}

}  // namespace

void Kernel::Collide(const Parameters& p, const uint8_t* records, const uint32_t* list,
                     uint32_t* candidates, Particle& particle) {
    uint32_t count = p.records;
    std::memcpy(candidates, list, sizeof(uint32_t) * count);
    float end = p.time;
    while (count > 0) {
        const float t0 = particle.lastUpdate;
        uint32_t best = count;
        KyPoint3 bestPoint;
        for (uint32_t c = 0; c < count; ++c) {
            const uint32_t offset = candidates[c];
            const uint32_t type = TypeAt(records, offset);
            float time = 0.0f;
            KyPoint3 point;
            if (type == static_cast<uint32_t>(KyPSColliderType::kPlanar)) {
                const Contact kind =
                    TestRectangle(BlockAt<KyPSPlanarData>(records, offset), particle.position,
                                  particle.velocity, t0, end, time, point);
                // A touched rectangle wins over anything found so far; a
                // crossing must come strictly earlier.
                if (kind == Contact::kNone || (kind == Contact::kCross && !(time < end))) continue;
            } else if (type == static_cast<uint32_t>(KyPSColliderType::kSpherical)) {
                if (!TestSphere(BlockAt<KyPSSphericalData>(records, offset), particle.position,
                                particle.velocity, t0, end, time, point))
                    continue;
            } else {
                continue;
            }
            best = c;
            end = time;
            bestPoint = point;
        }
        if (best == count) return;
        Respond(p, records, candidates[best], end, bestPoint, particle);
        candidates[best] = candidates[--count];
    }
}

void Kernel::Execute(KySluicewayWorkload& workload) {
    const auto& p = *workload.GetInput(0).Element<const Parameters>(0);
    const KySluicewayStreamBlock& buffer = workload.GetInput(1);
    const KySluicewayStreamBlock& inLast = workload.GetInput(2);
    const KySluicewayStreamBlock& inPosition = workload.GetInput(3);
    const KySluicewayStreamBlock& inVelocity = workload.GetInput(4);
    const KySluicewayStreamBlock& inFlags = workload.GetInput(5);
    const KySluicewayStreamBlock& outPosition = workload.GetOutput(0);
    const KySluicewayStreamBlock& outVelocity = workload.GetOutput(1);
    const KySluicewayStreamBlock& outFlags = workload.GetOutput(2);
    const KySluicewayStreamBlock& outLast = workload.GetOutput(3);
    const uint8_t* records = buffer.m_base != nullptr ? buffer.Element<const uint8_t>(0) : nullptr;
    const uint32_t n = workload.m_elementCount;

    uint32_t local[2 * kLocalRecords];
    uint32_t* lists = nullptr;
    void* heap = nullptr;
    const uint32_t block = p.blockSize > 0 ? workload.m_firstElement / p.blockSize : p.blocks;
    if (p.records <= kLocalRecords)
        lists = local;
    else if (p.scratch != nullptr && block < p.blocks)
        lists = p.scratch + static_cast<size_t>(block) * ScratchSlotWords(p.records);
    else
        lists = static_cast<uint32_t*>(heap = tov::Malloc(sizeof(uint32_t) * 2 * p.records));

    const bool collide = records != nullptr && p.records > 0 && lists != nullptr;
    if (collide) {
        uint32_t offset = 0;
        for (uint32_t r = 0; r < p.records && offset + 16 <= p.totalSize; ++r) {
            lists[r] = offset;
            const uint32_t type = TypeAt(records, offset);
            offset += 16 + (type < KyPSColliderType::kCount ? p.sizes[type] : 0);
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        // Every input is read before an output of the same array is written.
        Particle particle{*inPosition.Element<const KyPoint3>(i),
                          *inVelocity.Element<const KyPoint3>(i),
                          *inFlags.Element<const uint32_t>(i), *inLast.Element<const float>(i)};
        if (collide) Collide(p, records, lists, lists + p.records, particle);
        StoreChanged(outPosition.Element<KyPoint3>(i), inPosition.Element<const KyPoint3>(i),
                     particle.position);
        StoreChanged(outVelocity.Element<KyPoint3>(i), inVelocity.Element<const KyPoint3>(i),
                     particle.velocity);
        StoreChanged(outFlags.Element<uint32_t>(i), inFlags.Element<const uint32_t>(i),
                     particle.flags);
        StoreChanged(outLast.Element<float>(i), inLast.Element<const float>(i),
                     particle.lastUpdate);
    }
    tov::Free(heap);
}

// ---- The step

void KyPSSimulatorCollidersStep::CopyMembers(KyPSSimulatorCollidersStep* clone,
                                             KyCloneContext& context) {
    KyPSSimulatorStep::CopyMembers(clone, context);
    m_colliders.CloneInto(clone->m_colliders, context);
}

void KyPSSimulatorCollidersStep::FixUpClone(KyCloneContext& context) {
    KyPSSimulatorStep::FixUpClone(context);
    m_colliders.FixUpClones(context);
}

KySluicewayTask* KyPSSimulatorCollidersStep::Attach(KyPSParticleSystem*) {
    KySluicewayTask* task = KySluicewayTask::GetFreeTask(7, 5);
    if (task == nullptr) return nullptr;
    using S = KyPSSemantics::Stream;
    for (S stream : {S::kLastUpdate, S::kPosition, S::kVelocity, S::kFlags}) MakeInput(stream);
    // The general task reads the flags this task writes: this data-less
    // input orders the two.
    AddInputStream(KyPSSemantics::GetGeneralOrder(),
                   new (std::nothrow) KySluicewayStream(nullptr, 4, 0, false));
    for (S stream : {S::kPosition, S::kVelocity, S::kFlags, S::kLastUpdate}) MakeOutput(stream);
    task->AddInput(&m_parameterStream);
    task->AddInput(&m_bufferStream);
    return task;
}

bool KyPSSimulatorCollidersStep::Update(KyPSParticleSystem* system, float time) {
    const uint32_t n = system->GetNumParticles();
    // The ordering input and the velocities are earlier steps' streams:
    // their counts are theirs.
    SetStreamCounts(n);
    m_parameters.time = time;
    m_parameters.records = 0;
    m_parameters.totalSize =
        m_colliders.Write(system, time, m_bufferStream, m_parameters.sizes, m_parameters.records);
    const uint32_t blockSize = static_cast<uint32_t>(KyPSSimulator::kBlockSize);
    const uint32_t blocks = (n + blockSize - 1) / blockSize;
    // Room for the first slot to start on a line.
    const uint32_t records = m_parameters.records;
    m_scratch.resize(records > kLocalRecords
                         ? static_cast<size_t>(blocks) * ScratchSlotWords(records) + kLineWords - 1
                         : 0);
    if (m_scratch.empty()) {
        m_parameters.scratch = nullptr;
    } else {
        const uintptr_t at = reinterpret_cast<uintptr_t>(m_scratch.data());
        const size_t skip = (kLineBytes - at % kLineBytes) % kLineBytes;
        m_parameters.scratch = m_scratch.data() + skip / sizeof(uint32_t);
    }
    m_parameters.blocks = m_scratch.empty() ? 0 : blocks;
    m_parameters.blockSize = blockSize;
    return m_parameters.totalSize != 0;
}

// ---- File form

void KyPSSimulatorCollidersStep::LoadBinary(KyStream& stream) {
    KyPSSimulatorStep::LoadBinary(stream);
    m_colliders.Load(stream);
}

void KyPSSimulatorCollidersStep::ResolveLinks(KyStream& stream) {
    KyPSSimulatorStep::ResolveLinks(stream);
    m_colliders.Resolve(stream);
}

bool KyPSSimulatorCollidersStep::RegisterForSave(KyStream& stream) {
    if (!KyPSSimulatorStep::RegisterForSave(stream)) return false;
    return m_colliders.Register(stream);
}

void KyPSSimulatorCollidersStep::SaveBinary(KyStream& stream) {
    KyPSSimulatorStep::SaveBinary(stream);
    m_colliders.Save(stream);
}

bool KyPSSimulatorCollidersStep::IsEqual(const KyObject* other) const {
    return KyPSSimulatorStep::IsEqual(other) &&
           m_colliders.Equal(static_cast<const KyPSSimulatorCollidersStep*>(other)->m_colliders);
}

void KyPSSimulatorCollidersStep::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSSimulatorStep::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSSimulatorCollidersStep"));
    strings.Add(KyGetDebugStringUInt("NumColliders", m_colliders.GetCount()));
}
