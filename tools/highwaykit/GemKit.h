// The kit's models of the highway's items: one small coloured quad a
// string for the note gems and their pieces, a white piece for the fixed
// models (tails, boxes, ticks, span pieces), a glyph for the chord names and
// a long bar for the beat lines, each with the bones the builders rig and
// the looks they play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/scene/KyNode.h"

namespace highwaykit {

struct GemActor {
    std::string model;
    uint32_t id = 0;
    std::string scene;  // below Scenes/
};

// Every item model of the presentation's gem table.
std::vector<GemActor> GemActors();
// The scene files of the item models, and each one's tree.
std::vector<std::string> GemScenes();
KyPointer<KyNode> BuildGemScene(const std::string& file);
// The looks every item model carries.
std::vector<std::string> GemSequences();

}  // namespace highwaykit
