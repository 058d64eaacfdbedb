// KyShadowSortProcessor: how a shadow click draws its casters: the write
// material of the light's kind is swapped onto every visible object, the
// objects that end up with the same shader state are drawn by one call of
// that shader, and every object gets its own active material back. The
// shadow manager owns one per light kind. Main thread; the batches keep
// their storage between calls, so a frame's batching allocates nothing
// once they have grown.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/materials/KyMaterialSwapProcessor.h"
#include "engine/main/render/KyVisibleArray.h"

class KyMaterial;
class KyShader;

class KyShadowSortProcessor : public KyMaterialSwapProcessor {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    // Objects of a batch, and how a full batch grows.
    static constexpr uint32_t kBatchCapacity = 1024;

    // Null: the casters keep their own materials (still batched).
    explicit KyShadowSortProcessor(KyMaterial* writeMaterial);
    ~KyShadowSortProcessor() override;

    // Draws the visible objects batched by shader state; the output list
    // and the data are not used. Objects whose shader cannot be prepared
    // are not drawn, yet get their material back.
    void BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray& output, void* data) override;
    void ReleaseCaches() override;

    // The batches of the last call (some may be empty).
    uint32_t GetBatchCount() const { return static_cast<uint32_t>(m_kBatches.size()); }
    uint32_t GetKeyCount() const { return static_cast<uint32_t>(m_kKeys.size()); }

private:
    // One shader state: objects share a batch only when all three match.
    struct Key {
        KyShader* shader;
        KyMaterial* material;
        uint32_t extraData;
    };

    std::vector<Key> m_kKeys;
    std::vector<KyVisibleArray*> m_kBatches;             // owned, by key index
    std::vector<KyPointer<KyMaterial>> m_kSavedMaterials;  // in input order
};
