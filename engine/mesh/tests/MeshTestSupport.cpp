/*
 * Starts and stops the engine's libraries around a test and moves meshes between streams, byte
 * vectors and index lists. SetUp starts the libraries in an order that TearDown reverses, and it
 * creates the stream that LoadBytes fills and Top reads. SaveToBytes works on a local stream of
 * its own, so saving leaves the objects already loaded in place.
 */
#include "engine/mesh/tests/MeshTestSupport.h"

#include <cstring>

#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

namespace meshtest {

std::vector<uint32_t> ReadIndices(const KyMesh* mesh) {
    std::vector<uint32_t> out;
    const KyDataStreamRef* ref = mesh->FindStreamRef(KySemantic::Index(), 0);
    KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
    if (stream == nullptr || stream->GetElementCount() == 0) return out;
    constexpr uint8_t kRead = KyDataStream::LOCK_READ | KyDataStream::LOCK_TOOL_READ;
    const auto* bytes = static_cast<const uint8_t*>(stream->Lock(kRead));
    if (bytes == nullptr) return out;
    const uint32_t size = stream->GetElement(0).m_format == KyDataStreamElement::F_UINT32_1 ? 4 : 2;
    for (uint32_t i = 0; i < stream->GetRecordCount(); ++i) {
        uint32_t value = 0;
        // The value starts at zero, so on a little-endian machine a 16-bit index fills the low
        // half and the upper half stays clear.
        std::memcpy(&value, bytes + static_cast<size_t>(i) * size, size);
        out.push_back(value);
    }
    stream->Unlock(kRead);
    return out;
}

void MeshTest::SetUp() {
    ASSERT_TRUE(tov::InternedStringTable::Init());
    KyMainInit();
    KySluicewayLibrary::InitWithWorkers(0);
    KyMeshLibrary::Init();
    m_stream = new KyStream();
}

void MeshTest::TearDown() {
    // The stream is deleted while the libraries are still running, since it can hold loaded
    // objects.
    delete m_stream;
    KyMeshLibrary::Shutdown();
    KySluicewayLibrary::Shutdown();
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
}

void MeshTest::UseWorkers(uint32_t workers) {
    KySluicewayLibrary::Shutdown();
    KySluicewayLibrary::InitWithWorkers(workers);
}

std::vector<uint8_t> MeshTest::SaveToBytes(const std::vector<KyObject*>& objects) {
    KyStream stream;
    for (KyObject* object : objects) stream.InsertObject(object);
    char* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(stream.Save(buffer, size));
    std::vector<uint8_t> bytes(buffer, buffer + size);
    // Save hands over ownership of its buffer, so the bytes are copied first and the buffer is
    // freed here.
    tov::Free(buffer);
    return bytes;
}

bool MeshTest::LoadBytes(const std::vector<uint8_t>& bytes) {
    return m_stream->Load(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace meshtest
