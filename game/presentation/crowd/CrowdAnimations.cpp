// Reading the crowd animation file and the name rules of its clips.
#include "game/presentation/crowd/CrowdAnimations.h"

#include <cmath>
#include <cstring>

#include "tov/Math/Random.h"

// Parses the crowd animation file from memory into sets of clips and derives a clip's kind, mood
// and texture paths from its strings. Both public readers go through ReadFile, which passes one
// Cursor down to ReadSet and ReadClip. The cursor keeps its first failure and later reads return
// zero or empty values, so callers can read several fields and check once. The sets reach the
// caller only after the whole file has been read.
const char* const kCrowdAnimationsPath = "Data\\TQCrowd\\Windows\\Anims.bin";

namespace {

constexpr size_t kSetNameLimit = 260;   // bytes, the terminating zero included
constexpr size_t kClipNameLimit = 256;  // clip and texture names alike
constexpr size_t kMaxActiveSets = 8;
// The smallest set (empty name, no clips) and clip (empty names, no frames)
// bound the counts by what remains, before anything is allocated for them.
constexpr size_t kSmallestSet = 4 + 1 + 4;
// This comes to 27 bytes, so a clip count of 10 is believed only while at least 270 bytes remain.
constexpr size_t kSmallestClip = (4 + 1) + 4 + 4 + (4 + 1) * 2 + 4;

// Little-endian reads against what remains; the first failure sticks and
// names itself.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Failed() const { return !m_reason.empty(); }
    const std::string& Reason() const { return m_reason; }
    size_t Remaining() const { return m_size - m_offset; }
    // Only the first reason is kept, since later failures merely follow from it. The text doubles
    // as the failure flag and is never empty, because the byte position is appended.
    void Fail(const std::string& reason) {
        if (m_reason.empty()) m_reason = reason + " at byte " + std::to_string(m_offset);
    }

    // The 0 returned on failure looks like a stored zero; callers tell them apart with Failed().
    int32_t Int32(const char* what) {
        uint32_t value = 0;
        if (!Bytes(&value, what)) return 0;
        return static_cast<int32_t>(value);
    }
    float Float32(const char* what) {
        uint32_t bits = 0;
        if (!Bytes(&bits, what)) return 0.0f;
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A count followed by that many bytes ending in a zero byte; the text
    // runs to the first zero byte.
    std::string String(size_t limit, const char* what) {
        const int32_t count = Int32(what);
        if (Failed()) return {};
        // The count includes the terminating zero, so an empty string has count 1. Negative counts
        // are caught before the cast to size_t could turn them into huge ones.
        if (count < 1 || static_cast<size_t>(count) > limit) {
            Fail(std::string(what) + " length " + std::to_string(count) + " outside 1.." +
                 std::to_string(limit));
            return {};
        }
        if (static_cast<size_t>(count) > Remaining()) {
            Fail(std::string("truncated ") + what);
            return {};
        }
        const char* text = reinterpret_cast<const char*>(m_data + m_offset);
        // A zero in the last counted byte keeps the strlen below inside the buffer.
        if (text[count - 1] != '\0') {
            Fail(std::string(what) + " without its terminating zero");
            return {};
        }
        // Moves by the stored count and not by the text length, which keeps the next field
        // aligned. Six bytes holding "ab", a zero, "cd" and a zero yield "ab" but advance by 6.
        m_offset += static_cast<size_t>(count);
        return std::string(text, std::strlen(text));
    }

private:
    bool Bytes(uint32_t* value, const char* what) {
        if (Failed()) return false;
        if (Remaining() < 4) {
            Fail(std::string("truncated ") + what);
            return false;
        }
        // Building the value byte by byte makes it independent of the host's byte order and of the
        // alignment of the data.
        const uint8_t* p = m_data + m_offset;
        *value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        m_offset += 4;
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
    std::string m_reason;
};

// Texture names become paths below the crowd's folder: one that climbs out
// of it or names a drive or a root is refused.
bool IsSafeTextureName(const std::string& name) {
    if (name.empty()) return true;
    if (name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
    size_t start = 0;
    // The bound is inclusive so that the piece after a trailing separator is looked at too. Only
    // whole pieces are compared: "a/../b" is refused, while "a..b" passes.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// Reads the fields in file order, then checks them. On false the clip is partly filled and must be
// dropped, as ReadSet does.
bool ReadClip(Cursor& in, TQCrowdClip& clip) {
    clip.name = in.String(kClipNameLimit, "clip name");
    clip.kind = CrowdClipKind(clip.name);
    clip.tempo = in.Int32("clip tempo");
    clip.frameDuration = in.Float32("frame duration");
    const std::string texture1 = in.String(kClipNameLimit, "texture name");
    const std::string texture2 = in.String(kClipNameLimit, "texture name");
    clip.frameCount = in.Int32("frame count");
    // Must come before the range checks, because a failed read leaves zeros that would pass them.
    if (in.Failed()) return false;
    if (clip.tempo < kTempoIntro || clip.tempo > kTempoAny) {
        in.Fail("clip tempo " + std::to_string(clip.tempo) + " outside 0..5");
        return false;
    }
    // Keeps the loop below inside the fixed frames array. Counts of 0 and 1 are accepted here, and
    // IsPlayable sorts them out once the clip has been read.
    if (clip.frameCount < 0 || clip.frameCount > kCrowdMaxFrames) {
        in.Fail("frame count " + std::to_string(clip.frameCount) + " outside 0..128");
        return false;
    }
    if (!IsSafeTextureName(texture1) || !IsSafeTextureName(texture2)) {
        in.Fail("texture name leaving the crowd's folder");
        return false;
    }
    for (int32_t f = 0; f < clip.frameCount; ++f) {
        TQCrowdFrame& frame = clip.frames[static_cast<size_t>(f)];
        // The file stores top, left, bottom, right, which differs from the member order of
        // TQCrowdFrame.
        frame.vT = in.Float32("frame");
        frame.uL = in.Float32("frame");
        frame.vB = in.Float32("frame");
        frame.uR = in.Float32("frame");
        if (in.Failed()) return false;
        for (float value : {frame.vT, frame.uL, frame.vB, frame.uR}) {
            // NaN compares false with both bounds, so only the finite test catches it.
            if (!std::isfinite(value) || value < 0.0f || value > 1.0f) {
                in.Fail("frame coordinate outside 0..1");
                return false;
            }
        }
    }
    clip.state = kClipNotResident;
    clip.users = 0;
    clip.mood = CrowdClipMood(clip.name);
    if (!texture1.empty()) {
        clip.texture1Path = CrowdTexturePath(texture1);
        if (!texture2.empty()) clip.texture2Path = CrowdTexturePath(texture2);
    }
    return true;
}

// A clip needs two frames to play back and forth and a positive frame time
// to advance; others would divide by zero or never leave their frame loop.
bool IsPlayable(const TQCrowdClip& clip) {
    return clip.frameCount >= 2 && std::isfinite(clip.frameDuration) && clip.frameDuration > 0.0f;
}

// Appends the playable clips to the set under their names. leftOut is added to, not reset, so it
// runs on over the sets of the file.
bool ReadSet(Cursor& in, TQCrowdAnimSet& set, int32_t& leftOut) {
    (void)in.String(kSetNameLimit, "set name");
    const int32_t clipCount = in.Int32("clip count");
    if (in.Failed()) return false;
    // Dividing what remains, instead of multiplying the count, leaves no room for overflow.
    if (clipCount < 0 || static_cast<size_t>(clipCount) > in.Remaining() / kSmallestClip) {
        in.Fail("clip count " + std::to_string(clipCount) + " beyond the file");
        return false;
    }
    for (int32_t c = 0; c < clipCount; ++c) {
        auto clip = std::make_shared<TQCrowdClip>();
        if (!ReadClip(in, *clip)) return false;
        // The clip has been read to its end by now, so skipping it leaves the cursor at the next
        // one.
        if (!IsPlayable(*clip)) {
            ++leftOut;
            continue;
        }
        set.clips[clip->name].push_back(clip);
    }
    // Clapping needs a neutral clip of the outro tempo: the first positive
    // one stands in when the set has none.
    std::vector<TQCrowdClipRef>& neutral = set.clips["neutral"];
    // Indexing creates missing entries, so every set that reads whole has both names, possibly
    // with empty lists. The reference to the neutral list stays valid because std::map does not
    // move its elements on insertion.
    std::vector<TQCrowdClipRef>& positive = set.clips["positive"];
    bool hasNeutralOutro = false;
    for (const TQCrowdClipRef& clip : neutral) hasNeutralOutro |= clip->tempo == kTempoOutro;
    if (!hasNeutralOutro) {
        for (const TQCrowdClipRef& clip : positive) {
            if (clip->tempo != kTempoOutro) continue;
            // A separate copy with its own state and user count; changing the original's name,
            // mood and kind would spoil the positive clip.
            auto copy = std::make_shared<TQCrowdClip>(*clip);
            copy->name = "neutral";
            copy->mood = CrowdClipMood(copy->name);
            copy->kind = 0;
            neutral.push_back(copy);
            break;
        }
    }
    // Set after the last insertion so that it is the first name in order. The iterator belongs to
    // this very map, so a copied set would need its cursor set anew.
    set.agingCursor = set.clips.begin();
    return true;
}

}  // namespace

int32_t CrowdClipKind(const std::string& name) {
    if (name.find("pos") != std::string::npos) return 1;
    if (name.find("neg") != std::string::npos) return 2;
    return 0;
}

int32_t CrowdClipMood(const std::string& name) {
    static const char* const kMoods[] = {"very_positive", "positive", "neutral", "very_negative",
                                         "negative"};
    // Runs parallel to kMoods. The "very_" names come before the shorter names they contain;
    // otherwise "very_negative" would match "negative" and give 3 instead of 4.
    static const int32_t kValues[] = {0, 1, 2, 4, 3};
    for (size_t i = 0; i < 5; ++i)
        if (name.find(kMoods[i]) != std::string::npos) return kValues[i];
    return 5;
}

// The position in the table is the result, so its order must match TQCrowdTempo.
int32_t CrowdTempoIndex(const std::string& name) {
    static const char* const kTempos[] = {"intro", "outro", "slow", "medium", "fast"};
    for (int32_t i = 0; i < 5; ++i)
        if (name.find(kTempos[i]) != std::string::npos) return i;
    return kTempoAny;
}

std::string CrowdTexturePath(const std::string& baseName) {
    std::string path = "Data\\TQCrowd/Windows/" + baseName + ".kyf";
    // Separators inside the base name are turned as well, so "fan/a" ends in "Windows\fan\a.kyf".
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

namespace {

bool ReadFile(const uint8_t* data, size_t size, TQCrowdAnimRead& out, std::string& reason,
              bool chooseSets) {
    out = TQCrowdAnimRead{};
    // With null data the first read fails as a truncated set count, and nothing is dereferenced.
    if (data == nullptr) size = 0;
    Cursor in(data, size);
    const int32_t setCount = in.Int32("set count");
    if (!in.Failed() &&
        (setCount < 0 || static_cast<size_t>(setCount) > in.Remaining() / kSmallestSet))
        in.Fail("set count " + std::to_string(setCount) + " beyond the file");
    std::vector<TQCrowdAnimSetRef> sets;
    int32_t leftOut = 0;
    for (int32_t s = 0; !in.Failed() && s < setCount; ++s) {
        auto set = std::make_shared<TQCrowdAnimSet>();
        if (ReadSet(in, *set, leftOut)) sets.push_back(set);
    }
    if (in.Failed()) {
        reason = in.Reason();
        return false;
    }
    // At most 8 characters stay; the ones kept keep their file order.
    std::vector<size_t> kept;
    for (size_t i = 0; i < sets.size(); ++i) kept.push_back(i);
    // Removes one random index per round. With 10 sets, a draw of 23 removes index 3 (23 % 10),
    // and the next draw is taken modulo 9.
    while (chooseSets && kept.size() > kMaxActiveSets)
        kept.erase(kept.begin() +
                   static_cast<std::ptrdiff_t>(static_cast<size_t>(tov::Rand()) % kept.size()));
    for (size_t i : kept) out.sets.push_back(sets[i]);
    // Both figures describe the whole file: sets dropped by the draw are counted, and so are their
    // unplayable clips.
    out.setsInFile = setCount;
    out.clipsLeftOut = leftOut;
    return true;
}

}  // namespace

bool ReadCrowdAnimations(const uint8_t* data, size_t size, TQCrowdAnimRead& out,
                         std::string& reason) {
    return ReadFile(data, size, out, reason, true);
}

bool ReadCrowdAnimationsAll(const uint8_t* data, size_t size, TQCrowdAnimRead& out,
                            std::string& reason) {
    return ReadFile(data, size, out, reason, false);
}
