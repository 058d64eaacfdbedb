// The phrase banner: its records and shader data, its meshes, the playhead's
// states, its step before the Flash UI's overlay and its two draws a frame.
#include "game/presentation/render/BannerRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tov/Strings/InternedString.h"

namespace {

// Builds a banner against a render frame that holds two named steps and no real graphics device.
// The helpers read back what the banner computed, so the tests compare numbers instead of pixels.
class BannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The string table comes up first because the engine names made below are interned.
        // TearDown shuts the four systems down in reverse order, after the objects that use them
        // are gone.
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        renderer = new kytest::RecordingRenderer();
        sequence = new KyRenderFrame();
        // Setup looks for the step named "GFx Overlay Movie Step" and puts the banner's own step
        // in front of it. The other step shows that the banner lands directly before the overlay
        // and not at the start of the list.
        for (const char* name : {"Render Step", "GFx Overlay Movie Step"}) {
            auto* step = new KyDefaultClickRenderStep();
            step->SetName(KyFixedString(name));
            sequence->AppendRenderStep(step);
        }
        banner = std::make_unique<TQBannerRenderer>(sequence.Get());
        banner->Setup();
    }
    void TearDown() override {
        // The banner takes its step out of the frame when it is destroyed, so it has to go while
        // the frame is still held. The frame and the renderer then go before the libraries shut
        // down.
        banner.reset();
        sequence = nullptr;
        renderer = nullptr;
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    std::vector<std::string> StepNames() const {
        std::vector<std::string> names;
        KyTCountedList<KyRenderStep>& steps = sequence->GetRenderSteps();
        for (uint32_t i = 0; i < steps.GetCount(); ++i) names.push_back(steps.GetAt(i)->GetName().GetText());
        return names;
    }
    // The shader data is a flat array with four floats a record: x at 0, y at 1, z at 2 and a
    // fourth value at 3. Record 2's z is therefore element 10.
    float Z(size_t i) const { return banner->GetPhraseInfo()[4 * i + 2]; }
    float Y(size_t i) const { return banner->GetPhraseInfo()[4 * i + 1]; }
    uint32_t State(size_t i) const { return banner->GetPhrases()[i].state; }

    KyPointer<kytest::RecordingRenderer> renderer;
    KyPointer<KyRenderFrame> sequence;
    std::unique_ptr<TQBannerRenderer> banner;
};

// Three phrases of song fractions: 0.1-0.3 and 0.3-0.5 of group 0, a gap,
// 0.6-0.9 of group 1; four levels (top level 3).
std::vector<TQBannerPhraseInput> ThreePhrases() {
    // Each entry begins with start, length, the phrase's own top level and the level reached, and
    // ends with its group. The first phrase stands at 3 of 3 and is complete; the second is at 1
    // of 3 and the third at 0 of 2.
    return {{0.1f, 0.2f, 3, 3, 7, 0}, {0.3f, 0.2f, 3, 1, 8, 0}, {0.6f, 0.3f, 2, 0, 9, 1}};
}

TEST_F(BannerTest, TheStepGoesBeforeTheOverlayAndLeavesWithTheRenderer) {
    EXPECT_EQ(StepNames(), (std::vector<std::string>{"Render Step", "Banner Render", "GFx Overlay Movie Step"}));
    // The test keeps its own counted pointer, so the click outlives the banner. That makes it
    // possible to check that the destroyed banner cleared the owner, which leaves Perform with
    // nothing to call.
    KyPointer<TQBannerRenderClick> click = banner->GetClick();
    ASSERT_TRUE(click);
    EXPECT_EQ(click->GetOwner(), banner.get());
    EXPECT_TRUE(click->GetActive());
    EXPECT_STREQ(click->GetRTTI()->GetName(), "TQBannerRenderClick");
    EXPECT_EQ(click->GetNumObjectsDrawn(), 0u);
    banner.reset();
    EXPECT_EQ(click->GetOwner(), nullptr);
    EXPECT_EQ(StepNames(), (std::vector<std::string>{"Render Step", "GFx Overlay Movie Step"}));
    click->Perform(1);  // reaches nothing
}

TEST_F(BannerTest, WithoutTheOverlayStepTheBannerStaysOutAndItsClickHasNoOwner) {
    KyPointer<KyRenderFrame> bare = new KyRenderFrame();
    TQBannerRenderer alone(bare.Get());
    alone.Setup();
    // With no overlay step to stand in front of, Setup adds no step at all. The click object
    // exists all the same, but ownerless, so performing it could not reach this renderer.
    EXPECT_EQ(bare->GetRenderSteps().GetCount(), 0u);
    ASSERT_TRUE(alone.GetClick());
    EXPECT_EQ(alone.GetClick()->GetOwner(), nullptr);
}

TEST_F(BannerTest, PhrasesBuildRecordsShaderDataAndMeshes) {
    ASSERT_TRUE(banner->SetPhrases({20.0f, 4}, ThreePhrases()));
    ASSERT_EQ(banner->GetPhrases().size(), 3u);
    const TQBannerPhrase& first = banner->GetPhrases()[0];
    EXPECT_FLOAT_EQ(first.end, 0.3f);
    // The value is the level reached over the header's level count, 3 / 4 = 0.75. The target
    // divides the phrase's own top level by the same count, so a complete phrase has value equal
    // to target.
    EXPECT_FLOAT_EQ(first.value, 0.75f);
    EXPECT_FLOAT_EQ(first.target, 0.75f);
    // Complete: z ten times its state, y 0; the others state 1.
    EXPECT_FLOAT_EQ(Z(0), 10.0f);
    EXPECT_FLOAT_EQ(Y(0), 0.0f);
    EXPECT_FLOAT_EQ(Z(1), 1.0f);
    // y is the part of the bar still to be earned, as a fraction of the screen's height: (0.75 -
    // 0.25) * 33 = 16.5 pixels of 720.
    EXPECT_FLOAT_EQ(Y(1), (0.75f - 0.25f) * 33.0f / 720.0f);
    // Song fractions map onto a bar 850 pixels wide that starts at pixel 135, so a start of 0.1
    // gives x = 220. This x stays in pixels, while the mesh positions below are divided by 1280.
    EXPECT_FLOAT_EQ(banner->GetPhraseInfo()[0], 0.1f * 850.0f + 135.0f);
    // The playhead entries, then zeros.
    const auto& info = banner->GetPhraseInfo();
    EXPECT_FLOAT_EQ(info[4 * 3 + 2], 4.0f);
    EXPECT_FLOAT_EQ(info[4 * 3 + 3], 1.0f / 1280.0f);
    EXPECT_FLOAT_EQ(info[4 * 4 + 2], 5.0f);
    EXPECT_FLOAT_EQ(info[4 * 4 + 3], 1.0f / 1280.0f);
    for (size_t i = 4 * 5; i < info.size(); ++i) EXPECT_EQ(info[i], 0.0f) << i;

    // Five quads: the phrases, the playhead line and its notch.
    const std::vector<float>& positions = banner->GetBannerPositions();
    // Every vertex has four floats: x and y as screen fractions, a third number that is the
    // corner's index in the first quad, and a fourth that is the bar's top in pixels for a phrase.
    ASSERT_EQ(positions.size(), 4u * 4u * 5u);
    // Bars stand on pixel row 95 and grow upwards by 33 pixels times the target, so this top is 95
    // - 24.75 = 70.25. The corners run top left, top right, bottom right, bottom left.
    const float top = 95.0f - 0.75f * 33.0f;
    const float expected[4][4] = {{(0.1f * 850 + 135) / 1280, top / 720, 0, top},
                                  {(0.1f * 850 + 135 + 0.2f * 850) / 1280, top / 720, 1, top},
                                  {(0.1f * 850 + 135 + 0.2f * 850) / 1280, 95.0f / 720, 2, top},
                                  {(0.1f * 850 + 135) / 1280, 95.0f / 720, 3, top}};
    for (int v = 0; v < 4; ++v)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(positions[size_t(4 * v + c)], expected[v][c]) << v << c;
    // Three phrases take vertices 0 to 11, so the playhead line starts at vertex 12 and the notch
    // at 16. The line's second vertex lies one pixel left of its first, so this quad does not
    // start at the left as the phrase quads do.
    EXPECT_FLOAT_EQ(positions[4 * 12], 135.0f / 1280.0f);
    EXPECT_FLOAT_EQ(positions[4 * 13], 134.0f / 1280.0f);
    EXPECT_FLOAT_EQ(positions[4 * 13 + 3], 1.0f);
    EXPECT_FLOAT_EQ(positions[4 * 16], 131.0f / 1280.0f);
    EXPECT_FLOAT_EQ(positions[4 * 19 + 3], 1.0f);
    const std::vector<uint32_t>& indices = banner->GetBannerIndices();
    ASSERT_EQ(indices.size(), 30u);
    // The second quad is checked because it shows the base offset: its vertices begin at 4, and
    // the corner pattern 0, 3, 1, 1, 3, 2 becomes 4, 7, 5, 5, 7, 6.
    EXPECT_EQ(std::vector<uint32_t>(indices.begin() + 6, indices.begin() + 12),
              (std::vector<uint32_t>{4, 7, 5, 5, 7, 6}));
    ASSERT_NE(banner->GetBannerMesh(), nullptr);
    ASSERT_NE(banner->GetBackgroundMesh(), nullptr);
    EXPECT_STREQ(banner->GetBannerMesh()->GetName().GetText(), "Banner");
    EXPECT_STREQ(banner->GetBackgroundMesh()->GetName().GetText(), "BannerBackground");
    auto* info0 = KyDynamicCast<KyFloatsExtraData>(banner->GetBannerMesh()->GetExtraData(KyFixedString("PhraseInfo")));
    ASSERT_NE(info0, nullptr);
    EXPECT_EQ(info0->GetSize(), 436u);
}

TEST_F(BannerTest, AHundredPhrasesMakeFourHundredAndEightVerticesAndMoreAreRefused) {
    std::vector<TQBannerPhraseInput> many(100, {0.0f, 0.01f, 1, 0, 1, 0});
    for (size_t i = 0; i < many.size(); ++i) many[i].start = float(i) / 100.0f;
    ASSERT_TRUE(banner->SetPhrases({50.0f, 2}, many));
    // A hundred phrases and the two playhead quads are 102 quads of four vertices, 408 in all. One
    // phrase more is refused as a whole, and the hundred already accepted stay in place.
    EXPECT_EQ(banner->GetBannerPositions().size() / 4, 408u);
    many.push_back({0.99f, 0.01f, 1, 0, 1, 0});
    EXPECT_FALSE(banner->SetPhrases({50.0f, 2}, many));
    EXPECT_EQ(banner->GetPhrases().size(), 100u);
}

TEST_F(BannerTest, BadHeadersAndEntriesChangeNothing) {
    // Valid phrases go in first so that a refused call has something to damage. After every row
    // the three records and the level count of 4 must still be there.
    ASSERT_TRUE(banner->SetPhrases({20.0f, 4}, ThreePhrases()));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* what;
        TQBannerHeader header;
        std::vector<TQBannerPhraseInput> entries;
    };
    for (const Row& row : {Row{"no levels", {20.0f, 0}, ThreePhrases()},
                           Row{"no length", {0.0f, 4}, ThreePhrases()},
                           Row{"negative length", {-3.0f, 4}, ThreePhrases()},
                           Row{"length no number", {nan, 4}, ThreePhrases()},
                           Row{"none", {20.0f, 4}, {}},
                           Row{"start no number", {20.0f, 4}, {{nan, 0.1f, 1, 0, 1, 0}}},
                           Row{"length infinite", {20.0f, 4}, {{0.1f, inf, 1, 0, 1, 0}}}}) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(banner->SetPhrases(row.header, row.entries));
        EXPECT_EQ(banner->GetPhrases().size(), 3u);
        EXPECT_FLOAT_EQ(banner->GetLevelCount(), 4.0f);
    }
}

TEST_F(BannerTest, ThePlayheadMarksTheCurrentGroupAndThePast) {
    ASSERT_TRUE(banner->SetPhrases({20.0f, 4}, ThreePhrases()));
    // Before the first phrase: nothing is current.
    banner->SetPlayhead(1.0f);  // t 0.05
    EXPECT_EQ(State(0), 1u);
    // The playhead moves through the fourth float of its two records and not through its mesh: at
    // t 0.05 that is 42.5 pixels along the bar plus 1, over 1280.
    EXPECT_FLOAT_EQ(banner->GetPhraseInfo()[4 * 3 + 3], (0.05f * 850.0f + 1.0f) / 1280.0f);
    // Inside the second phrase of group 0: it and the rest of its group.
    banner->SetPlayhead(8.0f);  // t 0.4
    EXPECT_EQ(State(0), 3u);
    EXPECT_FLOAT_EQ(Z(0), 30.0f);
    EXPECT_EQ(State(1), 2u);
    EXPECT_FLOAT_EQ(Z(1), 2.0f);
    EXPECT_EQ(State(2), 1u);
    EXPECT_FLOAT_EQ(banner->GetPhraseInfo()[4 * 3 + 2], 4.0f);
    EXPECT_FLOAT_EQ(banner->GetPhraseInfo()[4 * 4 + 2], 5.0f);
    // In the gap: nothing current, the ended ones past.
    banner->SetPlayhead(11.0f);  // t 0.55
    EXPECT_EQ(State(1), 3u);
    EXPECT_EQ(State(2), 1u);
    // A level reached later: y at once, the state's z at the next update.
    banner->SetPhraseLevel(2, 2);
    EXPECT_FLOAT_EQ(Y(2), 0.0f);
    EXPECT_FLOAT_EQ(Z(2), 1.0f);
    banner->SetPlayhead(11.5f);
    EXPECT_FLOAT_EQ(Z(2), 10.0f);
    // Never back to upcoming.
    banner->SetPlayhead(0.0f);
    EXPECT_EQ(State(1), 3u);
}

TEST_F(BannerTest, AGroupRunsFromTheCurrentPhraseToTheNextGroup) {
    ASSERT_TRUE(banner->SetPhrases({30.0f, 2},
                                   {{0.0f, 0.2f, 1, 0, 1, 5}, {0.2f, 0.2f, 1, 0, 1, 5}, {0.4f, 0.2f, 1, 0, 1, 5},
                                    {0.6f, 0.2f, 1, 0, 1, -2}}));
    // The current run starts at the phrase under the playhead, so the first phrase of group 5 is
    // past and not current. The fourth phrase has another group number and ends the run, even
    // though that number is negative.
    banner->SetPlayhead(9.0f);  // t 0.3: the second of three of group 5
    EXPECT_EQ(State(0), 3u);
    EXPECT_EQ(State(1), 2u);
    EXPECT_EQ(State(2), 2u);
    EXPECT_EQ(State(3), 1u);
}

TEST_F(BannerTest, LevelsOutsideTheRecordsAreIgnored) {
    ASSERT_TRUE(banner->SetPhrases({20.0f, 4}, ThreePhrases()));
    const auto before = banner->GetPhraseInfo();
    // Index 3 is one past the last of three records and -1 lies before the first. The whole shader
    // array is compared, so a write to the playhead's records would show as well.
    banner->SetPhraseLevel(3, 3);
    banner->SetPhraseLevel(-1, 3);
    banner->SetIterationLevel(-5, 2);
    EXPECT_EQ(banner->GetPhraseInfo(), before);
}

TEST_F(BannerTest, EachFrameDrawsTheBackgroundThenTheBannerTwice) {
    banner->Render();  // no banner yet
    EXPECT_TRUE(banner->GetBarColorPasses().empty());
    ASSERT_TRUE(banner->SetPhrases({20.0f, 4}, ThreePhrases()));
    banner->Render();  // inactive
    EXPECT_TRUE(banner->GetBarColorPasses().empty());
    banner->SetActive(true);
    // Drawing needs an open frame and a bound target. The log is cleared after both are set up, so
    // that it holds just what the click caused.
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(0));
    renderer->ClearLog();
    banner->GetClick()->Perform(1);
    // The banner mesh is drawn twice, with its bRenderBarColor value at 0 for the first pass and 1
    // for the second. The value stays at 1 afterwards, as the last check shows.
    EXPECT_EQ(banner->GetBarColorPasses(), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(renderer->DrawnNames(), (std::vector<std::string>{"BannerBackground", "Banner", "Banner"}));
    EXPECT_EQ(renderer->Find(kytest::RecordingRenderer::Call::kScreenSpaceCamera).size(), 1u);
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
    auto* color = KyDynamicCast<KyFloatExtraData>(banner->GetBannerMesh()->GetExtraData(KyFixedString("bRenderBarColor")));
    ASSERT_NE(color, nullptr);
    EXPECT_FLOAT_EQ(color->GetValue(), 1.0f);
}

TEST_F(BannerTest, TheFlowsPhraseBarBecomesThePhrases) {
    std::vector<TQPhraseBarEntry> entries(2);
    entries[0] = {0.0f, 0.5f, 2, 1, 0, 0};
    // The level of -4 counts as 0, giving a value of 0 and not a negative one. SetPhraseBar also
    // makes the banner active without a call to SetActive.
    entries[1] = {0.5f, 0.5f, 2, -4, 1, -2};
    banner->SetPhraseBar(entries, 12.0f, 3);
    ASSERT_EQ(banner->GetPhrases().size(), 2u);
    EXPECT_TRUE(banner->IsActive());
    EXPECT_FLOAT_EQ(banner->GetPhrases()[0].value, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(banner->GetPhrases()[1].value, 0.0f);
    banner->SetIterationLevel(1, 2);
    EXPECT_FLOAT_EQ(banner->GetPhrases()[1].value, 2.0f / 3.0f);
    // 9 s of a 12 s song is t 0.75, inside the second half: the first phrase is past and the
    // second is current.
    banner->SetTime(9.0f);
    EXPECT_EQ(State(0), 3u);
    EXPECT_EQ(State(1), 2u);
}

}  // namespace
