// Source descriptions, the source factory and the pitch stage.
#include <gtest/gtest.h>

#include <vector>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/objects/SrcBankADPCM.h"
#include "audio/engine/objects/SrcBankPCM.h"
#include "audio/engine/objects/SrcBankVorbis.h"
#include "audio/engine/objects/Sound.h"
#include "audio/engine/objects/SrcCodecs.h"
#include "audio/engine/objects/SrcFileADPCM.h"
#include "audio/engine/objects/SrcFilePCM.h"
#include "audio/engine/objects/SrcFileVorbis.h"
#include "audio/engine/objects/SrcPlugin.h"
#include "audio/engine/plugin/PluginRegistry.h"
#include "audio/engine/objects/VPLPitchStage.h"
#include "audio/engine/objects/VPLSrcNode.h"
#include "audio/engine/tests/SourceTestSupport.h"

namespace {

// Mono 16-bit frames whose value is their index, `chunk` frames per buffer.
class StageCountingSource : public CAuVPLSrcNode {
public:
    // Sizes the vector for `total` frames up front, so the addresses handed out by GetBuffer stay
    // valid for the life of the source.
    StageCountingSource(CAuPlaybackInstance* instance, uint32_t total, uint32_t chunk)
        : CAuVPLSrcNode(instance), m_samples(total), m_chunk(chunk) {
        // Frame i holds i + 1: the first frame is 1, not 0, so no frame can be mistaken for
        // silence, and a value read in a test names its frame. Values stay exact up to 32767
        // frames.
        for (uint32_t i = 0; i < total; ++i) m_samples[i] = static_cast<int16_t>(i + 1);
    }
    AURESULT StartStream() override { return AU_Success; }
    void StopStream() override {}
    // Hands out a pointer into the source's own samples, without a copy. A total of 300 with a
    // chunk of 128 gives 128, 128 and 44 frames; a call after the end gives 0 frames and again
    // AU_NoMoreData.
    void GetBuffer(AuMixBuffer& buffer) override {
        const uint32_t frames = std::min<uint32_t>(
            {buffer.maxFrames, m_chunk, static_cast<uint32_t>(m_samples.size()) - next});
        // The buffer's data pointer is typed float, but what lies there is 16-bit integers. The
        // stage reads them correctly only because Init is given the format from StageMono16.
        buffer.data = reinterpret_cast<float*>(m_samples.data() + next);
        buffer.channelMask = 0x4;
        buffer.maxFrames = buffer.validFrames = static_cast<uint16_t>(frames);
        next += frames;
        // Compared after `next` has moved on, so the last frames arrive together with
        // AU_NoMoreData and no empty buffer follows them.
        buffer.state = next < m_samples.size() ? AU_DataReady : AU_NoMoreData;
        ++buffersHanded;
    }
    // Only counts. Nothing is freed, so a test can compare the count with buffersHanded to see
    // that the stage gave back what it took.
    void ReleaseBuffer() override { ++buffersReleased; }
    float GetDuration() const override { return 0.0f; }
    AURESULT StopLooping() override { return AU_Success; }
    AURESULT Seek() override { return AU_Success; }

    uint32_t next = 0;
    uint32_t buffersHanded = 0;
    uint32_t buffersReleased = 0;

private:
    std::vector<int16_t> m_samples;
    uint32_t m_chunk;
};

// Mask 0x4 is one channel and a frame is 2 bytes. Both must agree with what StageCountingSource
// puts in its buffers.
AuAudioFormat StageMono16(uint32_t rate) {
    AuAudioFormat format;
    AuSampleFormat(format, rate, 0x4, 16, 2, AU_INT, AU_INTERLEAVED);
    return format;
}

// One buffer pulled as the voice pulls it.
AuMixBuffer StagePull(CAuVPLPitchStage& stage) {
    AuMixBuffer record;
    // The request is for 256 output frames; the tests' expected counts, such as 256 or 44, follow
    // from it.
    record.maxFrames = 256;
    stage.GetBuffer(record);
    // The stage answers AU_DataNeeded until it has a full buffer or its source ends. A source with
    // 128-frame chunks needs at least two passes for 256 frames.
    while (record.state == AU_DataNeeded) {
        // The source is asked for anew on each pass, because ConsumeInput may have moved the stage
        // on to the next sound in the middle of the buffer.
        stage.Source()->GetBuffer(record);
        stage.ConsumeInput(record);
    }
    return record;
}

class SourceStages : public SourcePoolsTest {};

TEST_F(SourceStages, DescriptorKeepsOnlyTheNamesItCopied) {
    CAuSourceDescriptor file;
    file.SetFile(12, AU_CODEC_PCM, L"music/intro.wav", true, false);
    ASSERT_NE(file.FileName(), nullptr);
    EXPECT_STREQ(file.FileName(), L"music/intro.wav");
    EXPECT_EQ(file.SourceType(), AuSourceType_File);
    // The whole flag word is compared, so a stray bit fails too. The source type sits from bit 2
    // up, which is why the expected value holds 1u << 2.
    EXPECT_EQ(file.Flags(),
              (1u << 2) | CAuSourceDescriptor::kDescriptionSet | CAuSourceDescriptor::kSecondFlag);
    // A source opened by name carries no file id, and the field must say so rather than read as id
    // 0.
    EXPECT_EQ(file.FileId(), CAuSourceDescriptor::kUnset);

    static const uint8_t media[4] = {1, 2, 3, 4};
    CAuSourceDescriptor bank;
    bank.SetMediaNamed(AU_CODEC_ADPCM, 3, 8, 16, 4, AuSourceType_Memory << 2, media);
    // Clone's result comes from the default pool and has to go back there through AuDelete; the
    // default deleter of unique_ptr would hand it to the wrong allocator.
    std::unique_ptr<CAuSourceDescriptor, void (*)(CAuSourceDescriptor*)> clone(
        bank.Clone(), [](CAuSourceDescriptor* d) { AuDelete(g_DefaultPoolId, d); });
    ASSERT_NE(clone, nullptr);
    // Addresses are compared, not bytes: the clone points at the same media as the original, so
    // the media must outlive both descriptors.
    EXPECT_EQ(clone->MediaData(), media);
    EXPECT_EQ(clone->Flags(), bank.Flags());
    uint32_t size = 0;
    CAuBankRecord* holder = nullptr;
    EXPECT_EQ(clone->GetMedia(size, holder), media);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(clone->PrepareData(), AU_Success);  // media by address needs no preparing

    // The descriptor is reused while it still describes memory media. SetPlugin has to clear the
    // old codec and media pointer, or the plug-in source would seem to have samples.
    bank.SetPlugin(40);
    EXPECT_EQ(bank.SourceType(), AuSourceType_Plugin);
    EXPECT_EQ(bank.CodecId(), CAuSourceDescriptor::kUnset);
    EXPECT_EQ(bank.MediaData(), nullptr);
}

TEST_F(SourceStages, SoundItemsDescribeWhereTheirSamplesLie) {
    struct Row {
        uint32_t pluginId;
        uint32_t streamType;
        AuSourceType type;
        bool prefetch;
    };
    // Stream types 0, 1 and 2 give memory, file, and file with a prefetched start. The first and
    // last rows share stream type 0 and differ in outcome, so the plug-in id decides before the
    // stream type does.
    const Row rows[] = {
        {AU_CODEC_ADPCM, 0, AuSourceType_Memory, false},
        {AU_CODEC_PCM, 1, AuSourceType_File, false},
        {AU_CODEC_PCM, 2, AuSourceType_File, true},
        {0x00640002, 0, AuSourceType_Plugin, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "plug-in 0x" << std::hex << row.pluginId << " stream "
                                        << row.streamType);
        // A new sound for each row, so nothing set by an earlier row can make a later one pass.
        CAuSound sound(5);
        AuSourceDescription block;
        block.pluginId = row.pluginId;
        block.streamType = row.streamType;
        block.sourceId = 123;
        block.fileId = 456;
        block.inMemorySize = 64;
        block.isLanguageSpecific = true;
        sound.SetSource(block);
        const CAuSourceDescriptor& source = sound.Descriptor();
        EXPECT_EQ(source.SourceType(), row.type);
        EXPECT_EQ(source.HasPrefetch(), row.prefetch);
        EXPECT_EQ(source.MediaId(), 123u);
        if (row.type != AuSourceType_Plugin) {
            EXPECT_EQ(source.CodecId(), row.pluginId);
            EXPECT_EQ(source.FileId(), 456u);
            // Each row marks its source as language-specific; the mark is expected to appear as
            // bit 0 of the flags.
            EXPECT_EQ(source.Flags() & CAuSourceDescriptor::kOpenFlag, 1u);
        }
    }
}

TEST_F(SourceStages, FactoryPicksTheSourceByTypeAndCodec) {
    enum Expect { kNone, kPcm, kAdpcm, kPlugin };
    struct Row {
        AuSourceType type;
        AuPluginID codec;
        Expect expect;
    };
    const Row rows[] = {
        {AuSourceType_Memory, AU_CODEC_PCM, kPcm},
        {AuSourceType_Memory, AU_CODEC_ADPCM, kAdpcm},
        {AuSourceType_Memory, 0x2FFF1, kAdpcm},
        {AuSourceType_Plugin, AU_CODEC_PCM, kPlugin},  // the type decides, not the id
        {AuSourceType_Memory, 0x0FFFF, kNone},
        {AuSourceType_None, AU_CODEC_PCM, kNone},
        {AuSourceType_Memory, 0x30001, kNone},  // a codec nobody registered
        {AuSourceType_Plugin, 0x20002, kPlugin},
    };
    // One byte is enough: the test creates sources but never starts their streams.
    static const uint8_t media[1] = {};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "type " << row.type << " codec 0x" << std::hex << row.codec);
        auto descriptor = std::make_unique<CAuSourceDescriptor>();
        // The type is shifted into its place in the flags, so AuSourceType_None leaves those bits
        // zero and describes a source of no kind.
        descriptor->SetMediaNamed(row.codec, 1, 2, 0, 1, row.type << 2, media);
        CAuPlaybackInstance* instance = MakeInstanceFor(std::move(descriptor));
        CAuVPLSrcNode* source = CAuVPLSrcNode::Create(instance);
        // Each check is an equality, so it fails both when the expected class is absent and when
        // an unexpected one turns up. In the kNone rows all three casts must give null.
        EXPECT_EQ(dynamic_cast<CAuSrcBankPCM*>(source) != nullptr, row.expect == kPcm);
        EXPECT_EQ(dynamic_cast<CAuSrcBankADPCM*>(source) != nullptr, row.expect == kAdpcm);
        EXPECT_EQ(dynamic_cast<CAuSrcPlugin*>(source) != nullptr, row.expect == kPlugin);
        // A sound that cannot get a source is told its source ended.
        EXPECT_EQ((instance->LifeA() & CAuPlaybackInstance::kStopBegun) != 0, row.expect == kNone);
        // The source goes inside the loop, before TearDown drops its instance and the pools.
        CAuVPLSrcNode::Destroy(source);
    }
}

TEST_F(SourceStages, OurCodecsAreRegisteredOnceWithBothForms) {
    CAuPluginRegistry& registry = CAuPluginRegistry::Get();
    ASSERT_EQ(AuRegisterStockCodecs(), AU_Success);
    // The second call must fail rather than register again, so the first has to be the only one
    // before the registry is emptied.
    EXPECT_EQ(AuRegisterStockCodecs(), AU_Fail);
    CAuPlaybackInstance* instance = MakeInstance({}, AU_CODEC_PCM);
    struct Row {
        AuPluginID key;
        bool streamed;
    };
    // All four pairs of codec and form. Each must pick exactly one of the four classes, so a swap
    // of the streamed and in-memory creators would show.
    for (const Row row : {Row{AU_CODEC_PCM, true}, Row{AU_CODEC_PCM, false},
                          Row{AU_CODEC_ADPCM, true}, Row{AU_CODEC_ADPCM, false}}) {
        SCOPED_TRACE(testing::Message() << std::hex << row.key << " streamed " << row.streamed);
        auto* source = static_cast<CAuVPLSrcNode*>(
            registry.CreateCodecSource(instance, row.streamed, row.key));
        const bool pcm = row.key == AU_CODEC_PCM;
        EXPECT_EQ(dynamic_cast<CAuSrcFilePCM*>(source) != nullptr, pcm && row.streamed);
        EXPECT_EQ(dynamic_cast<CAuSrcBankPCM*>(source) != nullptr, pcm && !row.streamed);
        EXPECT_EQ(dynamic_cast<CAuSrcFileADPCM*>(source) != nullptr, !pcm && row.streamed);
        EXPECT_EQ(dynamic_cast<CAuSrcBankADPCM*>(source) != nullptr, !pcm && !row.streamed);
        CAuVPLSrcNode::Destroy(source);
    }
    for (const bool streamed : {true, false}) {
        auto* source = static_cast<CAuVPLSrcNode*>(
            registry.CreateCodecSource(instance, streamed, AU_CODEC_VORBIS));
        EXPECT_EQ(dynamic_cast<CAuSrcFileVorbis*>(source) != nullptr, streamed);
        EXPECT_EQ(dynamic_cast<CAuSrcBankVorbis*>(source) != nullptr, !streamed);
        CAuVPLSrcNode::Destroy(source);
    }
    // The registry is reached through Get() and outlives the test. Left filled, it would make a
    // later AuRegisterStockCodecs in the same process fail.
    registry.Term();
}

TEST_F(SourceStages, StartOffsetPutsSilenceBeforeTheFirstFrame) {
    CAuPlaybackInstance* instance = MakeInstance({}, AU_CODEC_PCM);
    instance->SetStartDelay(100);
    // The source offers all 1000 frames in one chunk, so the stage has to keep the unused rest of
    // its input from one output buffer to the next.
    StageCountingSource source(instance, 1000, 1000);
    CAuVPLPitchStage stage;
    ASSERT_EQ(stage.Init(StageMono16(48000), instance, 48000), AU_Success);
    stage.SetSource(&source);

    AuMixBuffer out = StagePull(stage);
    ASSERT_EQ(out.state, AU_DataReady);
    ASSERT_EQ(out.validFrames, 256);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(out.data[i], 0.0f) << i;
    // Output frame 100 is the source's first frame, (100 - 99) / 32768, and frame 255 holds 156 /
    // 32768. Dividing by 32768 is the scaling from 16-bit to float.
    for (uint32_t i = 100; i < 256; ++i) ASSERT_FLOAT_EQ(out.data[i], (i - 99) / 32768.0f) << i;
    // The delay is used up by the first buffer; were it left standing, the second would start with
    // silence again.
    EXPECT_EQ(instance->StartDelay(), 0u);
    stage.ReleaseOutput();

    // The next buffer goes on where the first stopped, with no gap.
    out = StagePull(stage);
    ASSERT_EQ(out.validFrames, 256);
    // The first buffer took 256 - 100 = 156 source frames, so this is source frame 156, which
    // holds 157.
    EXPECT_FLOAT_EQ(out.data[0], 157 / 32768.0f);
    stage.ReleaseOutput();
    stage.Term();
}

TEST_F(SourceStages, PendingSkipLargerThanABufferDropsItAndAsksForMore) {
    CAuPlaybackInstance* instance = MakeInstance({}, AU_CODEC_PCM);
    instance->SetPendingSkip(300);
    // With 200-frame buffers a skip of 300 takes the whole first buffer and 100 frames of the
    // second.
    StageCountingSource source(instance, 2000, 200);
    CAuVPLPitchStage stage;
    ASSERT_EQ(stage.Init(StageMono16(48000), instance, 48000), AU_Success);
    stage.SetSource(&source);

    AuMixBuffer record;
    record.maxFrames = 256;
    // Driven by hand instead of through StagePull, because the state between the two source
    // buffers is what the test looks at.
    stage.GetBuffer(record);
    ASSERT_EQ(record.state, AU_DataNeeded);
    source.GetBuffer(record);
    stage.ConsumeInput(record);
    EXPECT_EQ(record.state, AU_DataNeeded);  // the whole first buffer was skipped
    EXPECT_EQ(instance->GetPendingSkip(), 100u);
    // The stage must give back a buffer it used nothing of, or the source's buffers would run out
    // of step with its releases.
    EXPECT_EQ(source.buffersReleased, 1u);

    // The second buffer still has 100 frames after the skip, too few for 256, so a third is
    // fetched before the output is ready.
    while (record.state == AU_DataNeeded) {
        source.GetBuffer(record);
        stage.ConsumeInput(record);
    }
    ASSERT_EQ(record.state, AU_DataReady);
    EXPECT_FLOAT_EQ(record.data[0], 301 / 32768.0f);  // frame 300 holds 301
    EXPECT_EQ(instance->GetPendingSkip(), 0u);
    stage.ReleaseOutput();
    stage.Term();
}

TEST_F(SourceStages, TimeSkipOnAFinishedSourceAnswersNoMoreDataWithWhatWasLeft) {
    CAuPlaybackInstance* instance = MakeInstance({}, AU_CODEC_PCM);
    StageCountingSource source(instance, 300, 300);
    CAuVPLPitchStage stage;
    ASSERT_EQ(stage.Init(StageMono16(48000), instance, 48000), AU_Success);
    stage.SetSource(&source);

    uint32_t frames = 256;
    // TimeSkip fetches from the source by itself; no ConsumeInput is needed here. `frames` goes in
    // as the wish and comes back as what was really skipped.
    EXPECT_EQ(stage.TimeSkip(frames), AU_DataReady);
    EXPECT_EQ(frames, 256u);
    frames = 256;
    EXPECT_EQ(stage.TimeSkip(frames), AU_NoMoreData);
    // 300 - 256 = 44 frames were left for the second skip.
    EXPECT_EQ(frames, 44u);
    EXPECT_TRUE(stage.SourceFinished());

    AuMixBuffer record;
    record.maxFrames = 256;
    stage.GetBuffer(record);
    // A finished stage answers AU_NoMoreData, not AU_DataNeeded, so a loop such as StagePull's
    // comes to an end.
    EXPECT_EQ(record.state, AU_NoMoreData);
    stage.Term();
}

TEST_F(SourceStages, LastBufferOfTheSourceEndsTheVoicePartlyFilled) {
    CAuPlaybackInstance* instance = MakeInstance({}, AU_CODEC_PCM);
    // The source gives 128, 128 and 44 frames: two buffers fill the first output exactly, and the
    // third is all that is left for the second.
    StageCountingSource source(instance, 300, 128);
    CAuVPLPitchStage stage;
    ASSERT_EQ(stage.Init(StageMono16(48000), instance, 48000), AU_Success);
    stage.SetSource(&source);
    AuMixBuffer out = StagePull(stage);
    EXPECT_EQ(out.state, AU_DataReady);
    stage.ReleaseOutput();
    out = StagePull(stage);
    EXPECT_EQ(out.state, AU_NoMoreData);
    EXPECT_EQ(out.validFrames, 44);
    EXPECT_FLOAT_EQ(out.data[43], 300 / 32768.0f);
    stage.ReleaseOutput();
    // Three buffers were handed out and all three must be back, the short last one included.
    EXPECT_EQ(source.buffersReleased, source.buffersHanded);
    stage.Term();
}

TEST_F(SourceStages, NextSoundOfTheSameLayoutFollowsInTheSameBuffer) {
    struct Row {
        const char* what;
        uint32_t nextMask;
        AURESULT state;
        uint16_t frames;
    };
    const Row rows[] = {
        {"same layout: joined without a gap", 0x4, AU_DataReady, 256},
        {"other layout: left for a voice of its own", 0x3, AU_NoMoreData, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CAuPlaybackInstance* first = MakeInstance({}, AU_CODEC_PCM);
        CAuPlaybackInstance* second = MakeInstance({}, AU_CODEC_PCM);
        AuAudioFormat format;
        // The frame size follows the mask at 2 bytes per channel: 2 bytes for mask 0x4, 4 bytes
        // for 0x3.
        AuSampleFormat(format, 48000, row.nextMask, 16, 2 * AuChannelCount(row.nextMask), AU_INT,
                       AU_INTERLEAVED);
        // Rate and sample type are equal in both instances, so the channel mask alone separates
        // the two rows.
        second->SetSourceFormat(format.sampleRate, format.packed);
        first->SetSourceFormat(StageMono16(48000).sampleRate, StageMono16(48000).packed);
        // The current sound ends after 100 of the 256 frames, so the change of sound falls inside
        // one output buffer.
        StageCountingSource current(first, 100, 100);
        StageCountingSource next(second, 1000, 1000);
        AuPitchVoiceContext context;
        context.nextSource = &next;
        CAuVPLPitchStage stage;
        stage.SetContext(&context);
        ASSERT_EQ(stage.Init(StageMono16(48000), first, 48000), AU_Success);
        stage.SetSource(&current);

        AuMixBuffer out = StagePull(stage);
        EXPECT_EQ(out.state, row.state);
        ASSERT_EQ(out.validFrames, row.frames);
        EXPECT_FLOAT_EQ(out.data[99], 100 / 32768.0f);
        if (row.state == AU_DataReady) {
            EXPECT_FLOAT_EQ(out.data[100], 1 / 32768.0f);  // the next sound's first frame
            // 256 - 100 = 156 frames come from the next sound, the last of them holding 156.
            EXPECT_FLOAT_EQ(out.data[255], 156 / 32768.0f);
            // The finished source is handed back through the context and the next one taken out of
            // it, so neither is left with two users.
            EXPECT_EQ(context.finishedSource, &current);
            EXPECT_EQ(context.nextSource, nullptr);
            EXPECT_EQ(stage.Source(), &next);
            EXPECT_EQ(stage.Instance(), second);
        } else {
            EXPECT_EQ(context.finishedSource, nullptr);
            // With another layout the stage stops at frame 100 and stays on its source; the next
            // sound is not mixed in under the wrong channel count.
            EXPECT_EQ(stage.Source(), &current);
        }
        stage.ReleaseOutput();
        stage.Term();
    }
}

}  // namespace
