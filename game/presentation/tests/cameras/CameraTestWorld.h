// The stage cameras' test world: the game world of the play tests with the
// camera models registered, a camera session double with a manual real-time
// clock and the render frame's camera ids, and helpers to build models and
// argument streams.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/main/render/KyCamera.h"
#include "game/play/tests/GameWorld.h"
#include "game/presentation/cameras/Camera.h"
#include "game/presentation/cameras/CameraBGBehavior.h"
#include "game/presentation/cameras/CameraModels.h"
#include "game/presentation/cameras/CameraService.h"
#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace cameratest {

// Gives decimal digits, not hexadecimal: 0x1F becomes "31". The ids in the model text built here
// are therefore all decimal.
inline std::string Hex(uint32_t id) {
    return std::to_string(id);
}

// A property of the entity itself (not of a component).
inline std::string Own(uint32_t id, const char* name, const char* type, const char* value) {
    // Takes no source, which is what tells it apart from Of: the value belongs to the entity and
    // not to a component.
    return gameworld::Property(id, name, type, value);
}

// A property that a builtin model's component keeps.
inline std::string Of(const char* source, uint32_t id, const char* name, const char* type,
                      const char* value) {
    // The arguments are pasted into the markup as they are. A value with a quote, an ampersand or
    // an angle bracket would break the model text, so callers must pass plain text.
    return "<property id=\"" + Hex(id) + "\" name=\"" + name + "\" type=\"" + type +
           "\" source=\"" + source + "\"><set value=\"" + value +
           "\"/><trait value=\"Mutable\"/></property>";
}

// The name given here must be the one passed as source to Of and BuiltinBehavior, since that ties
// the properties and behaviours to this component.
inline std::string Mixin(const char* name, uint32_t id) {
    return "<mixin id=\"" + Hex(id) + "\" name=\"" + name + "\" type=\"BuiltinModel\"/>";
}

inline std::string BuiltinBehavior(const char* source, const char* name, uint32_t id) {
    // The type "Builtin" leaves the behaviour to the component named as source; no native function
    // is registered for it.
    return "<behavior id=\"" + Hex(id) + "\" name=\"" + name + "\" type=\"Builtin\" source=\"" +
           source + "\"><trait value=\"Immediate\"/></behavior>";
}

// Position, direction and field of view of a camera entity.
inline std::string Placement(const char* position = "0 0 0", const char* direction = "0 0 0",
                             const char* fieldOfView = "60") {
    // Tests count on these defaults: a camera spawned without changes has its home at the origin,
    // with direction 0 and a view of 60. The three coordinates are separated by spaces.
    return Own(kTQPositionProperty, "Position", "Point3", position) +
           Own(kTQDirectionProperty, "Direction", "Point3", direction) +
           Own(kTQFieldOfViewProperty, "FieldOfView", "Float32", fieldOfView);
}

inline std::string BaseProperties(const char* source, const char* player = "1") {
    // Active starts as false, so spawning a camera takes no player's view, and a later write of
    // true is a real change of value.
    return Of(source, ITQCameraImpl::kPlayerProperty, "Player", "UInt16", player) +
           Of(source, ITQCameraImpl::kActiveProperty, "Active", "Boolean", "false") +
           Of(source, ITQCameraImpl::kPlayerViewProperty, "PlayerView", "Boolean", "false") +
           Of(source, ITQCameraImpl::kNameProperty, "CameraName", "String", "");
}

// A background behaviour's model whose component holds its properties:
// Enabled, Exclusive when given, the mode, the camera, the three state
// answers (each `state`) and the five behaviours every behaviour has.
inline std::string BGBehaviourModel(const char* source, uint32_t modelId, const char* position,
                                    const char* mode, const char* state, const char* exclusive = nullptr) {
    std::string model = Mixin(source, modelId) + Placement(position) +
                        Of(source, TQCameraBGBehavior::kEnabled, "Enabled", "Boolean", "true");
    // Null leaves the property out of the model altogether, which is not the same as "false": the
    // component then has no such value to read.
    if (exclusive != nullptr)
        model += Of(source, TQCameraBGBehavior::kExclusive, "Exclusive", "Boolean", exclusive);
    return model + Of(source, TQCameraBGBehavior::kMode, "Mode", "String", mode) +
           Of(source, TQCameraBGBehavior::kCameraBackground, "CameraBackground", "EntityRef", "0") +
           Of(source, TQCameraBGBehavior::kIsReady, "IsReady", "Boolean", state) +
           Of(source, TQCameraBGBehavior::kIsAvailable, "IsAvailable", "Boolean", state) +
           Of(source, TQCameraBGBehavior::kIsRunning, "IsRunning", "Boolean", state) +
           BuiltinBehavior(source, "Prepare", TQCameraBGBehavior::kPrepare) +
           BuiltinBehavior(source, "Reset", TQCameraBGBehavior::kReset) +
           BuiltinBehavior(source, "Activate", TQCameraBGBehavior::kActivate) +
           BuiltinBehavior(source, "Deactivate", TQCameraBGBehavior::kDeactivate) +
           BuiltinBehavior(source, "Update", TQCameraBGBehavior::kUpdate);
}

// Answers from public fields that a test sets, and records what the camera code asks for. Nothing
// moves by itself: time stands still until a test changes it. The entity pointers are borrowed, so
// whoever sets them must keep the entities alive.
class Session : public ITQCameraSession {
public:
    bool IsPaused() const override { return paused; }
    tun::EntityManager* GetEntityManager() const override { return entities; }
    tun::Entity* GetGameEntity() const override { return game; }
    tun::Entity* GetCurrentFlowEntity() const override { return flow; }
    tun::Entity* GetSessionEntity() const override { return sessionEntity; }
    tun::EntityID SpawnEntityByModelName(const tov::utf8string& modelName) override {
        // Noted before the spawn is tried, so the list also counts requests that fail.
        spawned.push_back(modelName.c_str());
        if (spawn == nullptr) return 0;
        tun::EntityPtr entity = spawn(modelName.c_str());
        if (entity == nullptr) return 0;
        // Holds a reference until the session ends; otherwise only the id would leave this method
        // and the local pointer would let go.
        kept.push_back(entity);
        return entity->GetID();
    }
    // Works as the spawn by name does, but with its own hook and its own record, so a test can
    // tell which way was used.
    tun::EntityID SpawnEntityByModelID(tun::FlatModelID model) override {
        spawnedModels.push_back(model);
        if (spawnModel == nullptr) return 0;
        tun::EntityPtr entity = spawnModel(model);
        if (entity == nullptr) return 0;
        kept.push_back(entity);
        return entity->GetID();
    }
    void AddEntityToList(tun::Entity* entity) override { listed.push_back(entity->GetID()); }
    void RemoveEntityFromList(tun::Entity* entity) override {
        // Removes every entry with this id, so an entity listed twice is gone after one call.
        std::erase(listed, entity->GetID());
    }
    double GetRealTime() const override { return now; }
    double GetSongTime() const override { return songTime; }
    float GetClampedFrameTime() const override { return frameTime; }
    bool HasMainRenderTarget() const override { return hasTarget; }
    KyCamera* BindViewCamera(tun::EntityID camera) override {
        // Counted before the target is checked, so failed attempts show too. On failure viewCamera
        // keeps its former value. On success every camera gets the same scene camera, which only
        // the latest one should be driving.
        ++bindRequests;
        if (!hasTarget) return nullptr;
        viewCamera = camera;
        return sceneCamera;
    }
    tun::EntityID GetMainCamera() const override { return mainCamera; }
    void SetMainCamera(tun::EntityID camera) override { mainCamera = camera; }
    tun::EntityID GetPlayerCamera(int32_t player) const override {
        // Only players 1 and 2 have a slot. For others the read gives 0 and the setter below drops
        // the value without notice.
        return player == 1 ? player1Camera : player == 2 ? player2Camera : 0;
    }
    void SetPlayerCamera(int32_t player, tun::EntityID camera) override {
        if (player == 1) player1Camera = camera;
        if (player == 2) player2Camera = camera;
    }
    tun::EntityID GetCameraBackground() const override { return background; }
    void SetCameraBackground(tun::EntityID camera) override { background = camera; }

    bool paused = false;
    tun::EntityManager* entities = nullptr;
    tun::Entity* game = nullptr;
    tun::Entity* flow = nullptr;
    tun::Entity* sessionEntity = nullptr;
    // While this is empty, a spawn request is still recorded but answers 0, the id for no entity.
    std::function<tun::EntityPtr(const char*)> spawn;
    std::vector<std::string> spawned;
    std::function<tun::EntityPtr(tun::FlatModelID)> spawnModel;
    std::vector<tun::FlatModelID> spawnedModels;
    std::vector<tun::EntityPtr> kept;
    std::vector<tun::EntityID> listed;
    double now = 0.0;
    double songTime = 0.0;
    // A fixed value, not derived from now: moving the clock forward does not change it, so a test
    // that needs another frame time must set both.
    float frameTime = 1.0f / 60.0f;
    bool hasTarget = true;
    KyPointer<KyCamera> sceneCamera{new KyCamera()};
    tun::EntityID viewCamera = 0;
    int bindRequests = 0;
    tun::EntityID mainCamera = 0;
    tun::EntityID player1Camera = 0;
    tun::EntityID player2Camera = 0;
    tun::EntityID background = 0;
};

class World : public testing::Test {
protected:
    World() {
        // EXPECT is used because ASSERT returns from the function and cannot be used in a
        // constructor. The camera models are registered before the world starts, and the session
        // and service take the entity manager after that.
        EXPECT_TRUE(TQRegisterCameraModels(*world.models));
        world.Start();
        session.entities = world.entities;
        TQSetCameraSession(&session);
        service->SetEntityManager(world.entities);
    }
    // This body runs before the members are destroyed, so the global session pointer is cleared
    // while the session still exists. Entities destroyed afterwards find no session, and the next
    // test starts without a stale one.
    ~World() override { TQSetCameraSession(nullptr); }

    tun::EntityPtr Spawn(const char* model) {
        tun::EntityPtr entity = world.Spawn(model);
        return entity;
    }
    template <typename Component>
    Component* Camera(tun::Entity* entity) {
        // Besides finding the component, this gives it the service, which it needs before a write
        // to Active can reach the records. The result is a raw pointer, and the local reference
        // ends here, so the caller must keep the entity alive.
        tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(Component::kClassID);
        Component* component = tov::QueryInterfaceAs<Component>(found.Get());
        if (component != nullptr) component->SetCameraService(service.Get());
        return component;
    }
    static tov::Point3 Read(tun::Entity* entity, tun::PropertyID id) {
        // Filled with -1 so that a failed read, whose result code is not looked at, does not pass
        // for a camera at the origin.
        tov::Point3 value{-1.0f, -1.0f, -1.0f};
        entity->GetPropertyValue(id, &value, tun::Point3Type::kDataType);
        return value;
    }
    static void Write(tun::Entity* entity, tun::PropertyID id, const tov::Point3& value) {
        EXPECT_EQ(entity->SetPropertyValue(id, &value, tun::Point3Type::kDataType), 0);
    }
    static void SetActive(tun::Entity* entity, bool active) {
        // Goes through the property so that the component reacts as it would to a write by the
        // game. A result of 0 means that the value was taken.
        EXPECT_EQ(entity->SetPropertyValue(ITQCameraImpl::kActiveProperty, &active,
                                           tun::BooleanType::kDataType),
                  0);
    }
    static bool Active(tun::Entity* entity) {
        // Stays false when the entity has no such property, so a false answer alone does not prove
        // that a camera is there.
        bool value = false;
        entity->GetPropertyValue(ITQCameraImpl::kActiveProperty, &value, tun::BooleanType::kDataType);
        return value;
    }

    // Declared first so that they outlive the entities the world destroys.
    Session session;
    tov::SmartPointer<TQCameraService> service{new TQCameraService()};
    gameworld::World world;
};

// Compares axis by axis and knows nothing of angles: 270 and -90 count as 360 apart. Tests over
// the wrap must reduce the difference themselves. A failure is reported at these lines, so callers
// with several rows add a trace that names the row.
inline void ExpectNear(const tov::Point3& actual, const tov::Point3& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace cameratest
