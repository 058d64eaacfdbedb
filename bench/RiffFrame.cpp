// links: play
// One song frame of each riff game against one of the flow game, on a
// ten-minute chart of 200 phrase iterations (three seconds each, a note
// every quarter second at each of four levels) with the practised section
// spanning all 200, auto-played at 1/60 s frames from the song's start. The
// counters are the mean frame of each in microseconds and the riff frame
// over the flow frame. (On such a dense chart the flow frame is dominated
// by its level markers' search, which the riff games do not keep.)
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
constexpr float kSongLength = kIterations * kIterationLength;
constexpr int32_t kLevels = 4;
constexpr float kNoteGap = 0.25f;
constexpr double kFrame = 1.0 / 60.0;

TQSongDataPtr LongChart() {
    TQSongDataPtr chart(new TQSongData());
    chart->songLength = kSongLength;
    for (int32_t i = 0; i < kIterations; ++i) {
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
        for (int32_t n = 0; n < kIterations * perIteration; ++n) {
            TQChartNote note;
            note.time = kNoteGap * float(n) + 0.1f;
            note.string = n % 6;
            note.fret = 1 + (n * 7) % 20;
            note.iteration = n / perIteration;
            note.phrase = note.iteration;
            level.notes.push_back(note);
        }
        for (int32_t i = 0; i < kIterations; ++i) {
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
    Database() {
        command = Parse("{\"StartPhraseIterationIndex\": 0, \"EndPhraseIterationIndex\": " +
                        std::to_string(kIterations - 1) + ", \"SongAssetId\": \"bench\"}");
        std::string list = "{\"PhraseIterations\": [";
        for (int32_t i = 0; i < kIterations; ++i)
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
        return audio.now < double(kSongLength) - 1.0;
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

}  // namespace

BENCHMARK_TEMPLATE(RiffFrameAgainstFlow, TQGame_PlaySong_Riff_Leveller)->Iterations(120);
BENCHMARK_TEMPLATE(RiffFrameAgainstFlow, TQGame_PlaySong_Riff_FreeSpeed)->Iterations(120);
BENCHMARK_TEMPLATE(RiffFrameAgainstFlow, TQGame_PlaySong_Riff_Accelerator)->Iterations(120);
BENCHMARK_MAIN();
