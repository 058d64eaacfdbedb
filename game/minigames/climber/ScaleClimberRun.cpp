// The scale climber's run-state machine.
#include "game/minigames/climber/ScaleClimberRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Moves the runner through a climb: UpdateRun advances the wall, the stage and the ninja and then
// tests whether the current state is finished, while SetRunState does the entry work of the next
// one. A jump goes from kRunning through kJumpStart, kJump, kLand and kSettle back to kRunning; a
// fall goes through kFall, kRecover and kRespawn. JudgeInput leaves a decision in the judge, which
// ActOnDecision uses up in kRunning. The runner heads toward smaller x while platforms scroll
// toward larger x, so a platform's XMax edge is the one reached first.
ClimberPoint XMaxPoint(const ScaleClimberPlatform& platform, float cell) {
    return {platform.XMax(cell), platform.position.y, platform.Top(cell)};
}

ClimberPoint XMinPoint(const ScaleClimberPlatform& platform, float cell) {
    return {platform.XMin(cell), platform.position.y, platform.Top(cell)};
}

}  // namespace

// A distance of 500 at factor 2 and speed 1000 takes 0.25 s. The sign of the distance does not
// matter, and a NaN or infinite rate takes the fallback as well.
float ScaleClimberRun::JumpTime(float distance, float factor) const {
    const float rate = factor * currentSpeed;
    if (std::isfinite(rate) && rate > 0.0f) return std::fabs(distance) / rate;
    // A level without a factor or a speed would jump for ever.
    const float configured = stage.tuning.teleportTime;
    return std::isfinite(configured) && configured > 0.0f ? configured : kDefaultTeleportTime;
}

// After a fall this runs once the checkpoint is restored. The scroll speed set here is then
// stopped again by the entry to kRespawn in the same update, and the wall moves on when kRunning
// is entered.
void ScaleClimberRun::ResetSpeedLevel() {
    speedLevel = 1;
    currentSpeed = stage.GetSpeed(1);
    wall.SetScrollSpeed(currentSpeed);
    ninja.level = speedLevel;
    stage.SetLevel(speedLevel);
    host.OnSpeedLevel(speedLevel, false);
}

// ActOnDecision has already worked out jumpTime when it calls this, so the jump is timed with the
// old level's speed while the wall scrolls at the new one.
void ScaleClimberRun::SpeedUp() {
    if (autoRun || speedLevel >= climber::SpeedLevel::kTop) return;
    ++speedLevel;
    currentSpeed = stage.GetSpeed(speedLevel);
    wall.SetScrollSpeed(currentSpeed);
    ninja.level = speedLevel;
    stage.SetLevel(speedLevel);
    host.OnSpeedLevel(speedLevel, true);
}

void ScaleClimberRun::SetRunState(int32_t value) {
    // Asking for the current state does nothing, so sounds and timers start once per entry.
    // runState is written before the switch because kRunning can call this method again to pass on
    // to kFall or kEndOfScale; a caller that goes on afterwards has to read runState instead of
    // assuming the value it asked for.
    if (value == runState) return;
    const int32_t previous = runState;
    runState = value;
    ClimberPoint at = ninja.GetPosition();
    switch (value) {
        case kReset: ninja.Stop(); break;
        case kStartDelay:
            wall.SetScrollSpeed(0.0f);
            ninja.SetIdle2();
            // Stays set until UpdateRun handles kGo. A fall sets it again, and the end of the
            // respawn animation clears it.
            timeFrozen = true;
            host.OnLook(IScaleClimberRunHost::Look::kStartDelay, at);
            startDelay = kStartDelaySeconds;
            break;
        case kGo:
            host.OnGo();
            // The first checkpoint, so that a fall before the first settled landing has something
            // to restore.
            StoreCheckpoint(0.0f);
            break;
        case kRunning: {
            listening = true;
            wall.SetScrollSpeed(currentSpeed);
            ninja.SetLevel(speedLevel);
            stage.SetLevel(speedLevel);
            currentPlatform = stage.FindPlatformAt(at.x, at.y);
            // Just after a respawn a missing platform is repaired, not treated as a fall. The
            // position is read again because the repair moves the runner.
            if (currentPlatform == -1 && previous == kRespawn) {
                BringFirstPlatformUnder(at);
                at = ninja.GetPosition();
            }
            const ScaleClimberPlatform* platform = stage.FindPlatformById(currentPlatform);
            if (platform == nullptr) {
                SetRunState(kFall);
                return;
            }
            if (platform->endPlatform) {
                SetRunState(kEndOfScale);
                return;
            }
            const ScaleClimberPlatform* next = stage.FindPlatformById(currentPlatform + 1);
            if (next == nullptr || !next->endPlatform) {
                ninja.SetPosition(at.x, at.y, XMaxPoint(*platform, wall.CellSize()).z);
            } else {
                host.OnLook(IScaleClimberRunHost::Look::kFinalApproach, at);
            }
            currentIsStep = !ScaleClimberStage::IsLongPlatform(*platform);
            candidates = stage.Highlight(currentPlatform, false);
            // Drops a decision left from before this entry, which would otherwise start a jump at
            // the next update.
            judge.decision = ScaleClimberJudge::kNone;
            host.OnLook(IScaleClimberRunHost::Look::kCandidates, at);
            break;
        }
        case kJumpStart:
            listening = false;
            wall.SetScrollSpeed(currentSpeed);
            ninja.SetJumpStart();
            stage.HidePlatformAt(at.x, at.y);
            host.OnLook(IScaleClimberRunHost::Look::kJumpStart, at);
            break;
        case kJump: {
            listening = false;
            wall.SetScrollSpeed(currentSpeed);
            if (currentPlatform != -1) {
                // currentPlatform still names the platform being left, since kLand is what
                // replaces it. The id after it therefore tells whether this is the last jump.
                const ScaleClimberPlatform* next = stage.FindPlatformById(currentPlatform + 1);
                host.PostSound(next != nullptr && next->endPlatform ? "Play_SR_last_jump"
                                                                    : "Play_Ninja_jump");
            }
            ninja.Teleport(jumpTarget.x, jumpTarget.y, jumpTarget.z, jumpTime);
            break;
        }
        case kLand:
            listening = false;
            wall.SetScrollSpeed(0.0f);
            ninja.SetJumpStop();
            host.OnLook(IScaleClimberRunHost::Look::kLand, at);
            break;
        case kSettle: {
            host.OnLook(IScaleClimberRunHost::Look::kSettle, at);
            listening = false;
            const float followUp = stage.tuning.camFollowUpTime;
            // The speed that brings the runner back to the start corner within the follow-up time:
            // a gap of 900 over 0.4 s gives 2250. A runner already at or past the corner gives
            // zero or less and takes the default, as the wall must move forward for kSettle to
            // end.
            catchUpSpeed = followUp > 0.0f ? (wall.StartCorner().x - at.x) / followUp : 0.0f;
            if (!(catchUpSpeed > 0.0f) || !std::isfinite(catchUpSpeed)) {
                catchUpSpeed = kDefaultCatchUpSpeed;
            }
            wall.SetScrollSpeed(catchUpSpeed);
            ninja.SetRunAnimation();
            break;
        }
        case kFall:
            listening = false;
            wall.SetScrollSpeed(0.0f);
            ninja.StartFall(stage.tuning.ninjaFallingTime);
            host.PostSound("Play_Ninja_fail");
            fallingTimer = kFallingTimer;
            timeFrozen = true;
            break;
        case kRecover: listening = false; break;
        case kRespawn:
            listening = false;
            wall.SetScrollSpeed(0.0f);
            ninja.SetRespawn();
            host.OnLook(IScaleClimberRunHost::Look::kRespawn, at);
            break;
        case kEndOfScale:
            listening = false;
            wall.SetScrollSpeed(0.0f);
            host.EndCombo();
            host.PostSound("Play_Scaleclimber_music");
            ninja.SetCelebrate(host.OnEndOfScale());
            break;
        default: break;
    }
}

void ScaleClimberRun::BringFirstPlatformUnder(const ClimberPoint& at) {
    // The checkpoint's platform left the stage while the runner ran on, so
    // every respawn would fall again with the game time stopped: the stage
    // scrolls back until its first platform is under the runner.
    if (stage.platforms.empty()) return;
    const float cell = wall.CellSize();
    const ScaleClimberPlatform& first = stage.platforms.front();
    // Puts the platform's XMax edge half a cell beyond the runner. With cells of 100, the runner
    // at 0 and the edge at 700, the shift is -650 and the edge ends at 50. The scroll offset and
    // the platforms take the same shift so that they stay aligned.
    const float shift = at.x + 0.5f * cell - first.XMax(cell);
    if (!std::isfinite(shift)) return;
    wall.scrollOffset += shift;
    for (ScaleClimberPlatform& platform : stage.platforms) platform.position.x += shift;
    ninja.SetPosition(at.x, first.position.y, first.Top(cell));
    currentPlatform = first.id;
}

// Can end in kFall, which is why UpdateRun tests runState again before it acts on a decision.
void ScaleClimberRun::TakeCurrentPlatform() {
    const ClimberPoint at = ninja.GetPosition();
    currentPlatform = stage.FindPlatformAt(at.x, at.y);
    const ScaleClimberPlatform* platform = stage.FindPlatformById(currentPlatform);
    if (platform == nullptr) {
        SetRunState(kFall);
        return;
    }
    currentIsStep = !ScaleClimberStage::IsLongPlatform(*platform);
    candidates = stage.Highlight(currentPlatform, false);
}

void ScaleClimberRun::ActOnDecision(float dt) {
    const float cell = wall.CellSize();
    const ClimberPoint runner = ninja.GetPosition();
    switch (judge.decision) {
        case ScaleClimberJudge::kNone: {
            idleTime += dt;
            const ScaleClimberPlatform* platform = stage.FindPlatformById(currentPlatform);
            // A platform that has left the stage holds nobody up either.
            if (platform == nullptr || XMinPoint(*platform, cell).x > runner.x) {
                failMessage = 17;
                SetRunState(kFall);
            }
            break;
        }
        case ScaleClimberJudge::kJump: {
            idleTime = 0.0f;
            const ScaleClimberPlatform* target = stage.FindPlatformById(judge.target);
            if (target == nullptr) break;
            const ClimberPoint c = XMaxPoint(*target, cell);
            const ClimberPoint e = XMinPoint(*target, cell);
            const float minDist = stage.tuning.minTeleportDist;
            // A near or overlapping target gets a short hop: minDist far, but no farther than a
            // quarter of the target's width from its XMin edge. With the runner at 1000, minDist
            // 300 and a target from 500 to 800, the gap is 200, the quarter point is 575, and the
            // hop ends at 700. A current platform that is not long takes this branch whatever the
            // gap.
            if (runner.x - c.x < minDist || currentIsStep) {
                jumpTarget.x = runner.x - std::min(minDist, runner.x - (e.x + (c.x - e.x) / 4.0f));
                jumpTarget.y = e.y;
                jumpTarget.z = runner.z;
                jumpTime = JumpTime(runner.x - jumpTarget.x,
                                    stage.GetOverlapTeleportFactor(speedLevel));
                // Remembers how far inside the XMax edge the runner lands, 100 in that example, so
                // that kSettle can hold it at the same spot on the moving platform.
                approachOffset = c.x - jumpTarget.x;
            } else {
                jumpTarget = c;
                jumpTime = JumpTime(runner.x - jumpTarget.x, stage.GetTeleportFactor(speedLevel));
                const ScaleClimberPlatform* next = stage.FindPlatformById(currentPlatform + 1);
                // A far jump settles on the XMax edge, but on the End platform the runner settles
                // at half its width: 4 cells of 50 give an offset of 100.
                approachOffset =
                    next != nullptr && next->endPlatform ? cell * float(next->desc.x) / 2.0f : 0.0f;
            }
            stage.Highlight(currentPlatform, true);
            host.OnLook(IScaleClimberRunHost::Look::kJumpDecision, runner);
            ++jumps;
            // The level rises before the host scores the landing, so OnSpeedLevel reaches the host
            // ahead of OnLanding.
            SpeedUp();
            host.OnLanding(*target);
            SetRunState(kJumpStart);
            break;
        }
        case ScaleClimberJudge::kScaleNote:
            idleTime = 0.0f;
            host.ShowMessage(18);
            break;
        case ScaleClimberJudge::kWrongNote:
            idleTime = 0.0f;
            failMessage = 16;
            host.ShowMessage(16);
            break;
        default: break;
    }
    // A decision is acted on once, even when its target was not found; left in place it would
    // repeat at the next update.
    judge.decision = ScaleClimberJudge::kNone;
}

void ScaleClimberRun::UpdateRun(float dt) {
    // Wall, stage and ninja move first, so the tests below see this frame's positions.
    wall.Update(dt, stage.GetLightChangeSpeed());
    UpdateStage(dt);
    ninja.Update(currentSpeed, dt);
    const float cell = wall.CellSize();
    switch (runState) {
        case kReset: SetRunState(kStartDelay); break;
        case kStartDelay:
            startDelay -= dt;
            // The delay starts at 5 s, so the count-down begins after 2 s and the ninja turns
            // after 3 s. The count-down's own result, not the timer, ends the state.
            if (startDelay <= 3.0f) {
                if (host.RunStartCountDown(dt)) {
                    SetRunState(kGo);
                } else if (startDelay <= 2.0f) {
                    ninja.SetTurn();
                }
            }
            break;
        case kGo:
            timeFrozen = false;
            host.OnLook(IScaleClimberRunHost::Look::kGo, ninja.GetPosition());
            SetRunState(kRunning);
            break;
        case kRunning:
            if (currentPlatform == -1) {
                TakeCurrentPlatform();
                if (runState != kRunning) break;
            }
            ActOnDecision(dt);
            break;
        case kJumpStart: SetRunState(kJump); break;
        case kJump:
            if (ninja.Arrived()) SetRunState(kLand);
            break;
        case kLand: {
            const ClimberPoint at = ninja.GetPosition();
            currentPlatform = stage.FindPlatformAt(at.x, at.y);
            const ScaleClimberPlatform* platform = stage.FindPlatformById(currentPlatform);
            if (platform == nullptr) {
                SetRunState(kFall);
                break;
            }
            if (ninja.AnimationEnded()) {
                // The sound number counts semitones from referenceNote: string index 1 (open note
                // 45) at fret 3 is 48, and less 40 that posts "Play_SR_note_spawn_8". A string
                // outside the table counts as open note 0.
                const size_t string = platform->desc.string;
                const int32_t note =
                    (string < openNotes.size() ? openNotes[string] : 0) + platform->desc.fret;
                char name[48];
                std::snprintf(name, sizeof name, "Play_SR_note_spawn_%d", note - referenceNote);
                host.PostSound(name);
                SetRunState(kSettle);
            }
            break;
        }
        case kSettle: {
            ScaleClimberPlatform* platform = stage.FindPlatformById(currentPlatform);
            if (platform == nullptr) {
                SetRunState(kFall);
                break;
            }
            const ClimberPoint c = XMaxPoint(*platform, cell);
            const float stop = wall.StartCorner().x + (platform->endPlatform ? 30.0f : -60.0f);
            const ClimberPoint at = ninja.GetPosition();
            // Until the stop point is passed, the runner is pinned to its platform and carried
            // along by the scroll.
            if (!(at.x > stop)) {
                ninja.SetPosition(c.x - approachOffset, c.y, c.z);
                break;
            }
            ninja.SetPosition(stop, at.y, at.z);
            host.OnLook(IScaleClimberRunHost::Look::kStand, {stop, at.y, at.z});
            if (platform->endPlatform) {
                wall.WorldToCell(stop, at.y, platform->cellX, platform->cellY);
                platform->cellX -= platform->desc.x / 2;
                SetRunState(kEndOfScale);
            } else {
                // Stores how far the platform's XMax edge lies from the standing runner. This
                // comes before kRunning, so a fall right afterwards returns to this platform.
                StoreCheckpoint(std::fabs(c.x - stop));
                SetRunState(kRunning);
            }
            break;
        }
        case kFall:
            if (ninja.FallDone()) {
                host.EndCombo();
                SetRunState(kRecover);
            }
            fallingTimer -= dt;
            // The state is tested again because the block above may just have moved on to
            // kRecover.
            if (runState == kFall && fallingTimer < 0.0f)
                host.OnLook(IScaleClimberRunHost::Look::kFallFollow, ninja.GetPosition());
            break;
        case kRecover:
            // The order counts: the checkpoint is put back before the entry to kRespawn reads the
            // runner's position for the look.
            Restore();
            ResetSpeedLevel();
            host.ShowMessage(failMessage);
            SetRunState(kRespawn);
            break;
        case kRespawn:
            if (ninja.AnimationEnded()) {
                timeFrozen = false;
                // Emptied before listening resumes, so that input queued earlier cannot set off a
                // jump.
                judge.ClearQueue();
                SetRunState(kRunning);
            }
            break;
        case kEndOfScale:
            // The flag lets the look go out once, although this state is updated on later frames
            // too.
            if (!endOfScale) host.OnLook(IScaleClimberRunHost::Look::kEndOfScale, ninja.GetPosition());
            endOfScale = true;
            break;
        default: break;
    }
}

void ScaleClimberRun::UpdateStage(float dt) {
    if (!timeUp) {
        const ClimberPoint at = ninja.GetPosition();
        // Adds at most one platform per frame: with the runner at 500 and the leftmost platform at
        // -1400 the gap is 1900, so one is generated. After timeUp no more are added, but existing
        // platforms still update.
        if (at.x - stage.GetLeftmostX() < kGenerateAhead) stage.GenerateNext();
    }
    stage.UpdatePlatforms(dt);
}

// Platforms, scroll and runner are stored together and must be restored together, or the runner
// would no longer stand on its platform.
void ScaleClimberRun::StoreCheckpoint(float distance) {
    stage.StorePlatforms();
    wall.StoreScroll(distance);
    ninja.Store();
}

void ScaleClimberRun::Restore() {
    stage.Restore();
    wall.Restore();
    ninja.Restore();
}

// The frame points at this run's candidates and valid notes instead of copying them. The result
// waits in judge.decision for the next ActOnDecision.
void ScaleClimberRun::JudgeInput(int32_t heardNote, bool attract) {
    ScaleClimberJudge::Frame frame;
    frame.attract = attract;
    frame.listening = listening;
    frame.autoRun = autoRun;
    frame.heardNote = heardNote;
    frame.currentPlatform = currentPlatform;
    frame.candidates = &candidates;
    frame.validNotes = &validNotes;
    frame.openNotes = openNotes;
    judge.Judge(frame, stage);
}
