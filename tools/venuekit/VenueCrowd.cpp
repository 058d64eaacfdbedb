// Writing and dumping the crowd animation file.
#include "tools/venuekit/VenueCrowd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "engine/main/image/KyPixelData.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/stream/KyStream.h"
#include "game/presentation/crowd/CrowdAnimations.h"
#include "tools/common/ToolCli.h"
#include "tools/worldgen/WorldWriter.h"

namespace venuekit {

// Makes the crowd's content for a venue and offers ways to inspect it. The writer class lays out
// the animation file, FanSheet paints the textures, and AddCrowd writes both to disk before it
// adds models, script and entities to the content. The file's bytes and the texture files both
// draw on KitClips and TextureName, which keeps the names in the file and the names on disk in
// step. The set colours and the clap colour serve twice as well: the sheets are painted with them,
// and CountCrowdFanPixels looks for them in a picture.
void CrowdAnimWriter::Int32(int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    // Lowest byte first, whatever the host's byte order: 129 is written as 81 00 00 00 and -3 as
    // FD FF FF FF.
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

void CrowdAnimWriter::Float32(float value) {
    uint32_t bits = 0;
    // Copying the bytes takes the float's bit pattern without a conversion: 0.1f becomes
    // 0x3DCCCCCD, and Int32 then stores it as CD CC CC 3D.
    std::memcpy(&bits, &value, sizeof bits);
    Int32(static_cast<int32_t>(bits));
}

// The count includes the terminating zero, so "Fan0" is written as 5, four letters and a zero; an
// empty text has count 1.
void CrowdAnimWriter::String(const std::string& text) {
    Int32(static_cast<int32_t>(text.size() + 1));
    m_bytes += text;
    m_bytes.push_back('\0');
}

// The count is not compared with the bytes, which lets a caller write a string that breaks the
// rules of String.
void CrowdAnimWriter::RawString(int32_t count, const std::string& bytes) {
    Int32(count);
    m_bytes += bytes;
}

// The order of these calls is the layout of a clip in the file, so a field moved here no longer
// matches what a reader expects.
void CrowdAnimWriter::Clip(const std::string& name, int32_t tempo, float frameDuration,
                           const std::string& texture1, const std::string& texture2,
                           int32_t frameCount) {
    String(name);
    Int32(tempo);
    Float32(frameDuration);
    String(texture1);
    String(texture2);
    Int32(frameCount);
    for (int32_t f = 0; f < frameCount; ++f) {
        // Frame 17 falls in column 1, row 1, and gives vT 0.125, uL 0.0625, vB 0.25, uR 0.125. The
        // row wraps after 8, so frame 128 returns to the first cell and the coordinates stay
        // within 0 to 1 even for a clip with too many frames.
        const int32_t column = f % 16, row = (f / 16) % 8;
        Float32(static_cast<float>(row) / 8.0f);          // vT
        Float32(static_cast<float>(column) / 16.0f);      // uL
        Float32(static_cast<float>(row + 1) / 8.0f);      // vB
        Float32(static_cast<float>(column + 1) / 16.0f);  // uR
    }
}

// On false, `damage` keeps its earlier value. CrowdDamage::kNone has no word here.
bool ParseCrowdDamage(const std::string& word, CrowdDamage& damage) {
    static const struct {
        const char* word;
        CrowdDamage damage;
    } kWords[] = {{"truncated", CrowdDamage::kTruncated},
                  {"frames", CrowdDamage::kFrames},
                  {"names", CrowdDamage::kNames},
                  {"counts", CrowdDamage::kCounts}};
    for (const auto& row : kWords) {
        if (word == row.word) {
            damage = row.damage;
            return true;
        }
    }
    return false;
}

// The outer index is the level, and HandlerModel numbers its lists by it, so reordering the
// entries changes which moods a level plays. Level 0 holds two moods.
const std::vector<std::vector<std::string>>& CrowdLevelNames() {
    static const std::vector<std::vector<std::string>> kNames = {
        {"negative", "very_negative"}, {"neutral"}, {"positive"}, {"very_positive"}};
    return kNames;
}

namespace {

// With 8 frames a kit clip stays in the top row of the 16 x 8 atlas. The animation file and the
// sheets both use this count, so the frames named in the file are the ones painted.
constexpr int32_t kFramesPerClip = 8;
constexpr float kFrameTime = 0.1f;

struct KitClip {
    const char* name;
    int32_t tempo;
    const char* tempoWord;
};

// Every mood at slow, medium, fast and the clapping outro; the neutral
// intro as well.
const std::vector<KitClip>& KitClips() {
    // Built on first use and then shared: four clips for each of five moods plus the neutral intro
    // make 21. The vector must stay one object, since CrowdAnimationBytes recognises the first
    // clip by its address.
    static const std::vector<KitClip> kClips = [] {
        std::vector<KitClip> clips;
        for (const char* name :
             {"neutral", "positive", "very_positive", "negative", "very_negative"}) {
            // Neutral leads the list, so its intro is the first clip, the one the kNames and
            // kFrames damage falls on.
            if (std::strcmp(name, "neutral") == 0) clips.push_back({name, 0, "intro"});
            clips.push_back({name, 1, "outro"});
            clips.push_back({name, 2, "slow"});
            clips.push_back({name, 3, "medium"});
            clips.push_back({name, 4, "fast"});
        }
        return clips;
    }();
    return kClips;
}

// For set 0 and the first clip this gives "Fan0_neutral_intro".
std::string TextureName(int32_t set, const KitClip& clip) {
    return "Fan" + std::to_string(set) + "_" + clip.name + "_" + clip.tempoWord;
}

}  // namespace

// Names run set by set in clip order; zero sets give an empty list.
std::vector<std::string> CrowdTextureNames(int32_t sets) {
    std::vector<std::string> names;
    for (int32_t s = 0; s < sets; ++s)
        for (const KitClip& clip : KitClips()) names.push_back(TextureName(s, clip));
    return names;
}

// Apart from truncation, damage goes into the last set alone, so a reader gets through the earlier
// sets before it meets the fault.
std::string CrowdAnimationBytes(int32_t sets, CrowdDamage damage) {
    CrowdAnimWriter out;
    out.Int32(sets);
    for (int32_t s = 0; s < sets; ++s) {
        out.String("Fan" + std::to_string(s));
        const bool damagedSet = s == sets - 1;
        if (damagedSet && damage == CrowdDamage::kCounts) {
            // No clips follow the negative count, and as this is the last set the file ends here.
            out.Int32(-3);
            continue;
        }
        out.Int32(static_cast<int32_t>(KitClips().size()));
        for (const KitClip& clip : KitClips()) {
            const std::string texture = TextureName(s, clip);
            // Compares addresses, which works because the loop variable is a reference into the
            // same static vector; a copy of the clip would never match.
            const bool first = &clip == &KitClips().front();
            if (damagedSet && first && damage == CrowdDamage::kNames) {
                // The name's count covers the bytes but no zero ends them.
                out.RawString(static_cast<int32_t>(std::strlen(clip.name)), clip.name);
                // The remaining fields follow by hand, in the order Clip writes them, because Clip
                // would end the name with a zero.
                out.Int32(clip.tempo);
                out.Float32(kFrameTime);
                out.String(texture);
                out.String(texture + "_2");
                // No frames, so no rectangles need to follow.
                out.Int32(0);
                continue;
            }
            // 129 is one more than the atlas's 16 x 8 = 128 cells. Clip still writes all 129
            // rectangles, so the file is consistent in itself and just the count is out of range.
            const int32_t frames =
                damagedSet && first && damage == CrowdDamage::kFrames ? 129 : kFramesPerClip;
            out.Clip(clip.name, clip.tempo, kFrameTime, texture, texture + "_2", frames);
        }
    }
    // The cut comes after everything is written, so the set count at the front still promises more
    // than the remaining bytes hold.
    if (damage == CrowdDamage::kTruncated) out.Bytes().resize(out.Bytes().size() / 2);
    return out.Bytes();
}

bool WriteCrowdAnimations(const std::string& file, int32_t sets, CrowdDamage damage,
                          std::string& reason) {
    const std::string bytes = CrowdAnimationBytes(sets, damage);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is buffered, so the one test below catches a failed open, write or
    // flush.
    out.close();
    if (!out) {
        reason = "cannot write the file";
        return false;
    }
    return true;
}

namespace {

// A clip sheet: the 16 x 8 atlas of kCrowdSheetCell-pixel cells, a fan in
// every frame's cell (head, shoulders, body; the arms rise with the frame,
// so the clip moves), clear around it. A clapping clip's fan stands two
// texels lower with both arms up and its hands, in kCrowdClapColour and
// two texels tall, above the head: together in even frames, apart in odd
// ones. The second sheet is the same fan a shade darker.
KyPointer<KySourceTexture> FanSheet(uint32_t colour, int32_t frames, bool clapping, bool darker) {
    const uint32_t cell = kCrowdSheetCell;
    KyPointer<KyPixelData> pixels =
        KyPixelData::Create(16 * cell, 8 * cell, KyPixelFormat::FMT_R8G8B8A8, 1);
    if (!pixels) return nullptr;
    uint8_t* texels = pixels->GetPixels(0, 0);
    // Zero bytes give clear texels, alpha included. The size, and the offsets further down, take
    // the rows as packed without padding: 128 x 64 texels of 4 bytes are 32768 bytes.
    std::memset(texels, 0, size_t(16 * cell) * 8 * cell * 4);
    auto texelOf = [darker](uint32_t rgb, uint8_t out[4]) {
        // Halves all three channels in one shift; the mask drops the bit that slides in from the
        // neighbouring channel. 0xE628C8 becomes 0x731464.
        const uint32_t shade = darker ? ((rgb >> 1) & 0x7F7F7F) : rgb;
        out[0] = uint8_t(shade >> 16);
        out[1] = uint8_t(shade >> 8);
        out[2] = uint8_t(shade);
        out[3] = 0xFF;
    };
    uint8_t texel[4], hand[4];
    texelOf(colour, texel);
    texelOf(kCrowdClapColour, hand);
    // The second bound keeps the writes inside the sheet, which has 128 cells.
    for (int32_t f = 0; f < frames && f < 128; ++f) {
        const uint32_t left = static_cast<uint32_t>(f % 16) * cell;
        const uint32_t top = static_cast<uint32_t>(f / 16) * cell;
        const uint32_t raise = static_cast<uint32_t>(f % 4);
        const bool together = f % 2 == 0;
        for (uint32_t y = 0; y < cell; ++y) {
            for (uint32_t x = 0; x < cell; ++x) {
                const uint8_t* paint = nullptr;
                if (clapping) {
                    // These positions are written for cells 8 texels wide, so a change of
                    // kCrowdSheetCell needs the figure drawn anew.
                    const bool hands =
                        y < 2 && (together ? (x == 3 || x == 4) : (x == 2 || x == 5));
                    const bool head = y >= 2 && y < 4 && x >= 3 && x < 5;
                    const bool body = y >= 4 && x >= 2 && x < 6;
                    const bool arms = (x == 1 || x == 6) && y >= 1 && y < 5;
                    paint = hands ? hand : (head || body || arms) ? texel : nullptr;
                } else {
                    const bool head = y < 2 && x >= 3 && x < 5;
                    const bool body = y >= 2 && x >= 2 && x < 6;
                    // The arms are three texels tall and slide up as `raise` goes from 0 to 3:
                    // rows 2 to 4 at 0, rows 1 to 3 at 1, and at 3 just rows 0 and 1, as the rest
                    // leaves the cell.
                    const bool arms = (x == 1 || x == 6) && y + raise >= 2 && y + raise < 5;
                    paint = head || body || arms ? texel : nullptr;
                }
                // Unpainted texels stay clear. The cell's corner is added to the place inside it:
                // frame 17 has left 8 and top 8, so its first texel is at (8 * 128 + 8) * 4 = 4128
                // bytes.
                if (paint != nullptr)
                    std::memcpy(texels + (size_t(top + y) * 16 * cell + left + x) * 4, paint, 4);
            }
        }
    }
    KyTexture::FormatRequest request;
    request.m_eMipMapped = KyTexture::MIPMAP_OFF;
    // The preload setting belongs to the class and not to this texture, so it is saved, turned off
    // for this one Create and put back. A return added in between would leave it off for textures
    // made later.
    const bool preload = KySourceTexture::GetPreload();
    KySourceTexture::SetPreload(false);
    KyPointer<KySourceTexture> texture = KySourceTexture::Create(pixels, request, false);
    KySourceTexture::SetPreload(preload);
    return texture;
}

}  // namespace

// CountCrowdFanPixels tells the sets apart by direction, so the colours must stay well separated.
// The last two are the closest pair: their blue comes to 1 and about 0.67, a gap just over twice
// the 0.15 tolerance, so no pixel matches both.
const uint32_t kCrowdSetColours[3] = {0xE628C8, 0x28DCE6, 0x20E0A0};
const uint32_t kCrowdClapColour = 0x96FF28;

// Stops at the first failure with the reason set; sheets already written stay on disk.
bool WriteCrowdTextures(const std::string& folder, int32_t sets, std::string& reason) {
    if (!worldgen::MakeFolders(folder, {"Data/TQCrowd/Windows"})) {
        reason = "cannot make the crowd's folder";
        return false;
    }
    for (int32_t s = 0; s < sets; ++s) {
        const uint32_t colour = kCrowdSetColours[s % 3];
        for (const KitClip& clip : KitClips()) {
            // A new stream for each clip, so a file holds that clip's two sheets and nothing from
            // the clip before.
            KyStream stream;
            const bool clapping = clip.tempo == kTempoOutro;
            KyPointer<KySourceTexture> first = FanSheet(colour, kFramesPerClip, clapping, false);
            KyPointer<KySourceTexture> second = FanSheet(colour, kFramesPerClip, clapping, true);
            if (!first || !second) {
                reason = "cannot make a fan sheet";
                return false;
            }
            stream.InsertObject(first);
            stream.InsertObject(second);
            const std::string file =
                folder + "/Data/TQCrowd/Windows/" + TextureName(s, clip) + ".kyf";
            // The stream saves to the path WriteThrough passes in, not to `file` directly.
            if (!toolcli::WriteThrough(
                    file, [&stream](const std::string& temporary) { return stream.Save(temporary.c_str()); },
                    &reason))
                return false;
        }
    }
    return true;
}

namespace {

// The colour's channels less the smallest, over their spread.
void Direction(uint32_t c, float out[3]) {
    const float channels[3] = {float((c >> 16) & 0xFF), float((c >> 8) & 0xFF), float(c & 0xFF)};
    const float low = std::min({channels[0], channels[1], channels[2]});
    const float high = std::max({channels[0], channels[1], channels[2]});
    // Needs a colour whose channels differ, as a grey would divide by zero. 0xE628C8 is 230, 40,
    // 200 and gives 1, 0 and about 0.84.
    for (int k = 0; k < 3; ++k) out[k] = (channels[k] - low) / (high - low);
}

// Which of the directions (-1 for none) the pixel's colour points, with
// at least the direction's smallest spread.
int Nearest(const uint8_t* p, const float (*directions)[3], const float* spreads, int count) {
    const float low = float(std::min({p[0], p[1], p[2]}));
    const float spread = float(std::max({p[0], p[1], p[2]})) - low;
    for (int s = 0; s < count; ++s) {
        // Comes before the division, so a grey pixel with spread 0 never reaches it, provided the
        // smallest spreads are above zero.
        if (spread < spreads[s]) continue;
        bool near = true;
        // Blending over grey shrinks the spread and keeps the direction. 0xE628C8 mixed half and
        // half with grey 100 is 165, 70, 150: the spread falls from 190 to 95, and the direction
        // is still 1, 0 and 0.84. The first direction that fits wins.
        for (int k = 0; k < 3 && near; ++k)
            near = std::fabs((float(p[k]) - low) / spread - directions[s][k]) <= 0.15f;
        if (near) return s;
    }
    return -1;
}

}  // namespace

CrowdFanPixels CountCrowdFanPixels(const uint8_t* rgb, size_t width, size_t height) {
    CrowdFanPixels counts;
    float directions[4][3];
    for (int s = 0; s < 3; ++s) Direction(kCrowdSetColours[s], directions[s]);
    // Index 3 is the clapping colour; 0 to 2 are the sets, and the tests on `kind` below rely on
    // this split.
    Direction(kCrowdClapColour, directions[3]);
    // A hand is a texel or two wide, so filtering and the lights leave less
    // of its colour than of a fan's body; the fan beside it vouches for it.
    const float kSpreads[4] = {40.0f, 40.0f, 40.0f, 16.0f};
    if (rgb == nullptr) return counts;
    // The picture is classified in full before hands are counted, because a hand's neighbours may
    // lie in rows further down.
    std::vector<int8_t> kinds(width * height, -1);
    for (size_t at = 0; at < width * height; ++at) {
        const int kind = Nearest(rgb + at * 3, directions, kSpreads, 4);
        kinds[at] = static_cast<int8_t>(kind);
        if (kind >= 0 && kind < 3) ++counts.bySet[kind];
    }
    // A hand is a clapping colour's pixel with a fan's pixel near it (the
    // camera may turn the fans any way up): colours elsewhere in the
    // picture do not count.
    const size_t reach = kCrowdClapReach;
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            if (kinds[y * width + x] != 3) continue;
            bool nearFan = false;
            // Starts at 0 near the top edge, since y - reach is unsigned and would wrap round for
            // y below 6. Away from the edges the search covers 13 x 13 pixels.
            for (size_t row = y > reach ? y - reach : 0;
                 row <= y + reach && row < height && !nearFan; ++row) {
                for (size_t column = x > reach ? x - reach : 0;
                     column <= x + reach && column < width && !nearFan; ++column) {
                    const int8_t kind = kinds[row * width + column];
                    // Kind 3 does not count as a fan, so a patch of clapping colour cannot vouch
                    // for itself.
                    nearFan = kind >= 0 && kind < 3;
                }
            }
            if (nearFan) ++counts.clapping;
        }
    }
    return counts;
}

// Goes through the game's own reader, so the text shows what that reader made of the bytes and not
// what the writer meant. A refusal gives one line with the reader's reason.
std::string DumpCrowdAnimations(const std::string& bytes, bool& refused) {
    TQCrowdAnimRead read;
    std::string reason;
    refused = !ReadCrowdAnimationsAll(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      read, reason);
    if (refused) return "refused: " + reason + "\n";
    std::string text = std::to_string(read.sets.size()) + " sets\n";
    char line[512];
    for (size_t s = 0; s < read.sets.size(); ++s) {
        size_t count = 0;
        // Clips are held in groups, so the set's total is the sum over its groups.
        for (const auto& entry : read.sets[s]->clips) count += entry.second.size();
        std::snprintf(line, sizeof line, "set %zu: %zu clips\n", s, count);
        text += line;
        for (const auto& entry : read.sets[s]->clips) {
            for (const TQCrowdClipRef& clip : entry.second) {
                // Names come from the file and can have any length; snprintf keeps the line within
                // the buffer.
                std::snprintf(
                    line, sizeof line, "  %s tempo %d mood %d kind %d frames %d at %.3f s %s\n",
                    clip->name.c_str(), clip->tempo, clip->mood, clip->kind, clip->frameCount,
                    static_cast<double>(clip->frameDuration),
                    clip->texture1Path.empty() ? "(no texture)" : clip->texture1Path.c_str());
                text += line;
            }
        }
    }
    if (read.clipsLeftOut > 0) text += std::to_string(read.clipsLeftOut) + " clips left out\n";
    return text;
}

namespace {

// `n` must lie between 0 and 99 for the last group to keep its twelve digits; 5 ends it in 090105.
std::string CrowdUrn(int n) {
    char text[64];
    std::snprintf(text, sizeof text, "urn:uuid:5f000000-0000-4000-8000-0000000901%02d", n);
    return text;
}

// The module name is the asset name AddCrowd gives the script, and the two functions carry the
// names of HandlerModel's behaviours. These must change together. package.seeall lets the module's
// functions reach globals such as TourStage.
constexpr const char* kHandlerScript = R"LUA(module('EseTQCrowdHandler', package.seeall)
function OnCreate(id, args)
  TourStage.TQCrowdSystem_RegisterCrowdHandler(id)
  TourStage.TQMusicService_ActiveCrowdSystem(true)
end -- the venue's crowd follows this handler
function OnCreateCrowd(id, args)
  TourStage.TQCrowdSystem_UpdatePlayerDensityCap(1.0, 1.0)
  TourStage.TQCrowdSystem_CreateFans('medium')
end -- every fan placed is spawned, at the medium tempo
)LUA";

worldgen::FlatModelText HandlerModel() {
    worldgen::FlatModelText model{"TQCrowdHandler", kCrowdHandlerModel, {}, {}, {}};
    std::vector<std::pair<std::string, std::string>> levels;
    const auto& names = CrowdLevelNames();
    // The levels are reached in two steps: this map leads from "0" to "CrowdLevel0", and the
    // property of that name, added below, lists the moods.
    for (size_t level = 0; level < names.size(); ++level)
        levels.emplace_back(std::to_string(level), "CrowdLevel" + std::to_string(level));
    model.properties = {{"CrowdAnimationLevels", 0x375D710A, "AssocString", "", "", "", levels},
                        {"CrowdGridDensity", 0x8981F84C, "Float32", "1", ""},
                        {"CrowdLateralJitter", 0x479FC125, "Float32", "4", ""},
                        {"CrowdSpriteSize", 0x6D9DE5DF, "UInt32", "480", ""},
                        {"CrowdFocusEntity", 0xBD83A558, "EntityRef", "", ""},
                        {"CrowdShininess", 0x95D6D0DB, "Float32", "24", ""},
                        {"CrowdSpecularLevel", 0x31ABEBEA, "Float32", "0.5", ""}};
    // Level 0 becomes property CrowdLevel0 with id 0x5A1C0100, holding "0" for negative and "1"
    // for very_negative. The ids count up with the level.
    for (size_t level = 0; level < names.size(); ++level) {
        std::vector<std::pair<std::string, std::string>> list;
        for (size_t n = 0; n < names[level].size(); ++n)
            list.emplace_back(std::to_string(n), names[level][n]);
        model.properties.push_back({"CrowdLevel" + std::to_string(level),
                                    0x5A1C0100u + static_cast<uint32_t>(level), "AssocString", "",
                                    "", "", list});
    }
    // A behaviour name is one id across the models: "OnCreate" is the stage's.
    model.behaviors = {{"OnCreate", 0x56535401, "Lua", "TQCrowdHandler", "", {}},
                       {"OnCreateCrowd", 0x5A1C0202, "Lua", "TQCrowdHandler", "", {}}};
    return model;
}

// The zero vectors are defaults; AddCrowd gives each box its own size and position and leaves the
// rotation as it is here.
worldgen::FlatModelText BoxModel() {
    worldgen::FlatModelText model{"TQCrowdBox", kCrowdBoxModel, {}, {}, {}};
    model.properties = {{"CrowdBoxSize", 0xF1577525, "Point3", "<0, 0, 0>", ""},
                        {"Position", 0xFD95CA52, "Point3", "<0, 0, 0>", ""},
                        {"Rotation", 0x68C7C29D, "Point3", "<0, 0, 0>", ""}};
    return model;
}

}  // namespace

// The assets hold bare pointers into content.texts. That works because a deque does not move its
// elements when it grows at the end; a vector could, and would leave the pointers dangling. The
// texts must therefore live unchanged as long as the assets are in use. Files are written before
// anything is added, so on failure `content` is as the caller passed it.
bool AddCrowd(const std::string& folder, int firstUrn, int firstLightUrn, uint32_t firstDataId,
              const std::string& stageId, CrowdContent& content, std::string& reason) {
    if (!worldgen::MakeFolders(folder, {"Data/TQCrowd/Windows"})) {
        reason = "cannot make the crowd's folder";
        return false;
    }
    // The set count of 3 must match the one given to WriteCrowdTextures, or the file would name
    // sheets that were not written.
    if (!WriteCrowdAnimations(folder + "/" + kCrowdAnimationFile, 3, CrowdDamage::kNone, reason))
        return false;
    if (!WriteCrowdTextures(folder, 3, reason)) return false;
    const std::string& handlerUrn = content.texts.emplace_back(CrowdUrn(firstUrn));
    const std::string& handlerText =
        content.texts.emplace_back(worldgen::WriteFlatModel(HandlerModel()));
    const std::string& boxUrn = content.texts.emplace_back(CrowdUrn(firstUrn + 1));
    const std::string& boxText = content.texts.emplace_back(worldgen::WriteFlatModel(BoxModel()));
    const std::string& scriptUrn = content.texts.emplace_back(CrowdUrn(firstUrn + 2));
    content.assets.push_back({handlerUrn.c_str(), "TQCrowdHandler", "Models/TQCrowdHandler.flat",
                              "corvanta-flat-model", handlerText.c_str()});
    content.assets.push_back({boxUrn.c_str(), "TQCrowdBox", "Models/TQCrowdBox.flat",
                              "corvanta-flat-model", boxText.c_str()});
    content.assets.push_back({scriptUrn.c_str(), "EseTQCrowdHandler",
                              "Scripts/EseTQCrowdHandler.lua", "lua-behavior", kHandlerScript});
    // Two boxes on the front of the stage floor, left and right of the
    // middle, facing the background camera (which stands at the origin and
    // looks along +x): 4 rows of 10 fans each at the handler's density.
    const char* const positions[] = {"<280, -210, 0>", "<280, 210, 0>"};
    for (uint32_t i = 0; i < 2; ++i) {
        worldgen::BlockEntity box;
        box.model = "TQCrowdBox";
        // Data ids are dealt out from firstDataId: the handler takes the first, the boxes +1 and
        // +2, the lights +3 to +5.
        box.id = worldgen::DataIdText(firstDataId + 1 + i);
        box.values = {{"CrowdBoxSize", "<160, 400, 40>", ""}, {"Position", positions[i], ""}};
        content.entities.push_back(box);
    }
    // The crowd's three lights, one of each model the crowd relights: the
    // ambient and the point light (warm, above the fans) light the crowd
    // alone, the spot light says it does not and lights nothing. Their
    // values carry the names the venue's show lights give these ids (the
    // model manager refuses a model naming an id otherwise).
    const char* const lightModels[3] = {"TQCrowdAmbientLight", "TQCrowdPointLight", "TQCrowdSpotLight"};
    // The light service knows a light and its kind by these mixins (each
    // light model has "Light" and its own kind's), so the venue carries them
    // (empty) beside the crowd's models.
    const worldgen::ModelMixin mixins[4] = {
        {"Light", 0x2C4767F5}, {"AmbientLight", 0x8AD98013}, {"PointLight", 0xF182E30F}, {"SpotLight", 0x64F3871D}};
    // The mixins take the urns firstLightUrn + 3 to + 6, after the three that the lights use
    // below.
    for (uint32_t i = 0; i < 4; ++i) {
        const std::string& urn = content.texts.emplace_back(CrowdUrn(firstLightUrn + 3 + static_cast<int>(i)));
        const std::string& text =
            content.texts.emplace_back(worldgen::WriteFlatModel({mixins[i].name, mixins[i].id, {}, {}, {}}));
        const std::string& name = content.texts.emplace_back(mixins[i].name);  // the assets keep pointers
        const std::string& file = content.texts.emplace_back("Models/" + name + ".flat");
        content.assets.push_back({urn.c_str(), name.c_str(), file.c_str(), "corvanta-flat-model", text.c_str()});
    }
    // Light i carries the common "Light" mixin and the one at i + 1, so the order of lightModels
    // must follow that of `mixins`: i = 1 pairs TQCrowdPointLight with PointLight.
    for (uint32_t i = 0; i < 3; ++i) {
        worldgen::FlatModelText model{lightModels[i], kCrowdLightModels[i],
                                      {mixins[0], mixins[i + 1]},
                                      {{"Position", 0xFD95CA52, "Point3", "<280, 0, 200>", ""},
                                       {"Rotation", 0x68C7C29D, "Point3", "<0, 0, 0>", ""},
                                       {"DiffuseColor", 0x2D8CF386, "Color", "<1, 0.85, 0.7>", ""},
                                       {"Intensity", 0x18F5D90E, "Float32", "1", ""},
                                       {"Radius", 0x4871503B, "Float32", "800", ""},
                                       {"LightsCrowd", 0xF9AB4938, "Boolean", i < 2 ? "true" : "false", ""}},
                                      {}};
        const std::string& urn = content.texts.emplace_back(CrowdUrn(firstLightUrn + static_cast<int>(i)));
        const std::string& text = content.texts.emplace_back(worldgen::WriteFlatModel(model));
        const std::string& file = content.texts.emplace_back(std::string("Models/") + lightModels[i] + ".flat");
        content.assets.push_back({urn.c_str(), lightModels[i], file.c_str(), "corvanta-flat-model", text.c_str()});
        worldgen::BlockEntity light;
        light.model = lightModels[i];
        light.id = worldgen::DataIdText(firstDataId + 3 + i);
        // No values are set on the entity, so the position, colour and other settings are the
        // defaults in its model.
        content.entities.push_back(light);
    }
    // The handler comes after its boxes: it gathers them as it registers.
    worldgen::BlockEntity handler;
    handler.model = "TQCrowdHandler";
    // The handler is last in the list yet holds the first id, so its id does not depend on how
    // many boxes and lights there are.
    handler.id = worldgen::DataIdText(firstDataId);
    handler.values = {{"CrowdFocusEntity", stageId, ""}};
    content.entities.push_back(handler);
    return true;
}

}  // namespace venuekit
