// Task streams and their lists of tasks.
#include "engine/sluiceway/KySluicewayStream.h"

#include "engine/sluiceway/KySluicewayTask.h"

// Fills the lowest empty slot first, so holes left by Remove are used again before the list grows.
// The same task added twice takes two slots.
bool KySluicewayTaskList::Add(KySluicewayTask* task) {
    for (uint16_t slot = 0; slot < m_used; ++slot) {
        if (m_slots[slot] != nullptr) continue;
        m_slots[slot] = task;
        ++m_taskCount;
        return true;
    }
    // Slots are counted in 16 bits: at 65535 the increment below would wrap to 0.
    if (m_used == 0xFFFF) return false;
    if (m_used == m_slotCount) {
        auto** slots = static_cast<KySluicewayTask**>(tov::Malloc(sizeof(KySluicewayTask*) * (m_slotCount + 1u)));
        // Nothing has changed yet, so a failed allocation leaves the list as it was.
        if (slots == nullptr) return false;
        for (uint16_t slot = 0; slot < m_used; ++slot) slots[slot] = m_slots[slot];
        tov::Free(m_slots);
        m_slots = slots;
        ++m_slotCount;
    }
    m_slots[m_used++] = task;
    ++m_taskCount;
    return true;
}

// Empties the first matching slot without moving the others or lowering m_used, so a loop over
// slot indexes stays valid while entries go; readers must skip nulls.
bool KySluicewayTaskList::Remove(KySluicewayTask* task) {
    for (uint16_t slot = 0; slot < m_used; ++slot) {
        if (m_slots[slot] != task) continue;
        m_slots[slot] = nullptr;
        --m_taskCount;
        return true;
    }
    return false;
}

KySluicewayStream::KySluicewayStream(void* data, uint16_t stride, uint32_t elementCount, bool fixedInput)
    : m_flags(fixedInput ? kFixedInput : 0), m_stride(stride), m_data(data), m_elementCount(elementCount) {}

KySluicewayStream::~KySluicewayStream() {
    UnbindAll();
}

void KySluicewayStream::UnbindAll() {
    for (uint16_t slot = 0; slot < m_consumers.GetUsed(); ++slot)
        if (KySluicewayTask* task = m_consumers.GetAt(slot)) task->RemoveInput(this);
    for (uint16_t slot = 0; slot < m_producers.GetUsed(); ++slot)
        if (KySluicewayTask* task = m_producers.GetAt(slot)) task->RemoveOutput(this);
}

void KySluicewayStream::SetData(void* data) {
    if (data == m_data) return;
    m_data = data;
    ReleaseBindings();
}

void KySluicewayStream::SetStride(uint16_t stride) {
    if (stride == m_stride) return;
    m_stride = stride;
    ReleaseBindings();
}

void KySluicewayStream::SetElementCount(uint32_t count) {
    // Before the equality test, so setting even the same count ends the tracking.
    m_flags &= static_cast<uint8_t>(~kTrackCount);
    if (count == m_elementCount) return;
    m_elementCount = count;
    ReleaseBindings();
}

void KySluicewayStream::SetDataSource(KyTaskDataSource* source, bool trackCount, uint32_t region,
                                      uint32_t offset) {
    // A null source keeps the stride and count last set.
    if (source != nullptr) {
        m_stride = static_cast<uint16_t>(source->GetStride());
        m_elementCount = source->GetRegionCount(region);
        if (m_consumers.GetTaskCount() > 0) source->AddTaskReader();
        if (m_producers.GetTaskCount() > 0) source->AddTaskWriter();
    }
    m_source = source;
    m_flags = trackCount ? (m_flags | kTrackCount) : (m_flags & ~kTrackCount);
    m_region = region;
    m_offset = offset;
    ReleaseBindings();
}

// The tasks stay in both lists; each is only told to drop its analysis. One that both reads and
// writes the stream is told twice.
void KySluicewayStream::ReleaseBindings() {
    for (const KySluicewayTaskList* list : {&m_consumers, &m_producers})
        for (uint16_t slot = 0; slot < list->GetUsed(); ++slot)
            if (KySluicewayTask* task = list->GetAt(slot)) task->Unanalyse();
}

// With stride 16 and 100 elements, index 3 gives 48, while index 100 gives 0, the same as the
// first element. m_offset is not added.
uint32_t KySluicewayStream::GetByteOffset(uint32_t index) const {
    if (index >= m_elementCount || m_data == nullptr) return 0;
    return index * m_stride;
}
