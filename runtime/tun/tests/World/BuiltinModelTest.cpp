// Builtin models: components made with the entity, properties routed to
// them through their facade, builtin behaviours and component lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "WorldHarness.h"
#include "runtime/tun/Entities/IdGenerators.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"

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

// Keeps a brightness of its own: a reload may move the property here.
class DimComponent : public IBuiltinModelImpl {
    TOV_DECLARE_CLASS(DimComponent, 0xE0F31032)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    const PropertyAccessorMap& GetPropertyAccessors() const override {
        static PropertyAccessorMap* accessors = [] {
            auto* map = tov::NewObject<PropertyAccessorMap>();
            map->emplace(kBrightness, new MemberPropertyAccessor<DimComponent, Float32Type>(
                                          &DimComponent::brightness));
            RegisterBuiltinModelPropertyMap(map);
            return map;
        }();
        return *accessors;
    }
    bool ExecuteBehavior(BehaviorDescriptor*, tov::DataStream*) override {
        ++runs;
        return true;
    }
    static IBuiltinModel* Create() { return new DimComponent(); }

    TypedProperty<Float32Type> brightness{-1.0f};
    int runs = 0;
};

// Keeps a heading of its own: a Point3 the entity reaches through the
// component's facade.
class SteerComponent : public IBuiltinModelImpl {
    TOV_DECLARE_CLASS(SteerComponent, 0xE0F31035)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    const PropertyAccessorMap& GetPropertyAccessors() const override {
        static PropertyAccessorMap* accessors = [] {
            auto* map = tov::NewObject<PropertyAccessorMap>();
            map->emplace(605, new MemberPropertyAccessor<SteerComponent, Point3Type>(&SteerComponent::heading));
            RegisterBuiltinModelPropertyMap(map);
            return map;
        }();
        return *accessors;
    }
    static IBuiltinModel* Create() { return new SteerComponent(); }

    TypedProperty<Point3Type> heading{tov::Point3{9.0f, 9.0f, 9.0f}};
};

// Its behaviour waits: it begins a sleep on the running invocation and
// keeps the invocation to end it later.
class NapComponent : public IBuiltinModelImpl {
    TOV_DECLARE_CLASS(NapComponent, 0xE0F31033)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    const PropertyAccessorMap& GetPropertyAccessors() const override {
        static PropertyAccessorMap* accessors = tov::NewObject<PropertyAccessorMap>();
        return *accessors;
    }
    bool ExecuteBehavior(BehaviorDescriptor*, tov::DataStream*) override {
        sleeper = SchedulerContext::GetRunning();
        return sleeper != nullptr && sleeper->BeginSleep();
    }
    static IBuiltinModel* Create() { return new NapComponent(); }

    PendingBehaviorPtr sleeper;
};

// Records what a call sees of itself while it runs: the running count of
// its entity, and (when it asks) its record; with `inner` set, it first makes
// that immediate call on its own entity, then looks again.
class ProbeComponent : public IBuiltinModelImpl {
    TOV_DECLARE_CLASS(ProbeComponent, 0xE0F31034)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    struct Seen {
        int32_t running = -1;
        PendingBehavior* record = nullptr;
        BehaviorID behaviour = 0;
        uint8_t flags = 0;
        EntityID replyTo = 0;
        EventID id = 0;
        Entity* entity = nullptr;
    };
    const PropertyAccessorMap& GetPropertyAccessors() const override {
        static PropertyAccessorMap* accessors = tov::NewObject<PropertyAccessorMap>();
        return *accessors;
    }
    bool ExecuteBehavior(BehaviorDescriptor* descriptor, tov::DataStream*) override {
        if (descriptor->GetID() == 722 && inner != 0 && m_owner != nullptr) {
            BehaviorHandle call(inner);
            inner = 0;
            m_owner->CallImmediateBehavior(call, nullptr, 0, 0);
        }
        Seen seen;
        seen.running = m_owner != nullptr ? m_owner->GetRunningCount() : -1;
        if (ask) {
            seen.record = SchedulerContext::GetRunning();
            if (seen.record != nullptr) {
                const BehaviorDescriptor* current = seen.record->GetCurrentBehavior();
                seen.behaviour = current != nullptr ? current->GetID() : 0;
                seen.flags = seen.record->GetFlags();
                seen.replyTo = seen.record->GetReplyTo();
                seen.id = seen.record->GetID();
                seen.entity = seen.record->GetEntity();
            }
        }
        if (queueOnOwner != nullptr && m_owner != nullptr) {
            m_owner->QueueBehavior(queueOnOwner, 0, nullptr, 0.0, 0, 0);
            queueOnOwner = nullptr;
        }
        calls.push_back(seen);
        return true;
    }
    static IBuiltinModel* Create() { return new ProbeComponent(); }

    bool ask = false;
    BehaviorID inner = 0;
    BehaviorDescriptor* queueOnOwner = nullptr;
    std::vector<Seen> calls;
};

}  // namespace

TOV_IMPLEMENT_CLASS(ProbeComponent, tun::IBuiltinModelImpl)
TOV_IMPLEMENT_CLASS(GlowComponent, tun::IBuiltinModelImpl)
TOV_IMPLEMENT_CLASS(ClickComponent, tun::IBuiltinModelImpl)
TOV_IMPLEMENT_CLASS(DimComponent, tun::IBuiltinModelImpl)
TOV_IMPLEMENT_CLASS(NapComponent, tun::IBuiltinModelImpl)
TOV_IMPLEMENT_CLASS(SteerComponent, tun::IBuiltinModelImpl)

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
    FlatModelPtr Read(const std::string& xml) {
        return FlatModelReader(&world.Models()).LoadText(xml.c_str(), "test");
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

// A lamp whose brightness one of its two components keeps; the reload moves
// it to the other, with the default that component then starts from.
std::string LampXml(const char* brightnessSource, const char* brightnessDefault) {
    return std::string(R"(<model id="110" name="Lamp">
        <mixin id="101" name="Glowing" type="BuiltinModel"/>
        <mixin id="103" name="Dimming" type="BuiltinModel"/>
        <property id="601" name="Brightness" type="Float32" source=")") +
           brightnessSource + R"("><set value=")" + brightnessDefault + R"("/></property>
        <property id="603" name="Clicks" type="SInt32"><set value="3"/></property>
        </model>)";
}

TEST_F(BuiltinModels, AReadAfterAModelChangeFindsTheComponentThatNowKeepsTheProperty) {
    world.Models().RegisterBuiltinModel("Dimming", 103, &DimComponent::Create);
    FlatModel* lamp = world.AddModel(LampXml("Glowing", "0.75"));
    EXPECT_EQ(lamp->GetBuiltinModelIDFor(*lamp->GetPropertyDescriptor(kBrightness)), 101u);
    EXPECT_EQ(lamp->GetBuiltinModelIDFor(*lamp->GetPropertyDescriptor(kClicks)), 0u);
    // Case "written": the write leaves an override on the old component's facade.
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "written before the reload" : "only read before the reload");
        // The second round starts from the glow again.
        if (written) world.Models().ReloadModel(lamp, Read(LampXml("Glowing", "0.75")));
        EntityPtr entity = world.Spawn("Lamp");
        auto* glow = static_cast<GlowComponent*>(entity->GetBuiltinModel(101));
        auto* dim = static_cast<DimComponent*>(entity->GetBuiltinModel(103));
        ASSERT_NE(glow, nullptr);
        ASSERT_NE(dim, nullptr);
        float read = 0.0f;
        ASSERT_EQ(entity->GetPropertyValue(kBrightness, &read, Float32Type::kDataType), PropertyResult_Ok);
        EXPECT_EQ(read, 0.75f);
        if (written) {
            const float two = 2.0f;
            ASSERT_EQ(entity->SetPropertyValue(kBrightness, &two, Float32Type::kDataType), PropertyResult_Ok);
            EXPECT_EQ(glow->brightness.Get(), 2.0f);
        }
        FlatModelPtr moved = Read(LampXml("Dimming", "0.25"));
        ASSERT_NE(moved, nullptr);
        world.Models().ReloadModel(lamp, moved);
        ASSERT_EQ(entity->GetModel(), lamp);
        EXPECT_EQ(lamp->GetBuiltinModelIDFor(*lamp->GetPropertyDescriptor(kBrightness)), 103u);
        ASSERT_EQ(entity->GetPropertyValue(kBrightness, &read, Float32Type::kDataType), PropertyResult_Ok);
        EXPECT_EQ(read, 0.25f) << "the dimmer keeps the brightness now";
        const float half = 0.5f;
        ASSERT_EQ(entity->SetPropertyValue(kBrightness, &half, Float32Type::kDataType), PropertyResult_Ok);
        EXPECT_EQ(dim->brightness.Get(), 0.5f);
        EXPECT_EQ(glow->brightness.Get(), written ? 2.0f : 0.75f) << "the glow is left as it was";
        // A descriptor the model does not hold is resolved by its source's name.
        PropertyDescriptorPtr stranger(new PropertyDescriptor("Brightness", kBrightness, 0));
        stranger->SetSource("Glowing");
        EXPECT_EQ(lamp->GetBuiltinModelIDFor(*stranger), 101u);
        world.Entities().RemoveEntity(entity);
    }
}

// A reset keeps the property's clone for the next write; a reload may have
// changed the property's type, or moved it to a builtin's component, while
// the clone waited. The next write must then use what the model says now,
// and the old clone must neither be read nor listed nor leak.
std::string ShadeXml(const char* type, const char* source, const char* value) {
    return std::string(R"(<model id="120" name="Shade">
        <mixin id="101" name="Glowing" type="BuiltinModel"/>
        <property id="601" name="Brightness" type=")") +
           type + "\"" + (source[0] != '\0' ? std::string(" source=\"") + source + "\"" : "") +
           "><set value=\"" + value + R"("/></property></model>)";
}

TEST_F(BuiltinModels, AWriteAfterAResetFollowsAReloadOfTheProperty) {
    FlatModel* shade = world.AddModel(ShadeXml("Float32", "", "0.75"));
    EntityPtr entity = world.Spawn("Shade");
    GlowComponent* glow = Glow(entity);
    ASSERT_NE(glow, nullptr);
    auto listed = [&] {
        std::vector<IProperty*> seen;
        entity->ForEachLocalOverride([&](PropertyID, IProperty* property) { seen.push_back(property); });
        return seen;
    };
    const float two = 2.0f;
    ASSERT_EQ(entity->SetPropertyValue(kBrightness, &two, Float32Type::kDataType), PropertyResult_Ok);
    ASSERT_EQ(entity->ResetProperty(kBrightness), PropertyResult_Ok);
    EXPECT_EQ(entity->GetLocalOverride(kBrightness), nullptr);
    EXPECT_EQ(entity->RemoveLocalOverride(kBrightness), PropertyResult_KeyNotFound);

    // Now a whole number: the kept Float32 clone cannot hold it.
    world.Models().ReloadModel(shade, Read(ShadeXml("SInt32", "", "9")));
    int32_t number = 0;
    ASSERT_EQ(entity->GetPropertyValue(kBrightness, &number, SInt32Type::kDataType), PropertyResult_Ok);
    EXPECT_EQ(number, 9);
    for (const int32_t written : {5, 6}) {
        SCOPED_TRACE(written);
        ASSERT_EQ(entity->SetPropertyValue(kBrightness, &written, SInt32Type::kDataType),
                  PropertyResult_Ok);
        ASSERT_EQ(entity->GetPropertyValue(kBrightness, &number, SInt32Type::kDataType),
                  PropertyResult_Ok);
        EXPECT_EQ(number, written);
        EXPECT_EQ(listed(), std::vector<IProperty*>{entity->GetLocalOverride(kBrightness)});
        ASSERT_NE(entity->GetLocalOverride(kBrightness), nullptr);
        EXPECT_EQ(entity->GetLocalOverride(kBrightness)->GetDataType(kBrightness),
                  SInt32Type::kDataType);
        // A text write parses as the property's type does.
        ASSERT_EQ(entity->SetPropertyValueFromString(kBrightness, "12"), PropertyResult_Ok);
        ASSERT_EQ(entity->GetPropertyValue(kBrightness, &number, SInt32Type::kDataType),
                  PropertyResult_Ok);
        EXPECT_EQ(number, 12);
        ASSERT_EQ(entity->ResetProperty(kBrightness), PropertyResult_Ok);
        EXPECT_TRUE(listed().empty());
        ASSERT_EQ(entity->GetPropertyValue(kBrightness, &number, SInt32Type::kDataType),
                  PropertyResult_Ok);
        EXPECT_EQ(number, 9);
    }

    // Now the glow's: a write reaches the component, and the override listed
    // is the component's facade, not the kept clone.
    world.Models().ReloadModel(shade, Read(ShadeXml("Float32", "Glowing", "0.5")));
    const float quarter = 1.25f;
    ASSERT_EQ(entity->SetPropertyValue(kBrightness, &quarter, Float32Type::kDataType), PropertyResult_Ok);
    EXPECT_EQ(glow->brightness.Get(), 1.25f);
    EXPECT_EQ(listed(), std::vector<IProperty*>{glow->GetPropertyFacade()});
    float read = 0.0f;
    ASSERT_EQ(entity->GetPropertyValue(kBrightness, &read, Float32Type::kDataType), PropertyResult_Ok);
    EXPECT_EQ(read, 1.25f);
    entity->ClearChangedProperties();
    ASSERT_EQ(entity->ResetAllProperties(), PropertyResult_Ok);
    EXPECT_EQ(glow->brightness.Get(), 0.5f);
    EXPECT_EQ(entity->GetChangedProperties().count(kBrightness), 1u);
    world.Entities().RemoveEntity(entity);
}

TEST_F(BuiltinModels, AHandleFindsItsPropertyAgainOnceTheModelOrTheOverridesChanged) {
    world.Models().RegisterBuiltinModel("Dimming", 103, &DimComponent::Create);
    FlatModel* lamp = world.AddModel(LampXml("Glowing", "0.75"));
    EntityPtr entity = world.Spawn("Lamp");
    auto* glow = static_cast<GlowComponent*>(entity->GetBuiltinModel(101));
    auto* dim = static_cast<DimComponent*>(entity->GetBuiltinModel(103));
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(dim, nullptr);
    PropertyHandle brightness(kBrightness, Float32Type::kDataType);
    PropertyHandle clicks(kClicks, SInt32Type::kDataType);
    float read = 0.0f;
    ASSERT_EQ(entity->GetPropertyValue(brightness, &read), PropertyResult_Ok);
    EXPECT_EQ(read, 0.75f);
    const float two = 2.0f;
    ASSERT_EQ(entity->SetPropertyValue(brightness, &two), PropertyResult_Ok);
    EXPECT_EQ(glow->brightness.Get(), 2.0f);
    EXPECT_EQ(entity->GetChangedProperties().count(kBrightness), 1u) << "a write through a handle is announced";
    // A plain property read through the model's default until it is written
    // by id: the handle reads the override from then on, the default again
    // after a reset.
    int32_t count = 0;
    ASSERT_EQ(entity->GetPropertyValue(clicks, &count), PropertyResult_Ok);
    EXPECT_EQ(count, 3);
    const int32_t seven = 7;
    ASSERT_EQ(entity->SetPropertyValue(kClicks, &seven, SInt32Type::kDataType), PropertyResult_Ok);
    ASSERT_EQ(entity->GetPropertyValue(clicks, &count), PropertyResult_Ok);
    EXPECT_EQ(count, 7);
    ASSERT_EQ(entity->ResetProperty(kClicks), PropertyResult_Ok);
    ASSERT_EQ(entity->GetPropertyValue(clicks, &count), PropertyResult_Ok);
    EXPECT_EQ(count, 3);
    const int32_t nine = 9;
    ASSERT_EQ(entity->SetPropertyValue(clicks, &nine), PropertyResult_Ok);
    EXPECT_NE(entity->GetLocalOverride(kClicks), nullptr);
    ASSERT_EQ(entity->GetPropertyValue(kClicks, &count, SInt32Type::kDataType), PropertyResult_Ok);
    EXPECT_EQ(count, 9) << "a write through a handle makes the override as a write by id";
    // The reload moves the brightness to the dimmer: both handles follow.
    world.Models().ReloadModel(lamp, Read(LampXml("Dimming", "0.25")));
    ASSERT_EQ(entity->GetPropertyValue(brightness, &read), PropertyResult_Ok);
    EXPECT_EQ(read, 0.25f);
    const float half = 0.5f;
    ASSERT_EQ(entity->SetPropertyValue(brightness, &half), PropertyResult_Ok);
    EXPECT_EQ(dim->brightness.Get(), 0.5f);
    EXPECT_EQ(glow->brightness.Get(), 2.0f) << "the glow is left as it was";
    // Another entity: the handle reads that one's.
    EntityPtr other = world.Spawn("Lamp");
    ASSERT_EQ(other->GetPropertyValue(brightness, &read), PropertyResult_Ok);
    EXPECT_EQ(read, 0.25f);
    ASSERT_EQ(entity->GetPropertyValue(brightness, &read), PropertyResult_Ok);
    EXPECT_EQ(read, 0.5f);
    // Refusals are those of the calls by id, and stay right when asked again.
    PropertyHandle mistyped(kBrightness, SInt32Type::kDataType);
    PropertyHandle missing(999, Float32Type::kDataType);
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(entity->GetPropertyValue(mistyped, &count), PropertyResult_TypeMismatch);
        EXPECT_EQ(entity->SetPropertyValue(mistyped, &count), PropertyResult_TypeMismatch);
        EXPECT_EQ(entity->GetPropertyValue(missing, &read), PropertyResult_PropertyNotFound);
        EXPECT_EQ(entity->SetPropertyValue(missing, &read), PropertyResult_PropertyNotFound);
    }
    world.Entities().RemoveEntity(other);
    world.Entities().RemoveEntity(entity);
}

TEST_F(BuiltinModels, AWriteThroughAHandleIsAmongTheChangedIdsAgainAfterEachAnnouncement) {
    world.Models().RegisterBuiltinModel("Dimming", 103, &DimComponent::Create);
    world.AddModel(LampXml("Glowing", "0.75"));
    EntityPtr entity = world.Spawn("Lamp");
    EntityPtr other = world.Spawn("Lamp");
    world.Frame();
    ASSERT_TRUE(entity->GetChangedProperties().empty());
    PropertyHandle brightness(kBrightness, Float32Type::kDataType);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        for (const float value : {1.0f + float(frame), 2.0f + float(frame)})
            ASSERT_EQ(entity->SetPropertyValue(brightness, &value), PropertyResult_Ok);
        EXPECT_EQ(entity->GetChangedProperties().count(kBrightness), 1u);
        // The manager announces the change and empties the set.
        world.Frame();
        EXPECT_TRUE(entity->GetChangedProperties().empty());
    }
    // Emptied by hand, and with the handle used on another entity between.
    const float half = 0.5f;
    ASSERT_EQ(entity->SetPropertyValue(brightness, &half), PropertyResult_Ok);
    entity->ClearChangedProperties();
    ASSERT_EQ(other->SetPropertyValue(brightness, &half), PropertyResult_Ok);
    EXPECT_EQ(other->GetChangedProperties().count(kBrightness), 1u);
    const float quarter = 0.25f;
    ASSERT_EQ(entity->SetPropertyValue(brightness, &quarter), PropertyResult_Ok);
    EXPECT_EQ(entity->GetChangedProperties().count(kBrightness), 1u);
    entity->ClearChangedProperties();
    ASSERT_EQ(entity->SetPropertyValue(brightness, &half), PropertyResult_Ok);
    EXPECT_EQ(entity->GetChangedProperties().count(kBrightness), 1u);
    world.Entities().RemoveEntity(other);
    world.Entities().RemoveEntity(entity);
}

// A camera that holds still writes the same value every frame: in each new
// round such a write is no change, and the first real change of that round
// is still announced.
TEST_F(BuiltinModels, AnUnchangedWriteThroughAHandleIsNoChangeInAnyRound) {
    world.Models().RegisterBuiltinModel("Dimming", 103, &DimComponent::Create);
    world.AddModel(LampXml("Glowing", "0.75"));
    EntityPtr entity = world.Spawn("Lamp");
    world.Frame();
    PropertyHandle clicks(kClicks, SInt32Type::kDataType);
    const int32_t held = 5;
    ASSERT_EQ(entity->SetPropertyValue(clicks, &held), PropertyResult_Ok);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        world.Frame();
        ASSERT_TRUE(entity->GetChangedProperties().empty());
        for (int again = 0; again < 2; ++again)
            ASSERT_EQ(entity->SetPropertyValue(clicks, &held), PropertyResult_Ok);
        EXPECT_TRUE(entity->GetChangedProperties().empty()) << "the same value again is no change";
        const int32_t moved = held + 1 + frame;
        ASSERT_EQ(entity->SetPropertyValue(clicks, &moved), PropertyResult_Ok);
        EXPECT_EQ(entity->GetChangedProperties().count(kClicks), 1u) << "the round's first change";
        ASSERT_EQ(entity->SetPropertyValue(clicks, &held), PropertyResult_Ok);
        int32_t read = 0;
        ASSERT_EQ(entity->GetPropertyValue(kClicks, &read, SInt32Type::kDataType),
                  PropertyResult_Ok);
        EXPECT_EQ(read, held);
    }
    world.Entities().RemoveEntity(entity);
}

// A mover: its own placement, a heading its Steering component keeps, and
// what `more` adds.
std::string MoverXml(const char* more = "") {
    return std::string(R"(<model id="122" name="Mover">
        <mixin id="106" name="Steering" type="BuiltinModel"/>
        <property id="604" name="Place" type="Point3"><set value="1 2 3"/><trait value="Mutable"/></property>
        <property id="605" name="Heading" type="Point3" source="Steering"><set value="0 0 0"/></property>
        )") + more + "</model>";
}

// The typed reads and writes of a Point3 (a copy, a compare and a store
// while the handle is current) answer, store and mark exactly as the calls
// through the handle: the same values written through both on two entities
// of one model leave the same bits, answers and announcements, whatever the
// value (an equal one, a signed zero, a NaN, which equals nothing).
TEST_F(BuiltinModels, ATypedWriteOfAPoint3AnswersStoresAndMarksAsTheCallThroughTheHandle) {
    world.Models().RegisterBuiltinModel("Steering", 106, &SteerComponent::Create);
    world.AddModel(MoverXml());
    EntityPtr typed = world.Spawn("Mover");
    EntityPtr called = world.Spawn("Mover");
    world.Frame();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const tov::Point3 writes[] = {{1.0f, 2.0f, 3.0f},  {4.0f, 5.0f, 6.0f}, {4.0f, 5.0f, 6.0f}, {0.0f, 5.0f, 6.0f},
                                  {-0.0f, 5.0f, 6.0f}, {nan, 5.0f, 6.0f},  {nan, 5.0f, 6.0f}, {4.0f, 5.0f, 6.0f}};
    for (const PropertyID id : {PropertyID{604}, PropertyID{605}}) {
        SCOPED_TRACE(id == 604 ? "the entity's own property" : "a component's property");
        PropertyHandle typedHandle(id, Point3Type::kDataType);
        PropertyHandle calledHandle(id, Point3Type::kDataType);
        for (size_t step = 0; step < std::size(writes); ++step) {
            SCOPED_TRACE(testing::Message() << "write " << step);
            // Twice in a round: the second finds the id entered already.
            for (int again = 0; again < 2; ++again) {
                EXPECT_EQ(typed->SetTypedValue<Point3Type>(typedHandle, writes[step]),
                          called->SetPropertyValue(calledHandle, &writes[step]));
                EXPECT_EQ(typed->GetChangedProperties().count(id), called->GetChangedProperties().count(id));
            }
            tov::Point3 fromTyped{7.0f, 7.0f, 7.0f}, fromCalled{8.0f, 8.0f, 8.0f};
            EXPECT_EQ(typed->GetTypedValue<Point3Type>(typedHandle, fromTyped),
                      called->GetPropertyValue(calledHandle, &fromCalled));
            EXPECT_EQ(std::memcmp(&fromTyped, &fromCalled, sizeof(tov::Point3)), 0) << "the same bits";
            // Announced (and emptied) alike: both were marked updated alike.
            world.Frame();
            EXPECT_EQ(typed->GetChangedProperties().empty(), called->GetChangedProperties().empty());
            EXPECT_TRUE(typed->GetChangedProperties().empty());
        }
    }
    world.Entities().RemoveEntity(called);
    world.Entities().RemoveEntity(typed);
}

// A typed handle finds its property again as the calls do: after a reset
// took the override away, on another entity, through a component's facade;
// a handle of another data type answers 1 and leaves the variable alone.
TEST_F(BuiltinModels, ATypedHandleFollowsResetsAndEntitiesAndRefusesAnotherDataType) {
    world.Models().RegisterBuiltinModel("Steering", 106, &SteerComponent::Create);
    world.AddModel(
        MoverXml(R"(<property id="606" name="Speed" type="Float32"><set value="0.5"/></property>)"));
    EntityPtr entity = world.Spawn("Mover");
    EntityPtr other = world.Spawn("Mover");
    PropertyHandle place(604, Point3Type::kDataType);
    tov::Point3 read;
    ASSERT_EQ(entity->GetTypedValue<Point3Type>(place, read), PropertyResult_Ok);
    EXPECT_EQ(read, (tov::Point3{1.0f, 2.0f, 3.0f})) << "the model's default";
    ASSERT_EQ(entity->SetTypedValue<Point3Type>(place, {4.0f, 5.0f, 6.0f}), PropertyResult_Ok);
    ASSERT_NE(entity->GetLocalOverride(604), nullptr) << "the write makes the override";
    ASSERT_EQ(entity->GetTypedValue<Point3Type>(place, read), PropertyResult_Ok);
    EXPECT_EQ(read, (tov::Point3{4.0f, 5.0f, 6.0f}));
    ASSERT_EQ(entity->ResetProperty(604), PropertyResult_Ok);
    ASSERT_EQ(entity->GetTypedValue<Point3Type>(place, read), PropertyResult_Ok);
    EXPECT_EQ(read, (tov::Point3{1.0f, 2.0f, 3.0f})) << "the default again after the reset";
    ASSERT_EQ(entity->SetTypedValue<Point3Type>(place, {7.0f, 8.0f, 9.0f}), PropertyResult_Ok);
    ASSERT_EQ(entity->GetPropertyValue(604, &read, Point3Type::kDataType), PropertyResult_Ok);
    EXPECT_EQ(read, (tov::Point3{7.0f, 8.0f, 9.0f}));
    // The same handle on another entity reads and writes that one's.
    ASSERT_EQ(other->GetTypedValue<Point3Type>(place, read), PropertyResult_Ok);
    EXPECT_EQ(read, (tov::Point3{1.0f, 2.0f, 3.0f}));
    ASSERT_EQ(other->SetTypedValue<Point3Type>(place, {2.0f, 2.0f, 2.0f}), PropertyResult_Ok);
    ASSERT_EQ(entity->GetTypedValue<Point3Type>(place, read), PropertyResult_Ok);
    EXPECT_EQ(read, (tov::Point3{7.0f, 8.0f, 9.0f}));
    // A component's Point3 goes through its facade.
    auto* steer = static_cast<SteerComponent*>(entity->GetBuiltinModel(106));
    ASSERT_NE(steer, nullptr);
    PropertyHandle heading(605, Point3Type::kDataType);
    ASSERT_EQ(entity->SetTypedValue<Point3Type>(heading, {0.0f, 1.0f, 0.0f}), PropertyResult_Ok);
    EXPECT_EQ(steer->heading.Get(), (tov::Point3{0.0f, 1.0f, 0.0f}));
    steer->heading.SetValue(605, &read);
    tov::Point3 viaFacade;
    ASSERT_EQ(entity->GetTypedValue<Point3Type>(heading, viaFacade), PropertyResult_Ok);
    EXPECT_EQ(viaFacade, read) << "the component's value as it is now";
    // A handle of a Float32 asked for a Point3: refused, untouched.
    PropertyHandle speed(606, Float32Type::kDataType);
    for (int again = 0; again < 2; ++again) {
        tov::Point3 untouched{5.0f, 5.0f, 5.0f};
        EXPECT_EQ(entity->GetTypedValue<Point3Type>(speed, untouched), PropertyResult_TypeMismatch);
        EXPECT_EQ(untouched, (tov::Point3{5.0f, 5.0f, 5.0f}));
        EXPECT_EQ(entity->SetTypedValue<Point3Type>(speed, untouched), PropertyResult_TypeMismatch);
    }
    float speedRead = 0.0f;
    ASSERT_EQ(entity->GetPropertyValue(606, &speedRead, Float32Type::kDataType), PropertyResult_Ok);
    EXPECT_EQ(speedRead, 0.5f);
    world.Entities().RemoveEntity(other);
    world.Entities().RemoveEntity(entity);
}

// The lamp model of the reload tests: its immediate "Shine" run by the
// builtin `source` names, and whatever else `more` adds.
std::string ShiningLampXml(const char* source, const char* more = "") {
    return std::string(R"(<model id="110" name="Lamp">
            <mixin id="101" name="Glowing" type="BuiltinModel"/>
            <mixin id="103" name="Dimming" type="BuiltinModel"/>
            <behavior id="701" name="Shine" type="Builtin" source=")") +
           source + R"("><trait value="Immediate"/><trait value="NoBlock"/></behavior>)" + more + "</model>";
}

TEST_F(BuiltinModels, ABehaviourHandleRunsTheComponentTheModelNamesNow) {
    world.Models().RegisterBuiltinModel("Dimming", 103, &DimComponent::Create);
    auto lampXml = [](const char* source) {
        return ShiningLampXml(source, R"(<behavior id="702" name="Click" type="Builtin" source="Glowing">)"
                                      R"(<trait value="ViewOnly"/></behavior>)");
    };
    FlatModel* lamp = world.AddModel(lampXml("Glowing"));
    EntityPtr entity = world.Spawn("Lamp");
    auto* glow = static_cast<GlowComponent*>(entity->GetBuiltinModel(101));
    auto* dim = static_cast<DimComponent*>(entity->GetBuiltinModel(103));
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(dim, nullptr);
    BehaviorHandle shine(701), click(702), missing(799);
    EXPECT_TRUE(entity->CanExecuteBehavior(shine));
    EXPECT_FALSE(entity->CanExecuteBehavior(click)) << "ViewOnly on an owned entity, as by id";
    EXPECT_FALSE(entity->CanExecuteBehavior(missing));
    EXPECT_FALSE(entity->CallImmediateBehavior(click, nullptr, 0, 0)) << "not immediate";
    EXPECT_FALSE(entity->CallImmediateBehavior(missing, nullptr, 0, 0));
    ASSERT_TRUE(entity->CallImmediateBehavior(shine, nullptr, 0, 0));
    EXPECT_EQ(glow->shines, 1);
    world.Models().ReloadModel(lamp, Read(lampXml("Dimming")));
    ASSERT_TRUE(entity->CallImmediateBehavior(shine, nullptr, 0, 0));
    EXPECT_EQ(glow->shines, 1);
    EXPECT_EQ(dim->runs, 1) << "the reload gave the behaviour to the dimmer";
    EXPECT_EQ(entity->GetRunningCount(), 0);
    world.Entities().RemoveEntity(entity);
}

// A call by id finds the behaviour's component on each call: a reload that
// gives the behaviour to another component, and an entity without the
// component (a replica of a model whose builtins only owned entities get),
// reach the next call.
TEST_F(BuiltinModels, ACallByIdRunsTheComponentTheModelNamesNowAndNothingWithoutOne) {
    world.Models().RegisterBuiltinModel("Dimming", 103, &DimComponent::Create);
    auto lampXml = [](const char* source) { return ShiningLampXml(source); };
    FlatModel* lamp = world.AddModel(lampXml("Glowing"));
    EntityPtr entity = world.Spawn("Lamp");
    EntityPtr shadow = world.Spawn("Lamp", false);
    auto* glow = static_cast<GlowComponent*>(entity->GetBuiltinModel(101));
    auto* dim = static_cast<DimComponent*>(entity->GetBuiltinModel(103));
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(dim, nullptr);
    ASSERT_EQ(shadow->GetBuiltinModel(101), nullptr);
    ASSERT_TRUE(entity->CallImmediateBehavior(701, 0, nullptr, 0, 0));
    EXPECT_EQ(glow->shines, 1);
    EXPECT_EQ(dim->runs, 0);
    world.Models().ReloadModel(lamp, Read(lampXml("Dimming")));
    ASSERT_TRUE(entity->CallImmediateBehavior(701, 0, nullptr, 0, 0));
    EXPECT_EQ(glow->shines, 1);
    EXPECT_EQ(dim->runs, 1) << "the reload gave the behaviour to the dimmer";
    EXPECT_EQ(entity->GetRunningCount(), 0);
    // Without its component the call is made and runs nothing, ending as it began.
    const size_t kept = world.Scheduler().GetKeptImmediateRecordCount();
    EXPECT_TRUE(shadow->CallImmediateBehavior(701, 0, nullptr, 0, 0));
    EXPECT_EQ(glow->shines, 1);
    EXPECT_EQ(dim->runs, 1);
    EXPECT_EQ(shadow->GetRunningCount(), 0);
    EXPECT_EQ(SchedulerContext::GetRunning(), nullptr);
    EXPECT_GE(world.Scheduler().GetKeptImmediateRecordCount(), kept);
    world.Entities().RemoveEntity(shadow);
    world.Entities().RemoveEntity(entity);
}

TEST_F(BuiltinModels, AnImmediateBuiltinThatWaitsKeepsItsInvocationAndItsLiveId) {
    world.Models().RegisterBuiltinModel("Napping", 104, &NapComponent::Create);
    world.AddModel(R"(<model id="120" name="Sleeper">
        <mixin id="104" name="Napping" type="BuiltinModel"/>
        <behavior id="711" name="Nap" type="Builtin" source="Napping"><trait value="Immediate"/></behavior>
        </model>)");
    EntityPtr entity = world.Spawn("Sleeper");
    auto* nap = static_cast<NapComponent*>(entity->GetBuiltinModel(104));
    ASSERT_NE(nap, nullptr);
    // Files give immediate behaviours NoBlock; one that may wait is made so here.
    entity->GetModel()->GetBehaviorDescriptor(711)->SetTrait(BehaviorTrait_NoBlock, false);
    const size_t kept = world.Scheduler().GetKeptImmediateRecordCount();
    BehaviorHandle handle(711);
    for (const bool byHandle : {true, false}) {
        SCOPED_TRACE(byHandle ? "through a handle" : "by id");
        const bool called = byHandle ? entity->CallImmediateBehavior(handle, nullptr, 0, 0x66)
                                     : entity->CallImmediateBehavior(711, 0, nullptr, 0, 0x66);
        ASSERT_TRUE(called);
        ASSERT_NE(nap->sleeper, nullptr);
        EXPECT_TRUE(nap->sleeper->IsWaiting());
        EXPECT_EQ(nap->sleeper->GetReplyTo(), 0x66u);
        const EventID id = nap->sleeper->GetID();
        EXPECT_TRUE(IsEventIDInUse(id)) << "the waiting invocation's id is live like any task's";
        EXPECT_LE(world.Scheduler().GetKeptImmediateRecordCount(), kept) << "its record is not kept for others";
        EXPECT_EQ(entity->GetRunningCount(), 1);
        nap->sleeper->EndSleep();
        nap->sleeper->Finish(true);
        nap->sleeper = nullptr;
        EXPECT_EQ(entity->GetRunningCount(), 0);
        EXPECT_FALSE(IsEventIDInUse(id));
    }
    world.Entities().RemoveEntity(entity);
}

// An immediate builtin the entity admits at once runs before any record is
// made for it; what it sees of itself must be what a record made at the start
// would show.
class ImmediateProbe : public BuiltinModels {
protected:
    void SetUp() override {
        BuiltinModels::SetUp();
        world.Models().RegisterBuiltinModel("Probing", 105, &ProbeComponent::Create);
        world.AddModel(R"(<model id="121" name="Prober">
            <mixin id="105" name="Probing" type="BuiltinModel"/>
            <behavior id="721" name="Look" type="Builtin" source="Probing"><trait value="Immediate"/><trait value="NoBlock"/></behavior>
            <behavior id="722" name="Nest" type="Builtin" source="Probing"><trait value="Immediate"/><trait value="NoBlock"/></behavior>
            <behavior id="723" name="Hold" type="Builtin" source="Probing"><trait value="Immediate"/></behavior>
            <behavior id="724" name="Later" type="Builtin" source="Probing"/>
            </model>)");
        entity = world.Spawn("Prober");
        ASSERT_NE(entity, nullptr);
        // Files give immediate behaviours NoBlock; Hold is made one that blocks.
        entity->GetModel()->GetBehaviorDescriptor(723)->SetTrait(BehaviorTrait_NoBlock, false);
        probe = static_cast<ProbeComponent*>(entity->GetBuiltinModel(105));
        ASSERT_NE(probe, nullptr);
    }
    void TearDown() override { world.Entities().RemoveEntity(entity); }

    EntityPtr entity;
    ProbeComponent* probe = nullptr;
};

TEST_F(ImmediateProbe, ACallThatAsksForItsRecordSeesItAdmittedWithItsBehaviourAndIds) {
    probe->ask = true;
    BehaviorHandle look(721);
    BehaviorHandle hold(723);
    // Through handles and by id (the component found: no record at the
    // start), with a given id and a reply-to and without; and by id with an
    // invocation order (a record made first).
    ASSERT_TRUE(entity->CallImmediateBehavior(look, nullptr, 0x4321, 0x77));
    ASSERT_TRUE(entity->CallImmediateBehavior(look, nullptr, 0, 0));
    ASSERT_TRUE(entity->CallImmediateBehavior(hold, nullptr, 0, 0));
    ASSERT_TRUE(entity->CallImmediateBehavior(723, 0, nullptr, 0, 0));
    BehaviorDescriptor* holdDescriptor = entity->GetModel()->GetBehaviorDescriptor(723);
    ASSERT_NE(holdDescriptor, nullptr);
    holdDescriptor->AddInvocationModel("Prober");
    ASSERT_TRUE(entity->CallImmediateBehavior(723, 0, nullptr, 0, 0));
    holdDescriptor->ClearInvocationOrder();
    ASSERT_EQ(probe->calls.size(), 5u);
    for (const ProbeComponent::Seen& seen : probe->calls) {
        ASSERT_NE(seen.record, nullptr) << "a running call always has its record when asked";
        EXPECT_EQ(seen.entity, entity.Get());
        EXPECT_EQ(seen.running, 1);
        EXPECT_TRUE((seen.flags & kPendingImmediate) != 0 && (seen.flags & kPendingCounted) != 0);
        EXPECT_NE(seen.id, 0u);
    }
    EXPECT_EQ(probe->calls[0].behaviour, 721u);
    EXPECT_EQ(probe->calls[0].id, 0x4321u) << "a given id is kept";
    EXPECT_EQ(probe->calls[0].replyTo, 0x77u);
    EXPECT_EQ(probe->calls[1].replyTo, 0u);
    EXPECT_NE(probe->calls[1].id, probe->calls[2].id) << "each call draws an id of its own when asked";
    EXPECT_EQ(probe->calls[0].flags & kPendingBlocking, 0) << "NoBlock";
    EXPECT_EQ(probe->calls[2].behaviour, 723u);
    EXPECT_NE(probe->calls[2].flags & kPendingBlocking, 0) << "without NoBlock the call blocks";
    EXPECT_EQ(probe->calls[2].flags, probe->calls[4].flags) << "as the call that made its record first";
    EXPECT_EQ(probe->calls[3].flags, probe->calls[4].flags);
    EXPECT_EQ(probe->calls[3].behaviour, 723u);
    EXPECT_EQ(probe->calls[4].behaviour, 723u);
    for (const ProbeComponent::Seen& seen : probe->calls) EXPECT_FALSE(IsEventIDInUse(seen.id));
    EXPECT_EQ(entity->GetRunningCount(), 0);
    EXPECT_EQ(SchedulerContext::GetRunning(), nullptr);
}

TEST_F(ImmediateProbe, ACallMadeInsideAnotherSeesItsOwnRecordAndTheOuterOneItsOwnAfter) {
    probe->ask = true;
    probe->inner = 721;
    BehaviorHandle nest(722);
    ASSERT_TRUE(entity->CallImmediateBehavior(nest, nullptr, 0, 0));
    ASSERT_EQ(probe->calls.size(), 2u);
    const ProbeComponent::Seen& inner = probe->calls[0];
    const ProbeComponent::Seen& outer = probe->calls[1];
    EXPECT_EQ(inner.behaviour, 721u);
    EXPECT_EQ(inner.running, 2) << "the outer call still runs";
    EXPECT_EQ(outer.behaviour, 722u) << "the outer call's record is its own, made after the inner call";
    EXPECT_EQ(outer.running, 1);
    EXPECT_NE(inner.record, nullptr);
    EXPECT_NE(outer.record, nullptr);
    EXPECT_EQ(entity->GetRunningCount(), 0);
}

TEST_F(ImmediateProbe, TheEntitysLimitTurnsABlockingCallAwayAndLetsANonBlockingOneRun) {
    world.Scheduler().SetMaxThread(1);
    // A call inside another finds the entity at its limit of one.
    struct Case {
        BehaviorID innerCall;
        size_t runs;
    };
    for (const Case& c : {Case{721, 2u}, Case{723, 1u}}) {
        SCOPED_TRACE(c.innerCall);
        probe->calls.clear();
        probe->inner = c.innerCall;
        BehaviorHandle nest(722);
        ASSERT_TRUE(entity->CallImmediateBehavior(nest, nullptr, 0, 0));
        EXPECT_EQ(probe->calls.size(), c.runs);
        EXPECT_EQ(entity->GetRunningCount(), 0);
    }
    EXPECT_EQ(entity->GetQueuedBehaviorCount(), 1u) << "the blocking call turned away waits in the queue";
    world.Scheduler().SetMaxThread(Scheduler::kDefaultMaxThread);
}

// The end of a call on an entity with queued behaviours goes through the
// record (it draws the record's id to forget it among the queued ones): the
// same ids are drawn whether the call had a record from its start or not.
TEST_F(ImmediateProbe, ACallThatQueuesOnItsEntityEndsAsACallWithItsRecordFromTheStart) {
    BehaviorDescriptor* later = entity->GetModel()->GetBehaviorDescriptor(724);
    ASSERT_NE(later, nullptr);
    BehaviorDescriptor* lookDescriptor = entity->GetModel()->GetBehaviorDescriptor(721);
    ASSERT_NE(lookDescriptor, nullptr);
    BehaviorHandle look(721);
    enum Road { kHandle, kId, kRecordFirst };
    EventID drawn[3] = {};
    for (const Road road : {kHandle, kId, kRecordFirst}) {
        SCOPED_TRACE(road == kHandle ? "through a handle" : road == kId ? "by id" : "by id, a record first");
        probe->calls.clear();
        probe->queueOnOwner = later;
        // An invocation order of its own model makes the call's record first.
        if (road == kRecordFirst) lookDescriptor->AddInvocationModel("Prober");
        const EventID before = GenerateEventID();
        ASSERT_TRUE(road == kHandle ? entity->CallImmediateBehavior(look, nullptr, 0, 0)
                                    : entity->CallImmediateBehavior(721, 0, nullptr, 0, 0));
        drawn[road] = GenerateEventID() - before;
        lookDescriptor->ClearInvocationOrder();
        EXPECT_EQ(entity->GetRunningCount(), 0);
        ASSERT_EQ(probe->calls.size(), 1u);
        EXPECT_EQ(probe->calls[0].running, 1);
    }
    EXPECT_EQ(entity->GetQueuedBehaviorCount(), 3u);
    EXPECT_EQ(drawn[kHandle], drawn[kRecordFirst]);
    EXPECT_EQ(drawn[kId], drawn[kRecordFirst]);
}

// CallsImmediateAtOnce answers true only where a call through the handle
// would run the builtin on that component at once, admitted, and end by its
// count alone: each case below changes one thing from such a call.
TEST_F(ImmediateProbe, ACallIsAtOnceOnlyWhileItWouldRunAdmittedAndEndWithNothingElse) {
    BehaviorHandle look(721);
    EXPECT_FALSE(entity->CallsImmediateAtOnce(look, probe)) << "a handle not found yet";
    ASSERT_TRUE(entity->CallImmediateBehavior(look, nullptr, 0, 0));
    EXPECT_TRUE(entity->CallsImmediateAtOnce(look, probe));
    EXPECT_FALSE(entity->CallsImmediateAtOnce(look, nullptr));
    EXPECT_FALSE(entity->CallsImmediateAtOnce(look, Glow(bulb))) << "another component";
    EXPECT_FALSE(bulb->CallsImmediateAtOnce(look, probe)) << "found for another entity";
    BehaviorHandle later(724);
    ASSERT_TRUE(entity->CanExecuteBehavior(later));
    EXPECT_FALSE(entity->CallsImmediateAtOnce(later, probe)) << "not immediate";
    // Found but never run: its descriptor is not resolved yet.
    BehaviorHandle nest(722);
    ASSERT_TRUE(entity->CanExecuteBehavior(nest));
    EXPECT_FALSE(entity->CallsImmediateAtOnce(nest, probe));
    ASSERT_TRUE(entity->CallImmediateBehavior(nest, nullptr, 0, 0));
    EXPECT_TRUE(entity->CallsImmediateAtOnce(nest, probe));
    // The entity at its running limit.
    world.Scheduler().SetMaxThread(0);
    EXPECT_FALSE(entity->CallsImmediateAtOnce(look, probe));
    world.Scheduler().SetMaxThread(Scheduler::kDefaultMaxThread);
    EXPECT_TRUE(entity->CallsImmediateAtOnce(look, probe));
    // An invocation order on the behaviour.
    BehaviorDescriptor* descriptor = entity->GetModel()->GetBehaviorDescriptor(721);
    ASSERT_NE(descriptor, nullptr);
    ASSERT_TRUE(descriptor->GetInvocationOrder().empty());
    descriptor->AddInvocationModel("Probing");
    EXPECT_FALSE(entity->CallsImmediateAtOnce(look, probe));
    descriptor->ClearInvocationOrder();
    EXPECT_TRUE(entity->CallsImmediateAtOnce(look, probe));
    // A behaviour queued on the entity: the end needs the record.
    ASSERT_TRUE(entity->QueueBehavior(entity->GetModel()->GetBehaviorDescriptor(724), 0, nullptr, 1.0e9, 0, 0));
    EXPECT_FALSE(entity->CallsImmediateAtOnce(look, probe));
}

TEST_F(BuiltinModels, DetachingTheEntityDetachesItsComponents) {
    world.Entities().RemoveEntity(bulb);
    EXPECT_EQ(Glow(bulb)->GetOwner(), nullptr);
}

}  // namespace
