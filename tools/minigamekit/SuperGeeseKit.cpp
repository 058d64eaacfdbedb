// The super-geese game's files: both configurations, the messages
// document, the block with the game entity and every entity it reaches
// (32 geese, 36 bolts, 21 fret markers, the shot, appear and explosion
// pools by string, 20 fireworks, the final explosion, the goose marker and a
// background board without settings), the models it spawns
// (the jetpacks and the explosive goose's ring) with their scenes, actors
// and sequences, the font of its world texts and its music bank.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/stream/KyStream.h"
#include "game/minigames/framework/Minigame.h"
#include "game/minigames/supergeese/SuperGeeseGame.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/MusicItems.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/common/ToolCli.h"
#include "tools/font/FontWriter.h"
#include "tools/highwaykit/HighwayKit.h"
#include "tools/highwaykit/KitWriter.h"
#include "tools/minigamekit/BeatMusicBank.h"
#include "tools/minigamekit/HudMovie.h"
#include "tools/minigamekit/MinigameKit.h"
#include "tools/songgen/SongFolder.h"
#include "tools/worldgen/WorldWriter.h"

namespace minigamekit {
// Its own namespace: the unity build joins this file with the other kits'.
namespace supergeesekit {

using worldgen::BlockEntity;
using worldgen::BlockValue;
using worldgen::FlatModelText;
using worldgen::ModelProperty;
namespace sp = supergeese_property;

// The paths are relative to the output folder: WriteSuperGeese joins them to it with a slash, and
// SgWriteWorld puts the messages, font, block and movie paths into its asset list as they stand. A
// new directory here also needs an entry in the folders WriteSuperGeese makes first.
const char* kSgConfigFile = "Data/TQAssets/TQ_ZazoDoror/SuperGeese/SuperGeeseEXP_Config.xml";
const char* kSgBassConfigFile = "Data/TQAssets/TQ_ZazoDoror/SuperGeese/SuperGeeseEXP_BassConfig.xml";
const char* kSgMessagesFile = "Minigames/SuperGeese_Messages.xml";
const char* kSgBlockFile = "Blocks/MinigameSuperGeeseEXP.xblock";
const char* kSgFontFile = "Minigames/SuperGeese_Font.kff";
const char* kSgBankFile = "Data/Audio/SuperGeese.bnk";
// The HUD movie (the minigames' shared one): its asset number and file.
constexpr int kSgHudMovie = 5;
const char* kSgHudMovieFile = "UI/SuperGeese_Hud.gfx";

constexpr uint32_t kSgTQGameModel = 0x7E5A0001;
constexpr uint32_t kSgBackgroundBuiltin = 0xF0206C8F;  // the background service's board
constexpr uint32_t kSgActorMixin = 0x48CCC02D;
constexpr uint32_t kSgAssetMeshMixin = 0xBD4F8E8E;
constexpr uint32_t kSgRenderedMixin = 0xE013EDCD;
constexpr uint32_t kSgActorFileProperty = 0x12383CEA;
constexpr uint32_t kSgSceneAssetProperty = 0x770E5FC6;

// Turns a small number into an asset's URN. The number fills the last four digits, so 12 gives a
// last group of 000034010012; 10000 would wrap round to 0. Numbers 1 to 5 are fixed, since the
// block and the HUD model refer to some of them, and SgWriteWorld hands out the rest from 10 up.
std::string SgUrn(int n) {
    char urn[64];
    std::snprintf(urn, sizeof(urn), "urn:uuid:5f000000-0000-4000-8000-00003401%04d", n % 10000);
    return urn;
}

// The music: a music segment at 120 bpm in 4/4 (beats of 500 ms) of sixty
// bars, longer than any round of the kit, so that the sound engine's tempo
// grid beats through the play; its one track sounds a short quiet tone at
// the start.
constexpr double kSgBarMs = 2000.0;
// Sixty bars of 2000 ms make a segment of 120000 ms, two minutes.
constexpr uint32_t kSgBars = 60;

// Builds the bank in memory from the bottom up: the tone, the bus, the track that plays the tone,
// the segment that holds the track, then the events that start and stop the segment. The parts
// find each other by ids, mostly hashed from their names, so a renamed part must be renamed
// wherever its id is derived.
std::vector<uint8_t> SgBankBytes() {
    using namespace bankgen;
    constexpr uint32_t kRate = 48000;
    constexpr uint32_t kToneMedia = 1;
    BankDescription bank = NamedBank("SuperGeese");
    // A quarter of the sample rate is 12000 samples, or 250 ms at 48 kHz, the same length the clip
    // below gives as its last value. Change both together.
    bank.media.push_back(Media{kToneMedia, MakeToneWave(220.0f, kRate / 4, kRate, 0.05f)});
    BusDescription master;
    master.id = BankIdFromName("Master");
    bank.items.push_back(BusItem(master, false));
    TrackDescription track = InMemoryTrack(bank, BankIdFromName("Mus_supergeese_Track"), kToneMedia);
    track.clips.push_back(ClipDescription{0, kToneMedia, 0.0, 0.0, 0.0, 250.0});
    bank.items.push_back(MusicTrackItem(track));
    SegmentDescription segment;
    segment.node.id = BankIdFromName("Mus_supergeese");
    segment.node.nodeBlock = PlainNodeBlock(master.id, true);
    segment.node.overrideMeter = true;
    segment.node.tempo = 120.0f;
    // One grid period is a whole bar: four beats of 500 ms at the tempo of 120.
    segment.node.gridPeriodMs = kSgBarMs;
    segment.node.children = {track.id};
    segment.durationMs = kSgBars * kSgBarMs;
    // The two markers stand at the segment's start and at its end, 120000 ms; both the end and the
    // duration come from the same product, so a change of the bar count moves them together.
    segment.markers = {{1, 0.0}, {2, kSgBars * kSgBarMs}};
    bank.items.push_back(MusicSegmentItem(segment));
    // Both events aim at the segment, not at the track, so stopping ends whatever the play event
    // started.
    AddOneActionEvent(bank, "Play_Supergeese", 0x4011, segment.node.id);
    AddOneActionEvent(bank, "Stop_Supergeese", 0x1011, segment.node.id);
    return WriteBank(bank);
}

ModelProperty SgRef(const char* name, uint32_t id) { return {name, id, "EntityRef", "", "Mutable"}; }
// A keyed list of entities: the block fills it with several values of the same property name, each
// with its own key, where SgRef takes one value with an empty key.
ModelProperty SgRefs(const char* name, uint32_t id) { return {name, id, "AssocEntityRef", "", "Mutable"}; }
ModelProperty SgPoint(const char* name, uint32_t id) { return {name, id, "Point3", "<0, 0, 0>", "Mutable"}; }
// The names the other kits give these ids: one name an id across a folder.
std::vector<ModelProperty> SgPlaced() {
    // Block values address these by name: SgBlockText hides entities through "Visible" and places
    // them through "Position" and "Rotation", so a name changed here must change there too. The
    // "Rotation" property carries the game's direction id.
    return {SgPoint("Position", minigame_property::kPosition), SgPoint("Rotation", sp::kDirection),
            {"Scale", sp::kScale, "Float32", "1", "Mutable"},
            {"Visible", 0xA0B6B179, "Boolean", "true", "Mutable"}};
}
ModelProperty SgString() { return {"SuperGeeseString", sp::kString, "SInt32", "0", "Mutable"}; }
// The size is the game's kind under another name: the block gives explosions and fireworks 0, 1 or
// 2.
ModelProperty SgSize() { return {"Size", sp::kKind, "SInt32", "0", "Mutable"}; }

// One drawn model: its plates (node name, width, height, colour), its
// actor's sequences (none: no actor) and its own properties.
struct SgPlate {
    std::string node;
    float width, height;
    float r, g, b;
};
// One entry drives all that SgWriteWorld makes of a model: its scene from the plates and empty
// nodes, its actor file and sequence files from the sequences, and its flat model from the id and
// the extra properties.
struct SgShape {
    std::string model;
    uint32_t id;
    std::vector<SgPlate> plates;
    // The order matters: a sequence's place in this list is its event code in the actor file. With
    // an empty list the model gets neither actor file nor actor mixin.
    std::vector<std::string> sequences;
    std::vector<ModelProperty> extra;
    std::vector<std::string> emptyNodes;
};

// The bolt's colour, and the fret markers' (a pale lane).
constexpr float kSgBoltColour[3] = {0.2f, 1.0f, 1.0f};
// Over its brightest channel this is 0.78, 0.78, 1, far from the bolts' 0.2, 1, 1, so that
// CountSuperGeeseShotColours can tell a marker from a bolt.
constexpr float kSgMarkerColour[3] = {0.35f, 0.35f, 0.45f};

// The model ids must be unique in the folder: the shapes take 0x53470001 to 0x5347000C, the game
// model 0x53470000 and SgPlainModels 0x53470100 to 0x53470103. SgScene also picks out the goose by
// its id, so that id is written in two places.
std::vector<SgShape> SgShapes() {
    std::vector<SgShape> shapes;
    // The goose: "Goose01:1" is its drawn face, white under the colourising
    // material, tinted by its string's colour; the jetpacks ride on
    // "Rocket_01" and "Rocket_02".
    shapes.push_back({"TQGame_GooseEntity_Normal", 0x53470001, {{"Goose01:1", 8.0f, 6.0f, 0.9f, 0.9f, 0.9f}},
                      {"Idle", "tease"}, {}, {"Rocket_01", "Rocket_02"}});
    shapes.push_back({"SuperGeese_Bolt", 0x53470002, {{"Bolt", 1.5f, 3.0f, kSgBoltColour[0], kSgBoltColour[1], kSgBoltColour[2]}},
                      {}, {SgString()}, {}});
    shapes.push_back({"SuperGeese_FretMarker", 0x53470003,
                      {{"Marker", 2.0f, 0.5f, kSgMarkerColour[0], kSgMarkerColour[1], kSgMarkerColour[2]}}, {}, {}, {}});
    shapes.push_back({"SuperGeese_ShotEffect", 0x53470004, {{"Shot", 2.0f, 2.0f, 1.0f, 1.0f, 1.0f}}, {"shot"},
                      {SgString()}, {}});
    shapes.push_back({"SuperGeese_AppearEffect", 0x53470005, {{"Appear", 3.0f, 3.0f, 0.8f, 0.8f, 1.0f}}, {"appear"},
                      {}, {}});
    // An explosion carries both a string and a size, a firework a size alone; the block sets just
    // these properties on them, so the extras here and the values in SgBlockText go together.
    // "explode" is shared with the firework and the final explosion and ends up as a single
    // sequence file.
    shapes.push_back({"SuperGeese_Explosion", 0x53470006, {{"Blast", 6.0f, 6.0f, 1.0f, 0.6f, 0.1f}}, {"explode"},
                      {SgString(), SgSize()}, {}});
    shapes.push_back({"SuperGeese_Firework", 0x53470007, {{"Spark", 6.0f, 6.0f, 1.0f, 0.9f, 0.3f}}, {"explode"},
                      {SgSize()}, {}});
    shapes.push_back({"SuperGeese_FinalExplosion", 0x53470008, {{"Final", 12.0f, 12.0f, 1.0f, 0.5f, 0.1f}},
                      {"explode"}, {}, {}});
    shapes.push_back({"TQGame_JetPack", 0x53470009, {{"Flame", 1.0f, 2.0f, 1.0f, 0.5f, 0.0f}},
                      {"super_geese_fire_01"}, {}, {}});
    shapes.push_back({"TQGame_JetPackBig", 0x5347000A, {{"BigFlame", 2.0f, 4.0f, 1.0f, 0.3f, 0.0f}},
                      {"super_geese_fire_big"}, {}, {}});
    shapes.push_back({"TQGame_ExplosiveGooseRing", 0x5347000B, {{"Ring", 10.0f, 1.0f, 1.0f, 0.1f, 0.1f}},
                      {"specialexplode"}, {}, {}});
    // The fretboard view: the game culls its "Sphere01" on the title and
    // draws it from the intro on; here an empty node, which draws nothing
    // over the lanes either way.
    shapes.push_back({"SuperGeese_FretboardView", 0x5347000C, {}, {}, {}, {"Sphere01"}});
    return shapes;
}

// Builds a model's scene under a root that bears the model's name; SgKfm writes the same name
// beside the scene file, so the two must agree.
KyPointer<KyNode> SgScene(const SgShape& shape) {
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString(shape.model.c_str()));
    for (const SgPlate& plate : shape.plates) {
        // The bar takes the plate's name with "Frame" behind it, which leaves the plain name to
        // the drawn face inside: "Goose01:1Frame" holds "Goose01:1". With one name for both, a
        // search by name could stop at the bar instead of the face.
        KyPointer<KyNode> bar = highwaykit::BuildBar((plate.node + "Frame").c_str(), plate.width, plate.height,
                                                     plate.r, plate.g, plate.b);
        // The drawn face is expected as the bar's first child. If that child were no render
        // object, the bar would still be attached, but without the renamed face and its tint.
        if (auto* face = KyDynamicCast<KyRenderObject>(bar->GetAt(0))) {
            face->SetName(KyFixedString(plate.node.c_str()));
            // The goose alone is tinted: its face gets white under the name "SelectedColor" before
            // the colourising material is applied to it. The other shapes stay in their plates'
            // fixed colours.
            if (shape.id == 0x53470001) {
                KyPointer<KyColorExtraData> tint = new KyColorExtraData();
                tint->SetName(KyFixedString("SelectedColor"));
                tint->SetValue(1.0f, 1.0f, 1.0f, 1.0f);
                face->AddExtraData(tint);
                face->ApplyMaterialAndActivate(KyMaterial::GetOrCreateMaterial(KyFixedString("TQColorizeMaterial")));
            }
        }
        root->AttachChild(bar);
    }
    // These carry no geometry and are given no place of their own, so they sit at the scene's
    // origin, there for the game to find by name.
    for (const std::string& name : shape.emptyNodes) {
        KyPointer<KyNode> node = new KyNode();
        node->SetName(KyFixedString(name.c_str()));
        root->AttachChild(node);
    }
    return root;
}

// Describes the game entity's model: what it mixes in, its start behaviour and its properties.
// SgBlockText fills many of these by name on entity 1; those it leaves out keep the defaults given
// here.
FlatModelText SgGameModel() {
    namespace mp = minigame_property;
    FlatModelText game{"TQMinigame_SuperGeeseEXP", 0x53470000, {{"TQGame", kSgTQGameModel}}, {}, {}};
    // The behaviour's source is the model's own name; SgWriteWorld writes the script for it under
    // that name with "Ese" in front, built to load SuperGeese.bnk.
    worldgen::ModelBehavior loadBank;
    loadBank.name = "OnGameStart";
    loadBank.id = 0x53474380;
    loadBank.source = "TQMinigame_SuperGeeseEXP";
    game.behaviors = {loadBank};
    // The ids come from the game's own headers where they have a constant there, and the names are
    // what the block uses. The round's tuning values lack the "Mutable" flag that the state, the
    // references and the asset names have.
    game.properties = {{"State", mp::kState, "SInt32", "0", "Mutable"},
                       {"ScoreTable", mp::kScoreTable, "SInt32", "0", "Mutable"},
                       {"Cover", mp::kCover, "Boolean", "false", "Mutable"},
                       {"ResumeRequest", mp::kResumeRequest, "Boolean", "false", "Mutable"},
                       {"ViewSwitch", mp::kViewSwitch, "SInt32", "0", "Mutable"},
                       SgRef("UiMovie", mp::kUiMovie),
                       SgRef("Overlay", mp::kOverlay),
                       SgRef("BoundCamera", mp::kSceneCamera),
                       {"MessagesAsset", mp::kMessagesAsset, "String", "", "Mutable"},
                       {"WorldTextAsset", mp::kWorldTextAsset, "String", "", "Mutable"},
                       // 30 s of title before cover play, its boards after
                       // 10 s, back after 10 more; the boards shown 5 s.
                       {"TitleTimeout", 0x10798FC8, "Float32", "30", ""},
                       {"AttractBoards", 0xD03406B1, "Float32", "10", ""},
                       {"AttractReturn", 0x2F3CB022, "Float32", "10", ""},
                       {"BoardsTime", 0x4909DC18, "Float32", "5", ""},
                       {"BasePoints", sp::kBasePoints, "Float32", "100", ""},
                       {"SuperGeeseSpawnPeriod", sp::kSpawnPeriod, "Float32", "1", ""},
                       SgRef("Scoreboard", sp::kScoreboard),
                       SgRef("SuperGeeseFretboardView", sp::kFretboardView),
                       SgRef("SuperGeeseGooseMarker", sp::kMarker),
                       SgRefs("SuperGeeseBolts", sp::kBolts),
                       SgRefs("SuperGeeseFretMarkers", sp::kFretMarkers),
                       SgRefs("SuperGeeseShotEffects", sp::kShotEffects),
                       SgRefs("SuperGeeseAppearEffects", sp::kAppearEffects),
                       SgRefs("Explosions", sp::kExplosions),
                       SgRefs("ScoreExplosions", sp::kFireworks)};
    return game;
}

// The models that have no scene or actor of their own. SgWriteWorld writes a flat model for each
// and nothing else, so an entry here needs no plates or sequences.
std::vector<FlatModelText> SgPlainModels() {
    FlatModelText hud{"SuperGeese_Hud", 0x53470100, {},
                      {{"TitleReady", minigame_property::kTitleReady, "Boolean", "true", "Mutable"}}, {}};
    // The same URN that SgWriteWorld gives the movie file in its asset list; both go through
    // kSgHudMovie so that they cannot drift apart.
    GiveHudMovie(hud, SgUrn(kSgHudMovie));
    FlatModelText camera{"SuperGeese_Camera", 0x53470101, {}, SgPlaced(), {}};
    GiveMinigameCamera(camera);
    // The background service's board, without settings: it looks nothing
    // up and draws nothing, but the game's fades and pulses reach it.
    FlatModelText board{"SuperGeese_Board",
                        0x53470102,
                        {{"TQBackground", kSgBackgroundBuiltin, "BuiltinModel"}},
                        {},
                        {}};
    // The goose marker: never a goose; its heading is every new goose's.
    FlatModelText marker{"SuperGeese_GooseMarker", 0x53470103, {}, SgPlaced(), {}};
    return {SgGameModel(), hud, camera, board, marker};
}

// Writes a point in the form the models' defaults use: 70, 37, 60 becomes "<70, 37, 60>", whole
// numbers without a decimal point.
std::string SgPointText(float x, float y, float z) {
    std::ostringstream text;
    text << "<" << x << ", " << y << ", " << z << ">";
    return text.str();
}

// Builds the block in one pass: each entity is added first and its id then put into the game's
// values, so that every reference points at an entity that exists. The game entity itself comes
// last, when its list is complete. With it the block holds 211 entities, ids 1 to 211.
std::string SgBlockText() {
    // Id 1 is kept for the game entity, so the others count from 2: the geese take 2 to 33 and the
    // first bolt 34.
    uint32_t next = 2;
    std::vector<BlockEntity> entities;
    // Adds an entity under the next free id and returns that id, ready to be used as a reference;
    // callers that need no reference drop it.
    auto add = [&](const std::string& model, std::vector<BlockValue> values) {
        entities.push_back({model, worldgen::DataIdText(next), "1", std::move(values)});
        return worldgen::DataIdText(next++);
    };
    // Pooled entities start invisible, otherwise all of them would be drawn at once before the
    // game has used any.
    const BlockValue hidden = {"Visible", "false", ""};
    // Numbers 1 and 2 must stay those of the messages and the font in SgWriteWorld's asset list.
    std::vector<BlockValue> game = {{"MessagesAsset", SgUrn(1), ""}, {"WorldTextAsset", SgUrn(2), ""}};
    // The ids are dropped here: the game model has no property that lists geese, unlike the bolts
    // and the effects below.
    for (int i = 0; i < 32; ++i) add("TQGame_GooseEntity_Normal", {hidden});
    // The key runs on across the strings, so string s holds keys 6s to 6s + 5: the bolts of string
    // 2 are 12 to 17. A key started again for each string would repeat within the one list.
    int key = 0;
    for (int s = 0; s < 6; ++s) {
        for (int b = 0; b < 6; ++b)
            game.push_back({"SuperGeeseBolts", add("SuperGeese_Bolt", {hidden, {"SuperGeeseString", std::to_string(s), ""}}),
                            std::to_string(key++)});
    }
    for (int i = 0; i < 21; ++i)
        game.push_back({"SuperGeeseFretMarkers", add("SuperGeese_FretMarker", {hidden}), std::to_string(i)});
    // A new list, so its keys start again at 0; they need to differ only among values of the same
    // property.
    key = 0;
    for (int s = 0; s < 6; ++s) {
        for (int b = 0; b < 6; ++b)
            game.push_back({"SuperGeeseShotEffects",
                            add("SuperGeese_ShotEffect", {hidden, {"SuperGeeseString", std::to_string(s), ""}}),
                            std::to_string(key++)});
    }
    for (int i = 0; i < 20; ++i)
        game.push_back({"SuperGeeseAppearEffects", add("SuperGeese_AppearEffect", {hidden}), std::to_string(i)});
    // Three small and two big explosions a string, and its ultra one.
    key = 0;
    // String s takes keys 6s to 6s + 5 in the order of the kinds: for string 1, keys 6 to 8 are
    // small, 9 and 10 big and 11 the ultra one.
    for (int s = 0; s < 6; ++s) {
        for (int kind : {0, 0, 0, 1, 1, 2})
            game.push_back({"Explosions",
                            add("SuperGeese_Explosion", {hidden,
                                                         {"SuperGeeseString", std::to_string(s), ""},
                                                         {"Size", std::to_string(kind), ""}}),
                            std::to_string(key++)});
    }
    // The sizes go round 0, 1, 2, so twenty fireworks make seven of size 0, seven of size 1 and
    // six of size 2.
    for (int i = 0; i < 20; ++i)
        game.push_back({"ScoreExplosions", add("SuperGeese_Firework", {hidden, {"Size", std::to_string(i % 3), ""}}),
                        std::to_string(i)});
    // The property called "Scoreboard" holds the final explosion here, hidden and with a place of
    // its own; the other effects get no position in the block.
    game.push_back({"Scoreboard", add("SuperGeese_FinalExplosion", {hidden, {"Position", SgPointText(0.0f, 50.0f, 30.0f), ""}}), ""});
    game.push_back({"UiMovie", add("SuperGeese_Hud", {}), ""});
    // Not hidden, unlike the pools, and it need not be: its scene is an empty node.
    game.push_back({"SuperGeeseFretboardView", add("SuperGeese_FretboardView", {}), ""});
    game.push_back(
        {"SuperGeeseGooseMarker",
         add("SuperGeese_GooseMarker", {hidden, {"Rotation", SgPointText(0.0f, 0.0f, 0.0f), ""}}),
         ""});
    // Nothing refers to the board, so its id is dropped; it takes part through the background
    // mixin of its model.
    add("SuperGeese_Board", {});
    // The same place as the camera's start in the run line that WriteSuperGeese hands to the
    // highway kit; move both together.
    game.push_back({"BoundCamera", add("SuperGeese_Camera", {{"Position", SgPointText(70.0f, 37.0f, 60.0f), ""}}), ""});
    // One hidden entity of each model the game spawns: the pool finds a
    // model only when the block has loaded its scene.
    for (const char* model : {"TQGame_JetPack", "TQGame_JetPackBig", "TQGame_ExplosiveGooseRing"}) add(model, {hidden});
    // The game entity goes to the front, although it is built last. The references are ids, not
    // places in the list, so moving the others back by one leaves them right.
    entities.insert(entities.begin(), BlockEntity{"TQMinigame_SuperGeeseEXP", worldgen::DataIdText(1), "1", game});
    return worldgen::WriteBlock(entities);
}

// Every condition the game raises, "NewHighScoreCondition2" and the level
// banner's "LevelMsg".
std::string SgMessagesText() {
    const std::pair<const char*, const char*> messages[] = {
        {"GameStart", "Shoot the geese!"},      {"IdleCondition1", "Keep shooting!"},
        {"IdleCondition2", "Play a goose's note"}, {"HitCondition1", "Nice shot!"},
        {"HitCondition2", "Great shot!"},       {"HitCondition3", "Superb!"},
        {"TimeExtendCondition1", "Level up!"},  {"TimeExtendCondition2", "Level up!"},
        {"TimeExtendCondition3", "Level up!"},  {"MissCondition1", "One got away"},
        {"MissCondition2", "Missed!"},          {"MissCondition3", "Combo lost"},
        {"GameOverCondition1", "Game over"},    {"GameOverCondition2", "New record!"},
        {"GameOverCondition3", "Game over"},    {"NewHighScoreCondition1", "High score!"},
        {"NewHighScoreCondition2", "High score!"}, {"LevelMsg", "LEVEL"}};
    std::string text = "<root>\n";
    // Condition and message go into the XML as they stand, so neither may hold a character that
    // XML reserves, such as an ampersand or a less-than sign. The apostrophe in "Play a goose's
    // note" is fine in element text.
    for (const auto& [condition, message] : messages)
        text += std::string("  <messages condition=\"") + condition + "\"><message>" + message + "</message></messages>\n";
    text += "  <VOs condition=\"GameStart\"><VO>Play_Supergeese_VO_Start</VO></VOs>\n</root>\n";
    return text;
}

// A round of some forty seconds of play: three levels of three waves of six
// geese, then a fourth twenty times as fast, so that even a good player
// loses his lives there; until then the geese fly in play. The
// frets keep odd frets on the two outer strings and even ones on the
// middle: a note one fret up then lands on no goose of any string.
std::string SgConfigText(bool bass) {
    std::ostringstream xml;
    xml << "<song>\n  <artist>Kit</artist>\n";
    const char* tunables[][2] = {{"ExtendedTimePerWave", "5"},   {"GooseKillDist", "60"},
                                 {"GooseEscapeSpeed", "120"},    {"GooseAppearCursorInSpawningFx", "0.5"},
                                 {"MinimumChainDisplayed", "3"}, {"GameTimeInit", "30"},
                                 {"GameTimeLimit", "60"},        {"RocketCoolDownTime", "0.2"},
                                 {"RocketSpeed", "300"},         {"GooseRotateStartLine", "10"},
                                 {"GooseQueueDistance", "8"},    {"FastShootingTimeOut", "1.5"},
                                 {"ExplosiveGooseSpawnTime", "20"}, {"ExplosiveGooseSpawnCount", "8"}};
    // Each row of the table becomes one element, so another tunable needs a row and no more.
    for (const auto& t : tunables) xml << "  <" << t[0] << ">" << t[1] << "</" << t[0] << ">\n";
    // The bass file differs from the other in this one place: its third string lacks fret 7. The
    // three upper strings stay empty in both, so geese come in the three colours that
    // CountSuperGeeseShotColours looks for.
    xml << "  <NoteRanges>\n    <NoteRange MaxLevel=\"-1\">\n"
        << "      <E-String AvailableFrets=\"1 3 5 7 9\"/>\n"
        << "      <A-String AvailableFrets=\"2 4 6 8\"/>\n"
        << "      <D-String AvailableFrets=\"" << (bass ? "1 3 5" : "1 3 5 7") << "\"/>\n"
        << "      <G-String AvailableFrets=\"\"/>\n      <B-String AvailableFrets=\"\"/>\n"
        << "      <e-String AvailableFrets=\"\"/>\n    </NoteRange>\n  </NoteRanges>\n  <levels>\n";
    const int speeds[4] = {20, 20, 20, 400};
    for (int level = 0; level < 4; ++level) {
        xml << "    <level difficulty=\"" << level << "\" levelUpCount=\"6\" waveInterval=\"1\" R-Probability=\"1\" "
            << "N-Probability=\"2\" J-Probability=\"1\" waveMaxLimit=\"2\">\n";
        // Levels 0 to 2 get three waves and level 3 a single one, ten in all. A wave's pattern has
        // six letters, which makes 18 geese a level and 60 in the whole file.
        for (int wave = 0; wave < (level < 3 ? 3 : 1); ++wave) {
            xml << "      <wave noteInterval=\"0.8\" noteSpeed=\"" << speeds[level] << "\" noteEnterSpeed=\""
                << speeds[level] << "\" noteCount=\"2\" Pattern=\"NNNNNN\"/>\n";
        }
        xml << "    </level>\n";
    }
    xml << "  </levels>\n  <BTD levelPeriod=\"1\" timeInterval=\"10\" comboInterval=\"5\">\n"
        << "    <BTDLevel spawnPercent=\"100\" sustainPercent=\"0\" slidePercent=\"0\" bendPercent=\"0\" "
           "tremoloPercent=\"0\"/>\n  </BTD>\n"
        << "  <SongDynamic>\n    <DynamicLife>1</DynamicLife>\n    <DynamicLife>2</DynamicLife>\n"
        << "    <DynamicLife>3</DynamicLife>\n    <HighCombo>5</HighCombo>\n    <HighCombo>10</HighCombo>\n"
        << "    <HighCombo>20</HighCombo>\n  </SongDynamic>\n</song>\n"
        << "<DefaultLeaderboard AchievementScore=\"3000\">\n";
    // Written from the lowest rank up: Rank10 has 300 points, 1 in a row and level 1, Rank1 has
    // 3000, 10 and level 3. The division drops the remainder, so ranks 10 to 7 get level 1, 6 to 3
    // level 2 and the last two level 3. The top score equals the achievement score above.
    for (int n = 10; n >= 1; --n) {
        xml << "  <Rank" << n << " Name=\"Goose" << n << "\" Score=\"" << (11 - n) * 300 << "\" InARow=\""
            << 11 - n << "\" Level=\"" << 1 + (10 - n) / 4 << "\"/>\n";
    }
    xml << "</DefaultLeaderboard>\n";
    return xml.str();
}

// Saves one object as a stream file, through the temporary name that WriteThrough supplies. It
// reports failure by its result alone, so the caller words the reason. A scene passed straight
// from SgScene lives until this call returns, as its smart pointer is a temporary of the caller's
// expression.
bool SgSave(const std::string& path, KyObject* object) {
    KyStream stream;
    stream.InsertObject(object);
    return toolcli::WriteThrough(path, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                                 nullptr);
}

// Writes the actor file as text. The default paths climb one folder because the file lies in
// Actors, beside Scenes and Sequences. For the goose, "Idle" gets event code 0 and "tease" 1.
std::string SgKfm(const SgShape& shape, const std::string& scene) {
    std::string text = ";Kestrion KFM File Version 1.1.0.0\n";
    text += "DEFAULTPATHS#1\nDEFAULTKYFPATH#../Scenes/\nDEFAULTKFPATH#../Sequences/\n";
    text += "MODEL#" + scene + "#" + shape.model + "\n";
    // Each sequence is a file of its own, hence index 0 in every line; the code that tells them
    // apart is the place in the list.
    for (size_t id = 0; id < shape.sequences.size(); ++id)
        text += "ANIMATION#EVENTCODE " + std::to_string(id) + "#0#" + shape.sequences[id] + ".kf#INDEX 0\n";
    text += "END_KFM_FILE\n";
    return text;
}

// Writes the scenes, the sequences and the HUD movie as files and gathers the rest, from the block
// to the flat models, as texts in one asset list, which goes out in a single call at the end. A
// failure returns at once with its reason and leaves the files already written.
bool SgWriteWorld(const std::string& folder, std::string& reason) {
    // The asset list holds bare pointers into these strings. A deque does not move its elements
    // when it grows at the end; in a vector, growth would move the strings and leave the pointers
    // of short ones dangling. It must also outlive the call to WriteWorldAssets.
    std::deque<std::string> storage;
    auto keep = [&storage](std::string text) -> const char* {
        storage.push_back(std::move(text));
        return storage.back().c_str();
    };
    // A null text marks a file whose content is made elsewhere: the font in WriteSuperGeese, the
    // movie by WriteHudMovie, the scenes by SgSave. The entry still gives it a URN, by which the
    // block and the models refer to it.
    std::vector<worldgen::WorldAsset> assets = {
        {keep(SgUrn(1)), "SuperGeese_Messages", kSgMessagesFile, "", keep(SgMessagesText())},
        {keep(SgUrn(2)), "SuperGeese_Font", kSgFontFile, "", nullptr},
        {keep(SgUrn(3)), "MinigameSuperGeeseEXP", kSgBlockFile, "", keep(SgBlockText())},
        {keep(SgUrn(4)), "EseTQMinigame_SuperGeeseEXP", "Scripts/EseTQMinigame_SuperGeeseEXP.lua", "lua-behavior",
         keep(BeatMusicLoaderScript("EseTQMinigame_SuperGeeseEXP", "SuperGeese.bnk"))},
        {keep(SgUrn(kSgHudMovie)), "SuperGeese_HudMovie", kSgHudMovieFile, "scaleform-gfx", nullptr}};
    if (!WriteHudMovie(folder, kSgHudMovieFile, reason)) return false;
    // Starts clear of the fixed numbers 1 to 5. A shape takes two numbers, for scene and model, or
    // three with an actor: the goose gets 10, 11 and 12, the bolt 13 and 14.
    int next = 10;
    // A set, because models share sequences: "explode" belongs to three of them and is written
    // once.
    std::set<std::string> sequences;
    for (const SgShape& shape : SgShapes()) {
        const std::string scene = shape.model + ".kyf";
        if (!SgSave(folder + "/Scenes/" + scene, SgScene(shape))) {
            reason = "cannot write the scene of " + shape.model;
            return false;
        }
        const std::string sceneUrn = SgUrn(next++);
        assets.push_back({keep(sceneUrn), keep(scene), keep("Scenes/" + scene), "kestrion-scenegraph", nullptr});
        FlatModelText model{shape.model, shape.id, {{"AssetMesh", kSgAssetMeshMixin}, {"Rendered", kSgRenderedMixin}},
                            SgPlaced(), {}};
        for (const ModelProperty& property : shape.extra) model.properties.push_back(property);
        model.properties.push_back({"SceneGraphAsset", kSgSceneAssetProperty, "AssetID", sceneUrn, "Mutable"});
        // An actor adds three things that belong together: the mixin, put ahead of the other two,
        // the property with the actor file's URN, and the file itself. A model without sequences,
        // such as the bolt, is drawn from its scene alone.
        if (!shape.sequences.empty()) {
            model.mixins.insert(model.mixins.begin(), {"Actor", kSgActorMixin});
            const std::string actorUrn = SgUrn(next++);
            model.properties.push_back({"ActorFile", kSgActorFileProperty, "String", actorUrn, "Mutable"});
            assets.push_back({keep(actorUrn), keep(shape.model + "Actor"), keep("Actors/" + shape.model + ".kfm"), "",
                              keep(SgKfm(shape, scene))});
            sequences.insert(shape.sequences.begin(), shape.sequences.end());
        }
        assets.push_back({keep(SgUrn(next++)), keep(shape.model), keep("Models/" + shape.model + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    }
    for (const FlatModelText& model : SgPlainModels()) {
        assets.push_back({keep(SgUrn(next++)), keep(model.name), keep("Models/" + model.name + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    }
    // Done after the loop over the shapes, when the names from all of them are in the set.
    for (const std::string& name : sequences) {
        if (!SgSave(folder + "/Sequences/" + name + ".kf", highwaykit::BuildSequence(name))) {
            reason = "cannot write the sequence " + name;
            return false;
        }
    }
    if (!worldgen::WriteWorldAssets(folder, assets)) {
        reason = "cannot write the super geese' block and models";
        return false;
    }
    return true;
}

}  // namespace supergeesekit

using namespace supergeesekit;

// Writes the whole kit, stopping at the first step that fails, with the cause in the reason. The
// folders come first because the later steps write into them. The paths appended to the written
// list are the main files, not each scene, model or sequence.
bool WriteSuperGeese(const std::string& folder, std::string& written, std::string& reason) {
    if (!worldgen::MakeFolders(folder, {"asset-web-metadata", "Minigames", "Models", "Blocks", "Scenes", "Actors",
                                        "Sequences", "Scripts", "Data/Audio", "Data/TQAssets/TQ_ZazoDoror/SuperGeese"})) {
        reason = "cannot make its folders";
        return false;
    }
    if (!SgWriteWorld(folder, reason)) return false;
    fontgen::FontFiles font;
    std::string error;
    if (!fontgen::BuildFont(fontgen::FontOptions(), font, reason) ||
        !toolcli::WriteFile(folder + "/" + kSgFontFile, font.font.data(), font.font.size(), &error)) {
        // Two steps share this branch: BuildFont reports into the reason itself, while WriteFile
        // reports into the error. The text is built from the error only when the reason is still
        // empty, so the font builder's own words are not overwritten.
        if (reason.empty()) reason = "cannot write the world texts' font: " + error;
        return false;
    }
    const std::vector<uint8_t> bank = SgBankBytes();
    // An empty bank counts as a failure too, so that no empty file is left for the game to load.
    if (bank.empty() || !bankgen::WriteBytesToFile(folder + "/" + kSgBankFile, bank)) {
        reason = "cannot write the sound bank";
        return false;
    }
    written += folder + "/" + kSgBankFile + "\n";
    written += folder + "/" + kSgMessagesFile + "\n";
    written += folder + "/" + kSgBlockFile + "\n";
    // The highway kit's folder, and a run that looks down the geese' lanes
    // from above the player's side.
    if (!WriteHighwayKitLookingFrom(folder, "Camera=70,37,60>-60,37,0\n", written, reason)) return false;
    if (!songgen::WriteRecordModels(folder)) {
        reason = "cannot write the models of the players' records";
        return false;
    }
    // The same round goes out twice, first for guitar and then for bass, from one function, so a
    // change to the waves or the scores reaches both.
    for (bool bass : {false, true}) {
        const std::string path = folder + "/" + (bass ? kSgBassConfigFile : kSgConfigFile);
        if (!toolcli::WriteFile(path, SgConfigText(bass), &reason)) return false;
        written += path + "\n";
    }
    return true;
}

}  // namespace minigamekit

#include <stb/stb_image.h>

namespace minigamekit {

// Counts pixels, not geese or bolts: a nearer goose adds more. The numbers tell whether the
// colours are in the picture at all and how much of it they fill.
bool CountSuperGeeseShotColours(const std::string& path, std::string& text, std::string& reason) {
    KitPicture picture;
    if (!picture.Load(path, reason)) return false;
    const unsigned char* pixels = picture.Pixels();
    const int width = picture.Width(), height = picture.Height();
    // A shape keeps its colour's proportions under any light: each channel
    // over the brightest, within a few hundredths. The geese of the three
    // lowest strings are red, yellow and blue; the bolts cyan.
    const float colours[4][3] = {{223.0f, 0.0f, 35.0f},
                                 {249.0f, 216.0f, 0.0f},
                                 {0.0f, 168.0f, 235.0f},
                                 {supergeesekit::kSgBoltColour[0], supergeesekit::kSgBoltColour[1],
                                  supergeesekit::kSgBoltColour[2]}};
    size_t counts[4] = {0, 0, 0, 0};
    // The picture is packed at three bytes a pixel. The product is taken in size_t so that a large
    // picture cannot overflow int.
    for (size_t at = 0; at < size_t(width) * size_t(height); ++at) {
        const stbi_uc* p = pixels + at * 3;
        const float brightest = float(std::max({p[0], p[1], p[2]}));
        // In dark pixels rounding swamps the proportions: at a brightest channel of 10 one step is
        // 0.1, more than the tolerance of 0.06, while at 40 it is 0.025. This also passes over a
        // black background.
        if (brightest < 40.0f) continue;
        for (int kind = 0; kind < 4; ++kind) {
            const float* c = colours[kind];
            // The bolt's colour is given from 0 to 1 and the geese' from 0 to 255, which is fine
            // as proportions alone count. A bolt in half light, 25, 125, 125, still gives 0.2, 1,
            // 1. The four colours lie further apart than twice the tolerance in some channel, so a
            // pixel fits one kind at most.
            const bool near = HasColourProportions(p, brightest, c, 0.06f);
            if (near) ++counts[kind];
        }
    }
    // The HUD test reads any digit other than 0 in this text as a colour found, so the words
    // around the numbers must hold no digits.
    text = "geese " + std::to_string(counts[0] + counts[1] + counts[2]) + ", bolts " + std::to_string(counts[3]) + "\n";
    return true;
}

}  // namespace minigamekit
