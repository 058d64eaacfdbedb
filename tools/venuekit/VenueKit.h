// Writes the venue's content into a program folder that may already hold
// the highway kit's: the effect sources of the render frame's materials
// ("BasicBlendNew", "PostEffectBloom4", the bloom, glow, depth and
// depth-of-field passes
// of the post effects, tagged for the effect library), the
// loading indicator's two textures (small DDS files), the clip-fade
// settings model, entities of the highway kit's stage camera models
// (KitCameras.h: "BotCamera", one a player with its player number;
// "DebugCamera", which the camera service spawns for a developer's fixed
// view; one rides in the block so that its model is loaded), the players'
// scripted cameras ("ScriptedCamera", one a player) with the named
// locators they fly to, the background
// camera ("BackgroundCamera", bound at
// set-up as the render frame's camera background) and the grey stage it
// films ("VenueStage": floor, back wall and a truss in render layer 1, its
// scene written as a .kyf file), the show lights (VenueLights.h) and the
// block urn:Venue with its settings, camera, stage and light entities, and the
// asset-web metadata that locates them, merged with what the folder holds;
// the folder's Config.ini (the highway kit's when it wrote one) gets
// "PostEffect=true" in its [PostEffect] section unless it already names it.
// Small and deterministic. The engine's libraries (and the mesh library)
// must be started.
#pragma once

#include <string>
#include <vector>

namespace venuekit {

inline constexpr const char* kVenueBlockUrn = "urn:Venue";
inline constexpr uint32_t kClipFadeSettingsModel = 0x5A1F0001;
inline constexpr uint32_t kBackgroundCameraModel = 0x5A1F0004;
inline constexpr uint32_t kStageModel = 0x5A1F0005;
// The background camera's slow swing (a behaviour entity of its own).
inline constexpr uint32_t kBackdropSwingModel = 0x5A1F0030;
inline constexpr uint32_t kBackdropHoldModel = 0x5A1F0031;
// Its turn toward the truss during a streak of hit notes.
inline constexpr uint32_t kBackdropBuildUpModel = 0x5A1F0032;
// Its presentation follower of an actor's camera node and its focus on a
// named part of the venue (switched off).
inline constexpr uint32_t kBackdropFollowModel = 0x5A1F0033;
inline constexpr uint32_t kBackdropFocusModel = 0x5A1F0034;
// The players' scripted cameras, the locators they fly to ("String1" to
// "String6", "Wide", "Crowd") and the private copy each flies by.
inline constexpr uint32_t kScriptedCameraModel = 0x5A1F0006;
inline constexpr uint32_t kCameraLocatorModel = 0x5A1F0007;
inline constexpr uint32_t kCustomLocatorModel = 0x40561A73;
// Players 1 and 2 (the two halves of a split game).
inline constexpr uint32_t kBotCameraPlayers = 2;

// The files WriteVenue writes, below the folder, in order.
std::vector<std::string> VenueFiles();
// False with the reason when a file cannot be written. Without behaviours
// the background camera has no behaviour entities: it stands still.
bool WriteVenue(const std::string& folder, std::string& reason, bool behaviours = true);

}  // namespace venuekit
