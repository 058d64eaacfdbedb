// What a kernel sees: one workload (a block of a task's elements) with one
// stream block per input and output, and the kernel interface itself.
#pragma once

#include <cstdint>

#include "engine/main/system/KyString.h"
#include "engine/sluiceway/KySluicewayPool.h"
#include "tov/Memory/Memory.h"

class KySluicewayKernel;

// One stream's part of a block. Element e (e < m_count) lies at
// m_base + m_byteOffset + e × m_stride. A stream without data gives an
// all-zero block, which kernels must accept.
struct KySluicewayStreamBlock {
    char* m_base = nullptr;      // the stream's data plus its offset
    uint32_t m_byteOffset = 0;   // of the block's first element (0 for a fixed input)
    uint32_t m_count = 0;        // elements of this block (a fixed input: all)
    uint32_t m_stride = 0;       // bytes per element

    template <typename T>
    T* Element(uint32_t index) const {
        return reinterpret_cast<T*>(m_base + m_byteOffset + static_cast<uint64_t>(index) * m_stride);
    }
};

// The argument of Execute: inputs first, then outputs, in binding order.
struct KySluicewayWorkload {
    KySluicewayStreamBlock* m_blocks = nullptr;
    uint32_t m_blockCapacity = 0;
    uint16_t m_inputCount = 0;
    uint16_t m_outputCount = 0;
    uint32_t m_elementCount = 0;   // of this block
    uint32_t m_firstElement = 0;   // index of the block's first element in the task
    KySluicewayKernel* m_kernel = nullptr;

    const KySluicewayStreamBlock& GetInput(uint32_t index) const { return m_blocks[index]; }
    const KySluicewayStreamBlock& GetOutput(uint32_t index) const { return m_blocks[m_inputCount + index]; }

    ~KySluicewayWorkload() { tov::Free(m_blocks); }
};

// Runs on worker threads, several blocks of one task at a time: a kernel
// takes no lock and writes only its own block's elements.
class KySluicewayKernel {
public:
    explicit KySluicewayKernel(const char* name) : m_name(name) {}
    virtual ~KySluicewayKernel() = default;
    virtual void Reserved() {}
    virtual void Execute(KySluicewayWorkload& workload) = 0;
    virtual uint32_t GetReserved0() const { return 0; }
    virtual uint32_t GetReserved1() const { return 0; }
    virtual bool GetReservedFlag() const { return false; }

    const char* GetName() const { return m_name.GetText(); }

    KY_SLUICEWAY_ALLOCATION

private:
    KyString m_name;
};

// Does nothing: the kernel of every workflow's sync task.
class KyNopKernel : public KySluicewayKernel {
public:
    KyNopKernel() : KySluicewayKernel("KyNopKernel") {}
    void Execute(KySluicewayWorkload&) override {}
};
