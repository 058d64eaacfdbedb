// fv_animgen's controller scene: every controller loads and follows its
// curve, and the check sees a controller that stops following it.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "engine/animation/controllers/KyInterpController.h"
#include "engine/animation/controllers/KyMeshControllers.h"
#include "engine/animation/controllers/KyPropertyControllers.h"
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

// Loads controllers from bytes in memory and checks what they do or what the loader made of them.
// The scene tests go through RoundTrip, which saves and reloads the generated scene, and then
// through a check that counts controllers, comparisons and differences. The tests of older files
// load generated bytes in both byte orders. The last three build a single record by hand:
// PutTimeController writes the shared beginning, the test adds the fields of the class, and
// LoadOne wraps it in a file and loads it.
class ControllerSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyAnimationLibrary::Init();
        // The box loader goes in after the libraries and comes out before them, and is in place
        // before a test loads its scene.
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
        // Save allocated the buffer, so it is freed here, after Load has read it and whether or
        // not Load succeeded.
        tov::Free(buffer);
        EXPECT_TRUE(loaded) << in.GetLastErrorMessage();
        // Counted pointers keep the objects alive once the stream goes out of scope.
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
    // A controller marked as run by a manager stops writing to its target on its own, so the
    // turner no longer follows the curve the check expects.
    controller->SetManagerControlled(true);
    const animgen::ControllerCheck result = animgen::CheckControllerScene(objects);
    EXPECT_GT(result.differ, 0u);
    EXPECT_NE(result.firstDifference.find("KyTransformController"), std::string::npos) << result.firstDifference;
}

TEST_F(ControllerSceneTest, The20500CopiesLoseTheirMultiTargetControllersInBothByteOrders) {
    // Both byte orders must give the same counts, so a field swapped wrongly shows as a difference
    // or a refused load.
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
    // The start of the file stays as it was, so the load has to notice that the data runs out at
    // the end.
    bytes.resize(bytes.size() - 40);
    KyStream in;
    EXPECT_FALSE(in.Load(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// One top-level object of the class in a file of the version.
KyPointer<KyObject> LoadOne(const char* className, const kyf::FieldWriter& record, uint32_t version) {
    kyf::FileBytes file;
    file.version = version;
    if (version != 0x1E010003) {
        char line[64];
        std::snprintf(line, sizeof(line), "Kestrion File Format, Version %u.%u.%u.%u", version >> 24,
                      (version >> 16) & 0xFF, (version >> 8) & 0xFF, version & 0xFF);
        file.line = line;
    }
    // One class, one object of it and one top-level entry, so the record under test is object 0.
    file.classes = {className};
    file.objects = {{0, record.Get()}};
    file.topObjects = {0};
    const kyf::Bytes bytes = file.Build();
    KyStream in;
    if (!in.Load(bytes.data(), static_cast<uint32_t>(bytes.size()))) return nullptr;
    // The returned pointer takes its reference before the stream is destroyed; a null result means
    // the load was refused.
    return in.GetObjectAt(0);
}

// A time controller's part: no next, clamped and active, no target.
void PutTimeController(kyf::FieldWriter& out) {
    // These 26 bytes open each hand-built record and the fields of the class follow directly, so a
    // change of length here shifts all of them.
    out.U32(0xFFFFFFFF).U16(0x000C).F32(1.0f).F32(0.0f).F32(0.0f).F32(0.0f).U32(0xFFFFFFFF);
}

TEST_F(ControllerSceneTest, TextureTransformMapsOfFilesBefore20205MoveTwoSlots) {
    struct Row {
        uint32_t version;
        uint32_t stored;
        uint32_t loaded;
    };
    for (const Row row : {Row{0x14010000, 6, 8}, Row{0x14010000, 5, 5}, Row{0x14020005, 6, 6}}) {
        SCOPED_TRACE(row.version);
        kyf::FieldWriter record;
        PutTimeController(record);
        record.U32(0xFFFFFFFF).U8(0).U32(row.stored).U32(2);
        KyPointer<KyObject> object = LoadOne("KyTextureTransformController", record, row.version);
        auto* controller = KyDynamicCast<KyTextureTransformController>(object.Get());
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->GetMapIndex(), row.loaded);
        // The operation is stored right after the map index and is 2 in each row, which shows that
        // only the index is changed.
        EXPECT_EQ(controller->GetOperation(), 2u);
    }
}

TEST_F(ControllerSceneTest, SkinningLevelsDropMeshIndicesPastTheMeshList) {
    kyf::FieldWriter record;
    PutTimeController(record);
    // Current level 0, no bones, no meshes, one level of 0 bones listing
    // mesh 5.
    record.U32(0).U32(0).U32(0).U32(1).U32(0).U32(1).U32(5);
    KyPointer<KyObject> object = LoadOne("KySkinningLODController", record, 0x1E010003);
    auto* controller = KyDynamicCast<KySkinningLODController>(object.Get());
    ASSERT_NE(controller, nullptr);
    // The level itself survives; with an empty mesh list no index is valid, so 5 is dropped and
    // the level's list ends up empty.
    ASSERT_EQ(controller->GetNumberOfBoneLODs(), 1u);
    EXPECT_TRUE(controller->GetLevel(0)->m_kMeshIndices.empty());
}

TEST_F(ControllerSceneTest, AMorphWeightsRecordPastItsBytesIsRefused) {
    kyf::FieldWriter record;
    PutTimeController(record);
    // Two targets, then an interpolator count no record could hold.
    record.U32(2).U32(0x40000000).U32(0xFFFFFFFF);
    EXPECT_EQ(LoadOne("KyMorphWeightsController", record, 0x1E010003), nullptr);
}

}  // namespace
