// The session's recording of the player: what it keeps, where it stops, and
// the WAVE file it hands to the file system.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Application/Win32/session/songs/SessionRecording.h"
#include "audio/input/WavFile.h"
#include "files/MemoryBuffer.h"

namespace {

// What the file system was given: the last path and a copy of its bytes
// (empty for a removal).
struct Published {
    std::vector<std::string> paths;
    std::vector<uint8_t> bytes;
    int removals = 0;
    bool refuse = false;
};
Published* s_published = nullptr;

bool Publish(const char* path, MemoryBuffer* buffer) {
    s_published->paths.push_back(path);
    if (buffer == nullptr) {
        ++s_published->removals;
        s_published->bytes.clear();
        return true;
    }
    if (s_published->refuse) return false;
    s_published->bytes.assign(buffer->GetData(), buffer->GetData() + buffer->GetSize());
    return true;
}

class SessionRecording : public testing::Test {
protected:
    void SetUp() override {
        s_published = &published;
        recorder.SetPublisher(&Publish);
        recorder.Clear();
        published = Published();
    }
    void TearDown() override {
        recorder.Clear();
        recorder.SetPublisher(nullptr);
        s_published = nullptr;
    }
    // The published file read back as the input tools read WAVE files.
    std::vector<float> ReadBack() {
        WavFile file;
        EXPECT_TRUE(file.Parse(published.bytes.data(), published.bytes.size()));
        EXPECT_EQ(file.GetSampleRate(), TQSessionRecorder::kSampleRate);
        EXPECT_EQ(file.GetSourceChannels(), 1);
        return std::vector<float>(file.GetSamples(), file.GetSamples() + file.GetSampleCount());
    }

    TQSessionRecorder& recorder = TQSessionRecorder::Get();
    Published published;
};

TEST_F(SessionRecording, KeepsTheRecordedInputsSamplesAndPublishesThemAsRecorderWav) {
    ASSERT_TRUE(recorder.Begin(1, 2.0));
    const float samples[] = {0.5f, -0.25f, 0.0f, 1.0f, -1.0f};
    recorder.Hear(0, samples, 5);  // another input: not recorded
    recorder.Hear(1, samples, 5);
    recorder.Hear(1, samples, 2);
    ASSERT_TRUE(recorder.End());
    EXPECT_FALSE(recorder.IsRecording());
    ASSERT_FALSE(published.paths.empty());
    EXPECT_EQ(published.paths.back(), TQSessionRecorder::kFilePath);
    const std::vector<float> back = ReadBack();
    ASSERT_EQ(back.size(), 7u);
    for (size_t i = 0; i < 7; ++i) EXPECT_NEAR(back[i], samples[i % 5], 1.0 / 32767.0) << i;
    // The engine's PCM codec takes the extensible form only.
    EXPECT_EQ(published.bytes[20] | published.bytes[21] << 8, 0xFFFE);

    recorder.Hear(1, samples, 5);  // after the end: nothing more is kept
    EXPECT_EQ(recorder.GetFrameCount(), 0u) << "the file holds the samples";
    EXPECT_FALSE(recorder.End()) << "nothing runs any more";
}

// The cap: the song's length and the margin, never more than the most;
// what arrives past it is dropped and counted.
TEST_F(SessionRecording, NeverHoldsMoreThanTheSongAndItsMargin) {
    const double rate = TQSessionRecorder::kSampleRate;
    const double margin = TQSessionRecorder::kMarginSeconds;
    const struct {
        double songSeconds;
        double capSeconds;
    } rows[] = {{5.0, 5.0 + margin},
                {0.0, margin},
                {-3.0, margin},
                {std::numeric_limits<double>::quiet_NaN(), margin},
                {std::numeric_limits<double>::infinity(), margin},
                {1e9, TQSessionRecorder::kMostSeconds}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.songSeconds);
        ASSERT_TRUE(recorder.Begin(0, row.songSeconds));
        EXPECT_EQ(recorder.GetCapacityFrames(), size_t(row.capSeconds * rate));
    }

    ASSERT_TRUE(recorder.Begin(0, 0.0));
    const std::vector<float> second(size_t(rate), 0.1f);
    for (int i = 0; i < int(margin) + 3; ++i) recorder.Hear(0, second.data(), second.size());
    EXPECT_EQ(recorder.GetFrameCount(), size_t(margin * rate));
    EXPECT_EQ(recorder.GetDroppedFrames(), uint64_t(3 * rate));
    ASSERT_TRUE(recorder.End());
    EXPECT_EQ(ReadBack().size(), size_t(margin * rate));
}

TEST_F(SessionRecording, ClearingAndANewRecordingTakeTheFileAwayAndNoInputRecordsNothing) {
    ASSERT_TRUE(recorder.Begin(0, 1.0));
    const float sample = 0.5f;
    recorder.Hear(0, &sample, 1);
    ASSERT_TRUE(recorder.End());
    ASSERT_FALSE(published.bytes.empty());

    TQClearSessionRecording();
    EXPECT_TRUE(published.bytes.empty());
    EXPECT_EQ(published.paths.back(), TQSessionRecorder::kFilePath);
    EXPECT_EQ(recorder.GetFrameCount(), 0u);

    for (int32_t slot : {-1, 4, 5}) {
        EXPECT_FALSE(recorder.Begin(slot, 1.0)) << slot;
        EXPECT_FALSE(recorder.IsRecording());
    }
    const int removals = published.removals;
    ASSERT_TRUE(recorder.Begin(2, 1.0));
    EXPECT_EQ(published.removals, removals + 1) << "the last recording's file goes at once";
    recorder.Hear(2, nullptr, 4);
    recorder.Hear(2, &sample, 0);
    EXPECT_EQ(recorder.GetFrameCount(), 0u);

    published.refuse = true;
    EXPECT_FALSE(recorder.End()) << "the file system did not take it";
    recorder.SetPublisher(nullptr);
    ASSERT_TRUE(recorder.Begin(2, 1.0));
    EXPECT_FALSE(recorder.End()) << "nowhere to keep it";
}

}  // namespace
