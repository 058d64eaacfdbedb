// The morph modifier: choosing the active targets, the element tasks, the
// normal pass, the checks, the bound over the targets and the file record.
#include "engine/mesh/modifiers/KyMorphMeshModifier.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/main/object/KyDebugStrings.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/geometry/KyMeshNormals.h"
#include "engine/mesh/geometry/KyStreamRequirements.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"

// Blends the strongest morph targets into mesh streams through one task per morphed element.
// Attach builds the tasks and binds their streams, SubmitTasks picks the active targets from the
// mesh's weights and queues the tasks, and CompleteTasks waits for them and may recompute normals.
// The elements share one target order and one array of active weights, so earlier work has to end
// before a new choice is written. UPDATE_PENDING asks for a submission and SUBMITTED marks one
// that is not completed yet. Detach drops the working state but keeps the element descriptions,
// which are also what is saved, cloned and compared.
KY_IMPLEMENT_RTTI(KyMorphMeshModifier, KyMeshModifier)
KY_IMPLEMENT_CLONING(KyMorphMeshModifier)

namespace {

namespace Sync = KySync;
using E = KyDataStreamElement;
using S = KyDataStream;

// A weight that is not a finite number counts as 0.
float Weight(const KyDataStreamLock::Range& weights, uint32_t target) {
    // Targets past the end of the weight stream count as 0 instead of reading beyond it.
    if (target >= weights.m_count) return 0.0f;
    float value;
    std::memcpy(&value, weights.m_pointer + static_cast<size_t>(target) * weights.m_stride,
                sizeof(value));
    // A NaN would upset the choice in SubmitTasks: no weight compares greater than it and it does
    // not compare below the threshold, so it would be picked.
    return std::isfinite(value) ? value : 0.0f;
}

// The formats a morphed stream and its targets may have.
bool MorphFormat(uint32_t format, uint32_t platform) {
    // Three-component halves are accepted on platforms 1 and 5 only; RetrieveRequirements offers
    // the same list, and the two must agree.
    return format == E::F_FLOAT32_3 || format == E::F_FLOAT16_4 ||
           (format == E::F_FLOAT16_3 && (platform == 1 || platform == 5));
}

// Binds a task stream to a mesh stream's element.
void BindToMesh(KySluicewayStream& stream, const KyBoundElement& found) {
    // A missing element leaves the task stream unbound.
    if (!found) return;
    const uint32_t stride = found.stream->GetStride();
    stream.SetDataSource(found.stream, false, 0, found.element.m_offset);
    stream.SetStride(static_cast<uint16_t>(stride));
    // The count is of whole records, so 1200 bytes at a stride of 24 give 50; a stride of 0 must
    // not reach the division.
    stream.SetElementCount(stride == 0 ? 0 : found.stream->GetSize() / stride);
}

}  // namespace

// Puts MORPH_ before the semantic's text, so NORMAL becomes MORPH_NORMAL. A null text counts as
// empty, and an empty KyFixedString comes back when memory runs out.
KyFixedString KyMorphTargetSemantic(const KyFixedString& semantic) {
    static const char kPrefix[] = "MORPH_";
    const char* name = semantic.GetText() != nullptr ? semantic.GetText() : "";
    const size_t length = std::strlen(name);
    // sizeof(kPrefix) already counts a terminator: NORMAL needs 7 + 6 = 13 bytes, which are 6 of
    // prefix, 6 of name and the closing zero.
    auto* text = static_cast<char*>(tov::Malloc(sizeof(kPrefix) + length));
    if (text == nullptr) return KyFixedString();
    std::memcpy(text, kPrefix, sizeof(kPrefix) - 1);
    // Copies length + 1 bytes so that the name's terminator closes the joined text.
    std::memcpy(text + sizeof(kPrefix) - 1, name, length + 1);
    KyFixedString result(text);
    tov::Free(text);
    return result;
}

KyMorphMeshModifier::KyMorphMeshModifier(uint16_t targetCount) : m_targetCount(targetCount) {}

KyMorphMeshModifier::~KyMorphMeshModifier() {
    // The modifier owns its elements; ReleaseElement ends their work and frees what Attach made
    // before the descriptions themselves go.
    for (KyMorphElement* element : m_elements) {
        ReleaseElement(*element);
        delete element;
    }
}

// Returns the new element's index, or 0xFFFFFFFF without memory. Callers test the result against
// the size of m_elements, which covers both cases. The task and streams are made later, in Attach.
uint32_t KyMorphMeshModifier::AddMorphElement(const KyFixedString& semantic, uint32_t index) {
    auto* element = new (std::nothrow) KyMorphElement();
    if (element == nullptr) return 0xFFFFFFFF;
    element->semantic = semantic;
    element->index = index;
    // Only a default: loading and cloning overwrite it with the stored value.
    element->normalize = semantic == KySemantic::Normal() ? 1 : 0;
    m_elements.push_back(element);
    return static_cast<uint32_t>(m_elements.size() - 1);
}

// Frees what Attach made and keeps semantic, index and normalize, so the element can be attached
// again. Calling it on an element that was never attached does no harm, since the pointers are
// null and the target list is empty.
void KyMorphMeshModifier::ReleaseElement(KyMorphElement& element) {
    // Its kernel and streams go here: work still running on them ends first.
    element.workflow.WaitAndDrop();
    // The task lets go of the kernel here, so this has to precede the delete below.
    KyReleaseTask(element.task);
    delete element.kernel;
    element.kernel = nullptr;
    element.output.SetDataSource(nullptr, false, 0, 0);
    element.output.ReleaseBindings();
    element.controlStream.ReleaseBindings();
    // The task listed these streams as inputs; they can go because its work has ended and the task
    // has been released.
    for (KySluicewayStream* target : element.targets) delete target;
    element.targets.clear();
}

// BIND_POSE moves the normal pass, its checks and its requirements to the bind-pose streams. The
// morphed elements themselves keep the semantics they were added with.
const KyFixedString& KyMorphMeshModifier::PositionSemantic() const {
    return GetFlag(BIND_POSE) ? KySemantic::PositionBP() : KySemantic::Position();
}

const KyFixedString& KyMorphMeshModifier::NormalSemantic() const {
    return GetFlag(BIND_POSE) ? KySemantic::NormalBP() : KySemantic::Normal();
}

// ---- Attaching

void KyMorphMeshModifier::ResetSyncPoints() {
    // Clears the points this method can set, so a call after a change of flags does not leave the
    // old ones beside the new.
    for (uint16_t point : {Sync::SYNC_UPDATE, Sync::SYNC_POST_UPDATE, Sync::SYNC_VISIBLE})
        RemoveSubmitSyncPoint(point);
    for (uint16_t point : {Sync::SYNC_VISIBLE, Sync::SYNC_RENDER}) RemoveCompleteSyncPoint(point);
    const bool cpuSkinned = GetFlag(CPU_SKINNED);
    // ALWAYS_UPDATE wins over CPU_SKINNED. Neither flag: submit at VISIBLE, complete at RENDER.
    // CPU_SKINNED alone: POST_UPDATE to VISIBLE. ALWAYS_UPDATE alone: UPDATE to RENDER. Both:
    // UPDATE to VISIBLE.
    AddSubmitSyncPoint(GetFlag(ALWAYS_UPDATE) ? Sync::SYNC_UPDATE
                       : cpuSkinned           ? Sync::SYNC_POST_UPDATE
                                              : Sync::SYNC_VISIBLE);
    AddCompleteSyncPoint(cpuSkinned ? Sync::SYNC_VISIBLE : Sync::SYNC_RENDER);
}

// Builds the working state from the element descriptions and the mesh's current streams. It starts
// by releasing any earlier state, so attaching again does not leak tasks or kernels. The mesh is
// not checked here; that is the part of AreRequirementsMet.
bool KyMorphMeshModifier::Attach(KyMesh* mesh) {
    ResetSyncPoints();
    for (KyMorphElement* element : m_elements) ReleaseElement(*element);
    // The active limit never exceeds the target count, so SubmitTasks can index m_targetOrder with
    // any position below it.
    const uint32_t active = m_targetCount < kMaxActiveTargets ? m_targetCount : kMaxActiveTargets;
    m_activeWeights.assign(active, 0.0f);
    // The stream points straight into the vector's storage: m_activeWeights must not be resized
    // while attached, or the tasks would read freed memory.
    m_weightsStream.SetData(m_activeWeights.data());
    m_weightsStream.SetElementCount(active);
    m_targetOrder.assign(m_targetCount, 0);
    m_activeCount = 0;
    for (KyMorphElement* element : m_elements) {
        // Room for the weights, the control stream and all targets as inputs, with the morphed
        // stream as the one output.
        element->task = KySluicewayTask::GetFreeTask(m_targetCount + 2u, 1);
        element->kernel = new (std::nothrow) KyMorphingKernel();
        if (element->task == nullptr || element->kernel == nullptr) continue;
        element->task->SetKernel(element->kernel);
        const KyBoundElement output = KyBoundElement::Find(mesh, element->semantic, element->index);
        BindToMesh(element->output, output);
        element->task->AddOutput(&element->output);
        const KyFixedString targetSemantic = KyMorphTargetSemantic(element->semantic);
        uint32_t targetFormat = 0;
        for (uint32_t i = 0; i < m_targetCount; ++i) {
            auto* target = new (std::nothrow) KySluicewayStream();
            if (target == nullptr) break;
            const KyBoundElement found = KyBoundElement::Find(mesh, targetSemantic, i);
            // Target 0 speaks for all targets in the control word below; AreRequirementsMet
            // refuses a mesh whose targets differ in format.
            if (i == 0) targetFormat = found.GetFormat();
            BindToMesh(*target, found);
            element->targets.push_back(target);
        }
        // Input order matters: weights are input 0, control is input 1, and targets follow from 2.
        // SubmitTasks relies on this when it swaps the targets.
        element->task->AddInput(&m_weightsStream);
        // Four-byte components mean 32-bit floats. Output and targets get separate bits, so half
        // targets can feed a full-float stream and the other way round.
        uint16_t word = KyGetComponentSize(output.GetFormat()) == 4
                            ? KyMorphingKernel::MORPH_OUTPUT_FLOAT32
                            : KyMorphingKernel::MORPH_OUTPUT_FLOAT16;
        word |= KyGetComponentSize(targetFormat) == 4 ? KyMorphingKernel::MORPH_TARGETS_FLOAT32
                                                      : KyMorphingKernel::MORPH_TARGETS_FLOAT16;
        if (element->normalize) word |= KyMorphingKernel::MORPH_NORMALIZE;
        element->control = {word, 0};
        element->task->AddInput(&element->controlStream);
        element->task->SetCompact(false);
    }
    SetFlag(SUBMITTED, false);
    // Makes the first submission after attaching run even if no weight has been changed.
    SetFlag(UPDATE_PENDING, true);
    return true;
}

// The elements are released first because that waits for their work, which still reads the
// weights; only then may the weight storage be cleared.
bool KyMorphMeshModifier::Detach(KyMesh* mesh) {
    RemoveAllSyncPoints();
    for (KyMorphElement* element : m_elements) ReleaseElement(*element);
    m_weightsStream.SetData(nullptr);
    m_weightsStream.SetElementCount(0);
    m_activeWeights.clear();
    m_targetOrder.clear();
    m_activeCount = 0;
    return true;
}

// ---- Frames

bool KyMorphMeshModifier::SubmitTasks(KyMesh* mesh, const KySyncArgs& args,
                                      KySluicewayWorkflowManager* manager) {
    // One submission per request: UPDATE_PENDING is cleared at the end, so further calls return
    // false until it is set again.
    if (!GetFlag(UPDATE_PENDING) || manager == nullptr || GetSubmitSyncPointCount() == 0)
        return false;
    const uint16_t submit = GetSubmitSyncPoint(0);
    const uint16_t complete =
        GetCompleteSyncPointCount() > 0 ? GetCompleteSyncPoint(0) : Sync::SYNC_ANY;
    // Work from the last submission may still read the active weights and the task inputs that are
    // rewritten below, so it is completed first. That includes the normal pass when UPDATE_NORMALS
    // is set.
    if (GetFlag(SUBMITTED)) {
        bool anyHeld = false;
        for (const KyMorphElement* element : m_elements)
            anyHeld = anyHeld || element->workflow.IsHeld();
        if (anyHeld)
            CompleteTasks(mesh,
                          {submit, complete, args.m_pkUpdateProcess, args.m_pkCullingProcess});
    }
    {
        // The block ends the lock's lifetime before any task is queued.
        const KyDataStreamLock lock(mesh, KySemantic::MorphWeights(), 0, E::F_FLOAT32_1,
                                    S::LOCK_READ);
        // UPDATE_PENDING stays set on this path, so a later call tries again.
        if (!lock.IsLocked()) return false;
        const KyDataStreamLock::Range weights = lock.GetElementRange(0);
        // Restarts from file order, so the result depends on the present weights alone and not on
        // the previous frame's choice.
        for (uint16_t i = 0; i < m_targetCount; ++i) m_targetOrder[i] = i;
        // Only as many places as Attach reserved weights for are filled; the sort stops there and
        // leaves the rest of the order unsorted.
        const uint32_t limit = m_activeWeights.size();
        uint32_t chosen = 0;
        // Largest first; an equal weight later in the order does not win.
        for (; chosen < limit; ++chosen) {
            // Selection sort of the leading places. With weights 0.2, 0.7, 0.7 the first pass
            // swaps target 1 to the front, the second finds target 2, and the order is 1, 2, 0.
            uint32_t best = chosen;
            float bestWeight = Weight(weights, m_targetOrder[chosen]);
            for (uint32_t m = chosen + 1; m < m_targetCount; ++m) {
                const float weight = Weight(weights, m_targetOrder[m]);
                if (weight > bestWeight) {
                    best = m;
                    bestWeight = weight;
                }
            }
            // This is the largest weight left, so the targets behind it fall below the threshold
            // as well.
            if (bestWeight < kWeightThreshold) break;
            m_activeWeights[chosen] = bestWeight;
            // A swap keeps m_targetOrder a permutation, so no target can be chosen twice.
            const uint16_t swap = m_targetOrder[chosen];
            m_targetOrder[chosen] = m_targetOrder[best];
            m_targetOrder[best] = swap;
        }
        m_activeCount = chosen;
    }
    const uint32_t key = Sync::GroupKey(submit, complete);
    for (KyMorphElement* element : m_elements) {
        KySluicewayTask* task = element->task;
        if (task == nullptr) continue;
        // Takes out the old targets from the back, which leaves the indices still to visit
        // unchanged. With 5 inputs it removes 4, 3 and 2 and keeps weights and control.
        for (uint32_t i = task->GetInputCount(); i-- > 2;) task->RemoveInput(task->GetInput(i));
        // Targets go in by falling weight, the order in which m_activeWeights was filled, so that
        // weight k belongs to input k + 2.
        for (uint32_t k = 0; k < m_activeCount; ++k) {
            const uint16_t target = m_targetOrder[k];
            if (target < element->targets.size()) task->AddInput(element->targets[target]);
        }
        // The two fixed inputs are not targets. When no weight reaches the threshold the count is
        // 0 and the task is queued all the same.
        element->control.activeTargetCount = static_cast<uint16_t>(task->GetInputCount() - 2);
        // Each element holds its own reference, so CompleteTasks can wait for it even if the
        // manager lets go of the workflow.
        element->workflow.Hold(manager->AddTask(task, key, submit == Sync::SYNC_POST_UPDATE));
    }
    SetFlag(UPDATE_PENDING, false);
    SetFlag(SUBMITTED, true);
    return true;
}

// Safe to call more than once: with nothing submitted it returns at once. Neither the sync points
// in the arguments nor the culling process are read.
bool KyMorphMeshModifier::CompleteTasks(KyMesh* mesh, const KySyncArgs& args) {
    if (!GetFlag(SUBMITTED)) return true;
    for (KyMorphElement* element : m_elements) element->workflow.WaitAndDrop();
    // Normals are derived from positions the tasks have just written, so this must follow the
    // waits above.
    if (GetFlag(UPDATE_NORMALS))
        KyRecomputeNormals(mesh, PositionSemantic(), 0, NormalSemantic(), 0, 0, false);
    SetFlag(SUBMITTED, false);
    return true;
}

bool KyMorphMeshModifier::IsComplete(KyMesh*, const KySyncArgs&) {
    // Does not ask the workflows: finished tasks still count as incomplete until CompleteTasks has
    // run, since the normal pass happens there.
    return !GetFlag(SUBMITTED);
}

// Answers for MORPHING alone, and switches it off. For another name or null it returns false and
// leaves value untouched.
bool KyMorphMeshModifier::GetMaterialOption(const char* option, bool& value) const {
    if (option == nullptr || std::strcmp(option, "MORPHING") != 0) return false;
    value = false;
    return true;
}

void KyMorphMeshModifier::GetSelectiveUpdateFlags(bool& needsUpdate, bool& needsTransformUpdate,
                                                  bool& isRigid) const {
    // The answer is fixed and does not depend on the flags or on whether an update is pending.
    needsUpdate = true;
    needsTransformUpdate = false;
    isRigid = true;
}

// ---- Checks and requirements

bool KyMorphMeshModifier::AreRequirementsMet(KyMesh* mesh, uint32_t platform) const {
    // Tests the mesh as it stands: first the weights, then the streams of the normal pass if it is
    // wanted, then the output and targets of the morphed elements. The first failure ends the
    // test.
    if (mesh == nullptr) return false;
    const KyBoundElement weights = KyBoundElement::Find(mesh, KySemantic::MorphWeights(), 0);
    // Spare weights are allowed, missing ones are not.
    if (!weights || weights.GetFormat() != E::F_FLOAT32_1 ||
        weights.GetRecordCount() < m_targetCount)
        return false;
    if (GetFlag(UPDATE_NORMALS)) {
        char message[256];
        auto readable = [mesh](const KyFixedString& semantic) {
            const KyBoundElement found = KyBoundElement::Find(mesh, semantic, 0);
            return found && (found.stream->GetAccessMask() & S::CPU_READ) != 0;
        };
        for (const KyFixedString* semantic : {&KySemantic::Index(), &PositionSemantic()}) {
            if (!readable(*semantic)) {
                // Prepared for a debugger; the mesh sees only the false.
                snprintf(message, sizeof(message),
                         "KyMorphMeshModifier: The %s data stream must exist and be CPU readable "
                         "data if normals are "
                         "to be recomputed.\n",
                         semantic->GetText());
                return false;
            }
        }
        const KyBoundElement normal = KyBoundElement::Find(mesh, NormalSemantic(), 0);
        // The stream is dereferenced only after readable has found it, so the order of the two
        // tests matters.
        if (!readable(NormalSemantic()) ||
            (normal.stream->GetAccessMask() & S::CPU_WRITE_MUTABLE) == 0) {
            snprintf(message, sizeof(message),
                     "KyMorphMeshModifier: The %s data stream must exist and be CPU readable and "
                     "writable if normals "
                     "are to be recomputed.\n",
                     NormalSemantic().GetText());
            return false;
        }
    }
    for (const KyMorphElement* element : m_elements) {
        const KyBoundElement output = KyBoundElement::Find(mesh, element->semantic, element->index);
        // Either kind of CPU write access will do for the output, unlike the normal pass above,
        // which reads the normals and needs mutable access.
        if (!output || !MorphFormat(output.GetFormat(), platform) ||
            (output.stream->GetAccessMask() & (S::CPU_WRITE_MUTABLE | S::CPU_WRITE_VOLATILE)) == 0)
            return false;
        const KyFixedString targetSemantic = KyMorphTargetSemantic(element->semantic);
        // Finds the highest target index in the mesh, which has to be the target count less one: 4
        // targets need 3. A count of 0 needs -1, so the mesh may then have no targets for this
        // semantic.
        int32_t highest = -1;
        for (uint32_t r = 0; r < mesh->GetStreamRefCount(); ++r) {
            const int32_t found = mesh->GetStreamRefAt(r)->GetMaxIndex(targetSemantic);
            if (found > highest) highest = found;
        }
        if (highest != static_cast<int32_t>(m_targetCount) - 1) return false;
        uint32_t first = 0;
        // The highest index alone would miss a gap, so each target is looked up. All must share
        // target 0's format because one control word describes them.
        for (uint32_t i = 0; i < m_targetCount; ++i) {
            const KyBoundElement target = KyBoundElement::Find(mesh, targetSemantic, i);
            if (!target) return false;
            if (i == 0) first = target.GetFormat();
            if (target.GetFormat() != first || !MorphFormat(first, platform)) return false;
        }
    }
    return true;
}

// Describes the streams wanted as one set or, with UPDATE_NORMALS, two alternatives: the second
// repeats the first and adds the normal share streams. Both sets refer to the same requirement
// objects, so formats set on one later count for both.
void KyMorphMeshModifier::RetrieveRequirements(KyStreamRequirementCollection& collection) const {
    const uint32_t platform = collection.GetPlatform();
    const bool normals = GetFlag(UPDATE_NORMALS);
    std::vector<uint32_t, tov::StdAllocator<uint32_t>> formats{E::F_FLOAT32_3, E::F_FLOAT16_4};
    if (platform == 1 || platform == 5) formats.push_back(E::F_FLOAT16_3);
    const uint32_t first = collection.AddSet();
    collection.AddRequirement(first, KySemantic::MorphWeights(), 0, 0, 3, 3, 0x05, E::F_FLOAT32_1);
    KyStreamRequirement* weights = collection.GetSet(first).GetAt(0);
    uint32_t second = 0;
    KyStreamRequirement* positions = nullptr;
    KyStreamRequirement* normalStream = nullptr;
    if (normals) {
        collection.AddRequirement(first, KySemantic::Index(), 0, 1, 4, 0, 0x01, E::F_UNKNOWN);
        collection.AddRequirement(first, PositionSemantic(), 0, 0, 5, 1, 0x05, E::F_UNKNOWN);
        collection.AddRequirement(first, NormalSemantic(), 0, 0, 6, 1, 0x05, E::F_UNKNOWN);
        second = collection.AddSet();
        // Relies on the order of adding above: weights are at 0, indices at 1, positions at 2 and
        // normals at 3. A requirement inserted between them would shift these positions and the
        // two lookups below.
        for (uint32_t i = 1; i < 4; ++i)
            collection.AddToSet(second, collection.GetSet(first).GetAt(i));
        collection.AddToSet(second, weights);
        collection.AddRequirement(second, KySemantic::NormalShareIndex(), 0, 1, 7, 1, 0x01,
                                  E::F_UINT32_1);
        collection.AddRequirement(second, KySemantic::NormalShareGroup(), 0, 1, 8, 3, 0x01,
                                  E::F_UINT32_1);
        positions = collection.GetSet(first).GetAt(2);
        normalStream = collection.GetSet(first).GetAt(3);
    }
    // Continues after the IDs used above: 3 for the weights, and 4 to 8 for the normal pass.
    uint32_t nextID = normals ? 9 : 4;
    auto addBoth = [&](const KyFixedString& semantic, uint32_t index, uint8_t access) {
        const int32_t at =
            collection.AddRequirement(first, semantic, index, 0, nextID++, 1, access, formats[0]);
        // A requirement that was not added has no object to give formats to; its ID stays used.
        if (at < 0) return;
        KyStreamRequirement* requirement =
            collection.GetSet(first).GetAt(static_cast<uint32_t>(at));
        requirement->SetFormats(formats.data(), static_cast<uint32_t>(formats.size()));
        if (normals) collection.AddToSet(second, requirement);
    };
    const uint8_t access = GetFlag(CPU_SKINNED) ? 0x04 : 0x08;
    for (const KyMorphElement* element : m_elements) {
        KyStreamRequirement* made = nullptr;
        // Positions and normals of the normal pass already have a requirement with an unknown
        // format. A morphed element of the same semantic narrows that one to the morph formats
        // instead of asking for the stream twice.
        if (normals && element->index == 0 && element->semantic == PositionSemantic())
            made = positions;
        if (normals && element->index == 0 && element->semantic == NormalSemantic())
            made = normalStream;
        if (made != nullptr)
            made->SetFormats(formats.data(), static_cast<uint32_t>(formats.size()));
        else
            addBoth(element->semantic, element->index, access);
    }
    // Targets come after all outputs. Two elements with 3 targets and no normal pass get IDs 4 and
    // 5 for the outputs, then 6 to 8 and 9 to 11 for the targets.
    for (const KyMorphElement* element : m_elements) {
        const KyFixedString targetSemantic = KyMorphTargetSemantic(element->semantic);
        for (uint32_t i = 0; i < m_targetCount; ++i) addBoth(targetSemantic, i, 0x01);
    }
}

// ---- Bound over the targets

void KyMorphMeshModifier::ComputeMorphedBound(KyMesh* mesh) const {
    // Replaces the mesh's model bound with one around target 0 merged with the other targets.
    // Relative targets are offsets, so they are added to target 0 first, one at a time and at full
    // weight. Only the first element with the plain position semantic is used; without one the
    // bound stays as it was.
    if (mesh == nullptr) return;
    for (const KyMorphElement* element : m_elements) {
        if (!(element->semantic == KySemantic::Position())) continue;
        const KyFixedString targetSemantic = KyMorphTargetSemantic(element->semantic);
        const KyDataStreamLock base(mesh, targetSemantic, 0, 0, S::LOCK_READ);
        if (!base.IsLocked()) return;
        const KyDataStreamLock::Range zero = base.GetElementRange(0);
        const uint32_t stride = zero.m_stride;
        // Accepts tightly packed positions only, three floats or four halves. Another stride, as
        // in an interleaved stream, leaves the bound unchanged.
        if (stride != 12 && stride != 8) return;
        const bool halves = stride == 8;
        KyBound bound = mesh->GetModelBound();
        KyBound::ComputeFromStream(bound, static_cast<int32_t>(zero.m_count), zero.m_pointer,
                                   stride);
        std::vector<uint8_t, tov::StdAllocator<uint8_t>> sum;
        for (uint32_t i = 1; i < m_targetCount; ++i) {
            const KyDataStreamLock target(mesh, targetSemantic, i, 0, S::LOCK_READ);
            const KyDataStreamLock::Range range = target.GetElementRange(0);
            // A target that cannot be read or has another stride is left out, and the bound covers
            // the remaining ones.
            if (!target.IsLocked() || range.m_stride != stride) continue;
            const uint8_t* points = range.m_pointer;
            if (GetFlag(RELATIVE_TARGETS)) {
                // Base + offset in the targets' own format.
                const uint32_t count = range.m_count < zero.m_count ? range.m_count : zero.m_count;
                // Zeroing also fills the fourth half of 8-byte records, which the loop over three
                // components does not write.
                sum.assign(static_cast<size_t>(count) * stride, 0);
                for (uint32_t v = 0; v < count; ++v) {
                    const uint8_t* a = zero.m_pointer + static_cast<size_t>(v) * stride;
                    const uint8_t* b = range.m_pointer + static_cast<size_t>(v) * stride;
                    uint8_t* out = sum.data() + static_cast<size_t>(v) * stride;
                    for (int c = 0; c < 3; ++c) {
                        if (halves) {
                            uint16_t x, y;
                            // Copied through memcpy since a byte pointer into the stream promises
                            // no alignment.
                            std::memcpy(&x, a + 2 * c, 2);
                            std::memcpy(&y, b + 2 * c, 2);
                            // Stored as halves again because ComputeFromStream tells the format by
                            // the stride; 1.0 + 0.5 gives the half for 1.5.
                            const uint16_t h = KyFloatToHalf(KyHalfToFloat(x) + KyHalfToFloat(y));
                            std::memcpy(out + 2 * c, &h, 2);
                        } else {
                            float x, y;
                            std::memcpy(&x, a + 4 * c, 4);
                            std::memcpy(&y, b + 4 * c, 4);
                            const float f = x + y;
                            std::memcpy(out + 4 * c, &f, 4);
                        }
                    }
                }
                points = sum.data();
                KyBound moved;
                KyBound::ComputeFromStream(moved, static_cast<int32_t>(count), points, stride);
                bound.Merge(moved);
                continue;
            }
            KyBound moved;
            KyBound::ComputeFromStream(moved, static_cast<int32_t>(range.m_count), points, stride);
            bound.Merge(moved);
        }
        mesh->SetModelBound(bound);
        return;
    }
}

// ---- File record, cloning, equality, debug strings

void KyMorphMeshModifier::LoadBinary(KyStream& stream) {
    KyMeshModifier::LoadBinary(stream);
    stream.Read(m_flags);
    stream.Read(m_targetCount);
    // Each element: a string index and two 32-bit values at least.
    const uint32_t count = stream.ReadCount(12);
    // Stops at the first sign of damage instead of adding elements from unreadable data.
    for (uint32_t i = 0; i < count && !stream.IsDamaged(); ++i) {
        KyFixedString semantic;
        uint32_t index = 0;
        uint32_t normalize = 0;
        stream.LoadFixedString(semantic);
        stream.Read(index);
        stream.Read(normalize);
        const uint32_t added = AddMorphElement(semantic, index);
        // The file's value replaces the default from AddMorphElement; an element that could not be
        // allocated is passed over, while its data has still been read.
        if (added < m_elements.size()) m_elements[added]->normalize = normalize;
    }
}

bool KyMorphMeshModifier::RegisterForSave(KyStream& stream) {
    if (!KyMeshModifier::RegisterForSave(stream)) return false;
    // Semantics are stored as indices into the stream's strings, so they have to be registered
    // before SaveBinary writes them.
    for (const KyMorphElement* element : m_elements) stream.RegisterFixedString(element->semantic);
    return true;
}

void KyMorphMeshModifier::SaveBinary(KyStream& stream) {
    KyMeshModifier::SaveBinary(stream);
    stream.Write(m_flags);
    stream.Write(m_targetCount);
    // The order and widths from here on are a file format: LoadBinary reads count, semantic, index
    // and normalize in just this sequence.
    stream.Write(static_cast<uint32_t>(m_elements.size()));
    for (const KyMorphElement* element : m_elements) {
        stream.SaveFixedString(element->semantic);
        stream.Write(element->index);
        stream.Write(element->normalize);
    }
}

// Copies the description only. Tasks, kernels, streams and chosen weights belong to an attachment,
// and the clone gets its own from Attach, which also sets SUBMITTED and UPDATE_PENDING afresh.
void KyMorphMeshModifier::CopyMembers(KyMorphMeshModifier* clone, KyCloneContext& context) {
    KyMeshModifier::CopyMembers(clone, context);
    clone->m_flags = m_flags;
    clone->m_targetCount = m_targetCount;
    for (const KyMorphElement* element : m_elements) {
        const uint32_t added = clone->AddMorphElement(element->semantic, element->index);
        if (added < clone->m_elements.size())
            clone->m_elements[added]->normalize = element->normalize;
    }
}

bool KyMorphMeshModifier::IsEqual(const KyObject* other) const {
    if (!KyMeshModifier::IsEqual(other)) return false;
    const auto* morph = KyDynamicCast<KyMorphMeshModifier>(other);
    // Only these flags count for equality. The state of a submission is left out, as are BIND_POSE
    // and CPU_SKINNED.
    constexpr uint8_t kCompared = RELATIVE_TARGETS | UPDATE_NORMALS | ALWAYS_UPDATE;
    if (morph == nullptr || (m_flags & kCompared) != (morph->m_flags & kCompared) ||
        m_targetCount != morph->m_targetCount || m_elements.size() != morph->m_elements.size())
        return false;
    // Compared by position, so the same elements added in another order make the modifiers
    // unequal.
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const KyMorphElement& a = *m_elements[i];
        const KyMorphElement& b = *morph->m_elements[i];
        if (!(a.semantic == b.semantic) || a.index != b.index || a.normalize != b.normalize)
            return false;
    }
    return true;
}

void KyMorphMeshModifier::GetDebugStrings(KyDebugStringArray& strings) const {
    KyMeshModifier::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyMorphMeshModifier"));
    strings.Add(KyGetDebugStringBool("RelativeTargets", GetFlag(RELATIVE_TARGETS)));
    strings.Add(KyGetDebugStringBool("UpdateNormals", GetFlag(UPDATE_NORMALS)));
    strings.Add(KyGetDebugStringBool("AlwaysUpdate", GetFlag(ALWAYS_UPDATE)));
    strings.Add(KyGetDebugStringUInt16("NumTargets", m_targetCount));
    for (size_t i = 0; i < m_elements.size(); ++i) {
        // Holds the longest label: 23 characters of text, up to 10 digits and the terminator make
        // 34.
        char label[40];
        snprintf(label, sizeof(label), "Morphed Semantic %u", static_cast<uint32_t>(i));
        strings.Add(KyGetDebugStringText(label, m_elements[i]->semantic.GetText()));
        snprintf(label, sizeof(label), "Morphed Semantic Index %u", static_cast<uint32_t>(i));
        strings.Add(KyGetDebugStringUInt(label, m_elements[i]->index));
    }
}
