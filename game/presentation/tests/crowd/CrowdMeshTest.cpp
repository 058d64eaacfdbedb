// The crowd's quads: the kernel's corners and texture coordinates, and the
// modifier's tasks on the workers (at most 100 a frame, all complete before
// the vertices are read, one batch a clip).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/main/system/KyMain.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/image/KyPixelData.h"
#include "engine/main/scene/KyMaterialInstance.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "game/presentation/crowd/CrowdMesh.h"
#include "game/presentation/crowd/CrowdMeshKernel.h"
#include "game/presentation/materials/GameMaterials.h"
#include "game/presentation/crowd/CrowdMeshModifier.h"
#include "game/presentation/tests/crowd/CrowdTestSupport.h"
#include "tools/venuekit/VenueCrowd.h"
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

// The modifier's runs and the workers' blocks go through the run form with
// one orientation for all; each quad must be what the sprite alone gives.
TEST(CrowdMeshKernel, ARunWritesEachSpriteAsItWouldAlone) {
    TQCrowdClipRef clip = MakeClip("neutral", 3, "t", 40);
    TQCrowdClipRef other = MakeClip("neutral", 3, "u", 40);
    other->frames[5] = {0.3125f - 0.01f, 0.375f, 0.0f, 0.125f};  // wider than its cell
    const TQCrowdQuaternion turned{0.9238795f, 0.0f, 0.0f, 0.3826834f};
    std::vector<TQCrowdSprite> sprites;
    std::vector<const TQCrowdFrame*> tables1, tables2;
    const auto add = [&](TQCrowdSprite sprite, const TQCrowdFrame* t1, const TQCrowdFrame* t2) {
        sprites.push_back(sprite);
        tables1.push_back(t1);
        tables2.push_back(t2);
    };
    TQCrowdSprite mirrored = ActiveSprite(37);
    mirrored.SetBit(kSpriteMirrored, true);
    TQCrowdSprite blending = ActiveSprite(21);
    blending.SetBit(kSpriteBlending, true);
    blending.SetPreviousFrame(5);
    blending.position = {-3.5f, 1e4f, 0.25f};
    TQCrowdSprite inactive = ActiveSprite(3);
    inactive.SetBit(kSpriteActive, false);
    add(ActiveSprite(37), clip->frames.data(), clip->frames.data());
    add(mirrored, clip->frames.data(), clip->frames.data());
    add(blending, clip->frames.data(), other->frames.data());
    add(blending, clip->frames.data(), nullptr);  // a missing blend source reads table 1
    add(inactive, clip->frames.data(), clip->frames.data());
    add(ActiveSprite(-7), clip->frames.data(), clip->frames.data());
    add(ActiveSprite(9), nullptr, clip->frames.data());  // no table: left as it was
    const size_t n = sprites.size();
    std::vector<float> positions(n * 12, 7.0f), uv0(n * 8, 7.0f), uv2(n * 8, 7.0f), weights(n * 4, 7.0f);
    CrowdKernelRun(sprites.data(), n, turned, 64, tables1.data(), tables2.data(),
                   {positions.data(), uv0.data(), uv2.data(), weights.data()});
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        Quad alone;
        std::fill(std::begin(alone.positions), std::end(alone.positions), 7.0f);
        std::fill(std::begin(alone.uv0), std::end(alone.uv0), 7.0f);
        std::fill(std::begin(alone.uv2), std::end(alone.uv2), 7.0f);
        std::fill(std::begin(alone.weights), std::end(alone.weights), 7.0f);
        if (tables1[i] != nullptr)
            CrowdKernelSprite(sprites[i], turned, 64, tables1[i],
                              tables2[i] != nullptr ? tables2[i] : tables1[i], alone.Out());
        for (int k = 0; k < 12; ++k) EXPECT_EQ(positions[i * 12 + k], alone.positions[k]) << k;
        for (int k = 0; k < 8; ++k) EXPECT_EQ(uv0[i * 8 + k], alone.uv0[k]) << k;
        for (int k = 0; k < 8; ++k) EXPECT_EQ(uv2[i * 8 + k], alone.uv2[k]) << k;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(weights[i * 4 + k], alone.weights[k]) << k;
    }
    // The blend against the other table is not the one against its own.
    EXPECT_NE(uv2[2 * 8], uv2[3 * 8]);
    EXPECT_EQ(positions[6 * 12], 7.0f);
    // Without any table 2 every sprite reads its table 1.
    std::vector<float> again(n * 8, 7.0f);
    CrowdKernelRun(sprites.data() + 3, 1, turned, 64, tables1.data() + 3, nullptr,
                   {positions.data(), uv0.data(), again.data(), weights.data()});
    for (int k = 0; k < 8; ++k) EXPECT_EQ(again[k], uv2[3 * 8 + k]) << k;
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
// files (one load): 160 clips, so 160 batches, more than the 100 tasks a
// frame may have.
struct TwoThousandFans {
    crowdtest::ManualWorld world;
    crowdtest::GateLoader loader;
    TQCrowdSystem crowd{&world, &loader};
    TQCrowdMeshModifier modifier{crowd};

    void Build() {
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
    }

    // Every drawn fan's corners are this frame's: what the kernel's code
    // gives for its sprite alone now, whoever wrote them.
    void ExpectThisFramesCorners(const std::vector<TQCrowdBatch>& batches) {
        int32_t checked = 0;
        for (const TQCrowdBatch& batch : batches) {
            for (int32_t i = batch.start; i < batch.start + batch.count; ++i, ++checked) {
                Quad quad{};
                const TQCrowdFrame* table2 = batch.blendClip != nullptr
                                                 ? batch.blendClip->frames.data()
                                                 : batch.clip->frames.data();
                CrowdKernelSprite(crowd.Sprites()[i], crowd.FocusOrientation(), 64,
                                  batch.clip->frames.data(), table2, quad.Out());
                const size_t v = static_cast<size_t>(i) * 4;
                for (int k = 0; k < 12; ++k)
                    ASSERT_EQ(modifier.Positions()[v * 3 + k], quad.positions[k]) << i;
                for (int k = 0; k < 8; ++k)
                    ASSERT_EQ(modifier.TexCoords0()[v * 2 + k], quad.uv0[k]) << i;
                for (int k = 0; k < 8; ++k)
                    ASSERT_EQ(modifier.TexCoords2()[v * 2 + k], quad.uv2[k]) << i;
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(modifier.Weights()[v + k], quad.weights[k]) << i;
            }
        }
        EXPECT_EQ(checked, 2048);
    }
};

TEST_F(CrowdMeshTasks, TwoThousandFansSubmitAtMostOneHundredTasksAndCompleteBeforeTheDraw) {
    TwoThousandFans fans;
    ASSERT_NO_FATAL_FAILURE(fans.Build());
    TQCrowdMeshModifier& modifier = fans.modifier;
    const std::vector<TQCrowdBatch>& batches = modifier.PrepareDraw();
    EXPECT_TRUE(modifier.IsIdle());
    EXPECT_GT(batches.size(), 100u);
    // The batches touch one another: one task runs over all of them, in
    // blocks the workers share, and nothing is left to the main thread.
    EXPECT_EQ(modifier.UsedTasks(), 1);
    EXPECT_EQ(modifier.MainThreadRuns(), 0);
    // One batch a clip and blend source: no two batches share both.
    for (size_t a = 0; a < batches.size(); ++a)
        for (size_t b = a + 1; b < batches.size(); ++b)
            EXPECT_FALSE(batches[a].clip == batches[b].clip &&
                         batches[a].blendClip == batches[b].blendClip);
    fans.ExpectThisFramesCorners(batches);
    // Deleting the fans waits for nothing left running and draws nothing.
    fans.crowd.Update(0.05f);
    modifier.SubmitTasks();
    fans.crowd.DeleteFans();
    EXPECT_TRUE(modifier.IsIdle());
}

// Without task workers every batch is written on the main thread through
// the run form, from the tables the tasks would read: the same corners.
TEST(CrowdMeshMainThread, WithoutWorkersEveryBatchIsWrittenOnTheMainThreadAsTheTasksWouldHave) {
    ASSERT_TRUE(tov::InternedStringTable::Init());
    KyMainInit();
    {
        TwoThousandFans fans;
        ASSERT_NO_FATAL_FAILURE(fans.Build());
        const std::vector<TQCrowdBatch>& batches = fans.modifier.PrepareDraw();
        EXPECT_EQ(fans.modifier.UsedTasks(), 0);
        EXPECT_EQ(fans.modifier.MainThreadRuns(), static_cast<int32_t>(batches.size()));
        fans.ExpectThisFramesCorners(batches);
    }
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
}

}  // namespace

namespace {

// Clip sheets as the engine's textures: 4 x 4 pixels each.
class PictureLoader : public ITQCrowdTextureLoader {
public:
    bool LoadClipTextures(const std::string&, TQCrowdTextureRef& first, TQCrowdTextureRef& second) override {
        first = std::make_shared<TQCrowdKyTexture>(Sheet());
        second = std::make_shared<TQCrowdKyTexture>(Sheet());
        return true;
    }

private:
    static KyTexture* Sheet() {
        KyPointer<KyPixelData> pixels = KyPixelData::Create(4, 4, KyPixelFormat::FMT_A8R8G8B8, 1);
        const bool preload = KySourceTexture::GetPreload();
        KySourceTexture::SetPreload(false);
        KyTexture* texture = KySourceTexture::Create(pixels, KyTexture::FormatRequest(), false);
        KySourceTexture::SetPreload(preload);
        return texture;
    }
};

class CrowdMeshDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(1);
        KyMeshLibrary::Init();
    }
    void TearDown() override {
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
};

// Two characters over two names in one box: four clips, each with its own
// sheet, so four batches and four meshes.
TEST_F(CrowdMeshDraw, EachBatchIsOneCrowdMeshWithItsClipsSheetAndTheFansCorners) {
    crowdtest::ManualWorld world;
    PictureLoader loader;
    KyPointer<KyMaterial> material = new CrowdMaterial();
    {
        TQCrowdSystem crowd(&world, &loader);
        TQCrowdMeshModifier modifier(crowd);
        TQCrowdScene scene(material);
        TQCrowdHandlerValues handler;
        handler.levels = {{"neutral_a", "neutral_b"}};
        handler.gridDensity = 4.0f;
        handler.spriteSize = 64;
        crowd.SetHandler(handler);
        crowd.SetDensityCap(1.0f);
        std::vector<TQCrowdAnimSetRef> sets;
        for (int s = 0; s < 2; ++s) {
            auto set = std::make_shared<TQCrowdAnimSet>();
            for (const char* name : {"neutral_a", "neutral_b"})
                crowdtest::AddClip(*set, MakeClip(name, 3, std::string(name) + std::to_string(s), 8));
            sets.push_back(set);
        }
        crowd.SetAnimationSets(sets);
        auto box = std::make_shared<TQCrowdBox>(TQCrowdBox{{400, 160, 40}, {-500, 0, 0}, {}});
        crowd.AddBox(box);
        crowd.PopulateCrowd(3);
        crowdtest::StreamUntilIdle(crowd);
        for (int frame = 0; frame < 5; ++frame) {
            crowd.Update(0.05f);
            modifier.SubmitTasks();
        }
        // Hidden (the game has not asked for its crowd): nothing written.
        scene.Refresh(modifier);
        EXPECT_TRUE(scene.Root()->GetAppCulled());
        EXPECT_EQ(scene.DrawnMeshes(), 0);
        EXPECT_TRUE(scene.Meshes().empty());

        scene.SetVisible(true);
        scene.Refresh(modifier);
        const std::vector<TQCrowdBatch>& batches = modifier.Batches();
        ASSERT_FALSE(batches.empty());
        EXPECT_FALSE(scene.Root()->GetAppCulled());
        EXPECT_EQ(scene.DrawnMeshes(), static_cast<int32_t>(batches.size()));
        EXPECT_EQ(scene.DrawnFans(), static_cast<int32_t>(crowd.FanSlots().size()));
        for (size_t b = 0; b < batches.size(); ++b) {
            SCOPED_TRACE(b);
            TQCrowdMesh& mesh = *scene.Meshes()[b];
            EXPECT_STREQ(mesh.GetRTTI()->GetName(), "TQCrowdMesh");
            ASSERT_NE(mesh.GetActiveMaterialInstance(), nullptr);
            EXPECT_EQ(mesh.GetActiveMaterialInstance()->GetMaterial(), material.Get());
            EXPECT_FALSE(mesh.GetAppCulled());
            ASSERT_NE(batches[b].texture1, nullptr);
            EXPECT_EQ(mesh.Texture(), batches[b].texture1->Picture());
            EXPECT_GE(mesh.Capacity(), static_cast<uint32_t>(batches[b].count));
            KyDataStreamLock positions(&mesh, KySemantic::Position(), 0, 0, KyDataStream::LOCK_READ);
            KyDataStreamLock weights(&mesh, KySemantic::TexCoord(), 1, 0, KyDataStream::LOCK_READ);
            const KyDataStreamLock::Range p = positions.GetElementRange(0);
            const KyDataStreamLock::Range w = weights.GetElementRange(0);
            ASSERT_NE(p.m_pointer, nullptr);
            ASSERT_EQ(p.m_count, 4 * mesh.Capacity());
            for (uint32_t v = 0; v < p.m_count; ++v) {
                const auto* corner = reinterpret_cast<const float*>(p.m_pointer + v * p.m_stride);
                const auto* weight = reinterpret_cast<const float*>(w.m_pointer + v * w.m_stride);
                const bool used = v < 4 * static_cast<uint32_t>(batches[b].count);
                const size_t from = 4 * static_cast<size_t>(batches[b].start) + v;
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(corner[k], used ? modifier.Positions()[3 * from + k] : 0.0f) << v;
                ASSERT_EQ(weight[0], used ? modifier.Weights()[from] : 0.0f) << v;
            }
            // The fans stand 500 before the origin: the bound is theirs.
            EXPECT_LT(mesh.GetModelBound().center.x, -300.0f);
        }
        // Hidden again: the root is culled and the meshes are left as they were.
        scene.SetVisible(false);
        scene.Refresh(modifier);
        EXPECT_TRUE(scene.Root()->GetAppCulled());
        EXPECT_EQ(scene.DrawnFans(), 0);
        crowd.DeleteFans();
    }
    material = nullptr;
}

}  // namespace

namespace {

// The kit's sheets: every clip the file names has its one file of two
// textures, the fan's colour in its frames' cells and clear elsewhere.
TEST_F(CrowdMeshDraw, EveryClipOfTheKitsFileHasItsTwoSheetsInOneFile) {
    const std::filesystem::path folder = std::filesystem::path(FV_TEST_BINARY_DIR) / "crowd-sheets";
    std::filesystem::remove_all(folder);
    std::string reason;
    ASSERT_TRUE(venuekit::WriteCrowdTextures(folder.string(), 3, reason)) << reason;
    TQCrowdAnimRead read;
    const std::string bytes = venuekit::CrowdAnimationBytes(3, venuekit::CrowdDamage::kNone);
    ASSERT_TRUE(ReadCrowdAnimationsAll(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read, reason));
    size_t clips = 0;
    for (const TQCrowdAnimSetRef& set : read.sets) {
        for (const auto& entry : set->clips) {
            for (const TQCrowdClipRef& clip : entry.second) {
                ++clips;
                std::string path = clip->texture1Path;
                for (char& c : path)
                    if (c == '\\') c = '/';
                SCOPED_TRACE(path);
                KyStream stream;
                ASSERT_TRUE(stream.Load((folder / path).string().c_str()));
                ASSERT_EQ(stream.GetObjectCount(), 2u);
                for (uint32_t t = 0; t < 2; ++t) {
                    auto* sheet = KyDynamicCast<KySourceTexture>(stream.GetObjectAt(t));
                    ASSERT_NE(sheet, nullptr);
                    KyPixelData* pixels = sheet->GetSourcePixelData();
                    ASSERT_NE(pixels, nullptr);
                    ASSERT_EQ(pixels->GetWidth(), 16 * venuekit::kCrowdSheetCell);
                    ASSERT_EQ(pixels->GetHeight(), 8 * venuekit::kCrowdSheetCell);
                    const uint8_t* texels = pixels->GetPixels(0, 0);
                    // Frame 0's body (cell 0, row 4, column 3) is opaque; the
                    // last frame's cell leaves its corner clear, and the cell
                    // past the clip's frames is empty.
                    const size_t row = 16 * venuekit::kCrowdSheetCell;
                    EXPECT_EQ(texels[(4 * row + 3) * 4 + 3], 0xFF);
                    EXPECT_EQ(texels[(7 * row + 7) * 4 + 3], 0);
                    const size_t pastClip = static_cast<size_t>(clip->frameCount) * venuekit::kCrowdSheetCell;
                    EXPECT_EQ(texels[(4 * row + pastClip + 3) * 4 + 3], 0);
                }
            }
        }
    }
    EXPECT_EQ(clips, venuekit::CrowdTextureNames(3).size());
    std::filesystem::remove_all(folder);
}

// The fans' colours counted however much they are blended over grey or
// darkened; grey, the venue's purple lights and the highway's yellow
// string are no fans.
TEST(CrowdFanPixels, AFansColourCountsBlendedOrDarkenedAndOthersDoNot) {
    auto blend = [](uint32_t colour, float amount, float grey, uint8_t* out) {
        for (int k = 0; k < 3; ++k) {
            const float c = static_cast<float>((colour >> (16 - 8 * k)) & 0xFF);
            out[k] = static_cast<uint8_t>(std::lround(amount * c + (1.0f - amount) * grey));
        }
    };
    struct Case {
        uint32_t colour;
        float amount, grey;
        int set;  // -1: no fan
    };
    const Case cases[] = {
        {venuekit::kCrowdSetColours[0], 1.0f, 0, 0},   {venuekit::kCrowdSetColours[0], 0.5f, 60, 0},
        {venuekit::kCrowdSetColours[1], 0.6f, 90, 1},  {(venuekit::kCrowdSetColours[1] >> 1) & 0x7F7F7F, 1.0f, 0, 1},
        {venuekit::kCrowdSetColours[2], 0.7f, 45, 2},  {0x808080, 1.0f, 0, -1},
        {0x9020E0, 1.0f, 0, -1},                       {0xFFFF00, 1.0f, 0, -1},
        {0x00FF00, 1.0f, 0, -1},                       {0x0000FF, 1.0f, 0, -1},
        {venuekit::kCrowdSetColours[0], 0.1f, 128, -1},  // too faint to tell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << " at " << c.amount);
        uint8_t pixel[3];
        blend(c.colour, c.amount, c.grey, pixel);
        const venuekit::CrowdFanPixels counts = venuekit::CountCrowdFanPixels(pixel, 1, 1);
        EXPECT_EQ(counts.Total(), c.set < 0 ? 0u : 1u);
        if (c.set >= 0) {
            EXPECT_EQ(counts.bySet[c.set], 1u);
        }
    }
}

// A clapping hand counts only beside a fan: its colour's pixel with a fan's
// pixel at most six pixels away across and up or down.
TEST(CrowdFanPixels, AClappingHandCountsOnlyNearAFan) {
    struct Case {
        int handX, handY, fanX, fanY;  // fanY -1: no fan
        size_t clapping;
    };
    const Case cases[] = {
        {4, 2, 4, 5, 1}, {4, 2, 10, 8, 1}, {4, 6, 4, 0, 1},  {4, 2, 0, 3, 1},
        {4, 2, 4, 9, 0}, {4, 2, 11, 2, 0}, {4, 2, 0, -1, 0},
    };
    constexpr size_t kSide = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "hand " << c.handX << "," << c.handY << " fan " << c.fanX << "," << c.fanY);
        std::vector<uint8_t> picture(kSide * kSide * 3, 0x50);
        auto paint = [&picture](int x, int y, uint32_t colour) {
            uint8_t* p = &picture[(size_t(y) * kSide + size_t(x)) * 3];
            p[0] = uint8_t(colour >> 16);
            p[1] = uint8_t(colour >> 8);
            p[2] = uint8_t(colour);
        };
        // Darkened, as the second sheet and the lights make it.
        paint(c.handX, c.handY, (venuekit::kCrowdClapColour >> 1) & 0x7F7F7F);
        if (c.fanY >= 0) paint(c.fanX, c.fanY, venuekit::kCrowdSetColours[1]);
        const venuekit::CrowdFanPixels counts =
            venuekit::CountCrowdFanPixels(picture.data(), kSide, kSide);
        EXPECT_EQ(counts.clapping, c.clapping);
        EXPECT_EQ(counts.Total(), c.fanY >= 0 ? 1u : 0u);
    }
    // The highway's strings and the sets' colours are no hands.
    for (const uint32_t colour : {0xFFFF00u, 0x00FF2Du, 0xFF8B2Fu, venuekit::kCrowdSetColours[2]}) {
        uint8_t column[6] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0, 0, 0};
        const uint32_t fan = venuekit::kCrowdSetColours[0];
        column[3] = uint8_t(fan >> 16), column[4] = uint8_t(fan >> 8), column[5] = uint8_t(fan);
        EXPECT_EQ(venuekit::CountCrowdFanPixels(column, 1, 2).clapping, 0u) << std::hex << colour;
    }
}

}  // namespace

namespace {

// The handler's material values: taken when finite and not negative, else
// the ones before stay; every mesh's material property carries them, its
// revision moving only on a change.
TEST_F(CrowdMeshDraw, TheHandlersMaterialValuesReachEveryMeshAndBadOnesAreIgnored) {
    crowdtest::ManualWorld world;
    TQCrowdSystem crowd(&world, nullptr);
    EXPECT_EQ(crowd.Shininess(), 10.0f);
    EXPECT_EQ(crowd.SpecularLevel(), 1.0f);
    TQCrowdHandlerValues values;
    values.shininess = 24.0f;
    values.specularLevel = 0.5f;
    crowd.SetHandler(values);
    struct Case {
        float shininess, specular;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const Case& bad : {Case{nan, -1.0f}, Case{-3.0f, nan}, Case{inf, -inf}}) {
        values.shininess = bad.shininess;
        values.specularLevel = bad.specular;
        crowd.SetHandler(values);
        EXPECT_EQ(crowd.Shininess(), 24.0f);
        EXPECT_EQ(crowd.SpecularLevel(), 0.5f);
    }
    TQCrowdMesh mesh(4, nullptr);
    ASSERT_NE(mesh.Material(), nullptr);
    mesh.SetMaterialValues(crowd.Shininess(), crowd.SpecularLevel());
    EXPECT_EQ(mesh.Material()->GetShineness(), 24.0f);
    EXPECT_EQ(mesh.Material()->GetSpecularColor(), (KyColor{0.5f, 0.5f, 0.5f}));
    const uint32_t revision = mesh.Material()->GetRevisionID();
    mesh.SetMaterialValues(24.0f, 0.5f);
    EXPECT_EQ(mesh.Material()->GetRevisionID(), revision);
    mesh.SetMaterialValues(24.0f, 0.25f);
    EXPECT_EQ(mesh.Material()->GetRevisionID(), revision + 1);
}

}  // namespace

namespace {

size_t AffectedCount(KyLight& light) {
    size_t count = 0;
    for (auto* node = light.GetAffectedNodeList().GetHead(); node != nullptr; node = node->next) ++count;
    return count;
}

bool Affects(KyLight& light, KyNode* target) {
    for (auto* node = light.GetAffectedNodeList().GetHead(); node != nullptr; node = node->next)
        if (node->item == target) return true;
    return false;
}

// A light that lights the crowd leaves the stage it lit and lights the
// crowd's root alone; one that does not leaves every node.
TEST_F(CrowdMeshDraw, RelightGivesTheCrowdsLightsToItsRootAlone) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> stage = new KyNode();
    KyPointer<KyNode> truss = new KyNode();
    KyPointer<KyLight> crowdLight = new KyPointLight();
    KyPointer<KyLight> stageLight = new KySpotLight();
    for (KyNode* node : {stage.Get(), truss.Get()}) {
        ASSERT_TRUE(node->AttachEffect(crowdLight));
        ASSERT_TRUE(node->AttachEffect(stageLight));
    }
    ASSERT_EQ(AffectedCount(*crowdLight), 2u);
    TQRelightCrowd(*root, {{crowdLight, true}, {stageLight, false}, {nullptr, true}});
    EXPECT_EQ(AffectedCount(*crowdLight), 1u);
    EXPECT_TRUE(Affects(*crowdLight, root));
    EXPECT_EQ(AffectedCount(*stageLight), 0u);
    // Relit again (a new light came): still the root alone, once.
    TQRelightCrowd(*root, {{crowdLight, true}});
    EXPECT_EQ(AffectedCount(*crowdLight), 1u);
    EXPECT_TRUE(Affects(*crowdLight, root));
    root->DetachEffect(crowdLight);
}

}  // namespace
