// The lyrics line: its layout, the colour states the vocals judge drives,
// the split-screen banner, its steps and their removal, drawn through a
// recording renderer with the built-in lyrics font.
#include "game/presentation/render/LyricsRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "game/play/LyricsFont.h"
#include "tov/Strings/InternedString.h"

namespace {

using LyricsCall = kytest::RecordingRenderer::Call;

// Host for the renderer under test. A test sets split before Make() to choose the screen mode, and
// reads loaded afterwards to find which texture came from which path. Both strip getters answer
// null, so the lyrics run here without a strip target.
class LyricsHost : public ITQLyricsHost {
public:
    KyRenderer* renderer = nullptr;
    bool IsSplitScreen() override { return split; }
    // Makes a fresh 4 by 4 texture per call and files it under its path. Loading a path again
    // replaces the entry, so the map holds the latest texture for it. The renderer pointer has to
    // be set before the first load.
    KyPointer<KyTexture> LoadTexture(const std::string& path) override {
        KyPointer<KyTexture> texture = KyRenderedTexture::Create(4, 4, renderer);
        loaded[path] = texture;
        return texture;
    }
    KyRenderTargetGroup* GetStripGroup() override { return nullptr; }
    KyTexture* GetStripTexture() override { return nullptr; }
    bool split = false;
    std::map<std::string, KyPointer<KyTexture>> loaded;
};

class LyricsRendererTest : public ::testing::Test {
protected:
    // The libraries come up in this order and TearDown closes them in reverse. The recording
    // renderer is made after them and handed to the host before a texture can be asked for.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        renderer = new kytest::RecordingRenderer();
        host.renderer = renderer;
        font.BuildDefault();
        sequence = new KyRenderFrame();
        // These four steps are the landmarks between which the lyrics steps are placed; the step
        // order test compares against exactly these names.
        for (const char* name : {"Background Step", "Objects Special Effect Render", "Render Step",
                                 "GFx Overlay Movie Step"}) {
            auto* step = new KyDefaultClickRenderStep();
            step->SetName(KyFixedString(name));
            sequence->AppendRenderStep(step);
        }
    }
    // Fixture members are destroyed only after TearDown returns, which would be after the
    // libraries have closed. So the lyrics, the frame, the textures and the renderer are released
    // by hand first, users before what they use.
    void TearDown() override {
        lyrics.reset();
        sequence = nullptr;
        host.loaded.clear();
        renderer = nullptr;
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // Adds to vocals and states together, so that index i means the same syllable in both. Tests
    // that mark states[i] as sung depend on this.
    void Add(float time, float length, const char* text) {
        TQChartVocal vocal;
        vocal.time = time;
        vocal.length = length;
        vocal.lyric = tov::utf8string(text);
        vocals.push_back(vocal);
        states.emplace_back();
    }
    // Setup gets the address of states, so a test can change a state after Make() and the next
    // Update reads it. The assignment builds the new renderer before it destroys the old one,
    // which is why loops reset lyrics at the end of a pass.
    void Make() {
        lyrics = std::make_unique<TQLyricsRenderer>(sequence, &host);
        lyrics->Setup(vocals, &states, &font);
    }
    std::vector<std::string> StepNames() const {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < sequence->GetRenderSteps().GetCount(); ++i)
            names.push_back(sequence->GetRenderSteps().GetAt(i)->GetName().GetText());
        return names;
    }
    float Width(const TQLyricsRenderer::Syllable& syllable) const { return syllable.endX - syllable.startX; }

    KyPointer<kytest::RecordingRenderer> renderer;
    KyPointer<KyRenderFrame> sequence;
    TQLyricsFont font;
    LyricsHost host;
    TQArray<TQChartVocal> vocals;
    std::vector<TQVocalJudgeState> states;
    std::unique_ptr<TQLyricsRenderer> lyrics;
};

TEST_F(LyricsRendererTest, CloseSyllablesStartFivePixelsAfterThePreviousEndsAndTheShiftIsCarried) {
    Add(1.0f, 0.2f, "ab");
    Add(1.01f, 0.2f, "cd");
    Add(1.5f, 0.2f, "e");
    Add(3.0f, 0.2f, "f");
    Make();
    lyrics->Place(180.0f);
    const auto& s = lyrics->GetSyllables();
    ASSERT_EQ(s.size(), 4u);
    // The line starts at pixel 300 and time 1.0 lies 180 pixels further at this speed, so the
    // first syllable is at 480.
    EXPECT_FLOAT_EQ(s[0].startX, 300.0f + 180.0f);
    EXPECT_GT(Width(s[0]), 10.0f);
    // By time the second would start only 1.8 pixels after the first, inside its text. With a
    // first syllable 20 pixels wide it is pushed from 481.8 to 505.
    EXPECT_FLOAT_EQ(s[1].startX, s[0].endX + 5.0f);
    // The shift of the second comes off the third's distance.
    const float shift = s[1].startX - (s[0].startX + 0.01f * 180.0f);
    // Continuing with widths of 20: the shift is 23.2, the time distance 88.2, so the third
    // follows 65 pixels later at 570, which is again its own place by time, 300 + 1.5 * 180. The
    // second operand holds the minimum gap when the shift uses up the distance.
    const float third = std::max(0.49f * 180.0f - shift, Width(s[1]) + 5.0f);
    EXPECT_NEAR(s[2].startX, s[1].startX + third, 1e-3f);
    // The inner maximum is the push the third itself needed. If it needed none, the fourth keeps
    // the full 270 pixels; otherwise that push comes off the distance in turn.
    EXPECT_NEAR(s[3].startX - s[2].startX, 1.5f * 180.0f - std::max(0.0f, Width(s[1]) + 5.0f - (0.49f * 180.0f - shift)),
                1e-3f);
    EXPECT_EQ(lyrics->GetGlyphCount(), 6u);
}

TEST_F(LyricsRendererTest, TheMeanSpeedLeavesOutSyllablesOfNoTimeStepAndIs180WithoutAny) {
    struct Case {
        const char* name;
        std::vector<float> starts;
        float speed;
    };
    // With starts 1, 3 and 3 the second lies 360 pixels and 2 s after the first, which gives 180,
    // while the third has a step of 0 s that cannot be divided by. Where no step is left to
    // average, the speed falls back to 180.
    const Case cases[] = {
        {"no syllables", {}, 180.0f},
        {"one at time 0", {0.0f}, 180.0f},
        {"all at time 0", {0.0f, 0.0f, 0.0f}, 180.0f},
        // Far apart: every place is its time at 180.
        {"first at 0, then spaced", {0.0f, 2.0f, 4.0f}, 180.0f},
        {"a repeated start", {1.0f, 3.0f, 3.0f}, 180.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vocals.clear();
        states.clear();
        for (float start : c.starts) Add(start, 0.1f, "a");
        Make();
        EXPECT_TRUE(std::isfinite(lyrics->GetSpeed()));
        if (std::string(c.name) == "a repeated start") {
            // The repeated syllable is pushed 5 pixels past the one before
            // and left out of the mean: the other two measure 180.
            EXPECT_FLOAT_EQ(lyrics->GetSpeed(), 180.0f);
        } else {
            EXPECT_FLOAT_EQ(lyrics->GetSpeed(), c.speed);
        }
        // The renderer goes before the next pass clears the states it was given the address of.
        lyrics.reset();
    }
}

// Four of the six entries are dropped: a negative start, a start that is no number, a negative
// length and an infinite length. Only "a" and "f" remain.
TEST_F(LyricsRendererTest, SyllablesOfNegativeOrNoNumberTimesAreSkipped) {
    Add(1.0f, 0.5f, "a");
    Add(-1.0f, 0.5f, "b");
    Add(NAN, 0.5f, "c");
    Add(2.0f, -0.5f, "d");
    Add(2.0f, INFINITY, "e");
    Add(3.0f, 0.5f, "f");
    Make();
    ASSERT_EQ(lyrics->GetSyllables().size(), 2u);
    // The source is the index in the list as it was added, not among the kept syllables, so the
    // judge state of the right vocal is still found after skips.
    EXPECT_EQ(lyrics->GetSyllables()[1].source, 5u);
    // The time step runs from the last kept syllable, 3.0 - 1.0. Had the skipped entries at 2.0
    // counted, it would be 1.0.
    EXPECT_FLOAT_EQ(lyrics->GetSyllables()[1].delta, 2.0f);
    EXPECT_EQ(lyrics->GetGlyphCount(), 2u);
}

TEST_F(LyricsRendererTest, TheColourCountersReadOneThenThreeAndSungSyllablesLightUp) {
    Add(1.0f, 1.0f, "ab");
    Add(3.0f, 1.0f, "cd");
    Add(5.0f, 1.0f, " ");
    Make();
    // Marked after Make(), so the renderer has to read the state at each Update rather than copy
    // it during Setup.
    states[0].sung = true;
    const auto& s = lyrics->GetSyllables();
    struct Step {
        float t;
        uint16_t first, second;
        // alpha0 is the alpha of the first glyph of "ab". red2 is the red of the third glyph,
        // which is the "c" of the second syllable.
        float alpha0, red2;
    };
    // The first is sung (highlight counter), the second is not: it keeps its
    // state while due and counts done once it is over.
    const Step steps[] = {
        {0.5f, 0x000, 0x000, 0.0f, 1.0f},  {1.2f, 0x100, 0x000, 1.0f, 1.0f}, {1.4f, 0x300, 0x000, 1.0f, 1.0f},
        {1.6f, 0x300, 0x000, 1.0f, 1.0f},  {2.5f, 0x700, 0x000, 0.0f, 1.0f}, {2.6f, 0xF00, 0x000, 0.0f, 1.0f},
        {3.5f, 0xF00, 0x000, 0.0f, 1.0f},  {4.5f, 0xF00, 0x400, 0.0f, 0.2f},
    };
    // Two counters of two bits each sit in the state: 0x300 is the highlight and 0xC00 is done.
    // Each reads 0, then 1, then 3 on successive updates and stays there. So the first syllable
    // goes 0x100, 0x300 while due, and after its end at 2.0 adds 0x400 and then 0xC00, giving
    // 0x700 and 0xF00. The order of the times matters, since every Update may advance a counter.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.t);
        lyrics->Update(step.t);
        EXPECT_EQ(s[0].state & 0x0FFF, step.first);
        EXPECT_EQ(s[1].state & 0x0FFF, step.second);
        // Colours are indexed from the first visible glyph. Once "ab" has scrolled out, entry 0
        // belongs to another glyph and these expectations no longer apply.
        if (lyrics->GetFirstVisible() == 0) {
            EXPECT_FLOAT_EQ(lyrics->GetColors()[3], step.alpha0);
            EXPECT_FLOAT_EQ(lyrics->GetColors()[4 * 2], step.red2);
        }
    }
    // A lone space being sung leaves no sustain.
    lyrics->Update(5.5f);
    // The space lasts from 5.0 to 6.0, so an ordinary syllable would have 0.5 s left here.
    EXPECT_FLOAT_EQ(lyrics->GetTimeLeft(), 0.0f);
}

// The singer's pitch is matched a few frames into a syllable: the frames
// before the match leave it as it was, so it lights once matched and is
// grey only after its end.
TEST_F(LyricsRendererTest, ASyllableMatchedLateInItsTimeStillLightsUp) {
    Add(1.0f, 1.0f, "ab");
    Make();
    const auto& s = lyrics->GetSyllables();
    lyrics->Update(1.1f);
    lyrics->Update(1.2f);
    EXPECT_EQ(s[0].state & 0x0FFF, 0x000) << "unmatched frames while due change nothing";
    // The syllable ends at 1.0 + 1.0 = 2.0, which leaves 0.8 s at 1.2. The sustain runs although
    // nothing is matched yet.
    EXPECT_NEAR(lyrics->GetTimeLeft(), 0.8f, 1e-5f);
    states[0].sung = true;
    lyrics->Update(1.3f);
    EXPECT_EQ(s[0].state & 0x0FFF, 0x100);
    EXPECT_FLOAT_EQ(lyrics->GetColors()[3], 1.0f) << "lit";
    lyrics->Update(2.5f);
    // The mask covers both bits of the done counter, so a reading of 1 or of 3 passes.
    EXPECT_NE(s[0].state & 0x0C00, 0) << "done once over";
}

// The second syllable has more glyphs than can be coloured, so this checks both ends of the
// window: where it starts and that it stops at its size.
TEST_F(LyricsRendererTest, OnlyAHundredGlyphsAreColouredAndTheFirstVisibleCountsPassedSyllables) {
    Add(0.5f, 0.1f, "abcdefghij");
    std::string many(150, 'x');
    Add(20.0f, 5.0f, many.c_str());
    Make();
    states[1].sung = true;
    lyrics->Update(21.0f);
    // The first syllable lies left of the scroll: its 10 glyphs are before
    // the first visible one.
    EXPECT_EQ(lyrics->GetFirstVisible(), 10u);
    // Entry 0 is glyph 10 of the whole line. The second syllable is sung and due from 20 to 25 s,
    // so the full window shows it lit.
    for (uint32_t g = 0; g < TQLyricsRenderer::kColoredGlyphs; ++g) {
        SCOPED_TRACE(g);
        EXPECT_FLOAT_EQ(lyrics->GetColors()[4 * g], 1.0f);
        EXPECT_FLOAT_EQ(lyrics->GetColors()[4 * g + 3], 1.0f);
    }
    auto* colors = KyDynamicCast<KyFloatsExtraData>(lyrics->GetMesh()->GetExtraData(KyFixedString("LyricsColor")));
    ASSERT_NE(colors, nullptr);
    // Four floats for each of 100 glyphs. The remaining 50 of the long syllable have no entry of
    // their own.
    EXPECT_EQ(colors->GetSize(), 400u);
}

TEST_F(LyricsRendererTest, ASplitFrameRaisesTheBannerShiftsTheLineAndUsesTheMediumBanner) {
    Add(1.0f, 1.0f, "ab");
    struct Case {
        bool split;
        float banner, shift;
        const char* picture;
    };
    const Case cases[] = {{false, 97.0f, 0.0f, "Data\\TQAssets\\TQ_Lyrics\\lyrics_banner_s.dds"},
                          {true, 350.0f, 202.0f, "Data\\TQAssets\\TQ_Lyrics\\lyrics_banner_m.dds"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.split);
        host.split = c.split;
        Make();
        // Setup leaves the step inactive; the first Update switches it on.
        EXPECT_FALSE(lyrics->GetRenderClick()->GetActive());
        lyrics->Update(2.0f);
        EXPECT_TRUE(lyrics->GetRenderClick()->GetActive());
        EXPECT_TRUE(lyrics->GetApplyClick()->GetActive());
        EXPECT_FLOAT_EQ(lyrics->GetBannerHeight(), c.banner);
        // The scroll is time times speed, less the shift of the split screen. At a speed of 180
        // this gives 360 for the full screen and 360 - 202 = 158 for the split one.
        EXPECT_FLOAT_EQ(lyrics->GetScrollOffset(), 2.0f * lyrics->GetSpeed() - c.shift);
        ASSERT_TRUE(renderer->BeginFrame());
        ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(0));
        // Cleared after the frame and target are opened, so that the log holds only what the step
        // itself draws.
        renderer->ClearLog();
        lyrics->GetApplyClick()->Perform(0);
        auto* texturing =
            static_cast<KyTexturingProperty*>(lyrics->GetQuad(1)->GetProperty(KyProperty::kTexturing));
        EXPECT_EQ(texturing->GetShaderMap(0)->GetTexture(), host.loaded[c.picture].Get());
        auto* bias = KyDynamicCast<KyColorExtraData>(lyrics->GetQuad(1)->GetExtraData(KyFixedString("ApplyRectBias")));
        ASSERT_NE(bias, nullptr);
        // The quads share the bias: the last drawn (the line) set it.
        EXPECT_FLOAT_EQ(bias->GetValue().a, (c.banner + 2.0f) / 720.0f);
        // The order is the layering: the banner lies at the bottom and the text is drawn last,
        // over the sustain.
        EXPECT_EQ(renderer->DrawnNames(),
                  (std::vector<std::string>{"LyricsBanner", "LyricsSustain", "LyricsQuad"}));
        renderer->EndUsingRenderTargetGroup();
        renderer->EndFrame();
        renderer->DisplayFrame();
        lyrics.reset();
    }
}

TEST_F(LyricsRendererTest, TheStepsSitInTheirPlacesAndShutdownRemovesThem) {
    Add(1.0f, 1.0f, "ab");
    Make();
    // The line is rendered just before "Render Step" and put on the screen just before the overlay
    // movie, so the movie draws over it.
    EXPECT_EQ(StepNames(), (std::vector<std::string>{"Background Step", "Objects Special Effect Render",
                                                     "Lyrics Render", "Render Step", "Lyrics Apply",
                                                     "GFx Overlay Movie Step"}));
    lyrics->Update(1.5f);
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(0));
    renderer->ClearLog();
    lyrics->GetRenderClick()->Perform(0);
    EXPECT_EQ(renderer->DrawnNames(), (std::vector<std::string>{"Lyrics"}));
    EXPECT_EQ(renderer->Find(LyricsCall::kScreenSpaceCamera).size(), 1u);
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
    renderer->DisplayFrame();
    auto* rect = KyDynamicCast<KyColorExtraData>(lyrics->GetMesh()->GetExtraData(KyFixedString("RectBias")));
    ASSERT_NE(rect, nullptr);
    // The mesh keeps its place and the bias moves it: the negative offset slides the line left as
    // the time advances.
    EXPECT_FLOAT_EQ(rect->GetValue().r, -lyrics->GetScrollOffset());
    EXPECT_FLOAT_EQ(rect->GetValue().g, 0.7f);
    lyrics->Shutdown();
    EXPECT_FALSE(lyrics->IsSetUp());
    // Only the two added steps are gone; the four others keep their order.
    EXPECT_EQ(StepNames(), (std::vector<std::string>{"Background Step", "Objects Special Effect Render",
                                                     "Render Step", "GFx Overlay Movie Step"}));
    EXPECT_EQ(lyrics->GetMesh(), nullptr);
    // Set up again, it places the steps again.
    lyrics->Setup(vocals, &states, &font);
    // The four landmarks plus the two lyrics steps. The same object is used again, with the frame
    // and host it was constructed with.
    EXPECT_EQ(StepNames().size(), 6u);
}

// 6600 syllables of 10 glyphs pass the 65535 that 16 bits can hold. A 16-bit count would wrap from
// 66000 to 464, and the glyphs before the last syllable from 65990 to 454. Each glyph takes four
// vertices.
TEST_F(LyricsRendererTest, MoreThanSixtyFiveThousandGlyphsAreCountedAndMeshed) {
    const std::string ten(10, 'a');
    for (int i = 0; i < 6600; ++i) Add(static_cast<float>(i), 0.5f, ten.c_str());
    Make();
    EXPECT_EQ(lyrics->GetGlyphCount(), 66000u);
    EXPECT_EQ(lyrics->GetSyllables().back().glyphsBefore, 65990u);
    EXPECT_EQ(lyrics->GetMesh()->GetVertexCount(0), 4u * 66000u);
}

}  // namespace
