#include "engine/mesh/tests/MeshTestSupport.h"

#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

namespace meshtest {

void MeshTest::SetUp() {
    ASSERT_TRUE(tov::InternedStringTable::Init());
    KyMainInit();
    KySluicewayLibrary::InitWithWorkers(0);
    KyMeshLibrary::Init();
    m_stream = new KyStream();
}

void MeshTest::TearDown() {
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
    tov::Free(buffer);
    return bytes;
}

bool MeshTest::LoadBytes(const std::vector<uint8_t>& bytes) {
    return m_stream->Load(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace meshtest
