// The crowd's animation sets: one per fan character, each holding its clips
// by animation name, read from the crowd animation file. A clip names the
// two texture files of its sprite sheet (an atlas of 16 columns by 8 rows)
// and gives every frame's rectangle inside its cell.
//
// The file is outside input: ReadCrowdAnimations checks every count, string
// and number against the format's limits and what remains, and refuses the
// file whole with a reason; nothing of a refused file is kept.
//
// Main thread only, except where a field says otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A texture of a clip's sprite sheet. The engine's loader derives from it;
// tests use plain ones. Shared between the texture cache and the clips.
class KyTexture;
class TQCrowdTexture {
public:
    virtual ~TQCrowdTexture() = default;
    // The engine's texture the fans are drawn with; null for plain ones.
    virtual KyTexture* Picture() const { return nullptr; }
};
using TQCrowdTextureRef = std::shared_ptr<TQCrowdTexture>;

// One frame's rectangle in texture coordinates.
struct TQCrowdFrame {
    float uL = 0.0f;  // left
    float uR = 0.0f;  // right
    float vT = 0.0f;  // top
    float vB = 0.0f;  // bottom
};

constexpr int32_t kCrowdMaxFrames = 128;
constexpr int32_t kCrowdAtlasColumns = 16;
constexpr int32_t kCrowdAtlasRows = 8;

// Residency of a clip's textures.
enum TQCrowdClipState : int32_t {
    kClipNotResident = 0,
    kClipLoading = 1,  // queued, or its load is in flight
    kClipResident = 2,
    kClipUnloadRequested = 3,  // resident until no fan uses it
};

// Crowd modes and clip tempos; 5 marks clips usable in every mode.
enum TQCrowdTempo : int32_t {
    kTempoIntro = 0,
    kTempoOutro = 1,  // also the clapping mode
    kTempoSlow = 2,
    kTempoMedium = 3,
    kTempoFast = 4,
    kTempoAny = 5,
};

struct TQCrowdClip : std::enable_shared_from_this<TQCrowdClip> {
    TQCrowdTextureRef texture1;  // null while not resident
    TQCrowdTextureRef texture2;
    int32_t frameCount = 0;      // 2..128 for every clip kept
    float frameDuration = 0.0f;  // seconds per frame, above 0 and finite
    std::string name;            // the animation name
    std::string texture1Path;    // empty when the file gives none
    std::string texture2Path;    // empty unless texture1Path is set
    int32_t state = kClipNotResident;
    int32_t kind = 0;   // 0 neutral, 1 positive, 2 negative (from the name)
    int32_t tempo = 0;  // TQCrowdTempo
    int32_t users = 0;  // fans showing or crossfading the clip
    std::array<TQCrowdFrame, kCrowdMaxFrames> frames{};
    int32_t mood = 5;       // 0 very positive .. 4 very negative, 5 none
    double loadTime = 0.0;  // master time (s) the textures became resident
    // Its texture file could not be read: it is not asked for again.
    bool loadFailed = false;
};
using TQCrowdClipRef = std::shared_ptr<TQCrowdClip>;

struct TQCrowdAnimSet {
    // Clips by animation name (byte order), in file order under each name.
    std::map<std::string, std::vector<TQCrowdClipRef>> clips;
    // The entry texture aging looks at next; clips.end() restarts.
    std::map<std::string, std::vector<TQCrowdClipRef>>::iterator agingCursor;
    int32_t currentKind = 1;  // the kind whose textures may stay resident
};
using TQCrowdAnimSetRef = std::shared_ptr<TQCrowdAnimSet>;

// Substring rules of the names: the first hit in the listed order decides.
int32_t CrowdClipKind(const std::string& name);    // "pos" 1, "neg" 2, else 0
int32_t CrowdClipMood(const std::string& name);    // "very_positive" 0 ... none 5
int32_t CrowdTempoIndex(const std::string& name);  // "intro" 0 ... "fast" 4, none 5

// The atlas cell of a frame index: column f mod 16, row f div 16.
inline int32_t CrowdFrameColumn(int32_t frame) {
    return frame % kCrowdAtlasColumns;
}
inline int32_t CrowdFrameRow(int32_t frame) {
    return frame / kCrowdAtlasColumns;
}

// "Data\TQCrowd\Windows\<name>.kyf"; the file's own name for the folder.
std::string CrowdTexturePath(const std::string& baseName);
extern const char* const kCrowdAnimationsPath;  // "Data\TQCrowd\Windows\Anims.bin"

// What a read produced: the sets kept (at most 8, in file order), how many
// the file held and how many clips were left out as unplayable (fewer than
// two frames, or a frame time not above 0).
struct TQCrowdAnimRead {
    std::vector<TQCrowdAnimSetRef> sets;
    int32_t setsInFile = 0;
    int32_t clipsLeftOut = 0;
};

// Reads a whole animation file. When more than 8 sets are given, 8 are kept
// by drawing from tov::Rand (one draw per set removed, only for a file that
// reads whole). False with `reason` for a file that breaks the format's
// limits; `out` is then left empty.
[[nodiscard]] bool ReadCrowdAnimations(const uint8_t* data, size_t size, TQCrowdAnimRead& out,
                                       std::string& reason);
// The same checks, every set kept and nothing drawn: what a dump shows.
[[nodiscard]] bool ReadCrowdAnimationsAll(const uint8_t* data, size_t size, TQCrowdAnimRead& out,
                                          std::string& reason);
