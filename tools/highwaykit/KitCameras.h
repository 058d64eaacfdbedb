// The stage cameras' flat models that film the kit's highway: the core
// camera mixin ("Camera", which keeps the scene camera), the player's bot
// camera ("BotCamera": the camera bot, preset 0, its look-ahead and twelve
// rates, and the behaviours the game reaches it through) and the developer's
// debug camera ("DebugCamera", which the camera service spawns by name).
// The highway kit writes them into every program folder, so that a song
// without a venue is filmed through the bot as one with a venue is; the
// venue kit's block places its entities of them.
#pragma once

#include <cstdint>

#include "tools/worldgen/WorldWriter.h"

namespace highwaykit {

inline constexpr uint32_t kCameraMixin = 0xBCF2D8DA;
inline constexpr uint32_t kBotCameraModel = 0x5A1F0002;
inline constexpr uint32_t kDebugCameraModel = 0x5A1F0003;

worldgen::FlatModelText CameraMixinModel();
// A camera entity whose stage camera is the builtin model: the placement
// (60 degrees, from 0.5 to 1000 units: the lanes run 480 units) and the
// properties every stage camera keeps (player 1 until the game says).
worldgen::FlatModelText StageCameraModel(const char* name, uint32_t id, const char* builtin, uint32_t builtinId);
worldgen::FlatModelText BotCameraModel();
worldgen::FlatModelText DebugCameraModel();

}  // namespace highwaykit
