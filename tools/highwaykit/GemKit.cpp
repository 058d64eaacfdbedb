/*
 * Maps the presentation's gem table to a small set of scene files and builds the node tree of
 * each. The file name is the only link between the steps: a name chosen by GemActors must also be
 * listed by GemScenes and recognised by BuildGemScene, so change all three together.
 */
#include "tools/highwaykit/GemKit.h"

#include "game/presentation/highway/GemModels.h"
#include "tools/highwaykit/HighwayKit.h"

namespace highwaykit {
namespace {

// The strings' colours: red, yellow, blue, orange, green, purple.
const float kColours[6][3] = {{0.9f, 0.1f, 0.1f}, {0.9f, 0.85f, 0.1f}, {0.15f, 0.35f, 0.95f},
                              {0.95f, 0.5f, 0.1f}, {0.1f, 0.8f, 0.2f},  {0.6f, 0.2f, 0.85f}};

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
bool IsGlyph(const std::string& name) { return name.rfind("TQLetter_", 0) == 0; }
bool IsBeatLine(const std::string& name) { return name.rfind("TQBeatLine", 0) == 0; }

}  // namespace

std::vector<GemActor> GemActors() {
    std::vector<GemActor> actors;
    for (const TQGemModelEntry& entry : TQGemModels()) {
        if (entry.id == 0) continue;
        std::string scene = "GemPiece.kyf";
        if (entry.string >= 0) scene = "Gem_" + std::to_string(entry.string) + ".kyf";
        // The name checks come last and override the string: a "TQLetter_" entry with string 2
        // still gets Glyph.kyf.
        if (IsGlyph(entry.name)) scene = "Glyph.kyf";
        if (IsBeatLine(entry.name)) scene = "BeatLine.kyf";
        actors.push_back({entry.name, entry.id, scene});
    }
    return actors;
}

std::vector<std::string> GemScenes() {
    std::vector<std::string> scenes;
    for (int s = 0; s < 6; ++s) scenes.push_back("Gem_" + std::to_string(s) + ".kyf");
    scenes.insert(scenes.end(), {"GemPiece.kyf", "Glyph.kyf", "BeatLine.kyf"});
    return scenes;
}

KyPointer<KyNode> BuildGemScene(const std::string& file) {
    if (file == "BeatLine.kyf") return BuildBar("BeatLine", kNotewayWidth * 6.0f, 0.1f, 0.55f, 0.55f, 0.6f);
    if (file == "Glyph.kyf") return BuildBar("Glyph", 0.4f, 0.5f, 0.95f, 0.95f, 0.95f);
    if (file == "GemPiece.kyf") return BuildGemShape("Piece", 0.85f, 0.85f, 0.85f);
    for (int s = 0; s < 6; ++s) {
        if (file == "Gem_" + std::to_string(s) + ".kyf")
            return BuildGemShape("Gem", kColours[s][0], kColours[s][1], kColours[s][2]);
    }
    // An unknown file name gives null, which callers must expect.
    return nullptr;
}

std::vector<std::string> GemSequences() {
    std::vector<std::string> names = {"NoteBase"};
    for (const char* colour : {"red", "yellow", "blue", "orange", "green", "purple"}) {
        names.push_back(std::string("color_") + colour);
        // Each colour has a plain and an "_off" look, 13 names with NoteBase.
        names.push_back(std::string("color_") + colour + "_off");
    }
    return names;
}

}  // namespace highwaykit
