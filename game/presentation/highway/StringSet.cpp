/*
 * Finds the locator nodes of the highway's strings, fret bars and fret frames, puts a pooled
 * marker entity at each usable fret position, and plays success, failure and preview feedback
 * there. Setup does this in stages over several calls, because the markers' own nodes can be read
 * only once their entities have loaded. The position getters then answer from the records it
 * filled, taking frets, strings and positions from 1 while the arrays count from 0. Fret events
 * only store requests in the markers and effect slots; UpdateEffects later compares what is
 * requested with what is applied and changes the world to match.
 */
#include "game/presentation/highway/StringSet.h"

#include <cstdio>
#include <utility>
#include <string>

#include "engine/main/scene/KyNode.h"
#include "game/presentation/highway/HighwayCommon.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/NotewayStrings.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/PresentationHelpers.h"


using namespace tqhighway;

void TQFretMarker::SetVisible(ITQHighwayWorld& world, bool visible) {
    if (entity != tun::kInvalidEntityID) world.WriteBool(entity, 0xA0B6B179, visible);
}

TQStringSet::TQStringSet(TQNotewayVisuals& owner) : m_owner(owner), m_world(owner.GetWorld()) {}

// Fret frames 1..F and fret positions 0..F, F + 1 held to the 26 records.
int TQStringSet::FretCount() const {
    // The cap keeps loops over this count inside the fixed per-fret arrays, whatever the layout
    // asks for.
    const int count = m_owner.GetLayout().fretSlotCount;
    return count > kTQMaxFretPositions ? kTQMaxFretPositions : count;
}

int TQStringSet::PositionCount() const {
    const int count = m_owner.GetLayout().fretBarCount;
    return count > kTQMaxFretPositions ? kTQMaxFretPositions : count;
}

// A host's game entity goes before the owner's; the noteway property is read from whichever one
// this answers.
tun::EntityID TQStringSet::GameEntity() const {
    return m_host != nullptr ? m_host->GetGameEntity() : m_owner.GetGameEntity();
}

// Does at most one stage a call: 1 means call again, 0 means ready. The order matters, since stage
// 5 reads the entities that stage 3 spawned and stage 6 steps only positions that stage 3 found
// valid. A stage value outside 1 to 8 answers 1 and does not advance.
uint16_t TQStringSet::Setup() {
    switch (setupStage) {
    case 1: setupStage = 2; return 1;
    case 2:
        if (m_owner.GetHighwayEntity() != tun::kInvalidEntityID) FindStringLocators();
        setupStage = 3;
        return 1;
    case 3:
        FindFretBars();
        setupStage = 4;
        return 1;
    case 4:
        if (m_owner.GetHighwayEntity() != tun::kInvalidEntityID) FindFretFrames();
        setupStage = 5;
        return 1;
    case 5:
        // This is the one stage that can repeat: it waits for a highway entity and then for the
        // markers' scenes, so the caller must go on calling over later frames rather than loop
        // here.
        if (m_owner.GetHighwayEntity() == tun::kInvalidEntityID || !FindNotewayLocators()) return 1;
        setupStage = 6;
        return 1;
    case 6:
        for (int p = 0; p < PositionCount(); ++p) StepMarker(p);
        setupStage = 7;
        return 1;
    case 7: setupStage = 8; return 1;
    case 8: return 0;
    default: return 1;
    }
}

void TQStringSet::FindStringLocators() {
    TQNotewayStrings& strings = m_owner.GetStrings();
    const int stringCount = m_owner.GetLayout().stringCount;
    const int frets = FretCount();
    // Null for a string whose visual is absent, inactive or without an entity; that string is
    // skipped and the others still get their locators.
    auto sceneOf = [&](int s) -> KyNode* {
        const TQStringVisual* record = strings.GetStringVisual(s);
        if (record == nullptr || !record->active || record->entity == tun::kInvalidEntityID) return nullptr;
        return m_world.GetActorRoot(record->entity);
    };
    for (int s = 0; s < stringCount && s < kTQMaxStrings; ++s) {
        KyNode* scene = sceneOf(s);
        if (scene == nullptr) continue;
        for (int f = 1; f <= frets; ++f) {
            KyAVObject* node = TQFindNode(scene, Format("Locator_String_Fret%d_M", f));
            if (node == nullptr) continue;
            TQFretStringLocators& entry = m_frets[f - 1].strings[s];
            m_frets[f - 1].valid = true;
            entry.valid = true;
            // The middle locator first stands for all three positions, and the passes below
            // replace p1 and p2 where picked locators exist. Fret 12 therefore keeps p1 = m = p2,
            // while fret 5 ends with its own P1 and P2 nodes. Run after those passes, this line
            // would overwrite them.
            entry.p1 = entry.m = entry.p2 = node;
        }
    }
    // The picked positions exist only over the first eleven frets.
    for (int pass = 0; pass < 2; ++pass) {
        for (int s = 0; s < stringCount && s < kTQMaxStrings; ++s) {
            KyNode* scene = sceneOf(s);
            if (scene == nullptr) continue;
            for (int f = 1; f <= 11 && f <= kTQMaxFretPositions; ++f) {
                KyAVObject* node =
                    TQFindNode(scene, Format(pass == 0 ? "Locator_String_Fret%d_P1" : "Locator_String_Fret%d_P2", f));
                if (node == nullptr) continue;
                TQFretStringLocators& entry = m_frets[f - 1].strings[s];
                m_frets[f - 1].valid = true;
                entry.valid = true;
                (pass == 0 ? entry.p1 : entry.p2) = node;
            }
        }
    }
}

void TQStringSet::FindFretBars() {
    const TQNotewayLayout& layout = m_owner.GetLayout();
    KyNode* root = m_world.GetActorRoot(m_owner.GetHighwayEntity());
    // The root is scaled before anything below or in the next stage reads a world position under
    // it, so this has to stay first.
    if (root != nullptr) TQScaleNodeRotation(root, layout.scale[0], layout.scale[1], layout.scale[2]);
    // The left-handed highway swaps the A and B bars, so kNearBar and kFarBar keep their meaning
    // for every reader and no getter has to ask about the hand.
    const char* nearSuffix = layout.leftHanded ? "B" : "A";
    const char* farSuffix = layout.leftHanded ? "A" : "B";
    std::string noteway;
    const bool empty = !m_world.ReadText(GameEntity(), kNotewayProperty, noteway) || noteway.empty();
    for (int p = 0; p < PositionCount(); ++p) {
        TQFretLocators& record = m_locators[p];
        if (KyAVObject* nearBar = TQFindNode(root, Format("Locator_FretBar%s_%d", nearSuffix, p))) {
            record.nodes[TQFretLocators::kNearBar] = nearBar;
            record.valid = true;
        }
        if (KyAVObject* farBar = TQFindNode(root, Format("Locator_FretBar%s_%d", farSuffix, p))) {
            record.nodes[TQFretLocators::kFarBar] = farBar;
            record.valid = true;
        }
        // Either bar is enough to make a position valid. Without a noteway text on the game entity
        // the position is made invalid again and gets no marker, which also keeps the later marker
        // steps away from it.
        if (!record.valid) continue;
        if (empty) {
            record.valid = false;
            continue;
        }
        SpawnMarker(m_markers[p]);
        const tov::Point3 a = WorldOf(record.nodes[TQFretLocators::kNearBar]);
        const tov::Point3 b = WorldOf(record.nodes[TQFretLocators::kFarBar]);
        // The marker stands midway between the two bars: bars at x = 2 and x = 4 put it at x = 3.
        // The point is written once, so a highway moved later does not take the marker with it
        // through this code.
        m_world.WritePoint3(m_markers[p].entity, 0xFD95CA52,
                            {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f});
    }
}

void TQStringSet::FindFretFrames() {
    const TQNotewayLayout& layout = m_owner.GetLayout();
    KyNode* root = m_world.GetActorRoot(m_owner.GetHighwayEntity());
    const char* nearSuffix = layout.leftHanded ? "B" : "A";
    const char* farSuffix = layout.leftHanded ? "A" : "B";
    for (int i = 1; i <= FretCount(); ++i) {
        TQFretFrame& frame = m_frames[i - 1];
        if (KyAVObject* a = TQFindNode(root, Format("Locator_FretFrame%s_%d", nearSuffix, i))) {
            // Frames keep world points, not nodes as strings and bars do, so they hold the
            // highway's placement at the time of Setup.
            frame.sideA = WorldOf(a);
            frame.valid = true;
        }
        if (KyAVObject* b = TQFindNode(root, Format("Locator_FretFrame%s_%d", farSuffix, i))) frame.sideB = WorldOf(b);
    }
}

// False means a valid position's marker is not ready yet and Setup should ask again; each try
// starts over from position 0 and simply writes the same slots again. Without a noteway text there
// is nothing to wait for, so the answer is true.
bool TQStringSet::FindNotewayLocators() {
    std::string noteway;
    if (!m_world.ReadText(GameEntity(), kNotewayProperty, noteway) || noteway.empty()) return true;
    const bool mirrored = m_owner.GetLayout().leftHanded != 0;
    // The index k serves both this table and the node slots from kSpawn on, so the two orders have
    // to be changed together.
    static const char* const kNames[] = {"Locator_NoteWay_Spawn", "Locator_NoteWay_P1",        "Locator_NoteWay_P2",
                                         "Locator_NoteWay_End",   "Locator_NoteWay_RightEdge", "Locator_NoteWay_LeftEdge"};
    for (int p = 0; p < PositionCount(); ++p) {
        TQFretLocators& record = m_locators[p];
        if (!record.valid) continue;
        const tun::EntityID marker = m_markers[p].entity;
        bool loaded = false, ready = false;
        KyNode* scene = marker != tun::kInvalidEntityID ? m_world.GetActorRoot(marker) : nullptr;
        // The scene root alone is not enough: both flags must read true before the marker's nodes
        // are looked up, and a flag that cannot be read counts as not ready.
        if (scene == nullptr || !m_world.ReadBool(marker, 0x17AEBA8E, loaded) || !loaded ||
            !m_world.ReadBool(marker, 0x76BC3905, ready) || !ready) {
            return false;
        }
        for (int k = 0; k < 6; ++k) {
            int slot = TQFretLocators::kSpawn + k;
            // On a left-handed highway the marker's right edge locator is stored as the left edge
            // and the other way round, so readers get edges as the player sees them.
            if (mirrored && k == 4) slot = TQFretLocators::kLeftEdge;
            if (mirrored && k == 5) slot = TQFretLocators::kRightEdge;
            record.nodes[slot] = TQFindNode(scene, kNames[k]);
        }
    }
    return true;
}

// A marker in state 0 only moves on to state 1; the neutral loop and the fret shape are started by
// a step that finds it in state 1.
void TQStringSet::StepMarker(int position) {
    if (!m_locators[position].valid) return;
    TQFretMarker& marker = m_markers[position];
    auto start = [&](TQAnimationChannel& channel, const std::string& name) {
        channel.sequence = TQPlayEntitySequence(m_world, marker.entity, name, channel.speed, false);
        // -2 is the answer for a sequence that could not be played; the channel then stays
        // inactive and its start is not counted.
        channel.active = channel.sequence != -2;
        if (channel.active) {
            ++channel.startCount;
            channel.started = true;
        }
    };
    auto settle = [&](TQAnimationChannel& channel) {
        if (channel.started && TQIsSequenceFinished(m_world, marker.entity, channel.sequence)) {
            TQStopEntitySequence(m_world, marker.entity, channel.sequence);
            channel.started = false;
        }
        marker.state = 1;
    };
    switch (marker.state) {
    case 0: marker.state = 1; break;
    case 1: {
        start(marker.neutralLoop, "FX_Neutral_Loop");
        char name[32];
        // The sequence name carries the position in two digits: position 3 plays "Shape_Fret_03".
        std::snprintf(name, sizeof(name), "Shape_Fret_%02d", position);
        start(marker.shape, name);
        break;
    }
    case 2: settle(marker.shape); break;
    case 3: settle(marker.neutralLoop); break;
    default: break;
    }
}

// `fret` and `string` count from 1; `which` is 0 for p1, 1 for m and 2 for p2. False is kept for
// arguments out of range, and `out` is then left alone.
bool TQStringSet::GetStringFretPosition(int fret, int string, int which, tov::Point3& out) {
    if (fret < 1 || fret > kTQMaxFretPositions) {
        m_warnings |= kWarnFret;
        return false;
    }
    if (string < 1 || string > kTQMaxStrings || which < 0 || which > 2) {
        m_warnings |= kWarnString;
        return false;
    }
    const TQStringSetFret& record = m_frets[fret - 1];
    const TQFretStringLocators& entry = record.strings[string - 1];
    const KyAVObject* node = which == 0 ? entry.p1.Get() : which == 1 ? entry.m.Get() : entry.p2.Get();
    if (!record.valid || !entry.valid || node == nullptr) {
        // A missing locator still answers true, with a default point and kWarnNode set, so a
        // caller who must tell the two apart has to look at the warnings.
        m_warnings |= kWarnNode;
        out = tov::Point3();
        return true;
    }
    out = WorldOf(node);
    return true;
}

// Fret `position` lies between records position - 1 and position: for 5, the lower bar comes from
// record 4 and the upper one from record 5. Both are far bars. A bar that was not found answers
// false without a warning.
bool TQStringSet::GetFretBarPosition(int position, bool upper, tov::Point3& out) {
    // Record 25 is the last of the 26, so an upper bar can be asked for up to position 25.
    if (position < 1 || position > PositionCount() || (upper && position > 25)) {
        m_warnings |= kWarnBar;
        return false;
    }
    const TQFretLocators& lower = m_locators[position - 1];
    if (!lower.valid) return false;
    const TQFretLocators& source = upper ? m_locators[position] : lower;
    if (upper && !source.valid) return false;
    const KyAVObject* bar = source.nodes[TQFretLocators::kFarBar];
    if (bar == nullptr) return false;
    out = WorldOf(bar);
    return true;
}

// Unlike the far bar's getter this does not ask whether the record is valid, only whether the near
// bar's node is there.
bool TQStringSet::GetNearFretBarPosition(int position, tov::Point3& out) {
    if (position < 1 || position > PositionCount()) {
        m_warnings |= kWarnBar;
        return false;
    }
    const KyAVObject* bar = m_locators[position - 1].nodes[TQFretLocators::kNearBar];
    if (bar == nullptr) return false;
    out = WorldOf(bar);
    return true;
}

// The node itself, for callers that follow it; null when an argument is out of range or the
// locator was not found.
KyAVObject* TQStringSet::GetFretLocatorNode(int position, int node) {
    if (position < 1 || position > PositionCount() || node < 0 || node >= TQFretLocators::kNodeCount) return nullptr;
    return m_locators[position - 1].nodes[node];
}

void TQStringSet::SetVisible(bool visible) {
    for (int p = 0; p < PositionCount(); ++p) m_markers[p].SetVisible(m_world, visible);
}

void TQStringSet::SetSceneGroup(uint32_t group) {
    // Group 0 means no group here and leaves the markers where they are.
    if (group == 0) return;
    for (int p = 0; p < PositionCount(); ++p) {
        if (m_markers[p].entity != tun::kInvalidEntityID) m_world.SetSceneGroup(m_markers[p].entity, group);
    }
}

void TQStringSet::ResetMarkers() {
    for (int p = 0; p < PositionCount(); ++p) {
        if (!m_locators[p].valid) continue;
        m_world.WriteBool(m_markers[p].entity, 0xE30206B4, false);
        // Marking the marker active makes the next UpdateEffects step it, which also settles its
        // glow flag again.
        m_markers[p].active = true;
        if (!m_markers[p].shape.active) m_markers[p].shapeNeedsApply = true;
    }
}

// Despawns the markers and both entities of each effect slot, then puts the records back to their
// defaults so that no stale id is left to be used. The markers are walked by PositionCount, so the
// layout must still give the count they were spawned with.
void TQStringSet::Destroy() {
    for (int p = 0; p < PositionCount(); ++p) {
        TQFretMarker& marker = m_markers[p];
        if (marker.entity != tun::kInvalidEntityID) m_world.Despawn(marker.entity);
        marker = TQFretMarker();
    }
    auto release = [this](TQEffectSlot& slot) {
        for (tun::EntityID entity : slot.entities) {
            if (entity != tun::kInvalidEntityID) m_world.Despawn(entity);
        }
        slot = TQEffectSlot();
    };
    for (auto& fret : m_stringErrors) {
        for (TQEffectSlot& slot : fret) release(slot);
    }
    for (TQEffectSlot& slot : m_wrongFrets) release(slot);
}

void TQStringSet::SpawnMarker(TQFretMarker& marker) {
    // A marker that already has an entity keeps it, so running the stage again does not spawn a
    // second one.
    if (marker.entity == tun::kInvalidEntityID) marker.entity = m_world.SpawnFromPool(kMarkerModel);
}

//===-- Feedback effects ----------------------------------------------------===//

void TQEffectSlot::Trigger(int32_t side, double now) {
    pending = true;
    requested = kOn;
    requestedSide = side;
    // The mark stays for three seconds of master time. A new trigger for the same side while it is
    // on only moves the end: triggered at 10 and again at 12, it goes at 15 instead of 13 and its
    // sequence is not restarted.
    endTime = now + 3.0;
}

void TQEffectSlot::RequestOff() {
    pending = true;
    requested = kOff;
}

// The frets whose markers the fret events name, held to the records.
int TQStringSet::EffectFretCount() const {
    // This is the layout's fretCount, not the fretSlotCount that FretCount uses; events are
    // checked against it, while frames and string locators go by the other.
    const int count = m_owner.GetLayout().fretCount;
    return count > kTQMaxFretPositions ? kTQMaxFretPositions : count;
}

// `position` counts markers from 0. Only the last request before the next update counts, as there
// is one field for it.
void TQStringSet::OneShot(int position, int32_t kind) {
    if (position < 0 || position >= kTQMaxFretPositions) return;
    m_markers[position].active = true;
    m_markers[position].oneShotRequested = kind;
}

// Neighbouring frets share a marker, so previews are counted. With frets 3 and 4 both previewed,
// marker 3 has a count of 2; releasing fret 3 turns marker 2 off and leaves marker 3 lit for fret
// 4.
void TQStringSet::AddPreview(int position) {
    if (position < 0 || position >= kTQMaxFretPositions) return;
    TQFretMarker& marker = m_markers[position];
    // Two previews on one marker are normal, one from each side; a third sets the warning but is
    // still counted.
    if (marker.previewCount > 1) m_warnings |= kWarnPreviewTwice;
    if (marker.previewCount < 255) ++marker.previewCount;
    marker.active = true;
    marker.previewRequested = TQFretMarker::kPreviewOn;
}

void TQStringSet::ReleasePreview(int position) {
    if (position < 0 || position >= kTQMaxFretPositions) return;
    TQFretMarker& marker = m_markers[position];
    // A release without a matching add is only noted, so the count cannot wrap below zero.
    if (marker.previewCount == 0) {
        m_warnings |= kWarnPreviewUnderflow;
        return;
    }
    if (--marker.previewCount == 0) {
        marker.active = true;
        marker.previewRequested = TQFretMarker::kPreviewOff;
    }
}

// Turns a game event into requests on markers or effect slots. A case that handled its event
// returns; a `break` means the fret or string was out of range and falls through to the warning at
// the end.
void TQStringSet::OnFretEvent(int32_t kind, int32_t fret, int32_t string, float value) {
    // One bit for each kind. The range check is needed because shifting a 32-bit value by a
    // negative amount or by 32 and more is undefined.
    const uint32_t warning = kind >= 0 && kind < 32 ? 1u << kind : 0u;
    const int frets = EffectFretCount();
    // Fret n uses markers n - 1 and n, so n itself must also be a valid position index.
    const bool markerFret = fret >= 1 && fret <= frets && fret < PositionCount();
    const bool frameFret = fret >= 1 && fret <= FretCount();
    const TQNotewayLayout& layout = m_owner.GetLayout();
    switch (kind) {
    case kPreviewAdd:
    case kPreviewRelease:
        if (!markerFret) break;
        for (int position : {fret - 1, fret}) kind == kPreviewAdd ? AddPreview(position) : ReleasePreview(position);
        return;
    case kSuccess:
    case kSuccessAlso:
    case kFail:
        if (!markerFret) break;
        OneShot(fret - 1, kind == kFail ? TQFretMarker::kFail : TQFretMarker::kSuccess);
        OneShot(fret, kind == kFail ? TQFretMarker::kFail : TQFretMarker::kSuccess);
        return;
    case kSuccessSpan:
        if (!markerFret) break;
        // For fret 5 the span covers frets 5 to 8, so markers 4 and 8 light up.
        OneShot(fret - 1, TQFretMarker::kSuccess);
        // A four-fret span: its far marker only where the highway has one.
        if (fret + 3 < PositionCount()) OneShot(fret + 3, TQFretMarker::kSuccess);
        return;
    case kWrongFret: {
        if (!frameFret) break;
        // The sign of the value picks the end of the fret, and the left-handed highway turns it
        // round: 0.5 gives side 1 for the right hand and side 0 for the left. Zero is side 1 for
        // both.
        const bool far = layout.leftHanded != 0 ? value <= 0.0f : value >= 0.0f;
        m_wrongFrets[fret - 1].Trigger(far ? 1 : 0, m_world.GetMasterTime());
        return;
    }
    case kStringError: {
        // A string beyond the highway's strings has no slot to light.
        const int strings = layout.stringCount < kTQMaxStrings ? layout.stringCount : kTQMaxStrings;
        if (!frameFret || string < 1 || string > strings) break;
        float side = value;
        // The side is turned only when the strings are inverted and the orientation flag is set
        // too: -0.5 then becomes 0.5 and lights side 1. A zero value is side 1 either way.
        if (layout.invertedStrings != 0 && layout.orientationFlag != 0) side = -side;
        m_stringErrors[fret - 1][string - 1].Trigger(side < 0.0f ? 0 : 1, m_world.GetMasterTime());
        return;
    }
    default: return;  // 6 and 7 ask for nothing
    }
    m_eventWarnings |= warning;
}

// Lights the two outer markers of a span given in either order: 7 and 4 are swapped to 4 and 7 and
// light markers 3 and 7. A fret out of range lights nothing and sets the warning for that end.
void TQStringSet::SuccessSpan(int32_t firstFret, int32_t lastFret) {
    const int frets = EffectFretCount();
    if (firstFret < 1 || firstFret > frets) {
        m_warnings |= kWarnSpanFirst;
        return;
    }
    if (lastFret < 1 || lastFret > frets) {
        m_warnings |= kWarnSpanLast;
        return;
    }
    if (lastFret < firstFret) std::swap(firstFret, lastFret);
    OneShot(firstFret - 1, TQFretMarker::kSuccess);
    if (lastFret < PositionCount()) OneShot(lastFret, TQFretMarker::kSuccess);
}

// Asks the string errors and wrong-fret marks to go; they are hidden by the next UpdateEffects,
// not here. The fret markers' one-shots and previews are not touched.
void TQStringSet::AllEffectsOff() {
    for (auto& fret : m_stringErrors) {
        for (TQEffectSlot& slot : fret) {
            if (slot.requested != TQEffectSlot::kOff) slot.RequestOff();
        }
    }
    for (TQEffectSlot& slot : m_wrongFrets) {
        if (slot.requested != TQEffectSlot::kOff) slot.RequestOff();
    }
}

void TQStringSet::ClearEffectsByKind(int32_t kind) {
    // Other kinds are ignored. This one takes the string errors off along with the wrong-fret
    // marks.
    if (kind == kWrongFret) AllEffectsOff();
}

template <typename Apply>
void TQStringSet::StepSlot(TQEffectSlot& slot, Apply apply) {
    // A slot takes one step per update. Any difference in state or side calls `apply`, again at
    // each update until it succeeds. An applied mark stays pending so that its end time is
    // watched; at the end only the request is made, the following update hides the mark, and the
    // one after that clears `pending`.
    if (!slot.pending) return;
    if (slot.requested != slot.applied || slot.requestedSide != slot.appliedSide) {
        apply();
    } else if (slot.requested != TQEffectSlot::kOn) {
        slot.pending = false;
    } else if (m_world.GetMasterTime() >= slot.endTime) {
        slot.RequestOff();
    }
}

// Both entities of a mark, at its two points, playing the side's sequence.
void TQStringSet::ApplyMark(TQEffectSlot& slot, const tov::Point3* points, bool wrongFret) {
    if (slot.requested != slot.applied) {
        if (slot.requested == TQEffectSlot::kOff) {
            // The entities are hidden and kept, so the next trigger of this slot needs no new
            // spawn.
            for (tun::EntityID entity : slot.entities) {
                if (entity != tun::kInvalidEntityID) m_world.SetShown(entity, false);
            }
            slot.applied = TQEffectSlot::kOff;
            // Side 2 is one that no fret event asks for, so the next trigger differs from it and
            // plays its sequence even on the side shown before.
            slot.requestedSide = slot.appliedSide = 2;
        } else {
            // An entity that was spawned by an earlier try is kept, so a retry asks only for the
            // missing one.
            for (tun::EntityID& entity : slot.entities) {
                if (entity != tun::kInvalidEntityID) continue;
                entity = wrongFret ? m_world.SpawnByModelName(kTQWrongFretModelName) : m_world.SpawnFromPool(kStringErrorModel);
                // Still pending: the next update tries again.
                if (entity == tun::kInvalidEntityID) return;
            }
            slot.applied = slot.requested;
        }
    }
    // Reached with the mark on and a new side: on first showing, or when a trigger changes the
    // side of a mark already on. The second case reuses the entities and only plays the other
    // sequence.
    if (slot.applied != TQEffectSlot::kOn || slot.requestedSide == slot.appliedSide) return;
    for (int i = 0; i < 2; ++i) {
        const tun::EntityID entity = slot.entities[i];
        m_world.SetShown(entity, true);
        m_world.WritePoint3(entity, kPosition, points[i]);
        // The old animation is cleared before the new sequence starts, as the entity may still
        // hold the pose of its last use.
        TQResetEntityAnimation(m_world, entity);
        const char* name = wrongFret ? (slot.requestedSide == 1 ? "Error_Tail_On" : "Error_Tip_On")
                                     : (slot.requestedSide == 1 ? "Error_B_On" : "Error_A_On");
        TQPlayEntitySequence(m_world, entity, name, 1.0f, false);
    }
    slot.appliedSide = slot.requestedSide;
}

// Moves one marker by one step. A new one-shot goes first, then a running one, then a changed
// preview, then a running preview; only when none of these applies is the marker done. The order
// lets a success or failure cut into a preview.
void TQStringSet::StepFeedbackMarker(int position) {
    TQFretMarker& marker = m_markers[position];
    const tun::EntityID entity = marker.entity;
    bool done = true;
    auto start = [&](TQAnimationChannel& channel, const char* name, float speed, bool reset) {
        m_world.WriteBool(entity, kMarkerFlag, false);
        if (reset) TQResetEntityAnimation(m_world, entity);
        channel.sequence = TQPlayEntitySequence(m_world, entity, name, speed, true);
        channel.active = channel.sequence != kTQNoSequence;
        if (channel.active) {
            ++channel.startCount;
            channel.started = true;
        }
    };
    auto stop = [&](TQAnimationChannel& channel) {
        if (!channel.started) return;
        TQStopEntitySequence(m_world, entity, channel.sequence);
        channel.started = false;
    };
    if (marker.oneShotRequested != marker.oneShotApplied) {
        marker.oneShotStart = m_world.GetRealTime();
        // Both channels are stopped before the start below, which overwrites the one-shot's
        // sequence id; the old sequence could not be stopped by its id after that.
        stop(marker.preview);
        stop(marker.oneShot);
        const bool success = marker.oneShotRequested == TQFretMarker::kSuccess;
        const float speed = TQReadEntityRate(m_world, entity, success ? 0xEB595D68 : 0x4C7EB2B2, 1.0f);
        start(marker.oneShot, success ? "FX_Success_Single" : "FX_Fail_Single", speed, true);
        // Clearing both sides uses the request up, so the same kind asked again counts as new and
        // restarts the animation, even while the last one is still running.
        marker.oneShotRequested = marker.oneShotApplied = TQFretMarker::kNoOneShot;
        done = false;
    } else if (marker.oneShot.started) {
        if (TQIsSequenceFinished(m_world, entity, marker.oneShot.sequence)) {
            stop(marker.oneShot);
            // Whatever the preview asks for is shown again.
            marker.previewApplied = TQFretMarker::kPreviewNone;
        }
        done = false;
    } else if (marker.previewRequested != marker.previewApplied) {
        stop(marker.preview);
        const bool on = marker.previewRequested == TQFretMarker::kPreviewOn;
        start(marker.preview, on ? "FX_AnchorPreview_On" : "FX_AnchorPreview_Off", 1.0f, false);
        // If the sequence could not be played, the preview stays unapplied and is tried again at
        // the next update.
        if (marker.preview.active) marker.previewApplied = marker.previewRequested;
        marker.previewStart = m_world.GetRealTime();
        done = false;
    } else if (marker.preview.started) {
        if (TQIsSequenceFinished(m_world, entity, marker.preview.sequence)) stop(marker.preview);
        done = false;
    }
    m_world.WriteBool(entity, kMarkerFlag, false);
    // The marker sleeps until an event or a reset makes it active again. Its idle glow comes back
    // only now, and not under a preview that is on, since the flag is held off while any feedback
    // plays.
    if (done) {
        marker.active = false;
        if (marker.previewApplied != TQFretMarker::kPreviewOn) m_world.WriteBool(entity, kMarkerFlag, marker.idleGlow != 0);
    }
}

// Carries out what the events asked for; until it runs, no request is visible. It needs the
// locators and frames that Setup collects.
void TQStringSet::UpdateEffects() {
    const int frets = FretCount();
    for (int f = 1; f <= frets; ++f) {
        for (int s = 1; s <= kTQMaxStrings; ++s) {
            TQEffectSlot& slot = m_stringErrors[f - 1][s - 1];
            StepSlot(slot, [&]() {
                const TQFretStringLocators& entry = m_frets[f - 1].strings[s - 1];
                // Without locators nothing is applied, so the request stays pending and is tried
                // again at the next update.
                if (!entry.valid) return;
                const tov::Point3 points[2] = {WorldOf(entry.p1), WorldOf(entry.p2)};
                ApplyMark(slot, points, false);
            });
        }
    }
    for (int p = 0; p < PositionCount(); ++p) {
        // Invalid positions have no marker from Setup to animate, so requests stored on them are
        // passed over here.
        if (m_locators[p].valid && m_markers[p].active) StepFeedbackMarker(p);
    }
    for (int f = 1; f <= frets; ++f) {
        TQEffectSlot& slot = m_wrongFrets[f - 1];
        StepSlot(slot, [&]() {
            if (!m_frames[f - 1].valid) return;
            const tov::Point3 points[2] = {m_frames[f - 1].sideA, m_frames[f - 1].sideB};
            ApplyMark(slot, points, true);
        });
    }
}
