// The game's motion calls on a running engine: each one queued, run by the
// audio thread in its batch, and what it changed in the motion manager.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "EngineFixture.h"
#include "RecordingMotionDevice.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/MotionMgr.h"

namespace {

using fv_motion_test::RecordingMotionDevice;

class MotionCommands : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Start(), AU_Success);
        fv_motion_test::RegisterRecordingMotionDevices();
    }
};

TEST_F(MotionCommands, DevicesVolumesAndListenersTravelThroughTheQueue) {
    using namespace AU::MotionEngine;
    int initData = 0;
    // Ids keep their low 16 bits on the way.
    EXPECT_EQ(AddPlayerMotionDevice(1, fv_motion_test::kCompany + 0x10000,
                                    fv_motion_test::kDevice, &initData),
              AU_Success);
    EXPECT_EQ(AddPlayerMotionDevice(3, fv_motion_test::kCompany, fv_motion_test::kMonoDevice,
                                    nullptr),
              AU_Success);
    EXPECT_EQ(AddPlayerMotionDevice(4, fv_motion_test::kCompany, fv_motion_test::kDevice, nullptr),
              AU_InvalidParameter);
    SetPlayerVolume(1, -20.0f);
    SetPlayerVolume(7, -40.0f);  // no such player: nothing queued, nothing changed
    SetPlayerListener(3, 5);
    SetPlayerListener(2, 8);  // no such listener
    Flush();
    {
        tov::ScopedLock guard(AuGlobalLock());
        CAuMotionMgr* motion = CAuMotionMgr::Active();
        ASSERT_NE(motion, nullptr);
        EXPECT_EQ(motion->NumPlayers(), 4u);
        EXPECT_EQ(motion->ActivePlayers(), 0xAu);
        EXPECT_EQ(motion->PlayerListener(3), 5u);
        EXPECT_EQ(motion->PlayerListener(2), 0u);
        ASSERT_EQ(RecordingMotionDevice::Live().size(), 2u);
        RecordingMotionDevice* first = RecordingMotionDevice::Live()[0];
        EXPECT_EQ(first->player, 1);
        EXPECT_EQ(first->initData, &initData);
        EXPECT_NEAR(first->gain, 0.1f, 1e-5f);
    }

    RemovePlayerMotionDevice(3, fv_motion_test::kCompany, fv_motion_test::kMonoDevice);
    Flush();
    {
        tov::ScopedLock guard(AuGlobalLock());
        EXPECT_EQ(CAuMotionMgr::Active()->NumPlayers(), 2u);
        EXPECT_EQ(RecordingMotionDevice::Live().size(), 1u);
    }
    AU::SoundEngine::Term();
    EXPECT_TRUE(RecordingMotionDevice::Live().empty()) << "the engine's end terminates them";
}

}  // namespace
