// The core runtime script module over stand-in scene-graph, picking and
// input services and a stand-in attachment property.
#include <gtest/gtest.h>

#include <map>

#include "../Lua/LuaTestSupport.h"
#include "runtime/tun/CoreRuntime/CoreRuntimeBindings.h"
#include "runtime/tun/Lua/SchedulerLua.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Properties/IProperty.h"
#include "runtime/tun/tests/World/WorldHarness.h"

// The stand-in scene graph's objects: a name and a parent.
class KyAVObject {
public:
    KyAVObject(const char* objectName, KyAVObject* objectParent)
        : name(objectName), parent(objectParent) {}
    std::string name;
    // Null at the root, which ends the climb in GetRoot.
    KyAVObject* parent;
};

namespace {

using namespace bapiCoreRuntime;
using luatest::Eval;
using tun::AttachKyfData;

// The associative attachment property the scene-graph service registers.
class AttachmentsDouble : public tun::IProperty {
public:
    // The out pointer must refer to an AttachKyfData, the type GetDataType reports. It is left
    // untouched when the key is unknown.
    int32_t GetValueByKey(tun::PropertyID, const tov::utf8string& key, void* out) override {
        auto found = values.find(key.c_str());
        if (found == values.end()) return tun::PropertyResult_KeyNotFound;
        *static_cast<AttachKyfData*>(out) = found->second;
        return tun::PropertyResult_Ok;
    }
    int32_t SetValueByKey(tun::PropertyID, const tov::utf8string& key, const void* value) override {
        const auto& record = *static_cast<const AttachKyfData*>(value);
        auto found = values.find(key.c_str());
        // An equal record is reported as unchanged and not stored again; a new key is stored
        // whatever its record holds.
        if (found != values.end() && found->second == record) return tun::PropertyResult_Unchanged;
        values[key.c_str()] = record;
        return tun::PropertyResult_Ok;
    }
    int32_t GetCount(tun::PropertyID, uint32_t& count) override {
        count = static_cast<uint32_t>(values.size());
        return tun::PropertyResult_Ok;
    }
    int32_t GetKeys(tun::PropertyID, tun::PropertyKeyList& keys) override {
        keys.clear();
        for (const auto& entry : values) keys.push_back(entry.first.c_str());
        return tun::PropertyResult_Ok;
    }
    // Walks the keys in map order: an empty key asks for the first, an empty answer marks the end.
    // With cape and hat stored, "" gives cape, cape gives hat and hat gives "". Because
    // upper_bound looks for a strictly greater key, the walk goes on even if the current key has
    // been removed meanwhile.
    int32_t GetNextKey(tun::PropertyID, const tov::utf8string& key,
                       tov::utf8string& next) override {
        auto found = key.empty() ? values.begin() : values.upper_bound(key.c_str());
        next = found != values.end() ? found->first.c_str() : "";
        return tun::PropertyResult_Ok;
    }
    tov::ClassID GetPropertyClassID() const override { return 0xF0000203; }
    tov::ClassID GetDataType(tun::PropertyID) const override { return AttachKyfData::kClassID; }
    // The clone gets its own map, so editing it leaves the source alone.
    tun::IProperty* Clone() const override {
        auto* copy = new AttachmentsDouble();
        copy->values = values;
        return copy;
    }
    // Streams stay untouched: Write adds nothing, while Read and SkipValue report success without
    // consuming bytes.
    void Write(tun::PropertyID, tov::DataStream&) override {}
    bool Read(tun::PropertyID, tov::DataStream&) override { return true; }
    bool SkipValue(tun::PropertyID, tov::DataStream&) override { return true; }
    // The cast yields null for a null pointer and for another property type, so both compare
    // unequal.
    bool Equals(const tun::IProperty* other) const override {
        auto* same = dynamic_cast<const AttachmentsDouble*>(other);
        return same != nullptr && same->values == values;
    }
    std::map<std::string, AttachKyfData> values;
};

tun::IProperty* MakeAttachments() {
    return new AttachmentsDouble();
}

// The scene graph of entity 42 (a root with a "Hand" child) and a picking
// service that hits the hand at distance 3.
class CoreServicesDouble : public tov::ISystemService,
                           public tun::ISceneGraphQueries,
                           public tun::IPickingQueries,
                           public tun::IInputListeners {
    TOV_DECLARE_CLASS(CoreServicesDouble, 0xE0F31501)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    KyAVObject* GetSceneGraphFromEntity(tun::EntityID entity) override {
        return entity == owner ? &root : nullptr;
    }
    // Only the root leads to an entity. The hand gives 0, so a picked object has to be taken to
    // its root first.
    tun::EntityID FindEntityForSceneGraph(KyAVObject* object) override {
        return object == &root ? owner : 0;
    }
    // The search starts at the given object itself and goes downwards: the root finds "Hand", but
    // the hand does not find "Root".
    KyAVObject* GetObjectByName(KyAVObject* from, const char* name) override {
        if (from->name == name) return from;
        return from == &root && hand.name == name ? &hand : nullptr;
    }
    // Translation and rotation are the same for both objects; the scale of 0.5 is what tells the
    // hand from the root.
    bool GetWorldTransform(KyAVObject* object, tun::SceneWorldTransform& out) override {
        out.translation = {1.0f, 2.0f, 3.0f};
        out.rotation.FromEulerAnglesXYZ(0.0f, 0.0f, 0.5f);
        out.scale = object == &hand ? 0.5f : 1.0f;
        return true;
    }
    KyAVObject* GetRoot(KyAVObject* object) override {
        while (object->parent != nullptr) object = object->parent;
        return object;
    }
    // Counts the calls, so a test can prove that no pick took place. The hit is added even when
    // the answer is false because the search is limited to some other object.
    bool Pick(const tov::Point3&, const tov::Point3&, KyAVObject* within, bool, bool, bool,
              tun::PickHitList& hits) override {
        ++picks;
        hits.push_back({3.0f, &hand});
        return within == nullptr || within == &root;
    }
    // Ids count up from 1; a refused registration returns 0 and uses up no id.
    uint32_t RegisterInputListener(const tov::utf8string& input, tun::EntityID entity,
                                   const tov::utf8string& behavior, uint32_t) override {
        if (entity == 0 || input.empty() || behavior.empty()) return 0;
        return ++listeners;
    }
    void ClearInputListeners(tun::EntityID) override { ++clears; }
    void ClearInputListener(uint32_t) override { ++clears; }

    // Replaced in SetUp by the id of the spawned entity.
    tun::EntityID owner = 42;
    KyAVObject root{"Root", nullptr};
    KyAVObject hand{"Hand", &root};
    int picks = 0;
    uint32_t listeners = 0;
    int clears = 0;
};

}  // namespace

TOV_IMPLEMENT_CLASS(CoreServicesDouble, tov::ISystemService)

namespace {

class CoreRuntime : public testing::Test {
protected:
    void SetUp() override {
        // Registered before the model is added, since the model's property element refers to the
        // type by this name. The class id is the one GetPropertyClassID returns.
        world.Models().RegisterPropertyType("AssocAttachedKyfAsset", 0xF0000203, &MakeAttachments);
        world.AddModel(worldtest::ModelXml("Prop", 90,
                                           "<property id=\"4052223838\" name=\"Attachments\" "
                                           "type=\"AssocAttachedKyfAsset\"/>"));
        // One object serves all three ids, as it implements the scene-graph, picking and input
        // interfaces together.
        for (tov::ClassID id : {tun::kSceneGraphServiceClassID, tun::kPickingServiceClassID,
                                tun::kInputServiceClassID}) {
            world.Services().RegisterSystemService(id, services, 1000);
        }
        runtime = new tun::SchedulerLua();
        world.Scheduler().RegisterScriptRuntime("Lua", tun::BehaviorType_Lua, runtime);
        runtime->Initialize(&world.Scheduler());
        state = tun::GetMainLuaState();
        prop = world.Spawn("Prop");
        world.Frame();
        services->owner = prop->GetID();
        // Makes the entity id a Lua global for the scripts below, written in signed 64-bit form as
        // Lua integers are.
        Eval(state, "prop = " + std::to_string(static_cast<int64_t>(prop->GetID())));
    }
    worldtest::World world;
    tov::SmartPointer<CoreServicesDouble> services{new CoreServicesDouble()};
    tun::SchedulerLuaPtr runtime;
    lua_State* state = nullptr;
    tun::EntityPtr prop;
};

// The rows share one entity and run in order, each relying on those before. AttachSceneGraph fails
// while hat has no record, whereas AttachSceneGraphExpand creates one with scale 1 and offset 0.
// DetachSceneGraph empties the URN but keeps the record, so the rotation 3 can still be read.
// DetachAllSceneGraph resets that to 0, yet hat still answers true, unlike cape, which never had a
// record and answers false.
TEST_F(CoreRuntime, AttachmentsAreEditedKeyByKey) {
    struct Row {
        const char* code;
        const char* expected;
    };
    const Row rows[] = {
        {"return tostring(tiv.AttachSceneGraph(prop, 'hat', 'urn:Hat'))", "false"},
        {"return tostring(tiv.DetachAllSceneGraph(prop))", "true"},
        {"return tostring(tiv.AttachSceneGraphExpand(prop, 'hat', 'urn:Hat'))", "true"},
        {"local ok, scale = tiv.GetAttachmentScale(prop, 'hat') return tostring(ok) .. scale",
         "true1.0"},
        {"local ok, at = tiv.GetAttachmentOffset(prop, 'hat') return tostring(ok) .. at[1] .. "
         "at[2] "
         ".. at[3]",
         "true0.00.00.0"},
        {"return tiv.GetAttachedSceneGraph(prop, 'hat')", "urn:Hat"},
        {"return tostring(tiv.SetAttachmentScale(prop, 'hat', '2'))", "true"},
        {"local ok, scale = tiv.GetAttachmentScale(prop, 'hat') return scale", "2.0"},
        {"return tostring(tiv.SetAttachmentRotation(prop, 'hat', {1, 2, 3}))", "true"},
        {"return tostring(tiv.DetachSceneGraph(prop, 'hat')) .. tiv.GetAttachedSceneGraph(prop, "
         "'hat')",
         "true"},
        {"local ok, r = tiv.GetAttachmentRotation(prop, 'hat') return tostring(ok) .. r[3]",
         "true3.0"},
        {"return tostring(tiv.DetachAllSceneGraph(prop))", "true"},
        {"local ok, r = tiv.GetAttachmentRotation(prop, 'hat') return tostring(ok) .. r[3]",
         "true0.0"},
        {"return tostring(tiv.DetachAllSceneGraph(prop + 1000))", "false"},
        {"local ok, scale = tiv.GetAttachmentScale(prop, 'cape') return tostring(ok) .. scale",
         "false0.0"},
    };
    for (const Row& row : rows) {
        // Puts the script into a failure message, since all rows share one check.
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Eval(state, row.code), row.expected);
    }
    // The range "2..2" gives the least and the most arguments accepted, so a single one raises a
    // script error.
    EXPECT_NE(luatest::ErrorOf(state, "tiv.DetachSceneGraph(prop)")
                  .find("Error in bapiCoreRuntime::DetachSceneGraph expected 2..2 args, got 1"),
              std::string::npos);
}

TEST_F(CoreRuntime, NodesAndRaysReachTheSceneGraph) {
    tov::Point3 translation;
    tov::Point3 angles;
    float scale = 0.0f;
    EXPECT_TRUE(GetSceneGraphNodeTransform(prop->GetID(), "Hand", translation, angles, scale));
    EXPECT_EQ(translation, (tov::Point3{1.0f, 2.0f, 3.0f}));
    // The angle is turned into a rotation and back, so it is compared with a tolerance, while
    // translation and scale must match exactly.
    EXPECT_NEAR(angles.z, 0.5f, 1e-4f);
    EXPECT_EQ(scale, 0.5f);
    // No object is called Foot. The outputs must not keep the hand's values: translation returns
    // from 1, 2, 3 to zero and scale from 0.5 to 0.
    EXPECT_FALSE(GetSceneGraphNodeTransform(prop->GetID(), "Foot", translation, angles, scale));
    EXPECT_EQ(translation, tov::Point3{});
    EXPECT_EQ(scale, 0.0f);

    // The hit's object leads up to the root of the prop's scene graph.
    EXPECT_EQ(Eval(state,
                   "local hit, id, d = tiv.ClosestObjectOnRay({0, 0, 0}, {1, 0, 0}) "
                   "return tostring(hit and id == prop) .. d"),
              "true3.0");
    float distance = 0.0f;
    EXPECT_TRUE(DistanceToEntityAlongRay({}, {0.0f, 1.0f, 0.0f}, prop->GetID(), distance));
    EXPECT_EQ(distance, 3.0f);
    // A zero direction makes no ray, so both calls below must fail before they ask the picking
    // service, which the unchanged count proves. The entity is still written, going from 9 to 0.
    const int picks = services->picks;
    tun::EntityID entity = 9;
    EXPECT_FALSE(ClosestObjectOnRay({}, {}, entity, distance));
    EXPECT_FALSE(DistanceToEntityAlongRay({}, {}, prop->GetID(), distance));
    EXPECT_EQ(services->picks, picks);
    EXPECT_EQ(entity, 0u);
}

TEST_F(CoreRuntime, InputListenersGoToTheInputService) {
    // The ids come from the double's counter: 1 for the action, 2 for the stick. Entity 0 is
    // refused with 0.
    EXPECT_EQ(tivInput::ListenForInputActionEvent(prop->GetID(), "Jump", "OnJump"), 1u);
    EXPECT_EQ(tivInput::ListenForInputStickEvent(prop->GetID(), "Move", "OnMove", 1), 2u);
    EXPECT_EQ(tivInput::ListenForInputActionEvent(0, "Jump", "OnJump"), 0u);
    // One clear by listener id and one by entity make the two counted below.
    tivInput::ClearRegisteredInputEvent(2);
    tivInput::ClearRegisteredInputEvents(prop->GetID());
    EXPECT_EQ(services->clears, 2);
}

}  // namespace
