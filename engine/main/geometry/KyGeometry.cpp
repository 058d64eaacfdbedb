// Older geometry: model data, skin, materials, records, bounds and clones.
#include "engine/main/geometry/KyGeometry.h"

#include "engine/main/geometry/KySkinInstance.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/stream/KyFileVersions.h"
#include "engine/main/stream/KyStream.h"

// Ties a placed scene object to shared geometry data, an optional skin and a material list with
// one active index, where -1 means no active material. Loading takes two steps: LoadBinary reads
// link IDs and materials, then ResolveLinks turns the IDs into pointers in the order SaveBinary
// wrote them. Cloning is split as well: CopyMembers shares the model data, and FixUpClone later
// gives the clone its skin and materials through the clone map. New properties or effects mark the
// listed materials for re-evaluation. The triangle base adds a bounds-checked lookup of a
// triangle's corner positions.
KY_IMPLEMENT_RTTI(KyGeometry, KyAVObject)
KY_IMPLEMENT_RTTI(KyTriBasedGeom, KyGeometry)

namespace {

// Before this a geometry names one shader; from it a material list.
constexpr uint32_t kVersionMaterialList = KyMakeVersion(20, 2, 0, 5);
// From this the shader name is a string-table index, before it inline.
constexpr uint32_t kVersionShaderNameIndex = KyMakeVersion(20, 1, 0, 1);
// From this the default needs-update flag is stored.
constexpr uint32_t kVersionDefaultFlag = KyMakeVersion(20, 2, 0, 7);
// A material entry: a string index and the extra data.
constexpr uint32_t kMaterialEntrySize = 8;

}  // namespace

KyGeometry::KyGeometry() = default;

// Cached shaders are cleared while the instances still exist; the list itself is destroyed after
// this body has run.
KyGeometry::~KyGeometry() {
    for (KyMaterialInstance& instance : m_materials) instance.ClearCachedShader();
}

void KyGeometry::SetModelData(KyGeometryData* data) {
    if (data == nullptr) return;
    // The collision object is updated before the pointer changes, so during UpdateWorldData
    // GetModelData still returns the previous data.
    if (KyCollisionObject* collision = GetCollisionObject()) {
        collision->SetSceneObject(this);
        collision->UpdateWorldData();
    }
    m_spModelData = data;
}

void KyGeometry::SetSkinInstance(KySkinInstance* skin) {
    m_spSkinInstance = skin;
}

// ---- Materials

int32_t KyGeometry::FindMaterial(const KyMaterial* material) const {
    for (size_t i = 0; i < m_materials.size(); ++i)
        if (m_materials[i].GetMaterial() == material) return static_cast<int32_t>(i);
    return -1;
}

// A material is listed at most once, compared by pointer. False means null or already listed, and
// in the second case the listed entry keeps its old extra data.
bool KyGeometry::ApplyMaterial(KyMaterial* material, uint32_t materialExtraData) {
    if (material == nullptr || FindMaterial(material) >= 0) return false;
    m_materials.emplace_back(material, materialExtraData);
    return true;
}

// Null deactivates but keeps the list, and counts as success. For a material already listed only
// the active index moves; the extra data passed in is ignored.
bool KyGeometry::ApplyMaterialAndActivate(KyMaterial* material, uint32_t materialExtraData) {
    if (material == nullptr) {
        m_iActiveMaterial = -1;
        return true;
    }
    int32_t found = FindMaterial(material);
    if (found < 0) {
        m_materials.emplace_back(material, materialExtraData);
        found = static_cast<int32_t>(m_materials.size() - 1);
    }
    m_iActiveMaterial = found;
    return true;
}

// A material that is not listed clears the active index just as null does, so a false return also
// means the previous choice is gone.
bool KyGeometry::SetActiveMaterial(KyMaterial* material) {
    m_iActiveMaterial = material != nullptr ? FindMaterial(material) : -1;
    return m_iActiveMaterial >= 0;
}

// Changes the state of the instances now listed; m_bDefaultNeedsUpdate is left as it is.
void KyGeometry::SetMaterialNeedsUpdate(bool needsUpdate) {
    const int32_t state = needsUpdate ? KyMaterialInstance::kReevaluate : KyMaterialInstance::kKeepShader;
    for (KyMaterialInstance& instance : m_materials) instance.SetMaterialNeedsUpdate(state);
}

// ---- Update passes

void KyGeometry::SetUpdateSelectionFlags(bool& selective, bool transforms, bool& rigid) {
    // The base goes first so that the skin's settings below have the last word on both output
    // flags.
    KyAVObject::SetUpdateSelectionFlags(selective, transforms, rigid);
    // A skinned geometry follows its bones every update.
    if (m_spSkinInstance) {
        SetFlag(kSelectiveTransforms, true);
        SetFlag(kSelectiveUpdate, true);
        selective = true;
        rigid = false;
    }
}

void KyGeometry::PushPropertiesDown(KyPropertyState* state) {
    m_spPropertyState = PushLocalProperties(state, true);
    SetMaterialNeedsUpdate(true);
}

void KyGeometry::PushEffectsDown(KyDynamicEffectState* state) {
    m_spEffectState = state;
    SetMaterialNeedsUpdate(true);
}

// A skin takes precedence over the data's own bound. With neither, the default-constructed bound
// goes through the world transform.
void KyGeometry::UpdateWorldBound() {
    KyBound model;
    if (m_spSkinInstance) m_spSkinInstance->ComputeModelBound(model);
    else if (m_spModelData) model = m_spModelData->GetBound();
    m_kWorldBound.Update(model, m_kWorld);
}

void KyGeometry::ReleaseRendererData(KyRenderer& renderer) {
    KyAVObject::ReleaseRendererData(renderer);
    for (KyMaterialInstance& instance : m_materials) instance.ClearCachedShader();
}

// ---- Cloning

void KyGeometry::CopyMembers(KyGeometry* clone, KyCloneContext& context) {
    KyAVObject::CopyMembers(clone, context);
    // The model data is shared, not copied.
    clone->SetModelData(m_spModelData);
    clone->m_bDefaultNeedsUpdate = m_bDefaultNeedsUpdate;
}

void KyGeometry::FixUpClone(KyCloneContext& context) {
    KyAVObject::FixUpClone(context);
    KyObject* found = nullptr;
    // The clone is reached through the map, so it must have been entered there before this runs;
    // otherwise nothing is fixed up.
    if (!context.m_cloneMap.GetAt(this, found) || !KyIsKindOf(&KyGeometry::ms_RTTI, found)) return;
    auto* clone = static_cast<KyGeometry*>(found);
    if (m_spSkinInstance) {
        // Geometries sharing a skin share its one clone.
        KyObject* skinClone = nullptr;
        if (context.m_cloneMap.GetAt(m_spSkinInstance, skinClone)) {
            clone->m_spSkinInstance = KyDynamicCast<KySkinInstance>(skinClone);
        } else {
            clone->m_spSkinInstance = KyDynamicCast<KySkinInstance>(m_spSkinInstance->CreateClone(context));
            // Runs only in the branch that made the skin clone, so a skin already in the map is
            // not fixed up again from here.
            m_spSkinInstance->FixUpClone(context);
        }
    }
    for (const KyMaterialInstance& instance : m_materials)
        clone->ApplyMaterial(instance.GetMaterial(), instance.GetMaterialExtraData());
    // An active index of -1 becomes 4294967295 in the cast, fails the range check in
    // GetMaterialInstance and gives null, so the clone gets -1 too. Otherwise the index is looked
    // up again by material, since ApplyMaterial may have skipped entries and shifted positions.
    const KyMaterialInstance* active = GetMaterialInstance(static_cast<uint32_t>(m_iActiveMaterial));
    clone->m_iActiveMaterial = active != nullptr ? clone->FindMaterial(active->GetMaterial()) : -1;
}

// ---- Equality and debug strings

bool KyGeometry::IsEqual(const KyObject* other) const {
    if (!KyAVObject::IsEqual(other)) return false;
    const auto* geometry = static_cast<const KyGeometry*>(other);
    const KySkinInstance* mine = m_spSkinInstance;
    const KySkinInstance* theirs = geometry->m_spSkinInstance;
    if ((mine == nullptr) != (theirs == nullptr) || (mine != nullptr && !mine->IsEqual(theirs))) return false;
    if (m_bDefaultNeedsUpdate != geometry->m_bDefaultNeedsUpdate) return false;
    const KyGeometryData* data = m_spModelData;
    const KyGeometryData* otherData = geometry->m_spModelData;
    if ((data == nullptr) != (otherData == nullptr)) return false;
    return data == nullptr || data->IsEqual(otherData);
}

void KyGeometry::GetDebugStrings(KyDebugStringArray& strings) const {
    KyAVObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyGeometry::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("Materials", GetMaterialCount()));
    strings.Add(KyGetDebugStringInt("m_iActiveMaterial", m_iActiveMaterial));
    strings.Add(KyGetDebugStringBool("m_bDefaultMaterialNeedsUpdate", m_bDefaultNeedsUpdate));
    strings.Add(KyGetDebugStringBool("Skinned", m_spSkinInstance != nullptr));
}

// ---- Records

void KyGeometry::LoadBinary(KyStream& stream) {
    KyAVObject::LoadBinary(stream);
    // Two links, model data then skin. ResolveLinks must take them in this same order.
    stream.ReadLinkID();
    stream.ReadLinkID();
    const uint32_t version = stream.GetFileVersion();
    if (version < kVersionMaterialList) {
        uint8_t hasShader = 0;
        stream.Read(hasShader);
        if (hasShader != 0) {
            KyFixedString name;
            if (version >= kVersionShaderNameIndex) stream.LoadFixedString(name);
            else stream.LoadCStringToFixedString(name);
            uint32_t implementation = 0;
            // Read before the material is created, so the stream position stays right even if
            // creation yields none.
            stream.Read(implementation);
            KyPointer<KyMaterial> material = KySingleShaderMaterial::Create(name, true);
            if (material) ApplyMaterialAndActivate(material, implementation);
        }
    } else {
        const uint32_t count = stream.ReadCount(kMaterialEntrySize);
        for (uint32_t i = 0; i < count; ++i) {
            KyFixedString name;
            uint32_t extraData = KyMaterialInstance::kNoExtraData;
            stream.LoadFixedString(name);
            stream.Read(extraData);
            KyPointer<KyMaterial> material = KyMaterial::GetMaterial(name);
            if (!material) material = KyMaterial::GetOrCreateMaterial(name);
            ApplyMaterial(material, extraData);
        }
        stream.Read(m_iActiveMaterial);
        if (count == 0) m_iActiveMaterial = -1;
        // An index past the list names no material.
        if (m_iActiveMaterial >= static_cast<int32_t>(m_materials.size())) m_iActiveMaterial = -1;
    }
    // Files older than this keep the constructor's value, true.
    if (version >= kVersionDefaultFlag) stream.Read(m_bDefaultNeedsUpdate);
}

void KyGeometry::ResolveLinks(KyStream& stream) {
    KyAVObject::ResolveLinks(stream);
    // A link that is not geometry data casts to null, which SetModelData ignores.
    SetModelData(KyDynamicCast<KyGeometryData>(stream.ResolveLinkID()));
    m_spSkinInstance = KyDynamicCast<KySkinInstance>(stream.ResolveLinkID());
}

bool KyGeometry::RegisterForSave(KyStream& stream) {
    if (!KyAVObject::RegisterForSave(stream)) return false;
    if (m_spModelData) m_spModelData->RegisterForSave(stream);
    if (m_spSkinInstance) m_spSkinInstance->RegisterForSave(stream);
    // Names are registered here because SaveBinary later writes them through SaveFixedString.
    for (const KyMaterialInstance& instance : m_materials)
        if (const KyMaterial* material = instance.GetMaterial()) stream.RegisterFixedString(material->GetName());
    return true;
}

// Writes the newest layout without looking at a version: a material list, never the single shader
// form, and the default flag at the end.
void KyGeometry::SaveBinary(KyStream& stream) {
    KyAVObject::SaveBinary(stream);
    stream.SaveLinkID(m_spModelData);
    stream.SaveLinkID(m_spSkinInstance);
    stream.Write(static_cast<uint32_t>(m_materials.size()));
    for (const KyMaterialInstance& instance : m_materials) {
        const KyMaterial* material = instance.GetMaterial();
        // An instance without a material still writes a full entry, so the entries match the count
        // written above.
        stream.SaveFixedString(material != nullptr ? material->GetName() : KyFixedString());
        stream.Write(instance.GetMaterialExtraData());
    }
    stream.Write(m_iActiveMaterial);
    stream.Write(m_bDefaultNeedsUpdate);
}

// ---- Triangle-based geometry

bool KyTriBasedGeom::GetTriangle(uint16_t triangle, KyPoint3*& p0, KyPoint3*& p1, KyPoint3*& p2) const {
    // Cleared first, so each false return leaves the three outputs null. With 8 vertices, index 7
    // is the last accepted.
    p0 = p1 = p2 = nullptr;
    const KyTriBasedGeomData* data = GetTriData();
    uint16_t i0 = 0, i1 = 0, i2 = 0;
    if (data == nullptr || data->GetVertices() == nullptr || !data->GetTriangleIndices(triangle, i0, i1, i2))
        return false;
    const uint16_t count = data->GetVertexCount();
    // Indices are outside input too: one past the vertices reads nothing.
    if (i0 >= count || i1 >= count || i2 >= count) return false;
    // The results point into the shared vertex array, not at copies: a write through them changes
    // each geometry using this data.
    p0 = data->GetVertices() + i0;
    p1 = data->GetVertices() + i1;
    p2 = data->GetVertices() + i2;
    return true;
}
