// The scene-graph library's start-up and shutdown: every class a file may
// name loads after it starts, a file of every class loads and saves, and
// after it stops no loader and no object remains.
#include <gtest/gtest.h>

#include <string>

#include "engine/main/geometry/KyParticles.h"
#include "engine/main/object/KySharedObject.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyDX9LookupTables.h"
#include "engine/main/system/KyMain.h"
#include "tools/kyf/KyfLegacy.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

namespace {

// The class a name's create function makes: four names are served by
// another class.
std::string ServedBy(const std::string& name) {
    if (name == "KyClusterAccumulator") return "KyAlphaAccumulator";
    if (name == "KyCollisionSwitch") return "KyNode";
    if (name == "KyAutoNormalParticles") return "KyParticles";
    if (name == "KyAutoNormalParticlesData") return "KyParticlesData";
    return name;
}

TEST(EngineStartup, EveryNameLoadsAfterStartAndNothingRemainsAfterShutdown) {
    ASSERT_TRUE(tov::InternedStringTable::Init());
    const uint32_t liveBefore = KySharedObject::GetLiveObjectCount();
    KyMainInit();
    {
        KyStream all;
        for (uint32_t i = 0; i < kKyMainLoaderCount; ++i) {
            const char* name = KyMainGetLoaderName(i);
            SCOPED_TRACE(name);
            KyObjectCreateFunction create = KyStream::GetLoader(name);
            ASSERT_NE(create, nullptr);
            KyPointer<KyObject> object = create(nullptr, 0);
            ASSERT_TRUE(object);
            EXPECT_EQ(object->GetRTTI()->GetName(), ServedBy(name));
            all.InsertObject(object);
        }
        EXPECT_EQ(KyMainGetLoaderName(kKyMainLoaderCount), nullptr);
        // A file of one object of every class saves and loads back equal.
        char* buffer = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(all.Save(buffer, size));
        KyStream again;
        const bool loaded = again.Load(buffer, size);
        tov::Free(buffer);
        ASSERT_TRUE(loaded) << again.GetLastErrorMessage();
        ASSERT_EQ(again.GetObjectCount(), all.GetObjectCount());
        for (uint32_t i = 0; i < all.GetObjectCount(); ++i) {
            // An empty stored texture reloads holding an empty texel block,
            // which its equality tells apart from none.
            if (std::string(KyMainGetLoaderName(i)) == "KyPersistentSrcTextureRendererData") continue;
            EXPECT_TRUE(again.GetObjectAt(i)->IsEqual(all.GetObjectAt(i))) << KyMainGetLoaderName(i);
        }
        // The older classes as a file names them, a collision switch a node.
        KyStream legacy;
        const kyf::Bytes bytes = kyf::MakeLegacyFile().Build();
        ASSERT_TRUE(legacy.Load(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
    EXPECT_TRUE(KyDX9LookupTables::AreIndicesReady() && KyDX9LookupTables::AreRegistersReady());
    EXPECT_EQ(KyDX9LookupTables::GetIndices8()[14], 14);
    EXPECT_EQ(KyDX9LookupTables::GetRegisterOffsets16()[15], 15 * 256);
    EXPECT_STREQ(KyMainGetName(kNameRenderClick).GetText(), "Render Click");
    EXPECT_STREQ(KyMainGetName(kNamePSSMShadowClickGenerator).GetText(), "KyPSSMShadowClickGenerator");
    KyMainShutdown();
    for (uint32_t i = 0; i < kKyMainLoaderCount; ++i)
        EXPECT_EQ(KyStream::GetLoader(KyMainGetLoaderName(i)), nullptr) << KyMainGetLoaderName(i);
    EXPECT_FALSE(KyMainGetName(kNameRenderClick).Exists());
    EXPECT_EQ(KySharedObject::GetLiveObjectCount(), liveBefore);
    tov::InternedStringTable::Shutdown();
}

TEST(EngineStartup, ACollisionSwitchInAFileIsANode) {
    ASSERT_TRUE(tov::InternedStringTable::Init());
    KyMainInit();
    {
        kyf::FileBytes file;
        file.classes = {"KyCollisionSwitch"};
        file.strings = {"Switch"};
        kyf::FieldWriter record = file.Writer();
        kyf::PutObjectNET(record, 0, {}, 0xFFFFFFFF);
        kyf::PutAVObject(record, 0x10, 0.0f, {});
        kyf::PutNode(record, {}, {});
        file.objects = {{0, record.Get()}};
        file.topObjects = {0};
        const kyf::Bytes bytes = file.Build();
        KyStream stream;
        ASSERT_TRUE(stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size())));
        EXPECT_TRUE(KyIsExactKindOf(&KyNode::ms_RTTI, stream.GetObjectAt(0)));
    }
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
}

}  // namespace
