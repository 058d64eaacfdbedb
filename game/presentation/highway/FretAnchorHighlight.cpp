/*
 * Turns a change of anchor into a short queue of light steps for each fret and runs those queues
 * against song time. SetAnchor only notes the change; the next enabled Update plans it as a first
 * window, a move or a switch-off, and StepQueues then spends the frame's time on the records. A
 * record holds both the light its fret shows now and the steps still to come, so a new plan
 * replaces the steps but leaves the light. Init has to run first, since Plan drops frets that have
 * no record.
 */
#include "game/presentation/highway/FretAnchorHighlight.h"

#include <cmath>
#include <cstdlib>

#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/NotewayLayout.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/StringSet.h"

namespace {

constexpr double kStagger = 0.1;   // between neighbouring frets of a sweep
constexpr double kLitHold = 0.75;  // a switch-on step
constexpr double kOffHold = 0.9;   // a switch-off step of a sweep
constexpr double kFrame = 1.0 / 60.0;

}  // namespace

void TQFretAnchorHighlight::Init() {
    records.assign(kFretCount, TQFretLightRecord());
}

void TQFretAnchorHighlight::SetAnchor(int32_t anchor) {
    // A sweep walks every fret between two anchors: one far outside the
    // neck is a chart's fault, not a place to walk to.
    if (anchor < -1 || anchor > kMaxAnchor) {
        refusedAnchor = true;
        return;
    }
    if (anchor == currentAnchor) return;
    previousAnchor = currentAnchor;
    currentAnchor = anchor;
    changed = true;
}

void TQFretAnchorHighlight::ClearAnchor() {
    previousAnchor = currentAnchor;
    currentAnchor = -1;
    if (previousAnchor == -1) return;
    // This plans the switch-off and clears the changed flag, so the Update below goes straight to
    // the queues. One frame normally lies before lastTime, which makes dt a single frame, enough
    // to apply and drop an off step with no hold.
    SwitchOffNow();
    Update(static_cast<float>(kFrame));
    previousAnchor = -1;
}

bool TQFretAnchorHighlight::Enabled() const {
    if (host == nullptr || host->GetVisuals() == nullptr) return false;
    ITQHighwayWorld& world = host->GetVisuals()->GetWorld();
    bool enabled = false;
    return world.ReadBool(world.GetRootEntity(), kEnabledProperty, enabled) && enabled;
}

void TQFretAnchorHighlight::RaiseFretEvent(int32_t kind, int32_t fret) {
    if (host != nullptr && host->GetVisuals() != nullptr) host->GetVisuals()->GetFrets().OnFretEvent(kind, fret, -1, 0.0f);
}

void TQFretAnchorHighlight::SwitchOffNow() {
    changed = false;
    SwitchOffWithHold(0.0);
}

void TQFretAnchorHighlight::SwitchOffWithHold(double hold) {
    for (TQFretLightRecord& record : records) {
        // Dark frets lose their pending steps too, so a wave still on its way cannot light them
        // later.
        record.stepCount = 0;
        if (record.state > TQFretLightRecord::kOff) {
            record.steps[0] = TQFretLightStep{TQFretLightRecord::kOff, hold, false, TQFretLightStep::kSwitchOff};
            record.stepCount = 1;
        }
    }
}

void TQFretAnchorHighlight::Plan(int32_t fret, std::initializer_list<PlannedStep> steps) {
    if (fret < 1 || fret > static_cast<int32_t>(records.size())) return;
    TQFretLightRecord& record = records[static_cast<size_t>(fret - 1)];
    const int count = static_cast<int>(steps.size());
    // Stored backwards because StepQueues takes the last step first: {wait, lit, off} puts off at
    // 0, lit at 1 and wait at 2. A record has room for four steps.
    int index = count - 1;
    for (const PlannedStep& step : steps) record.steps[index--] = TQFretLightStep{step.state, step.delay, false, step.kind};
    record.stepCount = count;
}

void TQFretAnchorHighlight::ShowFirstWindow(int32_t anchor) {
    // Anchor 5 lights frets 5, 6, 7 and 8 after 0, 0.1, 0.2 and 0.3 seconds.
    for (int i = 0; i < kWindow; ++i) {
        Plan(anchor + i, {{TQFretLightStep::kWait, kStagger * i, TQFretLightStep::kSilent},
                          {TQFretLightRecord::kLit, kLitHold, TQFretLightStep::kSwitchOn}});
    }
}

void TQFretAnchorHighlight::MoveWindow(int32_t from, int32_t to) {
    const int s = to > from ? 1 : -1;
    // The edges of a window seen from the move: trailing behind, leading ahead.
    auto trailing = [s](int32_t anchor) { return s > 0 ? anchor : anchor + kWindow - 1; };
    auto leading = [s](int32_t anchor) { return s > 0 ? anchor + kWindow - 1 : anchor; };
    auto inWindow = [](int32_t fret, int32_t anchor) { return fret >= anchor && fret < anchor + kWindow; };
    const PlannedStep lit{TQFretLightRecord::kLit, kLitHold, TQFretLightStep::kSwitchOn};
    const PlannedStep off{TQFretLightRecord::kOff, kOffHold, TQFretLightStep::kSwitchOff};
    auto wait = [](double seconds) { return PlannedStep{TQFretLightStep::kWait, seconds, TQFretLightStep::kSilent}; };

    // Overlapping windows change only the frets they do not share. From 5 to 7, frets 5 and 6 go
    // off and frets 9 and 10 come on, each pair 0.1 seconds apart, while 7 and 8 keep their light
    // and steps.
    if (std::abs(to - from) < kWindow) {
        double delay = 0.0;
        for (int32_t f = trailing(from); f != trailing(to); f += s) {
            if (inWindow(f, to)) continue;
            Plan(f, {wait(delay), off});
            delay += kStagger;
        }
        delay = 0.0;
        for (int32_t f = leading(from) + s; f != leading(to) + s; f += s) {
            Plan(f, {wait(delay), lit});
            delay += kStagger;
        }
        return;
    }
    // Windows that do not overlap, for example 3 to 10: frets 3 to 5 go off in turn, and fret 6
    // gets the plan below instead, holding its light for kLitHold first.
    for (int i = 0; i < kWindow; ++i) Plan(trailing(from) + s * i, {wait(kStagger * i), off});
    Plan(leading(from), {wait(0.0), lit, off});
    // The wave between the windows; upward it reaches the new trailing fret,
    // whose steps the new window then replaces.
    double delay = 0.0;
    // From 3 to 10 the wave runs over frets 7 to 10 with waits of 0.1 to 0.4, and the new window
    // follows on frets 10 to 13 with waits of 0.5 to 0.8.
    const int32_t waveEnd = s > 0 ? trailing(to) + 1 : trailing(to);
    for (int32_t f = leading(from) + s; f != waveEnd; f += s) {
        delay += kStagger;
        Plan(f, {wait(delay), lit, off});
    }
    for (int i = 0; i < kWindow; ++i) {
        delay += kStagger;
        Plan(trailing(to) + s * i, {wait(delay), lit});
    }
}

void TQFretAnchorHighlight::Update(double songTime) {
    // A time that is no number would leave every later step without one.
    if (!std::isfinite(songTime) || !Enabled()) return;
    double dt = songTime - lastTime;
    lastTime = songTime;
    // Song time went back, as after a jump; a negative dt would lengthen the waits instead of
    // running them down.
    if (dt < 0.0) dt = static_cast<float>(kFrame);
    if (changed) {
        if (currentAnchor == -1 && previousAnchor != -1) {
            SwitchOffWithHold(settings[1]);
        } else if (previousAnchor == -1 && currentAnchor != -1) {
            ShowFirstWindow(currentAnchor);
        } else if (previousAnchor != -1 && currentAnchor != -1) {
            MoveWindow(previousAnchor, currentAnchor);
        }
        changed = false;
    }
    StepQueues(dt);
}

void TQFretAnchorHighlight::StepQueues(double dt) {
    for (size_t index = 0; index < records.size(); ++index) {
        TQFretLightRecord& record = records[index];
        double available = dt;
        while (record.stepCount > 0) {
            TQFretLightStep& step = record.steps[record.stepCount - 1];
            if (step.state == TQFretLightStep::kWait) {
                step.delay -= available;
                if (step.delay > 0.0) break;
                // Time left over from a wait goes to the next step: a wait of 0.1 in a frame of
                // 0.25 leaves 0.15, so a lit step of 0.75 has 0.6 to go.
                available = -step.delay;
                --record.stepCount;
                continue;
            }
            // A step that asks for the light the fret already has raises no event but still holds
            // for its delay.
            if (!step.started && step.state != record.state) {
                if (step.kind == TQFretLightStep::kSwitchOn || step.kind == TQFretLightStep::kSwitchOff) {
                    step.started = true;
                    RaiseFretEvent(step.kind, static_cast<int32_t>(index + 1));
                }
                record.state = step.state;
                record.kind = step.kind;
            }
            if (step.delay > 0.0) step.delay -= available;
            if (step.delay <= 0.0) --record.stepCount;
            break;  // one state step a record and frame
        }
    }
}
