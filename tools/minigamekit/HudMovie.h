// The minigames' HUD movie, one for every kit: a movie file for the UI kit
// with its Lua side, whose functions answer the HUD calls the games share
// (the score, the clock, the level, the distance, the combo, bonus and
// level messages, the count-down number and the score table) by showing
// their texts along the top of the picture, and the flat model that hosts
// it in the program's Flash UI service. Calls the movie does not define are
// the program's to log.
#pragma once

#include <cstddef>
#include <string>

#include "tools/worldgen/WorldWriter.h"

namespace minigamekit {

// The HUD's texts, all in this colour (0xRRGGBB), and as the proportions
// the shot counters compare pixels with.
constexpr unsigned kHudTextRgb = 0x70FFA0;
constexpr float kHudTextColour[3] = {0x70 / 255.0f, 1.0f, 0xA0 / 255.0f};
// The movie's stage; the texts the game keeps up stand in its top band
// (the upper 160 of 720 rows, ShowAll keeps that share of any picture),
// the score table in its middle.
constexpr int kHudStageWidth = 1280;
constexpr int kHudStageHeight = 720;
constexpr int kHudBandHeight = 160;

// The movie's script.
std::string HudMovieScript();
// Writes the movie `path` below `folder` (a ".gfx" name) and its script.
bool WriteHudMovie(const std::string& folder, const std::string& path, std::string& reason);
// Makes `hud` the host of the movie of asset `movieUrn`: the built-in
// "GFxMovie" with its asset. The title is ready from the start, as the
// movie has no title of its own ("TitleReady", added when missing).
void GiveHudMovie(worldgen::FlatModelText& hud, const std::string& movieUrn);
// The pixels of the HUD's text colour in the top band of an RGB picture
// (rows of `width` pixels of three bytes, `height` rows).
size_t CountHudPixels(const unsigned char* pixels, int width, int height);
// "hud <n>\n": the picture's count of the HUD's text pixels (any kit's).
bool CountHudShotColours(const std::string& path, std::string& text, std::string& reason);

}  // namespace minigamekit
