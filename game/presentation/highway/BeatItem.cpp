// The highway item: its reset and release, its set-ups, its frame update
// and its queries.
//
// Index: [SECTION] context - release - set-up - frame - queries.
#include "game/presentation/highway/BeatItem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/notedetect/NoteMapping.h"
#include "game/play/NoteClassification.h"
#include "tov/Math/Random.h"
#include "game/presentation/highway/HighwayCommon.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/NotewayLanes.h"
#include "game/presentation/highway/PresentationHelpers.h"
#include "game/presentation/highway/StringSet.h"

namespace {

// Layout() returns a reference, so the fallback for a game without a layout has to outlive every
// call. A local default would dangle.
const TQNotewayLayout kDefaultLayout;

constexpr float kBeatLineLinger = 0.5f;     // a beat line stays this long after its time
constexpr float kNoteLinger = 0.15f;        // a note stays this long after its sustain
// Added to windowEnd to give the expiry: a window that ends at 10.5 expires at 11.0.
constexpr float kExpiryAfterWindow = 0.5f;
// A frame longer than this counts as this long, so a stall of 0.2 s moves the approach duration by
// about 0.067 s rather than in one jump.
constexpr float kMaxFrameStep = 1.0f / 15.0f;


}  // namespace

//===--- [SECTION] context ------------------------------------------------===//

const TQNotewayLayout& TQBeatGame::Layout() const { return layout != nullptr ? *layout : kDefaultLayout; }

// An iteration that is negative, past the fixed table size or past the end of the filled levels
// gets the default level, so a short or empty table is fine.
int32_t TQBeatGame::LevelOfIteration(int32_t iteration) const {
    if (iteration >= 0 && iteration < kLevelTableSize && size_t(iteration) < iterationLevels.size())
        return iterationLevels[size_t(iteration)];
    return defaultLevel;
}

// The result is finite and between 0 and kMaxFrameStep. UpdateLive uses it as both ends of a clamp
// (-step to step), which needs a step that is not negative. Without a world the step is 0 and
// nothing moves.
float TQBeatGame::FrameStep() const {
    const float step = world != nullptr ? world->GetClampedFrameDelta() : 0.0f;
    return std::isfinite(step) ? std::clamp(step, 0.0f, kMaxFrameStep) : 0.0f;
}

//===--- [SECTION] release ------------------------------------------------===//

TQBeatItem::TQBeatItem() { Reset(); }

// The releases go through m_game's world and look host, so the game and both of these must still
// be alive when an item that was set up is destroyed.
TQBeatItem::~TQBeatItem() {
    ReleaseVisuals();
    rebuild.reset();
}

// Drops the held, lit and recycle state, the pending animation requests and the approach duration
// in one assignment, then draws a new jitter between 0 and 0.01, so the depth differs from one use
// of the item to the next.
void TQBeatItem::ResetPresentation() {
    presentation = TQBeatPresentation();
    // A per-item depth jitter, so overlapping items do not fight.
    presentation.partOffset = {0.0f, 0.0f, float(tov::Rand()) / float(tov::kRandMax) * 0.01f};
}

// Resets fields only. The game, the entity, the offset, the fret and the lists of parts and lane
// markers stay as they are, so a caller that reuses an item runs ReleaseVisuals first to despawn
// what the last use left behind.
void TQBeatItem::Reset() {
    time = 0.0f;
    note = nullptr;
    chordFrets = nullptr;
    matcherRecord = -1;
    isNote = isChord = twoStringChord = isSpan = fullChord = openString = false;
    midiNote = -1;
    shown = true;
    number = -1;
    bendAmount = sustainAmount = 0.0f;
    timing = TQBeatTiming();
    looks.Reset();
    skipExpiry = judged = false;
    ResetPresentation();
    rebuild.reset();
}

void TQBeatItem::ReleaseStringEffects() {
    if (m_game != nullptr && m_game->lookHost != nullptr) looks.ReleaseStringEffects(*m_game->lookHost);
}

void TQBeatItem::ReleaseResultLooks() {
    if (m_game != nullptr && m_game->lookHost != nullptr) looks.ReleaseResultLooks(*m_game->lookHost);
}

// The list is emptied even without a world, but the entities are despawned only through one.
// Invalid entity IDs are skipped.
void TQBeatItem::ReleaseParts() {
    if (m_game != nullptr && m_game->world != nullptr) {
        for (TQGemPart& part : parts)
            if (part.entity != tun::kInvalidEntityID) m_game->world->Despawn(part.entity);
    }
    parts.clear();
}

void TQBeatItem::ReleaseLaneMarkers() {
    if (m_game != nullptr && m_game->world != nullptr) {
        for (TQBeatLaneMarker& marker : laneMarkers)
            if (marker.entity != tun::kInvalidEntityID) m_game->world->Despawn(marker.entity);
    }
    laneMarkers.clear();
}

// Can be called repeatedly and before any set-up: without a game each step has no host or world to
// release through, and the part and marker lists are simply emptied.
void TQBeatItem::ReleaseVisuals() {
    ReleaseStringEffects();
    ReleaseResultLooks();
    ReleaseParts();
    ReleaseLaneMarkers();
}

//===--- [SECTION] set-up -------------------------------------------------===//

bool TQBeatItem::CheckInput(float value) {
    if (std::isfinite(value)) return true;
    Warn(kWarnBadInput);
    return false;
}

// Picks the chord or the single-note offsets, so isChord must be settled before the call. The
// early offset is added to the time later on, which is why its fallback is negative.
void TQBeatItem::ReadWindows(TQBeatGame& game, bool chord) {
    const TQGemWindowOffsets& w = game.windows;
    timing.early = chord ? w.chordEarly : w.singleEarly;
    timing.late = chord ? w.chordLate : w.singleLate;
    // Offsets from the content are outside input: a bad one keeps the last.
    if (!std::isfinite(timing.early)) timing.early = -0.5f;
    // With both offsets unusable the window is half a second to each side of the item's time.
    if (!std::isfinite(timing.late)) timing.late = 0.5f;
}

// Rebuilds every bound from the time, so anything added to them before is lost and sustain
// additions must come afterwards. With time 10, early -0.5, late 0.5 and a hold of 2, the window
// is 9.5 to 10.5, while judgeEnd and holdEnd are 12.5.
void TQBeatItem::ApplyWindows(float sustainForHold) {
    timing.windowStart = timing.judgeStart = timing.itemTime = time;
    timing.windowEnd = timing.judgeEnd = timing.holdEnd = time;
    timing.windowStart += timing.early;
    timing.judgeStart += timing.early;
    timing.windowEnd += timing.late;
    timing.judgeEnd += timing.late + sustainForHold;
    timing.holdEnd += timing.late + sustainForHold;
}

// Order matters: m_game is set first because the releases go through it, and the entities are
// released before Reset. The chart note is not known yet, so AttachChartNote must follow, since
// Reset clears the note and ApplyWindows overwrites the sustain it adds.
void TQBeatItem::SetupNote(TQBeatGame& game, const NoteSetup& setup) {
    m_game = &game;
    ReleaseVisuals();
    Reset();
    time = CheckInput(setup.time) ? setup.time : 0.0f;
    openString = setup.fret == 0;
    instrumentKind = game.Layout().instrumentKind;
    simulatedGuitar = game.Layout().simulatedGuitar;
    // A chord index other than -1 wins over the string. With both at -1 the item is neither note
    // nor chord, and UpdateLive places it like a beat line.
    if (setup.chord == -1 && setup.string != -1) {
        isNote = true;
        midiNote = MidiOf(instrumentKind == 2 ? 2 : 1, setup.string, setup.fret, game.tuningCode);
    } else if (setup.chord != -1) {
        isChord = true;
        twoStringChord = setup.twoStrings;
    }
    ReadWindows(game, isChord);
    if (isNote && setup.string == 0 && setup.fret == 0 && std::isfinite(game.windows.openLowStringLate))
        timing.late += game.windows.openLowStringLate;
    // Saved after the low-string allowance, so here lateSource already contains it.
    timing.earlySource = timing.early;
    timing.lateSource = timing.late;
    ApplyWindows(0.0f);
    // 0xFFFF means that the entity gave no beat count; UpdateLive then uses 4 beats.
    presentation.approachBeats = 0xFFFF;
    if (game.world != nullptr && m_entity != tun::kInvalidEntityID) {
        uint16_t beats = 0;
        if (game.world->ReadUInt16(m_entity, kApproachBeatsProperty, beats)) presentation.approachBeats = beats;
        tov::Point3 own;
        // Only a successful read replaces the offset; otherwise the one the item already had
        // remains.
        if (game.world->ReadPoint3(m_entity, kOffsetProperty, own)) offset = own;
    }
}

// Both pointers are kept, not copied, so the chart data must stay valid until the next set-up or
// Reset. Call it once per SetupNote: the sustain is added to the existing bounds, and a second
// call would add it again.
void TQBeatItem::AttachChartNote(const TQChartNote* chartNote, const int32_t* frets) {
    note = chartNote;
    chordFrets = frets;
    if (note == nullptr) return;
    fret = note->fret;
    const float sustain = CheckInput(note->sustain) ? std::max(note->sustain, 0.0f) : 0.0f;
    sustainAmount = sustain;
    bendAmount = float(note->bend);
    timing.windowEnd += sustain;
    // Only a bend or slide has to be judged through its sustain. With time 10, late 0.5 and
    // sustain 2, windowEnd is 12.5 either way, but judgeEnd is 12.5 for a bend and stays 10.5 for
    // a plain note.
    if (note->bend != 0 || note->slideTarget != -1) {
        timing.judgeEnd += sustain;
        timing.holdEnd += sustain;
    }
}

void TQBeatItem::SetupTimeLine(TQBeatGame& game, float lineTime) {
    m_game = &game;
    ReleaseVisuals();
    Reset();
    instrumentKind = game.Layout().instrumentKind;
    simulatedGuitar = game.Layout().simulatedGuitar;
    time = CheckInput(lineTime) ? lineTime : 0.0f;
    ReadWindows(game, false);
    timing.earlySource = timing.early;
    timing.lateSource = timing.late;
    ApplyWindows(0.0f);
    timing.expiry = timing.windowEnd + kExpiryAfterWindow;
}

// Does the work of SetupNote and AttachChartNote in one call, but without Reset or releases: flags
// already on the item stay, and isChord still chooses the windows. A null chart note gives a note
// with no sustain and leaves the fret and MIDI note alone.
void TQBeatItem::SetupMinigameNote(TQBeatGame& game, float noteTime, float extraLate,
                                   const TQNotewayLayout& instrument, const TQChartNote* chartNote) {
    m_game = &game;
    instrumentKind = instrument.instrumentKind;
    simulatedGuitar = instrument.simulatedGuitar;
    note = chartNote;
    chordFrets = nullptr;
    isNote = true;
    time = CheckInput(noteTime) ? noteTime : 0.0f;
    float sustain = 0.0f;
    if (note != nullptr) {
        fret = note->fret;
        midiNote = MidiOf(instrumentKind == 2 ? 2 : 1, note->string, note->fret, 0);
        sustain = CheckInput(note->sustain) ? std::max(note->sustain, 0.0f) : 0.0f;
        sustainAmount = sustain;
        bendAmount = float(note->bend);
    }
    ReadWindows(game, isChord);
    timing.earlySource = timing.early;
    timing.lateSource = timing.late;
    // The minigames give the allowance to a fretted note on the low string.
    if (note != nullptr && note->string == 0 && note->fret != 0 && std::isfinite(game.windows.openLowStringLate))
        timing.lateSource += game.windows.openLowStringLate;
    // The extra allowance widens the window but is kept out of lateSource. With late 0.5, a
    // low-string allowance of 0.1 and extraLate 0.2, lateSource is 0.6 and late is 0.8.
    timing.late = timing.lateSource + (std::isfinite(extraLate) ? extraLate : 0.0f);
    const bool bendOrSlide = note != nullptr && (note->bend != 0 || note->slideTarget != -1);
    ApplyWindows(bendOrSlide ? sustain : 0.0f);
    timing.windowEnd += sustain;
    timing.expiry = timing.windowEnd + kExpiryAfterWindow;
}

// A non-finite time leaves the item untouched. Otherwise the offsets are read afresh from the
// game, so repeated calls do not pile up the extra.
void TQBeatItem::Retime(float newTime, float extra) {
    if (!CheckInput(newTime)) return;
    time = newTime;
    if (m_game != nullptr) ReadWindows(*m_game, isChord);
    timing.late += std::isfinite(extra) ? extra : 0.0f;
    ApplyWindows(0.0f);
    timing.expiry = timing.windowEnd + kExpiryAfterWindow;
}

// Replaces the game's offsets with the caller's. The early value is added, so a window that opens
// before the item needs a negative one: time 10 with -1 and 2 gives 9 to 12, and an expiry of
// 12.5.
void TQBeatItem::SetTimeSpan(float early, float late) {
    timing.early = early;
    timing.late = late;
    timing.windowStart = timing.judgeStart = timing.itemTime = time;
    timing.windowEnd = timing.judgeEnd = timing.holdEnd = time;
    timing.windowStart += early;
    timing.judgeStart += early;
    timing.windowEnd += late;
    timing.judgeEnd += late;
    timing.holdEnd += late;
    timing.expiry = timing.windowEnd + kExpiryAfterWindow;
}

//===--- [SECTION] frame --------------------------------------------------===//

void TQApproachTilt(ITQHighwayWorld& world, float now, float at, float duration, tun::EntityID entity) {
    float angle = 0.0f;
    // Until the item is within the duration the angle stays 0. The test for a positive duration
    // also keeps the division below from dividing by zero.
    if (now + duration > at && duration > 0.0f) {
        const float v = std::clamp((at - now) / duration, 0.0f, 1.0f);
        // A cosine ease from flat to a quarter turn. With at 10 and duration 2, now 8 gives 0, now
        // 9 gives v = 0.5 and 45 degrees, and from 10 on it stays at 90. The value written is
        // negated.
        angle = (std::cos(-v * float(M_PI)) + 1.0f) / 2.0f * float(M_PI) / 2.0f;
    }
    // A turn about X alone is the Euler angles (angle, 0, 0), in degrees and
    // turned toward the player.
    world.WritePoint3(entity, tqhighway::kDirection, {angle * -57.29578f, 0.0f, 0.0f});
}

void TQBeatItem::RequestAnimationA(const std::string& sequence) {
    presentation.animationARequested = true;
    presentation.animationA = sequence;
}

void TQBeatItem::RequestAnimationB(const std::string& sequence) {
    presentation.animationBRequested = true;
    presentation.animationB = sequence;
}

// A request lasts two live updates: the first plays the sequence, the next stops it by name and
// clears both flags so that it can be requested again. It uses the world unchecked and relies on
// the guard in Update.
void TQBeatItem::StepAnimation(bool& requested, bool& started, const std::string& sequence) {
    if (!requested) return;
    if (!started) {
        TQPlayEntitySequence(*m_game->world, m_entity, sequence, 1.0f, false);
        started = true;
    } else {
        TQStopEntitySequenceByName(*m_game->world, m_entity, sequence);
        requested = false;
        started = false;
    }
}

// Acts only on a change, so it is cheap to call each frame. A lane marker that appears between
// changes is missed here; UpdateLive applies the current state to it once it has loaded.
void TQBeatItem::SetShown(bool value) {
    if (value == shown || m_entity == tun::kInvalidEntityID || m_game == nullptr || m_game->world == nullptr)
        return;
    shown = value;
    m_game->world->SetShown(m_entity, value);
    for (const TQBeatLaneMarker& marker : laneMarkers) m_game->world->SetShown(marker.entity, value);
}

// judgeTime decides what has ended, displayTime where things are drawn. The guard here is what
// lets UpdateLive, UpdateFinished and their helpers use the game and world without checks. A held
// item stays live past its end.
void TQBeatItem::Update(float judgeTime, float displayTime) {
    if (m_entity == tun::kInvalidEntityID || m_game == nullptr || m_game->world == nullptr) return;
    if (!presentation.held && IsPastEnd(judgeTime))
        UpdateFinished(judgeTime, displayTime);
    else
        UpdateLive(judgeTime, displayTime);
}

void TQBeatItem::UpdateLive(float t, float d) {
    ITQHighwayWorld& world = *m_game->world;
    const float span = m_game->highwaySpan;
    // The share of the highway still ahead: with span 4 and time 10, display time 8 gives 0.5, 5
    // gives 1.25 and 11 gives -0.25. Without a span it is 1, which hides the item.
    const float u = span > 0.0f ? (time - d) / span : 1.0f;
    const float clamped = u > 0.0f ? std::min(u, 1.0f) : 0.0f;
    StepAnimation(presentation.animationARequested, presentation.animationAStarted, presentation.animationA);
    StepAnimation(presentation.animationBRequested, presentation.animationBStarted, presentation.animationB);
    // An item judged early keeps its string effects until its own time has come.
    if (judged && t > time) ReleaseStringEffects();
    // Comes before the position write, which is skipped for hidden items, so an item entering the
    // highway is shown and placed in the same update.
    SetShown(clamped < 1.0f);
    tov::Point3 position;
    if (isChord) {
        position = offset;
    } else if (isNote && note != nullptr) {
        const tov::Point3 lane = m_game->lanes != nullptr ? m_game->lanes->GetDepthPointClamped(fret, clamped)
                                                          : tov::Point3();
        tov::Point3 locator;
        // Chart strings count from 0 and this call takes them one higher, so string 0 is passed as
        // 1.
        if (m_game->strings != nullptr) m_game->strings->GetStringFretPosition(fret, note->string + 1, 1, locator);
        position = tqhighway::Plus(TQAtLaneDepth(*m_game, fret, lane, locator), offset);
    } else {
        // Beat lines take the unclamped share, so they can run on past the near end, where notes
        // stop at 0.
        const tov::Point3 lane = m_game->lanes != nullptr ? m_game->lanes->GetDepthPoint(1, u) : tov::Point3();
        position = tqhighway::Plus(lane, offset);
    }
    if (shown) world.WritePoint3(m_entity, tqhighway::kPosition, position);
    for (TQBeatLaneMarker& marker : laneMarkers) {
        // Starts as true, so a marker whose loaded property cannot be read counts as ready instead
        // of being skipped forever.
        bool ready = true;
        if (world.ReadBool(marker.entity, tqhighway::kLoaded, ready) && !ready) continue;
        if (!marker.visibilityApplied) {
            world.SetShown(marker.entity, shown);
            marker.visibilityApplied = true;
        }
        bool visible = false;
        if (world.ReadBool(marker.entity, tqhighway::kVisible, visible) && visible && m_game->lanes != nullptr)
            world.WritePoint3(marker.entity, tqhighway::kPosition, m_game->lanes->GetDepthPointClamped(marker.fret, clamped));
    }
    UpdateLooks(t, d);
    UpdateParts(d);
    if (presentation.tiltOn) {
        const float beats = presentation.approachBeats == 0xFFFF ? 4.0f : float(presentation.approachBeats);
        const float target = ApproachDuration(beats);
        const float step = m_game->FrameStep();
        // Moves toward the target by at most the frame step, so a tempo change does not make the
        // tilt jump. From 1.9 toward 2.5 with a step of 0.03 it becomes 1.93.
        presentation.approachDuration += std::clamp(target - presentation.approachDuration, -step, step);
        TQApproachTilt(world, d, time, presentation.approachDuration, m_entity);
    }
}

void TQBeatItem::UpdateFinished(float t, float d) {
    SetShown(false);
    if ((isNote || isChord) && judged) ReleaseStringEffects();
    UpdateLooks(t, d);
    UpdateParts(d);
}

void TQBeatItem::UpdateLooks(float t, float d) {
    if (m_game->lookHost == nullptr) return;
    const TQBeatLookItem view = LookView();
    looks.UpdateStringEffects(view, *m_game->lookHost, t, d);
    looks.UpdateResultLooks(view, *m_game->lookHost, t, d);
}

// forceRecycle overrides everything. Otherwise an unjudged note or chord is never recyclable, and
// the looks and parts must have run out. For a judged note at 10 with windowEnd 12.5 and Sustain()
// 2, the linger ends at 12.15, so the window decides and it is free from 12.5.
bool TQBeatItem::IsRecyclable(float t) const {
    if (presentation.forceRecycle) return true;
    if ((isNote || isChord) && (!judged || t < timing.windowEnd)) return false;
    if (looks.durationValid && !looks.GetLooks().empty() && t < time + looks.appearanceDuration) return false;
    if (!parts.empty() && t < time + presentation.partsDuration) return false;
    if (note != nullptr) return t > time + Sustain() + kNoteLinger;
    return t > time + kBeatLineLinger;
}

// judged is set before the host check, so the item counts as judged even when there is nothing to
// show, and the view built afterwards already carries it.
void TQBeatItem::OnHit() {
    judged = true;
    if (m_game == nullptr || m_game->lookHost == nullptr) return;
    TQBeatLookItem view = LookView();
    // A chord's repeat ticks flash with its hit.
    std::vector<tun::EntityID> ticks;
    if (isChord && m_game->world != nullptr) {
        for (const TQGemPart& part : parts)
            if (part.entity != tun::kInvalidEntityID && m_game->world->GetModelID(part.entity) == kTQRepeatTickModel)
                ticks.push_back(part.entity);
    }
    view.repeatTicks = ticks;
    looks.OnHit(view, *m_game->lookHost);
}

void TQBeatItem::OnMiss() {
    judged = true;
    if (m_game != nullptr && m_game->lookHost != nullptr) looks.OnMiss(LookView(), *m_game->lookHost);
}

void TQBeatItem::BeginHold() { SetHeld(true); }

void TQBeatItem::EndHold() { SetHeld(false); }

// The flag is kept even without a world. It also goes to the string effects that exist now; one
// spawned later gets the state from LookView's held.
void TQBeatItem::SetHeld(bool held) {
    presentation.held = held;
    if (m_game == nullptr || m_game->world == nullptr) return;
    for (const TQStringEffect& effect : looks.GetStringEffects())
        if (effect.entity != tun::kInvalidEntityID) m_game->world->WriteBool(effect.entity, kHeldProperty, held);
}

// Repeated calls add no duplicates. A chord may have one effect for each string and fret pair,
// while any existing effect blocks a new one on a single note.
void TQBeatItem::ShowNextNoteMarker(int32_t string, int32_t fret) {
    if (m_game == nullptr || m_game->lookHost == nullptr) return;
    const std::vector<TQStringEffect>& effects = looks.GetStringEffects();
    if (isChord) {
        for (const TQStringEffect& effect : effects)
            if (effect.string == string && effect.fret == fret) return;
    } else if (!effects.empty()) {
        return;
    }
    looks.SpawnStringEffect(LookView(), *m_game->lookHost, string, true, fret);
}

//===--- [SECTION] queries ------------------------------------------------===//

bool TQBeatItem::IsPastEnd(float t) const { return t > time + Sustain(); }
bool TQBeatItem::HasSlide() const { return note != nullptr && note->slideTarget != -1; }
bool TQBeatItem::HasSustain() const { return note != nullptr && note->sustain > 0.0f; }
bool TQBeatItem::HasTechnique() const { return note != nullptr && TQHasTechnique(*note); }
int32_t TQBeatItem::TechniqueKind() const { return note != nullptr ? TQClassifyTechnique(*note) : kTechniqueNone; }

bool TQBeatItem::IsOverdue(float t) const {
    if (judged) return false;
    if (presentation.held) return true;
    return t > time + Sustain();
}

// The approach never exceeds the visible highway: with a span of 3 and an average beat of 0.5, 4
// beats give 2 and 8 beats give 3. Without a game it is 0, which TQApproachTilt treats as no tilt.
float TQBeatItem::ApproachDuration(float beats) const {
    if (m_game == nullptr) return 0.0f;
    return std::min(m_game->highwaySpan, m_game->averageBeat * beats);
}

int32_t TQBeatItem::GetSlideTargetMidiNote() const {
    if (note == nullptr) return -1;
    return MidiOf(instrumentKind == 2 ? 2 : 1, note->string, note->slideTarget, 0);
}

TQBeatLookItem TQBeatItem::LookView() const {
    TQBeatLookItem view;
    view.time = time;
    view.sustain = sustainAmount;
    view.windowStart = timing.windowStart;
    view.fret = fret;
    view.isChord = isChord;
    view.fullChord = fullChord;
    view.chordFrets = chordFrets;
    view.open = openString;
    if (isChord) {
        // A chord is represented by its lowest string index in use: frets {-1, 3, 2, 0, -1, -1}
        // give string 1. The array must hold six entries, with -1 for a string that is not played.
        for (int32_t i = 0; chordFrets != nullptr && i < 6 && view.string == -1; ++i)
            if (chordFrets[i] != -1) view.string = i;
    } else if (note != nullptr) {
        view.string = note->string;
    }
    if (note != nullptr) {
        view.slide = note->slideTarget != -1;
        view.slideTo = note->slideTarget;
        view.tremolo = note->tremolo != 0;
    }
    view.bend = bendAmount;
    view.lit = presentation.lit;
    view.techniqueEnded = presentation.techniqueEnded;
    view.held = presentation.held;
    view.judged = judged;
    return view;
}
