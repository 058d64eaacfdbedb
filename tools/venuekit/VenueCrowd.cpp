// Writing and dumping the crowd animation file.
#include "tools/venuekit/VenueCrowd.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "game/presentation/crowd/CrowdAnimations.h"

namespace venuekit {

void CrowdAnimWriter::Int32(int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) m_bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

void CrowdAnimWriter::Float32(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Int32(static_cast<int32_t>(bits));
}

void CrowdAnimWriter::String(const std::string& text) {
    Int32(static_cast<int32_t>(text.size() + 1));
    m_bytes += text;
    m_bytes.push_back('\0');
}

void CrowdAnimWriter::RawString(int32_t count, const std::string& bytes) {
    Int32(count);
    m_bytes += bytes;
}

void CrowdAnimWriter::Clip(const std::string& name, int32_t tempo, float frameDuration,
                           const std::string& texture1, const std::string& texture2, int32_t frameCount) {
    String(name);
    Int32(tempo);
    Float32(frameDuration);
    String(texture1);
    String(texture2);
    Int32(frameCount);
    for (int32_t f = 0; f < frameCount; ++f) {
        const int32_t column = f % 16, row = (f / 16) % 8;
        Float32(static_cast<float>(row) / 8.0f);             // vT
        Float32(static_cast<float>(column) / 16.0f);         // uL
        Float32(static_cast<float>(row + 1) / 8.0f);         // vB
        Float32(static_cast<float>(column + 1) / 16.0f);     // uR
    }
}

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

const std::vector<std::vector<std::string>>& CrowdLevelNames() {
    static const std::vector<std::vector<std::string>> kNames = {
        {"negative", "very_negative"}, {"neutral"}, {"positive"}, {"very_positive"}};
    return kNames;
}

namespace {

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
    static const std::vector<KitClip> kClips = [] {
        std::vector<KitClip> clips;
        for (const char* name : {"neutral", "positive", "very_positive", "negative", "very_negative"}) {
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

std::string TextureName(int32_t set, const KitClip& clip) {
    return "Fan" + std::to_string(set) + "_" + clip.name + "_" + clip.tempoWord;
}

}  // namespace

std::vector<std::string> CrowdTextureNames(int32_t sets) {
    std::vector<std::string> names;
    for (int32_t s = 0; s < sets; ++s)
        for (const KitClip& clip : KitClips()) names.push_back(TextureName(s, clip));
    return names;
}

std::string CrowdAnimationBytes(int32_t sets, CrowdDamage damage) {
    CrowdAnimWriter out;
    out.Int32(sets);
    for (int32_t s = 0; s < sets; ++s) {
        out.String("Fan" + std::to_string(s));
        const bool damagedSet = s == sets - 1;
        if (damagedSet && damage == CrowdDamage::kCounts) {
            out.Int32(-3);
            continue;
        }
        out.Int32(static_cast<int32_t>(KitClips().size()));
        for (const KitClip& clip : KitClips()) {
            const std::string texture = TextureName(s, clip);
            const bool first = &clip == &KitClips().front();
            if (damagedSet && first && damage == CrowdDamage::kNames) {
                // The name's count covers the bytes but no zero ends them.
                out.RawString(static_cast<int32_t>(std::strlen(clip.name)), clip.name);
                out.Int32(clip.tempo);
                out.Float32(kFrameTime);
                out.String(texture);
                out.String(texture + "_2");
                out.Int32(0);
                continue;
            }
            const int32_t frames = damagedSet && first && damage == CrowdDamage::kFrames ? 129 : kFramesPerClip;
            out.Clip(clip.name, clip.tempo, kFrameTime, texture, texture + "_2", frames);
        }
    }
    if (damage == CrowdDamage::kTruncated) out.Bytes().resize(out.Bytes().size() / 2);
    return out.Bytes();
}

bool WriteCrowdAnimations(const std::string& file, int32_t sets, CrowdDamage damage, std::string& reason) {
    const std::string bytes = CrowdAnimationBytes(sets, damage);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        reason = "cannot write the file";
        return false;
    }
    return true;
}

std::string DumpCrowdAnimations(const std::string& bytes, bool& refused) {
    TQCrowdAnimRead read;
    std::string reason;
    refused = !ReadCrowdAnimationsAll(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read, reason);
    if (refused) return "refused: " + reason + "\n";
    std::string text = std::to_string(read.sets.size()) + " sets\n";
    char line[512];
    for (size_t s = 0; s < read.sets.size(); ++s) {
        size_t count = 0;
        for (const auto& entry : read.sets[s]->clips) count += entry.second.size();
        std::snprintf(line, sizeof line, "set %zu: %zu clips\n", s, count);
        text += line;
        for (const auto& entry : read.sets[s]->clips) {
            for (const TQCrowdClipRef& clip : entry.second) {
                std::snprintf(line, sizeof line, "  %s tempo %d mood %d kind %d frames %d at %.3f s %s\n",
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

}  // namespace venuekit
