// The modifiers' shared helpers.
#include "engine/mesh/modifiers/KyModifierSupport.h"

#include "engine/main/scene/KyAVObject.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/sluiceway/KySluicewayManager.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflow.h"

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

void KyReleaseTask(KySluicewayTask*& task) {
    if (task == nullptr) return;
    task->SetKernel(nullptr);
    task->SetEnabled(false);
    task->DecRefCount();
    task = nullptr;
}

void KyHeldWorkflow::Hold(KySluicewayWorkflow* workflow) {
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
