// KyIndexStreamLock: a scoped lock of a mesh's index stream (index 0) for
// code that writes primitives (particle quads). A mesh without indices
// keeps its first plain vertex stream reference instead, unlocked, with
// indexed 0. The stream is unlocked with the same mask on destruction.
#pragma once

#include <cstdint>

#include "engine/mesh/data/KyDataStreamElement.h"

class KyDataStreamRef;
class KyMesh;

class KyIndexStreamLock {
public:
    KyIndexStreamLock(const KyMesh* mesh, uint32_t primitiveType, uint16_t primitiveCount, uint8_t lockMask);
    ~KyIndexStreamLock();
    KyIndexStreamLock(const KyIndexStreamLock&) = delete;
    KyIndexStreamLock& operator=(const KyIndexStreamLock&) = delete;

    // The index stream's reference, or the vertex stream's for a mesh
    // without indices; null when the mesh has neither.
    KyDataStreamRef* GetStreamRef() const { return m_ref; }
    const KyDataStreamElement& GetElement() const { return m_element; }
    uint16_t GetPrimitiveCount() const { return m_primitiveCount; }
    uint32_t GetPrimitiveType() const { return m_primitiveType; }
    bool IsIndexed() const { return m_indexed != 0; }
    // The locked indices; null when nothing is locked.
    void* GetBuffer() const { return m_buffer; }
    uint8_t GetLockMask() const { return m_lockMask; }

private:
    KyDataStreamRef* m_ref = nullptr;    // not counted: the mesh holds it
    KyDataStreamElement m_element;       // the index element (offset, format)
    uint16_t m_primitiveCount = 0;       // as the caller gave it
    uint32_t m_primitiveType = 0;        // as the caller gave it
    uint8_t m_indexed = 0;               // 1 when the mesh has indices
    void* m_buffer = nullptr;            // the lock's buffer
    uint8_t m_lockMask = 0;
};
