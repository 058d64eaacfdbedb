// The recording bomb world of the tests and the kit.
#include "game/minigames/bomb/BombDefuserWorld.h"

#include <algorithm>
#include <cstdio>

#include "game/minigames/bomb/BombDefuserBomb.h"

namespace {

// Null and "" become the same key, so a caller's null sequence has one entry in the target,
// active, frequency, duration and listening records. Tick turns the empty name back into null for
// the bomb.
std::string SequenceName(const char* sequence) { return sequence != nullptr ? sequence : ""; }

std::string Id(MinigameEntityId entity) { return std::to_string(entity); }

}  // namespace

// Copies the template registered under the model name, so later edits to the entity leave the
// template as it was. A model with no template still gets a default record here; SpawnModel is the
// stricter way in. Ids count up and are not handed out again, since Despawn keeps the record.
MinigameEntityId RecordingBombDefuserWorld::AddEntity(const std::string& model) {
    const MinigameEntityId id = m_next++;
    auto found = templates.find(model);
    Entity entity = found != templates.end() ? found->second : Entity{};
    entity.model = model;
    entities[id] = entity;
    return id;
}

// Despawned entities are still found, because Despawn only marks them; null means the id was never
// added.
RecordingBombDefuserWorld::Entity* RecordingBombDefuserWorld::Find(MinigameEntityId entity) {
    auto found = entities.find(entity);
    return found != entities.end() ? &found->second : nullptr;
}

// Folds three misses into one null: unknown entity, null node name, and a node the entity lacks.
// The null name has to be caught before the lookup, which could not build a key from it.
RecordingBombDefuserWorld::Node* RecordingBombDefuserWorld::FindNode(MinigameEntityId entity,
                                                                      const char* node) {
    Entity* record = Find(entity);
    if (record == nullptr || node == nullptr) return nullptr;
    auto found = record->nodes.find(node);
    return found != record->nodes.end() ? &found->second : nullptr;
}

// Counts whole-line matches, so the text must equal the logged line exactly, ids and spaces
// included.
size_t RecordingBombDefuserWorld::CountLog(const std::string& line) const {
    return size_t(std::count(log.begin(), log.end(), line));
}

// The id becomes eight upper-case hex digits: 0xA1 gives "flat:000000A1". A template must be
// registered under that exact key or nothing spawns. Prefix, digits and terminator take 14 of the
// 16 bytes.
MinigameEntityId RecordingBombDefuserWorld::SpawnFlatModel(uint32_t flatModel) {
    char model[16];
    std::snprintf(model, sizeof model, "flat:%08X", flatModel);
    return SpawnModel(model);
}

// A model without a template fails before anything changes: no id is used up and no line is
// logged.
MinigameEntityId RecordingBombDefuserWorld::SpawnModel(const char* model) {
    if (model == nullptr || templates.find(model) == templates.end()) return kNoMinigameEntity;
    const MinigameEntityId id = AddEntity(model);
    entities[id].spawned = true;
    log.push_back("spawn " + std::string(model));
    return id;
}

// The record stays readable afterwards, with its links and listened sequences as they were. Each
// call on a known entity logs a line, so a repeated despawn shows up in CountLog.
void RecordingBombDefuserWorld::Despawn(MinigameEntityId entity) {
    if (Entity* record = Find(entity)) {
        record->despawned = true;
        log.push_back("despawn " + record->model);
    }
}

MinigameEntityId RecordingBombDefuserWorld::NamedEntityProperty(MinigameEntityId entity,
                                                                const char* name) {
    Entity* record = Find(entity);
    if (record == nullptr || name == nullptr) return kNoMinigameEntity;
    auto found = record->namedRefs.find(name);
    return found != record->namedRefs.end() ? found->second : kNoMinigameEntity;
}

MinigameEntityId RecordingBombDefuserWorld::EntityProperty(MinigameEntityId entity,
                                                           uint32_t property) {
    Entity* record = Find(entity);
    if (record == nullptr) return kNoMinigameEntity;
    auto found = record->refs.find(property);
    return found != record->refs.end() ? found->second : kNoMinigameEntity;
}

void RecordingBombDefuserWorld::SetVisible(MinigameEntityId entity, bool shown) {
    if (Entity* record = Find(entity)) record->visible = shown;
}

bool RecordingBombDefuserWorld::IsVisible(MinigameEntityId entity) {
    Entity* record = Find(entity);
    return record != nullptr && record->visible;
}

void RecordingBombDefuserWorld::SetPosition(MinigameEntityId entity, const BombPoint& position) {
    if (Entity* record = Find(entity)) record->position = position;
}

void RecordingBombDefuserWorld::SetDirection(MinigameEntityId entity,
                                             const BombPoint& direction) {
    if (Entity* record = Find(entity)) record->direction = direction;
}

// On false the caller's point is left untouched, so its earlier value survives.
bool RecordingBombDefuserWorld::NodeWorldPosition(MinigameEntityId entity, const char* node,
                                                  BombPoint& at) {
    Node* record = FindNode(entity, node);
    if (record == nullptr) return false;
    at = record->world;
    return true;
}

bool RecordingBombDefuserWorld::NodeLocalPosition(MinigameEntityId entity, const char* node,
                                                  BombPoint& at) {
    Node* record = FindNode(entity, node);
    if (record == nullptr) return false;
    at = record->local;
    return true;
}

// Local and world positions are stored separately. Writing the local one does not move what
// NodeWorldPosition reports.
void RecordingBombDefuserWorld::SetNodeLocalPosition(MinigameEntityId entity, const char* node,
                                                     const BombPoint& at) {
    if (Node* record = FindNode(entity, node)) record->local = at;
}

float RecordingBombDefuserWorld::NodeBoundRadius(MinigameEntityId entity, const char* node) {
    Node* record = FindNode(entity, node);
    return record != nullptr ? record->radius : 0.0f;
}

bool RecordingBombDefuserWorld::HasNode(MinigameEntityId entity, const char* node) {
    return FindNode(entity, node) != nullptr;
}

void RecordingBombDefuserWorld::SetNodeDrawn(MinigameEntityId entity, const char* node,
                                             bool drawn) {
    if (Node* record = FindNode(entity, node)) record->drawn = drawn;
}

// Without create, only a node that already has a colour is recoloured. The first call with create
// set gives it one, and later calls then work either way.
void RecordingBombDefuserWorld::SetNodeColour(MinigameEntityId entity, const char* node,
                                              const BombColour& colour, bool create) {
    Node* record = FindNode(entity, node);
    if (record == nullptr || (!record->hasColour && !create)) return;
    record->hasColour = true;
    record->colour = colour;
}

void RecordingBombDefuserWorld::SetNodeColourEffect(MinigameEntityId entity, const char* node,
                                                    bool on) {
    if (Node* record = FindNode(entity, node)) record->colourEffect = on;
}

void RecordingBombDefuserWorld::ApplyColourizeMaterial(MinigameEntityId entity,
                                                       const char* node) {
    if (Node* record = FindNode(entity, node)) record->colourized = true;
}

// Both ends are looked up before anything is written, so a failed attach leaves no half-made link.
// The link is kept on both sides: the node's child list and the child's parent fields.
bool RecordingBombDefuserWorld::Attach(MinigameEntityId parent, const char* node,
                                       MinigameEntityId child) {
    Node* record = FindNode(parent, node);
    Entity* childRecord = Find(child);
    if (record == nullptr || childRecord == nullptr) return false;
    record->children.push_back(child);
    childRecord->parent = parent;
    childRecord->parentNode = node;
    return true;
}

// Clears the child's parent fields only if the child is listed under this very node; naming
// another node changes nothing.
void RecordingBombDefuserWorld::Detach(MinigameEntityId parent, const char* node,
                                       MinigameEntityId child) {
    Node* record = FindNode(parent, node);
    Entity* childRecord = Find(child);
    if (record == nullptr || childRecord == nullptr) return;
    auto found = std::find(record->children.begin(), record->children.end(), child);
    if (found == record->children.end()) return;
    record->children.erase(found);
    childRecord->parent = kNoMinigameEntity;
    childRecord->parentNode.clear();
}

// Drops the active sequences only; target, frequencies and listened sequences survive the reset.
void RecordingBombDefuserWorld::ResetActor(MinigameEntityId entity) {
    if (Entity* record = Find(entity)) {
        ++record->resets;
        record->active.clear();
    }
}

void RecordingBombDefuserWorld::SetTargetSequence(MinigameEntityId entity, const char* sequence) {
    if (Entity* record = Find(entity)) {
        record->target = SequenceName(sequence);
        log.push_back("target " + Id(entity) + " " + record->target);
    }
}

// Active sequences form a set, so activating one twice keeps a single entry but logs two lines. A
// null sequence logs a line ending in a space after the id.
void RecordingBombDefuserWorld::ActivateSequence(MinigameEntityId entity, const char* sequence) {
    if (Entity* record = Find(entity)) {
        record->active.insert(SequenceName(sequence));
        log.push_back("activate " + Id(entity) + " " + SequenceName(sequence));
    }
}

void RecordingBombDefuserWorld::DeactivateSequence(MinigameEntityId entity,
                                                   const char* sequence) {
    if (Entity* record = Find(entity)) {
        record->active.erase(SequenceName(sequence));
        log.push_back("deactivate " + Id(entity) + " " + SequenceName(sequence));
    }
}

void RecordingBombDefuserWorld::SetSequenceFrequency(MinigameEntityId entity,
                                                     const char* sequence, float frequency) {
    if (Entity* record = Find(entity)) record->frequencies[SequenceName(sequence)] = frequency;
}

// Gives the stored length without applying the frequency. An unlisted sequence reads 0 here, while
// Tick falls back to 0.5.
float RecordingBombDefuserWorld::SequenceDuration(MinigameEntityId entity, const char* sequence) {
    Entity* record = Find(entity);
    if (record == nullptr) return 0.0f;
    auto found = record->durations.find(SequenceName(sequence));
    return found != record->durations.end() ? found->second : 0.0f;
}

void RecordingBombDefuserWorld::ListenForEnd(MinigameEntityId entity, const char* sequence,
                                             bool listen) {
    Entity* record = Find(entity);
    if (record == nullptr) return;
    const std::string name = SequenceName(sequence);
    if (!listen) {
        record->listened.erase(name);
        record->running.erase(name);
        return;
    }
    // Sequence 0 is always there; a named one only when the actor has it.
    if (name.empty() || record->durations.count(name) != 0) {
        // Only a new entry starts the time at 0; asking again for a sequence already listened to
        // does not restart it.
        if (record->listened.insert(name).second) record->running[name] = 0.0f;
    }
}

// Works in two passes, collecting the ends first and calling the bomb afterwards, because a
// handler that calls back into this world could change the containers being walked.
void RecordingBombDefuserWorld::Tick(float dt, BombDefuser_Bomb& bomb) {
    std::vector<std::pair<MinigameEntityId, std::string>> ended;
    for (auto& [id, entity] : entities) {
        for (const std::string& name : entity.listened) {
            auto duration = entity.durations.find(name);
            float length = duration != entity.durations.end() ? duration->second : 0.5f;
            auto frequency = entity.frequencies.find(name);
            // Frequency acts as playing speed: duration 2.0 at frequency 2.0 ends after 1.0. Zero
            // or negative values are ignored, which also avoids dividing by zero.
            if (frequency != entity.frequencies.end() && frequency->second > 0.0f)
                length /= frequency->second;
            float& running = entity.running[name];
            running += dt;
            if (running >= length) ended.emplace_back(id, name);
        }
    }
    for (const auto& [id, name] : ended) {
        Entity* entity = Find(id);
        // An earlier handler in this same pass may have stopped this listening, so it is checked
        // again before the call.
        if (entity == nullptr || entity->listened.count(name) == 0) continue;
        // Listening goes on after an end, so the sequence ends again after another full length.
        // Overshoot is dropped: at length 1.0, a time of 1.2 restarts from 0, not 0.2, and one
        // tick reports at most one end per sequence. Resetting before the call keeps whatever the
        // handler sets.
        entity->running[name] = 0.0f;
        bomb.OnSequenceEnd(id, name.empty() ? nullptr : name.c_str());
    }
}

// A null event logs nothing.
void RecordingBombDefuserWorld::PostSound(const char* event) {
    if (event != nullptr) log.push_back("sound " + std::string(event));
}
