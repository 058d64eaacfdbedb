// The scale climber's messages and floating texts: random texts per
// situation flying through the scene, the last seconds of the game time
// and the score table at the end of a scale.
#include <cstdio>

#include "game/minigames/climber/ScaleClimberGame.h"
#include "tov/Math/Random.h"

namespace {

// The message groups the kinds 0..18 pick from (16..18 skip the second
// high-score group).
constexpr const char* kKindGroups[19] = {
    "GameStart",           "IdleCondition1",       "IdleCondition2",       "HitCondition1",
    "HitCondition2",       "HitCondition3",        "TimeExtendCondition1", "TimeExtendCondition2",
    "TimeExtendCondition3", "MissCondition1",      "MissCondition2",       "MissCondition3",
    "GameOverCondition1",  "GameOverCondition2",   "GameOverCondition3",   "NewHighScoreCondition1",
    "FailureCondition1",   "FailureCondition2",    "FailureCondition3"};

using Colour = std::array<uint8_t, 4>;

// One colour at three opacities, none, full and none, so a text changes only in how solid it is.
std::array<Colour, 3> Fade(uint8_t r, uint8_t g, uint8_t b, uint8_t full) {
    return {Colour{r, g, b, 0}, Colour{r, g, b, full}, Colour{r, g, b, 0}};
}

}  // namespace

// Puts one anchor on each side of the start corner, stageWidth - 1 cells out: a width of 5 and
// cells of 100 give 400 either way on y. Without a stage both anchors coincide. Texts already
// flying hold their own copy of the point and do not move.
void ScaleClimber::SetTextLayout() {
    const ScaleClimberWall& wall = GetWall();
    const float c = wall.CellSize();
    const ClimberPoint corner = wall.StartCorner();
    const float across = float(m_stage != nullptr ? int32_t(m_stage->tuning.stageWidth) - 1 : 0) * c;
    const float height = m_stage != nullptr ? m_stage->tuning.textHeight * c : 0.0f;
    m_textAnchors[0] = {corner.x - 800.0f * c, corner.y + across, wall.origin.z + height};
    m_textAnchors[1] = {corner.x - 800.0f * c, corner.y - across, wall.origin.z + height};
}

// Kinds 0, 1, 2 and 16 to 18 become a single text in front of the camera; the others become a pair
// of floating texts, one per side. An unknown kind or an empty group shows nothing.
void ScaleClimber::ShowMessage(int32_t kind) {
    if (kind < 0 || kind > 18) return;
    const auto found = m_texts.find(kKindGroups[kind]);
    // A group without texts has nothing to say.
    if (found == m_texts.end() || found->second.empty()) return;
    // The emptiness check above also keeps this modulo from dividing by zero.
    const tov::utf8string text = found->second[size_t(tov::CRand()) % found->second.size()].c_str();
    const bool fading = kind == 1 || kind == 2 || kind >= 16;
    if (kind == 0 || fading) {
        // The start message is dropped during play, and a fading one is dropped while an earlier
        // one is still on record, so fading texts do not pile up.
        if (kind == 0 && m_inPlay) return;
        if (fading && !m_fadingTexts.empty()) return;
        TQMinigameCamera* camera = GetCamera();
        if (camera == nullptr) return;
        const TQVector3 p = camera->GetPosition();
        const bool yellow = kind >= 16;
        MinigameWorldText world;
        world.text = text;
        // The place is taken from the camera once. After that the text only drifts toward smaller
        // x and does not follow the camera.
        world.position = {p.x - 400.0f, p.y, p.z};
        world.direction = {1.0f, 0.0f, 0.0f};
        world.up = {0.0f, 0.0f, 1.0f};
        world.scale = 100.0f;
        world.colours = yellow ? Fade(255, 255, 0, 255) : Fade(0, 120, 180, 192);
        world.fadeIn = 2.0f;
        world.fadeOut = 2.5f;
        world.life = yellow ? 6.0f : 5.0f;
        const float drift = m_stage != nullptr ? float(m_stage->tuning.messageSpeedNormal) : 0.0f;
        world.drift = {-drift, 0.0f, 0.0f};
        const int32_t slot = Services().AddWorldText(world);
        // Only fading kinds get a record, so UpdateFadingTexts neither cuts nor expires the start
        // message. A negative slot means no text was added.
        if (fading && slot >= 0) m_fadingTexts.push_back({slot, world.life, false});
        return;
    }
    // Kinds 9 to 11 are red, 3 to 5 and 15 green, and what is left, 6 to 8 and 12 to 14, blue.
    if (kind >= 9 && kind <= 11) {
        AddFloatingText(text, 500.0f, Fade(150, 40, 55, 192), 0.0f, 1.5f);
    } else if (kind >= 3 && kind <= 5) {
        AddFloatingText(text, 500.0f, Fade(118, 146, 60, 192), 0.0f, 1.5f);
    } else if (kind == 15) {
        AddFloatingText(text, 500.0f, Fade(118, 146, 60, 192), 0.0f, 1.5f);
    } else {
        AddFloatingText(text, 500.0f, Fade(0, 120, 180, 192), 0.0f, 1.5f);
    }
}

// Both kinds are fading ones, so a call while such a text is still up changes nothing.
void ScaleClimber::ShowIdleMessage(bool noScore) {
    ShowMessage(noScore ? 2 : 1);
}

void ScaleClimber::AddFloatingText(const tov::utf8string& text, float size,
                                   const std::array<std::array<uint8_t, 4>, 3>& colours, float fadeIn,
                                   float fadeOut) {
    // Earlier texts give up their slow stretch and hurry out to make room. This must come before
    // the new pair is added, or the pair would be pushed as well.
    for (MovingText& moving : m_movingTexts) moving.pushed = true;
    const float stopTime = m_stage != nullptr ? m_stage->tuning.textStopTime : 0.0f;
    static constexpr std::array<float, 3> kDirections[2] = {{0.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    for (uint8_t side = 0; side < 2; ++side) {
        const ClimberPoint& anchor = m_textAnchors[side];
        MinigameWorldText world;
        world.text = text;
        world.position = {anchor.x, anchor.y, anchor.z};
        world.direction = kDirections[side];
        world.up = {0.252435f, 0.0f, 0.970142f};
        world.scale = size;
        world.colours = colours;
        world.fadeIn = fadeIn;
        world.fadeOut = fadeOut;
        world.life = kTextSeconds;
        const int32_t slot = Services().AddWorldText(world);
        // A side that gets no slot is left out; the other side is still tried.
        if (slot < 0) continue;
        m_movingTexts.push_back({slot, side, anchor, kTextSeconds, stopTime, false});
    }
}

// A text flies fast until its front edge reaches the stop point, goes slowly for stopTime seconds,
// then flies fast again until it is past the leave line.
void ScaleClimber::UpdateFloatingTexts(float dt) {
    if (m_stage == nullptr) return;
    const ScaleClimberTuning& tuning = m_stage->tuning;
    const float leave = GetWall().FloorPoint().x + 2000.0f;
    // The speeds and the stop point read once: the port's calls below could
    // otherwise have changed them, so each text would read them again.
    const float high = tuning.textHighSpeed * dt;
    const float low = tuning.textLowSpeed * dt;
    const float stopPoint = tuning.textStopPointX;
    ITQMinigameServices& services = Services();
    for (MovingText& text : m_movingTexts) {
        text.timeLeft -= dt;
        // A record whose time ran out this frame is not moved any more and is removed below.
        if (!(text.timeLeft > 0.0f) || text.slot < 0) continue;
        // Only a text that is not pushed asks for its width.
        if (text.pushed) {
            text.at.x += high;
            // A negative time marks the record for removal at the end of this call.
            if (text.at.x > leave) text.timeLeft = -1.0f;
        } else if (text.at.x + 0.5f * services.GetWorldTextWidth(text.slot) < stopPoint) {
            text.at.x += high;
        } else if (text.stopTime > 0.0f) {
            text.at.x += low;
            text.stopTime -= dt;
        } else {
            text.at.x += high;
            if (text.at.x > leave) text.timeLeft = -1.0f;
        }
        services.SetWorldTextPosition(text.slot, text.at.x, text.at.y, text.at.z);
    }
    // Records whose time is up have nothing left to move.
    std::erase_if(m_movingTexts, [](const MovingText& text) { return !(text.timeLeft > 0.0f); });
}

// Counts each record down and expires its world text before the record, and with it the slot
// number, is dropped.
void ScaleClimber::UpdateFadingTexts(float dt) {
    for (FadingText& text : m_fadingTexts) {
        text.timeLeft -= dt;
        // A stop leaves half a second for fading out. The cut flag keeps the fade from being asked
        // for twice, and a text with less time than that just runs out.
        if (m_textStop && !text.cut && text.timeLeft > 0.5f) {
            text.timeLeft = 0.5f;
            Services().FadeOutWorldText(text.slot);
            text.cut = true;
        }
        if (text.timeLeft <= 0.0f) Services().ExpireWorldText(text.slot);
    }
    std::erase_if(m_fadingTexts, [](const FadingText& text) { return text.timeLeft <= 0.0f; });
    // Cleared even when there was no text to cut, so an old stop cannot shorten a later message.
    m_textStop = false;
}

// Each number goes through AddFloatingText and so pushes the one before it out of the way.
void ScaleClimber::ShowCountDownDigit(int32_t seconds, float size) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", seconds);
    AddFloatingText(text, size, Fade(180, 53, 73, 192), 0.0f, 1.5f);
}

void ScaleClimber::ShowScoreTable(int32_t score) {
    char text[160];
    // The HighScore field carries true or false for a new record, not a number. The string from
    // FormatScore lives until the call ends, and a text too long for the buffer is cut off.
    std::snprintf(text, sizeof text, "Minigame\tGeese|quack|Score: %s|quack|HighScore: %s|quack",
                  FormatScore(score).c_str(), m_newHighScore ? "true" : "false");
    Hud("showScoreTable", text);
}
