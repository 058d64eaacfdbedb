/*
 * Generates the complete content folder of the note highway and can describe its files again.
 * Tables of actors, scenes, probes and cameras are turned into flat models, actor files, scenes
 * and sequences, and WriteKit collects an asset entry for most of them before it writes the
 * metadata in one go. Assets refer to each other by URN, and most URNs are counted out while
 * writing, so the order of the tables fixes them. KitFiles walks the same tables without writing,
 * and DumpFile uses that list to recognise the kit's text files.
 */
#include "tools/highwaykit/KitWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/stream/KyStream.h"
#include "game/presentation/highway/HighwayModelIds.h"
#include "game/presentation/texts/NotewayMessaging.h"
#include "tools/actionmap/ActionMapWriter.h"
#include "tools/common/ContentFiles.h"
#include "tools/common/ToolCli.h"
#include "tools/highwaykit/GemKit.h"
#include "tools/highwaykit/HighwayKit.h"
#include "tools/highwaykit/KitCameras.h"
#include "tools/highwaykit/KitClips.h"
#include "tools/image/ImageWriters.h"
#include "tools/kyf/KyfDump.h"
#include "tools/movie/MovieWriter.h"
#include "tools/worldgen/WorldWriter.h"

namespace highwaykit {
namespace {

using worldgen::FlatModelText;
using worldgen::ModelMixin;
using worldgen::ModelProperty;

// Probes writes a model for each of these three ids, and every actor and item model lists all
// three as mixins.
constexpr uint32_t kActorMixin = 0x48CCC02D;
constexpr uint32_t kSceneMixin = 0xBD4F8E8E;
constexpr uint32_t kRenderedMixin = 0xE013EDCD;
// The session's clip-fade component (TQClipFadeEffectComponent).
constexpr uint32_t kTQKitClipFadeModel = 0xB172E2FA;

// Pads the number to four digits, so Urn(90) ends in "000000010090" and the last group has its 12
// digits. Numbers above 9999 would make that group too long. WriteKit also relies on the four
// digits when it cuts them off to get the common prefix.
std::string Urn(int n) {
    char text[64];
    std::snprintf(text, sizeof(text), "urn:uuid:5f000000-0000-4000-8000-00000001%04d", n);
    return text;
}

// The items' models and scenes count in a range of their own.
// The player's keys in a song (pause, resume, quit).
constexpr const char* kSongKeysUrn = "urn:uuid:5f000000-0000-4000-8000-000000030001";

// The highway's message entity: its movie, model and script.
constexpr const char* kMessageMovieUrn = "urn:uuid:5f000000-0000-4000-8000-000000030002";
// The fixed URNs have a 3 where Urn puts a 1 and GemUrn a 2, so new scenes or actors can neither
// move them nor run into them.
constexpr const char* kMessageModelUrn = "urn:uuid:5f000000-0000-4000-8000-000000030003";
constexpr const char* kMessageScriptUrn = "urn:uuid:5f000000-0000-4000-8000-000000030004";

// Same form as Urn but with its own leading digit, so the item counter can start at 0 without
// meeting the other one.
std::string GemUrn(int n) {
    char text[64];
    std::snprintf(text, sizeof(text), "urn:uuid:5f000000-0000-4000-8000-00000002%04d", n);
    return text;
}

// One actor of the kit: its flat model, its scene and its sequences.
struct Actor {
    // Names the .flat and .kfm files as well as the model, so it has to be unique among the
    // actors.
    std::string model;
    uint32_t id;
    // Has to be one of the names in kScenes, because WriteKit looks up the scene's URN by its
    // place there. Several actors may share a scene.
    std::string scene;  // below Scenes/
    // The order counts: KfmText numbers the animations from 1 along this list.
    std::vector<std::string> sequences;
    // Holds only what is special to the actor. WriteKit adds the clip-fade properties and the two
    // asset references.
    std::vector<ModelProperty> properties;
};

// Gives 2 + 4 x (kKitFrets + 1) names, since fret 0, the open string, is included. The bends write
// "Fret" and the sustains and vibratos "fret"; the names become file names and Motion compares
// them with case, so the spelling has to stay.
std::vector<std::string> StringSequences() {
    std::vector<std::string> names = {"String_Bend_Reset", "String_Sustain_Reset"};
    for (int f = 0; f <= kKitFrets; ++f) {
        names.push_back("String_Bend_Fret" + std::to_string(f) + "_A_On");
        names.push_back("String_Bend_Fret" + std::to_string(f) + "_B_On");
        names.push_back("String_Sustain_fret" + std::to_string(f) + "_On");
        names.push_back("String_Vibrato_fret" + std::to_string(f) + "_On");
    }
    return names;
}

// The fret is padded to two digits, so fret 7 becomes "Shape_Fret_07". Motion reads the number
// back from the name to work out the stretch.
std::vector<std::string> MarkerSequences() {
    std::vector<std::string> names = {"FX_Neutral_Loop", "FX_AnchorPreview_On", "FX_AnchorPreview_Off",
                                      "FX_Success_Single", "FX_Fail_Single"};
    for (int p = 0; p <= kKitFrets; ++p) {
        char name[32];
        std::snprintf(name, sizeof(name), "Shape_Fret_%02d", p);
        names.push_back(name);
    }
    return names;
}

// The game writes the highway's properties: every one is mutable.
ModelProperty Bool(const char* name, uint32_t id, bool value) {
    // Fills in the type, the text form of the value and the "Mutable" mark that the toggles share.
    return {name, id, "Boolean", value ? "true" : "false", "Mutable"};
}

// The five properties that every placed model starts with. Callers take the list by value and
// append to it, so the order of the entries is the same in all models.
std::vector<ModelProperty> Placed() {
    return {{"Position", 0xFD95CA52, "Point3", "<0, 0, 0>", "Mutable"},
            {"Rotation", 0x68C7C29D, "Point3", "<0, 0, 0>", "Mutable"},
            {"Scale", 0x2D7CAD2D, "Float32", "1", "Mutable"},
            Bool("Visible", 0xA0B6B179, true),
            Bool("Operational", 0x17AEBA8E, false)};
}

// The instrument is described by two flags. The counts and the type are written without the
// "Mutable" mark, while both toggles carry it. The string count comes from StringCountOf, so it
// isn't repeated as a number here.
std::vector<ModelProperty> HighwayProperties(bool bass, bool left) {
    std::vector<ModelProperty> p = Placed();
    p.push_back({"FretCount", 0x74A46FD7, "UInt16", std::to_string(kKitFrets), ""});
    p.push_back({"StringCount", 0x1F5E828C, "UInt16", std::to_string(StringCountOf(bass)), ""});
    p.push_back({"InstrumentType", 0x471B80E2, "String", bass ? "Bass" : "Standard", ""});
    p.push_back(Bool("LeftHanded", 0xA25F9150, left));
    p.push_back(Bool("InvertedStrings", 0xDC5834E7, false));
    return p;
}

// The two hand directions differ by 180 in the third component.
std::vector<ModelProperty> StringProperties() {
    std::vector<ModelProperty> p = Placed();
    p.push_back(Bool("ShapeReady", 0xF0E8DC8B, true));
    p.push_back(Bool("ModelReady", 0x76BC3905, true));
    p.push_back({"AttachOffset", 0x9520C0AF, "Point3", "<0, 0, 0>", "Mutable"});
    p.push_back({"RightHandDirection", 0xF9D875CC, "Point3", "<0, 0, 0>", "Mutable"});
    p.push_back({"LeftHandDirection", 0x27897905, "Point3", "<0, 0, 180>", "Mutable"});
    return p;
}

// Gives 13 names: two resets, six bars and five flipped bars. Motion takes the digit from the name
// as the number of strings to span.
std::vector<std::string> FretHandMarkerSequences() {
    std::vector<std::string> names = {"FingerBar_reset", "number_reset"};
    for (int i = 1; i <= 6; ++i) {
        names.push_back("FingerBar_0" + std::to_string(i));
        // The three-string bar's flipped form serves the two-string bar too.
        if (i != 2) names.push_back("FingerBar_0" + std::to_string(i) + "_flipped");
    }
    return names;
}

// The result looks: a look a string and kind, and the chords' two, each
// playing its hit and miss and turning with the note's lit state.
void AddLooks(std::vector<Actor>& actors) {
    // One list for all looks, so a chord's look numbers its animations in the same order as a
    // single string's.
    const std::vector<std::string> sequences = {"FX_Hit", "FX_Miss", "Lit_On", "Lit_Off", "Ended_On", "Ended_Off"};
    // Adds one actor per call. The lambda refers to `actors` and `sequences` directly, so it is
    // for use inside this function only.
    auto look = [&](const std::string& name, uint32_t id, int string, bool follows) {
        std::vector<ModelProperty> p = Placed();
        p.push_back({"HitSequence", 0xE7F04535, "String", "FX_Hit", ""});
        p.push_back({"HitRate", 0x3782E313, "Float32", "1", ""});
        p.push_back({"MissSequence", 0x650C5CA8, "String", "FX_Miss", ""});
        p.push_back({"MissRate", 0x8B97D47B, "Float32", "1", ""});
        p.push_back(Bool("LitPairs", 0x477CD343, true));
        p.push_back({"HeldLitSequence", 0x2F20BC4D, "String", "Lit_On", ""});
        p.push_back({"HeldUnlitSequence", 0xD23DEC78, "String", "Lit_Off", ""});
        p.push_back({"EndLitSequence", 0x3F2A2EF1, "String", "Ended_On", ""});
        p.push_back({"EndUnlitSequence", 0x34DBD03F, "String", "Ended_Off", ""});
        p.push_back(Bool("RigOverSpan", 0x93860C9D, false));
        p.push_back(Bool("FollowsSlide", 0xD562B3A7, follows));
        p.push_back({"ItemOffset", 0x7BCE47B8, "Point3", "<0, 0, 0>", ""});
        // The string index picks the scene, and -1 gives "Look_-1.kyf", a listed scene that
        // SceneFor builds in grey.
        actors.push_back({name, id, "Look_" + std::to_string(string) + ".kyf", sequences, p});
    };
    // One look for each kind and each of the six strings. Only the slide kind is marked as
    // following the slide.
    for (int kind = 0; kind < kTQLookKindCount; ++kind) {
        for (int s = 0; s < 6; ++s)
            look(TQResultLookModelName(kind, s), kTQResultLookModels[kind][s], s, kind == kTQLookSlide);
    }
    // The chords span strings and so have no colour of their own; they pass -1 for the grey scene.
    look(kTQChordLookModelName, kTQChordLookModel, -1, false);
    look(kTQFullChordLookModelName, kTQFullChordLookModel, -1, false);
    // The effects reuse the looks' scenes but have two sequences of their own, the second named
    // after the string's colour.
    for (int kind = 0; kind < kTQEffectKindCount; ++kind) {
        for (int s = 0; s < 6; ++s) {
            std::vector<ModelProperty> p = Placed();
            p.push_back(Bool("Held", 0x33613ED8, false));
            actors.push_back({TQStringEffectModelName(kind, s),
                              kTQStringEffectModels[kind][s], "Look_" + std::to_string(s) + ".kyf",
                              {"Playable", std::string("color_") + kTQStringColours[s]}, p});
        }
    }
}

// The list is built anew on each call, and KitFiles, WriteKit, AllSequences and SceneFileOf all
// use it. It depends on nothing but constants, which is why separate calls agree. A new row in the
// middle shifts the URNs of everything counted after it.
std::vector<Actor> Actors() {
    std::vector<ModelProperty> marker = Placed();
    marker.push_back(Bool("ModelReady", 0x76BC3905, true));
    marker.push_back(Bool("MarkerFlag", 0xE30206B4, false));
    marker.push_back({"SuccessSpeed", 0xEB595D68, "Float32", "1", ""});
    marker.push_back({"FailSpeed", 0x4C7EB2B2, "Float32", "1", ""});
    std::vector<ModelProperty> handMarker = Placed();
    handMarker.push_back({"Finger", 0xA63D84C0, "SInt32", "0", "Mutable"});
    handMarker.push_back({"TargetOffset", 0x6B3DEB2F, "Float32", "0", ""});
    std::vector<ModelProperty> body = Placed();
    body.push_back(Bool("CataloguePegs", 0x273C3F95, true));
    const std::vector<std::string> none;
    // Many models share one scene: the four string models all use String.kyf, and the interactive
    // and frame pieces all use Piece.kyf. A shared scene is still saved once, since WriteKit goes
    // through kScenes for that.
    std::vector<Actor> actors = {
        {"TQHighwayGuitarRH", 0xB7EDA4C5, "Highway_Guitar_RH.kyf", none, HighwayProperties(false, false)},
        {"TQHighwayGuitarLH", 0x9B5C55C0, "Highway_Guitar_LH.kyf", none, HighwayProperties(false, true)},
        {"TQHighwayBassRH", 0xF0D88EF5, "Highway_Bass_RH.kyf", none, HighwayProperties(true, false)},
        {"TQHighwayBassLH", 0x48C490DA, "Highway_Bass_LH.kyf", none, HighwayProperties(true, true)},
        {"TQGuitarStringStandard", 0x01DDB7D2, "String.kyf", StringSequences(), StringProperties()},
        {"TQGuitarStringGhostStandard", 0x7EFFBD31, "String.kyf", StringSequences(), StringProperties()},
        {"TQGuitarStringBass", 0x8066F296, "String.kyf", StringSequences(), StringProperties()},
        {"TQGuitarStringGhostBass", 0x88D32929, "String.kyf", StringSequences(), StringProperties()},
        {"TQFretMarker", 0x472D909F, "FretMarker.kyf", MarkerSequences(), marker},
        {"TQGuitarDecorativeRightHand", 0xA8B07185, "Body.kyf", none, body},
        {"TQGuitarDecorativeLeftHand", 0x93FADFE9, "Body_LH.kyf", none, body},
        {"TQPegDecorative", 0x3AFE3451, "Peg.kyf", {"Arrow_Spin"}, Placed()},
        {"TQPegArrow", 0x805D6C0B, "Arrow.kyf", {"Arrow_Spin"}, Placed()},
        {"TQGuitarInlay", 0x67E5A069, "Inlays.kyf", none, Placed()},
        {"TQGuitarInteractiveLeftHandStandard", 0x5F4B0001, "Piece.kyf", none, Placed()},
        {"TQGuitarInteractiveRightHandStandard", 0x5F4B0002, "Piece.kyf", none, Placed()},
        {"TQGuitarInteractiveLeftHandBass", 0x5F4B0003, "Piece.kyf", none, Placed()},
        {"TQGuitarInteractiveRightHandBass", 0x5F4B0004, "Piece.kyf", none, Placed()},
        {"TQGuitarFrameAssetMPStandard3x3", 0x5F4B0005, "Piece.kyf", none, Placed()},
        {"TQGuitarFrameAssetMPBassAlligned", 0x5F4B0006, "Piece.kyf", none, Placed()},
        {"TQGuitarFrameAssetMPBassAllignedLH", 0x5F4B0007, "Piece.kyf", none, Placed()},
        {kTQMarkerShapeModelName, 0x5F4B0008, "MarkerShape.kyf", FretHandMarkerSequences(), handMarker},
        {"TQFXStringError", kTQStringErrorModel, "Mark.kyf", {"Error_A_On", "Error_B_On"}, Placed()},
        {kTQWrongFretModelName, 0x5F4B0009, "Mark.kyf", {"Error_Tip_On", "Error_Tail_On"}, Placed()},
    };
    // Appended after the fixed rows, so the looks take the later URNs.
    AddLooks(actors);
    return actors;
}

// The clip-fade group of a part model of the highway, or -1 for a model
// that takes no part in clip fades (the items, their looks and marks). The
// parts the highway fades by entity (the highways, strings, instruments,
// their pieces and pegs) keep slot 0; the inlays are its effect slot 4 and
// the fret markers its effect slot 15, which it fades as groups.
int ClipFadeSlotOf(const std::string& model) {
    // The two exact names come first, then the prefixes. "TQPegArrow" matches "TQPeg" and gets 0,
    // while "TQFXStringError" matches nothing and gets -1. A new part model needs a fitting prefix
    // here to take part in the fades.
    if (model == "TQGuitarInlay") return 4;
    if (model == "TQFretMarker") return 15;
    for (const char* prefix :
         {"TQHighway", "TQGuitarString", "TQGuitarDecorative", "TQPeg", "TQGuitarInteractive", "TQGuitarFrameAsset"})
        if (model.rfind(prefix, 0) == 0) return 0;
    return -1;
}

// The game's presentation component (its builtin model id): an entity that
// carries it is shown and hidden through it and takes a render group, so
// what the pools make while the split game works on a half is drawn in that
// half's view only.
constexpr uint32_t kPresentationComponentModel = 0xA711EE7A;

// Adds the mixin only and sets no property, so the component's own defaults apply.
void AddPresentationComponent(FlatModelText& model) {
    model.mixins.push_back({"TQComponent", kPresentationComponentModel, "BuiltinModel"});
}

// The clip-fade component's defaults on a part model: its slot, fades of
// half a second on its "visible" property.
void AddClipFade(FlatModelText& model, int slot) {
    // The mixin's name and the properties' source are the same text; the source is what ties the
    // four values to this component.
    model.mixins.push_back({"TQClipFadeEffectComponent", kTQKitClipFadeModel, "BuiltinModel"});
    const char* source = "TQClipFadeEffectComponent";
    model.properties.push_back({"ClipFadeSlot", 0x603AC4B2, "UInt16", std::to_string(slot), "", source});
    model.properties.push_back({"ClipFadeEnabled", 0xB9DB1CD7, "Boolean", "true", "", source});
    model.properties.push_back({"ClipFadeInTime", 0xE7A14A68, "Float32", "0.5", "", source});
    model.properties.push_back({"ClipFadeOutTime", 0xCC0A40C1, "Float32", "0.5", "", source});
}

// The message entity's movie: the component calls "ExecuteFunction" with
// "Display(text,seconds)", "Align(...)" and "Hide()"; the stand-in movie
// says what it is asked to do.
constexpr const char* kMessageMovieScript = R"LUA(-- The highway's message texts.
_root.ExecuteFunction = function(self, argument)
  trace('ExecuteFunction ' .. tostring(argument))
end
)LUA";

// The component asks the entity's scripts to link it to the highway's
// messages: the entity is its own target.
constexpr const char* kMessageScript = R"LUA(module('EseTQNotewayMessage', package.seeall)
function Register(id, args) BehaviorAPI.SetProperty(id, 'Link', id) end
function Unregister(id, args) end
)LUA";

// The message entity's model id; the model itself gets its URN from kMessageModelUrn.
constexpr uint32_t kMessageModel = 0x5F4D5347;
// The Flash UI service's movie component.
constexpr uint32_t kMovieMixin = 0xB941D185;

// Works on its own copy, so a property can be written as a plain list in braces and given its
// source in the same expression.
ModelProperty Sourced(ModelProperty property, const char* source) {
    property.source = source;
    return property;
}

// The message entity: the messaging component and a movie of its own. Both
// have a "Visible" (0x2683E9EC); it is the movie's, so a hidden text hides
// the movie, and the component's shown state follows it.
FlatModelText MessageModel() {
    using M = TQNotewayMessaging;
    // Names the messaging component, as the first mixin and as the source of its properties and
    // builtin behaviours.
    const char* own = M::kModelName;
    FlatModelText model{"TQNotewayMessage", kMessageModel,
                        {{own, M::kClassID, "BuiltinModel"}, {"GFxMovie", kMovieMixin, "BuiltinModel"}}, {}, {}};
    // Every entry names the component it belongs to, except Position, which is left without a
    // source.
    model.properties = {
        Sourced({"Link", M::kLinkProperty, "EntityRef", "0", "Mutable"}, own),
        Sourced({"Sequence", M::kSequenceProperty, "UInt32", "4294967294", "Mutable"}, own),
        Sourced({"Frequency", M::kFrequencyProperty, "Float32", "1", "Mutable"}, own),
        Sourced({"DefaultSequence", M::kDefaultSequenceProperty, "String", "", "Mutable"}, own),
        Sourced({"ScriptFlag", M::kScriptFlagProperty, "Boolean", "false", "Mutable"}, own),
        Sourced({"HideTime", M::kHideTimeProperty, "Float32", "0", "Mutable"}, own),
        Sourced({"ItemOffset", M::kOffsetProperty, "Point3", "0,0,0", "Mutable"}, own),
        Sourced({"AlignShift", M::kAlignShiftProperty, "Float32", "0", "Mutable"}, own),
        Sourced({"Operational", M::kReadyProperty, "Boolean", "false", ""}, own),
        {"Position", M::kPositionProperty, "Point3", "0,0,0", "Mutable"},
        Sourced({"MovieAsset", 0x6B6548CF, "AssetID", kMessageMovieUrn, ""}, "GFxMovie"),
        Sourced({"ScaleMode", 0xA65AB418, "String", "NoScale", ""}, "GFxMovie"),
        Sourced({"InputRouter", 0xFF05700A, "EntityRef", "", ""}, "GFxMovie"),
        Sourced({"Visible", M::kShownProperty, "Boolean", "true", "Mutable"}, "GFxMovie"),
        Sourced({"Paused", 0x74CE3682, "Boolean", "false", ""}, "GFxMovie"),
        Sourced({"RenderOrder", 0x077EBDC9, "SInt32", "0", ""}, "GFxMovie"),
        Sourced({"EdgeAA", 0x013E7F51, "Boolean", "false", ""}, "GFxMovie"),
        Sourced({"InitFirstFrame", 0x97A17B79, "Boolean", "true", ""}, "GFxMovie"),
        Sourced({"Wireframe", 0xDB135395, "Boolean", "false", ""}, "GFxMovie"),
        Sourced({"TargetEntity", M::kMovieOwnerProperty, "EntityRef", "", "Mutable"}, "GFxMovie"),
        Sourced({"SeparatePass", 0x98D07355, "Boolean", "false", ""}, "GFxMovie"),
        Sourced({"TargetObject", 0xF040DFD1, "String", "", ""}, "GFxMovie"),
        Sourced({"OpaqueBackground", 0x7380F812, "Boolean", "false", ""}, "GFxMovie"),
    };
    // The six behaviours in this table are builtins of the messaging component.
    const struct {
        const char* name;
        uint32_t id;
    } builtins[] = {{"LoadedA", M::kLoadedABehavior},       {"LoadedB", M::kLoadedBBehavior},
                    {"Idle", M::kIdleBehavior},             {"Display", M::kDisplayBehavior},
                    {"Hide", M::kHideBehavior},             {"UpdateIfShown", M::kUpdateBehavior}};
    for (const auto& row : builtins) model.behaviors.push_back({row.name, row.id, "Builtin", own, "Immediate", {}});
    // Unlike the six above, these two run in Lua, with the model's name as their source. Register
    // in kMessageScript sets the entity's Link to the entity itself; Unregister does nothing.
    model.behaviors.push_back({"Register", M::kRegisterBehavior, "Lua", "TQNotewayMessage", "Immediate", {}});
    model.behaviors.push_back({"Unregister", M::kUnregisterBehavior, "Lua", "TQNotewayMessage", "Immediate", {}});
    return model;
}

// The mixins, and the probes that carry the default instruments' assets.
std::vector<FlatModelText> Probes() {
    // The first three models are empty and only give the mixin ids something to refer to. The
    // probes behind them have no mixins and a single property each.
    std::vector<FlatModelText> probes = {{"Actor", kActorMixin, {}, {}, {}},
                                         {"AssetMesh", kSceneMixin, {}, {}, {}},
                                         {"Rendered", kRenderedMixin, {}, {}, {}}};
    // The asset numbers are those of kCatalogueActors: 90 and 91 are the right-handed guitar and
    // bass bodies, 92 is the left-handed bass body. A change there has to be made here and in
    // GuitarsRecord too.
    const struct {
        const char* name;
        uint32_t id;
        int asset;
    } rows[] = {{"TQInstrumentProbeGuitar", 0x47D22C09, 90},
                {"TQInstrumentProbeBass", 0x7033E20A, 91},
                {"TQInstrumentProbeBassLH", 0x5C8076D0, 92}};
    for (const auto& row : rows) {
        FlatModelText probe{row.name, row.id, {}, {}, {}};
        probe.properties = {{"InstrumentAsset", 0xB3E2F298, "AssetID", Urn(row.asset), ""}};
        probes.push_back(probe);
    }
    return probes;
}

// The stage cameras that film the highway.
std::vector<FlatModelText> Cameras() { return {CameraMixinModel(), BotCameraModel(), DebugCameraModel()}; }

// Every sequence name of the kit's actors, once each.
std::vector<std::string> AllSequences() {
    // Keeps the order in which the names first appear. Without the check a shared name such as
    // "Arrow_Spin", which both the peg and its arrow play, would be written and listed twice.
    std::vector<std::string> names;
    for (const Actor& actor : Actors())
        for (const std::string& name : actor.sequences)
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    for (const std::string& name : GemSequences())
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

}  // namespace

// The only place where lengths and cycles are set. BuildClip takes its times from here, so a
// change reaches the motion keys as well.
SequenceInfo SequenceInfoOf(const std::string& name) {
    SequenceInfo info;
    const auto ends = [&name](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
    };
    info.loops = ends("_Loop") || name == "Arrow_Spin";
    // The tests run from left to right: "FX_Neutral_Loop" and "Arrow_Spin" get 2 seconds,
    // "String_Bend_Reset" 0.1, "Shape_Fret_07" 0.25 and others such as "FX_Hit" 0.5.
    info.length = info.loops ? 2.0f : ends("_Reset") ? 0.1f : name.rfind("Shape_Fret", 0) == 0 ? 0.25f : 0.5f;
    info.endKey = "end";
    return info;
}

// Passes straight on to BuildClip in KitClips.
KyPointer<KySequenceData> BuildSequence(const std::string& name) { return BuildClip(name); }

namespace {

// Declared early because KfmText below needs it before its definition.
KyPointer<KyNode> SceneFor(const std::string& file);

// The actor's model root is its scene's root node, which its clips move.
std::string KfmText(const char* scene, const std::vector<std::string>& sequences) {
    std::string text = ";Kestrion KFM File Version 1.1.0.0\n";
    // The default folders are the actor file's own neighbours: it lives in Actors/.
    text += "DEFAULTPATHS#1\nDEFAULTKYFPATH#../Scenes/\nDEFAULTKFPATH#../Sequences/\n";
    // Builds the whole scene just to read its root's name. That costs a little time but keeps the
    // actor file right when a builder renames its root.
    text += std::string("MODEL#") + scene + "#" + SceneFor(scene)->GetName().GetText() + "\n";
    // Event codes count from 1 in list order, so inserting a sequence renumbers the ones behind
    // it. The peg's one line reads "ANIMATION#EVENTCODE 1#0#Arrow_Spin.kf#INDEX 0".
    uint32_t id = 1;
    for (const std::string& name : sequences) {
        text += "ANIMATION#EVENTCODE " + std::to_string(id) + "#0#" + name + ".kf#INDEX 0\n";
        ++id;
    }
    text += "END_KFM_FILE\n";
    return text;
}

// Maps a file name to freshly built content. The item scenes are asked first, so a name they claim
// never reaches the list below. An unknown name gives the plain piece instead of an error, so a
// misspelt scene shows up as the wrong shape.
KyPointer<KyNode> SceneFor(const std::string& file) {
    if (KyPointer<KyNode> gem = BuildGemScene(file)) return gem;
    if (file == "Highway_Guitar_RH.kyf") return BuildHighway(false, false, kKitFrets);
    if (file == "Highway_Guitar_LH.kyf") return BuildHighway(false, true, kKitFrets);
    if (file == "Highway_Bass_RH.kyf") return BuildHighway(true, false, kKitFrets);
    if (file == "Highway_Bass_LH.kyf") return BuildHighway(true, true, kKitFrets);
    if (file == "String.kyf") return BuildString(kKitFrets);
    if (file == "FretMarker.kyf") return BuildFretMarker();
    if (file == "Body.kyf") return BuildBody(6, kKitFrets);
    if (file == "Body_LH.kyf") return BuildBody(6, kKitFrets, true);
    if (file == "Peg.kyf") return BuildPeg();
    if (file == "Arrow.kyf") return BuildPiece("Arrow");
    if (file == "Inlays.kyf") return BuildPiece("Inlays");
    if (file == "MarkerShape.kyf") return BuildMarkerShape();
    if (file == "Mark.kyf") return BuildStringPiece("Mark", -1);
    if (file.rfind("Look_", 0) == 0) {
        // Reads the number behind the five characters of "Look_" and stops at the dot:
        // "Look_3.kyf" gives 3 and "Look_-1.kyf" gives -1. Anything outside 0 to 5 becomes -1, the
        // grey piece.
        const int string = std::atoi(file.c_str() + 5);
        return BuildStringPiece("Look", string >= 0 && string < 6 ? string : -1);
    }
    return BuildPiece("Piece");
}

// The order fixes the URNs: WriteKit counts from 100, so the 21 scenes take 100 to 120 and the
// first actor gets 121 for its actor file and 122 for its model. Append new scenes at the end to
// move as little as possible.
const char* const kScenes[] = {"Highway_Guitar_RH.kyf", "Highway_Guitar_LH.kyf", "Highway_Bass_RH.kyf",
                               "Highway_Bass_LH.kyf",   "String.kyf",            "FretMarker.kyf",
                               "Body.kyf",              "Body_LH.kyf",           "Peg.kyf",
                               "Arrow.kyf",             "Inlays.kyf",            "Piece.kyf",
                               "MarkerShape.kyf",       "Mark.kyf",              "Look_0.kyf",
                               "Look_1.kyf",            "Look_2.kyf",            "Look_3.kyf",
                               "Look_4.kyf",            "Look_5.kyf",            "Look_-1.kyf"};

// The catalogue's instrument assets: actor files whose model is one of the
// scenes (the body of either hand, the inlays, the peg). Their ids lie
// above the ones counted out for the other files.
struct CatalogueActor {
    // Fixed numbers that Probes and GuitarsRecord repeat. They have to stay below 100, where
    // WriteKit starts to count.
    int urn;
    // Points to a literal, which is why WriteKit can store it in an asset without copying it.
    const char* name;
    const char* scene;
    bool spins;  // the pegs' arrow sequence
};
// The guitar and bass bodies of one hand share a scene and differ in URN and name only.
const CatalogueActor kCatalogueActors[] = {{90, "GuitarBodyRightHand", "Body.kyf", false},
                                           {91, "BassBodyRightHand", "Body.kyf", false},
                                           {92, "BassBodyLeftHand", "Body_LH.kyf", false},
                                           {93, "GuitarBodyLeftHand", "Body_LH.kyf", false},
                                           {94, "Inlays", "Inlays.kyf", false},
                                           {95, "Peg", "Peg.kyf", true}};

// Puts one object at the top of a stream and saves it to the temporary path that WriteThrough
// supplies. It takes any KyObject, so scenes and sequences both go through here. On failure the
// reason is left for the caller.
bool SaveScene(const std::string& path, KyObject* top, std::string& reason) {
    KyStream stream;
    stream.InsertObject(top);
    return toolcli::WriteThrough(path, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                                 &reason);
}

bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason) {
    return toolcli::WriteFile(path, bytes, &reason);
}

// Six rows, one a string, in the strings' bright colours.
std::vector<uint8_t> StringAtlas() {
    // The image is 16 pixels wide and 6 x 8 = 48 high. Dividing y by the row height picks the
    // string, so pixel rows 0 to 7 take the first colour and 40 to 47 the last; every pixel is
    // opaque.
    const uint8_t colours[6][3] = {{255, 0, 0}, {255, 255, 0}, {0, 31, 255}, {255, 139, 47}, {0, 255, 45}, {86, 42, 182}};
    const uint32_t width = 16, rowHeight = 8;
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < rowHeight * 6; ++y) {
        const uint8_t* c = colours[y / rowHeight];
        for (uint32_t x = 0; x < width; ++x) rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
    }
    return imagegen::WriteTgaRgba(rgba, width, rowHeight * 6, 32, false);
}

// Names that KitKindOf accepts below asset-web-metadata/, so that DumpFile prints these files too.
const char* const kMetadataFiles[] = {"name.nt", "relpath.nt", "soup.nt", "DX9.nt", "corvanta-flat-model.nt",
                                      "lua-behavior.nt", "kestrion-scenegraph.nt", "scaleform-gfx.nt"};

}  // namespace

// Both instruments share the inlays (94) and the peg (95), while each has its own pair of bodies:
// 90 and 93 for the guitar, 91 and 92 for the bass. WriteKit uses the text twice, once bare and
// once wrapped below "Static".
std::string GuitarsRecord() {
    return "{\n"
           "  \"Entries\": [\n"
           "    {\"Key\": \"Halden_Junior_Vintage\", \"GuitarClass\": \"Standard\", \"UnlockKey\": \"Guitar_Default\",\n"
           "     \"HeadstockPegStyle\": \"Inline\", \"DecorativeRightHand\": \"" + Urn(90) + "\",\n"
           "     \"DecorativeLeftHand\": \"" + Urn(93) + "\", \"DecorativeInlays\": \"" + Urn(94) + "\",\n"
           "     \"Peg\": \"" + Urn(95) + "\"},\n"
           "    {\"Key\": \"Halden_Stormbird_Bass\", \"GuitarClass\": \"Bass\", \"UnlockKey\": \"Bass_Default\",\n"
           "     \"HeadstockPegStyle\": \"Split\", \"DecorativeRightHand\": \"" + Urn(91) + "\",\n"
           "     \"DecorativeLeftHand\": \"" + Urn(92) + "\", \"DecorativeInlays\": \"" + Urn(94) + "\",\n"
           "     \"Peg\": \"" + Urn(95) + "\"}\n"
           "  ]\n"
           "}\n";
}

// Lists paths relative to the folder, with their kinds, without touching the disk. It repeats what
// WriteKit does step by step, so a file added there needs a line here; otherwise the tool doesn't
// print its path and DumpFile doesn't know it as the kit's own.
std::vector<KitFile> KitFiles() {
    std::vector<KitFile> files;
    for (const char* scene : kScenes) files.push_back({std::string("Scenes/") + scene, "scene"});
    for (const Actor& actor : Actors()) {
        // Each actor yields a pair of files under the model's name.
        files.push_back({std::string("Models/") + actor.model + ".flat", "model"});
        files.push_back({std::string("Actors/") + actor.model + ".kfm", "actor"});
    }
    for (const CatalogueActor& actor : kCatalogueActors)
        files.push_back({std::string("Actors/") + actor.name + ".kfm", "actor"});
    for (const std::string& scene : GemScenes()) files.push_back({"Scenes/" + scene, "scene"});
    // The items come from GemKit's own tables but land in the same folders, so their names have to
    // differ from the actors' names.
    for (const GemActor& actor : GemActors()) {
        files.push_back({"Models/" + actor.model + ".flat", "model"});
        files.push_back({"Actors/" + actor.model + ".kfm", "actor"});
    }
    for (const std::string& name : AllSequences()) files.push_back({"Sequences/" + name + ".kf", "sequence"});
    for (const FlatModelText& probe : Probes()) files.push_back({"Models/" + probe.name + ".flat", "model"});
    for (const FlatModelText& camera : Cameras()) files.push_back({"Models/" + camera.name + ".flat", "model"});
    files.push_back({"UI/NotewayMessage.gfx", "movie"});
    files.push_back({"UI/NotewayMessage.gfx.lua", "movie script"});
    files.push_back({"Models/TQNotewayMessage.flat", "model"});
    files.push_back({"Scripts/EseTQNotewayMessage.lua", "script"});
    files.push_back({"Textures/StringAtlas.tga", "texture"});
    files.push_back({"Database/Guitars.json", "record"});
    files.push_back({"Data/Database/guitars.database.json", "record"});
    files.push_back({"Input/SongKeys.xml", "action map"});
    files.push_back({"Config.ini", "settings"});
    return files;
}

// Writes everything in order and stops at the first failure with its reason. Files written up to
// then stay in the folder. Binary files are saved along the way, while the text files of the
// assets wait until WriteWorldAssets near the end.
bool WriteKit(const std::string& folder, std::string& reason) {
    // The folders have to exist first, as the saves below go straight into them.
    if (!worldgen::MakeFolders(
            folder, {"asset-web-metadata", "Models", "Scenes", "Actors", "Sequences", "Textures",
                     "Database", "Data/Database", "Input", "UI", "Scripts"})) {
        reason = "cannot make its folders";
        return false;
    }
    std::vector<std::string> ids, names, paths, texts;
    std::vector<worldgen::WorldAsset> assets;
    // Counted from above the catalogue's fixed ids.
    int next = 100;
    // Scene files go through the scene-graph writer; the asset web names them.
    std::vector<std::string> sceneUrns;
    for (const char* scene : kScenes) {
        const std::string path = folder + "/Scenes/" + scene;
        KyPointer<KyNode> root = SceneFor(scene);
        if (!SaveScene(path, root, reason)) return false;
        // Filled in the order of kScenes, so the same index finds a scene's name and its URN
        // further down.
        sceneUrns.push_back(Urn(next++));
    }
    // Each sequence in its own file, which the actor files name.
    for (const std::string& name : AllSequences()) {
        // Sequences get no URN and no asset entry; the actor files find them by file name through
        // their default folder.
        KyPointer<KySequenceData> sequence = BuildSequence(name);
        if (!SaveScene(folder + "/Sequences/" + name + ".kf", sequence, reason)) return false;
    }
    std::deque<std::string> storage;  // the texts stay where they are as it grows
    // The assets hold plain character pointers, so each text built here needs an owner that
    // outlives WriteWorldAssets. A deque does not move its elements when it grows at the end. In a
    // vector short strings would move along with their characters, and the pointers taken earlier
    // would dangle.
    auto keep = [&storage](std::string text) -> const char* {
        storage.push_back(std::move(text));
        return storage.back().c_str();
    };
    for (size_t i = 0; i < std::size(kScenes); ++i) {
        // The null text marks an asset whose file has been written separately, as with the scenes
        // saved above.
        assets.push_back({keep(sceneUrns[i]), keep(std::string(kScenes[i])),
                          keep(std::string("Scenes/") + kScenes[i]), "kestrion-scenegraph", nullptr});
    }
    for (const Actor& actor : Actors()) {
        FlatModelText model{actor.model, actor.id,
                            {{"Actor", kActorMixin}, {"AssetMesh", kSceneMixin}, {"Rendered", kRenderedMixin}}, {}, {}};
        model.properties = actor.properties;
        // A slot of 0 is valid, so the test has to be for -1 and not for zero.
        if (const int slot = ClipFadeSlotOf(actor.model); slot >= 0) AddClipFade(model, slot);
        AddPresentationComponent(model);
        // Finds the scene's index, which also indexes sceneUrns. The name has to be in kScenes,
        // since the loop otherwise ends one past the last URN.
        size_t scene = 0;
        while (scene < std::size(kScenes) && std::string(kScenes[scene]) != actor.scene) ++scene;
        // Taken before the model's own URN because the model has to name its actor file. Each
        // actor therefore uses up two numbers, the actor file's first.
        const std::string actorUrn = Urn(next++);
        model.properties.push_back({"ActorFile", 0x12383CEA, "String", actorUrn, "Mutable"});
        model.properties.push_back({"SceneGraphAsset", 0x770E5FC6, "AssetID", sceneUrns[scene], "Mutable"});
        assets.push_back({keep(Urn(next++)), keep(actor.model), keep("Models/" + actor.model + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
        assets.push_back({keep(actorUrn), keep(actor.model + "Actor"), keep("Actors/" + actor.model + ".kfm"), "",
                          keep(KfmText(actor.scene.c_str(), actor.sequences))});
    }
    for (const CatalogueActor& actor : kCatalogueActors) {
        // Uses the fixed number instead of the counter. Only the peg has a sequence; the other
        // actor files list none.
        assets.push_back({keep(Urn(actor.urn)), actor.name, keep(std::string("Actors/") + actor.name + ".kfm"), "",
                          keep(KfmText(actor.scene,
                                       actor.spins ? std::vector<std::string>{"Arrow_Spin"} : std::vector<std::string>{}))});
    }
    // The items' models: a scene of their kind, the gems' looks.
    int gem = 0;
    // Item scenes are looked up by file name here, not by index as the kit's own scenes are.
    std::map<std::string, std::string> gemSceneUrns;
    for (const std::string& scene : GemScenes()) {
        if (!SaveScene(folder + "/Scenes/" + scene, SceneFor(scene), reason)) return false;
        // One counter serves the item scenes, actor files and models, in that order, all within
        // GemUrn's range.
        gemSceneUrns[scene] = GemUrn(gem++);
        assets.push_back({keep(gemSceneUrns[scene]), keep(scene), keep("Scenes/" + scene), "kestrion-scenegraph",
                          nullptr});
    }
    for (const GemActor& actor : GemActors()) {
        FlatModelText model{actor.model, actor.id,
                            {{"Actor", kActorMixin}, {"AssetMesh", kSceneMixin}, {"Rendered", kRenderedMixin}}, {}, {}};
        // Items get just the placement properties and the presentation component. They take no
        // part in clip fades, so AddClipFade is not called.
        model.properties = Placed();
        AddPresentationComponent(model);
        const std::string actorUrn = GemUrn(gem++);
        model.properties.push_back({"ActorFile", 0x12383CEA, "String", actorUrn, "Mutable"});
        model.properties.push_back({"SceneGraphAsset", 0x770E5FC6, "AssetID", gemSceneUrns[actor.scene], "Mutable"});
        assets.push_back({keep(GemUrn(gem++)), keep(actor.model), keep("Models/" + actor.model + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
        // Every item's actor file lists all item sequences, so an event code means the same
        // sequence for each of them.
        assets.push_back({keep(actorUrn), keep(actor.model + "Actor"), keep("Actors/" + actor.model + ".kfm"), "",
                          keep(KfmText(actor.scene.c_str(), GemSequences()))});
    }
    for (const FlatModelText& probe : Probes()) {
        assets.push_back({keep(Urn(next++)), keep(probe.name), keep("Models/" + probe.name + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(probe))});
    }
    // The message entity's movie with its script beside it, and its model.
    moviegen::MovieDescription movie;
    movie.width = 640;
    movie.height = 120;
    movie.frameRate = 30.0;
    movie.gfx = true;
    // Writes the movie and its Lua file together, so the asset entry below has no text and the
    // script no entry of its own.
    if (!moviegen::WriteMovieFiles(folder + "/UI/NotewayMessage.gfx", movie, kMessageMovieScript, &reason))
        return false;
    assets.push_back({kMessageMovieUrn, "NotewayMessage", "UI/NotewayMessage.gfx", "scaleform-gfx", nullptr});
    assets.push_back({kMessageModelUrn, "TQNotewayMessage", "Models/TQNotewayMessage.flat", "corvanta-flat-model",
                      keep(worldgen::WriteFlatModel(MessageModel()))});
    assets.push_back({kMessageScriptUrn, "EseTQNotewayMessage", "Scripts/EseTQNotewayMessage.lua", "lua-behavior",
                      kMessageScript});
    if (!SaveBytes(folder + "/Textures/StringAtlas.tga", StringAtlas(), reason)) return false;
    assets.push_back({keep(Urn(next++)), "StringAtlas", "Textures/StringAtlas.tga", "", nullptr});
    // The bare record is an asset of its own; the wrapped copy further down is for the content
    // database.
    assets.push_back({keep(Urn(next++)), "Guitars", "Database/Guitars.json", "", keep(GuitarsRecord())});
    for (const FlatModelText& camera : Cameras()) {
        assets.push_back({keep(Urn(next++)), keep(camera.name), keep("Models/" + camera.name + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(camera))});
    }
    // Uses a fixed URN because Config.ini names it as the action map. A counted one would break
    // settings that were written earlier and are kept.
    assets.push_back({kSongKeysUrn, "SongKeys", "Input/SongKeys.xml", "",
                      keep(actionmap::WriteSongKeysActionMap())});
    // The content database loads the record at start-up, below "Static".
    if (!toolcli::WriteFile(folder + "/Data/Database/guitars.database.json",
                            "{\n\"Static\" : {\n\"Guitars\" : " + GuitarsRecord() + "}\n}\n", &reason) ||
        !toolcli::WriteLoadList(folder + "/Data/JSONLoadList.txt", "Database\\guitars.database.json\n", &reason)) {
        return false;
    }
    // The program run in the folder draws and finds the kit's assets there,
    // unless the folder brings its own settings.
    if (!std::filesystem::exists(folder + "/Config.ini") &&
        !toolcli::WriteFile(
            folder + "/Config.ini",
            std::string(
                "[Headless]\nRenderer=gl\n[AssetWeb]\nPath=.\n[InputService]\nActionMapURN=") +
                kSongKeysUrn + "\n",
            &reason)) {
        return false;
    }
    // The folder may already hold another writer's metadata: its lines stay.
    const std::map<std::string, std::string> earlier = worldgen::ReadAssetWebMetadata(folder);
    // The kit's own earlier lines go, since its ids may have moved.
    const std::string own = Urn(0).substr(0, Urn(0).size() - 4);
    // The earlier metadata was read before this call, which writes the new metadata; reading it
    // afterwards would be too late. KeepEarlierMetadata then gets those lines and the prefix of
    // the counted URNs, so it can tell the kit's old lines from another writer's.
    if (!worldgen::WriteWorldAssets(folder, assets) || !worldgen::KeepEarlierMetadata(folder, earlier, own)) {
        reason = "cannot write its files";
        return false;
    }
    return true;
}

// Finds the scene of an actor by its model id and returns it relative to the folder. It searches
// only the list from Actors, so the items' ids, like unknown ones, give an empty string.
std::string SceneFileOf(uint32_t model) {
    for (const Actor& actor : Actors()) {
        if (actor.id == model) return "Scenes/" + actor.scene;
    }
    return std::string();
}

namespace {

// The tail has to begin at a folder boundary: "out/Models/TQPegArrow.flat" matches
// "Models/TQPegArrow.flat", but "out/OldModels/TQPegArrow.flat" does not. The size test makes sure
// that there is a character in front of the tail to look at.
bool EndsWithPath(const std::string& path, const std::string& tail) {
    return path == tail || (path.size() > tail.size() &&
                            path.compare(path.size() - tail.size(), tail.size(), tail) == 0 &&
                            (path[path.size() - tail.size() - 1] == '/' ||
                             path[path.size() - tail.size() - 1] == '\\'));
}

// The kind of kit file the path names ("" for none the kit writes): the
// file's place below the folder, or a metadata file's name.
std::string KitKindOf(const std::string& path) {
    // Builds the whole file list for one question, which is fine for a tool that prints a single
    // file.
    for (const KitFile& file : KitFiles()) {
        if (EndsWithPath(path, file.path)) return file.kind;
    }
    for (const char* name : kMetadataFiles) {
        if (EndsWithPath(path, std::string("asset-web-metadata/") + name)) return "metadata";
    }
    return "";
}

}  // namespace

// Chooses the form of output by file extension: a tree for scenes, key counts for sequences, the
// size for textures, and the content itself for the rest. The text is set only on success, the
// reason only on failure.
bool DumpFile(const std::string& path, std::string& text, std::string& reason) {
    std::error_code error;
    std::ifstream file(path, std::ios::binary);
    // The check for a regular file keeps folders out, which may open without an error on some
    // systems. The error-code form reports a missing path without throwing.
    if (!std::filesystem::is_regular_file(path, error) || !file) {
        reason = "cannot be read";
        return false;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const std::string content = bytes.str();
    if (content.empty()) {
        reason = "is empty";
        return false;
    }
    // The size has to be above 4, so a file named just ".kyf" is not taken for a scene.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".kyf") == 0) {
        KyStream stream;
        if (!stream.Load(content.data(), static_cast<uint32_t>(content.size()))) {
            reason = "is no scene-graph file";
            return false;
        }
        text = kyf::ListTree(stream);
        return true;
    }
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".kf") == 0) {
        KyStream stream;
        // The order protects the access: the load has to succeed and leave at least one object
        // before the first is fetched. The cast then gives null for a stream with something else
        // on top, and all three cases end in the same reason.
        const auto* clip = stream.Load(content.data(), static_cast<uint32_t>(content.size())) &&
                                   stream.GetObjectCount() != 0
                               ? KyDynamicCast<KySequenceData>(stream.GetObjectAt(0))
                               : nullptr;
        if (clip == nullptr) {
            reason = "is no sequence file";
            return false;
        }
        text = DescribeClip(*clip);
        return true;
    }
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".tga") == 0) {
        // The kit's atlas is an uncompressed true-colour image: a header of
        // 18 bytes, then width x height pixels of the header's depth.
        const auto byte = [&](size_t at) { return static_cast<uint8_t>(content[at]); };
        // Width and height are stored low byte first: 16 and 0 give 16. The guards give 0 for
        // content shorter than the header, so these lines never read past its end.
        const size_t width = content.size() >= 18 ? size_t(byte(12) | byte(13) << 8) : 0;
        const size_t height = content.size() >= 18 ? size_t(byte(14) | byte(15) << 8) : 0;
        const size_t depth = content.size() >= 18 ? byte(16) : 0;
        // The size test stands first so that byte 2 is only read when it exists. The last test
        // adds header, id field and pixels: the kit's atlas needs at least 18 + 16 x 48 x 4 = 3090
        // bytes. Extra bytes at the end are allowed.
        if (content.size() < 18 || byte(2) != 2 || (depth != 24 && depth != 32) ||
            content.size() < 18 + size_t(byte(0)) + width * height * (depth / 8)) {
            reason = "is no whole TGA image";
            return false;
        }
        text = "TGA image, " + std::to_string(width) + " x " + std::to_string(height) + ", " +
               std::to_string(content.size()) + " bytes\n";
        return true;
    }
    // Text files are printed as they stand, so only the kit's own are: any
    // other file would pass for one of them.
    if (KitKindOf(path).empty()) {
        reason = "is not a file the highway kit writes";
        return false;
    }
    // A kit path can also name a binary file, such as the movie, and a zero byte gives that away
    // before it reaches the terminal.
    if (content.find('\0') != std::string::npos) {
        reason = "is no text file";
        return false;
    }
    text = content;
    return true;
}

}  // namespace highwaykit
