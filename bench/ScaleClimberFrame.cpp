// links: minigames
// A run frame of the scale climber on the recording services: the wall's
// scroll, the stage with 40 platforms (rising, standing, leaving and made
// anew), the ninja and the judge with the run-state machine, with a player
// who plays the first candidate's note as soon as the runner listens, as a
// share of a 16.7 ms frame (goal: at most 0.5 %). The platforms' looks come
// with it: colours, reflections and the four number models of each.
//
// Then the looks on their own, each against a plain loop of the same
// vector and matrix arithmetic on local records (goal: at most twice the
// loop's time): `ScaleClimberStage::UpdateVisuals` over 40 platforms in one
// call, as the stage's frame makes it (the colour chosen and written when
// it changes, each platform's box, reflection and four number models on
// its top corners in one record, the frame's records in one call) and
// `ScaleClimber::UpdateFloatingTexts` over 20 flying texts. Both run on a
// port that keeps what they write in plain arrays (`FlatPort`), so that the
// ratio is the game's own and not the recording double's maps. And a
// results frame (fireworks every 0.6 s, the stage, camera and zoom blur) as
// a share of 16.7 ms (goal: at most 0.5 %).
//
// Where the looks stand (Release, pinned, load 6-14 on 15 cores): 0.62-0.77x
// of the plain loop, 520-660 ns a frame against 360-440 ns (main before:
// 0.48-0.56x, 670-900 ns). The stage writes one record per platform (box,
// reflection, their points, the top and two corners, four showings) and
// hands the frame's records to the port in one `PlacePlatformLooks`; the
// flat port stores each value straight from the record, where before the
// stage gathered 80 moves and 160 places and the port copied them again
// (about 160 ns). The port's default makes the two calls of before, so
// other ports see the same calls. Earlier passes took back, each within
// the noise: one 16-byte store a place and two a move, the rare changes in
// a pass of their own, one combined test for a platform that changes
// nothing but its place, every field read before the first store, the
// corners from a halved cell, the lit row without a branch. On this
// machine about one run in ten of either row, game or plain loop, is
// 40-60 % slower (seen in repetitions of one process, with constant
// highlights too and no steal time; the same buffer offsets run fast and
// slow, so not the layout): a game run hit so prints 0.46-0.49x. The
// game's row checks at its end that the flat port shows what the
// platforms are.
// Why that no longer prints below the goal: each row ran once, one after
// the other, so a slow spell met one side only (single runs of one build
// at load 8-12 printed 0.47x, 0.48x and 0.98x, each time one side's rate
// alone moved; with the stack moved 16 bytes at a time the slow runs did
// not come back at the same offsets, so not the layout). The looks and
// their loop now run in 21 alternating rounds of 0.05 s and the ratio is
// the median of each game run's rate over that of the loop's run next to
// it, so that a spell meets both sides. So measured (core 9, load 5-15,
// with a busy neighbour on the core or beside it or without): 0.67x-1.16x
// over 57 runs, most 0.69x-0.76x.
// The floating texts and their loop ran so too, once each, one after the
// other: a moment of load met one side only (main's build, core 11, load
// 4-6: 0.58x, 0.61x, 0.61x, 0.41x, the last with the game's row at 103 ns
// where the others had 69-75). They now run in 21 alternating rounds as
// well, paired the same way; the game's row checks at its end that the
// flat port shows where the texts moved last are. Alone the game's row is
// steady from process to process (68.9-70.3 ns in twelve, the loop 42.4-
// 42.8). Tried and taken back: the frame's text places handed to the port
// in one batch call (a buffer on the stack, one virtual call for twenty),
// 71.1-73.0 ns against 68.0-70.4 without, six processes each alternating:
// the twenty calls are not where the game's time goes; its loop is the
// plain loop's with the port's calls and the record's wider layout.
// So measured (core 11, load 4-6, alternating with main's build): 0.57x-
// 0.59x in 23 of 24 runs, alone or with a busy neighbour on core 12 (main's
// single runs 0.41x-0.74x); the game's row 72.6-78.1 ns in this build
// against 68-71 in one that differed only in an unused virtual of the port
// (the row moves with the binary's layout). One run with the neighbour
// printed 0.37x: its game row's median round ran at 116 ns, the loop's at
// 43, a slow state held by the process as the lane dash's motion has one
// (see its bench); the pairing cannot take that out. Both rows lean on
// loads passing older stores: with speculative store bypass switched off
// for the process the game's row ran at 95 ns and the loop's at 84 (0.88x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "game/minigames/climber/ScaleClimberGame.h"
#include "game/minigames/climber/ScaleClimberNumbers.h"
#include "game/minigames/climber/ScaleClimberRun.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "tov/Streams/DataStream.h"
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

// ---- The looks against plain loops.

// What the looks write, in arrays by entity, showing and text slot, once
// `flat` is set; before that (the setting up) the recording double's maps.
struct FlatPort : RecordingMinigameServices {
    static constexpr size_t kSlots = 1024;
    bool flat = false;
    std::array<std::array<float, 3>, kSlots> points{};
    std::array<uint8_t, kSlots> shown{};
    std::array<std::array<float, 4>, kSlots> colours{};
    struct Placement {
        std::array<float, 9> rotation;
        float scale, x, y, z;
    };
    std::array<Placement, kSlots> placements{};
    std::array<std::array<float, 3>, 64> textPositions{};
    float textWidth = 300.0f;

    void SetPointProperty(MinigameEntityId entity, uint32_t property, float x, float y, float z) override {
        if (!flat) return RecordingMinigameServices::SetPointProperty(entity, property, x, y, z);
        points[entity % kSlots] = {x, y, z};
    }
    void SetPointProperties(uint32_t property, std::span<const MinigamePointWrite> writes) override {
        if (!flat) return RecordingMinigameServices::SetPointProperties(property, writes);
        for (const MinigamePointWrite& write : writes) points[write.entity % kSlots] = {write.x, write.y, write.z};
    }
    void SetEntityVisible(MinigameEntityId entity, bool on) override {
        if (!flat) return RecordingMinigameServices::SetEntityVisible(entity, on);
        shown[entity % kSlots] = on ? 1 : 0;
    }
    void SetNodeColor(MinigameEntityId entity, const char* node, float r, float g, float b, float a) override {
        if (!flat) return RecordingMinigameServices::SetNodeColor(entity, node, r, g, b, a);
        colours[entity % kSlots] = {r, g, b, a};
    }
    void PlaceModelNodes(uint32_t showing, const std::array<float, 9>& rotation, float scale, float x, float y,
                         float z) override {
        if (!flat) return RecordingMinigameServices::PlaceModelNodes(showing, rotation, scale, x, y, z);
        placements[showing % kSlots] = {rotation, scale, x, y, z};
    }
    void PlaceModelNodeSet(std::span<const MinigameModelPlace> set, const std::array<float, 9>& rotation,
                           float scale) override {
        if (!flat) return RecordingMinigameServices::PlaceModelNodeSet(set, rotation, scale);
        // A copy: the rotation is read once, not again after every store.
        const std::array<float, 9> turn = rotation;
        for (const MinigameModelPlace& place : set)
            placements[place.shown % kSlots] = {turn, scale, place.x, place.y, place.z};
    }
    void PlacePlatformLooks(uint32_t property, std::span<const MinigamePlatformLook> looks,
                            const std::array<float, 9>& rotation, float scale) override {
        if (!flat)
            return RecordingMinigameServices::PlacePlatformLooks(property, looks, rotation, scale);
        const std::array<float, 9> turn = rotation;
        for (const MinigamePlatformLook& look : looks) {
            if (look.box != kNoMinigameEntity) points[look.box % kSlots] = {look.x, look.y, look.z};
            if (look.reflection != kNoMinigameEntity)
                points[look.reflection % kSlots] = {look.x, look.y, look.reflectionZ};
            for (size_t k = 0; k < 4; ++k) {
                if (look.shown[k] != 0)
                    placements[look.shown[k] % kSlots] = {turn, scale, look.cornerX[k % 2],
                                                          look.cornerY[k % 2], look.top};
            }
        }
    }
    void ColourModelNodes(uint32_t showing, const char* name, float r, float g, float b, float a) override {
        if (!flat) return RecordingMinigameServices::ColourModelNodes(showing, name, r, g, b, a);
        colours[showing % kSlots] = {r, g, b, a};
    }
    void SetWorldTextPosition(int32_t slot, float x, float y, float z) override {
        if (!flat) return RecordingMinigameServices::SetWorldTextPosition(slot, x, y, z);
        if (slot >= 0 && slot < 64) textPositions[size_t(slot)] = {x, y, z};
    }
    float GetWorldTextWidth(int32_t slot) override { return slot >= 0 && slot < 64 ? textWidth : 0.0f; }
};

// The stage of the run frame with 40 platforms and their number models.
struct FortyPlatforms {
    FlatPort services;
    TiXmlDocument document;
    std::unique_ptr<ScaleClimberStage> stage;

    FortyPlatforms() {
        for (const char* model : {ScaleClimberStage::kPlatformModel, ScaleClimberStage::kReflectionModel,
                                  ScaleClimberStage::kEndModel}) {
            services.loadedModels.insert(model);
        }
        for (int n = 0; n <= ScaleClimberNumberPools::kHighest; ++n) {
            for (const std::string& name : {std::to_string(n), "-" + std::to_string(n)})
                services.files[ScaleClimberNumberPools::Path(name.c_str()).c_str()] = "kyf";
        }
        for (const char* sign : {"positive", "negative"})
            services.files[ScaleClimberNumberPools::Path(sign).c_str()] = "kyf";
        GetNumberPools().Clear();
        GetNumberPools().Load(services);
        GetWall().Clear();
        GetWall().Setup({0.0f, 0.0f, 0.0f}, 1.0f, 30);
        stage = std::make_unique<ScaleClimberStage>(&services, GetWall());
        const std::string text = ClimberFile();
        tov::ParseXmlText(document, text.c_str(), "climber bench");
        stage->ReadConfig(document);
        stage->LayoutFrets(0);
        stage->SetKey(0);
        while (stage->platforms.size() < 40) stage->GenerateNext();
        services.flat = true;
    }
    ~FortyPlatforms() {
        stage.reset();
        GetWall().Clear();
        GetNumberPools().Clear();
    }
};

// Every frame each platform rises a little; one platform in eight changes
// between its string's colour and grey.
int32_t Highlight(int64_t frame, size_t i) { return (frame + int64_t(i)) % 8 == 0 ? 5 : 2; }

void BM_ClimberPlatformVisuals(benchmark::State& state) {
    FortyPlatforms forty;
    std::vector<ScaleClimberPlatform>& platforms = forty.stage->platforms;
    int64_t frame = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < platforms.size(); ++i) {
            ScaleClimberPlatform& platform = platforms[i];
            platform.position.z += 0.01f;
            platform.highlight = Highlight(frame, i);
        }
        // The stage's frame updates all its platforms' looks in one call.
        forty.stage->UpdateVisuals(std::span<ScaleClimberPlatform>(platforms));
        ++frame;
    }
    benchmark::DoNotOptimize(forty.services.placements.data());
    // What the flat port shows is what the plain loop stores.
    const FlatPort& out = forty.services;
    const float c = GetWall().CellSize();
    const float floor = GetWall().origin.z;
    for (const ScaleClimberPlatform& p : platforms) {
        const ClimberPoint& at = p.position;
        bool right =
            out.points[p.entity % FlatPort::kSlots] == std::array<float, 3>{at.x, at.y, at.z} &&
            (p.reflection == kNoMinigameEntity ||
             out.points[p.reflection % FlatPort::kSlots] ==
                 std::array<float, 3>{at.x, at.y, floor - (at.z - floor)});
        const float top = at.z + float(p.desc.z) * c * 0.5f;
        for (size_t k = 0; k < 4; ++k) {
            if (p.numbers[k] == 0) continue;
            const float side = k % 2 == 0 ? 1.0f : -1.0f;
            const FlatPort::Placement& placed = out.placements[p.numbers[k] % FlatPort::kSlots];
            right = right && placed.x == at.x - side * float(p.desc.x) * c * 0.5f &&
                    placed.y == at.y + side * float(p.desc.y) * c * 0.5f && placed.z == top &&
                    placed.scale == 0.15f;
        }
        if (!right) state.SkipWithError("the flat port does not show what the platforms are");
    }
    state.counters["platforms"] = double(platforms.size());
    state.SetItemsProcessed(frame);
}

// The same work on local records: the lit test and the colour table, the
// colour written when it changed, box and reflection shown and placed (the
// reflection mirrored at the floor), the four numbers turned and placed on
// the top corners; into the same arrays the flat port keeps.
void BM_PlainPlatformVisuals(benchmark::State& state) {
    FortyPlatforms forty;
    struct Plain {
        float x, y, z;
        int32_t cx, cy, cz, id, string, highlight;
        uint64_t entity, reflection;
        std::array<uint32_t, 4> numbers;
        std::array<float, 4> boxColour, reflectionColour;
    };
    std::vector<Plain> plain;
    for (const ScaleClimberPlatform& p : forty.stage->platforms) {
        plain.push_back({p.position.x, p.position.y, p.position.z, int32_t(p.desc.x), int32_t(p.desc.y),
                         int32_t(p.desc.z), p.id, int32_t(p.desc.string), p.highlight, p.entity, p.reflection,
                         p.numbers, {0.0f, 0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 0.0f, -1.0f}});
    }
    FlatPort& out = forty.services;
    static constexpr std::array<float, 4> kTable[7] = {
        {1.0f, 0.0f, 0.0f, 1.0f},  {0.67f, 0.67f, 0.0f, 1.0f}, {0.01f, 0.41f, 1.0f, 1.0f},
        {1.0f, 0.43f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f},   {1.0f, 0.0f, 1.0f, 1.0f},
        {0.25f, 0.25f, 0.25f, 1.0f}};
    static constexpr std::array<float, 9> kLying = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    const float c = GetWall().CellSize();
    const float floor = GetWall().origin.z;
    int64_t frame = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < plain.size(); ++i) {
            Plain& p = plain[i];
            p.z += 0.01f;
            p.highlight = Highlight(frame, i);
            const bool lit = p.id != 0 && p.highlight >= 1 && p.highlight <= 4;
            const std::array<float, 4>& colour =
                lit && p.string < 7 ? kTable[p.string] : ScaleClimberStage::kGrey;
            out.shown[p.entity % FlatPort::kSlots] = 1;
            out.points[p.entity % FlatPort::kSlots] = {p.x, p.y, p.z};
            if (p.boxColour != colour) {
                out.colours[p.entity % FlatPort::kSlots] = colour;
                p.boxColour = colour;
            }
            out.shown[p.reflection % FlatPort::kSlots] = 1;
            out.points[p.reflection % FlatPort::kSlots] = {p.x, p.y, floor - (p.z - floor)};
            if (p.reflectionColour != colour) {
                out.colours[p.reflection % FlatPort::kSlots] = colour;
                p.reflectionColour = colour;
            }
            const float top = p.z + float(p.cz) * c * 0.5f;
            const float dx = float(p.cx) * c * 0.5f;
            const float dy = float(p.cy) * c * 0.5f;
            for (size_t k = 0; k < 4; ++k) {
                if (p.numbers[k] == 0) continue;
                const float side = k % 2 == 0 ? 1.0f : -1.0f;
                out.placements[p.numbers[k] % FlatPort::kSlots] = {kLying, 0.15f, p.x - side * dx,
                                                                   p.y + side * dy, top};
            }
        }
        benchmark::ClobberMemory();
        ++frame;
    }
    benchmark::DoNotOptimize(out.placements.data());
    state.counters["platforms"] = double(plain.size());
    state.SetItemsProcessed(frame);
}

// The game in its world (the recording double's entities the game takes
// at its start), played through the count-down into play.
struct ClimberWorld {
    FlatPort services;
    MinigameEntityId game = 0;
    std::unique_ptr<ScaleClimber> climber;

    ClimberWorld() {
        namespace mp = minigame_property;
        services.frameTime = kFrame;
        services.intSettings["GuitarClass"] = 1;
        services.boolSettings["GuitarSimulated"] = false;
        game = services.AddEntity("TQGame");
        services.sessionEntity = services.AddEntity("Session");
        services.Find(services.sessionEntity)->bools[mp::kStillLoading] = false;
        {
            auto& refs = services.Find(game)->refs;
            refs[mp::kUiMovie] = services.AddEntity("HudMovie");
            refs[mp::kOverlay] = services.AddEntity("Overlay");
            refs[mp::kScoreBar] = services.AddEntity("ScoreBar");
            refs[mp::kComboEntity] = services.AddEntity("Combo");
        }
        SetMinigameServices(&services);
        GetWall().Clear();
        GetNumberPools().Clear();
        for (const char* model : {ScaleClimberStage::kPlatformModel, ScaleClimberStage::kReflectionModel,
                                  ScaleClimberStage::kEndModel, ScaleClimberWall::kDecorationModel,
                                  "TQGame_ComboLight", "TQGame_Ninja_FireWorksBig", "TQGame_Ninja_FireWorksSmall"}) {
            services.loadedModels.insert(model);
        }
        for (int n = 0; n <= ScaleClimberNumberPools::kHighest; ++n) {
            for (const std::string& name : {std::to_string(n), "-" + std::to_string(n)})
                services.files[ScaleClimberNumberPools::Path(name.c_str()).c_str()] = "kyf";
        }
        for (const char* sign : {"positive", "negative"})
            services.files[ScaleClimberNumberPools::Path(sign).c_str()] = "kyf";
        climber = std::make_unique<ScaleClimber>();
        services.files[climber->ConfigFile().c_str()] = ClimberFile();
        const MinigameEntityId wall = services.AddEntity("Wall");
        services.Find(wall)->floats[ScaleClimberWall::kSizeProperty] = 1.0f;
        const MinigameEntityId ninja = services.AddEntity("Ninja");
        const MinigameEntityId trail = services.AddEntity("Trail");
        const MinigameEntityId spray = services.AddEntity("Spray");
        const MinigameEntityId jump = services.AddEntity("JumpEffect");
        const MinigameEntityId landing = services.AddEntity("LandingEffect");
        const MinigameEntityId camera = services.AddEntity("Camera");
        std::vector<MinigameEntityId> signs;
        for (size_t i = 0; i < std::size(climber_property::kHudEntities); ++i) signs.push_back(services.AddEntity("Sign"));
        services.Find(ninja)->refs[ScaleClimberNinja::kTrailProperty] = trail;
        services.Find(camera)->points[TQMinigameCamera::kPositionProperty] = {100.0f, 200.0f, 300.0f};
        services.Find(camera)->points[TQMinigameCamera::kDirectionProperty] = {10.0f, 20.0f, 30.0f};
        auto& g = *services.Find(game);
        g.refs[ScaleClimberWall::kWallProperty] = wall;
        g.refs[climber_property::kNinja] = ninja;
        g.refs[climber_property::kSpray] = spray;
        for (size_t i = 0; i < signs.size(); ++i) g.refs[climber_property::kHudEntities[i]] = signs[i];
        g.refs[climber_property::kJumpEffect] = jump;
        g.refs[climber_property::kLandingEffect] = landing;
        g.refs[mp::kSceneCamera] = camera;
        services.sequenceSeconds = 0.1f;
        services.onsetScript.assign(1, -1);
        climber->InitWithEntity(game, 0);
        climber->SetMakeSomeNoiseCover(false);
        climber->EnterTitle();
        climber->ExitTitle();
        climber->ChangeState(kMinigameIntro, false);
        climber->EnterIntro();
        for (int i = 0; i < 10; ++i) {
            const std::string hint = climber->GetSelectorHint(0, 0);
            if (!hint.empty()) {
                tov::DataStream command;
                command.WriteString(hint.c_str());
                command.Seek(0);
                climber->HandleCommand(&command, 0);
            }
            if (climber->UpdateIntro(kFrame) == 0) break;
        }
        climber->EnterPlay();
    }
    ~ClimberWorld() {
        climber.reset();
        GetWall().Clear();
        GetNumberPools().Clear();
        SetMinigameServices(nullptr);
    }
    bool Ready() { return climber->Stage() != nullptr && climber->Selector().scaleChosen; }
};

constexpr size_t kTexts = 20;

void FillTexts(ScaleClimber& climber) {
    while (climber.MovingTexts().size() < kTexts) climber.ShowCountDownDigit(5, 500.0f);
}

// Slow texts that stop at the middle for a while: the four ways a text
// moves all come up before one leaves.
const ScaleClimberTuning& SlowStoppingTexts(ClimberWorld& world) {
    ScaleClimberTuning& tuning = world.climber->Stage()->tuning;
    tuning.textHighSpeed = 400.0f;
    tuning.textLowSpeed = 50.0f;
    tuning.textStopPointX = world.services.textWidth;
    return tuning;
}

void BM_ClimberFloatingTexts(benchmark::State& state) {
    ClimberWorld world;
    if (!world.Ready()) {
        state.SkipWithError("the climber did not reach play");
        return;
    }
    ScaleClimber& climber = *world.climber;
    SlowStoppingTexts(world);
    FillTexts(climber);
    world.services.flat = true;
    int64_t frames = 0;
    bool refilled = false;
    for (auto _ : state) {
        climber.UpdateFloatingTexts(kFrame);
        ++frames;
        refilled = climber.MovingTexts().size() < kTexts;
        if (refilled) {
            state.PauseTiming();
            world.services.flat = false;
            world.services.worldTexts.clear();
            FillTexts(climber);
            world.services.flat = true;
            state.ResumeTiming();
        }
    }
    // What the flat port shows is where the texts moved last are.
    for (const ScaleClimber::MovingText& t : climber.MovingTexts()) {
        const std::array<float, 3> at{t.at.x, t.at.y, t.at.z};
        if (frames > 0 && !refilled && world.services.textPositions[size_t(t.slot) % 64] != at)
            state.SkipWithError("the flat port does not show where the texts are");
    }
    state.counters["texts"] = double(climber.MovingTexts().size());
    state.SetItemsProcessed(frames);
}

// The same steps on local records: the time; pushed, before the stop
// point (the centre from the text's width), stopping or leaving; the
// position written; records whose time is up dropped.
void BM_PlainFloatingTexts(benchmark::State& state) {
    ClimberWorld world;
    if (!world.Ready()) {
        state.SkipWithError("the climber did not reach play");
        return;
    }
    ScaleClimber& climber = *world.climber;
    const ScaleClimberTuning& tuning = SlowStoppingTexts(world);
    struct Plain {
        int32_t slot;
        float x, y, z, timeLeft, stopTime;
        bool pushed;
    };
    // The game's twenty texts as they start, taken again when their time
    // is out (the game's all end in one frame and are made anew alike).
    FillTexts(climber);
    std::vector<Plain> start;
    for (const ScaleClimber::MovingText& t : climber.MovingTexts())
        start.push_back({t.slot, t.at.x, t.at.y, t.at.z, t.timeLeft, t.stopTime, t.pushed});
    std::vector<Plain> texts = start;
    world.services.flat = true;
    FlatPort& out = world.services;
    const float leave = GetWall().FloorPoint().x + 2000.0f;
    int64_t frames = 0;
    for (auto _ : state) {
        const float dt = kFrame;
        for (Plain& t : texts) {
            t.timeLeft -= dt;
            if (!(t.timeLeft > 0.0f) || t.slot < 0) continue;
            if (t.pushed) {
                t.x += tuning.textHighSpeed * dt;
                if (t.x > leave) t.timeLeft = -1.0f;
            } else if (t.x + 0.5f * out.GetWorldTextWidth(t.slot) < tuning.textStopPointX) {
                t.x += tuning.textHighSpeed * dt;
            } else if (t.stopTime > 0.0f) {
                t.x += tuning.textLowSpeed * dt;
                t.stopTime -= dt;
            } else {
                t.x += tuning.textHighSpeed * dt;
                if (t.x > leave) t.timeLeft = -1.0f;
            }
            out.textPositions[size_t(t.slot) % 64] = {t.x, t.y, t.z};
        }
        std::erase_if(texts, [](const Plain& t) { return !(t.timeLeft > 0.0f); });
        benchmark::ClobberMemory();
        ++frames;
        if (texts.size() < kTexts) {
            state.PauseTiming();
            texts = start;
            state.ResumeTiming();
        }
    }
    state.counters["texts"] = double(texts.size());
    state.SetItemsProcessed(frames);
}

// A results frame on the recording double: the fireworks (a launch every
// 0.6 s, the entities used in turn), the stage, the camera and the blur;
// the results start again when their four seconds are out.
void BM_ClimberResultsFrame(benchmark::State& state) {
    ClimberWorld world;
    if (!world.Ready()) {
        state.SkipWithError("the climber did not reach play");
        return;
    }
    ScaleClimber& climber = *world.climber;
    climber.EnterResults();
    int64_t frames = 0, launches = 0;
    const auto countLaunches = [&] {
        launches += std::count_if(world.services.log.begin(), world.services.log.end(), [](const std::string& line) {
            return line.rfind("sound Play_SR_endexplo_", 0) == 0;
        });
        world.services.log.clear();
    };
    double seconds = 0.0;
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        world.services.AdvanceFrame();
        if (climber.UpdateResults(kFrame) == 0) {
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            state.PauseTiming();
            countLaunches();
            climber.EnterResults();
            state.ResumeTiming();
            begin = std::chrono::steady_clock::now();
        }
        ++frames;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double share = frames > 0 ? seconds / double(frames) / 0.0167 * 100.0 : 0.0;
    state.counters["share_of_16.7ms_percent"] = share;
    countLaunches();
    state.counters["fireworks"] = double(launches);
    if (frames >= 600 && launches == 0) state.SkipWithError("no firework was launched");
#ifdef NDEBUG
    if (frames >= 1000 && share > 0.5) state.SkipWithError("a results frame takes more than 0.5 % of a frame");
#endif
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_ClimberResultsFrame);

}  // namespace

// Each round's least time a row (see the top).
constexpr double kRoundTime = 0.05;

int main(int argc, char** argv) {
    // The platforms' looks and their loop in alternating short rounds (see
    // the top), then the floating texts and their loop so too.
    return bench::RunWithRatios(
        argc, argv,
        {bench::PairedRounds({"BM_ClimberPlatformVisuals", BM_ClimberPlatformVisuals},
                             {"BM_PlainPlatformVisuals", BM_PlainPlatformVisuals}, 0.5, 21,
                             kRoundTime, benchmark::kNanosecond),
         bench::PairedRounds({"BM_ClimberFloatingTexts", BM_ClimberFloatingTexts},
                             {"BM_PlainFloatingTexts", BM_PlainFloatingTexts}, 0.5, 21, kRoundTime,
                             benchmark::kNanosecond)});
}
