// The recording double of the minigame port.
#include "game/minigames/framework/RecordingMinigameServices.h"

#include <cmath>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Wraps text in double quotes for the log, so a HUD argument that is text stays distinct from a
// number: the text 5 is logged as "5" by InvokeHud, while InvokeHudInt logs a bare 5. Quotes
// inside the text are not escaped.
std::string Quote(const tov::utf8string& text) {
    return "\"" + std::string(text.c_str()) + "\"";
}

}  // namespace

// SpawnEntity refuses models that are not in loadedModels, so this one can be spawned without any
// setup, while others have to be inserted first.
RecordingMinigameServices::RecordingMinigameServices() {
    loadedModels.insert("TQMinigameFadeMask");
}

// Every log line goes through here. The line is stored before the hook runs, so an onLog handler
// that looks at the log already finds the new line as its last entry. An unset hook is skipped.
void RecordingMinigameServices::Log(const std::string& line) {
    log.push_back(line);
    if (onLog) onLog(line);
}

// Counts exact, whole-line matches. A prefix such as "spawn" does not match "spawn X", so callers
// must spell the line just as the logging method builds it, including the number of decimals.
size_t RecordingMinigameServices::CountLog(const std::string& line) const {
    return size_t(std::count(log.begin(), log.end(), line));
}

// Creates a record with default contents under a fresh id. Unlike SpawnEntity it neither checks
// loadedModels nor logs, so it can place an entity without leaving a trace in the log.
MinigameEntityId RecordingMinigameServices::AddEntity(const std::string& model) {
    const MinigameEntityId id = m_nextEntity++;
    m_entities[id].model = model;
    return id;
}

// The lookup behind nearly every entity method. Null means the id was never issued or has been
// despawned, and callers turn that into false, a neutral return value or no action. The pointer
// refers into m_entities, so it must not be used after DespawnEntity erases that entity.
RecordingMinigameServices::EntityRecord* RecordingMinigameServices::Find(MinigameEntityId entity) {
    auto found = m_entities.find(entity);
    return found == m_entities.end() ? nullptr : &found->second;
}

void RecordingMinigameServices::Deliver(uint64_t category,
                                        const std::vector<tov::utf8string>& paths) {
    auto found = subscribers.find(category);
    if (found == subscribers.end()) return;
    // The set is copied because a receiver may call Subscribe or Unsubscribe from OnLocatedPaths.
    // Iterating the live set would then break when an element, or the whole category entry, is
    // erased. Changes made during a delivery take effect from the next one.
    const std::set<ITQMinigameMessageReceiver*> receivers = found->second;
    for (ITQMinigameMessageReceiver* receiver : receivers) receiver->OnLocatedPaths(category, paths);
}

void RecordingMinigameServices::ResumeSession() {
    sessionResumed = true;
    Log("session resume");
}

// Without a profile the caller's name is left untouched and the result is false, so the output may
// be read only after a true return.
bool RecordingMinigameServices::GetPlayerName(tov::utf8string& name) {
    if (!hasProfile) return false;
    name = playerName.c_str();
    return true;
}

void RecordingMinigameServices::AddPointsFromTemplate(const char* templateName, int32_t player) {
    Log(std::string("points ") + templateName + " player " + std::to_string(player));
}

tov::utf8string RecordingMinigameServices::Localize(const tov::utf8string& text) {
    // A stand-in string table: "$[id]" becomes "text id".
    const std::string raw = text.c_str();
    // The size test demands at least one character between the brackets. For "$[123]" the size is
    // 6, so substr(2, 3) yields "123" and the result is "text 123". "$[]" has size 3 and falls
    // through unchanged, as does any text without the full wrapping.
    if (raw.size() > 3 && raw[0] == '$' && raw[1] == '[' && raw.back() == ']') {
        return tov::utf8string(("text " + raw.substr(2, raw.size() - 3)).c_str());
    }
    return text;
}

void RecordingMinigameServices::SetWorldTextScale(float scale) {
    char line[64];
    // Seven decimals are part of the recorded line, so a scale of 0.5 is logged as "world text
    // scale 0.5000000". Changing the format changes what CountLog has to be given.
    std::snprintf(line, sizeof line, "world text scale %.7f", double(scale));
    Log(line);
}

// The typed getters share one contract: an unknown entity or a property that was never set gives
// false and leaves the output argument alone. Each value type has its own table, so an id stored
// as a bool is not found when asked for as an int.
bool RecordingMinigameServices::GetBoolProperty(MinigameEntityId entity, uint32_t property,
                                                bool& value) {
    EntityRecord* record = Find(entity);
    // The count test comes before the subscript below because operator[] would insert a default
    // value, and a property that was merely queried would from then on look as if it had been set.
    if (record == nullptr || record->bools.count(property) == 0) return false;
    value = record->bools[property];
    return true;
}

// The typed setters create the property if it is absent and overwrite it otherwise. An unknown
// entity is ignored silently: no record is created for it and nothing is logged.
void RecordingMinigameServices::SetBoolProperty(MinigameEntityId entity, uint32_t property,
                                                bool value) {
    if (EntityRecord* record = Find(entity)) record->bools[property] = value;
}

bool RecordingMinigameServices::GetIntProperty(MinigameEntityId entity, uint32_t property,
                                               int32_t& value) {
    EntityRecord* record = Find(entity);
    if (record == nullptr || record->ints.count(property) == 0) return false;
    value = record->ints[property];
    return true;
}

void RecordingMinigameServices::SetIntProperty(MinigameEntityId entity, uint32_t property,
                                               int32_t value) {
    if (EntityRecord* record = Find(entity)) record->ints[property] = value;
}

void RecordingMinigameServices::SetFloatProperty(MinigameEntityId entity, uint32_t property,
                                                 float value) {
    if (EntityRecord* record = Find(entity)) record->floats[property] = value;
}

bool RecordingMinigameServices::GetUIntProperty(MinigameEntityId entity, uint32_t property,
                                                uint32_t& value) {
    EntityRecord* record = Find(entity);
    if (record == nullptr || record->uints.count(property) == 0) return false;
    value = record->uints[property];
    return true;
}

void RecordingMinigameServices::SetUIntProperty(MinigameEntityId entity, uint32_t property,
                                                uint32_t value) {
    if (EntityRecord* record = Find(entity)) record->uints[property] = value;
}

bool RecordingMinigameServices::GetFloatProperty(MinigameEntityId entity, uint32_t property,
                                                 float& value) {
    EntityRecord* record = Find(entity);
    if (record == nullptr || record->floats.count(property) == 0) return false;
    value = record->floats[property];
    return true;
}

bool RecordingMinigameServices::GetStringProperty(MinigameEntityId entity, uint32_t property,
                                                  tov::utf8string& value) {
    EntityRecord* record = Find(entity);
    if (record == nullptr || record->strings.count(property) == 0) return false;
    value = record->strings[property].c_str();
    return true;
}

bool RecordingMinigameServices::GetEntityRefProperty(MinigameEntityId entity, uint32_t property,
                                                     MinigameEntityId& value) {
    EntityRecord* record = Find(entity);
    if (record == nullptr || record->refs.count(property) == 0) return false;
    value = record->refs[property];
    return true;
}

bool RecordingMinigameServices::GetPointProperty(MinigameEntityId entity, uint32_t property,
                                                 float& x, float& y, float& z) {
    EntityRecord* record = Find(entity);
    if (record == nullptr) return false;
    auto found = record->points.find(property);
    // Points and colours share the points table and are told apart by length alone. Three floats
    // make a point and four a colour, so a colour read through this method reports false instead
    // of returning its first three components.
    if (found == record->points.end() || found->second.size() != 3) return false;
    x = found->second[0];
    y = found->second[1];
    z = found->second[2];
    return true;
}

bool RecordingMinigameServices::GetColorProperty(MinigameEntityId entity, uint32_t property,
                                                 float& r, float& g, float& b, float& a) {
    EntityRecord* record = Find(entity);
    if (record == nullptr) return false;
    auto found = record->points.find(property);
    // The counterpart of the length test in GetPointProperty: only a four-float entry counts as a
    // colour. Calling SetPointProperty on the same id replaces the colour with three floats, after
    // which this returns false.
    if (found == record->points.end() || found->second.size() != 4) return false;
    r = found->second[0];
    g = found->second[1];
    b = found->second[2];
    a = found->second[3];
    return true;
}

void RecordingMinigameServices::SetPointProperty(MinigameEntityId entity, uint32_t property,
                                                 float x, float y, float z) {
    if (EntityRecord* record = Find(entity)) record->points[property] = {x, y, z};
}

void RecordingMinigameServices::SetEntityVisible(MinigameEntityId entity, bool shown) {
    if (EntityRecord* record = Find(entity)) record->visible = shown;
}

// A null name or a model missing from loadedModels yields kNoMinigameEntity, with no log line and
// no id used up. On success the line is logged before the record exists, so an onLog handler
// cannot find the new entity yet.
MinigameEntityId RecordingMinigameServices::SpawnEntity(const char* modelName) {
    if (modelName == nullptr || loadedModels.count(modelName) == 0) return kNoMinigameEntity;
    Log(std::string("spawn ") + modelName);
    return AddEntity(modelName);
}

void RecordingMinigameServices::DespawnEntity(MinigameEntityId entity) {
    if (EntityRecord* record = Find(entity)) {
        // The line is logged first because it reads the model name from the record that the next
        // statement destroys.
        Log("despawn " + record->model);
        m_entities.erase(entity);
        // The camera component is bound to this entity id, so it goes together with the record.
        // Any pointer obtained from GetCameraComponent for this entity is dangling from here on.
        m_cameras.erase(entity);
    }
}

// Succeeds only if both entities exist and the parent's nodes table contains the node. The link
// itself is not stored in either record; the log line is the evidence of it, and moving the parent
// does not move the child.
bool RecordingMinigameServices::AttachEntityToNode(MinigameEntityId parent, const char* node,
                                                   MinigameEntityId child) {
    EntityRecord* holder = Find(parent);
    EntityRecord* attached = Find(child);
    if (holder == nullptr || attached == nullptr || node == nullptr || holder->nodes.count(node) == 0)
        return false;
    Log("attach " + attached->model + " to " + holder->model + " " + node);
    return true;
}

// Logs the detachment when both entities exist and a node is named. It does not consult the
// parent's nodes table, which AttachEntityToNode does.
void RecordingMinigameServices::DetachEntityFromNode(MinigameEntityId parent, const char* node,
                                                     MinigameEntityId child) {
    EntityRecord* holder = Find(parent);
    EntityRecord* attached = Find(child);
    if (holder == nullptr || attached == nullptr || node == nullptr) return;
    Log("detach " + attached->model + " from " + holder->model + " " + node);
}

bool RecordingMinigameServices::IsModelLoaded(const char* modelName) {
    return modelName != nullptr && loadedModels.count(modelName) != 0;
}

// Records the behaviour name and whether arguments were passed, but not their contents. An unknown
// entity produces no line, so a missing line can mean a stale id as well as a call that was never
// made.
void RecordingMinigameServices::SendBehavior(MinigameEntityId entity, const char* name,
                                             const tov::DataStream* arguments) {
    if (Find(entity) == nullptr) return;
    Log(std::string("behavior ") + name + (arguments != nullptr ? " (arguments)" : ""));
}

void RecordingMinigameServices::ResetAnimation(MinigameEntityId entity) {
    if (EntityRecord* record = Find(entity)) ++record->animationResets;
}

void RecordingMinigameServices::RestartAnimation(MinigameEntityId entity) {
    if (EntityRecord* record = Find(entity)) ++record->animationRestarts;
}

// Looks up lengths by numeric sequence id, in a table separate from the named lengths PlaySequence
// uses; filling one does not affect the other. An unknown entity and an unknown sequence both give
// 0.
float RecordingMinigameServices::GetSequenceLength(MinigameEntityId entity, uint32_t sequence) {
    EntityRecord* record = Find(entity);
    if (record == nullptr) return 0.0f;
    auto found = record->sequenceLengths.find(sequence);
    return found != record->sequenceLengths.end() ? found->second : 0.0f;
}

// Returns the sequence's length in seconds, taken from namedSequenceLengths or, for names not
// listed there, from the shared sequenceSeconds. The length is not divided by the speed. A
// negative result means that nothing was played, which differs from a sequence of length zero.
float RecordingMinigameServices::PlaySequence(MinigameEntityId entity, const char* sequence,
                                              float speed) {
    EntityRecord* record = Find(entity);
    if (record == nullptr || sequence == nullptr) return -1.0f;
    record->sequencesPlayed.emplace_back(sequence);
    // Zero, negative, infinite and NaN speeds are recorded as 1, so lastSequenceSpeed is always
    // finite and positive after a play. A speed of 0.5 is kept as it is.
    record->lastSequenceSpeed = std::isfinite(speed) && speed > 0.0f ? speed : 1.0f;
    Log("sequence " + std::to_string(entity) + " " + sequence);
    auto found = record->namedSequenceLengths.find(sequence);
    return found != record->namedSequenceLengths.end() ? found->second : sequenceSeconds;
}

// Holds one listener per pair of entity and sequence name: registering again replaces the former,
// and a null listener removes it. The " off" line is logged even if nothing was registered. The
// listener is kept as a raw pointer, so it has to be unregistered before it is destroyed.
bool RecordingMinigameServices::ListenForSequenceEnd(MinigameEntityId entity, const char* sequence,
                                                     ITQMinigameSequenceListener* listener) {
    if (Find(entity) == nullptr || sequence == nullptr) return false;
    const auto key = std::make_pair(entity, std::string(sequence));
    if (listener != nullptr) {
        sequenceListeners[key] = listener;
    } else {
        sequenceListeners.erase(key);
    }
    Log("listen " + std::to_string(entity) + " " + sequence + (listener != nullptr ? "" : " off"));
    return true;
}

// Plays the engine's part by reporting the end of a sequence to its listener. It returns false
// when nobody listens for that exact pair. The registration stays in place afterwards, so a second
// call notifies the listener again.
bool RecordingMinigameServices::EndSequence(MinigameEntityId entity, const char* sequence) {
    const auto found = sequenceListeners.find(std::make_pair(entity, std::string(sequence)));
    if (found == sequenceListeners.end()) return false;
    // The iterator is not used after this call, so the listener may remove or replace its own
    // registration from inside OnSequenceEnd.
    found->second->OnSequenceEnd(entity, sequence);
    return true;
}

// Works like ListenForSequenceEnd, with the text key as a third part of the lookup. Listeners for
// two keys in one sequence are therefore independent, and removing one leaves the other in place.
bool RecordingMinigameServices::ListenForTextKey(MinigameEntityId entity, const char* sequence,
                                                 const char* key, ITQMinigameSequenceListener* listener) {
    if (Find(entity) == nullptr || sequence == nullptr || key == nullptr) return false;
    const auto at = std::make_tuple(entity, std::string(sequence), std::string(key));
    if (listener != nullptr) {
        textKeyListeners[at] = listener;
    } else {
        textKeyListeners.erase(at);
    }
    Log("listen " + std::to_string(entity) + " " + sequence + " " + key + (listener != nullptr ? "" : " off"));
    return true;
}

// Fires the listener registered for exactly this entity, sequence and key, and leaves it
// registered. As in EndSequence, the iterator is finished with once the callback starts, so the
// listener may unregister itself there.
bool RecordingMinigameServices::PassTextKey(MinigameEntityId entity, const char* sequence, const char* key) {
    const auto found = textKeyListeners.find(std::make_tuple(entity, std::string(sequence), std::string(key)));
    if (found == textKeyListeners.end()) return false;
    found->second->OnTextKey(entity, sequence, key);
    return true;
}

bool RecordingMinigameServices::GetNodeWorldPosition(MinigameEntityId entity, const char* node,
                                                     float& x, float& y, float& z) {
    EntityRecord* record = Find(entity);
    if (record == nullptr || node == nullptr) return false;
    auto found = record->nodes.find(node);
    if (found == record->nodes.end()) return false;
    x = found->second[0];
    y = found->second[1];
    z = found->second[2];
    return true;
}

// Reads the placements table, whereas GetNodeWorldPosition reads nodes. A node can be present in
// one and absent from the other, so success here says nothing about the other query.
bool RecordingMinigameServices::GetNodePlacement(MinigameEntityId entity, const char* node,
                                                 MinigameNodePlacement& placement) {
    EntityRecord* record = Find(entity);
    if (record == nullptr || node == nullptr) return false;
    const auto found = record->placements.find(node);
    if (found == record->placements.end()) return false;
    placement = found->second;
    return true;
}

// Moves a node that already has an entry in placements; it never creates one. All checks come
// before the first write, so a rejected call leaves the placement, the world position and
// placeCalls as they were.
bool RecordingMinigameServices::PlaceNode(MinigameEntityId entity, const char* node,
                                          const MinigameNodePlacement& placement) {
    EntityRecord* record = Find(entity);
    if (record == nullptr || node == nullptr) return false;
    const auto found = record->placements.find(node);
    if (found == record->placements.end()) return false;
    bool finite = std::isfinite(placement.scale);
    for (float v : placement.translation) finite = finite && std::isfinite(v);
    for (float v : placement.rotation) finite = finite && std::isfinite(v);
    // One NaN or infinity in the scale, translation or rotation rejects the whole placement. Let
    // through, it would be added into the stored world position, and no later move could bring
    // that back to a finite value.
    if (!finite) return false;
    const auto world = record->nodes.find(node);
    if (world != record->nodes.end()) {
        // Shifts the world position by the change in translation. With a world x of 10, a stored
        // translation of 2 and a new one of 5, x becomes 13. This must run before the stored
        // placement is overwritten below, or the difference would be zero. Rotation and scale do
        // not affect the world position.
        for (size_t i = 0; i < 3; ++i) world->second[i] += placement.translation[i] - found->second.translation[i];
    }
    found->second = placement;
    ++record->placeCalls;
    return true;
}

void RecordingMinigameServices::PauseAnimation(MinigameEntityId entity, bool paused) {
    EntityRecord* record = Find(entity);
    // An entity with no sequence lengths is treated as having nothing to animate, so pausing it
    // changes no state, not even the flag.
    if (record == nullptr || record->sequenceLengths.empty()) return;
    // Counts only the change from running to paused. Pausing twice in a row adds one, and pausing,
    // resuming and pausing again adds two.
    if (paused && !record->animationPaused) ++record->pauseTimesStored;
    record->animationPaused = paused;
}

void RecordingMinigameServices::SetNodeColor(MinigameEntityId entity, const char* node, float r,
                                             float g, float b, float a) {
    // Counted before the lookup, so calls for unknown entities are included. ColourModelNodes adds
    // to the same counter.
    ++colourCalls;
    if (EntityRecord* record = Find(entity)) {
        // The alpha is also kept as a float property, so GetFloatProperty with this id returns the
        // latest alpha set on any node of the entity. It is written even when node is null.
        record->floats[0xA1FA0001u] = a;
        if (node != nullptr) record->nodeColours[node] = {r, g, b, a};
    }
}

// Projects a world point for a camera looking straight down the z axis, with x and y measured from
// the camera and 0.5 as the middle of the screen. The camera position comes from its kPosition
// property; if that is missing, the result is false and the outputs stay untouched.
bool RecordingMinigameServices::ProjectToScreen(MinigameEntityId camera, float x, float y,
                                                float z, float& screenX, float& screenY) {
    EntityRecord* record = Find(camera);
    if (record == nullptr) return false;
    auto at = record->points.find(minigame_property::kPosition);
    if (at == record->points.end() || at->second.size() != 3) return false;
    const float height = at->second[2];
    const float depth = height - z;
    // Rejects points level with or above the camera, which would divide by zero or mirror the
    // picture, and cameras at or below the ground. The negated comparisons also reject NaN, which
    // a plain "depth <= limit" test would let pass.
    if (!(depth > 0.00001f) || !(height > 0.0f)) return false;
    // The span is the screen's at the ground; nearer points spread wider.
    const float scale = height / depth / screenSpan;
    // Take a camera at (0, 0, 10) and a screenSpan of 20. A point at x = 2 on the ground has scale
    // 10 / 10 / 20 = 0.05 and lands at 0.6. Raised to z = 5, its scale is 0.1 and it lands at 0.7.
    screenX = 0.5f + (x - at->second[0]) * scale;
    screenY = 0.5f + (y - at->second[1]) * scale;
    return true;
}

// Folds the stages of the chord name effect into log lines, one per call, except for kStep. Only
// the fields belonging to the given kind are read.
void RecordingMinigameServices::ChordName3D(const MinigameChordNameCall& call) {
    switch (call.kind) {
        case MinigameChordNameCall::kLoad: {
            std::string line = "chord name load";
            if (call.chords != nullptr)
                for (const tov::utf8string& chord : *call.chords)
                    line += std::string(" ") + chord.c_str();
            Log(line);
            break;
        }
        case MinigameChordNameCall::kBind:
            Log(std::string("chord name bind ") + (call.name != nullptr ? call.name : ""));
            break;
        case MinigameChordNameCall::kShow:
            Log("chord name show");
            break;
        case MinigameChordNameCall::kFlyAway:
            Log("chord name fly away");
            break;
        case MinigameChordNameCall::kFinish:
            Log("chord name finish");
            break;
        case MinigameChordNameCall::kStep:
            // Steps add up elapsed time instead of logging, which keeps a call made every frame
            // from flooding the log. The total is a sum of frame times, not a number of calls.
            chordNameSteps += call.frameTime;
            break;
        case MinigameChordNameCall::kRelease:
            Log("chord name release");
            break;
    }
}

// Builds the camera object on first request and returns the same one afterwards. It stays owned by
// m_cameras, so callers must not delete it. Null means that the entity is unknown or its record
// has cameraComponent off.
TQMinigameCamera* RecordingMinigameServices::GetCameraComponent(MinigameEntityId camera) {
    const EntityRecord* record = Find(camera);
    if (record == nullptr || !record->cameraComponent) return nullptr;
    std::unique_ptr<TQMinigameCamera>& held = m_cameras[camera];
    if (held == nullptr) {
        held = std::make_unique<TQMinigameCamera>(*this, camera);
        // The object is already stored in m_cameras at this point, so a request for the same
        // camera made during initialisation gets this object instead of building a second one.
        held->InitFromEntity();
    }
    return held.get();
}

// Updates only cameras that GetCameraComponent has created and whose active property is set to
// true. A camera entity that nobody has asked for has no object here and is not stepped, and a
// missing property counts as inactive.
void RecordingMinigameServices::StepActiveCameras(float frameTime) {
    constexpr uint32_t kActive = 0xB2DEB2BB;
    for (auto& [entity, camera] : m_cameras) {
        bool active = false;
        if (camera != nullptr && GetBoolProperty(entity, kActive, active) && active) camera->Update(frameTime);
    }
}

// Models textures as path strings moved between two stores: nodeTextures on each entity and
// keptTextures, shared by all entities and indexed by key. A texture kept from one entity can
// therefore be put on another, and keeping under a used key replaces what was there.
bool RecordingMinigameServices::NodeTexture(MinigameEntityId entity, const char* node,
                                            const MinigameTextureCall& call) {
    const std::string key = call.key != nullptr ? call.key : "";
    // Loading is handled before the entity lookup because it needs neither an entity nor a node:
    // it files a path under the key. The path must be listed in files, or the load fails and the
    // key keeps its former texture.
    if (call.kind == MinigameTextureCall::kLoad) {
        if (call.path == nullptr || files.count(call.path) == 0) return false;
        keptTextures[key] = call.path;
        return true;
    }
    EntityRecord* record = Find(entity);
    if (record == nullptr || node == nullptr) return false;
    auto& textures = record->nodeTextures;
    switch (call.kind) {
        case MinigameTextureCall::kKeep:
            // Tests for the node first, since the subscript below would otherwise create an empty
            // entry that a later kRemove would report as a removed texture.
            if (textures.count(node) == 0) return false;
            keptTextures[key] = textures[node];
            return true;
        case MinigameTextureCall::kRemove:
            return textures.erase(node) > 0;
        case MinigameTextureCall::kPut:
            if (keptTextures.count(key) == 0) return false;
            textures[node] = keptTextures[key];
            return true;
        default:
            return false;
    }
}

void RecordingMinigameServices::SetNodeFloat(MinigameEntityId entity, const char* node,
                                             const char* name, float value) {
    EntityRecord* record = Find(entity);
    if (record != nullptr && node != nullptr && name != nullptr) record->nodeFloats[node][name] = value;
}

void RecordingMinigameServices::SetNodeBlending(MinigameEntityId entity, const char* node,
                                                bool on) {
    EntityRecord* record = Find(entity);
    if (record != nullptr && node != nullptr) record->nodeBlending[node] = on;
}

void RecordingMinigameServices::SetNodeAlphaSorting(MinigameEntityId entity, const char* node,
                                                    uint16_t value) {
    EntityRecord* record = Find(entity);
    if (record != nullptr && node != nullptr) record->nodeAlphaSorting[node] = value;
}

// Logs the change but stores no culled state in the record, so later calls cannot query it. The
// model name, not the entity id, goes into the line, so two entities with the same model give
// identical lines.
void RecordingMinigameServices::SetNodeCulled(MinigameEntityId entity, const char* node, bool culled) {
    EntityRecord* record = Find(entity);
    if (record != nullptr && node != nullptr) Log("node " + record->model + " " + node + (culled ? " culled" : " drawn"));
}

void RecordingMinigameServices::SetGeometryEffectFlag(MinigameEntityId entity, uint8_t flag) {
    if (EntityRecord* record = Find(entity)) record->geometryEffectFlag = flag;
}

void RecordingMinigameServices::TrailNode(MinigameEntityId entity, const char* node,
                                          const MinigameTrailCall& call) {
    EntityRecord* record = Find(entity);
    if (record == nullptr || node == nullptr) return;
    // The subscript creates the trail on first use, whatever the call kind. A colour set before
    // the first restart is therefore kept, because kRestart does not reset it.
    EntityRecord::Trail& trail = record->nodeTrails[node];
    switch (call.kind) {
        case MinigameTrailCall::kColour:
            trail.colour = {call.r, call.g, call.b, call.a};
            break;
        case MinigameTrailCall::kRestart:
            // Restarting also brings back a released trail, and the step count carries on from its
            // old value instead of starting at zero.
            trail.running = true;
            trail.released = false;
            ++trail.restarts;
            break;
        case MinigameTrailCall::kStop:
            trail.running = false;
            break;
        case MinigameTrailCall::kStep:
            // Steps count only while the trail runs, so the total shows how many updates reached a
            // live trail. Updates after kStop or kRelease are ignored.
            if (trail.running) ++trail.steps;
            break;
        case MinigameTrailCall::kRelease:
            trail.running = false;
            trail.released = true;
            Log("trail released " + std::string(node));
            break;
    }
}

void RecordingMinigameServices::ApplyNodeMaterial(MinigameEntityId entity, const char* node,
                                                  const char* material) {
    EntityRecord* record = Find(entity);
    if (record != nullptr && node != nullptr && material != nullptr)
        record->nodeMaterials[node] = material;
}

void RecordingMinigameServices::InvokeHud(MinigameEntityId movie, const char* function,
                                          const char* argument) {
    if (Find(movie) == nullptr) return;
    Log(std::string("hud ") + function + " " + Quote(argument));
}

void RecordingMinigameServices::InvokeHudInt(MinigameEntityId movie, const char* function,
                                             int32_t argument) {
    if (Find(movie) == nullptr) return;
    Log(std::string("hud ") + function + " " + std::to_string(argument));
}

// Logs the list in order on one line, for example: hud SetNames ["a", "b"]. An empty list gives a
// bare pair of brackets, so the call still shows up in the log.
void RecordingMinigameServices::InvokeHudList(MinigameEntityId movie, const char* function,
                                              const std::vector<tov::utf8string>& arguments) {
    if (Find(movie) == nullptr) return;
    std::string line = std::string("hud ") + function + " [";
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ", ";
        line += Quote(arguments[i]);
    }
    Log(line + "]");
}

void RecordingMinigameServices::PostSoundEvent(const char* name) {
    Log(std::string("sound ") + name);
}

void RecordingMinigameServices::PostSoundEventWithMarkers(const char* name,
                                                          MarkerCallback callback) {
    Log(std::string("sound ") + name + " with markers");
    // There is a single callback slot, shared with PostSoundEventWithCallbacks, so the latest post
    // of either kind replaces the one before. The callback is stored, not called, here.
    markerCallback = callback;
}

void RecordingMinigameServices::PostSoundEventWithCallbacks(const char* name, uint32_t callbackKinds,
                                                            MarkerCallback callback) {
    char kinds[16];
    std::snprintf(kinds, sizeof kinds, "0x%X", unsigned(callbackKinds));
    Log(std::string("sound ") + name + " with callbacks " + kinds);
    markerCallback = callback;
}

void RecordingMinigameServices::PlayStringVibrato(int32_t string, int32_t mode, int32_t fret) {
    char line[64];
    std::snprintf(line, sizeof line, "string vibrato %d %d %d", int(string), int(mode), int(fret));
    Log(line);
}

void RecordingMinigameServices::SetRtpc(const char* name, float value) {
    char line[128];
    // snprintf cuts the line at 127 characters, so a very long name loses its end and possibly the
    // value. Three decimals are kept: 0.12345 is logged as 0.123.
    std::snprintf(line, sizeof line, "rtpc %s %.3f", name, double(value));
    Log(line);
}

bool RecordingMinigameServices::IsInputPresent(int32_t channel) {
    auto found = inputPresent.find(channel);
    // Channels from 0 upwards count as connected unless inputPresent says otherwise, and negative
    // ones do not. An entry in inputPresent wins in both directions.
    return found == inputPresent.end() ? channel >= 0 : found->second;
}

int32_t RecordingMinigameServices::ChannelOfInputCode(int32_t inputCode) {
    // Codes 0 to 3 map to the channel of the same number. Anything else gives -1, which
    // IsInputPresent reports as absent by default.
    return inputCode >= 0 && inputCode <= 3 ? inputCode : -1;
}

void RecordingMinigameServices::StartNoteDetection(int32_t channel, int32_t analysisMode) {
    Log("detection start " + std::to_string(channel) + " mode " + std::to_string(analysisMode));
}

void RecordingMinigameServices::StopNoteDetection(int32_t channel) {
    Log("detection stop " + std::to_string(channel));
}

float RecordingMinigameServices::GetInputLevel(int32_t channel) {
    if (levelScript.empty()) return 0.0f;
    // The script has one level per frame and holds its last entry once m_frame runs past the end:
    // with three entries, frame 10 reads index 2. The empty check above is needed because size() -
    // 1 would wrap around to a huge index. The channel plays no part, so all channels hear the
    // same script.
    return levelScript[std::min(m_frame, levelScript.size() - 1)];
}

bool RecordingMinigameServices::IsNoteHeard(int32_t channel, int32_t midiNote) {
    if (notesScript.empty()) return false;
    return notesScript[std::min(m_frame, notesScript.size() - 1)].count(midiNote) != 0;
}

bool RecordingMinigameServices::IsHarmonicHeard(int32_t channel, int32_t string, int32_t fret) {
    if (harmonicScript.empty()) return false;
    // String and fret are packed into one number, so string 2 at fret 12 is looked up as 212.
    // Entries in harmonicScript must be built the same way, and frets must stay below 100 to keep
    // strings apart.
    return harmonicScript[std::min(m_frame, harmonicScript.size() - 1)].count(string * 100 + fret) !=
           0;
}

bool RecordingMinigameServices::GetLightIntensity(MinigameEntityId entity, float& intensity) {
    auto found = lights.find(entity);
    if (found == lights.end()) return false;
    intensity = found->second;
    return true;
}

// Changes only lights already listed in lights, which is separate from the entity records. An
// unknown light gives no log line and is not added.
void RecordingMinigameServices::SetLightIntensity(MinigameEntityId entity, float intensity) {
    auto found = lights.find(entity);
    if (found == lights.end()) return;
    found->second = intensity;
    char line[64];
    std::snprintf(line, sizeof line, "light %llu %.3f", static_cast<unsigned long long>(entity),
                  double(intensity));
    Log(line);
}

void RecordingMinigameServices::SetCameraFilter(bool on, float r, float g, float b, float a) {
    char line[80];
    if (on) {
        std::snprintf(line, sizeof line, "camera filter on %.2f %.2f %.2f %.2f", double(r),
                      double(g), double(b), double(a));
    } else {
        std::snprintf(line, sizeof line, "camera filter off");
    }
    Log(line);
}

void RecordingMinigameServices::ShowNotewayParts(uint32_t mask) {
    char line[48];
    std::snprintf(line, sizeof line, "noteway parts shown 0x%X", mask);
    Log(line);
}

void RecordingMinigameServices::PrepareFadeCurtain(MinigameEntityId curtain) {
    Log("curtain prepared " + std::to_string(curtain));
}

void RecordingMinigameServices::ApplyScoreKeyUnlocks(const char* scoreKey, int32_t player) {
    Log(std::string("unlocks ") + scoreKey + " player " + std::to_string(player));
}

// The result is the rewardsModule flag, whatever the preset or player. The request is logged in
// either case, so the log shows attempts, not successes.
bool RecordingMinigameServices::GrantRewardPreset(const char* preset, int32_t player) {
    Log(std::string("reward preset ") + preset + " player " + std::to_string(player));
    return rewardsModule;
}

bool RecordingMinigameServices::UnlockAchievement(int32_t player, int32_t achievement) {
    Log("achievement " + std::to_string(achievement) + " player " + std::to_string(player));
    return platformAchievements;
}

// Compares whole model names and includes entities made by AddEntity as well as spawned ones. A
// null name or no match gives an empty list.
std::vector<MinigameEntityId> RecordingMinigameServices::FindEntitiesByModel(
    const char* modelName) {
    std::vector<MinigameEntityId> found;
    for (const auto& [id, record] : m_entities)
        if (modelName != nullptr && record.model == modelName) found.push_back(id);
    return found;
}

bool RecordingMinigameServices::GetEntityListProperty(MinigameEntityId entity, uint32_t property,
                                                      std::vector<MinigameEntityId>& entities) {
    EntityRecord* record = Find(entity);
    if (record == nullptr) return false;
    auto found = record->lists.find(property);
    if (found == record->lists.end()) return false;
    entities = found->second;
    return true;
}

// Notes the release but keeps the entity's record, so the id still resolves and its properties can
// still be read and written. DespawnEntity is what removes it.
void RecordingMinigameServices::ReleaseEntity(MinigameEntityId entity) {
    released.push_back(entity);
    Log("released " + std::to_string(entity));
}

// An empty fret list stands for "no highway" and leaves both outputs unchanged. Otherwise the
// whole list is replaced and the string height is set with it.
bool RecordingMinigameServices::GetHighwayFrets(std::vector<std::array<float, 3>>& frets,
                                                float& stringZ) {
    if (highwayFrets.empty()) return false;
    frets = highwayFrets;
    stringZ = highwayStringZ;
    return true;
}

void RecordingMinigameServices::InitWorldTexts(const char* fontAsset) {
    worldTextFonts.emplace_back(fontAsset != nullptr ? fontAsset : "");
    Log(std::string("world texts ") + worldTextFonts.back());
}

int32_t RecordingMinigameServices::AddWorldText(const MinigameWorldText& text) {
    worldTexts.push_back(text);
    Log(std::string("world text ") + text.text.c_str());
    // Slots repeat after 64 texts: the first gets 0, the 64th gets 63 and the 65th gets 0 again.
    // worldTexts keeps every text ever added, so a slot is not an index into it once the numbers
    // have wrapped.
    return int32_t((worldTexts.size() - 1) % 64);
}

void RecordingMinigameServices::ExpireWorldText(int32_t slot) {
    expiredTexts.push_back(slot);
}

void RecordingMinigameServices::SetWorldTextPosition(int32_t slot, float x, float y, float z) {
    // Accepts the slot range that AddWorldText hands out, 0 to 63; other values are dropped. Only
    // the latest position per slot is kept, so a text that reuses a slot also takes over the
    // position stored there.
    if (slot >= 0 && slot < 64) worldTextPositions[slot] = {x, y, z};
}

void RecordingMinigameServices::FadeOutWorldText(int32_t slot) {
    if (slot >= 0 && slot < 64) fadedTexts.push_back(slot);
}

void RecordingMinigameServices::SetWorldTextsPaused(bool paused) {
    worldTextsPaused = paused;
    Log(paused ? "world texts paused" : "world texts running");
}

bool RecordingMinigameServices::TransformNodeTextures(MinigameEntityId entity, const char* node,
                                                      const MinigameTextureTransform& transform) {
    EntityRecord* record = Find(entity);
    if (record == nullptr || node == nullptr) return false;
    const auto found = record->nodeUvs.find(node);
    if (found == record->nodeUvs.end() || transform.set >= found->second.sets.size()) return false;
    EntityRecord::Uvs& uvs = found->second;
    // The first transform saves the original coordinates of all sets, and later ones compute from
    // that copy. With scaleU 2 and offsetU 0.1, a u of 0.5 becomes 1.1 however often the call is
    // repeated; working from the current values would give 2.3 the second time.
    if (uvs.kept.empty()) uvs.kept = uvs.sets;
    const std::vector<std::array<float, 2>>& from = uvs.kept[transform.set];
    std::vector<std::array<float, 2>>& to = uvs.sets[transform.set];
    for (size_t i = 0; i < from.size() && i < to.size(); ++i) {
        if (transform.byNormal) {
            // In byNormal mode each vertex picks its scale pair by the axis stored for it, and the
            // offsets are not applied. A vertex without an entry in normalAxes, or with an axis
            // outside 0 to 2, gets its original coordinates back.
            const int32_t axis = i < uvs.normalAxes.size() ? uvs.normalAxes[i] : -1;
            if (axis < 0 || axis > 2) {
                to[i] = from[i];
                continue;
            }
            const std::array<float, 2>& k = transform.axisScales[size_t(axis)];
            to[i] = {from[i][0] * k[0], from[i][1] * k[1]};
        } else {
            to[i] = {from[i][0] * transform.scaleU + transform.offsetU,
                     from[i][1] * transform.scaleV + transform.offsetV};
        }
    }
    ++uvs.transforms;
    return true;
}

uint32_t RecordingMinigameServices::LoadModelFile(const char* path) {
    if (path == nullptr || files.count(path) == 0) return 0;
    Log(std::string("model file ") + path);
    modelFiles.push_back(path);
    // The handle is the position in modelFiles counted from one, which leaves 0 free to mean
    // failure. Loading the same path again gives a new handle, and entries must not be removed or
    // the later handles would shift.
    return uint32_t(modelFiles.size());
}

// Gives a loaded model a fresh showing and returns its number, or 0 for a handle LoadModelFile
// never issued. A model has at most one showing: numbers returned earlier for it stop working, and
// PlaceModelNodes, ColourModelNodes and RemoveModelNodes then ignore them apart from the colour
// call count.
uint32_t RecordingMinigameServices::ShowModelNodes(uint32_t model) {
    if (model == 0 || model > modelFiles.size()) return 0;
    // The nodes leave the showing they were in.
    for (auto it = showings.begin(); it != showings.end();) {
        // erase returns the next valid iterator, so the loop must not also advance after removing
        // an entry.
        it = it->second.model == model ? showings.erase(it) : std::next(it);
    }
    const uint32_t shown = nextShowing++;
    showings[shown].model = model;
    return shown;
}

void RecordingMinigameServices::PlaceModelNodes(uint32_t shown, const std::array<float, 9>& rotation,
                                                float scale, float x, float y, float z) {
    const auto found = showings.find(shown);
    if (found == showings.end()) return;
    found->second.rotation = rotation;
    found->second.scale = scale;
    found->second.position = {x, y, z};
}

void RecordingMinigameServices::ColourModelNodes(uint32_t shown, const char* name, float r, float g,
                                                 float b, float a) {
    ++colourCalls;
    const auto found = showings.find(shown);
    if (found != showings.end() && name != nullptr) found->second.colours[name] = {r, g, b, a};
}

void RecordingMinigameServices::RemoveModelNodes(uint32_t shown) {
    showings.erase(shown);
}

void RecordingMinigameServices::SetNodeParticles(MinigameEntityId entity, const char* node,
                                                 bool on, float rate) {
    EntityRecord* record = Find(entity);
    if (record == nullptr || node == nullptr) return;
    std::pair<bool, float>& particles = record->nodeParticles[node];
    particles.first = on;
    // A negative rate means "leave the rate as it is", so particles can be switched on or off
    // without losing the rate set before. A rate of 0 is a real value and is stored.
    if (rate >= 0.0f) particles.second = rate;
}

void RecordingMinigameServices::SizeSceneRoot(MinigameEntityId entity, const char* geometry,
                                              float sx, float sy, float sz, float radiusFactor) {
    EntityRecord* record = Find(entity);
    if (record == nullptr) return;
    record->rootDiagonal = {sx, sy, sz};
    if (geometry == nullptr) return;
    const auto own = record->ownRadii.find(geometry);
    // The radius is computed from the geometry's own radius, or 1 if none is listed, and not from
    // the last result. An own radius of 2 with a factor of 1.5 gives 3 on every call, so repeated
    // sizing does not add up.
    record->radii[geometry] = (own != record->ownRadii.end() ? own->second : 1.0f) * radiusFactor;
}

// Handles every zoom blur request through one state object. The current strength and spread are
// kept apart from the stored ones that kDefaults copies back. Only kDefaults returns a meaningful
// number, the stored strength; the other kinds return 0.
float RecordingMinigameServices::ZoomBlur(const MinigameZoomBlurCall& call) {
    char line[64];
    switch (call.kind) {
        case MinigameZoomBlurCall::kDefaults:
            zoomBlur.strength = zoomBlur.storedStrength;
            zoomBlur.spread = zoomBlur.storedSpread;
            Log("zoom blur defaults");
            return zoomBlur.storedStrength;
        case MinigameZoomBlurCall::kPassThrough:
            zoomBlur.passThrough = call.on;
            Log(call.on ? "zoom blur pass-through" : "zoom blur drawn");
            return 0.0f;
        case MinigameZoomBlurCall::kStrength:
            zoomBlur.strength = call.value;
            zoomBlur.blend = call.blend;
            // Strength writes are counted instead of logged, so the log does not show them;
            // strengthWrites does.
            ++zoomBlur.strengthWrites;
            return 0.0f;
        case MinigameZoomBlurCall::kSpread:
            // Saves the original spread once, before the first override. Starting at 0.2, spreads
            // of 0.5 and then 0.8 still return to 0.2 on kSpreadBack; without the flag, the second
            // call would save 0.5 as the original.
            if (!zoomBlur.ownKept) {
                zoomBlur.ownSpread = zoomBlur.storedSpread;
                zoomBlur.ownKept = true;
            }
            // The stored spread is replaced along with the current one, so a later kDefaults
            // restores this value and not the original. Only kSpreadBack brings the original back.
            zoomBlur.storedSpread = zoomBlur.spread = call.value;
            std::snprintf(line, sizeof line, "zoom blur spread %.3f", double(call.value));
            Log(line);
            return 0.0f;
        case MinigameZoomBlurCall::kSpreadBack:
            if (zoomBlur.ownKept) zoomBlur.storedSpread = zoomBlur.spread = zoomBlur.ownSpread;
            Log("zoom blur spread back");
            return 0.0f;
    }
    return 0.0f;
}

// Returns what was placed in data under the key, including rows saved by WriteDataRows, so a write
// can be read back. The nameKey does not affect the result. An absent key gives false and leaves
// rows alone, whereas a key with no rows gives true and an empty list.
bool RecordingMinigameServices::ReadDataRows(const char* key, const char* nameKey,
                                             std::vector<MinigameDataRow>& rows) {
    auto found = data.find(key);
    if (found == data.end()) return false;
    rows = found->second;
    return true;
}

void RecordingMinigameServices::WriteDataRows(const char* key,
                                              const std::vector<MinigameDataRow>& rows) {
    data[key] = rows;
    Log(std::string("data ") + key + " " + std::to_string(rows.size()) + " rows");
}

void RecordingMinigameServices::RequestOnlineLeaderboard(const char* boardKind,
                                                         const char* boardKey, const char* view,
                                                         bool force) {
    Log(std::string("leaderboard request ") + boardKind + " " + boardKey + " " + view +
        (force ? " force" : ""));
}

void RecordingMinigameServices::RecordOnlineScore(const char* boardKind, const char* boardKey,
                                                  int32_t score, int32_t level, int32_t streak) {
    Log(std::string("leaderboard record ") + boardKind + " " + boardKey + " score " +
        std::to_string(score) + " level " + std::to_string(level) + " streak " +
        std::to_string(streak));
}

// Registers a bend to listen for and returns its slot. A previousSlot of 0 or more is dropped
// first, so a caller that passes its last slot each time holds one expectation at most; a negative
// value means there is none to drop.
int32_t RecordingMinigameServices::ExpectBend(int32_t channel, int32_t previousSlot,
                                              int32_t midiNote, int32_t halfSteps, float seconds) {
    if (previousSlot >= 0) expectedBends.erase(previousSlot);
    const int32_t slot = nextBendSlot++;
    expectedBends[slot] = ExpectedBend{midiNote, halfSteps, seconds};
    return slot;
}

// Bends and tremolos draw their slots from the same counter, so a number belongs to at most one of
// the two tables and erasing it from both cannot hit an unrelated expectation. Unknown slots are
// ignored.
void RecordingMinigameServices::ReleaseExpectedNote(int32_t channel, int32_t slot) {
    expectedBends.erase(slot);
    expectedTremolos.erase(slot);
}

int32_t RecordingMinigameServices::ExpectTremolo(int32_t channel, int32_t previousSlot,
                                                 int32_t midiNote, int32_t string) {
    if (previousSlot >= 0) {
        expectedBends.erase(previousSlot);
        expectedTremolos.erase(previousSlot);
    }
    const int32_t slot = nextBendSlot++;
    // Remembers how many picks the note already had, so that only later ones count. The subscript
    // starts an unseen note at zero.
    expectedTremolos[slot] = ExpectedTremolo{midiNote, tremoloPicks[midiNote]};
    return slot;
}

int32_t RecordingMinigameServices::GetTremoloCount(int32_t channel, int32_t slot) {
    const auto found = expectedTremolos.find(slot);
    if (found == expectedTremolos.end()) return 0;
    // Picks since the expectation began: if the note stood at 7 when ExpectTremolo ran and stands
    // at 10 now, the result is 3. A released or unknown slot gives 0 above.
    return tremoloPicks[found->second.note] - found->second.picksBefore;
}

float RecordingMinigameServices::GetBendCompletion(int32_t channel, int32_t slot) {
    const auto found = expectedBends.find(slot);
    if (found == expectedBends.end() || found->second.halfSteps <= 0 || onsetScript.empty())
        return -1.0f;
    const int32_t heard = onsetScript[std::min(m_frame, onsetScript.size() - 1)];
    if (heard < 0) return -1.0f;
    // Completion is the share of the bend reached. For note 60 bent by 2 half steps, hearing 61
    // gives 0.5 and hearing 62 gives 1. Notes below the start give 0, and overshooting is not
    // capped, so 63 gives 1.5. The -1 returned above means that nothing could be measured.
    return std::max(0.0f, float(heard - found->second.note) / float(found->second.halfSteps));
}

// Finds the newest scripted onset the caller has not seen. lastFrameId is the caller's bookmark:
// -1 at the start, then moved to the newest frame even if no onset is found. A second call within
// the same frame returns -1, so one onset is not reported twice.
int32_t RecordingMinigameServices::FindRecentMatch(int32_t channel, int32_t& lastFrameId) {
    if (onsetScript.empty()) return -1;
    const int32_t newest = int32_t(std::min(m_frame, onsetScript.size() - 1));
    if (lastFrameId == newest) return -1;
    const int32_t previous = lastFrameId;
    lastFrameId = newest;
    // The newest frame and up to six before it that came after the caller's.
    for (int32_t id = newest; id >= 0 && id >= newest - 6 && id > previous; --id) {
        if (onsetScript[size_t(id)] != -1) return onsetScript[size_t(id)];
        // A caller with no bookmark yet gets only the newest frame, so onsets from before it began
        // listening are not reported. With a bookmark of 7 and a newest frame of 10, frames 10, 9
        // and 8 are searched in that order.
        if (previous == -1) break;
    }
    return -1;
}

// True when the level is at least 50 and each of the first stringCount open notes is heard in the
// current frame. Other notes sounding at the same time do not matter.
bool RecordingMinigameServices::StrumOpenStrings(int32_t channel, const int32_t openNotes[6],
                                                 int32_t stringCount) {
    if (openNotes == nullptr || stringCount < 1 || GetInputLevel(channel) < 50.0f) return false;
    for (int32_t i = 0; i < std::min(stringCount, 6); ++i)
        if (!IsNoteHeard(channel, openNotes[i])) return false;
    return true;
}

// Three outcomes: -1 when there is no chord or the level is below 50, 0 when a wanted note is
// missing, and 1 when all are heard. Negative entries mark strings that are not part of the chord
// and are skipped, so they cannot fail it.
int32_t RecordingMinigameServices::JudgeChord(int32_t channel, const int32_t notes[6]) {
    if (notes == nullptr || GetInputLevel(channel) < 50.0f) return -1;
    for (int32_t i = 0; i < 6; ++i)
        if (notes[i] >= 0 && !IsNoteHeard(channel, notes[i])) return 0;
    return 1;
}

int32_t RecordingMinigameServices::MatchedNoteNear(int32_t channel, int32_t midiNote) {
    if (notesScript.empty()) return -1;
    int32_t looked = 0;
    for (int32_t note : notesScript[std::min(m_frame, notesScript.size() - 1)]) {
        // Only the first two notes of the frame are considered. If they come as 40, 45, 50 and the
        // target is 50, the loop stops before the 50 and the result is -1. A note within three
        // half steps is returned as heard, not as the target.
        if (looked++ == 2) break;
        if (std::abs(note - midiNote) <= 3) return note;
    }
    return -1;
}

int32_t RecordingMinigameServices::LastNoteNear(int32_t channel, int32_t midiNote) {
    if (onsetScript.empty()) return -1;
    const int32_t note = onsetScript[std::min(m_frame, onsetScript.size() - 1)];
    // Accepts the onset of the current frame if it lies within one half step of the target: for
    // 40, an onset of 41 is returned as 41, while 42 gives -1.
    return note != -1 && std::abs(note - midiNote) <= 1 ? note : -1;
}

bool RecordingMinigameServices::GetPlayerBoolOption(int32_t player, const char* name,
                                                    bool fallback) {
    const auto found = playerOptions.find(name);
    // Only player 0 has stored options. Other players get the fallback even when the name is
    // listed.
    return player == 0 && found != playerOptions.end() ? found->second : fallback;
}

bool RecordingMinigameServices::GetBoolSetting(const char* name, bool fallback) {
    auto found = boolSettings.find(name);
    return found == boolSettings.end() ? fallback : found->second;
}

bool RecordingMinigameServices::GetIntSetting(const char* name, int32_t& value) {
    auto found = intSettings.find(name);
    if (found == intSettings.end()) return false;
    value = found->second;
    return true;
}

bool RecordingMinigameServices::ActivateTone(int32_t slot, const char* name) {
    // A slot of 1 or more is accepted without looking at the name; knownTones decides only for
    // lower slots. The attempt is logged either way, with a mark for an unknown tone.
    const bool found = slot >= 1 || (name != nullptr && knownTones.count(name) != 0);
    Log(std::string("tone on ") + (slot >= 1 ? std::to_string(slot) : std::string(name)) +
        (found ? "" : " (unknown)"));
    // Counts successful activations since the last DeactivateTones, which sets the count back to
    // zero in one go however many there were.
    if (found) ++activeToneCount;
    return found;
}

void RecordingMinigameServices::DeactivateTones() {
    activeToneCount = 0;
    Log("tone off");
}

// Serves text from the files table, the same one LoadModelFile and NodeTexture check for
// existence, so an entry added for one of them is visible to the others.
bool RecordingMinigameServices::ReadTextFile(const char* path, tov::utf8string& text) {
    auto found = files.find(path);
    if (found == files.end()) return false;
    text = found->second.c_str();
    return true;
}

void RecordingMinigameServices::Subscribe(ITQMinigameMessageReceiver* receiver,
                                          uint64_t category) {
    // Receivers are held in a set, so subscribing twice to one category still gives one call per
    // delivery, and a single Unsubscribe ends it. The pointer is not owned and must be
    // unsubscribed before the receiver is destroyed.
    subscribers[category].insert(receiver);
}

void RecordingMinigameServices::Unsubscribe(ITQMinigameMessageReceiver* receiver,
                                            uint64_t category) {
    auto found = subscribers.find(category);
    if (found == subscribers.end()) return;
    found->second.erase(receiver);
    // Drops the category once its last receiver has gone, so an entry in subscribers means that
    // somebody is still listening.
    if (found->second.empty()) subscribers.erase(found);
}

// Notes the asset name and answers nothing: the reply is sent by a separate call to Deliver, which
// lets the caller choose the moment and the paths. The category, wait and value arguments are not
// recorded.
void RecordingMinigameServices::LocateAsset(const char* name, uint64_t category, bool wait,
                                            int32_t value) {
    locateRequests.push_back(name);
}
