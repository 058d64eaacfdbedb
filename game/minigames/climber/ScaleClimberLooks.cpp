// The scale climber's camera moves, zoom blur, jump and landing effects,
// combo lights and fireworks.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/minigames/climber/ScaleClimberGame.h"
#include "tov/Math/Matrix3.h"
#include "tov/Math/Random.h"

namespace mp = minigame_property;

namespace {

// Divides the draw by 32767 to get a fraction, so a draw of 16384 gives about 0.5.
float Random01() {
    return float(tov::CRand()) / 32767.0f;
}

// The inner fmod keeps the sign of its input, so 360 is added before the second one: -30 becomes
// 330, and 725 goes through 5 and 365 to 5.
float Wrap360(float degrees) {
    return std::fmod(std::fmod(degrees, 360.0f) + 360.0f, 360.0f);
}

}  // namespace

// Weighted mean of two points. Called with the frame time as wa and a fixed weight as wb, it
// smooths: with 0.1 and 0.4 the result lies 0.1 / 0.5, a fifth of the way from b to a. A larger wb
// makes a slower camera.
TQVector3 ScaleClimber::BlendPoints(const TQVector3& a, const TQVector3& b, float wa, float wb) {
    const float sum = wa + wb;
    // No weight at all keeps the second point (the camera where it is).
    if (!(std::fabs(sum) > 0.0f) || !std::isfinite(sum)) return b;
    return {(a.x * wa + b.x * wb) / sum, (a.y * wa + b.y * wb) / sum, (a.z * wa + b.z * wb) / sum};
}

// Runs at most one move per frame, in the order fall follow, intro, spin, side turn. A lower move
// keeps its flag and waits until the ones above it are off. The followers are placed last so that
// they see the camera where this frame leaves it.
void ScaleClimber::UpdateCamera(float dt) {
    TQMinigameCamera* camera = GetCamera();
    if (camera == nullptr) return;
    ITQMinigameServices& s = Services();
    const MinigameEntityId entity = camera->GetEntity();
    // The home pose is saved once, before a reset request is served or a move changes the camera,
    // because resets, the intro and the side turn all steer back to it.
    if (!m_cameraHomeSaved) {
        s.SetBoolProperty(entity, mp::kCameraInUse, true);
        m_cameraHome = camera->GetPosition();
        s.GetPointProperty(entity, TQMinigameCamera::kPositionProperty, m_cameraHome.x,
                           m_cameraHome.y, m_cameraHome.z);
        m_cameraHomeDirection = camera->GetRotation();
        s.GetPointProperty(entity, TQMinigameCamera::kDirectionProperty, m_cameraHomeDirection.x,
                           m_cameraHomeDirection.y, m_cameraHomeDirection.z);
        m_cameraHomeSaved = true;
    }
    // A one-shot request from OnLook. It is served before the moves, so a move in the same frame
    // starts from home.
    if (m_cameraResetRequest) {
        camera->MoveTo(m_cameraHome);
        camera->SetRotation(m_cameraHomeDirection);
        m_cameraResetRequest = false;
    }
    const int32_t level = GetSpeedLevel();
    if (m_cameraMoves.fallFollow) {
        const TQVector3 p = camera->GetPosition();
        const ClimberPoint ninja = m_ninja.position;
        // The camera aims for a spot beside the runner on x, 20 away up to level 8 and 50 above
        // that, and keeps its own height.
        const float d = level <= 8 ? 20.0f : 50.0f;
        const TQVector3 aim{ninja.x + d, ninja.y, p.z};
        // Levels up to 2 use a quarter of the weight, so the camera closes in faster: with
        // followWeight 0.4 and dt 0.1 it covers half the distance instead of a fifth.
        const float weight = m_cameraMoves.followWeight * (level > 2 ? 1.0f : 0.25f);
        const TQVector3 next = BlendPoints(aim, p, dt, weight);
        const bool raised = (level >= 3 && level <= 8) || (level >= 25 && level <= 32);
        const TQVector3 look{ninja.x, ninja.y, ninja.z + 10.0f + (raised ? 30.0f : 0.0f)};
        // The direction is taken from the aim spot, not from where the camera is now, so it is the
        // view the camera should have once it gets there.
        tov::Point3 f{look.x - aim.x, look.y - aim.y, look.z - aim.z};
        const float length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
        tov::Point3 r{f.y, -f.x, 0.0f};  // f × (0, 0, 1)
        const float side = std::sqrt(r.x * r.x + r.y * r.y);
        // A look straight down the z axis, or at the aim point itself, has
        // no direction to turn to: the camera keeps the one it has.
        if (length > 1e-6f && side > 1e-6f && std::isfinite(length)) {
            f = {f.x / length, f.y / length, f.z / length};
            r = {r.x / side, r.y / side, 0.0f};
            // This is r × f. Both are unit vectors at right angles, so u needs no normalising; f =
            // (1, 0, 0) gives r = (0, -1, 0) and u = (0, 0, 1).
            const tov::Point3 u{r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x};
            tov::Matrix3 m;
            m.SetCols(f, u, r);
            float ax = 0.0f, ay = 0.0f, az = 0.0f;
            m.ToEulerAnglesXYZ(ax, ay, az);
            // Radians to degrees with the sign turned round: 0.5 gives about -28.6, which wraps to
            // 331.4.
            const TQVector3 angles{Wrap360(ax * -57.29578f), Wrap360(ay * -57.29578f),
                                   Wrap360(az * -57.29578f)};
            // While the next position is still 150 or more beyond the aim spot on x, the camera
            // only moves and keeps its direction.
            if (next.x - aim.x < 150.0f)
                camera->SetRotation(BlendPoints(angles, camera->GetRotation(), dt, m_cameraMoves.followWeight));
        }
        camera->MoveTo(next);
    } else if (m_cameraMoves.introMove) {
        // Glides home from the offset that OnLook sets at the start delay, until the go signal
        // clears the flag.
        camera->MoveTo(BlendPoints(m_cameraHome, camera->GetPosition(), dt, m_cameraMoves.introWeight));
    } else if (m_spin.on) {
        m_spin.elapsed += dt;
        float step = 0.0f;
        if (m_spin.angle > -350.0f && m_spin.angle < 350.0f) {
            // The turning speed grows with the elapsed time up to t1 and then stays level. With a1
            // = 20, t1 = 2 and dt = 0.1 a step is 2 degrees after one second and 4 from two
            // seconds on. Past 350 degrees either way the step stays 0, but the spin stays on and
            // still holds back the side turn.
            step = dt * m_spin.a1 * std::min(m_spin.elapsed, m_spin.t1);
            m_spin.angle += step;
        }
        TQVector3 direction = camera->GetRotation();
        direction.x += step;
        camera->SetRotation(direction);
    } else if (m_cameraMoves.sideTurn) {
        TQVector3 target = m_cameraHomeDirection;
        // Side 0 looks 10 degrees below the home direction, side 2 looks 10 above it, and side 1
        // is home itself.
        if (m_cameraMoves.side == 0) target.x -= 10.0f;
        if (m_cameraMoves.side == 2) target.x += 10.0f;
        TQVector3 current = camera->GetRotation();
        float weight = m_cameraMoves.turnWeight;
        if (m_run != nullptr && m_run->autoRun) {
            // After a spin x can be negative, so it is brought to 0..360 before the comparison:
            // -260 becomes 100. With a target of 90 the turn then goes down 10 degrees; from 80
            // the target would become -270.
            if (current.x < 0.0f) current.x = std::fmod(current.x + 360.0f, 360.0f);
            // The turn goes the way the spin went.
            if (target.x > current.x) target.x -= 360.0f;
            weight = m_spin.speedFactor;
        }
        const TQVector3 next = BlendPoints(target, current, dt, weight);
        // Blending only ever covers part of the remaining angle, so half a degree counts as
        // arrived. This frame's direction is still written below.
        if (std::fabs(target.x - next.x) <= 0.5f) m_cameraMoves.sideTurn = false;
        camera->SetRotation(next);
    }
    PlaceCameraFollowers();
}

// Only sets the spin up; UpdateCamera does the turning in later frames, once no fall follow or
// intro move is active. The stage must exist, since it is used unchecked.
void ScaleClimber::StartEndSpin() {
    m_stage->AddEndPlatform();
    Post(m_stopMusicEvent.c_str());
    Hud("showAllInTitle", "false");
    SetScoreBarActive(false);
    m_spin.on = true;
    // The sign of a1 is the direction of the spin; negating it sends the angle toward the opposite
    // limit.
    if (m_spin.reverse) m_spin.a1 = -m_spin.a1;
    Post("Play_Scaleclimber_end_spin");
}

// Zeroing the elapsed time makes the next spin build up speed from rest, and zeroing the angle
// gives it its full 350 degrees again. The saved home pose is kept.
void ScaleClimber::ResetCameraForPlay() {
    m_cameraMoves = {};
    m_spin.on = false;
    m_spin.reverse = true;
    m_spin.elapsed = 0.0f;
    m_spin.angle = 0.0f;
}

// With off set, a blend of 0 makes UpdateZoomBlur return at once. Otherwise a blend of 1 starts a
// new fade from the strength that the defaults call returns.
void ScaleClimber::ResetZoomBlur(bool off) {
    const float strength = Services().ZoomBlur({MinigameZoomBlurCall::kDefaults, false, 0.0f});
    if (off) {
        m_blur.blend = 0.0f;
        // Drawn at its stored values while the runner settles.
        Services().ZoomBlur({MinigameZoomBlurCall::kPassThrough, false, 0.0f});
    } else {
        m_blur.blend = 1.0f;
        m_blur.strength = strength;
    }
}

// Linear fade: with a fade time of 0.5 and dt 0.1 the blend drops from 1 to 0.8, and the strength
// is scaled by it.
void ScaleClimber::UpdateZoomBlur(float dt) {
    if (!(m_blur.blend > 0.0f)) return;
    const float fade = m_stage != nullptr ? m_stage->tuning.zoomInBlurFadeTime : 0.0f;
    // A fade of no time ends the blur at once.
    m_blur.blend = fade > 0.0f && std::isfinite(fade) ? m_blur.blend - dt / fade : 0.0f;
    // Leaves before the strength call below, so a blend of zero or less is not passed on.
    if (m_blur.blend <= 0.0f) {
        Services().ZoomBlur({MinigameZoomBlurCall::kPassThrough, true, 0.0f});
        Services().ZoomBlur({MinigameZoomBlurCall::kDefaults, false, 0.0f});
        m_blur.blend = 0.0f;
        return;
    }
    Services().ZoomBlur({MinigameZoomBlurCall::kStrength, false, m_blur.blend * m_blur.strength, m_blur.blend});
}

// The offset is stored without the wall's scroll so that FollowStage can add the current one: x
// 500 at scroll 120 stores 380, and at scroll 150 the effect stands at 530. It is stored even when
// there is no effect entity.
void ScaleClimber::PlaceEffect(MinigameEntityId effect, ClimberPoint& offset, const ClimberPoint& at) {
    offset = {at.x - GetWall().scrollOffset, at.y, at.z};
    if (effect == kNoMinigameEntity) return;
    Services().SetPointProperty(effect, mp::kPosition, at.x, at.y, at.z);
    ShowEntity(effect, true);
    Services().RestartAnimation(effect);
}

// Positions are worked out afresh from the stored offsets, so nothing adds up over frames,
// including the 13 units by which the landing effect is raised.
void ScaleClimber::FollowStage() {
    const float scroll = GetWall().scrollOffset;
    if (m_jumpEffect != kNoMinigameEntity) {
        Services().SetPointProperty(m_jumpEffect, mp::kPosition, scroll + m_jumpOffset.x,
                                    m_jumpOffset.y, m_jumpOffset.z);
    }
    if (m_landingEffect != kNoMinigameEntity) {
        Services().SetPointProperty(m_landingEffect, mp::kPosition, scroll + m_landingOffset.x,
                                    m_landingOffset.y, m_landingOffset.z + 13.0f);
    }
}

// The second light keeps 60 ahead of the first. From the start set in OnLook, 10000 before the
// wall's origin at 20200 a second, the first passes the origin after about half a second.
void ScaleClimber::MoveComboLights(float dt) {
    m_comboLight.x += m_comboLightSpeed * dt;
    if (m_comboLights[0] != kNoMinigameEntity)
        Services().SetPointProperty(m_comboLights[0], mp::kPosition, m_comboLight.x, m_comboLight.y,
                                    m_comboLight.z);
    if (m_comboLights[1] != kNoMinigameEntity)
        Services().SetPointProperty(m_comboLights[1], mp::kPosition, m_comboLight.x + 60.0f,
                                    m_comboLight.y, m_comboLight.z);
}

void ScaleClimber::UpdateFireworks(float dt) {
    m_fireworkTimer -= dt;
    if (m_fireworkTimer >= 0.0f) return;
    // The timer is set, not added to, so a long frame launches one firework and does not catch up
    // on missed ones.
    m_fireworkTimer = 0.6f;
    const float x = 600.0f * Random01() - 200.0f;
    const float y = 600.0f * Random01() - 200.0f;
    const float z = 200.0f * Random01() + 1500.0f;
    LaunchFirework(m_bigFireworks, x, y, z);
}

void ScaleClimber::LaunchFirework(bool big, float x, float y, float z) {
    const std::vector<MinigameEntityId>& list = m_fireworks[big ? 1 : 0];
    // The entities are reused in turn. A list shorter than kFireworkCount skips the visuals for
    // some turns, while the sound is posted and the counter moves on regardless.
    const size_t index = size_t(m_fireworkCounter % kFireworkCount);
    if (index < list.size()) {
        const MinigameEntityId firework = list[index];
        Services().SetPointProperty(firework, mp::kPosition, x, y, z);
        Services().RestartAnimation(firework);
        Services().PlaySequence(firework, big ? "superfirework" : "normalfirework", 1.0f);
    }
    char name[48];
    std::snprintf(name, sizeof name, "Play_SR_endexplo_%d", m_fireworkCounter + 1);
    Post(name);
    ++m_fireworkCounter;
}

// Turns game events into flags and effects. Camera flags set here take effect in UpdateCamera, and
// the point is used only by the jump and landing effects.
void ScaleClimber::OnLook(Look look, const ClimberPoint& at) {
    TQMinigameCamera* camera = GetCamera();
    switch (look) {
        case Look::kStartDelay:
            if (camera != nullptr) {
                const TQVector3 p = camera->GetPosition();
                camera->MoveTo({p.x + 300.0f, p.y, p.z + 50.0f});
            }
            m_cameraMoves.introMove = true;
            break;
        case Look::kGo: m_cameraMoves.introMove = false; break;
        case Look::kFinalApproach:
            m_cameraMoves.sideTurn = true;
            // The spin ranks above the side turn in UpdateCamera, so it has to be off for the turn
            // to run.
            m_spin.on = false;
            break;
        case Look::kJumpDecision: {
            // Tells UpdateFadingTexts to cut the fading texts short. This happens in auto-run too,
            // before the combo effects are skipped.
            m_textStop = true;
            if (m_hud[2] != kNoMinigameEntity) Services().RestartAnimation(m_hud[2]);
            if (m_run == nullptr || m_run->autoRun) break;
            const int32_t combo = GetCombo();
            // True at combos 7, 11, 15 and so on.
            if (combo >= 5 && (combo + 1) % 4 == 0) {
                const ClimberPoint& origin = GetWall().origin;
                m_comboLight = {origin.x - 10000.0f, origin.y, origin.z};
                m_comboLightSpeed = 20200.0f;
                for (MinigameEntityId light : m_comboLights) ShowEntity(light, true);
                if (m_hud[1] != kNoMinigameEntity) Services().RestartAnimation(m_hud[1]);
                ShowEntity(m_hud[1], true);
            }
            if (combo != 0 && (combo + 1) % 10 == 0) {
                // Adding 1 or 2 modulo 3 always picks a different side: from 1 it goes to 2 or 0.
                // This happens at combos 9, 19, 29 and so on.
                m_cameraMoves.side = (m_cameraMoves.side + (Random01() < 0.5f ? 1 : 2)) % 3;
                m_cameraMoves.sideTurn = true;
            }
            break;
        }
        case Look::kJumpStart: PlaceEffect(m_jumpEffect, m_jumpOffset, at); break;
        case Look::kLand: PlaceEffect(m_landingEffect, m_landingOffset, at); break;
        case Look::kSettle: ResetZoomBlur(true); break;
        case Look::kStand: {
            const ScaleClimberPlatform* platform =
                m_stage != nullptr && m_run != nullptr ? m_stage->FindPlatformById(m_run->currentPlatform)
                                                       : nullptr;
            // In auto-run the blur starts only on an end platform. The null test comes before
            // autoRun is read.
            if ((platform != nullptr && platform->endPlatform) || m_run == nullptr || !m_run->autoRun)
                ResetZoomBlur(false);
            break;
        }
        case Look::kFallFollow: m_cameraMoves.fallFollow = true; break;
        case Look::kEndOfScale: ShowScoreTable(GetScore()); break;
        case Look::kCandidates: {
            // The run must exist here. Only the first two candidates are highlighted, with -1 for
            // one that is missing.
            const std::vector<int32_t>& next = m_run->candidates;
            HighlightStrings(next.empty() ? -1 : next[0], next.size() > 1 ? next[1] : -1);
            break;
        }
        case Look::kRespawn:
            m_cameraResetRequest = true;
            // If the fall follow stayed on, UpdateCamera would pull the camera away from home in
            // the same frame as the reset.
            m_cameraMoves.fallFollow = false;
            m_cameraMoves.sideTurn = false;
            m_cameraMoves.side = 1;
            break;
    }
}
