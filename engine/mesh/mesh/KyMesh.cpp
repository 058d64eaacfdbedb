// Meshes: streams, modifiers and the passes that drive them, cloning and
// the file record.
#include "engine/mesh/mesh/KyMesh.h"

#include <cstring>

#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/object/KyStandardSemantics.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/geometry/KyMeshBound.h"
#include "engine/mesh/mesh/KyMeshNames.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"

KY_IMPLEMENT_RTTI(KyMesh, KyRenderObject)
KY_IMPLEMENT_CLONING(KyMesh)

namespace {

const KyFixedString& Semantic(uint32_t index) {
    return KyStandardSemantics::Get(index);
}
constexpr uint32_t kPosition = 1;
KyMesh::InstancingSetup s_instancingSetup = nullptr;
constexpr uint32_t kIndex = 16;

// A modifier answers to sync args on both sides: work it submits at the
// args' submit point must have a complete point among the args' too, or it
// would be given work that nothing ever completes.
bool MatchesBothSides(const KyMeshModifier& modifier, const KySyncArgs& args) {
    return modifier.MatchesSubmit(args) && modifier.MatchesComplete(args);
}

// The manager's key mask for a submit or complete point of SYNC_ANY.
uint32_t KeyMask(const KySyncArgs& args) {
    uint32_t mask = 0xFFFFFFFF;
    if (args.m_submitPoint == KySync::SYNC_ANY) mask &= 0x0000FFFF;
    if (args.m_completePoint == KySync::SYNC_ANY) mask &= 0xFFFF0000;
    return mask;
}

}  // namespace

KyMesh::~KyMesh() {
    CompleteModifierTasks(KySyncArgs());
    for (uint32_t i = m_modifierCount; i-- > 0;) RemoveModifierAt(i);
    RemoveAllStreamRefs();
}

// ---- Streams

KyDataStreamRef* KyMesh::AddStream(const KyFixedString& semantic, uint32_t index, uint32_t format,
                                   uint32_t recordCount, uint8_t access, uint32_t usage, const void* initialData,
                                   bool forceToolStream, bool addDefaultRegion) {
    KyPointer<KyDataStream> stream(KyDataStream::CreateSingleElementStream(format, recordCount, access, usage,
                                                                           initialData, false, forceToolStream));
    if (!stream) return nullptr;
    KyDataStreamRef* ref = AddStreamRef(stream, semantic, index, false);
    if (ref == nullptr) return nullptr;
    if (addDefaultRegion) {
        if (ref->GetSubmeshCount() == 0) ref->SetSubmeshCount(1);
        ref->BindRegion(0, {0, recordCount});
    }
    return ref;
}

KyDataStreamRef* KyMesh::AddStreamRef() {
    auto* ref = new (std::nothrow) KyDataStreamRef();
    if (ref == nullptr) return nullptr;
    m_streamRefs.push_back(ref);
    return ref;
}

KyDataStreamRef* KyMesh::AddStreamRef(KyDataStream* stream, const KyFixedString& semantic, uint32_t index,
                                      bool perInstance) {
    KyDataStreamRef* ref = AddStreamRef();
    if (ref == nullptr) return nullptr;
    ref->SetSubmeshCount(m_submeshCount, 0);
    ref->SetStream(stream);
    ref->SetPerInstance(perInstance);
    ref->BindSemantic(0, semantic, index);
    return ref;
}

bool KyMesh::FindStreamRef(const KyFixedString& semantic, uint32_t index, uint32_t format, int32_t& reference,
                           int32_t& element) const {
    reference = -1;
    element = -1;
    for (size_t i = 0; i < m_streamRefs.size(); ++i) {
        const int32_t found = m_streamRefs[i]->FindElement(semantic, index);
        if (found < 0) continue;
        if (format != 0) {
            const KyDataStream* stream = m_streamRefs[i]->GetDataStream();
            if (stream == nullptr || static_cast<uint32_t>(found) >= stream->GetElementCount() ||
                stream->GetElement(static_cast<uint32_t>(found)).m_format != format)
                return false;
        }
        reference = static_cast<int32_t>(i);
        element = found;
        return true;
    }
    return false;
}

KyDataStreamRef* KyMesh::FindStreamRef(const KyFixedString& semantic, uint32_t index, uint32_t format,
                                       uint32_t* element) const {
    int32_t reference = -1;
    int32_t found = -1;
    if (!FindStreamRef(semantic, index, format, reference, found)) return nullptr;
    if (element != nullptr) *element = static_cast<uint32_t>(found);
    return m_streamRefs[static_cast<size_t>(reference)];
}

void KyMesh::RemoveAllStreamRefs() {
    for (KyDataStreamRef* ref : m_streamRefs) delete ref;
    m_streamRefs.clear();
    m_pkInstanceTransforms = nullptr;
    m_pkRenderedInstanceTransforms = nullptr;
}

bool KyMesh::RemoveStreamRef(KyDataStreamRef* ref) {
    for (auto it = m_streamRefs.begin(); it != m_streamRefs.end(); ++it) {
        if (*it != ref) continue;
        if (m_pkInstanceTransforms == ref) m_pkInstanceTransforms = nullptr;
        if (m_pkRenderedInstanceTransforms == ref) m_pkRenderedInstanceTransforms = nullptr;
        m_streamRefs.erase(it);
        delete ref;
        return true;
    }
    return false;
}

uint32_t KyMesh::GetSubmeshElementCount(uint16_t submesh, const KyFixedString& semantic, uint32_t index) const {
    const KyDataStreamRef* ref = FindStreamRef(semantic, index);
    return ref != nullptr ? ref->GetRegionForSubmesh(submesh).m_count : 0;
}

KyDataStreamRef* KyMesh::FindVertexStreamRef(uint32_t* position) const {
    for (size_t i = 0; i < m_streamRefs.size(); ++i) {
        KyDataStreamRef* ref = m_streamRefs[i];
        const KyDataStream* stream = ref->GetDataStream();
        if (stream == nullptr || stream->GetUsage() != KyDataStream::USAGE_VERTEX || ref->IsPerInstance()) continue;
        if (position != nullptr) *position = static_cast<uint32_t>(i);
        return ref;
    }
    return nullptr;
}

uint32_t KyMesh::GetVertexCount(uint16_t submesh) const {
    const KyDataStreamRef* ref = FindVertexStreamRef();
    return ref != nullptr ? ref->GetRegionForSubmesh(submesh).m_count : 0;
}

uint32_t KyMesh::GetSemanticCount(const KyFixedString& semantic) const {
    uint32_t count = 0;
    for (const KyDataStreamRef* ref : m_streamRefs) count += ref->CountSemantic(semantic);
    return count;
}

bool KyMesh::ContainsData(const KyFixedString& semantic, uint32_t index) const {
    return FindStreamRef(semantic, index) != nullptr;
}

void KyMesh::SetSubmeshCount(uint16_t count, uint16_t fill) {
    m_submeshCount = count;
    for (KyDataStreamRef* ref : m_streamRefs) ref->SetSubmeshCount(count, fill);
}

uint32_t KyMesh::PrimitiveCount(uint32_t type, uint32_t n) {
    switch (type) {
        case PRIMITIVE_TRIANGLES: return n / 3;
        // Strips shorter than one primitive have none (not a wrapped count).
        case PRIMITIVE_TRISTRIPS: return n >= 3 ? n - 2 : 0;
        case PRIMITIVE_LINES: return n / 2;
        case PRIMITIVE_LINESTRIPS: return n >= 2 ? n - 1 : 0;
        case PRIMITIVE_QUADS: return n / 4;
        case PRIMITIVE_POINTS: return n;
        default: return 0;
    }
}

uint32_t KyMesh::GetPrimitiveCount(uint32_t elementCount) const {
    return PrimitiveCount(m_primitiveType, elementCount);
}

const char* KyMesh::GetPrimitiveTypeName(uint32_t type) { return KyGetPrimitiveTypeName(type); }

void KyMesh::UpdateCachedPrimitiveCount() {
    m_cachedPrimitiveCount = kUnknownPrimitiveCount;
    uint32_t n = GetSubmeshElementCount(0, Semantic(kIndex), 0);
    if (n == 0) n = GetSubmeshElementCount(0, Semantic(kPosition), 0);
    m_cachedPrimitiveCount = n == 0 ? 0 : GetPrimitiveCount(n);
}

void KyMesh::SetInstanced(bool instanced) {
    if (instanced != m_bInstanced) SetMaterialNeedsUpdate(true);
    m_bInstanced = instanced;
}

void KyMesh::SetInstancingSetup(InstancingSetup setup) {
    s_instancingSetup = setup;
}

void KyMesh::RecomputeBound(bool toolLock) {
    KyComputeMeshBound(this, toolLock);
}

// ---- Modifiers

void KyMesh::SetActive(uint32_t position, bool active) {
    const uint8_t bit = static_cast<uint8_t>(1u << position);
    m_activeModifiers = static_cast<uint8_t>(active ? (m_activeModifiers | bit) : (m_activeModifiers & ~bit));
}

bool KyMesh::TryAttach(KyMeshModifier* modifier) {
    return modifier->AreRequirementsMet(this) && modifier->Attach(this);
}

int32_t KyMesh::FindModifier(const KyMeshModifier* modifier) const {
    for (uint32_t i = 0; i < m_modifierCount; ++i)
        if (m_spModifiers[i] == modifier) return static_cast<int32_t>(i);
    return -1;
}

bool KyMesh::AddModifierAt(uint32_t position, KyMeshModifier* modifier, bool attach) {
    if (modifier == nullptr || m_modifierCount >= kMaxModifiers) return false;
    if (position > m_modifierCount) position = m_modifierCount;
    for (uint32_t i = m_modifierCount; i > position; --i) {
        m_spModifiers[i] = m_spModifiers[i - 1];
        SetActive(i, IsModifierActive(i - 1));
    }
    m_spModifiers[position] = modifier;
    ++m_modifierCount;
    SetActive(position, attach && TryAttach(modifier));
    return true;
}

bool KyMesh::RemoveModifierAt(uint32_t position) {
    if (position >= m_modifierCount) return false;
    KyPointer<KyMeshModifier> keep(m_spModifiers[position]);
    if (IsModifierActive(position)) {
        keep->CompleteTasks(this, KySyncArgs());
        keep->Detach(this);
    }
    for (uint32_t i = position; i + 1 < m_modifierCount; ++i) {
        m_spModifiers[i] = m_spModifiers[i + 1];
        SetActive(i, IsModifierActive(i + 1));
    }
    --m_modifierCount;
    m_spModifiers[m_modifierCount] = nullptr;
    SetActive(m_modifierCount, false);
    return true;
}

bool KyMesh::RemoveModifier(KyMeshModifier* modifier) {
    const int32_t position = FindModifier(modifier);
    return position >= 0 && RemoveModifierAt(static_cast<uint32_t>(position));
}

bool KyMesh::AttachModifier(KyMeshModifier* modifier) {
    const int32_t position = FindModifier(modifier);
    if (position < 0) return false;
    if (IsModifierActive(static_cast<uint32_t>(position))) return true;
    if (!TryAttach(modifier)) return false;
    SetActive(static_cast<uint32_t>(position), true);
    return true;
}

bool KyMesh::DetachModifier(KyMeshModifier* modifier) {
    const int32_t position = FindModifier(modifier);
    if (position < 0) return false;
    if (!IsModifierActive(static_cast<uint32_t>(position))) return true;
    modifier->CompleteTasks(this, KySyncArgs());
    if (!modifier->Detach(this)) return false;
    SetActive(static_cast<uint32_t>(position), false);
    return true;
}

bool KyMesh::ResetModifiers() {
    bool all = true;
    for (uint32_t i = 0; i < m_modifierCount; ++i) {
        if (!IsModifierActive(i)) continue;
        KyMeshModifier* modifier = m_spModifiers[i];
        if (modifier->CompleteTasks(this, KySyncArgs()) && modifier->Detach(this)) SetActive(i, false);
        else all = false;
    }
    if (!all) return false;
    for (KyDataStreamRef* ref : m_streamRefs)
        if (KyDataStream* stream = ref->GetDataStream()) stream->ResetTaskLockMask();
    return true;
}

KyMeshModifier* KyMesh::GetModifierByType(const KyRTTI* rtti) const {
    for (uint32_t i = 0; i < m_modifierCount; ++i)
        if (m_spModifiers[i]->IsKindOf(rtti)) return m_spModifiers[i];
    return nullptr;
}

bool KyMesh::Submit(uint32_t position, const KySyncArgs& args, KySluicewayWorkflowManager* manager) {
    return m_spModifiers[position]->SubmitTasks(this, args, manager);
}

bool KyMesh::Complete(uint32_t position, const KySyncArgs& args) {
    return m_spModifiers[position]->CompleteTasks(this, args);
}

void KyMesh::SubmitModifierTasks(const KySyncArgs& args, KySluicewayWorkflowManager* manager) {
    bool any = false;
    for (uint32_t i = 0; i < m_modifierCount; ++i)
        if (IsModifierActive(i) && MatchesBothSides(*m_spModifiers[i], args) &&
            Submit(i, args, manager))
            any = true;
    if (any && manager != nullptr)
        manager->SubmitFull(KySync::GroupKey(args.m_submitPoint, args.m_completePoint), KeyMask(args));
}

void KyMesh::CompleteModifierTasks(const KySyncArgs& args) {
    for (uint32_t i = 0; i < m_modifierCount; ++i)
        if (IsModifierActive(i) && MatchesBothSides(*m_spModifiers[i], args)) Complete(i, args);
}

void KyMesh::CompleteSceneGraphModifiers(KyAVObject* root, const KySyncArgs* args) {
    if (root == nullptr) return;
    if (auto* mesh = KyDynamicCast<KyMesh>(root)) mesh->CompleteModifierTasks(args != nullptr ? *args : KySyncArgs());
    auto* node = KyDynamicCast<KyNode>(root);
    if (node == nullptr) return;
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i) CompleteSceneGraphModifiers(node->GetAt(i), args);
}

bool KyMesh::GetMaterialOption(const char* option) const {
    for (uint32_t i = 0; i < m_modifierCount; ++i) {
        bool value = false;
        if (IsModifierActive(i) && m_spModifiers[i]->GetMaterialOption(option, value)) return value;
    }
    return false;
}

// ---- Update passes

void KyMesh::SetUpdateSelectionFlags(bool& selective, bool transforms, bool& rigid) {
    KyRenderObject::SetUpdateSelectionFlags(selective, transforms, rigid);
    for (uint32_t i = 0; i < m_modifierCount; ++i) {
        bool needsUpdate = false;
        bool needsTransform = false;
        bool isRigid = true;
        m_spModifiers[i]->GetSelectiveUpdateFlags(needsUpdate, needsTransform, isRigid);
        if (needsUpdate) selective = true;
        if (needsTransform) transforms = true;
        if (!isRigid) rigid = false;
    }
    if (selective) SetFlag(kSelectiveUpdate, true);
    if (transforms) SetFlag(kSelectiveTransforms, true);
}

void KyMesh::UpdatePass(KyUpdateProcess& process, bool withProperties, bool worldData) {
    // Last frame's update work first: SyncUpdate, then SyncPostUpdate.
    for (uint32_t i = 0; i < m_modifierCount; ++i) {
        if (!IsModifierActive(i)) continue;
        KyMeshModifier* modifier = m_spModifiers[i];
        if (modifier->HasCompleteSyncPoint(KySync::SYNC_UPDATE))
            Complete(i, {KySync::SYNC_ANY, KySync::SYNC_UPDATE, &process, nullptr});
        if (modifier->HasCompleteSyncPoint(KySync::SYNC_POST_UPDATE))
            Complete(i, {KySync::SYNC_ANY, KySync::SYNC_POST_UPDATE, &process, nullptr});
    }
    if (process.m_bUpdateControllers) UpdateObjectControllers(process.m_fTime, withProperties);
    KySluicewayWorkflowManager* manager = process.m_pkWorkflowManager;
    if (process.m_bSubmitModifiers) {
        for (const uint16_t point : {KySync::SYNC_UPDATE, KySync::SYNC_POST_UPDATE}) {
            const KySyncArgs args{point, KySync::SYNC_ANY, &process, nullptr};
            bool any = false;
            for (uint32_t i = 0; i < m_modifierCount; ++i)
                if (IsModifierActive(i) && m_spModifiers[i]->HasSubmitSyncPoint(point) && Submit(i, args, manager))
                    any = true;
            if (any && manager != nullptr) manager->SubmitFull(KySync::GroupKey(point, KySync::SYNC_ANY), 0xFFFF0000);
        }
    }
    if (worldData) {
        UpdateWorldData();
        UpdateWorldBound();
    }
}

void KyMesh::UpdateDownward(KyUpdateProcess& process) {
    UpdatePass(process, true, true);
}

void KyMesh::UpdateSelectedDownward(KyUpdateProcess& process) {
    UpdatePass(process, GetFlag(kSelectivePropertyControllers), GetFlag(kSelectiveTransforms));
}

void KyMesh::UpdateWorldBound() {
    // An instanced mesh's bound is its instancing modifier's.
    if (!m_bInstanced) m_kWorldBound.Update(m_kModelBound, m_kWorld);
}

// ---- Render object

void KyMesh::RenderImmediate(KyRenderer& renderer) {
    // Whatever renderer draws it, the data a modifier writes for drawing is
    // finished first.
    CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_RENDER, nullptr, nullptr});
    for (KyTimeController* controller = GetControllers(); controller != nullptr; controller = controller->GetNext())
        controller->PreDraw();
    renderer.RenderMesh(this);
}

void KyMesh::OnVisible(KyCullingProcess& culler) {
    culler.Append(this);
    CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_VISIBLE, nullptr, &culler});
    if (!culler.GetRTTI()->IsKindOf(&KyMeshCullingProcess::ms_RTTI)) return;
    auto& meshCuller = static_cast<KyMeshCullingProcess&>(culler);
    if (!meshCuller.GetSubmitModifiers()) return;
    SubmitModifierTasks({KySync::SYNC_VISIBLE, KySync::SYNC_ANY, nullptr, &culler}, meshCuller.GetWorkflowManager());
}

void KyMesh::PushPropertiesDown(KyPropertyState* state) {
    SetPropertyState(PushLocalProperties(state, true));
    SetMaterialNeedsUpdate(true);
}

void KyMesh::PushEffectsDown(KyDynamicEffectState* state) {
    SetEffectState(state);
    SetMaterialNeedsUpdate(true);
}

// ---- Cloning

void KyMesh::CopyMembers(KyMesh* clone, KyCloneContext& context) {
    KyRenderObject::CopyMembers(clone, context);
    clone->m_primitiveType = m_primitiveType;
    clone->m_submeshCount = m_submeshCount;
    for (const KyDataStreamRef* ref : m_streamRefs) {
        KyDataStreamRef* copy = clone->AddStreamRef();
        if (copy == nullptr) break;
        *copy = *ref;
        if (KyDataStream* stream = ref->GetDataStream())
            copy->SetStream(static_cast<KyDataStream*>(stream->Clone(context)));
        if (ref == m_pkInstanceTransforms) clone->m_pkInstanceTransforms = copy;
        if (ref == m_pkRenderedInstanceTransforms) clone->m_pkRenderedInstanceTransforms = copy;
    }
    clone->SetInstanced(m_bInstanced);
    clone->m_kModelBound = m_kModelBound;
    // The clones join the mesh's slots in FixUpClone, once every object of
    // the process exists.
    for (uint32_t i = 0; i < m_modifierCount; ++i) m_spModifiers[i]->Clone(context);
}

void KyMesh::FixUpClone(KyCloneContext& context) {
    KyRenderObject::FixUpClone(context);
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found)) return;
    auto* clone = KyDynamicCast<KyMesh>(found);
    if (clone == nullptr) return;
    for (uint32_t i = 0; i < m_modifierCount; ++i) {
        m_spModifiers[i]->FixUpClone(context);
        KyObject* modifierClone = nullptr;
        if (context.m_cloneMap.GetAt(m_spModifiers[i], modifierClone))
            clone->AddModifier(KyDynamicCast<KyMeshModifier>(modifierClone), true);
    }
    clone->UpdateCachedPrimitiveCount();
}

// ---- Equality and debug strings

bool KyMesh::IsEqual(const KyObject* other) const {
    if (!KyRenderObject::IsEqual(other)) return false;
    const auto* mesh = static_cast<const KyMesh*>(other);
    if (m_primitiveType != mesh->m_primitiveType || m_submeshCount != mesh->m_submeshCount ||
        m_bInstanced != mesh->m_bInstanced || m_streamRefs.size() != mesh->m_streamRefs.size() ||
        !(m_kModelBound == mesh->m_kModelBound) || m_modifierCount != mesh->m_modifierCount)
        return false;
    for (size_t i = 0; i < m_streamRefs.size(); ++i)
        if (!m_streamRefs[i]->IsEqual(*mesh->m_streamRefs[i])) return false;
    auto sameRef = [](const KyDataStreamRef* a, const KyDataStreamRef* b) {
        return a == nullptr ? b == nullptr : b != nullptr && a->IsEqual(*b);
    };
    if (!sameRef(m_pkInstanceTransforms, mesh->m_pkInstanceTransforms) ||
        !sameRef(m_pkRenderedInstanceTransforms, mesh->m_pkRenderedInstanceTransforms))
        return false;
    for (uint32_t i = 0; i < m_modifierCount; ++i)
        if (!m_spModifiers[i]->IsEqual(mesh->m_spModifiers[i])) return false;
    return true;
}

void KyMesh::GetDebugStrings(KyDebugStringArray& strings) const {
    KyRenderObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(GetRTTI()->GetName()));
    strings.Add(KyGetDebugStringText("Primitive Type", KyGetPrimitiveTypeName(m_primitiveType)));
}

// ---- File record

void KyMesh::LoadBinary(KyStream& stream) {
    KyRenderObject::LoadBinary(stream);
    stream.Read(m_primitiveType);
    stream.Read(m_submeshCount);
    stream.Read(m_bInstanced);
    KyLoad(stream, m_kModelBound);
    // Each reference: link id, per-instance byte, region count, binding count.
    const uint32_t refs = stream.ReadCount(4 + 1 + 2 + 4);
    for (uint32_t r = 0; r < refs && !stream.IsDamaged(); ++r) {
        KyDataStreamRef* ref = AddStreamRef();
        if (ref == nullptr) {
            stream.MarkDamaged("memory ran out for a mesh's streams");
            return;
        }
        stream.ReadLinkID();
        bool perInstance = false;
        stream.Read(perInstance);
        ref->SetPerInstance(perInstance);
        uint16_t regions = 0;
        stream.Read(regions);
        ref->SetSubmeshCount(0);
        for (uint16_t i = 0; i < regions; ++i) {
            uint16_t region = KyDataStreamRef::kNoRegion;
            stream.Read(region);
            ref->SetRegionIndex(i, region);
        }
        // The bindings wait for the stream; a semantic is a u32 string
        // index, then the u32 semantic index.
        const uint32_t bindings = stream.ReadCount(8);
        ref->SetBindingCount(bindings);
        for (uint32_t i = 0; i < bindings; ++i) {
            KyFixedString semantic;
            uint32_t index = 0;
            stream.LoadFixedString(semantic);
            stream.Read(index);
            ref->BindSemantic(i, semantic, index);
        }
    }
    stream.ReadLinkIDList();
}

void KyMesh::ResolveLinks(KyStream& stream) {
    KyRenderObject::ResolveLinks(stream);
    for (KyDataStreamRef* ref : m_streamRefs) {
        const uint32_t bindings = ref->GetBindingCount();
        auto* dataStream = KyDynamicCast<KyDataStream>(stream.ResolveLinkID());
        if (dataStream == nullptr) continue;
        // Bindings name the stream's elements one for one.
        if (dataStream->GetElementCount() != bindings) {
            stream.MarkDamaged("a mesh binds a stream with another number of elements");
            continue;
        }
        ref->SetStream(dataStream);
    }
    const uint32_t modifiers = stream.GetLinkIDCount();
    for (uint32_t i = 0; i < modifiers; ++i) {
        KyMeshModifier* modifier = KyDynamicCast<KyMeshModifier>(stream.ResolveLinkID());
        if (modifier != nullptr) AddModifier(modifier, false);
    }
}

void KyMesh::FinishLinks(KyStream& stream) {
    KyRenderObject::FinishLinks(stream);
    if (m_bInstanced && s_instancingSetup != nullptr) s_instancingSetup(this);
    for (uint32_t i = 0; i < m_modifierCount; ++i) AttachModifier(m_spModifiers[i]);
    UpdateCachedPrimitiveCount();
}

bool KyMesh::RegisterForSave(KyStream& stream) {
    if (!KyRenderObject::RegisterForSave(stream)) return false;
    for (const KyDataStreamRef* ref : m_streamRefs) ref->RegisterForSave(stream);
    for (uint32_t i = 0; i < m_modifierCount; ++i) m_spModifiers[i]->RegisterForSave(stream);
    return true;
}

void KyMesh::SaveBinary(KyStream& stream) {
    KyRenderObject::SaveBinary(stream);
    stream.Write(m_primitiveType);
    stream.Write(m_submeshCount);
    stream.Write(m_bInstanced);
    KySave(stream, m_kModelBound);
    uint32_t saved = 0;
    for (const KyDataStreamRef* ref : m_streamRefs)
        if (ref->IsStreamable()) ++saved;
    stream.Write(saved);
    for (const KyDataStreamRef* ref : m_streamRefs) {
        if (!ref->IsStreamable()) continue;
        stream.SaveLinkID(ref->GetDataStream());
        stream.Write(ref->IsPerInstance());
        stream.Write(ref->GetSubmeshCount());
        for (uint16_t i = 0; i < ref->GetSubmeshCount(); ++i) stream.Write(ref->GetRegionIndex(i));
        stream.Write(ref->GetBindingCount());
        for (uint32_t i = 0; i < ref->GetBindingCount(); ++i) {
            stream.SaveFixedString(ref->GetBinding(i).m_semantic);
            stream.Write(ref->GetBinding(i).m_index);
        }
    }
    stream.Write(static_cast<uint32_t>(m_modifierCount));
    for (uint32_t i = 0; i < m_modifierCount; ++i) stream.SaveLinkID(m_spModifiers[i]);
}

// ---- Scoped stream locks

KyDataStreamLock::KyDataStreamLock(const KyMesh* mesh, const KyFixedString& semantic, uint32_t index,
                                   uint32_t format, uint8_t lockMask)
    : m_lockMask(lockMask) {
    uint32_t element = 0;
    m_ref = mesh != nullptr ? mesh->FindStreamRef(semantic, index, format, &element) : nullptr;
    if (m_ref == nullptr) return;
    m_submeshCount = mesh->GetSubmeshCount();
    KyDataStream* stream = m_ref->GetDataStream();
    if (stream == nullptr || element >= stream->GetElementCount()) return;
    m_element = stream->GetElement(element);
    m_buffer = static_cast<uint8_t*>(stream->Lock(lockMask));
}

KyDataStreamLock& KyDataStreamLock::operator=(const KyDataStreamLock& other) {
    if (this == &other) return *this;
    Release();
    m_ref = other.m_ref;
    m_element = other.m_element;
    m_submeshCount = other.m_submeshCount;
    m_lockMask = other.m_lockMask;
    if (m_ref != nullptr && other.m_buffer != nullptr)
        m_buffer = static_cast<uint8_t*>(m_ref->GetDataStream()->Lock(m_lockMask));
    return *this;
}

void KyDataStreamLock::Release() {
    if (m_buffer != nullptr && m_ref != nullptr && m_ref->GetDataStream() != nullptr)
        m_ref->GetDataStream()->Unlock(m_lockMask);
    m_buffer = nullptr;
    m_ref = nullptr;
}

KyDataStreamLock::Range KyDataStreamLock::GetElementRange(uint16_t submesh) const {
    Range range;
    if (m_buffer == nullptr) return range;
    const KyDataStreamRegion region = m_ref->GetRegionForSubmesh(submesh);
    if (region.m_count == 0) return range;
    const uint32_t stride = m_ref->GetDataStream()->GetStride();
    range.m_pointer = m_buffer + static_cast<size_t>(region.m_first) * stride + m_element.m_offset;
    range.m_stride = stride;
    range.m_count = region.m_count;
    return range;
}
