// The reward demo's models, block, scripts, clips, movie and pending-reward
// record.
#include "tools/worldgen/main/RewardsWorld.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "engine/animation/sequences/KySequenceData.h"
#include "engine/main/stream/KyStream.h"
#include "tools/common/ToolCli.h"
#include "tools/highwaykit/HighwayKit.h"
#include "tools/highwaykit/KitWriter.h"
#include "tools/movie/MovieWriter.h"
#include "tools/worldgen/WorldWriter.h"

namespace worldgen {

namespace {

// Every asset of the demo carries this prefix; the folder's other lines are
// kept when it is written again.
constexpr const char* kUrnPrefix = "urn:uuid:5f000000-0000-4000-8000-0000000005";

// Pads n to two digits, which with the ten already in the prefix fill the twelve of a UUID's last
// group: Urn(20) ends in 000000000520. Keep n between 0 and 99, since 100 would make the group one
// digit too long. The numbers are shared out by kind: 10 is the block, 11 to 13 the scripts, 20 to
// 22 the actors, 24 to 26 the scenes, 30 the movie, and the models count up from 40.
std::string Urn(int n) {
    char text[64];
    std::snprintf(text, sizeof(text), "%s%02d", kUrnPrefix, n);
    return text;
}

// Data ids of the block's entities.
constexpr uint32_t kDataBase = 562000000;
// Offsets from kDataBase, listed in the order in which the block makes its entities. Numbering
// starts at 1, so kHold becomes 562000001 and kManager 562000010.
enum Entity : uint32_t {
    kHold = 1,
    kNotify,
    kVenueRig,
    kToggle,
    kRewardCamera,
    kAnchor,
    kMovie,
    kVenueFlow,
    kRewardFlow,
    kManager,
};
// Gives an entity's data id as text, used both as the entity's own id in the block and wherever
// another entity refers to it. It needs no entity to exist yet, so a reference can point forward,
// as the notify entity's to the venue flow does.
std::string Ref(uint32_t entity) { return DataIdText(kDataBase + entity); }

// The three mixin ids below are used twice: in the actor models' mixin lists, and for the empty
// models of the same names that are written beside them. Both uses have to carry the same id.
constexpr uint32_t kActorMixin = 0x48CCC02D;
constexpr uint32_t kSceneMixin = 0xBD4F8E8E;
constexpr uint32_t kRenderedMixin = 0xE013EDCD;
constexpr uint32_t kMovieModel = 0xB941D185;

// The guitar's actor URN reaches four places: the actor table, the model's ActorFile property, the
// manager script's kGuitarAsset and the unlock record.
constexpr int kRewardActorUrn = 20;  // the KFM of "RewardGuitar"
constexpr int kMovieUrn = 30;

// The ambient shots of the venue: three T, two H and two V.
const char* const kVenueShots[] = {"camera_ambient_T_01", "camera_ambient_T_02", "camera_ambient_T_03",
                                   "camera_ambient_H_01", "camera_ambient_H_02", "camera_ambient_V_01",
                                   "camera_ambient_V_02"};
// The reward camera's shots: three of the model's camera pattern, two final.
const char* const kRewardShots[] = {"cam_1", "cam_2", "cam_3", "final_1", "final_2"};

// The manager's script, with @ASSET@ replaced before it is written. WaitFor tests first and then
// sleeps in steps of 100 ms, so a limit of 30 means about 300 polls. If a reward is not shown in
// time, Present skips the dismissal, and its second wait ends at once because nothing is
// presenting; the demo therefore still reaches QuitGame. The order of the Put calls is the
// argument order of each event: the key and a flag for DismissReward; a number, the key, the model
// and the asset for QueueReward.
constexpr const char* kManagerScript = R"LUA(module('EseTQMusicManager', package.seeall)
-- The reward demo: the venue's ambient shots behind the main menu, then one
-- reward queued by QueueReward and one through the pending rewards, each
-- dismissed once it is shown; then the program quits.

local kGuitarAsset = '@ASSET@'

local function Log(text)
  BehaviorAPI.LogMessage(0, 'rewards: ' .. text, true)
end

function AddSong(id, args) end
function SelectShippingProfile(id, args) end
function PauseGame(id, args) end
function ResumeGame(id, args) end

-- True once the test holds, false after `seconds` without.
local function WaitFor(what, test, seconds)
  local waited = 0
  while not test() do
    if waited >= seconds then
      Log('gave up waiting: ' .. what)
      return false
    end
    BehaviorAPI.Sleep(100)
    waited = waited + 0.1
  end
  return true
end

local function Dismiss(flow, key)
  local arguments = DataStream.new()
  arguments:PutString(key)
  arguments:PutBool(true)
  Log('DismissReward ' .. key)
  BehaviorAPI.SendEvent(flow, 'DismissReward', arguments)
end

-- Shown, then dismissed after its first shots, then gone.
local function Present(flow, key)
  local presenting = function() return BehaviorAPI.GetProperty(flow, 'IsPresenting') == true end
  if WaitFor(key .. ' shown', presenting, 30) then
    BehaviorAPI.Sleep(2500)
    Dismiss(flow, key)
  end
  WaitFor(key .. ' put away', function() return not presenting() end, 30)
end

-- The demo runs in a behaviour of its own: the block's entities start their
-- flows only once every one of them is made, the manager's OnCreate too.
function OnCreate(id, args)
  TourStage.TQMusicService_Init(id)
  BehaviorAPI.SendEvent(id, 'RunDemo')
end

function RunDemo(id, args)
  local flow = BehaviorAPI.GetProperty(id, 'RewardFlow')
  local venue = BehaviorAPI.GetProperty(id, 'VenueFlow')
  BehaviorAPI.Sleep(200)
  BehaviorAPI.SendEvent(venue, 'BeginPresentation')
  BehaviorAPI.Sleep(2000)
  BehaviorAPI.SendEvent(flow, 'PresentationReady')
  local reward = DataStream.new()
  reward:PutUInt32(0)
  reward:PutString('GuitarA')
  reward:PutString('RewardGuitar')
  reward:PutString(kGuitarAsset)
  Log('QueueReward GuitarA')
  BehaviorAPI.SendEvent(flow, 'QueueReward', reward)
  Present(flow, 'GuitarA')
  Log('pending reward GuitarB')
  json.rewards.Show(0, 'GuitarB')
  Present(flow, 'GuitarB')
  BehaviorAPI.Sleep(1000)
  Log('done')
  TourStage.QuitGame(0)
end
)LUA";

// The begin and end handlers are crossed on purpose: BeginPresentation sends the venue
// EndPresentation, and the other way round. The events go to the entity in the Venue property.
// Were that the notify entity itself, its two handlers would keep calling each other.
constexpr const char* kNotifyScript = R"LUA(module('EseRewardsNotify', package.seeall)
-- What the two flows tell their notify entity. While a reward is presented
-- the venue's ambient shots pause.

local function Log(text)
  BehaviorAPI.LogMessage(0, 'rewards notify: ' .. text, true)
end

function OnFlowBegin(id, args) Log('OnFlowBegin') end
function OnFlowEnd(id, args) Log('OnFlowEnd') end
function OnRewardBegin(id, args) Log('OnRewardBegin') end
function OnRewardEnd(id, args) Log('OnRewardEnd') end
function OnPresentationBegin(id, args) Log('OnPresentationBegin') end
function OnPresentationEnd(id, args) Log('OnPresentationEnd') end
function BeginPresentation(id, args)
  Log('BeginPresentation')
  BehaviorAPI.SendEvent(BehaviorAPI.GetProperty(id, 'Venue'), 'EndPresentation')
end
function EndPresentation(id, args)
  Log('EndPresentation')
  BehaviorAPI.SendEvent(BehaviorAPI.GetProperty(id, 'Venue'), 'BeginPresentation')
end
function Update(id, args) end
)LUA";

// The name that the movie passes out doubles as the event name, so FadeOutDone and FadeInDone must
// be spelled alike in the movie's script, in this test and in the reward flow's behaviours. Other
// method names are ignored.
constexpr const char* kMovieBehaviours = R"LUA(module('EseRewardsMovie', package.seeall)
-- The fade movie answers each fade when it is over; the reward flow hears it.

function OnGFxFileLoad(id, args) end
function OnGFxFileDestroyed(id, args) end
function OnFSCommand(id, args) end
function OnExternalInterface(id, args)
  local method = args:GetString()
  if method == 'FadeOutDone' or method == 'FadeInDone' then
    BehaviorAPI.LogMessage(0, 'rewards movie: ' .. method, true)
    BehaviorAPI.SendEvent(BehaviorAPI.GetProperty(id, 'FadeListener'), method)
  end
end
)LUA";

// Each fade answers within its own call, without waiting for a frame. The answer goes out through
// ExternalInterface, arrives in the movie entity's OnExternalInterface and is sent on from there
// to the FadeListener entity.
constexpr const char* kMovieScript = R"LUA(-- The menu's fades: black out and back in, done at once.
_root.FadeBlackOut = function(self, argument)
  trace('FadeBlackOut')
  ExternalInterface.call('FadeOutDone')
end
_root.FadeBlackIn = function(self, argument)
  trace('FadeBlackIn')
  ExternalInterface.call('FadeInDone')
end
)LUA";

// Describes a behaviour written in Lua. The source is the script's module name without its "Ese":
// RewardsNotify goes with the module EseRewardsNotify. The notify and movie behaviours pass
// "Immediate"; the manager's, among them RunDemo with its sleeps, keep the empty default.
ModelBehavior Lua(const char* name, uint32_t id, const char* source, const char* traits = "") {
    ModelBehavior behavior;
    behavior.name = name;
    behavior.id = id;
    behavior.source = source;
    behavior.traits = traits;
    return behavior;
}

// Describes a behaviour that a built-in model supplies; source is that model's name, the same one
// the flow lists as its mixin. The values are given by position, so they depend on the field order
// of ModelBehavior.
ModelBehavior Builtin(const char* name, uint32_t id, const char* source) {
    return {name, id, "Builtin", source, "Immediate", {}};
}

// Describes a property taken from a built-in model, with source naming that model. It marks the
// property "Mutable", which is why IsPresenting and the movie's last three properties are spelled
// out as lists instead.
ModelProperty Own(const char* name, uint32_t id, const char* type, const std::string& value,
                  const char* source) {
    return {name, id, type, value, "Mutable", source};
}

// The placement shared by the actors and the anchor. Keep Position first and Rotation second: the
// anchor overwrites these two by index.
std::vector<ModelProperty> Placed() {
    return {{"Position", 0xFD95CA52, "Point3", "<0, 0, 0>", "Mutable"},
            {"Rotation", 0x68C7C29D, "Point3", "<0, 0, 0>", "Mutable"},
            {"Scale", 0x2D7CAD2D, "Float32", "1", "Mutable"},
            {"Visible", 0xA0B6B179, "Boolean", "true", "Mutable"}};
}

// Saves one engine object as the root of its own stream. The stream writes to the temporary path
// that WriteThrough hands to the lambda, not to the final path. The lambda refers to the local
// stream, so it must not be kept beyond this call.
bool SaveObject(const std::string& path, KyObject* object, std::string& reason) {
    KyStream stream;
    stream.InsertObject(object);
    return toolcli::WriteThrough(path, [&](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                                 &reason);
}

// Returns the file's bytes unchanged, line endings included. A file that cannot be opened gives an
// empty string, just as an empty file does, so a caller who needs to tell them apart has to check
// for the file first.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    if (file) bytes << file.rdbuf();
    return bytes.str();
}

// The pending reward's look comes from its unlock entry: a database file of
// its own, named in the folder's load list when it has one.
bool WriteRewardUnlock(const std::string& folder, std::string& reason) {
    // The key GuitarB is the one the manager's script passes to json.rewards.Show. GuitarA needs
    // no entry here because its model and asset travel with the QueueReward event. The URN is
    // spliced between two raw strings and holds nothing that JSON would need escaped.
    const std::string record = std::string(R"({
"Static" : {
	"Unlocks" : {
		"Entries" : {
			"GuitarB" : { "UnlockKey" : "GuitarB", "UnlockType" : "Reward", "UnlockName" : "A second guitar",
				"PresentationType" : "Reward", "PresentationModel" : "RewardGuitar",
				"PresentationAsset" : ")") + Urn(kRewardActorUrn) + R"(" }
		}
	}
}
}
)";
    // The database file is written afresh on each run, unlike the load list below, which is
    // changed only when the line is missing.
    if (!MakeFolders(folder, {"Data/Database"}) ||
        !toolcli::WriteFile(folder + "/Data/Database/rewards.database.json", record, &reason))
        return false;
    // Without a load list there is nothing to extend, which counts as success; the list is not
    // created.
    const std::string list = folder + "/Data/JSONLoadList.txt";
    if (!std::filesystem::exists(list)) return true;
    std::string text = ReadText(list);
    const std::string line = "Database\\rewards.database.json";
    // Finding the text anywhere in the list is enough to leave it alone, so running the tool again
    // does not add the line twice.
    if (text.find(line) != std::string::npos) return true;
    // A list whose last line has no line break would otherwise run into the new one, as in
    // a.jsonDatabase\rewards.database.json. Files with Windows line endings pass this test too, as
    // they also end in a newline.
    if (!text.empty() && text.back() != '\n') text += "\n";
    return toolcli::WriteFile(list, text + line + "\n", &reason);
}

// Builds the text of an actor file that ties a scene to its clips. The default paths climb out of
// the Actors folder, where these files go, to Scenes and Sequences beside it.
std::string KfmText(const std::string& scene, const char* root, const std::vector<std::string>& sequences) {
    std::string text = ";Kestrion KFM File Version 1.1.0.0\n";
    text += "DEFAULTPATHS#1\nDEFAULTKYFPATH#../Scenes/\nDEFAULTKFPATH#../Sequences/\n";
    text += "MODEL#" + scene + "#" + root + "\n";
    // Event codes count from 1 in the order of the list, so reordering the shots renumbers them.
    // The guitar's only clip gives ANIMATION#EVENTCODE 1#0#RewardGuitar_Idle.kf#INDEX 0; the index
    // is 0 because each clip file is saved with a single sequence.
    for (size_t id = 0; id < sequences.size(); ++id)
        text += "ANIMATION#EVENTCODE " + std::to_string(id + 1) + "#0#" + sequences[id] + ".kf#INDEX 0\n";
    text += "END_KFM_FILE\n";
    return text;
}

}  // namespace

// Scenes, clips and the movie are written as the function goes along, while models, scripts, actor
// files and the block are gathered as text and written together near the end. A failure part way
// returns false and leaves the files written so far in the folder.
bool WriteRewardsWorld(const std::string& folder, std::string& reason) {
    if (!MakeFolders(folder, {"asset-web-metadata", "Models", "Scripts", "Blocks", "Scenes", "Actors", "Sequences",
                              "UI"})) {
        // MakeFolders reports only success or failure, so the reason is worded here.
        reason = "cannot make its folders";
        return false;
    }
    // Must be read before WriteWorldAssets writes the demo's own metadata; KeepEarlierMetadata
    // needs the state of the folder from before this run.
    const std::map<std::string, std::string> earlier = ReadAssetWebMetadata(folder);
    std::deque<std::string> storage;  // the texts stay where they are as it grows
    // The assets hold plain char pointers, so each computed text needs an owner that lives until
    // WriteWorldAssets has run. Adding to the end of a deque leaves its elements in place. A
    // vector would move the strings when it grows, and the pointers to short ones, held inside the
    // string objects, would dangle.
    auto keep = [&storage](std::string text) -> const char* {
        storage.push_back(std::move(text));
        return storage.back().c_str();
    };
    std::vector<WorldAsset> assets;
    // Models take their URNs in the order of the addModel calls: the three actors get 40 to 42,
    // the three mixins 43 to 45, and the manager, the last of fourteen, 53. Adding a model in the
    // middle shifts the URNs of those after it.
    int next = 40;
    auto addModel = [&](const FlatModelText& model) {
        assets.push_back({keep(Urn(next++)), keep(model.name), keep("Models/" + model.name + ".flat"),
                          "corvanta-flat-model", keep(WriteFlatModel(model))});
    };

    // ---- The actors: the venue's camera rig, the reward camera and the
    // reward model, each a small piece with its clips.
    struct ActorSpec {
        const char* model;
        uint32_t id;
        int actorUrn;
        int sceneUrn;
        std::vector<std::string> sequences;
        bool rendered;
    };
    // Each row joins a model name and id to its actor and scene URNs and its clips. The model name
    // also becomes the name of the scene file, the actor file and the scene's root piece, so it
    // has to be unique here.
    const std::vector<ActorSpec> actors = {
        {"RewardsVenueRig", 0x52574103, 21, 24, {std::begin(kVenueShots), std::end(kVenueShots)}, false},
        {"RewardsCamera", 0x52574105, 22, 25, {std::begin(kRewardShots), std::end(kRewardShots)}, false},
        {"RewardGuitar", 0x5257410C, kRewardActorUrn, 26, {"RewardGuitar_Idle"}, true},
    };
    // Collects the clip names of all actors: seven venue shots, five reward shots and one idle
    // clip make thirteen. They share the Sequences folder, so two actors using the same clip name
    // would write to the same file.
    std::vector<std::string> clips;
    for (const ActorSpec& actor : actors) {
        const std::string scene = std::string(actor.model) + ".kyf";
        KyPointer<KyNode> root = highwaykit::BuildPiece(actor.model);
        if (!SaveObject(folder + "/Scenes/" + scene, root, reason)) return false;
        // A null text marks an asset whose file is already on disk: SaveObject has just written
        // the scene, and only its metadata is still to come.
        assets.push_back({keep(Urn(actor.sceneUrn)), keep(scene), keep("Scenes/" + scene), "kestrion-scenegraph",
                          nullptr});
        // The root's name is read back from the node instead of being assumed equal to the model
        // name, so the actor file names the node that the saved scene really has.
        assets.push_back({keep(Urn(actor.actorUrn)), keep(std::string(actor.model) + "Actor"),
                          keep(std::string("Actors/") + actor.model + ".kfm"), "",
                          keep(KfmText(scene, root->GetName().GetText(), actor.sequences))});
        FlatModelText model{actor.model, actor.id, {{"Actor", kActorMixin}, {"AssetMesh", kSceneMixin}}, Placed(), {}};
        if (actor.rendered) model.mixins.push_back({"Rendered", kRenderedMixin});
        // The model refers to its actor file and scene by URN, so these two values must match the
        // URNs of the assets added just above.
        model.properties.push_back({"ActorFile", 0x12383CEA, "String", Urn(actor.actorUrn), "Mutable"});
        model.properties.push_back({"SceneGraphAsset", 0x770E5FC6, "AssetID", Urn(actor.sceneUrn), "Mutable"});
        // The comparison goes through std::string because comparing two char pointers would
        // compare addresses, not text.
        if (std::string(actor.model) == "RewardGuitar") {
            // Ready and operational as soon as it is made: the flow places
            // it once both hold.
            model.properties.push_back({"ShapeReady", 0xF0E8DC8B, "Boolean", "true", "Mutable"});
            model.properties.push_back({"Operational", 0x17AEBA8E, "Boolean", "true", "Mutable"});
            // The number put into the pattern has to give a clip of the reward camera: cam_%d with
            // 1 gives cam_1 and final_%d with 2 gives final_2, both listed in kRewardShots.
            // Renaming those shots means changing the patterns too.
            model.properties.push_back({"CameraSequencePattern", 0x8D3D37DC, "String", "cam_%d", ""});
            model.properties.push_back({"CameraFinalSequencePattern", 0x54F46C0A, "String", "final_%d", ""});
            model.properties.push_back({"CameraSequenceCount", 0x03DE2359, "UInt32", "2", ""});
        }
        addModel(model);
        clips.insert(clips.end(), actor.sequences.begin(), actor.sequences.end());
    }
    // The file name is the clip name plus .kf, exactly as KfmText lists it, so the actor files
    // find their clips.
    for (const std::string& name : clips) {
        KyPointer<KySequenceData> clip = highwaykit::BuildSequence(name);
        if (!SaveObject(folder + "/Sequences/" + name + ".kf", clip, reason)) return false;
    }
    // These are the models that the actors' mixin lists refer to, written with no properties or
    // behaviours of their own. The built-in mixins of the movie and the flows get no such model;
    // their entries say "BuiltinModel" instead.
    for (const FlatModelText& mixin : {FlatModelText{"Actor", kActorMixin, {}, {}, {}},
                                       FlatModelText{"AssetMesh", kSceneMixin, {}, {}, {}},
                                       FlatModelText{"Rendered", kRenderedMixin, {}, {}, {}}})
        addModel(mixin);

    // ---- The plain entities.
    FlatModelText hold{"RewardsHold", 0x52574101, {}, {}, {}};
    // Menus is left empty in the model; the block gives the entity its one entry, the movie under
    // the key MainMenu.
    hold.properties = {{"HoldFrame", 0xBC996E25, "Boolean", "false", "Mutable"},
                       {"PauseReasons", 0x1E47D483, "SInt32", "0", ""},
                       {"Menus", 0x1E3B2F43, "AssocEntityRef", "", "Mutable"}};
    addModel(hold);
    const char* const notifyModel = "RewardsNotify";
    FlatModelText notify{notifyModel, 0x52574102, {}, {{"Venue", 0x52574111, "EntityRef", "", ""}}, {}};
    // The nine behaviours match the nine global functions of the notify script by name.
    // BeginPresentation, EndPresentation and Update carry the same ids here as in the venue flow,
    // because a name and its id belong together throughout the folder.
    notify.behaviors = {Lua("OnFlowBegin", 0x6CE0D0DF, notifyModel, "Immediate"),
                        Lua("OnFlowEnd", 0xC2526943, notifyModel, "Immediate"),
                        Lua("OnRewardBegin", 0x2DEA9CF6, notifyModel, "Immediate"),
                        Lua("OnRewardEnd", 0x65962464, notifyModel, "Immediate"),
                        Lua("OnPresentationBegin", 0x1F08451F, notifyModel, "Immediate"),
                        Lua("OnPresentationEnd", 0x26C9F494, notifyModel, "Immediate"),
                        Lua("BeginPresentation", 0x6B21469B, notifyModel, "Immediate"),
                        Lua("EndPresentation", 0xE8589380, notifyModel, "Immediate"),
                        Lua("Update", 0x45A3D847, notifyModel, "Immediate")};
    addModel(notify);
    // Starts disabled. The venue flow gets hold of this entity through its ToggleEntity reference
    // in the block.
    FlatModelText toggle{"RewardsToggle", 0x52574104, {}, {{"Enabled", 0x2683E9EC, "Boolean", "false", "Mutable"}},
                         {}};
    addModel(toggle);
    FlatModelText anchor{"RewardsAnchor", 0x52574106, {}, Placed(), {}};
    // Index 0 is Position and index 1 is Rotation, as Placed lists them. Only the rotation differs
    // from the defaults, with 30 as its third component.
    anchor.properties[0].value = "<0, 0, 0>";
    anchor.properties[1].value = "<0, 0, 30>";
    addModel(anchor);
    const char* const movieSource = "GFxMovie";
    FlatModelText movie{"RewardsMovie", 0x52574107, {{movieSource, kMovieModel, "BuiltinModel"}}, {}, {}};
    // The properties made by Own belong to the built-in movie model. The last three have no source
    // and so are this model's own; FadeListener among them is what the Lua behaviour reads to find
    // the reward flow.
    movie.properties = {
        Own("MovieAsset", 0x6B6548CF, "AssetID", Urn(kMovieUrn), movieSource),
        Own("ScaleMode", 0xA65AB418, "String", "NoScale", movieSource),
        Own("InputRouter", 0xFF05700A, "EntityRef", "", movieSource),
        // The flows name this id "Enabled": one name per id in a folder.
        Own("Enabled", 0x2683E9EC, "Boolean", "true", movieSource),
        Own("Paused", 0x74CE3682, "Boolean", "false", movieSource),
        Own("RenderOrder", 0x077EBDC9, "SInt32", "0", movieSource),
        Own("EdgeAA", 0x013E7F51, "Boolean", "false", movieSource),
        Own("InitFirstFrame", 0x97A17B79, "Boolean", "true", movieSource),
        Own("Wireframe", 0xDB135395, "Boolean", "false", movieSource),
        Own("TargetEntity", 0xABE96ABA, "EntityRef", "", movieSource),
        Own("SeparatePass", 0x98D07355, "Boolean", "false", movieSource),
        Own("TargetObject", 0xF040DFD1, "String", "", movieSource),
        Own("OpaqueBackground", 0x7380F812, "Boolean", "false", movieSource),
        {"EIReturnType", kEIReturnTypeId, "String", "", ""},
        {"EIReturnValue", kEIReturnValueId, "String", "", ""},
        {"FadeListener", 0x52574113, "EntityRef", "", ""},
    };
    // These behaviours name RewardsMovie, the Lua module, as their source, not the built-in
    // GFxMovie that the properties come from.
    movie.behaviors = {Lua("OnGFxFileLoad", 0x55494D20, "RewardsMovie", "Immediate"),
                       Lua("OnGFxFileDestroyed", 0x55494D21, "RewardsMovie", "Immediate"),
                       Lua("OnFSCommand", 0x55494D22, "RewardsMovie", "Immediate"),
                       Lua("OnExternalInterface", 0x55494D23, "RewardsMovie", "Immediate")};
    addModel(movie);

    // ---- The two flows.
    const char* const venueSource = "TQVenueMenuPresentation_Flow";
    FlatModelText venue{"RewardsVenueFlow", 0x52574108, {{venueSource, 0x90826EEE, "BuiltinModel"}}, {}, {}};
    // The entity references stay empty in the model and are filled in for each entity by the
    // block.
    venue.properties = {Own("Enabled", 0x2683E9EC, "Boolean", "true", venueSource),
                        Own("NotifyEntity", 0xBCF2D8DA, "EntityRef", "", venueSource),
                        Own("CameraEntity", 0xFB8828AC, "EntityRef", "", venueSource),
                        Own("ToggleEntity", 0x6C9E8BA6, "EntityRef", "", venueSource)};
    // BeginPresentation has two senders: the manager's script at the start, and the notify entity
    // when a reward's presentation ends.
    venue.behaviors = {Builtin("BeginPresentation", 0x6B21469B, venueSource),
                       Builtin("EndPresentation", 0xE8589380, venueSource),
                       Builtin("Update", 0x45A3D847, venueSource)};
    addModel(venue);
    const char* const rewardSource = "TQReward_Flow";
    FlatModelText reward{"RewardsFlow", 0x52574109, {{rewardSource, 0xADDD8718, "BuiltinModel"}}, {}, {}};
    // IsPresenting starts false, and the manager's script polls it by name to see when a reward
    // has appeared and when it has gone.
    reward.properties = {Own("Enabled", 0x2683E9EC, "Boolean", "true", rewardSource),
                         Own("NotifyEntity", 0xBCF2D8DA, "EntityRef", "", rewardSource),
                         Own("CameraEntity", 0xFB8828AC, "EntityRef", "", rewardSource),
                         Own("AnchorEntity", 0x3A83D140, "EntityRef", "", rewardSource),
                         Own("MenuName", 0xF3EAC5A8, "String", "Rewards", rewardSource),
                         Own("MovieEntity", 0xA12CA83C, "EntityRef", "", rewardSource),
                         {"IsPresenting", 0x6FAE6238, "Boolean", "false", "", rewardSource}};
    // The events reach the flow from two sides: QueueReward, DismissReward and PresentationReady
    // from the manager's script, FadeOutDone and FadeInDone from the movie entity. The names here
    // must match the ones sent.
    reward.behaviors = {Builtin("QueueReward", 0x6F35267A, rewardSource),
                        Builtin("DismissReward", 0x7BD65974, rewardSource),
                        Builtin("Update", 0x45A3D847, rewardSource),
                        Builtin("FadeOutDone", 0x41AB5058, rewardSource),
                        Builtin("FadeInDone", 0xEF30185A, rewardSource),
                        Builtin("PresentationReady", 0xFD6F7D14, rewardSource)};
    addModel(reward);

    // ---- The music manager that drives the demo.
    FlatModelText manager{"TQMusicManager", 0x5257410A, {}, {}, {}};
    // RunDemo looks up RewardFlow and VenueFlow by these names, so renaming either means changing
    // the script as well.
    manager.properties = {{"SessionHold", 0x69FF6F94, "EntityRef", "", "Mutable"},
                          {"RewardFlow", 0x52574114, "EntityRef", "", ""},
                          {"VenueFlow", 0x52574115, "EntityRef", "", ""}};
    // RunDemo is declared beside the others because OnCreate starts it by sending an event to its
    // own entity, not by calling the function.
    manager.behaviors = {Lua("OnCreate", 0x464C4F21, "TQMusicManager"),
                         Lua("AddSong", 0x464C4F22, "TQMusicManager"),
                         Lua("SelectShippingProfile", 0x464C4F23, "TQMusicManager"),
                         Lua("PauseGame", 0x464C4F24, "TQMusicManager"),
                         Lua("ResumeGame", 0x464C4F25, "TQMusicManager"),
                         Lua("RunDemo", 0x52574121, "TQMusicManager")};
    addModel(manager);

    // ---- The block: what a flow names is made before it.
    const std::vector<BlockEntity> block = {
        // The main menu is open: the movie stands for it in the registry.
        {"RewardsHold", Ref(kHold), "1", {{"Menus", Ref(kMovie), "MainMenu"}}},
        {notifyModel, Ref(kNotify), "1", {{"Venue", Ref(kVenueFlow), ""}}},
        {"RewardsVenueRig", Ref(kVenueRig), "1", {}},
        {"RewardsToggle", Ref(kToggle), "1", {}},
        {"RewardsCamera", Ref(kRewardCamera), "1", {}},
        {"RewardsAnchor", Ref(kAnchor), "1", {}},
        {"RewardsMovie", Ref(kMovie), "1", {{"FadeListener", Ref(kRewardFlow), ""}}},
        {"RewardsVenueFlow",
         Ref(kVenueFlow),
         "1",
         {{"NotifyEntity", Ref(kNotify), ""}, {"CameraEntity", Ref(kVenueRig), ""}, {"ToggleEntity", Ref(kToggle), ""}}},
        {"RewardsFlow",
         Ref(kRewardFlow),
         "1",
         {{"NotifyEntity", Ref(kNotify), ""},
          {"CameraEntity", Ref(kRewardCamera), ""},
          {"AnchorEntity", Ref(kAnchor), ""},
          {"MovieEntity", Ref(kMovie), ""}}},
        {"TQMusicManager",
         Ref(kManager),
         "1",
         {{"SessionHold", Ref(kHold), ""}, {"RewardFlow", Ref(kRewardFlow), ""}, {"VenueFlow", Ref(kVenueFlow), ""}}},
    };
    // The literals need no keep, since string literals live as long as the program; the URN and
    // the block's text are built here and do.
    assets.push_back({keep(Urn(10)), "Rewards", "Blocks/Rewards.xblock", "", keep(WriteBlock(block))});

    // ---- Scripts and the movie.
    std::string managerScript = kManagerScript;
    // The 7 is the length of @ASSET@. Only the first occurrence is replaced, and if the
    // placeholder were gone, find would return npos and replace would throw std::out_of_range. The
    // script ends up with the URN ending in 520.
    managerScript.replace(managerScript.find("@ASSET@"), 7, Urn(kRewardActorUrn));
    assets.push_back({keep(Urn(11)), "EseTQMusicManager", "Scripts/EseTQMusicManager.lua", "lua-behavior",
                      keep(managerScript)});
    assets.push_back({keep(Urn(12)), "EseRewardsNotify", "Scripts/EseRewardsNotify.lua", "lua-behavior",
                      kNotifyScript});
    assets.push_back({keep(Urn(13)), "EseRewardsMovie", "Scripts/EseRewardsMovie.lua", "lua-behavior",
                      kMovieBehaviours});
    moviegen::MovieDescription description;
    description.width = 640;
    description.height = 360;
    description.frameRate = 30.0;
    description.gfx = true;
    // The movie goes straight to its file, so its asset below carries no text, like the scenes.
    if (!moviegen::WriteMovieFiles(folder + "/UI/Rewards.gfx", description, kMovieScript, &reason)) return false;
    assets.push_back({keep(Urn(kMovieUrn)), "RewardsFades", "UI/Rewards.gfx", "scaleform-gfx", nullptr});

    // The order matters: the demo's own assets are written first, then the lines read at the start
    // are put back. The prefix tells this demo's lines from those of other writers.
    if (!WriteWorldAssets(folder, assets) || !KeepEarlierMetadata(folder, earlier, kUrnPrefix)) {
        reason = "cannot write the block, models and scripts";
        return false;
    }
    // Runs last, so the database and the load list are touched only once everything else has been
    // written.
    return WriteRewardUnlock(folder, reason);
}

}  // namespace worldgen
