/*
 * Builds, loads, saves and compares the morph targets that one object owns. SetTargets and
 * LoadBinary both drop the old targets through Release, then allocate one array of targets with a
 * separate point array in each. The target count bounds the walks in saving and printing, so it
 * must match the allocated array. A load can stop early and leave targets without points;
 * SaveBinary writes default points for them, so the record keeps the size its counts announce.
 */
#include "engine/animation/keys/KyMorphData.h"

#include <new>

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyMorphData, KyObject)

KyMorphData::~KyMorphData() {
    Release();
}

// Deleting the array runs each target's destructor, which frees its points. The relative flag
// stays as it was.
void KyMorphData::Release() {
    delete[] m_aMorphTargets;
    m_aMorphTargets = nullptr;
    m_uiNumTargets = 0;
    m_uiNumVertsPerTarget = 0;
}

bool KyMorphData::SetTargets(uint32_t targets, uint32_t vertices, bool relative) {
    Release();
    m_bRelativeTargets = relative;
    m_aMorphTargets = new (std::nothrow) MorphTarget[targets];
    if (m_aMorphTargets == nullptr) return false;
    for (uint32_t i = 0; i < targets; ++i) {
        // The target count is still zero here, and Release needs none on failure: delete[]
        // destroys the whole array, and targets not yet reached hold null points.
        m_aMorphTargets[i].m_pkTargetVerts = new (std::nothrow) KyPoint3[vertices];
        if (m_aMorphTargets[i].m_pkTargetVerts == nullptr) {
            Release();
            return false;
        }
    }
    m_uiNumTargets = targets;
    m_uiNumVertsPerTarget = vertices;
    return true;
}

void KyMorphData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    Release();
    uint32_t targets = 0;
    uint32_t verts = 0;
    uint8_t relative = 0;
    stream.Read(targets);
    stream.Read(verts);
    stream.Read(relative);
    m_bRelativeTargets = relative == 1;
    const uint32_t version = stream.GetFileVersion();
    const bool hasWeight =
        version >= kVersionLegacyWeightFirst && version <= kVersionLegacyWeightLast;
    // Each target takes at least its name word (or length), its weight and
    // its points: the counts must fit what the record has left.
    const uint64_t perTarget = 4 + (hasWeight ? 4 : 0) + uint64_t{verts} * 12;
    // With 100 vertices and a weight a target takes at least 4 + 4 + 1200 = 1208 bytes, so 10
    // targets need 12080. A record refused here leaves the object without targets.
    if (uint64_t{targets} * perTarget > stream.BytesLeft()) {
        stream.MarkDamaged("morph targets exceed their record");
        return;
    }
    if (targets == 0) return;
    m_aMorphTargets = new (std::nothrow) MorphTarget[targets];
    if (m_aMorphTargets == nullptr) return;
    // The counts are set before the targets are filled, so after an early return below the
    // remaining targets are still counted, with null points.
    m_uiNumTargets = targets;
    m_uiNumVertsPerTarget = verts;
    for (uint32_t t = 0; t < targets; ++t) {
        MorphTarget& target = m_aMorphTargets[t];
        if (version >= kVersionNameIndex)
            stream.LoadFixedString(target.m_kName);
        else
            stream.LoadCStringToFixedString(target.m_kName);
        if (hasWeight) stream.Read(target.m_fLegacyWeight);
        // The points stay null without vertices, but the name and weight had to be read first to
        // keep the stream in step.
        if (verts == 0) continue;
        target.m_pkTargetVerts = new (std::nothrow) KyPoint3[verts];
        if (target.m_pkTargetVerts == nullptr) {
            stream.MarkDamaged("morph target points cannot be held");
            return;
        }
        KyLoadArray(stream, target.m_pkTargetVerts, verts);
        if (stream.IsDamaged()) return;
    }
}

bool KyMorphData::RegisterForSave(KyStream& stream) {
    if (!KyObject::RegisterForSave(stream)) return false;
    for (uint32_t t = 0; t < m_uiNumTargets; ++t) stream.RegisterFixedString(m_aMorphTargets[t].m_kName);
    return true;
}

// Writing nothing here would leave a record whose counts the next load reads
// from the following object's bytes: the saved file would not load.
void KyMorphData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.Write(m_uiNumTargets);
    stream.Write(m_uiNumVertsPerTarget);
    stream.Write(static_cast<uint8_t>(m_bRelativeTargets ? 1 : 0));
    for (uint32_t t = 0; t < m_uiNumTargets; ++t) {
        const MorphTarget& target = m_aMorphTargets[t];
        stream.SaveFixedString(target.m_kName);
        for (uint32_t v = 0; v < m_uiNumVertsPerTarget; ++v)
            KySave(stream, target.m_pkTargetVerts != nullptr ? target.m_pkTargetVerts[v] : KyPoint3());
    }
}

bool KyMorphData::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* data = KyDynamicCast<KyMorphData>(other);
    return data != nullptr && data->m_uiNumTargets == m_uiNumTargets &&
           data->m_uiNumVertsPerTarget == m_uiNumVertsPerTarget &&
           data->m_bRelativeTargets == m_bRelativeTargets;
}

void KyMorphData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyMorphData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_uiNumTargets", m_uiNumTargets));
    strings.Add(KyGetDebugStringUInt("m_uiNumVertsPerTarget", m_uiNumVertsPerTarget));
    strings.Add(KyGetDebugStringHeader("MorphTargets"));
    for (uint32_t t = 0; t < m_uiNumTargets; ++t) {
        strings.Add(KyGetDebugStringText("m_pcName", m_aMorphTargets[t].m_kName.GetText()));
    }
}
