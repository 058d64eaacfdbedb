// The baseball game's files for the minigame kit: its two configurations,
// messages, the stadium's block (home plate at the origin, the bases, seven
// fielders, the pitch display, spotlights, the hit sign, boards and the two
// camera views), each drawn model's scene and actor, and the game music's
// bank with a marker on every beat.
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/animation/sequences/KySequenceData.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "game/minigames/baseball/BaseballColours.h"
#include "game/minigames/baseball/BaseballGame.h"
#include "game/minigames/framework/Minigame.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/common/ToolCli.h"
#include "tools/font/FontWriter.h"
#include "tools/highwaykit/HighwayKit.h"
#include "tools/highwaykit/KitCameras.h"
#include "tools/highwaykit/KitWriter.h"
#include "tools/minigamekit/BeatMusicBank.h"
#include "tools/minigamekit/HudMovie.h"
#include "tools/minigamekit/MinigameKit.h"
#include "tools/songgen/SongFolder.h"
#include "tools/worldgen/WorldWriter.h"

namespace minigamekit {
// Its own namespace: the unity build joins this file with the other kits'.
namespace baseballkit {

using worldgen::BlockEntity;
using worldgen::BlockValue;
using worldgen::FlatModelText;
using worldgen::ModelProperty;

// The two configurations' paths, relative to the kit's folder like the other file paths here.
// WriteBaseball makes their directory before writing them and recognises the bass one by comparing
// this very pointer.
const char* kConfigFile = "Data/TQAssets/TQ_ZazoDoror/BaseBall/Baseball_Config.xml";
const char* kBassConfigFile = "Data/TQAssets/TQ_ZazoDoror/BaseBall/Baseball_BassConfig.xml";
const char* kMessagesFile = "Minigames/Baseball_Messages.xml";
const char* kBlockFile = "Blocks/MinigameBaseball.xblock";
// WriteWorld lists the font as an asset without text and WriteBaseball builds and writes the file
// later; both take the path from here.
const char* kFontFile = "Minigames/Baseball_Font.kff";
const char* kBankName = "Baseball";
// The loader script made in WriteWorld spells out Baseball.bnk again, so a new file name here has
// to be changed there too.
const char* kBankFile = "Data/Audio/Baseball.bnk";
// The HUD movie (the minigames' shared one): its asset number and file.
constexpr int kHudMovie = 5;
const char* kHudMovieFile = "UI/Baseball_Hud.gfx";

constexpr uint32_t kTQGameModel = 0x7E5A0001;
// AssetMesh and Rendered go to each model made from a Shape, Actor just to those that list
// sequences; WriteWorld makes that choice.
constexpr uint32_t kActorMixin = 0x48CCC02D;
constexpr uint32_t kAssetMeshMixin = 0xBD4F8E8E;
constexpr uint32_t kRenderedMixin = 0xE013EDCD;
// Both properties hold an asset's URN, but under different types: ActorFile is a String,
// SceneGraphAsset an AssetID.
constexpr uint32_t kActorFileProperty = 0x12383CEA;
constexpr uint32_t kSceneAssetProperty = 0x770E5FC6;
constexpr uint32_t kVisibleProperty = 0xA0B6B179;

// The two digits complete the last group to the twelve characters a UUID has there: 7 ends in
// 000000310207. A number above 99 would make it thirteen. WriteWorld uses 1 to 5 by name and
// counts from 10 to 82 for the present shapes and models, which leaves 83 to 99 for new ones.
std::string Urn(int n) {
    char urn[64];
    std::snprintf(urn, sizeof(urn), "urn:uuid:5f000000-0000-4000-8000-0000003102%02d", n);
    return urn;
}

// A stream prints a float with up to six significant digits and no trailing zeros, so -175, 350, 0
// becomes "<-175, 350, 0>"; a longer coordinate would be rounded.
std::string PointText(float x, float y, float z) {
    std::ostringstream text;
    text << "<" << x << ", " << y << ", " << z << ">";
    return text.str();
}

// A single reference, empty in the model. BlockText fills it on the game entity with the id of the
// entity it adds, under the same property name.
ModelProperty Ref(const std::string& name, uint32_t id) {
    return {name, id, "EntityRef", "", "Mutable"};
}
// Unlike Ref this takes several entities: BlockText repeats the property name once per entity with
// a different key, as BaseballStringLanes with the keys 0 to 5.
ModelProperty List(const std::string& name, uint32_t id) {
    return {name, id, "AssocEntityRef", "", "Mutable"};
}
ModelProperty Flag(const char* name, uint32_t id) {
    return {name, id, "Boolean", "false", "Mutable"};
}
ModelProperty Point(const char* name, uint32_t id) {
    return {name, id, "Point3", "<0, 0, 0>", "Mutable"};
}
ModelProperty Index(const char* name, uint32_t id) {
    return {name, id, "SInt32", "0", "Mutable"};
}
// Shared by the drawn and the plain models. Visible defaults to true, so an entity that has to
// start hidden needs "false" written in the block, and one without a Position there stands at the
// origin, on home plate.
std::vector<ModelProperty> Placed() {
    return {Point("Position", minigame_property::kPosition),
            Point("Rotation", baseball_property::kDirection),
            {"Visible", kVisibleProperty, "Boolean", "true", "Mutable"}};
}

// A drawn (and maybe animated) model: plates lying on the field, seen by
// the camera above home plate; each a little above the ground so that the
// ground, the lanes and the marker stack in that order.
struct Plate {
    std::string name;
    // Shapes fills these by position: size, colour, then the offset from the model's own origin.
    // The entity's Position in the block comes on top, so a lane's plate has x 0 and the block
    // spreads the lanes out.
    float width, length, r, g, b, x, y, z;
};
// One Shape feeds several files. WriteWorld turns plates and nodes into a scene, id and extra into
// a flat model, and a non-empty list of sequences into an actor file and one clip per name.
struct Shape {
    std::string model;
    uint32_t id;
    std::vector<Plate> plates;
    std::vector<std::pair<std::string, std::array<float, 3>>> nodes;  // empty nodes (bones)
    // A name's place in this list becomes its event code in KfmText, so a name put in the middle
    // renumbers those after it.
    std::vector<std::string> sequences;                               // the actor's; none: no actor
    std::vector<ModelProperty> extra;
};

// Used both for the Grass plate and for the count in CountBaseballShotColours, so that a new green
// reaches the two together.
const float kGrass[3] = {0.15f, 0.45f, 0.2f};

// Model ids have to stay distinct across the kit's lists: the shapes take 0x42424301 to
// 0x42424343, the game 0x42424300 and the plain models 0x42424350 to 0x42424353. The order of the
// shapes matters as well, since WriteWorld numbers their URNs as it walks the list.
std::vector<Shape> Shapes() {
    namespace bp = baseball_property;
    std::vector<Shape> shapes;
    shapes.push_back(
        {"Baseball_Field",
         0x42424301,
         {{"Grass", 12000.0f, 12000.0f, kGrass[0], kGrass[1], kGrass[2], 0.0f, -4000.0f, -5.0f},
          {"Infield", 2900.0f, 2900.0f, 0.55f, 0.4f, 0.25f, 0.0f, -2040.0f, -4.0f}},
         {},
         {},
         {}});
    shapes.push_back(
        {"TQGame_BaseballBatter",
         0x42424302,
         {{"Batter", 160.0f, 160.0f, 0.9f, 0.9f, 0.95f, 0.0f, 0.0f, 2.0f}},
         {{"Bone_HitPoint", {0.0f, 0.0f, 120.0f}}},
         {"BaseBall_Batter_Strike_01", "BaseBall_Batter_StrikeOut_01", "BaseBall_Batter_In_01",
          "BaseBall_Batter_Idle_02", "BaseBall_Batter_Out_01", "BaseBall_Batter_Run_01",
          "BaseBall_Batter_Run_02", "BaseBall_Batter_Idle_03", "BaseBall_Batter_Celebrate_01",
          "BaseBall_Batter_Celebrate_02"},
         {}});
    // A shape with nothing in it still gives a scene with a bare root and a flat model, enough for
    // the block to place an entity of it.
    shapes.push_back({"TQGame_BaseballDustFX", 0x42424303, {}, {}, {}, {}});
    // The sequences come in pairs, a name and then its _L twin, so the twin's event code is one
    // higher: BaseBall_Pitcher_Pitch_Start_01 is 4 and its twin 5.
    shapes.push_back({"Baseball_Pitcher",
                      0x42424304,
                      {{"Pitcher", 180.0f, 180.0f, 0.2f, 0.3f, 0.8f, 0.0f, 0.0f, 2.0f}},
                      {{"Bone_Ball", {0.0f, 0.0f, 200.0f}}, {"Bone_Ball_R", {0.0f, 0.0f, 200.0f}}},
                      {"BaseBall_Pitcher_Idle_01", "BaseBall_Pitcher_Idle_01_L",
                       "BaseBall_Pitcher_Idle_01To02", "BaseBall_Pitcher_Idle_01To02_L",
                       "BaseBall_Pitcher_Pitch_Start_01", "BaseBall_Pitcher_Pitch_Start_01_L",
                       "BaseBall_Pitcher_Pitch_Throw_01", "BaseBall_Pitcher_Pitch_Throw_01_L",
                       "BaseBall_Pitcher_Out_01", "BaseBall_Pitcher_Out_01_L"},
                      {}});
    for (const char* ball : {"Baseball_Ball", "Baseball_HomeRunBall", "Baseball_TripleBall"}) {
        // The size is read before the shape is added. Four shapes precede the loop, so the balls
        // get 0x42424309, 0x4242430A and 0x4242430B. Each shape put ahead of the loop shifts these
        // by one, and a fifth would bring the last ball to 0x42424310, the ground hit's id.
        shapes.push_back({ball,
                          uint32_t(0x42424305 + shapes.size()),
                          {{"Ball", 70.0f, 70.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 3.0f}},
                          {},
                          {},
                          {}});
    }
    shapes.push_back({"Baseball_GroundHit", 0x42424310, {}, {}, {"ballhitground"}, {}});
    shapes.push_back({"Baseball_HitFlash", 0x42424311, {}, {}, {"strike"}, {}});
    shapes.push_back({"Baseball_Crowd",
                      0x42424312,
                      {},
                      {},
                      {"Audience_Slow", "Audience_Fast", "Audience_Slow_02"},
                      {}});
    shapes.push_back({"Baseball_Fielder",
                      0x42424313,
                      {{"Fielder", 150.0f, 150.0f, 0.85f, 0.2f, 0.2f, 0.0f, 0.0f, 2.0f}},
                      {},
                      {"BaseBall_Outfielder_Idle_01"},
                      {}});
    // The pitch display near home plate: the panel, its back, the six lanes
    // in their strings' colours and the marker.
    shapes.push_back({"Baseball_StringPanel",
                      0x42424314,
                      {{"Panel", 560.0f, 330.0f, 0.08f, 0.08f, 0.1f, 0.0f, 0.0f, 8.0f}},
                      {},
                      {"BaseBall_Frame"},
                      {}});
    // Despite its name the back lies a unit above the panel, at 9 against 8. It is 60 narrower and
    // 30 shorter, which leaves part of the panel showing beyond its edge.
    shapes.push_back({"Baseball_StringPanelBack",
                      0x42424315,
                      {{"Back", 500.0f, 300.0f, 0.2f, 0.2f, 0.22f, 0.0f, 0.0f, 9.0f}},
                      {},
                      {},
                      {}});
    // The colour is part of the scene, so each lane needs a model of its own. The spotlights,
    // alike in colour, share one model and differ by their index in the block.
    for (int lane = 0; lane < 6; ++lane) {
        const float* c = kBaseballStringColours[lane];
        shapes.push_back({"Baseball_StringLane" + std::to_string(lane),
                          uint32_t(0x42424320 + lane),
                          {{"Lane", 40.0f, 270.0f, c[0], c[1], c[2], 0.0f, 0.0f, 12.0f}},
                          {},
                          {},
                          {Index("BaseballLaneIndex", bp::kLaneIndex)}});
    }
    // The list ends up with seven names and the codes 0 to 6: the plain string first, Up_01 to
    // Up_03 as 1 to 3, then Down_01 to Down_03 as 4 to 6.
    std::vector<std::string> markerSequences = {"BaseBall_String"};
    for (const char* way : {"Up", "Down"})
        for (int n = 1; n <= 3; ++n)
            markerSequences.push_back(std::string("BaseBall_String_Bend_") + way + "_0" +
                                      std::to_string(n));
    // At 54 by 290 and height 16 the marker is larger than a lane (40 by 270) and above it, so it
    // isn't hidden by the lane it lies over.
    shapes.push_back({"Baseball_StringMarker",
                      0x42424330,
                      {{"Marker", 54.0f, 290.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 16.0f}},
                      {},
                      markerSequences,
                      {}});
    shapes.push_back({"Baseball_Spotlight",
                      0x42424331,
                      {{"spotlight", 60.0f, 60.0f, 1.0f, 0.9f, 0.3f, 0.0f, 0.0f, 10.0f}},
                      {},
                      {},
                      {Index("BaseballSpotlightIndex", bp::kSpotlightIndex)}});
    shapes.push_back({"Baseball_SpotlightCone",
                      0x42424332,
                      {{"Cone", 80.0f, 80.0f, 0.6f, 0.55f, 0.2f, 0.0f, 0.0f, 9.0f}},
                      {},
                      {},
                      {Index("BaseballConeIndex", bp::kConeIndex)}});
    // Five parts in one scene, Object01 to Object05, at x -1200, -600, 0, 600 and 1200. They are
    // 500 wide, so 100 stays free between neighbours and the row is centred on the sign's origin.
    std::vector<Plate> sign;
    for (int part = 1; part <= 5; ++part) {
        sign.push_back({"Object0" + std::to_string(part), 500.0f, 300.0f, 0.6f, 0.6f, 0.6f,
                        -1200.0f + 600.0f * float(part - 1), 0.0f, 6.0f});
    }
    shapes.push_back({"Baseball_HitSign", 0x42424333, sign, {}, {}, {}});
    shapes.push_back({"Baseball_Scoreboard",
                      0x42424334,
                      {{"Board", 2000.0f, 600.0f, 0.1f, 0.1f, 0.3f, 0.0f, 0.0f, 6.0f}},
                      {},
                      {"baseballscore", "baseballtopscore"},
                      {}});
    shapes.push_back({"Baseball_BaseBoard",
                      0x42424335,
                      {},
                      {},
                      {"makescore", "makescorehomerun"},
                      {Index("BaseballBoardIndex", bp::kBaseBoardIndex)}});
    // These take 0x42424340 to 0x42424342 and the grand slam follows at 0x42424343, so a fourth
    // effect in this loop would need another id. BlockText lists the three names by hand for its
    // hidden entities.
    for (int n = 0; n < 3; ++n) {
        shapes.push_back({"TQGame_Baseball_CeleFX_" + std::to_string(n),
                          uint32_t(0x42424340 + n),
                          {},
                          {},
                          {},
                          {}});
    }
    shapes.push_back({"Baseball_GrandSlam", 0x42424343, {}, {}, {}, {}});
    return shapes;
}

// Builds the tree that is saved as the model's scene: a root with the model's name, a quad per
// plate and an empty translated node per bone. The root's name is repeated in the actor file's
// MODEL line, so the two have to agree.
KyPointer<KyNode> SceneOf(const Shape& shape) {
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString(shape.model.c_str()));
    for (const Plate& p : shape.plates)
        root->AttachChild(highwaykit::BuildFlatQuad(p.name.c_str(), p.width, p.length, p.r, p.g,
                                                    p.b, p.x, p.y, p.z));
    for (const auto& [name, at] : shape.nodes) {
        KyPointer<KyNode> node = new KyNode();
        node->SetName(KyFixedString(name.c_str()));
        node->SetTranslate(KyPoint3{at[0], at[1], at[2]});
        root->AttachChild(node);
    }
    return root;
}

// Writes the actor file as text. It is saved under Actors, which is why the default paths step up
// one folder to reach Scenes and Sequences, where WriteWorld saves the scene and the clips.
std::string KfmText(const Shape& shape) {
    std::string text = ";Kestrion KFM File Version 1.1.0.0\n";
    text += "DEFAULTPATHS#1\nDEFAULTKYFPATH#../Scenes/\nDEFAULTKFPATH#../Sequences/\n";
    text += "MODEL#" + shape.model + ".kyf#" + shape.model + "\n";
    // The index is the event code. For the scoreboard, baseballscore gives "ANIMATION#EVENTCODE
    // 0#0#baseballscore.kf#INDEX 0" and baseballtopscore gets code 1.
    for (size_t id = 0; id < shape.sequences.size(); ++id)
        text += "ANIMATION#EVENTCODE " + std::to_string(id) + "#0#" + shape.sequences[id] +
                ".kf#INDEX 0\n";
    text += "END_KFM_FILE\n";
    return text;
}

// Declares the properties that BlockText fills on the game entity. The two meet by name, so a
// property renamed here has to be renamed there; the ids mostly come from the game's own headers.
FlatModelText GameModel() {
    namespace mp = minigame_property;
    namespace bp = baseball_property;
    FlatModelText game{"TQMinigame_Baseball", 0x42424300, {{"TQGame", kTQGameModel}}, {}, {}};
    worldgen::ModelBehavior loadBank;
    // The behaviour's source is the game model's name, while WriteWorld lists the script itself as
    // EseTQMinigame_Baseball; keep the pair in step when renaming.
    loadBank.name = "OnGameStart";
    loadBank.id = 0x42424380;
    loadBank.source = "TQMinigame_Baseball";
    game.behaviors = {loadBank};
    game.properties = {{"State", mp::kState, "SInt32", "0", "Mutable"},
                       {"ScoreTable", mp::kScoreTable, "SInt32", "0", "Mutable"},
                       Flag("Cover", mp::kCover),
                       Flag("ResumeRequest", mp::kResumeRequest),
                       {"ViewSwitch", mp::kViewSwitch, "SInt32", "0", "Mutable"},
                       Ref("UiMovie", mp::kUiMovie),
                       Ref("BoundCamera", mp::kSceneCamera),
                       {"MessagesAsset", mp::kMessagesAsset, "String", "", "Mutable"},
                       {"WorldTextAsset", mp::kWorldTextAsset, "String", "", "Mutable"},
                       Ref("BaseballTitlePrompt", bp::kTitlePrompt),
                       Ref("BaseballPitcher", bp::kPitcher),
                       Ref("BaseballBall", bp::kBall),
                       Ref("BaseballCrowd", bp::kCrowd),
                       Ref("BaseballHomeRunBall", bp::kHomeRunBall),
                       Ref("BaseballTripleBall", bp::kTripleBall),
                       Ref("BaseballGroundHit", bp::kGroundHit),
                       Ref("BaseballHitFlash", bp::kHitFlash),
                       Ref("BaseballStringPanel", bp::kStringPanel),
                       Ref("BaseballStringPanelBack", bp::kStringPanelBack),
                       List("BaseballStringLanes", bp::kStringLanes),
                       List("BaseballSpotlights", bp::kSpotlights),
                       List("BaseballSpotlightCones", bp::kSpotlightCones),
                       Ref("BaseballStringMarker", bp::kStringMarker),
                       Ref("BaseballHitSign", bp::kHitSign),
                       Ref("BaseballScoreboard", bp::kScoreboard),
                       Ref("BaseballTopScoreboard", bp::kTopScoreboard),
                       List("BaseballBaseBoards", bp::kBaseBoards),
                       Ref("BaseballFieldView", bp::kFieldView),
                       Ref("BaseballPitchView", bp::kPitchView),
                       Ref("BaseballGrandSlamA", bp::kGrandSlamA),
                       Ref("BaseballGrandSlamB", bp::kGrandSlamB),
                       // 30 s of title before attract play, its boards after
                       // 10 s, back after 10 more; the boards shown for 5 s.
                       {"TitleTimeout", 0x10798FC8, "Float32", "30", ""},
                       {"AttractBoards", 0xD03406B1, "Float32", "10", ""},
                       {"AttractReturn", 0x2F3CB022, "Float32", "10", ""},
                       {"BoardsTime", 0x4909DC18, "Float32", "5", ""}};
    // Gives BaseballFielder0 to BaseballFielder6. BlockText composes the same names from its own
    // loop, so both loops need the same count, and kFielders an id for each.
    for (int i = 0; i < 7; ++i)
        game.properties.push_back(Ref("BaseballFielder" + std::to_string(i), bp::kFielders[i]));
    return game;
}

// The models without a scene or an actor: they get no mesh mixins, and WriteWorld writes just a
// flat file for each.
std::vector<FlatModelText> PlainModels() {
    namespace mp = minigame_property;
    std::vector<FlatModelText> models;
    FlatModelText hud{"Baseball_Hud", 0x42424350, {}, Placed(), {}};
    hud.properties.push_back({"TitleReady", mp::kTitleReady, "Boolean", "true", "Mutable"});
    // kHudMovie is the number under which WriteWorld lists the movie asset, so the model refers to
    // the file that WriteHudMovie writes.
    GiveHudMovie(hud, Urn(kHudMovie));
    models.push_back(hud);
    // The game's camera entity moves between its two views; the headless
    // picture is taken by the run's own camera (Config.ini's Camera), which
    // holds the scene's camera back while it films.
    FlatModelText camera{"Baseball_Camera", 0x42424351, {}, Placed(), {}};
    // Named as the venue's cameras name them: a name another model gives
    // the id first refuses the camera.
    camera.properties.push_back(Flag("PlayerView", mp::kCameraInUse));
    camera.properties.push_back(Flag("Active", mp::kCameraIsBackground));
    camera.properties.push_back({"FieldOfView", 0x88B558F6, "Float32", "60", "Mutable"});
    camera.properties.push_back({"NearPlane", 0x1B3AF96A, "Float32", "10", ""});
    // Deep enough for the whole stadium: from the eye at y 850 to the hit sign at y -9000 is a
    // little under 9900 units.
    camera.properties.push_back({"FarPlane", 0x728A5A94, "Float32", "40000", ""});
    GiveMinigameCamera(camera);
    models.push_back(camera);
    models.push_back({"Baseball_View", 0x42424352, {}, Placed(), {}});
    models.push_back({"Baseball_TitlePrompt", 0x42424353, {}, Placed(), {}});
    return models;
}

// Where the camera looks from and at: above and behind home plate, over
// the pitch display toward the pitcher; the headless picture's camera sees
// 1000 units, so the display lies close to it and the far field beyond.
constexpr float kEye[3] = {0.0f, 850.0f, 650.0f};
// Used just for the Camera line that WriteBaseball hands to the highway kit. kEye serves there too
// and also places the block's camera and both views, but their rotation is a fixed <0, 0, 90>, so
// a new look point doesn't turn them.
constexpr float kLook[3] = {0.0f, 150.0f, 0.0f};

// Adds the entities one by one while collecting their ids in the game entity's values, then puts
// the game entity in front. It has to come last because its references exist only once the other
// entities have ids.
std::string BlockText() {
    namespace bp = baseball_property;
    // Id 1 is kept for the game entity, inserted at the end of the function.
    uint32_t next = 2;
    std::vector<BlockEntity> entities;
    // Appends an entity under the next id and returns that id as text, ready to be a reference's
    // value. The field gets 2, the pitcher 3 and the first fielder 10; an entity added in between
    // moves the later ids, which does no harm as they are passed on and not written by hand.
    auto add = [&](const std::string& model, std::vector<BlockValue> values) {
        entities.push_back({model, worldgen::DataIdText(next), "1", std::move(values)});
        return worldgen::DataIdText(next++);
    };
    auto at = [](float x, float y, float z) {
        return BlockValue{"Position", PointText(x, y, z), ""};
    };
    // These have to be the numbers under which WriteWorld lists the messages and the font.
    std::vector<BlockValue> game = {{"MessagesAsset", Urn(1), ""}, {"WorldTextAsset", Urn(2), ""}};
    add("Baseball_Field", {});
    game.push_back({"BaseballPitcher", add("Baseball_Pitcher", {at(0.0f, -1800.0f, 0.0f)}), ""});
    // Hidden and without a position: the ball starts at the origin, as do the other two balls and
    // the string marker.
    game.push_back({"BaseballBall", add("Baseball_Ball", {{"Visible", "false", ""}}), ""});
    game.push_back(
        {"BaseballHomeRunBall", add("Baseball_HomeRunBall", {{"Visible", "false", ""}}), ""});
    game.push_back(
        {"BaseballTripleBall", add("Baseball_TripleBall", {{"Visible", "false", ""}}), ""});
    game.push_back({"BaseballGroundHit", add("Baseball_GroundHit", {}), ""});
    game.push_back({"BaseballHitFlash", add("Baseball_HitFlash", {}), ""});
    game.push_back({"BaseballCrowd", add("Baseball_Crowd", {}), ""});
    // The field runs from home plate toward negative y: four fielders between 3000 and 4300 units
    // out, three between 6000 and 7000. A row's place here is the number in the property's name.
    const float fielders[7][2] = {{-2600, -3000}, {-1200, -4300}, {1200, -4300}, {2600, -3000},
                                  {-3000, -6000}, {0, -7000},     {3000, -6000}};
    for (int i = 0; i < 7; ++i) {
        game.push_back({"BaseballFielder" + std::to_string(i),
                        add("Baseball_Fielder", {at(fielders[i][0], fielders[i][1], 0.0f)}), ""});
    }
    game.push_back(
        {"BaseballStringPanel", add("Baseball_StringPanel", {at(0.0f, 350.0f, 0.0f)}), ""});
    game.push_back(
        {"BaseballStringPanelBack", add("Baseball_StringPanelBack", {at(0.0f, 350.0f, 0.0f)}), ""});
    // Lanes lie 70 apart and symmetric about the panel's middle: lane 0 at -175, lane 2 at -35,
    // lane 5 at 175. The lane number is written twice, as the entity's own index and as its key in
    // the game's list, and the two have to agree.
    for (int lane = 0; lane < 6; ++lane) {
        const std::string id = add("Baseball_StringLane" + std::to_string(lane),
                                   {at(-175.0f + 70.0f * float(lane), 350.0f, 0.0f),
                                    {"BaseballLaneIndex", std::to_string(lane), ""}});
        game.push_back({"BaseballStringLanes", id, std::to_string(lane)});
    }
    game.push_back(
        {"BaseballStringMarker", add("Baseball_StringMarker", {{"Visible", "false", ""}}), ""});
    // Four each of spotlights, cones and base boards. A cone shares its spotlight's place, x -180,
    // -60, 60 or 180, and its plate is a unit lower. The boards get an index but no position.
    for (int i = 0; i < 4; ++i) {
        const float x = -180.0f + 120.0f * float(i);
        game.push_back(
            {"BaseballSpotlights",
             add("Baseball_Spotlight",
                 {at(x, 160.0f, 0.0f), {"BaseballSpotlightIndex", std::to_string(i), ""}}),
             std::to_string(i)});
        game.push_back({"BaseballSpotlightCones",
                        add("Baseball_SpotlightCone",
                            {at(x, 160.0f, 0.0f), {"BaseballConeIndex", std::to_string(i), ""}}),
                        std::to_string(i)});
        game.push_back({"BaseballBaseBoards",
                        add("Baseball_BaseBoard", {{"BaseballBoardIndex", std::to_string(i), ""}}),
                        std::to_string(i)});
    }
    game.push_back({"BaseballHitSign", add("Baseball_HitSign", {at(0.0f, -9000.0f, 0.0f)}), ""});
    // The two scoreboards are entities of one model, told apart by the property that refers to
    // them. The plates are 600 long and the entities 700 apart, so 100 separates them.
    game.push_back(
        {"BaseballScoreboard", add("Baseball_Scoreboard", {at(0.0f, -8500.0f, 0.0f)}), ""});
    game.push_back(
        {"BaseballTopScoreboard", add("Baseball_Scoreboard", {at(0.0f, -7800.0f, 0.0f)}), ""});
    game.push_back({"BaseballGrandSlamA", add("Baseball_GrandSlam", {}), ""});
    game.push_back({"BaseballGrandSlamB", add("Baseball_GrandSlam", {}), ""});
    game.push_back({"BaseballTitlePrompt", add("Baseball_TitlePrompt", {}), ""});
    game.push_back({"UiMovie", add("Baseball_Hud", {}), ""});
    const std::string eye = PointText(kEye[0], kEye[1], kEye[2]);
    game.push_back({"BoundCamera",
                    add("Baseball_Camera",
                        {{"Position", eye, ""}, {"Rotation", PointText(0.0f, 0.0f, 90.0f), ""}}),
                    ""});
    game.push_back({"BaseballFieldView",
                    add("Baseball_View",
                        {{"Position", eye, ""}, {"Rotation", PointText(0.0f, 0.0f, 90.0f), ""}}),
                    ""});
    game.push_back({"BaseballPitchView",
                    add("Baseball_View",
                        {{"Position", eye, ""}, {"Rotation", PointText(0.0f, 0.0f, 90.0f), ""}}),
                    ""});
    // One hidden entity of each model the game spawns: the block's load
    // reads the models its entities use, and a spawn finds only those.
    for (const char* model :
         {"TQGame_BaseballBatter", "TQGame_BaseballDustFX", "TQGame_Baseball_CeleFX_0",
          "TQGame_Baseball_CeleFX_1", "TQGame_Baseball_CeleFX_2"})
        add(model, {{"Visible", "false", ""}});
    entities.insert(entities.begin(),
                    BlockEntity{"TQMinigame_Baseball", worldgen::DataIdText(1), "1", game});
    return worldgen::WriteBlock(entities);
}

// Saved under URN 1, which the game entity holds as its MessagesAsset.
std::string MessagesText() {
    return "<root>\n"
           "  <messages condition=\"GameStart\"><message>Batter up!</message></messages>\n"
           "  <messages condition=\"HitCondition1\"><message>Nice hit!</message></messages>\n"
           "  <messages condition=\"NewHighScoreCondition1\"><message>New high "
           "score!</message></messages>\n"
           "</root>\n";
}

// Three ranges: the lowest strings' first frets, then more strings, a
// faster tempo and only curve balls (101: every pitch), then every string
// with half of them curve balls. A curve ball bends a whole step, so a note
// a fret too high is never its bend's end.
std::string ConfigText(bool bass) {
    // The guitar and the bass text differ in one number, the strings of the last range: six for
    // the guitar, four for the bass.
    std::ostringstream xml;
    // The time caps widen from home run to single, and each cap for a curve ball is 1.25 times the
    // fast ball's: 0.15 against 0.12 for a home run, 0.45 against 0.36 for a single.
    xml << "<song><BaseballConfig InputDelay=\"0.1\" BendInputDelay=\"0.2\" BeatHintTimes=\"3\">"
           "<BallFlyTime Single=\"1.0\" Double=\"1.2\" Triple=\"1.4\" "
           "Homerun=\"2.0\"/></BaseballConfig>"
           "<TimeCapConfig><NormalDetectionForFastBall HomeRunTimeCap=\"0.12\" "
           "TripleTimeCap=\"0.2\" "
           "DoubleTimeCap=\"0.28\" SingleTimeCap=\"0.36\"/><BendDetectionForCurveBall "
           "HomeRunTimeCap=\"0.15\" "
           "TripleTimeCap=\"0.25\" DoubleTimeCap=\"0.35\" "
           "SingleTimeCap=\"0.45\"/></TimeCapConfig><NoteRanges>";
    // The first and the last name differ just by the case of the letter, which XML keeps apart as
    // two elements.
    const char* names[6] = {"E-String", "A-String", "D-String", "G-String", "B-String", "e-String"};
    struct Range {
        int maxLevel, minTempo, maxTempo, strings, curve;
        const char* frets;
    };
    // In the order of the struct's fields: level, lowest and highest tempo, number of strings,
    // curve balls, frets. The ranges' tempos touch or overlap, 1 to 3, 3 to 6 and 5 to 9, so there
    // is no gap between them.
    const Range ranges[3] = {{3, 1, 3, 2, 0, "3, 5"},
                             {6, 3, 6, 4, 101, "2, 3, 5"},
                             {-1, 5, 9, bass ? 4 : 6, 50, "3, 5, 7"}};
    for (const Range& r : ranges) {
        xml << "<NoteRange MaxLevel=\"" << r.maxLevel << "\" MinTempoLevel=\"" << r.minTempo
            << "\" MaxTempoLevel=\"" << r.maxTempo << "\" CurveBallPer=\"" << r.curve << "\">";
        // Each range writes all six strings; those past its count get an empty list of frets. In
        // the first range the E and A strings have "3, 5" and the other four have "".
        for (int s = 0; s < 6; ++s)
            xml << "<" << names[s] << " AvailableFrets=\"" << (s < r.strings ? r.frets : "")
                << "\"/>";
        // LevelTwo has the full hundred percent, which keeps each curve ball at the whole step
        // described above.
        xml << "<BendLevelPercent LevelOne=\"0\" LevelTwo=\"100\" LevelThree=\"0\"/></NoteRange>";
    }
    xml << "</NoteRanges></song>\n";
    return xml.str();
}

// The game music: a quiet two-second loop (four beats at 120 bpm) with a
// marker on every beat, "Play_BB_music"; the game entity's Lua behaviour
// loads the bank as the game starts.
std::vector<uint8_t> BankBytes() {
    // The 4 is the number of beats and 0.5 the seconds in one, so 60 / 0.5 gives the 120 bpm.
    // WriteBaseball takes an empty result as a failure.
    return BeatMusicBankBytes({kBankName, "BB_music", "Play_BB_music", 4, 0.5f, 220.0f});
}

// The stream saves to the temporary name that WriteThrough passes in, not to path itself. No
// reason is asked for, so a caller that gets false words its own.
bool SaveObject(const std::string& path, KyObject* object) {
    KyStream stream;
    stream.InsertObject(object);
    return toolcli::WriteThrough(
        path, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
        nullptr);
}

// Writes the movie, scenes and sequences as it goes and gathers the text files as assets, which
// WriteWorldAssets gets in one call at the end. It stops at the first failure with a reason set,
// and files saved before that stay on disk.
bool WriteWorld(const std::string& folder, std::string& reason) {
    // The assets hold plain char pointers, so their strings must live until WriteWorldAssets
    // returns. A deque leaves its elements in place when it grows at the end; a vector would move
    // them, and the pointers into short strings would dangle.
    std::deque<std::string> storage;
    auto keep = [&storage](std::string text) -> const char* {
        storage.push_back(std::move(text));
        return storage.back().c_str();
    };
    // A null text marks an asset whose file is written by other means: the movie by the call
    // below, the font later by WriteBaseball, and the scenes by SaveObject.
    std::vector<worldgen::WorldAsset> assets = {
        {keep(Urn(1)), "Baseball_Messages", kMessagesFile, "", keep(MessagesText())},
        {keep(Urn(2)), "Baseball_Font", kFontFile, "", nullptr},
        {keep(Urn(3)), "MinigameBaseball", kBlockFile, "", keep(BlockText())},
        {keep(Urn(4)), "EseTQMinigame_Baseball", "Scripts/EseTQMinigame_Baseball.lua",
         "lua-behavior", keep(BeatMusicLoaderScript("EseTQMinigame_Baseball", "Baseball.bnk"))},
        {keep(Urn(kHudMovie)), "Baseball_HudMovie", kHudMovieFile, "scaleform-gfx", nullptr}};
    if (!WriteHudMovie(folder, kHudMovieFile, reason)) return false;
    // Counting starts clear of the fixed numbers 1 to 5. A shape takes two numbers, or three with
    // an actor: the field gets 10 for its scene and 11 for its model, the batter 12, 13 for the
    // actor and 14.
    int next = 10;
    // A set, so that a sequence named by two actors is still built and saved once.
    std::set<std::string> sequences;
    for (const Shape& shape : Shapes()) {
        const std::string scenePath = "Scenes/" + shape.model + ".kyf";
        if (!SaveObject(folder + "/" + scenePath, SceneOf(shape))) {
            reason = "cannot write " + scenePath;
            return false;
        }
        const std::string sceneUrn = Urn(next++);
        assets.push_back({keep(sceneUrn), keep(shape.model + ".kyf"), keep(scenePath),
                          "kestrion-scenegraph", nullptr});
        FlatModelText model{shape.model,
                            shape.id,
                            {{"AssetMesh", kAssetMeshMixin}, {"Rendered", kRenderedMixin}},
                            Placed(),
                            {}};
        for (const ModelProperty& property : shape.extra) model.properties.push_back(property);
        model.properties.push_back(
            {"SceneGraphAsset", kSceneAssetProperty, "AssetID", sceneUrn, "Mutable"});
        // Without sequences the model gets neither the Actor mixin nor an ActorFile, and no .kfm
        // is listed for it.
        if (!shape.sequences.empty()) {
            model.mixins.insert(model.mixins.begin(), {"Actor", kActorMixin});
            const std::string actorUrn = Urn(next++);
            model.properties.push_back(
                {"ActorFile", kActorFileProperty, "String", actorUrn, "Mutable"});
            assets.push_back({keep(actorUrn), keep(shape.model + "Actor"),
                              keep("Actors/" + shape.model + ".kfm"), "", keep(KfmText(shape))});
            for (const std::string& name : shape.sequences) sequences.insert(name);
        }
        assets.push_back({keep(Urn(next++)), keep(shape.model),
                          keep("Models/" + shape.model + ".flat"), "corvanta-flat-model",
                          keep(worldgen::WriteFlatModel(model))});
    }
    std::vector<FlatModelText> plain = PlainModels();
    plain.push_back(GameModel());
    for (const FlatModelText& model : plain) {
        assets.push_back({keep(Urn(next++)), keep(model.name),
                          keep("Models/" + model.name + ".flat"), "corvanta-flat-model",
                          keep(worldgen::WriteFlatModel(model))});
    }
    // The file names have to be the ones KfmText wrote, the sequence's name with .kf, because that
    // is how an actor file finds its clips.
    for (const std::string& name : sequences) {
        KyPointer<KySequenceData> clip = highwaykit::BuildSequence(name);
        if (!SaveObject(folder + "/Sequences/" + name + ".kf", clip)) {
            reason = "cannot write the sequence " + name;
            return false;
        }
    }
    if (!worldgen::WriteWorldAssets(folder, assets)) {
        reason = "cannot write the stadium's block and models";
        return false;
    }
    return true;
}

}  // namespace baseballkit

// Writes the whole kit into folder, stopping at the first step that fails with the cause in
// reason. The paths of the main files are appended to written one per line, so what the caller
// already has there is kept.
bool WriteBaseball(const std::string& folder, std::string& written, std::string& reason) {
    using namespace baseballkit;
    // Has to come first: the scenes, sequences, bank, font and configurations below are saved
    // straight into these folders.
    if (!worldgen::MakeFolders(folder, {"asset-web-metadata", "Minigames", "Models", "Blocks",
                                        "Scenes", "Actors", "Sequences", "Scripts", "Data/Audio",
                                        "Data/TQAssets/TQ_ZazoDoror/BaseBall"})) {
        reason = "cannot make its folders";
        return false;
    }
    if (!WriteWorld(folder, reason)) return false;
    const std::vector<uint8_t> bank = BankBytes();
    if (bank.empty() || !bankgen::WriteBytesToFile(folder + "/" + kBankFile, bank)) {
        reason = "cannot write the sound bank";
        return false;
    }
    written += folder + "/" + kBankFile + "\n";
    fontgen::FontFiles font;
    std::string error;
    if (!fontgen::BuildFont(fontgen::FontOptions(), font, reason) ||
        !toolcli::WriteFile(folder + "/" + kFontFile, font.font.data(), font.font.size(), &error)) {
        // An empty reason here means that BuildFont had no complaint and the write failed, with
        // its cause in error. This relies on the caller passing reason in empty.
        if (reason.empty()) reason = "cannot write the world texts' font: " + error;
        return false;
    }
    written += folder + "/" + kMessagesFile + "\n" + folder + "/" + kBlockFile + "\n";
    std::ostringstream camera;
    // With the present eye and look point this gives "Camera=0,850,650>0,150,0".
    camera << "Camera=" << kEye[0] << "," << kEye[1] << "," << kEye[2] << ">" << kLook[0] << ","
           << kLook[1] << "," << kLook[2] << "\n";
    if (!WriteHighwayKitLookingFrom(folder, camera.str(), written, reason)) return false;
    if (!songgen::WriteRecordModels(folder)) {
        reason = "cannot write the models of the players' records";
        return false;
    }
    for (const char* file : {kConfigFile, kBassConfigFile}) {
        const std::string path = folder + "/" + file;
        // This compares pointers, not text. It works because the loop runs over the two constants
        // themselves; a copy of the path in a string would need a real comparison.
        if (!toolcli::WriteFile(path, ConfigText(file == kBassConfigFile), &reason)) return false;
        written += path + "\n";
    }
    return true;
}

// Counts the pixels of a picture that show the grass or a string's lane and reports them as one
// line of text. It returns false just when the picture can't be loaded; counts of zero are still a
// success, left for the caller to judge.
bool CountBaseballShotColours(const std::string& path, std::string& text, std::string& reason) {
    KitPicture picture;
    if (!picture.Load(path, reason)) return false;
    const unsigned char* pixels = picture.Pixels();
    const int width = picture.Width(), height = picture.Height();
    // As the other games' counts: a colour's proportions under any light.
    // The grass, then each string's lane.
    float colours[7][3] = {
        {baseballkit::kGrass[0], baseballkit::kGrass[1], baseballkit::kGrass[2]}};
    // Filled from the same table that colours the lanes' plates, at index 1 + lane because the
    // grass holds index 0.
    for (int lane = 0; lane < 6; ++lane)
        for (int k = 0; k < 3; ++k) colours[1 + lane][k] = kBaseballStringColours[lane][k];
    size_t counts[7] = {};
    for (size_t at = 0; at < size_t(width) * size_t(height); ++at) {
        // Three bytes a pixel with no padding between rows, so one running index covers the
        // picture.
        const stbi_uc* p = pixels + at * 3;
        const float brightest = float(std::max({p[0], p[1], p[2]}));
        // In a dark pixel one step of a byte is too coarse for a comparison of proportions: at 10
        // it is a tenth of the brightest channel, more than the 0.08 tolerance, while at 30 it is
        // about 0.03. Skipping them also keeps zero from being passed as the brightest.
        if (brightest < 30.0f) continue;
        // The loop doesn't stop at a match, so a pixel near two of the colours counts for both and
        // the counts may add up to more than the pixels.
        for (int kind = 0; kind < 7; ++kind) {
            const float* c = colours[kind];
            const bool near = HasColourProportions(p, brightest, c, 0.08f);
            if (near) ++counts[kind];
        }
    }
    // Gives for example "grass 5200, lanes 310 305 298 300 312 307", the lanes in string order
    // from 0 to 5.
    text = "grass " + std::to_string(counts[0]) + ", lanes";
    for (int lane = 0; lane < 6; ++lane) text += " " + std::to_string(counts[1 + lane]);
    text += "\n";
    return true;
}

}  // namespace minigamekit
