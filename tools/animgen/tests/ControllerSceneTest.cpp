// fv_animgen's controller scene: every controller loads and follows its
// curve, and the check sees a controller that stops following it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/animation/controllers/KyInterpController.h"
#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tools/animgen/ControllerScene.h"
#include "tools/kyf/FVBox.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

namespace {

class ControllerSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyAnimationLibrary::Init();
        kyf::RegisterBoxLoader();
    }
    void TearDown() override {
        kyf::UnregisterBoxLoader();
        KyAnimationLibrary::Shutdown();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // The scene saved and loaded back.
    std::vector<KyPointer<KyObject>> RoundTrip() {
        KyStream out;
        for (const KyPointer<KyObject>& object : animgen::BuildControllerScene()) out.InsertObject(object);
        char* buffer = nullptr;
        uint32_t size = 0;
        EXPECT_TRUE(out.Save(buffer, size));
        KyStream in;
        const bool loaded = in.Load(buffer, size);
        tov::Free(buffer);
        EXPECT_TRUE(loaded) << in.GetLastErrorMessage();
        std::vector<KyPointer<KyObject>> objects;
        for (uint32_t i = 0; i < in.GetObjectCount(); ++i) objects.emplace_back(in.GetObjectAt(i));
        return objects;
    }
};

TEST_F(ControllerSceneTest, EveryControllerOfTheLoadedSceneFollowsItsCurve) {
    const std::vector<KyPointer<KyObject>> objects = RoundTrip();
    ASSERT_EQ(objects.size(), 2u);
    const animgen::ControllerCheck result = animgen::CheckControllerScene(objects);
    EXPECT_EQ(result.controllers, 14u);
    EXPECT_GE(result.checks, 14u * animgen::kControllerSamples);
    EXPECT_EQ(result.differ, 0u) << result.firstDifference;
}

TEST_F(ControllerSceneTest, AControllerThatStopsWritingIsSeen) {
    const std::vector<KyPointer<KyObject>> objects = RoundTrip();
    auto* stage = KyDynamicCast<KyNode>(objects[0].Get());
    ASSERT_NE(stage, nullptr);
    auto* turner = KyDynamicCast<KyAVObject>(stage->GetAt(0));
    ASSERT_NE(turner, nullptr);
    auto* controller = KyDynamicCast<KyInterpController>(turner->GetControllers());
    ASSERT_NE(controller, nullptr);
    controller->SetManagerControlled(true);
    const animgen::ControllerCheck result = animgen::CheckControllerScene(objects);
    EXPECT_GT(result.differ, 0u);
    EXPECT_NE(result.firstDifference.find("KyTransformController"), std::string::npos) << result.firstDifference;
}

TEST_F(ControllerSceneTest, The20500CopiesLoseTheirMultiTargetControllersInBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const kyf::Bytes bytes = animgen::WriteMultiTargetFile(bigEndian);
        KyStream in;
        ASSERT_TRUE(in.Load(bytes.data(), static_cast<uint32_t>(bytes.size()))) << in.GetLastErrorMessage();
        std::vector<KyPointer<KyObject>> objects;
        for (uint32_t i = 0; i < in.GetObjectCount(); ++i) objects.emplace_back(in.GetObjectAt(i));
        const animgen::ControllerCheck result = animgen::CheckMultiTargetFile(objects);
        EXPECT_EQ(result.controllers, 2u);
        EXPECT_EQ(result.differ, 0u) << result.firstDifference;
    }
}

TEST_F(ControllerSceneTest, The20309CopiesConvertTheirMorpherAndBoneLevelsInBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const kyf::Bytes bytes = animgen::WriteOlderGeometryFile(bigEndian);
        KyStream in;
        ASSERT_TRUE(in.Load(bytes.data(), static_cast<uint32_t>(bytes.size()))) << in.GetLastErrorMessage();
        std::vector<KyPointer<KyObject>> objects;
        for (uint32_t i = 0; i < in.GetObjectCount(); ++i) objects.emplace_back(in.GetObjectAt(i));
        const animgen::ControllerCheck result = animgen::CheckOlderGeometryFile(objects);
        EXPECT_EQ(result.controllers, 2u);
        EXPECT_GE(result.checks, 10u);
        EXPECT_EQ(result.differ, 0u) << result.firstDifference;
    }
}

TEST_F(ControllerSceneTest, A20500CopyCutShortIsRefused) {
    kyf::Bytes bytes = animgen::WriteMultiTargetFile(false);
    bytes.resize(bytes.size() - 40);
    KyStream in;
    EXPECT_FALSE(in.Load(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

}  // namespace
