// The morph-weights, skinning-LOD and multi-target controllers.
//
// [1] Morph weights: targets, batches, the stream.
// [2] Skinning levels of detail.
// [3] The multi-target transform controller.
#include "engine/animation/controllers/KyMeshControllers.h"

#include <cstring>

#include "engine/animation/blends/KyTypedBlendInterpolators.h"
#include "engine/animation/curves/KyConstFloatEvaluator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KySync.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KyMorphMeshModifier.h"

// Drives morph weights into a mesh's stream, switches a skinned character's shown meshes and
// updated bones between levels, and steps over the data of a retired multi-target record. Weights
// come by two paths: Update pulls them from interpolators, while UpdateValue collects pushed
// values in a cache, and both end in WriteWeights. The level controller stores a request and
// carries it out in ApplyRequested. Loading is staged: LoadBinary reads plain data and link IDs,
// ResolveLinks turns the IDs into pointers in the order they were read, and the level controller's
// FinishLinks then applies level 0.
KY_IMPLEMENT_RTTI(KyMorphWeightsController, KyInterpController)
KY_IMPLEMENT_RTTI(KySkinningLODController, KyTimeController)
KY_IMPLEMENT_RTTI(KyMultiTargetTransformController, KyInterpController)
KY_IMPLEMENT_CLONING(KyMorphWeightsController)
KY_IMPLEMENT_CLONING(KySkinningLODController)
KY_IMPLEMENT_CLONING(KyMultiTargetTransformController)

namespace {
using E = KyDataStreamElement;
using S = KyDataStream;
}  // namespace

// =====================================================================
// [1] Morph weights
// =====================================================================

KyMorphWeightsController::KyMorphWeightsController(uint32_t targetCount) {
    // A larger request is clamped here, because SetTargetCount takes its argument as it is and
    // GetInterpolatorCount narrows the count to 16 bits.
    SetTargetCount(targetCount > kMaxTargets ? kMaxTargets : targetCount);
}

// Resizes the three per-target lists together and wipes them: interpolators become null, names
// empty and cached weights 0. Whoever calls it must fill in interpolators and names afterwards, as
// loading and cloning do.
void KyMorphWeightsController::SetTargetCount(uint32_t count) {
    m_uiTargetCount = count;
    m_kInterpolators.assign(count, nullptr);
    m_kTargetNames.assign(count, KyFixedString());
    m_kWeightCache.assign(count, 0.0f);
}

void KyMorphWeightsController::SetTargetName(uint32_t index, const KyFixedString& name) {
    // Names may be set past the current target count. The name list then grows on its own, and
    // m_uiTargetCount stays as it was.
    if (index >= kMaxTargets) return;
    if (index >= m_kTargetNames.size()) m_kTargetNames.resize(index + 1);
    m_kTargetNames[index] = name;
}

KyMesh* KyMorphWeightsController::TargetMesh() const {
    return KyDynamicCast<KyMesh>(m_pkTarget);
}

KyMorphMeshModifier* KyMorphWeightsController::Modifier() const {
    KyMesh* mesh = TargetMesh();
    return mesh != nullptr ? KyDynamicCast<KyMorphMeshModifier>(mesh->GetModifierByType(&KyMorphMeshModifier::ms_RTTI))
                           : nullptr;
}

// Gates both weight paths. The count must match exactly, so a mesh whose weights stream was
// replaced by one of another length stops being written instead of being partly filled.
bool KyMorphWeightsController::HasWeightsStream() const {
    const KyMesh* mesh = TargetMesh();
    if (mesh == nullptr) return false;
    const KyBoundElement weights = KyBoundElement::Find(mesh, KySemantic::MorphWeights(), 0);
    return weights && weights.GetRecordCount() == m_uiTargetCount;
}

// A target that is not a mesh, or whose weights stream has the wrong length, is stored as null. A
// mesh with no weights stream is accepted; Update and UpdateValue then do nothing until a matching
// stream exists.
void KyMorphWeightsController::SetTarget(KyObjectNET* target) {
    auto* mesh = KyDynamicCast<KyMesh>(target);
    if (mesh != nullptr) {
        const KyBoundElement weights = KyBoundElement::Find(mesh, KySemantic::MorphWeights(), 0);
        // A weights stream of another length belongs to another morph.
        if (weights && weights.GetRecordCount() != m_uiTargetCount) mesh = nullptr;
    }
    KyInterpController::SetTarget(mesh);
}

// Asks only for a mesh with a weights stream and does not compare its length with the target
// count; SetTarget makes that comparison.
bool KyMorphWeightsController::CheckTargetType(KyObjectNET* target) const {
    auto* mesh = KyDynamicCast<KyMesh>(target);
    return mesh != nullptr && KyBoundElement::Find(mesh, KySemantic::MorphWeights(), 0);
}

// The callback receives the weight now in the stream and returns whether to store its change.
// Returning false leaves that target's weight as it was, which lets Update skip targets that have
// no value this frame.
template <typename WeightOf>
void KyMorphWeightsController::WriteWeights(WeightOf weight) {
    KyMesh* mesh = TargetMesh();
    if (KyMorphMeshModifier* modifier = Modifier()) {
        // This happens before the lock and whatever the callbacks return, so the modifier is
        // marked even if no weight changes in the end.
        modifier->MarkUpdatePending();
        // No task may read a half-written weight array.
        KySyncArgs all;
        // Waiting on any submit and any completion point covers tasks whatever sync points they
        // were scheduled with. A narrower pair could leave one running while the weights below
        // change.
        all.m_submitPoint = KySync::SYNC_ANY;
        all.m_completePoint = KySync::SYNC_ANY;
        modifier->CompleteTasks(mesh, all);
    }
    KyDataStreamLock lock(mesh, KySemantic::MorphWeights(), 0, E::F_FLOAT32_1, S::LOCK_WRITE);
    if (!lock.IsLocked()) return;
    const KyDataStreamLock::Range range = lock.GetElementRange(0);
    // The smaller of the two counts bounds the loop, so neither the locked range nor the
    // per-target lists are overrun.
    const uint32_t count = range.m_count < m_uiTargetCount ? range.m_count : m_uiTargetCount;
    for (uint32_t i = 0; i < count; ++i) {
        float value = 0.0f;
        // Elements are reached by stride, since weights may be interleaved with other data, and
        // copied with memcpy so the address need not be aligned for a float.
        std::memcpy(&value, range.m_pointer + static_cast<size_t>(i) * range.m_stride, sizeof(value));
        if (!weight(i, value)) continue;
        std::memcpy(range.m_pointer + static_cast<size_t>(i) * range.m_stride, &value, sizeof(value));
    }
}

// The path for a controller that runs itself. Under a manager it returns at once, and the values
// come through UpdateValue instead.
void KyMorphWeightsController::Update(float time) {
    if (IsManagerControlled() || !HasWeightsStream()) return;
    const KyMorphMeshModifier* modifier = Modifier();
    const bool relative = modifier != nullptr && modifier->GetFlag(KyMorphMeshModifier::RELATIVE_TARGETS);
    const bool always = modifier != nullptr && modifier->GetFlag(KyMorphMeshModifier::ALWAYS_UPDATE);
    float scaledTime = time;
    // When no update is due, the frame normally ends here. With ALWAYS_UPDATE an active controller
    // still writes its weights, sampled at the last scaled time, or at the raw time if no scaled
    // time has been recorded yet.
    if (!ShouldUpdate(time, scaledTime)) {
        if (!always || !IsActive()) return;
        scaledTime = m_fLastScaledTime != -FLT_MAX ? m_fLastScaledTime : time;
    }
    WriteWeights([&](uint32_t i, float& weight) {
        // With relative targets, entry 0 is the base shape to which the others are added, so its
        // weight is pinned at 1 and its interpolator is not consulted.
        if (i == 0 && relative) {
            weight = 1.0f;
            return true;
        }
        KyInterpolator* interpolator = i < m_kInterpolators.size() ? m_kInterpolators[i].Get() : nullptr;
        float value = 0.0f;
        // A missing interpolator, or one that yields no value, keeps the weight already in the
        // stream; it is not reset to 0.
        if (interpolator == nullptr || !interpolator->Update(scaledTime, m_pkTarget, value)) return false;
        weight = value;
        return true;
    });
}

// Collects one weight per call and writes the stream once per batch, so tasks are completed and
// the stream locked once instead of once per target. Every path returns true, including a missing
// stream or an index out of range, where the value is dropped.
bool KyMorphWeightsController::UpdateValue(float time, float value, uint16_t index) {
    if (!HasWeightsStream() || index >= m_uiTargetCount) return true;
    m_kWeightCache[index] = value;
    // A new time opens a batch, and its first index tells the direction. With 4 targets, starting
    // at 0 sets the end to 3, so the write comes with index 3; starting at 3 sets the end to 0. An
    // unfinished batch is replaced when another time arrives, but its cached values remain.
    if (time != m_fBatchTime) {
        m_fBatchTime = time;
        m_iBatchEnd = index == 0 ? static_cast<int32_t>(m_uiTargetCount) - 1 : 0;
    }
    if (index != m_iBatchEnd) return true;
    const KyMorphMeshModifier* modifier = Modifier();
    // Overrides whatever was pushed for entry 0, matching the rule in Update. It must come after
    // the cache store above and before the write.
    if (modifier != nullptr && modifier->GetFlag(KyMorphMeshModifier::RELATIVE_TARGETS)) m_kWeightCache[0] = 1.0f;
    // All entries are written from the cache, so an index that was not pushed in this batch
    // repeats its last cached weight, or 0 if it never had one.
    WriteWeights([&](uint32_t i, float& weight) {
        weight = m_kWeightCache[i];
        return true;
    });
    // Closing the batch lets a second pass at the same time value open a new one; otherwise the
    // time comparison would see no change and the end index would stay at -1.
    m_fBatchTime = -FLT_MAX;
    m_iBatchEnd = -1;
    return true;
}

const char* KyMorphWeightsController::GetInterpolatorID(uint16_t index) const {
    return index < m_kTargetNames.size() ? static_cast<const char*>(m_kTargetNames[index]) : nullptr;
}

// Linear search in which the first of several equal names wins. Empty names are skipped, so
// looking up an empty string gives kInvalidIndex. The loop bound also keeps a real index from
// equalling that sentinel.
uint16_t KyMorphWeightsController::GetInterpolatorIndex(const char* id) const {
    if (id == nullptr) return kInvalidIndex;
    for (size_t i = 0; i < m_kTargetNames.size() && i < kInvalidIndex; ++i) {
        const char* name = m_kTargetNames[i];
        if (name != nullptr && name[0] != '\0' && std::strcmp(name, id) == 0) return static_cast<uint16_t>(i);
    }
    return kInvalidIndex;
}

KyInterpolator* KyMorphWeightsController::GetInterpolator(uint16_t index) const {
    return index < m_kInterpolators.size() ? m_kInterpolators[index].Get() : nullptr;
}

// An interpolator of the wrong type is stored as null, so a failed call also clears what the slot
// held. An index past the end grows this list but not the target count, and WriteWeights still
// stops at the latter.
void KyMorphWeightsController::SetInterpolator(KyInterpolator* interpolator, uint16_t index) {
    if (interpolator != nullptr && !InterpolatorIsCorrectType(interpolator, index)) interpolator = nullptr;
    if (index >= m_kInterpolators.size()) m_kInterpolators.resize(index + 1);
    m_kInterpolators[index] = interpolator;
}

bool KyMorphWeightsController::ResetTimeExtrema() {
    return ResetTimeExtremaOver(m_kInterpolators);
}

// Captures the weight now in the mesh's stream as a constant. If the stream can't be locked or has
// no such index, the pose is 0. The two pose methods below take their value from here, so all
// three agree.
KyEvaluator* KyMorphWeightsController::CreatePoseEvaluator(uint16_t index) {
    float weight = 0.0f;
    const KyDataStreamLock lock(TargetMesh(), KySemantic::MorphWeights(), 0, E::F_FLOAT32_1, S::LOCK_READ);
    const KyDataStreamLock::Range range = lock.GetElementRange(0);
    if (lock.IsLocked() && index < range.m_count)
        std::memcpy(&weight, range.m_pointer + static_cast<size_t>(index) * range.m_stride, sizeof(weight));
    return new (std::nothrow) KyConstFloatEvaluator(weight);
}

KyInterpolator* KyMorphWeightsController::CreatePoseInterpolator(uint16_t index) {
    // The smart pointer owns the temporary evaluator and releases it on return. The allocation may
    // fail, hence the null test before the read; the weight then stays 0.
    KyPointer<KyEvaluator> pose = CreatePoseEvaluator(index);
    float weight = 0.0f;
    if (pose) pose->GetChannelPosedValue(0, &weight);
    return new (std::nothrow) KyFloatInterpolator(weight);
}

void KyMorphWeightsController::SynchronizePoseInterpolator(KyInterpolator* interpolator, uint16_t index) {
    auto* pose = KyDynamicCast<KyFloatInterpolator>(interpolator);
    if (pose == nullptr) return;
    KyPointer<KyEvaluator> evaluator = CreatePoseEvaluator(index);
    float weight = 0.0f;
    if (evaluator) evaluator->GetChannelPosedValue(0, &weight);
    pose->SetPoseValue(weight);
}

KyBlendInterpolator* KyMorphWeightsController::CreateBlendInterpolator(uint16_t, bool managerControlled,
                                                                       float weightThreshold,
                                                                       uint8_t arraySize) const {
    return new (std::nothrow) KyBlendFloatInterpolator(managerControlled, weightThreshold, arraySize);
}

void KyMorphWeightsController::GuaranteeTimeRange(float start, float end) {
    for (KyPointer<KyInterpolator>& interpolator : m_kInterpolators)
        if (interpolator) interpolator->GuaranteeTimeRange(start, end);
}

// Null counts as the wrong type. SetInterpolator therefore tests for null first, and ResolveLinks
// can pass a failed cast straight in.
bool KyMorphWeightsController::InterpolatorIsCorrectType(KyInterpolator* interpolator, uint16_t) const {
    return interpolator != nullptr && interpolator->IsFloatValueSupported();
}

void KyMorphWeightsController::LoadBinary(KyStream& stream) {
    KyInterpController::LoadBinary(stream);
    uint32_t targets = 0;
    stream.Read(targets);
    if (targets > kMaxTargets) {
        stream.MarkDamaged("a morph-weights controller with more than 65535 targets");
        // With the count set to 0 the rest of the record is still parsed, but its names and links
        // are dropped.
        targets = 0;
    }
    // Must precede the names below and the later ResolveLinks, since both store by index into
    // lists sized here.
    SetTargetCount(targets);
    // Links past the target count are read and dropped in ResolveLinks.
    stream.ReadLinkIDList();
    const uint32_t names = stream.ReadCount(4);
    for (uint32_t i = 0; i < names; ++i) {
        KyFixedString name;
        stream.LoadFixedString(name);
        // Surplus names are still read, so the stream position stays right for whatever follows.
        if (i < m_uiTargetCount) m_kTargetNames[i] = name;
    }
}

void KyMorphWeightsController::ResolveLinks(KyStream& stream) {
    KyInterpController::ResolveLinks(stream);
    const uint32_t count = stream.GetLinkIDCount();
    for (uint32_t i = 0; i < count; ++i) {
        // Each link ID is taken from the stream before the index is tested. Skipping the call for
        // a rejected entry would shift every later link, including those of objects resolved after
        // this one.
        auto* interpolator = KyDynamicCast<KyInterpolator>(stream.ResolveLinkID());
        if (i < m_uiTargetCount && InterpolatorIsCorrectType(interpolator, static_cast<uint16_t>(i)))
            m_kInterpolators[i] = interpolator;
    }
}

bool KyMorphWeightsController::RegisterForSave(KyStream& stream) {
    if (!KyInterpController::RegisterForSave(stream)) return false;
    for (KyPointer<KyInterpolator>& interpolator : m_kInterpolators)
        if (interpolator) interpolator->RegisterForSave(stream);
    for (const KyFixedString& name : m_kTargetNames) stream.RegisterFixedString(name);
    return true;
}

// The layout mirrors LoadBinary: target count, counted link list, counted names. Null
// interpolators are saved too, because a link's position is its target index.
void KyMorphWeightsController::SaveBinary(KyStream& stream) {
    KyInterpController::SaveBinary(stream);
    stream.Write(m_uiTargetCount);
    stream.Write(static_cast<uint32_t>(m_kInterpolators.size()));
    for (const KyPointer<KyInterpolator>& interpolator : m_kInterpolators) stream.SaveLinkID(interpolator);
    stream.Write(static_cast<uint32_t>(m_kTargetNames.size()));
    for (const KyFixedString& name : m_kTargetNames) stream.SaveFixedString(name);
}

// Interpolators are compared by content, so a clone can equal its source although its pointers
// differ. A slot that is null on one side only makes the two unequal. The cache and the open batch
// are not compared.
bool KyMorphWeightsController::IsEqual(const KyObject* other) const {
    if (!KyInterpController::IsEqual(other)) return false;
    const auto* controller = static_cast<const KyMorphWeightsController*>(other);
    if (controller->m_uiTargetCount != m_uiTargetCount ||
        controller->m_kInterpolators.size() != m_kInterpolators.size() ||
        controller->m_kTargetNames != m_kTargetNames)
        return false;
    for (size_t i = 0; i < m_kInterpolators.size(); ++i) {
        const KyInterpolator* mine = m_kInterpolators[i];
        const KyInterpolator* theirs = controller->m_kInterpolators[i];
        if ((mine == nullptr) != (theirs == nullptr) || (mine != nullptr && !mine->IsEqual(theirs))) return false;
    }
    return true;
}

void KyMorphWeightsController::GetDebugStrings(KyDebugStringArray& strings) const {
    KyInterpController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyMorphWeightsController::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPointer("Modifier ", Modifier()));
    strings.Add(KyGetDebugStringBool("Weights Stream ", HasWeightsStream()));
    strings.Add(KyGetDebugStringUInt("Num Targets ", m_uiTargetCount));
    for (uint32_t i = 0; i < m_uiTargetCount; ++i) {
        strings.Add(KyGetDebugStringFormatted(32, "Interpolator %u", i));
        const char* name = GetInterpolatorID(static_cast<uint16_t>(i));
        // The precision cuts a name at 256 characters. With a five-digit index the line reaches
        // 269 characters, which stays below the 300 passed.
        strings.Add(KyGetDebugStringFormatted(300, "Name %u = %.256s", i, name != nullptr ? name : "NULL"));
    }
}

void KyMorphWeightsController::CopyMembers(KyMorphWeightsController* clone, KyCloneContext& context) {
    KyInterpController::CopyMembers(clone, context);
    // Sizes the clone's weight cache as well, which is not copied. It must run before the names
    // and interpolators are set, since it wipes both.
    clone->SetTargetCount(m_uiTargetCount);
    clone->m_kInterpolators.resize(m_kInterpolators.size());
    for (size_t i = 0; i < m_kInterpolators.size(); ++i)
        if (m_kInterpolators[i])
            clone->m_kInterpolators[i] = static_cast<KyInterpolator*>(m_kInterpolators[i]->Clone(context));
    clone->m_kTargetNames = m_kTargetNames;
}

void KyMorphWeightsController::FixUpClone(KyCloneContext& context) {
    KyInterpController::FixUpClone(context);
    for (KyPointer<KyInterpolator>& interpolator : m_kInterpolators)
        if (interpolator) interpolator->FixUpClone(context);
}

// =====================================================================
// [2] Skinning levels of detail
// =====================================================================

KyAVObject* KySkinningLODController::GetBone(uint32_t index) const {
    return index < m_kBones.size() ? m_kBones[index].Get() : nullptr;
}
KyMesh* KySkinningLODController::GetMesh(uint32_t index) const {
    return index < m_kMeshes.size() ? m_kMeshes[index].Get() : nullptr;
}

// Relies on bones being ordered so that each level updates a prefix of the list, with coarser
// levels using shorter prefixes. For active counts 50, 30 and 10, bone 35 gives 0, bone 20 gives 1
// and bone 5 gives 2. A bone not in the list gets the last level, as if it were updated at all of
// them; with fewer than two levels the answer is 0.
uint32_t KySkinningLODController::GetBoneLOD(const KyAVObject* bone) const {
    const uint32_t levels = static_cast<uint32_t>(m_kLevels.size());
    if (levels < 2) return 0;
    for (uint32_t i = 0; i < m_kBones.size(); ++i) {
        if (m_kBones[i] != bone) continue;
        for (uint32_t j = 1; j < levels; ++j)
            if (i >= m_kLevels[j].m_uiActiveBones) return j - 1;
        return levels - 1;
    }
    return levels - 1;
}

// Depth-first search that returns the object's own controller before looking at its children, and
// the first child's find before later siblings. Null child slots end at the test above the lookup.
KySkinningLODController* KySkinningLODController::Find(KyObjectNET* object) {
    if (object == nullptr) return nullptr;
    if (auto* own = static_cast<KySkinningLODController*>(object->GetController(&KySkinningLODController::ms_RTTI)))
        return own;
    auto* node = KyDynamicCast<KyNode>(object);
    if (node == nullptr) return nullptr;
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
        if (KySkinningLODController* found = Find(node->GetAt(i))) return found;
    return nullptr;
}

void KySkinningLODController::AddLevel(uint32_t level, uint32_t activeBones, uint32_t meshCapacity) {
    // Levels may be added out of order. Any gap is filled with levels that have no active bones
    // and no meshes, and adding an existing level again discards its mesh indices.
    if (level >= m_kLevels.size()) m_kLevels.resize(level + 1);
    m_kLevels[level] = Level();
    m_kLevels[level].m_uiActiveBones = activeBones;
    m_kLevels[level].m_kMeshIndices.reserve(meshCapacity);
}

// Levels refer to meshes by index into one shared list, so a mesh used by several levels is stored
// once. The level must already exist, or the call is ignored.
void KySkinningLODController::AddMeshToLevel(uint32_t level, KyMesh* mesh) {
    if (level >= m_kLevels.size() || mesh == nullptr) return;
    uint32_t index = 0;
    while (index < m_kMeshes.size() && m_kMeshes[index] != mesh) ++index;
    if (index == m_kMeshes.size()) m_kMeshes.emplace_back(mesh);
    m_kLevels[level].m_kMeshIndices.push_back(index);
}

void KySkinningLODController::SetBones(uint32_t count, KyAVObject* const* bones) {
    m_kBones.assign(bones, bones + count);
}

// Clearing the current level first defeats the early return in ApplyRequested, so level 0 is
// applied even if it was already current. Without levels the current one stays kNoLevel.
void KySkinningLODController::Reset() {
    m_uiCurrentLOD = kNoLevel;
    m_uiRequestedLOD = 0;
    ApplyRequested();
}

void KySkinningLODController::ApplyRequested() {
    // Makes the per-frame call cheap when nothing changed. A request past the last level leaves
    // the current one in force.
    if (m_uiRequestedLOD == m_uiCurrentLOD || m_uiRequestedLOD >= m_kLevels.size()) return;
    m_uiCurrentLOD = m_uiRequestedLOD;
    const Level& level = m_kLevels[m_uiCurrentLOD];
    // Every mesh is hidden before the chosen ones are shown, so a mesh shared by the old and new
    // levels ends up visible. Reversing the two loops would hide everything.
    for (KyPointer<KyMesh>& mesh : m_kMeshes) {
        if (!mesh) continue;
        mesh->SetAppCulled(true);
        mesh->SetFlag(KyAVObject::kSelectiveUpdate, false);
    }
    for (uint32_t index : level.m_kMeshIndices) {
        KyMesh* mesh = GetMesh(index);
        if (mesh == nullptr) continue;
        mesh->SetAppCulled(false);
        mesh->SetFlag(KyAVObject::kSelectiveUpdate, true);
    }
    // The active count is a prefix length: with 30, bones 0 to 29 update and the rest stop. Bones
    // are switched on as well as off, so returning to a finer level restores them.
    for (uint32_t i = 0; i < m_kBones.size(); ++i)
        if (m_kBones[i]) m_kBones[i]->SetFlag(KyAVObject::kSelectiveUpdate, i < level.m_uiActiveBones);
}

void KySkinningLODController::Update(float) {
    ApplyRequested();
}

bool KySkinningLODController::CheckTargetType(KyObjectNET* target) const {
    return KyIsKindOf(&KyNode::ms_RTTI, target);
}

void KySkinningLODController::LoadBinary(KyStream& stream) {
    KyTimeController::LoadBinary(stream);
    // Read to keep the layout; FinishLinks resets the current level once the links are in place.
    stream.Read(m_uiCurrentLOD);
    stream.ReadLinkIDList();  // bones
    // The mesh links are read by hand rather than with ReadLinkIDList because their count is
    // needed below to check the level indices.
    const uint32_t meshCount = stream.ReadCount(4);
    stream.SetLinkIDCount(meshCount);
    for (uint32_t i = 0; i < meshCount; ++i) stream.ReadLinkID();
    // A level holds at least its two counts.
    const uint32_t levels = stream.ReadCount(8);
    m_kLevels.assign(levels, Level());
    for (Level& level : m_kLevels) {
        stream.Read(level.m_uiActiveBones);
        const uint32_t indices = stream.ReadCount(4);
        for (uint32_t i = 0; i < indices; ++i) {
            uint32_t index = 0;
            stream.Read(index);
            // An index past the mesh list names no mesh.
            if (index < meshCount) level.m_kMeshIndices.push_back(index);
        }
    }
}

void KySkinningLODController::ResolveLinks(KyStream& stream) {
    KyTimeController::ResolveLinks(stream);
    const uint32_t bones = stream.GetLinkIDCount();
    m_kBones.clear();
    // An object that fails the cast is kept as a null entry. Dropping it would shift later
    // positions, on which the active-bone counts and mesh indices depend. Bones come before
    // meshes, as in LoadBinary.
    for (uint32_t i = 0; i < bones; ++i) m_kBones.emplace_back(KyDynamicCast<KyAVObject>(stream.ResolveLinkID()));
    const uint32_t meshes = stream.GetLinkIDCount();
    m_kMeshes.clear();
    for (uint32_t i = 0; i < meshes; ++i) m_kMeshes.emplace_back(KyDynamicCast<KyMesh>(stream.ResolveLinkID()));
}

void KySkinningLODController::FinishLinks(KyStream& stream) {
    KyTimeController::FinishLinks(stream);
    // Applying a level touches bones and meshes, so it waits until the pointers have been
    // resolved.
    Reset();
}

bool KySkinningLODController::RegisterForSave(KyStream& stream) {
    if (!KyTimeController::RegisterForSave(stream)) return false;
    for (KyPointer<KyAVObject>& bone : m_kBones)
        if (bone) bone->RegisterForSave(stream);
    for (KyPointer<KyMesh>& mesh : m_kMeshes)
        if (mesh) mesh->RegisterForSave(stream);
    return true;
}

void KySkinningLODController::SaveBinary(KyStream& stream) {
    KyTimeController::SaveBinary(stream);
    stream.Write(m_uiCurrentLOD);
    stream.Write(static_cast<uint32_t>(m_kBones.size()));
    for (const KyPointer<KyAVObject>& bone : m_kBones) stream.SaveLinkID(bone);
    stream.Write(static_cast<uint32_t>(m_kMeshes.size()));
    for (const KyPointer<KyMesh>& mesh : m_kMeshes) stream.SaveLinkID(mesh);
    stream.Write(static_cast<uint32_t>(m_kLevels.size()));
    for (const Level& level : m_kLevels) {
        stream.Write(level.m_uiActiveBones);
        stream.Write(static_cast<uint32_t>(level.m_kMeshIndices.size()));
        for (uint32_t index : level.m_kMeshIndices) stream.Write(index);
    }
}

bool KySkinningLODController::IsEqual(const KyObject* other) const {
    if (!KyTimeController::IsEqual(other)) return false;
    const auto* controller = KyDynamicCast<KySkinningLODController>(other);
    return controller != nullptr && controller->m_uiCurrentLOD == m_uiCurrentLOD &&
           controller->m_kBones.size() == m_kBones.size() && controller->m_kLevels == m_kLevels;
}

void KySkinningLODController::GetDebugStrings(KyDebugStringArray& strings) const {
    KyTimeController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KySkinningLODController::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_uiCurrentLOD", m_uiCurrentLOD));
    strings.Add(KyGetDebugStringUInt("GetNumberOfBoneLODs()", GetNumberOfBoneLODs()));
}

// Copies only data that needs no remapping. The clone's bone and mesh lists are filled by
// FixUpClone, when the copies can be looked up in the clone map.
void KySkinningLODController::CopyMembers(KySkinningLODController* clone, KyCloneContext& context) {
    KyTimeController::CopyMembers(clone, context);
    clone->m_uiCurrentLOD = m_uiCurrentLOD;
    clone->m_uiRequestedLOD = m_uiRequestedLOD;
    clone->m_kLevels = m_kLevels;
}

// Runs on the source object and writes into its clone, found through the map; if this controller
// has no entry there, nothing is done.
void KySkinningLODController::FixUpClone(KyCloneContext& context) {
    KyTimeController::FixUpClone(context);
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found)) return;
    auto* clone = static_cast<KySkinningLODController*>(found);
    // Bones and meshes are those of the cloned subtree.
    auto mapped = [&context](KyObject* object) -> KyObject* {
        KyObject* copy = nullptr;
        // An object that was not cloned maps to null rather than to the original, so the clone
        // does not switch the source character's bones or meshes. The null keeps its place, and
        // the copied level indices stay valid.
        return object != nullptr && context.m_cloneMap.GetAt(object, copy) ? copy : nullptr;
    };
    clone->m_kBones.clear();
    for (const KyPointer<KyAVObject>& bone : m_kBones) clone->m_kBones.emplace_back(static_cast<KyAVObject*>(mapped(bone)));
    clone->m_kMeshes.clear();
    for (const KyPointer<KyMesh>& mesh : m_kMeshes) clone->m_kMeshes.emplace_back(static_cast<KyMesh*>(mapped(mesh)));
}

// =====================================================================
// [3] The multi-target transform controller
// =====================================================================

bool KyMultiTargetTransformController::CheckTargetType(KyObjectNET* target) const {
    return KyIsKindOf(&KyAVObject::ms_RTTI, target);
}

void KyMultiTargetTransformController::LoadBinary(KyStream& stream) {
    KyInterpController::LoadBinary(stream);
    // Newer files have no target list, so reading a count from them would consume bytes of the
    // next data.
    if (stream.GetFileVersion() > kLastVersionWithTargets) return;
    uint16_t count = 0;
    stream.Read(count);
    // The old targets' links are read past and not kept.
    if (static_cast<uint32_t>(count) * 4 > stream.BytesLeft()) {
        stream.MarkDamaged("a multi-target controller lists more targets than its record holds");
        return;
    }
    // Each link takes 4 bytes, so 3 targets skip 12. The widest 16-bit count gives 262140, which
    // cannot overflow the 32-bit product.
    stream.Skip(static_cast<uint32_t>(count) * 4);
}

void KyMultiTargetTransformController::GetDebugStrings(KyDebugStringArray& strings) const {
    strings.Add(KyGetDebugStringHeader(KyMultiTargetTransformController::ms_RTTI.GetName()));
}

void KyMultiTargetTransformController::CopyMembers(KyMultiTargetTransformController* clone,
                                                   KyCloneContext& context) {
    KyInterpController::CopyMembers(clone, context);
}
