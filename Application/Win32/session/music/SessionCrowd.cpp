// The session's crowd.
#include "Application/Win32/session/music/SessionCrowd.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Application/Win32/lights/GameLightService.h"
#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/music/MusicService.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "game/play/SongFlowPorts.h"
#include "game/presentation/materials/GameMaterials.h"
#include "game/presentation/materials/MaterialLibrary.h"
#include "game/presentation/render/RenderFrame.h"
#include "game/presentation/crowd/CrowdMesh.h"
#include "game/presentation/crowd/CrowdMeshModifier.h"
#include "game/presentation/crowd/CrowdSystem.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

namespace {

// The handler is recognised by this model id, while boxes and lights are matched by model name, so
// renaming one of those models breaks the match without an error.
constexpr tun::FlatModelID kHandlerModel = 0x95F8176E;
constexpr tun::PropertyID kLevelMap = 0x375D710A;
constexpr tun::PropertyID kGridDensity = 0x8981F84C;
constexpr tun::PropertyID kLateralJitter = 0x479FC125;
constexpr tun::PropertyID kSpriteSize = 0x6D9DE5DF;
constexpr tun::PropertyID kFocusEntity = 0xBD83A558;
constexpr tun::PropertyID kPosition = 0xFD95CA52;
constexpr tun::PropertyID kDirection = 0x68C7C29D;
constexpr tun::PropertyID kBoxSize = 0xF1577525;
constexpr tun::PropertyID kShininess = 0x95D6D0DB;
constexpr tun::PropertyID kLightsCrowd = 0xF9AB4938;
constexpr const char* kCrowdLightModels[] = {"TQCrowdAmbientLight", "TQCrowdPointLight", "TQCrowdSpotLight"};
constexpr tun::PropertyID kSpecularLevel = 0x31ABEBEA;
constexpr const char* kBoxModel = "TQCrowdBox";
constexpr const char* kAnimationFile = "Data/TQCrowd/Windows/Anims.bin";
// The fans' root is added to the render frame and removed from it under this one handle; both
// calls have to use the same value.
constexpr uint32_t kSceneHandle = 0x7C0D0001;

// The audio service's sounds and the session's clock and pause.
class SessionCrowdWorld : public ITQCrowdWorld {
public:
    // A copy stored by TQTickSessionCrowd, so a change of the pause is seen from the next tick on.
    bool IsGamePaused() override { return paused; }
    double MasterTime() override {
        return services != nullptr ? services->GetMasterClock().GetCurrentTime() : 0.0;
    }
    void PostCrowdSound(const char* event) override {
        AudioService* audio = Audio();
        if (audio == nullptr) return;
        // Locked and unlocked by hand, with no guard object: a return added between the two calls
        // would leave the audio service locked.
        audio->GetLock().Lock();
        audio->PostEvent(event, 0, nullptr, nullptr);
        audio->GetLock().Unlock();
    }
    // Done at the next tick that has the fans' meshes.
    void RequestRelight() override { relightDue = true; }
    void SetCrowdSize(float value) override {
        AudioService* audio = Audio();
        if (audio == nullptr) return;
        audio->GetLock().Lock();
        // The global value and the plain one are set under a single lock, so another holder of the
        // lock does not see one changed without the other.
        audio->SetGlobalRTPC("Crowd_Size", value);
        audio->SetRTPC("Crowd_Size", value);
        audio->GetLock().Unlock();
    }

    bool paused = false;
    // Set by a request and cleared by the tick only after RelightScene succeeds, so a request made
    // before the fans exist is not lost, and several requests between ticks cost one relight.
    bool relightDue = false;
    // Set when the crowd is made, refreshed at each tick and nulled by TQDestroySessionCrowd; the
    // methods above test it because it can be null.
    tov::ServiceManager* services = nullptr;

private:
    AudioService* Audio() const {
        return services != nullptr ? services->GetSystemServiceAs<AudioService>() : nullptr;
    }
};

// A clip's texture file: a scene-graph file of exactly two textures, in
// that order; anything else is a failed load. The file's name comes from
// the animation file: one that could leave the data folder loads nothing.
class KyfTextureLoader : public ITQCrowdTextureLoader {
public:
    // The two results are written only after both objects have proved to be textures, so a failed
    // load leaves the caller's references as they were.
    bool LoadClipTextures(const std::string& path, TQCrowdTextureRef& first,
                          TQCrowdTextureRef& second) override {
        // Backslashes are turned first because the checks below look for forward slashes:
        // "Data\TQCrowd\a" becomes "Data/TQCrowd/a" and passes, though as written it would fail
        // the prefix test.
        std::string forward = path;
        for (char& c : forward)
            if (c == '\\') c = '/';
        // The name must begin with exactly "Data/", in that case. Two dots in a row are refused
        // anywhere, even inside a file name such as "a..b", and so is a colon, which could name a
        // drive.
        if (forward.rfind("Data/", 0) != 0 || forward.find("..") != std::string::npos ||
            forward.find(':') != std::string::npos)
            return false;
        tov::File* file = tov::File::GetFile(forward.c_str(), tov::kFileReadBinary, 0, false);
        if (file == nullptr) return false;
        KyStream stream;
        const bool loaded = stream.Load(file);
        // Closed before the results are tested, so none of the returns below can leave the file
        // open.
        delete file;
        if (!loaded || stream.GetObjectCount() != 2) return false;
        auto* a = KyDynamicCast<KyTexture>(stream.GetObjectAt(0));
        auto* b = KyDynamicCast<KyTexture>(stream.GetObjectAt(1));
        if (a == nullptr || b == nullptr) return false;
        first = std::make_shared<TQCrowdKyTexture>(a);
        second = std::make_shared<TQCrowdKyTexture>(b);
        return true;
    }
};

// The system is given pointers to world and loader, and the modifier a reference to the system.
// The state must therefore stay at one address, and the parts have to be let go from the scene
// back to the system, as TQDestroySessionCrowd does.
struct SessionCrowdState {
    SessionCrowdWorld world;
    KyfTextureLoader loader;
    std::unique_ptr<TQCrowdSystem> system;
    std::unique_ptr<TQCrowdMeshModifier> modifier;
    // Made at the first activation and kept when the crowd is cleared, so a later activation shows
    // the same fans' root again.
    std::unique_ptr<TQCrowdScene> scene;
    TQRenderFrame* sceneFrame = nullptr;  // the frame the fans' root is in; null none
    bool drawnLogged = false;             // the fans drawn since the last line
    std::vector<std::shared_ptr<TQCrowdBox>> boxes;  // the venue's boxes, kept here
    // Set only after the handler's properties were read; 0 keeps TQStartSessionCrowd from creating
    // a crowd.
    tun::EntityID handler = 0;
    tun::EntityID pendingHandler = 0;  // registered before the entities could be read
};

// Never destroyed at exit: the engine's libraries are gone by then, and
// TQDestroySessionCrowd has let everything go.
SessionCrowdState& State() {
    static SessionCrowdState* state = new SessionCrowdState();
    return *state;
}

tov::ServiceManager* Services() {
    return TQMusicService::GetServiceManager();
}

// Type supplies both the data type asked for and the type of the variable, so the two cannot
// disagree. Callers that discard the result set a default beforehand.
template <typename Type>
bool Read(tun::Entity& entity, tun::PropertyID id, typename Type::Value& value) {
    return entity.GetPropertyValue(id, &value, Type::kDataType) == 0;
}

TQCrowdPoint PointOf(const tov::Point3& p) {
    return {p.x, p.y, p.z};
}

// The handler's level map: level "0", "1", ... names a property whose keys
// "0", "1", ... hold animation names. Levels stop at the first gap.
std::vector<std::vector<std::string>> ReadLevels(tun::Entity& handler) {
    std::vector<std::vector<std::string>> levels;
    tun::PropertyKeyList keys;
    if (handler.GetPropertyKeys(kLevelMap, keys) != 0) return levels;
    // The key count bounds the loop, with at most 16 levels. With keys "0", "1" and "3" the count
    // is 3, the read of "2" fails, and two levels result.
    for (uint32_t level = 0; level < keys.size() && level < 16; ++level) {
        tov::utf8string listName;
        if (handler.GetPropertyValueByKey(kLevelMap, tov::utf8string(std::to_string(level).c_str()),
                                          &listName, tun::StringType::kDataType) != 0)
            break;
        std::vector<std::string> names;
        // The level's string is the name of another property on the same handler. When that
        // property is missing, an empty list is still stored, so the levels after it keep their
        // numbers.
        const tun::PropertyID list = handler.GetPropertyIDByName(listName);
        tun::PropertyKeyList nameKeys;
        if (list != 0 && handler.GetPropertyKeys(list, nameKeys) == 0) {
            // At most 64 names per level. A missing number is passed over here, whereas a missing
            // level ends the outer loop.
            for (uint32_t n = 0; n < nameKeys.size() && n < 64; ++n) {
                tov::utf8string name;
                if (handler.GetPropertyValueByKey(list, tov::utf8string(std::to_string(n).c_str()),
                                                  &name, tun::StringType::kDataType) == 0)
                    names.emplace_back(name.c_str());
            }
        }
        levels.push_back(std::move(names));
    }
    return levels;
}

void CollectBoxes(tun::EntityManager& entities, TQCrowdSystem& system,
                  std::vector<std::shared_ptr<TQCrowdBox>>& boxes) {
    // Emptied first, so reading a handler again does not leave boxes of the former read in the
    // list.
    boxes.clear();
    for (tun::Entity* e = entities.GetFirstEntity(); e != nullptr; e = entities.GetNextEntity(e)) {
        if (e->GetModel() == nullptr || e->GetModel()->GetName() != tov::utf8string(kBoxModel))
            continue;
        // Only the size is required. A box without a position or direction is kept with zeros for
        // it, while one without a size is skipped.
        tov::Point3 size{}, position{}, direction{};
        if (!Read<tun::Point3Type>(*e, kBoxSize, size)) continue;
        (void)Read<tun::Point3Type>(*e, kPosition, position);
        (void)Read<tun::Point3Type>(*e, kDirection, direction);
        auto box = std::make_shared<TQCrowdBox>(
            TQCrowdBox{PointOf(size), PointOf(position), PointOf(direction)});
        boxes.push_back(box);
        system.AddBox(box);
    }
}

TQRenderFrame* SessionFrame() {
    TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr ? session->GetRenderFrame() : nullptr;
}

// The fans' root leaves the frame it is in (when that frame is still the
// session's: a frame gone took its views with it).
void DetachScene(SessionCrowdState& state) {
    // The stored frame may already be destroyed, so its pointer is only compared until it proves
    // to be the session's present frame; calling through it before that could reach freed memory.
    if (state.scene != nullptr && state.sceneFrame != nullptr && state.sceneFrame == SessionFrame())
        state.sceneFrame->RemoveHandleSceneRoot(kSceneHandle, state.scene->Root());
    // Cleared even when nothing was removed, so the next activation adds the root again.
    state.sceneFrame = nullptr;
}

// The crowd's lights: every entity of the three crowd light models with a
// scene light becomes exclusive (the light service stops attaching it),
// leaves what it lit and, when its "LightsCrowd" is true, lights the fans'
// root alone. False when the meshes, the entities or the lights are not
// there yet (the relight then stays due).
bool RelightScene(SessionCrowdState& state) {
    TQMusicService* session = TQMusicService::GetSession();
    tun::EntityManager* entities = session != nullptr ? session->GetEntityManager() : nullptr;
    TQLightService* lights =
        state.world.services != nullptr ? state.world.services->GetSystemServiceAs<TQLightService>() : nullptr;
    if (state.scene == nullptr || entities == nullptr || lights == nullptr) return false;
    std::vector<TQCrowdLight> found;
    size_t onFans = 0;
    // The entities are walked once per model name, so the lights are collected in the order of
    // kCrowdLightModels and not in entity order.
    for (const char* model : kCrowdLightModels) {
        for (tun::Entity* e = entities->GetFirstEntity(); e != nullptr; e = entities->GetNextEntity(e)) {
            if (e->GetModel() == nullptr || e->GetModel()->GetName() != tov::utf8string(model)) continue;
            // Done before "LightsCrowd" is read, because a light that is switched off for the
            // crowd must leave the rest of the scene as well. An entity without a scene light is
            // passed over.
            KyLight* light = lights->MakeLightExclusive(e->GetID());
            if (light == nullptr) continue;
            // False unless the property says otherwise; such a light is still handed to
            // TQRelightCrowd but is not counted as being on the fans.
            bool lightsCrowd = false;
            (void)Read<tun::BooleanType>(*e, kLightsCrowd, lightsCrowd);
            found.push_back({light, lightsCrowd});
            if (lightsCrowd) ++onFans;
        }
    }
    TQRelightCrowd(*state.scene->Root(), found);
    TOV_LOG(tov::kLogLvl0, "crowd: relit with %zu lights, %zu on the fans", found.size(), onFans);
    return true;
}

// Passes the song flow's calls on to the session's crowd. The calls use TQFindSessionCrowd or
// functions that return without a system, so none of them brings a crowd into being; before one
// exists they do nothing.
class SessionCrowdPort : public ITQCrowd {
public:
    void Spawn() override { TQActivateSessionCrowd(); }
    void Clear() override { TQClearSessionCrowd(); }
    // Tells whether the system has fans, not whether they are shown: Clear hides the scene and
    // leaves the system alone, so this can stay true after it.
    bool IsActive() override {
        TQCrowdSystem* system = TQFindSessionCrowd();
        return system != nullptr && system->IsPopulated();
    }
    void Reset() override {
        if (TQCrowdSystem* system = TQFindSessionCrowd()) system->ResetCrowd();
    }
    void SetMood(int32_t mood, float seconds) override {
        if (TQCrowdSystem* system = TQFindSessionCrowd()) system->SetCrowdMode(mood, seconds);
    }
    void ReactToChartEvent(const char* name) override {
        if (TQCrowdSystem* system = TQFindSessionCrowd()) system->PlaySongEventReaction(name);
    }
};

}  // namespace

// The same object is returned on each call and holds no state, so a caller may keep the pointer
// across sessions.
ITQCrowd* TQSessionCrowdPort() {
    static SessionCrowdPort port;
    return &port;
}

TQCrowdSystem* TQSessionCrowd() {
    SessionCrowdState& state = State();
    // Only a running session has a crowd: scripts that end after the
    // session's shutdown find none.
    if (state.system == nullptr && TQMusicService::GetSession() != nullptr) {
        // The services go in before the system is built, so the world can already answer the
        // system's questions about time and sound.
        state.world.services = Services();
        state.system = std::make_unique<TQCrowdSystem>(&state.world, &state.loader);
        // Takes a reference to the system, so it is made after it and must be released before it.
        state.modifier = std::make_unique<TQCrowdMeshModifier>(*state.system);
    }
    // Null when there is no session and no system was made earlier, so callers have to test the
    // result.
    return state.system.get();
}

// Unlike TQSessionCrowd this never makes the system, which is why ticking, clearing and tearing
// down cannot start a crowd by accident.
TQCrowdSystem* TQFindSessionCrowd() {
    return State().system.get();
}
TQCrowdMeshModifier* TQFindSessionCrowdMesh() {
    return State().modifier.get();
}

// Collects the handler's values in a local and hands them over in one call, then adds the boxes. A
// property that cannot be read keeps the default of TQCrowdHandlerValues, so only a wrong or
// missing handler makes it return false.
bool TQReadCrowdHandler(TQCrowdSystem& system, tun::EntityManager& entities, tun::EntityID id,
                        std::vector<std::shared_ptr<TQCrowdBox>>& boxes) {
    tun::Entity* handler = id != 0 ? entities.LookupEntity(id) : nullptr;
    // An id of nothing, or of another model, leaves everything as it was.
    if (handler == nullptr || handler->GetModel() == nullptr) return false;
    if (handler->GetModel()->GetID() != kHandlerModel) return false;
    TQCrowdHandlerValues values;
    values.levels = ReadLevels(*handler);
    (void)Read<tun::Float32Type>(*handler, kGridDensity, values.gridDensity);
    (void)Read<tun::Float32Type>(*handler, kLateralJitter, values.lateralJitter);
    (void)Read<tun::Float32Type>(*handler, kShininess, values.shininess);
    (void)Read<tun::Float32Type>(*handler, kSpecularLevel, values.specularLevel);
    // This property is an unsigned integer, unlike its float neighbours, so it is read by its own
    // type and converted: 128 becomes 128.0f.
    uint32_t size = 0;
    if (Read<tun::UInt32Type>(*handler, kSpriteSize, size))
        values.spriteSize = static_cast<float>(size);
    tun::EntityID focus = 0;
    if (Read<tun::EntityRefType>(*handler, kFocusEntity, focus) && focus != 0) {
        if (tun::Entity* target = entities.LookupEntity(focus)) {
            tov::Point3 position{}, direction{};
            // The focus counts only when the target's position was read; a missing direction
            // leaves zeros and does not cancel it.
            values.hasFocus = Read<tun::Point3Type>(*target, kPosition, position);
            (void)Read<tun::Point3Type>(*target, kDirection, direction);
            values.focusPoint = PointOf(position);
            values.focusDirection = PointOf(direction);
        }
    }
    system.SetHandler(values);
    CollectBoxes(entities, system, boxes);
    return true;
}

void TQRegisterSessionCrowdHandler(tun::EntityManager* entities, tun::EntityID id) {
    TQCrowdSystem* system = TQSessionCrowd();
    if (system == nullptr || id == 0) return;
    // A block's entities register while the block loads, before the session
    // hands out its entity manager: the handler is read when the game starts.
    if (entities == nullptr) {
        // One id is kept, so a later registration replaces an earlier one that is still waiting.
        State().pendingHandler = id;
        return;
    }
    // An id that is not a handler returns here, and the handler registered before it stays in
    // force.
    if (!TQReadCrowdHandler(*system, *entities, id, State().boxes)) return;
    State().handler = id;
    TOV_LOG(tov::kLogLvl0, "crowd: handler 0x%016llX registered with %zu boxes",
            static_cast<unsigned long long>(id), State().boxes.size());
}

void TQUnregisterSessionCrowdHandler(tun::EntityID id) {
    TQCrowdSystem* system = TQFindSessionCrowd();
    if (system == nullptr || id == 0) return;
    State().handler = 0;
    State().pendingHandler = 0;
    // The system is told first, so the shared boxes are still held here while it lets the handler
    // go.
    system->UnRegisterCrowdHandler();
    State().boxes.clear();
}

void TQCreateSessionCrowdFans(int32_t mode) {
    TQCrowdSystem* system = TQSessionCrowd();
    if (system == nullptr) return;
    // Stored in both cases, because OnAnimationsLoaded is not given the mode and the system has to
    // know it by then.
    system->StoreMode(mode);
    // With sets already active the fans are placed at once and the animation file is not read
    // again.
    if (!system->ActiveSets().empty()) {
        system->PopulateCrowd(mode);
        return;
    }
    std::vector<uint8_t> bytes;
    if (tov::File* file = tov::File::GetFile(kAnimationFile, tov::kFileReadBinary, 0, false)) {
        const uint64_t length = file->GetSize64();
        // The limit is 64 * 1048576 = 67108864 bytes, and a file of exactly that size is refused.
        // It also keeps the length well within the 32 bits that Read is given.
        if (length > 0 && length < (64u << 20)) {
            bytes.resize(static_cast<size_t>(length));
            // A short read empties the buffer, so a truncated file is reported just like a missing
            // one instead of being parsed in part.
            if (file->Read(bytes.data(), static_cast<uint32_t>(length)) != length) bytes.clear();
        }
        delete file;
    }
    // A file that is not there fails as a load does: no fans, and a line.
    (void)system->OnAnimationsLoaded(bytes.data(), bytes.size(), kAnimationFile);
}

void TQStartSessionCrowd(tun::EntityManager* entities) {
    TQCrowdSystem* system = TQFindSessionCrowd();
    SessionCrowdState& state = State();
    // A waiting id means the system exists already: registration makes the system before it stores
    // the id, and TQDestroySessionCrowd clears both. The pointer fetched above therefore stays
    // valid through this call.
    if (state.pendingHandler != 0 && entities != nullptr) {
        const tun::EntityID pending = state.pendingHandler;
        // Cleared before registering, so an id that turns out not to be a handler is not tried
        // again at each start.
        state.pendingHandler = 0;
        TQRegisterSessionCrowdHandler(entities, pending);
    }
    if (system == nullptr || entities == nullptr || state.handler == 0) return;
    tun::Entity* handler = entities->LookupEntity(state.handler);
    if (handler == nullptr || handler->GetModel() == nullptr) return;
    // The system creates its crowd before the handler entity gets the event of the same name, so
    // whatever answers the event runs after the system's part.
    system->OnCreateCrowd();
    handler->SendEvent(state.handler, handler->GetModel()->GetName(),
                       tov::utf8string("OnCreateCrowd"), nullptr, tov::utf8string(), 0.0);
}

void TQActivateSessionCrowd() {
    SessionCrowdState& state = State();
    if (state.system == nullptr) return;
    if (state.scene == nullptr) {
        // The material is chosen once, when the scene is first made; later activations reuse the
        // scene with it.
        KyPointer<KyMaterial> material;
        if (TQMaterialLibrary* library = TQMaterialLibrary::Get())
            material = library->GetMaterial(CrowdMaterial::kName);
        state.scene = std::make_unique<TQCrowdScene>(material);
    }
    TQRenderFrame* frame = SessionFrame();
    // Adds the root only when the frame is a new one, so activating twice does not add it twice.
    // Without a frame the scene is still made visible, and a later activation attaches it.
    if (frame != nullptr && frame != state.sceneFrame) {
        DetachScene(state);
        frame->AddHandleSceneRootPlain(kSceneHandle, state.scene->Root());
        state.sceneFrame = frame;
    }
    state.scene->SetVisible(true);
}

// Hides and detaches the fans but keeps the scene and the system, so TQActivateSessionCrowd can
// bring them back without loading anything.
void TQClearSessionCrowd() {
    SessionCrowdState& state = State();
    if (state.scene == nullptr) return;
    state.scene->SetVisible(false);
    DetachScene(state);
}

TQCrowdScene* TQFindSessionCrowdScene() {
    return State().scene.get();
}

void TQTickSessionCrowd(bool paused, tov::ServiceManager* services, float timeStep) {
    SessionCrowdState& state = State();
    if (state.system == nullptr) return;
    // The world gets this tick's pause and services before anything below runs, since the relight
    // and the system's update read them from there.
    state.world.paused = paused;
    state.world.services = services;
    // Last frame's corners into the meshes (their tasks complete first:
    // this wait runs them, with any workers still spinning or worth
    // waking), before this frame's update moves the fans and queues new
    // tasks.
    if (state.scene != nullptr) {
        // The values are fetched at each tick, so a newly registered handler's shininess and
        // specular level reach the material without the scene being made again.
        state.scene->SetMaterialValues(state.system->Shininess(), state.system->SpecularLevel());
        state.scene->Refresh(*state.modifier);
        const bool drawn = state.scene->DrawnFans() > 0;
        // Logs only on the change from no fans to some. Drawn counts of 0, 40, 42, 0, 5 over five
        // ticks give two lines, at 40 and at 5.
        if (drawn && !state.drawnLogged)
            TOV_LOG(tov::kLogLvl0, "crowd: %d fans drawn in %d meshes in the background view",
                    state.scene->DrawnFans(), state.scene->DrawnMeshes());
        state.drawnLogged = drawn;
    }
    // The flag stays set when RelightScene returns false, so the relight is tried again at the
    // next tick.
    if (state.world.relightDue && RelightScene(state)) state.world.relightDue = false;
    state.system->Update(timeStep);
    // Queued after the update, so the tasks work from this tick's fans; their corners reach the
    // meshes in the Refresh of the next tick, one frame later.
    state.modifier->SubmitTasks();
}

void TQDestroySessionCrowd() {
    SessionCrowdState& state = State();
    // Tasks may still be working on the crowd's data, so they have to finish before anything they
    // use is released.
    if (state.modifier != nullptr) state.modifier->CompleteTasks();
    DetachScene(state);
    // The scene goes after its root has left the frame, then the modifier, and the system last
    // because the modifier refers to it. The state object itself remains, so a later session can
    // make a new crowd in it.
    state.scene.reset();
    state.modifier.reset();
    state.system.reset();
    state.boxes.clear();
    state.handler = 0;
    state.pendingHandler = 0;
    state.world.services = nullptr;
}
