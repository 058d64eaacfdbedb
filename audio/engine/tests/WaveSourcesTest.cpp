// WAVE headers and the PCM and ADPCM sources of media held in memory: bad
// media refused, loops, markers, seeks and ADPCM decoding.
#include <gtest/gtest.h>

#include <vector>

#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/objects/AdpcmDecoder.h"
#include "audio/engine/objects/SrcBankADPCM.h"
#include "audio/engine/objects/SrcBankPCM.h"
#include "audio/engine/objects/VPLPitchStage.h"
#include "audio/engine/tests/SourceTestSupport.h"
#include "audio/engine/tests/data/AdpcmVector.h"
#include "tools/bankgen/MalformedBanks.h"
#include "tools/bankgen/WaveWriter.h"

namespace {

// Builds small WAVE images in memory, wraps each in a playback instance and checks what the source
// made for its codec answers. Start creates the source, records it in the fixture and runs
// EnsureStarted, so refusals show up in its result. Where the start succeeds, a test goes on with
// the same source through GetBuffer or TimeSkip, and each call carries on from the position the
// last one left. Expected positions and samples are worked out from the frame numbers written into
// the media. The decoder test stands apart: it calls the block decoder directly, without the
// fixture.
class WaveSources : public SourcePoolsTest {
protected:
    // A source of the instance's codec, started; the result in `result`.
    CAuSrcBaseEx* Start(CAuPlaybackInstance* instance, AURESULT& result) {
        CAuVPLSrcNode* node = CAuVPLSrcNode::Create(instance);
        // The cast gives null for a null node as well as for a node of another type, so both end
        // as AU_NotImplemented.
        auto* source = dynamic_cast<CAuSrcBaseEx*>(node);
        if (source == nullptr) {
            CAuVPLSrcNode::Destroy(node);
            result = AU_NotImplemented;
            return nullptr;
        }
        // Recorded before it is started, so a source whose start fails, as for most rows of
        // damaged media, is still destroyed in TearDown.
        sources.push_back(source);
        result = source->EnsureStarted();
        return source;
    }
    void TearDown() override {
        // The sources go before the base fixture's teardown, while what that fixture set up still
        // stands.
        for (CAuVPLSrcNode* source : sources) CAuVPLSrcNode::Destroy(source);
        sources.clear();
        SourcePoolsTest::TearDown();
    }
    // Owning raw pointers: each node created by Start stays here until TearDown destroys it.
    std::vector<CAuVPLSrcNode*> sources;
};

std::vector<uint8_t> WaveSilentAdpcm(uint16_t channels, uint32_t blocks) {
    // A block takes 36 bytes a channel: 4 of header and 32 of nibbles, which give 64 frames. With
    // first sample, index and nibbles all 0, each step adds (1 x 7) / 8 = 0, so the block decodes
    // to silence. Two channels and two blocks make 144 bytes.
    return std::vector<uint8_t>(36u * channels * blocks, 0);
}

TEST_F(WaveSources, DamagedMediaIsRefusedWithoutReadingPastIt) {
    // As 16-bit mono this is 128 bytes, frames 0 to 63; the loop rows and the truncated row count
    // on that length.
    const std::vector<int16_t> pcm(64, 100);
    struct Row {
        const char* what;
        std::vector<uint8_t> media;
        AuPluginID codec;
        AURESULT expected;
    };
    // The rows start from these two well-formed shapes or spell out a variation of them. The two
    // good rows must succeed, which shows that a refusal further down comes from the damage and
    // not from the shape itself.
    auto pcmFmt = [] { return TestWave::Riff().Fmt(0xFFFE, 1, 48000, 2, 16, 0x4); };
    auto adpcmFmt = [](uint16_t channels, uint16_t align) {
        return TestWave::Riff().Fmt(2, channels, 44100, align, 4, channels == 1 ? 0x4 : 0x3);
    };
    std::vector<Row> rows;
    rows.push_back({"good PCM", pcmFmt().Data16(pcm).Finish(), AU_CODEC_PCM, AU_Success});
    rows.push_back({"good ADPCM", adpcmFmt(2, 72).Data(WaveSilentAdpcm(2, 2)).Finish(),
                    AU_CODEC_ADPCM, AU_Success});
    rows.push_back({"not RIFF", [&] {
                        auto wave = pcmFmt().Data16(pcm).Finish();
                        wave[0] = 'X';
                        return wave;
                    }(),
                    AU_CODEC_PCM, AU_InvalidFile});
    // The chunk has room for its count and one entry of 24 bytes, 28 in all, but the count says 2,
    // which would need 52.
    rows.push_back({"cue count past its chunk",
                    pcmFmt().Tag("cue ").U32(4 + 24).U32(2).Raw(std::vector<uint8_t>(24, 0))
                        .Data16(pcm).Finish(),
                    AU_CODEC_PCM, AU_InvalidFile});
    // The LIST holds 16 bytes: its type, the labl header and 4 bytes more. The labl claims 40, so
    // it ends 36 bytes past the LIST. Those bytes do exist in the media, so a check against the
    // end of the media alone would let it through.
    rows.push_back({"labl size past its LIST",
                    pcmFmt().Cues({{1, 10, ""}}).Tag("LIST").U32(4 + 8 + 4).Tag("adtl").Tag("labl")
                        .U32(40).U32(1).Raw(std::vector<uint8_t>(40, 'a')).Data16(pcm).Finish(),
                    AU_CODEC_PCM, AU_InvalidFile});
    // The cue chunk is sound in itself, with a count of 0; only its place ahead of fmt is wrong.
    rows.push_back({"cue before fmt",
                    TestWave::Riff().Tag("cue ").U32(4).U32(0).Fmt(0xFFFE, 1, 48000, 2, 16, 0x4)
                        .Data16(pcm).Finish(),
                    AU_CODEC_PCM, AU_InvalidFile});
    rows.push_back({"short fmt", TestWave::Riff().Fmt(0xFFFE, 1, 48000, 2, 16, 0x4, 14).Data16(pcm).Finish(),
                    AU_CODEC_PCM, AU_InvalidFile});
    rows.push_back({"sample rate 0", TestWave::Riff().Fmt(0xFFFE, 1, 0, 2, 16, 0x4).Data16(pcm).Finish(),
                    AU_CODEC_PCM, AU_InvalidFile});
    rows.push_back({"block align 0", TestWave::Riff().Fmt(0xFFFE, 1, 48000, 0, 16, 0x4).Data16(pcm).Finish(),
                    AU_CODEC_PCM, AU_InvalidFile});
    // Two channels of 16 bits need 4 bytes a frame, and the header says 2.
    rows.push_back({"PCM block align short of a frame",
                    TestWave::Riff().Fmt(0xFFFE, 2, 48000, 2, 16, 0x3).Data16(pcm).Finish(),
                    AU_CODEC_PCM, AU_InvalidFile});
    rows.push_back({"ADPCM block align of one channel for two",
                    adpcmFmt(2, 36).Data(WaveSilentAdpcm(2, 1)).Finish(), AU_CODEC_ADPCM,
                    AU_InvalidFile});
    rows.push_back({"data past the media", [&] {
                        auto wave = pcmFmt().Data16(pcm).Finish();
                        // The headers keep their sizes, so the data chunk still declares 128 bytes
                        // while 118 are left.
                        wave.resize(wave.size() - 10);
                        return wave;
                    }(),
                    AU_CODEC_PCM, AU_InvalidFile});
    // The block align of 14 and the seven bits of the mask both agree with the channel count, so
    // neither of them is the reason for the refusal.
    rows.push_back({"seven channels",
                    TestWave::Riff().Fmt(0xFFFE, 7, 48000, 14, 16, 0x7F).Data16(pcm).Finish(),
                    AU_CODEC_PCM, AU_InvalidFile});
    rows.push_back({"mask naming fewer speakers than channels",
                    TestWave::Riff().Fmt(0xFFFE, 2, 48000, 4, 16, 0x4).Data16(pcm).Finish(),
                    AU_CODEC_PCM, AU_InvalidFile});
    rows.push_back({"a chunk past the end",
                    pcmFmt().Tag("junk").U32(1000).Raw({1, 2, 3}).Finish(), AU_CODEC_PCM,
                    AU_InvalidFile});
    rows.push_back({"no data chunk", pcmFmt().Finish(), AU_CODEC_PCM, AU_InvalidFile});
    rows.push_back({"data at an odd offset (a chunk of odd size without its pad)",
                    pcmFmt().Tag("junk").U32(1).Raw({7}).Data16(pcm).Finish(), AU_CODEC_PCM,
                    AU_InvalidFile});
    rows.push_back({"ADPCM under PCM's codec", adpcmFmt(1, 36).Data(WaveSilentAdpcm(1, 1)).Finish(),
                    AU_CODEC_PCM, AU_InvalidFile});
    // The loop end is inclusive: 63 is the last frame, so 64 is the first value out of range. The
    // loop rows expect AU_Fail, where the other damaged rows expect AU_InvalidFile.
    rows.push_back({"loop past the end", pcmFmt().Smpl(10, 64).Data16(pcm).Finish(), AU_CODEC_PCM,
                    AU_Fail});
    rows.push_back({"loop reversed", pcmFmt().Smpl(30, 20).Data16(pcm).Finish(), AU_CODEC_PCM,
                    AU_Fail});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AURESULT result = AU_NotImplemented;
        // The last argument asks for two plays, so the loop rows are started with looping wanted.
        // A source that could not be made reports AU_NotImplemented, which no row expects, and so
        // fails the row.
        Start(MakeInstance(row.media, row.codec, 2), result);
        EXPECT_EQ(result, row.expected);
    }
}

TEST_F(WaveSources, BankWritersDamagedMediaGiveTheResultsItNames) {
    for (const bankgen::WaveVariant& variant : bankgen::MakeMalformedWaves()) {
        SCOPED_TRACE(variant.name + ": " + variant.what);
        // The codec the media claims; PCM when its header cannot say.
        AuWaveHeader header;
        AuWaveFormat format;
        // The format is read only once the header has parsed. If either step fails the PCM codec
        // is used, and the source's own start has to produce the expected error.
        const bool adpcm =
            AuParseWaveHeader(variant.bytes.data(), static_cast<uint32_t>(variant.bytes.size()),
                              header, nullptr) == AU_Success &&
            AuReadWaveFormat(header, format) == AU_Success && format.formatTag == 2;
        AURESULT result = AU_NotImplemented;
        Start(MakeInstance(variant.bytes, adpcm ? AU_CODEC_ADPCM : AU_CODEC_PCM), result);
        EXPECT_EQ(result, variant.expected);
    }
}

TEST_F(WaveSources, LoopOfTheSmplChunkPlaysThreeTimesThenToTheEnd) {
    const std::vector<uint8_t> media = [] {
        std::vector<int16_t> samples(3000);
        // Each sample holds its own frame number, so the played samples show exactly which frames
        // came out and in what order.
        for (uint32_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i);
        return TestWave::Riff().Fmt(0xFFFE, 1, 48000, 2, 16, 0x4).Smpl(1000, 1999)
            .Data16(samples).Finish();
    }();
    AURESULT result = AU_Fail;
    CAuSrcBaseEx* source = Start(MakeInstance(media, AU_CODEC_PCM, 3), result);
    ASSERT_EQ(result, AU_Success);
    // Two extra passes of the 1000-frame loop on top of 3000 frames make 5000 frames, about 104.2
    // ms at 48000 Hz.
    EXPECT_FLOAT_EQ(source->GetDuration(), (1000.0f * 2 + 3000) * 1000 / 48000);

    std::vector<int16_t> played;
    AuMixBuffer buffer;
    // The last buffer carries frames together with AU_NoMoreData, so the samples are appended
    // before the state is tested; a loop testing first would lose the tail.
    do {
        buffer = AuMixBuffer{};
        buffer.maxFrames = 256;
        source->GetBuffer(buffer);
        const auto* frames = reinterpret_cast<const int16_t*>(buffer.data);
        // Copied out before ReleaseBuffer gives the frames back.
        played.insert(played.end(), frames, frames + buffer.validFrames);
        source->ReleaseBuffer();
    } while (buffer.state == AU_DataReady);
    EXPECT_EQ(buffer.state, AU_NoMoreData);

    std::vector<int16_t> expected;
    // The lead-in with the first pass, then the second pass, then the third pass running on into
    // the tail: 2000 + 1000 + 2000 = 5000 frames.
    for (int i = 0; i < 2000; ++i) expected.push_back(static_cast<int16_t>(i));
    for (int i = 1000; i < 2000; ++i) expected.push_back(static_cast<int16_t>(i));
    for (int i = 1000; i < 3000; ++i) expected.push_back(static_cast<int16_t>(i));
    EXPECT_EQ(played, expected);
}

TEST_F(WaveSources, TimeSkipWrapsAtTheLoopEndAndStopsAtTheTotal) {
    const std::vector<uint8_t> media = [] {
        std::vector<int16_t> samples(3000, 0);
        return TestWave::Riff().Fmt(0xFFFE, 1, 48000, 2, 16, 0x4).Smpl(1000, 1999)
            .Data16(samples).Finish();
    }();
    AURESULT result = AU_Fail;
    CAuSrcBaseEx* source = Start(MakeInstance(media, AU_CODEC_PCM, 2), result);
    ASSERT_EQ(result, AU_Success);
    // TimeSkip takes the wanted frame count by reference and writes back how many it really
    // skipped, so the variable is set anew before each call.
    uint32_t frames = 1900;
    EXPECT_EQ(source->TimeSkip(frames), AU_DataReady);
    // From frame 1900 only 100 frames remain before the loop end at 2000, so the skip stops there
    // and the position wraps to 1000.
    frames = 500;
    EXPECT_EQ(source->TimeSkip(frames), AU_DataReady);
    EXPECT_EQ(frames, 100u);  // shortened to reach the loop end
    EXPECT_EQ(source->CurrentFrame(), 1000u);
    EXPECT_EQ(source->LoopCount(), 1);
    // The second pass is the last, so the skip runs through the loop end up to frame 3000. The
    // three skips cover 1900 + 100 + 2000 = 4000 frames, the whole length with two plays.
    frames = 5000;
    EXPECT_EQ(source->TimeSkip(frames), AU_NoMoreData);
    EXPECT_EQ(frames, 2000u);
}

TEST_F(WaveSources, MarkersWithLabelsTravelWithTheBufferThatHoldsThem) {
    const std::vector<uint8_t> media =
        TestWave::Riff().Fmt(0xFFFE, 1, 48000, 2, 16, 0x4)
            .Cues({{7, 10, "verse"}, {8, 300, "chorus!"}, {9, 20, ""}})
            .Data16(std::vector<int16_t>(512, 0)).Finish();
    CAuPlaybackInstance* instance = MakeInstance(media, AU_CODEC_PCM);
    // Set before Start, so the source already sees the flag while it starts.
    instance->SetCallbackFlags(AU_Marker);
    AURESULT result = AU_Fail;
    CAuSrcBaseEx* source = Start(instance, result);
    ASSERT_EQ(result, AU_Success);
    ASSERT_EQ(source->Markers().Count(), 3u);
    EXPECT_STREQ(source->Markers()[1].label, "chorus!");

    AuMixBuffer buffer;
    buffer.maxFrames = 256;
    source->GetBuffer(buffer);
    // Frames 0 to 255 hold the cues at 10 and 20. The cue at 300 is passed over without ending the
    // search, so identifier 9 follows 7.
    ASSERT_EQ(buffer.markerCount, 2u);
    EXPECT_EQ(buffer.markers[0].marker.identifier, 7u);
    EXPECT_EQ(buffer.markers[0].offsetInBuffer, 10u);
    EXPECT_STREQ(buffer.markers[0].marker.label, "verse");
    EXPECT_EQ(buffer.markers[1].marker.identifier, 9u);
    // A cue without a label gives an empty string, not a null pointer.
    EXPECT_EQ(buffer.markers[1].marker.label[0], 0);
    EXPECT_EQ(buffer.markers[0].source, instance);
    // The marker array belongs to whoever received the buffer. It is freed before the buffer is
    // reset below, which would lose the only pointer to it.
    AU::MemoryMgr::Free(g_LEngineDefaultPoolId, buffer.markers);

    buffer = AuMixBuffer{};
    buffer.maxFrames = 256;
    source->GetBuffer(buffer);
    ASSERT_EQ(buffer.markerCount, 1u);
    // Offsets count from the start of the buffer: frame 300 lies 44 frames into the one that
    // begins at 256.
    EXPECT_EQ(buffer.markers[0].offsetInBuffer, 300u - 256u);
    AU::MemoryMgr::Free(g_LEngineDefaultPoolId, buffer.markers);
}

TEST_F(WaveSources, AdpcmSeekLandsOnTheBlockAndLeavesTheRestToSkip) {
    // 8 blocks of a ramp; the sample at frame i encodes close to 40 * i.
    std::vector<int16_t> ramp(512);
    for (uint32_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(40 * i);
    std::vector<uint8_t> blocks;
    for (uint32_t b = 0; b < 8; ++b) {
        // Each block restarts exactly: the header carries the first sample.
        std::vector<uint8_t> block(36, 0x00);
        // Only the first sample is set. Index and nibbles stay 0 and add nothing, so a block
        // repeats its first sample for 64 frames and its value tells which block was decoded:
        // block 2 gives 40 * 128 = 5120, stored low byte first as 0x00, 0x14.
        const int16_t first = ramp[b * 64];
        block[0] = static_cast<uint8_t>(first);
        block[1] = static_cast<uint8_t>(first >> 8);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    const std::vector<uint8_t> media =
        TestWave::Riff().Fmt(2, 1, 44100, 36, 4, 0x4).Data(blocks).Finish();
    auto* instance = static_cast<LoopingInstance*>(MakeInstance(media, AU_CODEC_ADPCM));
    // 130 frames at the source's rate, asked in output frames.
    instance->SeekFrames(130 * 48000 / 44100 + 1);
    AURESULT result = AU_Fail;
    CAuSrcBaseEx* source = Start(instance, result);
    ASSERT_EQ(result, AU_Success);
    // Decoding can begin only at a block's header, so frame 130 becomes block 2, frame 128, with 2
    // frames left over as the pending skip.
    EXPECT_EQ(source->CurrentFrame(), 128u);
    EXPECT_EQ(instance->GetPendingSkip(), 2u);
    EXPECT_FALSE(instance->IsSeekPending());

    AuMixBuffer buffer;
    buffer.maxFrames = 256;
    source->GetBuffer(buffer);
    ASSERT_EQ(buffer.state, AU_DataReady);
    EXPECT_EQ(buffer.validFrames, 256);
    // The buffer starts at the block, not at frame 130: the 2 pending frames are still in it for a
    // later stage to drop. Its 256 frames are four blocks, which moves the position to 384.
    EXPECT_EQ(reinterpret_cast<const int16_t*>(buffer.data)[0], ramp[128]);
    EXPECT_EQ(source->CurrentFrame(), 384u);
}

TEST(AdpcmDecoding, MatchesTheWorkedOutVectorBitForBit) {
    int16_t frames[adpcm_vector::kFrames * adpcm_vector::kChannels] = {};
    AuDecodeAdpcmBlock(adpcm_vector::kBlock, adpcm_vector::kChannels, frames);
    for (uint32_t i = 0; i < adpcm_vector::kFrames; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        // The decoder interleaves, so frame i lies at 2 * i and 2 * i + 1; these indices hold only
        // for the vector's two channels.
        EXPECT_EQ(frames[2 * i], adpcm_vector::kChannel0[i]);
        EXPECT_EQ(frames[2 * i + 1], adpcm_vector::kChannel1[i]);
    }
}

TEST_F(WaveSources, AdpcmSourceGivesTheBlocksOfEveryChannelInterleaved) {
    // 5.1 from the bank writer, 3 blocks: the source decodes them all.
    bankgen::WaveDescription wave =
        bankgen::MakeSineWave(bankgen::WaveEncoding::Adpcm, 440.0f, 192, 44100, 6);
    const std::vector<uint8_t> media = bankgen::WriteWave(wave);
    AURESULT result = AU_Fail;
    CAuPlaybackInstance* instance = MakeInstance(media, AU_CODEC_ADPCM);
    CAuSrcBaseEx* source = Start(instance, result);
    ASSERT_EQ(result, AU_Success);
    // 192 frames are three blocks of 64, each block taking 6 * 36 = 216 bytes.
    EXPECT_EQ(source->TotalFrames(), 192u);
    EXPECT_EQ(instance->SourceFormat().GetChannelMask(), 0x3Fu);
    // The instance reports the decoded format: six channels of 2 bytes make 12, not the 216 bytes
    // of a coded block.
    EXPECT_EQ(instance->SourceFormat().GetBlockAlign(), 12u);
    EXPECT_EQ(instance->SourceFormat().sampleRate, 44100u);

    AuMixBuffer buffer;
    buffer.maxFrames = 256;
    source->GetBuffer(buffer);
    // 256 frames are asked for and 192 exist, so one buffer holds everything and already reports
    // the end.
    ASSERT_EQ(buffer.state, AU_NoMoreData);
    ASSERT_EQ(buffer.validFrames, 192);
    const auto* decoded = reinterpret_cast<const int16_t*>(buffer.data);
    // Each block's first frame is stored exactly; the rest stays near the sine.
    for (uint32_t frame : {0u, 64u, 128u}) {
        for (uint32_t c = 0; c < 6; ++c) {
            EXPECT_EQ(decoded[frame * 6 + c], wave.frames[frame * 6 + c]) << frame << " " << c;
        }
    }
    for (uint32_t i = 0; i < 192 * 6; ++i) {
        // ADPCM is lossy, hence a tolerance. The assertion stops at the first miss instead of
        // reporting up to 1152 of them.
        ASSERT_NEAR(decoded[i], wave.frames[i], 2000) << i;
    }
}

}  // namespace
