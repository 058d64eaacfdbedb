/*
 * Shows the fingering of hand shapes on the neck with a pool of marker entities, placed at a
 * shape's frets or gliding from one shape to the next. Create builds the pool over repeated calls.
 * After that UpdateForTimeWindow finds the current and next shape for the song time, moves gliding
 * markers, shows or takes down the current shape and picks the finger-bar animations. These steps
 * share the level and shape indices, the flags moving, glideAllowed and fresh, and the departure
 * and arrival times that are written into the chart's own hand shapes.
 */
#include "game/presentation/highway/FretHandMarkers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "game/play/SongData.h"
#include "game/presentation/highway/HighwayCommon.h"
#include "game/presentation/highway/HighwayModelIds.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/PresentationHelpers.h"
#include "game/presentation/highway/StringSet.h"
#include "runtime/tun/Animation/AnimationServices.h"

namespace {

constexpr const char* kMarkerModel = kTQMarkerShapeModelName;

// Finger-bar animations by index, normal and flipped. Row 2 of the flipped
// column names the three-string bar as the models carry it.
constexpr const char* kBarNames[7][2] = {
    {"FingerBar_reset", "FingerBar_reset"},   {"FingerBar_01", "FingerBar_01_flipped"},
    {"FingerBar_02", "FingerBar_03_flipped"}, {"FingerBar_03", "FingerBar_03_flipped"},
    {"FingerBar_04", "FingerBar_04_flipped"}, {"FingerBar_05", "FingerBar_05_flipped"},
    {"FingerBar_06", "FingerBar_06_flipped"},
};

// Both -1 and 0 count as no value, so a string with fret 0 gets no marker.
bool IsSet(int32_t value) { return value != -1 && value != 0; }

// A share from the settings: held to [0, 1]; missing or not finite keeps.
void ReadShare(ITQHighwayWorld& world, tun::EntityID entity, uint32_t property, float& field) {
    float value = 0.0f;
    // The finite test comes first because clamp would hand a NaN straight through.
    if (world.ReadFloat32(entity, property, value) && std::isfinite(value)) field = std::clamp(value, 0.0f, 1.0f);
}

// Seconds from the settings: finite and not negative, else kept.
void ReadSeconds(ITQHighwayWorld& world, tun::EntityID entity, uint32_t property, float& field) {
    float value = 0.0f;
    if (world.ReadFloat32(entity, property, value) && std::isfinite(value) && value >= 0.0f) field = value;
}

}  // namespace

//===-- Settings and creation -----------------------------------------------===//

void TQFretHandMarkers::ReadSettings() {
    TQNotewayVisuals* visuals = m_game.GetVisuals();
    if (visuals == nullptr) return;
    ITQHighwayWorld& world = visuals->GetWorld();
    const tun::EntityID settings = m_game.GetSettingsEntity();
    ReadShare(world, settings, 0xF2EC12A2, holdFraction);
    ReadSeconds(world, settings, 0x6330D1F9, maxMoveTime);
    ReadShare(world, settings, 0x6545215C, holdSplit);
    barSpeed = barSpeedSetting = TQReadEntityRate(world, settings, 0x66BAC2C4, barSpeedSetting);
    resetSpeed = resetSpeedSetting = TQReadEntityRate(world, settings, 0xD8C2E532, resetSpeedSetting);
}

void TQFretHandMarkers::Reset() {
    holdFraction = 0.7f;
    maxMoveTime = 2.0f;
    barSpeedSetting = resetSpeedSetting = barSpeed = resetSpeed = 1.0f;
    nextLevel = currentLevel = currentShape = nextShape = -1;
    // Released, not despawned: the pool has them back with the game.
    m_markers.clear();
    m_createSequences.clear();
    // Forgets which shapes were active or done, so they can be shown again.
    m_shapeFlags.clear();
}

// Returns 1 while there is work left and 0 once the pool is ready. Each call does at most one
// stage, so the caller has to keep calling; without visuals it waits at the stage it has reached.
uint16_t TQFretHandMarkers::Create() {
    TQNotewayVisuals* visuals = m_game.GetVisuals();
    if (visuals == nullptr) return 1;
    ITQHighwayWorld& world = visuals->GetWorld();
    switch (createStage) {
    case 0:
        if (!world.HasFlatModel(kMarkerModel)) world.RequestModel(kMarkerModel);
        createStage = 1;
        return 1;
    case 1:
        if (world.HasFlatModel(kMarkerModel)) createStage = 2;
        return 1;
    case 2:
        for (int i = 0; i < kMarkerCount; ++i) {
            TQFretHandMarker marker;
            marker.entity = world.SpawnByModelName(kMarkerModel);
            if (marker.entity != tun::kInvalidEntityID) world.SetShown(marker.entity, false);
            // Stored even when the spawn failed, because ApplyHandShape takes the marker's index
            // as its string index.
            m_markers.push_back(marker);
        }
        createStage = 3;
        return 1;
    case 3:
        for (const TQFretHandMarker& marker : m_markers) {
            // Markers without an entity are passed over, so a failed spawn cannot hold up the
            // creation.
            if (marker.entity != tun::kInvalidEntityID && !TQEntityHasActor(world, marker.entity)) return 1;
        }
        createStage = 4;
        return 1;
    case 4:
        m_createSequences.clear();
        for (const TQFretHandMarker& marker : m_markers) {
            // Two sequences a marker, in marker order: marker 2 has entries 4 and 5. The next
            // stage relies on this layout.
            m_createSequences.push_back(TQStartEntitySequence(world, marker.entity, "FingerBar_reset", 1.0f, 1.0f, 0.0f));
            m_createSequences.push_back(TQStartEntitySequence(world, marker.entity, "number_reset", 1.0f, 1.0f, 0.0f));
        }
        createStage = 5;
        return 1;
    case 5:
        for (size_t i = 0; i < m_markers.size(); ++i) {
            // All sequences must be finished before any is stopped, so the loop that stops and
            // hides comes after this one.
            for (size_t k = 2 * i; k < 2 * i + 2 && k < m_createSequences.size(); ++k) {
                if (!TQIsSequenceFinished(world, m_markers[i].entity, m_createSequences[k])) return 1;
            }
        }
        for (size_t i = 0; i < m_markers.size(); ++i) {
            for (size_t k = 2 * i; k < 2 * i + 2 && k < m_createSequences.size(); ++k) {
                TQStopEntitySequence(world, m_markers[i].entity, m_createSequences[k]);
            }
            HideMarker(m_markers[i]);
        }
        createStage = 6;
        return 1;
    default: return 0;
    }
}

void TQFretHandMarkers::HideMarker(const TQFretHandMarker& marker) {
    if (marker.entity == tun::kInvalidEntityID || m_game.GetVisuals() == nullptr) return;
    ITQHighwayWorld& world = m_game.GetVisuals()->GetWorld();
    world.SetShown(marker.entity, false);
    world.SetUpdatesSuspended(marker.entity, true);
}

void TQFretHandMarkers::ShowMarker(const TQFretHandMarker& marker) {
    if (marker.entity == tun::kInvalidEntityID || m_game.GetVisuals() == nullptr) return;
    ITQHighwayWorld& world = m_game.GetVisuals()->GetWorld();
    world.SetShown(marker.entity, true);
    world.SetUpdatesSuspended(marker.entity, false);
}

void TQFretHandMarkers::ResetMarkers() {
    for (TQFretHandMarker& marker : m_markers) {
        // The bookkeeping is reset before the entity check, so markers without an entity go back
        // to idle as well. A use count of 0 lets the next ApplyHandShape start from 1.
        marker.mode = TQFretHandMarker::kIdle;
        marker.kind = TQFretHandMarker::kSingle;
        marker.useCount = 0;
        if (marker.entity == tun::kInvalidEntityID || m_game.GetVisuals() == nullptr) continue;
        m_game.GetVisuals()->GetWorld().ResetProperty(marker.entity, kFingerProperty);
        HideMarker(marker);
    }
}

// Drops the shapes and resets the markers but keeps the pool, the settings and the flags of the
// shapes.
void TQFretHandMarkers::ClearShapes() {
    nextLevel = currentLevel = currentShape = nextShape = -1;
    ResetMarkers();
}

void TQFretHandMarkers::Release() {
    if (m_game.GetVisuals() != nullptr) {
        for (const TQFretHandMarker& marker : m_markers) {
            if (marker.entity != tun::kInvalidEntityID) m_game.GetVisuals()->GetWorld().Despawn(marker.entity);
        }
    }
    m_markers.clear();
    // Lets Create build a new pool from the first stage.
    createStage = 0;
}

//===-- Chart lookups -------------------------------------------------------===//

TQChartHandShape* TQFretHandMarkers::Shape(int32_t level, int32_t shape) const {
    // The value -1 for no level or no shape ends here as null, so callers can pass the indices
    // unchecked. The pointer leads into the chart itself, which is how PlanGlide stores its times.
    TQSongData* chart = m_game.GetSongChart();
    if (chart == nullptr || level < 0 || level >= static_cast<int32_t>(chart->levels.size())) return nullptr;
    auto& shapes = chart->levels[static_cast<size_t>(level)].handShapes;
    if (shape < 0 || shape >= static_cast<int32_t>(shapes.size())) return nullptr;
    return &shapes[static_cast<size_t>(shape)];
}

const TQChordTemplate* TQFretHandMarkers::Template(int32_t index) const {
    TQSongData* chart = m_game.GetSongChart();
    if (chart == nullptr || index < 0 || index >= static_cast<int32_t>(chart->chordTemplates.size())) return nullptr;
    return &chart->chordTemplates[static_cast<size_t>(index)];
}

bool TQFretHandMarkers::Flag(int32_t level, int32_t shape, ShapeFlag flag) const {
    // The flag table grows only when SetFlag needs it, so a shape beyond its end simply has no
    // flags yet.
    if (level < 0 || shape < 0 || level >= static_cast<int32_t>(m_shapeFlags.size())) return false;
    const auto& flags = m_shapeFlags[static_cast<size_t>(level)];
    return shape < static_cast<int32_t>(flags.size()) && (flags[static_cast<size_t>(shape)] & flag) != 0;
}

void TQFretHandMarkers::SetFlag(int32_t level, int32_t shape, ShapeFlag flag, bool on) {
    // Only shapes of the chart get flags. This also rules out negative indices before the casts
    // below.
    if (Shape(level, shape) == nullptr) return;
    if (level >= static_cast<int32_t>(m_shapeFlags.size())) m_shapeFlags.resize(static_cast<size_t>(level) + 1);
    auto& flags = m_shapeFlags[static_cast<size_t>(level)];
    if (shape >= static_cast<int32_t>(flags.size())) flags.resize(static_cast<size_t>(shape) + 1, 0);
    uint8_t& value = flags[static_cast<size_t>(shape)];
    value = on ? static_cast<uint8_t>(value | flag) : static_cast<uint8_t>(value & ~flag);
}

// Strings count from 1 here, while the chord arrays count from 0, so callers pass i + 1. Without
// visuals the point keeps its default value.
tov::Point3 TQFretHandMarkers::StringFret(int32_t string, int32_t fret) const {
    tov::Point3 at;
    if (TQNotewayVisuals* visuals = m_game.GetVisuals()) visuals->GetFrets().GetStringFretPosition(fret, string, 1, at);
    return at;
}

float TQFretHandMarkers::OffsetOf(tun::EntityID marker) const {
    float offset = 0.0f;
    if (m_game.GetVisuals() == nullptr || !m_game.GetVisuals()->GetWorld().ReadFloat32(marker, kOffsetProperty, offset) ||
        !std::isfinite(offset)) {
        return 0.0f;
    }
    return offset;
}

bool TQFretHandMarkers::Flipped() const {
    TQNotewayVisuals* visuals = m_game.GetVisuals();
    return visuals != nullptr && visuals->GetLayout().orientationFlag != 0 && visuals->GetLayout().invertedStrings != 0;
}

//===-- The per-frame update ------------------------------------------------===//

void TQFretHandMarkers::UpdateForTimeWindow(float from, float to) {
    TQSongData* chart = m_game.GetSongChart();
    if (chart == nullptr || chart->levels.size() == 0) return;
    const float now = m_game.GetSongTime();
    inWindow = from <= now && now <= to;
    // Outside the window no glide may run; UpdateVisibility has to allow it again.
    if (!inWindow) glideAllowed = false;
    // The order matters. The glide needs the pair of shapes found first, and UpdateVisibility
    // needs the times and the moving flag that UpdateGlide sets. A glide that UpdateVisibility
    // allows therefore starts with the next frame's UpdateGlide. The animations come last because
    // they follow the marker modes set before them.
    FindShapes();
    UpdateGlide();
    UpdateVisibility();
    UpdateAnimations();
}

// Finds the first shape in the phrase's chosen level whose first note is not before the phrase
// start or the song time, and lies before the next phrase. Gives -1 if there is none. The chart
// must exist; UpdateForTimeWindow checks that.
int32_t TQFretHandMarkers::FindShapeInPhrase(int32_t phrase) const {
    TQSongData* chart = m_game.GetSongChart();
    const int32_t count = static_cast<int32_t>(chart->phraseIterations.size());
    if (phrase < 0 || phrase >= count) return -1;
    const float start = chart->phraseIterations[static_cast<size_t>(phrase)].startTime;
    // The last phrase has no successor and so stays open to the end.
    const float end = phrase + 1 < count ? chart->phraseIterations[static_cast<size_t>(phrase) + 1].startTime : FLT_MAX;
    const int32_t level = m_game.GetIterationLevel(phrase);
    if (level < 0 || level >= static_cast<int32_t>(chart->levels.size())) return -1;
    const auto& shapes = chart->levels[static_cast<size_t>(level)].handShapes;
    const float c = std::max(start, m_game.GetSongTime());
    // The search needs the shapes sorted by end time. It can land on a shape already under way,
    // which the step below passes over: at 11, with shapes whose first notes and ends are 10 to 12
    // and 14 to 16, it finds the first and moves on to the second.
    auto found = std::lower_bound(shapes.begin(), shapes.end(), c,
                                  [](const TQChartHandShape& shape, float time) { return shape.endTime < time; });
    if (found == shapes.end()) return -1;
    if (found->firstNoteTime < c && ++found == shapes.end()) return -1;
    if (found->firstNoteTime >= end) return -1;
    return static_cast<int32_t>(found - shapes.begin());
}

void TQFretHandMarkers::FindShapes() {
    TQSongData* chart = m_game.GetSongChart();
    const float now = m_game.GetSongTime();
    // The next shape becomes the current one once its first note has passed. This has to come
    // before the search, which overwrites nextShape and nextLevel.
    if (const TQChartHandShape* next = Shape(nextLevel, nextShape); next != nullptr && now > next->firstNoteTime) {
        currentShape = nextShape;
        currentLevel = nextLevel;
    }
    const int32_t count = static_cast<int32_t>(chart->phraseIterations.size());
    m_followingPhrase = -1;
    if (count == 0) return;
    // Counts the phrases that have begun. With starts at 0, 8 and 16 and the time at 10, n is 2,
    // the playing phrase is 1 and the following one is 2. Before the first phrase, c is held at 0.
    int32_t n = 0;
    while (n < count && chart->phraseIterations[static_cast<size_t>(n)].startTime <= now) ++n;
    const int32_t c = n == 0 ? 0 : n - 1;
    m_followingPhrase = n < count ? n : -1;
    nextShape = FindShapeInPhrase(c);
    if (nextShape != -1) {
        nextLevel = m_game.GetIterationLevel(c);
        return;
    }
    // Nothing is left in the playing phrase, so the first later phrase with a shape supplies it,
    // along with its own level.
    for (int32_t p = n; p < count; ++p) {
        nextShape = FindShapeInPhrase(p);
        if (nextShape != -1) {
            nextLevel = m_game.GetIterationLevel(p);
            return;
        }
    }
    nextLevel = -1;
}

void TQFretHandMarkers::PlanGlide(TQChartHandShape& current, TQChartHandShape& next) {
    const float gap = next.firstNoteTime - current.lastNoteEnd;
    current.departureTime = current.lastNoteEnd + holdFraction * gap * holdSplit;
    next.arrivalTime = next.firstNoteTime - gap * holdFraction * (1.0f - holdSplit);
    // A negative arrival means no glide has been planned into this shape, so its own start stands
    // in and passes the test in UpdateVisibility.
    if (current.arrivalTime < 0.0f) current.arrivalTime = current.startTime;
}

// Tells whether the hand has too much to play between the shapes for a glide. One note is let
// through; two or more in a counted span are not.
bool TQFretHandMarkers::HasNotesBetween() const {
    const TQChartHandShape* current = Shape(currentLevel, currentShape);
    const TQChartHandShape* next = Shape(nextLevel, nextShape);
    if (current == nullptr || next == nullptr) return false;
    TQSongData* chart = m_game.GetSongChart();
    auto countIn = [chart](int32_t level, float from, float to) {
        int count = 0;
        for (const TQChartNote& note : chart->levels[static_cast<size_t>(level)].notes) {
            // Half-open, so the next shape's own first note is not counted.
            if (note.time >= from && note.time < to) ++count;
        }
        return count;
    };
    if (currentLevel == nextLevel) return countIn(currentLevel, current->lastNoteEnd, next->firstNoteTime) > 1;
    if (m_followingPhrase == -1) return false;
    // The level changes with the phrase, so each side of the phrase start is counted in its own
    // level. The two counts are not added: one note on each side still leaves the glide allowed.
    const float start = chart->phraseIterations[static_cast<size_t>(m_followingPhrase)].startTime;
    if (countIn(currentLevel, current->lastNoteEnd, start) > 1) return true;
    return countIn(nextLevel, start, next->firstNoteTime) > 1;
}

void TQFretHandMarkers::UpdateVisibility() {
    TQChartHandShape* current = Shape(currentLevel, currentShape);
    if (current == nullptr) return;
    const float now = m_game.GetSongTime();
    // Without a glide the shape stands for its whole chart span. With one, it stands from its
    // arrival to its departure, and the glide takes the markers over from there.
    float shownFrom = current->startTime, shownTo = current->endTime;
    if (moving) {
        glideAllowed = false;
        if (!HasNotesBetween() && current->departureTime >= 0.0f && current->arrivalTime >= 0.0f) {
            shownFrom = current->arrivalTime;
            const TQChartHandShape* next = Shape(nextLevel, nextShape);
            // UpdateGlide applies the same limit to the length of the move, so the shape is not
            // taken down early for a glide that would be too long to run.
            if (next != nullptr && next->arrivalTime >= 0.0f && maxMoveTime > next->arrivalTime - current->departureTime) {
                glideAllowed = true;
                shownTo = current->departureTime;
            }
        }
    }
    if (IsShapeActive(currentLevel, currentShape)) {
        if (now > shownTo || !inWindow) {
            // Clearing the flag first makes the removal happen once, not in every later frame.
            SetFlag(currentLevel, currentShape, kActive, false);
            ApplyHandShape(current->chordTemplate, false);
        }
    } else if (inWindow && !IsShapeDone(currentLevel, currentShape) && shownFrom < now && now < shownTo) {
        // Makes the next UpdateGlide plan times for the new pair of shapes. The fresh flag makes
        // that glide start from the frets, not from where the markers happen to be.
        moving = false;
        glideAllowed = true;
        fresh = true;
        SetFlag(currentLevel, currentShape, kActive, true);
        // Outlasts the active flag, so a shape that has been taken down does not come back.
        SetFlag(currentLevel, currentShape, kDone, true);
        // Takes the markers back from a finished glide, with use counts at 0, before the new shape
        // claims them.
        ResetMarkers();
        ApplyHandShape(current->chordTemplate, true);
    }
}

// Places or takes down the markers of one chord, marker i for string i. A string needs both a fret
// and a finger to take part.
void TQFretHandMarkers::ApplyHandShape(int32_t chordTemplate, bool show) {
    const TQChordTemplate* chord = Template(chordTemplate);
    TQNotewayVisuals* visuals = m_game.GetVisuals();
    if (chord == nullptr || visuals == nullptr) return;
    ITQHighwayWorld& world = visuals->GetWorld();
    bool barreStarted = false;
    for (int i = 0; i < 6 && i < static_cast<int>(m_markers.size()); ++i) {
        const int32_t fret = chord->frets[i], finger = chord->fingers[i];
        if (!IsSet(fret) || !IsSet(finger)) continue;
        TQFretHandMarker& marker = m_markers[static_cast<size_t>(i)];
        if (show) {
            if (finger == 1) {
                // The first string under finger 1 carries the bar for all of them; the further
                // ones get the reset animation from GetBarAnimationName.
                marker.kind = barreStarted ? TQFretHandMarker::kBarreFurther : TQFretHandMarker::kBarreFirst;
                barreStarted = true;
            } else {
                marker.kind = TQFretHandMarker::kSingle;
            }
            if (++marker.useCount > 0 && marker.entity != tun::kInvalidEntityID) {
                tov::Point3 target = StringFret(i + 1, fret);
                target.x += OffsetOf(marker.entity);
                world.WriteInt32(marker.entity, kFingerProperty, finger);
                world.WritePoint3(marker.entity, tqhighway::kPosition, target);
                ShowMarker(marker);
                marker.mode = TQFretHandMarker::kPlaced;
            }
        } else {
            marker.kind = TQFretHandMarker::kSingle;
            // Only placed markers are let go, so those of a running glide keep their mode. The
            // entity is not hidden here: idle mode makes UpdateAnimations play the reset bar on
            // it.
            if (marker.mode == TQFretHandMarker::kPlaced && --marker.useCount == 0) {
                marker.mode = TQFretHandMarker::kIdle;
                if (marker.entity != tun::kInvalidEntityID) world.ResetProperty(marker.entity, kFingerProperty);
            }
        }
    }
}

// Counts from the first to the last string under finger 1, including strings between them with
// other fingers. Fingers 1, 3, 4, 2, 1, 1 give a span of 6. Without finger 1 it returns false and
// leaves span alone.
bool TQFretHandMarkers::TQGetBarreSpan(const TQChordTemplate& chord, int32_t& span) {
    int lowest = -1, highest = -1;
    for (int i = 0; i < 6; ++i) {
        if (chord.fingers[i] != 1) continue;
        if (lowest == -1) lowest = i;
        highest = i;
    }
    if (lowest == -1) return false;
    span = highest - lowest + 1;
    return true;
}

void TQFretHandMarkers::UpdateGlide() {
    TQChartHandShape* current = Shape(currentLevel, currentShape);
    TQChartHandShape* next = Shape(nextLevel, nextShape);
    TQNotewayVisuals* visuals = m_game.GetVisuals();
    if (current == nullptr || next == nullptr || visuals == nullptr) return;
    // Times are planned once for a pair, well ahead of the glide; UpdateVisibility clears the flag
    // when it shows the next shape.
    if (!moving) {
        PlanGlide(*current, *next);
        moving = true;
    }
    const float now = m_game.GetSongTime();
    const float d = current->departureTime, a = next->arrivalTime;
    const TQChordTemplate* from = Template(current->chordTemplate);
    const TQChordTemplate* to = Template(next->chordTemplate);
    // Comparisons with NaN are false, so such a time would slip through the range tests below.
    if (!std::isfinite(d) || !std::isfinite(a) || !std::isfinite(now)) return;
    if (!glideAllowed || !inWindow || now < d || now > a || a - d > maxMoveTime || from == nullptr || to == nullptr) return;
    ITQHighwayWorld& world = visuals->GetWorld();
    // A glide of no length is at its end at once.
    const float fraction = a - d > 0.0f ? std::clamp((now - d) / (a - d), 0.0f, 1.0f) : 1.0f;
    // Markers are handed out in the order in which fingers match, not by string as in
    // ApplyHandShape. The first match therefore gets marker 0.
    size_t k = 0;
    bool handled[5] = {};
    for (int i = 0; i < 6; ++i) {
        const int32_t finger = from->fingers[i];
        // Each finger glides once, from its first string. The range test also keeps the index
        // inside handled.
        if (!IsSet(finger) || finger < 1 || finger > 4 || handled[finger]) continue;
        handled[finger] = true;
        int j = 0;
        while (j < 6 && !(to->fingers[j] == finger && IsSet(from->frets[i]) && IsSet(to->frets[j]))) ++j;
        // A finger the next chord does not use has nowhere to go and takes no marker.
        if (j == 6 || k >= m_markers.size()) continue;
        TQFretHandMarker& marker = m_markers[k++];
        // Marker 0 goes to the first match, so its mode tells whether this glide has already been
        // set up. The setup runs once and frees the markers from the shape they stood in.
        if (m_markers[0].mode != TQFretHandMarker::kGliding) {
            for (size_t s = 0; s < m_game.GetSongChart()->levels[static_cast<size_t>(nextLevel)].handShapes.size(); ++s)
                SetFlag(nextLevel, static_cast<int32_t>(s), kActive, false);
            ResetMarkers();
            int32_t span = 0;
            if (finger == 1 && TQGetBarreSpan(*to, span) && span > 1) marker.kind = TQFretHandMarker::kBarreFirst;
        }
        tov::Point3 start;
        // Later frames start from the marker's present position, so the fraction applies to the
        // way still left. Fractions of 0.25 and then 0.5 bring it to 0.25 and then 0.625 of the
        // whole way; a fraction of 1 lands on the target.
        if (fresh || !world.ReadPoint3(marker.entity, tqhighway::kPosition, start)) start = StringFret(i + 1, from->frets[i]);
        tov::Point3 end = StringFret(j + 1, to->frets[j]);
        end.x += OffsetOf(marker.entity);
        const tov::Point3 at{start.x + (end.x - start.x) * fraction, start.y + (end.y - start.y) * fraction,
                             start.z + (end.z - start.z) * fraction};
        world.WritePoint3(marker.entity, tqhighway::kPosition, at);
        world.WriteInt32(marker.entity, kFingerProperty, finger);
        marker.mode = TQFretHandMarker::kGliding;
        ShowMarker(marker);
    }
    // Cleared only after the loop, so every marker of the first frame starts from its fret.
    fresh = false;
}

std::string TQFretHandMarkers::GetBarAnimationName(const TQFretHandMarker& marker, int32_t level, int32_t shape) const {
    const TQChartHandShape* record = Shape(level, shape);
    if (record == nullptr) return {};
    // The row in kBarNames is the number of strings the bar covers. A single finger takes row 1, a
    // bar over three strings row 3, and markers further along a bar the reset row 0.
    int32_t index = 1;
    if (marker.kind == TQFretHandMarker::kBarreFirst) {
        index = 0;
        if (const TQChordTemplate* chord = Template(record->chordTemplate)) {
            if (!TQGetBarreSpan(*chord, index)) index = 0;
        }
    } else if (marker.kind == TQFretHandMarker::kBarreFurther) {
        index = 0;
    }
    return kBarNames[std::clamp(index, 0, 6)][Flipped() ? 1 : 0];
}

void TQFretHandMarkers::UpdateAnimations() {
    TQNotewayVisuals* visuals = m_game.GetVisuals();
    if (visuals == nullptr) return;
    ITQHighwayWorld& world = visuals->GetWorld();
    tun::IAnimationService* animation = world.GetAnimation();
    for (TQFretHandMarker& marker : m_markers) {
        if (marker.entity == tun::kInvalidEntityID || animation == nullptr) continue;
        tun::IActorAnimation* actor = animation->GetActorAnimation(marker.entity);
        if (actor == nullptr || actor->IsControllerPaused()) continue;
        std::string name;
        float speed = barSpeed;
        // An idle marker returns to the reset bar, a placed one follows the current shape, and a
        // gliding one already takes the bar of the shape it is moving to. Row 0 is the same in
        // both columns, so it needs no flip test.
        if (marker.mode == TQFretHandMarker::kIdle) {
            name = kBarNames[0][0];
            speed = resetSpeed;
        } else {
            name = marker.mode == TQFretHandMarker::kPlaced ? GetBarAnimationName(marker, currentLevel, currentShape)
                                                            : GetBarAnimationName(marker, nextLevel, nextShape);
        }
        const int32_t sequence = TQGetEntitySequenceID(world, marker.entity, name);
        // A bar that is already running is left alone; starting it again each frame would keep it
        // at its beginning. An unknown name also leaves the old sequence in place.
        if (sequence == kTQNoSequence || sequence == marker.sequence) continue;
        TQStopEntitySequence(world, marker.entity, marker.sequence);
        marker.sequence = TQStartEntitySequence(world, marker.entity, name, 1.0f, speed, 0.0f);
    }
}
