// The Vorbis sources, in memory and streamed, against libvorbisfile's own
// decoding of the same stream: what they hand out, where a seek through the
// table lands, how a loop goes back, and what a damaged stream does; then a
// Vorbis sound heard through the whole engine.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "CapturedTone.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/objects/SrcBankVorbis.h"
#include "audio/engine/objects/SrcCodecs.h"
#include "audio/engine/objects/SrcFileVorbis.h"
#include "audio/engine/stream/AuStreamMgr.h"
#include "audio/engine/tests/SourceTestSupport.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/VorbisEncoder.h"
#include "tools/bankgen/WaveWriter.h"

namespace {

// ---------------------------------------------------------------- media

uint32_t VorbisTestU32(const uint8_t* at) {
    // Built byte by byte, so neither alignment nor host byte order matters: 80 BB 00 00 reads as
    // 0xBB80, which is 48000. Each byte is widened before its shift, as a top byte of 0x80 or more
    // would not fit a signed int.
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Where a chunk's body starts in a WAVE, and its size.
bool VorbisTestChunk(const std::vector<uint8_t>& wave, const char* tag, size_t& at,
                     uint32_t& size) {
    // The walk begins past the 12 bytes of RIFF, size and WAVE, and goes on while a whole tag and
    // size remain.
    for (size_t pos = 12; pos + 8 <= wave.size();) {
        size = VorbisTestU32(wave.data() + pos + 4);
        if (std::memcmp(wave.data() + pos, tag, 4) == 0) {
            at = pos + 8;
            return true;
        }
        // RIFF pads odd bodies to an even length without counting the pad in the size: a body of 5
        // bytes moves the walk by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    // By now `size` may hold the length of some other chunk, so it means something only when the
    // result is true.
    return false;
}

struct VorbisTestMedia {
    std::vector<uint8_t> wave;
    std::vector<float> reference;  // mono, as libvorbisfile decodes the data chunk
    // Read back from the wave's own seek chunk, in file order; stays empty when there is none.
    std::vector<bankgen::VorbisSeekEntry> seek;
};

// A read cursor over one chunk. It borrows the wave's bytes, which must outlive the decoder; `at`
// and `end` are offsets from the start of the wave, not of the chunk.
struct VorbisTestMemory {
    const std::vector<uint8_t>* bytes;
    size_t at;
    size_t end;
};

// Follows the contract of fread: copies at most what is left, moves the cursor and returns whole
// items. Asked for 8500 single bytes with 500 left, it returns 500, and the next call returns 0,
// which libvorbisfile takes as the end.
size_t VorbisTestRead(void* out, size_t size, size_t count, void* source) {
    auto* memory = static_cast<VorbisTestMemory*>(source);
    const size_t take = std::min(size * count, memory->end - memory->at);
    std::memcpy(out, memory->bytes->data() + memory->at, take);
    memory->at += take;
    return size == 0 ? 0 : take / size;
}

// A mono sine of `frames` frames at 48 kHz, looped when asked, with the
// reference decoding of its stream.
VorbisTestMedia MakeVorbisTestMedia(uint32_t frames, float hertz,
                                    std::optional<bankgen::WaveLoop> loop = std::nullopt) {
    VorbisTestMedia media;
    bankgen::WaveDescription wave =
        bankgen::MakeSineWave(bankgen::WaveEncoding::Vorbis, hertz, frames, 48000);
    // Noise keeps the encoder busy enough for several pages.
    uint32_t noise = 12345;
    for (uint32_t i = 0; i < frames; ++i) {
        // A fixed seed and wrapping unsigned arithmetic give the same noise on each run. The top
        // 12 bits are 0 to 4095, so the sample moves by -2048 to 2047.
        noise = noise * 1664525u + 1013904223u;
        wave.frames[i] =
            static_cast<int16_t>(wave.frames[i] + static_cast<int32_t>(noise >> 20) - 2048);
    }
    // Set before the wave is written, so that the loop gets into the file the sources will parse.
    wave.loop = loop;
    media.wave = bankgen::WriteWave(wave);
    size_t at = 0;
    uint32_t size = 0;
    // Leaving early keeps the reference and the seek table empty, which the tests that check their
    // sizes then report.
    if (!VorbisTestChunk(media.wave, "data", at, size)) return media;
    VorbisTestMemory memory{&media.wave, at, at + size};
    OggVorbis_File file;
    // With no seek callback libvorbisfile treats the data as a plain stream and decodes it from
    // front to back, a path independent of the seek table. With no close callback the bytes stay
    // the media's.
    const ov_callbacks callbacks{VorbisTestRead, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) return media;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        // The planes belong to the decoder and hold only until its next call, so they are copied
        // at once. A call may give fewer than 1024 frames; zero is the end and a negative value an
        // error, and both stop the loop.
        const long got = ov_read_float(&file, &pcm, 1024, &section);
        if (got <= 0) break;
        media.reference.insert(media.reference.end(), pcm[0], pcm[0] + got);
    }
    ov_clear(&file);
    if (VorbisTestChunk(media.wave, "seek", at, size)) {
        // Entries are two 32-bit words, the frame first. The bound admits whole entries only: a
        // chunk of 20 bytes would give two.
        for (uint32_t i = 0; i + 8 <= size; i += 8)
            media.seek.push_back(
                {VorbisTestU32(&media.wave[at + i]), VorbisTestU32(&media.wave[at + i + 4])});
    }
    return media;
}

// A byte of an audio page flipped, `fraction` into the stream (past its
// headers): that page's checksum fails.
std::vector<uint8_t> DamagedVorbisWave(const std::vector<uint8_t>& wave, double fraction) {
    std::vector<uint8_t> damaged = wave;
    size_t at = 0;
    uint32_t size = 0;
    // The fraction is of the data chunk, not of the file: 0.6 of 10000 bytes changes the byte at
    // 6000. The XOR with a nonzero value is sure to change it, and the length stays the same, so
    // the chunk sizes and the seek table still fit.
    if (VorbisTestChunk(damaged, "data", at, size))
        damaged[at + static_cast<size_t>(size * fraction)] ^= 0x5A;
    return damaged;
}

// ---------------------------------------------------------------- sources

class VorbisSources : public StreamedSourcePoolsTest {
protected:

    // The media in memory, or streamed from the manager's file.
    LoopingInstance* Instance(const std::vector<uint8_t>& wave, bool streamed, uint16_t loops) {
        if (!streamed) {
            return static_cast<LoopingInstance*>(MakeInstance(wave, AU_CODEC_VORBIS, loops));
        }
        // The manager holds one file, so each streamed instance replaces the media of the one
        // before. It has to be in place before the source starts to read.
        manager.file = wave;
        auto descriptor = std::make_unique<CAuSourceDescriptor>();
        // The source type sits above the two low bits of the last argument, hence the shift.
        descriptor->SetMedia(AU_CODEC_VORBIS, 4, 31, 0, 0, AuSourceType_File << 2);
        return static_cast<LoopingInstance*>(MakeInstanceFor(std::move(descriptor), loops));
    }
    CAuSrcBaseEx* Source(CAuPlaybackInstance* instance, bool streamed) {
        auto* source = static_cast<CAuSrcBaseEx*>(streamed ? CAuSrcFileVorbis::Create(instance)
                                                           : CAuSrcBankVorbis::Create(instance));
        // The fixture's list keeps the source, as no test here releases one itself; a failed
        // creation is returned as null and not listed.
        if (source != nullptr) sources.push_back(source);
        return source;
    }
    // Starts the source, asking again while the stream has not delivered.
    AURESULT Start(CAuSrcBaseEx* source) {
        // This value only gets the loop going. Any other result, failure included, ends it, and a
        // stream that never delivers still returns AU_FormatNotReady after 100 attempts instead of
        // hanging the test.
        AURESULT result = AU_FormatNotReady;
        for (int attempt = 0; attempt < 100 && result == AU_FormatNotReady; ++attempt)
            result = source->EnsureStarted();
        return result;
    }
    // Every mono frame handed out up to the last buffer; `last` is the state
    // that ended it.
    std::vector<float> Drain(CAuSrcBaseEx* source, AURESULT& last, uint16_t asked = 700) {
        std::vector<float> out;
        last = AU_Fail;
        // The guard only stops a source that never ends: 144000 frames at 700 a buffer need 206
        // rounds, far below it.
        for (int guard = 0; guard < 10000; ++guard) {
            AuMixBuffer buffer;
            buffer.maxFrames = asked;
            source->GetBuffer(buffer);
            // Frames are taken before the state is looked at, because the buffer that reports the
            // end or a failure may still carry some. They must be copied before ReleaseBuffer
            // gives the buffer back.
            if (buffer.validFrames > 0)
                out.insert(out.end(), buffer.data, buffer.data + buffer.validFrames);
            source->ReleaseBuffer();
            last = buffer.state;
            // AU_NoDataReady means the stream is behind, not finished, so the source is asked
            // again.
            if (buffer.state != AU_DataReady && buffer.state != AU_NoDataReady) break;
        }
        return out;
    }
    // The largest difference from the reference from `from` on.
    static float Distance(const std::vector<float>& got, const std::vector<float>& reference,
                          size_t from) {
        // Only the frames in `got` are compared. One too many gives 1e9, beyond any tolerance used
        // here, but missing ones go unseen and an empty result scores 0, so the tests check the
        // length separately.
        float worst = 0.0f;
        for (size_t i = 0; i < got.size(); ++i) {
            if (from + i >= reference.size()) return 1e9f;
            worst = std::max(worst, std::fabs(got[i] - reference[from + i]));
        }
        return worst;
    }
};

constexpr uint32_t kVorbisTestFrames = 3 * 48000;

TEST_F(VorbisSources, HandOutWhatTheReferenceDecoderDecodes) {
    const VorbisTestMedia media = MakeVorbisTestMedia(kVorbisTestFrames, 440.0f);
    ASSERT_EQ(media.reference.size(), kVorbisTestFrames);
    ASSERT_GE(media.seek.size(), 4u) << "a few pages to seek among";
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "in memory");
        CAuPlaybackInstance* instance = Instance(media.wave, streamed, 1);
        CAuSrcBaseEx* source = Source(instance, streamed);
        ASSERT_EQ(Start(source), AU_Success);
        EXPECT_EQ(source->TotalFrames(), kVorbisTestFrames);
        // Float planes at the media's rate.
        EXPECT_EQ(instance->SourceFormat().sampleRate, 48000u);
        EXPECT_EQ(instance->SourceFormat().GetType(), AU_FLOAT);
        EXPECT_EQ(instance->SourceFormat().GetInterleaveID(), AU_NONINTERLEAVED);
        AURESULT last = AU_Fail;
        const std::vector<float> out = Drain(source, last);
        EXPECT_EQ(last, AU_NoMoreData);
        ASSERT_EQ(out.size(), media.reference.size());
        EXPECT_LT(Distance(out, media.reference, 0), 1e-6f);
    }
}

TEST_F(VorbisSources, SeekThroughTheTableLandsOnTheAskedFrame) {
    const VorbisTestMedia media = MakeVorbisTestMedia(kVorbisTestFrames, 440.0f);
    ASSERT_GE(media.seek.size(), 4u);
    // The third entry is well inside the stream, so a seek that merely restarted at the beginning
    // would not pass for it.
    const uint32_t onPage = media.seek[2].frame;
    for (const bool streamed : {false, true}) {
        // The start, one frame past it, exactly on a page, inside a page, and close to the end.
        for (const uint32_t target : {0u, 1u, onPage, onPage + 333, kVorbisTestFrames - 100}) {
            SCOPED_TRACE(testing::Message()
                         << (streamed ? "streamed" : "in memory") << ", frame " << target);
            LoopingInstance* instance = Instance(media.wave, streamed, 1);
            // The seek is set on the instance before the source starts, since it is the start that
            // takes it up and clears the pending flag.
            instance->SeekFrames(target);  // the engine runs at the media's rate
            CAuSrcBaseEx* source = Source(instance, streamed);
            ASSERT_EQ(Start(source), AU_Success);
            EXPECT_FALSE(instance->IsSeekPending());
            // Decoding restarts at the page before; the rest is the instance's to skip.
            const uint32_t page = source->CurrentFrame();
            EXPECT_LE(page, target);
            // For example, were the page to start at frame 48000 and the target be 48333, 333
            // frames would be left to skip.
            EXPECT_EQ(page + instance->GetPendingSkip(), target);
            EXPECT_TRUE(std::any_of(media.seek.begin(), media.seek.end(),
                                    [&](const auto& entry) { return entry.frame == page; }));
            AURESULT last = AU_Fail;
            const std::vector<float> out = Drain(source, last);
            EXPECT_EQ(last, AU_NoMoreData);
            // Drain reads the source directly and does not apply the instance's skip, so the
            // output begins at the page and not at the target.
            ASSERT_EQ(out.size(), kVorbisTestFrames - page);
            EXPECT_LT(Distance(out, media.reference, page), 1e-6f);
        }
    }
}

TEST_F(VorbisSources, ALoopGoesBackToItsStartFrame) {
    // Inside the media, and up to its last frame, where the stream's bytes
    // run out before the loop is taken.
    for (const bankgen::WaveLoop loop :
         {bankgen::WaveLoop{30000, 100000}, bankgen::WaveLoop{30000, kVorbisTestFrames - 1}}) {
        const VorbisTestMedia media = MakeVorbisTestMedia(kVorbisTestFrames, 440.0f, loop);
        ASSERT_EQ(media.reference.size(), kVorbisTestFrames);
        // The end frame is part of the loop, hence the + 1 throughout: 30000 to 100000 is 70001
        // frames.
        std::vector<float> expected(media.reference.begin(),
                                    media.reference.begin() + loop.endFrame + 1);
        // Three plays are the first run up to the loop end and two more passes. With the first
        // loop that makes 100001 + 2 * 70001 + 43999 = 284002 frames; with the second nothing
        // follows the loop, and the total is 372000.
        for (int pass = 0; pass < 2; ++pass) {
            expected.insert(expected.end(), media.reference.begin() + loop.startFrame,
                            media.reference.begin() + loop.endFrame + 1);
        }
        expected.insert(expected.end(), media.reference.begin() + loop.endFrame + 1,
                        media.reference.end());
        for (const bool streamed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "loop end " << loop.endFrame << ", "
                                            << (streamed ? "streamed" : "in memory"));
            CAuPlaybackInstance* instance = Instance(media.wave, streamed, 3);
            CAuSrcBaseEx* source = Source(instance, streamed);
            ASSERT_EQ(Start(source), AU_Success);
            EXPECT_EQ(source->LoopStart(), loop.startFrame);
            EXPECT_EQ(source->LoopEnd(), loop.endFrame);
            AURESULT last = AU_Fail;
            const std::vector<float> out = Drain(source, last);
            EXPECT_EQ(last, AU_NoMoreData);
            ASSERT_EQ(out.size(), expected.size());
            EXPECT_LT(Distance(out, expected, 0), 1e-6f);
            if (streamed) {
                // Twice back to the page before the loop start.
                ASSERT_FALSE(manager.streams.empty());
                // The last stream is this source's own; the streams of earlier rounds come before
                // it.
                const std::vector<uint32_t>& moves = manager.streams.back()->moves;
                ASSERT_EQ(moves.size(), 2u);
                EXPECT_EQ(moves[0], moves[1]);
            }
        }
    }
}

TEST_F(VorbisSources, AVirtualVoiceGoesOnWhereItsTimeSkipLeftIt) {
    const VorbisTestMedia media = MakeVorbisTestMedia(kVorbisTestFrames, 440.0f);
    constexpr uint32_t kHeard = 700;
    constexpr uint32_t kSkipped = 50000;
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "in memory");
        CAuPlaybackInstance* instance = Instance(media.wave, streamed, 1);
        CAuSrcBaseEx* source = Source(instance, streamed);
        ASSERT_EQ(Start(source), AU_Success);
        AuMixBuffer buffer;
        buffer.maxFrames = kHeard;
        source->GetBuffer(buffer);
        ASSERT_EQ(buffer.validFrames, kHeard);
        source->ReleaseBuffer();

        // The order matters: the voice is suspended after 700 heard frames, its time is advanced
        // while it makes no sound, and only then is it resumed.
        source->SuspendForVirtual(AuVirtualQueue_FromElapsedTime);
        uint32_t frames = kSkipped;
        // The count goes in by reference and is checked again below: unchanged, it says that the
        // whole skip was used, with no end of media in between.
        EXPECT_EQ(source->TimeSkip(frames), AU_DataReady);
        EXPECT_EQ(frames, kSkipped);
        ASSERT_EQ(source->ResumeFromVirtual(AuVirtualQueue_FromElapsedTime, false), AU_Success);
        // Decoding goes on from there, or from a page before it with the
        // rest left for the instance to skip.
        const uint32_t from = source->CurrentFrame();
        const uint32_t skip = instance->GetPendingSkip();
        // Wherever decoding restarts, position and skip must add up to 700 + 50000 = 50700.
        EXPECT_EQ(from + skip, kHeard + kSkipped);
        AURESULT last = AU_Fail;
        std::vector<float> out = Drain(source, last);
        EXPECT_EQ(last, AU_NoMoreData);
        ASSERT_GE(out.size(), skip);
        // Does by hand what is the instance's part, after which 144000 - 50700 = 93300 frames must
        // remain.
        out.erase(out.begin(), out.begin() + skip);
        EXPECT_EQ(out.size(), kVorbisTestFrames - kHeard - kSkipped);
        EXPECT_LT(Distance(out, media.reference, kHeard + kSkipped), 1e-6f);
    }
}

TEST_F(VorbisSources, ADamagedStreamFailsAfterItsGoodFramesAndBadHeadersAreRefused) {
    const VorbisTestMedia media = MakeVorbisTestMedia(kVorbisTestFrames, 440.0f);
    const std::vector<uint8_t> damaged = DamagedVorbisWave(media.wave, 0.6);
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "in memory");
        CAuSrcBaseEx* source = Source(Instance(damaged, streamed, 1), streamed);
        // The damage lies past the headers, so starting still succeeds and the failure shows only
        // while draining.
        ASSERT_EQ(Start(source), AU_Success);
        AURESULT last = AU_NoMoreData;
        const std::vector<float> out = Drain(source, last);
        EXPECT_EQ(last, AU_Fail);
        EXPECT_GT(out.size(), 0u);
        EXPECT_LT(out.size(), kVorbisTestFrames);
        EXPECT_LT(Distance(out, media.reference, 0), 1e-6f) << "what came before the damage";
    }

    // Headers: a seek table out of order, one past the data, the Ogg
    // stream's own headers damaged.
    size_t seekAt = 0;
    uint32_t seekSize = 0;
    size_t dataAt = 0;
    uint32_t dataSize = 0;
    ASSERT_TRUE(VorbisTestChunk(media.wave, "seek", seekAt, seekSize));
    ASSERT_TRUE(VorbisTestChunk(media.wave, "data", dataAt, dataSize));
    std::vector<uint8_t> unordered = media.wave;
    // The second entry becomes a copy of the first, so equal neighbours already count as out of
    // order.
    std::memcpy(&unordered[seekAt + 8], &unordered[seekAt], 8);
    std::vector<uint8_t> pastData = media.wave;
    const uint32_t beyond = dataSize + 10;
    // The last word of the table is the byte position of its last entry, here moved 10 bytes past
    // the end of the data.
    std::memcpy(&pastData[seekAt + seekSize - 4], &beyond, 4);
    std::vector<uint8_t> badHeaders = media.wave;
    // An Ogg stream's first page has 28 bytes of header and then the 30-byte Vorbis identification
    // packet, so byte 40 is inside that packet and the page's checksum fails.
    badHeaders[dataAt + 40] ^= 0xFF;
    for (const auto* wave : {&unordered, &pastData, &badHeaders}) {
        for (const bool streamed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "variant " << (wave - &unordered) << ", "
                                            << (streamed ? "streamed" : "in memory"));
            CAuSrcBaseEx* source = Source(Instance(*wave, streamed, 1), streamed);
            EXPECT_EQ(Start(source), AU_InvalidFile);
        }
    }
}

// ---------------------------------------------------------------- through the engine

constexpr AuGameObjectID kVorbisObject = 11;
constexpr const char* kVorbisEvent = "Play_Sine_Vorbis";
constexpr const char* kDamagedVorbisEvent = "Play_Damaged_Vorbis";

// Each event leads to its own action, the action to its sound and the sound to its media, tied
// together by ids hashed from the event's name.
bankgen::BankDescription VorbisBank() {
    using namespace bankgen;
    BankDescription bank = NamedBank("VorbisSounds");
    bank.media.push_back(
        Media{1, WriteWave(MakeSineWave(WaveEncoding::Vorbis, 440.0f, 48000, 48000, 1, 0.5f))});
    // Four seconds, damaged in its last pages.
    const std::vector<uint8_t> longer =
        WriteWave(MakeSineWave(WaveEncoding::Vorbis, 440.0f, 4 * 48000, 48000, 1, 0.5f));
    bank.media.push_back(Media{2, DamagedVorbisWave(longer, 0.85)});
    const struct {
        const char* event;
        uint32_t media;
    } kSounds[] = {{kVorbisEvent, 1}, {kDamagedVorbisEvent, 2}};
    for (const auto& entry : kSounds) {
        SoundDescription sound;
        sound.id = BankIdFromName(std::string(entry.event) + "_Sound");
        // A medium that gives no source leaves out its sound, action and event together, so no
        // event points at a missing sound.
        if (!InMemorySource(bank, entry.media, sound.source)) continue;
        sound.nodeBlock = PlainNodeBlock(0);
        bank.items.push_back(SoundItem(sound));
        ActionDescription action;
        action.id = BankIdFromName(std::string(entry.event) + "_Action");
        action.typeWord = 0x4011;
        action.target = sound.id;
        action.bankId = bank.bankId;
        bank.items.push_back(ActionItem(action));
        bank.items.push_back(EventItem(BankIdFromName(entry.event), {action.id}));
    }
    return bank;
}

class VorbisSoundTest : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        StartWithBank(VorbisBank(), kVorbisObject);
        (void)AuRegisterStockCodecs();  // the registry may hold them from an earlier start
    }
};

TEST_F(VorbisSoundTest, A440HertzSoundPlaysAtItsPitchAndLevel) {
    using fv_captured_tone::LeftGainOfCentredMono;
    const fv_captured_tone::Tone tone = Capture(kVorbisEvent, 200);
    ASSERT_TRUE(tone.heard);
    // Four buffers are passed over to keep the onset out of the measurement, and 64 are measured,
    // well within the one second of media.
    const size_t steady = tone.start + 4 * AU_NUM_SAMPLES_PER_FRAME;
    const size_t count = 64 * AU_NUM_SAMPLES_PER_FRAME;
    ASSERT_GE(tone.left.size(), steady + count);
    const double rate = CAuLowerEngine::GetSampleRate();
    // A sine's RMS is its peak over the square root of two: 0.5 gives 0.354, about -9 dB, before
    // the gain of a centred mono sound.
    const double expectedDb = 20.0 * std::log10(0.5 * LeftGainOfCentredMono() / std::sqrt(2.0));
    EXPECT_NEAR(fv_captured_tone::MeasureHertz(tone.left, steady, count, rate), 440.0, 0.5);
    EXPECT_NEAR(fv_captured_tone::RmsDb(tone.left, steady, count), expectedDb, 0.2);
    // At 48 kHz, 200 buffers of 256 are 51200 frames, more than the 48000 of the media, so the
    // capture has to end in silence.
    EXPECT_EQ(tone.left.back(), 0.0f) << "it ended with its media";
}

TEST_F(VorbisSoundTest, ADamagedStreamEndsItsVoice) {
    ASSERT_TRUE(StartCapture());
    Post(kDamagedVorbisEvent);
    // Four seconds are 750 buffers: the damage ends the voice before.
    Render(720);
    const fv_captured_tone::Tone tone = StopCapture();
    ASSERT_TRUE(tone.heard);
    tov::ScopedLock guard(AuGlobalLock());
    EXPECT_EQ(CAuUpperEngine::First(), nullptr) << "the voice still plays";
    // Compared by magnitude, so that a negative peak counts too; the last 20 buffers must be
    // wholly silent.
    const float tail =
        *std::max_element(tone.left.end() - 20 * AU_NUM_SAMPLES_PER_FRAME, tone.left.end(),
                          [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_EQ(tail, 0.0f);
}

}  // namespace
