// Render objects: applied materials, the active shader, records and cloning.
#include "engine/main/scene/KyRenderObject.h"

#include "engine/main/render/KyRenderer.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/shaders/KyShader.h"
#include "engine/main/stream/KyStream.h"

// Keeps an object's materials in a hand-managed array of instances, with an index naming the
// active one. ApplyMaterial and ApplyMaterialAndActivate both add through AppendMaterial, and
// loading and cloning use ApplyMaterial too, so duplicates are refused and growth happens in one
// place. For drawing, GetActiveShader passes the stored property and effect states to the active
// instance, which answers with its shader. Streams hold materials by name, while in memory they
// are matched by pointer.
KY_IMPLEMENT_RTTI(KyRenderObject, KyAVObject)

namespace {

// A record's material entry: a string index and the extra data.
constexpr uint32_t kMaterialEntrySize = 8;

}  // namespace

KyRenderObject::KyRenderObject() = default;

KyRenderObject::~KyRenderObject() {
    DestroyMaterials();
}

// Runs destructors up to the capacity, not the count, because AppendMaterial constructs every slot
// it allocates. The active index is left alone, so it still names the same material when
// AppendMaterial calls this while growing.
void KyRenderObject::DestroyMaterials() {
    for (uint32_t i = 0; i < m_uiMaterialCapacity; ++i) m_pkMaterials[i].~KyMaterialInstance();
    tov::Free(m_pkMaterials);
    m_pkMaterials = nullptr;
    m_uiMaterialCapacity = 0;
    m_uiMaterialCount = 0;
}

// ---- Materials

int32_t KyRenderObject::FindMaterial(const KyMaterial* material) const {
    for (uint32_t i = 0; i < m_uiMaterialCount; ++i)
        if (m_pkMaterials[i].GetMaterial() == material) return static_cast<int32_t>(i);
    return -1;
}

// The caller must have ruled out null and duplicates. Capacity doubles from 1: adding a third
// material finds count 2 equal to capacity 2, allocates 4 slots, copies two instances and returns
// index 2.
int32_t KyRenderObject::AppendMaterial(KyMaterial* material, uint32_t materialExtraData) {
    if (m_uiMaterialCount == m_uiMaterialCapacity) {
        const uint32_t capacity = m_uiMaterialCapacity == 0 ? 1 : m_uiMaterialCapacity * 2;
        auto* grown = static_cast<KyMaterialInstance*>(tov::Malloc(sizeof(KyMaterialInstance) * capacity));
        // Nothing has been changed yet, so on failure the old array, count and active index still
        // stand.
        if (grown == nullptr) return -1;
        // The memory is raw, and the assignments below need a live object in each slot they write
        // to.
        for (uint32_t i = 0; i < capacity; ++i) new (&grown[i]) KyMaterialInstance();
        for (uint32_t i = 0; i < m_uiMaterialCount; ++i) grown[i] = m_pkMaterials[i];
        // Saved first, because DestroyMaterials sets the count to zero.
        const uint32_t count = m_uiMaterialCount;
        DestroyMaterials();
        m_pkMaterials = grown;
        m_uiMaterialCapacity = capacity;
        m_uiMaterialCount = count;
    }
    m_pkMaterials[m_uiMaterialCount] = KyMaterialInstance(material, materialExtraData);
    return static_cast<int32_t>(m_uiMaterialCount++);
}

bool KyRenderObject::ApplyMaterial(KyMaterial* material, uint32_t materialExtraData) {
    if (material == nullptr || FindMaterial(material) >= 0) return false;
    return AppendMaterial(material, materialExtraData) >= 0;
}

bool KyRenderObject::ApplyMaterialAndActivate(KyMaterial* material, uint32_t materialExtraData) {
    if (material == nullptr) {
        m_iActiveMaterial = -1;
        return true;
    }
    const int32_t found = FindMaterial(material);
    // The -1 that AppendMaterial returns when allocation fails is also the value for no active
    // material.
    m_iActiveMaterial = found >= 0 ? found : AppendMaterial(material, materialExtraData);
    return true;
}

bool KyRenderObject::SetActiveMaterial(KyMaterial* material) {
    m_iActiveMaterial = material != nullptr ? FindMaterial(material) : -1;
    return m_iActiveMaterial >= 0;
}

void KyRenderObject::SetMaterialNeedsUpdate(bool needsUpdate) {
    const int32_t state = needsUpdate ? KyMaterialInstance::kReevaluate : KyMaterialInstance::kKeepShader;
    for (uint32_t i = 0; i < m_uiMaterialCount; ++i) m_pkMaterials[i].SetMaterialNeedsUpdate(state);
}

KyShader* KyRenderObject::GetActiveShader() {
    KyMaterialInstance* active = GetActiveMaterialInstance();
    // With no active material the index -1 becomes 4294967295 as unsigned, fails the range check
    // in GetMaterialInstance and gives null here.
    return active != nullptr ? active->GetCurrentShader(this, m_spPropertyState, m_spEffectState) : nullptr;
}

// The null test also covers empty child slots, which GetAt returns as null. The two casts are
// independent tests: a node is not a render object, but its children may be.
void KyRenderObject::RecursiveSetMaterialNeedsUpdate(KyAVObject* object, bool needsUpdate) {
    if (object == nullptr) return;
    if (auto* renderObject = KyDynamicCast<KyRenderObject>(object)) renderObject->SetMaterialNeedsUpdate(needsUpdate);
    if (auto* node = KyDynamicCast<KyNode>(object)) {
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i) RecursiveSetMaterialNeedsUpdate(node->GetAt(i), needsUpdate);
    }
}

void KyRenderObject::ReleaseRendererData(KyRenderer& renderer) {
    KyAVObject::ReleaseRendererData(renderer);
    for (uint32_t i = 0; i < m_uiMaterialCount; ++i) {
        // Dropping the shader goes together with asking for reevaluation, so the next query
        // chooses again. The materials and the active index stay.
        m_pkMaterials[i].ClearCachedShader();
        m_pkMaterials[i].SetMaterialNeedsUpdate(KyMaterialInstance::kReevaluate);
    }
}

// ---- Cloning

void KyRenderObject::CopyMembers(KyRenderObject* clone, KyCloneContext& context) {
    KyAVObject::CopyMembers(clone, context);
    // Both states are shared with the clone, not duplicated. Materials are left to FixUpClone.
    clone->m_spPropertyState = m_spPropertyState;
    clone->m_spEffectState = m_spEffectState;
    clone->m_bDefaultNeedsUpdate = m_bDefaultNeedsUpdate;
}

void KyRenderObject::FixUpClone(KyCloneContext& context) {
    KyAVObject::FixUpClone(context);
    KyObject* found = nullptr;
    // No clone in the map, or one of another kind, ends the work here; the static_cast below
    // depends on this test.
    if (!context.m_cloneMap.GetAt(this, found) || !KyIsKindOf(GetRTTI(), found)) return;
    // The clone gets the same materials, each in a fresh instance.
    auto* clone = static_cast<KyRenderObject*>(found);
    for (uint32_t i = 0; i < m_uiMaterialCount; ++i)
        clone->ApplyMaterial(m_pkMaterials[i].GetMaterial(), m_pkMaterials[i].GetMaterialExtraData());
    const KyMaterialInstance* active = GetActiveMaterialInstance();
    // Looked up by material instead of copying the index, so the choice does not depend on both
    // arrays having the same order.
    clone->SetActiveMaterial(active != nullptr ? active->GetMaterial() : nullptr);
}

// ---- Equality and debug strings

bool KyRenderObject::IsEqual(const KyObject* other) const {
    // The cast below has no check of its own and relies on this call to turn away null and other
    // types.
    if (!KyAVObject::IsEqual(other)) return false;
    const auto* object = static_cast<const KyRenderObject*>(other);
    if (m_uiMaterialCount != object->m_uiMaterialCount || m_iActiveMaterial != object->m_iActiveMaterial ||
        m_bDefaultNeedsUpdate != object->m_bDefaultNeedsUpdate)
        return false;
    // Order counts: the same materials applied in a different order compare unequal. The equal
    // counts tested above keep the index valid in both arrays.
    for (uint32_t i = 0; i < m_uiMaterialCount; ++i) {
        const KyMaterialInstance& mine = m_pkMaterials[i];
        const KyMaterialInstance& theirs = object->m_pkMaterials[i];
        if (mine.GetMaterialExtraData() != theirs.GetMaterialExtraData()) return false;
        const KyMaterial* a = mine.GetMaterial();
        const KyMaterial* b = theirs.GetMaterial();
        // Materials match by name here, unlike in FindMaterial, so two separate material objects
        // with one name are equal. A null matches only another null.
        if ((a == nullptr) != (b == nullptr) || (a != nullptr && !(a->GetName() == b->GetName()))) return false;
    }
    return true;
}

void KyRenderObject::GetDebugStrings(KyDebugStringArray& strings) const {
    KyAVObject::GetDebugStrings(strings);
}

// ---- Streaming

void KyRenderObject::LoadBinary(KyStream& stream) {
    KyAVObject::LoadBinary(stream);
    const uint32_t count = stream.ReadCount(kMaterialEntrySize);
    for (uint32_t i = 0; i < count; ++i) {
        KyFixedString name;
        uint32_t extraData = KyMaterialInstance::kNoExtraData;
        stream.LoadFixedString(name);
        stream.Read(extraData);
        // A material that already exists under this name is preferred; creation is tried only when
        // the lookup finds none.
        KyPointer<KyMaterial> material = KyMaterial::GetMaterial(name);
        if (!material) material = KyMaterial::GetOrCreateMaterial(name);
        // A name nothing knows is skipped.
        ApplyMaterial(material, extraData);
    }
    stream.Read(m_iActiveMaterial);
    // The index is still read when there are no entries, to keep the stream in step, and is then
    // discarded.
    if (count == 0) m_iActiveMaterial = -1;
    stream.Read(m_bDefaultNeedsUpdate);
    // Done last, so the index and flag read above cannot overwrite what the renderer sets. Without
    // a renderer the object stays without materials.
    KyRenderer* renderer = KyRenderer::GetRenderer();
    // A file's object without materials gets the renderer's default one.
    if (m_uiMaterialCount == 0 && renderer != nullptr) renderer->ApplyDefaultMaterial(this);
}

void KyRenderObject::ResolveLinks(KyStream& stream) {
    KyAVObject::ResolveLinks(stream);
}

bool KyRenderObject::RegisterForSave(KyStream& stream) {
    if (!KyAVObject::RegisterForSave(stream)) return false;
    // SaveBinary writes these names as string indexes, so they are registered beforehand.
    for (uint32_t i = 0; i < m_uiMaterialCount; ++i)
        if (const KyMaterial* material = m_pkMaterials[i].GetMaterial()) stream.RegisterFixedString(material->GetName());
    return true;
}

void KyRenderObject::SaveBinary(KyStream& stream) {
    KyAVObject::SaveBinary(stream);
    // The order must match LoadBinary: count, entries, active index, flag. Two materials write the
    // count 2 and then 16 bytes of entries.
    stream.Write(m_uiMaterialCount);
    for (uint32_t i = 0; i < m_uiMaterialCount; ++i) {
        const KyMaterial* material = m_pkMaterials[i].GetMaterial();
        // A null material still writes an entry, so the number of entries agrees with the count
        // already written.
        stream.SaveFixedString(material != nullptr ? material->GetName() : KyFixedString());
        stream.Write(m_pkMaterials[i].GetMaterialExtraData());
    }
    stream.Write(m_iActiveMaterial);
    stream.Write(m_bDefaultNeedsUpdate);
}
