// The chord shooter's world for the minigame kit: its configuration, its
// messages, the graveyard's block and the models the game spawns.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <stb/stb_image.h>

#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "game/minigames/chordshooter/ChordTapperGame.h"
#include "game/minigames/chordshooter/ChordTapperGrid.h"
#include "game/minigames/framework/Minigame.h"
#include "tools/common/ToolCli.h"
#include "tools/font/FontWriter.h"
#include "game/presentation/render/ChordName3D.h"
#include "tools/highwaykit/ChordLetters.h"
#include "tools/highwaykit/HighwayKit.h"
#include "tools/highwaykit/KitCameras.h"
#include "tools/highwaykit/KitWriter.h"
#include "tools/minigamekit/HudMovie.h"
#include "tools/minigamekit/MinigameKit.h"
#include "tools/songgen/SongFolder.h"
#include "tools/worldgen/WorldWriter.h"

namespace minigamekit {

// Named: the kit's files build as one unit, and the others' helpers share
// these names.
namespace chordkit {

using worldgen::BlockEntity;
using worldgen::BlockValue;
using worldgen::FlatModelText;
using worldgen::ModelProperty;

constexpr uint32_t kTQGameModel = 0x7E5A0001;  // the program's game model, mixed in
constexpr uint32_t kAssetMeshMixin = 0xBD4F8E8E;
constexpr uint32_t kRenderedMixin = 0xE013EDCD;
const char* kBlockUrn = "urn:uuid:5f000000-0000-4000-8000-000000270002";
const char* kMessagesUrn = "urn:uuid:5f000000-0000-4000-8000-000000270001";
const char* kFontUrn = "urn:uuid:5f000000-0000-4000-8000-000000270003";
const char* kBlockFile = "Blocks/MinigameChordTapper.xblock";
const char* kMessagesFile = "Minigames/ChordTapper_Messages.xml";
const char* kFontFile = "Minigames/ChordTapper_Font.kff";
const char* kConfigFile = "Data/TQAssets/TQ_ZazoDoror/ChordTapper/ChordTapper_Config.xml";
// The HUD movie (the minigames' shared one): its asset and file.
const char* kHudMovieUrn = "urn:uuid:5f000000-0000-4000-8000-000000270005";
const char* kHudMovieFile = "UI/ChordTapper_Hud.gfx";

// The drawn models: plates of one colour each lying on the graveyard's
// ground, which the camera looks straight down on, each a little above or
// below its entity so the ground, the lanes, the mounds and the zombies
// stack in that order.
struct Shape {
    const char* model;
    float width, length;  // across the strings (x) and along the frets (y)
    float r, g, b;
    float lift;
};
const Shape kShapes[] = {
    {"TQGame_ChordTapper_Zombie", 3.0f, 3.6f, 0.35f, 0.85f, 0.25f, 0.0f},
    {"TQGame_ChordTapper_Mound", 4.5f, 1.5f, 0.45f, 0.3f, 0.15f, -0.5f},
    {"TQGame_ChordTapper_ZombieExplode", 5.0f, 5.0f, 0.9f, 0.2f, 0.1f, 1.0f},
    {"TQGame_ChordTapper_BG_GraveStone", 3.0f, 4.0f, 0.6f, 0.6f, 0.65f, 0.0f},
    {"TQGame_ChordTapper_BG_Lane", 1.0f, 100.0f, 0.25f, 0.2f, 0.15f, -3.0f},
    {"TQGame_ChordTapper_Background", 60.0f, 110.0f, 0.12f, 0.1f, 0.14f, -4.0f},
    {"TQGame_ChordTapper_Gun", 6.0f, 6.0f, 0.3f, 0.35f, 0.6f, 0.0f},
    // No plate: the owner of the chord names' letters, bound under its
    // "ChordName" node.
    {"ChordTapper_ChordNameOwner", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};
const char* kChordNameOwner = "ChordTapper_ChordNameOwner";
// The owner's actor: its start and end animations, which the chord names
// ask as a chord is shown and as it flies away.
constexpr uint32_t kActorMixin = 0x48CCC02D;
constexpr uint32_t kActorFileProperty = 0x12383CEA;
const char* kOwnerActorUrn = "urn:uuid:5f000000-0000-4000-8000-000000270004";
const char* kOwnerActorFile = "Actors/ChordTapper_ChordNameOwner.kfm";
const char* kOwnerSequences[] = {"ChordName_Start_01", "ChordName_End_01"};
// The models the game spawns and the world places without a look of their own.
const char* kPlainModels[] = {
    "TQGame_ChordTapper_ZombieSpawnFX", "TQGame_ChordTapper_HitEffect",
    "TQGame_ChordTapper_HitEffectLv2", "TQGame_ChordTapper_HitEffectLv3",
    "TQGame_ChordTapper_MoundFX", "TQGame_ChordTapper_ZombieExplodeFX",
    "TQGame_ChordTapper_BG_Stair", "TQGame_ChordTapper_OpenStrLine",
    "TQGame_ChordTapper_GunFireFX", "TQGame_ChordTapper_GunFireFXLv2",
    "TQGame_ChordTapper_GunFireFXLv3", "TQGame_ChordTapper_GunDADAFX",
    "TQGame_ChordTapper_GunDADAFXLv2", "TQGame_ChordTapper_GunDADAFXLv3",
    "TQGame_ChordTapper_AmmoShellFX", "ChordTapper_Reference", "ChordTapper_GunGroup",
    "ChordTapper_Lamp", "ChordTapper_End", "ChordTapper_Title", "ChordTapper_Hud",
    "ChordTapper_Camera", "ChordTapper_Highlight"};

// The textures the game asks for by name: the eyes' trail and the grave
// stones' highlight of each fret 0..19.
const char* kEyeTrailTexture = "TQGame_ChordTapper_EyeTrail";
// The grave stones' own look, a file under the program folder.
const char* kStoneTextureFile = "Textures/TQGame_ChordTapper_Stone.tga";
std::string HighlightTexture(int fret) { return "TQGame_ChordTapper_Highlight_" + std::to_string(fret); }

const char* kSpawnedPlainModels[] = {
    "TQGame_ChordTapper_ZombieSpawnFX", "TQGame_ChordTapper_HitEffect",
    "TQGame_ChordTapper_HitEffectLv2", "TQGame_ChordTapper_HitEffectLv3",
    "TQGame_ChordTapper_MoundFX", "TQGame_ChordTapper_ZombieExplodeFX",
    "TQGame_ChordTapper_BG_Stair", "TQGame_ChordTapper_OpenStrLine",
    "TQGame_ChordTapper_GunFireFX", "TQGame_ChordTapper_GunFireFXLv2",
    "TQGame_ChordTapper_GunFireFXLv3", "TQGame_ChordTapper_GunDADAFX",
    "TQGame_ChordTapper_GunDADAFXLv2", "TQGame_ChordTapper_GunDADAFXLv3",
    "TQGame_ChordTapper_AmmoShellFX"};

std::string Urn(uint32_t group, size_t n) {
    char urn[64];
    std::snprintf(urn, sizeof(urn), "urn:uuid:5f000000-0000-4000-8000-000000%u%04zu", group, n + 1);
    return urn;
}

std::string PointText(float x, float y, float z) {
    std::ostringstream text;
    text << "<" << x << ", " << y << ", " << z << ">";
    return text.str();
}

ModelProperty Point(const char* name, uint32_t id) { return {name, id, "Point3", "<0, 0, 0>", "Mutable"}; }
ModelProperty Ref(const char* name, uint32_t id) { return {name, id, "EntityRef", "", "Mutable"}; }
ModelProperty Flag(const char* name, uint32_t id) { return {name, id, "Boolean", "false", "Mutable"}; }

std::vector<ModelProperty> Placed() {
    return {Point("Position", minigame_property::kPosition),
            Point("Rotation", chordshooter_property::kDirection),
            {"Visible", 0xA0B6B179, "Boolean", "true", "Mutable"}};
}

std::vector<FlatModelText> Models() {
    namespace mp = minigame_property;
    namespace cp = chordshooter_property;
    FlatModelText game{"TQMinigame_ChordTapperGame", 0x43485401, {{"TQGame", kTQGameModel}}, {}, {}};
    game.properties = {{"State", mp::kState, "SInt32", "0", "Mutable"},
                       {"ScoreTable", mp::kScoreTable, "SInt32", "0", "Mutable"},
                       Flag("Cover", mp::kCover),
                       Flag("ResumeRequest", mp::kResumeRequest),
                       {"ViewSwitch", mp::kViewSwitch, "SInt32", "0", "Mutable"},
                       Ref("UiMovie", mp::kUiMovie),
                       Ref("BoundCamera", mp::kSceneCamera),
                       {"MessagesAsset", cp::kMessages, "String", "", "Mutable"},
                       {"Highlights", cp::kHighlights, "AssocEntityRef", "", "Mutable"},
                       {"TextFont", cp::kTextFont, "String", "", "Mutable"},
                       Ref("Reference", cp::kReference),
                       Ref("Gun", cp::kGun),
                       Ref("LampHigh", cp::kLifeLamps[0]),
                       Ref("LampMiddle", cp::kLifeLamps[1]),
                       Ref("LampLow", cp::kLifeLamps[2]),
                       Ref("EndShell", cp::kEndShell),
                       Ref("EndHoles", cp::kEndHoles),
                       Ref("Title", cp::kTitle),
                       Ref("ChordNameOwner", TQChordName3DUI::kOwnerProperty),
                       // 30 s of title before attract play, its boards after
                       // 10 s, back after 10 more; the boards shown for 5 s.
                       {"TitleTimeout", 0x10798FC8, "Float32", "30", ""},
                       {"AttractBoards", 0xD03406B1, "Float32", "10", ""},
                       {"AttractReturn", 0x2F3CB022, "Float32", "10", ""},
                       {"BoardsTime", 0x4909DC18, "Float32", "5", ""}};
    std::vector<FlatModelText> models = {game};
    uint32_t id = 0x43485402;
    for (const Shape& shape : kShapes) models.push_back({shape.model, id++, {}, Placed(), {}});
    for (const char* name : kPlainModels) models.push_back({name, id++, {}, Placed(), {}});
    for (FlatModelText& model : models) {
        // A property name stands for one id among all the folder's models:
        // the highway kit's pieces name theirs "Scale", and a model that
        // gave the name another id first had every one of them refused.
        if (model.name == "ChordTapper_Reference")
            model.properties.push_back({"ReferenceScale", cp::kScale, "Float32", "0.05", ""});
        if (model.name == "ChordTapper_GunGroup") model.properties.push_back({"Guns", cp::kGuns, "AssocEntityRef", "", "Mutable"});
        if (model.name == "TQGame_ChordTapper_BG_GraveStone") model.properties.push_back({"Fret", cp::kStoneFret, "SInt32", "0", "Mutable"});
        if (model.name == "TQGame_ChordTapper_BG_Lane") model.properties.push_back({"Lane", cp::kLaneNumber, "SInt32", "0", "Mutable"});
        if (model.name == "ChordTapper_Highlight") {
            model.properties.push_back({"HighlightFret", cp::kHighlightIndex, "SInt32", "0", "Mutable"});
            model.properties.push_back({"HighlightTexture", cp::kHighlightAsset, "String", "", "Mutable"});
        }
        if (model.name == "ChordTapper_Hud") {
            model.properties.push_back({"TitleReady", mp::kTitleReady, "Boolean", "true", "Mutable"});
            GiveHudMovie(model, kHudMovieUrn);
        }
        if (model.name == "ChordTapper_Camera") {
            // Named as the venue's cameras name them: a name another model
            // gives the id first refuses the camera.
            model.properties.push_back(Flag("PlayerView", mp::kCameraInUse));
            model.properties.push_back(Flag("Active", mp::kCameraIsBackground));
            // A camera of the camera service, as the stage cameras are: the
            // game asks it where a world point shows on the screen.
            model.mixins.push_back({"Camera", highwaykit::kCameraMixin});
            model.properties.push_back({"FieldOfView", 0x88B558F6, "Float32", "60", "Mutable"});
            model.properties.push_back({"NearPlane", 0x1B3AF96A, "Float32", "0.5", ""});
            model.properties.push_back({"FarPlane", 0x728A5A94, "Float32", "1000", ""});
            GiveMinigameCamera(model);
        }
        if (model.name == kChordNameOwner) {
            model.mixins.push_back({"Actor", kActorMixin});
            model.properties.push_back({"ActorFile", kActorFileProperty, "String", kOwnerActorUrn, "Mutable"});
        }
        for (size_t n = 0; n < std::size(kShapes); ++n) {
            if (model.name != kShapes[n].model) continue;
            model.mixins.push_back({"AssetMesh", kAssetMeshMixin});
            model.mixins.push_back({"Rendered", kRenderedMixin});
            model.properties.push_back({"SceneGraphAsset", 0x770E5FC6, "AssetID", Urn(29, n), "Mutable"});
        }
    }
    return models;
}

// The graveyard: the game entity, the grid's reference at the origin, the
// gun group with one gun beyond the strings, twenty grave stones, three
// lamps, the end entities, the title, the HUD movie and the camera above.
std::string BlockText() {
    uint32_t next = 2;
    std::vector<BlockEntity> entities;
    auto add = [&](const char* model, std::vector<BlockValue> values) {
        entities.push_back({model, worldgen::DataIdText(next), "1", std::move(values)});
        return worldgen::DataIdText(next++);
    };
    std::vector<BlockValue> game = {{"MessagesAsset", kMessagesUrn, ""}, {"TextFont", kFontUrn, ""}};
    game.push_back({"Reference", add("ChordTapper_Reference", {}), ""});
    const std::string gun = add("TQGame_ChordTapper_Gun", {{"Position", PointText(32.0f, 0.0f, 2.0f), ""}});
    game.push_back({"Gun", add("ChordTapper_GunGroup", {{"Guns", gun, "0"}}), ""});
    // Each stone wears its own fret's scene, with that number's plate.
    for (int fret = 1; fret <= 20; ++fret)
        add("TQGame_ChordTapper_BG_GraveStone",
            {{"Fret", std::to_string(fret), ""}, {"SceneGraphAsset", Urn(31, size_t(fret - 1)), ""}});
    for (int fret = 0; fret < chordshooter::ChordTapperGrid::kHighlightTextures; ++fret)
        game.push_back({"Highlights",
                        add("ChordTapper_Highlight",
                            {{"HighlightFret", std::to_string(fret), ""}, {"HighlightTexture", HighlightTexture(fret), ""}}),
                        std::to_string(fret)});
    for (const char* lamp : {"LampHigh", "LampMiddle", "LampLow"})
        game.push_back({lamp, add("ChordTapper_Lamp", {}), ""});
    game.push_back({"EndShell", add("ChordTapper_End", {}), ""});
    game.push_back({"EndHoles", add("ChordTapper_End", {}), ""});
    game.push_back({"Title", add("ChordTapper_Title", {}), ""});
    // Where the chord's name box is: beyond the strings and the gun, on the
    // car's side, high above the zombies so the letters are never drawn
    // over them. The camera looks straight down from 105 with a vertical
    // field of about 60 degrees: 45 below it the picture reaches only some
    // 26 units either way in y (a box at y -40 was out of it, its letters
    // drawn nowhere) and 46 in x.
    game.push_back({"ChordNameOwner", add(kChordNameOwner, {{"Position", PointText(30.0f, -8.0f, 60.0f), ""}}), ""});
    game.push_back({"UiMovie", add("ChordTapper_Hud", {}), ""});
    game.push_back({"BoundCamera",
                    add("ChordTapper_Camera", {{"Position", PointText(8.0f, 0.0f, 105.0f), ""},
                                               {"Rotation", PointText(0.0f, 0.0f, 90.0f), ""}}),
                    ""});
    // One hidden entity of each model the game spawns: the block's load
    // locates and reads the models its entities use, and a spawn finds
    // only models already read.
    for (const Shape& shape : kShapes) {
        if (std::string(shape.model) != "TQGame_ChordTapper_BG_GraveStone" &&
            std::string(shape.model) != "TQGame_ChordTapper_Gun" && std::string(shape.model) != kChordNameOwner)
            add(shape.model, {{"Visible", "false", ""}});
    }
    for (const char* model : kSpawnedPlainModels) add(model, {{"Visible", "false", ""}});
    entities.insert(entities.begin(), BlockEntity{"TQMinigame_ChordTapperGame", worldgen::DataIdText(1), "1", game});
    return worldgen::WriteBlock(entities);
}

std::string MessagesText() {
    return "<root>\n"
           "  <messages condition=\"LevelUpCondition\"><message>Level up!</message>"
           "<message>They are faster now!</message></messages>\n"
           "  <messages condition=\"NewHighScoreCondition1\"><message>New high score!</message></messages>\n"
           "  <messages condition=\"GameStart\"><message>They are coming!</message></messages>\n"
           "</root>\n";
}

// 25 levels over C, G, D, Em, Am, E and A (D and A with alternative frets),
// eight hit points, the three ratings and ten default ranks.
std::string ConfigText() {
    std::ostringstream xml;
    xml << "<ChordTapper><GameConfig><GameTime>600</GameTime><PlayerHP>6</PlayerHP>"
           "<SocreMultiplier>1</SocreMultiplier><SucceedTime>1</SucceedTime><FailureTime>1</FailureTime>"
           "<WaitingTime>1</WaitingTime><BaseScore>10</BaseScore>"
           "<MaxComboForSpeedAdjustment>20</MaxComboForSpeedAdjustment>"
           "<LowestZombieWalkingTime>2</LowestZombieWalkingTime>"
           "<SustainSucceedFrameCount>2</SustainSucceedFrameCount>"
           "<SustainFailFrameCount>5</SustainFailFrameCount><ChordsWaitingTime>0.5</ChordsWaitingTime>"
           "<ZombieStateMaxDelay>0.3</ZombieStateMaxDelay>"
           "<ChordNameCenterUIShowDelayTime>0.2</ChordNameCenterUIShowDelayTime>"
           "<ChordNameCenterUIFlyDelayTime>0.5</ChordNameCenterUIFlyDelayTime>"
           "<ChordNameBoxUIShowDelayTime>0.3</ChordNameBoxUIShowDelayTime>"
           "<MoundRiseDelayTime>0.6</MoundRiseDelayTime>"
           "<ZombieClimbOutDelayTime>0.3</ZombieClimbOutDelayTime>"
           "<ZombieEscapeDistancePercentage>0.3</ZombieEscapeDistancePercentage>"
           "<HardCoreTimeForEachChord>1</HardCoreTimeForEachChord>"
           "<HardCoreLevelUpCount>3</HardCoreLevelUpCount>"
           "<HitAndDieAnimProbHigh>0.5</HitAndDieAnimProbHigh>"
           "<HitAndDieAnimProbMedium>0.3</HitAndDieAnimProbMedium>"
           "<HitAndDieAnimProbLow>0.2</HitAndDieAnimProbLow>"
           "<DangerFlashingTime>1</DangerFlashingTime></GameConfig>"
           "<PlayerRatings>"
           "<PlayerRating rating=\"RatingExcellent\" explode=\"0.6\" fallback=\"0.3\" fallforward=\"0.1\"/>"
           "<PlayerRating rating=\"RatingGood\" explode=\"0.3\" fallback=\"0.4\" fallforward=\"0.3\"/>"
           "<PlayerRating rating=\"RatingOk\" explode=\"0.1\" fallback=\"0.4\" fallforward=\"0.5\"/>"
           "</PlayerRatings><HitOnScreenPoints>";
    for (int i = 0; i < 8; ++i) {
        xml << "<Point id=\"" << i + 1 << "\" weight=\"1\" x=\"" << 0.1 + 0.1 * i << "\" y=\""
            << (i % 2 == 0 ? 0.4 : 0.6) << "\" angle=\"" << (i - 4) * 10 << "\"/>";
    }
    xml << "</HitOnScreenPoints><Chords>"
           "<Chord name=\"C\"><Notes fret0=\"-1\" fret1=\"3\" fret2=\"2\" fret3=\"0\" fret4=\"1\" fret5=\"0\"/></Chord>"
           "<Chord name=\"G\"><Notes fret0=\"3\" fret1=\"2\" fret2=\"0\" fret3=\"0\" fret4=\"0\" fret5=\"3\"/></Chord>"
           "<Chord name=\"D\"><Notes fret0=\"-1\" fret1=\"-1\" fret2=\"0\" fret3=\"2\" fret4=\"3\" fret5=\"2,5\"/></Chord>"
           "<Chord name=\"Em\"><Notes fret0=\"0\" fret1=\"2\" fret2=\"2\" fret3=\"0\" fret4=\"0\" fret5=\"0\"/></Chord>"
           "<Chord name=\"Am\"><Notes fret0=\"-1\" fret1=\"0\" fret2=\"2\" fret3=\"2\" fret4=\"1\" fret5=\"0\"/></Chord>"
           "<Chord name=\"E\"><Notes fret0=\"0\" fret1=\"2\" fret2=\"2\" fret3=\"1\" fret4=\"0\" fret5=\"0\"/></Chord>"
           "<Chord name=\"A\"><Notes fret0=\"-1\" fret1=\"0\" fret2=\"2\" fret3=\"2\" fret4=\"2,5\" fret5=\"0\"/></Chord>"
           "</Chords><Levels>";
    const char* names[] = {"C", "G", "D", "Em", "Am", "E", "A"};
    for (int level = 1; level <= 25; ++level) {
        const int chords = std::min(7, 2 + level / 3);
        xml << "<Level level=\"" << level << "\" spawntime=\"4\" movetime=\"" << std::max(3.0, 6.0 - 0.12 * level)
            << "\" hinttime=\"-1\" damage=\"1\" waverequired=\"" << (level < 3 ? 2 : 3)
            << "\" fakeburntime=\"0.2\" availablefrets=\"1-5\"><LChords>";
        for (int c = 0; c < chords; ++c) xml << "<LChord name=\"" << names[c] << "\" weight=\"1\"/>";
        xml << "</LChords></Level>";
    }
    xml << "</Levels></ChordTapper>\n<DefaultLeaderboard AchievementScore=\"20000\">\n";
    for (int n = 1; n <= 10; ++n) {
        xml << "  <Rank" << n << " Name=\"Zombie" << n << "\" Score=\"" << (11 - n) * 200
            << "\" Level=\"" << (12 - n) / 3 << "\" InARow=\"" << 11 - n << "\"/>\n";
    }
    xml << "</DefaultLeaderboard>\n";
    return xml.str();
}

// A 2 x 2 uncompressed picture of one colour.
std::string PictureBytes(uint8_t r, uint8_t g, uint8_t b) {
    std::string bytes(18, '\0');
    bytes[2] = 2;  // true colour
    bytes[12] = 2;
    bytes[14] = 2;
    bytes[16] = 24;
    for (int pixel = 0; pixel < 4; ++pixel) bytes += {char(b), char(g), char(r)};
    return bytes;
}

void AttachNode(KyNode* root, const char* name, float x, float y, float z) {
    KyPointer<KyNode> child = new KyNode();
    child->SetName(KyFixedString(name));
    KyTransform at;
    at.translate = {x, y, z};
    child->SetLocalTransform(at);
    root->AttachChild(child);
}

KyPointer<KyNode> ShapeScene(const Shape& shape) {
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString(shape.model));
    const std::string model = shape.model;
    if (model == "TQGame_ChordTapper_Zombie") {
        // The body's two parts the game tints white, and the eyes it gives
        // the string's colour: white here, so the tint is the colour seen.
        root->AttachChild(highwaykit::BuildFlatQuad("ChordTapper_Zombie:0", shape.width, shape.length, shape.r,
                                                    shape.g, shape.b, 0.0f, 0.0f, shape.lift));
        root->AttachChild(highwaykit::BuildFlatQuad("ChordTapper_Zombie:1", 4.4f, 0.8f, shape.r * 0.7f,
                                                    shape.g * 0.7f, shape.b * 0.7f, 0.0f, -0.4f, shape.lift + 0.1f));
        root->AttachChild(highwaykit::BuildFlatQuad("eye01", 1.1f, 1.1f, 1.0f, 1.0f, 1.0f, -0.8f, 1.0f, shape.lift + 0.2f));
        root->AttachChild(highwaykit::BuildFlatQuad("eye02", 1.1f, 1.1f, 1.0f, 1.0f, 1.0f, 0.8f, 1.0f, shape.lift + 0.2f));
        return root;
    }
    if (model == kChordNameOwner) {
        // The letters are bound at a third of their size, standing up for
        // a camera looking along the ground: the node makes them big enough
        // to read and lays them back flat, facing this camera straight
        // above them.
        KyPointer<KyNode> node = new KyNode();
        node->SetName(KyFixedString("ChordName"));
        node->SetScale(8.0f);
        KyMatrix3 flat;
        flat.MakeXRotation(75.0f * 3.14159265f / 180.0f);
        node->SetRotate(flat);
        root->AttachChild(node);
        return root;
    }
    root->AttachChild(highwaykit::BuildFlatQuad(model == "TQGame_ChordTapper_Mound" ? "ChordTapper_Glow_y:0" : "Shape",
                                                shape.width, shape.length, shape.r, shape.g, shape.b, 0.0f, 0.0f,
                                                shape.lift));
    if (model == "TQGame_ChordTapper_Gun") {
        AttachNode(root, "Burrel", -2.0f, 2.0f, 2.0f);
        AttachNode(root, "Lid", -2.0f, 2.0f, 4.0f);
        AttachNode(root, "Burrel01", -2.0f, -2.0f, 2.0f);
        AttachNode(root, "Lid01", -2.0f, -2.0f, 4.0f);
    }
    return root;
}

// A grave stone's scene for its fret: the stone's plate and, on it, the
// fret's number plate "1".."20" wearing the stone's own texture, which the
// game swaps for the fret's highlight while a chord lights the stone. One
// scene a stone: each stone shows its own number's plate only.
KyPointer<KyNode> StoneScene(int fret) {
    const Shape& stone = kShapes[3];
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString(stone.model));
    root->AttachChild(highwaykit::BuildFlatQuad("Shape", stone.width, stone.length, stone.r, stone.g, stone.b, 0.0f,
                                                0.0f, stone.lift));
    // White, so the texture's colour is the colour seen.
    KyPointer<KyMesh> number = highwaykit::BuildFlatQuad(std::to_string(fret).c_str(), stone.width * 0.7f,
                                                         stone.length * 0.7f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f,
                                                         stone.lift + 0.2f);
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    texturing->SetBaseTexture(KySourceTexture::Create(KyFixedString(kStoneTextureFile), KyTexture::FormatRequest()));
    number->AttachProperty(texturing);
    root->AttachChild(number);
    return root;
}

std::string StoneSceneFile(int fret) {
    return std::string("Scenes/") + kShapes[3].model + "_" + std::to_string(fret) + ".kyf";
}

bool WriteWorld(const std::string& folder, std::string& reason) {
    std::deque<std::string> storage;
    auto keep = [&storage](std::string text) -> const char* {
        storage.push_back(std::move(text));
        return storage.back().c_str();
    };
    std::vector<worldgen::WorldAsset> assets = {
        {kMessagesUrn, "ChordTapper_Messages", kMessagesFile, "", keep(MessagesText())},
        {kBlockUrn, "MinigameChordTapper", kBlockFile, "", keep(BlockText())},
        {kFontUrn, "ChordTapper_Font", kFontFile, "", nullptr},
        {kHudMovieUrn, "ChordTapper_HudMovie", kHudMovieFile, "scaleform-gfx", nullptr}};
    if (!WriteHudMovie(folder, kHudMovieFile, reason)) return false;
    // The trail and the highlights white: the game tints the trail with the
    // string's colour and a lit stone's number with its glow.
    std::vector<std::pair<std::string, std::string>> textures = {{kEyeTrailTexture, PictureBytes(255, 255, 255)}};
    for (int fret = 0; fret < chordshooter::ChordTapperGrid::kHighlightTextures; ++fret)
        textures.emplace_back(HighlightTexture(fret), PictureBytes(255, 255, 255));
    const Shape& stone = kShapes[3];
    if (!toolcli::WriteFile(folder + "/" + kStoneTextureFile,
                            PictureBytes(uint8_t(stone.r * 255.0f), uint8_t(stone.g * 255.0f),
                                         uint8_t(stone.b * 255.0f)),
                            nullptr))
        return false;
    size_t texture = 0;
    for (const auto& [name, bytes] : textures) {
        const std::string path = "Textures/" + name + ".tga";
        if (!toolcli::WriteFile(folder + "/" + path, bytes, nullptr)) return false;
        assets.push_back({keep(Urn(30, texture++)), keep(name), keep(path), "", nullptr});
    }
    for (size_t n = 0; n < std::size(kShapes); ++n) {
        KyStream stream;
        stream.InsertObject(ShapeScene(kShapes[n]));
        const std::string path = std::string("Scenes/") + kShapes[n].model + ".kyf";
        if (!toolcli::WriteThrough(folder + "/" + path,
                                   [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                                   nullptr))
            return false;
        assets.push_back({keep(Urn(29, n)), keep(std::string(kShapes[n].model) + ".kyf"), keep(path),
                          "kestrion-scenegraph", nullptr});
    }
    for (int fret = 1; fret <= 20; ++fret) {
        KyStream stream;
        stream.InsertObject(StoneScene(fret));
        const std::string path = StoneSceneFile(fret);
        if (!toolcli::WriteThrough(folder + "/" + path,
                                   [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                                   nullptr))
            return false;
        assets.push_back({keep(Urn(31, size_t(fret - 1))), keep(path.substr(std::string("Scenes/").size())),
                          keep(path), "kestrion-scenegraph", nullptr});
    }
    std::string actor = ";Kestrion KFM File Version 1.1.0.0\n"
                        "DEFAULTPATHS#1\nDEFAULTKYFPATH#../Scenes/\nDEFAULTKFPATH#../Sequences/\n";
    actor += std::string("MODEL#") + kChordNameOwner + ".kyf#" + kChordNameOwner + "\n";
    for (size_t id = 0; id < std::size(kOwnerSequences); ++id) {
        actor += "ANIMATION#EVENTCODE " + std::to_string(id) + "#0#" + kOwnerSequences[id] + ".kf#INDEX 0\n";
        KyStream stream;
        stream.InsertObject(highwaykit::BuildSequence(kOwnerSequences[id]));
        if (!toolcli::WriteThrough(folder + "/Sequences/" + kOwnerSequences[id] + ".kf",
                                   [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                                   nullptr))
            return false;
    }
    actor += "END_KFM_FILE\n";
    assets.push_back({kOwnerActorUrn, "ChordTapper_ChordNameOwnerActor", kOwnerActorFile, "", keep(actor)});
    size_t n = 0;
    for (const FlatModelText& model : Models()) {
        assets.push_back({keep(Urn(28, n++)), keep(model.name), keep("Models/" + model.name + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    }
    return worldgen::WriteWorldAssets(folder, assets);
}

bool Write(const std::string& folder, std::string& written, std::string& reason) {
    if (!worldgen::MakeFolders(folder, {"asset-web-metadata", "Minigames", "Models", "Blocks", "Scenes", "Textures",
                                        "Data/TQAssets/TQ_ZazoDoror/ChordTapper", "Actors", "Sequences"}) ||
        !WriteWorld(folder, reason)) {
        if (reason.empty()) reason = "cannot write the messages document and the graveyard's block";
        return false;
    }
    // Every chord's name in letters, where the chord names' display reads
    // them.
    for (const char* chord : {"C", "G", "D", "Em", "Am", "E", "A"}) {
        const std::string path = folder + "/" + TQChordModelPath(tov::utf8string(chord));
        if (!highwaykit::WriteChordLetterModel(path, chord, &reason)) return false;
    }
    fontgen::FontFiles font;
    std::string error;
    if (!fontgen::BuildFont(fontgen::FontOptions(), font, reason) ||
        !toolcli::WriteFile(folder + "/" + kFontFile, font.font.data(), font.font.size(), &error)) {
        if (reason.empty()) reason = "cannot write the world texts' font: " + error;
        return false;
    }
    written += folder + "/" + kMessagesFile + "\n" + folder + "/" + kBlockFile + "\n";
    // The run looks down on the graveyard from above the car's side.
    if (!WriteHighwayKitLookingFrom(folder, "Camera=8,0,105>8,0,0\n", written, reason)) return false;
    if (!songgen::WriteRecordModels(folder)) {
        reason = "cannot write the models of the players' records";
        return false;
    }
    const std::string path = folder + "/" + kConfigFile;
    if (!toolcli::WriteFile(path, ConfigText(), &reason)) return false;
    written += path + "\n";
    return true;
}

}  // namespace chordkit

bool WriteChordShooter(const std::string& folder, std::string& written, std::string& reason) {
    return chordkit::Write(folder, written, reason);
}

bool CountChordShotColours(const std::string& path, std::string& text, std::string& reason) {
    KitPicture picture;
    if (!picture.Load(path, reason)) return false;
    const unsigned char* pixels = picture.Pixels();
    const int width = picture.Width(), height = picture.Height();
    // As the lake's count: a colour's proportions under any light. The
    // zombies' bodies, the grave stones, the gun, the chord names' letters,
    // a lit stone's number (its white highlight under the glow the game
    // gives it), then each string's eyes.
    using chordkit::kShapes;
    const float* letters = highwaykit::kChordLetterColour;
    float colours[11][3] = {{kShapes[0].r, kShapes[0].g, kShapes[0].b},
                            {kShapes[3].r, kShapes[3].g, kShapes[3].b},
                            {kShapes[6].r, kShapes[6].g, kShapes[6].b},
                            {letters[0], letters[1], letters[2]},
                            {1.0f, 1.0f, 0.2f}};
    for (int string = 0; string < 6; ++string) {
        const chordshooter::StringColour c = chordshooter::ZombieColourOfString(string);
        colours[5 + string][0] = c.r;
        colours[5 + string][1] = c.g;
        colours[5 + string][2] = c.b;
    }
    constexpr int kStone = 1, kLit = 4;
    size_t counts[11] = {};
    // Each pixel's stone (1) or lit number (2), for the stones' column.
    std::vector<uint8_t> stoneOrLit(size_t(width) * size_t(height), 0);
    int left = width, right = -1, top = height, bottom = -1;
    for (size_t at = 0; at < size_t(width) * size_t(height); ++at) {
        const stbi_uc* p = pixels + at * 3;
        const float brightest = float(std::max({p[0], p[1], p[2]}));
        if (brightest < 40.0f) continue;
        for (int kind = 0; kind < 11; ++kind) {
            const float* c = colours[kind];
            const bool near = HasColourProportions(p, brightest, c, 0.06f);
            if (!near) continue;
            if (kind != kLit) ++counts[kind];
            if (kind == kStone || kind == kLit) stoneOrLit[at] = uint8_t(kind == kStone ? 1 : 2);
            if (kind == kStone) {
                const int x = int(at % size_t(width)), y = int(at / size_t(width));
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // The graveyard's stones stand in one column (their own colour, or a
    // lit number's): only a lit number in it counts, and each stone is a
    // run of rows holding either, numbered from the picture's bottom, where
    // the kit's view has the nut (the first fret's stone).
    std::vector<int> litStones;
    if (right >= 0) {
        int stone = 0;
        bool inStone = false, stoneLit = false;
        for (int y = std::min(height - 1, bottom + 2); y >= std::max(0, top - 2); --y) {
            bool any = false, lit = false;
            for (int x = std::max(0, left - 2); x <= std::min(width - 1, right + 2); ++x) {
                const uint8_t kind = stoneOrLit[size_t(y) * size_t(width) + size_t(x)];
                any = any || kind != 0;
                lit = lit || kind == 2;
                if (kind == 2) ++counts[kLit];
            }
            if (any && !inStone) {
                ++stone;
                stoneLit = false;
            }
            if (lit && !stoneLit) litStones.push_back(stone);
            stoneLit = stoneLit || lit;
            inStone = any;
        }
    }
    std::string stones = litStones.empty() ? "none" : std::to_string(litStones.front());
    for (size_t i = 1; i < litStones.size(); ++i) stones += " " + std::to_string(litStones[i]);
    text = "zombies " + std::to_string(counts[0]) + ", stones " + std::to_string(counts[1]) + ", gun " +
           std::to_string(counts[2]) + ", letters " + std::to_string(counts[3]) + ", lit " +
           std::to_string(counts[kLit]) + ", lit stones " + stones + ", eyes";
    for (int string = 0; string < 6; ++string) text += " " + std::to_string(counts[5 + string]);
    text += "\n";
    return true;
}

}  // namespace minigamekit
