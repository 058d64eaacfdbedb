// The bound updater.
#include "engine/particles/core/KyPSBoundUpdater.h"

#include <cmath>

#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSMeshParticleSystem.h"
#include "engine/particles/core/KyPSParticleSystem.h"

// Spreads the measuring of a particle system's bound over several calls. UpdateBound works out how
// many subsets the live particles need and fits one sphere round the current subset. Finish stores
// it beside the spheres of earlier calls, merges them and moves on to the next subset.
// SetUpdateSkip sizes the sphere array and the subset count is capped to that size, which keeps
// the index into the array in range.
KY_IMPLEMENT_RTTI(KyPSBoundUpdater, KyObject)
KY_IMPLEMENT_CLONING(KyPSBoundUpdater)

KyPSBoundUpdater::KyPSBoundUpdater(int16_t updateSkip) {
    SetUpdateSkip(updateSkip);
}

void KyPSBoundUpdater::CopyMembers(KyPSBoundUpdater* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    // The setter gives the clone an array of its own size; the measured spheres are not copied.
    clone->SetUpdateSkip(m_sUpdateSkip);
}

void KyPSBoundUpdater::SetUpdateSkip(int16_t updateSkip) {
    m_sUpdateSkip = updateSkip;
    m_bounds.assign(updateSkip > 1 ? static_cast<size_t>(updateSkip) : 1, KyBound());
}

uint16_t KyPSBoundUpdater::UpdateBound(KyPSParticleSystem* system) {
    const uint32_t live = system->GetNumParticles();
    // Particle 0 is read below, so an empty system leaves here, with the model bound as it was
    // last set.
    if (live == 0) {
        m_uCurrentSubset = 0;
        return 0;
    }
    auto* meshes = KyDynamicCast<KyPSMeshParticleSystem>(system);
    const uint32_t divisor = meshes != nullptr ? 20 : 50;
    if (m_sUpdateSkip == -1) {
        // A capacity of 1000 at 50 particles per subset gives 21. The result replaces -1, so later
        // saves and clones carry the chosen count.
        const uint32_t skip = system->GetMaxNumParticles() / divisor + 1;
        SetUpdateSkip(static_cast<int16_t>(skip > 0x7FFF ? 0x7FFF : skip));
    }
    // 120 live particles at 50 give 3 subsets: indices 0, 3, 6..., then 1, 4, 7..., then 2, 5,
    // 8...
    uint32_t subsets = live / divisor + 1;
    const uint32_t most = m_sUpdateSkip > 1 ? static_cast<uint32_t>(m_sUpdateSkip) : 1;
    if (subsets > most) subsets = most;
    uint32_t current = m_uCurrentSubset;
    // The live count may have fallen since the last call and left the index past the end.
    if (current >= subsets) current = 0;

    KyBound sphere;
    if (meshes != nullptr) {
        // The objects' world bounds, merged from the container's first.
        KyNode* container = meshes->GetContainer();
        KyAVObject* first = container != nullptr ? container->GetAt(0) : nullptr;
        if (first != nullptr) sphere = first->GetWorldBound();
        for (uint32_t i = current; i < live && container != nullptr; i += subsets)
            if (KyAVObject* object = container->GetAt(i)) sphere.Merge(object->GetWorldBound());
        return Finish(system, sphere, current, subsets);
    }
    const KyPoint3* positions = system->GetPositions();
    const float* sizes = system->GetSizes();
    const float* initial = system->GetInitialSizes();
    // The box grows from particle 0's centre in every subset, including those that do not visit
    // that particle.
    KyPoint3 low = positions[0];
    KyPoint3 high = positions[0];
    for (uint32_t i = current; i < live; i += subsets) {
        const float r = sizes[i] * initial[i];
        const KyPoint3& p = positions[i];
        low.x = std::fmin(low.x, p.x - r);
        low.y = std::fmin(low.y, p.y - r);
        low.z = std::fmin(low.z, p.z - r);
        high.x = std::fmax(high.x, p.x + r);
        high.y = std::fmax(high.y, p.y + r);
        high.z = std::fmax(high.z, p.z + r);
    }
    sphere.center = KyAdd(low, high) * 0.5f;
    const KyPoint3 diagonal = KySubtract(high, low);
    // Half the diagonal encloses the whole box: sides of 6, 8 and 0 give a radius of 5.
    sphere.radius = std::sqrt(KyDot(diagonal, diagonal)) * 0.5f;
    return Finish(system, sphere, current, subsets);
}

uint16_t KyPSBoundUpdater::Finish(KyPSParticleSystem* system, const KyBound& sphere, uint32_t current,
                                  uint32_t subsets) {
    m_bounds[current] = sphere;
    // When the subset count shrinks, the slots beyond it would otherwise keep spheres that no call
    // refreshes.
    for (uint32_t i = subsets; i < m_bounds.size(); ++i) m_bounds[i] = KyBound();

    KyBound all = m_bounds[current];
    // A radius of 0 marks a slot not measured yet; merging it would pull the union towards the
    // origin.
    for (uint32_t i = 0; i < subsets; ++i)
        if (i != current && m_bounds[i].radius != 0.0f) all.Merge(m_bounds[i]);
    if (all.radius != 0.0f) system->SetModelBound(all);
    m_uCurrentSubset = static_cast<uint16_t>(current + 1 >= subsets ? 0 : current + 1);
    return m_uCurrentSubset;
}

void KyPSBoundUpdater::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    int16_t skip = -1;
    stream.Read(skip);
    SetUpdateSkip(skip);
}

void KyPSBoundUpdater::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.Write(m_sUpdateSkip);
}

bool KyPSBoundUpdater::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    return static_cast<const KyPSBoundUpdater*>(other)->m_sUpdateSkip == m_sUpdateSkip;
}

void KyPSBoundUpdater::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSBoundUpdater"));
    strings.Add(KyGetDebugStringInt("UpdateSkip", m_sUpdateSkip));
}
