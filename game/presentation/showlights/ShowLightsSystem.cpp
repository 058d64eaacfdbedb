// TQShowLightsSystem: light records, section tracking, the category table,
// the forced set and the dimmer.
//
// Index: [Instance] [Records] [Built-ins] [Frame] [Loading]
#include "game/presentation/showlights/ShowLightsSystem.h"

#include <algorithm>
#include <cmath>

#include "game/presentation/showlights/ShowLightSets.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "runtime/tun/CoreRuntime/AttachKyfData.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

//===-- [Instance] ----------------------------------------------------------===//

namespace {
// Collects the show lights by group, keeps a record of each one's starting look and picks one
// section set per category to play. Init loads the lights, then builds records at the same
// indices, so m_lights[l] and m_records[l] describe the same light throughout. On each unpaused
// frame with a game, Update turns the current marker into a category, runs that category's set,
// and then lets the presenter and the animation step read the records. When sets stop driving the
// lights, the starting look is written back from the records. Lights are held by entity ID and
// looked up at each use, so one that has gone is skipped.
TQShowLightsSystem*& Instance() {
    static TQShowLightsSystem* instance = nullptr;
    return instance;
}

// The entity must not be null; one without a model contains nothing.
bool Contains(tun::Entity* entity, uint32_t model) {
    return entity->GetModel() != nullptr && entity->GetModel()->ContainsModel(model);
}

void CallBehavior(tun::Entity* entity, uint32_t behavior) {
    const tun::FlatModelID model = entity->GetModel() != nullptr ? entity->GetModel()->GetID() : 0;
    entity->CallImmediateBehavior(behavior, model, nullptr, 0, 0);
}

// A name's position here is its slot in m_categories: "solo" is 1, and a name not listed gets 5.
const char* const kCategoryNames[] = {"intro", "solo", "chorus", "verse", "ambient"};

// Every attachment of the light back to the rotation it had at load.
void RestoreAttachmentRotations(tun::Entity* light, const tov::Point3& rotation) {
    tov::utf8string key;
    tov::utf8string next;
    // An empty key starts the walk, and each key found is fed back to get the one after it, until
    // the call fails or returns an empty key.
    while (light->GetNextPropertyKey(kTQLightAttachmentsProperty, key, next) == tun::PropertyResult_Ok &&
           !next.empty()) {
        tun::AttachKyfData attachment;
        // The stored value is read first so that only its rotation changes and the rest of the
        // attachment is written back as it was.
        if (light->GetPropertyValueByKey(kTQLightAttachmentsProperty, next, &attachment,
                                         tun::AttachKyfData::kClassID) == tun::PropertyResult_Ok) {
            attachment.rotation = rotation;
            light->SetPropertyValueByKey(kTQLightAttachmentsProperty, next, &attachment, tun::AttachKyfData::kClassID);
        }
        key = next;
    }
}
}  // namespace

// Creates the system on first use. The allocation does not throw, so the result can be null when
// memory runs out.
TQShowLightsSystem* TQShowLightsSystem::GetInstance() {
    if (Instance() == nullptr) Instance() = new (std::nothrow) TQShowLightsSystem();
    return Instance();
}

TQShowLightsSystem* TQShowLightsSystem::FindInstance() {
    return Instance();
}

void TQShowLightsSystem::DestroyInstance() {
    delete Instance();
    Instance() = nullptr;
}

TQShowLightsSystem::TQShowLightsSystem() = default;

// Clear also calls the presenter, so a presenter that is still set must outlive the system.
TQShowLightsSystem::~TQShowLightsSystem() {
    Clear();
}

//===-- [Records] -----------------------------------------------------------===//

uint32_t ITQShowLightsSession::GetAnimationSequenceID(tun::EntityID light, const tov::utf8string& name) const {
    tun::IAnimationService* animation = GetAnimationService();
    tun::IActorAnimation* actor = animation != nullptr ? animation->GetActorAnimation(light) : nullptr;
    return actor != nullptr ? actor->GetSequenceID(name) : kTQNoAnimationSequence;
}

// Returns the changing fields to their starting values and leaves the initial ones alone, so it
// can be run repeatedly. The previous states become -1 while the current ones become 0, so the two
// differ afterwards.
void TQShowLightRecord::ReinitialiseDynamicState() {
    swingStart = tov::Point3{};
    swingTarget = tov::Point3{};
    color = initialColor;
    animationSequence = initialAnimationSequence;
    intensity = initialIntensity;
    rotationHoldTimer = 0.0f;
    swingAngle = 0.0f;
    fadingHoldTimer = 0.0f;
    fadingRampTimer = 0.0f;
    colorHoldTimer = 0.0f;
    colorBlendTimer = 0.0f;
    animationEntryTime = 0.0f;
    swingLimit = kSwingUnset;
    rotationState = 0;
    previousRotationState = -1;
    previousFadingState = -1;
    previousColorState = -1;
    animationEntry = -1;
    fadingState = 0;
    colorState = 0;
    rotationClaimed = fadingClaimed = colorClaimed = animationClaimed = false;
}

tun::Entity* TQShowLightsSystem::LookupEntity(tun::EntityID id) const {
    tun::EntityManager* entities = m_session != nullptr ? m_session->GetEntityManager() : nullptr;
    return entities != nullptr && id != 0 ? entities->LookupEntity(id) : nullptr;
}

// The base colour and base intensity are written just for full lights, while the live pair is
// written for any light. The light must not be null.
void TQShowLightsSystem::ApplyInitialLook(tun::Entity* light, const TQShowLightRecord& record) {
    if (Contains(light, kTQFullShowLightModel)) {
        light->SetPropertyValue(kTQLightBaseColorProperty, &record.initialColor, tun::ColorType::kDataType);
        light->SetPropertyValue(kTQLightBaseIntensityProperty, &record.initialIntensity,
                                tun::Float32Type::kDataType);
    }
    light->SetPropertyValue(kTQLightIntensityProperty, &record.initialIntensity, tun::Float32Type::kDataType);
    light->SetPropertyValue(kTQLightColorProperty, &record.initialColor, tun::ColorType::kDataType);
}

//===-- [Built-ins] ---------------------------------------------------------===//

void TQShowLightsSystem::Init() {
    // The order matters: records are built by walking m_lights, so the lights must be loaded
    // first.
    LoadLights();
    BuildLightRecords();
    BuildSectionMap();
    // Only sets registered by this point can get a slot, since registering a set later does not
    // touch the table.
    AssignSectionSets();
    TOV_LOG(tov::kLogLvl0, "show lights: %u lights in %u groups", GetLightCount(),
                 static_cast<uint32_t>(m_groups.size()));
}

// Drops the pointers to the section sets without deleting them. The section names and the driven
// flag are left as they are; Reset is what clears those.
void TQShowLightsSystem::Clear() {
    m_categories.clear();
    m_registry.clear();
    m_groups.clear();
    m_lights.clear();
    m_behaviorEntities.clear();
    m_records.clear();
    if (m_presenter != nullptr) m_presenter->Clear();
    // The totals are logged before the list and counter are emptied, and a Clear with no animated
    // lights logs nothing.
    if (!m_animatedLights.empty()) {
        TOV_LOG(tov::kLogLvl0, "show lights: %u sequences played on %u light actors", m_sequencesPlayed,
                static_cast<uint32_t>(m_animatedLights.size()));
    }
    m_animatedLights.clear();
    m_sequencesPlayed = 0;
    m_forced = nullptr;
}

void TQShowLightsSystem::ResetBehaviorsAndSets() {
    for (const tun::EntityID id : m_behaviorEntities) {
        if (tun::Entity* behavior = LookupEntity(id)) CallBehavior(behavior, kResetBehavior);
    }
    for (TQSLSectionSet* set : m_categories) {
        // A slot is null when its category has no set.
        if (set != nullptr) set->Reset();
    }
}

// Goes further than RestoreLights: it also puts back direction and attachment rotations, forgets
// the section and releases the forced set.
void TQShowLightsSystem::Reset() {
    for (uint32_t l = 0; l < m_records.size(); ++l) {
        TQShowLightRecord& record = m_records[l];
        if (tun::Entity* light = LookupEntity(m_lights[l])) {
            ApplyInitialLook(light, record);
            light->SetPropertyValue(kTQLightDirectionProperty, &record.initialDirection,
                                    tun::Point3Type::kDataType);
            RestoreAttachmentRotations(light, record.initialAttachmentRotation);
        }
        // Runs even when the entity is gone, so the record does not keep old state.
        record.ReinitialiseDynamicState();
    }
    ResetBehaviorsAndSets();
    m_currentSection.clear();
    m_previousSection.clear();
    m_sectionSteady = false;
    if (m_forced != nullptr) m_forced->SetForced(false);
    m_forced = nullptr;
    m_lightsDriven = false;
    m_loggedCategory = -1;
}

// Replaces any earlier forced set. A name that matches nothing leaves m_forced null, so Update
// then runs no forced set. The search covers the whole registry, so a set that was not picked for
// its category can still be forced.
void TQShowLightsSystem::ForceSectionSet(const tov::utf8string& name) {
    if (m_forced != nullptr) {
        m_forced->Reset();
        m_forced = nullptr;
    }
    for (TQSLSectionSet* set : m_registry) {
        if (set->GetName() == name) {
            set->SetForced(true);
            m_forced = set;
            return;
        }
    }
}

void TQShowLightsSystem::ForceShowLightsDimmer(float value) {
    // A dimmer from a script that is not a number leaves the lights alone.
    if (!std::isfinite(value)) return;
    // The live intensity is a fifth of the base: a dimmer of 10 writes 10 to the base property and
    // the record, and 2 to the live property. The record's initial intensity is untouched, so
    // Reset and RestoreLights undo the dimmer.
    const float divided = value / 5.0f;
    for (uint32_t l = 0; l < m_lights.size(); ++l) {
        tun::Entity* light = LookupEntity(m_lights[l]);
        if (light == nullptr) continue;
        light->SetPropertyValue(kTQLightBaseIntensityProperty, &value, tun::Float32Type::kDataType);
        light->SetPropertyValue(kTQLightIntensityProperty, &divided, tun::Float32Type::kDataType);
        if (l < m_records.size()) m_records[l].intensity = value;
    }
}

void TQShowLightsSystem::RegisterSectionSet(TQSLSectionSet* set) {
    // Refusing duplicates also keeps the random pick in AssignSectionSets even, as a set listed
    // twice would be chosen more often.
    if (set == nullptr || std::find(m_registry.begin(), m_registry.end(), set) != m_registry.end()) return;
    m_registry.push_back(set);
}

// Removes the pointer from the registry, the table and the forced slot, so none of them refers to
// a deleted set. An emptied slot is not refilled from the same category; Update falls back to the
// "any" slot instead.
void TQShowLightsSystem::UnregisterSectionSet(TQSLSectionSet* set) {
    std::erase(m_registry, set);
    // A set that goes away must not keep playing from the table.
    for (TQSLSectionSet*& slot : m_categories) {
        if (slot == set) slot = nullptr;
    }
    if (m_forced == set) m_forced = nullptr;
}

void TQShowLightsSystem::RegisterBehaviorEntity(tun::EntityID id) {
    // The entity has to exist when it is registered; an ID that cannot be looked up yet is
    // dropped, not kept for later.
    if (LookupEntity(id) == nullptr) return;
    if (std::find(m_behaviorEntities.begin(), m_behaviorEntities.end(), id) != m_behaviorEntities.end()) return;
    m_behaviorEntities.push_back(id);
}

// Gives the half-open range [first, end) into the light list. An unknown name leaves both outputs
// unchanged, so the caller must set them beforehand.
void TQShowLightsSystem::GetLightGroup(const tov::utf8string& name, uint32_t& first, uint32_t& end) const {
    const auto found = m_groups.find(name);
    if (found == m_groups.end()) return;
    first = found->second.first;
    end = found->second.second;
}

// The limit of 5 must match the length of kCategoryNames. Anything else, including "any" and the
// empty string, maps to slot 5.
int32_t TQShowLightsSystem::GetCategoryIndex(const tov::utf8string& category) {
    for (int32_t i = 0; i < 5; ++i) {
        if (category == kCategoryNames[i]) return i;
    }
    return 5;
}

void TQShowLightsSystem::AssignSectionSets() {
    // The loop below finds runs of neighbouring sets with equal categories, so the sort has to
    // bring those together first.
    std::stable_sort(m_registry.begin(), m_registry.end(),
                     [](TQSLSectionSet* a, TQSLSectionSet* b) { return TQSLSectionSet::Before(*a, *b); });
    m_categories.resize(kCategoryCount, nullptr);
    size_t run = 0;
    while (run < m_registry.size()) {
        size_t end = run + 1;
        while (end < m_registry.size() && m_registry[end]->GetCategory() == m_registry[run]->GetCategory()) ++end;
        const tov::utf8string& category = m_registry[run]->GetCategory();
        if (category != "invalid") {
            // The cast comes before the modulo so that the offset cannot be negative. For a run
            // from 2 to 5 and a random value of 7, 7 % 3 is 1 and the set at index 3 is chosen.
            const size_t chosen = run + static_cast<size_t>(tov::Rand()) % (end - run);
            // Categories outside the name table share slot 5, so if several are registered the
            // last run written there wins.
            m_categories[GetCategoryIndex(category)] = m_registry[chosen];
        }
        run = end;
    }
}

//===-- [Frame] -------------------------------------------------------------===//

void TQShowLightsSystem::Update(float timeStep) {
    // The step ends up between 0 and kMaxTimeStep: a long stall is cut to the maximum, and a
    // negative or non-finite step counts as 0.
    float dt = std::isfinite(timeStep) ? std::min(timeStep, kMaxTimeStep) : 0.0f;
    if (dt < 0.0f) dt = 0.0f;
    // Returning here also skips the presenter and the animation step, so the lights hold their
    // last look while paused.
    if (m_session != nullptr && m_session->IsPaused()) return;
    if (m_game == nullptr) return;
    const float period = m_game->GetBeatPeriod();
    // A period that is not a number counts as 0: nothing moves.
    m_beatPeriod = std::isfinite(period) ? period : 0.0f;
    // The forced set runs whether or not a show is running or the section is steady.
    if (m_forced != nullptr) m_forced->Update(dt);
    TrackSection();
    if (m_showRunning && m_sectionSteady) {
        m_lightsDriven = true;
        int32_t index = GetCategoryIndex(m_currentSection);
        // Also covers an unknown section, whose empty category is already slot 5. "any" is not in
        // the name table, which is how it reaches that slot.
        if (GetCategorySet(index) == nullptr) index = GetCategoryIndex("any");
        if (TQSLSectionSet* set = GetCategorySet(index)) {
            // Logs when the slot changes, not on each frame.
            if (index != m_loggedCategory) {
                m_loggedCategory = index;
                TOV_LOG(tov::kLogLvl0, "show lights: section %s plays %s",
                             m_currentSection.empty() ? "any" : m_currentSection.c_str(), set->GetName().c_str());
            }
            set->Update(dt);
        }
    } else if (m_lightsDriven) {
        // Runs once, on the first frame after the lights were driven. A change from verse to
        // chorus passes through here: the frame that sees the change is not steady and restores
        // the lights, and the next steady frame starts the chorus set.
        RestoreLights();
        m_lightsDriven = false;
        m_loggedCategory = -1;
    }
    // The presenter and the sequences come after the sets, so they read the records as this frame
    // left them.
    if (m_presenter != nullptr) m_presenter->Update();
    UpdateAnimatedLights();
}

void TQShowLightsSystem::AddAnimatedLight(tun::EntityID light, uint32_t record) {
    if (light == 0) return;
    TQShowLightAnimation entry;
    entry.light = light;
    entry.record = record;
    m_animatedLights.push_back(entry);
}

void TQShowLightsSystem::UpdateAnimatedLights() {
    for (TQShowLightAnimation& entry : m_animatedLights) {
        const TQShowLightRecord* record = GetRecord(entry.record);
        if (record == nullptr) continue;
        const uint32_t wanted = record->animationSequence;
        // Nothing is sent to the animation service until the wanted sequence or the frequency
        // differs from what was last applied.
        if (wanted == entry.appliedSequence && entry.frequency == entry.appliedFrequency) continue;
        tun::IAnimationService* animation = m_session != nullptr ? m_session->GetAnimationService() : nullptr;
        // Asking for the actor makes its animation data when it is missing.
        const bool actor = animation != nullptr && LookupEntity(entry.light) != nullptr &&
                           animation->GetActorAnimation(entry.light) != nullptr;
        // The old sequence is stopped before the new one starts, also when the same sequence is
        // restarted at another frequency.
        if (actor && entry.appliedSequence != kTQNoAnimationSequence) {
            animation->DeactivateSequence(entry.light, entry.appliedSequence, 0.0f);
        }
        if (actor && wanted != kTQNoAnimationSequence &&
            animation->ActivateSequence(entry.light, wanted, false, 0, 1.0f, 0.0f, 0.0f, kTQNoAnimationSequence,
                                        entry.frequency, 0.0f, false, 0.0f)) {
            ++m_sequencesPlayed;
        }
        // Noted even when there was no actor or the activation failed, so a request is made once
        // per change and not repeated each frame.
        entry.appliedSequence = wanted;
        entry.appliedFrequency = entry.frequency;
    }
}

void TQShowLightsSystem::TrackSection() {
    const int32_t marker = m_game->GetCurrentMarkerIndex();
    // Without a marker the section names are kept, but the section is not steady, so Update stops
    // driving the lights.
    if (marker < 0) {
        m_sectionSteady = false;
        return;
    }
    m_previousSection = m_currentSection;
    int32_t section = -1;
    // When no phrase iteration is found the current category stays, and the section counts as
    // steady.
    if (m_game->FindPhraseIterationAt(marker, section)) {
        m_currentSection = LookupSectionCategory(m_game->GetSectionName(section));
    }
    // Compares categories, not section names: going from "verse" to "riff" stays steady because
    // both map to "verse", while "verse" to "chorus" is unsteady for one frame.
    m_sectionSteady = m_currentSection == m_previousSection;
}

void TQShowLightsSystem::RestoreLights() {
    for (uint32_t l = 0; l < m_records.size(); ++l) {
        TQShowLightRecord& record = m_records[l];
        if (tun::Entity* light = LookupEntity(m_lights[l])) ApplyInitialLook(light, record);
        // The swing angle is saved because the reset zeroes it. Direction and attachment rotations
        // are not put back here, unlike in Reset, so the light keeps its pose and its angle has to
        // be kept too.
        const float angle = record.swingAngle;
        record.ReinitialiseDynamicState();
        record.rotationState = 2;
        record.swingAngle = angle;
    }
    ResetBehaviorsAndSets();
}

//===-- [Loading] -----------------------------------------------------------===//

void TQShowLightsSystem::LoadLights() {
    tun::EntityManager* entities = m_session != nullptr ? m_session->GetEntityManager() : nullptr;
    if (entities == nullptr) return;
    std::vector<tun::EntityID> found;
    for (tun::Entity* e = entities->GetFirstEntity(); e != nullptr; e = entities->GetNextEntity(e)) {
        if (e->GetModel() != nullptr && e->GetModel()->ContainsModelByName("TQShowLight")) found.push_back(e->GetID());
    }
    auto groupOf = [](tun::Entity* entity) {
        tov::utf8string group;
        entity->GetPropertyValue(kTQLightGroupProperty, &group, tun::StringType::kDataType);
        return group;
    };
    // Takes the first light left, pulls out the others of its group and repeats, so that a group
    // lies in one unbroken stretch of m_lights. With A in g1, B in g2 and C in g1 the order
    // becomes A, C, B, with g1 as 0 to 2 and g2 as 2 to 3.
    while (!found.empty()) {
        tun::Entity* head = LookupEntity(found.front());
        const tov::utf8string group = head != nullptr ? groupOf(head) : tov::utf8string();
        // A light without a group name, or whose entity is gone, is left out of m_lights and so
        // gets no record.
        if (!group.empty()) {
            const uint32_t first = GetLightCount();
            m_lights.push_back(found.front());
            for (size_t i = 1; i < found.size();) {
                tun::Entity* other = LookupEntity(found[i]);
                if (other == nullptr) {
                    // After an erase the next light moves into position i, so i advances only when
                    // nothing was removed.
                    found.erase(found.begin() + static_cast<std::ptrdiff_t>(i));
                } else if (groupOf(other) == group) {
                    m_lights.push_back(found[i]);
                    found.erase(found.begin() + static_cast<std::ptrdiff_t>(i));
                } else {
                    ++i;
                }
            }
            // An existing group name keeps the range it already has, as emplace does not
            // overwrite.
            m_groups.emplace(group, std::make_pair(first, GetLightCount()));
        }
        found.erase(found.begin());
    }
}

void TQShowLightsSystem::BuildLightRecords() {
    // Records stay parallel to the lights: a second Init without Clear
    // appends the lights again, and only those get new records.
    for (size_t index = m_records.size(); index < m_lights.size(); ++index) {
        const tun::EntityID id = m_lights[index];
        tun::Entity* light = LookupEntity(id);
        TQShowLightRecord record;
        if (light == nullptr) {
            // A default record fills the place of a missing entity; without it the later records
            // would no longer line up with their lights.
            m_records.push_back(record);
            continue;
        }
        if (Contains(light, kTQFullShowLightModel)) {
            light->GetPropertyValue(kTQLightBaseColorProperty, &record.initialColor, tun::ColorType::kDataType);
            // For a full light the base properties are the source, and the live ones are
            // overwritten to match.
            light->SetPropertyValue(kTQLightColorProperty, &record.initialColor, tun::ColorType::kDataType);
            light->GetPropertyValue(kTQLightBaseIntensityProperty, &record.initialIntensity,
                                    tun::Float32Type::kDataType);
            light->SetPropertyValue(kTQLightIntensityProperty, &record.initialIntensity,
                                    tun::Float32Type::kDataType);
            light->GetPropertyValue(kTQLightAnimationSequenceProperty, &record.initialAnimationSequence,
                                    tun::UInt32Type::kDataType);
        } else if (Contains(light, kTQPlainShowLightModel)) {
            // A plain light's look is read from its live properties and nothing is written. A
            // light with neither model keeps the record's default look.
            light->GetPropertyValue(kTQLightColorProperty, &record.initialColor, tun::ColorType::kDataType);
            light->GetPropertyValue(kTQLightIntensityProperty, &record.initialIntensity, tun::Float32Type::kDataType);
        }
        record.color = record.initialColor;
        record.intensity = record.initialIntensity;
        record.animationSequence = record.initialAnimationSequence;
        light->GetPropertyValue(kTQLightDirectionProperty, &record.initialDirection, tun::Point3Type::kDataType);
        // Only the first attachment is read, and its rotation later serves for all attachments of
        // the light in RestoreAttachmentRotations.
        tov::utf8string first;
        tun::AttachKyfData attachment;
        if (light->GetNextPropertyKey(kTQLightAttachmentsProperty, tov::utf8string(), first) == tun::PropertyResult_Ok &&
            !first.empty() &&
            light->GetPropertyValueByKey(kTQLightAttachmentsProperty, first, &attachment,
                                         tun::AttachKyfData::kClassID) == tun::PropertyResult_Ok) {
            record.initialAttachmentRotation = attachment.rotation;
        }
        m_records.push_back(record);
        // Entries hold the record's index: a later Init grows the records.
        if (Contains(light, kTQFullShowLightModel)) {
            // The record was just pushed, so its index is the count minus one; calling this before
            // the push would point at the previous light's record.
            if (m_presenter != nullptr) m_presenter->AddLight(id, GetRecordCount() - 1);
            AddAnimatedLight(id, GetRecordCount() - 1);
        }
    }
}

void TQShowLightsSystem::BuildSectionMap() {
    static const char* const kMap[][2] = {
        {"intro", "intro"},         {"outro", "intro"},        {"fadein", "intro"},       {"fadeout", "intro"},
        {"buildup", "intro"},       {"verse", "verse"},        {"preverse", "verse"},     {"modverse", "verse"},
        {"postverse", "verse"},     {"riff", "verse"},         {"variation", "verse"},    {"chorus", "chorus"},
        {"postchorus", "chorus"},   {"prechorus", "chorus"},   {"modchorus", "chorus"},   {"hook", "chorus"},
        {"head", "chorus"},         {"bridge", "solo"},        {"solo", "solo"},          {"modbridge", "solo"},
        {"melody", "solo"},         {"postbridge", "solo"},    {"prebridge", "solo"},     {"ambient", "ambient"},
        {"vamp", "ambient"},        {"breakdown", "ambient"},  {"noguitar", "ambient"},   {"transition", "ambient"},
        {"interlude", "ambient"},   {"silence", "ambient"},
    };
    // A repeated Init adds nothing here, since emplace skips names already in the map.
    for (const auto& entry : kMap) m_sectionMap.emplace(entry[0], entry[1]);
}

// Strips trailing digits, underscores and white space before the lookup, so "verse_2" and "verse
// 10" both become "verse". A name made up only of such characters becomes empty. The match is
// case-sensitive, and an unknown name gives an empty category, which Update treats as "any".
tov::utf8string TQShowLightsSystem::LookupSectionCategory(const tov::utf8string& sectionName) const {
    std::string name(sectionName.c_str());
    const size_t last = name.find_last_not_of("0123456789_ \t\n\r");
    name.resize(last == std::string::npos ? 0 : last + 1);
    const auto found = m_sectionMap.find(tov::utf8string(name.c_str()));
    return found != m_sectionMap.end() ? found->second : tov::utf8string();
}
