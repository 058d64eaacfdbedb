// Parts of highway items: finding, reusing and removing them, their set-up
// tasks, their placement each frame, the rebuild object and the geometry
// that stretches and rigs parts across the hand's frets.
//
// Index: [SECTION] records - tasks - rebuild - placement - geometry.
#include "game/presentation/highway/GemParts.h"

#include <algorithm>
#include <cmath>

#include "game/play/SongData.h"
#include "game/presentation/highway/BeatItem.h"
#include "game/presentation/highway/HighwayCommon.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/NotewayLanes.h"
#include "game/presentation/highway/PresentationHelpers.h"
#include "game/presentation/highway/StringSet.h"
#include "runtime/tun/Animation/AnimationServices.h"

namespace {


// Leaves out untouched when the fret is below 1 or there is no string set; callers rely on that to
// keep their own fallback value.
bool FretBar(TQBeatGame& game, int32_t fret, bool upper, tov::Point3& out) {
    return fret >= 1 && game.strings != nullptr && game.strings->GetFretBarPosition(fret, upper, out);
}

// The string counts from 1 here while parts and notes count from 0, which is why callers add 1.
// Without a string set the result is a default point.
tov::Point3 StringFret(TQBeatGame& game, int32_t fret, int32_t string) {
    tov::Point3 out;
    if (game.strings != nullptr) game.strings->GetStringFretPosition(fret, string, 1, out);
    return out;
}

// An unset sequence is skipped, so callers can pass a part's sequence fields without testing them.
void StartSequence(ITQHighwayWorld& world, tun::EntityID entity, int32_t sequence, float weight, float speed) {
    tun::IAnimationService* animation = world.GetAnimation();
    if (animation == nullptr || sequence == kTQNoSequence) return;
    animation->ActivateSequence(entity, uint32_t(sequence), false, 0, weight, 0.0f, 0.0f, tun::kNoSequence, speed,
                                0.0f, false, 0.0f);
}

// Moves the approach duration toward its target by at most one frame step.
float StepToward(float value, float target, float step) { return value + std::clamp(target - value, -step, step); }

}  // namespace

//===--- [SECTION] records ------------------------------------------------===//

TQGemPart& TQBeatItem::GetOrCreateLanePart(uint32_t model, bool spawn, float time, int32_t string, int32_t fret) {
    // A reused part keeps whatever else it held, such as its offset, length and tasks, because
    // just these four fields are written; the caller must set the others it depends on.
    TQGemPart& part = GetOrCreatePart(model, spawn);
    part.time = time;
    part.string = string;
    part.fret = fret;
    part.placement = TQGemPart::kLaneAndLocator;
    return part;
}

// Second step of a rebuild: the builder marks the old parts, claims parts here, then calls
// RemoveMarkedParts. Claiming clears the mark. With three marked parts of a model and a new shape
// that needs two, two are reused with their entities and the third is despawned.
TQGemPart& TQBeatItem::GetOrCreatePart(uint32_t model, bool spawn) {
    ITQHighwayWorld* world = m_game != nullptr ? m_game->world : nullptr;
    for (TQGemPart& part : parts) {
        if (part.marked && world != nullptr && part.entity != tun::kInvalidEntityID &&
            world->GetModelID(part.entity) == model) {
            part.marked = false;
            return part;
        }
    }
    parts.emplace_back();
    TQGemPart& part = parts.back();
    if (spawn && world != nullptr) {
        // With spawn false the part has no entity yet and will not match a later search here until
        // something, such as TQPartModelTask, gives it one.
        part.entity = world->SpawnFromPool(model);
        if (part.entity == tun::kInvalidEntityID) Warn(kWarnSpawn);
        // Its meshes take the frame's fade mask as it is set up, as a part
        // whose model comes later does when its model task finishes.
        else world->PrepareFadeMeshes(part.entity);
    }
    return part;
}

// A marked part is also skipped by UpdateParts, so it stays where it was until it is claimed again
// or removed.
void TQBeatItem::MarkPartsOfModel(uint32_t model) {
    if (m_game == nullptr || m_game->world == nullptr) return;
    for (TQGemPart& part : parts)
        if (part.entity != tun::kInvalidEntityID && m_game->world->GetModelID(part.entity) == model)
            part.marked = true;
}

// Finds parts through a model they contain rather than their own id, as with chord-name glyphs,
// which have different ids but share kTQChordNamePieces.
void TQBeatItem::MarkPartsContainingModel(uint32_t model) {
    if (m_game == nullptr || m_game->world == nullptr) return;
    for (TQGemPart& part : parts)
        if (part.entity != tun::kInvalidEntityID && m_game->world->ContainsModel(part.entity, model))
            part.marked = true;
}

void TQBeatItem::RemoveMarkedParts() {
    ITQHighwayWorld* world = m_game != nullptr ? m_game->world : nullptr;
    // The predicate runs once for an element, so despawning inside it releases an entity one time.
    // Parts with no entity are kept.
    auto kept = std::remove_if(parts.begin(), parts.end(), [world](TQGemPart& part) {
        if (!part.marked || part.entity == tun::kInvalidEntityID) return false;
        if (world != nullptr) world->Despawn(part.entity);
        return true;
    });
    parts.erase(kept, parts.end());
}

//===--- [SECTION] tasks --------------------------------------------------===//

int32_t TQPartTaskList::Run(TQGemPart& part) {
    // Tasks run in list order and one that returns 1 holds back those behind it, so an offset or
    // tilt task placed after a model task finds the entity already there. Finished tasks are
    // switched off and not run again; several may finish in the same call.
    for (Entry& entry : m_entries) {
        if (!entry.active) continue;
        if (entry.task->Run(part) == 1) return 1;
        entry.active = false;
    }
    return 0;
}

bool TQPartTaskList::IsPending() const {
    return std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& entry) { return entry.active; });
}

TQPartModelTask::TQPartModelTask(TQBeatItem& item, uint32_t model, std::string name)
    : m_item(item), m_model(model), m_name(std::move(name)) {}

// States: 0 start, 1 request, 2 wait for the flat model, 3 spawn, 4 wait until loaded, 5 done. A
// call makes at most one step. A named model that is already available still takes four calls, 0
// to 1 to 3 to 4 to 5, or three when m_waitReady is off.
int32_t TQPartModelTask::Run(TQGemPart& part) {
    ITQHighwayWorld& world = *m_item.Game()->world;
    switch (m_state) {
    case 0:
        // A part that came with an entity needs no spawn and goes straight to the loaded wait.
        m_state = part.entity != tun::kInvalidEntityID ? 4 : (m_name.empty() ? 2 : 1);
        return 1;
    case 1:
        if (world.HasFlatModel(m_name)) {
            m_state = 3;
        } else {
            world.RequestModel(m_name);
            m_state = 2;
        }
        return 1;
    case 2:
        if (world.HasFlatModel(m_name)) m_state = 3;
        return 1;
    case 3:
        // The field is about to be overwritten, so an entity the part holds by now must be given
        // back first or nothing would refer to it any more.
        if (part.entity != tun::kInvalidEntityID) world.Despawn(part.entity);
        part.entity = world.SpawnFromPool(m_model);
        if (part.entity == tun::kInvalidEntityID) m_item.Warn(TQBeatItem::kWarnSpawn);
        m_state = m_waitReady ? 4 : 5;
        // Without the wait this is the last step, so the fade meshes are prepared here; otherwise
        // state 4 does it once the entity reports loaded.
        if (m_state == 5 && part.entity != tun::kInvalidEntityID) world.PrepareFadeMeshes(part.entity);
        return m_state == 5 ? 0 : 1;
    case 4: {
        bool ready = true;
        // Just a flag that can be read and says false holds the part back; an entity without the
        // property passes at once.
        if (world.ReadBool(part.entity, tqhighway::kLoaded, ready) && !ready) return 1;
        m_state = 5;
        world.PrepareFadeMeshes(part.entity);
        return 0;
    }
    default:
        return 0;
    }
}

TQPartOffsetTask::TQPartOffsetTask(TQBeatItem& item, tov::Point3 extra) : m_item(item), m_extra(extra) {}

int32_t TQPartOffsetTask::Run(TQGemPart& part) {
    if (m_state == 0 || part.entity == tun::kInvalidEntityID) {
        m_state = 2;
        return 0;
    }
    TQBeatGame& game = *m_item.Game();
    tov::Point3 own;
    game.world->ReadPoint3(part.entity, TQBeatItem::kOffsetProperty, own);
    part.offset = tqhighway::Plus(own, m_extra);
    tov::Point3 bar;
    // From here y is a position on the neck, not an offset: the upper point of the next fret's
    // bar, or the summed offset's y when there is no such bar.
    const float y = FretBar(game, part.fret + 1, true, bar) ? bar.y : part.offset.y;
    // UpdateParts adds the string's locator back, so it is taken off here. With the bar at y -2.0
    // and the locator at -1.5 the offset is -0.5, which puts the part on the bar again.
    part.offset.y = y - StringFret(game, part.fret, part.string + 1).y;
    m_state = 2;
    return 0;
}

TQPartTiltTask::TQPartTiltTask(TQBeatItem& item) : m_item(item) {}

int32_t TQPartTiltTask::Run(TQGemPart& part) {
    if (part.entity == tun::kInvalidEntityID) {
        m_state = 2;
        return 0;
    }
    uint16_t beats = 4;
    m_item.Game()->world->ReadUInt16(part.entity, TQBeatItem::kApproachBeatsProperty, beats);
    // The duration is set in one go, so the tilt starts at its target; later changes of the beats
    // property are eased in by UpdateParts.
    part.approachDuration = m_item.ApproachDuration(float(beats));
    part.tiltOn = true;
    m_state = 2;
    return 0;
}

//===--- [SECTION] rebuild ------------------------------------------------===//

bool TQItemRebuild::NeedsRebuild(const TQBeatItem& item) const {
    const TQBeatGame* game = item.Game();
    if (game == nullptr) return false;
    // An exact comparison is enough, since spanCopy is a plain copy of the span the parts were
    // last laid out for.
    if (game->highwaySpan != item.presentation.spanCopy) return true;
    if (kind != kChord || note == nullptr) return false;
    // The shape of a chord depends on the level chosen for its phrase iteration, so a change of
    // level asks for a new one even when the span is the same.
    return game->LevelOfIteration(note->iteration) != item.presentation.level;
}

void TQItemRebuild::Rebuild(TQBeatItem& item) const {
    TQBeatGame& game = *item.Game();
    // A span of 0 or less lays nothing out; the old shapes stay until it is
    // good again.
    if (!(game.highwaySpan > 0.0f)) {
        item.Warn(TQBeatItem::kWarnBadInput);
        // The bad span is recorded too; otherwise NeedsRebuild would ask again on the next frame
        // and the warning would repeat for the same value.
        item.presentation.spanCopy = game.highwaySpan;
        return;
    }
    switch (kind) {
    case kNote:
        if (note == nullptr) return;
        // The first match wins: a note with a bend, a slide target and a sustain is built as a
        // bend alone. The last case is a plain open string, whose own entity is stretched across
        // the anchor's frets.
        if (note->bend != 0)
            item.BuildBend(level, *note);
        else if (note->slideTarget != -1)
            item.BuildSlide(level, *note);
        else if (note->sustain > 0.0f)
            item.BuildSustain(level, *note);
        else if (note->fret == 0)
            TQStretchOverAnchor(game, level, *note, item.GetEntityID());
        // Marks the note as laid out for this span; without it NeedsRebuild would return true on
        // the next frame as well.
        item.presentation.spanCopy = game.highwaySpan;
        break;
    case kChord:
        // The level is asked for again instead of using the stored one, because a changed level
        // may be the very reason for this rebuild.
        if (note != nullptr)
            item.BuildChordShape(game.LevelOfIteration(note->iteration), full, *note, frets, true);
        break;
    case kSpan:
        item.BuildSpanShape(fret, start, end);
        break;
    }
}

//===--- [SECTION] placement ----------------------------------------------===//

void TQBeatItem::UpdateParts(float d) {
    if (m_game == nullptr || m_game->world == nullptr) return;
    // Runs before the loop below, because the builders add and remove parts and would disturb an
    // iteration in progress.
    if (rebuild != nullptr && rebuild->NeedsRebuild(*this)) {
        // The builder may replace the rebuild object: run a copy.
        const TQItemRebuild copy = *rebuild;
        copy.Rebuild(*this);
    }
    ITQHighwayWorld& world = *m_game->world;
    TQBeatGame& game = *m_game;
    const float span = game.highwaySpan;
    // The depths below divide by the span. Without a positive one the parts stay as they are, and
    // their tasks and timers stand still.
    if (!(span > 0.0f)) return;
    const float frameDelta = world.GetFrameDelta();
    for (TQGemPart& part : parts) {
        // A part with unfinished set-up is neither shown nor moved here. In the call that finishes
        // its last task, Run returns 0 and the part is placed in the same frame.
        if (part.tasks != nullptr && part.tasks->IsPending() && part.tasks->Run(part) == 1) continue;
        if (part.entity == tun::kInvalidEntityID || part.marked) continue;
        // The time is tested before the frame is taken off, so the stop comes the frame after it
        // runs out. With 0.02 s left and frames of 0.016 s it goes to 0.004, then -0.012, and the
        // sequence is stopped in the third frame.
        if (part.stopAPending) {
            if (part.timeLeftA <= 0.0) {
                TQStopEntitySequence(world, part.entity, part.sequenceA);
                part.stopAPending = false;
            }
            part.timeLeftA -= frameDelta;
        }
        if (part.stopBPending) {
            if (part.timeLeftB <= 0.0) {
                TQStopEntitySequence(world, part.entity, part.sequenceB);
                part.stopBPending = false;
            }
            part.timeLeftB -= frameDelta;
        }
        // litApplied remembers which of the two sequences was started last, so a switch happens
        // once for a change of lit and not on each frame. A part that is unlit with litApplied
        // false gets nothing started here.
        if (part.colourSwitch) {
            if (presentation.lit && !part.litApplied) {
                TQStopEntitySequence(world, part.entity, part.unlitSequence);
                StartSequence(world, part.entity, part.litSequence, 1.0f, 1.0f);
                part.litApplied = true;
            } else if (!presentation.lit && part.litApplied) {
                TQStopEntitySequence(world, part.entity, part.litSequence);
                StartSequence(world, part.entity, part.unlitSequence, 1.0f, 1.0f);
                part.litApplied = false;
            }
        }
        // Depth as a share of the span: 0 at the song time d, 1 at the far end. With d 10 and span
        // 4, a part at time 12 has h 0.5, and a length of 1 puts its end e at 0.75.
        const float h = (part.time - d) / span;
        const float e = part.length > 0.0f ? (part.time + part.length - d) / span : h;
        // The end decides when a part is gone and the start decides when it appears. A sustain
        // from 10 to 12 at d 11 with span 4 has h -0.25 but e 0.25, so it remains shown until its
        // end passes.
        if (e < 0.0f || h >= 1.0f) {
            world.SetShown(part.entity, false);
            continue;
        }
        tov::Point3 position;
        // Lane-only parts take the lane point itself. The others start from the string's locator,
        // and kLaneAndLocator moves that to the part's depth while the remaining placement stays
        // at the strings.
        if (part.placement == TQGemPart::kLaneOnly) {
            position = game.lanes != nullptr ? game.lanes->GetDepthPoint(part.fret, h) : tov::Point3();
        } else {
            const tov::Point3 locator = StringFret(game, part.fret, part.string + 1);
            position = locator;
            if (part.placement == TQGemPart::kLaneAndLocator && game.lanes != nullptr)
                position = TQAtLaneDepth(game, part.fret, game.lanes->GetDepthPoint(part.fret, h), locator);
        }
        position = tqhighway::Plus(position, part.offset);
        world.SetShown(part.entity, true);
        // Example: strings at -2, margin 1, start t1 at -1, end t2 at -10 and the name at -1. low
        // is -10, high is max(min(-3, -1), -10) = -3, so the name is held at -3, two units deeper.
        // Once t2 rises past -3 it becomes the upper bound and pushes the name along with it.
        if (part.clampOn && game.lanes != nullptr) {
            // Along the lane, measured toward the player from the far end
            // (a coordinate that falls with depth): the name stays between
            // the strings (less the margin) and its two times' lane points.
            const tov::Point3 near = game.lanes->GetLanePoint(part.fret, TQNotewayLanes::kEnd);
            tov::Point3 dir = tqhighway::Minus(game.lanes->GetLanePoint(part.fret, TQNotewayLanes::kSpawn), near);
            const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
            // A lane whose two ends coincide has no direction to normalise; the name then keeps
            // its unclamped position.
            if (length > 1e-6f) {
                dir = dir * (1.0f / length);
                auto coordinate = [&](const tov::Point3& p) {
                    const tov::Point3 o = tqhighway::Minus(p, near);
                    return -(o.x * dir.x + o.y * dir.y + o.z * dir.z);
                };
                const float strings = coordinate(StringFret(game, part.fret, 1));
                const float t1 = coordinate(game.lanes->GetDepthPoint(part.fret, (part.clampStart - d) / span));
                const float t2 = coordinate(game.lanes->GetDepthPoint(part.fret, (part.clampEnd - d) / span));
                const float low = std::min(t2, strings);
                const float high = std::max(std::min(strings - part.clampMargin, t1), t2);
                const float at = coordinate(position);
                const float clamped = std::clamp(at, std::min(low, high), std::max(low, high));
                // The coordinate falls with depth while dir points to the far end, so the
                // correction is subtracted: from -1 to -3 is a change of -2 and moves the point
                // two units along dir.
                position = tqhighway::Minus(position, dir * (clamped - at));
            }
        }
        bool visible = false;
        // Read after SetShown, so a part that is still not visible, or whose flag cannot be read,
        // gets no position written this frame.
        if (world.ReadBool(part.entity, tqhighway::kVisible, visible) && visible)
            world.WritePoint3(part.entity, tqhighway::kPosition, position);
        if (part.tiltOn) {
            uint16_t beats = 4;
            world.ReadUInt16(part.entity, kApproachBeatsProperty, beats);
            // The property is read again here because it can change while the part is on its way.
            // The duration moves by at most one frame step: from 2.0 toward 3.0 with a step of 0.1
            // it becomes 2.1, so the tilt does not jump.
            part.approachDuration = StepToward(part.approachDuration, ApproachDuration(float(beats)), game.FrameStep());
            TQApproachTilt(world, d, part.time, part.approachDuration, part.entity);
        }
    }
}

//===--- [SECTION] geometry -----------------------------------------------===//

tov::Point3 TQAtLaneDepth(TQBeatGame& game, int32_t column, const tov::Point3& lanePoint, const tov::Point3& locator) {
    // Projects the lane point onto a line through the locator that runs parallel to the lane. With
    // the lane direction (10,0,0), lane point (5,1,0) and locator (0,2,3), along is 50 / 100 = 0.5
    // and the result is (5,2,3): the lane's depth at the string's height and side.
    if (game.lanes == nullptr) return locator;
    const tov::Point3 d = tqhighway::Minus(game.lanes->GetLanePoint(column, TQNotewayLanes::kSpawn),
                                           game.lanes->GetLanePoint(column, TQNotewayLanes::kEnd));
    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    // With no usable lane direction the division below would fail, so depth is taken from the lane
    // point's x alone.
    if (!(squared > 1e-12f)) return {lanePoint.x, locator.y, locator.z};
    const tov::Point3 offset = tqhighway::Minus(lanePoint, locator);
    const float along = (offset.x * d.x + offset.y * d.y + offset.z * d.z) / squared;
    return tqhighway::Plus(locator, d * along);
}

// Picks the bar points by hand: right-handed takes the lower of a and the upper of b, left-handed
// the reverse. A point whose bar cannot be found keeps the value the caller passed in.
void TQFretBarPair(TQBeatGame& game, int32_t a, tov::Point3& first, int32_t b, tov::Point3& second) {
    const bool left = game.Layout().leftHanded != 0;
    tov::Point3 bar;
    if (FretBar(game, a, left, bar)) first = bar;
    if (FretBar(game, b, !left, bar)) second = bar;
}

void TQAnchorSpanPoints(TQBeatGame& game, int32_t a, int32_t b, tov::Point3& near, tov::Point3& far) {
    const bool left = game.Layout().leftHanded != 0;
    // TQAnchorAt swaps its two frets for the left hand, so this choice lands on the anchor's own
    // fret in both layouts. Its spawn point becomes the origin of the two results.
    const tov::Point3 p = game.lanes != nullptr ? game.lanes->GetLanePoint(left ? b : a, TQNotewayLanes::kSpawn)
                                                : tov::Point3();
    tov::Point3 first, second;
    // One fret has no pair of bars to span, so its own lower and upper points are used.
    if (a == b) {
        FretBar(game, a, false, first);
        FretBar(game, a, true, second);
    } else {
        TQFretBarPair(game, a, first, b, second);
    }
    near = tqhighway::Minus(first, p);
    far = tqhighway::Minus(second, p);
}

// Leaves low and high untouched when there is no chart or no anchor is found at the note's time,
// so callers must set them beforehand.
void TQAnchorAt(TQBeatGame& game, int32_t level, const TQChartNote& note, int32_t& low, int32_t& high) {
    int32_t anchor = -1;
    int32_t fret = 0;
    if (game.chart == nullptr) return;
    if (level >= 0 && size_t(level) < game.chart->levels.size()) {
        if (!game.chart->FindIndexAtTime(note.time, level, anchor)) return;
        fret = game.chart->levels[size_t(level)].anchors[size_t(anchor)].fret;
    } else {
        // No level to ask (the note's builder warned of it): the game's
        // default anchor fret.
        fret = game.defaultAnchorFret > 0 ? game.defaultAnchorFret : 1;
    }
    // The hand covers the anchor fret and three more, cut at the end of the neck: fret 5 gives 5
    // to 8, fret 21 on 22 frets gives 21 to 22.
    const int32_t top = std::min<int32_t>(fret + 3, game.Layout().fretCount);
    if (game.Layout().leftHanded != 0) {
        low = top;
        high = fret;
    } else {
        low = fret;
        high = top;
    }
}

// The distance across the frets is measured as -y and written to the model's z. Points at y -1 and
// -4 give a 1 and b 4, so scale 3 and centre 2.5. The absolute value keeps the scale positive when
// the left-handed layout swaps the points.
void TQStretchBetween(TQBeatGame& game, const tov::Point3& first, const tov::Point3& second, tun::EntityID entity) {
    const float a = -first.y, b = -second.y;
    game.world->WritePoint3(entity, kTQStretchScaleProperty, {1.0f, 1.0f, std::fabs(b - a)});
    game.world->WritePoint3(entity, kTQStretchOffsetProperty, {0.0f, 0.0f, (a + b) / 2.0f});
}

void TQStretchWithWidth(TQBeatGame& game, const tov::Point3& first, const tov::Point3& second, tun::EntityID entity,
                        float width) {
    const float a = -first.y, b = -second.y;
    game.world->WritePoint3(entity, kTQStretchScaleProperty, {width, 1.0f, std::fabs(b - a)});
    // Half the width is taken off in x, so a model one unit wide and centred on its origin reaches
    // from 0 to -width instead of spreading to both sides.
    game.world->WritePoint3(entity, kTQStretchOffsetProperty, {-width / 2.0f, 0.0f, (a + b) / 2.0f});
}

namespace {
// The near and far points of the anchor's frets at the note.
void AnchorPointsAt(TQBeatGame& game, int32_t level, const TQChartNote& note, tov::Point3& near, tov::Point3& far) {
    // Defaults for the cases in which TQAnchorAt writes nothing; the span is then the single fret
    // 1.
    int32_t low = 1, high = 1;
    TQAnchorAt(game, level, note, low, high);
    TQAnchorSpanPoints(game, low, high, near, far);
}
}  // namespace

void TQStretchOverAnchor(TQBeatGame& game, int32_t level, const TQChartNote& note, tun::EntityID entity) {
    tov::Point3 near, far;
    AnchorPointsAt(game, level, note, near, far);
    TQStretchBetween(game, near, far, entity);
}

// Uses the same -y measure as the stretch functions, but moves bones instead of scaling. With
// near.y -1 and far.y -4 the root bone goes to z 1 and the tail bone to x 3. Both are local
// positions, so the entity's own placement does not matter.
void TQRigTail(TQBeatGame& game, const tov::Point3& far, tun::EntityID entity, const tov::Point3& near) {
    KyNode* root = TQGetEntityActorRoot(*game.world, entity);
    if (root == nullptr) return;
    TQSetNodeLocalPosition(root, "bone_root", {0.0f, 0.0f, -near.y});
    TQSetNodeLocalPosition(root, "bone_tail", {near.y - far.y, 0.0f, 0.0f});
}

void TQRigOverAnchor(TQBeatGame& game, int32_t level, const TQChartNote& note, tun::EntityID entity) {
    tov::Point3 near, far;
    AnchorPointsAt(game, level, note, near, far);
    TQRigTail(game, far, entity, near);
}

// A null x or y keeps the bone's present coordinate, which is why the position is read first.
// Returns false when the actor or the bone is not there.
bool TQSetBone(TQBeatGame& game, const char* name, const float* x, const float* y, tun::EntityID entity) {
    KyNode* root = TQGetEntityActorRoot(*game.world, entity);
    tov::Point3 at;
    if (root == nullptr || !TQGetNodeWorldPosition(root, name, at)) return false;
    if (x != nullptr) at.x = *x;
    if (y != nullptr) at.y = *y;
    return TQSetNodeWorldPosition(root, name, at);
}

void TQRigBox(TQBeatItem& item, int32_t fret, const float* length, tun::EntityID entity) {
    TQBeatGame& game = *item.Game();
    const int32_t top = std::min<int32_t>(fret + 3, game.Layout().fretCount);
    const bool left = game.Layout().leftHanded != 0;
    tov::Point3 p1, p2;
    // The frets are swapped for the left hand as in TQAnchorAt, since TQFretBarPair changes the
    // side of the bar but not the order of the frets.
    TQFretBarPair(game, left ? top : fret, p1, left ? fret : top, p2);
    const int32_t string = item.note != nullptr ? item.note->string : -1;
    const tov::Point3 q = StringFret(game, fret, string + 1);
    KyNode* root = TQGetEntityActorRoot(*game.world, entity);
    if (root == nullptr) {
        item.Warn(TQBeatItem::kWarnActor);
        return;
    }
    const tov::Point3 r = tqhighway::WorldOf(root);
    // The bars are world points on the neck, while the box's root may be elsewhere on the highway.
    // Their distance from the string's locator is carried over to the root: bar y -1, locator y
    // -1.5 and root y 10 give a bone at y 10.5.
    p1 = tqhighway::Plus(tqhighway::Minus(p1, q), r);
    p2 = tqhighway::Plus(tqhighway::Minus(p2, q), r);
    TQSetBone(game, "Bone_Root", nullptr, &p1.y, entity);
    TQSetBone(game, "Bone_RightFront", nullptr, &p2.y, entity);
    // A length puts the back bones that far from the root toward negative x: root x 10 and length
    // 4 give 6. Without one they keep their x and just the width across the frets changes.
    if (length != nullptr) {
        const float x = r.x - *length;
        TQSetBone(game, "Bone_LeftBack", &x, &p1.y, entity);
        TQSetBone(game, "Bone_RightBack", &x, &p2.y, entity);
    } else {
        TQSetBone(game, "Bone_LeftBack", nullptr, &p1.y, entity);
        TQSetBone(game, "Bone_RightBack", nullptr, &p2.y, entity);
    }
}
