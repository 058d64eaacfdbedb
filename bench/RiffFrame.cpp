// links: play
// One song frame of each riff game against one of the flow game, on a
// ten-minute chart of 200 phrase iterations (three seconds each, a note
// every quarter second at each of four levels) with the practised section
// spanning all 200, auto-played at 1/60 s frames from the song's start, over
// the first two seconds. The counters are the mean frame of each in
// microseconds and the riff frame over the flow frame. (The flow frame
// carries its level markers' first listing of the whole song there, which
// the riff games do not keep.)
// RiffFrameOverSongLength plays each riff game's whole song on a one-minute
// chart of 20 iterations and on the ten-minute one, interleaved, the section
// being the whole song: "long_over_short" is the ten-minute song's mean
// frame over the one-minute song's (goal near 1: a frame lays out every
// iteration's level, and must not walk them while nothing they come from
// changed), "frame_pct" the ten-minute song's mean frame in % of a 60 Hz
// frame (goal below 2). Each iteration here is a phrase of its own and the
// section spans the song, so what a frame still reads per phrase and per
// section iteration (the difficulty summary over the phrases, the check of
// the section's and the phrases' levels) grows with it. Measured (Release,
// shared 15-core machine), three runs of the three games: 1.6-2.4 us a
// ten-minute frame, 0.010-0.015 % of a frame, long_over_short 1.2-1.7;
// against 3.9-4.9 us and 1.9-2.8 when every frame laid out every
// iteration's level and refilled the level cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "data/json/JSONParser.h"
#include "game/play/RiffAcceleratorGame.h"
#include "game/play/RiffFreeSpeedGame.h"
#include "game/play/RiffLevellerGame.h"
#include "game/play/SongData.h"
#include "game/play/SongFlowGame.h"

namespace {

constexpr int32_t kIterations = 200;
constexpr float kIterationLength = 3.0f;
constexpr int32_t kLevels = 4;
constexpr float kNoteGap = 0.25f;
constexpr double kFrame = 1.0 / 60.0;

TQSongDataPtr LongChart(int32_t iterations = kIterations) {
    TQSongDataPtr chart(new TQSongData());
    chart->songLength = kIterationLength * float(iterations);
    for (int32_t i = 0; i < iterations; ++i) {
        TQChartPhrase& phrase = chart->phrases.emplace_back();
        phrase.maxDifficulty = kLevels - 1;
        phrase.iterationCount = 1;
        std::snprintf(phrase.name, sizeof(phrase.name), "p%d", int(i));
        TQChartPhraseIteration iteration;
        iteration.phrase = i;
        iteration.startTime = kIterationLength * float(i);
        iteration.endTime = iteration.startTime + kIterationLength;
        chart->phraseIterations.push_back(iteration);
    }
    const int32_t perIteration = int32_t(kIterationLength / kNoteGap);
    for (int32_t l = 0; l < kLevels; ++l) {
        TQChartLevel& level = chart->levels.emplace_back();
        for (int32_t n = 0; n < iterations * perIteration; ++n) {
            TQChartNote note;
            note.time = kNoteGap * float(n) + 0.1f;
            note.string = n % 6;
            note.fret = 1 + (n * 7) % 20;
            note.iteration = n / perIteration;
            note.phrase = note.iteration;
            level.notes.push_back(note);
        }
        for (int32_t i = 0; i < iterations; ++i) {
            level.notesPerIteration.push_back(perIteration);
            level.countedNotesPerIteration.push_back(perIteration);
        }
    }
    return chart;
}

JSONObjectPtr Parse(const std::string& text) {
    const char* cursor = text.c_str();
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    return JSONObjectPtr(value != nullptr ? value->AsObject() : nullptr);
}

// The song's audio as the bench's clock: it reports where the song stands.
struct ClockAudio : ITQSongAudio {
    int32_t PostEvent(const char*, bool) override { return 1; }
    bool GetPlayPosition(int32_t, int32_t& milliseconds) override {
        milliseconds = int32_t(now * 1000.0);
        return true;
    }
    double now = 0.0;
};

struct Scripts : ITQSongScripts {
    double GetFrameTime() override { return *clock; }
    const double* clock = nullptr;
};

struct Database : ITQResultsData {
    explicit Database(int32_t iterations = kIterations) {
        command = Parse("{\"StartPhraseIterationIndex\": 0, \"EndPhraseIterationIndex\": " +
                        std::to_string(iterations - 1) + ", \"SongAssetId\": \"bench\"}");
        std::string list = "{\"PhraseIterations\": [";
        for (int32_t i = 0; i < iterations; ++i)
            list += (i > 0 ? ", " : "") + std::string("{\"StartTime\": ") +
                    std::to_string(kIterationLength * i) +
                    ", \"EndTime\": " + std::to_string(kIterationLength * (i + 1)) + "}";
        attributes = Parse(list + "]}");
    }
    JSONObjectPtr GetSongAttributes(const tov::ID128&) override { return attributes; }
    JSONObjectPtr GetGameStartCommand() override { return command; }
    JSONObjectPtr command, attributes;
};

// A game playing the chart from its start, one frame a call.
struct Player {
    Player(TQGame_PlaySong* made, TQSongData& chart, Database& data) : game(made) {
        scripts.clock = &audio.now;
        TQSongGamePorts ports;
        ports.audio = &audio;
        ports.scripts = &scripts;
        game->SetPorts(ports);
        TQFlowPorts flow;
        flow.results = &data;
        if (auto* riff = dynamic_cast<TQGame_PlaySong_Riff*>(game.get())) riff->SetFlowPorts(flow);
        if (auto* plain = dynamic_cast<TQGame_PlaySong_Flow*>(game.get()))
            plain->SetFlowPorts(flow);
        game->SetChart(&chart);
        game->BuildJudgingRoad();
        game->SetAutoPlay(true);
        game->OnGameStart();
        game->ChangeState(kPlayStateSong);
    }
    // False once the song has played out.
    bool Frame() {
        audio.now += kFrame;
        game->UpdateSong();
        return audio.now < double(game->GetChart()->songLength) - 1.0;
    }
    ClockAudio audio;
    Scripts scripts;
    std::unique_ptr<TQGame_PlaySong> game;
};

template <typename Riff>
void RiffFrameAgainstFlow(benchmark::State& state) {
    TQSongDataPtr chart = LongChart();
    Database data;
    auto riff = std::make_unique<Player>(new Riff(), *chart, data);
    auto flow = std::make_unique<Player>(new TQGame_PlaySong_Flow(), *chart, data);
    double riffSeconds = 0.0, flowSeconds = 0.0;
    for (auto _ : state) {
        auto began = std::chrono::steady_clock::now();
        const bool riffGoesOn = riff->Frame();
        auto middle = std::chrono::steady_clock::now();
        const bool flowGoesOn = flow->Frame();
        auto ended = std::chrono::steady_clock::now();
        riffSeconds += std::chrono::duration<double>(middle - began).count();
        flowSeconds += std::chrono::duration<double>(ended - middle).count();
        if (!riffGoesOn || !flowGoesOn) {
            state.PauseTiming();
            riff = std::make_unique<Player>(new Riff(), *chart, data);
            flow = std::make_unique<Player>(new TQGame_PlaySong_Flow(), *chart, data);
            state.ResumeTiming();
        }
    }
    const double frames = double(state.iterations());
    state.counters["riff_frame_us"] = 1e6 * riffSeconds / frames;
    state.counters["flow_frame_us"] = 1e6 * flowSeconds / frames;
    state.counters["riff_over_flow"] = flowSeconds > 0.0 ? riffSeconds / flowSeconds : 0.0;
}

// Mean microseconds of one frame over the whole song.
template <typename Riff>
double WholeSongFrame(TQSongData& chart, Database& data) {
    Player player(new Riff(), chart, data);
    double seconds = 0.0;
    int64_t frames = 0;
    for (bool goesOn = true; goesOn; ++frames) {
        const auto began = std::chrono::steady_clock::now();
        goesOn = player.Frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    return frames > 0 ? 1e6 * seconds / double(frames) : 0.0;
}

template <typename Riff>
void RiffFrameOverSongLength(benchmark::State& state) {
    constexpr int32_t kShortIterations = kIterations / 10;
    TQSongDataPtr shortChart = LongChart(kShortIterations);
    TQSongDataPtr longChart = LongChart();
    Database shortData(kShortIterations);
    Database longData;
    double shortSum = 0.0, longSum = 0.0;
    for (auto _ : state) {
        // Interleaved so a change of the machine's load weighs on both.
        shortSum += WholeSongFrame<Riff>(*shortChart, shortData);
        longSum += WholeSongFrame<Riff>(*longChart, longData);
    }
    const double rounds = double(state.iterations());
    constexpr double kFrameMicroseconds = 1e6 * kFrame;
    state.counters["short_us"] = shortSum / rounds;
    state.counters["long_us"] = longSum / rounds;
    state.counters["long_over_short"] = shortSum > 0.0 ? longSum / shortSum : 0.0;
    state.counters["frame_pct"] = longSum / rounds / kFrameMicroseconds * 100.0;
}

}  // namespace

BENCHMARK_TEMPLATE(RiffFrameAgainstFlow, TQGame_PlaySong_Riff_Leveller)->Iterations(120);
BENCHMARK_TEMPLATE(RiffFrameAgainstFlow, TQGame_PlaySong_Riff_FreeSpeed)->Iterations(120);
BENCHMARK_TEMPLATE(RiffFrameAgainstFlow, TQGame_PlaySong_Riff_Accelerator)->Iterations(120);
BENCHMARK_TEMPLATE(RiffFrameOverSongLength, TQGame_PlaySong_Riff_Leveller)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(RiffFrameOverSongLength, TQGame_PlaySong_Riff_FreeSpeed)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(RiffFrameOverSongLength, TQGame_PlaySong_Riff_Accelerator)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
