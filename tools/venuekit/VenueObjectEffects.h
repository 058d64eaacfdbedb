// The venue's part of the highway's glow and fades and of the lyrics line:
// the effect sources of their materials ("ObjectGlow", "ObjectGlowApply",
// "ObjectPegGlow", "ObjectPegGlowApply", "ObjectPegGlowApplyMul",
// "ObjectHorFade", "ObjectGuitarFade", "LyricsRender", "LyricsBlur",
// the highway parts' fade material "ObjectFadeMasked",
// "LyricsApply") and of the phrase banner ("BannerRender", "SimpleUIRender"),
// the lyrics pictures below Data/TQAssets/TQ_Lyrics (the banners, the
// sustain bar and the built-in font's two pages, whose glyphs are plain
// boxes), the phrase banner's ten pictures below Data/TQAssets/TQ_UI, and
// the fade floats of the clip-fade settings.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "tools/worldgen/WorldWriter.h"

namespace venuekit {

struct ObjectEffectContent {
    std::deque<std::string> texts;
    std::vector<worldgen::WorldAsset> assets;
};

// The files AddObjectEffects writes, below the folder.
std::vector<std::string> ObjectEffectFiles();
// Writes the lyrics pictures below `folder` and fills `content` with the
// effect sources' assets (urns from `firstUrn` on, the fade material's
// `fadeMaterialUrn`). False with the reason when a picture cannot be
// written.
bool AddObjectEffects(const std::string& folder, int firstUrn, int fadeMaterialUrn, ObjectEffectContent& content,
                      std::string& reason);
// The clip-fade settings' floats of the fades: the band's speed (per 30
// frames) and margin, the instrument's fade distance and width.
void AddFadeSettings(worldgen::FlatModelText& settings);

}  // namespace venuekit
