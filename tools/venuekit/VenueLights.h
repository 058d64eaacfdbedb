// The venue's show lights: six full lights (a lamp, a "PS_CameraHalo" halo
// and a "lightDevice" body each) on the truss and the back wall in the
// groups "left", "right" and "back", each full light an actor whose body
// sways ("ShowLight_Sway") and spins ("ShowLight_Spin"), one plain light,
// the three light effects ("ShowLights", "ShowLightsVC", "ShowLightsHalo"),
// and one section
// set a light category (intro, verse, chorus, solo, ambient, any) whose
// sequences drive the colour, fading, rotation and animation behaviours.
//
// A property name is one id across every flat model the program loads, so
// each behaviour's hold rate goes by a name of its own ("ColorHoldRate",
// "FadeHoldRate", "SwingHoldRate"): the ids differ, and one shared name
// would map two of them to one.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tools/worldgen/WorldWriter.h"

namespace venuekit {

inline constexpr uint32_t kShowLightMixinModel = 0x5A1F0010;
inline constexpr uint32_t kColorShowModel = 0x5A1F0011;
inline constexpr uint32_t kFadeShowModel = 0x5A1F0012;
inline constexpr uint32_t kSwingShowModel = 0x5A1F0013;
inline constexpr uint32_t kAnimationShowModel = 0x5A1F0014;
inline constexpr uint32_t kSequenceModel = 0x5A1F0015;
inline constexpr uint32_t kSectionSetModel = 0x5A1F0016;

// The lights' assets and block entities; the assets' texts live in `texts`.
struct ShowLightContent {
    std::deque<std::string> texts;
    std::vector<worldgen::WorldAsset> assets;
    std::vector<worldgen::BlockEntity> entities;
};

// The files AddShowLights writes, below the folder.
std::vector<std::string> ShowLightFiles();
// Writes the light scene below `folder` and fills `content` with the
// lights' assets (urns from `firstUrn` on) and entities (data ids from
// `firstDataId` on). False with the reason when the scene cannot be written.
bool AddShowLights(const std::string& folder, int firstUrn, uint32_t firstDataId, ShowLightContent& content,
                   std::string& reason);

}  // namespace venuekit
