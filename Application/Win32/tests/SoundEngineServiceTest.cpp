// The sound engine's life inside the program: what its start-up leaves
// registered with the engine.
#include <gtest/gtest.h>

#include "Application/Win32/session/audio/SoundEngineService.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/plugin/PluginRegistry.h"
#include "audio/tone/ToneDesignerFX.h"
#include "tov/Object/SmartPointer.h"

namespace {

TEST(SoundEngineService, StartUpRegistersTheToneEffect) {
    tov::SmartPointer<SoundEngineService> service(new SoundEngineService());
    // Later steps need a running engine, so the test stops here if the start-up does not complete.
    ASSERT_EQ(service->OnInit(), tov::kStepComplete);
    ASSERT_TRUE(AU::SoundEngine::IsInitialized());

    // The key is made of the plug-in's id, its company's id and its type; the registry finds the
    // effect by all three together.
    const AuPluginID key = AU::AuMakePluginKey(ToneDesignerFX::kPluginId,
                                               ToneDesignerFX::kCompanyId, AU::AuPluginTypeEffect);
    AU::IAuPlugin* plugin = nullptr;
    ASSERT_EQ(CAuPluginRegistry::Get().CreatePlugin(&CAuPluginAllocator::Default(), key, plugin),
              AU_Success);
    AU::AuPluginInfo info;
    plugin->GetPluginInfo(info);
    EXPECT_EQ(info.type, AU::AuPluginTypeEffect);
    // The plug-in ends with the allocator that created it, and before the engine is shut down.
    plugin->Term(&CAuPluginAllocator::Default());
    // The parameters are a separate object under the same key, with their own creation and their
    // own Term.
    AU::IAuPluginParam* params = nullptr;
    ASSERT_EQ(
        CAuPluginRegistry::Get().CreatePluginParams(&CAuPluginAllocator::Default(), key, params),
        AU_Success);
    ASSERT_NE(params, nullptr);
    params->Term(&CAuPluginAllocator::Default());

    EXPECT_EQ(service->OnShutdown(), tov::kStepComplete);
    EXPECT_FALSE(AU::SoundEngine::IsInitialized());
    // The engine's table went with it; a second start registers afresh.
    EXPECT_EQ(CAuPluginRegistry::Get().FindPlugin(key), nullptr);
    // The same service object is started again, so a shutdown must leave it fit for another
    // OnInit.
    ASSERT_EQ(service->OnInit(), tov::kStepComplete);
    EXPECT_NE(CAuPluginRegistry::Get().FindPlugin(key), nullptr);
    EXPECT_EQ(service->OnShutdown(), tov::kStepComplete);
}

}  // namespace
