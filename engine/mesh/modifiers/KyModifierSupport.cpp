// The modifiers' shared helpers.
#include "engine/mesh/modifiers/KyModifierSupport.h"

#include <algorithm>
#include <unordered_set>

#include "engine/main/scene/KyAVObject.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/sluiceway/KySluicewayManager.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkerPool.h"
#include "engine/sluiceway/KySluicewayWorkflow.h"

// Finds stream elements of a mesh, chooses block sizes for split tasks, manages references to
// tasks and workflows, and walks scene trees. KySplitBlockSize reads the running task system and
// leaves the arithmetic to KySplitBlockSizeFor, which depends on its arguments alone. The tree
// walks tolerate damaged parent and child links by bounding their steps or remembering what they
// have met.
KyBoundElement KyBoundElement::Find(const KyMesh* mesh, const KyFixedString& semantic,
                                    uint32_t index) {
    KyBoundElement found;
    if (mesh == nullptr) return found;
    uint32_t element = 0;
    const KyDataStreamRef* ref = mesh->FindStreamRef(semantic, index, 0, &element);
    KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
    if (stream == nullptr || element >= stream->GetElementCount()) return found;
    found.stream = stream;
    found.element = stream->GetElement(element);
    return found;
}

uint32_t KyBoundElement::GetElementSize() const {
    return stream != nullptr
               ? KyGetComponentCount(element.m_format) * KyGetComponentSize(element.m_format)
               : 0;
}

// 10000 elements on 4 threads: 10000 / 2048 gives 4 blocks a thread, 16 in all; 625 elements a
// block round up to 640.
int32_t KySplitBlockSizeFor(uint32_t elements, uint32_t threads) {
    if (threads < 2 || elements < 2 * kMinimumSplitBlock) return KySluicewayTask::kUnlimitedBlock;
    const uint32_t perThread =
        std::min(kBlocksPerThread, elements / (threads * kMinimumSplitBlock));
    // With too few elements for one minimum block a thread, the elements alone set the count: 2000
    // on 8 threads make 3 blocks of 704.
    const uint32_t blocks = perThread > 0 ? threads * perThread : elements / kMinimumSplitBlock;
    // Summed in 64 bits, so rounding up cannot wrap for a large element count.
    const uint64_t size = ((uint64_t{elements} + blocks - 1) / blocks + 63) & ~uint64_t{63};
    return size < elements && size <= 0x7FFFFFFF ? static_cast<int32_t>(size)
                                                 : KySluicewayTask::kUnlimitedBlock;
}

int32_t KySplitBlockSize(uint32_t elements) {
    const KySluicewayManager* manager = KySluicewayManager::Get();
    const KySluicewayWorkerPool* pool = manager != nullptr ? manager->GetWorkerPool() : nullptr;
    if (pool == nullptr || !manager->IsThreaded()) return KySluicewayTask::kUnlimitedBlock;
    return KySplitBlockSizeFor(elements,
                               std::min(pool->GetWorkerCount() + 1, pool->GetProcessorCount()));
}

void KyReleaseTask(KySluicewayTask*& task) {
    if (task == nullptr) return;
    task->SetKernel(nullptr);
    task->SetEnabled(false);
    task->DecRefCount();
    // Clears the caller's pointer too, so a second release does nothing.
    task = nullptr;
}

void KyHeldWorkflow::Hold(KySluicewayWorkflow* workflow) {
    // Taken before Drop: holding the same workflow again must not let its count reach zero in
    // between.
    if (workflow != nullptr) workflow->IncRefCount();
    Drop();
    m_workflow = workflow;
}

void KyHeldWorkflow::WaitAndDrop() {
    if (m_workflow == nullptr) return;
    KySluicewayManager::Wait(m_workflow, -1);
    Drop();
}

void KyHeldWorkflow::Drop() {
    if (m_workflow == nullptr) return;
    KySluicewayWorkflow* workflow = m_workflow;
    // Cleared before the reference goes, so the member never names a workflow that may already be
    // gone.
    m_workflow = nullptr;
    workflow->DecRefCount();
}

const KyAVObject* KyTopOfTree(const KyAVObject* object) {
    for (int steps = 0; steps < 4096 && object != nullptr; ++steps) {
        if (object->GetParent() == nullptr) return object;
        object = object->GetParent();
    }
    return nullptr;
}

std::vector<KyAVObject*> KyObjectsOfTrees(const std::vector<KyPointer<KyObject>>& topObjects) {
    std::vector<KyAVObject*> pending;
    for (const KyPointer<KyObject>& object : topObjects)
        if (auto* placed = KyDynamicCast<KyAVObject>(object.Get())) pending.push_back(placed);
    std::unordered_set<const KyAVObject*> seen;
    std::vector<KyAVObject*> objects;
    while (!pending.empty()) {
        KyAVObject* object = pending.back();
        pending.pop_back();
        // Repeats are dropped when popped, not when pushed, which also ends loops among the
        // children.
        if (!seen.insert(object).second) continue;
        objects.push_back(object);
        if (auto* node = KyDynamicCast<KyNode>(object)) {
            for (uint32_t c = 0; c < node->GetArrayCount(); ++c)
                if (KyAVObject* child = node->GetAt(c)) pending.push_back(child);
        }
    }
    return objects;
}
