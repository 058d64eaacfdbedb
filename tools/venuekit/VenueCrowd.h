// The crowd's content: the animation file (sets of clips whose frames sit
// in a 16 x 8 atlas), its damaged forms for the refusal runs, and a dump of
// what the game reads from a file.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tools/worldgen/WorldWriter.h"

namespace venuekit {

// Little-endian pieces of an animation file, for the kit and for tests
// that need a file of their own shape.
class CrowdAnimWriter {
public:
    void Int32(int32_t value);
    void Float32(float value);
    // A count, the text and its terminating zero.
    void String(const std::string& text);
    // A count and exactly these bytes (no zero added).
    void RawString(int32_t count, const std::string& bytes);
    // A clip whose frames fill their atlas cells, frame i in cell
    // (i mod 16, i div 16).
    void Clip(const std::string& name, int32_t tempo, float frameDuration,
              const std::string& texture1, const std::string& texture2, int32_t frameCount);

    const std::string& Bytes() const { return m_bytes; }
    std::string& Bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

enum class CrowdDamage {
    kNone,
    kTruncated,  // cut in the middle of a clip
    kFrames,     // a clip of 129 frames
    kNames,      // a name without its terminating zero
    kCounts,     // a negative clip count
};

// "truncated", "frames", "names", "counts"; false for another word.
bool ParseCrowdDamage(const std::string& word, CrowdDamage& damage);

// The animation names of the kit's clips, by excitement level 0..3.
const std::vector<std::vector<std::string>>& CrowdLevelNames();

// The kit's file: `sets` fan characters ("Fan0", "Fan1", ...), each with
// clips of every mood name at the tempos slow, medium, fast and outro (the
// clapping), and the neutral intro.
std::string CrowdAnimationBytes(int32_t sets, CrowdDamage damage);
// The texture file names (below Data/TQCrowd/Windows/, ".kyf" added) the
// file's clips load: one file per clip's first texture.
std::vector<std::string> CrowdTextureNames(int32_t sets);

// The fans' sheets: one ".kyf" of the clip's two textures (first, then its
// blend partner) for every clip of the file's `sets` characters, in
// `folder`/Data/TQCrowd/Windows/. A cell is kCrowdSheetCell pixels square;
// set s's fans wear kCrowdSetColours[s % 3] (0xRRGGBB).
inline constexpr uint32_t kCrowdSheetCell = 8;
extern const uint32_t kCrowdSetColours[3];
bool WriteCrowdTextures(const std::string& folder, int32_t sets, std::string& reason);
// The pixels of an RGB picture that show a fan: a pixel whose colour, less
// its smallest channel, points the way one of the sets' colours does (each
// channel within 0.15 of the colour's over its spread), with a spread of
// 40 or more. A fan's colour keeps that direction however much of it is
// blended over grey or darkened. Counts by set colour, and the clapping
// hands: pixels of kCrowdClapColour's direction (with a spread of 16 or
// more) with a fan's pixel at most kCrowdClapReach pixels away across and
// up or down (the picture may show the fans turned). Meant for shots drawn
// without the post effects: the strings' glow takes the same hues.
inline constexpr size_t kCrowdClapReach = 6;
extern const uint32_t kCrowdClapColour;
struct CrowdFanPixels {
    size_t bySet[3] = {0, 0, 0};
    size_t clapping = 0;
    size_t Total() const { return bySet[0] + bySet[1] + bySet[2]; }
};
CrowdFanPixels CountCrowdFanPixels(const uint8_t* rgb, size_t width, size_t height);
bool WriteCrowdAnimations(const std::string& file, int32_t sets, CrowdDamage damage,
                          std::string& reason);

// Every set of the file with its clips (name, tempo, frames, frame time,
// first texture), or the game's refusal.
std::string DumpCrowdAnimations(const std::string& bytes, bool& refused);

// The venue's crowd: the handler (model 0x95F8176E: the level map and its
// lists, grid density, jitter, sprite size, the stage as focus, material
// values) with its Lua behaviours (on creation it registers itself and
// takes the crowd into the scene; "OnCreateCrowd" creates the fans at the
// song's tempo), two crowd boxes before the stage, and the animation file.
inline constexpr uint32_t kCrowdHandlerModel = 0x95F8176E;
inline constexpr uint32_t kCrowdBoxModel = 0x5A1C0001;
// "TQCrowdAmbientLight", "TQCrowdPointLight", "TQCrowdSpotLight": light
// models whose Boolean "LightsCrowd" (0xF9AB4938) says whether the crowd's
// relight gives them to the fans.
inline constexpr uint32_t kCrowdLightModels[3] = {0x5A1C0011, 0x5A1C0012, 0x5A1C0013};
inline constexpr const char* kCrowdAnimationFile = "Data/TQCrowd/Windows/Anims.bin";

struct CrowdContent {
    std::deque<std::string> texts;
    std::vector<worldgen::WorldAsset> assets;
    std::vector<worldgen::BlockEntity> entities;
};

// Writes the animation file below `folder` and fills `content` (urns
// `firstUrn` to `firstUrn` + 2, the lights' and their mixins' `firstLightUrn`
// to `firstLightUrn` + 6, data ids from `firstDataId` to `firstDataId` + 5);
// the stage's data id text is the focus. False with the reason when a file
// fails.
bool AddCrowd(const std::string& folder, int firstUrn, int firstLightUrn, uint32_t firstDataId,
              const std::string& stageId, CrowdContent& content, std::string& reason);

}  // namespace venuekit
