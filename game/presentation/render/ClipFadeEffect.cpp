// The clip-fade effect: slots, the registry of nodes and their fades.
#include "game/presentation/render/ClipFadeEffect.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyPlainProperties.h"
#include "engine/main/scene/KyAVObject.h"
#include "engine/mesh/mesh/KyMesh.h"

namespace {

// Made by the first Get and freed by Destroy. A reference from Get must not be kept across
// Destroy, and a Get after it makes a new, empty effect.
std::unique_ptr<TQClipFadeEffect> g_effect;

// The settings entity's properties of slots 0..15: clip begin, clip end,
// fade-in edge, fade-out edge, asset id.
constexpr uint32_t kSlotProperties[TQClipFadeEffect::kReadSlots][5] = {
    {0xe0351a8c, 0x24b075eb, 0xb2f068f5, 0x33129cc3, 0x21510af5},
    {0x790af258, 0x2549c6aa, 0xd781c6a0, 0x5cb345c3, 0x41d175b2},
    {0x4adcb2a7, 0x90c82d22, 0x1a5786ae, 0xed382230, 0x04f188a6},
    {0x7c393a39, 0x2270759a, 0x6f591e62, 0x337d45f4, 0x7db3c326},
    {0xcbbd3122, 0x6a78f6e6, 0x6832e3f1, 0x3a03dfa7, 0xd5bb74a1},
    {0x55f4b1f3, 0x0642b728, 0x6ec44df6, 0x3ec40dc4, 0x65ca20c6},
    {0x50ecc98a, 0xd52d677f, 0x694a922f, 0xa41c5351, 0xe170a04b},
    {0xede405e4, 0xf25c0a11, 0xfa5a1fcf, 0xa36be17d, 0xa5ee1d70},
    {0x08cbebbf, 0x54139d0f, 0x577edfa1, 0x97fc3cf3, 0xc4e4f50c},
    {0x50ecc98a, 0xd52d677f, 0x694a922f, 0xa41c5351, 0xe170a04b},
    {0x55f4b1f3, 0x0642b728, 0x6ec44df6, 0x3ec40dc4, 0x65ca20c6},
    {0xeeb4c6e6, 0x71e1ffaa, 0xbf24449d, 0x2b42c619, 0xf4e13437},
    {0xa809097e, 0xcb10184d, 0xeb9427f7, 0x2daec2e2, 0x992e58a0},
    {0x50ecc98a, 0xd52d677f, 0x694a922f, 0xa41c5351, 0xe170a04b},
    {0x2f5f6bd1, 0x0e03bebe, 0x4ec0585b, 0xe50df448, 0x9cdccd7e},
    {0xcbbd3122, 0x6a78f6e6, 0x6832e3f1, 0x3a03dfa7, 0xd5bb74a1},
};

// Expects low not above high; otherwise the result is high.
float Clamp(float value, float low, float high) { return std::min(std::max(value, low), high); }

// Needs at least one character after the prefix, so "urn:" alone is refused, and so is a
// mixed-case "Urn:".
bool IsURN(const std::string& text) {
    return text.size() > 4 && (text.compare(0, 4, "urn:") == 0 || text.compare(0, 4, "URN:") == 0);
}

}  // namespace

// Turns negative, NaN and infinite durations into 0, which the timers and group fades treat as a
// fade that completes at the next Tick.
float TQClipFadeDuration(float seconds) {
    return std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
}

TQClipFadeEffect::TQClipFadeEffect() = default;

TQClipFadeEffect& TQClipFadeEffect::Get() {
    if (!g_effect) g_effect.reset(new TQClipFadeEffect());
    return *g_effect;
}

bool TQClipFadeEffect::Exists() { return g_effect != nullptr; }

void TQClipFadeEffect::Destroy() { g_effect.reset(); }

// ---- Registry ------------------------------------------------------------

void TQClipFadeEffect::RegisterNode(KyAVObject* node, KyCustomProperty* property) {
    // Both are needed: the node is the key of every list and the property is what the fades write
    // to.
    if (node == nullptr || property == nullptr) return;
    // Group members keep the address of this entry, so the registry must not move its entries when
    // others are added or erased.
    Entry& entry = m_registry[node];
    entry.node = node;
    // Clearing both directions lets the next fade start either way, even the way the node last
    // went.
    entry.fadingIn = false;
    entry.fadingOut = false;
    // The entry holds the property while the groups list it as a plain pointer. Replacing it here
    // is why the lists below must be switched to the new one at once.
    entry.properties.assign(1, PropertyPtr(property));
    // Registered again: what it is already listed in writes the new
    // property from now on.
    for (uint16_t joined : entry.groups) {
        auto listed = m_groups.find(joined);
        if (listed == m_groups.end()) continue;
        Group& group = listed->second;
        for (size_t i = 0; i < group.members.size(); ++i)
            if (group.members[i].node.Get() == node) group.properties[i] = property;
    }
    // Running timers keep their clock and only change the property they write, so registering
    // again does not restart a fade.
    for (auto* timers : {&m_fadeIns, &m_fadeOuts}) {
        const uint32_t index = timers->IndexOf(node);
        if (index != TimerList::kNone) timers->SetProperty(index, property);
    }
    // The property's number selects the group, cut to its low 16 bits.
    const uint16_t joined = uint16_t(property->m_uValue);
    Group& group = m_groups[joined];  // a new group's fade entry starts idle at 1
    // Members and properties are parallel lists: index i in one belongs to index i in the other,
    // so both must grow and shrink together.
    group.members.push_back(Member{NodePtr(node), &entry});
    group.properties.push_back(property);
    entry.groups.push_back(joined);
}

void TQClipFadeEffect::UnregisterNode(KyAVObject* node) {
    auto found = m_registry.find(node);
    if (found == m_registry.end()) return;
    // Held until every list has let it go.
    const NodePtr keep = found->second.node;
    // Every group it joined: a node registered again under another slot is
    // a member of both, and no member may outlive the entry it holds.
    for (uint16_t joined : found->second.groups) {
        auto listed = m_groups.find(joined);
        if (listed == m_groups.end()) continue;
        Group& group = listed->second;
        // Closes the gaps in place and keeps the order: with members a, n, b and n leaving, b
        // moves from 2 to 1 and the lists shrink to 2. A group listed twice in the entry is
        // already free of the node on the second pass.
        size_t kept = 0;
        for (size_t i = 0; i < group.members.size(); ++i) {
            if (group.members[i].node.Get() == node) continue;
            // Skips moving a member onto itself, which could empty its node pointer.
            if (kept != i) {
                group.members[kept] = std::move(group.members[i]);
                group.properties[kept] = group.properties[i];
            }
            ++kept;
        }
        group.members.resize(kept);
        group.properties.resize(kept);
    }
    // The timers go before the registry entry, since they write through the property that entry
    // holds.
    m_fadeIns.Erase(node);
    m_fadeOuts.Erase(node);
    m_registry.erase(found);
}

// Finds the nodes through the entity's scene graph, so it must run while that graph still exists;
// without one nothing is unregistered. Meshes that were never registered are passed over.
void TQClipFadeEffect::UnregisterEntity(tun::EntityID entity) {
    for (KyAVObject* mesh : MeshesOf(entity, false)) UnregisterNode(mesh);
}

bool TQClipFadeEffect::IsRegistered(KyAVObject* node) const { return m_registry.count(node) != 0; }

// Empty when there is no scene service or the entity has no scene graph. The pointers are not
// counted, so the list is for immediate use.
std::vector<KyAVObject*> TQClipFadeEffect::MeshesOf(tun::EntityID entity, bool exact) const {
    std::vector<KyAVObject*> meshes;
    KyAVObject* root = m_scenes != nullptr ? m_scenes->GetSceneGraph(entity) : nullptr;
    if (root == nullptr) return meshes;
    KyTArray<KyAVObject*> found;
    root->GetObjectsByType(&KyMesh::ms_RTTI, found, exact);
    for (uint32_t i = 0; i < found.GetSize(); ++i)
        if (KyAVObject* object = found.GetAt(i)) meshes.push_back(object);
    return meshes;
}

// ---- Timers --------------------------------------------------------------

TQClipFadeEffect::TimerList::Batch::~Batch() {
    // Gives back the batch's own holds. From then on a clock is kept only by the timers that were
    // set to it, and one that no timer took becomes free.
    if (m_fresh != kNone) m_timers.Release(m_fresh);
    for (const auto& [from, to] : m_shortened) {
        m_timers.Release(from);
        m_timers.Release(to);
    }
}

// The clock is made at the first request and shared by the rest of the batch, so many nodes cost
// one countdown. Later durations are ignored: a batch must use a single one.
uint32_t TQClipFadeEffect::TimerList::Batch::Fresh(float duration) {
    if (m_fresh == kNone) m_fresh = m_timers.NewClock(duration, duration);
    return m_fresh;
}

// Gives the timers that shared an old clock one common new clock, so they stay in step. The time
// left never grows: 2 left with a new duration of 1 becomes 1 of 1, while 0.4 left becomes 0.4 of
// 1, which puts a fade-in at 0.6.
uint32_t TQClipFadeEffect::TimerList::Batch::Shortened(uint32_t from, float duration) {
    for (const auto& [was, to] : m_shortened)
        if (was == from) return to;
    // Held to the end, so that no clock made here takes its place.
    m_timers.Hold(from);
    // Copied out before NewClock, which may grow the clock list and move its elements.
    const float remaining = std::min(m_timers.m_clocks[from].remaining, duration);
    const uint32_t to = m_timers.NewClock(duration, remaining);
    m_shortened.emplace_back(from, to);
    return to;
}

// Reuses a free place where there is one, so clock numbers held by other timers stay valid.
uint32_t TQClipFadeEffect::TimerList::NewClock(float duration, float remaining) {
    uint32_t index;
    if (!m_freeClocks.empty()) {
        index = m_freeClocks.back();
        m_freeClocks.pop_back();
    } else {
        index = uint32_t(m_clocks.size());
        m_clocks.emplace_back();
    }
    // Starts with one holder, which the batch's destructor releases; the value stays 0 until the
    // first Tick computes it.
    m_clocks[index] = Clock{duration, remaining, 0.0f, false, 1};  // the batch's hold
    return index;
}

// Adds a timer for the node or replaces its present one, so a node has at most one in a list. The
// new clock is held before the old is released; if both are the same clock, its count must not
// touch zero in between.
void TQClipFadeEffect::TimerList::Set(const NodePtr& node, KyCustomProperty* property, uint32_t clock) {
    Hold(clock);
    auto [found, added] = m_index.try_emplace(node.Get(), uint32_t(m_timers.size()));
    if (added) {
        m_timers.push_back(Timer{property, clock});
        m_nodes.push_back(node);
        return;
    }
    Timer& timer = m_timers[found->second];
    Release(timer.clock);
    timer = Timer{property, clock};
}

// Changes the clock and keeps the property. Hold comes before Release for the same reason as in
// Set.
void TQClipFadeEffect::TimerList::SetClock(uint32_t index, uint32_t clock) {
    Hold(clock);
    Release(m_timers[index].clock);
    m_timers[index].clock = clock;
}

void TQClipFadeEffect::TimerList::EraseAt(uint32_t index) {
    // Remembered now because the node's place may be overwritten below; it is needed only as the
    // key to erase.
    KyAVObject* gone = m_nodes[index].Get();
    Release(m_timers[index].clock);
    // Fills the gap with the last timer, so removal costs the same at any index but changes the
    // order. Of timers 0, 1 and 2, erasing 0 puts 2 in its place, and the index must then say 0
    // for that node.
    if (index + 1 != m_timers.size()) {
        m_timers[index] = m_timers.back();
        m_nodes[index] = std::move(m_nodes.back());
        m_index[m_nodes[index].Get()] = index;
    }
    m_timers.pop_back();
    m_nodes.pop_back();
    m_index.erase(gone);
}

// Drops the clocks as well, so no Batch on this list may still be alive: its destructor would
// release clock numbers that no longer exist.
void TQClipFadeEffect::TimerList::Clear() {
    m_index.clear();
    m_timers.clear();
    m_nodes.clear();
    m_clocks.clear();
    m_freeClocks.clear();
}

// First advances each held clock once, then copies its value to the timers on it. With a duration
// of 2 and a step of 0.5 the share left is 0.75, so a fade-in gives 0.25 and a fade-out 0.75.
void TQClipFadeEffect::TimerList::Tick(float dt, bool in) {
    for (Clock& clock : m_clocks) {
        if (clock.holders == 0) continue;
        clock.remaining -= dt;
        clock.done = clock.remaining <= 0.0f;
        if (clock.done) clock.remaining = 0.0f;
        // No division by a zero duration: the fade goes straight to its end value, exactly 1 or 0.
        if (clock.duration <= 0.0f) {
            clock.value = in ? 1.0f : 0.0f;
        } else {
            // The lower limit means a timed fade ends just short of its goal, at about 0.999999 or
            // at 0.000001, not at exactly 1 or 0.
            const float left = Clamp(clock.remaining / clock.duration, 0.000001f, 1.0f);
            clock.value = in ? 1.0f - left : left;
        }
    }
    // A finished timer's place takes the last one, written next: the same
    // walk as one timer at a time, so a property two nodes share ends with
    // the same node's value.
    for (uint32_t i = 0; i < m_timers.size();) {
        // A copy, because EraseAt puts another timer in this place. When one is erased, i stays
        // put so that the timer moved here is written too.
        const Timer timer = m_timers[i];
        const Clock& clock = m_clocks[timer.clock];
        timer.property->m_fValue = clock.value;
        if (clock.done) EraseAt(i);
        else ++i;
    }
}

// ---- Fades ---------------------------------------------------------------

void TQClipFadeEffect::StartFade(KyAVObject* node, float duration, bool keepShorter, bool in,
                                 TimerList::Batch& batch) {
    // An unregistered node is ignored, so callers can pass every mesh of an entity.
    auto found = m_registry.find(node);
    if (found == m_registry.end()) return;
    Entry& entry = found->second;
    // The flags record the direction last started, and the end of a timer does not clear them. A
    // node already faded in therefore refuses another fade-in until a fade-out starts or it is
    // registered again.
    if (in ? entry.fadingIn : entry.fadingOut) return;
    duration = TQClipFadeDuration(duration);
    TimerList& timers = in ? m_fadeIns : m_fadeOuts;
    const uint32_t index = timers.IndexOf(node);
    // A timer left in this list by an earlier fade this way is shortened when asked; otherwise the
    // node gets the batch's common clock and the full duration.
    if (keepShorter && index != TimerList::kNone)
        timers.SetClock(index, batch.Shortened(timers.ClockAt(index), duration));
    else timers.Set(entry.node, entry.properties.front().Get(), batch.Fresh(duration));
    entry.fadingIn = in;
    entry.fadingOut = !in;
}

// The batch must belong to the list StartFade will use for this direction, since clock numbers
// mean nothing in the other list.
void TQClipFadeEffect::StartNodeFadeIn(KyAVObject* node, float duration, bool keepShorter) {
    TimerList::Batch batch(m_fadeIns);
    StartFade(node, duration, keepShorter, true, batch);
}

void TQClipFadeEffect::StartNodeFadeOut(KyAVObject* node, float duration, bool keepShorter) {
    TimerList::Batch batch(m_fadeOuts);
    StartFade(node, duration, keepShorter, false, batch);
}

// Only the timer goes: the property keeps the value the last Tick wrote, and the node's direction
// flag is unchanged.
void TQClipFadeEffect::CancelNodeFadeIn(KyAVObject* node) { m_fadeIns.Erase(node); }
void TQClipFadeEffect::CancelNodeFadeOut(KyAVObject* node) { m_fadeOuts.Erase(node); }

// One batch spans all the entity's meshes, so they share a clock and fade in step. A fade-in timer
// still running from before is replaced by the full duration, not shortened.
void TQClipFadeEffect::FadeInEntity(float duration, tun::EntityID entity) {
    TimerList::Batch batch(m_fadeIns);
    for (KyAVObject* mesh : MeshesOf(entity, true)) StartFade(mesh, duration, false, true, batch);
}

void TQClipFadeEffect::FadeOutEntity(float duration, tun::EntityID entity) {
    TimerList::Batch batch(m_fadeOuts);
    for (KyAVObject* mesh : MeshesOf(entity, true)) StartFade(mesh, duration, false, false, batch);
}

// Meshes with no fade-in timer, or not registered at all, are unaffected.
void TQClipFadeEffect::CancelEntityFadeIn(tun::EntityID entity) {
    for (KyAVObject* mesh : MeshesOf(entity, true)) CancelNodeFadeIn(mesh);
}

void TQClipFadeEffect::CancelEntityFadeOut(tun::EntityID entity) {
    for (KyAVObject* mesh : MeshesOf(entity, true)) CancelNodeFadeOut(mesh);
}

// Works on two levels: each member gets a node timer, then the group starts a fade of its own that
// bounds the members' values in Tick. The two use the same duration but are refused separately.
void TQClipFadeEffect::FadeGroup(uint16_t group, float duration, bool in) {
    duration = TQClipFadeDuration(duration);
    TimerList& timers = in ? m_fadeIns : m_fadeOuts;
    auto listed = m_groups.find(group);
    if (listed != m_groups.end()) {
        TimerList::Batch batch(timers);
        // A copy: starting a fade changes no list, but the copy keeps the
        // walk safe whatever a fade reaches.
        const std::vector<Member> nodes = listed->second.members;
        const std::vector<KyCustomProperty*> properties = listed->second.properties;
        for (size_t i = 0; i < nodes.size(); ++i) {
            KyAVObject* node = nodes[i].node.Get();
            // A member with a timer this way can only have it shortened, so a group fade does not
            // prolong a fade under way. StartFade still refuses it if this is already its
            // direction.
            if (timers.Has(node)) {
                StartFade(node, duration, true, in, batch);
                continue;
            }
            Entry& entry = *nodes[i].entry;
            if (in ? entry.fadingIn : entry.fadingOut) continue;
            // The member's own entry and the parallel property list give all that is needed here,
            // so no registry lookup is made.
            timers.Set(nodes[i].node, properties[i], batch.Fresh(duration));
            entry.fadingIn = in;
            entry.fadingOut = !in;
        }
    }
    // Creates the group when it is unknown, so a fade can run on a group with no members yet;
    // nodes that register while it runs are bounded from the next Tick.
    GroupFade& fade = m_groups[group].fade;
    const bool already = in ? (fade.state == kFadingIn || fade.state == kFadedIn)
                            : (fade.state == kFadingOut || fade.state == kFadedOut);
    // A repeated call leaves the running or finished fade as it is and does not restart its time.
    if (already) return;
    fade.duration = duration;
    fade.remaining = duration;
    fade.state = in ? kFadingIn : kFadingOut;
}

void TQClipFadeEffect::FadeInGroup(uint16_t group, float duration) { FadeGroup(group, duration, true); }
void TQClipFadeEffect::FadeOutGroup(uint16_t group, float duration) { FadeGroup(group, duration, false); }

// The group's own fade stops too (its entry stays, idle, with its value):
// otherwise the next Tick would go on bounding the nodes whose timers were
// just dropped, and a cancelled fade would not leave them where they are.
void TQClipFadeEffect::CancelGroupFadeIn(uint16_t group) {
    // Looked up without creating, so cancelling an unknown group leaves no entry behind.
    auto listed = m_groups.find(group);
    if (listed == m_groups.end()) return;
    // Only a running fade-in is stopped; a finished one keeps its state, and so does a fade-out.
    if (listed->second.fade.state == kFadingIn) listed->second.fade.state = kIdle;
    for (const Member& member : listed->second.members) m_fadeIns.Erase(member.node.Get());
}

// The mirror of CancelGroupFadeIn: running fade-ins of the group and its members are untouched.
void TQClipFadeEffect::CancelGroupFadeOut(uint16_t group) {
    auto listed = m_groups.find(group);
    if (listed == m_groups.end()) return;
    if (listed->second.fade.state == kFadingOut) listed->second.fade.state = kIdle;
    for (const Member& member : listed->second.members) m_fadeOuts.Erase(member.node.Get());
}

// Null for a group that was neither registered nor faded. The pointer refers to the live entry and
// ends with ClearAll.
const TQClipFadeEffect::GroupFade* TQClipFadeEffect::FindGroup(uint16_t group) const {
    auto found = m_groups.find(group);
    return found != m_groups.end() ? &found->second.fade : nullptr;
}

// The order matters: node timers write the values first and the group fades then limit them,
// otherwise the timers would overwrite the limit. A bad or negative step counts as 0, which still
// completes fades of zero duration.
void TQClipFadeEffect::Tick(float seconds) {
    const float dt = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    // 1.-2. Node timers set the value.
    m_fadeIns.Tick(dt, true);
    // Runs after the fade-ins, so a node with a timer in both lists ends the step with the
    // fade-out's value.
    m_fadeOuts.Tick(dt, false);
    // 3. Group fades bound it.
    for (auto& [id, group] : m_groups) {
        GroupFade& fade = group.fade;
        // Idle and finished groups no longer bound their members, which keep the value last
        // written.
        if (fade.state != kFadingIn && fade.state != kFadingOut) continue;
        fade.remaining -= dt;
        if (fade.remaining <= 0.0f) {
            fade.remaining = 0.0f;
            // The state changes before the value is computed, so the final step still reaches the
            // members below with a bound of exactly 1 or 0; later steps skip the group.
            fade.state = fade.state == kFadingIn ? kFadedIn : kFadedOut;
        }
        // Tests the finished states too, because the lines above may just have changed the state.
        const bool in = fade.state == kFadingIn || fade.state == kFadedIn;
        if (fade.duration <= 0.0f) fade.value = in ? 1.0f : 0.0f;
        else fade.value = in ? 1.0f - fade.remaining / fade.duration : fade.remaining / fade.duration;
        // Every member written back: a value already within the bound is
        // written as it was read.
        const float bound = fade.value;
        // A fade-in sets a floor and a fade-out a ceiling. With a duration of 4 and 1 left, a
        // fade-in raises a value of 0.5 to 0.75, and a fade-out lowers it to 0.25.
        if (in) {
            for (KyCustomProperty* property : group.properties) {
                const float value = property->m_fValue;
                property->m_fValue = value < bound ? bound : value;
            }
        } else {
            for (KyCustomProperty* property : group.properties) {
                const float value = property->m_fValue;
                property->m_fValue = value >= bound ? bound : value;
            }
        }
    }
}

// ---- Slots ---------------------------------------------------------------

void TQClipFadeEffect::SetEntities(tun::EntityID settings, tun::EntityID reference) {
    // Only stored here; UpdateSlots acts on them. A different settings entity makes it read again,
    // while the reference entity is consulted only during such a reading.
    m_settings = settings;
    m_reference = reference;
}

// Returns the settings of every slot to their defaults but carries the render word and texture
// over, since those do not come from the settings entity.
void TQClipFadeEffect::ResetSlots() {
    for (Slot& slot : m_slots) {
        const uintptr_t word = slot.renderWord;
        KyTexture* texture = slot.texture;
        slot = Slot{};
        slot.renderWord = word;
        slot.texture = texture;
    }
}

// The counterpart of ResetSlots: drops the render word and texture and keeps the settings.
void TQClipFadeEffect::ResetSlotRenderData() {
    for (Slot& slot : m_slots) {
        slot.renderWord = 0;
        slot.texture = nullptr;
    }
}

void TQClipFadeEffect::UpdateSlots() {
    if (m_settings == tun::kInvalidEntityID || m_scenes == nullptr) {
        // Resets once when the settings go away; later calls find the flag false and leave the
        // slots alone.
        if (m_slotsRead) {
            m_slotsRead = false;
            ResetSlots();
        }
        return;
    }
    // The slots are read once per settings entity, and again on each call while the asset locator
    // is updating, as asset names may still change then.
    if (m_slotsRead && m_slotsReadFrom == m_settings && !m_scenes->IsAssetLocatorUpdating()) return;
    m_slotsRead = true;
    m_slotsReadFrom = m_settings;
    for (uint16_t i = 0; i < kReadSlots; ++i) {
        Slot& slot = m_slots[i];
        float* values[4] = {&slot.clipBegin, &slot.clipEnd, &slot.fadeInEdge, &slot.fadeOutEdge};
        bool finite = true;
        for (int v = 0; v < 4; ++v) {
            float read = 0.0f;
            if (!m_scenes->ReadFloat(m_settings, kSlotProperties[i][v], read)) continue;
            // A single value that is not finite marks the whole slot, because the four edges only
            // make sense together; the slot then returns to its default edges but keeps its asset.
            if (!std::isfinite(read)) finite = false;
            *values[v] = read;
        }
        std::string urn;
        // Text that is no URN clears the asset, while a failed read leaves it as it was.
        if (m_scenes->ReadAssetURN(m_settings, kSlotProperties[i][4], urn)) slot.asset = IsURN(urn) ? urn : "";
        if (!finite) {
            const std::string asset = slot.asset;
            slot.clipBegin = Slot{}.clipBegin;
            slot.clipEnd = Slot{}.clipEnd;
            slot.fadeInEdge = Slot{}.fadeInEdge;
            slot.fadeOutEdge = Slot{}.fadeOutEdge;
            slot.asset = asset;
        }
    }
    // Stays 0 when there is no reference entity or its x is not finite, and the edges are then
    // simply negated.
    float mirror = 0.0f;
    float position[3] = {0.0f, 0.0f, 0.0f}, direction[3] = {0.0f, 0.0f, 0.0f};
    if (m_reference != tun::kInvalidEntityID) {
        if (m_scenes->ReadPoint3(m_reference, kPositionProperty, position) && std::isfinite(position[0]))
            mirror = position[0];
        (void)m_scenes->ReadPoint3(m_reference, kDirectionProperty, direction);
    }
    for (uint16_t i = 0; i < kReadSlots; ++i) {
        Slot& slot = m_slots[i];
        // Keeps each pair at least 0.01 apart, so that the distance between them is not zero. This
        // must come before the mirroring, which reverses the order: at a mirror of 10, edges 2 and
        // 2.01 become 8 and 7.99.
        if (slot.fadeOutEdge <= slot.clipBegin) slot.fadeOutEdge = slot.clipBegin + 0.01f;
        if (slot.clipEnd <= slot.fadeInEdge) slot.clipEnd = slot.fadeInEdge + 0.01f;
        // Turns a distance from the reference into a position along x, measured towards smaller x.
        slot.clipBegin = mirror - slot.clipBegin;
        slot.clipEnd = mirror - slot.clipEnd;
        slot.fadeInEdge = mirror - slot.fadeInEdge;
        slot.fadeOutEdge = mirror - slot.fadeOutEdge;
    }
}

// The node's custom property supplies the slot number and receives the slot's address. That
// address points into this effect, so the property must not be used after Destroy.
void TQClipFadeEffect::BindNodeToSlot(KyAVObject* node) {
    auto* property = node != nullptr ? static_cast<KyCustomProperty*>(node->GetProperty(KyProperty::kCustom))
                                     : nullptr;
    if (property == nullptr) return;
    // A number outside the slots clears the pointer, so no earlier binding is left in place.
    if (property->m_uValue >= kSlotCount) {
        property->m_pvData = nullptr;
        return;
    }
    Slot& slot = m_slots[property->m_uValue];
    property->m_pvData = &slot;
    // A missing texture does not replace one the slot already has.
    if (m_scenes != nullptr)
        if (KyTexture* texture = m_scenes->GetSlotTexture()) slot.texture = texture;
}

namespace {

// Leaves the mesh with a four-float value of zeros under the name, reusing the present one when
// its kind fits.
void ZeroColorExtraData(KyAVObject& mesh, const char* name) {
    const KyFixedString key(name);
    if (auto* color = KyDynamicCast<KyColorExtraData>(mesh.GetExtraData(key))) {
        color->SetValue(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Another kind under the name would not reach the shader as four floats.
    mesh.RemoveExtraData(key);
    KyPointer<KyColorExtraData> color = new KyColorExtraData();
    color->SetName(key);
    color->SetValue(0.0f, 0.0f, 0.0f, 0.0f);
    mesh.AddExtraData(color);
}

}  // namespace

// Gives each mesh the extra data, blending and shader map the effect works with. It can be called
// again: what is already there is reused and set anew.
void TQClipFadeEffect::PrepareEntity(tun::EntityID entity) {
    KyTexture* target = m_scenes != nullptr ? m_scenes->GetSlotTexture() : nullptr;
    for (KyAVObject* mesh : MeshesOf(entity, false)) {
        // A bound of radius 0 means the mesh has no extent to draw, so it gets nothing attached.
        if (mesh->GetWorldBound().radius == 0.0f) continue;
        ZeroColorExtraData(*mesh, "FadeArea");
        ZeroColorExtraData(*mesh, "FirstFretPos");
        auto* alpha = KyDynamicCast<KyAlphaProperty>(mesh->GetProperty(KyProperty::kAlpha));
        if (alpha == nullptr) {
            alpha = new KyAlphaProperty();
            mesh->AttachProperty(alpha);
        }
        // The mesh is mixed with what lies behind it by its alpha, so 0.25 shows a quarter of the
        // mesh. Alpha testing is off, as it could cut away faint pixels during a fade.
        alpha->SetAlphaBlending(true);
        alpha->SetSrcBlendMode(KyAlphaProperty::kAlphaSrcAlpha);
        alpha->SetDestBlendMode(KyAlphaProperty::kAlphaInvSrcAlpha);
        alpha->SetAlphaTesting(false);
        auto* texturing = KyDynamicCast<KyTexturingProperty>(mesh->GetProperty(KyProperty::kTexturing));
        if (texturing == nullptr) {
            texturing = new KyTexturingProperty();
            mesh->AttachProperty(texturing);
        }
        // Without a texture the mesh still has its blending and texturing property; only the
        // shader map waits for a later call.
        if (target == nullptr) continue;
        KyTexturingProperty::ShaderMap* map = texturing->GetShaderMap(0);
        if (map == nullptr) {
            map = new KyTexturingProperty::ShaderMap();
            if (!texturing->SetShaderMap(0, map)) {
                // The property takes over the map only when it accepts it; after a refusal the map
                // is still owned here and must be freed.
                delete map;
                continue;
            }
        }
        map->SetTexture(target);
        // The fade target's map flags: 0x100 in the filter field, the rest
        // kept.
        map->SetFlags(uint16_t((map->GetFlags() & 0xC1FF) | 0x100));
    }
}

// Timers and groups go before the registry, because they point to the properties and entries it
// holds. The properties themselves keep their last values.
void TQClipFadeEffect::ClearAll() {
    m_fadeIns.Clear();
    m_fadeOuts.Clear();
    m_groups.clear();
    m_registry.clear();
}

// Forgets the nodes and both entities, so UpdateSlots does nothing until SetEntities is called
// again. The effect itself lives on until Destroy, and the slots keep their contents.
void TQClipFadeEffect::Shutdown() {
    ClearAll();
    m_settings = tun::kInvalidEntityID;
    m_reference = tun::kInvalidEntityID;
    m_slotsReadFrom = tun::kInvalidEntityID;
    m_slotsRead = false;
}
