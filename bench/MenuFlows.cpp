// links: career play notedetect
// The menu flows' frame and the late-note window's frame step.
//
// BM_TwentyFlowsUpdate: ten reward flows presenting (state 10, each frame
// asking whether its camera shot is done and starting the next one) and ten
// venue flows playing their ambient playlist, one Update each over a world
// of entity tables. Counter frame_share_of_60Hz: the twenty updates over a
// 16.7 ms frame; goal at most 0.005.
//
// BM_LateCheckStep against BM_MatcherQuery: one frame of an active late
// window (countdown, the matcher's query) against a plain call of the query
// it makes (the floor). Goal: the step at most twice the query's time (a
// ratio of at least 0.5).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "RatioReporter.h"
#include "game/career/flows/TQFlowWorld.h"
#include "game/career/flows/TQRewardFlow.h"
#include "game/career/flows/TQVenueMenuPresentationFlow.h"
#include "game/play/LateNoteCheck.h"
#include "game/play/NoteDetectionView.h"
#include "game/play/NoteGem.h"
#include "game/play/SongData.h"

namespace {

constexpr int kFlowsOfEachKind = 10;
constexpr double kFrameSeconds = 1.0 / 60.0;

// Entities that exist, camera shots by name, every shot done at once.
class BenchFlowWorld final : public ITQFlowWorld {
public:
    // Stays at 0 through the set-up and moves only when the timed loop adds a frame, so the flows
    // never see the wall clock.
    double GetTime() override { return time; }
    bool HasMenuRegistry() override { return true; }
    bool SetMenuEntry(const tov::utf8string&, uint64_t) override { return true; }
    uint64_t GetMenuEntry(const tov::utf8string&) override { return 1; }
    // Zero is the one id refused, so the nonzero ids the benchmark gives its flows (10 to 50) all
    // count as present.
    bool AcquireEntity(uint64_t entity) override { return entity != 0; }
    bool EntityExists(uint64_t entity) override { return entity != 0; }
    bool HasFlatModel(const tov::utf8string&) override { return true; }
    uint64_t SpawnModelEntity(const tov::utf8string&, const tov::utf8string&) override {
        return 777;
    }
    bool GetBool(uint64_t, uint32_t, bool& out) override {
        out = true;
        return true;
    }
    bool GetString(uint64_t, uint32_t property, tov::utf8string& out) override {
        // Any property other than the camera pattern reads as the "final_%d" pattern. Both
        // patterns must agree with the names AddShots registers, or GetSequenceID finds nothing.
        out = property == tqflowids::kCameraSequencePattern ? "cam_%d" : "final_%d";
        return true;
    }
    bool GetUInt32(uint64_t, uint32_t, uint32_t& out) override {
        out = 2;
        return true;
    }
    bool HasActor(uint64_t) override { return true; }
    // A name that was not registered gives kTQNoSequence, so AddShots has to fill the map before a
    // flow asks for a shot.
    int32_t GetSequenceID(uint64_t, const tov::utf8string& name) override {
        const auto found = sequences.find(name.c_str());
        return found != sequences.end() ? found->second : kTQNoSequence;
    }
    bool IsSequenceDone(uint64_t, int32_t) override { return true; }
    // A counter, not a random source: the draws run 1, 2, 3 up to 32767, then 0, so each run sees
    // the same series.
    int32_t Random() override { return ++draw & 0x7FFF; }

    double time = 0.0;
    int32_t draw = 0;
    std::map<std::string, int32_t> sequences;
};

// Numbers the shots from 1 without gaps or repeats: cam_1 to cam_5 take 1 to 5, final_1 to final_3
// take 6 to 8, and the ambient families follow with six each. camera_ambient_H_03, for example, is
// 17.
void AddShots(BenchFlowWorld& world) {
    int32_t id = 1;
    char name[64];
    for (int i = 1; i <= 5; ++i) {
        std::snprintf(name, sizeof(name), "cam_%d", i);
        world.sequences[name] = id++;
    }
    for (int i = 1; i <= 3; ++i) {
        std::snprintf(name, sizeof(name), "final_%d", i);
        world.sequences[name] = id++;
    }
    for (char family : {'T', 'H', 'V'}) {
        for (int i = 1; i <= 6; ++i) {
            std::snprintf(name, sizeof(name), "camera_ambient_%c_%02d", family, i);
            world.sequences[name] = id++;
        }
    }
}

void BM_TwentyFlowsUpdate(benchmark::State& state) {
    BenchFlowWorld world;
    AddShots(world);
    // Set before the first flow is made. The pointer is to a local, so it has to be cleared again
    // before this function returns.
    TQSetFlowWorld(&world);
    std::vector<tov::SmartPointer<TQReward_Flow>> rewards;
    std::vector<tov::SmartPointer<TQVenueMenuPresentation_Flow>> venues;
    for (int i = 0; i < kFlowsOfEachKind; ++i) {
        tov::SmartPointer<TQReward_Flow> flow(new TQReward_Flow());
        flow->m_enabled = true;
        flow->m_notifyEntityId = 10;
        flow->m_cameraEntityId = 20;
        flow->m_anchorEntityId = 30;
        flow->m_movieEntityId = 40;
        flow->Start();
        flow->PresentationReady();
        TQPendingReward reward;
        reward.UnlockKey = "Bench";
        reward.ModelName = "RewardGuitar";
        reward.KfmAssetId = "urn:bench";
        flow->QueueReward(reward);
        // Steps the flow until it presents, reporting a fade-out as finished after each Update
        // because nothing else here would. The limit of 40 keeps a flow that never reaches state
        // 10 from hanging the set-up; the check below catches it.
        for (int step = 0; step < 40 && flow->GetState() != 10; ++step) {
            flow->Update();
            flow->FadeOutDone();
        }
        rewards.push_back(flow);
        tov::SmartPointer<TQVenueMenuPresentation_Flow> venue(new TQVenueMenuPresentation_Flow());
        venue->m_enabled = true;
        venue->m_notifyEntityId = 10;
        venue->m_cameraEntityId = 20;
        venue->m_toggleEntityId = 50;
        venue->Start();
        for (int step = 0; step < 4; ++step) venue->Update();
        venues.push_back(venue);
    }
    // After SkipWithError the timed loop runs no iterations, but the clean-up below it still does.
    if (rewards.front()->GetState() != 10 || !venues.front()->IsPresenting())
        state.SkipWithError("the flows did not reach their presentation");
    for (auto _ : state) {
        // The clock moves once, ahead of the updates, so all twenty flows see the same time within
        // a frame.
        world.time += kFrameSeconds;
        for (auto& flow : rewards) flow->Update();
        for (auto& venue : venues) venue->Update();
    }
    // iterations / 60 is the simulated time in seconds. kIsRate divides it by the measured time
    // and kInvert turns the result over, leaving measured time over simulated time: 50 us an
    // iteration gives 0.00005 x 60 = 0.003.
    state.counters["frame_share_of_60Hz"] =
        benchmark::Counter(double(state.iterations()) / 60.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The flows are stopped and released while the world is still set; the pointer is cleared
    // last.
    for (auto& flow : rewards) flow->Stop();
    rewards.clear();
    venues.clear();
    TQSetFlowWorld(nullptr);
}

// A matcher whose detector never hears the note: every query asks it.
class QuietView final : public INoteDetectionView {
public:
    // Registers itself for its lifetime. The destructor clears the registration outright instead
    // of restoring an earlier view, so two views must not overlap.
    QuietView() { SetNoteDetectionView(this); }
    ~QuietView() override { SetNoteDetectionView(nullptr); }
    int32_t AddNoteRecord(int32_t, const TQNoteQueryRecord&) override { return 0; }
    void ResetNoteRecord(int32_t, int32_t) override {}
    bool IsRecordActive(int32_t, int32_t) override { return true; }
    bool GetTechniqueFlag(int32_t, int32_t) override { return false; }
    bool GetFlagB(int32_t, int32_t) override { return false; }
    float GetLevel(int32_t) override { return -20.0f; }
    float GetLoudness(int32_t) override { return 80.0f; }
    bool MatchChord(int32_t, const int32_t*, bool, float, float, const TQRingingNotes&) override {
        return false;
    }
    bool IsPitchDetected(int32_t, int32_t, int32_t) override { return false; }
    bool IsPalmMuteDetected(int32_t, int32_t) override { return false; }
    bool CheckNoteInWindow(int32_t, int32_t expected, int32_t, float start, float end) override {
        benchmark::DoNotOptimize(expected);
        // False for any window in order. The answer depends on the arguments, so it is not a plain
        // constant.
        return start > end;
    }
    bool IsSlapOrPluckDetected(int32_t, int32_t, int32_t) override { return false; }
    bool HeardAttackInWindow(int32_t, float, float) override { return false; }
};

struct LateFixture {
    LateFixture() {
        chart = new TQSongData();
        note.string = 2;
        note.fret = 3;
        // Points into this same fixture, so a copied fixture's gem would still refer to the first
        // one's note.
        gem.noteRecord = &note;
        gem.isSingleNote = true;
        gem.noteTime = 10.0f;
        gem.lateOffset = 0.15f;
        gem.expectedNote = 53;
        check.enabled = true;
        check.inputCode = 0;
    }
    // Declared first so that it is registered before the other members are built and cleared only
    // after they are destroyed.
    QuietView view;
    TQSongDataPtr chart;
    TQChartNote note;
    TQGem gem;
    TQLateNoteCheck check;
};

void BM_LateCheckStep(benchmark::State& state) {
    LateFixture f;
    f.check.Start(f.gem, *f.chart);
    for (auto _ : state) {
        // A step that takes no time keeps the window open for ever.
        f.check.Update(false, 0.0f);
        benchmark::DoNotOptimize(f.check.IsLateHit());
    }
    // Had the window closed on the way, the loop would have timed an inactive check, so the row is
    // reported as an error instead.
    if (!f.check.IsActive()) state.SkipWithError("the window closed");
    state.SetItemsProcessed(state.iterations());
}

void BM_MatcherQuery(benchmark::State& state) {
    LateFixture f;
    TQNoteQuery query;
    TQLateNoteCheck::FillMatcherSetup(0, f.gem, query);
    // The order matters: the start takes the old end before the end moves on. An end of 10 gives a
    // window of 10 to 12; with the lines swapped both would be 12 and the window empty.
    query.windowStart = query.windowEnd;
    query.windowEnd += 2.0f;
    // Built once outside the loop, so its construction is not in the measured time.
    const TQInstrumentDescriptor instrument;
    for (auto _ : state) {
        bool heard = query.Evaluate(instrument, *f.chart);
        benchmark::DoNotOptimize(heard);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_TwentyFlowsUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LateCheckStep);
BENCHMARK(BM_MatcherQuery);

int main(int argc, char** argv) {
    // The names must match the registered functions, so renaming a benchmark means changing them
    // here too. BM_TwentyFlowsUpdate has no partner row; its counter carries its result.
    return bench::RunWithRatios(argc, argv, {{"BM_LateCheckStep", "BM_MatcherQuery", 0.5}});
}
