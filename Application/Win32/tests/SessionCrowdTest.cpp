// The session's reading of the venue's crowd handler: its levels, numbers,
// focus and boxes reach the crowd; an id of no entity, or of an entity of
// another model, changes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Application/Win32/session/music/SessionCrowd.h"
#include "game/play/tests/GameWorld.h"
#include "game/presentation/crowd/CrowdSystem.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Strings/InternedString.h"

namespace {

// CrowdAnimationLevels holds no animation names itself. Each entry names another property of the
// same model, and that property's value is the animation: index 1 gives "CrowdLevel1", whose value
// is "neutral". The sprite size is set above the crowd's limit on purpose, so that the first test
// also sees the clamp.
constexpr const char* kCrowdHandlerModelXml = R"(<model id="2516064110" name="TQCrowdHandler">
  <property id="928870666" name="CrowdAnimationLevels" type="AssocString"><set index="0" value="CrowdLevel0"/><set index="1" value="CrowdLevel1"/></property>
  <property id="2306996300" name="CrowdGridDensity" type="Float32"><set value="2"/></property>
  <property id="1201652005" name="CrowdLateralJitter" type="Float32"><set value="4"/></property>
  <property id="1839064543" name="CrowdSpriteSize" type="UInt32"><set value="9000"/></property>
  <property id="3179521368" name="CrowdFocusEntity" type="EntityRef"></property>
  <property id="2513883355" name="CrowdShininess" type="Float32"><set value="24"/></property>
  <property id="833350634" name="CrowdSpecularLevel" type="Float32"><set value="0.5"/></property>
  <property id="1511784704" name="CrowdLevel0" type="AssocString"><set index="0" value="negative"/></property>
  <property id="1511784705" name="CrowdLevel1" type="AssocString"><set index="0" value="neutral"/></property>
</model>)";
// The three edges of the box differ, so a size read with its axes swapped would not give the 200
// expected for x.
constexpr const char* kCrowdBoxModelXml = R"(<model id="1511784449" name="TQCrowdBox">
  <property id="4049040677" name="CrowdBoxSize" type="Point3"><set value="&lt;200, 120, 40&gt;"/></property>
  <property id="4254452306" name="Position" type="Point3"><set value="&lt;0, 0, 0&gt;"/></property>
  <property id="1757921949" name="Rotation" type="Point3"><set value="&lt;0, 0, 0&gt;"/></property>
</model>)";
// It carries the handler's CrowdGridDensity under the same property id but has another model id.
// An entity that merely has a crowd property must still be refused.
constexpr const char* kCrowdOtherModelXml = R"(<model id="1511784450" name="NotAHandler">
  <property id="2306996300" name="CrowdGridDensity" type="Float32"><set value="2"/></property>
</model>)";

class SessionCrowdTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The string table comes up before the world and its models and goes down after them in
        // TearDown.
        ASSERT_TRUE(tov::InternedStringTable::Init());
        world = std::make_unique<gameworld::World>();
        world->Start();
        for (const char* xml : {kCrowdHandlerModelXml, kCrowdBoxModelXml, kCrowdOtherModelXml})
            ASSERT_NE(world->AddModel(xml), nullptr) << xml;
    }
    void TearDown() override {
        // The entity references are dropped first, while the world that spawned them still exists;
        // the world goes next, and the string table last.
        kept.clear();
        world.reset();
        tov::InternedStringTable::Shutdown();
    }
    // Hands out a plain pointer that stays valid until TearDown, because `kept` holds a reference
    // to the entity. A failed spawn gives null and keeps nothing.
    tun::Entity* Spawn(const char* model) {
        tun::EntityPtr entity = world->Spawn(model);
        if (entity == nullptr) return nullptr;
        kept.push_back(entity);
        return entity;
    }

    std::unique_ptr<gameworld::World> world;
    std::vector<tun::EntityPtr> kept;
    TQCrowdSystem crowd{nullptr, nullptr};
    std::vector<std::shared_ptr<TQCrowdBox>> boxes;
};

TEST_F(SessionCrowdTest, TheHandlersValuesAndTheBoxesReachTheCrowd) {
    tun::Entity* handler = Spawn("TQCrowdHandler");
    // Both boxes exist before the read, which fills `boxes` from the entity manager in the same
    // call that reads the handler.
    Spawn("TQCrowdBox");
    Spawn("TQCrowdBox");
    ASSERT_TRUE(TQReadCrowdHandler(crowd, *world->entities, handler->GetID(), boxes));
    EXPECT_TRUE(crowd.HasHandler());
    EXPECT_EQ(crowd.SpriteSize(), 4096u);  // 9,000 from the entity, at most 4,096
    // 24 and 0.5 are exact in binary floating point, so plain equality is enough here.
    EXPECT_EQ(crowd.Shininess(), 24.0f);
    EXPECT_EQ(crowd.SpecularLevel(), 0.5f);
    EXPECT_EQ(crowd.AnimationName(1), "neutral");
    // There are levels 0 and 1 only, so 3 is past the end and gives the name of level 1.
    EXPECT_EQ(crowd.AnimationName(3), "neutral");  // the last level stands in
    EXPECT_EQ(crowd.AnimationName(0), "negative");
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(crowd.BoxCount(), 2u);
    EXPECT_EQ(boxes[0]->size.x, 200.0f);
}

TEST_F(SessionCrowdTest, AnIdOfNoEntityOrAnotherModelChangesNothing) {
    tun::Entity* other = Spawn("NotAHandler");
    // With a box in the world, an empty list shows that the refused read did not collect boxes
    // either; without one the check would pass on its own.
    Spawn("TQCrowdBox");
    // The ids are zero, one that no entity here has, and a live entity of the wrong model. The
    // crowd and the list are shared by the three rounds, so anything one round left behind would
    // also fail the next.
    for (tun::EntityID id :
         {tun::EntityID(0), tun::EntityID(0xF0000000DEADBEEFull), other->GetID()}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(TQReadCrowdHandler(crowd, *world->entities, id, boxes));
        EXPECT_FALSE(crowd.HasHandler());
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(crowd.BoxCount(), 0u);
    }
}

}  // namespace
