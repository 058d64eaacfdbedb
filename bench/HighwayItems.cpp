// links: presentation highwaykit
// The items of a song frame on a built highway: a dense generated chart (12
// notes a second, three in ten of them chords, with sustains and slides, and
// a beat line every half second)
// whose gems are attached as they come into view, updated, judged and
// recycled, about a hundred items live; its time as a share of a 16.7 ms
// frame. And a frame in which the highway span changes (every item rebuilds
// its shapes) against a plain one, from warm pools: neither may spawn a new
// entity after the warm-up.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "KyEngineScope.h"
#include "PooledKitWorld.h"
#include "RatioReporter.h"
#include "game/play/NoteClassification.h"
#include "game/play/SongData.h"
#include "game/presentation/highway/GemModels.h"
#include "game/presentation/highway/SongHighway.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr float kSongSeconds = 30.0f;

// Every piece model has an actor with the bones the builders rig.
class PooledWorld : public bench::PooledKitWorld {
protected:
    void Made(tun::EntityID id) override {
        if (!At(id).actor) Rig(id);
    }

private:
    void Rig(tun::EntityID id) {
        KyPointer<KyNode> root = hwtest::MakeNode("Root");
        for (const char* bone : {"bone_root", "bone_1", "Bone_Root", "Bone_Ctrl", "Bone_LeftBack", "Bone_RightBack",
                                 "Bone_RightFront"})
            root->AttachChild(hwtest::MakeNode(bone));
        root->AttachChild(hwtest::MakeNode("bone_tail", {0.0f, 0.0f, 40.0f}));
        root->Update(0.0f, false);
        hwtest::FakeActor& actor = GiveActor(id, root);
        for (const char* look : {"NoteBase", "color_red", "color_red_off", "color_blue", "color_blue_off"})
            actor.Add(look);
        At(id).bools[0xA0B6B179] = true;
    }
};

using Engine = bench::KyMeshEngineScope;

// 12 notes a second over `seconds`: every third of ten a chord, every fourth
// note sustained 1.5 s, every seventh a slide; hand shapes under the chords.
void MakeChart(TQSongData& chart, float seconds) {
    chart.levels.resize(1);
    TQChordTemplate chord;
    const int32_t frets[6] = {-1, 3, 5, 5, 4, -1};
    std::memcpy(chord.frets, frets, sizeof(frets));
    std::strcpy(chord.name, "Cadd9");
    chart.chordTemplates.push_back(chord);
    TQChartAnchor anchor;
    anchor.startTime = 0.0f;
    anchor.endTime = seconds + 10.0f;
    anchor.fret = 3;
    chart.levels[0].anchors.push_back(anchor);
    TQChartPhraseIteration iteration;
    iteration.endTime = seconds + 10.0f;
    chart.phraseIterations.push_back(iteration);
    const int count = int(seconds * 12.0f);
    for (int i = 0; i < count; ++i) {
        TQChartNote note;
        note.time = 1.0f + float(i) / 12.0f;
        note.iteration = 0;
        if (i % 10 < 3) {
            note.chordTemplate = 0;
            note.fret = 3;
            TQChartHandShape shape;
            shape.startTime = note.time;
            shape.endTime = note.time + 0.05f;
            shape.chordTemplate = 0;
            chart.levels[0].handShapes.push_back(shape);
        } else {
            note.string = i % 6;
            note.fret = 3 + i % 5;
            if (i % 4 == 0) note.sustain = 1.5f;
            if (i % 7 == 0) {
                note.sustain = 0.4f;
                note.slideTarget = note.fret + 2;
            }
        }
        chart.levels[0].notes.push_back(note);
    }
}

struct SongRun {
    SongRun() : highway(world, world.game) {
        highway.Init();
        highway.Start();
        for (int i = 0; i < 200 && highway.StepLoading(); ++i) {
        }
        MakeChart(chart, kSongSeconds);
        highway.SetChart(&chart);
        gems.resize(chart.levels[0].notes.size());
        for (size_t i = 0; i < gems.size(); ++i) gems[i].noteRecord = &chart.levels[0].notes[i];
        world.delta = float(kFrameSeconds);
    }
    // One song frame at t: attach what came into view, update, judge what is
    // due, recycle what has played. Answers the live items.
    size_t Frame(float t) {
        const float span = highway.GetItemGame().highwaySpan;
        while (next < gems.size() && gems[next].noteRecord->time < t + span) {
            const TQChartNote& note = *gems[next].noteRecord;
            uint32_t model = 0x273C0DA6;
            if (note.chordTemplate < 0) TQSelectNoteModel(note, model);
            highway.AttachGem(gems[next], model);
            live.push_back(&gems[next]);
            ++next;
        }
        while (nextBeat < t + span && nextBeat < kSongSeconds) {
            TQChartBeat beat;
            beat.time = nextBeat;
            highway.SpawnBeatMarker(0xB21D5177, beat);
            nextBeat += 0.5f;
        }
        highway.UpdateItems(t, t, 0.5f);
        for (size_t i = 0; i < live.size();) {
            TQGem& gem = *live[i];
            if (!gem.isDone && gem.noteRecord->time <= t) {
                gem.isDone = true;
                highway.OnGemJudged(gem, true);
            }
            if (gem.isDone && highway.IsGemRecyclable(gem, t)) {
                highway.ReleaseGem(gem);
                live[i] = live.back();
                live.pop_back();
            } else {
                ++i;
            }
        }
        return highway.GetItemCount();
    }
    Engine engine;
    PooledWorld world;
    TQSongHighway highway;
    TQSongData chart;
    std::vector<TQGem> gems;
    std::vector<TQGem*> live;
    size_t next = 0;
    float nextBeat = 0.0f;  // the next beat line's time
};

void BM_SongFrame(benchmark::State& state) {
    SongRun run;
    if (run.highway.GetLanes().state != 2) {
        state.SkipWithError("the highway was not built");
        return;
    }
    // Warm-up: one pass over the song fills the pools.
    float t = 0.0f;
    for (; t < 30.0f; t += float(kFrameSeconds)) run.Frame(t);
    for (; t < 40.0f; t += 0.1f) run.Frame(t);
    for (TQGem& gem : run.gems) gem.isDone = false;
    run.next = 0;
    run.nextBeat = 0.0f;
    const int warm = run.world.created;
    size_t items = 0, frames = 0;
    // Each pass starts before the first note, as the warm-up did.
    t = 0.0f;
    for (auto _ : state) {
        items += run.Frame(t);
        ++frames;
        t += float(kFrameSeconds);
        if (t > 28.0f) {
            state.PauseTiming();
            for (float u = t; u < 40.0f; u += 0.1f) run.Frame(u);
            for (TQGem& gem : run.gems) gem.isDone = false;
            run.next = 0;
            run.nextBeat = 0.0f;
            t = 0.0f;
            state.ResumeTiming();
        }
    }
    if (run.world.created != warm) state.SkipWithError("a frame spawned new entities after the warm-up");
    state.counters["live_items"] = frames > 0 ? double(items) / double(frames) : 0.0;
    // Seconds a frame over the 16.7 ms of one at 60 Hz.
    state.counters["frame_share"] =
        benchmark::Counter(double(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SongFrame);

// A frame at a fixed song time, the span changing (every item rebuilds) or
// not.
void SpanFrames(benchmark::State& state, bool change) {
    SongRun run;
    if (run.highway.GetLanes().state != 2) {
        state.SkipWithError("the highway was not built");
        return;
    }
    for (float t = 0.0f; t < 6.0f; t += float(kFrameSeconds)) run.Frame(t);
    // Both spans once, so the pools hold what either needs.
    run.highway.GetItemGame().highwaySpan = 4.5f;
    run.Frame(6.0f);
    run.highway.GetItemGame().highwaySpan = 4.0f;
    run.Frame(6.0f);
    const int warm = run.world.created;
    bool wide = false;
    for (auto _ : state) {
        if (change) {
            wide = !wide;
            run.highway.GetItemGame().highwaySpan = wide ? 4.5f : 4.0f;
        }
        run.highway.UpdateItems(6.0f, 6.0f, 0.5f);
    }
    if (run.world.created != warm) state.SkipWithError("a frame spawned new entities after the warm-up");
    state.counters["live_items"] = double(run.highway.GetItemCount());
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_PlainFrame(benchmark::State& state) { SpanFrames(state, false); }
void BM_SpanChangeFrame(benchmark::State& state) { SpanFrames(state, true); }
BENCHMARK(BM_PlainFrame);
BENCHMARK(BM_SpanChangeFrame);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_SpanChangeFrame", "BM_PlainFrame", 0.1}});
}
