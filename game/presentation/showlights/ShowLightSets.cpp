// TQSLSectionSet and TQSLSequence: what plays for a light category and how
// a sequence steps its behaviours over its light groups.
#include "game/presentation/showlights/ShowLightSets.h"

#include <cstdio>

#include "game/presentation/showlights/ShowLightsSystem.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/Random.h"
#include "tov/Streams/DataStream.h"

// Plays light shows in two layers: a section set updates its sequences, and a sequence sends an
// Update to its behaviour entities for each light of its groups. The behaviours answer with
// BehaviorDone, which the sequence counts to decide when a behaviour, a light group and finally
// the whole pass is over. The finished flag that results lets a set playing in order move to its
// next sequence. ResolveReferences has to run on both before Update, because it fills the lists
// and counters that Update walks.
TOV_IMPLEMENT_CLASS(TQSLSequence, tun::IBuiltinModelImpl)
TOV_IMPLEMENT_CLASS(TQSLSectionSet, tun::IBuiltinModelImpl)

namespace {
// An entity without a model gives 0. StepBehavior passes the id along with each Update call.
tun::FlatModelID ModelOf(tun::Entity* entity) {
    return entity->GetModel() != nullptr ? entity->GetModel()->GetID() : 0;
}

// Removes every key whose reference is the null id.
template <typename Map>
std::vector<tov::utf8string> ZeroKeys(const Map& map) {
    // The keys are copied out and nothing is erased here; callers remove them afterwards, since
    // erasing an entry while walking the map would invalidate the iterator.
    std::vector<tov::utf8string> keys;
    for (const auto& entry : map) {
        if (entry.second == 0) keys.push_back(entry.first);
    }
    return keys;
}
}  // namespace

//===-- Sequence ------------------------------------------------------------===//

const tun::PropertyAccessorMap& TQSLSequence::GetPropertyAccessors() const {
    // The table is built on the first call and shared by all sequences afterwards; accessors hold
    // member pointers, so nothing in it belongs to one instance.
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        TQSLAddField(*map, kName, &TQSLSequence::m_name);
        TQSLAddField(*map, kLightGroups, &TQSLSequence::m_lightGroups);
        TQSLAddField(*map, kBehaviors, &TQSLSequence::m_behaviors);
        TQSLAddField(*map, kLoop, &TQSLSequence::m_loop);
        TQSLAddField(*map, kShuffle, &TQSLSequence::m_shuffle);
        TQSLAddField(*map, kPlayBehaviorsInOrder, &TQSLSequence::m_playBehaviorsInOrder);
        TQSLAddField(*map, kGroupByGroup, &TQSLSequence::m_groupByGroup);
        TQSLAddField(*map, kSequenceRate, &TQSLSequence::m_sequenceRate);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

// True means the id was recognised, not that the message had an effect: a BehaviorDone with
// unreadable arguments still returns true.
bool TQSLSequence::ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) {
    if (descriptor == nullptr) return false;
    switch (descriptor->GetID()) {
        case kResolveReferences: ResolveBehaviors(); return true;
        case kBehaviorDone: OnBehaviorDone(arguments); return true;
        default: return false;
    }
}

void TQSLSequence::ResolveBehaviors() {
    m_completions.assign(m_behaviors.GetMap().size(), 0);
    TQShowLightsSystem* system = TQShowLightsSystem::GetInstance();
    for (const auto& entry : m_behaviors.GetMap()) {
        if (entry.second != 0 && system != nullptr) system->RegisterBehaviorEntity(entry.second);
    }
    // A behaviour's index is its position in the map, so null entries must go before counting. One
    // left in would take a slot that never reports done, and the pass could not end.
    for (const tov::utf8string& key : ZeroKeys(m_behaviors.GetMap())) m_behaviors.RemoveKey(0, key);
    const uint32_t count = static_cast<uint32_t>(m_behaviors.GetMap().size());
    // Completions follow the remaining behaviours, so an index from a
    // BehaviorDone always has its slot.
    m_completions.assign(count, 0);
    m_order.resize(count);
    for (uint32_t i = 0; i < count; ++i) m_order[i] = i;
    if (m_shuffle.Get()) ShuffleOrder();
}

// A Fisher-Yates shuffle in place: position i - 1 swaps with a random one from 0 to i - 1. Empty
// and single-entry orders are left alone. It starts from the present order, not from 0, 1, 2.
void TQSLSequence::ShuffleOrder() {
    for (size_t i = m_order.size(); i > 1; --i) {
        const size_t j = static_cast<size_t>(tov::Rand()) % i;
        std::swap(m_order[i - 1], m_order[j]);
    }
}

// Walks the map, so the index is valid only for the keys present at the last ResolveBehaviors;
// adding or removing a key shifts those after it.
tun::EntityID TQSLSequence::BehaviorAt(uint32_t behavior) const {
    uint32_t index = 0;
    for (const auto& entry : m_behaviors.GetMap()) {
        if (index++ == behavior) return entry.second;
    }
    return 0;
}

void TQSLSequence::Update(float dt) {
    // A finished sequence that does not loop stays idle until ClearFinished or Reset.
    if (m_finished && !m_loop.Get()) {
        m_active = false;
        return;
    }
    m_active = true;
    m_started = true;
    // The index is passed by value, so if a BehaviorDone moves m_currentBehavior during the step,
    // the remaining lights of this frame still get the behaviour they began with.
    if (m_playBehaviorsInOrder.Get()) {
        StepBehavior(m_currentBehavior, dt);
        return;
    }
    for (const uint32_t b : m_order) {
        // The counter is read afresh for each behaviour, because a BehaviorDone during an earlier
        // step may have changed it.
        if (b < m_completions.size() && m_completions[b] != kDone) StepBehavior(b, dt);
    }
}

void TQSLSequence::StepBehavior(uint32_t behavior, float dt) {
    TQShowLightsSystem* system = TQShowLightsSystem::GetInstance();
    if (system == nullptr) return;
    const tun::EntityID id = BehaviorAt(behavior);
    tun::Entity* entity = system->LookupEntity(id);
    if (entity == nullptr) return;
    int32_t repeats = 0;
    // Repeats is read through the entity's property interface, so an entity without that property
    // is skipped; a value of 0 or less also means no Update is sent.
    if (entity->GetPropertyValue(kRepeats, &repeats, tun::SInt32Type::kDataType) != tun::PropertyResult_Ok) return;
    if (repeats <= 0) return;
    // The ranges are collected before the first call, so a behaviour that changes the light groups
    // cannot invalidate the map walk.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    if (m_groupByGroup.Get()) {
        char key[16];
        // Group-by-group play expects the keys "0", "1", "2" and so on: m_currentGroup 2 looks up
        // "2". A missing key leaves the range 0 to 0, which drives no light.
        std::snprintf(key, sizeof key, "%u", m_currentGroup);
        const auto found = m_lightGroups.GetMap().find(tov::utf8string(key));
        uint32_t first = 0;
        uint32_t end = 0;
        if (found != m_lightGroups.GetMap().end()) system->GetLightGroup(found->second, first, end);
        ranges.emplace_back(first, end);
    } else {
        for (const auto& entry : m_lightGroups.GetMap()) {
            uint32_t first = 0;
            uint32_t end = 0;
            system->GetLightGroup(entry.second, first, end);
            ranges.emplace_back(first, end);
        }
    }
    const tun::EntityID self = m_owner != nullptr ? m_owner->GetID() : 0;
    const tun::FlatModelID model = ModelOf(entity);
    for (const auto& [first, end] : ranges) {
        for (uint32_t l = first; l < end; ++l) {
            const tov::SmartPointer<tov::DataStream> arguments = TakeArguments();
            arguments->WriteFloat32(dt);
            arguments->WriteUInt32(l);
            arguments->WriteUInt32(behavior);
            arguments->WriteUInt64(self);
            // Rewinds the stream so that the callee reads from dt on.
            arguments->Reset();
            // The behaviour may remove entities; look it up again each call.
            tun::Entity* target = system->LookupEntity(id);
            if (target == nullptr) return;
            target->CallImmediateBehavior(kUpdate, model, arguments.Get(), 0, 0);
        }
    }
}

namespace {
// The bytes of one Update's arguments: dt, light, behaviour, sequence.
constexpr uint32_t kUpdateArgumentBytes = 4 + 4 + 4 + 8;
constexpr uint32_t kArgumentCapacity = 1024;
}  // namespace

tov::SmartPointer<tov::DataStream> TQSLSequence::TakeArguments() {
    // A stream a call would cost an allocation of its buffer for every light
    // and behaviour of the frame. The last one serves again only when the
    // callee gave it back exactly as a new one would be once written: held
    // by this sequence alone (no record, script or outer call of ours keeps
    // it), its record of byte order and user value unshared and untouched,
    // writable, and its size that of the arguments, which are all written
    // again. Otherwise the callee keeps it and the call gets a new one.
    tov::DataStream* last = m_arguments.Get();
    const tov::StreamInfo* info = last != nullptr ? last->GetStreamInfo() : nullptr;
    // The pointer StepBehavior receives lives for one loop iteration, so a count of 1 here means
    // the callee kept no reference. The size must still be 4 + 4 + 4 + 8 = 20 bytes; a callee that
    // appended anything fails the test.
    const bool asNew = info != nullptr && last->GetRefCount() == 1 && info->GetRefCount() == 1 &&
                       info->GetUserValue() == 0 && info->GetByteOrder() == tov::kByteOrderHost &&
                       !last->IsReadOnly() && last->GetSize() == kUpdateArgumentBytes &&
                       last->GetCapacity() == kArgumentCapacity;
    if (!asNew) m_arguments = new tov::DataStream(kArgumentCapacity);
    m_arguments->Reset();
    return m_arguments;
}

// Must count exactly the lights StepBehavior drives, or cycles would be misjudged. A light in two
// groups counts twice here and is also updated twice there. Groups covering 0 to 4 and 4 to 10
// give 4 + 6 = 10.
uint32_t TQSLSequence::DrivenLightCount() const {
    TQShowLightsSystem* system = TQShowLightsSystem::FindInstance();
    if (system == nullptr) return 0;
    uint32_t total = 0;
    if (m_groupByGroup.Get()) {
        // The same decimal key StepBehavior drives.
        char key[16];
        std::snprintf(key, sizeof key, "%u", m_currentGroup);
        const auto found = m_lightGroups.GetMap().find(tov::utf8string(key));
        if (found == m_lightGroups.GetMap().end()) return 0;
        uint32_t first = 0;
        uint32_t end = 0;
        system->GetLightGroup(found->second, first, end);
        return end - first;
    }
    for (const auto& entry : m_lightGroups.GetMap()) {
        uint32_t first = 0;
        uint32_t end = 0;
        system->GetLightGroup(entry.second, first, end);
        total += end - first;
    }
    return total;
}

void TQSLSequence::OnBehaviorDone(tov::DataStream* arguments) {
    if (arguments == nullptr) return;
    int32_t repeats = 0;
    uint32_t behavior = 0;
    // A stream too short for both values is dropped without counting.
    if (!arguments->ReadInt32(repeats) || !arguments->ReadUInt32(behavior)) return;
    OnBehaviorDone(repeats, behavior);
}

void TQSLSequence::OnBehaviorDone(int32_t repeats, uint32_t behavior) {
    // An index from the message beyond the behaviours is not ours to count.
    if (behavior >= m_completions.size() || m_completions[behavior] == kDone) return;
    const uint32_t total = DrivenLightCount();
    if (total == 0) return;
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
    // number.
    const uint32_t cycles = repeats > 0 ? static_cast<uint32_t>(repeats) : 0;
    uint32_t& count = m_completions[behavior];
    ++count;
    // Answers are counted together, not per light. With 10 lights and 2 repeats, the 10th answer
    // completes one cycle (10 / 10 = 1, below 2) and the 20th finishes the behaviour.
    if (count % total != 0 || count / total < cycles) return;
    count = kDone;
    const uint32_t behaviors = static_cast<uint32_t>(m_completions.size());
    // Each behaviour gets here once per pass, so when they run side by side this index serves as
    // the number finished: with three it goes 1, 2, 0, and 0 means all are done.
    m_currentBehavior = (m_currentBehavior + 1) % behaviors;
    if (m_currentBehavior != 0) return;
    std::fill(m_completions.begin(), m_completions.end(), 0u);
    if (m_groupByGroup.Get()) {
        const uint32_t groups = static_cast<uint32_t>(m_lightGroups.GetMap().size());
        // The behaviours run again for the next group; with three groups the index goes 1, 2, 0,
        // and only the return to 0 ends the pass.
        m_currentGroup = groups > 0 ? (m_currentGroup + 1) % groups : 0;
        if (m_currentGroup != 0) return;
    }
    // A looping sequence never sets this, so a set playing in order stays on it.
    if (!m_loop.Get()) m_finished = true;
    if (m_shuffle.Get()) ShuffleOrder();
}

// Does nothing before the first Update. The play order is kept, including any shuffle.
void TQSLSequence::Reset() {
    if (!m_started) return;
    m_started = m_finished = m_active = false;
    m_currentBehavior = 0;
    m_currentGroup = 0;
    std::fill(m_completions.begin(), m_completions.end(), 0u);
}

//===-- Section set ---------------------------------------------------------===//

TQSLSectionSet::TQSLSectionSet() : m_category(tov::utf8string("invalid")) {
    // This runs before any property is loaded, so the category is still "invalid" when the system
    // receives the set.
    if (TQShowLightsSystem* system = TQShowLightsSystem::GetInstance()) system->RegisterSectionSet(this);
}

TQSLSectionSet::~TQSLSectionSet() {
    if (TQShowLightsSystem* system = TQShowLightsSystem::FindInstance()) system->UnregisterSectionSet(this);
}

const tun::PropertyAccessorMap& TQSLSectionSet::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        TQSLAddField(*map, kName, &TQSLSectionSet::m_name);
        TQSLAddField(*map, kSequences, &TQSLSectionSet::m_sequences);
        TQSLAddField(*map, kCategory, &TQSLSectionSet::m_category);
        TQSLAddField(*map, kPlaySequencesInOrder, &TQSLSectionSet::m_playSequencesInOrder);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

bool TQSLSectionSet::ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) {
    return descriptor != nullptr && InvokeBehavior(descriptor->GetID(), arguments);
}

const TQSLSectionSet::HandlerMap& TQSLSectionSet::GetHandlers() {
    // The same for every set and never changed, so built once.
    static const HandlerMap handlers{{kResolveReferences, &TQSLSectionSet::OnResolveReferences}};
    return handlers;
}

bool TQSLSectionSet::InvokeBehavior(tun::BehaviorID behavior, tov::DataStream* arguments) {
    const HandlerMap& handlers = GetHandlers();
    const auto found = handlers.find(behavior);
    // An unknown behaviour is reported to the caller and changes nothing.
    if (found == handlers.end()) return false;
    (this->*(found->second))(arguments);
    return true;
}

void TQSLSectionSet::OnResolveReferences(tov::DataStream*) {
    ResolveSequences();
}

void TQSLSectionSet::ResolveSequences() {
    // Resolving again starts from the references, not on top of them.
    m_resolved.clear();
    // m_resolved holds bare pointers into the components m_held keeps alive, so both are emptied
    // and filled together.
    m_held.clear();
    for (const tov::utf8string& key : ZeroKeys(m_sequences.GetMap())) m_sequences.RemoveKey(0, key);
    TQShowLightsSystem* system = TQShowLightsSystem::GetInstance();
    if (system == nullptr) return;
    for (const auto& entry : m_sequences.GetMap()) {
        tun::Entity* entity = system->LookupEntity(entry.second);
        // Skipped references leave no gap: if the second of three is missing, the third becomes
        // index 1. m_currentSequence therefore counts resolved sequences, not keys.
        if (entity == nullptr) continue;
        tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(TQSLSequence::kClassID);
        TQSLSequence* sequence = tov::QueryInterfaceAs<TQSLSequence>(found.Get());
        if (sequence == nullptr) continue;
        m_held.push_back(found);
        m_resolved.push_back(sequence);
    }
}

void TQSLSectionSet::Update(float dt) {
    // Also keeps the modulo below from dividing by zero.
    if (m_resolved.empty()) return;
    if (m_playSequencesInOrder.Get()) {
        // Resolving again can shorten the list without resetting the index.
        if (m_currentSequence >= m_resolved.size()) m_currentSequence = 0;
        if (m_resolved[m_currentSequence]->IsFinished()) {
            // Cleared so that the sequence can play when its turn returns. The next one is updated
            // in this same frame, and a lone sequence simply starts over, since (0 + 1) % 1 is 0.
            m_resolved[m_currentSequence]->ClearFinished();
            m_currentSequence = (m_currentSequence + 1) % static_cast<uint32_t>(m_resolved.size());
        }
        m_resolved[m_currentSequence]->Update(dt);
        return;
    }
    for (TQSLSequence* sequence : m_resolved) sequence->Update(dt);
}

// A strict comparison, as a sort needs: of two sets in the same category neither comes before the
// other.
bool TQSLSectionSet::Before(const TQSLSectionSet& a, const TQSLSectionSet& b) {
    return TQShowLightsSystem::GetCategoryIndex(a.GetCategory()) <
           TQShowLightsSystem::GetCategoryIndex(b.GetCategory());
}

// Rewinds the resolved sequences and also drops the forced flag, so a caller that wants the set
// forced has to set it after this.
void TQSLSectionSet::Reset() {
    for (TQSLSequence* sequence : m_resolved) sequence->Reset();
    m_currentSequence = 0;
    m_forced = false;
}
