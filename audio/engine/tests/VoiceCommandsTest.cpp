// Voice commands: the voices of one group start in one buffer, a stop before
// the play ran takes both, failures reach the instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PoolFixture.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/VoiceCommands.h"

namespace {

// A voice whose source is ready after `lateBuffers` start attempts.
class LateVoice final : public IAuVoice {
public:
    // The log and the buffer counter are kept by reference, so both must outlive the voice. The
    // counter is read when a command executes, which is how a line gets the buffer it ran in and
    // not the one the voice was made in.
    LateVoice(int id, int lateBuffers, std::vector<std::string>& log, const uint32_t& buffer)
        : m_id(id), m_late(lateBuffers), m_log(log), m_buffer(buffer) {}
    AURESULT Start() override {
        if (m_late < 0) return AU_Fail;
        // The decrement runs on the successful call too: with 1 the first Start is not ready, the
        // second succeeds and leaves -1, and a third would answer AU_Fail.
        if (m_late-- > 0) return AuVoiceNotReady;
        return AU_Success;
    }
    void Execute(AuVoiceCommand command) override {
        // Indexed directly by the command's value, so the names must keep the order of the
        // enumerators.
        static const char* const kNames[] = {"play",   "play paused",  "stop", "pause",
                                             "resume", "stop looping", "seek"};
        m_log.push_back(std::string(kNames[command]) + " " + std::to_string(m_id) + " buffer " +
                        std::to_string(m_buffer));
        if (command == AuVoiceCommand_Stop) m_stopped = true;
    }
    bool IsStopped() const override { return m_stopped; }

private:
    int m_id;
    int m_late;
    std::vector<std::string>& m_log;
    const uint32_t& m_buffer;
    bool m_stopped = false;
};

class RecordingVoiceStage final : public IAuVoiceStage {
public:
    IAuVoice* CreateVoice(CAuPlaybackInstance* instance) override {
        int id = IdOf(instance);
        // A refusal returns before the count, so the check of made against destroyed in TearDown
        // still balances.
        if (id == refused) return nullptr;
        ++made;
        return new LateVoice(id, late[id], log, buffer);
    }
    void DestroyVoice(IAuVoice* voice) override {
        ++destroyed;
        delete static_cast<LateVoice*>(voice);
    }
    void VoiceEnded(CAuPlaybackInstance* instance, bool failed) override {
        log.push_back(std::string(failed ? "failed " : "ended ") + std::to_string(IdOf(instance)));
    }
    int IdOf(CAuPlaybackInstance* instance) const {
        // An instance here is just an address inside slots, used as an identity and not
        // dereferenced by this stage. Its byte offset is the id, so ids run from 0 to 7, the same
        // range as late.
        return static_cast<int>(reinterpret_cast<const char*>(instance) - slots);
    }

    std::vector<std::string> log;
    uint32_t buffer = 0;
    int late[8] = {};
    int refused = -1;
    int made = 0;
    int destroyed = 0;
    char slots[8] = {};
};

class VoiceCommandsTest : public DefaultPoolTest {
protected:
    void SetUp() override {
        DefaultPoolTest::SetUp();
        // Commands added under the same sequence number form one group, so a test raises this
        // number to begin another.
        g_commandSequence = 100;
        ASSERT_EQ(commands.Init(&stage), AU_Success);
    }
    void TearDown() override {
        // Term comes before the counts are compared, since voices still running at the end of a
        // test have to be given back first.
        commands.Term();
        EXPECT_EQ(stage.made, stage.destroyed);
        DefaultPoolTest::TearDown();
    }
    CAuPlaybackInstance* Instance(int id) {
        return reinterpret_cast<CAuPlaybackInstance*>(&stage.slots[id]);
    }
    void Buffer() {
        // Counting up first makes the first pass buffer 1. Stopped voices are removed after the
        // commands ran, so a stop and the end it causes fall in the same buffer.
        ++stage.buffer;
        commands.RunCommands();
        commands.RemoveStoppedVoices();
    }

    RecordingVoiceStage stage;
    CAuVoiceCommands commands;
};

using Lines = std::vector<std::string>;

TEST_F(VoiceCommandsTest, VoicesOfOneGroupStartInOneBufferEvenWhenOneIsLate) {
    stage.late[2] = 1;
    commands.AddVoiceCommand(AuVoiceCommand_Play, Instance(1));
    commands.AddVoiceCommand(AuVoiceCommand_Play, Instance(2));
    ++g_commandSequence;  // the next message
    commands.AddVoiceCommand(AuVoiceCommand_PlayPaused, Instance(3));
    Buffer();
    // The late group holds itself back only; the next group is not held.
    EXPECT_EQ(stage.log, (Lines{"play 3 buffer 1", "pause 3 buffer 1"}));
    Buffer();
    // Voice 1 was ready in buffer 1 but waited for voice 2, whose second attempt succeeds now. The
    // paused play reached voice 3 as two commands, play and then pause.
    EXPECT_EQ(stage.log, (Lines{"play 3 buffer 1", "pause 3 buffer 1", "play 1 buffer 2",
                                "play 2 buffer 2"}));
    EXPECT_EQ(commands.NumCommands(), 0u);
    EXPECT_EQ(commands.NumVoices(), 3u);
}

TEST_F(VoiceCommandsTest, AStopBeforeThePlayRanRemovesBoth) {
    commands.AddVoiceCommand(AuVoiceCommand_Play, Instance(1));
    commands.AddVoiceCommand(AuVoiceCommand_Pause, Instance(1));
    EXPECT_EQ(commands.StopVoice(Instance(1)), AU_Success);
    EXPECT_EQ(commands.NumCommands(), 0u);
    Buffer();
    // The instance still hears of its end although no voice was ever made for it.
    EXPECT_EQ(stage.log, (Lines{"ended 1"}));
    EXPECT_EQ(stage.made, 0);
}

TEST_F(VoiceCommandsTest, AStopOfARunningVoiceRunsAtTheNextBufferAndTheVoiceGoes) {
    commands.AddVoiceCommand(AuVoiceCommand_Play, Instance(1));
    Buffer();
    ++g_commandSequence;
    commands.StopVoice(Instance(1));
    // The play has already run, so there is nothing to cancel and the stop waits in the queue for
    // the next buffer.
    EXPECT_EQ(commands.NumCommands(), 1u);
    Buffer();
    EXPECT_EQ(stage.log, (Lines{"play 1 buffer 1", "stop 1 buffer 2", "ended 1"}));
    EXPECT_EQ(commands.NumVoices(), 0u);
}

TEST_F(VoiceCommandsTest, VoicesThatCannotBeMadeOrStartedFailTheirInstance) {
    stage.refused = 1;
    stage.late[2] = -1;  // its start fails
    commands.AddVoiceCommand(AuVoiceCommand_Play, Instance(1));
    commands.AddVoiceCommand(AuVoiceCommand_Play, Instance(2));
    commands.AddVoiceCommand(AuVoiceCommand_Play, Instance(3));
    Buffer();
    // All three plays share a group, yet the two failures neither hold back nor cancel the third.
    // Both failures are reported before the group starts.
    EXPECT_EQ(stage.log, (Lines{"failed 1", "failed 2", "play 3 buffer 1"}));
    EXPECT_EQ(commands.NumVoices(), 1u);
}

TEST_F(VoiceCommandsTest, AStopForALateVoiceStopsItWithoutPlaying) {
    stage.late[1] = 5;
    commands.AddVoiceCommand(AuVoiceCommand_Play, Instance(1));
    Buffer();
    ++g_commandSequence;
    commands.StopVoice(Instance(1));
    Buffer();
    // Five late attempts keep the play pending when the stop arrives. Its voice already exists
    // after the first buffer, so it is stopped and ended like a running one, and the log holds no
    // play line.
    EXPECT_EQ(stage.log, (Lines{"stop 1 buffer 2", "ended 1"}));
    EXPECT_EQ(commands.NumCommands(), 0u);
}

}  // namespace
