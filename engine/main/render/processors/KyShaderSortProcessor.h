// KyShaderSortProcessor: the processor of the game's views. Opaque objects
// are batched: those whose active material instance has the same shader,
// material and extra data (and that agree on having effects or not) go to
// their shader in one RenderMeshes call, grouped inside the batch by their
// effect state. Objects flagged not to be sorted are drawn one by one after
// the batches; blended objects last, far to near. Objects whose shader the
// renderer cannot prepare are dropped.
//
// Its pools (buckets, effect-state groups, object nodes) and arrays are reset
// by count every frame and only grow, so a frame after warm-up allocates
// nothing; ReleaseCaches frees them. The drawing thread.
#pragma once

#include <cstdint>

#include "engine/main/render/processors/KyRenderListProcessor.h"

class KyMaterial;
class KyShader;

class KyShaderSortProcessor : public KyAlphaSortProcessor {
public:
    static const KyRTTI ms_RTTI;
    // Initial pool sizes and the bucket count of each batch's effect-state
    // table; the render service and the game use (32, 37, 512, 128).
    KyShaderSortProcessor(uint32_t bucketRecords, uint32_t hashSize, uint32_t objectNodes, uint32_t chainRecords);
    ~KyShaderSortProcessor() override;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // Draws everything itself; the output is left empty.
    void BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray& output, void* data) override;
    void ReleaseCaches() override;

    // Batches drawn in the last BeforeProcessList.
    uint32_t GetBatchCount() const { return m_uiBucketCount; }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    // One batch: what its objects share, its chain of objects, and where its
    // effect-state table starts in the slot array.
    struct Bucket {
        KyShader* shader;
        KyMaterial* material;
        uint32_t extraData;
        bool hasEffects;
        uint32_t firstNode;
    };
    // The objects of one effect state within a batch: first and last node,
    // the state, and the next group of the same table slot.
    struct Chain {
        uint32_t firstNode;
        uint32_t lastNode;
        const void* key;
        uint32_t nextInSlot;
    };
    struct Node {
        uint32_t next;
        KyRenderObject* object;
    };

    // A pool's next record, growing it (doubling, 16 when empty); kNone when
    // no room can be had.
    template <typename T>
    uint32_t Take(T*& pool, uint32_t& capacity, uint32_t& count);
    void AddOpaque(KyRenderObject* object);
    uint32_t FindOrMakeBucket(KyShader* shader, KyMaterial* material, uint32_t extraData, bool hasEffects);
    void DrawBuckets();

    Bucket* m_pkBuckets = nullptr;
    uint32_t m_uiBucketCapacity = 0;
    uint32_t m_uiBucketCount = 0;
    // Each bucket's effect-state table: m_uiHashSize slots of chain indices.
    uint32_t* m_puiSlots = nullptr;
    uint32_t m_uiSlotCapacity = 0;
    Chain* m_pkChains = nullptr;
    uint32_t m_uiChainCapacity = 0;
    uint32_t m_uiChainCount = 0;
    Node* m_pkNodes = nullptr;
    uint32_t m_uiNodeCapacity = 0;
    uint32_t m_uiNodeCount = 0;
    uint32_t m_uiHashSize;
    KyVisibleArray m_kBatch{1024, 1024};
    KyVisibleArray m_kIndividual{1024, 1024};
};
