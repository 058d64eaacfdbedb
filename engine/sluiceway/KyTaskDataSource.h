// The interface through which a task stream reads its memory from an owner
// that locks it by region (the mesh library's data streams). The task system
// asks for the region's element count and stride, locks the region while a
// workflow runs and unlocks it when the workflow completes, and says when a
// task starts to read or write the source.
#pragma once

#include <cstdint>

class KyTaskDataSource {
public:
    // Task lock mask bits.
    static constexpr uint8_t kTaskRead = 0x01;
    static constexpr uint8_t kTaskWrite = 0x02;

    virtual ~KyTaskDataSource() = default;
    // Records of the region; 0 for a region the source does not have.
    virtual uint32_t GetRegionCount(uint32_t region) const = 0;
    virtual uint32_t GetStride() const = 0;
    // The region's first record, locked with the task lock mask; null when
    // the lock is refused or the region does not exist.
    virtual void* LockRegion(uint32_t region) = 0;
    virtual void Unlock() = 0;
    // A task writes the source (producer attached).
    virtual void AddTaskWriter() = 0;
    // A task reads the source (consumer attached).
    virtual void AddTaskReader() = 0;
    virtual uint8_t GetTaskLockMask() const = 0;
    virtual void ResetTaskLockMask() = 0;
};
