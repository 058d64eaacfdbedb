// The shadow sort processor: casters drawn with the write material, one
// shader call per shader state.
#include "engine/main/shadows/KyShadowSortProcessor.h"

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/scene/KyMaterialInstance.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShader.h"

// Draws a visible list in three passes: save each active material, swap in the write material and
// sort the objects into batches; draw each batch; restore the saved materials. Keys and batches
// are parallel arrays, key i describing batch i, while saved materials run parallel to the input
// list.
const KyRTTI KyShadowSortProcessor::ms_RTTI("KyShadowSortProcessor", &KyMaterialSwapProcessor::ms_RTTI);

KyShadowSortProcessor::KyShadowSortProcessor(KyMaterial* writeMaterial)
    : KyMaterialSwapProcessor(writeMaterial, KyMaterialInstance::kNoExtraData) {}

KyShadowSortProcessor::~KyShadowSortProcessor() {
    ReleaseCaches();
}

// The batches are raw owned pointers, so they are deleted before the array is cleared; the next
// call builds them anew.
void KyShadowSortProcessor::ReleaseCaches() {
    for (KyVisibleArray* batch : m_kBatches) tov::DeleteObject(batch);
    m_kBatches.clear();
    m_kBatches.shrink_to_fit();
    m_kKeys.clear();
    m_kKeys.shrink_to_fit();
    m_kSavedMaterials.clear();
    m_kSavedMaterials.shrink_to_fit();
}

void KyShadowSortProcessor::BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray&, void*) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    m_kKeys.clear();
    // Batches are emptied, not deleted, so there can be more of them than keys: after five states
    // and then two, three batches stay empty.
    for (KyVisibleArray* batch : m_kBatches) batch->RemoveAll();
    KyMaterial* writeMaterial = GetMaterial();
    for (uint32_t i = 0; i < visible.GetCount(); ++i) {
        KyRenderObject* object = visible.GetAt(i);
        const KyMaterialInstance* active = object != nullptr ? object->GetActiveMaterialInstance() : nullptr;
        // Pushed for null objects too, so that index i still matches the input list when materials
        // are restored.
        m_kSavedMaterials.push_back(active != nullptr ? active->GetMaterial() : nullptr);
        if (object == nullptr) continue;
        // The swap comes before precaching because the shader and the key are read from the
        // object's active state afterwards.
        if (writeMaterial != nullptr) object->ApplyMaterialAndActivate(writeMaterial, GetMaterialExtraData());
        if (renderer == nullptr || !renderer->PrecacheShader(object)) continue;
        KyShader* shader = object->GetActiveShader();
        const KyMaterialInstance* instance = object->GetActiveMaterialInstance();
        if (shader == nullptr || instance == nullptr) continue;
        const Key key{shader, instance->GetMaterial(), instance->GetMaterialExtraData()};
        size_t index = 0;
        while (index < m_kKeys.size() && (m_kKeys[index].shader != key.shader || m_kKeys[index].material != key.material ||
                                          m_kKeys[index].extraData != key.extraData))
            ++index;
        if (index == m_kKeys.size()) m_kKeys.push_back(key);
        if (index == m_kBatches.size()) {
            KyVisibleArray* batch = tov::NewObject<KyVisibleArray>(kBatchCapacity, kBatchCapacity);
            if (batch == nullptr) continue;
            m_kBatches.push_back(batch);
        }
        m_kBatches[index]->Add(object);
    }
    // Drawing must finish before the restore below, as the objects still carry the swapped
    // material. Batches go out in the order their states were first met.
    for (size_t i = 0; i < m_kKeys.size() && i < m_kBatches.size(); ++i)
        if (m_kBatches[i]->GetCount() > 0) m_kKeys[i].shader->RenderMeshes(m_kBatches[i]->GetBase(), m_kBatches[i]->GetCount());
    for (uint32_t i = 0; i < visible.GetCount() && i < m_kSavedMaterials.size(); ++i)
        if (KyRenderObject* object = visible.GetAt(i)) object->SetActiveMaterial(m_kSavedMaterials[i]);
    // Drops the material references but keeps the array's storage for the next call.
    m_kSavedMaterials.clear();
}
