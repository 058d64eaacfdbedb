// The scale climber's files: its two configurations (two keys, three
// scales of five to eight notes, forty speeds, five platform types), its
// messages document, and the block with the game entity, the ninja with its
// spray and trail, the wall with its three background layers, the HUD
// signs and every model the game spawns, with their scenes, actors and
// sequences.
#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/object/KyStandardSemantics.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "game/minigames/climber/ScaleClimberGame.h"
#include "game/minigames/climber/ScaleClimberNumbers.h"
#include "game/minigames/framework/Minigame.h"
#include "tools/common/ToolCli.h"
#include "tools/highwaykit/HighwayKit.h"
#include "tools/highwaykit/KitWriter.h"
#include "tools/minigamekit/HudMovie.h"
#include "tools/minigamekit/MinigameKit.h"
#include "tools/songgen/SongFolder.h"
#include "tools/worldgen/WorldWriter.h"

namespace minigamekit {
// Its own namespace: the unity build joins this file with the other kits'.
namespace climberkit {

using worldgen::BlockEntity;
using worldgen::BlockValue;
using worldgen::FlatModelText;
using worldgen::ModelProperty;

// Each path here is relative to the output folder: WriteClimber and ClimberWriteWorld join them as
// folder + "/" + path. The directories in them must be among those WriteClimber makes first, so
// moving a file to a new directory means adding it to that list too.
const char* kClimberConfigFile = "Data/TQAssets/TQ_ZazoDoror/Ninjia/ReredAderez_Config.xml";
const char* kClimberBassConfigFile = "Data/TQAssets/TQ_ZazoDoror/Ninjia/ReredAderez_BassConfig.xml";
const char* kClimberMessagesFile = "Minigames/ScaleClimber_Messages.xml";
const char* kClimberBlockFile = "Blocks/MinigameNinja.xblock";
// The HUD movie (the minigames' shared one): its asset number and file.
constexpr int kClimberHudMovie = 5;
const char* kClimberHudMovieFile = "UI/ScaleClimber_Hud.gfx";

// Only the game model carries this id, as its "TQGame" mixin. The AssetMesh and Rendered mixins
// below go on each drawn model, while the Actor mixin goes only on a shape that has sequences.
constexpr uint32_t kClimberTQGameModel = 0x7E5A0001;
constexpr uint32_t kClimberActorMixin = 0x48CCC02D;
constexpr uint32_t kClimberAssetMeshMixin = 0xBD4F8E8E;
constexpr uint32_t kClimberRenderedMixin = 0xE013EDCD;
constexpr uint32_t kClimberActorFileProperty = 0x12383CEA;
constexpr uint32_t kClimberSceneAssetProperty = 0x770E5FC6;
constexpr uint32_t kVisible = 0xA0B6B179;
constexpr uint32_t kScale = 0x2D7CAD2D;

// Makes the asset numbers of this kit into urns. The number fills the last four of the twelve
// digits of the final group, padded with zeros, so 10 ends in "000034010010". Numbers repeat after
// 9999: 10001 would give the urn of 1. Numbers 1, 3 and 5 are fixed, and ClimberWriteWorld hands
// out the rest from 10 upwards.
std::string ClimberUrn(int n) {
    char urn[64];
    std::snprintf(urn, sizeof(urn), "urn:uuid:5f000000-0000-4000-8000-00003401%04d", n % 10000);
    return urn;
}

// The reference starts empty; ClimberBlockText fills it by writing another entity's data id under
// the same property name.
ModelProperty ClimberRef(const char* name, uint32_t id) { return {name, id, "EntityRef", "", "Mutable"}; }
ModelProperty ClimberPoint3(const char* name, uint32_t id) { return {name, id, "Point3", "<0, 0, 0>", "Mutable"}; }
// The properties that each drawn model begins with. "Visible" defaults to true here, so an entity
// that should start out of sight needs the block's own "Visible" false value.
std::vector<ModelProperty> ClimberPlaced() {
    return {ClimberPoint3("Position", minigame_property::kPosition),
            ClimberPoint3("Rotation", ScaleClimberWall::kDirectionProperty),
            {"Scale", kScale, "Float32", "1", "Mutable"},
            {"Visible", kVisible, "Boolean", "true", "Mutable"}};
}

// One drawn model: its scene's nodes, its actor's sequences (none: no
// actor) and its own properties.
struct ClimberShape {
    // Also the stem of the files: the scene is model + ".kyf", the actor model + ".kfm" and the
    // flat model model + ".flat", so two shapes with one name would write over each other.
    std::string model;
    uint32_t id;
    // Children of the scene's root, in order. The name also picks the geometry: ClimberScene knows
    // "Box01", "Box01_D" and "Bip01" and gives any other name a plain bar.
    std::vector<std::string> nodes;
    // The position in this list becomes the event code in the actor file, so the order is part of
    // the data.
    std::vector<std::string> sequences;
    // Appended after the placed properties and before the scene and actor references.
    std::vector<ModelProperty> extra;
};

// The order decides the event codes ClimberKfm writes. The thirteen fixed names take 0 to 12, then
// each fall adds its Start, Cycle and End: Fall_Start_01 is 13, Fall_Cycle_01 is 14, Fall_End_01
// is 15, Fall_Start_02 is 16, and so on to Fall_End_05 at 27. A name put in the middle shifts the
// codes of all that follow.
std::vector<std::string> NinjaSequences() {
    std::vector<std::string> names = {"ScaleClimber_Idle_01",     "ScaleClimber_Idle_02",
                                      "ScaleClimber_Turn180R_01", "ScaleClimber_JumpStart_01",
                                      "ScaleClimber_JumpStop_01", "ScaleClimber_Die_01",
                                      "ScaleClimber_Stumble_01",  "ScaleClimber_Celebrate_01",
                                      "ScaleClimber_Celebrate_02", "ScaleClimber_Respawn_01",
                                      "ScaleClimber_Walk_02",     "ScaleClimber_Run_02",
                                      "ScaleClimber_Sprint_02"};
    for (int fall = 1; fall <= 5; ++fall) {
        for (const char* part : {"Start", "Cycle", "End"}) {
            char name[48];
            // The longest result, such as "ScaleClimber_Fall_Start_05", has 26 characters and fits
            // the buffer; snprintf would silently cut a name of 48 or more.
            std::snprintf(name, sizeof name, "ScaleClimber_Fall_%s_%02d", part, fall);
            names.push_back(name);
        }
    }
    return names;
}

// The one table behind both the block and the assets. ClimberBlockText walks it for the models it
// has not placed yet, and ClimberWriteWorld walks it to write scenes, actors and models. Its order
// sets the data ids of the hidden entities and the urn numbers, so a shape inserted in the middle
// renumbers those after it. The model ids are written by hand and must stay distinct.
std::vector<ClimberShape> ClimberShapes() {
    // Shared by the platform, its reflection and the end platform, so all three answer to the same
    // property.
    const std::vector<ModelProperty> platform = {
        {"ClimberSecondDisplay", ScaleClimberStage::kSecondDisplayProperty, "Boolean", "false", "Mutable"}};
    return {
        {"ScaleClimber_Ninja", 0x53430101, {"Bip01"}, NinjaSequences(),
         {ClimberRef("ClimberTrail", ScaleClimberNinja::kTrailProperty)}},
        {"ScaleClimber_Spray", 0x53430102, {"Spray"}, {}, {}},
        {"ScaleClimber_Trail", 0x53430103, {"Trail"}, {}, {}},
        {"ScaleClimber_Wall", 0x53430104, {"background:0", "background:1", "background:2"}, {},
         {{"ClimberWallSize", ScaleClimberWall::kSizeProperty, "Float32", "1", "Mutable"}}},
        {ScaleClimberWall::kDecorationModel, 0x53430105, {"Decoration"}, {}, {}},
        {ScaleClimberStage::kPlatformModel, 0x53430106, {"Box01"}, {}, platform},
        {ScaleClimberStage::kReflectionModel, 0x53430107, {"Box01_D"}, {}, platform},
        {ScaleClimberStage::kEndModel, 0x53430108, {"EndPlatform"}, {}, platform},
        {"TQGame_ComboLight", 0x53430109, {"Light"}, {}, {}},
        {"ScaleClimber_Sign", 0x5343010A, {"Sign"}, {}, {}},
        {"ScaleClimber_Effect", 0x5343010B, {"Effect"}, {}, {}},
    };
}

// The model of the entity that ties the game together. ClimberBlockText sets "MessagesAsset",
// "UiMovie" and the Climber references by these exact names, so a rename must be made in both
// places. "Overlay" and "BoundCamera" get no value in the block and stay empty there.
FlatModelText ClimberGameModel() {
    namespace mp = minigame_property;
    namespace cp = climber_property;
    FlatModelText game{"TQMinigame_ScaleClimber", 0x53430000, {{"TQGame", kClimberTQGameModel}}, {}, {}};
    // The last item of an entry marks it "Mutable"; the four times in seconds-like floats further
    // down leave it empty and so are written without that mark.
    game.properties = {{"State", mp::kState, "SInt32", "0", "Mutable"},
                       {"ScoreTable", mp::kScoreTable, "SInt32", "0", "Mutable"},
                       {"Cover", mp::kCover, "Boolean", "false", "Mutable"},
                       {"ResumeRequest", mp::kResumeRequest, "Boolean", "false", "Mutable"},
                       {"ViewSwitch", mp::kViewSwitch, "SInt32", "0", "Mutable"},
                       ClimberRef("UiMovie", mp::kUiMovie),
                       ClimberRef("Overlay", mp::kOverlay),
                       ClimberRef("BoundCamera", mp::kSceneCamera),
                       {"MessagesAsset", mp::kMessagesAsset, "String", "", "Mutable"},
                       {"TitleTimeout", 0x10798FC8, "Float32", "30", ""},
                       {"AttractBoards", 0xD03406B1, "Float32", "10", ""},
                       {"AttractReturn", 0x2F3CB022, "Float32", "10", ""},
                       {"BoardsTime", 0x4909DC18, "Float32", "5", ""},
                       {"ClimberListShown", ScaleClimberSelector::kListShownProperty, "Boolean", "false", "Mutable"},
                       ClimberRef("ClimberJumpEffect", cp::kJumpEffect),
                       ClimberRef("ClimberLandingEffect", cp::kLandingEffect),
                       ClimberRef("ClimberSpeedSign", cp::kHudEntities[0]),
                       ClimberRef("ClimberComboSign", cp::kHudEntities[1]),
                       ClimberRef("ClimberHitSign", cp::kHudEntities[2]),
                       ClimberRef("ClimberNinja", cp::kNinja),
                       ClimberRef("ClimberSpray", cp::kSpray),
                       ClimberRef("ClimberWall", ScaleClimberWall::kWallProperty)};
    return game;
}

// Models that have no scene or actor of their own, which is why they are kept out of
// ClimberShapes: ClimberWriteWorld writes only a flat model for each.
std::vector<FlatModelText> ClimberPlainModels() {
    FlatModelText hud{"ScaleClimber_Hud", 0x53430301, {},
                      {{"TitleReady", minigame_property::kTitleReady, "Boolean", "true", "Mutable"},
                       {"ClimberSongStarted", climber_property::kSongStarted, "Boolean", "false", "Mutable"}},
                      {}};
    // The urn must come from the same number under which ClimberWriteWorld lists the movie file,
    // or the HUD model would point at no asset.
    GiveHudMovie(hud, ClimberUrn(kClimberHudMovie));
    return {ClimberGameModel(), hud};
}

// Builds the block from the inside out. Entities that others refer to are added first, because a
// reference is the data id that add returns. The game entity refers to nearly all of them, so its
// values are gathered along the way and it is put in last, though it stands first in the block.
std::string ClimberBlockText() {
    // Data id 1 is kept for the game entity, so the others count from 2: the trail gets 2, the
    // ninja 3, the spray 4, the wall 5, and the HUD, last of the named ones, 11.
    uint32_t next = 2;
    std::vector<BlockEntity> entities;
    // Stores the entity under the current id and returns the text of that same id, moving the
    // counter on only afterwards. The result can be used directly as a reference value.
    auto add = [&](const std::string& model, std::vector<BlockValue> values) {
        entities.push_back({model, worldgen::DataIdText(next), "1", std::move(values)});
        return worldgen::DataIdText(next++);
    };
    const BlockValue hidden = {"Visible", "false", ""};
    // Number 1 is the messages document in the asset list of ClimberWriteWorld; the two must
    // agree.
    std::vector<BlockValue> game = {{"MessagesAsset", ClimberUrn(1), ""}};
    // The trail comes before the ninja because the ninja's "ClimberTrail" value needs the trail's
    // id.
    const std::string trail = add("ScaleClimber_Trail", {hidden});
    game.push_back({"ClimberNinja", add("ScaleClimber_Ninja", {{"ClimberTrail", trail, ""}}), ""});
    game.push_back({"ClimberSpray", add("ScaleClimber_Spray", {hidden}), ""});
    game.push_back({"ClimberWall", add("ScaleClimber_Wall", {{"ClimberWallSize", "1", ""}}), ""});
    // The three signs are separate entities of one model, as are the two effects below; each gets
    // its own id and its own property on the game.
    game.push_back({"ClimberSpeedSign", add("ScaleClimber_Sign", {hidden}), ""});
    game.push_back({"ClimberComboSign", add("ScaleClimber_Sign", {hidden}), ""});
    game.push_back({"ClimberHitSign", add("ScaleClimber_Sign", {hidden}), ""});
    game.push_back({"ClimberJumpEffect", add("ScaleClimber_Effect", {hidden}), ""});
    game.push_back({"ClimberLandingEffect", add("ScaleClimber_Effect", {hidden}), ""});
    game.push_back({"UiMovie", add("ScaleClimber_Hud", {}), ""});
    // One hidden entity of every drawn model the block holds none of: the
    // pool finds a model it spawns (platforms, decorations, lights) only
    // when the block has loaded its scene.
    std::set<std::string> placed;
    // Starts from what is already placed, so the ninja, the wall, the signs and the like do not
    // get a second, hidden copy.
    for (const BlockEntity& entity : entities) placed.insert(entity.model);
    for (const ClimberShape& shape : ClimberShapes()) {
        // The insert succeeds only for a name not seen before, so a model gets at most one extra
        // entity even if the table listed it twice. The ids go on from 12.
        if (placed.insert(shape.model).second) add(shape.model, {hidden});
    }
    // Inserted only now, when the list of references in "game" is complete.
    entities.insert(entities.begin(), BlockEntity{"TQMinigame_ScaleClimber", worldgen::DataIdText(1), "1", game});
    return worldgen::WriteBlock(entities);
}

// The texts go into the XML as they stand, with no escaping, so a message with an ampersand or an
// angle bracket has to be written as an entity.
std::string ClimberMessagesText() {
    return "<root>\n"
           "  <messages condition=\"SelectScale\"><message>Select a scale</message></messages>\n"
           "  <messages condition=\"SelectKey\"><message>Select a key</message></messages>\n"
           "  <messages condition=\"GameStart\"><message>Climb!</message></messages>\n"
           "  <messages condition=\"NewHighScoreCondition1\"><message>New best!</message></messages>\n"
           "</root>\n";
}

// The tuning the runner keeps its first platform with: a thirty-column
// wall, a start platform forty cells long.
std::string ClimberConfigText(bool bass) {
    // The guitar and bass texts differ in one place only: the bass scales leave out the B and high
    // e strings. Everything else is common, so a change of tuning reaches both files.
    std::ostringstream xml;
    xml << "<ReredAderez>\n  <GameConfig>\n";
    const char* settings[][2] = {
        {"StageWidth", "30"},          {"LightChangeSpeed", "0.01"},   {"ZoomInBlurFadeTime", "0.5"},
        {"StageLogicWidth", "20"},     {"GameTime", "60"},             {"PlatformXInterval", "2"},
        {"PlatformXInit", "30"},       {"PlatformYInit", "11"},        {"PlatformXOverlap", "1"},
        {"MessageInterval", "3"},      {"MessageSpeedCountDown", "1"}, {"MessageSpeedPositive", "2"},
        {"MessageSpeedNegative", "3"}, {"MessageSpeedNormal", "4"}};
    for (const auto& setting : settings)
        xml << "    <" << setting[0] << ">" << setting[1] << "</" << setting[0] << ">\n";
    xml << "    <GameSpeedArray>";
    // The speed rises by 10 a level, from 210 at level 1 to 600 at level 40.
    for (int level = 1; level <= 40; ++level)
        xml << "<GameSpeed level=\"" << level << "\" speed=\"" << 200 + 10 * level << "\"/>";
    xml << "</GameSpeedArray>\n    <TeleSpeedFactorArray>";
    // Each level has its own entry although the factors are all 8; the levels run over the same 1
    // to 40 as the speeds above.
    for (int level = 1; level <= 40; ++level)
        xml << "<Factor level=\"" << level << "\" factor=\"8\" overlapfactor=\"8\"/>";
    xml << "</TeleSpeedFactorArray>\n";
    const char* after[][2] = {
        {"TeleportTime", "0.3"},   {"NormalTeleportSpeedFactor", "1.1"}, {"OverlapTeleportSpeedFactor", "1.9"},
        {"MinTeleportDist", "40"}, {"CamFollowUpTime", "0.2"},           {"NinjaFallingTime", "0.5"},
        {"TextStopTime", "0.6"},   {"TextStopPointX", "700"},            {"TextHeight", "6"},
        {"TextHighSpeed", "9000"}, {"TextLowSpeed", "150"},              {"PlayedNoteBufferSize", "6"}};
    for (const auto& setting : after)
        xml << "    <" << setting[0] << ">" << setting[1] << "</" << setting[0] << ">\n";
    // The offsets agree with the distance in semitones: C lies three above A.
    xml << "  </GameConfig>\n  <Keys><Key name=\"A\" offset=\"0\"/><Key name=\"C\" offset=\"3\"/></Keys>\n"
        << "  <Scales>\n";
    // Five, six and eight notes over the three lowest strings (bass and
    // guitar share them), each string's notes rising.
    struct Scale {
        const char* name;
        // The union of the frets on the three strings below, in rising order: for the pentatonic
        // scale "5,8", "5,7" and "5" give "5,7,8". It is written by hand, so a fret added to a
        // string must be added here as well.
        const char* frets;
        const char* e;
        const char* a;
        const char* d;
        int locid;
    };
    const Scale scales[] = {{"Pentatonic", "5,7,8", "5,8", "5,7", "5", 39001},
                            {"Blues", "5,6,7,8", "5,8", "5,6,7", "5", 39002},
                            {"Major", "4,5,6,7", "4,5,7", "4,5,7", "4,6", 39003}};
    for (const Scale& scale : scales) {
        xml << "    <Scale scalename=\"" << scale.name << "\" locid=\"" << scale.locid << "\" frets_array=\"" << scale.frets << "\">"
            << "<E-String AvailableFrets=\"" << scale.e << "\"/><A-String AvailableFrets=\"" << scale.a
            << "\"/><D-String AvailableFrets=\"" << scale.d << "\"/><G-String/>"
            << (bass ? "" : "<B-String/><e-String/>") << "</Scale>\n";
    }
    xml << "  </Scales>\n  <BonusJumpRange><NinjaSpeed speed=\"1\" range=\"0,10\"/></BonusJumpRange>\n"
        << "  <Platforms>\n"
        << "    <Platform types=\"Zero Long\" x=\"6\" y=\"2\" z=\"4\"/>\n"
        << "    <Platform types=\"Zero Short\" x=\"3\" y=\"3\" z=\"4\"/>\n"
        << "    <Platform types=\"Long\" x=\"8\" y=\"3\" z=\"5\"/>\n"
        << "    <Platform types=\"Short\" x=\"4\" y=\"2\" z=\"6\"/>\n"
        << "    <Platform types=\"Start\" x=\"40\" y=\"9\" z=\"9\"/>\n"
        << "  </Platforms>\n</ReredAderez>\n";
    return xml.str();
}

// A platform's box: five model units a side around the origin (the game
// sizes the root by the platform's cells), four vertices a face with the
// face's normal and the whole texture on it, white under the colourising
// material whose "SelectedColor" the game sets to the platform's colour.
KyPointer<KyMesh> ClimberTintedMesh(const char* name, const std::vector<float>& positions,
                                    const std::vector<float>& normals, const std::vector<float>& uvs,
                                    const std::vector<uint16_t>& indices, float glow = 0.45f);

// The arguments are half sizes, so the default box measures 5 a side and the runner's body, 25 by
// 25 by 80, measures 50 by 50 by 160. The result has 24 vertices and 72 indices: six faces of four
// vertices, each with two triangles in both windings.
KyPointer<KyMesh> ClimberBox(const char* name, float hx = 2.5f, float hy = 2.5f, float hz = 2.5f) {
    const float halves[3] = {hx, hy, hz};
    std::vector<float> positions, normals, uvs;
    std::vector<uint16_t> indices;
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {1.0f, -1.0f}) {
            // The two other axes in cyclic order: x gives y and z, y gives z and x, z gives x and
            // y. They span the face, while the axis itself fixes its distance from the origin.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            // Read before the face's corners are pushed, so it is the index of the first of them:
            // 0, 4, 8 and so on to 20. The face's indices are counted from it.
            const uint16_t first = uint16_t(positions.size() / 3);
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : corners) {
                float p[3] = {0.0f, 0.0f, 0.0f};
                // For example, with axis 2, sign -1 and corner (1, -1) the default box gives the
                // point (2.5, -2.5, -2.5).
                p[axis] = sign * halves[axis];
                p[u] = corner[0] * halves[u];
                p[v] = corner[1] * halves[v];
                positions.insert(positions.end(), {p[0], p[1], p[2]});
                // The normal belongs to the face, which is why neighbouring faces do not share
                // their corner vertices.
                float n[3] = {0.0f, 0.0f, 0.0f};
                n[axis] = sign;
                normals.insert(normals.end(), {n[0], n[1], n[2]});
                uvs.insert(uvs.end(), {corner[0] > 0.0f ? 1.0f : 0.0f, corner[1] > 0.0f ? 1.0f : 0.0f});
            }
            // Both windings: the box is seen from every side the camera turns to.
            for (uint16_t i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}) indices.push_back(uint16_t(first + i));
        }
    }
    return ClimberTintedMesh(name, positions, normals, uvs, indices);
}

// Common end of boxes and number strokes. The vertex count comes from the positions alone, so the
// normals must hold just as many floats and the texture coordinates two for each vertex; nothing
// here checks it. Indices are 16 bits wide and come in threes. The default glow stands on the
// declaration above, since C++ allows a default argument to be given only once in a scope.
KyPointer<KyMesh> ClimberTintedMesh(const char* name, const std::vector<float>& positions,
                                    const std::vector<float>& normals, const std::vector<float>& uvs,
                                    const std::vector<uint16_t>& indices, float glow) {
    using S = KyDataStream;
    using E = KyDataStreamElement;
    constexpr uint8_t kAccess = S::CPU_READ | S::CPU_WRITE_MUTABLE;
    // Looks the name up among the engine's standard semantics and returns a reference to the
    // engine's own entry, not to a temporary. A name that is not in the table gives entry 0.
    const auto semantic = [](const char* text) -> const KyFixedString& {
        for (uint32_t i = 0; i < KyStandardSemantics::kCount; ++i) {
            if (KyStandardSemantics::Get(i) == KyFixedString(text)) return KyStandardSemantics::Get(i);
        }
        return KyStandardSemantics::Get(0);
    };
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetName(KyFixedString(name));
    mesh->SetPrimitiveType(KyMesh::PRIMITIVE_TRIANGLES);
    const uint32_t count = uint32_t(positions.size() / 3);
    mesh->AddStream(semantic("POSITION"), 0, E::F_FLOAT32_3, count, kAccess, S::USAGE_VERTEX, positions.data());
    mesh->AddStream(semantic("NORMAL"), 0, E::F_FLOAT32_3, count, kAccess, S::USAGE_VERTEX, normals.data());
    mesh->AddStream(semantic("TEXCOORD"), 0, E::F_FLOAT32_2, count, kAccess, S::USAGE_VERTEX, uvs.data());
    mesh->AddStream(semantic("INDEX"), 0, E::F_UINT16_1, uint32_t(indices.size()), kAccess, S::USAGE_INDEX,
                    indices.data());
    // The bound and the primitive count describe the streams, so both are brought up to date after
    // the last stream is added.
    mesh->RecomputeBound(true);
    mesh->UpdateCachedPrimitiveCount();
    auto* material = new KyMaterialProperty();
    material->SetDiffuseColor({0.9f, 0.9f, 0.9f});
    // Boxes use the default 0.45; the number strokes pass 1.0.
    material->SetEmittance({glow, glow, glow});
    material->SetAlpha(1.0f);
    mesh->AttachProperty(material);
    // White is only the starting value. The extra data is attached before the material is applied,
    // so the mesh already has it when the material is activated.
    KyPointer<KyColorExtraData> tint = new KyColorExtraData();
    tint->SetName(KyFixedString("SelectedColor"));
    tint->SetValue(1.0f, 1.0f, 1.0f, 1.0f);
    mesh->AddExtraData(tint);
    mesh->ApplyMaterialAndActivate(KyMaterial::GetOrCreateMaterial(KyFixedString("TQColorizeMaterial")));
    return mesh;
}

// A number model: the characters of `text` ("0".."20" with an optional
// minus, "+" or "-") as seven-segment strokes, one mesh named `name` under
// a root node (the game shows the root's children on the platforms' top
// corners at 0.15 and tints that mesh). The glyphs stand in the model's x-z
// plane, centred on the origin, a little in front of it: the game's turn
// lays that plane on the box's top, z along the run and x across it, and
// the lift keeps the strokes off the top face they lie on.
KyPointer<KyNode> ClimberNumberScene(const std::string& name, const std::string& text) {
    // Segments a..g of a glyph 600 wide and 1000 high, strokes 150 thick:
    // 90 by 150 units on a top 400 across.
    struct Bar {
        // Lower left and upper right corner in the glyph's own space, whose origin is its lower
        // left corner.
        float x0, z0, x1, z1;
    };
    // Order matters, since a letter is turned into an index by its distance from 'a': top, upper
    // right, lower right, bottom, lower left, upper left, middle.
    const Bar segments[7] = {{0, 850, 600, 1000}, {450, 500, 600, 1000}, {450, 0, 600, 500},
                             {0, 0, 600, 150},    {0, 0, 150, 500},      {0, 500, 150, 1000},
                             {0, 425, 600, 575}};
    static const char* const kDigits[10] = {"abcdef", "bc",     "abdeg", "abcdg", "bcfg",
                                            "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};
    // A glyph is 600 wide, so this advance leaves a gap of 150 between neighbours.
    constexpr float kAdvance = 750.0f, kLift = 20.0f;
    // The last glyph has no gap after it, hence the subtraction: "5" is 600 wide, "20" is 1350 and
    // "-20" is 2100.
    const float width = float(text.size()) * kAdvance - (kAdvance - 600.0f);
    std::vector<float> positions, normals, uvs;
    std::vector<uint16_t> indices;
    // Adds one rectangle as four vertices and twelve indices, both windings. Half the width and
    // half the height are taken off to centre the whole text: in "20" the x values run from -675
    // to 675 and z from -500 to 500.
    const auto bar = [&](const Bar& b, float left) {
        const uint16_t first = uint16_t(positions.size() / 3);
        const float corners[4][2] = {{b.x0, b.z0}, {b.x1, b.z0}, {b.x1, b.z1}, {b.x0, b.z1}};
        for (const auto& corner : corners) {
            positions.insert(positions.end(), {left + corner[0] - width * 0.5f, kLift, corner[1] - 500.0f});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            uvs.insert(uvs.end(), {corner[0] / 600.0f, corner[1] / 1000.0f});
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}) indices.push_back(uint16_t(first + i));
    };
    float left = 0.0f;
    for (char c : text) {
        // The minus is the middle segment alone; the plus crosses it with an upright bar 150
        // thick, centred at 300 across and 500 up, the middle of the glyph.
        if (c == '-' || c == '+') {
            bar(segments[6], left);
            if (c == '+') bar({225, 200, 375, 800}, left);
        } else if (c >= '0' && c <= '9') {
            for (const char* segment = kDigits[c - '0']; *segment != '\0'; ++segment)
                bar(segments[*segment - 'a'], left);
        }
        // Moves on for any character, so one that has no strokes leaves an empty place and still
        // counts in the width.
        left += kAdvance;
    }
    KyPointer<KyNode> root = new KyNode();
    // The root is named apart from its mesh: for "-5" the root is "Number-5" and the mesh "-5".
    root->SetName(KyFixedString(("Number" + name).c_str()));
    // Bright whatever the light: the strokes stand out on a box of their colour.
    root->AttachChild(ClimberTintedMesh(name.c_str(), positions, normals, uvs, indices, 1.0f));
    return root;
}

// Makes one root with a child for each name, keeping the names exactly as given. An empty list
// would give a bare root.
KyPointer<KyNode> ClimberScene(const std::string& name, const std::vector<std::string>& nodes) {
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString(name.c_str()));
    for (const std::string& node : nodes) {
        if (node == "Box01" || node == "Box01_D") {
            root->AttachChild(ClimberBox(node.c_str()));
            continue;
        }
        if (node == "Bip01") {
            // The runner: a figure 160 high standing on its position.
            KyPointer<KyNode> body = new KyNode();
            body->SetName(KyFixedString("Bip01"));
            KyPointer<KyMesh> box = ClimberBox("Body", 25.0f, 25.0f, 80.0f);
            // The box is centred on its own origin, so raising it by its half height puts its feet
            // at z 0 and its head at 160. The shift is on the mesh, and the "Bip01" node above it
            // keeps its place.
            box->SetTranslate(KyPoint3{0.0f, 0.0f, 80.0f});
            body->AttachChild(box);
            root->AttachChild(body);
            continue;
        }
        root->AttachChild(highwaykit::BuildBar(node.c_str(), 1.0f, 1.0f, 0.9f, 0.9f, 0.9f));
    }
    return root;
}

// Only borrows the object: a caller's temporary pointer lives until the whole call expression
// ends, which covers the save. No reason is passed on to WriteThrough, so each caller words its
// own when this returns false.
bool ClimberSave(const std::string& path, KyObject* object) {
    KyStream stream;
    stream.InsertObject(object);
    return toolcli::WriteThrough(path, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                                 nullptr);
}

// Writes the actor file as lines of fields parted by '#', so no name may contain that sign. The
// two default paths lead from the Actors folder to Scenes and Sequences. The ninja's line for code
// 13 reads "ANIMATION#EVENTCODE 13#0#ScaleClimber_Fall_Start_01.kf#INDEX 0".
std::string ClimberKfm(const ClimberShape& shape, const std::string& scene) {
    std::string text = ";Kestrion KFM File Version 1.1.0.0\n";
    text += "DEFAULTPATHS#1\nDEFAULTKYFPATH#../Scenes/\nDEFAULTKFPATH#../Sequences/\n";
    text += "MODEL#" + scene + "#" + shape.model + "\n";
    for (size_t id = 0; id < shape.sequences.size(); ++id)
        text += "ANIMATION#EVENTCODE " + std::to_string(id) + "#0#" + shape.sequences[id] + ".kf#INDEX 0\n";
    text += "END_KFM_FILE\n";
    return text;
}

// Scenes, numbers, sequences and the movie are written one by one, while the texts are collected
// in "assets" and written together at the end. It stops at the first failure with a reason, and
// what was written until then stays on disk.
bool ClimberWriteWorld(const std::string& folder, std::string& reason) {
    // The asset entries are given plain character pointers, so the strings behind them must stay
    // put until WriteWorldAssets has run. A deque does not move its elements when it grows at the
    // end; a vector would, and short strings kept inside the string object would leave dangling
    // pointers.
    std::deque<std::string> storage;
    auto keep = [&storage](std::string text) -> const char* {
        storage.push_back(std::move(text));
        return storage.back().c_str();
    };
    // The last field is the text to write; nullptr marks a file that is written separately, as the
    // movie is just below and the scenes are in the loop.
    std::vector<worldgen::WorldAsset> assets = {
        {keep(ClimberUrn(1)), "ScaleClimber_Messages", kClimberMessagesFile, "", keep(ClimberMessagesText())},
        {keep(ClimberUrn(3)), "MinigameNinja", kClimberBlockFile, "", keep(ClimberBlockText())},
        {keep(ClimberUrn(kClimberHudMovie)), "ScaleClimber_HudMovie", kClimberHudMovieFile, "scaleform-gfx", nullptr}};
    if (!WriteHudMovie(folder, kClimberHudMovieFile, reason)) return false;
    // Starts above the fixed numbers 1, 3 and 5. The ninja takes 10 for its scene, 11 for its
    // actor and 12 for its model; the spray, having no actor, takes 13 and 14.
    int next = 10;
    // A set, so a sequence used by several shapes is written once.
    std::set<std::string> sequences;
    for (const ClimberShape& shape : ClimberShapes()) {
        const std::string scene = shape.model + ".kyf";
        if (!ClimberSave(folder + "/Scenes/" + scene, ClimberScene(shape.model, shape.nodes))) {
            reason = "cannot write the scene of " + shape.model;
            return false;
        }
        // Kept in a variable because it is needed twice, in the asset list and in the model's
        // "SceneGraphAsset" property; a second call with next++ would give a different number.
        const std::string sceneUrn = ClimberUrn(next++);
        assets.push_back({keep(sceneUrn), keep(scene), keep("Scenes/" + scene), "kestrion-scenegraph", nullptr});
        FlatModelText model{shape.model, shape.id,
                            {{"AssetMesh", kClimberAssetMeshMixin}, {"Rendered", kClimberRenderedMixin}},
                            ClimberPlaced(), {}};
        for (const ModelProperty& property : shape.extra) model.properties.push_back(property);
        model.properties.push_back({"SceneGraphAsset", kClimberSceneAssetProperty, "AssetID", sceneUrn, "Mutable"});
        // A shape without sequences gets neither the Actor mixin nor an actor file. With them, the
        // mixin goes to the front of the list and "ActorFile" holds the urn of the .kfm asset.
        if (!shape.sequences.empty()) {
            model.mixins.insert(model.mixins.begin(), {"Actor", kClimberActorMixin});
            const std::string actorUrn = ClimberUrn(next++);
            model.properties.push_back({"ActorFile", kClimberActorFileProperty, "String", actorUrn, "Mutable"});
            assets.push_back({keep(actorUrn), keep(shape.model + "Actor"), keep("Actors/" + shape.model + ".kfm"), "",
                              keep(ClimberKfm(shape, scene))});
            sequences.insert(shape.sequences.begin(), shape.sequences.end());
        }
        // The model's text is made last, when its mixins and properties are complete.
        assets.push_back({keep(ClimberUrn(next++)), keep(shape.model), keep("Models/" + shape.model + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    }
    // Goes on with the same counter, so these urns follow those of the shapes.
    for (const FlatModelText& model : ClimberPlainModels()) {
        assets.push_back({keep(ClimberUrn(next++)), keep(model.name), keep("Models/" + model.name + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    }
    // The platform numbers: "0".."20", "-0".."-20", "positive" and "negative".
    const std::string numbers = folder + "/Data/TQAssets/TQ_ZazoDoror/Ninjia/PlatformNumber_Temp/";
    // Zero is written with both signs, as "0" and "-0". These files are saved straight to their
    // folder and get no entry in the asset list.
    for (int n = 0; n <= ScaleClimberNumberPools::kHighest; ++n) {
        for (const std::string& text : {std::to_string(n), "-" + std::to_string(n)}) {
            if (!ClimberSave(numbers + text + ".kyf", ClimberNumberScene(text, text))) {
                reason = "cannot write the number model " + text;
                return false;
            }
        }
    }
    if (!ClimberSave(numbers + "positive.kyf", ClimberNumberScene("+", "+")) ||
        !ClimberSave(numbers + "negative.kyf", ClimberNumberScene("-", "-"))) {
        reason = "cannot write the sign models";
        return false;
    }
    // Saved under the same name + ".kf" that ClimberKfm puts in the actor file, so the two
    // spellings must change together.
    for (const std::string& name : sequences) {
        if (!ClimberSave(folder + "/Sequences/" + name + ".kf", highwaykit::BuildSequence(name))) {
            reason = "cannot write the sequence " + name;
            return false;
        }
    }
    if (!worldgen::WriteWorldAssets(folder, assets)) {
        reason = "cannot write the scale climber's block and models";
        return false;
    }
    return true;
}

}  // namespace climberkit

using namespace climberkit;

// Makes the folders first, because each later step writes into them, then the world, the kit's
// common files, the record models and the two configurations. On failure it returns at once with a
// reason; the files already made are left, and "written" lists only the steps reached.
bool WriteClimber(const std::string& folder, std::string& written, std::string& reason) {
    if (!worldgen::MakeFolders(folder, {"asset-web-metadata", "Minigames", "Models", "Blocks", "Scenes", "Actors",
                                        "Sequences", "Data/TQAssets/TQ_ZazoDoror/Ninjia",
                                        "Data/TQAssets/TQ_ZazoDoror/Ninjia/PlatformNumber_Temp"})) {
        reason = "cannot make its folders";
        return false;
    }
    if (!ClimberWriteWorld(folder, reason)) return false;
    // Of all that ClimberWriteWorld made, only the messages and the block are named in the list.
    written += folder + "/" + kClimberMessagesFile + "\n";
    written += folder + "/" + kClimberBlockFile + "\n";
    // The program's own files, and pictures taken from above the runner's
    // side of the stage (the wall's start corner lies at x -4000).
    if (!WriteHighwayKitLookingFrom(folder, "Camera=-4200,-4200,3000>-5200,-300,400\nCameraFar=15000\n", written,
                                    reason))
        return false;
    if (!songgen::WriteRecordModels(folder)) {
        reason = "cannot write the models of the players' records";
        return false;
    }
    // One pass for the guitar file and one for the bass file; the flag picks both the path and the
    // text, so they cannot get mixed up.
    for (bool bass : {false, true}) {
        const std::string path = folder + "/" + (bass ? kClimberBassConfigFile : kClimberConfigFile);
        if (!toolcli::WriteFile(path, ClimberConfigText(bass), &reason)) return false;
        written += path + "\n";
    }
    return true;
}

// Works in two passes: the first gives each pixel a kind by its colour, the second gathers
// touching pixels of one kind into patches and counts the large ones. The result is one line,
// "boxes" with six counts and then the grey. It returns false only when the picture cannot be
// loaded.
bool CountClimberShotColours(const std::string& path, std::string& text, std::string& reason) {
    KitPicture picture;
    if (!picture.Load(path, reason)) return false;
    const unsigned char* pixels = picture.Pixels();
    const int width = picture.Width(), height = picture.Height();
    // As the other games' counts: a colour's proportions under any light,
    // each channel over the brightest within a few hundredths; dark pixels
    // say nothing of their colour. Kinds 0..5 the strings, 6 the grey.
    constexpr int kKinds = 7;
    const size_t area = size_t(width) * size_t(height);
    // The value kKinds, one past the last kind, means "no kind" and is what a pixel keeps if it is
    // too dark or matches nothing.
    std::vector<uint8_t> kind(area, kKinds);
    for (size_t at = 0; at < area; ++at) {
        // Three bytes a pixel, row after row, so the same index serves the picture, "kind" and
        // "seen".
        const stbi_uc* p = pixels + at * 3;
        const float brightest = float(std::max({p[0], p[1], p[2]}));
        if (brightest < 20.0f) continue;
        // The first match wins, so a pixel near two colours goes to the lower number, and the grey
        // is tried last.
        for (int k = 0; k < kKinds; ++k) {
            const std::array<float, 4> c = ScaleClimberStage::StringColour(size_t(k));
            const bool near = HasColourProportions(p, brightest, c.data(), 0.06f);
            if (near) {
                kind[at] = uint8_t(k);
                break;
            }
        }
    }
    size_t counts[kKinds] = {};
    std::vector<uint8_t> seen(area, 0);
    // An explicit stack instead of recursion, as a patch may cover a large part of the picture. It
    // is empty again after each patch, so only "patch" has to be cleared.
    std::vector<size_t> stack, patch;
    for (size_t start = 0; start < area; ++start) {
        if (seen[start] != 0 || kind[start] == kKinds) continue;
        const uint8_t k = kind[start];
        patch.clear();
        seen[start] = 1;
        stack.push_back(start);
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            patch.push_back(at);
            const size_t x = at % size_t(width), y = at / size_t(width);
            // At an edge the neighbour is replaced by the pixel itself, which is already seen and
            // so is skipped. In a picture 640 wide, pixel 640 starts the second row; its left
            // neighbour is then 640 and not 639, the end of the row above.
            const size_t next[4] = {x > 0 ? at - 1 : at, x + 1 < size_t(width) ? at + 1 : at,
                                    y > 0 ? at - size_t(width) : at, y + 1 < size_t(height) ? at + size_t(width) : at};
            for (size_t n : next) {
                if (seen[n] == 0 && kind[n] == k) {
                    // Marked when pushed, not when popped, so a pixel reached from several sides
                    // enters the stack only once and is counted once.
                    seen[n] = 1;
                    stack.push_back(n);
                }
            }
        }
        // Small specks are left out: a patch of 20 by 20 pixels just counts, one of 399 adds
        // nothing. The sum is in pixels, not in patches.
        if (patch.size() >= 400) counts[k] += patch.size();
    }
    text = "boxes";
    for (int k = 0; k < 6; ++k) text += " " + std::to_string(counts[k]);
    text += ", grey " + std::to_string(counts[6]) + "\n";
    return true;
}

}  // namespace minigamekit
