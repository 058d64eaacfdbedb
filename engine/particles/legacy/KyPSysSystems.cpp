// The older particle systems and their data: stored forms and the sorted
// modifier list.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/main/stream/KyStream.h"
#include "engine/particles/legacy/KyPSysLegacy.h"

// Loads, saves and compares the older particle systems and their per-particle data, and keeps a
// system's modifiers sorted. KyPSysData reads one record per vertex, in bulk or field by field
// depending on the file version, after checking the size against the bytes left. KyParticleSystem
// reads its modifier links and later passes the resolved ones to AddModifier, which sorts them and
// sets their target. That step may also write rotation speeds into the data, so the base class has
// to resolve its links before modifiers are added.
KY_IMPLEMENT_RTTI(KyPSysData, KyParticlesData)
KY_IMPLEMENT_RTTI(KyMeshPSysData, KyPSysData)
KY_IMPLEMENT_RTTI(KyParticleSystem, KyParticles)
KY_IMPLEMENT_RTTI(KyMeshParticleSystem, KyParticleSystem)

namespace {

// Velocity, age, life span, last update, generation, code; the older
// files' second vector after the velocity.
constexpr uint32_t kRecordBytes = 28;
// The velocity takes 12 bytes, the three floats 12, generation and code 2 each: 28. The second
// vector adds 12.
constexpr uint32_t kOlderRecordBytes = 40;

// The stream's rule for floats from files: NaN as 0, infinities as the
// largest float of their sign.
float Sane(float value) {
    if (std::isnan(value)) return 0.0f;
    if (std::isinf(value)) return value > 0.0f ? FLT_MAX : -FLT_MAX;
    return value;
}

}  // namespace

// ---- Data

void KyPSysData::LoadBinary(KyStream& stream) {
    KyParticlesData::LoadBinary(stream);
    const uint32_t version = stream.GetFileVersion();
    const uint32_t count = GetVertexCount();
    const bool older = version < KyPSysVersions::kSecondVectorDropped;
    // The product is taken in 64 bits: 200 million records of 28 bytes are 5.6 billion, which 32
    // bits would wrap to about 1.3 billion. Testing first also keeps a false count from allocating
    // memory below.
    if (static_cast<uint64_t>(count) * (older ? kOlderRecordBytes : kRecordBytes) > stream.BytesLeft()) {
        stream.MarkDamaged("older particle records run past the record");
        return;
    }
    m_kParticles.assign(count, ParticleInfo());
    if (!older) {
        // The records as they lie in the file, in one read; floats that
        // are no numbers or infinite then pass the stream's float rule.
        static_assert(sizeof(ParticleInfo) == kRecordBytes, "records are read as they lie");
        // The field sizes of one record, adding up to 28; the 8 in the next call is how many there
        // are.
        static const uint32_t components[] = {4, 4, 4, 4, 4, 4, 2, 2};
        stream.ReadRecords(m_kParticles.data(), count * kRecordBytes, components, 8);
        // A whole-record scan first (the generation and code may look like
        // one too); the float fields are then fixed only when it finds one.
        if (KyStream::MayHoldSpecialFloats(m_kParticles.data(), count * kRecordBytes / 4))
            for (ParticleInfo& p : m_kParticles)
                for (float* value : {&p.m_kVelocity.x, &p.m_kVelocity.y, &p.m_kVelocity.z, &p.m_fAge,
                                     &p.m_fLifeSpan, &p.m_fLastUpdate})
                    *value = Sane(*value);
    }
    // Only older files are read here. Newer records are complete by now, so the first pass breaks
    // out.
    for (ParticleInfo& p : m_kParticles) {
        if (!older) break;
        KyLoad(stream, p.m_kVelocity);
        // Steps over the second vector, three floats of 4 bytes, which has no member to go to.
        if (older) stream.Skip(12);
        stream.Read(p.m_fAge);
        stream.Read(p.m_fLifeSpan);
        stream.Read(p.m_fLastUpdate);
        stream.Read(p.m_usGeneration);
        stream.Read(p.m_usCode);
    }
    if (version >= KyPSysVersions::kRotationSpeeds) {
        stream.Read(m_bHasRotationSpeeds);
        if (m_bHasRotationSpeeds) {
            if (static_cast<uint64_t>(count) * 4 > stream.BytesLeft()) {
                stream.MarkDamaged("older rotation speeds run past the record");
                return;
            }
            m_kRotationSpeeds.assign(count, 0.0f);
            stream.ReadFloats(m_kRotationSpeeds.data(), count);
        }
    } else {
        // Particles with angles turned, at 0 until a rotation modifier says.
        m_bHasRotationSpeeds = GetRotationAngles() != nullptr;
        // KyPSysRotationModifier::AdjustOlderSpeeds replaces these zeros later and needs the array
        // to exist by then.
        if (m_bHasRotationSpeeds) m_kRotationSpeeds.assign(count, 0.0f);
    }
    stream.Read(m_usNumAddedParticles);
    stream.Read(m_usAddedParticlesBase);
}

void KyPSysData::SaveBinary(KyStream& stream) {
    KyParticlesData::SaveBinary(stream);
    // No count goes ahead of the records. LoadBinary takes it from the vertex count, so
    // m_kParticles has to hold one record per vertex.
    for (const ParticleInfo& p : m_kParticles) {
        KySave(stream, p.m_kVelocity);
        stream.Write(p.m_fAge);
        stream.Write(p.m_fLifeSpan);
        stream.Write(p.m_fLastUpdate);
        stream.Write(p.m_usGeneration);
        stream.Write(p.m_usCode);
    }
    stream.Write(m_bHasRotationSpeeds);
    if (m_bHasRotationSpeeds)
        stream.WriteFloats(m_kRotationSpeeds.data(), static_cast<uint32_t>(m_kRotationSpeeds.size()));
    stream.Write(m_usNumAddedParticles);
    stream.Write(m_usAddedParticlesBase);
}

bool KyPSysData::IsEqual(const KyObject* other) const {
    if (!KyParticlesData::IsEqual(other)) return false;
    const auto* d = static_cast<const KyPSysData*>(other);
    if (m_bHasRotationSpeeds != d->m_bHasRotationSpeeds) return false;
    // Only active particles are compared; what lies past them may differ.
    const size_t active = GetActiveVertexCount();
    for (size_t i = 0; i < active; ++i) {
        // A record missing on both sides counts as a match, on one side as a difference. The index
        // tests also keep the access in range.
        const bool mine = i < m_kParticles.size(), theirs = i < d->m_kParticles.size();
        if (mine != theirs || (mine && !(m_kParticles[i] == d->m_kParticles[i]))) return false;
        if (!m_bHasRotationSpeeds) continue;
        const bool a = i < m_kRotationSpeeds.size(), b = i < d->m_kRotationSpeeds.size();
        if (a != b || (a && m_kRotationSpeeds[i] != d->m_kRotationSpeeds[i])) return false;
    }
    return true;
}

void KyMeshPSysData::LoadBinary(KyStream& stream) {
    KyPSysData::LoadBinary(stream);
    stream.Read(m_uiDefaultPoolSize);
    stream.Read(m_bFillPoolsOnLoad);
    stream.Read(m_uiNumGenerations);
    // The per-generation values are dropped; their count is bounded by the
    // bytes left like any other.
    if (static_cast<uint64_t>(m_uiNumGenerations) * 4 > stream.BytesLeft()) {
        stream.MarkDamaged("older generation values run past the record");
        return;
    }
    // One 4-byte value per generation, so 3 generations skip 12 bytes to reach the link.
    stream.Skip(m_uiNumGenerations * 4);
    stream.ReadLinkID();
}

void KyMeshPSysData::ResolveLinks(KyStream& stream) {
    KyPSysData::ResolveLinks(stream);
    m_spParticleMeshes = KyDynamicCast<KyNode>(stream.ResolveLinkID());
}

bool KyMeshPSysData::RegisterForSave(KyStream& stream) {
    if (!KyPSysData::RegisterForSave(stream)) return false;
    if (m_spParticleMeshes) m_spParticleMeshes->RegisterForSave(stream);
    return true;
}

void KyMeshPSysData::SaveBinary(KyStream& stream) {
    KyPSysData::SaveBinary(stream);
    stream.Write(m_uiDefaultPoolSize);
    stream.Write(m_bFillPoolsOnLoad);
    stream.Write(m_uiNumGenerations);
    // Zeros fill the places of the dropped values. Without them LoadBinary would skip over the
    // link that follows.
    for (uint32_t g = 0; g < m_uiNumGenerations; ++g) stream.Write(uint32_t{0});
    stream.SaveLinkID(m_spParticleMeshes);
}

bool KyMeshPSysData::IsEqual(const KyObject* other) const {
    if (!KyPSysData::IsEqual(other)) return false;
    const KyNode* a = m_spParticleMeshes;
    const KyNode* b = static_cast<const KyMeshPSysData*>(other)->m_spParticleMeshes;
    if ((a == nullptr) != (b == nullptr)) return false;
    return a == nullptr || a->IsEqual(b);
}

// ---- System

void KyParticleSystem::AddModifier(KyPSysModifier* modifier) {
    // Keeps null out of m_kModifiers, whose entries RegisterForSave and IsEqual use without a
    // test.
    if (modifier == nullptr) return;
    // Finds the first entry with a greater order, so equal orders keep the sequence they were
    // added in. With 1, 3, 3 in the list, a new 3 goes last and a 2 goes before the first 3.
    auto place = std::find_if(m_kModifiers.begin(), m_kModifiers.end(), [modifier](const auto& m) {
        return m->m_uiOrder > modifier->m_uiOrder;
    });
    m_kModifiers.insert(place, KyPointer<KyPSysModifier>(modifier));
    modifier->m_pkTarget = this;
    // Has to follow the target assignment, since AdjustOlderSpeeds reaches the particle data
    // through it.
    if (auto* rotation = KyDynamicCast<KyPSysRotationModifier>(modifier)) rotation->AdjustOlderSpeeds();
}

void KyParticleSystem::LoadBinary(KyStream& stream) {
    KyParticles::LoadBinary(stream);
    stream.Read(m_bWorldSpace);
    const uint32_t count = stream.ReadCount(4);
    stream.SetLinkIDCount(count);
    for (uint32_t i = 0; i < count; ++i) stream.ReadLinkID();
}

void KyParticleSystem::ResolveLinks(KyStream& stream) {
    KyParticles::ResolveLinks(stream);
    // AddModifier does not look for duplicates, so a second resolve would otherwise double the
    // list.
    m_kModifiers.clear();
    const uint32_t count = stream.GetLinkIDCount();
    // A link to nothing, or to no modifier, has no Order to sort by: it is
    // passed over.
    for (uint32_t i = 0; i < count; ++i) AddModifier(KyDynamicCast<KyPSysModifier>(stream.ResolveLinkID()));
}

bool KyParticleSystem::RegisterForSave(KyStream& stream) {
    if (!KyParticles::RegisterForSave(stream)) return false;
    for (const auto& modifier : m_kModifiers) modifier->RegisterForSave(stream);
    return true;
}

void KyParticleSystem::SaveBinary(KyStream& stream) {
    KyParticles::SaveBinary(stream);
    stream.Write(m_bWorldSpace);
    stream.Write(static_cast<uint32_t>(m_kModifiers.size()));
    // Links go out in sorted order, which may differ from the order in the file that was loaded.
    for (const auto& modifier : m_kModifiers) stream.SaveLinkID(modifier);
}

bool KyParticleSystem::IsEqual(const KyObject* other) const {
    if (!KyParticles::IsEqual(other)) return false;
    const auto* s = static_cast<const KyParticleSystem*>(other);
    if (m_bWorldSpace != s->m_bWorldSpace || m_bUnstored != s->m_bUnstored ||
        m_kModifiers.size() != s->m_kModifiers.size())
        return false;
    // The lists are compared index by index, so modifiers of equal order must also have been added
    // in the same sequence to match.
    for (size_t i = 0; i < m_kModifiers.size(); ++i)
        if (!m_kModifiers[i]->IsEqual(s->m_kModifiers[i])) return false;
    return true;
}
