// The world writer's text forms.
#include "tools/worldgen/WorldWriter.h"

#include "tools/common/ToolCli.h"
#include "tools/movie/MovieWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>

#include "tov/Assets/AssetWeb/AssetWebVocabulary.h"

namespace worldgen {

namespace {

// Each source character is looked at once, so the ampersands of the inserted entities are not
// escaped again. The point "<0, 0, 0>" becomes "&lt;0, 0, 0&gt;". Apostrophes can stay, because
// Attribute puts every value in double quotes.
std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

// The leading space lets callers append attributes straight after a tag name or after one another.
// Only the value is escaped; the name must already be a valid XML name.
std::string Attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + Escaped(value) + "\"";
}

// Splits the list at spaces and writes one element a trait, so "Mutable Immediate" gives two. An
// empty list writes nothing.
void AppendTraits(std::string& xml, const std::string& traits) {
    size_t start = 0;
    while (start < traits.size()) {
        size_t end = traits.find(' ', start);
        if (end == std::string::npos) end = traits.size();
        // Two spaces in a row, or one at either end, give an empty piece, which is passed over
        // rather than written as a trait without a name.
        if (end > start)
            xml += "<trait" + Attribute("value", traits.substr(start, end - start)) + "/>";
        start = end + 1;
    }
}

}  // namespace

// Builds the model's XML in one string: mixins first, then properties, then behaviours, each in
// the order of its vector. Ids are written in decimal, so 0x4C414D50 appears as 1279348048 in the
// file. Nothing is looked up or checked here: a mixin's members are written only if the caller has
// listed them in the model.
std::string WriteFlatModel(const FlatModelText& model) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<model" +
                      Attribute("id", std::to_string(model.id)) + Attribute("name", model.name) +
                      ">\n";
    for (const ModelMixin& mixin : model.mixins) {
        xml += "  <mixin" + Attribute("id", std::to_string(mixin.id)) + Attribute("name", mixin.name);
        if (!mixin.type.empty()) xml += Attribute("type", mixin.type);
        xml += "/>\n";
    }
    for (const ModelProperty& property : model.properties) {
        xml += "  <property" + Attribute("id", std::to_string(property.id)) +
               Attribute("name", property.name) + Attribute("type", property.type);
        if (!property.source.empty()) xml += Attribute("source", property.source);
        xml += ">";
        // An empty value means no default at all, not an empty one: the element is left out.
        // Properties meant to be filled by an entity or a script, such as entity references, rely
        // on this.
        if (!property.value.empty()) xml += "<set" + Attribute("value", property.value) + "/>";
        // Keyed values come after the plain one, each with its key as the index. The pair Jump and
        // OnInput becomes a set element with index "Jump" and value "OnInput".
        for (const auto& [key, value] : property.keyed) {
            xml += "<set" + Attribute("index", key) + Attribute("value", value) + "/>";
        }
        AppendTraits(xml, property.traits);
        xml += "</property>\n";
    }
    for (const ModelBehavior& behavior : model.behaviors) {
        xml += "  <behavior" + Attribute("id", std::to_string(behavior.id)) +
               Attribute("name", behavior.name) + Attribute("type", behavior.type);
        if (!behavior.source.empty()) xml += Attribute("source", behavior.source);
        xml += ">";
        AppendTraits(xml, behavior.traits);
        // The wrapper element is written only when there are names to go in it, and their order is
        // kept, since the order is what the element is there to tell.
        if (!behavior.invocationOrder.empty()) {
            xml += "<invocation-order>";
            for (const std::string& name : behavior.invocationOrder) {
                xml += "<model" + Attribute("name", name) + "/>";
            }
            xml += "</invocation-order>";
        }
        xml += "</behavior>\n";
    }
    return xml + "</model>\n";
}

// The number fills the last group in decimal, padded to twelve digits: 12 gives
// "{00000000-0000-0000-0000-000000000012}". Different numbers give different texts, and the
// largest 32-bit number has ten digits, so the width always holds. Entities that refer to one
// another must build the reference with this same function.
std::string DataIdText(uint32_t n) {
    char text[48];
    std::snprintf(text, sizeof(text), "{00000000-0000-0000-0000-%012u}", n);
    return text;
}

// Writes the entities in the order given, spread over one or more entity sets. Empty parts of an
// entity (model, id, iterations) are left out rather than written as empty attributes. The options
// add a byte order mark, a list of model references and a tool settings element.
std::string WriteBlock(const std::vector<BlockEntity>& entities, const BlockOptions& options) {
    std::string xml;
    // The three bytes are UTF-8's byte order mark and must come before everything else, the XML
    // declaration included.
    if (options.byteOrderMark) xml += "\xEF\xBB\xBF";
    xml += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n";
    if (options.modelReferences) {
        xml += "  <model_references>\n";
        for (const BlockEntity& entity : entities) {
            // There is one reference for each entity that has a model, so a model used by several
            // entities is listed as many times. Entities without a model add none.
            if (!entity.model.empty())
                xml += "    <reference" + Attribute("name", entity.model) + "/>\n";
        }
        xml += "  </model_references>\n";
    }
    // Zero or a negative count falls back to a single set, which also keeps the division below
    // from dividing by zero.
    const size_t sets = options.entitySets > 0 ? static_cast<size_t>(options.entitySets) : 1;
    // Rounds up, so that the sets together have room for every entity: 7 entities in 3 sets give 3
    // a set, filled as 3, 3 and 1.
    const size_t perSet = (entities.size() + sets - 1) / sets;
    for (size_t set = 0; set < sets; ++set) {
        xml += "  <entitySet>\n";
        // The end is cut to the number of entities. With 5 entities in 4 sets of 2, the fourth set
        // would start at 6 while its end is 5, so the loop does not run and the set is written
        // empty.
        const size_t end = std::min(entities.size(), (set + 1) * perSet);
        for (size_t i = set * perSet; i < end; ++i) {
            const BlockEntity& entity = entities[i];
            xml += "    <entity";
            if (!entity.model.empty()) xml += Attribute("modelName", entity.model);
            if (!entity.id.empty()) xml += Attribute("id", entity.id);
            if (!entity.iterations.empty()) xml += Attribute("iterations", entity.iterations);
            xml += ">\n";
            for (const BlockValue& value : entity.values) {
                xml += "      <property" + Attribute("name", value.property) + "><set" +
                       Attribute("value", value.value);
                // The index is what tells one entry of a keyed property from another; a plain
                // value leaves it empty and gets no such attribute.
                if (!value.index.empty()) xml += Attribute("index", value.index);
                xml += "/></property>\n";
            }
            xml += "    </entity>\n";
        }
        xml += "  </entitySet>\n";
    }
    if (options.toolSettings) xml += "  <toolSettings><camera name=\"top\"/></toolSettings>\n";
    return xml + "</game>\n";
}

// Makes entities numbered from 1, each with properties P0, P1 and so on whose values are the
// entity's number plus the property's. With two values, entity 2 has P0 = 2 and P1 = 3, which lets
// a reader work out what any property should hold. A count of 0 gives an empty row.
std::vector<BlockEntity> MakeEntityRow(const std::string& model, uint32_t count,
                                       uint32_t valuesPerEntity, const std::string& linkProperty) {
    std::vector<BlockEntity> row;
    row.reserve(count);
    for (uint32_t n = 1; n <= count; ++n) {
        BlockEntity entity;
        entity.model = model;
        entity.id = DataIdText(n);
        for (uint32_t v = 0; v < valuesPerEntity; ++v) {
            // Appended rather than "P" + text: GCC 12 warns falsely on the latter.
            std::string property = "P";
            property += std::to_string(v);
            entity.values.push_back({property, std::to_string(n + v), ""});
        }
        // Each entity points back at the one before it. The first has none before it, so the chain
        // ends there with no link value instead of a reference to id 0.
        if (!linkProperty.empty() && n > 1) {
            entity.values.push_back({linkProperty, DataIdText(n - 1), ""});
        }
        row.push_back(std::move(entity));
    }
    return row;
}

// The null argument gives up the reason for a failure, so callers learn only that the file was not
// written.
bool WriteTextFile(const std::string& path, const std::string& text) {
    return toolcli::WriteFile(path, text, nullptr);
}

namespace {

// One triple a line, ended by a full stop and a line feed. KeepEarlierMetadata compares line by
// line and relies on that line feed. The object goes in as it stands, so names, paths and tags
// must hold no double quote, backslash or line break.
std::string Statement(const std::string& subject, const char* predicate,
                      const std::string& object) {
    return "<" + subject + "> <" + predicate + "> \"" + object + "\" .\n";
}

}  // namespace

bool MakeFolders(const std::string& folder, std::initializer_list<const char*> subfolders) {
    std::error_code failed;
    for (const char* sub : subfolders) {
        // Parent folders are made as well, the world's own among them, and a folder that already
        // exists is no error. So the same world can be written again over an earlier one.
        std::filesystem::create_directories(folder + "/" + sub, failed);
        if (failed) return false;
    }
    return true;
}

// The files and the asset-web metadata the program's locator reads.
namespace {

// A file that is missing or cannot be opened reads as empty text, the same as an empty file.
// Binary mode keeps the line ends as they are, which matters because the text is compared and
// written back.
std::string ReadWholeText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    if (file) bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace

// Takes the texts of the folder's .nt files, keyed by file name, before a new world is written
// over them; the result is what KeepEarlierMetadata expects as `earlier`. It must run first, since
// WriteWorldAssets replaces those files. When the folder cannot be opened, the error code keeps
// the iterator from throwing and the map is empty.
std::map<std::string, std::string> ReadAssetWebMetadata(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/asset-web-metadata", failed))
        if (entry.path().extension() == ".nt")
            files[entry.path().filename().string()] = ReadWholeText(entry.path().string());
    return files;
}

// Run after the new metadata is written, this puts back the statements of other worlds that shared
// the folder. Of each earlier file it keeps the lines whose subject does not start with
// `ownUrnPrefix`, and sets them before the new text. The world's own old lines are dropped, so an
// asset that has since been removed does not come back.
bool KeepEarlierMetadata(const std::string& folder, const std::map<std::string, std::string>& earlier,
                         const std::string& ownUrnPrefix) {
    // With the opening bracket in front, the prefix can match only at a statement's subject.
    const std::string own = "<" + ownUrnPrefix;
    for (const auto& [name, old] : earlier) {
        const std::string path = folder + "/asset-web-metadata/" + name;
        // If the new world wrote no file of this name, for instance because it has no asset with
        // that tag, this is empty and the earlier foreign lines make up the whole file.
        const std::string now = ReadWholeText(path);
        std::string merged;
        std::istringstream lines(old);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.rfind(own, 0) != 0 && now.find(line + "\n") == std::string::npos)
                merged += line + "\n";
        // A file that gains nothing is left untouched. The first failed write ends the merge, and
        // files later in the map keep only their new statements.
        if (!merged.empty() && !toolcli::WriteFile(path, merged + now, nullptr)) return false;
    }
    return true;
}

// Writes the assets' own files first, then the metadata that lists them: name, relative path and
// tags, each as statements about the asset's urn. Every asset must have a urn of its own, or the
// statements of two assets run together. A false return can leave some files written, with the
// metadata missing or only partly there.
bool WriteWorldAssets(const std::string& folder, const std::vector<WorldAsset>& assets) {
    // Every asset carries the platform tag the program's locator adds to
    // each query.
    std::string names, paths, models, scripts, scenes, platform;
    // Any other tag (the shader libraries' "fx-shader" among them) in a file
    // of its own name.
    std::map<std::string, std::string> others;
    for (const WorldAsset& asset : assets) {
        // A null text means the file is made elsewhere and is only listed here. An empty but
        // non-null text does write an empty file.
        if (asset.text != nullptr && !WriteTextFile(folder + "/" + asset.path, asset.text)) return false;
        names += Statement(asset.id, tov::kAssetWebName, asset.name);
        paths += Statement(asset.id, tov::kAssetWebRelPath, asset.path);
        platform += Statement(asset.id, tov::kAssetWebTag, "DX9");
        // An asset has at most one tag besides the platform's. Block files pass an empty one and
        // so appear only in the name, path and platform files.
        const std::string tag = asset.tag;
        if (tag == "corvanta-flat-model") models += Statement(asset.id, tov::kAssetWebTag, tag);
        if (tag == "lua-behavior") scripts += Statement(asset.id, tov::kAssetWebTag, tag);
        if (tag == "kestrion-scenegraph") scenes += Statement(asset.id, tov::kAssetWebTag, tag);
        if (!tag.empty() && tag != "corvanta-flat-model" && tag != "lua-behavior" && tag != "kestrion-scenegraph")
            others[tag] += Statement(asset.id, tov::kAssetWebTag, tag);
    }
    std::string soup;
    // These three are declared as standard tags in every world, even one without scripts, because
    // their files are always written too, empty if need be.
    for (const char* tag : {"DX9", "corvanta-flat-model", "lua-behavior"}) {
        soup += Statement(tov::kAssetWebStdTags, tov::kAssetWebStdTagsValue, tag);
    }
    // Scene graphs are declared only when there are some, and the last line of this method uses
    // the same test for their file. The two conditions must stay alike, or a tag would be declared
    // without a file.
    if (!scenes.empty()) soup += Statement(tov::kAssetWebStdTags, tov::kAssetWebStdTagsValue, "kestrion-scenegraph");
    for (const auto& [tag, statements] : others)
        soup += Statement(tov::kAssetWebStdTags, tov::kAssetWebStdTagsValue, tag);
    const std::string store = folder + "/asset-web-metadata/";
    // The tag itself becomes the file name, so it must be valid as one. It must not be "name",
    // "relpath", "soup" or "DX9" either, as those files are written afterwards and would replace
    // it.
    for (const auto& [tag, statements] : others)
        if (!WriteTextFile(store + tag + ".nt", statements)) return false;
    // The chain stops at the first write that fails, so the files after it keep whatever they held
    // before.
    return WriteTextFile(store + "name.nt", names) && WriteTextFile(store + "relpath.nt", paths) &&
           WriteTextFile(store + "soup.nt", soup) && WriteTextFile(store + "DX9.nt", platform) &&
           WriteTextFile(store + "corvanta-flat-model.nt", models) &&
           WriteTextFile(store + "lua-behavior.nt", scripts) &&
           (scenes.empty() || WriteTextFile(store + "kestrion-scenegraph.nt", scenes));
}

// Writes a small world of two models, with `entities` entities numbered from 1: every fifth is a
// crate, the others are lamps. Seven entities give lamps 1 to 4, crate 5 and lamps 6 and 7. With 0
// the models and scripts are still written, and the block has no entities.
bool WriteDemoWorld(const std::string& folder, uint32_t entities) {
    if (!MakeFolders(folder, {"asset-web-metadata", "Models", "Scripts", "Blocks"})) return false;
    FlatModelText lamp{"Lamp", 0x4C414D50, {}, {}, {}};
    lamp.properties = {{"Lit", 0x4C495401, "Boolean", "false", ""},
                       {"Brightness", 0x4C495402, "Float32", "1", ""}};
    // The behaviour's source, Lamp, goes with a script called EseLamp. All the worlds here pair
    // them so: the script's name is "Ese" followed by the source. The behaviour's own name must be
    // that of a function in the script.
    ModelBehavior onCreate;
    onCreate.name = "OnCreate";
    onCreate.id = 0x4C495411;
    onCreate.source = "Lamp";
    lamp.behaviors = {onCreate};
    FlatModelText crate{"Crate", 0x43524154, {}, {}, {}};
    crate.properties = {{"Nearest", 0x43524101, "EntityRef", "", ""},
                        {"Label", 0x43524102, "String", "crate", ""}};

    std::vector<BlockEntity> row;
    for (uint32_t n = 1; n <= entities; ++n) {
        BlockEntity entity;
        entity.id = DataIdText(n);
        if (n % 5 == 0) {
            entity.model = "Crate";
            // A crate's number is at least 5, so the one before it exists and is never itself a
            // multiple of 5: crate 10 points at lamp 9.
            entity.values = {{"Nearest", DataIdText(n - 1), ""},
                             {"Label", "crate " + std::to_string(n), ""}};
        } else {
            entity.model = "Lamp";
            // The brightness runs through seven steps from 0.5 to 6.5, so lamp 8 gets 1.5. It
            // replaces the model's default of 1 for every lamp.
            entity.values = {{"Brightness", std::to_string(n % 7) + ".5", ""}};
        }
        row.push_back(std::move(entity));
    }

    // The asset list takes bare pointers to these texts, so the strings are held in locals that
    // last until WriteWorldAssets has returned.
    const std::string block = WriteBlock(row);
    const std::string lampModel = WriteFlatModel(lamp);
    const std::string crateModel = WriteFlatModel(crate);
    // The name LampCommon appears in the require call, as the asset's name and in its file name,
    // and must be changed in all of them together. Its table M is returned at the end, which is
    // how the lamp script comes by Count; the count itself is shared by all lamps, and a message
    // is logged at every tenth.
    return WriteWorldAssets(
        folder,
        {{"urn:uuid:5f000000-0000-4000-8000-000000000001", "Demo", "Blocks/Demo.xblock", "",
          block.c_str()},
         {"urn:uuid:5f000000-0000-4000-8000-000000000002", "Lamp", "Models/Lamp.flat",
          "corvanta-flat-model", lampModel.c_str()},
         {"urn:uuid:5f000000-0000-4000-8000-000000000003", "Crate", "Models/Crate.flat",
          "corvanta-flat-model", crateModel.c_str()},
         {"urn:uuid:5f000000-0000-4000-8000-000000000004", "EseLamp", "Scripts/EseLamp.lua",
          "lua-behavior",
          "module('EseLamp', package.seeall)\n"
          "local common = require 'LampCommon'\n"
          "function OnCreate(id, args)\n"
          "  BehaviorAPI.SetProperty(id, 'Lit', true)\n"
          "  common.Count(id)\n"
          "end -- lamps light as they are made"},
         {"urn:uuid:5f000000-0000-4000-8000-000000000005", "LampCommon", "Scripts/LampCommon.lua",
          "lua-behavior",
          "local M = {}\n"
          "function M.Count(id)\n"
          "  lit = (lit or 0) + 1\n"
          "  if lit % 10 == 0 then BehaviorAPI.LogMessage(0, lit .. ' lamps lit', true) end\n"
          "end\n"
          "return M\n"}});
}

// Writes one of two scenes around the same gem. With `instanced` 0 there is a single gem with a
// camera entity and two lights; otherwise there are that many gems in rows, drawn by instancing,
// and no camera or light entities. The gem's scene file is listed but not written here, so the
// caller has to provide it under Scenes.
bool WriteSceneWorld(const std::string& folder, uint32_t instanced) {
    if (!MakeFolders(folder, {"asset-web-metadata", "Models", "Blocks", "Scenes"})) return false;
    // The mixins the scene-graph service asks for: an asset to show, and
    // that it is drawn.
    const FlatModelText assetMesh{"AssetMesh", 0xBD4F8E8E, {}, {}, {}};
    // A mixin is named by both its id and its name in the models that use it. These small models
    // must therefore agree with the mixin entries of the gem, the camera and the lights below.
    const FlatModelText rendered{"Rendered", 0xE013EDCD, {}, {}, {}};
    FlatModelText gem{"SceneGem", 0x53434E01, {{"AssetMesh", 0xBD4F8E8E}, {"Rendered", 0xE013EDCD}}, {}, {}};
    // The urn is the one the scene file is listed under further down, and it is the model's
    // default, so no gem entity has to name its scene. The gem's model is not yet complete here:
    // the branches below add to it, and it must not be turned into text before they have run.
    gem.properties = {{"SceneGraphAsset", 0x770E5FC6, "AssetID", kSceneGemURN, ""},
                      {"Position", 0xFD95CA52, "Point3", "<0, 0, 0>", ""},
                      {"Rotation", 0x68C7C29D, "Point3", "<0, 0, 0>", ""},
                      {"Scale", 0x2D7CAD2D, "Float32", "1", ""},
                      {"Visible", 0xA0B6B179, "Boolean", "true", ""}};
    // The single gem is seen through a camera entity and lit from both
    // sides: a warm point light at the left front, a cool directional light
    // shining from the right (its first axis, turned 180 degrees about Z,
    // runs along -X). The camera's rotation turns its first axis from
    // (2, -7, 2.5) onto the origin with Z up.
    const FlatModelText cameraMixin{"Camera", 0xBCF2D8DA, {}, {}, {}};
    const FlatModelText lightMixin{"Light", 0x2C4767F5, {}, {}, {}};
    const FlatModelText pointMixin{"PointLight", 0xF182E30F, {}, {}, {}};
    const FlatModelText directionalMixin{"DirectionalLight", 0x171049C9, {}, {}, {}};
    const FlatModelText receiverMixin{"LightReceiver", 0xC5124A2B, {}, {}, {}};
    FlatModelText camera{"SceneCamera", 0x53434E02, {{"Camera", 0xBCF2D8DA}}, {}, {}};
    camera.properties = {{"Position", 0xFD95CA52, "Point3", "<2, -7, 2.5>", ""},
                         {"Rotation", 0x68C7C29D, "Point3", "<-90, 74.055, 161.047>", ""},
                         {"Scale", 0x2D7CAD2D, "Float32", "1", ""},
                         {"FieldOfView", 0x88B558F6, "Float32", "60", ""},
                         {"Orthographic", 0x2310D55E, "Boolean", "false", ""},
                         {"NearPlane", 0x1B3AF96A, "Float32", "0.1", ""},
                         {"FarPlane", 0x728A5A94, "Float32", "200", ""}};
    // Both lights are built from copies of this list, so a change here reaches the two of them.
    // Position, rotation and colour are neutral defaults; the light entities replace those that
    // matter for their kind.
    const std::vector<ModelProperty> lightProperties = {
        {"Position", 0xFD95CA52, "Point3", "<0, 0, 0>", ""},
        {"Rotation", 0x68C7C29D, "Point3", "<0, 0, 0>", ""},
        {"AmbientColor", 0xB086F4A8, "Color", "<0, 0, 0>", ""},
        {"DiffuseColor", 0x2D8CF386, "Color", "<1, 1, 1>", ""},
        {"Dimmer", 0x18F5D90E, "Float32", "1", ""},
        {"Radius", 0x4871503B, "Float32", "100", ""},
        // Half weight: the light's score is its own, neither raised nor lowered.
        {"DefaultWeight", 0x9109875B, "Float32", "50", ""}};
    FlatModelText keyLight{"SceneKeyLight", 0x53434E03, {{"Light", 0x2C4767F5}, {"PointLight", 0xF182E30F}}, lightProperties, {}};
    // No fall-off: the gem is lit as brightly as the far light.
    keyLight.properties.push_back({"Constant", 0x4DCEC447, "Float32", "1", ""});
    keyLight.properties.push_back({"Linear", 0x8CD1AE89, "Float32", "0", ""});
    keyLight.properties.push_back({"Quadratic", 0x9F7D1FA7, "Float32", "0", ""});
    FlatModelText fillLight{"SceneFillLight", 0x53434E04, {{"Light", 0x2C4767F5}, {"DirectionalLight", 0x171049C9}}, lightProperties, {}};
    std::vector<BlockEntity> entities;
    // The single gem is the only one that receives light, so the receiver mixin and its limits are
    // added in this branch and not to the gem's first definition.
    if (instanced == 0) {
        // A receiver takes no light of a kind it sets no limit for.
        gem.mixins.push_back({"LightReceiver", 0xC5124A2B});
        // The scene has one point light and one directional light, so a limit of 2 leaves room for
        // either. Spot lights are not used, and their limit is 0.
        gem.properties.push_back({"MaxPointLights", 0x1CB0D833, "UInt32", "2", ""});
        gem.properties.push_back({"MaxSpotLights", 0xD7FFB311, "UInt32", "0", ""});
        gem.properties.push_back({"MaxDirectionalLights", 0xC34B85D8, "UInt32", "2", ""});
        BlockEntity entity;
        entity.model = "SceneGem";
        entity.id = DataIdText(1);
        // The turn of 30 degrees about Z replaces the model's zero rotation; position, scale and
        // visibility stay at the model's defaults.
        entity.values = {{"Rotation", "<0, 0, 30>", ""}};
        entities.push_back(entity);
        // The camera entity has no values of its own: its place, rotation and field of view are
        // the model's defaults above. Data ids 1 to 4 are given out by hand in this branch and
        // must stay distinct.
        entities.push_back({"SceneCamera", DataIdText(2), "1", {}});
        entities.push_back({"SceneKeyLight", DataIdText(3), "1",
                            {{"Position", "<-4, -3, 2>", ""}, {"DiffuseColor", "<1, 0.6, 0.3>", ""}}});
        // Only the rotation is set besides the colour, as a directional light shines along an axis
        // and its position has no bearing on the result.
        entities.push_back({"SceneFillLight", DataIdText(4), "1",
                            {{"Rotation", "<0, 0, 180>", ""}, {"DiffuseColor", "<0.3, 0.5, 1>", ""}}});
    } else {
        // Instancing is switched on in the model, so every gem of the block has it without a value
        // on the entity.
        gem.properties.push_back({"UseInstancing", 0xE30206B4, "Boolean", "true", ""});
        for (uint32_t i = 0; i < instanced; ++i) {
            BlockEntity entity;
            entity.model = "SceneGem";
            entity.id = DataIdText(i + 1);
            // The remainder is made signed before 7 is taken off; on the unsigned type the left
            // half of the row would wrap to huge numbers. Columns run from -7 to 7, so each full
            // row of 15 is centred on x = 0.
            const int column = static_cast<int>(i % 15) - 7;
            const int row = static_cast<int>(i / 15);
            // Gems stand 2 apart both ways. Gem 0 is at <-14, 0, 0>, gem 7 at <0, 0, 0>, gem 14 at
            // <14, 0, 0>, and gem 15 starts the next row at <-14, 2, 0>.
            entity.values = {{"Position", "<" + std::to_string(2 * column) + ", " + std::to_string(2 * row) + ", 0>", ""}};
            entities.push_back(entity);
        }
    }
    // From here on the entities and models are final; anything added to them later would not reach
    // the files.
    const std::string block = WriteBlock(entities);
    // The order counts: the first three are listed in both scenes, and the eight from index 3 on
    // must match the names and urns in the loop below. Index 3 is Camera, 7 is SceneCamera and 10
    // is LightReceiver.
    const std::string models[11] = {WriteFlatModel(assetMesh),   WriteFlatModel(rendered),
                                    WriteFlatModel(gem),         WriteFlatModel(cameraMixin),
                                    WriteFlatModel(lightMixin),  WriteFlatModel(pointMixin),
                                    WriteFlatModel(directionalMixin), WriteFlatModel(camera),
                                    WriteFlatModel(keyLight),    WriteFlatModel(fillLight),
                                    WriteFlatModel(receiverMixin)};
    // The instanced rows have no camera entity: the setting places the view.
    const char* const config = instanced == 0 ? "[Headless]\nRenderer=gl\n"
                                              : "[Headless]\nRenderer=gl\nCamera=0,-7,2.5\n";
    // These five assets belong to both scenes. The list keeps pointers into the block and model
    // strings, which therefore have to stay alive and unchanged until the last line.
    std::vector<WorldAsset> assets = {
        {"urn:uuid:5f000000-0000-4000-8000-000000000030", "Scene", "Blocks/Scene.xblock", "", block.c_str()},
        {kSceneGemURN, "Gem", "Scenes/Gem.kyf", "kestrion-scenegraph", nullptr},
        {"urn:uuid:5f000000-0000-4000-8000-000000000032", "AssetMesh", "Models/AssetMesh.flat", "corvanta-flat-model",
         models[0].c_str()},
        {"urn:uuid:5f000000-0000-4000-8000-000000000033", "Rendered", "Models/Rendered.flat", "corvanta-flat-model",
         models[1].c_str()},
        {"urn:uuid:5f000000-0000-4000-8000-000000000034", "SceneGem", "Models/SceneGem.flat", "corvanta-flat-model",
         models[2].c_str()}};
    // Declared outside the branch because the assets point into these strings until
    // WriteWorldAssets is done. Being an array of fixed size, it never moves them.
    std::string paths[8];
    if (instanced == 0) {
        const char* const names[8] = {"Camera",      "Light",         "PointLight",     "DirectionalLight",
                                      "SceneCamera", "SceneKeyLight", "SceneFillLight", "LightReceiver"};
        const char* const urns[8] = {
            "urn:uuid:5f000000-0000-4000-8000-000000000035", "urn:uuid:5f000000-0000-4000-8000-000000000036",
            "urn:uuid:5f000000-0000-4000-8000-000000000037", "urn:uuid:5f000000-0000-4000-8000-000000000038",
            "urn:uuid:5f000000-0000-4000-8000-000000000039", "urn:uuid:5f000000-0000-4000-8000-00000000003a",
            "urn:uuid:5f000000-0000-4000-8000-00000000003b", "urn:uuid:5f000000-0000-4000-8000-00000000003c"};
        // One index picks the name, the urn and, shifted by 3, the model text. A model added to
        // only one of the three lists would pair the ones after it wrongly.
        for (int i = 0; i < 8; ++i) {
            paths[i] = std::string("Models/") + names[i] + ".flat";
            assets.push_back({urns[i], names[i], paths[i].c_str(), "corvanta-flat-model", models[3 + i].c_str()});
        }
    }
    // The settings file is written beside the assets and is not one of them, so it has no urn and
    // no metadata.
    return WriteTextFile(folder + "/Config.ini", config) && WriteWorldAssets(folder, assets);
}

// Writes a world with one entity that logs the input events bound to it. The action map is listed
// as an asset with a null text, so its file must be put under Input by the caller; the folder is
// made here for that.
bool WriteInputDemoWorld(const std::string& folder) {
    if (!MakeFolders(folder, {"asset-web-metadata", "Models", "Scripts", "Blocks", "Input"})) return false;
    // The InputHandler component's properties go by their ids; the names
    // are this model's own.
    constexpr uint32_t kInputHandlerModel = 0x722CAD94;
    // The mixin carries the type BuiltinModel, and no model file for it is among this world's
    // assets. Its properties must be listed below all the same, since WriteFlatModel writes only
    // what the model itself holds.
    FlatModelText tester{"InputTester", 0x494E5054, {{"InputHandler", kInputHandlerModel, "BuiltinModel"}}, {}, {}};
    ModelProperty bindings{"InputBindings", 0x688B8E22, "AssocString", "", ""};
    // The source says that the property belongs to the mixin rather than to this model. It is set
    // apart from the initializer above, which covers only name, id, type, value and traits.
    bindings.source = "InputHandler";
    // The key is an action's name and the value the behaviour to call. All three actions lead to
    // OnInput, which tells them apart by the name it receives as its first argument.
    bindings.keyed = {{"Jump", "OnInput"}, {"PadCombo", "OnInput"}, {"Steer", "OnInput"}};
    // The second table of bindings is listed without any keys, so it is declared in the model but
    // binds nothing.
    ModelProperty immediate{"ImmediateInputBindings", 0x499E6B32, "AssocString", "", ""};
    immediate.source = "InputHandler";
    ModelProperty enabled{"InputEnabled", 0x469C20E5, "Boolean", "true", ""};
    enabled.source = "InputHandler";
    tester.properties = {bindings, immediate, enabled};
    // Both ends have to agree on this name: the bindings above call it, and the script below
    // defines the function. The script takes its arguments one after another from `args`, so its
    // reads must stay in the order name, AppData, value, then the three coordinates.
    ModelBehavior onInput;
    onInput.name = "OnInput";
    onInput.id = 0x494E5001;
    onInput.source = "InputTester";
    tester.behaviors = {onInput};
    BlockEntity entity;
    entity.model = "InputTester";
    entity.id = DataIdText(1);
    const std::string block = WriteBlock({entity});
    const std::string model = WriteFlatModel(tester);
    return WriteWorldAssets(
        folder,
        {{kInputDemoActionMapURN, "ActionMaps", "Input/ActionMaps.xml", "", nullptr},
         {"urn:uuid:5f000000-0000-4000-8000-000000000011", "InputDemo", "Blocks/InputDemo.xblock", "",
          block.c_str()},
         {"urn:uuid:5f000000-0000-4000-8000-000000000012", "InputTester", "Models/InputTester.flat",
          "corvanta-flat-model", model.c_str()},
         {"urn:uuid:5f000000-0000-4000-8000-000000000013", "EseInputTester", "Scripts/EseInputTester.lua",
          "lua-behavior",
          "module('EseInputTester', package.seeall)\n"
          "-- Every bound input event: its name, AppData, value and coordinates.\n"
          "function OnInput(id, args)\n"
          "  local name = args:GetString()\n"
          "  local appData = args:GetSInt32()\n"
          "  local value = args:GetFloat32()\n"
          "  local x, y, z = args:GetFloat32(), args:GetFloat32(), args:GetFloat32()\n"
          "  BehaviorAPI.LogMessage(0, string.format('InputTester heard %s: AppData %d value %.4f "
          "at (%.4f, %.4f, %.4f)', name, appData, value, x, y, z), true)\n"
          "end\n"}});
}

namespace {

// The flow demo's scripts. The music manager's module drives the song; the
// game entity's says what the game tells it.
constexpr const char* kFlowManagerScript = R"LUA(module('EseTQMusicManager', package.seeall)
-- One song, driven as the game's flow scripts drive it, through TourStage.

local saved = false  -- the session's save after the song has ended
local pauseAsked = false  -- the session asked for a pause (no instrument)

local function Log(text)
  BehaviorAPI.LogMessage(0, 'flow: ' .. text, true)
end

-- The 16 id bytes of an announced song, in the text order of a GUID.
local kTextOrder = {4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16}
local function IdText(args)
  local bytes = {}
  for i = 1, 16 do bytes[i] = args:GetUInt8() end
  local digits = {}
  for _, i in ipairs(kTextOrder) do digits[#digits + 1] = string.format('%02X', bytes[i]) end
  return table.concat(digits)
end

-- The session announces its songs once it knows the manager; the first one
-- is played, as a menu's first choice would be.
function AddSong(id, args)
  local name = args:GetString()
  local arrangement = IdText(args)
  Log('the session announces ' .. name .. ' (' .. arrangement .. ')')
  if BehaviorAPI.GetProperty(id, 'ArrangementID') == '' then
    BehaviorAPI.SetProperty(id, 'ArrangementID', arrangement)
  end
end

function SelectShippingProfile(id, args) Log('SelectShippingProfile') end
-- Asked every frame while no instrument is heard; a menu would pause the
-- song, but nobody is there to answer it: the song plays on.
function PauseGame(id, args)
  if not pauseAsked then Log('PauseGame: the song plays on without a menu') end
  pauseAsked = true
end
function ResumeGame(id, args) Log('ResumeGame') end
function OnGameSaveBegin(id, args) Log('OnGameSaveBegin') end
function OnGameSaveEnd(id, args)
  Log('OnGameSaveEnd')
  saved = true
end

-- What the scripts may ask once the song game plays.
local function LogQueries(manager, game)
  local ts = TourStage
  local queries = {
    {'TQMusicService_GetMusicManager() is this manager',
     function() return ts.TQMusicService_GetMusicManager() == manager end},
    {'TQMusicService_DoesGameExist() is the game entity',
     function() return ts.TQMusicService_DoesGameExist() == game end},
    {'TQMusicService_DoesGameChildExist(1)', function() return ts.TQMusicService_DoesGameChildExist(1) end},
    {'TQMusicService_DoGameSupportRestart()', ts.TQMusicService_DoGameSupportRestart},
    {'TQMusicService_DoGameSupportSpeedOption()', ts.TQMusicService_DoGameSupportSpeedOption},
    {'TQMusicService_GetVisibility()', ts.TQMusicService_GetVisibility},
    {'TQGame_GetGuitarStringsCount(0)', function() return ts.TQGame_GetGuitarStringsCount(0) end},
    {'TQGame_ArePlayersUsingBass()', ts.TQGame_ArePlayersUsingBass},
    {'TQGame_IsTuningComplete(0)', function() return ts.TQGame_IsTuningComplete(0) end},
    {'TQGame_IsMultiplayerGame()', ts.TQGame_IsMultiplayerGame},
    {'TQMusicService_GetNumGuitarsConnected()', ts.TQMusicService_GetNumGuitarsConnected},
    {'GetPlatform()', ts.GetPlatform},
  }
  for i, query in ipairs(queries) do
    Log(string.format('query %d: %s = %s', i, query[1], tostring(query[2]())))
  end
end

function OnCreate(id, args)
  local game = BehaviorAPI.GetProperty(id, 'Game')
  TourStage.TQMusicService_Init(id)
  -- A few seconds for the session's announcement of its songs.
  for _ = 1, 100 do
    if BehaviorAPI.GetProperty(id, 'ArrangementID') ~= '' then break end
    BehaviorAPI.Sleep(50)
  end
  TourStage.TQMusicService_SetGame('TQGame_PlaySong_Flow')
  TourStage.TQMusicService_GameInit(game)
  local loading = TourStage.TQRenderContext_GetPreLoadFinish()
  TourStage.TQMusicService_Start()
  -- The loading is over: the indicator goes.
  TourStage.TQRenderContext_SetPreLoadFinish(true)
  Log('song game started for arrangement ' .. BehaviorAPI.GetProperty(id, 'ArrangementID'))
  Log(string.format('loading finished: %s, then %s', tostring(loading),
                    tostring(TourStage.TQRenderContext_GetPreLoadFinish())))
  local queried, reported = false, 0
  while not saved do
    BehaviorAPI.Sleep(250)
    if not TourStage.TQMusicService_IsPaused() then
      local time = TourStage.TQMusicService_GetGameTime()
      if time > 0 and not queried then
        queried = true
        LogQueries(id, game)
      end
      if time >= reported + 5 then
        reported = reported + 5
        Log(string.format('game time %.0f s', reported))
      end
    end
  end
end
)LUA";

// The functions' names are those of the two behaviours listed in WriteFlowWorld's FlowGame model,
// and the module's name is "Ese" with that model's name. Neither function reads its arguments.
constexpr const char* kFlowGameScript = R"LUA(module('EseFlowGame', package.seeall)
-- What the song game tells its entity.
function OnGameStart(id, args) BehaviorAPI.LogMessage(0, 'flow: the game says OnGameStart', true) end
function OnGameEnd(id, args) BehaviorAPI.LogMessage(0, 'flow: the game says OnGameEnd', true) end
)LUA";

// Fills in only the name, id and source and leaves the rest at their defaults. A caller that needs
// traits sets them on the result, as the UI demo does for its command handler.
ModelBehavior LuaBehavior(const char* name, uint32_t id, const char* source) {
    ModelBehavior behavior;
    behavior.name = name;
    behavior.id = id;
    behavior.source = source;
    return behavior;
}

}  // namespace

// Writes a world of three entities: the music manager, whose script drives a song from start to
// save, a hold entity and the game entity. The manager finds the other two through its entity
// references. No song is named in the files: the manager's ArrangementID starts empty, and the
// script fills it with the first song announced.
bool WriteFlowWorld(const std::string& folder) {
    if (!MakeFolders(folder, {"asset-web-metadata", "Models", "Scripts", "Blocks"})) return false;
    // The property ids are the ones the session and the song game read; the
    // judging windows and levels are those of a headless run's own manager,
    // so both play a song alike.
    FlatModelText manager{"TQMusicManager", 0x464C4F01, {}, {}, {}};
    // The empty references are set by the manager's entity below. ArrangementID must start empty
    // and be mutable: AddSong writes it only while it is empty, so later songs do not replace the
    // first, and OnCreate waits for it to be filled, for up to 100 sleeps of 50 ms, which is 5
    // seconds.
    manager.properties = {{"SessionHold", 0x69FF6F94, "EntityRef", "", "Mutable"},
                          {"Game", 0x464C4F11, "EntityRef", "", "Mutable"},
                          // The Play Next item whose game is being played.
                          {"CurrentPlayNext", 0xD74E0C49, "EntityRef", "", "Mutable"},
                          {"ShowAllSongs", 0x89C35E60, "Boolean", "false", ""},
                          {"ArrangementID", 0xD54B3969, "String", "", "Mutable"},
                          {"ChordEarly", 0x80E53ECC, "Float32", "-0.15", ""},
                          {"ChordLate", 0x789B7336, "Float32", "0.15", ""},
                          {"SingleEarly", 0x78F1843C, "Float32", "-0.15", ""},
                          {"SingleLate", 0x84D6B564, "Float32", "0.15", ""},
                          {"AnchorLead", 0xE0632F8B, "Float32", "0.5", ""},
                          {"AnchorBlend", 0xEC1544F0, "Float32", "0.5", ""},
                          {"AnchorHighlight", 0x466EFB43, "Boolean", "true", ""},
                          {"DynamicDifficulty", 0xEDF53E7A, "Boolean", "true", ""},
                          {"ArrangementTone", 0xC94146B3, "Boolean", "false", "Mutable"},
                          {"LevelUpAccuracy", 0x667F1257, "Float32", "1.0", ""},
                          {"FailAccuracy", 0x44EE60C3, "Float32", "0.5", ""},
                          {"HardFailAccuracy", 0xAD1DD6B6, "Float32", "0.25", ""}};
    // Each name here is a global function of the manager's script; its helpers are local and are
    // not listed. OnGameSaveEnd is the one that ends the run, by setting the flag OnCreate's loop
    // waits for.
    manager.behaviors = {LuaBehavior("OnCreate", 0x464C4F21, "TQMusicManager"),
                         LuaBehavior("AddSong", 0x464C4F22, "TQMusicManager"),
                         LuaBehavior("SelectShippingProfile", 0x464C4F23, "TQMusicManager"),
                         LuaBehavior("PauseGame", 0x464C4F24, "TQMusicManager"),
                         LuaBehavior("ResumeGame", 0x464C4F25, "TQMusicManager"),
                         LuaBehavior("OnGameSaveBegin", 0x464C4F26, "TQMusicManager"),
                         LuaBehavior("OnGameSaveEnd", 0x464C4F27, "TQMusicManager")};
    FlatModelText hold{"FlowSessionHold", 0x464C4F02, {}, {}, {}};
    // The script does not touch this entity; the manager only refers to it. All its values start
    // at false or 0, so nothing is held or paused at the start.
    hold.properties = {{"HoldFrame", 0xBC996E25, "Boolean", "false", "Mutable"},
                       {"AdvancedUnitTest", 0x09D1FC6D, "Boolean", "false", "Mutable"},
                       {"PauseReasons", 0x1E47D483, "SInt32", "0", ""},
                       {"TwoPlayerGame", 0x237130B1, "Boolean", "false", ""}};
    FlatModelText game{"FlowGame", 0x464C4F03, {}, {}, {}};
    // The limits and the phase durations start at 0. The tuning flags are mutable, the four
    // numbers are not.
    game.properties = {{"SimplePlayLimit", 0xDE93D2AC, "Float32", "0", ""},
                       {"AdvancedPlayLimit", 0x44A57441, "Float32", "0", ""},
                       {"StartPhaseDuration", 0x0D39E47F, "Float32", "0", ""},
                       {"PlayPhaseDuration", 0x1834973E, "Float32", "0", ""},
                       {"TuningFinished", 0xF089B3FE, "Boolean", "false", "Mutable"},
                       {"TuningNeeded", 0xE3DD653A, "Boolean", "false", "Mutable"}};
    game.behaviors = {LuaBehavior("OnGameStart", 0x464C4F31, "FlowGame"),
                      LuaBehavior("OnGameEnd", 0x464C4F32, "FlowGame")};

    // The references are built with the same numbers as the ids of the two entities below.
    // Renumbering one of them without changing the reference would leave the manager pointing at
    // nothing or at the wrong entity.
    BlockEntity managerEntity{"TQMusicManager",
                              DataIdText(1),
                              "1",
                              {{"SessionHold", DataIdText(2), ""}, {"Game", DataIdText(3), ""}}};
    BlockEntity holdEntity{"FlowSessionHold", DataIdText(2), "1", {}};
    BlockEntity gameEntity{"FlowGame", DataIdText(3), "1", {}};
    // The manager comes last although its id is 1, so the two entities it refers to stand before
    // it in the block. Its OnCreate reads the Game reference straight away.
    const std::string block = WriteBlock({holdEntity, gameEntity, managerEntity});
    const std::string managerModel = WriteFlatModel(manager);
    const std::string holdModel = WriteFlatModel(hold);
    const std::string gameModel = WriteFlatModel(game);
    // The scripts are constants and last for the whole run, while the block and the models come
    // from the locals above. The script assets' names and module names both follow the behaviours'
    // sources, TQMusicManager and FlowGame.
    return WriteWorldAssets(
        folder, {{"urn:uuid:5f000000-0000-4000-8000-000000000021", "Flow", "Blocks/Flow.xblock", "",
                  block.c_str()},
                 {"urn:uuid:5f000000-0000-4000-8000-000000000022", "TQMusicManager",
                  "Models/TQMusicManager.flat", "corvanta-flat-model", managerModel.c_str()},
                 {"urn:uuid:5f000000-0000-4000-8000-000000000023", "FlowSessionHold",
                  "Models/FlowSessionHold.flat", "corvanta-flat-model", holdModel.c_str()},
                 {"urn:uuid:5f000000-0000-4000-8000-000000000024", "FlowGame",
                  "Models/FlowGame.flat", "corvanta-flat-model", gameModel.c_str()},
                 {"urn:uuid:5f000000-0000-4000-8000-000000000025", "EseTQMusicManager",
                  "Scripts/EseTQMusicManager.lua", "lua-behavior", kFlowManagerScript},
                 {"urn:uuid:5f000000-0000-4000-8000-000000000026", "EseFlowGame",
                  "Scripts/EseFlowGame.lua", "lua-behavior", kFlowGameScript}});
}

}  // namespace worldgen

namespace worldgen {

namespace {

// Used twice, as the default of the movie's MovieAsset property and as the id of the movie's
// asset; sharing the constant keeps the two in step.
constexpr const char* kUIDemoMovieURN = "urn:uuid:5f000000-0000-4000-8000-000000000041";
// Likewise shared by the router's KeyMappingAsset property and the key map's asset entry.
constexpr const char* kUIDemoKeyMapURN = "urn:uuid:5f000000-0000-4000-8000-000000000042";

// On its first frame the movie sends a command, asks its two questions and reads the songs; on
// frames 2, 4, 6 and 8 it steps through the options. It registers its "UI" receiver before it
// calls Ready, because the behaviour answers Ready with a message to that receiver. The names
// passed to ExternalInterface.call are compared as text in the behaviours' script, so a change
// must be made on both sides.
constexpr const char* kUIDemoMovieScript = R"LUA(-- The UI demo's movie: every key it hears, a command and two questions to
-- the game on its first frame (the game answers only the first; the second
-- hears the answer the entity still holds), then a few option settings.
local keys = {}
function keys.onKeyDown(self, code)
  trace('key down ' .. code .. ' char ' .. Key.getAscii())
end
function keys.onKeyUp(self, code)
  trace('key up ' .. code)
end
Key.addListener(keys)

-- The game's calls: a score, and the database's messages for "UI".
_root.setScore = function(self, n) trace('score ' .. tostring(n)) end
-- Kept on the root: the receiver lives as long as the movie holds it.
_root.receiver = { hello = function(self, message) trace('hello ' .. tostring(message.Name)) end }

-- The songs through the database bridge the behaviour attaches.
local function ReadSongs()
  ExternalInterface.call('AttachBridge', '_global.DatabaseBridge')
  local bridge = _global.DatabaseBridge
  if bridge == nil then
    trace('no bridge')
    return
  end
  local songs = bridge.CreateQuery({get = 'Static.Songs.Entries'})
  local count = songs.GetCount()
  trace('songs ' .. tostring(count))
  for i = 0, count - 1 do
    local attributes = songs.GetItem(i, 'Attributes')
    trace('song ' .. tostring(attributes.DisplayName) .. ' (' .. tostring(attributes.ArrangementName) .. ')')
  end
  -- The song menu's walks, sorted by arrangement as the menu lists them: the
  -- vocals left out by the filter, the later arrangement of a song by
  -- "remove_dup"; a filter of three tokens fails.
  local walks = {
    {name = 'dedup', filter = 'Attributes.ArrangementName;Vocals', special = 'remove_dup'},
    {name = 'all', filter = 'Attributes.ArrangementName;Vocals', special = ''},
    {name = 'odd', filter = 'Attributes.ArrangementName;Vocals;Attributes.SongKey', special = ''},
  }
  local first = nil
  for _, walk in ipairs(walks) do
    local query = bridge.CreateIterableQuery({get = 'Static.Songs.Entries', filter_special = walk.special,
                                              sort_by = 'Attributes.ArrangementName', sort_order = 'ascending'})
    local items = 0
    while query ~= nil do
      local entry = query.GetItem(false, walk.filter)
      if entry == nil then break end
      items = items + 1
      if first == nil and entry.Attributes ~= nil then first = entry.Attributes.PersistentID end
    end
    trace('items ' .. walk.name .. ' ' .. tostring(items))
  end
  if first ~= nil then
    local panel = bridge.GetUISongInfoPanel(0, first)
    if panel ~= nil then
      trace('panel ' .. tostring(panel.SongName) .. ' playcount ' .. tostring(panel.Playcount) ..
            ' percent ' .. tostring(panel.ScoreBar.Percent))
    end
    trace('arrangement ' .. tostring(bridge.GetSongArrangementFullName(first)))
  end
  bridge.RegisterMessageHandler('UI', _root.receiver)
  ExternalInterface.call('Ready')
  -- The song counts of the player's own event.
  trace('event songs ' .. tostring(bridge.GetEventMinimumSongs(0)) .. ' ' ..
        tostring(bridge.GetEventMaximumSongs(0)))
end

-- The options menu's steps, a frame apart so that each posted command has
-- run (commands run on the frame after they were posted): a command name in
-- the wrong case does nothing, the right one sets the left hand; the audio
-- latency goes to the settings file; a dump name that leaves the dump folder
-- is refused.
local function OptionSteps(frame)
  local bridge = _global.DatabaseBridge
  if bridge == nil then return end
  if frame == 2 then
    bridge.PostCommand({Command = 'selectguitarhand', Hand = 'Left'})
  elseif frame == 4 then
    trace('LeftHandGuitar ' .. tostring(bridge.GetOption(0, 'LeftHandGuitar')))
    bridge.PostCommand({Command = 'SelectGuitarHand', Hand = 'Left'})
    bridge.SetAudioLatency(3.9)
    bridge.PostCommand({Command = 'DebugDumpDatabaseToFile', Filename = '../escape.txt'})
  elseif frame == 6 then
    trace('LeftHandGuitar ' .. tostring(bridge.GetOption(0, 'LeftHandGuitar')))
    local sizes = bridge.GetCompatibleScreenResolutionList()
    local line = 'resolutions'
    for i = 0, sizes.length - 1 do line = line .. ' ' .. tostring(sizes[i]) end
    trace(line)
  elseif frame == 8 then
    -- The guitar menus: a String is no flag; the class goes to bass, whose
    -- guitars are counted; a preset goes into the first tone slot.
    bridge.SelectGuitarClassSimulated(0, 'yes')
    trace('simulated ' .. tostring(bridge.IsGuitarClassSimulated(0)))
    bridge.SelectGuitarClassBass(0)
    trace('class ' .. tostring(bridge.GetActiveGuitarClass(0)))
    local counts = bridge.GetUnlockedGuitarCount(0)
    trace('guitars ' .. tostring(counts and counts.totalCount) .. ' ' .. tostring(counts and counts.unlockedCount))
    local presets = bridge.CreateQuery({get = 'Static.Tones.Presets.Entries'})
    local preset = presets and presets.GetCount() > 0 and presets.GetItem(0, 'Name') or ''
    trace('tone loaded ' .. tostring(bridge.LoadPresetTone(0, 0, preset)))
    trace('tone slot -1 ' .. tostring(bridge.LoadPresetTone(0, -1, preset)))
    -- The behaviour unlocks a mode, which waits for the main menu (the
    -- place asked for in another case).
    ExternalInterface.call('UnlockMode')
    local pending = bridge.GetPendingUnlocksForPresentationLocation(0, 'mainmenu')
    trace('pending ' .. tostring(pending and pending.length))
  end
end

local frames = 0
_root.onEnterFrame = function()
  frames = frames + 1
  -- The behaviour's clock: the unlock steps run from here.
  ExternalInterface.call('Tick')
  if frames > 1 then
    OptionSteps(frames)
    return
  end
  fscommand('Hello', 'world')
  trace('answer ' .. tostring(ExternalInterface.call('Ask')))
  trace('answer again ' .. tostring(ExternalInterface.call('AskAgain')))
  ReadSongs()
end
)LUA";

// The four global functions match the behaviours WriteUIDemoWorld gives the movie's model. Tick is
// dealt with before the logging, or every frame would add a line. Ask sets the two return
// properties, while AskAgain has no branch and so leaves them as Ask set them. The unlock steps
// keep their state in the module's locals and finish once: either the gift is no longer locked or
// 20 seconds have gone by.
constexpr const char* kUIDemoBehaviours = R"LUA(module('EseUIDemoMovie', package.seeall)
-- What the movie entity hears from its movie.
local function Log(text) BehaviorAPI.LogMessage(0, text, true) end

function OnGFxFileLoad(id, args) Log('OnGFxFileLoad') end
function OnGFxFileDestroyed(id, args) Log('OnGFxFileDestroyed') end

function OnFSCommand(id, args)
  local command = args:GetString()
  local arguments = args:GetString()
  Log('OnFSCommand ' .. command .. ' ' .. arguments)
end

-- The unlock steps, from the movie's every frame: the unlockables are
-- asked for every half second until the gift is in (it comes once the
-- profile has signed in) or 20 s passed (the sign-in through the menus
-- came after 5 s on a loaded machine); then a mode is unlocked, the lock
-- states are logged, and two songs are played at the club.
local unlockStart = nil
local lastUnlockTry = nil
local unlocksDone = false
local function UnlockSteps()
  if unlocksDone then return end
  local now = BehaviorAPI.GetServiceManagerTime()
  unlockStart = unlockStart or now
  if lastUnlockTry == nil or now - lastUnlockTry >= 0.5 then
    lastUnlockTry = now
    json.unlocks.UnlockUnlockables(0)
  end
  if json.unlocks.IsLocked(0, 'AutoGift') and now - unlockStart < 20 then return end
  unlocksDone = true
  json.unlocks.Unlock(0, 'ModeRiff')
  for _, key in ipairs({'AutoGift', 'autogift', 'VenueClub', 'ModeRiff'}) do
    Log('locked ' .. key .. ' ' .. tostring(json.unlocks.IsLocked(0, key)))
  end
  json.venues.PlaySongAt(0, 'Club')
  json.venues.PlaySongAt(0, 'Club')
  Log('songs at Club ' .. tostring(json.venues.GetSongsPlayedAt(0, 'Club')))
  Log('songs at Arena ' .. tostring(json.venues.GetSongsPlayedAt(0, 'Arena')))
end

-- The movie's questions; "Ask" is answered with a text, the others are
-- left with the answer the entity holds. "Tick" (every frame) is not logged.
-- "AttachBridge" (path): the bridge attached at the path its handle holds.
-- "UnlockMode": the riff mode unlocked (pending until the main menu).
-- "Ready": the movie has its "UI" receiver: a message to it, and a score.
function OnExternalInterface(id, args)
  local method = args:GetString()
  if method == 'Tick' then
    UnlockSteps()
    return
  end
  Log('OnExternalInterface ' .. method)
  if method == 'Ask' then
    BehaviorAPI.SetProperty(id, 'EIReturnType', 'String')
    BehaviorAPI.SetProperty(id, 'EIReturnValue', 'forty-two')
  elseif method == 'UnlockMode' then
    json.unlocks.Unlock(0, 'ModeRiff')
  elseif method == 'AttachBridge' then
    local count = args:GetUInt32()
    local path = args:GetUInt64()
    TourStage.TQMusicService_AttachDatabaseBridge(0, path)
  elseif method == 'Ready' then
    json.SendMessage('UI', 'hello', { Name = 'Demo' })
    toskGFx.InvokeActionscript(id, 'setScore', 5)
  end
end
)LUA";

// The demo's music manager: it makes itself the session's, so that the
// profiles can sign in (its preloader says they are ready).
constexpr const char* kUIDemoManager = R"LUA(module('EseUIDemoManager', package.seeall)
function OnCreate(id, args) TourStage.TQMusicService_Init(id) end
)LUA";

// Three entities use this one script: the one of the handler's own model and the two of the
// derived model, whose copied behaviour still has the source DatabaseCommandHandler. The model's
// name is logged with the command, so that the lines can be told apart.
constexpr const char* kUIDemoCommandHandler = R"LUA(module('EseDatabaseCommandHandler', package.seeall)
-- Every command the queue dispatches, read back as the current command.
function HandleDatabaseCommand(id, args)
  local command = json.GetCurrentDatabaseCommand()
  BehaviorAPI.LogMessage(0, 'command ' .. tostring(command and command.Command) .. ' (' ..
    BehaviorAPI.GetModelName() .. ')', true)
end
)LUA";

// A flat model that counts as `base`: the base's properties and behaviours
// listed again, as a model file must, with the base among its mixins.
FlatModelText DerivedModel(const FlatModelText& base, const char* name, uint32_t id) {
    // The vectors are copied, so later changes to `base` do not reach the derived model, and the
    // base must be complete when this is called. The behaviours keep their ids and their source,
    // so the derived model needs no script of its own.
    FlatModelText derived{name, id, base.mixins, base.properties, base.behaviors};
    // The base is added after its own mixins. Its name and id must be those of a model the world
    // also lists, as they are for the command handler.
    derived.mixins.push_back({base.name, base.id});
    return derived;
}

// Takes the property by value, changes the copy and returns it, so that a source can be given
// inside an initializer list, where the five leading fields are all that is spelled out.
ModelProperty Sourced(ModelProperty property, const char* source) {
    property.source = source;
    return property;
}

}  // namespace

// Writes a world in which a movie, its behaviours and the database command queue talk to one
// another. Seven entities are made, with data ids 1 to 7: movie, router, handler, manager,
// preloader and two derived handlers. The movie, the key map and the key script are written on
// their own before the assets, and the first failure returns false with the earlier files left in
// place.
bool WriteUIDemoWorld(const std::string& folder) {
    if (!MakeFolders(folder, {"asset-web-metadata", "Models", "Scripts", "Blocks", "Input", "UI"})) return false;
    constexpr uint32_t kMovieModel = 0xB941D185;
    constexpr uint32_t kRouterModel = 0x4F673B35;
    FlatModelText movie{"UIDemoMovie", 0x55494D31, {{"GFxMovie", kMovieModel, "BuiltinModel"}}, {}, {}};
    // The sourced properties belong to the GFxMovie mixin. The last two have no source, as they
    // are the model's own: the behaviours' script stores an answer's type and value in them, under
    // exactly these names.
    movie.properties = {
        Sourced({"MovieAsset", 0x6B6548CF, "AssetID", kUIDemoMovieURN, ""}, "GFxMovie"),
        Sourced({"ScaleMode", 0xA65AB418, "String", "NoScale", ""}, "GFxMovie"),
        Sourced({"InputRouter", 0xFF05700A, "EntityRef", "", ""}, "GFxMovie"),
        Sourced({"Visible", 0x2683E9EC, "Boolean", "true", ""}, "GFxMovie"),
        Sourced({"Paused", 0x74CE3682, "Boolean", "false", ""}, "GFxMovie"),
        Sourced({"RenderOrder", 0x077EBDC9, "SInt32", "0", ""}, "GFxMovie"),
        Sourced({"EdgeAA", 0x013E7F51, "Boolean", "false", ""}, "GFxMovie"),
        Sourced({"InitFirstFrame", 0x97A17B79, "Boolean", "true", ""}, "GFxMovie"),
        Sourced({"Wireframe", 0xDB135395, "Boolean", "false", ""}, "GFxMovie"),
        Sourced({"TargetEntity", 0xABE96ABA, "EntityRef", "", ""}, "GFxMovie"),
        Sourced({"SeparatePass", 0x98D07355, "Boolean", "false", ""}, "GFxMovie"),
        Sourced({"TargetObject", 0xF040DFD1, "String", "", ""}, "GFxMovie"),
        Sourced({"OpaqueBackground", 0x7380F812, "Boolean", "false", ""}, "GFxMovie"),
        {"EIReturnType", kEIReturnTypeId, "String", "", ""},
        {"EIReturnValue", kEIReturnValueId, "String", "", ""},
    };
    // The ids are handed out in the order of the names below, 0x55494D20 to 0x55494D23. A name put
    // in the middle would shift the ids of those after it, so a new one belongs at the end.
    uint32_t behaviourId = 0x55494D20;
    for (const char* name : {"OnGFxFileLoad", "OnGFxFileDestroyed", "OnFSCommand", "OnExternalInterface"}) {
        ModelBehavior behaviour;
        behaviour.name = name;
        behaviour.id = behaviourId++;
        behaviour.source = "UIDemoMovie";
        // The trait is set on each of the four, and AppendTraits writes it inside the behaviour's
        // element. The movie uses an answer in the very statement that asks for it.
        behaviour.traits = "Immediate";
        movie.behaviors.push_back(behaviour);
    }
    FlatModelText router{"UIDemoRouter", 0x55494D32, {{"GFxInputRouter", kRouterModel, "BuiltinModel"}}, {}, {}};
    // The key map is the model's default, so the router's entity needs no values.
    router.properties = {
        Sourced({"KeyMappingAsset", 0x2E9C5E70, "AssetID", kUIDemoKeyMapURN, ""}, "GFxInputRouter"),
        Sourced({"RouterFlag", 0x09FE65BB, "Boolean", "false", ""}, "GFxInputRouter"),
        Sourced({"RouterState", 0x3CBEA86B, "Boolean", "true", ""}, "GFxInputRouter"),
    };
    BlockEntity routerEntity;
    routerEntity.model = "UIDemoRouter";
    routerEntity.id = DataIdText(2);
    BlockEntity movieEntity;
    movieEntity.model = "UIDemoMovie";
    movieEntity.id = DataIdText(1);
    // Connects the movie to its router by data id 2, which must be the one given to the router
    // entity above.
    movieEntity.values = {{"InputRouter", DataIdText(2), ""}};
    // The scripts' command handler: it hears every command the queue
    // dispatches.
    ModelBehavior handle = LuaBehavior("HandleDatabaseCommand", 0x8AF489D5, "DatabaseCommandHandler");
    handle.traits = "Immediate";
    // Its behaviour is the only content of this model. The model has to be complete before
    // DerivedModel copies it further down.
    const FlatModelText handler{"DatabaseCommandHandler", 0x5E34E34B, {}, {}, {handle}};
    BlockEntity handlerEntity;
    handlerEntity.model = "DatabaseCommandHandler";
    handlerEntity.id = DataIdText(3);
    FlatModelText manager{"UIDemoManager", 0x55494D33, {}, {}, {}};
    manager.properties = {{"Preloader", 0xDD9FFE91, "EntityRef", "", ""}};
    // The script's OnCreate passes the manager's own entity to the music service. The module is
    // EseUIDemoManager, after the behaviour's source.
    manager.behaviors = {LuaBehavior("OnCreate", 0x55494D30, "UIDemoManager")};
    FlatModelText preloader{"UIDemoPreloader", 0x55494D34, {}, {}, {}};
    preloader.properties = {{"ProfilesReady", 0xA6669130, "Boolean", "true", ""}};
    BlockEntity preloaderEntity;
    preloaderEntity.model = "UIDemoPreloader";
    preloaderEntity.id = DataIdText(5);
    BlockEntity managerEntity;
    managerEntity.model = "UIDemoManager";
    managerEntity.id = DataIdText(4);
    // The manager reaches the preloader through this reference. ProfilesReady is true by default
    // in the preloader's model, so the preloader entity sets no values itself.
    managerEntity.values = {{"Preloader", DataIdText(5), ""}};
    // Two entities of a model made from the handler's: each hears every
    // command too. A model file lists its mixins' behaviours itself (nothing
    // is inherited when it is read), so the derived model carries the
    // handler's behaviour.
    const FlatModelText derivedHandler = DerivedModel(handler, "UIDemoCommandHandler", 0x55494D35);
    BlockEntity firstDerived;
    firstDerived.model = "UIDemoCommandHandler";
    firstDerived.id = DataIdText(6);
    BlockEntity secondDerived;
    secondDerived.model = "UIDemoCommandHandler";
    secondDerived.id = DataIdText(7);
    // Router and preloader stand before the movie and the manager that refer to them. The order in
    // the block is independent of the data ids.
    const std::string block = WriteBlock({routerEntity, movieEntity, handlerEntity, preloaderEntity,
                                          managerEntity, firstDerived, secondDerived});
    const std::string movieModel = WriteFlatModel(movie);
    const std::string routerModel = WriteFlatModel(router);
    const std::string handlerModel = WriteFlatModel(handler);
    const std::string managerModel = WriteFlatModel(manager);
    const std::string preloaderModel = WriteFlatModel(preloader);
    const std::string derivedHandlerModel = WriteFlatModel(derivedHandler);

    // Sixty frames at 30 a second make a timeline of 2 seconds. The script counts its frames
    // itself, in a variable that goes on rising, so its steps do not depend on the timeline's
    // position.
    moviegen::MovieDescription description;
    description.width = 640;
    description.height = 360;
    description.frameRate = 30.0;
    description.frameCount = 60;
    description.gfx = true;
    std::string reason;
    // The movie writer makes the file from the script and the description, so the asset entry
    // below has no text. The reason it may give is dropped, as this method reports only success or
    // failure.
    if (!moviegen::WriteMovieFiles(folder + "/UI/Demo.gfx", description, kUIDemoMovieScript, &reason)) return false;
    // Written here directly, so its entry below has a null text as well; the path must be the same
    // in both places.
    if (!WriteTextFile(folder + "/Input/KeyMap.xml",
                       "<KeyMap>\n  <Entry KyInputKey=\"KYGP_A\" GFxKey=\"Return\"/>\n</KeyMap>\n"))
        return false;
    // A is scan code 0x1E: down at poll 30, up at 31.
    if (!WriteTextFile(folder + "/Input/keys.script", "30 key 0x1E down\n31 key 0x1E up\n")) return false;
    // The movie and the key map have tags without a variable of their own in WriteWorldAssets, so
    // each gets a metadata file named after its tag. The key script is not listed, having no urn.
    // The derived handler has a model entry but no script entry, because it runs the base
    // handler's script.
    return WriteWorldAssets(
        folder,
        {{kUIDemoMovieURN, "Demo", "UI/Demo.gfx", "scaleform-gfx", nullptr},
         {kUIDemoKeyMapURN, "KeyMap", "Input/KeyMap.xml", "xml", nullptr},
         {"urn:uuid:5f000000-0000-4000-8000-000000000043", "UIDemo", "Blocks/UIDemo.xblock", "", block.c_str()},
         {"urn:uuid:5f000000-0000-4000-8000-000000000044", "UIDemoMovie", "Models/UIDemoMovie.flat",
          "corvanta-flat-model", movieModel.c_str()},
         {"urn:uuid:5f000000-0000-4000-8000-000000000045", "UIDemoRouter", "Models/UIDemoRouter.flat",
          "corvanta-flat-model", routerModel.c_str()},
         {"urn:uuid:5f000000-0000-4000-8000-000000000046", "EseUIDemoMovie", "Scripts/EseUIDemoMovie.lua",
          "lua-behavior", kUIDemoBehaviours},
         {"urn:uuid:5f000000-0000-4000-8000-000000000047", "DatabaseCommandHandler",
          "Models/DatabaseCommandHandler.flat", "corvanta-flat-model", handlerModel.c_str()},
         {"urn:uuid:5f000000-0000-4000-8000-00000000004d", "UIDemoCommandHandler",
          "Models/UIDemoCommandHandler.flat", "corvanta-flat-model", derivedHandlerModel.c_str()},
         {"urn:uuid:5f000000-0000-4000-8000-000000000049", "EseDatabaseCommandHandler",
          "Scripts/EseDatabaseCommandHandler.lua", "lua-behavior", kUIDemoCommandHandler},
         {"urn:uuid:5f000000-0000-4000-8000-00000000004a", "UIDemoManager", "Models/UIDemoManager.flat",
          "corvanta-flat-model", managerModel.c_str()},
         {"urn:uuid:5f000000-0000-4000-8000-00000000004b", "UIDemoPreloader",
          "Models/UIDemoPreloader.flat", "corvanta-flat-model", preloaderModel.c_str()},
         {"urn:uuid:5f000000-0000-4000-8000-00000000004c", "EseUIDemoManager", "Scripts/EseUIDemoManager.lua",
          "lua-behavior", kUIDemoManager}});
}

}  // namespace worldgen
