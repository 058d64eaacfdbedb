// links: minigames
// A run frame of the scale climber on the recording services: the wall's
// scroll, the stage with 40 platforms (rising, standing, leaving and made
// anew), the ninja and the judge with the run-state machine, with a player
// who plays the first candidate's note as soon as the runner listens, as a
// share of a 16.7 ms frame (goal: at most 0.5 %). The platforms' looks come
// with it: colours, reflections and the four number models of each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "game/minigames/climber/ScaleClimberNumbers.h"
#include "game/minigames/climber/ScaleClimberRun.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "tov/System/XmlText.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::string ClimberFile() {
    std::string speeds, factors;
    for (int level = 1; level <= 40; ++level) {
        speeds += "<GameSpeed level=\"" + std::to_string(level) + "\" speed=\"" +
                  std::to_string(100 + 10 * level) + "\"/>";
        factors += "<Factor level=\"" + std::to_string(level) +
                   "\" factor=\"8\" overlapfactor=\"8\"/>";
    }
    return "<ReredAderez><GameConfig><StageWidth>30</StageWidth>"
           "<LightChangeSpeed>0.01</LightChangeSpeed><ZoomInBlurFadeTime>0.5</ZoomInBlurFadeTime>"
           "<StageLogicWidth>20</StageLogicWidth><GameTime>60</GameTime>"
           "<PlatformXInterval>2</PlatformXInterval><PlatformXInit>30</PlatformXInit>"
           "<PlatformYInit>5</PlatformYInit><PlatformXOverlap>1</PlatformXOverlap>"
           "<MessageInterval>3</MessageInterval><MessageSpeedCountDown>1</MessageSpeedCountDown>"
           "<MessageSpeedPositive>1</MessageSpeedPositive>"
           "<MessageSpeedNegative>1</MessageSpeedNegative><MessageSpeedNormal>1</MessageSpeedNormal>"
           "<GameSpeedArray>" + speeds + "</GameSpeedArray><TeleSpeedFactorArray>" + factors +
           "</TeleSpeedFactorArray><TeleportTime>0.3</TeleportTime>"
           "<NormalTeleportSpeedFactor>1.2</NormalTeleportSpeedFactor>"
           "<OverlapTeleportSpeedFactor>2</OverlapTeleportSpeedFactor>"
           "<MinTeleportDist>45</MinTeleportDist><CamFollowUpTime>0.2</CamFollowUpTime>"
           "<NinjaFallingTime>0.5</NinjaFallingTime><TextStopTime>0.7</TextStopTime>"
           "<TextStopPointX>800</TextStopPointX><TextHeight>7</TextHeight>"
           "<TextHighSpeed>10000</TextHighSpeed><TextLowSpeed>200</TextLowSpeed>"
           "<PlayedNoteBufferSize>8</PlayedNoteBufferSize></GameConfig>"
           "<Keys><Key name=\"A\" offset=\"0\"/></Keys><Scales>"
           "<Scale scalename=\"S\" locid=\"1\" frets_array=\"2,4,5,7\">"
           "<E-String AvailableFrets=\"2,4,5,7\"/><A-String AvailableFrets=\"2,4,5,7\"/></Scale>"
           "</Scales><BonusJumpRange><NinjaSpeed speed=\"1\" range=\"0,10\"/></BonusJumpRange>"
           "<Platforms><Platform types=\"Zero Long\" x=\"6\" y=\"2\" z=\"4\"/>"
           "<Platform types=\"Zero Short\" x=\"3\" y=\"3\" z=\"4\"/>"
           "<Platform types=\"Long\" x=\"8\" y=\"3\" z=\"5\"/>"
           "<Platform types=\"Short\" x=\"4\" y=\"2\" z=\"6\"/>"
           "<Platform types=\"Start\" x=\"40\" y=\"9\" z=\"9\"/></Platforms></ReredAderez>";
}

struct QuietHost : IScaleClimberRunHost {
    climber::StartCountDown countDown;
    int32_t landings = 0;
    void PostSound(const char*) override {}
    void ShowMessage(int32_t) override {}
    bool RunStartCountDown(float dt) override { return countDown.Run(dt).done; }
    void OnGo() override {}
    void OnSpeedLevel(int32_t, bool) override {}
    void OnLanding(const ScaleClimberPlatform&) override { ++landings; }
    void EndCombo() override {}
    bool OnEndOfScale() override { return false; }
};

void BM_ScaleClimberRunFrame(benchmark::State& state) {
    RecordingMinigameServices services;
    for (const char* model : {ScaleClimberStage::kPlatformModel,
                              ScaleClimberStage::kReflectionModel, ScaleClimberStage::kEndModel}) {
        services.loadedModels.insert(model);
    }
    for (int n = 0; n <= ScaleClimberNumberPools::kHighest; ++n) {
        for (const std::string& name : {std::to_string(n), "-" + std::to_string(n)})
            services.files[ScaleClimberNumberPools::Path(name.c_str()).c_str()] = "kyf";
    }
    for (const char* sign : {"positive", "negative"}) services.files[ScaleClimberNumberPools::Path(sign).c_str()] = "kyf";
    GetNumberPools().Clear();
    GetNumberPools().Load(services);
    ScaleClimberWall& wall = GetWall();
    wall.Clear();
    wall.Setup({0.0f, 0.0f, 0.0f}, 1.0f, 30);
    ScaleClimberStage stage(&services, wall);
    TiXmlDocument document;
    const std::string text = ClimberFile();
    tov::ParseXmlText(document, text.c_str(), "climber bench");
    stage.ReadConfig(document);
    stage.LayoutFrets(0);
    stage.SetKey(0);
    QuietHost host;
    ScaleClimberNinja ninja(&services, wall);
    ScaleClimberRun run(host, stage, ninja, wall);
    run.validNotes = stage.GetSelectedNotes();
    const MinigameEntityId body = services.AddEntity("ninja");
    ninja.Init(body, services.AddEntity("spray"), 0.0f, 0.0f, 0.0f);
    services.sequenceSeconds = 0.1f;
    // Forty platforms stand on the stage before the first frame is measured.
    while (stage.platforms.size() < 40) stage.GenerateNext();
    const ClimberPoint start = wall.StartCorner();
    ninja.SetPosition(start.x, start.y, start.z + wall.CellSize() * 9.0f);
    run.currentSpeed = stage.GetSpeed(1);
    int64_t frames = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int32_t note = -1;
        if (run.listening && !run.candidates.empty()) {
            if (const ScaleClimberPlatform* next = stage.FindPlatformById(run.candidates[0])) {
                note = run.openNotes[next->desc.string] + next->desc.fret;
            }
        }
        run.UpdateRun(kFrame);
        run.JudgeInput(note, false);
        // The stage keeps forty platforms ahead as old ones leave.
        while (stage.platforms.size() < 40) stage.GenerateNext();
        ++frames;
        if ((frames & 4095) == 0) services.log.clear();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double share = frames > 0 ? seconds / double(frames) / 0.0167 * 100.0 : 0.0;
    state.counters["share_of_16.7ms_percent"] = share;
    state.counters["landings"] = double(host.landings);
    if (frames >= 3600 && host.landings == 0) state.SkipWithError("the player's notes made no jump");
#ifdef NDEBUG
    if (frames >= 1000 && share > 0.5) {
        state.SkipWithError("a scale climber run frame takes more than 0.5 % of a frame");
    }
#endif
    state.counters["numbers_shown"] = double(services.showings.size());
    state.SetItemsProcessed(frames);
    wall.Clear();
    GetNumberPools().Clear();
}
BENCHMARK(BM_ScaleClimberRunFrame);

}  // namespace

BENCHMARK_MAIN();
