// fv_animgen's clips: the files load equal clip by clip and pose by pose,
// a clip that changed or a cut file is caught, and the arm's manager
// plays: the wave bends the bones, the walk moves the root along x.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/animation/sequences/KyControllerManager.h"
#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tools/animgen/ClipScene.h"
#include "tools/animgen/MoveClips.h"
#include "engine/animation/curves/KyQuatTransform.h"
#include "tov/Strings/InternedString.h"

namespace {

// Saves generated clips to a folder of the process and compares what loads with clips held in
// memory, then plays them. The first two tests go through Save and the clip checks; the second
// also loads the arm again and drives its manager by updating the arm with rising times. The last
// test needs no file: it samples the spline clip's source interpolators directly. Libraries start
// in SetUp and stop in reverse order in TearDown.
class ClipSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyAnimationLibrary::Init();
        m_folder = std::filesystem::temp_directory_path() / ("clipscene-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(m_folder);
        KyAnimationLibrary::Shutdown();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    std::string Save(const char* name, const std::vector<KyObject*>& objects) {
        KyStream stream;
        for (KyObject* object : objects) stream.InsertObject(object);
        const std::string path = (m_folder / name).string();
        // A failed save is recorded but does not stop the test, so the path is returned either
        // way.
        EXPECT_TRUE(stream.Save(path.c_str()));
        return path;
    }
    std::filesystem::path m_folder;
};

TEST_F(ClipSceneTest, ClipFilesLoadEqualAndAChangedOrCutOneIsCaught) {
    KyPointer<KySequenceData> wave = animgen::BuildWave();
    KyPointer<KySequenceData> walk = animgen::BuildWalk();
    const std::string path = Save("both.kf", {wave, walk});
    // The clips are built afresh here, so equality also shows that building them twice gives the
    // same result.
    animgen::ClipCheck result = animgen::CheckClipFile(path, {animgen::BuildWave(), animgen::BuildWalk()});
    ASSERT_TRUE(result.loaded) << result.refusal;
    EXPECT_EQ(result.clips, 2u);
    // One check per clip and 21 more for each of the two: 2 + 42 = 44.
    EXPECT_EQ(result.checks, 2u + 2u * 21u);
    EXPECT_EQ(result.differ, 0u) << result.first;

    // Only the frequency of one clip changes, so the check must blame walk alone and find wave
    // equal.
    KyPointer<KySequenceData> slower = animgen::BuildWalk();
    slower->SetFrequency(1.5f);
    result = animgen::CheckClipFile(path, {animgen::BuildWave(), slower});
    EXPECT_EQ(result.differ, 1u);
    EXPECT_EQ(result.first, "walk");

    std::filesystem::resize_file(path, 200);
    result = animgen::CheckClipFile(path, {animgen::BuildWave()});
    EXPECT_FALSE(result.loaded);
    EXPECT_FALSE(result.refusal.empty());
}

TEST_F(ClipSceneTest, TheArmsManagerWavesThenWalksAlongX) {
    KyPointer<KySequenceData> wave = animgen::BuildWave();
    KyPointer<KySequenceData> walk = animgen::BuildWalk();
    const std::string path = Save("arm.kyf", {animgen::BuildClipArm(wave, walk)});
    animgen::ClipCheck result = animgen::CheckClipArm(path, {wave, walk});
    ASSERT_TRUE(result.loaded) << result.refusal;
    EXPECT_EQ(result.differ, 0u);

    KyStream stream;
    ASSERT_TRUE(stream.Load(path.c_str()));
    auto* arm = KyDynamicCast<KyNode>(stream.GetObjectAt(0));
    ASSERT_NE(arm, nullptr);
    KyControllerManager* manager = animgen::FindManager(arm);
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->IsCumulative());
    KyAVObject* bone = arm->GetObjectByName(KyFixedString("arm_bone1"));
    ASSERT_NE(bone, nullptr);
    KyControllerSequence* waving =
        manager->ActivateSequence(manager->GetSequenceDataByName(KyFixedString("wave")), 0, 1.0f, 0.0f);
    ASSERT_NE(waving, nullptr);
    arm->Update(0.0f);   // the clip starts at its first update
    arm->Update(0.25f);  // a quarter in: the bones bent most about z
    // For a turn about z this entry is the sine of the angle up to sign, so 0.4 asks for more than
    // about 23.6 degrees in either direction.
    EXPECT_GT(std::fabs(bone->GetRotate().m[1][0]), 0.4f);
    EXPECT_FLOAT_EQ(arm->GetTranslate().x, 0.0f);
    KyControllerSequence* walking =
        manager->CrossFade(waving, manager->GetSequenceDataByName(KyFixedString("walk")), 0.5f, 0, 1.0f);
    ASSERT_NE(walking, nullptr);
    // Time moves on in small steps from 0.3, so the cross-fade begun after 0.25 is over by the
    // last update and only one sequence still counts as active.
    for (float time = 0.3f; time < 2.0f; time += 0.1f) arm->Update(time);
    EXPECT_EQ(manager->GetActiveSequenceCount(), 1u);
    // Walking at two cycles a second for most of 1.7 s: well along x.
    EXPECT_GT(arm->GetTranslate().x, 2.0f);
    // The travel belongs to the arm itself; this child must stay at exactly 0, or the movement
    // would be counted twice.
    EXPECT_EQ(arm->GetObjectByName(KyFixedString("Arm NonAccum"))->GetTranslate().x, 0.0f);
}

// The B-spline clip plays on the drawn arm, whose bones sit one unit along
// their parent's x: its translations must sway about that place, not pull
// the bones apart.
TEST_F(ClipSceneTest, TheSplineClipKeepsTheBonesNearTheirRestPlace) {
    // The keys are evaluator addresses, matched below against the ones the spline clip hands out.
    std::map<const KyEvaluator*, KyPointer<KyInterpolator>> sources;
    const std::vector<KyPointer<KySequenceData>> clips = animgen::BuildMoveClips(&sources);
    // A plain pointer is enough, since clips holds its reference for the whole test.
    const KySequenceData* spline = nullptr;
    for (const KyPointer<KySequenceData>& clip : clips)
        if (clip->GetName() == KyFixedString("spline")) spline = clip;
    ASSERT_NE(spline, nullptr);
    ASSERT_EQ(spline->GetEvaluatorCount(), 2u);
    for (uint32_t e = 0; e < spline->GetEvaluatorCount(); ++e) {
        const KyEvaluator* evaluator = spline->GetEvaluatorAt(e);
        SCOPED_TRACE(evaluator->GetIDTag().GetAVObjectName().GetText());
        // Checked before the lookup because operator[] would insert an empty pointer for an
        // unknown evaluator.
        ASSERT_EQ(sources.count(evaluator), 1u);
        KyInterpolator* interpolator = sources[evaluator];
        for (int step = 0; step <= 20; ++step) {
            // Multiplying instead of adding up keeps rounding errors from growing over the 21
            // samples from 0 to 2.
            const float time = 0.1f * static_cast<float>(step);
            SCOPED_TRACE(time);
            KyQuatTransform value;
            ASSERT_TRUE(interpolator->Update(time, nullptr, value));
            ASSERT_TRUE(value.IsTranslateValid());
            // x may run from 0.85 to 1.15 around the rest place; y and z stay within 0.15 of 0.
            EXPECT_NEAR(value.m_kTranslate.x, 1.0f, 0.15f);
            EXPECT_NEAR(value.m_kTranslate.y, 0.0f, 0.15f);
            EXPECT_NEAR(value.m_kTranslate.z, 0.0f, 0.15f);
        }
    }
}

}  // namespace
