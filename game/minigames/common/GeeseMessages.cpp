// The geese games' messages.
#include "game/minigames/common/GeeseMessages.h"

#include <cmath>
#include <cstring>

namespace minigames {
namespace {

// Turns a message kind, which is an index into one constant table, into a styled world text and
// the sound that goes with it. GeeseMessageKindOf finds the kind of a condition, StyleGeeseMessage
// fills the text from that kind's row and answers the row's sound, and GeeseMessageSound resolves
// that answer against the audio table. The depth counter is the only state carried from call to
// call, and the caller owns it. The fret and score-table builders at the end stand apart from this
// path.
enum class GeeseStyle { kStart, kInfo, kIdle, kHit, kMiss };

struct GeeseKind {
    const char* condition;
    GeeseStyle style;
    const char* sound;  // null: the condition's own audio entry; "": none
};

// A row's position is its kind number, so reordering rows renumbers the kinds. A list shorter than
// kGeeseMessageKinds would still compile and leave null conditions, which GeeseMessageKindOf would
// hand to strcmp.
constexpr GeeseKind kGeeseKinds[kGeeseMessageKinds] = {
    {"GameStart", GeeseStyle::kStart, nullptr},
    {"IdleCondition1", GeeseStyle::kInfo, nullptr},
    {"IdleCondition2", GeeseStyle::kIdle, nullptr},
    {"HitCondition1", GeeseStyle::kHit, "play_geese_good_normal"},
    {"HitCondition2", GeeseStyle::kHit, "play_geese_good_normal"},
    {"HitCondition3", GeeseStyle::kHit, "play_geese_good_normal"},
    {"TimeExtendCondition1", GeeseStyle::kInfo, ""},
    {"TimeExtendCondition2", GeeseStyle::kInfo, ""},
    {"TimeExtendCondition3", GeeseStyle::kInfo, ""},
    {"MissCondition1", GeeseStyle::kMiss, "play_geese_bad"},
    {"MissCondition2", GeeseStyle::kMiss, "play_geese_bad"},
    {"MissCondition3", GeeseStyle::kMiss, "play_geese_bad"},
    {"GameOverCondition1", GeeseStyle::kInfo, ""},
    {"GameOverCondition2", GeeseStyle::kInfo, ""},
    {"GameOverCondition3", GeeseStyle::kInfo, ""},
    {"NewHighScoreCondition1", GeeseStyle::kHit, "play_geese_good_normal"},
};

std::array<uint8_t, 4> Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return {r, g, b, a};
}

}  // namespace

const char* GeeseMessageCondition(int32_t kind) {
    return kind >= 0 && kind < kGeeseMessageKinds ? kGeeseKinds[kind].condition : nullptr;
}

int32_t GeeseMessageKindOf(const char* condition) {
    if (condition == nullptr) return -1;
    for (int32_t k = 0; k < kGeeseMessageKinds; ++k)
        if (std::strcmp(kGeeseKinds[k].condition, condition) == 0) return k;
    return -1;
}

// The counter itself keeps growing; only the lift wraps. Starting from 0, the sixth call gives
// 0.186 + 0.01 = 0.196, and the seventh passes 0.21 and gives 0.007 + 0.01 = 0.017.
float NextTextLift(float& depthCounter) {
    depthCounter += 0.031f;
    return std::fmod(depthCounter, 0.21f) + 0.01f;
}

const char* StyleGeeseMessage(int32_t kind, const GeeseTextStyle& style,
                              const std::array<float, 3>& anchor,
                              const std::array<float, 3>& point, float& depthCounter,
                              MinigameWorldText& text) {
    // The kind is not range-checked here, so it must be 0 to 15; the -1 of GeeseMessageKindOf has
    // to be filtered out before the call.
    const GeeseKind& k = kGeeseKinds[kind];
    // The prefix test separates two uses of the hit style: "NewHighScoreCondition1" has its look
    // but stands at the anchor.
    const bool atPoint = k.style == GeeseStyle::kHit && std::strncmp(k.condition, "Hit", 3) == 0;
    std::array<float, 3> at = atPoint ? point : std::array<float, 3>{anchor[0], anchor[1], anchor[2] + 0.5f};
    // Each call takes one step of the counter, whatever the style. An anchor height of 2 with the
    // counter at 0 gives 2 + 0.5 + 0.041 = 2.541.
    at[2] += NextTextLift(depthCounter);
    // Each case sets only the fields its style needs: fadeIn only for the start, direction and up
    // only for idle, drift for all but idle. The other fields keep what the caller passed in, so a
    // reused text carries old values over.
    switch (k.style) {
        case GeeseStyle::kStart:
            text.scale = style.startScale;
            text.colours = {Rgba(0, 120, 180, 0), Rgba(0, 120, 180, 192), Rgba(0, 120, 180, 0)};
            text.fadeIn = 2.0f;
            text.fadeOut = 2.5f;
            text.life = 5.0f;
            text.drift = {-20.0f, 0.0f, 0.0f};
            break;
        case GeeseStyle::kInfo:
            text.scale = style.infoScale;
            text.colours = {Rgba(0, 120, 180, 0), Rgba(0, 120, 180, 192), Rgba(0, 120, 180, 0)};
            text.fadeOut = 1.5f;
            text.life = 2.0f;
            text.drift = {-20.0f, 0.0f, 0.0f};
            break;
        case GeeseStyle::kIdle:
            text.scale = style.idleScale;
            text.colours = {Rgba(255, 255, 0, 0), Rgba(255, 255, 0, 192), Rgba(255, 255, 0, 0)};
            text.direction = {1.0f, 0.0f, 1.0f};
            text.up = {0.0f, 0.0f, 1.0f};
            text.fadeOut = 1.5f;
            text.life = 5.0f;
            at[0] -= 10.0f;
            break;
        case GeeseStyle::kHit:
            text.scale = style.hitScale;
            text.colours = {Rgba(118, 146, 60, 0), Rgba(118, 146, 60, 192), Rgba(118, 146, 60, 0)};
            text.fadeOut = 1.5f;
            text.life = 2.0f;
            text.drift = {style.hitDrift, 0.0f, 0.0f};
            break;
        case GeeseStyle::kMiss:
            text.scale = style.missScale;
            text.colours = {Rgba(150, 40, 55, 0), Rgba(150, 40, 55, 192), Rgba(150, 40, 55, 0)};
            text.fadeOut = 1.5f;
            text.life = 2.0f;
            text.drift = {style.missDrift, 0.0f, 0.0f};
            break;
    }
    // Written after the switch because the idle case still shifts the position.
    text.position = at;
    return k.sound;
}

const char* GeeseMessageSound(const char* styled, const TQMinigameMessageTable& audio,
                              const std::string& condition, size_t index) {
    // An empty style sound means silence and must not fall through to the audio table; only null
    // does.
    if (styled != nullptr) return styled[0] != '\0' ? styled : nullptr;
    const auto entry = audio.find(condition);
    // The pointer refers to the table's own string, so it is valid only while that entry is
    // unchanged.
    return entry != audio.end() && index < entry->second.size() ? entry->second[index].c_str() : nullptr;
}

std::string FretNumberText(int32_t fret) {
    // Fret 12 gives "1", a line break, then "2"; fret 7 stays "7".
    return fret >= 10 ? std::to_string(fret / 10) + "\n" + std::to_string(fret % 10) : std::to_string(fret);
}

// The score is inserted exactly as given, so its formatting is the caller's, and it must not be
// null.
std::string GeeseScoreTableText(const char* formattedScore, bool newHighScore) {
    std::string text = "Minigame Geese|quack|Score: ";
    text += formattedScore;
    text += newHighScore ? "|quack|HighScore: true|quack" : "|quack|HighScore: false|quack";
    return text;
}

}  // namespace minigames
