// The shader sort processor: batches by shader and material, effect-state
// groups within a batch, individual draws, blended objects far to near.
#include "engine/main/render/processors/KyShaderSortProcessor.h"

#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/processors/KyDepthSort.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShader.h"

// Splits the visible set three ways and draws each part in turn: batches built by AddOpaque and
// drawn by DrawBuckets, then the objects in m_kIndividual, then the blended ones held in the
// output with their depths. Buckets, chains and nodes live in growable pools and refer to each
// other by index, because growing a pool can move it. A pass begins by setting the pool counts to
// zero, so records of an earlier pass are simply overwritten.
const KyRTTI KyShaderSortProcessor::ms_RTTI("KyShaderSortProcessor", &KyAlphaSortProcessor::ms_RTTI);

namespace {

template <typename T>
bool GrowPool(T*& pool, uint32_t& capacity, uint32_t size) {
    // Elements are moved as raw memory, so T must be a plain record without constructors or owned
    // data. The added part is uninitialised; pool and capacity change only on success.
    if (size <= capacity) return true;
    void* grown = tov::Realloc(pool, sizeof(T) * size);
    if (grown == nullptr) return false;
    pool = static_cast<T*>(grown);
    capacity = size;
    return true;
}

}  // namespace

// A hash size of 0 becomes 1, because AddOpaque takes a remainder by it. Sizes that cannot be
// allocated here are not fatal: the pools grow again on demand.
KyShaderSortProcessor::KyShaderSortProcessor(uint32_t bucketRecords, uint32_t hashSize, uint32_t objectNodes,
                                             uint32_t chainRecords)
    : m_uiHashSize(hashSize == 0 ? 1 : hashSize) {
    if (GrowPool(m_pkBuckets, m_uiBucketCapacity, bucketRecords))
        GrowPool(m_puiSlots, m_uiSlotCapacity, m_uiBucketCapacity * m_uiHashSize);
    GrowPool(m_pkNodes, m_uiNodeCapacity, objectNodes);
    GrowPool(m_pkChains, m_uiChainCapacity, chainRecords);
}

KyShaderSortProcessor::~KyShaderSortProcessor() {
    tov::Free(m_pkBuckets);
    tov::Free(m_puiSlots);
    tov::Free(m_pkChains);
    tov::Free(m_pkNodes);
}

void KyShaderSortProcessor::ReleaseCaches() {
    KyAlphaSortProcessor::ReleaseCaches();
    tov::Free(m_pkBuckets);
    tov::Free(m_puiSlots);
    tov::Free(m_pkChains);
    tov::Free(m_pkNodes);
    m_pkBuckets = nullptr;
    m_puiSlots = nullptr;
    m_pkChains = nullptr;
    m_pkNodes = nullptr;
    // Capacities go to zero with the pointers, or Take would hand out records in freed memory.
    // With the counts at zero GetBatchCount reports no batches.
    m_uiBucketCapacity = m_uiSlotCapacity = m_uiChainCapacity = m_uiNodeCapacity = 0;
    m_uiBucketCount = m_uiChainCount = m_uiNodeCount = 0;
    m_kBatch.Release();
    m_kIndividual.Release();
}

template <typename T>
uint32_t KyShaderSortProcessor::Take(T*& pool, uint32_t& capacity, uint32_t& count) {
    // Growth goes 0, 16, 32 and so on, and the index returned is the count before the increment. A
    // reference into this pool obtained before the call may dangle after it; an index stays valid.
    if (count == capacity && !GrowPool(pool, capacity, capacity == 0 ? 16 : capacity * 2)) return kNone;
    return count++;
}

uint32_t KyShaderSortProcessor::FindOrMakeBucket(KyShader* shader, KyMaterial* material, uint32_t extraData,
                                                 bool hasEffects) {
    // The search is linear, so its cost per object rises with the number of batches in the frame.
    for (uint32_t i = 0; i < m_uiBucketCount; ++i) {
        const Bucket& bucket = m_pkBuckets[i];
        if (bucket.shader == shader && bucket.material == material && bucket.extraData == extraData &&
            bucket.hasEffects == hasEffects)
            return i;
    }
    const uint32_t index = Take(m_pkBuckets, m_uiBucketCapacity, m_uiBucketCount);
    if (index == kNone) return kNone;
    // The slot array follows the bucket pool.
    if (!GrowPool(m_puiSlots, m_uiSlotCapacity, m_uiBucketCapacity * m_uiHashSize)) {
        // The record just taken is given back, or DrawBuckets would walk a bucket that was never
        // filled in.
        --m_uiBucketCount;
        return kNone;
    }
    m_pkBuckets[index] = {shader, material, extraData, hasEffects, kNone};
    uint32_t* slots = m_puiSlots + size_t{index} * m_uiHashSize;
    // The row must be cleared for each new bucket: it may hold chain indices of an earlier pass or
    // uninitialised memory.
    for (uint32_t i = 0; i < m_uiHashSize; ++i) slots[i] = kNone;
    return index;
}

void KyShaderSortProcessor::AddOpaque(KyRenderObject* object) {
    const KyMaterialInstance* instance = object->GetActiveMaterialInstance();
    const void* key = object->GetEffectState();
    // Objects without an active material instance share the null shader and null material, and
    // DrawBuckets draws such a batch object by object.
    const uint32_t bucketIndex =
        FindOrMakeBucket(instance != nullptr ? instance->GetCachedShader() : nullptr,
                         instance != nullptr ? instance->GetMaterial() : nullptr,
                         instance != nullptr ? instance->GetMaterialExtraData() : KyMaterialInstance::kNoExtraData,
                         key != nullptr);
    const uint32_t node = bucketIndex != kNone ? Take(m_pkNodes, m_uiNodeCapacity, m_uiNodeCount) : kNone;
    if (node == kNone) {
        // Out of memory: the object still draws, on its own.
        DrawAtOnce(object);
        return;
    }
    m_pkNodes[node] = {kNone, object};
    // References to the bucket and its slot are taken only now, after the last call that can grow
    // those two pools. Below this point only the chain pool can still move.
    Bucket& bucket = m_pkBuckets[bucketIndex];
    // The low four bits are dropped because aligned addresses hardly differ there. With 37 slots,
    // key 0x1230 becomes 291 and lands in slot 32; in bucket 2 that is entry 2 * 37 + 32 = 106. A
    // null key uses slot 0.
    uint32_t& slot =
        m_puiSlots[size_t{bucketIndex} * m_uiHashSize + (reinterpret_cast<uintptr_t>(key) >> 4) % m_uiHashSize];
    for (uint32_t chain = slot; chain != kNone; chain = m_pkChains[chain].nextInSlot) {
        Chain& group = m_pkChains[chain];
        // Different effect states can fall into one slot, so the key itself decides.
        if (group.key != key) continue;
        // The node goes in right after the last one of its group, which keeps the group together
        // and in visible order. States A, B, A give the list B1, A1, A2.
        m_pkNodes[node].next = m_pkNodes[group.lastNode].next;
        m_pkNodes[group.lastNode].next = node;
        group.lastNode = node;
        return;
    }
    // Without a chain record the object still joins the batch below; later objects of the same
    // state then just do not find its group.
    const uint32_t chain = Take(m_pkChains, m_uiChainCapacity, m_uiChainCount);
    if (chain != kNone) {
        m_pkChains[chain] = {node, node, key, slot};
        slot = chain;
    }
    // A new effect state starts a group at the front of the batch.
    m_pkNodes[node].next = bucket.firstNode;
    bucket.firstNode = node;
}

void KyShaderSortProcessor::DrawBuckets() {
    for (uint32_t i = 0; i < m_uiBucketCount; ++i) {
        const Bucket& bucket = m_pkBuckets[i];
        m_kBatch.RemoveAll();
        for (uint32_t node = bucket.firstNode; node != kNone; node = m_pkNodes[node].next)
            m_kBatch.Add(m_pkNodes[node].object);
        // The batch array holds the whole list by now, so the shader gets one contiguous array.
        if (bucket.shader != nullptr) {
            bucket.shader->RenderMeshes(m_kBatch.GetBase(), m_kBatch.GetCount());
        } else {
            for (uint32_t o = 0; o < m_kBatch.GetCount(); ++o) DrawAtOnce(m_kBatch.GetAt(o));
        }
    }
    m_kBatch.RemoveAll();
}

void KyShaderSortProcessor::BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray& output, void*) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    const KyPoint3 direction = GetViewDirection();
    const uint32_t first = output.GetCount();
    // The counts are reset before the early return, so a pass that draws nothing also reports no
    // batches.
    m_uiBucketCount = m_uiChainCount = m_uiNodeCount = 0;
    m_kIndividual.RemoveAll();
    if (renderer == nullptr || !ReserveDepths(first + visible.GetCount())) return;

    for (uint32_t i = 0; i < visible.GetCount(); ++i) {
        KyRenderObject* object = visible.GetAt(i);
        if (!renderer->PrecacheShader(object)) continue;
        // The order of the tests matters. An object flagged kNoDepthSort fails the first test even
        // when it blends and is drawn individually, while a blended one with an observed no-sorter
        // hint goes into the batches.
        if (IsBlendedAndSortable(object, m_bObserveNoSortHint)) AppendWithDepth(output, object, direction);
        else if (object->GetFlag(KyAVObject::kNoDepthSort)) m_kIndividual.Add(object);
        else AddOpaque(object);
    }
    DrawBuckets();
    for (uint32_t i = 0; i < m_kIndividual.GetCount(); ++i) DrawAtOnce(m_kIndividual.GetAt(i));
    // Blended last: ascending depth, drawn from the far end.
    const uint32_t count = output.GetCount();
    if (count > first + 1)
        KySortObjectsByDepth(output.GetBase(), m_pfDepths, static_cast<int32_t>(first), static_cast<int32_t>(count - 1));
    // The output is not reversed as in SortFarToNear but walked backwards. Using i - 1 lets the
    // unsigned index stop at first even when that is 0.
    for (uint32_t i = count; i > first; --i) DrawAtOnce(output.GetAt(i - 1));
    m_kIndividual.RemoveAll();
    // The output is emptied because the click would otherwise draw the blended objects a second
    // time.
    output.RemoveAll();
}
