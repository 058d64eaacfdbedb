// The streamed PCM and ADPCM sources over a stream manager of the test's own,
// which cuts a file into buffers of chosen sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "audio/engine/objects/SrcBankADPCM.h"
#include "audio/engine/objects/SrcFileADPCM.h"
#include "audio/engine/objects/SrcFilePCM.h"
#include "audio/engine/stream/AuStreamMgr.h"
#include "audio/engine/tests/SourceTestSupport.h"
#include "tools/bankgen/WaveWriter.h"

namespace {

// Runs the streamed source nodes against a fake stream manager and checks the samples they hand
// out, the moves they ask of the stream and the buffers they still hold. A test first sets the
// file bytes, and where it matters the buffer sizes, then makes an instance and a source and calls
// EnsureStarted, which reads the header from the stream. Drain then pulls mix buffers until the
// source reports its end. Small or odd buffer sizes force frames and blocks to straddle buffer
// boundaries.
class StreamedSources : public StreamedSourcePoolsTest {
protected:
    // An instance streaming file 31 with the codec.
    LoopingInstance* Streamed(AuPluginID codec, uint16_t loops = 1) {
        auto descriptor = std::make_unique<CAuSourceDescriptor>();
        // The source type is stored two bits up in the last argument, hence the shift. The 31 is
        // the file id that the fake manager later reports as opened.
        descriptor->SetMedia(codec, 4, 31, 0, 0, AuSourceType_File << 2);
        return static_cast<LoopingInstance*>(MakeInstanceFor(std::move(descriptor), loops));
    }
    CAuSrcBaseEx* Create(CAuPlaybackInstance* instance) {
        // The checked cast yields null when the node is of another kind, and only a real source is
        // added to the fixture's list.
        auto* source = dynamic_cast<CAuSrcBaseEx*>(CAuVPLSrcNode::Create(instance));
        if (source != nullptr) sources.push_back(source);
        return source;
    }
    // Every frame the source hands out until its last buffer, as 16-bit values.
    std::vector<int16_t> Drain(CAuSrcBaseEx* source, uint32_t channels,
                               std::vector<uint32_t>* bufferFrames = nullptr) {
        std::vector<int16_t> out;
        // The bound ends the loop for a source that keeps answering AU_NoDataReady, which would
        // otherwise hang the test.
        for (int guard = 0; guard < 1000; ++guard) {
            AuMixBuffer buffer;
            buffer.maxFrames = 256;
            source->GetBuffer(buffer);
            const auto* frames = reinterpret_cast<const int16_t*>(buffer.data);
            // validFrames counts frames, while the data is interleaved 16-bit values, so 2 stereo
            // frames copy 4 values. The copy must come before ReleaseBuffer.
            if (buffer.validFrames > 0) out.insert(out.end(), frames, frames + buffer.validFrames * channels);
            // Calls that delivered nothing are recorded as 0 too, so an index in this list is the
            // number of the call.
            if (bufferFrames != nullptr) bufferFrames->push_back(buffer.validFrames);
            source->ReleaseBuffer();
            if (buffer.state != AU_DataReady && buffer.state != AU_NoDataReady) {
                EXPECT_EQ(buffer.state, AU_NoMoreData);
                break;
            }
        }
        return out;
    }
};

std::vector<int16_t> StreamedCounting(uint32_t samples) {
    std::vector<int16_t> values(samples);
    // Counting starts at 1, so a zero in the output can never pass for a real sample at the
    // lengths used here.
    for (uint32_t i = 0; i < samples; ++i) values[i] = static_cast<int16_t>(i + 1);
    return values;
}

TEST_F(StreamedSources, FrameSplitBetweenBuffersGoesOutAloneFromTheBridge) {
    const std::vector<int16_t> samples = StreamedCounting(2 * 40);  // 40 stereo frames
    manager.file = TestWave::Riff().Fmt(0xFFFE, 2, 48000, 4, 16, 0x3).Data16(samples).Finish();
    // The sample data is the last thing in the file, so subtracting its 160 bytes leaves the
    // offset where it begins. The first buffer then holds 10 data bytes: two whole 4-byte frames
    // and half of the third.
    const uint32_t header = static_cast<uint32_t>(manager.file.size() - samples.size() * 2);
    // The first buffer ends 2 bytes into frame 2.
    manager.sizes = {header + 10, 64};
    // The first two attempts to start find no data and report AU_FormatNotReady; the caller simply
    // tries again, and the third succeeds.
    manager.notReadyCalls = 2;
    CAuPlaybackInstance* instance = Streamed(AU_CODEC_PCM);
    CAuSrcBaseEx* source = Create(instance);
    ASSERT_NE(dynamic_cast<CAuSrcFilePCM*>(source), nullptr);
    EXPECT_EQ(source->EnsureStarted(), AU_FormatNotReady);
    EXPECT_EQ(source->EnsureStarted(), AU_FormatNotReady);
    ASSERT_EQ(source->EnsureStarted(), AU_Success);
    EXPECT_EQ(manager.openedId, 31u);
    EXPECT_EQ(manager.codecId, AU_CODEC_PCM);
    EXPECT_EQ(manager.minBufferSetting, 2048u);
    // One stereo frame of 16-bit samples: 2 * 2 = 4 bytes.
    EXPECT_EQ(manager.streams[0]->minimalBuffer, 4u);
    EXPECT_EQ(instance->SourceFormat().GetChannelMask(), 0x3u);

    std::vector<uint32_t> perBuffer;
    const std::vector<int16_t> played = Drain(source, 2, &perBuffer);
    EXPECT_EQ(played, samples);
    // Two whole frames, the split one, then the rest: at least three calls, checked before the
    // list is indexed.
    ASSERT_GE(perBuffer.size(), 3u);
    EXPECT_EQ(perBuffer[0], 2u);
    EXPECT_EQ(perBuffer[1], 1u);  // the split frame, alone
    // No stream buffer is left unreturned, including the two that shared the split frame.
    EXPECT_EQ(manager.streams[0]->held, 0u);
}

TEST_F(StreamedSources, LoopingStreamMovesAtTheLoopEndByte) {
    const std::vector<int16_t> samples = StreamedCounting(300);
    manager.file =
        TestWave::Riff().Fmt(0xFFFE, 1, 48000, 2, 16, 0x4).Smpl(100, 199).Data16(samples).Finish();
    const uint32_t dataStart = static_cast<uint32_t>(manager.file.size() - samples.size() * 2);
    manager.sizes = {512};
    CAuSrcBaseEx* source = Create(Streamed(AU_CODEC_PCM, 2));
    ASSERT_EQ(source->EnsureStarted(), AU_Success);
    StreamedFakeStream& stream = *manager.streams[0];
    // Loop points in the file are sample numbers and the last one is included. At 2 bytes per
    // sample, 100 becomes 200 and 199 becomes (199 + 1) * 2 = 400, an exclusive end.
    EXPECT_EQ(stream.heuristics.loopStart, dataStart + 200);
    EXPECT_EQ(stream.heuristics.loopEnd, dataStart + 400);

    const std::vector<int16_t> played = Drain(source, 1);
    // Two passes over the loop: samples 0 to 199, then back to 100 and on through the tail to 299,
    // 400 samples in all.
    std::vector<int16_t> expected(samples.begin(), samples.begin() + 200);
    expected.insert(expected.end(), samples.begin() + 100, samples.end());
    EXPECT_EQ(played, expected);
    // One move, to the loop start, made when the buffer holding the loop end
    // arrived; the stream stopped looping for the last pass.
    ASSERT_EQ(stream.moves.size(), 1u);
    EXPECT_EQ(stream.moves[0], dataStart + 200);
    EXPECT_EQ(stream.heuristics.loopEnd, 0u);
    EXPECT_EQ(static_cast<CAuSrcFileBase*>(source)->LoopsCompleted(), 1u);
}

TEST_F(StreamedSources, AdpcmBlocksSplitAcrossBuffersDecodeAsInMemory) {
    bankgen::WaveDescription wave =
        bankgen::MakeSineWave(bankgen::WaveEncoding::Adpcm, 440.0f, 640, 44100, 2);
    manager.file = bankgen::WriteWave(wave);
    // Sizes that do not line up with the ADPCM blocks, so blocks must be joined from pieces of
    // neighbouring buffers.
    manager.sizes = {100, 50, 333};
    CAuSrcBaseEx* streamed = Create(Streamed(AU_CODEC_ADPCM));
    ASSERT_NE(dynamic_cast<CAuSrcFileADPCM*>(streamed), nullptr);
    ASSERT_EQ(streamed->EnsureStarted(), AU_Success);
    const std::vector<int16_t> fromStream = Drain(streamed, 2);

    // The same bytes decoded from memory serve as the reference.
    CAuSrcBaseEx* inMemory = Create(MakeInstance(manager.file, AU_CODEC_ADPCM));
    ASSERT_EQ(inMemory->EnsureStarted(), AU_Success);
    const std::vector<int16_t> fromMemory = Drain(inMemory, 2);
    // The length of the reference is checked first, because two empty results would also compare
    // equal.
    ASSERT_EQ(fromMemory.size(), 640u * 2);
    EXPECT_EQ(fromStream, fromMemory);
}

TEST_F(StreamedSources, AdpcmSeekMovesTheStreamToTheBlockStart) {
    bankgen::WaveDescription wave =
        bankgen::MakeSineWave(bankgen::WaveEncoding::Adpcm, 440.0f, 512, 48000, 1);
    manager.file = bankgen::WriteWave(wave);
    // The 512 mono frames make 8 blocks of 64 frames, each taking 36 bytes.
    const uint32_t dataStart = static_cast<uint32_t>(manager.file.size() - 8 * 36);
    LoopingInstance* instance = Streamed(AU_CODEC_ADPCM);
    // The seek is set on the instance before the source starts, so EnsureStarted is what carries
    // it out.
    instance->SeekFrames(130);
    CAuSrcBaseEx* source = Create(instance);
    ASSERT_EQ(source->EnsureStarted(), AU_Success);
    // Decoding can only begin at a block: 130 / 64 is block 2, which starts at frame 128. The
    // other 2 frames are left as a pending skip, and the stream moves to 2 * 36 = 72 bytes into
    // the data.
    EXPECT_EQ(source->CurrentFrame(), 128u);
    EXPECT_EQ(instance->GetPendingSkip(), 2u);
    ASSERT_EQ(manager.streams[0]->moves.size(), 1u);
    EXPECT_EQ(manager.streams[0]->moves[0], dataStart + 2 * 36);

    AuMixBuffer buffer;
    buffer.maxFrames = 256;
    source->GetBuffer(buffer);
    ASSERT_EQ(buffer.state, AU_DataReady);
    // The source itself delivers from the block start, so the first value is frame 128 and not
    // 130.
    EXPECT_EQ(reinterpret_cast<const int16_t*>(buffer.data)[0], wave.frames[128]);
    source->ReleaseBuffer();
}

TEST_F(StreamedSources, BadHeadersAndMissingFilesAreRefused) {
    // No file bytes have been set at this point, so the failure is AU_Fail and not the
    // AU_InvalidFile of a header that was read.
    CAuSrcBaseEx* missing = Create(Streamed(AU_CODEC_PCM));
    EXPECT_EQ(missing->EnsureStarted(), AU_Fail);

    // A block of 36 bytes is what one channel takes, but this header claims two channels.
    manager.file = TestWave::Riff().Fmt(2, 2, 44100, 36, 4, 0x3).Data(std::vector<uint8_t>(72)).Finish();
    CAuSrcBaseEx* badAlign = Create(Streamed(AU_CODEC_ADPCM));
    EXPECT_EQ(badAlign->EnsureStarted(), AU_InvalidFile);
    // A refused header must still give back the buffer it was read from.
    EXPECT_EQ(manager.streams.back()->held, 0u);

    // The loop starts at sample 50 and ends at 10, which is refused at the start and not during
    // playback.
    manager.file = TestWave::Riff().Fmt(0xFFFE, 1, 48000, 2, 16, 0x4).Smpl(50, 10)
                       .Data16(std::vector<int16_t>(100)).Finish();
    CAuSrcBaseEx* reversed = Create(Streamed(AU_CODEC_PCM, 2));
    EXPECT_EQ(reversed->EnsureStarted(), AU_InvalidFile);
}

}  // namespace
