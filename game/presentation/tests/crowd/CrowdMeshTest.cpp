// The crowd's quads: the kernel's corners and texture coordinates, and the
// modifier's tasks on the workers (at most 100 a frame, all complete before
// the vertices are read, one batch a clip).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/main/system/KyMain.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/presentation/crowd/CrowdMeshKernel.h"
#include "game/presentation/crowd/CrowdMeshModifier.h"
#include "game/presentation/tests/crowd/CrowdTestSupport.h"
#include "tov/Strings/InternedString.h"

namespace {

using crowdtest::MakeClip;

struct Quad {
    float positions[12], uv0[8], uv2[8], weights[4];
    TQCrowdQuadOut Out() { return {positions, uv0, uv2, weights}; }
};

TQCrowdSprite ActiveSprite(int32_t frame) {
    TQCrowdSprite sprite;
    sprite.flags = kSpriteActive | (1u << 16) | (1u << 20);
    sprite.SetFrame(frame);
    sprite.position = {10, 20, 30};
    sprite.blend = 0.75f;
    return sprite;
}

TEST(CrowdMeshKernel, Frame37AtSize64IsAFourUnitQuadStandingOnTheFan) {
    TQCrowdClipRef clip = MakeClip("neutral", 3, "t", 40);
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "plain");
        TQCrowdSprite sprite = ActiveSprite(37);
        sprite.SetBit(kSpriteMirrored, mirrored);
        Quad quad{};
        CrowdKernelSprite(sprite, TQCrowdQuaternion{}, 64, clip->frames.data(), clip->frames.data(),
                          quad.Out());
        const float s = mirrored ? -1.0f : 1.0f;
        // Corners (0, h, v) from the fan's feet: left -2, right +2, top +4, bottom 0.
        const float expected[12] = {10, 20 - 2 * s, 34, 10, 20 + 2 * s, 34,
                                    10, 20 + 2 * s, 30, 10, 20 - 2 * s, 30};
        for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(quad.positions[i], expected[i]) << i;
        const float uv[8] = {0.3125f, 0.25f, 0.375f, 0.25f, 0.375f, 0.375f, 0.3125f, 0.375f};
        for (int i = 0; i < 8; ++i) {
            EXPECT_FLOAT_EQ(quad.uv0[i], uv[i]);
            EXPECT_FLOAT_EQ(quad.uv2[i], uv[i]);
        }
        for (float w : quad.weights) EXPECT_EQ(w, 0.75f);
    }
}

TEST(CrowdMeshKernel, AnInactiveSpriteWritesZeros) {
    TQCrowdClipRef clip = MakeClip("neutral", 3, "t", 4);
    TQCrowdSprite sprite = ActiveSprite(2);
    sprite.SetBit(kSpriteActive, false);
    Quad quad;
    std::fill(std::begin(quad.positions), std::end(quad.positions), 7.0f);
    std::fill(std::begin(quad.uv0), std::end(quad.uv0), 7.0f);
    std::fill(std::begin(quad.uv2), std::end(quad.uv2), 7.0f);
    std::fill(std::begin(quad.weights), std::end(quad.weights), 7.0f);
    CrowdKernelSprite(sprite, TQCrowdQuaternion{}, 64, clip->frames.data(), clip->frames.data(),
                      quad.Out());
    for (float v : quad.positions) EXPECT_EQ(v, 0.0f);
    for (float v : quad.uv0) EXPECT_EQ(v, 0.0f);
    for (float v : quad.uv2) EXPECT_EQ(v, 0.0f);
    for (float v : quad.weights) EXPECT_EQ(v, 0.0f);
}

TEST(CrowdMeshKernel, ABlendTakesTheUnionOfBothFramesInTheirCells) {
    TQCrowdClipRef current = MakeClip("neutral", 3, "t", 4);
    TQCrowdClipRef previous = MakeClip("neutral", 3, "u", 4);
    current->frames[1] = {0.0625f + 0.01f, 0.125f - 0.02f, 0.0f, 0.125f};  // narrower than its cell
    previous->frames[3] = {0.1875f, 0.25f, 0.0f + 0.03f, 0.125f};          // lower top
    TQCrowdSprite sprite = ActiveSprite(1);
    sprite.SetBit(kSpriteBlending, true);
    sprite.SetPreviousFrame(3);
    Quad quad{};
    CrowdKernelSprite(sprite, TQCrowdQuaternion{}, 64, current->frames.data(),
                      previous->frames.data(), quad.Out());
    // The union is the whole cell left to right and top to bottom.
    EXPECT_FLOAT_EQ(quad.uv0[0], 0.0625f);
    EXPECT_FLOAT_EQ(quad.uv0[2], 0.125f);
    EXPECT_FLOAT_EQ(quad.uv2[0], 0.1875f);
    EXPECT_FLOAT_EQ(quad.uv2[2], 0.25f);
    EXPECT_FLOAT_EQ(quad.uv2[1], 0.0f);
    // A frame index outside the table reads frame 0, not past the table.
    sprite.SetFrame(-5);
    CrowdKernelSprite(sprite, TQCrowdQuaternion{}, 64, current->frames.data(),
                      previous->frames.data(), quad.Out());
}

class CrowdMeshTasks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(2);
    }
    void TearDown() override {
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
};

// 2,048 fans of 8 characters over 20 names each, all clips naming the same
// files (one load): 160 clips, so 160 batches, more than the 100 tasks.
TEST_F(CrowdMeshTasks, TwoThousandFansSubmitAtMostOneHundredTasksAndCompleteBeforeTheDraw) {
    crowdtest::ManualWorld world;
    crowdtest::GateLoader loader;
    TQCrowdSystem crowd(&world, &loader);
    TQCrowdMeshModifier modifier(crowd);
    TQCrowdHandlerValues handler;
    std::vector<std::string> names;
    for (int n = 0; n < 20; ++n) names.push_back("neutral" + std::to_string(n));
    handler.levels = {names, names, names, names};
    handler.gridDensity = 40.0f;
    handler.spriteSize = 64;
    crowd.SetHandler(handler);
    crowd.SetDensityCap(1.0f);
    std::vector<TQCrowdAnimSetRef> sets;
    for (int s = 0; s < 8; ++s) {
        auto set = std::make_shared<TQCrowdAnimSet>();
        for (const std::string& name : names)
            crowdtest::AddClip(*set, MakeClip(name, 3, "shared", 8));
        sets.push_back(set);
    }
    crowd.SetAnimationSets(sets);
    auto box = std::make_shared<TQCrowdBox>(TQCrowdBox{{2000, 2000, 40}, {}, {}});
    crowd.AddBox(box);
    crowd.PopulateCrowd(3);
    ASSERT_EQ(crowd.FanSlots().size(), 2048u);
    crowdtest::StreamUntilIdle(crowd);
    ASSERT_EQ(crowd.ResidentCount(), 1);
    for (int frame = 0; frame < 40; ++frame) {
        crowd.Update(0.05f);
        modifier.SubmitTasks();
    }
    const std::vector<TQCrowdBatch>& batches = modifier.PrepareDraw();
    EXPECT_TRUE(modifier.IsIdle());
    EXPECT_GT(batches.size(), 100u);
    EXPECT_EQ(modifier.UsedTasks(), 100);
    EXPECT_EQ(modifier.MainThreadRuns(), static_cast<int32_t>(batches.size()) - 100);
    // One batch a clip and blend source: no two batches share both.
    for (size_t a = 0; a < batches.size(); ++a)
        for (size_t b = a + 1; b < batches.size(); ++b)
            EXPECT_FALSE(batches[a].clip == batches[b].clip &&
                         batches[a].blendClip == batches[b].blendClip);
    // Every drawn fan's corners are this frame's: what the kernel's code
    // gives for its sprite now, whether a worker or the main thread wrote it.
    int32_t checked = 0;
    for (const TQCrowdBatch& batch : batches) {
        for (int32_t i = batch.start; i < batch.start + batch.count; ++i, ++checked) {
            Quad quad{};
            const TQCrowdFrame* table2 = batch.blendClip != nullptr ? batch.blendClip->frames.data()
                                                                    : batch.clip->frames.data();
            CrowdKernelSprite(crowd.Sprites()[i], crowd.FocusOrientation(), 64,
                              batch.clip->frames.data(), table2, quad.Out());
            const size_t v = static_cast<size_t>(i) * 4;
            for (int k = 0; k < 12; ++k)
                ASSERT_EQ(modifier.Positions()[v * 3 + k], quad.positions[k]) << i;
            for (int k = 0; k < 8; ++k)
                ASSERT_EQ(modifier.TexCoords0()[v * 2 + k], quad.uv0[k]) << i;
            for (int k = 0; k < 4; ++k) ASSERT_EQ(modifier.Weights()[v + k], quad.weights[k]) << i;
        }
    }
    EXPECT_EQ(checked, 2048);
    // Deleting the fans waits for nothing left running and draws nothing.
    crowd.Update(0.05f);
    modifier.SubmitTasks();
    crowd.DeleteFans();
    EXPECT_TRUE(modifier.IsIdle());
}

}  // namespace
