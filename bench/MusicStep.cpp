// links: audioengine bankgen
// The music step's share of a buffer: four music objects playing at once,
// two music switches (each on a looping playlist of its current value) and
// two playlists, each over one-bar segments of eight tracks (a short tone clip per track and beat,
// so that voices start and stop every beat), as a fraction of one 256-frame buffer at 48 kHz (5.33
// ms). Whole audio passes run on the benchmark's thread; only the music engine's frame step inside
// them is timed: the renderer advancing every context, chain and segment, planning the playlists'
// next segments, and starting the playback instances of the clips that begin in the buffer. The
// voices behind those instances are made and run by the lower engine outside the step, as test
// voices that play until stopped, so no mixing is measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "AudioBenchEngine.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/EventPosting.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/Sink.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/core/VoiceCommands.h"
#include "audio/engine/music/MusicEngine.h"
#include "audio/engine/music/MusicRenderer.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/MusicItems.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

constexpr double kStepBufferSeconds = 256.0 / 48000.0;
constexpr uint32_t kTracks = 8;
constexpr double kBarMs = 2000.0;  // 120 beats per minute in 4/4
constexpr double kBeatMs = 500.0;
constexpr double kClipMs = 100.0;
constexpr AuGameObjectID kMusicObject = 1;

std::thread::id g_stepThread;
std::chrono::steady_clock::time_point g_stepBegan;
double g_stepSeconds = 0.0;
bool g_insideStep = false;
// The buffers whose step started clips, and their share of the time.
uint32_t g_instancesBefore = 0;
uint64_t g_startingSteps = 0;
double g_startingSeconds = 0.0;

// Registered once before the music engine's step and once after it, so that
// whichever order the engine runs its extensions in, the first call of a
// buffer comes just before the step and the second just after it.
void MarkMusicStep(bool lastCall) {
    if (lastCall) return;
    const auto now = std::chrono::steady_clock::now();
    if (g_insideStep) {
        const double seconds = std::chrono::duration<double>(now - g_stepBegan).count();
        g_stepSeconds += seconds;
        if (CAuUpperEngine::Count() > g_instancesBefore) {
            ++g_startingSteps;
            g_startingSeconds += seconds;
        }
    }
    // Counted outside the timed span; the engine's lock is held.
    g_instancesBefore = CAuUpperEngine::Count();
    g_stepBegan = std::chrono::steady_clock::now();
    g_insideStep = !g_insideStep;
}

// A voice that is ready at once and plays until stopped.
class StepVoice final : public IAuVoice {
public:
    AURESULT Start() override { return AU_Success; }
    void Execute(AuVoiceCommand command) override { stopped |= command == AuVoiceCommand_Stop; }
    bool IsStopped() const override { return stopped; }
    bool stopped = false;
};

class StepVoiceStage final : public IAuVoiceStage {
public:
    IAuVoice* CreateVoice(CAuPlaybackInstance*) override {
        ++created;
        return new (std::nothrow) StepVoice;
    }
    void DestroyVoice(IAuVoice* voice) override { delete static_cast<StepVoice*>(voice); }
    void VoiceEnded(CAuPlaybackInstance* instance, bool) override {
        CAuUpperEngine::PostNotification(instance, AuVoiceNotify_Destroyed, 0, 0);
    }
    uint64_t created = 0;
};

CAuVoiceCommands* g_stepCommands = nullptr;

// Grants one buffer to the benchmark's thread when asked, none to the
// engine's audio thread; the voices run where the mix would.
class StepSink final : public CAuThreadSink {
public:
    StepSink() : CAuThreadSink("MusicStep", g_stepThread) {}

private:
    AURESULT Rendered() override {
        if (g_stepCommands != nullptr) {
            g_stepCommands->RunCommands();
            g_stepCommands->RemoveStoppedVoices();
        }
        return AU_Success;
    }
};

uint32_t StepId(const std::string& name) {
    return bankgen::BankIdFromName(name);
}

// A one-bar segment of eight tracks, each with a clip on every beat.
void AddStepSegment(bankgen::BankDescription& bank, const std::string& name, uint32_t busId) {
    bankgen::SegmentDescription segment;
    segment.node.id = StepId(name);
    segment.node.nodeBlock = bankgen::PlainNodeBlock(busId, busId != 0);
    for (uint32_t t = 0; t < kTracks; ++t) {
        bankgen::TrackDescription track =
            bankgen::InMemoryTrack(bank, StepId(name + "_Track" + std::to_string(t)), 1 + t % 2);
        for (double beat = 0.0; beat < kBarMs; beat += kBeatMs) {
            track.clips.push_back(
                bankgen::ClipDescription{0, 1 + t % 2, beat, 0.0, kClipMs - kBeatMs, kBeatMs});
        }
        bank.items.push_back(bankgen::MusicTrackItem(track));
        segment.node.children.push_back(track.id);
    }
    segment.durationMs = kBarMs;
    segment.markers = {{1, 0.0}, {2, kBarMs}};
    bank.items.push_back(bankgen::MusicSegmentItem(segment));
}

bankgen::MusicNodeDescription StepMusicNode(const std::string& name, uint32_t busId,
                                            std::vector<uint32_t> children) {
    bankgen::MusicNodeDescription node;
    node.id = StepId(name);
    node.nodeBlock = bankgen::PlainNodeBlock(busId, true);
    node.children = std::move(children);
    node.overrideMeter = true;
    node.gridPeriodMs = kBarMs;
    return node;
}

// Two playlists over segments of their own, each looping forever, and two
// music switches whose group sits on its default value.
std::vector<uint8_t> MusicStepBank() {
    bankgen::BankDescription bank = bankgen::NamedBank("MusicStep");
    bank.media.push_back(bankgen::Media{1, bankgen::MakeToneWave(440.0f, 24000)});
    bank.media.push_back(bankgen::Media{2, bankgen::MakeToneWave(660.0f, 24000)});
    bankgen::BusDescription master;
    master.id = StepId("Master");
    bank.items.push_back(bankgen::BusItem(master, false));

    bankgen::TransitionRuleDescription rule;
    rule.syncType = 7;  // the exit cue
    // A playlist looping its segments forever.
    auto addPlaylist = [&](const std::string& list, std::vector<std::string> segments) {
        bankgen::MusicPlaylistDescription playlist;
        std::vector<uint32_t> children;
        for (const std::string& segment : segments) {
            AddStepSegment(bank, segment, 0);
            children.push_back(StepId(segment));
        }
        playlist.node = StepMusicNode(list, master.id, children);
        playlist.rules.push_back(rule);
        playlist.items = {{0, 1, static_cast<uint32_t>(children.size()), 0, 0, 50, 0, false}};
        for (uint32_t i = 0; i < children.size(); ++i) {
            playlist.items.push_back({children[i], 2 + i, 0, 0, 1, 50, 0, false});
        }
        bank.items.push_back(bankgen::MusicPlaylistItem(playlist));
        return playlist.node.id;
    };
    for (const std::string list : {"ListA", "ListB"}) {
        bankgen::AddOneActionEvent(bank, "Play_" + list, 0x4011,
                                   addPlaylist(list, {list + "_One", list + "_Two"}));
    }
    // The switches' children loop too, so that they keep playing.
    for (const std::string node : {"SwitchA", "SwitchB"}) {
        const uint32_t calm = addPlaylist(node + "_CalmList", {node + "_Calm"});
        const uint32_t tense = addPlaylist(node + "_TenseList", {node + "_Tense"});
        bankgen::MusicSwitchDescription music;
        music.node = StepMusicNode(node, master.id, {calm, tense});
        music.rules.push_back(rule);
        music.groupId = StepId("StepIntensity");
        music.defaultSwitch = StepId("Calm");
        music.entries = {{StepId("Calm"), calm}, {StepId("Tense"), tense}};
        bank.items.push_back(bankgen::MusicSwitchItem(music));
        bankgen::AddOneActionEvent(bank, "Play_" + node, 0x4011, music.node.id);
    }
    return bankgen::WriteBank(bank);
}

void BM_MusicStepFourObjectsOfEightTracks(benchmark::State& state) {
    g_stepThread = std::this_thread::get_id();
    if (!StartBenchEngine(state)) return;
    StepVoiceStage stage;
    CAuVoiceCommands commands;
    {
        tov::ScopedLock guard(AuGlobalLock());
        commands.Init(&stage);
        InstallBenchSink<StepSink>();
        g_stepCommands = &commands;
        g_pVoiceCommands = &commands;
    }
    // The music engine's step runs between the two marks.
    (void)AU::SoundEngine::RegisterGlobalCallback(MarkMusicStep);
    AuMusicSettings music;
    if (AU::MusicEngine::Init(&music) != AU_Success) state.SkipWithError("no music engine");
    (void)AU::SoundEngine::RegisterGlobalCallback(MarkMusicStep);
    BenchBank bank;
    AU::SoundEngine::RegisterGameObj(kMusicObject, "music");
    if (!bank.Load(MusicStepBank())) state.SkipWithError("the bank did not load");
    for (const char* event : {"Play_ListA", "Play_ListB", "Play_SwitchA", "Play_SwitchB"}) {
        if (AU::SoundEngine::PostEvent(event, kMusicObject) == 0) {
            state.SkipWithError("a music object did not play");
        }
    }
    AU::SoundEngine::RenderAudio();
    // Past the start: every object is inside its first bar.
    for (int i = 0; i < 8; ++i) g_pAudioMgr->Perform();

    g_stepSeconds = 0.0;
    g_startingSteps = 0;
    g_startingSeconds = 0.0;
    const uint64_t createdBefore = stage.created;
    for (auto _ : state) g_pAudioMgr->Perform();
    const double passes = static_cast<double>(state.iterations());
    state.counters["buffer_percent"] = 100.0 * g_stepSeconds / passes / kStepBufferSeconds;
    // The buffers on a beat, where all four objects start their eight clips.
    if (g_startingSteps > 0) {
        state.counters["beat_buffer_percent"] =
            100.0 * g_startingSeconds / static_cast<double>(g_startingSteps) / kStepBufferSeconds;
    }
    // Eight tracks a beat in each object: 128 a bar (375 buffers) for four.
    state.counters["voices_per_bar"] =
        static_cast<double>(stage.created - createdBefore) / passes * 375.0;
    {
        tov::ScopedLock guard(AuGlobalLock());
        CAuMusicRenderer* renderer = CAuMusicRenderer::Get();
        state.counters["music_objects"] = renderer != nullptr ? renderer->TopLevelCount() : 0;
        state.counters["live_instances"] = CAuUpperEngine::Count();
    }

    AU::SoundEngine::StopAll();
    AU::SoundEngine::RenderAudio();
    for (int i = 0; i < 8; ++i) g_pAudioMgr->Perform();
    AU::MusicEngine::Term();
    (void)AU::SoundEngine::UnregisterGlobalCallback(MarkMusicStep);
    (void)AU::SoundEngine::UnregisterGlobalCallback(MarkMusicStep);
    {
        tov::ScopedLock guard(AuGlobalLock());
        g_pVoiceCommands = nullptr;
        commands.Term();
        g_stepCommands = nullptr;
    }
    StopBenchEngine();
}
BENCHMARK(BM_MusicStepFourObjectsOfEightTracks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
