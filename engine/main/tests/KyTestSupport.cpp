// The engine tests' set-up and test classes.
#include "engine/main/tests/KyTestSupport.h"

#include "tools/kyf/FVBox.h"
#include "tov/Memory/Memory.h"

namespace kytest {

KY_IMPLEMENT_RTTI(TestController, KyTimeController)
KY_IMPLEMENT_CLONING(TestController)
void TestController::CopyMembers(TestController* clone, KyCloneContext& context) {
    // Chains to the base first, so its own members are copied too. updates and lastTime are left
    // out on purpose of the copy: a clone does not take over its source's count.
    KyTimeController::CopyMembers(clone, context);
    clone->streamable = streamable;
    clone->transform = transform;
}

KY_IMPLEMENT_RTTI(TestProperty, KyProperty)
KY_IMPLEMENT_CLONING(TestProperty)
void TestProperty::CopyMembers(TestProperty* clone, KyCloneContext& context) {
    KyProperty::CopyMembers(clone, context);
    clone->m_type = m_type;
}

KY_IMPLEMENT_RTTI(TestEffect, KyDynamicEffect)
KY_IMPLEMENT_CLONING(TestEffect)
void TestEffect::CopyMembers(TestEffect* clone, KyCloneContext& context) {
    KyDynamicEffect::CopyMembers(clone, context);
}

void EngineTest::SetUp() {
    // The string table comes up before the library and goes down after it in TearDown, which
    // undoes these steps in reverse.
    ASSERT_TRUE(tov::InternedStringTable::Init());
    KyMainInit();
    // A record names its class as text, and the loader registered under that name creates the
    // object; the three test classes need one each before a file holding them can be loaded.
    KyStream::RegisterLoader("TestController", &KyCreateObject<TestController>);
    KyStream::RegisterLoader("TestProperty", &KyCreateObject<TestProperty>);
    KyStream::RegisterLoader("TestEffect", &KyCreateObject<TestEffect>);
    kyf::RegisterBoxLoader();
    m_stream = new KyStream();
    KyAVObject::SetDefaultUpdateProcess(new KyUpdateProcess());
}

void EngineTest::TearDown() {
    KyAVObject::SetDefaultUpdateProcess(nullptr);
    delete m_stream;
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
}

std::vector<uint8_t> EngineTest::SaveToBytes(const std::vector<KyObject*>& objects) {
    KyStream stream;
    for (KyObject* object : objects) stream.InsertObject(object);
    char* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(stream.Save(buffer, size));
    // The bytes are copied out because the buffer Save hands back belongs to the caller, who must
    // release it with tov::Free.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    tov::Free(buffer);
    return bytes;
}

bool EngineTest::LoadBytes(const std::vector<uint8_t>& bytes) {
    return m_stream->Load(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace kytest
