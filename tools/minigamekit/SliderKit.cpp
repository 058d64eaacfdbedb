// The block slider's files (its two configurations, messages document, the
// block with the game entity and every entity its board reaches, the cube
// and effect models with their scenes, actors and sequences, the colour
// textures) and the board run that places and drops cubes by itself on the
// recording world.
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
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/stream/KyStream.h"
#include "game/minigames/common/ConditionalMessages.h"
#include "game/minigames/framework/Minigame.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/slider/SuperSlider.h"
#include "game/minigames/slider/SuperSliderBackground.h"
#include "game/minigames/slider/SuperSliderBoard.h"
#include "tools/common/ToolCli.h"
#include "tools/highwaykit/HighwayKit.h"
#include "tools/highwaykit/KitWriter.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/minigamekit/BeatMusicBank.h"
#include "tools/minigamekit/HudMovie.h"
#include "tools/minigamekit/MinigameKit.h"
#include "tools/songgen/SongFolder.h"
#include "tools/worldgen/WorldWriter.h"
#include "tov/Math/Random.h"

namespace minigamekit {
// Its own namespace: the unity build joins this file with the other kits'.
namespace sliderkit {

using worldgen::BlockEntity;
using worldgen::BlockValue;
using worldgen::FlatModelText;
using worldgen::ModelProperty;

// These paths are relative to the kit's folder. WriteSlider writes to them, and RunSliderBoard
// reads this one and the messages back through the same constants, so a change here moves both
// ends at once.
const char* kSliderConfigFile = "Data/TQAssets/TQ_ZazoDoror/SuperSlider/SuperSlider_Config.xml";
const char* kSliderBassConfigFile = "Data/TQAssets/TQ_ZazoDoror/SuperSlider/SuperSlider_BassConfig.xml";
// One string in three roles: the file on disk, the asset's path in the world, and the name under
// which RunSliderBoard gives the text to the recording services before the loader is called with
// that same name.
const char* kSliderMessagesFile = "Minigames/SuperSlider_Messages.xml";
const char* kSliderBlockFile = "Blocks/MinigameSuperSlider.xblock";
const char* kSliderBankName = "SuperSlider";
const char* kSliderBankFile = "Data/Audio/SuperSlider.bnk";
// The HUD movie (the minigames' shared one): its asset number and file.
constexpr int kSliderHudMovie = 5;
const char* kSliderHudMovieFile = "UI/SuperSlider_Hud.gfx";

// The game music: four beats at 120 bpm, a marker on each, the beat that
// moves the cubes down; the game entity's Lua behaviour loads the bank as
// the game starts.
std::vector<uint8_t> SliderBankBytes() {
    // 0.5 s a beat is the 120 bpm named above, so the four beats last 2 s. RunSliderBoard does not
    // use this music; it makes beats of its own, 1.5 s apart.
    return BeatMusicBankBytes({kSliderBankName, "Mus_superslider", "Play_Mus_superslider", 4, 0.5f, 196.0f});
}

constexpr uint32_t kSliderTQGameModel = 0x7E5A0001;
constexpr uint32_t kSliderActorMixin = 0x48CCC02D;
constexpr uint32_t kSliderAssetMeshMixin = 0xBD4F8E8E;
constexpr uint32_t kSliderRenderedMixin = 0xE013EDCD;
constexpr uint32_t kSliderActorFileProperty = 0x12383CEA;
constexpr uint32_t kSliderSceneAssetProperty = 0x770E5FC6;

// The game entity's references and lists, and the properties of the
// entities they hold. Names no other model of the kits uses.
constexpr uint32_t kScoreMarker = 0xE7E49DE2, kDropGuide = 0x5B1BD972, kBoardPlane = 0x1E3EB112,
                   kBoardPieces = 0xD469E778, kMarkers = 0x1DCE0D84, kTextureHolders = 0xEA7B4055,
                   kSweep = 0x0903B4DC, kBlockSpawn = 0x3AFCC060, kFlare = 0x40D9C93A,
                   kScoreTarget = 0x6D81FDB4, kSweepLight = 0xF8A80748, kSpare = 0x0472B4FC,
                   kCatches = 0xDE95597B, kColourEffects = 0x2A48CC6F, kLandingMarkers = 0x2ED07088,
                   kHighlights = 0x2599D9F8, kWallPieces = 0x03B52B93, kMarkerIndex = 0x6F790D84,
                   kSlotIndex = 0xEFC04AB2, kPairString = 0xEBDBBF57, kPairFirst = 0x87BB61DB,
                   kSequenceName = 0x3FF293C8, kTextureAsset = 0x85D394E6,
                   kBackdrop = SuperSlider_Background::kBackgroundProperty,
                   kBoardAnchor = SuperSlider_Background::kAnchorProperty;
// Where the anchor stands: the board's first cell is half a cube beside
// it, in front of the camera the game starts at (-326.9, -51.3, 110.5),
// which looks along +x at the board's plane.
constexpr const char* kAnchorPosition = "<5, -11, 55>";

// The last group is eight fixed digits and four of `n`, so 5 ends in 33010005. From 10000 on the
// numbers would start again at 0000 and two assets would share one urn, so the folder has to stay
// below that. SliderWriteWorld gives out 1, 3, 4 and 5 by hand and counts on from 10.
std::string SliderUrn(int n) {
    char urn[64];
    // Twelve digits in the last group, however many assets the folder has.
    std::snprintf(urn, sizeof(urn), "urn:uuid:5f000000-0000-4000-8000-00003301%04d", n % 10000);
    return urn;
}

// `pattern` has to hold exactly one conversion, and it has to be for an int: "Plane03:%d" with 2
// gives Plane03:2, and "%02d" with 3 gives 03. The result is cut at 95 characters, far more than
// the names made here need.
std::string SliderFormat(const char* pattern, int value) {
    char text[96];
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}

// A single reference is filled in the block with an empty key. The list kind below takes one value
// for each entry, with the entry's index as its key, so a property moved from one kind to the
// other needs the matching change in SliderBlockText.
ModelProperty SliderRef(const char* name, uint32_t id) { return {name, id, "EntityRef", "", "Mutable"}; }
ModelProperty SliderRefs(const char* name, uint32_t id) { return {name, id, "AssocEntityRef", "", "Mutable"}; }
ModelProperty SliderPointProperty(const char* name, uint32_t id) { return {name, id, "Point3", "<0, 0, 0>", "Mutable"}; }
// The ids are the game's own constants and not copies, so the written models follow the game code.
// Visible starts as true: an entity that has to begin unseen says so itself, as SliderBlockText
// does with `hidden`.
std::vector<ModelProperty> SliderPlaced() {
    return {SliderPointProperty("Position", slider::kPositionProperty), SliderPointProperty("Rotation", slider::kDirectionProperty),
            {"Scale", slider::kScaleProperty, "Float32", "1", "Mutable"},
            {"Visible", slider::kVisibleProperty, "Boolean", "true", "Mutable"}};
}

// Each name becomes a square bar of `size` at the root's origin, so several would lie on top of
// one another. That suits the shapes that come here, which have one node each; the cube and the
// backdrop have functions of their own. An empty list gives a bare root.
KyPointer<KyNode> SliderScene(const std::string& name, const std::vector<std::string>& nodes, float size) {
    const float white[3] = {0.9f, 0.9f, 0.9f};
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString(name.c_str()));
    for (const std::string& node : nodes) {
        root->AttachChild(highwaykit::BuildBar(node.c_str(), size, size, white[0], white[1], white[2]));
    }
    return root;
}

// The backdrop behind the board (the entity stands 6 units behind the
// board's plane): "bg01:0" a dark plate behind the twelve rows and eight
// columns, "bg01:3" a thin frame line under them, and under each column
// its number's plate ("01" ..) before the hand's plate ("Plane03:" right,
// "Plane04:" left).
// The cube: "ChamferBox01" is the drawn face, white under the colourising
// material, whose "SelectedColor" datum the game tints with the cube's
// colour; "Editable Poly", the fade layer, draws nothing in the kit.
KyPointer<KyNode> SliderCubeScene(const std::string& name, float size) {
    const float white[3] = {0.9f, 0.9f, 0.9f};
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString(name.c_str()));
    KyPointer<KyNode> fade = new KyNode();
    fade->SetName(KyFixedString("Editable Poly"));
    root->AttachChild(fade);
    // The bar is a node whose first child is taken for the drawn object. The node is called
    // ChamferBox01Frame to leave ChamferBox01 to the drawn object itself; with one name on both, a
    // search by name could stop at the node, which has no tint to set.
    KyPointer<KyNode> bar = highwaykit::BuildBar("ChamferBox01Frame", size, size, white[0], white[1], white[2]);
    auto* face = KyDynamicCast<KyRenderObject>(bar->GetAt(0));
    // If the first child is no render object the cast gives null, and the cube is returned as a
    // plain bar, without the tint or the colourising material.
    if (face != nullptr) {
        face->SetName(KyFixedString("ChamferBox01"));
        KyPointer<KyColorExtraData> tint = new KyColorExtraData();
        tint->SetName(KyFixedString("SelectedColor"));
        // White leaves the face as it is drawn until the game puts a cube's colour here.
        tint->SetValue(1.0f, 1.0f, 1.0f, 1.0f);
        face->AddExtraData(tint);
        face->ApplyMaterialAndActivate(KyMaterial::GetOrCreateMaterial(KyFixedString("TQColorizeMaterial")));
    }
    root->AttachChild(bar);
    return root;
}

// Column i is centred at y = -16 - 10 i. The anchor stands at y -11 and half a cube of 10 further
// is -16, so the fourth column (i = 3) comes to -46. The anchor's place, the cube's size and these
// numbers belong together: a change to one of them alone would put the numbers beside their
// columns.
KyPointer<KyNode> SliderBackdropScene(const std::string& name) {
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString(name.c_str()));
    // x decides what covers what, as the camera looks along +x. The numbers at -1.0 lie in front
    // of the hands' plates at -0.5, and those in front of the dark plate at 0; on one and the same
    // x they would compete for the same depth.
    auto plate = [&](const std::string& node, float width, float height, float r, float g, float b,
                     float x, float y, float z) {
        KyPointer<KyNode> bar = highwaykit::BuildBar(node.c_str(), width, height, r, g, b);
        bar->SetTranslate(KyPoint3{x, y, z});
        root->AttachChild(bar);
    };
    // Eight columns of 10 run from y -11 to -91, so -51 is their middle. 84 by 124 is the 80 by
    // 120 of the cells with 2 units more on each side.
    plate("bg01:0", 84.0f, 124.0f, 0.10f, 0.12f, 0.25f, 0.0f, -51.0f, 115.0f);
    plate("bg01:3", 84.0f, 2.0f, 0.6f, 0.6f, 0.7f, -0.5f, -51.0f, 54.0f);
    for (int i = 0; i < SuperSlider_Background::kPlanes; ++i) {
        const float y = -16.0f - 10.0f * float(i);
        // Both hands' plates of a column take the same place, so with both visible they would
        // overlap. The colour of the Plane03 plates is searched for again in
        // CountSliderShotColours, which has its own copy of the three numbers; the two have to
        // change together.
        plate(SliderFormat("Plane03:%d", i), 9.0f, 9.0f, 0.25f, 0.55f, 0.95f, -0.5f, y, 33.0f);
        plate(SliderFormat("Plane04:%d", i), 9.0f, 9.0f, 0.95f, 0.55f, 0.25f, -0.5f, y, 33.0f);
        plate(SliderFormat("%02d", i + 1), 5.0f, 5.0f, 0.95f, 0.95f, 0.95f, -1.0f, y, 33.0f);
    }
    return root;
}

// One drawn model: its scene's nodes, its actor's sequences (none: no
// actor) and its own properties.
struct SliderShape {
    // This is also the name of the scene, actor and flat model files, and the one by which the
    // block's entities ask for their model, so it has to be unique in the list.
    std::string model;
    uint32_t id;
    std::vector<std::string> nodes;
    // These are also file names under Sequences. Shapes may share one, and it is then written
    // once. The position in the list becomes the event code in the actor file.
    std::vector<std::string> sequences;
    std::vector<ModelProperty> extra;
};

// The index of 0 is just the default. SliderBlockText gives each entity its own, so that the six
// highlights, for one, can be told apart.
std::vector<ModelProperty> SliderIndexed() {
    return {{"SliderSlotIndex", kSlotIndex, "UInt32", "0", "Mutable"},
            {"SliderSequenceName", kSequenceName, "String", "", "Mutable"}};
}

// The list of drawn shapes, built afresh at each call. SliderWriteWorld makes the files from it,
// and SliderBlockText adds a hidden entity for each shape it has not placed, so a shape added here
// gets its scene, model and entity without further code. A link from the game entity is a separate
// step, in SliderGameModel and SliderBlockText.
std::vector<SliderShape> SliderShapes() {
    std::vector<SliderShape> shapes;
    shapes.push_back({"SuperSlider_Cube", slider::kCubeModel,
                      {"Editable Poly", "ChamferBox01", "SuperSlider_Box07"}, {}, {}});
    // The explosions by colour and level; the purple set's largest is the
    // orange one's model.
    std::set<std::string> explosions;
    // Six colours by three levels ask for 18 names. The set drops the repeats, which would
    // otherwise write one model twice under two ids.
    for (int colour = 0; colour < 6; ++colour)
        for (int level = 0; level < 3; ++level) explosions.insert(SuperSliderExplosionModel(colour, level));
    // The ids follow the set's sorted order, so a new name shifts the ids of those after it; the
    // block asks for models by name and is not affected. At most 18 are handed out, which ends at
    // 0x53530111 and stays clear of the marker's 0x53530201.
    uint32_t id = 0x53530100;
    for (const std::string& name : explosions) {
        std::vector<ModelProperty> named = {{"SliderSequenceName", kSequenceName, "String", "explode", "Mutable"}};
        shapes.push_back({name, id++, {"Flash"}, {"explode"}, named});
    }
    // A row's sequence goes both into the actor's list and into the default of SliderSequenceName,
    // so the entities of these models need no value of their own for it. Spellings such as
    // blockspawing are file names as well and have to stay the same wherever they appear.
    const struct {
        const char* name;
        uint32_t id;
        const char* sequence;
    } spawned[] = {{"SuperSlider_Distortion0", 0xC1F65599, "distortion"},
                   {"SuperSlider_Distortion1", 0xC1F35599, "distortion"},
                   {"SuperSlider_Distortion2", 0xC1F45599, "distortion"},
                   {"SuperSlider_Growth", 0x5CF661F9, "growing_up"},
                   {"SuperSlider_RowMarker", 0xD2392D9A, "row"},
                   {"SuperSlider_Link", 0xCDDEF216, "block_linking"},
                   {"SuperSlider_DropTrail", 0x594EE105, "trail"},
                   {"SuperSlider_BoardSpawn", 0x4B87F388, "blockspawing"}};
    for (const auto& shape : spawned) {
        std::vector<ModelProperty> named = {{"SliderSequenceName", kSequenceName, "String", shape.sequence, "Mutable"}};
        shapes.push_back({shape.name, shape.id, {"Effect"}, {shape.sequence}, named});
    }
    shapes.push_back({"SuperSlider_Marker", 0x53530201, {"Arrow"}, {},
                      {{"SliderMarkerIndex", kMarkerIndex, "UInt32", "0", "Mutable"}}});
    shapes.push_back({"SuperSlider_LandingMarker", 0x53530202, {"Ring"}, {}, SliderIndexed()});
    shapes.push_back({"SuperSlider_Highlight", 0x53530203, {"Bubble"}, {"highlight"}, SliderIndexed()});
    shapes.push_back({"SuperSlider_Wall", 0x53530204, {"Wall"}, {"wall_open"}, SliderIndexed()});
    shapes.push_back({"SuperSlider_ColourEffect", 0x53530205, {"Spark"}, {"land"}, SliderIndexed()});
    std::vector<ModelProperty> pair = {{"SliderPairString", kPairString, "UInt32", "0", "Mutable"},
                                       {"SliderPairFirst", kPairFirst, "Boolean", "false", "Mutable"}};
    shapes.push_back({"SuperSlider_Catch", 0x53530206, {"Catch"}, {"catch"}, pair});
    shapes.push_back({"SuperSlider_ScoreMarker", 0x53530207, {"Score"}, {}, {}});
    shapes.push_back({"SuperSlider_DropGuide", 0x53530208, {"Plane02"}, {}, {}});
    shapes.push_back({"SuperSlider_BoardPlane", 0x53530209, {"Plane04"}, {}, {}});
    shapes.push_back({"SuperSlider_BoardPiece", 0x5353020A, {"Editable Poly"}, {}, {}});
    shapes.push_back({"SuperSlider_Sweep", 0x5353020B, {"Sweep"}, {"sweep"}, {}});
    shapes.push_back({"SuperSlider_BlockSpawn", 0x5353020C, {"Spawn"}, {"blockspawing"}, {}});
    shapes.push_back({"SuperSlider_Flare", 0x5353020D, {"Flare"}, {"readyspawingflare"}, {}});
    // The backdrop: its two board nodes, both hands' plane sets and the
    // twenty numbers the background shows one a column.
    std::vector<std::string> backdrop = {"bg01:0", "bg01:3"};
    for (int i = 0; i < SuperSlider_Background::kPlanes; ++i) {
        backdrop.push_back(SliderFormat("Plane03:%d", i));
        backdrop.push_back(SliderFormat("Plane04:%d", i));
        backdrop.push_back(SliderFormat("%02d", i + 1));
    }
    shapes.push_back({"SuperSlider_Backdrop", 0x5353020E, backdrop, {}, {}});
    shapes.push_back({"SuperSlider_BoardAnchor", 0x5353020F, {"Anchor"}, {}, {}});
    return shapes;
}

// SliderBlockText repeats these property names as plain strings, so a renamed property needs the
// same change there. Overlay, SliderSweepLight and SliderSpare get no value in the block and stay
// empty references.
FlatModelText SliderGameModel() {
    namespace mp = minigame_property;
    FlatModelText game{"TQMinigame_SuperSlider", 0x53530000, {{"TQGame", kSliderTQGameModel}}, {}, {}};
    // The behaviour's source is the model's name. The script asset that SliderWriteWorld registers
    // carries the same name with Ese in front and is made to load SuperSlider.bnk, so these names
    // belong together.
    worldgen::ModelBehavior loadBank;
    loadBank.name = "OnGameStart";
    loadBank.id = 0x53534380;
    loadBank.source = "TQMinigame_SuperSlider";
    game.behaviors = {loadBank};
    game.properties = {{"State", mp::kState, "SInt32", "0", "Mutable"},
                       {"ScoreTable", mp::kScoreTable, "SInt32", "0", "Mutable"},
                       {"Cover", mp::kCover, "Boolean", "false", "Mutable"},
                       {"ResumeRequest", mp::kResumeRequest, "Boolean", "false", "Mutable"},
                       {"ViewSwitch", mp::kViewSwitch, "SInt32", "0", "Mutable"},
                       SliderRef("UiMovie", mp::kUiMovie),
                       SliderRef("Overlay", mp::kOverlay),
                       SliderRef("BoundCamera", mp::kSceneCamera),
                       {"MessagesAsset", mp::kMessagesAsset, "String", "", "Mutable"},
                       {"TitleTimeout", 0x10798FC8, "Float32", "30", ""},
                       {"AttractBoards", 0xD03406B1, "Float32", "10", ""},
                       {"AttractReturn", 0x2F3CB022, "Float32", "10", ""},
                       {"BoardsTime", 0x4909DC18, "Float32", "5", ""},
                       SliderRef("SliderScoreMarker", kScoreMarker),
                       SliderRef("SliderDropGuide", kDropGuide),
                       SliderRef("SliderBoardPlane", kBoardPlane),
                       SliderRefs("SliderBoardPieces", kBoardPieces),
                       SliderRefs("SliderMarkers", kMarkers),
                       SliderRefs("SliderTextureHolders", kTextureHolders),
                       SliderRef("SliderSweep", kSweep),
                       SliderRef("SliderBlockSpawn", kBlockSpawn),
                       SliderRef("SliderFlare", kFlare),
                       SliderRef("SliderScoreTarget", kScoreTarget),
                       SliderRef("SliderSweepLight", kSweepLight),
                       SliderRef("SliderSpare", kSpare),
                       SliderRefs("SliderCatches", kCatches),
                       SliderRefs("SliderColourEffects", kColourEffects),
                       SliderRefs("SliderLandingMarkers", kLandingMarkers),
                       SliderRefs("SliderHighlights", kHighlights),
                       SliderRefs("SliderWallPieces", kWallPieces),
                       SliderRef("SliderBackdrop", kBackdrop),
                       SliderRef("SliderBoardAnchor", kBoardAnchor)};
    return game;
}

// Models without a scene of their own, so SliderWriteWorld writes them in a separate loop, with no
// mesh or actor. The two Give functions are handed the model itself, so they have to run before it
// is copied into the returned list.
std::vector<FlatModelText> SliderPlainModels() {
    FlatModelText holder{"SuperSlider_TextureHolder", 0x53530300, {},
                         {{"SliderSlotIndex", kSlotIndex, "UInt32", "0", "Mutable"},
                          {"SliderTexture", kTextureAsset, "AssetID", "", "Mutable"}}, {}};
    FlatModelText hud{"SuperSlider_Hud", 0x53530301, {},
                      {{"TitleReady", minigame_property::kTitleReady, "Boolean", "true", "Mutable"}}, {}};
    GiveHudMovie(hud, SliderUrn(kSliderHudMovie));
    FlatModelText camera{"SuperSlider_Camera", 0x53530302, {}, SliderPlaced(), {}};
    GiveMinigameCamera(camera);
    return {SliderGameModel(), holder, hud, camera};
}

// The game entity has id 1 but is made last, because its references hold the ids of the others,
// which are known only once those have been added; hence the count from 2. `textureUrns` has to
// hold six urns in the order of the colours.
std::string SliderBlockText(const std::vector<std::string>& textureUrns) {
    uint32_t next = 2;
    std::vector<BlockEntity> entities;
    // Returns the id of the entity just added, as text, and moves on to the next number. The
    // caller puts that text into a property of the game entity to link the two; where the result
    // is dropped, the entity is in the block but the game entity does not refer to it.
    auto add = [&](const std::string& model, std::vector<BlockValue> values) {
        entities.push_back({model, worldgen::DataIdText(next), "1", std::move(values)});
        return worldgen::DataIdText(next++);
    };
    const BlockValue hidden = {"Visible", "false", ""};
    std::vector<BlockValue> game = {{"MessagesAsset", SliderUrn(1), ""}};
    for (int i = 0; i < SuperSlider_Board::kMarkers; ++i) {
        game.push_back({"SliderMarkers", add("SuperSlider_Marker", {hidden, {"SliderMarkerIndex", std::to_string(i), ""}}),
                        std::to_string(i)});
    }
    // The loop's number is written twice, as SliderSlotIndex on the entity and as the key of the
    // list entry, so the entity and the list agree on which slot it is.
    auto indexed = [&](const char* list, const char* model, int count) {
        for (int i = 0; i < count; ++i) {
            game.push_back({list, add(model, {hidden, {"SliderSlotIndex", std::to_string(i), ""}}), std::to_string(i)});
        }
    };
    indexed("SliderLandingMarkers", "SuperSlider_LandingMarker", 6);
    indexed("SliderHighlights", "SuperSlider_Highlight", 6);
    indexed("SliderWallPieces", "SuperSlider_Wall", 4);
    indexed("SliderColourEffects", "SuperSlider_ColourEffect", 12);
    // Two catches for each of six strings. Entry 7 gets string 3 (7 / 2) and, as 7 is odd, is not
    // the first of its pair.
    for (int i = 0; i < 12; ++i) {
        game.push_back({"SliderCatches",
                        add("SuperSlider_Catch", {hidden,
                                                  {"SliderPairString", std::to_string(i / 2), ""},
                                                  {"SliderPairFirst", i % 2 == 0 ? "true" : "false", ""}}),
                        std::to_string(i)});
    }
    for (int colour = 0; colour < 6; ++colour) {
        game.push_back({"SliderTextureHolders",
                        add("SuperSlider_TextureHolder", {{"SliderSlotIndex", std::to_string(colour), ""},
                                                          {"SliderTexture", textureUrns[size_t(colour)], ""}}),
                        std::to_string(colour)});
    }
    for (int i = 0; i < 4; ++i) game.push_back({"SliderBoardPieces", add("SuperSlider_BoardPiece", {}), std::to_string(i)});
    // One entity is both the score marker and the score target. The two references carry the same
    // id, so moving it moves both.
    const std::string score = add("SuperSlider_ScoreMarker", {});
    game.push_back({"SliderScoreMarker", score, ""});
    game.push_back({"SliderScoreTarget", score, ""});
    game.push_back({"SliderDropGuide", add("SuperSlider_DropGuide", {hidden}), ""});
    game.push_back({"SliderBoardPlane", add("SuperSlider_BoardPlane", {}), ""});
    game.push_back({"SliderSweep", add("SuperSlider_Sweep", {hidden}), ""});
    game.push_back({"SliderBlockSpawn", add("SuperSlider_BlockSpawn", {hidden}), ""});
    game.push_back({"SliderFlare", add("SuperSlider_Flare", {hidden}), ""});
    game.push_back({"UiMovie", add("SuperSlider_Hud", {}), ""});
    // x 6 is beyond the anchor's 5 for a camera that looks along +x, which keeps the backdrop
    // behind the cubes. It starts visible, while the anchor on the next line is hidden and serves
    // by its position.
    game.push_back({"SliderBackdrop", add("SuperSlider_Backdrop", {{"Position", "<6, 0, 0>", ""}}), ""});
    game.push_back({"SliderBoardAnchor", add("SuperSlider_BoardAnchor", {hidden, {"Position", kAnchorPosition, ""}}), ""});
    game.push_back({"BoundCamera", add("SuperSlider_Camera", {{"Position", "<-120, -35, 60>", ""}}), ""});
    // One hidden entity of every drawn model the block holds none of: the
    // pool finds a model it spawns (the cubes, explosions and effects) only
    // when the block has loaded its scene.
    std::set<std::string> placed;
    for (const BlockEntity& entity : entities) placed.insert(entity.model);
    for (const SliderShape& shape : SliderShapes()) {
        // insert tells through `second` whether the model was new. The shapes placed above are
        // passed over, and the others, SuperSlider_Cube among them, get one hidden entity each.
        if (placed.insert(shape.model).second) add(shape.model, {hidden});
    }
    // Goes to the front, so the block opens with the game entity. `game` is copied here, so a
    // reference pushed after this line would be lost.
    entities.insert(entities.begin(), BlockEntity{"TQMinigame_SuperSlider", worldgen::DataIdText(1), "1", game});
    return worldgen::WriteBlock(entities);
}

// A condition can hold several messages, as the first one does with two. RunSliderBoard loads the
// same text back from the folder.
std::string SliderMessagesText() {
    return "<root>\n"
           "  <messages condition=\"ClearCondition\"><message>Board cleared!</message>"
           "<message>All gone!</message></messages>\n"
           "  <messages condition=\"LevelUpCondition\"><message>Level up!</message></messages>\n"
           "</root>\n";
}

// Eight columns over twelve rows with two bottom rows; groups of four
// explode; six levels, the strings of the fourth and later dealt in
// threes; each new level after four explosions, a new bottom row every 12,
// 16 or 20 s (at once while no cube stands on another). Quick:
// a new level every explosion and a new bottom row every 4 s, so a game is
// won and lost in well under a minute.
std::string SliderConfigText(bool bass, bool quick) {
    // `bass` changes only the strings of the levels, and `quick` only the explosions a level takes
    // and the times between new rows. Everything else is shared, so a setting added here reaches
    // both configurations.
    std::ostringstream xml;
    xml << "<SuperSlider>\n  <GameConfig>\n";
    // Some numbers are tied to others in the kit: ColumnNumber to the backdrop's width and to
    // position_end below, RowNumber to the thirteen GrowUpTime entries, ExplodeNumber to the first
    // bubble and distortion levels. CubeScale 0.1 turns the cube's 92 units into 9.2 in a cell of
    // 10, which leaves a gap of 0.8 between neighbours.
    const char* settings[][2] = {
        {"ColumnNumber", "8"},          {"RowNumber", "12"},         {"PreRowNumber", "2"},
        {"GameTime", "120"},            {"ExplodeNumber", "4"},      {"CubeScale", "0.1"},
        {"CubeDropSpeed", "10"},        {"CubeDropMaxSpeed", "30"},  {"CubeGrowUpTime", "1"},
        {"TimeBeforeFalling", "0.2"},   {"TimeAfterFixed", "0.2"},   {"TimeHesitate", "0.3"},
        {"TimeExploding", "0.5"},       {"LevelUpNeedExplosion", quick ? "1" : "4"}, {"MaxLevel", "5"},
        {"GridInitWidth", "8"},         {"GridLevelUpNeed", "3"},    {"GridLevelUpIncreasement", "0"},
        {"ComboLastTime", "1"},         {"CenterScoreDisappearTime", "1.5"},
        {"SpawnMostColorCubePossibility", "0.1"}, {"NewArrivalIdleTime", "0.1"}};
    for (const auto& setting : settings) {
        xml << "    <" << setting[0] << ">" << setting[1] << "</" << setting[0] << ">\n";
    }
    xml << "  </GameConfig>\n  <LevelGeneration>\n";
    // The bass lists keep to strings 1 to 4, while the other configuration reaches 5 in its third
    // level and 6 in its fourth. The first level and the last two are the same for both. The loop
    // below needs all six entries.
    const char* strings[6] = {bass ? "1,2,3" : "1,2,3", bass ? "1,2,4" : "2,3,4", bass ? "1,3,4" : "3,4,5",
                              bass ? "2,3,4" : "4,5,6", "1,2,3", "1,2,4"};
    // The loop counts from 0, as the board does, and the level attribute from 1, so MaxLevel 5
    // above is the sixth level. The score goes up with it, from 1000 to 6000.
    for (int level = 0; level < 6; ++level) {
        xml << "    <Level level=\"" << level + 1 << "\" speed=\"1\" position_start=\"1\" position_end=\"8\" "
            << "bottom_blocks_interval=\"10\" bottom_spawn=\"0.6\" bottom_duplicate=\"0.3\" "
            << "colorful_interval=\"20\" score=\"" << (level + 1) * 1000 << "\" available_string=\""
            << strings[level] << "\" bottom_available_position=\"1,8\" bottom_available_string=\""
            << strings[level] << "\"/>\n";
    }
    // Four is the smallest group that explodes, so both tables start there. The three bubble
    // levels are as many as the explosion levels SliderShapes asks for. A group of 7 is past the
    // second bubble level's 6 and short of the third's 9.
    xml << "  </LevelGeneration>\n  <FixedColorNumberSystem>\n    <Enabled>1</Enabled>\n"
        << "    <BeginLevel>4</BeginLevel>\n    <ColorNumber>3</ColorNumber>\n"
        << "    <ChangeCubeToAvailableColor>1</ChangeCubeToAvailableColor>\n  </FixedColorNumberSystem>\n"
        << "  <BubbleLevel>\n    <Level min_block_number=\"4\"/>\n    <Level min_block_number=\"6\"/>\n"
        << "    <Level min_block_number=\"9\"/>\n  </BubbleLevel>\n"
        << "  <DistortionLevel>\n    <Level min_block_number=\"4\"/>\n    <Level min_block_number=\"7\"/>\n"
        << "  </DistortionLevel>\n  <GrowUpTime>\n";
    // By the free rows at the top: 12 s with none, 16 s with one, 20 s
    // with more; and at once while no cube stands on another (all twelve
    // free): the first landing brings the bottom area's row up, so the
    // board never holds only the cubes that fell in one column, which a
    // player who never catches would clear for the bonus whenever four of
    // a colour happened to land one on the other.
    for (int free = 0; free <= 12; ++free) {
        // The conditions are tried from the left, so twelve free rows give 0 in the quick game as
        // well, and `quick` then overrides the other three: one free row is 16 s normally and 4 s
        // when quick. An entry's position in the list is its number of free rows, so the order and
        // the thirteen entries have to stay.
        const char* time = free == 12 ? "0" : quick ? "4" : free == 0 ? "12" : free == 1 ? "16" : "20";
        xml << "    <Time time=\"" << time << "\"/>\n";
    }
    xml << "  </GrowUpTime>\n</SuperSlider>\n";
    return xml.str();
}

// A 2 x 2 uncompressed picture of the cube colour's tint.
std::string SliderTextureBytes(int colour) {
    // A TGA file: an 18-byte header, zero but for the type, the size and the bits per pixel, then
    // four pixels in the order blue, green, red, 30 bytes in all. Width and height are two-byte
    // fields with the low byte first, so the 2 at bytes 12 and 14 is the whole value. The products
    // are cut and not rounded: 0.5 gives 127. A tint has to lie between 0 and 1 to fit its byte.
    const SliderColour tint = slider::CubeTint(colour);
    std::string bytes(18, '\0');
    bytes[2] = 2;  // true colour
    bytes[12] = 2;
    bytes[14] = 2;
    bytes[16] = 24;
    for (int pixel = 0; pixel < 4; ++pixel) {
        bytes += char(int(tint.b * 255.0f));
        bytes += char(int(tint.g * 255.0f));
        bytes += char(int(tint.r * 255.0f));
    }
    return bytes;
}

// The stream saves to the temporary path that WriteThrough hands over and not to `path`. No reason
// is asked for (the nullptr), so the callers say which scene or sequence it was.
bool SliderSave(const std::string& path, KyObject* object) {
    KyStream stream;
    stream.InsertObject(object);
    return toolcli::WriteThrough(path, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                                 nullptr);
}

// Ties an actor to its scene and sequences. The default paths are relative to the Actors folder
// the file goes into. The event codes are the positions in `sequences`, so reordering that list
// changes which code means which sequence; SuperSlider_Growth gets a single line, code 0 with
// growing_up.kf.
std::string SliderKfm(const SliderShape& shape, const std::string& scene) {
    std::string text = ";Kestrion KFM File Version 1.1.0.0\n";
    text += "DEFAULTPATHS#1\nDEFAULTKYFPATH#../Scenes/\nDEFAULTKFPATH#../Sequences/\n";
    text += "MODEL#" + scene + "#" + shape.model + "\n";
    for (size_t id = 0; id < shape.sequences.size(); ++id)
        text += "ANIMATION#EVENTCODE " + std::to_string(id) + "#0#" + shape.sequences[id] + ".kf#INDEX 0\n";
    text += "END_KFM_FILE\n";
    return text;
}

// Gathers the assets in one list and hands it to WriteWorldAssets at the end. Entries with nullptr
// for their text are files this function has put on disk by itself (the movie, textures and
// scenes); the others carry their content with them. A failure returns at once and leaves the
// files written so far in the folder.
bool SliderWriteWorld(const std::string& folder, std::string& reason) {
    // WorldAsset is given bare char pointers, so the texts need an owner until WriteWorldAssets
    // has run. A deque does not move its elements when it grows at the end. A vector would, and
    // pointers into short strings, which are commonly stored inside the string object, would be
    // left dangling.
    std::deque<std::string> storage;
    auto keep = [&storage](std::string text) -> const char* {
        storage.push_back(std::move(text));
        return storage.back().c_str();
    };
    std::vector<std::string> textureUrns;
    std::vector<worldgen::WorldAsset> assets = {
        {keep(SliderUrn(1)), "SuperSlider_Messages", kSliderMessagesFile, "", keep(SliderMessagesText())},
        {keep(SliderUrn(4)), "EseTQMinigame_SuperSlider", "Scripts/EseTQMinigame_SuperSlider.lua", "lua-behavior",
         keep(BeatMusicLoaderScript("EseTQMinigame_SuperSlider", "SuperSlider.bnk"))},
        {keep(SliderUrn(kSliderHudMovie)), "SuperSlider_HudMovie", kSliderHudMovieFile, "scaleform-gfx", nullptr}};
    if (!WriteHudMovie(folder, kSliderHudMovieFile, reason)) return false;
    // Starts above the numbers given out by hand (1, 3, 4 and 5). The six textures take 10 to 15.
    int next = 10;
    for (int colour = 0; colour < 6; ++colour) {
        const std::string path = SliderFormat("Textures/SuperSlider_Colour%d.tga", colour);
        if (!toolcli::WriteFile(folder + "/" + path, SliderTextureBytes(colour), &reason)) return false;
        // The position in this list is the colour's number, by which SliderBlockText picks the urn
        // of each texture holder.
        textureUrns.push_back(SliderUrn(next++));
        assets.push_back({keep(textureUrns.back()), keep(SliderFormat("SuperSlider_Colour%d", colour)), keep(path), "",
                          nullptr});
    }
    // Has to come after the loop, as the block's text quotes all six texture urns.
    assets.push_back({keep(SliderUrn(3)), "MinigameSuperSlider", kSliderBlockFile, "", keep(SliderBlockText(textureUrns))});
    // A set, because shapes share sequences: the three distortion models all name `distortion`,
    // which is then saved once.
    std::set<std::string> sequences;
    for (const SliderShape& shape : SliderShapes()) {
        const std::string scene = shape.model + ".kyf";
        const bool backdrop = shape.model == "SuperSlider_Backdrop";
        // The cube is drawn a hundred units across: the game scales it by
        // CubeScale to its cell.
        const float size = shape.id == slider::kCubeModel ? 92.0f : 1.0f;
        // The cube and the backdrop are drawn by their own functions, so a change to the nodes of
        // either belongs there; the other shapes are drawn from their `nodes`, 1 unit across.
        KyPointer<KyNode> root = backdrop                         ? SliderBackdropScene(shape.model)
                                 : shape.id == slider::kCubeModel ? SliderCubeScene(shape.model, size)
                                                                  : SliderScene(shape.model, shape.nodes, size);
        if (!SliderSave(folder + "/Scenes/" + scene, root)) {
            reason = "cannot write the scene of " + shape.model;
            return false;
        }
        // A shape uses two numbers, for scene and model, or three with an actor, so a new shape
        // moves the urns of all that follow it. The model takes these urns from the same variables
        // and the block asks for models by name, so both keep pointing at the right asset.
        const std::string sceneUrn = SliderUrn(next++);
        assets.push_back({keep(sceneUrn), keep(scene), keep("Scenes/" + scene), "kestrion-scenegraph", nullptr});
        FlatModelText model{shape.model, shape.id, {{"AssetMesh", kSliderAssetMeshMixin}, {"Rendered", kSliderRenderedMixin}},
                            SliderPlaced(), {}};
        for (const ModelProperty& property : shape.extra) model.properties.push_back(property);
        model.properties.push_back({"SceneGraphAsset", kSliderSceneAssetProperty, "AssetID", sceneUrn, "Mutable"});
        // A shape without sequences gets neither the Actor mixin nor an actor file. For the others
        // the mixin is put in front of AssetMesh and Rendered.
        if (!shape.sequences.empty()) {
            model.mixins.insert(model.mixins.begin(), {"Actor", kSliderActorMixin});
            const std::string actorUrn = SliderUrn(next++);
            model.properties.push_back({"ActorFile", kSliderActorFileProperty, "String", actorUrn, "Mutable"});
            assets.push_back({keep(actorUrn), keep(shape.model + "Actor"), keep("Actors/" + shape.model + ".kfm"), "",
                              keep(SliderKfm(shape, scene))});
            sequences.insert(shape.sequences.begin(), shape.sequences.end());
        }
        assets.push_back({keep(SliderUrn(next++)), keep(shape.model), keep("Models/" + shape.model + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    }
    for (const FlatModelText& model : SliderPlainModels()) {
        assets.push_back({keep(SliderUrn(next++)), keep(model.name), keep("Models/" + model.name + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    }
    // Runs when the shapes have all been gone through and the set is complete. The name with .kf
    // is the one SliderKfm wrote into the actor files, so the two have to be formed alike.
    for (const std::string& name : sequences) {
        if (!SliderSave(folder + "/Sequences/" + name + ".kf", highwaykit::BuildSequence(name))) {
            reason = "cannot write the sequence " + name;
            return false;
        }
    }
    if (!worldgen::WriteWorldAssets(folder, assets)) {
        reason = "cannot write the block slider's block and models";
        return false;
    }
    return true;
}

}  // namespace sliderkit

using namespace sliderkit;

// The folders come first, because the writers below open files in them. `written` grows as the
// parts succeed, so after a failure it may already hold paths. It names the bank, the messages,
// the block and the configurations, but not each scene, model or texture.
bool WriteSlider(const std::string& folder, std::string& written, std::string& reason, bool quick) {
    if (!worldgen::MakeFolders(folder, {"asset-web-metadata", "Minigames", "Models", "Blocks", "Scenes", "Actors",
                                        "Sequences", "Textures", "Scripts", "Data/Audio",
                                        "Data/TQAssets/TQ_ZazoDoror/SuperSlider"})) {
        reason = "cannot make its folders";
        return false;
    }
    if (!SliderWriteWorld(folder, reason)) return false;
    const std::vector<uint8_t> bank = SliderBankBytes();
    // An empty bank counts as a failure to build it and is caught before a file without content
    // could be written.
    if (bank.empty() || !bankgen::WriteBytesToFile(folder + "/" + kSliderBankFile, bank)) {
        reason = "cannot write the sound bank";
        return false;
    }
    written += folder + "/" + kSliderBankFile + "\n";
    written += folder + "/" + kSliderMessagesFile + "\n";
    written += folder + "/" + kSliderBlockFile + "\n";
    // The program's own files: the highway kit's folder, and a run that
    // looks at the board from where the game's camera starts.
    if (!WriteHighwayKitLookingFrom(folder, "Camera=-326.9,-51.3,110.5>0,-51.3,110.5\n", written, reason))
        return false;
    if (!songgen::WriteRecordModels(folder)) {
        reason = "cannot write the models of the players' records";
        return false;
    }
    // Both configurations are written at each call and with the same `quick`; false goes to
    // kSliderConfigFile and true to the bass file.
    for (bool bass : {false, true}) {
        const std::string path = folder + "/" + (bass ? kSliderBassConfigFile : kSliderConfigFile);
        if (!toolcli::WriteFile(path, SliderConfigText(bass, quick), &reason)) return false;
        written += path + "\n";
    }
    return true;
}

// Plays the board without a screen or a player and adds what happened to `out`. It reads the
// folder WriteSlider made, and of the two configurations only the one that is not the bass's.
// False means that this file could not be read or was refused; an overflowing board still returns
// true and is reported in the last line. A missing messages file is passed over.
bool RunSliderBoard(const std::string& folder, bool wrong, std::string& out, std::string& reason,
                    uint32_t seed) {
    const std::string path = folder + "/" + kSliderConfigFile;
    std::string text;
    if (!ReadDiskFile(path, text)) {
        reason = "cannot read " + path;
        return false;
    }
    // Seeded before the slider exists, so random draws made while it is set up follow the seed
    // too. Together with the fixed time step below this lets a run be repeated.
    tov::SRand(seed);
    RecordingSuperSliderWorld world;
    RecordingMinigameServices services;
    const MinigameEntityId game = world.AddGameEntity();
    const MinigameEntityId hud = world.AddEntity("SuperSlider_Hud");
    SuperSlider slider(world, &services, game, hud);
    // 10 is the cell the kit is built round, CubeScale 0.1 of a hundred units. It has to be set
    // before effects.Load below, which is given this value.
    slider.geometry.cubeSize = 10.0f;
    std::string messages;
    if (ReadDiskFile(folder + "/" + kSliderMessagesFile, messages)) {
        services.files[kSliderMessagesFile] = messages;
        TQConditionalMessages::LoadFromXml(services, kSliderMessagesFile, slider.messages);
    }
    if (!slider.ReadConfigText(text, path.c_str())) {
        reason = "its configuration is refused";
        return false;
    }
    SuperSlider_Board& board = *slider.board;
    slider.effects.Load(game, hud, slider.centerScoreDisappearTime, slider.geometry.cubeSize, slider.geometry.origin);
    // ReadConfigText has filled slider.config, and here it reaches the board. The bottom rows and
    // previews are made after that, and `active` goes up last. The loop below takes its first cube
    // from a preview slot, so the previews have to be set up before it starts.
    board.ApplyGameConfig(slider.config);
    board.SetGridLevel(0);
    board.Reset();
    board.FillBottomRows();
    board.SetupPreviews();
    board.active = true;
    int32_t explosions = 0, clears = 0;
    // Called while board.Update runs. It holds references to locals of this function, and
    // `slider`, declared before `explosions`, is destroyed after it; the board is released by hand
    // at the end, while those locals still exist.
    board.onExplosion = [&](int32_t cubes, int32_t combo, int32_t points) {
        ++explosions;
        char line[96];
        std::snprintf(line, sizeof line, "explosion: %d cubes, combo %d, points %d\n", cubes, combo, points);
        out += line;
    };
    const float dt = 1.0f / 60.0f;
    const float kBeatSeconds = 1.5f;
    // With the kit's GameTime of 120 this is 7200 steps of 1/60 s. The loop ends sooner if the
    // board overflows.
    const int32_t frames = slider.config.gameTime * 60;
    int32_t drops = 0;
    // Starts from the board's own level, so that a line is printed for a change and not for the
    // start.
    int32_t shownLevel = board.level;
    float beatTimer = 0.0f;
    bool overflow = false;
    for (int32_t frame = 0; frame < frames && !overflow; ++frame) {
        beatTimer += dt;
        bool beat = false;
        if (beatTimer >= kBeatSeconds) {
            // The remainder is kept instead of being set to zero, so the beats do not slip by the
            // part of a step that each one overshoots.
            beatTimer -= kBeatSeconds;
            beat = true;
            board.beat = true;
        }
        // The next cube comes in at the middle of the top row once the
        // board is calm and nothing is held.
        if (board.held == nullptr && board.phase == 0 && board.calmTimer >= 1.5f && board.previews[2] != nullptr) {
            // Eight columns give 4, counted from 0, so the fifth. If its top cell is filled the
            // cube has no way in and the game is marked as over; the preview then stays in its
            // slot.
            const int32_t column = board.Width() / 2;
            if (!board.IsCellEmpty(board.rows - 1, column)) {
                board.gameOverForced = true;
            } else {
                // This reference keeps the cube alive while its preview slot is emptied. The empty
                // slot in turn keeps this branch shut until a new preview stands there.
                SuperSlider_CubeRef cube = board.previews[2];
                board.previews[2].reset();
                // The commands below wait for state 4, which this loop does not set, so a cube in
                // state 3 is left alone until the board has moved it on. Row -1 lies outside the
                // grid: until MoveCube puts it into the top row, the cube stands in no cell.
                cube->state = 3;
                cube->row = -1;
                board.MoveCube(cube, board.rows - 1, column);
                board.cubes.push_back(cube);
                board.held = cube;
                board.arrivalTimer = 0.0f;
                board.dropReadiness = 0.0f;
                ++drops;
            }
        }
        // The placement steps every frame (it starts over while nothing is
        // held); its commands reach a held cube that is not yet dropping.
        const int32_t placement = board.StepAutoPlace();
        if (board.held != nullptr && board.held->state == 4 && !board.dropping) {
            // With `wrong` the board's advice is not used and the command is a drop at every step,
            // so the cube falls in the column it came in at, on the first beat after it can be
            // steered.
            const int32_t command = wrong ? SuperSlider_Board::kCommandDrop : placement;
            const SuperSlider_CubeRef held = board.held;
            if (command == SuperSlider_Board::kCommandLeft || command == SuperSlider_Board::kCommandRight) {
                // One column a step, and only into an empty cell. A cube that has to go three
                // columns to the side needs three steps, 0.05 s.
                const int32_t to = held->column + (command == SuperSlider_Board::kCommandRight ? 1 : -1);
                if (board.IsCellEmpty(held->row, to)) {
                    board.MoveCube(held, held->row, to);
                } else {
                    board.targetColumn = held->column;  // blocked: drop where it stands
                }
            } else if (command == SuperSlider_Board::kCommandDrop && beat) {
                // A drop waits for the step with a beat; before that nothing is done and the next
                // step asks again. The board's beat is taken down before the drop, so that the
                // Update below is not given the beat the drop has used.
                board.beat = false;
                board.DropHeldCube();
            }
        }
        // The callback raises `explosions` during Update, so this copy tells whether the step had
        // one.
        const int32_t before = explosions;
        board.Update(dt);
        // The bonus is paid when an explosion leaves no cube in play, and
        // no cube comes in within the step.
        if (explosions != before && board.cubes.empty()) ++clears;
        slider.effects.Update(dt);
        // The board counts levels from 0 and the text from 1. Two levels gained in one step give
        // one line, for the level reached.
        if (board.level != shownLevel) {
            shownLevel = board.level;
            out += "level " + std::to_string(board.level + 1) + "\n";
        }
        // Read after Update, so the step that overflows still has its explosions, clears and level
        // counted before the loop ends.
        overflow = board.IsOverflowing();
    }
    char line[160];
    std::snprintf(line, sizeof line, "board: score %d, level %d, explosions %d, drops %d, overflow %s, clears %d\n",
                  board.TotalScore(), board.level + 1, explosions, drops, overflow ? "yes" : "no", clears);
    out += line;
    board.Release();
    slider.effects.Release();
    return true;
}

// Counts without judging: the result is one line, "cubes" with six pixel counts and "plates" with
// a number of patches. False is returned only if the picture cannot be loaded. Unlike `out` in
// RunSliderBoard, `text` is replaced and not added to.
bool CountSliderShotColours(const std::string& path, std::string& text, std::string& reason) {
    KitPicture picture;
    if (!picture.Load(path, reason)) return false;
    const unsigned char* pixels = picture.Pixels();
    const int width = picture.Width(), height = picture.Height();
    // As the other games' counts: a colour's proportions under any light.
    // The six cube colours, then the right hand's numbered plates.
    float colours[7][3];
    // The tints come from the same CubeTint that fills the colour textures, so a changed tint is
    // followed here without an edit.
    for (int colour = 0; colour < 6; ++colour) {
        const SliderColour tint = slider::CubeTint(colour);
        colours[colour][0] = tint.r;
        colours[colour][1] = tint.g;
        colours[colour][2] = tint.b;
    }
    // A copy of the colour SliderBackdropScene gives the Plane03 plates. If the two part, the
    // plates are no longer found.
    const float plate[3] = {0.25f, 0.55f, 0.95f};
    std::copy(plate, plate + 3, colours[6]);
    const size_t area = size_t(width) * size_t(height);
    size_t counts[7] = {};
    // 0 is a pixel of some other colour, 1 a plate pixel not yet part of a patch, 2 one that a
    // patch has taken up.
    std::vector<uint8_t> plated(area, 0);
    for (size_t at = 0; at < area; ++at) {
        const stbi_uc* p = pixels + at * 3;
        // Dark pixels are passed over, since their proportions say little: with a brightest
        // channel of 20 a single step of another channel is 0.05, more than half the tolerance of
        // 0.08. It also keeps black, whose brightest channel is 0, out of the comparison.
        const float brightest = float(std::max({p[0], p[1], p[2]}));
        if (brightest < 30.0f) continue;
        // The loop goes on after a hit, so a pixel near two of the colours counts for both.
        for (int kind = 0; kind < 7; ++kind) {
            const float* c = colours[kind];
            const bool near = HasColourProportions(p, brightest, c, 0.08f);
            if (!near) continue;
            ++counts[kind];
            if (kind == 6) plated[at] = 1;
        }
    }
    // The plates are counted as the patches of their colour, of a few
    // pixels or more, that touch no other.
    int plates = 0;
    // A stack of its own in place of recursion, so a patch as large as the picture cannot exhaust
    // the call stack. It is empty again after each patch and serves the next one.
    std::vector<size_t> stack;
    for (size_t start = 0; start < area; ++start) {
        if (plated[start] != 1) continue;
        size_t size = 0;
        // Pixels are marked when they are pushed and not when they are popped. Otherwise two
        // neighbours could push the same pixel, and `size` would count it twice.
        plated[start] = 2;
        stack.push_back(start);
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            ++size;
            const size_t x = at % size_t(width), y = at / size_t(width);
            // At an edge the neighbour is the pixel itself, which is already 2 and is passed over.
            // Otherwise the left neighbour of a row's first pixel would be the end of the row
            // above: in a picture 4 wide, pixel 4 has x 0, and 4 - 1 is pixel 3. Diagonals are not
            // looked at, so patches that meet at a corner stay two.
            const size_t next[4] = {x > 0 ? at - 1 : at, x + 1 < size_t(width) ? at + 1 : at,
                                    y > 0 ? at - size_t(width) : at, y + 1 < size_t(height) ? at + size_t(width) : at};
            for (size_t n : next) {
                if (plated[n] == 1) {
                    plated[n] = 2;
                    stack.push_back(n);
                }
            }
        }
        // Patches of fewer than 6 pixels are left out as specks. The number in front of a plate
        // does not split it: 5 units on a plate of 9 leave a ring 2 wide all round, so the patch
        // stays in one piece.
        if (size >= 6) ++plates;
    }
    text = "cubes";
    // Only the six cube colours are printed as pixels. For the plates the number of patches stands
    // instead, as a pixel count would not tell how many plates are in view.
    for (int colour = 0; colour < 6; ++colour) text += " " + std::to_string(counts[colour]);
    text += ", plates " + std::to_string(plates) + "\n";
    return true;
}

}  // namespace minigamekit
