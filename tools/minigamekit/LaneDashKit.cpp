// The lane dash's kit: the mesa's block with every entity the game reads,
// the models it spawns, the shapes of the track, its lanes, the runner and
// the two obstacle kinds, the messages document, the world texts' font and
// both configurations; and the colour count of a picture of the mesa.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <stb/stb_image.h>

#include "engine/animation/sequences/KySequenceData.h"
#include "engine/animation/sequences/KyTextKeyExtraData.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "game/minigames/framework/Minigame.h"
#include "game/minigames/lanedash/TrackFieldGame.h"
#include "game/presentation/render/RenderLayers.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/common/ToolCli.h"
#include "tools/font/FontWriter.h"
#include "tools/highwaykit/HighwayKit.h"
#include "tools/highwaykit/KitWriter.h"
#include "tools/minigamekit/BeatMusicBank.h"
#include "tools/minigamekit/HudMovie.h"
#include "tools/minigamekit/MinigameKit.h"
#include "tools/songgen/SongFolder.h"
#include "tools/venuekit/VenueFinishEffects.h"
#include "tools/worldgen/WorldWriter.h"

namespace minigamekit {
namespace lanedashkit {
namespace {

using worldgen::BlockEntity;
using worldgen::BlockValue;
using worldgen::FlatModelText;
using worldgen::ModelProperty;
namespace tp = trackfield_property;
namespace mp = minigame_property;

// The mixin ids here and kActorMixin further down are joined to the kit's models in Models(): this
// one to the game's model, the mesh and rendering ones to models with a drawn scene, the actor one
// to those that play sequences.
constexpr uint32_t kTQGameModel = 0x7E5A0001;  // the program's game model, mixed in
constexpr uint32_t kAssetMeshMixin = 0xBD4F8E8E;
constexpr uint32_t kRenderedMixin = 0xE013EDCD;
// The fixed assets end in 470001 to 470008. Urn() builds the others with the same beginning and a
// group number in the two digits after 47, so group 0 belongs to this list and must not be passed
// to Urn().
const char* kMessagesUrn = "urn:uuid:5f000000-0000-4000-8000-000000470001";
const char* kBlockUrn = "urn:uuid:5f000000-0000-4000-8000-000000470002";
const char* kFontUrn = "urn:uuid:5f000000-0000-4000-8000-000000470003";
const char* kBlockFile = "Blocks/MinigameTrackField.xblock";
const char* kMessagesFile = "Minigames/MST_Messages.xml";
const char* kFontFile = "Minigames/MST_Font.kff";
const char* kConfigFolder = "Data/TQAssets/TQ_ZazoDoror/TrackField";
// The bank's file name appears again in the loader script that WriteWorld stores, and its stem in
// BankBytes(). The three have to change together.
const char* kBankFile = "Data/Audio/MesaStampede.bnk";
const char* kScriptUrn = "urn:uuid:5f000000-0000-4000-8000-000000470004";
const char* kRunnerActorUrn = "urn:uuid:5f000000-0000-4000-8000-000000470005";
const char* kEffectActorUrn = "urn:uuid:5f000000-0000-4000-8000-000000470006";
const char* kLogoActorUrn = "urn:uuid:5f000000-0000-4000-8000-000000470007";
// The HUD movie (the minigames' shared one) and its file.
const char* kHudMovieUrn = "urn:uuid:5f000000-0000-4000-8000-000000470008";
const char* kHudMovieFile = "UI/MesaHud.gfx";
constexpr uint32_t kActorMixin = 0x48CCC02D;
constexpr uint32_t kActorFileProperty = 0x12383CEA;

// The runner's sequences, one for each of its states and speeds.
const char* kRunnerSequences[] = {"MST_Idle_01",      "MST_Idle_L_01",        "MST_Walk_01",
                                  "MST_Run_01",       "MST_Sprint_01",        "MST_Sprint_Stop_01",
                                  "MST_Jump_InAir_01", "MST_Jump_InAir_L_01", "MST_Trip_01",
                                  "MST_Wade_01",      "MST_Celebrate_01",     "MST_Jump_02_Cycle"};

// The track's three maps, found by name through the asset locator: the
// lanes' map the plane wears (white, so the plane's own colour is seen) and
// the two the shader reads.
const char* kTrackTextures[3] = {"MST_Track_Lanes", "MST_Track_Glow", "MST_Track_Gaps"};

// Builds a TGA picture of two by two pixels in one colour: 18 header bytes and four pixels of
// three bytes, 30 in all. As the pixels are alike, neither row order nor filtering changes what a
// surface wearing it shows.
std::string PictureBytes(uint8_t r, uint8_t g, uint8_t b) {
    std::string bytes(18, '\0');
    bytes[2] = 2;  // true colour
    // Bytes 12 and 14 are the low bytes of width and height; their high bytes stay 0 from the
    // fill. Byte 16 is the depth in bits for each pixel.
    bytes[12] = 2;
    bytes[14] = 2;
    bytes[16] = 24;
    // TGA stores a pixel as blue, green, red, so the arguments go in backwards.
    for (int pixel = 0; pixel < 4; ++pixel) bytes += {char(b), char(g), char(r)};
    return bytes;
}

// The run's music: a loop of four beats, played by the game's music event.
std::vector<uint8_t> BankBytes() {
    // The bank comes back as bytes and nothing is written here. WriteLaneDash takes an empty
    // result as a failure before it opens the bank's file.
    return BeatMusicBankBytes({"MesaStampede", "Mus_MST", "Play_MST", 4, 0.5f, 196.0f});
}

// The sequences count from 1: sequence 0 is the actor's "the one playing".
std::string RunnerKfm() {
    std::string text = ";Kestrion KFM File Version 1.1.0.0\n";
    // The default paths are relative to the actor file, which WriteWorld stores in Actors/, so
    // they lead to the Scenes/ and Sequences/ folders beside it.
    text += "DEFAULTPATHS#1\nDEFAULTKYFPATH#../Scenes/\nDEFAULTKFPATH#../Sequences/\n";
    // The model line names the scene file and its root node. WriteWorld names the root after the
    // shape's model, so both words have to match the runner's row in kShapes.
    text += "MODEL#MST_Runner.kyf#TQGame_TrackField_Runner\n";
    // A sequence's number is its place in kRunnerSequences plus one: "MST_Idle_01" is 1 and
    // "MST_Jump_02_Cycle" is 12. Inserting a name in the middle would renumber the ones behind it;
    // new ones belong at the end.
    for (size_t id = 0; id < std::size(kRunnerSequences); ++id)
        text += "ANIMATION#EVENTCODE " + std::to_string(id + 1) + "#0#" + kRunnerSequences[id] + ".kf#INDEX 0\n";
    text += "END_KFM_FILE\n";
    return text;
}

// The seven effect parts of the runner (dust, the apex flash, the trip's
// burst, the three ground effects, the sprint's stop dust) are actors: each
// plays its burst from the start when shown, the trip's "crushingthewall".
const char* kEffectSequences[] = {"MesaEffect_Burst", "crushingthewall"};
// BlockText gives the first seven of the runner's twelve parts the effect model and the remaining
// five the head model, so this number has to follow the order of tp::kRunnerParts.
constexpr size_t kRunnerEffectParts = 7;
// The title's logo: its "match" key, halfway, brings the title screen up.
constexpr float kLogoSeconds = 2.0f;

// The same layout as RunnerKfm for an actor with few sequences, again numbered from 1: for the
// effects "MesaEffect_Burst" is 1 and "crushingthewall" is 2. The scene is a file name below
// Scenes/ and the root is the name of that scene's top node.
std::string ActorKfm(const char* scene, const char* root, const std::vector<const char*>& sequences) {
    std::string text = ";Kestrion KFM File Version 1.1.0.0\n";
    text += "DEFAULTPATHS#1\nDEFAULTKYFPATH#../Scenes/\nDEFAULTKFPATH#../Sequences/\n";
    text += std::string("MODEL#") + scene + "#" + root + "\n";
    for (size_t id = 0; id < sequences.size(); ++id)
        text += "ANIMATION#EVENTCODE " + std::to_string(id + 1) + "#0#" + sequences[id] + ".kf#INDEX 0\n";
    text += "END_KFM_FILE\n";
    return text;
}

// A sequence of the kit's shapes: "start" at 0 and "end" at its length; the
// logo's with "match" halfway; the jumping celebration leaps again and again.
KyPointer<KySequenceData> MesaSequence(const std::string& name) {
    // The clip comes ready from BuildSequence, and just the two names handled below get another
    // length and other keys. A misspelt name therefore still yields a clip, but the plain one.
    KyPointer<KySequenceData> clip = highwaykit::BuildSequence(name);
    std::vector<KyTextKey> keys;
    if (name == "MST_Jump_02_Cycle") {
        // A leap a second, its "start" as the feet leave the ground.
        clip->SetCycleType(KySequenceData::LOOP);
        // The "start" key lies at 0.1 s in a cycle of one second, so the leap itself takes the
        // remaining 0.9 s before the loop begins again.
        clip->SetDuration(1.0f);
        keys = {{0.1f, KyFixedString("start")}, {1.0f, KyFixedString("end")}};
    } else if (name == "Logo") {
        // With kLogoSeconds at 2 the three keys fall at 0, 1 and 2 seconds. They are derived from
        // the one constant, so a new length keeps "match" halfway.
        clip->SetDuration(kLogoSeconds);
        keys = {{0.0f, KyFixedString("start")},
                {kLogoSeconds / 2.0f, KyFixedString("match")},
                {kLogoSeconds, KyFixedString("end")}};
    }
    // No keys here means that the name is not a special one, and the clip keeps the text keys
    // BuildSequence gave it.
    if (!keys.empty()) {
        KyPointer<KyTextKeyExtraData> textKeys = new KyTextKeyExtraData();
        textKeys->SetKeys(keys.data(), static_cast<uint32_t>(keys.size()));
        clip->SetTextKeys(textKeys);
    }
    return clip;
}

// Builds the asset name for entry n of a group: 1 for the models, 2 for the scenes, 3 for the
// track's maps and 4 for the filter's passes. Urn(2, 0) ends in 470201. Entries count from 0 in
// the code and from 1 in the name, and n must stay below 99, as a third digit would make the last
// part of the uuid too long.
std::string Urn(uint32_t group, size_t n) {
    char urn[64];
    std::snprintf(urn, sizeof(urn), "urn:uuid:5f000000-0000-4000-8000-00000047%02u%02zu", group, n + 1);
    return urn;
}

// The drawn shapes: quads lying on the mesa (the camera looks down the
// track from above the runner's back), each a little above the one below.
struct Shape {
    // This name does three jobs: Models() finds a model's scene by it, WriteWorld names the
    // scene's root node with it, and BlockText places a hidden entity of it.
    const char* model;
    const char* scene;  // below Scenes/
    float width, length;  // across the lanes (x) and along the track (y)
    // The lift keeps quads that lie over each other at different heights. The track's plane is at
    // 0 and its lanes at 0.5, so obstacles at 1.5 and the runner at 2 are seen above them.
    float x, y, lift;     // the quad's centre from its entity
    // The colour is also how the shape is recognised in a picture: CountLaneDashShotColours
    // compares pixels with the same constants for the runner, the obstacles, the effects and the
    // logo.
    float r, g, b;
};

// The node names of the six lane strips, in the order of the lanes; BuildTrack gives strip k the
// name at k.
const char* kLaneNodes[6] = {"Lane0", "Lane1", "Lane2", "Lane3", "Lane4", "Lane5"};

// The shapes of the game's models; the track's is built apart (its plane
// and the six lanes), ten units long and stretched 130 times by the game.
const Shape kShapes[] = {
    {"TQGame_TrackField_Runner", "MST_Runner.kyf", 12.0f, 10.0f, 0.0f, 0.0f, 2.0f, kLaneDashRunnerColour[0],
     kLaneDashRunnerColour[1], kLaneDashRunnerColour[2]},
    {"TQGame_TrackField_LowObstacle", "MST_Low.kyf", 14.0f, 6.0f, 0.0f, 0.0f, 1.5f, kLaneDashLowColour[0],
     kLaneDashLowColour[1], kLaneDashLowColour[2]},
    {"TQGame_TrackField_HighObstacle", "MST_High.kyf", 14.0f, 8.0f, 0.0f, 0.0f, 1.5f, kLaneDashHighColour[0],
     kLaneDashHighColour[1], kLaneDashHighColour[2]},
    {"TQGame_TrackField_Milepost_Plate", "MST_Plate.kyf", 10.0f, 4.0f, -20.0f, 0.0f, 0.5f, 0.95f, 0.85f, 0.2f},
    // Small and behind the runner's feet, so that no effect hides it.
    {"MesaRunnerEffect", "MST_Effect.kyf", 6.0f, 3.0f, 0.0f, -10.0f, 0.5f, kLaneDashEffectColour[0],
     kLaneDashEffectColour[1], kLaneDashEffectColour[2]},
    {"MesaLogo", "MST_Logo.kyf", 60.0f, 20.0f, 0.0f, 0.0f, 1.0f, kLaneDashLogoColour[0], kLaneDashLogoColour[1],
     kLaneDashLogoColour[2]},
    // The five heads, small on the runner's "Head".
    {"MesaRunnerHead", "MST_Head.kyf", 4.0f, 3.0f, 0.0f, 0.0f, 0.5f, 0.3f, 0.3f, 0.95f},
};

// Shared by BuildTrack, which paints the strips, and CountLaneDashShotColours, which counts them,
// so a changed colour stays countable. A new one must keep its proportions apart from the
// runner's, the obstacles', the effects' and the logo's, which are compared first.
const std::array<std::array<float, 3>, 6> kLaneShapeColours = {{{0.8745f, 0.0f, 0.1373f},
                                                                {0.9765f, 0.8571f, 0.0f},
                                                                {0.0f, 0.6588f, 0.9216f},
                                                                {0.9333f, 0.6118f, 0.0f},
                                                                {0.0902f, 0.9098f, 0.0902f},
                                                                {0.6392f, 0.0f, 1.0f}}};

// Makes an empty named node. The name has to be exact: the actor files refer to their scene's root
// by it.
KyPointer<KyNode> Root(const char* name) {
    KyPointer<KyNode> root(new KyNode());
    root->SetName(KyFixedString(name));
    return root;
}

// This has to be the path that WriteWorld writes for kTrackTextures[0], which it puts together
// from "Textures/", the name and ".tga".
const char* kTrackLanesFile = "Textures/MST_Track_Lanes.tga";

// Builds one unit of track with its origin at a corner: the plane is 120 wide and 10 long with its
// centre at 60 and 5, so it covers 0 to 120 across and 0 to 10 along. Stretching or moving the
// unit's entity therefore works from the track's left near edge.
KyPointer<KyNode> BuildTrack() {
    KyPointer<KyNode> root = Root("TQGame_TrackField_LaneUnit");
    // Lane k's centre lies 20 k + 10 from the unit's own x. The plane wears
    // the lanes' map (white), which the game puts on it once located.
    KyPointer<KyMesh> plane = highwaykit::BuildFlatQuad("BG_F", 120.0f, 10.0f, kLaneDashTrackColour[0],
                                                        kLaneDashTrackColour[1], kLaneDashTrackColour[2], 60.0f, 5.0f,
                                                        0.0f);
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    texturing->SetBaseTexture(KySourceTexture::Create(KyFixedString(kTrackLanesFile), KyTexture::FormatRequest()));
    plane->AttachProperty(texturing);
    root->AttachChild(plane);
    // Lanes are 20 apart and their strips 4 wide: strip 0 has its centre at 10 and covers 8 to 12,
    // strip 5 has its centre at 110. The lift of 0.5 keeps the strips from lying in the plane
    // itself.
    for (int k = 0; k < 6; ++k) {
        const auto& c = kLaneShapeColours[size_t(k)];
        root->AttachChild(highwaykit::BuildFlatQuad(kLaneNodes[k], 4.0f, 10.0f, c[0], c[1], c[2],
                                                    20.0f * float(k) + 10.0f, 5.0f, 0.5f));
    }
    return root;
}

// These three shorten the tables below. Each property starts neutral (the origin, no entity,
// false) and is marked "Mutable", since the block or the game gives it its value later.
ModelProperty Point(const char* name, uint32_t id) { return {name, id, "Point3", "<0, 0, 0>", "Mutable"}; }
ModelProperty Ref(const char* name, uint32_t id) { return {name, id, "EntityRef", "", "Mutable"}; }
ModelProperty Flag(const char* name, uint32_t id) { return {name, id, "Boolean", "false", "Mutable"}; }

// The properties shared by the models that stand in the world, as a fresh list for each model so
// that more can be appended. BlockText sets "Visible" and "Position" by these names, so an entity
// given either needs a model with this list.
std::vector<ModelProperty> Placed() {
    return {Point("Position", mp::kPosition), Point("Rotation", tp::kDirection),
            {"Visible", 0xA0B6B179, "Boolean", "true", "Mutable"},
            {"Scale", tp::kScale, "Float32", "1", "Mutable"},
            Flag("MesaHighlight", tp::kHighlight),
            Flag("MesaShadowed", tp::kShadowed),
            Flag("MesaObstacle", tp::kObstacleFlag)};
}

// The models the game spawns or finds with no look of their own.
std::vector<std::string> PlainModels() {
    // The order counts: Models() hands out ids along this list. Names are added at the end, so
    // that the ids of the models before them stay the same.
    std::vector<std::string> models = {"TQGame_TrackField_Milepost_Scoring", "TQGame_TrackField_Milepost_Rainbow",
                                       "TQGame_TrackField_Sign_M", "TQGame_TrackField_WaterWave",
                                       "MesaMarker", "MesaTile", "MesaScenery", "MesaEffect", "MesaMarkerPost"};
    for (int d = 0; d < 10; ++d) models.push_back("TQGame_TrackField_D" + std::to_string(d));
    for (int m = 0; m < 6; ++m) models.push_back("TQGame_TrackField_Meteor_" + std::to_string(m));
    return models;
}

std::vector<FlatModelText> Models() {
    // Models() returns the complete list, and WriteWorld names each model's asset after its place
    // in it. The model ids are a separate series: 0x4D535401 to 0x4D53540B are written out and the
    // plain models follow from 0x4D535420.
    FlatModelText game{"TQMinigame_TrackField", 0x4D535401, {{"TQGame", kTQGameModel}}, {}, {}};
    // The behaviour goes with the loader script that WriteWorld stores under this model's name
    // with "Ese" in front, which loads the music's bank.
    worldgen::ModelBehavior loadBank;
    loadBank.name = "OnGameStart";
    loadBank.id = 0x4D534380;
    loadBank.source = "TQMinigame_TrackField";
    game.behaviors = {loadBank};
    // BlockText fills in the references and asset names by the strings used here, so a renamed
    // property has to be renamed there as well. Of the references, "Overlay", "MesaTrackHeld" and
    // "MesaTinted" get no value from the block and start empty.
    game.properties = {{"State", mp::kState, "SInt32", "0", "Mutable"},
                       {"ScoreTable", mp::kScoreTable, "SInt32", "0", "Mutable"},
                       Flag("Cover", mp::kCover),
                       Flag("ResumeRequest", mp::kResumeRequest),
                       {"ViewSwitch", mp::kViewSwitch, "SInt32", "0", "Mutable"},
                       Ref("UiMovie", mp::kUiMovie),
                       Ref("Overlay", mp::kOverlay),
                       Ref("BoundCamera", mp::kSceneCamera),
                       {"MessagesAsset", mp::kMessagesAsset, "String", "", "Mutable"},
                       {"WorldTextAsset", mp::kWorldTextAsset, "String", "", "Mutable"},
                       {"TitleTimeout", 0x10798FC8, "Float32", "30", ""},
                       {"AttractBoards", 0xD03406B1, "Float32", "10", ""},
                       {"AttractReturn", 0x2F3CB022, "Float32", "10", ""},
                       {"BoardsTime", 0x4909DC18, "Float32", "3", ""},
                       {"SimplePlayLimit", 0xDE93D2AC, "Float32", "0", "Mutable"},
                       {"AdvancedPlayLimit", 0x44A57441, "Float32", "0", "Mutable"},
                       Ref("MesaRunner", tp::kRunner),
                       Ref("MesaTrackHeld", tp::kTrackHeld),
                       Ref("MesaTrackExtra", tp::kTrackExtra),
                       Ref("MesaTileA", tp::kTileA),
                       Ref("MesaTileB", tp::kTileB),
                       Ref("MesaFarRight", tp::kFarRight),
                       Ref("MesaFarLeft", tp::kFarLeft),
                       Ref("MesaMarker0", tp::kMarkers[0]),
                       Ref("MesaMarker1", tp::kMarkers[1]),
                       Ref("MesaMarker2", tp::kMarkers[2]),
                       Ref("MesaMarker3", tp::kMarkers[3]),
                       Ref("MesaSky", tp::kSky),
                       Ref("MesaLogo", tp::kLogo),
                       Ref("MesaStarLight1", tp::kStarLight1),
                       Ref("MesaStarLight2", tp::kStarLight2),
                       Ref("MesaEndGood", tp::kEndGood),
                       Ref("MesaEndNormal", tp::kEndNormal),
                       Ref("MesaMarkerPost", tp::kMarkerPost),
                       {"MesaTinted", tp::kTinted, "AssocEntityRef", "", "Mutable"},
                       {"MesaTexture0", tp::kTextures[0], "String", "", "Mutable"},
                       {"MesaTexture4", tp::kTextures[1], "String", "", "Mutable"},
                       {"MesaTexture5", tp::kTextures[2], "String", "", "Mutable"}};
    // The runner's twelve part references, its ground effects and heads.
    FlatModelText runner{"TQGame_TrackField_Runner", 0x4D535402, {}, Placed(), {}};
    // The name is built from the index and the id comes from the table at the same index.
    // BlockText builds the same names when it links the parts to the runner.
    for (size_t i = 0; i < tp::kRunnerParts.size(); ++i)
        runner.properties.push_back(Ref(("MesaRunnerPart" + std::to_string(i)).c_str(), tp::kRunnerParts[i]));
    FlatModelText hud{"MesaHud", 0x4D535403, {}, {{"TitleReady", mp::kTitleReady, "Boolean", "true", "Mutable"}}, {}};
    // This call and GiveMinigameCamera have to come before the list below, which copies the
    // models; changes made to these variables afterwards would be lost.
    GiveHudMovie(hud, kHudMovieUrn);
    FlatModelText camera{"MesaCamera", 0x4D535404, {}, Placed(), {}};
    GiveMinigameCamera(camera);
    std::vector<FlatModelText> models = {game, runner, hud, camera,
                                         {"TQGame_TrackField_LaneUnit", 0x4D535405, {}, Placed(), {}},
                                         {"TQGame_TrackField_LowObstacle", 0x4D535406, {}, Placed(), {}},
                                         {"TQGame_TrackField_HighObstacle", 0x4D535407, {}, Placed(), {}},
                                         {"TQGame_TrackField_Milepost_Plate", 0x4D535408, {}, Placed(), {}},
                                         {"MesaRunnerEffect", 0x4D535409, {}, Placed(), {}},
                                         {"MesaLogo", 0x4D53540A, {}, Placed(), {}},
                                         {"MesaRunnerHead", 0x4D53540B, {}, Placed(), {}}};
    // Well above the last id written out, which leaves room for more single models. The 25 plain
    // ones take 0x4D535420 to 0x4D535438.
    uint32_t id = 0x4D535420;
    for (const std::string& name : PlainModels()) models.push_back({name, id++, {}, Placed(), {}});
    // The drawn ones show their scenes.
    for (FlatModelText& model : models) {
        // The number of the scene this model shows, as WriteWorld counts them: a row of kShapes,
        // or the number just behind the last row for the track. The runner at 0 gets the asset
        // ending in 470201, the lane unit at 7 the one ending in 470208.
        size_t n = 0;
        if (model.name == "TQGame_TrackField_LaneUnit") {
            n = std::size(kShapes);
        } else {
            // The search is all in the loop's head; it stops at the row of this model's name or at
            // the end of the table.
            for (; n < std::size(kShapes) && model.name != kShapes[n].model; ++n) {
            }
            // A model with no shape, such as the game, the HUD, the camera or a plain one, gets
            // neither mesh nor layer and stays undrawn.
            if (n == std::size(kShapes)) continue;
        }
        model.mixins.push_back({"AssetMesh", kAssetMeshMixin});
        model.mixins.push_back({"Rendered", kRenderedMixin});
        model.properties.push_back({"SceneGraphAsset", 0x770E5FC6, "AssetID", Urn(2, n), "Mutable"});
        // The background layer, which the post effects draw through: the
        // keyboard's tint colours the whole mesa.
        model.properties.push_back(
            {"RenderLayer", kTQRenderLayerProperty, "UInt32", std::to_string(kTQLayerBack), ""});
        // The runner is an actor: its states play their sequences.
        if (model.name == "TQGame_TrackField_Runner") {
            // The actor mixin goes to the front, ahead of "AssetMesh" and "Rendered". The model
            // keeps its scene asset besides the actor file, whose model line names the same scene.
            model.mixins.insert(model.mixins.begin(), {"Actor", kActorMixin});
            model.properties.push_back({"ActorFile", kActorFileProperty, "String", kRunnerActorUrn, "Mutable"});
        }
        if (model.name == "MesaRunnerEffect" || model.name == "MesaLogo") {
            model.mixins.insert(model.mixins.begin(), {"Actor", kActorMixin});
            model.properties.push_back({"ActorFile", kActorFileProperty, "String",
                                        model.name == "MesaLogo" ? kLogoActorUrn : kEffectActorUrn, "Mutable"});
        }
    }
    return models;
}

// Writes a point in the form of the "<0, 0, 0>" default in Point(): -70, -200 and 220 become
// "<-70, -200, 220>".
std::string PointText(float x, float y, float z) {
    std::ostringstream text;
    text << "<" << x << ", " << y << ", " << z << ">";
    return text.str();
}

std::string BlockText() {
    // Ids are given in the order of the add() calls: the HUD gets 2, the camera 3, the runner's
    // parts 4 to 15 and the runner 16. The game entity holds references to the others, so it is
    // put together last although its id is 1.
    uint32_t next = 2;  // 1 is the game entity
    std::vector<BlockEntity> entities;
    // Places an entity and returns its id as text, ready to be the value of a reference. An entity
    // that others refer to must therefore be added before the one that holds the reference.
    auto add = [&](const std::string& model, std::vector<BlockValue> values) {
        entities.push_back({model, worldgen::DataIdText(next), "1", std::move(values)});
        return worldgen::DataIdText(next++);
    };
    const BlockValue hidden = {"Visible", "false", ""};
    // The maps are given as "urn:" and their name instead of a uuid, because they are looked up by
    // name. WriteWorld registers them under the same entries of kTrackTextures.
    std::vector<BlockValue> game = {{"MessagesAsset", kMessagesUrn, ""}, {"WorldTextAsset", kFontUrn, ""},
                                    {"MesaTexture0", std::string("urn:") + kTrackTextures[0], ""},
                                    {"MesaTexture4", std::string("urn:") + kTrackTextures[1], ""},
                                    {"MesaTexture5", std::string("urn:") + kTrackTextures[2], ""}};
    game.push_back({"UiMovie", add("MesaHud", {}), ""});
    game.push_back({"BoundCamera", add("MesaCamera", {{"Position", PointText(-70.0f, -200.0f, 220.0f), ""}}), ""});
    std::vector<BlockValue> parts;
    // The parts come before the runner, since its entity carries their ids as values. They start
    // hidden; the runner itself does not.
    for (size_t i = 0; i < tp::kRunnerParts.size(); ++i)
        parts.push_back({"MesaRunnerPart" + std::to_string(i),
                         add(i < kRunnerEffectParts ? "MesaRunnerEffect" : "MesaRunnerHead", {hidden}), ""});
    game.push_back({"MesaRunner", add("TQGame_TrackField_Runner", parts), ""});
    // The returned id is dropped on purpose: the game's entity has no reference to this unit,
    // which is simply there in the block.
    add("TQGame_TrackField_LaneUnit", {});
    for (int k = 0; k < 4; ++k) game.push_back({"MesaMarker" + std::to_string(k), add("MesaMarker", {hidden}), ""});
    game.push_back({"MesaTileA", add("MesaTile", {}), ""});
    game.push_back({"MesaTileB", add("MesaTile", {}), ""});
    game.push_back({"MesaFarRight", add("MesaScenery", {}), ""});
    game.push_back({"MesaFarLeft", add("MesaScenery", {}), ""});
    game.push_back({"MesaTrackExtra", add("MesaEffect", {hidden}), ""});
    // The logo stands up the track in the title's view.
    game.push_back({"MesaLogo", add("MesaLogo", {hidden, {"Position", PointText(-70.0f, 60.0f, 40.0f), ""}}), ""});
    // These five references all point to hidden entities of the one plain model "MesaEffect", each
    // with an entity of its own.
    for (const char* name : {"MesaSky", "MesaStarLight1", "MesaStarLight2", "MesaEndGood", "MesaEndNormal"})
        game.push_back({name, add("MesaEffect", {hidden}), ""});
    game.push_back({"MesaMarkerPost", add("MesaMarkerPost", {hidden}), ""});
    // One hidden entity of every model the game spawns: the pool finds a
    // model only once the block has loaded it.
    std::set<std::string> placed;
    // The set begins with the models placed above, and insert() reports whether a name is new, so
    // no model gets a needless second entity. Of the shapes just the two obstacles and the plate
    // are missing at this point; of the 25 plain models 20 are.
    for (const BlockEntity& entity : entities) placed.insert(entity.model);
    for (const Shape& shape : kShapes)
        if (placed.insert(shape.model).second) add(shape.model, {hidden});
    for (const std::string& model : PlainModels())
        if (placed.insert(model).second) add(model, {hidden});
    // The game entity goes to the front of the block, and its values are complete only now that
    // the entities it names have their ids.
    entities.insert(entities.begin(), BlockEntity{"TQMinigame_TrackField", worldgen::DataIdText(1), "1", game});
    return worldgen::WriteBlock(entities);
}

std::string MessagesText() {
    // Each condition may have several texts, which become <message> elements side by side. The
    // texts are written without escaping, so they must not contain "<" or "&". "$(GAMERTAG)" goes
    // into the file as it stands.
    const std::pair<const char*, std::vector<const char*>> conditions[] = {
        {"GameStart", {"Run!"}},
        {"IdleCondition1", {"Keep picking!"}},
        {"IdleCondition2", {"Pick a string fast to run"}},
        {"HitCondition1", {"Clear!"}},
        {"HitCondition2", {"Nimble!"}},
        {"HitCondition3", {"Unstoppable!"}},
        {"TimeExtendCondition1", {"Extra time!"}},
        {"TimeExtendCondition2", {"More time!"}},
        {"TimeExtendCondition3", {"Time bonus!"}},
        {"MissCondition1", {"Ouch!"}},
        {"MissCondition2", {"Watch the cactus!"}},
        {"MissCondition3", {"Combo lost!"}},
        {"GameOverCondition1", {"Time's up!"}},
        {"GameOverCondition2", {"A new best, $(GAMERTAG)!"}},
        {"GameOverCondition3", {"Game over"}},
        {"NewHighScoreCondition1", {"New high score!"}},
        {"NewHighScoreCondition2", {"Fastest on the mesa!"}},
        {"TremoloHint", {"Pick fast!"}},
        {"ChangeLane", {"Change lanes!"}},
        {"LevelMsg", {"LEVEL"}},
    };
    std::ostringstream xml;
    xml << "<root>\n";
    for (const auto& [name, texts] : conditions) {
        xml << "  <messages condition=\"" << name << "\">";
        for (const char* text : texts) xml << "<message>" << text << "</message>";
        xml << "</messages>\n";
    }
    xml << "</root>\n";
    return xml.str();
}

// A short game: 20 s on the clock, four rows a level, a post every 50 m.
// The picking strength of a good tremolo (about twelve picks a second,
// some two of them counted in every ten frames) gives the full speed.
std::string ConfigText(bool bass) {
    // Both configurations come from this one text. The bass differs in two places: the tremolo
    // difficulty, 0.15 instead of 0.12, and the difficulty of each level's second pattern, 14
    // instead of 20.
    std::ostringstream xml;
    xml << "<song>\n"
        << "  <GameTimeLimit>20</GameTimeLimit>\n  <ExtendedTime>1</ExtendedTime>\n"
        << "  <MilepostExtTime>1</MilepostExtTime>\n";
    // Writes one element for each of the six lanes, numbered 0 to 5 in its name, all with the same
    // value.
    for (int lane = 0; lane < 6; ++lane)
        xml << "  <TremoloDifficulty" << lane << ">" << (bass ? "0.15" : "0.12") << "</TremoloDifficulty" << lane << ">\n";
    xml << "  <PlayerInitialSpeed>0</PlayerInitialSpeed>\n  <PlayerAcceleration>80</PlayerAcceleration>\n"
        << "  <PlayerAcceToZero>100</PlayerAcceToZero>\n  <PlayerMaxSpeed>120</PlayerMaxSpeed>\n"
        << "  <PlayerVerticalSpeed>120</PlayerVerticalSpeed>\n  <PlayerJumpCoolDown>0.3</PlayerJumpCoolDown>\n"
        << "  <GridsPerMeter>4</GridsPerMeter>\n  <VisualLaneLength>4</VisualLaneLength>\n"
        << "  <ZoomOutLength>0</ZoomOutLength>\n  <ZoomOutSpeed>0</ZoomOutSpeed>\n  <ZoomOutTrigger>0</ZoomOutTrigger>\n"
        << "  <SphereLargeSpeed>10</SphereLargeSpeed>\n  <SphereSmallSpeed>20</SphereSmallSpeed>\n"
        << "  <SphereLargeLeftEdge>-300</SphereLargeLeftEdge>\n  <SphereSmallLeftEdge>-300</SphereSmallLeftEdge>\n"
        << "  <SphereLargeRightEdge>300</SphereLargeRightEdge>\n  <SphereSmallRightEdge>300</SphereSmallRightEdge>\n";
    // The left and the right hand get the same values, so the camera's turn and tilt settings do
    // not depend on which hand is played.
    for (const char* hand : {"TurnTiltLeftHand", "TurnTiltRightHand"}) {
        xml << "  <" << hand << "><TurnLeftD>4</TurnLeftD><TurnRightD>4</TurnRightD><TurnSpeed>8</TurnSpeed>"
            << "<TurnKeepTime>2</TurnKeepTime><TiltLeftD>3</TiltLeftD><TiltLeftX>5</TiltLeftX><TiltLeftT>1</TiltLeftT>"
            << "<TiltRightD>3</TiltRightD><TiltRightX>5</TiltRightX><TiltRightT>1</TiltRightT>"
            << "<TiltKeepTime>2</TiltKeepTime></" << hand << ">\n";
    }
    xml << "  <ReviewCameraSpeed>10</ReviewCameraSpeed>\n  <TremoloIntroMeter>8</TremoloIntroMeter>\n"
        << "  <TerrainWidth>400</TerrainWidth>\n  <TerrainHeight>200</TerrainHeight>\n"
        << "  <WadeLimit>200</WadeLimit>\n  <ScoreFactor>1</ScoreFactor>\n  <AngelTime>0.3</AngelTime>\n"
        << "  <AchieveScoreLimit>100000</AchieveScoreLimit>\n"
        << "  <PolarLightDelay>1</PolarLightDelay>\n  <PolarLightFade>0.5</PolarLightFade>\n"
        << "  <testMin>40</testMin>\n  <testMax>60</testMax>\n  <testMid>50</testMid>\n"
        << "  <Levels>\n";
    // The three levels grow harder in two ways: the wave distance shrinks from 8 to 7 to 6, and
    // the first pattern's difficulty rises from 1 to 3. The second pattern is the same in all
    // three.
    const int waves[3] = {8, 7, 6};
    for (int level = 0; level < 3; ++level) {
        xml << "    <Level ComboCount=\"4\" WaveDistance=\"" << waves[level] << "\">"
            << "<Pattern Difficulty=\"" << 1 + level << "\" ObstacleType=\"0/1/2\"/>"
            << "<Pattern Difficulty=\"" << (bass ? 14 : 20) << "\" ObstacleType=\"0\"/></Level>\n";
    }
    xml << "  </Levels>\n"
        << "  <HintMsgConfig PauseTime=\"1\" MoveInSpeed=\"200\" MoveOutSpeed=\"400\" MsgHeight=\"20\" MsgSize=\"10\" "
           "MsgColorR=\"255\" MsgColorG=\"220\" MsgColorB=\"60\" MsgColorA=\"255\"/>\n"
        << "  <MilepostDigit><Gap>1</Gap><Scale>1</Scale><Width>4</Width></MilepostDigit>\n"
        << "  <Milepost><InitPostCount>2</InitPostCount><PosZ>0</PosZ><PosX>-150</PosX><PostInterval>50</PostInterval>"
           "<PostPoolSize>4</PostPoolSize><LeftEdge>-400</LeftEdge><RightEdge>400</RightEdge>"
           "<FirstPostOffset>100</FirstPostOffset></Milepost>\n"
        << "  <WaterWave><SpeedFactor>10</SpeedFactor><PoolSize>0x8</PoolSize><WaveLifeTime>0.8</WaveLifeTime>"
           "<PosAdjustFactor>0.1</PosAdjustFactor></WaterWave>\n"
        << "  <Meteor><InstanceCount>6</InstanceCount><MaxCount>3</MaxCount><MaxMul>2</MaxMul>"
           "<StartX>-60</StartX><StartY>600</StartY><StartYL>500</StartYL><StartYR>700</StartYR><StartZ>300</StartZ>"
           "<EndX>0</EndX><EndY>0</EndY><EndZ>0</EndZ><StartRange>40</StartRange><EndRange>0</EndRange>"
           "<LifeTime>1.5</LifeTime><SpawnGap>0.3</SpawnGap><Speed>200</Speed><Degree>15</Degree></Meteor>\n"
        << "</song>\n"
        << "<DefaultLeaderboard AchievementScore=\"100000\">\n";
    // The ten ranks fall from 100 points to 10: rank 1 gets (11 - 1) * 10 and rank 10 gets (11 -
    // 10) * 10. The table is written in order, best first, and low enough for a short run to enter
    // it.
    for (int n = 1; n <= 10; ++n)
        xml << "  <Rank" << n << " Name=\"Runner" << n << "\" Score=\"" << (11 - n) * 10 << "\" Level=\"1\"/>\n";
    xml << "</DefaultLeaderboard>\n";
    return xml.str();
}

// The stream saves to a file name and not to bytes, so the writing is passed to WriteThrough as a
// function that gets the temporary name. No reason comes back; WriteLaneDash gives one for the
// whole world.
bool SaveScene(const std::string& folder, const std::string& path, const KyPointer<KyNode>& root) {
    KyStream stream;
    stream.InsertObject(root);
    return toolcli::WriteThrough(folder + "/" + path,
                                 [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                                 nullptr);
}

// Writes the HUD movie, the maps, the sequences and the scenes one by one, and collects an entry
// for each asset in a list that WriteWorldAssets handles at the end. A failure returns at once and
// leaves the files already written where they are.
bool WriteWorld(const std::string& folder, const std::string& messages) {
    // The asset entries hold bare character pointers, so built strings must live until the last
    // call of this function. A deque does not move its elements when it grows at the end; in a
    // vector short strings would move and their pointers would go stale.
    std::deque<std::string> storage;
    auto keep = [&storage](std::string text) -> const char* {
        storage.push_back(std::move(text));
        return storage.back().c_str();
    };
    // The last field is the asset's text, or nullptr where another step writes the file: the movie
    // just below, the maps and scenes in the loops, and the font in WriteLaneDash after this
    // function. The messages belong to the caller, who must keep them until this returns.
    std::vector<worldgen::WorldAsset> assets = {
        {kMessagesUrn, "MST_Messages", kMessagesFile, "", messages.c_str()},
        {kBlockUrn, "MinigameTrackField", kBlockFile, "", keep(BlockText())},
        {kFontUrn, "MST_Font", kFontFile, "", nullptr},
        {kScriptUrn, "EseTQMinigame_TrackField", "Scripts/EseTQMinigame_TrackField.lua", "lua-behavior",
         keep(BeatMusicLoaderScript("EseTQMinigame_TrackField", "MesaStampede.bnk"))},
        {kRunnerActorUrn, "TQGame_TrackField_RunnerActor", "Actors/TQGame_TrackField_Runner.kfm", "",
         keep(RunnerKfm())},
        {kEffectActorUrn, "MesaRunnerEffectActor", "Actors/MesaRunnerEffect.kfm", "",
         keep(ActorKfm("MST_Effect.kyf", "MesaRunnerEffect", {kEffectSequences[0], kEffectSequences[1]}))},
        {kLogoActorUrn, "MesaLogoActor", "Actors/MesaLogo.kfm", "", keep(ActorKfm("MST_Logo.kyf", "MesaLogo", {"Logo"}))},
        {kHudMovieUrn, "MesaHudMovie", kHudMovieFile, "scaleform-gfx", nullptr}};
    std::string reason;
    // The movie's reason stays in this function. WriteLaneDash reports one general reason for any
    // failure in here.
    if (!WriteHudMovie(folder, kHudMovieFile, reason)) return false;
    // One colour for each entry of kTrackTextures, in the same order; the white belongs to the
    // lanes' map.
    const uint8_t shades[3][3] = {{255, 255, 255}, {255, 230, 120}, {40, 40, 40}};
    for (size_t t = 0; t < std::size(kTrackTextures); ++t) {
        const std::string path = std::string("Textures/") + kTrackTextures[t] + ".tga";
        if (!toolcli::WriteFile(folder + "/" + path, PictureBytes(shades[t][0], shades[t][1], shades[t][2]), nullptr))
            return false;
        assets.push_back({keep(Urn(3, t)), kTrackTextures[t], keep(path), "", nullptr});
    }
    // Fifteen sequences in all: the runner's twelve, the two of the effects and the logo's. The
    // file names are these names with ".kf", as the actor files list them.
    std::vector<const char*> sequences(std::begin(kRunnerSequences), std::end(kRunnerSequences));
    sequences.insert(sequences.end(), std::begin(kEffectSequences), std::end(kEffectSequences));
    sequences.push_back("Logo");
    for (const char* name : sequences) {
        KyStream stream;
        stream.InsertObject(MesaSequence(name));
        const std::string path = folder + "/Sequences/" + name + ".kf";
        if (!toolcli::WriteThrough(path, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                                   nullptr))
            return false;
    }
    // Runs one turn past the table on purpose: the last turn, with n at 7, is the track, which has
    // no row in kShapes. Models() uses the same numbers for its scene assets.
    for (size_t n = 0; n <= std::size(kShapes); ++n) {
        KyPointer<KyNode> root;
        std::string scene;
        if (n == std::size(kShapes)) {
            root = BuildTrack();
            scene = "MST_Track.kyf";
        } else {
            const Shape& shape = kShapes[n];
            root = Root(shape.model);
            root->AttachChild(highwaykit::BuildFlatQuad("Mesh", shape.width, shape.length, shape.r, shape.g, shape.b,
                                                        shape.x, shape.y, shape.lift));
            // The runner's heads hang on its "Head", above its back.
            if (std::string(shape.model) == "TQGame_TrackField_Runner") {
                KyPointer<KyNode> head = Root("Head");
                // The runner's quad lies at 2 and this node at 6, and a head adds its own lift of
                // 0.5, so heads show above the back. The node has no children in the file.
                head->SetTranslate(KyPoint3{0.0f, 2.0f, 6.0f});
                root->AttachChild(head);
            }
            scene = shape.scene;
        }
        const std::string path = "Scenes/" + scene;
        if (!SaveScene(folder, path, root)) return false;
        // The same Urn(2, n) stands in "SceneGraphAsset" of the model that shows this scene.
        // Changing the order of the turns here without Models() would give models each other's
        // shapes.
        assets.push_back({keep(Urn(2, n)), keep(scene), keep(path), "kestrion-scenegraph", nullptr});
    }
    // The camera filter's passes, the only post effect the lane dash asks
    // for; the chain's other effects find no material and are left out.
    size_t pass = 0;
    for (const venuekit::FinishEffectSource& effect : venuekit::kFinishEffectSources) {
        // rfind with position 0 can match just at the beginning, so this keeps the names that
        // start with the prefix.
        if (std::string(effect.name).rfind("PostEffectCameraFilter_", 0) != 0) continue;
        // The pass number grows only for passes that are kept, so their asset names follow each
        // other without gaps. The effect's name and source point into the venue kit's table and
        // need no copy; the path is built here and does.
        assets.push_back({keep(Urn(4, pass++)), effect.name, keep(std::string("effects/") + effect.name + ".fx"),
                          "fx-shader", effect.source});
    }
    size_t n = 0;
    for (const FlatModelText& model : Models()) {
        // The list from Models() lives just as long as this loop, while the assets are written
        // after it, so the name, path and text of each model are copied into the storage first.
        assets.push_back({keep(Urn(1, n++)), keep(model.name), keep("Models/" + model.name + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    }
    return worldgen::WriteWorldAssets(folder, assets);
}

// Adds the post effect section to the end of a settings file that WriteHighwayKitLookingFrom has
// just made. WriteLaneDash does not call it for a Config.ini that was there before, so a user's
// own settings are not touched here.
bool AddPostEffects(const std::string& settings, std::string& reason) {
    std::string text;
    if (!ReadDiskFile(settings, text)) {
        reason = "cannot read the Config.ini it wrote";
        return false;
    }
    // A second section of the same name would leave it open which one counts, so the function
    // stops instead of adding one.
    if (text.find("[PostEffect]") != std::string::npos) {
        reason = "the Config.ini it wrote already has post effects";
        return false;
    }
    // Without a final newline the section's header would be joined to the last setting and not be
    // read as a header.
    if (!text.empty() && text.back() != '\n') text += "\n";
    text += "[PostEffect]\nPostEffect=true\nDepthEffect=false\n";
    return toolcli::WriteFile(settings, text, &reason);
}

}  // namespace
}  // namespace lanedashkit

// Writes the whole kit in an order that matters in places: the folders first, the world with its
// assets, the font and the bank, then the highway kit with its Config.ini, which the post effects
// are added to. On failure it returns false with a reason, while files written so far stay and
// their paths may already be in "written".
bool WriteLaneDash(const std::string& folder, std::string& written, std::string& reason) {
    using namespace lanedashkit;
    // Kept in a variable because the asset list in WriteWorld points into this text.
    const std::string messages = MessagesText();
    if (!worldgen::MakeFolders(folder, {"asset-web-metadata", "Minigames", "Models", "Blocks", "Scenes", "Actors", "Sequences",
                                    "Scripts", "Textures", "effects", "Data/Audio", kConfigFolder}) ||
        !WriteWorld(folder, messages)) {
        reason = "cannot write the messages document and the mesa's block";
        return false;
    }
    fontgen::FontFiles font;
    std::string error;
    // The two calls report differently: BuildFont sets the reason itself, WriteFile sets the
    // separate error. An empty reason below therefore means that the file could not be written; a
    // reason already set is kept.
    if (!fontgen::BuildFont(fontgen::FontOptions(), font, reason) ||
        !toolcli::WriteFile(folder + "/" + kFontFile, font.font.data(), font.font.size(), &error)) {
        if (reason.empty()) reason = "cannot write the world texts' font: " + error;
        return false;
    }
    const std::vector<uint8_t> bank = BankBytes();
    // The empty check comes first, so a bank that could not be built does not leave an empty file
    // behind.
    if (bank.empty() || !bankgen::WriteBytesToFile(folder + "/" + kBankFile, bank)) {
        reason = "cannot write the sound bank";
        return false;
    }
    // One path to a line, appended to what the caller already has. The highway kit and the two
    // configurations add theirs further down.
    written += folder + "/" + kBankFile + "\n";
    written += folder + "/" + kFontFile + "\n";
    written += folder + "/" + kMessagesFile + "\n";
    written += folder + "/" + kBlockFile + "\n";
    // The run looks down the track from above and behind the runner; the
    // post effects draw the mesa's layer (the depth pass has nothing to blur
    // here).
    const bool ownSettings = std::filesystem::exists(folder + "/Config.ini");
    // The question whether Config.ini exists has to be asked before this call, because afterwards
    // the file is there in either case. The camera stands at the first point and looks at the
    // second: both have x at -60, so the view runs straight along the track while it falls from
    // 110 to 0.
    if (!WriteHighwayKitLookingFrom(folder, "Camera=-60,-90,110>-60,220,0\n", written, reason)) return false;
    if (!ownSettings && !AddPostEffects(folder + "/Config.ini", reason)) return false;
    if (!songgen::WriteRecordModels(folder)) {
        reason = "cannot write the models of the players' records";
        return false;
    }
    // The guitar's configuration is written first, then the bass one; both go into the same folder
    // under different names.
    for (bool bass : {false, true}) {
        const std::string path =
            folder + "/" + kConfigFolder + "/" + (bass ? "MST_BassConfig.xml" : "MST_Config.xml");
        if (!toolcli::WriteFile(path, ConfigText(bass), &reason)) return false;
        written += path + "\n";
    }
    return true;
}

// Sorts the picture's bright pixels by colour and reports the sums in one line. A pixel counts
// once at most, for the first colour that fits, so the order of the list below decides between
// colours that lie close together. The text stays as it was when the picture cannot be loaded.
bool CountLaneDashShotColours(const std::string& path, std::string& text, std::string& reason) {
    KitPicture picture;
    if (!picture.Load(path, reason)) return false;
    const unsigned char* pixels = picture.Pixels();
    const int width = picture.Width(), height = picture.Height();
    // A shape's pixels keep its colour's proportions under any light; dark
    // pixels say nothing of their colour.
    std::vector<const float*> colours = {kLaneDashRunnerColour, kLaneDashLowColour, kLaneDashHighColour,
                                         kLaneDashEffectColour, kLaneDashLogoColour};
    // The loop variable has to be a reference: the list keeps pointers into the table, and
    // pointers into a copy would be invalid after each turn.
    for (const auto& lane : lanedashkit::kLaneShapeColours) colours.push_back(lane.data());
    std::vector<size_t> counts(colours.size(), 0);
    for (size_t at = 0; at < size_t(width) * size_t(height); ++at) {
        const stbi_uc* p = pixels + at * 3;
        const float brightest = float(std::max({p[0], p[1], p[2]}));
        // Lower than the 200 of CountHudPixels, because these shapes may stand in dim light. It
        // also leaves out black, which has no proportions to compare.
        if (brightest < 40.0f) continue;
        for (size_t kind = 0; kind < colours.size(); ++kind) {
            const float* c = colours[kind];
            const bool near = HasColourProportions(p, brightest, c, 0.06f);
            if (near) {
                ++counts[kind];
                break;
            }
        }
    }
    size_t lanes = 0;
    // The first five counts are the runner, the low and high obstacles, the effects and the logo;
    // the lanes begin at 5. Another colour put before the lanes needs a new start here.
    for (size_t k = 5; k < counts.size(); ++k) lanes += counts[k];
    // The low and the high obstacles are compared apart but reported as one number, as are the six
    // lanes.
    text = "runner " + std::to_string(counts[0]) + ", obstacles " + std::to_string(counts[1] + counts[2]) +
           ", lanes " + std::to_string(lanes) + ", effects " + std::to_string(counts[3]) + ", logo " +
           std::to_string(counts[4]) + "\n";
    return true;
}

}  // namespace minigamekit
