// The chord names' letter models the kits write: one top-level node a
// letter, 4 units apart, each a mesh of boxes (a lit cell of a 3 x 5 grid,
// 0.8 deep) with bright fronts and darker sides so that a tilt shows.
// Small and deterministic; the engine's libraries must be started.
#pragma once

#include <string>

namespace highwaykit {

// The letters' colour (red, green, blue), unlit.
inline constexpr float kChordLetterColour[3] = {1.0f, 0.78f, 0.25f};

// The letters a chord name may hold ("A".."G", "#", "b", "m", "d", "i",
// "7"); others are left out.
bool HasChordLetter(char letter);
// The text's letters written as a scene-graph file (its folder made); false
// with `error` set when it cannot be written.
bool WriteChordLetterModel(const std::string& path, const char* text, std::string* error);

}  // namespace highwaykit
