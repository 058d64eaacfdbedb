// The baseball game's looks: the pitch display (string lanes, marker and
// panel), the count-down spotlights and the lights going out at game over,
// the stadium lights, the home-run celebrations, the hit sign, the boards
// and the two camera views.
#include <algorithm>
#include <cstdio>

#include "game/minigames/baseball/BaseballColours.h"
#include "game/minigames/baseball/BaseballGame.h"
#include "tov/Math/Random.h"

namespace bp = baseball_property;
namespace mp = minigame_property;

// ---- The pitch display.

void TQMinigame_Baseball::LayOutStringLanes() {
    // Four lanes on a bass, otherwise six, so n - 1 is never zero in the divisions below. Lanes
    // past n keep their place and are left alone by ShowStringLanes too.
    const int32_t n = StringCount();
    // The ends come from the stored positions, not from the lanes as they stand now, so a second
    // call gives the same layout. A bass puts its four lanes at t = 0, 1/3, 2/3 and 1 and still
    // fills the whole span of six.
    const TQBaseballPoint first = m_lanePositions[0];
    const TQBaseballPoint last = m_lanePositions[5];
    for (int32_t i = 0; i < n; ++i) {
        // Inverted strings run from the last position back to the first.
        const float t = m_invertedStrings ? 1.0f - float(i) / float(n - 1) : float(i) / float(n - 1);
        const TQBaseballPoint p{first.x + (last.x - first.x) * t, first.y + (last.y - first.y) * t,
                                first.z + (last.z - first.z) * t};
        Services().SetPointProperty(m_lanes[size_t(i)], mp::kPosition, p.x, p.y, p.z);
    }
}

void TQMinigame_Baseball::ShowStringLanes(bool shown) {
    for (int32_t i = 0; i < StringCount(); ++i) Show(m_lanes[size_t(i)], shown);
    // The back panel follows the lanes; m_stringPanel is switched separately.
    Show(m_stringPanelBack, shown);
}

void TQMinigame_Baseball::HidePitchDisplay() {
    Show(m_stringPanel, false);
    ShowStringLanes(false);
    Show(m_stringMarker, false);
}

// Puts the marker in place of the pitched string's lane. The lane's current position is read back,
// so LayOutStringLanes must have run first, and the lane stays hidden until ShowStringLanes(true)
// brings it back.
void TQMinigame_Baseball::ShowStringTarget() {
    ITQMinigameServices& s = Services();
    const size_t lane = size_t(std::clamp(pitchString, 0, 5));
    TQBaseballPoint p;
    s.GetPointProperty(m_lanes[lane], mp::kPosition, p.x, p.y, p.z);
    s.SetPointProperty(m_stringMarker, mp::kPosition, p.x, p.y, p.z);
    const float* c = kBaseballMarkerColours[lane];
    s.SetNodeColor(m_stringMarker, "NONE", c[0], c[1], c[2], 1.0f);
    Show(m_lanes[lane], false);
    Show(m_stringMarker, true);
    // A fast ball ends here with a still marker. The range check also keeps the bend level to the
    // single digit that the sequence name has room for.
    if (!curveBall || bendLevel < 1 || bendLevel > 3) return;
    // The two lowest strings bend one way across the panel, the others the
    // other; inverted strings turn both.
    const bool up = m_invertedStrings == (pitchString < 2);
    char name[40];
    // With strings not inverted, string 0 at bend level 2 plays "BaseBall_String_Bend_Down_02" and
    // string 3 plays "BaseBall_String_Bend_Up_02"; inverted strings swap the two.
    std::snprintf(name, sizeof name, "BaseBall_String_Bend_%s_0%d", up ? "Up" : "Down",
                  bendLevel);
    s.PlaySequence(m_stringMarker, name, 1.0f);
}

// ---- Spotlights and lights.

namespace {

// The name a texture is kept under must be the one used to put it back, so CollectSpotlights and
// SetSpotlight share this table.
constexpr const char* kSpotlightKeys[4] = {"baseball spotlight 0", "baseball spotlight 1",
                                           "baseball spotlight 2", "baseball spotlight 3"};
// The A textures go to the first part of a sign and the B textures to the second; see ShowHitSign.
constexpr const char* kSignLitA = "baseball sign lit A";
constexpr const char* kSignLitB = "baseball sign lit B";
constexpr const char* kSignUnlitA = "baseball sign unlit A";
constexpr const char* kSignUnlitB = "baseball sign unlit B";

// Spotlight 0's light is on "spotlight04", spotlight 3's on "spotlight01".
const char* SpotlightNode(int32_t index) {
    static constexpr const char* kNodes[4] = {"spotlight04", "spotlight03", "spotlight02",
                                              "spotlight01"};
    return kNodes[std::clamp(index, 0, 3)];
}

}  // namespace

// Must run before the spotlights are switched, because the result of the keep decides which way
// SetSpotlight darkens each one.
void TQMinigame_Baseball::CollectSpotlights() {
    // Each spotlight's light texture is kept and taken off, so it starts
    // dark; one without it is dark while hidden.
    for (int32_t i = 0; i < 4; ++i) {
        const char* node = SpotlightNode(i);
        const MinigameEntityId spot = m_spotlights[size_t(i)];
        bool& textured = m_spotlightTextured[size_t(i)];
        textured =
            Services().NodeTexture(spot, node, {MinigameTextureCall::kKeep, kSpotlightKeys[i]});
        // Taken off only once it is kept under its key; otherwise there would be nothing to put
        // back when the light goes on.
        if (textured) Services().NodeTexture(spot, node, {MinigameTextureCall::kRemove, ""});
    }
}

// Switches the light and its cone and records the state, but not the geometry flag. Count-down
// code goes through SwitchSpotlight, which adds the flag; UpdateLightsOff calls this directly.
// Indices outside 0 to 3 are ignored.
void TQMinigame_Baseball::SetSpotlight(int32_t index, bool on) {
    if (index < 0 || index > 3) return;
    spotlightOn[size_t(index)] = on;
    const MinigameEntityId spot = m_spotlights[size_t(index)];
    if (m_spotlightTextured[size_t(index)]) {
        const char* node = SpotlightNode(index);
        Services().NodeTexture(spot, node,
                               {on ? MinigameTextureCall::kPut : MinigameTextureCall::kRemove,
                                kSpotlightKeys[index]});
        // A textured spotlight stays visible even when off, since its texture alone makes the
        // light.
        Show(spot, true);
    } else {
        Show(spot, on);
    }
    Show(m_cones[size_t(index)], on);
}

void TQMinigame_Baseball::SwitchSpotlight(int32_t index, bool on) {
    if (index < 0 || index > 3) return;
    SetSpotlight(index, on);
    SetGeometryPropertyFlag(m_spotlights[size_t(index)], on ? 1 : 0);
}

void TQMinigame_Baseball::ResetSpotlights() {
    for (int32_t i = 0; i < 4; ++i) SwitchSpotlight(i, false);
}

// Steps 0, 1 and 2 move a single light along: step 1 lights spotlight 1 and darkens 0. From step 3
// on all four burn together. A negative step changes nothing, as SwitchSpotlight rejects the
// index.
void TQMinigame_Baseball::AdvanceSpotlights(int32_t step) {
    if (step >= 3) {
        for (int32_t i = 0; i < 4; ++i) SwitchSpotlight(i, true);
        return;
    }
    SwitchSpotlight(step, true);
    if (step > 0) SwitchSpotlight(step - 1, false);
}

// The timer runs down from 2.4 s and each light owns a window of 0.6 s, so they go out from 3 to
// 0: light 3 between 2.4 and 1.8, light 0 below 0.6. Below zero no window matches. The timer and
// the lightOff flags must both be set back before the sequence can run again.
void TQMinigame_Baseball::UpdateLightsOff(float dt) {
    lightsOffTimer -= dt;
    const float t = lightsOffTimer;
    for (int32_t i = 0; i < 4; ++i) {
        if (!(float(i) * 0.6f < t && t < float(i + 1) * 0.6f) || lightOff[size_t(i)]) continue;
        SetSpotlight(i, false);
        // The stadium dims with each light: 0.8625 for light 3, then 0.725, 0.5875 and finally
        // 0.45 for light 0.
        SetCrowdLightLevel(0.45f + 0.1375f * float(i));
        Post("Play_Baseball_light_off");
        lightOff[size_t(i)] = true;
        // Light 0 is the last to go, so the end music starts with it.
        if (i == 0) Post("Play_Baseball_end_music");
    }
}

void TQMinigame_Baseball::SetCrowdLightLevel(float level) {
    for (int32_t i = 0; i < m_stadiumLightCount; ++i) {
        // Scales the stored intensities, not the current ones, so successive levels don't
        // multiply: 0.725 after 0.8625 gives 72.5 % of the full light. Levels above 1 count as 1.
        Services().SetLightIntensity(m_stadiumLights[size_t(i)],
                                     m_stadiumIntensities[size_t(i)] * std::min(level, 1.0f));
    }
}

// ---- Celebrations.

void TQMinigame_Baseball::CreateCelebrationEffects() {
    static constexpr const char* kModels[3] = {
        "TQGame_Baseball_CeleFX_0", "TQGame_Baseball_CeleFX_1", "TQGame_Baseball_CeleFX_2"};
    for (CelebrationGroup& group : celebrations) {
        for (size_t i = 0; i < group.entries.size(); ++i) {
            CelebrationEntry& entry = group.entries[i];
            // Entities from an earlier call are reused. The three models take turns, so entries 0,
            // 3, 6 and 9 of a group share the first.
            if (entry.entity == kNoMinigameEntity)
                entry.entity = Services().SpawnEntity(kModels[i % 3]);
            Services().SetPointProperty(entry.entity, mp::kPosition, 0.0f, 0.0f, 0.0f);
            Show(entry.entity, false);
            // Marked as played, so nothing is due until StartCelebration arms the entry.
            entry.played = true;
        }
        group.active = false;
    }
}

// Kind 1 uses the first group; kind 2 uses the second and also starts the grand slam entities.
// Starting a group that is still running rewinds it and hides its effects.
void TQMinigame_Baseball::StartCelebration(int32_t kind) {
    if (kind != 1 && kind != 2) return;
    CelebrationGroup& group = celebrations[size_t(kind - 1)];
    group.active = true;
    group.timer = 0.0f;
    for (size_t n = 0; n < group.entries.size(); ++n) {
        CelebrationEntry& entry = group.entries[n];
        Services().SetFloatProperty(entry.entity, bp::kScale,
                                    0.8f + 0.5f * tov::RandomUnit());
        // The ten effects start 0.6 s apart, from 0 to 5.4 s.
        entry.startTime = 0.6f * float(n);
        entry.played = false;
        Show(entry.entity, false);
    }
    if (kind == 2) {
        for (MinigameEntityId entity : m_grandSlam) {
            Show(entity, true);
            Services().ResetAnimation(entity);
            Services().RestartAnimation(entity);
        }
    }
}

void TQMinigame_Baseball::UpdateCelebration(float dt) {
    if (!celebrations[0].active && !celebrations[1].active) return;
    auto playDue = [&](CelebrationGroup& group) {
        for (CelebrationEntry& entry : group.entries) {
            // Plays everything whose time has come, so a long frame starts several effects at once
            // rather than losing them. The played flag keeps each to one start per celebration.
            if (entry.played || entry.startTime > group.timer) continue;
            Show(entry.entity, true);
            Services().ResetAnimation(entry.entity);
            Services().RestartAnimation(entry.entity);
            entry.played = true;
        }
    };
    // Both timers advance even if one group is idle; that does no harm, as StartCelebration zeroes
    // the timer.
    for (CelebrationGroup& group : celebrations) group.timer += dt;
    if (celebrations[0].active && celebrations[0].timer < 20.0f) playDue(celebrations[0]);
    if (!celebrations[1].active) return;
    // After 20 s the grand slam entities are hidden. The group stays active until StopCelebration,
    // so this repeats each update.
    if (celebrations[1].timer >= 20.0f) {
        for (MinigameEntityId entity : m_grandSlam) Show(entity, false);
        return;
    }
    playDue(celebrations[1]);
}

// Effects already started are not hidden here; the next StartCelebration does that.
void TQMinigame_Baseball::StopCelebration() {
    for (CelebrationGroup& group : celebrations) group.active = false;
    for (MinigameEntityId entity : m_grandSlam) Show(entity, false);
}

void TQMinigame_Baseball::DestroyCelebrationEffects() {
    for (CelebrationGroup& group : celebrations) {
        for (CelebrationEntry& entry : group.entries) {
            if (entry.entity != kNoMinigameEntity) Services().DespawnEntity(entry.entity);
            // Clearing the id prevents a second despawn and lets CreateCelebrationEffects spawn a
            // new entity.
            entry.entity = kNoMinigameEntity;
        }
        group.active = false;
    }
}

// ---- The hit sign.

void TQMinigame_Baseball::LoadHitSignTextures() {
    ITQMinigameServices& s = Services();
    // The unlit textures are the sign's own, kept once; the lit ones load
    // once their files are located.
    if (!m_hitSignUnlitKept) {
        m_hitSignUnlitKept =
            s.NodeTexture(m_hitSign, "Object01", {MinigameTextureCall::kKeep, kSignUnlitA}) &&
            s.NodeTexture(m_hitSign, "Object02", {MinigameTextureCall::kKeep, kSignUnlitB});
    }
    // The unlit pair comes first, because ShowHitSign needs it to turn a sign dark again once it
    // works with textures.
    if (!m_hitSignUnlitKept || m_hitSignTextured || !m_textureLoader) return;
    const tov::utf8string& a = m_textureLoader->GetResultPath(0);
    const tov::utf8string& b = m_textureLoader->GetResultPath(2);
    // The flag is set only if both textures load, so the sign never mixes textures with the colour
    // fallback.
    m_hitSignTextured = s.NodeTexture(kNoMinigameEntity, nullptr,
                                      {MinigameTextureCall::kLoad, kSignLitA, a.c_str()}) &&
                        s.NodeTexture(kNoMinigameEntity, nullptr,
                                      {MinigameTextureCall::kLoad, kSignLitB, b.c_str()});
}

void TQMinigame_Baseball::ShowHitSign(int32_t kind, bool lit) {
    const char* parts[2] = {nullptr, nullptr};
    switch (kind) {
        case 1:
            parts[0] = "Object01", parts[1] = "Object02";
            break;
        case 2:
            // The order matters: the first part takes texture A and the second B, so here Object04
            // gets A. Kind 3 has one part and uses A alone.
            parts[0] = "Object04", parts[1] = "Object03";
            break;
        case 3:
            parts[0] = "Object05";
            break;
        default:
            return;
    }
    if (m_hitSignTextured) {
        const char* keys[2] = {lit ? kSignLitA : kSignUnlitA, lit ? kSignLitB : kSignUnlitB};
        for (size_t i = 0; i < 2; ++i) {
            if (parts[i] != nullptr)
                Services().NodeTexture(m_hitSign, parts[i], {MinigameTextureCall::kPut, keys[i]});
        }
        return;
    }
    // Without its textures a lit part glows at full colour, an unlit one is
    // dimmed.
    const float v = lit ? 1.0f : 0.25f;
    for (const char* part : parts) {
        if (part != nullptr) Services().SetNodeColor(m_hitSign, part, v, v, v, 1.0f);
    }
}

void TQMinigame_Baseball::StartHitSignBlink() {
    signTimer = 0.0f;
    signBlinking = true;
    signLit = true;
    signBlinksLeft = 8;
    ShowHitSign(hitKind, true);
}

void TQMinigame_Baseball::BlinkHitSign(float dt) {
    // The count runs from 8 down to -1, which makes nine switches. Starting lit, the sign
    // therefore ends unlit, after at least 1.8 s.
    if (!signBlinking || signBlinksLeft < 0) return;
    signTimer += dt;
    if (signTimer < 0.2f) return;
    signLit = !signLit;
    // Uses the current hitKind, so it must not change during the blink, or the switches would go
    // to another sign and leave the first as it was.
    ShowHitSign(hitKind, signLit);
    --signBlinksLeft;
    signTimer = 0.0f;
}

// ---- Boards, flash, crowd, camera.

void TQMinigame_Baseball::PlayMakeScoreBoard(int32_t base) {
    // Base 4, the home run, wraps to board 0; bases 1 to 3 use the board of their own number. The
    // base must not be negative.
    const MinigameEntityId board = m_baseBoards[size_t(base % 4)];
    PlayOn(board, base == 4 ? "makescorehomerun" : "makescore", true);
}

void TQMinigame_Baseball::FlashHitPoint() {
    // currentBatter indexes the runners directly and must lie within 0 to 3.
    const TQBaseballPoint p = m_runners[size_t(currentBatter)].GetHitPoint();
    Services().SetPointProperty(m_hitFlash, mp::kPosition, p.x, p.y, p.z);
    Show(m_hitFlash, true);
    PlayOn(m_hitFlash, "strike", true);
}

void TQMinigame_Baseball::PlayCrowdAnimation(const char* name) {
    Services().PlaySequence(m_crowd, name, 1.0f);
}

void TQMinigame_Baseball::HideScoreboards() {
    Show(m_scoreboard, false);
    Show(m_topScoreboard, false);
}

void TQMinigame_Baseball::PlayScoreboards() {
    PlayOn(m_scoreboard, "baseballscore", true);
    Show(m_scoreboard, true);
    // m_newHighScore must be settled before this call: it decides whether the top board appears
    // and which sound plays.
    if (m_newHighScore) {
        PlayOn(m_topScoreboard, "baseballtopscore", true);
        Show(m_topScoreboard, true);
        Post("Play_Baseball_score_cel_2");
    } else {
        Post("Play_Baseball_score_cel_1");
    }
}

// The view is an entity that the game entity refers to through the given property. The checks all
// come before the first camera call, so without a view or its position the camera stays as it was.
void TQMinigame_Baseball::MoveCameraToView(uint32_t viewProperty) {
    TQMinigameCamera* camera = GetCamera();
    if (camera == nullptr) return;
    ITQMinigameServices& s = Services();
    MinigameEntityId view = kNoMinigameEntity;
    if (!s.GetEntityRefProperty(GameEntity(), viewProperty, view) || view == kNoMinigameEntity)
        return;
    TQVector3 p, d;
    if (!s.GetPointProperty(view, mp::kPosition, p.x, p.y, p.z)) return;
    s.GetPointProperty(view, bp::kDirection, d.x, d.y, d.z);
    camera->SetTarget(p);
    camera->MoveTo(p);
    camera->Jump();
    camera->SetRotation(d);
}
