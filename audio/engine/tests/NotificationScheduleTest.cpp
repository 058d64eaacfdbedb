// Actions that the voices' notifications schedule after a buffer is
// rendered count their delay from the next buffer, heard in the capture: a
// timed continuous sequence announces the next child after its first child's
// first buffer, and that child starts its delay after the buffer's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CapturedTone.h"
#include "audio/engine/core/LowerEngine.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ContainerItems.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/WaveWriter.h"

namespace {

constexpr AuGameObjectID kScheduleObject = 14;
constexpr uint32_t kScheduleRate = 48000;
const int16_t kScheduleLevels[] = {3000, 6000};

struct TimedSequence {
    const char* name;
    float transitionMs;
    uint32_t delaySamples;  // the launch delay the sequence asks for
};
const TimedSequence kTimedSequences[] = {
    {"Timed0", 0.0f, 256},  // no time still waits one buffer
    {"Timed20", 20.0f, 960},
};

// Each timed sequence plays two long constant levels: the second adds to the
// first where it begins.
bankgen::BankDescription ScheduleBank() {
    using namespace bankgen;
    BankDescription bank = NamedBank("Schedule");
    for (uint32_t i = 0; i < 2; ++i) {
        WaveDescription wave;
        wave.sampleRate = kScheduleRate;
        wave.frames.assign(kScheduleRate, kScheduleLevels[i]);
        bank.media.push_back(Media{30 + i, WriteWave(wave)});
    }
    BusDescription master;
    master.id = BankIdFromName("Master");
    bank.items.push_back(BusItem(master, false));
    for (const TimedSequence& each : kTimedSequences) {
        RanSeqDescription sequence;
        sequence.id = BankIdFromName(each.name);
        sequence.nodeBlock = PlainNodeBlock(master.id, true);
        sequence.mode = 1;
        sequence.continuous = true;
        sequence.transitionMode = 5;
        sequence.transitionTimeMs = each.transitionMs;
        for (uint32_t i = 0; i < 2; ++i) {
            SoundDescription sound;
            sound.id = BankIdFromName(std::string(each.name) + "_" + std::to_string(i));
            EXPECT_TRUE(InMemorySource(bank, 30 + i, sound.source));
            sound.nodeBlock = PlainNodeBlock(0, false);
            bank.items.push_back(SoundItem(sound));
            sequence.children.push_back(sound.id);
            sequence.playlist.push_back(PlaylistEntry{sound.id, 50});
        }
        bank.items.push_back(RanSeqContainerItem(sequence));
        AddOneActionEvent(bank, std::string("Play_") + each.name, 0x4011, sequence.id);
    }
    return bank;
}

class NotificationSchedule : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        StartWithBank(ScheduleBank(), kScheduleObject);
    }
};

TEST_F(NotificationSchedule, ADelayScheduledAfterABufferCountsFromTheNextBuffer) {
    ASSERT_EQ(CAuLowerEngine::GetSampleRate(), kScheduleRate);
    for (const TimedSequence& each : kTimedSequences) {
        SCOPED_TRACE(each.name);
        const fv_captured_tone::Tone tone = Capture((std::string("Play_") + each.name).c_str(), 12);
        ASSERT_TRUE(tone.heard);
        // The first child starts on the first frame of the capture's first
        // buffer with sound, the second wherever its delay ends; each ramps
        // in from 0, which may hide its first sample.
        const size_t first = tone.start;
        const float settled = tone.left[first + AU_NUM_SAMPLES_PER_FRAME + 32];
        ASSERT_GT(settled, 0.0f);
        size_t second = first + AU_NUM_SAMPLES_PER_FRAME;
        while (second < tone.left.size() && tone.left[second] <= settled) ++second;
        ASSERT_LT(second, tone.left.size()) << "the second child was not heard";
        // Announced once the first child's first buffer was rendered.
        EXPECT_NEAR(static_cast<double>(second - first),
                    AU_NUM_SAMPLES_PER_FRAME + each.delaySamples, 1.0);
        AU::SoundEngine::StopAll();
        Render(4);
    }
}

}  // namespace
