// The recording slider world of the tests and the kit.
#include "game/minigames/slider/SuperSliderWorld.h"

#include <algorithm>
#include <cstdio>

// The id comes from a counter that only goes up, so no two calls share one. Node names are copied
// from modelNodes at this moment: a model without an entry gets none, and a later change to
// modelNodes does not reach entities that exist already.
MinigameEntityId RecordingSuperSliderWorld::AddEntity(const std::string& model) {
    const MinigameEntityId id = m_next++;
    Entity entity;
    entity.model = model;
    auto nodes = modelNodes.find(model);
    if (nodes != modelNodes.end()) entity.nodes = nodes->second;
    entities[id] = entity;
    return id;
}

// Builds a complete game entity with the lists and references hung on it by property hash. Each
// call makes a new set of entities, so two games share none of them.
MinigameEntityId RecordingSuperSliderWorld::AddGameEntity() {
    // The key has to match the text SpawnFlatModel formats, eight upper-case digits included, and
    // has to be present before that model is spawned; otherwise the entity has no nodes and the
    // node setters ignore it.
    modelNodes["flat:3EBCAE0E"] = {"Editable Poly", "ChamferBox01", "SuperSlider_Box07"};
    const MinigameEntityId game = AddEntity("TQMinigame_SuperSlider");
    for (uint32_t i = 0; i < 42; ++i) {
        // Two more than the board's slots: they have no place.
        const MinigameEntityId marker = AddEntity("SuperSlider_Marker");
        Find(marker)->uints[0x6F790D84] = i;
        Find(game)->lists[0x1DCE0D84].push_back(marker);
    }
    // The index restarts at 0 for each list, so an entity's index property equals its position in
    // that list.
    auto indexed = [&](uint32_t property, uint32_t count, const char* model) {
        for (uint32_t i = 0; i < count; ++i) {
            const MinigameEntityId entity = AddEntity(model);
            Find(entity)->uints[slider::kIndexProperty] = i;
            Find(game)->lists[property].push_back(entity);
        }
    };
    indexed(0x2ED07088, 6, "SuperSlider_LandingMarker");
    indexed(0x2599D9F8, 6, "SuperSlider_Highlight");
    indexed(0x03B52B93, 4, "SuperSlider_Wall");
    indexed(0x2A48CC6F, 12, "SuperSlider_ColourEffect");
    // Two entities per index, the first with the flag true and the second false: i = 4 gives index
    // 2 and true, i = 5 gives index 2 and false. Indices run from 0 to 5.
    for (uint32_t i = 0; i < 12; ++i) {
        const MinigameEntityId entity = AddEntity("SuperSlider_Catch");
        Find(entity)->uints[0xEBDBBF57] = i / 2;
        Find(entity)->bools[0x87BB61DB] = (i % 2) == 0;
        Find(game)->lists[0xDE95597B].push_back(entity);
    }
    // One entity stands behind both references, so a change made through either shows through the
    // other.
    const MinigameEntityId scoreMarker = AddEntity("SuperSlider_ScoreMarker");
    Find(game)->refs[0x6D81FDB4] = scoreMarker;
    Find(game)->refs[0xE7E49DE2] = scoreMarker;
    Find(game)->refs[0x5B1BD972] = AddEntity("SuperSlider_DropGuide");
    Find(game)->refs[0x1E3EB112] = AddEntity("SuperSlider_BoardPlane");
    Find(game)->refs[0x0903B4DC] = AddEntity("SuperSlider_Sweep");
    Find(game)->refs[0x3AFCC060] = AddEntity("SuperSlider_BlockSpawn");
    return game;
}

// The pointer leads to the stored record, so writing through it changes what later calls read. An
// unknown id gives null, which the other methods take as nothing to do. Despawned entities are
// still found.
RecordingSuperSliderWorld::Entity* RecordingSuperSliderWorld::Find(MinigameEntityId entity) {
    auto found = entities.find(entity);
    return found != entities.end() ? &found->second : nullptr;
}

// Counts exact matches of the whole line, so the text must be spelled as the logging method builds
// it.
size_t RecordingSuperSliderWorld::CountLog(const std::string& line) const {
    return size_t(std::count(log.begin(), log.end(), line));
}

// A line shorter than the prefix does not match, and an empty prefix counts every line.
size_t RecordingSuperSliderWorld::CountLogPrefix(const std::string& prefix) const {
    return size_t(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.compare(0, prefix.size(), prefix) == 0;
    }));
}

// The longest text is 5 + 8 characters and the terminator, 14 of the 16 bytes. Leading zeros are
// kept: 0x1A becomes "flat:0000001A".
MinigameEntityId RecordingSuperSliderWorld::SpawnFlatModel(uint32_t flatModel) {
    char model[16];
    std::snprintf(model, sizeof model, "flat:%08X", flatModel);
    return SpawnModel(model);
}

// A model name missing from modelNodes still makes an entity, only one without nodes; null alone
// makes none.
MinigameEntityId RecordingSuperSliderWorld::SpawnModel(const char* model) {
    if (model == nullptr) return kNoMinigameEntity;
    return AddEntity(model);
}

// Marks the record and keeps it, so its last state can still be read; later calls on the id go on
// changing it.
void RecordingSuperSliderWorld::Despawn(MinigameEntityId entity) {
    if (Entity* record = Find(entity)) record->despawned = true;
}

// Looks up with find, since operator[] would add an empty entry on a mere read. An unknown entity
// and an unset property give the same answer.
MinigameEntityId RecordingSuperSliderWorld::EntityProperty(MinigameEntityId entity,
                                                           uint32_t property) {
    Entity* record = Find(entity);
    if (record == nullptr) return kNoMinigameEntity;
    auto found = record->refs.find(property);
    return found != record->refs.end() ? found->second : kNoMinigameEntity;
}

// Returns a copy, so the caller may change it freely. An absent list and an empty one look alike.
std::vector<MinigameEntityId> RecordingSuperSliderWorld::EntityList(MinigameEntityId entity,
                                                                    uint32_t property) {
    Entity* record = Find(entity);
    if (record == nullptr) return {};
    auto found = record->lists.find(property);
    return found != record->lists.end() ? found->second : std::vector<MinigameEntityId>{};
}

// Writes value only on success, so a default the caller put there survives a miss. A stored 0
// still returns true.
bool RecordingSuperSliderWorld::UIntProperty(MinigameEntityId entity, uint32_t property,
                                             uint32_t& value) {
    Entity* record = Find(entity);
    if (record == nullptr) return false;
    auto found = record->uints.find(property);
    if (found == record->uints.end()) return false;
    value = found->second;
    return true;
}

// The result tells whether the property exists; its own truth is in value, so a stored false
// returns true.
bool RecordingSuperSliderWorld::BoolProperty(MinigameEntityId entity, uint32_t property,
                                             bool& value) {
    Entity* record = Find(entity);
    if (record == nullptr) return false;
    auto found = record->bools.find(property);
    if (found == record->bools.end()) return false;
    value = found->second;
    return true;
}

bool RecordingSuperSliderWorld::StringProperty(MinigameEntityId entity, uint32_t property,
                                               std::string& value) {
    Entity* record = Find(entity);
    if (record == nullptr) return false;
    auto found = record->strings.find(property);
    if (found == record->strings.end()) return false;
    value = found->second;
    return true;
}

void RecordingSuperSliderWorld::SetVisible(MinigameEntityId entity, bool shown) {
    if (Entity* record = Find(entity)) record->visible = shown;
}

void RecordingSuperSliderWorld::SetPosition(MinigameEntityId entity, const SliderPoint& at) {
    if (Entity* record = Find(entity)) record->position = at;
}

// A known entity always answers, with the record's initial position if none was ever set.
bool RecordingSuperSliderWorld::Position(MinigameEntityId entity, SliderPoint& at) {
    Entity* record = Find(entity);
    if (record == nullptr) return false;
    at = record->position;
    return true;
}

void RecordingSuperSliderWorld::SetDirection(MinigameEntityId entity,
                                             const SliderPoint& direction) {
    if (Entity* record = Find(entity)) record->direction = direction;
}

bool RecordingSuperSliderWorld::Direction(MinigameEntityId entity, SliderPoint& direction) {
    Entity* record = Find(entity);
    if (record == nullptr) return false;
    direction = record->direction;
    return true;
}

void RecordingSuperSliderWorld::SetScale(MinigameEntityId entity, float scale) {
    if (Entity* record = Find(entity)) record->scale = scale;
}

// Reads the points table, which is separate from the position SetPosition stores.
bool RecordingSuperSliderWorld::PointProperty(MinigameEntityId entity, uint32_t property,
                                              SliderPoint& at) {
    Entity* record = Find(entity);
    if (record == nullptr) return false;
    const auto found = record->points.find(property);
    if (found == record->points.end()) return false;
    at = found->second;
    return true;
}

// The null checks must stay ahead of the lookup, which dereferences record and searches by the
// node's name.
bool RecordingSuperSliderWorld::HasNode(MinigameEntityId entity, const char* node) {
    Entity* record = Find(entity);
    return record != nullptr && node != nullptr && record->nodes.count(node) != 0;
}

// Without create, only a colour that was recorded before is replaced, so a first call with create
// false leaves no trace. Even create does not add a node the model lacks.
void RecordingSuperSliderWorld::SetNodeColour(MinigameEntityId entity, const char* node,
                                              const SliderColour& colour, bool create) {
    Entity* record = Find(entity);
    if (record == nullptr || node == nullptr || record->nodes.count(node) == 0) return;
    if (!create && record->nodeColours.count(node) == 0) return;
    record->nodeColours[node] = colour;
}

// Ratios share one table under "node/name", so one node can hold several. The name must not be
// null.
void RecordingSuperSliderWorld::SetNodeRatio(MinigameEntityId entity, const char* node,
                                             const char* name, float value) {
    Entity* record = Find(entity);
    if (record == nullptr || node == nullptr || record->nodes.count(node) == 0) return;
    record->nodeRatios[std::string(node) + "/" + name] = value;
}

void RecordingSuperSliderWorld::ApplyMaterial(MinigameEntityId entity, const char* node,
                                              const char* material) {
    Entity* record = Find(entity);
    if (record == nullptr || node == nullptr || record->nodes.count(node) == 0) return;
    record->materials[node] = material;
}

void RecordingSuperSliderWorld::SetNodeTexture(MinigameEntityId entity, const char* node,
                                               const std::string& path) {
    Entity* record = Find(entity);
    if (record == nullptr || node == nullptr || record->nodes.count(node) == 0) return;
    record->textures[node] = path;
}

// Stores the ratio along / across in the same field as SetScale, so the later call wins: across 4
// and along 2 give 0.5. The lower bound keeps a zero across from dividing by zero.
void RecordingSuperSliderWorld::SetNodeScale(MinigameEntityId entity, float across,
                                             float along) {
    if (Entity* record = Find(entity)) record->scale = along / std::max(across, 1e-6f);
}

// Kept per node, apart from the entity's own visible flag, which stays as it was.
void RecordingSuperSliderWorld::SetNodeShown(MinigameEntityId entity, const char* node,
                                             bool shown) {
    Entity* record = Find(entity);
    if (record == nullptr || node == nullptr || record->nodes.count(node) == 0) return;
    record->nodeShown[node] = shown;
}

void RecordingSuperSliderWorld::AttachAlphaSorting(MinigameEntityId entity, const char* node,
                                                   uint16_t value) {
    Entity* record = Find(entity);
    if (record == nullptr || node == nullptr || record->nodes.count(node) == 0) return;
    record->alphaSorting[node] = value;
}

// Playing also lifts an earlier stop. A null sequence is recorded as an empty name but still
// counted and logged. An unknown entity logs nothing.
void RecordingSuperSliderWorld::PlaySequence(MinigameEntityId entity, const char* sequence) {
    Entity* record = Find(entity);
    if (record == nullptr) return;
    record->sequence = sequence != nullptr ? sequence : "";
    ++record->sequencesPlayed;
    record->stopped = false;
    log.push_back("sequence " + record->model + " " + record->sequence);
}

void RecordingSuperSliderWorld::StopActor(MinigameEntityId entity, bool stopped) {
    if (Entity* record = Find(entity)) record->stopped = stopped;
}

// Reports the length set on the record, whatever PlaySequence has played.
float RecordingSuperSliderWorld::FirstSequenceLength(MinigameEntityId entity) {
    Entity* record = Find(entity);
    return record != nullptr ? record->firstSequence : 0.0f;
}

void RecordingSuperSliderWorld::PostSound(const char* event) {
    log.push_back(std::string("sound ") + event);
}

void RecordingSuperSliderWorld::SetGlobalParameter(const char* name, float value) {
    parameters[name] = value;
    char line[96];
    std::snprintf(line, sizeof line, "parameter %s %g", name, double(value));
    log.push_back(line);
}

// Each argument is put in quotes after a space, as in hud Show "1" "2"; without arguments the line
// ends at the function name. The movie is not recorded, so calls to different movies look the
// same.
void RecordingSuperSliderWorld::InvokeHud(MinigameEntityId movie, const char* function,
                                          const std::vector<std::string>& arguments) {
    std::string line = std::string("hud ") + function;
    for (const std::string& argument : arguments) line += " \"" + argument + "\"";
    log.push_back(line);
}

// With the camera flag off, at keeps the caller's value.
bool RecordingSuperSliderWorld::CameraPosition(SliderPoint& at) {
    if (!camera) return false;
    at = cameraAt;
    return true;
}

// Dropped without a camera, so a position set while it is off does not appear once it is on.
void RecordingSuperSliderWorld::SetCameraPosition(const SliderPoint& at) {
    if (camera) cameraAt = at;
}

// Projects nothing: every point lands on the preset screenX and screenY.
bool RecordingSuperSliderWorld::WorldToScreen(const SliderPoint& at, float& x, float& y) {
    if (!camera) return false;
    x = screenX;
    y = screenY;
    return true;
}

void RecordingSuperSliderWorld::ShakeCamera(const char* sequence) {
    log.push_back(std::string("camera follows ") + sequence);
}

// Only the switch is logged; the centre leaves no trace.
void RecordingSuperSliderWorld::SetFocusEffect(bool on, float centreX, float centreY) {
    log.push_back(on ? "focus on" : "focus off");
}

// Kept in fields without a log line, so only the last pair can be read back.
void RecordingSuperSliderWorld::SetFadeValues(float first, float second) {
    fadeFirst = first;
    fadeSecond = second;
}

// Logs every call, even one that repeats the current state, so the count shows calls and not
// changes.
void RecordingSuperSliderWorld::SetFadeOverlay(bool on) {
    log.push_back(on ? "fade overlay on" : "fade overlay off");
}

void RecordingSuperSliderWorld::SetStringMapOverlay(bool on) {
    log.push_back(on ? "string map on" : "string map off");
}
