// links: presentation highwaykit
// One frame of the highway's feedback over a built highway: 100 live items
// with a result look and a string effect each (a hit reported every frame
// to one of them), the fret side's effect update with a flash and a string
// error requested every frame, the anchor highlight moving every second and
// the fret-hand markers over a chart of hand shapes. The counter
// "share_of_frame" is the frame's time over a 16.7 ms frame on one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "KyEngineScope.h"
#include "game/play/SongData.h"
#include "game/presentation/highway/FretAnchorHighlight.h"
#include "game/presentation/highway/FretHandMarkers.h"
#include "game/presentation/highway/NotewayLanes.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/ResultLooks.h"
#include "game/presentation/highway/StringSet.h"
#include "game/presentation/tests/KitWorld.h"

namespace {

using Engine = bench::KyMeshEngineScope;

// The song game around the items and markers, without a look limit.
class Game : public ITQBeatLookHost, public ITQFretHandGame {
public:
    Game(hwtest::KitWorld& world, TQNotewayVisuals& visuals, TQNotewayLanes& lanes, TQSongData& chart)
        : m_world(world), m_visuals(visuals), m_lanes(lanes), m_chart(chart) {}
    ITQHighwayWorld& GetWorld() override { return m_world; }
    TQStringSet* GetFrets() override { return &m_visuals.GetFrets(); }
    TQNotewayLanes* GetLanes() override { return &m_lanes; }
    const TQNotewayLayout& GetLayout() override { return m_visuals.GetLayout(); }
    void RegisterResultLook(uint32_t, TQBeatLooks&) override {}
    void UnregisterResultLook(uint32_t, TQBeatLooks&) override {}
    uint32_t GetStringEffectModel(int32_t string, bool bend, bool slide, bool sustain) override {
        return TQStringEffectModel(string, bend, slide, sustain);
    }
    bool IsFrozen() override { return false; }
    float GetHighwaySpan() override { return 4.0f; }
    float GetSongEndTime() override { return 1.0e6f; }
    void RigOverSpan(tun::EntityID, int32_t, int32_t) override {}
    void PostAudioEvent(const std::string&) override {}
    void PostSoundEvent(const std::string&) override {}
    float GetSongTime() override { return now; }
    TQSongData* GetSongChart() override { return &m_chart; }
    int32_t GetIterationLevel(int32_t) override { return 0; }
    TQNotewayVisuals* GetVisuals() override { return &m_visuals; }
    tun::EntityID GetSettingsEntity() override { return 0; }
    // The benchmark loop writes this before each frame's updates, and GetSongTime hands it on to
    // whoever asks through the interface.
    float now = 0.0f;

private:
    // All four are borrowed: Game releases none of them, so the caller has to keep them alive for
    // as long as the game is called.
    hwtest::KitWorld& m_world;
    TQNotewayVisuals& m_visuals;
    TQNotewayLanes& m_lanes;
    TQSongData& m_chart;
};

void BM_FeedbackFrame(benchmark::State& state) {
    // Declared first so that it is destroyed last, after the world and the visuals built on it.
    Engine engine;
    hwtest::KitWorld world;
    world.rootEntity = world.Add(0x7007);
    world.At(world.rootEntity).bools[TQFretAnchorHighlight::kEnabledProperty] = true;
    world.loadedModels.insert(kTQMarkerShapeModelName);
    // This runs for an entity made from one of the models below and gives it an actor with two
    // named parts, with the hit text naming one of them. It captures nothing, so the same function
    // can stand in every prototype entry.
    auto look = [](hwtest::TestWorld& w, tun::EntityID id) {
        hwtest::FakeActor& actor = w.GiveActor(id, hwtest::MakeNode("Look"));
        actor.Add("FX_Hit");
        actor.Add("Playable");
        w.At(id).texts[tqlooks::kHit] = "FX_Hit";
    };
    for (const auto& table : kTQResultLookModels)
        for (uint32_t model : table) world.prototypes[model] = look;
    for (const auto& table : kTQStringEffectModels)
        for (uint32_t model : table) world.prototypes[model] = look;
    auto visuals = std::make_unique<TQNotewayVisuals>(world);
    visuals->BindGameEntity(world.game);
    visuals->StartBuild();
    // Build is stepped until it returns 0. The cap of 200 ends a build that never finishes, and
    // the stage check below then reports it in place of timing a partial highway.
    for (int i = 0; i < 200 && visuals->Build() != 0; ++i) {
    }
    if (visuals->GetStage() != 9) {
        state.SkipWithError("the highway was not built");
        return;
    }
    TQNotewayLanes lanes;
    lanes.Fill(*visuals);
    TQSongData* chart = new TQSongData();
    // The chart lives by its reference count. This count is held through the whole loop and given
    // back by the DecRefCount after it.
    chart->IncRefCount();
    chart->levels.resize(1);
    // One iteration reaches to the same 1.0e6 s that GetSongEndTime answers, and GetIterationLevel
    // answers 0, the index of the one level made here.
    chart->phraseIterations.push_back({0, 0.0f, 1.0e6f});
    TQChordTemplate chord;
    chord.frets[1] = 5;
    chord.fingers[1] = 1;
    chord.frets[2] = 7;
    chord.fingers[2] = 3;
    chart->chordTemplates.push_back(chord);
    for (int k = 0; k < 2000; ++k) {
        TQChartHandShape shape;
        // Shapes last one second with a one-second gap between them: k = 0 covers 1 to 2 s, k = 1
        // covers 3 to 4 s, and k = 1999 ends at 4000 s, which is frame 240,000.
        shape.startTime = 2.0f * static_cast<float>(k) + 1.0f;
        shape.endTime = shape.startTime + 1.0f;
        shape.firstNoteTime = shape.startTime;
        shape.lastNoteEnd = shape.endTime;
        shape.chordTemplate = 0;
        chart->levels[0].handShapes.push_back(shape);
    }
    Game game(world, *visuals, lanes, *chart);
    TQMinigameNotewayHost host(visuals.get(), world.game);
    lanes.SetHighlightFirst(&host);
    TQFretAnchorHighlight& highlight = *lanes.highlight;
    highlight.Init();
    TQFretHandMarkers markers(game);
    markers.Reset();
    // Create is stepped like Build, again while it returns nonzero, here at most 20 times.
    for (int i = 0; i < 20 && markers.Create() != 0; ++i) {
    }

    // 100 items spread over the highway's span ahead of the song time.
    std::vector<TQBeatLookItem> items(100);
    // Runs parallel to items: looks[i] belongs to items[i], so both vectors must keep the same
    // size.
    std::vector<TQBeatLooks> looks(100);
    for (size_t i = 0; i < items.size(); ++i) {
        TQBeatLookItem& item = items[i];
        // Strings count from 0 here and frets from 1. Item 25 gets string 1, fret 6 and no
        // sustain; the 34 items whose index divides by 3 get half a second.
        item.string = static_cast<int32_t>(i % 6);
        item.fret = 1 + static_cast<int32_t>(i % 20);
        item.sustain = i % 3 == 0 ? 0.5f : 0.0f;
        looks[i].ChooseResultLooks(item);
        looks[i].SpawnStringEffect(item, game, item.string, true, item.fret);
    }
    // The world's step matches the 1/60 s by which the song time advances in the loop.
    world.delta = 1.0f / 60.0f;
    int frame = 0;
    for (auto _ : state) {
        // Taken from the frame number and not summed up, so rounding errors do not build up over a
        // long run: frame 90 gives 1.5 s.
        game.now = static_cast<float>(frame) / 60.0f;
        const float t = game.now;
        for (size_t i = 0; i < items.size(); ++i) {
            // Items move along with the song time, so the load stays the same in every frame. Item
            // 0 is due at t, item 50 at t + 2 s and item 99 at t + 3.96 s, just inside the span of
            // 4. With windows opening 0.15 s early, items 0 to 3 have theirs open.
            items[i].time = t + 4.0f * static_cast<float>(i) / 100.0f;
            items[i].windowStart = items[i].time - 0.15f;
        }
        TQBeatLooks& hit = looks[static_cast<size_t>(frame) % looks.size()];
        // The look and the item must share one index; frame 205 hits number 5. The hit comes
        // before the updates, so this frame's updates already run with it.
        hit.OnHit(items[static_cast<size_t>(frame) % items.size()], game);
        for (size_t i = 0; i < items.size(); ++i) {
            looks[i].UpdateResultLooks(items[i], game, t, t);
            looks[i].UpdateStringEffects(items[i], game, t, t);
        }
        TQStringSet& frets = visuals->GetFrets();
        frets.OnFretEvent(TQStringSet::kSuccess, 1 + frame % 20, -1, 0.0f);
        // The string goes from 1 to 6 here, unlike the items' 0 to 5. Frame 7 asks for fret 8 on
        // string 2. Both requests are made before UpdateEffects, which runs once for the two.
        frets.OnFretEvent(TQStringSet::kStringError, 1 + frame % 20, 1 + frame % 6, 1.0f);
        frets.UpdateEffects();
        // Frame 120 sets anchor 3, and frame 1080 wraps from 18 back to 1.
        if (frame % 60 == 0) highlight.SetAnchor(1 + (frame / 60) % 18);
        highlight.Update(t);
        markers.UpdateForTimeWindow(t, 1.0e6f);
        ++frame;
    }
    chart->DecRefCount();
    // The rate is iterations / 60 per second of processor time, and inverting it gives the time of
    // one frame times 60. A frame of 0.167 ms therefore shows as about 0.01.
    state.counters["share_of_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (1.0 / 60.0),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FeedbackFrame);

}  // namespace

BENCHMARK_MAIN();
