// The index-stream lock.
#include "engine/mesh/mesh/KyIndexStreamLock.h"

#include "engine/main/object/KyStandardSemantics.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/data/KyDataStreamRef.h"
#include "engine/mesh/mesh/KyMesh.h"

namespace {
constexpr uint32_t kIndexSemantic = 16;  // KyStandardSemantics' "INDEX"
}  // namespace

KyIndexStreamLock::KyIndexStreamLock(const KyMesh* mesh, uint32_t primitiveType, uint16_t primitiveCount,
                                     uint8_t lockMask)
    : m_primitiveCount(primitiveCount), m_primitiveType(primitiveType), m_lockMask(lockMask) {
    if (mesh == nullptr) return;
    uint32_t element = 0;
    m_ref = mesh->FindStreamRef(KyStandardSemantics::Get(kIndexSemantic), 0, 0, &element);
    if (m_ref != nullptr) {
        m_indexed = 1;
        KyDataStream* stream = m_ref->GetDataStream();
        if (stream == nullptr) return;
        if (element < stream->GetElementCount()) m_element = stream->GetElement(element);
        m_buffer = stream->Lock(lockMask);
        return;
    }
    m_ref = mesh->FindVertexStreamRef();
}

KyIndexStreamLock::~KyIndexStreamLock() {
    if (m_buffer == nullptr || m_ref == nullptr) return;
    KyDataStream* stream = m_ref->GetDataStream();
    if (stream != nullptr && stream->IsLocked()) stream->Unlock(m_lockMask);
}
