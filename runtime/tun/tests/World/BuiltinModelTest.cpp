// Builtin models: components made with the entity, properties routed to
// them through their facade, builtin behaviours and component lookups.
#include <gtest/gtest.h>

#include "WorldHarness.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

using namespace tun;
using worldtest::World;

constexpr PropertyID kBrightness = 601;
constexpr PropertyID kSerial = 602;
constexpr PropertyID kClicks = 603;

// A property the component keeps read-only: a reset is refused with 10.
class SerialAccessor final : public PropertyAccessor {
public:
    int32_t GetValue(IBuiltinModel*, void* out) override {
        *static_cast<int32_t*>(out) = 4711;
        return PropertyResult_Ok;
    }
    tov::ClassID GetDataType() const override { return SInt32Type::kDataType; }
};

class GlowComponent : public IBuiltinModelImpl {
    TOV_DECLARE_CLASS(GlowComponent, 0xE0F31030)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    const PropertyAccessorMap& GetPropertyAccessors() const override {
        static PropertyAccessorMap* accessors = [] {
            auto* map = tov::NewObject<PropertyAccessorMap>();
            map->emplace(kBrightness, new MemberPropertyAccessor<GlowComponent, Float32Type>(
                                          &GlowComponent::brightness));
            map->emplace(kSerial, new SerialAccessor());
            RegisterBuiltinModelPropertyMap(map);
            return map;
        }();
        return *accessors;
    }
    bool ExecuteBehavior(BehaviorDescriptor* descriptor, tov::DataStream*) override {
        ++shines;
        return descriptor->GetName() == "Shine";
    }
    static IBuiltinModel* Create() { return new GlowComponent(); }

    TypedProperty<Float32Type> brightness{-1.0f};
    int shines = 0;
};

class ClickComponent : public IBuiltinModelImpl {
    TOV_DECLARE_CLASS(ClickComponent, 0xE0F31031)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    const PropertyAccessorMap& GetPropertyAccessors() const override {
        static PropertyAccessorMap* accessors = [] {
            auto* map = tov::NewObject<PropertyAccessorMap>();
            map->emplace(kClicks, new MemberPropertyAccessor<ClickComponent, SInt32Type>(
                                      &ClickComponent::clicks));
            return map;
        }();
        return *accessors;
    }
    static IBuiltinModel* Create() { return new ClickComponent(); }

    TypedProperty<SInt32Type> clicks{-1};
};

}  // namespace

TOV_IMPLEMENT_CLASS(GlowComponent, tun::IBuiltinModelImpl)
TOV_IMPLEMENT_CLASS(ClickComponent, tun::IBuiltinModelImpl)

namespace {

class BuiltinModels : public testing::Test {
protected:
    void SetUp() override {
        world.Models().RegisterBuiltinModel("Glowing", 101, &GlowComponent::Create);
        world.Models().RegisterBuiltinModel("Clicky", 102, &ClickComponent::Create);
        world.AddModel(R"(<model id="100" name="Bulb">
            <mixin id="101" name="Glowing" type="BuiltinModel;ReplicaBuiltinModel"/>
            <mixin id="102" name="Clicky" type="BuiltinModel"/>
            <property id="601" name="Brightness" type="Float32" source="Glowing"><set value="0.75"/></property>
            <property id="602" name="Serial" type="SInt32" source="Glowing"><set value="9"/></property>
            <property id="603" name="Clicks" type="SInt32" source="Clicky"><set value="3"/></property>
            <behavior id="701" name="Shine" type="Builtin" source="Glowing"><trait value="NoBlock"/></behavior>
            <behavior id="702" name="Click" type="Builtin" source="Clicky"><trait value="ViewOnly"/></behavior>
            </model>)");
        bulb = world.Spawn("Bulb");
        replica = world.Spawn("Bulb", false);
    }
    GlowComponent* Glow(Entity* entity) {
        return static_cast<GlowComponent*>(entity->GetBuiltinModel(101));
    }

    World world;
    EntityPtr bulb;
    EntityPtr replica;
};

TEST_F(BuiltinModels, OwnedEntitiesGetEveryComponentAndReplicasTheirShare) {
    ASSERT_NE(Glow(bulb), nullptr);
    EXPECT_NE(bulb->GetBuiltinModel(102), nullptr);
    ASSERT_NE(Glow(replica), nullptr);
    EXPECT_EQ(replica->GetBuiltinModel(102), nullptr);
    // Init reset every property, the read-only one included.
    EXPECT_EQ(Glow(bulb)->brightness.Get(), 0.75f);
    EXPECT_EQ(Glow(bulb)->GetOwner(), bulb.Get());
    EXPECT_EQ(bulb->FindBuiltinModelByModelName("Clicky"), bulb->GetBuiltinModel(102));
    // By the class of the component or one of its bases, first in model-id order.
    EXPECT_EQ(bulb->FindBuiltinModel(GlowComponent::kClassID).Get(), Glow(bulb));
    EXPECT_EQ(bulb->FindBuiltinModel(IBuiltinModelImpl::kClassID).Get(), Glow(bulb));
    EXPECT_EQ(bulb->FindBuiltinModel(0xE0F3FFFF).Get(), nullptr);
    EXPECT_FALSE(bulb->AddBuiltinModel(101, new ClickComponent()));
    EXPECT_FALSE(bulb->AddBuiltinModel(0, new ClickComponent()));
}

TEST_F(BuiltinModels, PropertiesOfAComponentGoThroughItsFacade) {
    float brightness = 2.0f;
    EXPECT_EQ(bulb->SetPropertyValue(kBrightness, &brightness, Float32Type::kDataType),
              PropertyResult_Ok);
    EXPECT_EQ(Glow(bulb)->brightness.Get(), 2.0f);
    EXPECT_EQ(bulb->GetLocalOverride(kBrightness), Glow(bulb)->GetPropertyFacade());
    EXPECT_EQ(bulb->GetChangedProperties().count(kBrightness), 1u);
    float read = 0.0f;
    EXPECT_EQ(bulb->GetPropertyValue(kBrightness, &read, Float32Type::kDataType),
              PropertyResult_Ok);
    EXPECT_EQ(read, 2.0f);
    int32_t serial = 0;
    EXPECT_EQ(bulb->GetPropertyValue(kSerial, &serial, SInt32Type::kDataType), PropertyResult_Ok);
    EXPECT_EQ(serial, 4711);
    EXPECT_EQ(bulb->ResetProperty(kBrightness), PropertyResult_Ok);
    EXPECT_EQ(Glow(bulb)->brightness.Get(), 0.75f);
    // The facade is the component's: the entity never destroys it.
    EXPECT_EQ(bulb->RemoveLocalOverride(kBrightness), PropertyResult_Ok);
    EXPECT_EQ(Glow(bulb)->GetPropertyFacade()->GetDataType(kBrightness), Float32Type::kDataType);
    EXPECT_EQ(Glow(bulb)->GetPropertyFacade()->GetValue(999, &read),
              PropertyResult_PropertyNotFound);
    EXPECT_EQ(Glow(bulb)->GetPropertyFacade()->Clone(), nullptr);
}

TEST_F(BuiltinModels, AReplicaReadsTheModelWhereItHasNoComponent) {
    int32_t clicks = 0;
    EXPECT_EQ(bulb->GetPropertyValue(kClicks, &clicks, SInt32Type::kDataType), PropertyResult_Ok);
    EXPECT_EQ(clicks, 3);
    static_cast<ClickComponent*>(bulb->GetBuiltinModel(102))->clicks.SetValueFromString(0, "8");
    bulb->GetPropertyValue(kClicks, &clicks, SInt32Type::kDataType);
    EXPECT_EQ(clicks, 8);
    EXPECT_EQ(replica->GetPropertyValue(kClicks, &clicks, SInt32Type::kDataType),
              PropertyResult_Ok);
    EXPECT_EQ(clicks, 3);
    float brightness = 0.0f;
    Glow(replica)->brightness.SetValueFromString(0, "0.5");
    replica->GetPropertyValue(kBrightness, &brightness, Float32Type::kDataType);
    EXPECT_EQ(brightness, 0.5f);
}

TEST_F(BuiltinModels, BuiltinBehavioursRunOnTheirComponent) {
    ASSERT_TRUE(bulb->QueueBehaviorByName("Shine", "", nullptr, 0.0, 0, 0));
    world.Frame();
    EXPECT_EQ(Glow(bulb)->shines, 1);
    // A replica without the Clicky component may not run its behaviour.
    EXPECT_FALSE(replica->QueueBehaviorByName("Click", "", nullptr, 0.0, 0, 0));
    EXPECT_FALSE(bulb->QueueBehaviorByName("Click", "", nullptr, 0.0, 0, 0));
}

TEST_F(BuiltinModels, DetachingTheEntityDetachesItsComponents) {
    world.Entities().RemoveEntity(bulb);
    EXPECT_EQ(Glow(bulb)->GetOwner(), nullptr);
}

}  // namespace
