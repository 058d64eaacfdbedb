// The stage cameras' session port on a running session: the current flow
// entity is the entity the music manager names, and a background camera
// behaviour's AvailableFor compares its values with that entity's flow name.
#include <gtest/gtest.h>

#include "Application/Win32/session/music/SessionCameraPort.h"
#include "Application/Win32/tests/SessionTestSupport.h"
#include "game/presentation/cameras/CameraBGDebug.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

// The second entity of the fixture is the music manager's "SessionHold";
// the manager carries the flow name so that it can stand as its own.
class SessionCameraPortTest : public sessiontest::SessionWorld {
protected:
    SessionCameraPortTest()
        : SessionWorld(gameworld::Property(TQCameraBGBehavior::kFlowName, "FlowTitle", "String", "")) {}
    void SetUp() override {
        SessionWorld::SetUp();
        TQSetCameraSession(&port);
    }
    void TearDown() override {
        TQSetCameraSession(nullptr);
        SessionWorld::TearDown();
    }
    void Name(const char* flow) {
        const tov::utf8string name(flow);
        ASSERT_EQ(manager->SetPropertyValue(TQCameraBGBehavior::kFlowName, &name, tun::StringType::kDataType), 0);
    }

    TQSessionCameraPort port;
};

TEST_F(SessionCameraPortTest, TheCurrentFlowEntityIsTheEntityTheMusicManagerNames) {
    EXPECT_EQ(port.GetCurrentFlowEntity(), nullptr) << "no music manager announced";
    Announce();
    EXPECT_EQ(port.GetCurrentFlowEntity(), hold.Get());
    const tun::EntityID self = manager->GetID();
    ASSERT_EQ(manager->SetPropertyValue(TQMusicService::kSecondEntityProperty, &self, tun::kEntityRefDataType), 0);
    Announce();
    EXPECT_EQ(port.GetCurrentFlowEntity(), manager.Get());
}

TEST_F(SessionCameraPortTest, ABehavioursAvailableForIsComparedWithTheFlowsName) {
    // Any behaviour: the test is the common one.
    TQCameraBGBehavior_Debug behaviour;
    EXPECT_FALSE(behaviour.PassesAvailableFor()) << "without a flow entity";
    const tun::EntityID self = manager->GetID();
    ASSERT_EQ(manager->SetPropertyValue(TQMusicService::kSecondEntityProperty, &self, tun::kEntityRefDataType), 0);
    Announce();
    EXPECT_TRUE(behaviour.PassesAvailableFor()) << "no values pass any flow";
    behaviour.m_availableFor = {{"0", "PlaySong_Flow_Event"}};
    EXPECT_FALSE(behaviour.PassesAvailableFor()) << "the flow has no name yet";
    Name("PlaySong_Flow_Event");
    EXPECT_TRUE(behaviour.PassesAvailableFor());
    Name("PlaySong_Flow");
    EXPECT_FALSE(behaviour.PassesAvailableFor()) << "a prefix is not the name";
}

}  // namespace
