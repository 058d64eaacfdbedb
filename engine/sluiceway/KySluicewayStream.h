// A task stream: an array of elements that tasks read (consumers) or write
// (producers), either memory the client points at or a region of a data
// source locked for the length of each run. Owned by the client that binds
// it; its setters must not race with a run that uses it (the task locks
// held during a run keep binding changes out, not stream setters).
#pragma once

#include <cstdint>

#include "engine/sluiceway/KyTaskDataSource.h"
#include "engine/sluiceway/KySluicewayPool.h"
#include "tov/Memory/Memory.h"

class KySluicewayTask;

// The tasks of one side of a stream. Removal empties a slot; insertion
// reuses the first empty slot before appending.
class KySluicewayTaskList {
public:
    KySluicewayTaskList() = default;
    ~KySluicewayTaskList() { tov::Free(m_slots); }
    KySluicewayTaskList(const KySluicewayTaskList&) = delete;
    KySluicewayTaskList& operator=(const KySluicewayTaskList&) = delete;

    bool Add(KySluicewayTask* task);
    bool Remove(KySluicewayTask* task);
    // Slots below this may be empty (null).
    uint16_t GetUsed() const { return m_used; }
    KySluicewayTask* GetAt(uint16_t slot) const { return m_slots[slot]; }
    uint16_t GetTaskCount() const { return m_taskCount; }

private:
    KySluicewayTask** m_slots = nullptr;
    uint16_t m_slotCount = 0;
    uint16_t m_used = 0;
    uint16_t m_taskCount = 0;  // slots that are not empty
};

class KySluicewayStream {
public:
    static constexpr uint8_t kFixedInput = 0x01;  // every block gets the whole stream
    static constexpr uint8_t kTrackCount = 0x02;  // the count is read from the source at every prepare

    KySluicewayStream(void* data = nullptr, uint16_t stride = 0, uint32_t elementCount = 0,
                      bool fixedInput = false);
    // Unbinds the stream from every task first.
    ~KySluicewayStream();
    KySluicewayStream(const KySluicewayStream&) = delete;
    KySluicewayStream& operator=(const KySluicewayStream&) = delete;

    // Each releases the bindings of the tasks when the value changes.
    void SetData(void* data);
    void SetStride(uint16_t stride);
    // Also clears track-count.
    void SetElementCount(uint32_t count);
    // Stride and count come from the source (for the region); a null source
    // keeps them.
    void SetDataSource(KyTaskDataSource* source, bool trackCount, uint32_t region, uint32_t offset);
    // Every task bound to the stream is analysed again at its next run.
    void ReleaseBindings();
    // index × stride for an element of the stream with data, else 0.
    uint32_t GetByteOffset(uint32_t index) const;

    uint8_t GetFlags() const { return m_flags; }
    bool IsFixedInput() const { return (m_flags & kFixedInput) != 0; }
    void* GetData() const { return m_data; }
    uint16_t GetStride() const { return m_stride; }
    uint32_t GetElementCount() const { return m_elementCount; }
    KyTaskDataSource* GetDataSource() const { return m_source; }
    uint32_t GetRegion() const { return m_region; }
    uint32_t GetOffset() const { return m_offset; }
    const KySluicewayTaskList& GetConsumers() const { return m_consumers; }
    const KySluicewayTaskList& GetProducers() const { return m_producers; }
    // The data plus the source offset (null without data).
    char* GetBase() const { return m_data != nullptr ? static_cast<char*>(m_data) + m_offset : nullptr; }

    KY_SLUICEWAY_ALLOCATION

private:
    friend class KySluicewayTask;
    void UnbindAll();

    uint8_t m_flags = 0;
    uint8_t m_refreshed = 0;  // the source is locked for the current run
    uint16_t m_stride = 0;
    KySluicewayTaskList m_consumers;
    KySluicewayTaskList m_producers;
    void* m_data = nullptr;
    KyTaskDataSource* m_source = nullptr;
    uint32_t m_region = 0;
    uint32_t m_offset = 0;
    uint32_t m_elementCount = 0;
};
