/*
 * Ties a song's chart to the highway on screen: it steps the loading of the visuals, passes song
 * time on, and keeps the items that stand for gems, spans and beat lines. Loading runs from Start
 * through StepLoading until that returns false; before the lanes are filled, gems get no item. An
 * item sits on an entity, is moved by UpdateItems, and is unbound before its entity goes back. The
 * nested look host lets the items' looks reach lanes, frets and audio, and holds down the number
 * of live looks a model.
 */
#include "game/presentation/highway/SongHighway.h"

#include <algorithm>
#include <cmath>

#include "engine/main/scene/KyNode.h"
#include "game/play/PhraseLevels.h"
#include "game/play/SongData.h"
#include "game/presentation/highway/GemModels.h"
#include "game/presentation/highway/GemParts.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/InstrumentChoice.h"
#include "game/presentation/highway/NotewayPart.h"
#include "game/presentation/highway/NotewayStrings.h"
#include "game/presentation/highway/PresentationHelpers.h"
#include "game/presentation/highway/StringSet.h"

namespace {

// Keeps NaN and infinity out of stored times and values; each caller picks its own fallback.
float Finite(float value, float otherwise) { return std::isfinite(value) ? value : otherwise; }

}  // namespace

TQSongHighway::TQSongHighway(ITQHighwayWorld& world, tun::EntityID game)
    : m_world(world), m_game(game), m_visuals(world) {
    m_visuals.SetHost(this);
}

TQSongHighway::~TQSongHighway() {
    // Items give their entities back while the world still answers.
    for (auto& [gem, slot] : m_gemItems) ReleaseItem(*slot.item);
    for (auto& line : m_beatLines) ReleaseItem(*line.item);
    for (auto& [entity, slot] : m_spans) ReleaseItem(*slot.item);
    // Cleared only after the releases, because a slot may own the item that is being released.
    m_gemItems.clear();
    m_beatLines.clear();
    m_spans.clear();
    // The visuals go last, as the items' shared context points into their layout and frets.
    m_visuals.Destroy();
}

void TQSongHighway::SetChart(const TQSongData* chart) {
    // The chart is borrowed, not copied. AttachGem finds a note by its address in it, so it must
    // stay alive and unmoved while it is set.
    m_songChart = chart;
    m_chart.phrases.clear();
    m_hasChart = chart != nullptr;
    if (chart == nullptr) return;
    for (const TQChartPhraseIteration& iteration : chart->phraseIterations) {
        TQHighwayPhrase phrase;
        phrase.start = Finite(iteration.startTime, 0.0f);
        // An end that is not a number falls back to the start, which makes the phrase empty.
        phrase.end = Finite(iteration.endTime, phrase.start);
        m_chart.phrases.push_back(phrase);
    }
}

void TQSongHighway::Init() {
    m_visuals.BindGameEntity(m_game);
    m_lanes.SetHighlightFirst(this);
    m_lanes.highlight->Init();
    m_handMarkers.ReadSettings();
    m_handMarkers.Reset();
}

void TQSongHighway::Start() {
    m_visuals.StartBuild();
    // State 1 keeps lanes and frets from the items until the lanes reach state 2. Clearing
    // m_markersSent makes StepLoading find and send the camera markers of the new build.
    m_lanes.state = 1;
    m_markersSent = false;
    // The items' models and their looks load with the highway, so the first
    // gems have them.
    for (const TQGemModelEntry& model : TQGemModels()) m_world.RequestModel(model.name);
    for (const std::string& name : TQFeedbackLookModelNames()) m_world.RequestModel(name);
}

void TQSongHighway::SetCamera(tun::EntityID camera) {
    if (camera == m_camera) return;
    m_camera = camera;
    // Before the markers have been sent the camera is only remembered, and StepLoading sends them
    // to it later.
    if (m_markersSent) m_visuals.SendCameraMarkers(m_visuals.GetCameraMarkers(), m_camera);
}

// Called repeatedly while loading; true means there is more to do. Once the build returns 0, the
// lanes are filled and the markers sent, each behind its own test, so further calls do not repeat
// finished work.
bool TQSongHighway::StepLoading() {
    if (m_visuals.Build() != 0) return true;
    if (m_lanes.state != 2) m_lanes.Fill(m_visuals);
    if (!m_markersSent) {
        TQCameraMarkers& markers = m_visuals.GetCameraMarkers();
        m_visuals.FindCameraMarkers(m_world.GetActorRoot(m_visuals.GetHighwayEntity()), markers);
        m_visuals.SendCameraMarkers(markers, m_camera);
        m_markersSent = true;
    }
    return false;
}

// Neither stage 0 nor stage 9 counts as busy; 9 is the one UpdateLayers waits for.
bool TQSongHighway::IsBusy() { return m_visuals.GetStage() != 0 && m_visuals.GetStage() != 9; }

void TQSongHighway::ShowGameplayParts(uint32_t mask, float time, bool shown) {
    if (shown) m_visuals.ShowParts(mask, time);
    else m_visuals.HideParts(mask, time);
}

void TQSongHighway::ShowLanes() { m_lanes.Fill(m_visuals); }

void TQSongHighway::ResetStrings() { m_visuals.ResetStrings(); }

void TQSongHighway::ResetMarkers() { m_visuals.ResetFretMarkers(); }

// The time is stored at any stage, but the layers move only at stage 9. std::fmax passes over a
// NaN, so a song length that is not a number, or one already passed, shrinks the markers' window
// to songTime itself.
void TQSongHighway::UpdateLayers(float songTime) {
    m_songTime = songTime;
    if (m_visuals.GetStage() != 9) return;
    m_visuals.GetStrings().Update();
    m_visuals.GetFrets().UpdateEffects();
    m_lanes.highlight->Update(songTime);
    // The markers come once the highway stands, and follow the song to its end.
    if (m_handMarkers.Create() == 0 && m_handChart != nullptr)
        m_handMarkers.UpdateForTimeWindow(songTime, std::fmax(songTime, m_handChart->songLength));
}

void TQSongHighway::Unload() {
    m_handMarkers.Release();
    m_visuals.Destroy();
    // From the next BindItemGame on, items get no lanes or frets until the lanes are filled again.
    m_lanes.state = 1;
}

void TQSongHighway::OnAnchorChanged(int32_t previous, int32_t current) {
    (void)previous;  // the highlight keeps its own
    // A negative fret stands for no anchor.
    if (current < 0) m_lanes.highlight->ClearAnchor();
    else m_lanes.highlight->SetAnchor(current);
}

void TQSongHighway::FadeAnchor(int32_t fret, float seconds) {
    (void)fret;
    (void)seconds;  // the highlight's off steps keep their own times
    m_lanes.highlight->ClearAnchor();
}

// Markers are indexed by string. On false the state is left untouched, also when the marker exists
// but has no entity.
bool TQSongHighway::ReadStringMarker(int32_t string, TQStringMarkerState& state) {
    const std::vector<TQFretHandMarker>& markers = m_handMarkers.GetMarkers();
    if (string < 0 || size_t(string) >= markers.size()) return false;
    const TQFretHandMarker& marker = markers[size_t(string)];
    if (marker.entity == tun::kInvalidEntityID) return false;
    state.mode = marker.mode;
    state.kind = marker.kind;
    // A number the entity does not carry (its model's default) shows none.
    state.number = 0;
    m_world.ReadInt32(marker.entity, TQFretHandMarkers::kFingerProperty, state.number);
    return true;
}

// The returned sequence can be passed as replacing in the next call, which stops it before the new
// one starts. With an unusable string, name or entity the result is kTQNoSequence and the old
// sequence is not stopped.
int32_t TQSongHighway::PlayStringMarkerAnimation(int32_t string, const char* name,
                                                 int32_t replacing) {
    const std::vector<TQFretHandMarker>& markers = m_handMarkers.GetMarkers();
    if (string < 0 || size_t(string) >= markers.size() || name == nullptr) return kTQNoSequence;
    const tun::EntityID entity = markers[size_t(string)].entity;
    if (entity == tun::kInvalidEntityID) return kTQNoSequence;
    if (replacing != kTQNoSequence) TQStopEntitySequence(m_world, entity, replacing);
    return TQStartEntitySequence(m_world, entity, name, 1.0f, 1.0f, 0.0f);
}

int32_t TQSongHighway::GetIterationLevel(int32_t iteration) {
    // Without level data every iteration reports level 0.
    return m_handLevels != nullptr ? m_handLevels->GetPhraseIterationLevel(iteration) : 0;
}

TQInstrumentRecord TQSongHighway::GetInstrument() {
    TQInstrumentRecord record;
    const int32_t player = m_visuals.GetOptionsPlayer();
    record.guitarClass = static_cast<int32_t>(TQGetPlayerGuitarClass(m_world, player));
    record.guitarSimulated = TQIsGuitarSimulated(m_world, player);
    record.supplied = true;
    return record;
}

int32_t TQSongHighway::GetStringCount() { return m_visuals.GetLayout().stringCount; }

bool TQSongHighway::IsLeftHanded() {
    // Until the build has read the layout from the instrument's model (a
    // command may come while the highway loads), the hand is the option the
    // model is spawned for.
    if (!m_visuals.HasReadLayout())
        return TQIsLeftHandedPlayer(m_world, m_visuals.GetOptionsPlayer());
    return m_visuals.GetLayout().leftHanded != 0;
}

bool TQSongHighway::IsMirrored() { return !m_visuals.GetLayout().IsReversed(); }

void TQSongHighway::GetFretPosition(int32_t fret, bool farSide, float (&position)[3]) {
    tov::Point3 at;
    TQStringSet& frets = m_visuals.GetFrets();
    const bool found = farSide ? frets.GetFretBarPosition(fret, false, at) : frets.GetNearFretBarPosition(fret, at);
    // A fret that is not found gives the default point, so position is filled either way.
    if (!found) at = tov::Point3();
    position[0] = at.x;
    position[1] = at.y;
    position[2] = at.z;
}

void TQSongHighway::SetStringHighlight(int32_t string, bool on) {
    m_visuals.GetStrings().PlayStringAction(string, on ? "Turn_On" : "Turn_Off", 0, 0);
}

void TQSongHighway::PluckString(int32_t string, uint32_t first, uint32_t second) {
    m_visuals.GetStrings().PlayStringAction(string, "Pluck", static_cast<int32_t>(first), static_cast<int32_t>(second));
}

// Pegs run the other way on a left-handed layout: of six, peg 0 becomes 5 and peg 4 becomes 1. A
// peg outside the string count gives -1, which PlayPegAction takes as nothing to do.
int32_t TQSongHighway::PegIndex(int32_t peg) const {
    const int32_t count = m_visuals.GetLayout().stringCount;
    if (peg < 0 || peg >= count) return -1;
    return m_visuals.GetLayout().leftHanded ? count - peg - 1 : peg;
}

void TQSongHighway::PlayPegAction(int32_t peg, const char* action) {
    const int32_t index = PegIndex(peg);
    if (index < 0) return;
    const TQPegRecord* record = m_visuals.GetInstrument().pegSet.GetPeg(index);
    if (record != nullptr && record->entity != tun::kInvalidEntityID) {
        m_visuals.ApplyPegAction(action != nullptr ? action : "", record);
    }
}

bool TQSongHighway::HasPegArrow(int32_t peg) {
    return peg >= 0 && peg < GetStringCount() &&
           m_visuals.GetInstrument().pegSet.GetArrowEntity(peg) != tun::kInvalidEntityID;
}

void TQSongHighway::PlayPegArrowAction(int32_t peg, const char* action, float speed) {
    if (peg < 0 || peg >= GetStringCount()) return;
    TQPegSet& pegs = m_visuals.GetInstrument().pegSet;
    // The arrow has to be shown before anything plays on it, and its animation is reset so that
    // the action does not start on top of an earlier one.
    if (!pegs.ShowArrow(m_world, peg)) return;
    const tun::EntityID arrow = pegs.GetArrowEntity(peg);
    TQResetEntityAnimation(m_world, arrow);
    TQPlayEntitySequence(m_world, arrow, action != nullptr ? action : "", Finite(speed, 1.0f), false);
}

void TQSongHighway::HidePegArrow(int32_t peg) { m_visuals.GetInstrument().pegSet.HideArrow(m_world, peg); }

void TQSongHighway::PrepareStringLayer() {
    if (m_visuals.GetLayout().stringsOption != 0) m_visuals.GetStrings().ShowAllDim();
}

void TQSongHighway::ResetStringLayerForPlay() { m_visuals.ResetStrings(); }

void TQSongHighway::StepStrings() { m_visuals.GetStrings().Update(); }

void TQSongHighway::StartSustainEffect(int32_t string, float intensity) {
    // The port names no fret: the sustain plays on the fret it already has,
    // or on the first.
    const TQStringVisual* record = m_visuals.GetStrings().GetStringVisual(string);
    // A record at fret 7 keeps 7; no record, or a fret of 0 or below, gives 1.
    const int32_t fret = record != nullptr && record->sustainFret > 0 ? record->sustainFret : 1;
    m_visuals.GetStrings().SetSustain(string, fret, Finite(intensity, 0.0f));
}

void TQSongHighway::ResetSustainEffect(int32_t string) { m_visuals.GetStrings().ResetSustainEffect(string); }

void TQSongHighway::ShowBend(int32_t string, int32_t fret, float value, int32_t mode, float time) {
    // Mode 1 shows the target on the ghost string, mode 0 the bend reached.
    const float seconds = Finite(time, 0.0f);
    // The rate is the inverse of the time: 0.25 s gives 4 a second. A time that is zero, negative
    // or not a number cannot be inverted usefully and gives 1000, a bend that is all but
    // immediate.
    const float rate = seconds > 0.0f ? 1.0f / seconds : 1000.0f;
    m_visuals.GetStrings().StartBend(string, fret, Finite(value, 0.0f), mode == 1, rate);
}

bool TQSongHighway::IsBendDisplayActive(int32_t string) {
    const TQStringVisual* ghost = m_visuals.GetStrings().GetGhostVisual(string);
    // A bendFret of -1 marks a ghost string with no bend on it.
    return ghost != nullptr && ghost->bendFret != -1;
}

// Changes a bend already on the ghost string and keeps its fret; without one it does nothing.
void TQSongHighway::SetBendDisplay(int32_t string, float value, float time) {
    const TQStringVisual* ghost = m_visuals.GetStrings().GetGhostVisual(string);
    if (ghost == nullptr || ghost->bendFret == -1) return;
    ShowBend(string, ghost->bendFret, value, 1, time);
}

//===--- [SECTION] items --------------------------------------------------===//

void TQSongHighway::BindItemGame() {
    // Refreshed by the calls that build or update items, since lanes, chart and layout may have
    // changed since the last one. Lanes and frets are given out only at lane state 2, so callers
    // test lanes for null before they build. Without a chart the last tuning stays, and
    // averageBeat and iterationLevels are not touched here.
    m_itemGame.world = &m_world;
    m_itemGame.lanes = m_lanes.state == 2 ? &m_lanes : nullptr;
    m_itemGame.strings = m_lanes.state == 2 ? &m_visuals.GetFrets() : nullptr;
    m_itemGame.layout = &m_visuals.GetLayout();
    m_itemGame.chart = m_songChart;
    m_itemGame.lookHost = &m_lookHost;
    if (m_songChart != nullptr) m_itemGame.tuningCode = m_songChart->tuning;
}

// A slot with a null item tells the caller that the spawn failed and there is nothing to release.
TQSongHighway::ItemSlot TQSongHighway::NewItem(uint32_t modelId) {
    const tun::EntityID entity = SpawnItemEntity(modelId);
    return entity == tun::kInvalidEntityID ? ItemSlot{} : ItemOn(entity);
}

tun::EntityID TQSongHighway::SpawnItemEntity(uint32_t modelId) {
    const tun::EntityID entity = m_world.SpawnFromPool(modelId);
    // An item starts out shown; the pool's entity is made to agree. Its
    // meshes take the frame's fade mask, as its parts' do.
    if (entity != tun::kInvalidEntityID) {
        m_world.SetShown(entity, true);
        m_world.PrepareFadeMeshes(entity);
    }
    return entity;
}

// Uses the item the world has for the entity, else makes one the slot owns. Moving the slot into a
// container keeps the raw pointer good, because the unique_ptr hands over the same heap object.
TQSongHighway::ItemSlot TQSongHighway::ItemOn(tun::EntityID entity) {
    ItemSlot slot;
    slot.item = m_world.GetBeatItem(entity);
    if (slot.item == nullptr) {
        slot.owned = std::make_unique<TQBeatItem>();
        slot.item = slot.owned.get();
    }
    slot.item->SetEntity(entity);
    return slot;
}

// The id is read before Unbind, so the despawn does not depend on what Unbind leaves in the item.
// Callers erase the slot only afterwards, as it may own the item.
void TQSongHighway::ReleaseItem(TQBeatItem& item) {
    const tun::EntityID entity = item.GetEntityID();
    item.Unbind();
    if (entity != tun::kInvalidEntityID) m_world.Despawn(entity);
}

// Returns true in every case. Without lanes, note record or chart, or when the spawn or the build
// fails, the gem has no item, and the calls that look one up pass it over.
bool TQSongHighway::AttachGem(TQGem& gem, uint32_t modelId) {
    // The gem is judged whether or not the highway can show it.
    BindItemGame();
    // A gem attached again replaces its item; the old one's entities go back.
    ReleaseGem(gem);
    if (m_itemGame.lanes == nullptr || gem.noteRecord == nullptr || m_songChart == nullptr) return true;
    const TQChartNote& note = *gem.noteRecord;
    int32_t level = -1, index = -1;
    for (size_t l = 0; l < m_songChart->levels.size() && level < 0; ++l) {
        const auto& notes = m_songChart->levels[l].notes;
        // The note is found by address and not by value, so the record must point into the chart
        // given to SetChart. The third note of levels[2] gives level 2 and index 2; an address in
        // no level ends the attachment.
        if (!notes.empty() && &note >= notes.data() && &note < notes.data() + notes.size()) {
            level = int32_t(l);
            index = int32_t(&note - notes.data());
        }
    }
    if (level < 0) return true;
    // The level a phrase iteration's gems were made at.
    if (note.iteration >= 0 && note.iteration < TQBeatGame::kLevelTableSize) {
        auto& levels = m_itemGame.iterationLevels;
        // Growing the table fills the gap with this level as well: from an empty table, iteration
        // 3 at level 2 makes four entries of 2. A later gem overwrites the entry of its own
        // iteration.
        if (levels.size() <= size_t(note.iteration)) levels.resize(size_t(note.iteration) + 1, level);
        levels[size_t(note.iteration)] = level;
    }
    ItemSlot slot = NewItem(modelId);
    TQBeatItem* item = slot.item;
    if (item == nullptr) return true;
    bool built = false;
    // A template index of 0 or more makes a chord, a negative one a single note. An index past the
    // template table builds nothing, and the item is released below.
    if (note.chordTemplate >= 0 && size_t(note.chordTemplate) < m_songChart->chordTemplates.size())
        built = item->BuildChord(m_itemGame, m_songChart->chordTemplates[size_t(note.chordTemplate)], level, index,
                                 note);
    else if (note.chordTemplate < 0)
        built = item->BuildNote(m_itemGame, note);
    if (!built) {
        ReleaseItem(*item);
        return true;
    }
    // Stored only after a successful build, so the map holds no half-made item.
    m_gemItems[&gem] = std::move(slot);
    return true;
}

bool TQSongHighway::SpawnBeatMarker(uint32_t modelId, const TQChartBeat& beat) {
    BindItemGame();
    // Tested before the spawn, so a refusal leaves no entity to give back.
    if (m_itemGame.lanes == nullptr) return false;
    ItemSlot line = NewItem(modelId);
    if (line.item == nullptr) return false;
    line.item->SetupTimeLine(m_itemGame, beat.time);
    m_beatLines.push_back(std::move(line));
    return true;
}

// Unlike AttachGem this reports failure, since the gem's window is read from the item after
// BuildSpan has run. The slot goes into m_gemItems, so ReleaseGem lets it go and not ReleaseSpan.
bool TQSongHighway::AttachMarkerGem(TQGem& gem, uint32_t modelId, int32_t value, const TQChartNote* /*record*/,
                                    float first, float second) {
    BindItemGame();
    ReleaseGem(gem);
    if (m_itemGame.lanes == nullptr) return false;
    ItemSlot slot = NewItem(modelId);
    if (slot.item == nullptr) return false;
    if (!slot.item->BuildSpan(m_itemGame, value, first, second)) {
        ReleaseItem(*slot.item);
        return false;
    }
    // The judge's window is the span's own.
    gem.InitOther(first, slot.item->timing.early, slot.item->timing.late);
    m_gemItems[&gem] = std::move(slot);
    return true;
}

// Puts a span on an entity the caller already has. A second call for the same entity reuses its
// item with the new bounds. The slot stays even when there are no lanes yet or the build fails, so
// ReleaseSpan can still unbind the item.
bool TQSongHighway::BuildSpan(tun::EntityID entity, int32_t fret, float start, float end) {
    BindItemGame();
    if (entity == tun::kInvalidEntityID) return false;
    auto found = m_spans.find(entity);
    if (found == m_spans.end()) {
        ItemSlot slot = ItemOn(entity);
        if (slot.item == nullptr) return false;
        found = m_spans.emplace(entity, std::move(slot)).first;
    }
    if (m_itemGame.lanes == nullptr) return false;
    return found->second.item->BuildSpan(m_itemGame, fret, start, end);
}

void TQSongHighway::ReleaseSpan(tun::EntityID entity) {
    auto found = m_spans.find(entity);
    if (found == m_spans.end()) {
        // An entity that has no span item is despawned all the same.
        m_world.Despawn(entity);
        return;
    }
    ReleaseItem(*found->second.item);
    m_spans.erase(found);
}

// The pointer holds only until the span is released.
TQBeatItem* TQSongHighway::FindSpan(tun::EntityID entity) {
    auto found = m_spans.find(entity);
    return found == m_spans.end() ? nullptr : found->second.item;
}

TQBeatItem* TQSongHighway::FindItem(const TQGem& gem) {
    auto found = m_gemItems.find(&gem);
    return found == m_gemItems.end() ? nullptr : found->second.item;
}

void TQSongHighway::OnGemJudged(TQGem& gem, bool hit) {
    if (TQBeatItem* item = FindItem(gem)) {
        // A span is a zone, not a note: it shows no verdict.
        if (item->isSpan)
            item->judged = true;
        else if (hit)
            item->OnHit();
        else
            item->OnMiss();
    }
}

void TQSongHighway::OnFretEvent(int32_t kind, int32_t fret, int32_t string, float value) {
    m_visuals.GetFrets().OnFretEvent(kind, fret, string, value);
}

void TQSongHighway::SuccessSpan(int32_t firstFret, int32_t lastFret) {
    m_visuals.GetFrets().SuccessSpan(firstFret, lastFret);
}

void TQSongHighway::AllEffectsOff() { m_visuals.GetFrets().AllEffectsOff(); }

void TQSongHighway::UpdateItems(float songTime, float displayTime, float averageBeat) {
    BindItemGame();
    // A beat length that is zero, negative or not a number leaves the last good one in use.
    if (std::isfinite(averageBeat) && averageBeat > 0.0f) m_itemGame.averageBeat = averageBeat;
    if (!std::isfinite(songTime) || !std::isfinite(displayTime)) return;
    // Must come before the items run: RegisterResultLook compares update numbers to tell the looks
    // of this update from earlier ones.
    m_lookHost.NextUpdate();
    for (auto& [gem, slot] : m_gemItems) slot.item->Update(songTime, displayTime);
    // Spans stay until their zone leaves the window: their owner lets them go.
    for (auto& [entity, slot] : m_spans) slot.item->Update(songTime, displayTime);
    // Beat lines are the highway's own: they go once they have passed.
    for (size_t i = 0; i < m_beatLines.size();) {
        TQBeatItem& line = *m_beatLines[i].item;
        line.Update(songTime, displayTime);
        if (line.IsRecyclable(songTime)) {
            // Released before the erase, which may destroy the item. The index stays put here,
            // because the erase moves the next line into this place.
            ReleaseItem(line);
            m_beatLines.erase(m_beatLines.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

bool TQSongHighway::IsGemRecyclable(const TQGem& gem, float t) {
    auto found = m_gemItems.find(&gem);
    // A gem without an item has nothing left on the highway and can go at once.
    if (found == m_gemItems.end()) return true;
    // A gem booked without a verdict shown (passed over, the song's end) is
    // judged as far as its item goes.
    if (gem.isDone) found->second.item->judged = true;
    return found->second.item->IsRecyclable(t);
}

void TQSongHighway::ReleaseGem(const TQGem& gem) {
    auto found = m_gemItems.find(&gem);
    // Both attach calls release first, so a gem that has no item yet must pass through here
    // without effect.
    if (found == m_gemItems.end()) return;
    ReleaseItem(*found->second.item);
    m_gemItems.erase(found);
}

void TQSongHighway::GetGemShape(const TQGem& gem, std::vector<std::pair<int32_t, int32_t>>& cells) {
    const TQBeatItem* item = FindItem(gem);
    if (item == nullptr || !item->isChord) return;
    std::vector<std::pair<int32_t, int32_t>> fretted;
    item->GetFrettedStrings(fretted);
    // GetFrettedStrings gives fret before string, and the caller gets string before fret: (3, 1)
    // becomes (1, 3). The pairs are appended and cells is not cleared; a single note adds none.
    for (const auto& [fret, string] : fretted) cells.emplace_back(string, fret);
}

void TQSongHighway::ShowNextNote(TQGem& gem, int32_t string, int32_t fret) {
    BindItemGame();
    if (TQBeatItem* item = FindItem(gem)) item->ShowNextNoteMarker(string, fret);
}

void TQSongHighway::SetGemHeld(const TQGem& gem, bool held) {
    TQBeatItem* item = FindItem(gem);
    // Passed on only when it changes, so a caller may repeat the same state every frame.
    if (item != nullptr && item->presentation.held != held) item->SetHeld(held);
}

//===--- [SECTION] the items' looks ---------------------------------------===//

size_t TQSongHighway::GetResultLookCount(uint32_t model) const { return m_lookHost.Count(model); }

TQStringSet* TQSongHighway::LookHost::GetFrets() {
    // Gated by the same lane state as in BindItemGame. While this is null, StringFret falls back
    // to the default point.
    return m_highway.m_lanes.state == 2 ? &m_highway.m_visuals.GetFrets() : nullptr;
}

TQNotewayLanes* TQSongHighway::LookHost::GetLanes() {
    return m_highway.m_lanes.state == 2 ? &m_highway.m_lanes : nullptr;
}

float TQSongHighway::LookHost::GetSongEndTime() {
    const TQSongData* chart = m_highway.m_songChart;
    // Without a known length no item lies beyond the song's end.
    return chart != nullptr && std::isfinite(chart->songLength) && chart->songLength > 0.0f ? chart->songLength : HUGE_VALF;
}

void TQSongHighway::LookHost::RigOverSpan(tun::EntityID entity, int32_t fromFret, int32_t toFret) {
    // Uses m_itemGame as the last BindItemGame left it, so the lanes and layout must be bound
    // before a look is rigged.
    tov::Point3 near, far;
    TQAnchorSpanPoints(m_highway.m_itemGame, fromFret, toFret, near, far);
    TQRigTail(m_highway.m_itemGame, far, entity, near);
}

void TQSongHighway::LookHost::PostAudioEvent(const std::string& name) {
    // Without an audio object the event is dropped.
    if (m_highway.m_audio != nullptr) m_highway.m_audio->PostEvent(name.c_str(), false);
}

void TQSongHighway::LookHost::RegisterResultLook(uint32_t model, TQBeatLooks& owner) {
    // A model with six entries gives one up before the new one is added. With two from this update
    // and four older, the oldest of the four goes; with three or more from this update, the oldest
    // of those goes. If the chosen group holds only the owner's entries, nothing is given up and
    // the list grows past six.
    std::deque<Entry>& entries = m_limit[model];
    if (entries.size() >= 6) {
        // The oldest of this update when it made three or more, else the
        // oldest of an earlier one; never the owner itself.
        size_t current = 0;
        for (const Entry& entry : entries) current += entry.update == m_update ? 1 : 0;
        const bool fromCurrent = current >= 3;
        // New entries go to the back, so the first match from the front is the oldest.
        auto chosen = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
            return entry.owner != &owner && (entry.update == m_update) == fromCurrent;
        });
        if (chosen != entries.end()) {
            // The owner is copied and its entry erased before the release, because the release
            // calls UnregisterResultLook on this same deque and would leave the iterator stale.
            TQBeatLooks* older = chosen->owner;
            entries.erase(chosen);
            // Its looks go now; its release forgets the rest of its entries.
            older->ReleaseResultLooks(*this);
        }
    }
    entries.push_back({&owner, m_update});
}

void TQSongHighway::LookHost::UnregisterResultLook(uint32_t model, TQBeatLooks& owner) {
    auto found = m_limit.find(model);
    if (found == m_limit.end()) return;
    // Removes every entry the owner has for this model, not just one. When an owner releases
    // several looks of one model, the first call clears them and the others find nothing.
    std::deque<Entry>& entries = found->second;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.owner == &owner; }),
                  entries.end());
}

size_t TQSongHighway::LookHost::Count(uint32_t model) const {
    // Uses find because operator[] would add an empty list for a model that was only asked about.
    auto found = m_limit.find(model);
    return found == m_limit.end() ? 0 : found->second.size();
}
