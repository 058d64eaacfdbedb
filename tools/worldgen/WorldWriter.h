// Writes the entity framework's content as text: flat-model files, block
// files (with their malformed variants) and Lua behaviour scripts. Small and
// deterministic, so that tests, benchmarks and the program's demo block are
// made by our own code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace worldgen {

// ---- Flat models.

struct ModelProperty {
    std::string name;
    uint32_t id = 0;
    std::string type;    // "Float32", "AssocSInt32", "EntityRef", ...
    std::string value;   // the default's text
    std::string traits;  // blank-separated trait words
    std::string source = std::string();  // the builtin model that holds it; empty: none
    // The keys and values of an associative default.
    std::vector<std::pair<std::string, std::string>> keyed = {};
};

struct ModelBehavior {
    std::string name;
    uint32_t id = 0;
    std::string type = "Lua";  // "Lua", "C", "Virtual", ...
    std::string source;        // the defining model (or native source)
    std::string traits;
    std::vector<std::string> invocationOrder;  // the models of a Virtual behaviour
};

struct ModelMixin {
    std::string name;
    uint32_t id = 0;
    std::string type = std::string();  // "BuiltinModel" for a builtin; empty: a flat model
};

struct FlatModelText {
    std::string name;
    uint32_t id = 0;
    std::vector<ModelMixin> mixins;
    std::vector<ModelProperty> properties;
    std::vector<ModelBehavior> behaviors;
};

std::string WriteFlatModel(const FlatModelText& model);

// A movie model's ExternalInterface answer. Property names are one table for
// every model loaded, so each writer of a movie model gives them these ids:
// a model naming them with others is refused, and its entities are not made.
constexpr uint32_t kEIReturnTypeId = 0x55494D10;
constexpr uint32_t kEIReturnValueId = 0x55494D11;

// ---- Blocks.

struct BlockValue {
    std::string property;
    std::string value;
    std::string index;  // the key of an associative property; empty for a scalar
};

struct BlockEntity {
    std::string model;             // empty: no modelName attribute
    std::string id;                // GUID text; empty: no id attribute
    std::string iterations = "1";  // empty: no iterations attribute
    std::vector<BlockValue> values;
};

// The GUID text of data id n: {00000000-0000-0000-0000-<n as 12 digits>}.
std::string DataIdText(uint32_t n);

struct BlockOptions {
    bool modelReferences = false;  // a "model_references" list before the sets
    bool toolSettings = false;     // a "toolSettings" element after them
    bool byteOrderMark = false;
    int entitySets = 1;  // entities are spread over this many sets
};

std::string WriteBlock(const std::vector<BlockEntity>& entities,
                       const BlockOptions& options = BlockOptions());

// `count` entities of one model, data ids 1..count, each with `valuesPerEntity`
// values of the properties named "P0", "P1", ... (values "0", "1", ...), and
// each entity after the first referring to its predecessor through the
// EntityRef property `linkProperty` when that is not empty.
std::vector<BlockEntity> MakeEntityRow(const std::string& model, uint32_t count,
                                       uint32_t valuesPerEntity, const std::string& linkProperty);

// ---- Files.

// False when the file cannot be written completely.
bool WriteTextFile(const std::string& path, const std::string& text);

// One asset of a world: its file (not written when `text` is null, for a
// file another tool writes) and its asset-web entries.
struct WorldAsset {
    const char* id;
    const char* name;
    const char* path;
    const char* tag;  // empty: none
    const char* text;
};
// The folders below `folder`; false when one cannot be made.
bool MakeFolders(const std::string& folder, std::initializer_list<const char*> subfolders);
// The files and the asset-web metadata the program's locator reads.
bool WriteWorldAssets(const std::string& folder, const std::vector<WorldAsset>& assets);
// The folder's asset-web metadata files (*.nt) by name, as they stand before
// a writer rewrites them; none without the folder.
std::map<std::string, std::string> ReadAssetWebMetadata(const std::string& folder);
// Every line of `earlier` that the rewritten file lacks is kept in front of
// it, but for the writer's own lines (those starting "<" + `ownUrnPrefix`),
// which go, since its ids may have moved; false when a file cannot be written.
bool KeepEarlierMetadata(const std::string& folder, const std::map<std::string, std::string>& earlier,
                         const std::string& ownUrnPrefix);

// A demo world below `folder`: the asset-web metadata the program's locator
// reads (AssetWeb.Path=<folder>), a Lamp model whose Lua behaviours light it
// and count it (with the module they require) and a Crate model that refers
// to a lamp, and the block "Demo" (urn:Demo) of `entities` entities, every
// fifth a crate. False when a file cannot be written.
bool WriteDemoWorld(const std::string& folder, uint32_t entities);

// The input demo below `folder`: an InputTester model whose InputHandler
// component binds the events Jump, PadCombo and Steer to its Lua behaviour
// OnInput (which logs what it received), the block "InputDemo"
// (urn:InputDemo) with one tester, and the asset-web metadata, which also
// names "Input/ActionMaps.xml" as kInputDemoActionMapURN (fv_actionmap
// writes that file). False when a file cannot be written.
inline constexpr const char* kInputDemoActionMapURN = "urn:uuid:5f000000-0000-4000-8000-000000000010";
bool WriteInputDemoWorld(const std::string& folder);

// The flow demo below `folder`: the block "Flow" (urn:Flow) of a music
// manager, the entity it names for the session and a game entity, with the
// properties the session and the song game read. The manager's Lua OnCreate
// drives one song through TourStage as the game's flow scripts do: it
// announces the manager (TQMusicService_Init), takes the first song the
// session announces (AddSong) as its arrangement, makes the plain song mode
// (TQMusicService_SetGame), binds it to the game entity
// (TQMusicService_GameInit), starts it (TQMusicService_Start), logs a dozen
// queries once play has begun and polls TQMusicService_IsPaused and
// TQMusicService_GetGameTime until the song's save has ended. False when a
// file cannot be written.
bool WriteFlowWorld(const std::string& folder);

// The scene demo below `folder`: the block "Scene" (urn:Scene) of one
// SceneGem entity, a model with the AssetMesh and Rendered mixins whose
// scene-graph asset is kSceneGemURN ("Scenes/Gem.kyf", tag
// "kestrion-scenegraph"; `fv_kyf write --mesh` writes the file), placed at
// the origin and turned 30 degrees about Z, and a Config.ini that draws the
// run through the Direct3D 9 renderer on the GL device headless. The gem is
// seen through the camera entity SceneCamera at (2, -7, 2.5) and lit by the
// point light SceneKeyLight at (-4, -3, 2) and the directional light
// SceneFillLight shining along -X. With `instanced` the block holds that
// many gems in rows of 15, 2 apart, whose model asks for hardware
// instancing (Boolean 0xE30206B4), and no camera or light: Config.ini
// places the view at (0, -7, 2.5). False when a file cannot be written.
// The UI demo below `folder`: the block "UIDemo" (urn:UIDemo) of a movie
// entity (model UIDemoMovie, the built-in "GFxMovie" mixed in) whose movie
// is UI/Demo.gfx and whose Lua behaviours log what the movie tells them
// (OnGFxFileLoad, OnFSCommand, OnExternalInterface, which answers the
// movie's "Ask" with kUIDemoAnswer) and of a router entity (model
// UIDemoRouter, "GFxInputRouter" mixed in) whose key-mapping file
// Input/KeyMap.xml maps KYGP_A to Return; the movie itself, whose script
// traces "key down <code> char <char>" per key, calls fscommand("Hello",
// "world") and traces "answer <text>" of ExternalInterface.call("Ask"); and
// the input script Input/keys.script (A pressed at poll 30). False when a
// file cannot be written.
inline constexpr const char* kUIDemoAnswer = "forty-two";
bool WriteUIDemoWorld(const std::string& folder);

inline constexpr const char* kSceneGemURN = "urn:uuid:5f000000-0000-4000-8000-000000000031";
bool WriteSceneWorld(const std::string& folder, uint32_t instanced = 0);

}  // namespace worldgen
