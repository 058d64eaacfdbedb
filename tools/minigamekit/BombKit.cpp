// The bomb defuser's files: its two configurations, messages document,
// the block with the game entity, the bomb, its wires, fret marker, clock
// digits and effects, each drawn model's scene and the actors' files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <stb/stb_image.h>

#include "engine/animation/sequences/KySequenceData.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/WaveWriter.h"
#include "engine/main/stream/KyStream.h"
#include "game/minigames/bomb/BombDefuserBomb.h"
#include "game/minigames/bomb/BombDefuserGame.h"
#include "game/minigames/framework/Minigame.h"
#include "game/presentation/render/RenderLayers.h"
#include "tools/common/ToolCli.h"
#include "tools/font/FontWriter.h"
#include "tools/highwaykit/HighwayKit.h"
#include "tools/highwaykit/KitWriter.h"
#include "tools/minigamekit/HudMovie.h"
#include "tools/minigamekit/MinigameKit.h"
#include "tools/songgen/SongFolder.h"
#include "tools/venuekit/VenueFinishEffects.h"
#include "tools/worldgen/WorldWriter.h"

namespace minigamekit {
// Its own namespace: the unity build joins this file with the other kits'.
namespace bombkit {

using worldgen::BlockEntity;
using worldgen::BlockValue;
using worldgen::FlatModelText;
using worldgen::ModelProperty;

const char* kBombConfigFile = "Data/TQAssets/TQ_ZazoDoror/BombDefuser/BombDefuser_Config.xml";
const char* kBombBassConfigFile = "Data/TQAssets/TQ_ZazoDoror/BombDefuser/BombDefuser_BassConfig.xml";
const char* kBombMessagesFile = "Minigames/BombDefuser_Messages.xml";
const char* kBombBlockFile = "Blocks/MinigameBombDefuser.xblock";
// The HUD movie (the minigames' shared one): its asset number and file.
constexpr int kHudMovie = 5;
const char* kHudMovieFile = "UI/BombDefuser_Hud.gfx";

constexpr uint32_t kTQGameModel = 0x7E5A0001;
constexpr uint32_t kActorMixin = 0x48CCC02D;
constexpr uint32_t kAssetMeshMixin = 0xBD4F8E8E;
constexpr uint32_t kRenderedMixin = 0xE013EDCD;
constexpr uint32_t kActorFileProperty = 0x12383CEA;
constexpr uint32_t kSceneAssetProperty = 0x770E5FC6;
constexpr uint32_t kPositionProperty = 0xFD95CA52;
constexpr uint32_t kVisibleProperty = 0xA0B6B179;

// The bomb's colours, which the shot counter looks for.
constexpr float kBodyColour[3] = {0.45f, 0.45f, 0.5f};
constexpr float kBallColour[3] = {0.9f, 0.9f, 0.9f};
constexpr float kRingColour[3] = {0.6f, 0.6f, 0.6f};

std::string Urn(int n) {
    char urn[64];
    std::snprintf(urn, sizeof(urn), "urn:uuid:5f000000-0000-4000-8000-0000002802%02d", n);
    return urn;
}

std::string Format(const char* pattern, int value) {
    char text[64];
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}

std::string PointText(float x, float y, float z) {
    std::ostringstream text;
    text << "<" << x << ", " << y << ", " << z << ">";
    return text.str();
}

// Nodes are placed in the kit's axes (across the face, up it, and into
// it away from the camera), as the plates face: a plate lies across and up
// and is seen from the camera's side (+x). A face laid out in x and y
// stood edge-on to a camera looking down the face.
KyPointer<KyNode> Empty(const std::string& name, float across, float up, float depth = 0.0f) {
    KyPointer<KyNode> node = new KyNode();
    node->SetName(KyFixedString(name.c_str()));
    node->SetTranslate(highwaykit::KitPoint(across, up, depth));
    return node;
}

KyPointer<KyNode> Plate(const std::string& name, float across, float up, float depth, float width, float height,
                        const float colour[3]) {
    KyPointer<KyNode> node = highwaykit::BuildBar(name.c_str(), width, height, colour[0], colour[1], colour[2]);
    node->SetTranslate(highwaykit::KitPoint(across, up, depth));
    return node;
}

// The bomb: a grey body; the six wires' end pairs "D01".."D12" down its
// face and "D13" below them; the clock's digit slots "N4", "N5", the
// colon's "N6" and "N7", "N8" above; the balls "Sphere04:11" and
// "Sphere05:11" inside the nodes their alarms hang from; the rings
// "Torus_id01:0".."5" down the left, the target ring "Torus_id02:2", the
// fret marker's "FretAttachNode" and the rings' "Dummy01".
KyPointer<KyNode> BombScene() {
    KyPointer<KyNode> root = Empty("BombDefuser_B3", 0.0f, 0.0f);
    root->AttachChild(Plate("Body", 0.0f, 0.0f, 1.0f, 34.0f, 26.0f, kBodyColour));
    for (int pair = 0; pair < bomb_defuser::kSlots; ++pair) {
        const float up = 5.0f - 2.2f * float(pair);
        root->AttachChild(Empty(Format("D%02d", 2 * pair + 1), -10.0f, up));
        root->AttachChild(Empty(Format("D%02d", 2 * pair + 2), 10.0f, up));
    }
    root->AttachChild(Empty("D13", 0.0f, -10.0f));
    const float digitAcross[5] = {-6.0f, -3.0f, 0.0f, 3.0f, 6.0f};
    for (int n = 4; n <= 8; ++n) root->AttachChild(Empty(Format("N%d", n), digitAcross[n - 4], 9.5f, -0.5f));
    const struct {
        const char* holder;
        const char* ball;
        float across;
    } balls[] = {{"Sphere04", "Sphere04:11", -14.0f}, {"Sphere05", "Sphere05:11", 14.0f}};
    for (const auto& ball : balls) {
        KyPointer<KyNode> holder = Empty(ball.holder, ball.across, 9.0f);
        holder->AttachChild(Plate(ball.ball, 0.0f, 0.0f, -0.5f, 2.5f, 2.5f, kBallColour));
        root->AttachChild(holder);
    }
    for (int ring = 0; ring <= 5; ++ring) {
        // Ring n + 1 marks slot n (ring 0 the sixth).
        const int slot = ring == 0 ? 5 : ring - 1;
        root->AttachChild(Plate(Format("Torus_id01:%d", ring), -14.0f, 5.0f - 2.2f * float(slot), -0.5f, 1.5f,
                                1.5f, kRingColour));
    }
    root->AttachChild(Plate("Torus_id02:2", 14.0f, -3.0f, -0.5f, 2.0f, 2.0f, kRingColour));
    root->AttachChild(Empty("FretAttachNode", 14.0f, -6.0f, -0.5f));
    root->AttachChild(Empty("Dummy01", 0.0f, 0.0f, -0.5f));
    return root;
}

// A wire in its string's colour, as long as the span of its end pair.
KyPointer<KyNode> WireScene(int slot) {
    const BombColour c = bomb_defuser::StringColour(slot);
    const float colour[3] = {c.r, c.g, c.b};
    KyPointer<KyNode> root = Empty(Format("BombDefuser_Wire%d", slot), 0.0f, 0.0f);
    root->AttachChild(Plate("Editable Mesh", 0.0f, 0.0f, -0.2f, 20.0f, 0.9f, colour));
    return root;
}

KyPointer<KyNode> DigitScene(const std::string& name, float width) {
    KyPointer<KyNode> root = Empty(name, 0.0f, 0.0f);
    root->AttachChild(Plate("Digit", 0.0f, 0.0f, 0.0f, width, 3.5f, kBombDigitColour));
    return root;
}

KyPointer<KyNode> MarkerScene() {
    const float white[3] = {1.0f, 1.0f, 1.0f};
    KyPointer<KyNode> root = Empty("BombDefuser_Fret7", 0.0f, 0.0f);
    root->AttachChild(Plate("Editable Poly", 0.0f, 0.0f, 0.0f, 2.0f, 2.0f, white));
    root->AttachChild(Empty("Text02", 0.0f, 0.0f, -0.1f));
    return root;
}

KyPointer<KyNode> EffectScene(const std::string& name) { return Empty(name, 0.0f, 0.0f); }

// One drawn (and maybe animated) model of the block.
struct BombShape {
    std::string model;
    uint32_t id;
    std::string scene;  // below Scenes/
    KyPointer<KyNode> root;
    std::vector<std::string> sequences;  // the actor's, event code 0 first; none: no actor
    std::vector<ModelProperty> extra;
};

constexpr const char* kBombSequences[] = {
    "BombDefuser_B3_Open_Start",   "BombDefuser_B3_Open",         "BombDefuser_B3_Open_End",
    "BombDefuser_B3_Close",        "BombDefuser_B3_Floating_01",  "BombDefuser_B3_RotateX_Start",
    "BombDefuser_B3_RotateX_Cycle", "BombDefuser_B3_RotateX_End", "BombDefuser_B3_Shaking_01"};

ModelProperty Ref(const std::string& name, uint32_t id) { return {name, id, "EntityRef", "", "Mutable"}; }
ModelProperty Flag(const char* name, uint32_t id) { return {name, id, "Boolean", "false", "Mutable"}; }
ModelProperty Point(const char* name, uint32_t id) { return {name, id, "Point3", "<0, 0, 0>", "Mutable"}; }
std::vector<ModelProperty> Placed() {
    return {Point("Position", kPositionProperty), Point("Rotation", bomb_property::kDirection),
            {"Visible", kVisibleProperty, "Boolean", "true", "Mutable"}};
}

// The bomb's references by name: the three wires of each slot, the fret
// marker, six flares, and the gate effect by its id.
std::vector<ModelProperty> BombReferences() {
    std::vector<ModelProperty> refs;
    uint32_t id = 0x424D4401;
    for (const char* pattern : {"mStringWire%d", "mStringWireOver%d", "mStringWireSpawn%d"})
        for (int i = 0; i < bomb_defuser::kSlots; ++i) refs.push_back(Ref(Format(pattern, i), id++));
    refs.push_back(Ref("mFret7KFM", id++));
    for (int i = 0; i < 6; ++i) refs.push_back(Ref(Format("mFlareEffect%d", i), id++));
    refs.push_back(Ref("GateEffect", 0x5BD18D2D));
    return refs;
}

std::vector<BombShape> BombShapes() {
    std::vector<BombShape> shapes;
    shapes.push_back({"BombDefuser_B3", 0x424D4301, "BombDefuser_B3.kyf", BombScene(),
                      std::vector<std::string>(std::begin(kBombSequences), std::end(kBombSequences)),
                      BombReferences()});
    for (int slot = 0; slot < bomb_defuser::kSlots; ++slot) {
        // The plain wire, the cut one (its sequence 0 the cut) and the one
        // growing back; all in the string's colour.
        const char* kinds[3] = {"Wire", "WireOver", "WireSpawn"};
        for (int kind = 0; kind < 3; ++kind) {
            shapes.push_back({Format((std::string("BombDefuser_") + kinds[kind] + "%d").c_str(), slot),
                              uint32_t(0x424D4310 + kind * 8 + slot), Format("BombDefuser_Wire%d.kyf", slot),
                              WireScene(slot), {"Wire_Play"}, {}});
        }
    }
    shapes.push_back({"BombDefuser_Fret7", 0x424D4330, "BombDefuser_Fret7.kyf", MarkerScene(), {"Fret7_Show"}, {}});
    for (int digit = 0; digit <= 9; ++digit) {
        shapes.push_back({Format("TQGame_BombDefuser_N%d", digit), uint32_t(0x424D4340 + digit),
                          "BombDefuser_Digit.kyf", DigitScene("BombDefuser_Digit", 2.4f), {}, {}});
    }
    shapes.push_back({"TQGame_BombDefuser_Colon", 0x424D434A, "BombDefuser_Colon.kyf",
                      DigitScene("BombDefuser_Colon", 0.6f), {}, {}});
    // The effects the bomb spawns by flat-model id.
    shapes.push_back({"BombDefuser_CutEffect", 0x82298F45, "BombDefuser_CutEffect.kyf",
                      EffectScene("BombDefuser_CutEffect"), {"cut"}, {}});
    shapes.push_back({"BombDefuser_AlarmEffect", 0xFC07593D, "BombDefuser_AlarmEffect.kyf",
                      EffectScene("BombDefuser_AlarmEffect"), {}, {}});
    shapes.push_back({"BombDefuser_BallAlarm", 0x58CD889B, "BombDefuser_BallAlarm.kyf",
                      EffectScene("BombDefuser_BallAlarm"), {}, {}});
    shapes.push_back({"BombDefuser_Extra", 0x6204B27F, "BombDefuser_Extra.kyf", EffectScene("BombDefuser_Extra"),
                      {}, {}});
    shapes.push_back({"BombDefuser_Rings", 0x4FC0FB35, "BombDefuser_Rings.kyf", EffectScene("BombDefuser_Rings"),
                      {"Rings"}, {}});
    shapes.push_back({"BombDefuser_Gate", 0x424D4360, "BombDefuser_Gate.kyf", EffectScene("BombDefuser_Gate"),
                      {}, {}});
    shapes.push_back({"BombDefuser_Flare", 0x424D4361, "BombDefuser_Flare.kyf", EffectScene("BombDefuser_Flare"),
                      {}, {}});
    return shapes;
}

std::string KfmText(const BombShape& shape) {
    std::string text = ";Kestrion KFM File Version 1.1.0.0\n";
    text += "DEFAULTPATHS#1\nDEFAULTKYFPATH#../Scenes/\nDEFAULTKFPATH#../Sequences/\n";
    text += "MODEL#" + shape.scene + "#" + shape.root->GetName().GetText() + "\n";
    for (size_t id = 0; id < shape.sequences.size(); ++id)
        text += "ANIMATION#EVENTCODE " + std::to_string(id) + "#0#" + shape.sequences[id] + ".kf#INDEX 0\n";
    text += "END_KFM_FILE\n";
    return text;
}

// The game entity's model: the minigame base's values and the bomb
// defuser's references.
FlatModelText GameModel() {
    namespace mp = minigame_property;
    namespace bp = bomb_property;
    FlatModelText game{"TQMinigame_BombDefuser", 0x424D4300, {{"TQGame", kTQGameModel}}, {}, {}};
    worldgen::ModelBehavior loadBank;
    loadBank.name = "OnGameStart";
    loadBank.id = 0x424D4380;
    loadBank.source = "TQMinigame_BombDefuser";
    game.behaviors = {loadBank};
    game.properties = {{"State", mp::kState, "SInt32", "0", "Mutable"},
                       // Also the count-down value the game writes: one
                       // id, one name.
                       {"ScoreTable", mp::kScoreTable, "SInt32", "0", "Mutable"},
                       Flag("Cover", mp::kCover),
                       Flag("ResumeRequest", mp::kResumeRequest),
                       {"ViewSwitch", mp::kViewSwitch, "SInt32", "0", "Mutable"},
                       Ref("UiMovie", mp::kUiMovie),
                       Ref("Overlay", mp::kOverlay),
                       Ref("BoundCamera", mp::kSceneCamera),
                       {"MessagesAsset", mp::kMessagesAsset, "String", "", "Mutable"},
                       {"WorldTextAsset", mp::kWorldTextAsset, "String", "", "Mutable"},
                       Ref("Marker", bp::kMarker),
                       Ref("Side", bp::kSide),
                       Ref("BombModel", bp::kBombModel),
                       Ref("BombLight", bp::kBombLight),
                       Ref("ResultsEffect", bp::kResultsEffect),
                       Ref("HighScoreEffect", bp::kHighScoreEffect),
                       // 30 s of title before attract play, its boards after
                       // 10 s, back after 10 more; the boards shown for 5 s.
                       {"TitleTimeout", 0x10798FC8, "Float32", "30", ""},
                       {"AttractBoards", 0xD03406B1, "Float32", "10", ""},
                       {"AttractReturn", 0x2F3CB022, "Float32", "10", ""},
                       {"BoardsTime", 0x4909DC18, "Float32", "5", ""},
                       {"SimplePlayLimit", 0xDE93D2AC, "Float32", "0", "Mutable"},
                       {"AdvancedPlayLimit", 0x44A57441, "Float32", "0", "Mutable"}};
    return game;
}

std::vector<FlatModelText> PlainModels() {
    namespace mp = minigame_property;
    FlatModelText marker{"BombDefuser_Marker", 0x424D4370, {}, Placed(), {}};
    FlatModelText side{"BombDefuser_Side", 0x424D4371, {}, Placed(), {}};
    FlatModelText effect{"BombDefuser_ResultsEffect", 0x424D4372, {}, Placed(), {}};
    FlatModelText high{"BombDefuser_HighScoreEffect", 0x424D4373, {}, Placed(), {}};
    // The movie's song-started flag (0x2683E9EC) is the built-in movie's
    // own, which the highway kit's message model names otherwise than any
    // name free here; like the menus' movies, the HUD leaves it out.
    FlatModelText hud{"BombDefuser_Hud", 0x424D4374, {},
                      {{"TitleReady", mp::kTitleReady, "Boolean", "true", "Mutable"}}, {}};
    GiveHudMovie(hud, Urn(kHudMovie));
    // The scene camera is the program's minigame camera, which the camera
    // session takes as the player's: the bonus is projected through the
    // main camera. Its flags keep the names the stage cameras give these
    // ids: a model naming a known id otherwise is refused, and the game
    // would have no camera.
    FlatModelText camera{"BombDefuser_Camera", 0x424D4375, {}, Placed(), {}};
    camera.properties.push_back(Flag("PlayerView", mp::kCameraInUse));
    camera.properties.push_back(Flag("Active", mp::kCameraIsBackground));
    GiveMinigameCamera(camera);
    return {GameModel(), marker, side, effect, high, hud, camera};
}

// The first time, the five effects and the bomb's references, one entity
// each; the game spawns more of the flat-model ids from the pools.
std::string BombBlockText(const std::vector<BombShape>& shapes) {
    uint32_t next = 2;
    std::vector<BlockEntity> entities;
    auto add = [&](const std::string& model, std::vector<BlockValue> values) {
        entities.push_back({model, worldgen::DataIdText(next), "1", std::move(values)});
        return worldgen::DataIdText(next++);
    };
    const std::vector<BlockValue> hidden = {{"Visible", "false", ""}};
    std::vector<BlockValue> bomb = {{"Position", PointText(0.0f, 0.0f, 0.0f), ""}};
    for (const char* kind : {"Wire", "WireOver", "WireSpawn"}) {
        const std::string pattern = std::string("mString") + kind + "%d";
        for (int i = 0; i < bomb_defuser::kSlots; ++i) {
            const std::string id = add(Format((std::string("BombDefuser_") + kind + "%d").c_str(), i), hidden);
            bomb.push_back({Format(pattern.c_str(), i), id, ""});
        }
    }
    bomb.push_back({"mFret7KFM", add("BombDefuser_Fret7", hidden), ""});
    for (int i = 0; i < 6; ++i) bomb.push_back({Format("mFlareEffect%d", i), add("BombDefuser_Flare", hidden), ""});
    bomb.push_back({"GateEffect", add("BombDefuser_Gate", hidden), ""});
    // The effects and the clock's digits and colon are spawned by id or by
    // name during play: a model no entity of the block uses is never found.
    for (const BombShape& shape : shapes) {
        const bool effect = shape.model.rfind("BombDefuser_", 0) == 0 && (shape.id & 0xFFFF0000u) != 0x424D0000u;
        if (effect || shape.model.rfind("TQGame_BombDefuser_", 0) == 0) add(shape.model, hidden);
    }
    const std::string bombId = add("BombDefuser_B3", bomb);
    std::vector<BlockValue> game = {{"MessagesAsset", Urn(1), ""},
                                    {"WorldTextAsset", Urn(2), ""},
                                    {"BombModel", bombId, ""},
                                    {"Marker", add("BombDefuser_Marker", {}), ""},
                                    {"Side", add("BombDefuser_Side", {}), ""},
                                    {"ResultsEffect", add("BombDefuser_ResultsEffect", hidden), ""},
                                    {"HighScoreEffect", add("BombDefuser_HighScoreEffect", hidden), ""},
                                    {"UiMovie", add("BombDefuser_Hud", {}), ""},
                                    {"BoundCamera", add("BombDefuser_Camera", {{"Position", PointText(55.0f, 0.0f, 30.0f), ""},
                                                                              {"Rotation", PointText(0.0f, 0.0f, 180.0f), ""}}), ""}};
    entities.insert(entities.begin(), BlockEntity{"TQMinigame_BombDefuser", worldgen::DataIdText(1), "1", game});
    return worldgen::WriteBlock(entities);
}

std::string BombMessagesText() {
    const struct {
        const char* name;
        const char* text;
    } conditions[] = {{"TimeLeft", "TIME LEFT"},
                      {"LevelMsg", "LEVEL"},
                      {"NewHighScoreCondition1", "New high score!"},
                      {"GameStart", "Defuse it!"}};
    std::ostringstream xml;
    xml << "<root>\n";
    for (const auto& condition : conditions) {
        xml << "  <messages condition=\"" << condition.name << "\"><message>" << condition.text
            << "</message></messages>\n";
    }
    xml << "</root>\n";
    return xml.str();
}

// Three bombs under a minute: levels 1-2 at 45 s, 3-5 at 35 s, then 25 s;
// short delays so a good run reaches its third level within a minute.
std::string BombConfigText() {
    std::ostringstream xml;
    xml << "<root>\n  <RedTime>10</RedTime>\n  <PerfectBonus>2</PerfectBonus>\n"
        << "  <DelayToLevelUp>1</DelayToLevelUp>\n  <AutoPlayDelayMin>0.5</AutoPlayDelayMin>\n"
        << "  <AutoPlayDelayMax>1.5</AutoPlayDelayMax>\n  <LightUpdateSpeed>2</LightUpdateSpeed>\n"
        << "  <AcceptableNoiseVolume>60</AcceptableNoiseVolume>\n"
        << "  <AcceptableNoisePeriod>0.5</AcceptableNoisePeriod>\n  <Bombs>\n"
        << "    <Bomb MaxLevel=\"2\" Time=\"45\" BallMoveInSpeed=\"1\" BallMoveInTime=\"1\" BallMoveOutSpeed=\"2\"/>\n"
        << "    <Bomb MaxLevel=\"5\" Time=\"35\" BallMoveInSpeed=\"1.5\" BallMoveInTime=\"1\" BallMoveOutSpeed=\"2\"/>\n"
        << "    <Bomb MaxLevel=\"99\" Time=\"25\" BallMoveInSpeed=\"2\" BallMoveInTime=\"1\" BallMoveOutSpeed=\"3\"/>\n"
        << "  </Bombs>\n"
        << "  <CameraConfig Speed=\"40\" Distance=\"30\" BombPosX=\"0\" BombPosY=\"0\" BombPosZ=\"30\" "
           "ZoomOffset_Z=\"0\"/>\n"
        << "  <ScoreUIConfig CutWireScoreDelay=\"0.5\" LeftTimeScoreDelay=\"0.8\" PerfectScoreDelay=\"1.1\" "
           "CutWire_LeftTime_Interval=\"0.3\" LeftTime_Perfect_Interval=\"0.3\" "
           "ScoreAddDelay_BaseScore=\"0.3\" ScoreAddDelay_TimeLeft=\"0.3\" "
           "ScoreAddDelay_PerfectBonus=\"0.3\"/>\n</root>\n"
        << "<DefaultLeaderboard AchievementScore=\"50000\">\n";
    for (int n = 1; n <= 10; ++n) {
        xml << "  <Rank" << n << " Name=\"Defuser" << n << "\" Score=\"" << (11 - n) * 1000
            << "\" Perfect=\"" << (11 - n) / 3 << "\" Level=\"" << (12 - n) / 3 + 1 << "\"/>\n";
    }
    xml << "</DefaultLeaderboard>\n";
    return xml.str();
}

// The game's sound bank: each wire's harmonic, "Play_Harmo_s<string>_f<fret>"
// for the six strings at the frets of the first harmonics (12, 7, 5, 4:
// twice, three, four and five times the open string), a short sine at
// that pitch. The game entity's Lua behaviour loads it as the game starts.
const char* kBombBankName = "BombDefuser";
const char* kBombBankFile = "Data/Audio/BombDefuser.bnk";

std::vector<uint8_t> BombBankBytes() {
    using namespace bankgen;
    constexpr uint32_t kRate = 48000;
    const float openStrings[6] = {82.41f, 110.0f, 146.83f, 196.0f, 246.94f, 329.63f};
    const struct {
        int fret;
        float partial;
    } harmonics[] = {{12, 2.0f}, {7, 3.0f}, {5, 4.0f}, {4, 5.0f}};
    BankDescription bank;
    bank.bankId = BankIdFromName(kBombBankName);
    bank.names.push_back(BankNameGroup{1, {BankName{bank.bankId, kBombBankName}}});
    uint32_t media = 1;
    for (int string = 1; string <= 6; ++string) {
        for (const auto& harmonic : harmonics) {
            const std::string event = "Play_Harmo_s" + std::to_string(string) + "_f" + std::to_string(harmonic.fret);
            const std::string soundName = event.substr(5);
            bank.media.push_back(Media{media, WriteWave(MakeSineWave(WaveEncoding::Pcm16,
                                                                     openStrings[string - 1] * harmonic.partial,
                                                                     kRate / 2, kRate, 1, 0.3f))});
            SoundDescription sound;
            sound.id = BankIdFromName(soundName);
            if (!InMemorySource(bank, media, sound.source)) return {};
            ActorNodeBase base;
            base.positioning.overrideParent = true;
            base.positioning.threeD = false;
            sound.nodeBlock = ActorNodeBlock(base);
            bank.items.push_back(SoundItem(sound));
            ActionDescription action;
            action.id = BankIdFromName(event + "_Action");
            action.typeWord = 0x4011;  // play the target for the posting game object
            action.target = sound.id;
            action.bankId = bank.bankId;
            bank.items.push_back(ActionItem(action));
            bank.items.push_back(EventItem(BankIdFromName(event), {action.id}));
            ++media;
        }
    }
    return WriteBank(bank);
}

bool SaveObject(const std::string& path, KyObject* object) {
    KyStream stream;
    stream.InsertObject(object);
    return toolcli::WriteThrough(path, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                                 nullptr);
}

bool WriteBombWorld(const std::string& folder, std::string& reason) {
    std::deque<std::string> storage;
    auto keep = [&storage](std::string text) -> const char* {
        storage.push_back(std::move(text));
        return storage.back().c_str();
    };
    const std::vector<BombShape> shapes = BombShapes();
    std::vector<worldgen::WorldAsset> assets = {
        {keep(Urn(1)), "BombDefuser_Messages", kBombMessagesFile, "", keep(BombMessagesText())},
        {keep(Urn(2)), "BombDefuser_Font", "Minigames/BombDefuser_Font.kff", "", nullptr},
        {keep(Urn(3)), "MinigameBombDefuser", kBombBlockFile, "", keep(BombBlockText(shapes))},
        {keep(Urn(4)), "EseTQMinigame_BombDefuser", "Scripts/EseTQMinigame_BombDefuser.lua", "lua-behavior",
         "module('EseTQMinigame_BombDefuser', package.seeall)\n"
         "function OnGameStart(id, args)\n"
         "  -- the wires' harmonics\n"
         "  toskSound.LoadBank('BombDefuser.bnk')\n"
         "end\n"},
        {keep(Urn(kHudMovie)), "BombDefuser_HudMovie", kHudMovieFile, "scaleform-gfx", nullptr}};
    if (!WriteHudMovie(folder, kHudMovieFile, reason)) return false;
    int next = 10;
    std::map<std::string, std::string> sceneUrns;
    std::set<std::string> sequences;
    for (const BombShape& shape : shapes) {
        if (sceneUrns.count(shape.scene) == 0) {
            const std::string path = "Scenes/" + shape.scene;
            if (!SaveObject(folder + "/" + path, shape.root)) {
                reason = "cannot write " + path;
                return false;
            }
            sceneUrns[shape.scene] = Urn(next++);
            assets.push_back({keep(sceneUrns[shape.scene]), keep(shape.scene), keep(path), "kestrion-scenegraph",
                              nullptr});
        }
        FlatModelText model{shape.model, shape.id, {{"AssetMesh", kAssetMeshMixin}, {"Rendered", kRenderedMixin}},
                            Placed(), {}};
        for (const ModelProperty& property : shape.extra) model.properties.push_back(property);
        // The background layer, which the post effects draw through: the
        // alarm's red filter tints the bomb.
        model.properties.push_back(
            {"RenderLayer", kTQRenderLayerProperty, "UInt32", std::to_string(kTQLayerBack), ""});
        model.properties.push_back({"SceneGraphAsset", kSceneAssetProperty, "AssetID", sceneUrns[shape.scene],
                                    "Mutable"});
        if (!shape.sequences.empty()) {
            model.mixins.insert(model.mixins.begin(), {"Actor", kActorMixin});
            const std::string actorUrn = Urn(next++);
            model.properties.push_back({"ActorFile", kActorFileProperty, "String", actorUrn, "Mutable"});
            assets.push_back({keep(actorUrn), keep(shape.model + "Actor"), keep("Actors/" + shape.model + ".kfm"),
                              "", keep(KfmText(shape))});
            for (const std::string& name : shape.sequences) sequences.insert(name);
        }
        assets.push_back({keep(Urn(next++)), keep(shape.model), keep("Models/" + shape.model + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    }
    for (const FlatModelText& model : PlainModels()) {
        assets.push_back({keep(Urn(next++)), keep(model.name), keep("Models/" + model.name + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    }
    // The camera filter's passes, the only post effect the bomb asks for;
    // the chain's other effects find no material and are left out.
    for (const venuekit::FinishEffectSource& effect : venuekit::kFinishEffectSources) {
        if (std::string(effect.name).rfind("PostEffectCameraFilter_", 0) != 0) continue;
        assets.push_back({keep(Urn(next++)), effect.name, keep(std::string("effects/") + effect.name + ".fx"),
                          "fx-shader", effect.source});
    }
    for (const std::string& name : sequences) {
        KyPointer<KySequenceData> clip = highwaykit::BuildSequence(name);
        // The bomb hovers, spins and shakes for as long as it is asked to.
        if (name == "BombDefuser_B3_Floating_01" || name == "BombDefuser_B3_RotateX_Cycle" ||
            name == "BombDefuser_B3_Shaking_01")
            clip->SetCycleType(KySequenceData::LOOP);
        if (!SaveObject(folder + "/Sequences/" + name + ".kf", clip)) {
            reason = "cannot write the sequence " + name;
            return false;
        }
    }
    if (!worldgen::WriteWorldAssets(folder, assets)) {
        reason = "cannot write the bomb's block and models";
        return false;
    }
    return true;
}

}  // namespace bombkit

using namespace bombkit;

bool WriteBomb(const std::string& folder, std::string& written, std::string& reason) {
    if (!worldgen::MakeFolders(folder, {"asset-web-metadata", "Minigames", "Models", "Blocks", "Scenes", "Actors",
                                        "Sequences", "Scripts", "effects", "Data/TQAssets/TQ_ZazoDoror/BombDefuser"})) {
        reason = "cannot make its folders";
        return false;
    }
    if (!WriteBombWorld(folder, reason)) return false;
    const std::vector<uint8_t> bank = BombBankBytes();
    if (bank.empty() || !worldgen::MakeFolders(folder, {"Data/Audio"}) ||
        !bankgen::WriteBytesToFile(folder + "/" + kBombBankFile, bank)) {
        reason = "cannot write the sound bank";
        return false;
    }
    written += folder + "/" + kBombBankFile + "\n";
    fontgen::FontFiles font;
    std::string error;
    const std::string fontPath = folder + "/Minigames/BombDefuser_Font.kff";
    if (!fontgen::BuildFont(fontgen::FontOptions(), font, reason) ||
        !toolcli::WriteFile(fontPath, font.font.data(), font.font.size(), &error)) {
        if (reason.empty()) reason = "cannot write the world texts' font: " + error;
        return false;
    }
    written += folder + "/" + kBombMessagesFile + "\n";
    written += folder + "/" + kBombBlockFile + "\n";
    const std::string settings = folder + "/Config.ini";
    const bool ownSettings = std::filesystem::exists(settings);
    if (!highwaykit::WriteKit(folder, reason)) return false;
    // The run looks at the bomb's face from straight ahead, from the side
    // its face turns to (+x), its wires across the view. The post effects
    // draw the bomb's layer (the depth pass has nothing to blur here).
    if (!ownSettings) {
        std::string text;
        const std::string section = "[Headless]\n";
        if (!ReadDiskFile(settings, text) || text.find(section) == std::string::npos) {
            reason = "cannot read the Config.ini it wrote";
            return false;
        }
        text.insert(text.find(section) + section.size(), "Camera=55,0,30>0,0,30\n");
        if (text.find("[PostEffect]") != std::string::npos) {
            reason = "the Config.ini it wrote already has post effects";
            return false;
        }
        if (!text.empty() && text.back() != '\n') text += "\n";
        text += "[PostEffect]\nPostEffect=true\nDepthEffect=false\n";
        if (!toolcli::WriteFile(settings, text, &reason)) return false;
    }
    written += settings + "\n";
    if (!songgen::WriteRecordModels(folder)) {
        reason = "cannot write the models of the players' records";
        return false;
    }
    for (const char* file : {kBombConfigFile, kBombBassConfigFile}) {
        const std::string path = folder + "/" + file;
        if (!toolcli::WriteFile(path, BombConfigText(), &reason)) return false;
        written += path + "\n";
    }
    return true;
}

bool CountBombShotColours(const std::string& path, std::string& text, std::string& reason) {
    KitPicture picture;
    if (!picture.Load(path, reason)) return false;
    const unsigned char* pixels = picture.Pixels();
    const int width = picture.Width(), height = picture.Height();
    // As the lake's count: a colour's proportions under any light. The
    // body's grey is told from the white of the balls by its blue.
    float colours[8][3] = {{kBodyColour[0], kBodyColour[1], kBodyColour[2]},
                           {kBombDigitColour[0], kBombDigitColour[1], kBombDigitColour[2]}};
    for (int slot = 0; slot < 6; ++slot) {
        const BombColour c = bomb_defuser::StringColour(slot);
        colours[2 + slot][0] = c.r;
        colours[2 + slot][1] = c.g;
        colours[2 + slot][2] = c.b;
    }
    size_t counts[8] = {};
    // The alarm's filter blends the whole picture toward red: the pixels
    // whose red (not black) is more than twice their green and their blue.
    size_t red = 0;
    for (size_t at = 0; at < size_t(width) * size_t(height); ++at) {
        const stbi_uc* p = pixels + at * 3;
        if (p[0] >= 16 && 2 * p[1] < p[0] && 2 * p[2] < p[0]) ++red;
        const float brightest = float(std::max({p[0], p[1], p[2]}));
        if (brightest < 40.0f) continue;
        for (int kind = 0; kind < 8; ++kind) {
            const float* c = colours[kind];
            const bool near = HasColourProportions(p, brightest, c, 0.06f);
            if (near) ++counts[kind];
        }
    }
    text = "body " + std::to_string(counts[0]) + ", digits " + std::to_string(counts[1]) + ", wires";
    for (int slot = 0; slot < 6; ++slot) text += " " + std::to_string(counts[2 + slot]);
    text += ", red " + std::to_string(red) + "\n";
    return true;
}

}  // namespace minigamekit
