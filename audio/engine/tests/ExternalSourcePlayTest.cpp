// Sounds whose samples the game hands over with each post, and the source
// plug-in the game plays by its ids: both through the whole engine, heard in
// the captured output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "CapturedTone.h"
#include "audio/engine/core/ExternalSources.h"
#include "audio/engine/core/GlobalLimits.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SourcePluginCommand.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/Sound.h"
#include "audio/engine/objects/SourceDescriptor.h"
#include "audio/engine/stream/StreamMgr.h"
#include "tools/bankgen/ExternalSourceSound.h"
#include "tools/bankgen/FirstSoundBank.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/WaveWriter.h"

namespace {

// Plays sounds through the whole engine and checks them by the pitch and level of the captured
// output, and also by calling the play and resolve functions directly. The fixture loads a bank
// whose added sound holds a cookie instead of media, and each post supplies the media under that
// cookie. A post or a stop is followed by RenderAudio and then Render before a test looks at the
// result. Tests that go below the public calls take the global lock first and release the
// references they took.
constexpr AuGameObjectID kExternalObject = 11;
constexpr uint32_t kLineCookie = 0x5EC0;
constexpr uint32_t kOtherCookie = 0x5EC1;
constexpr uint32_t kLineFileId = 4242;
constexpr const char* kExternalEvent = "Play_External_Line";
constexpr const char* kExternalSound = "External_Line";
constexpr float kLineHertz = 600.0f;
constexpr float kOtherHertz = 300.0f;
constexpr float kLineAmplitude = 0.5f;
constexpr uint32_t kPcmCodec = 1;  // the game's codec id; the engine keys it 0x10001

// The first-sound bank with its master bus, and a 2-D sound of the external
// source kLineCookie on that bus, played by its event.
bankgen::BankDescription ExternalLineBank() {
    using namespace bankgen;
    FirstSoundOptions options;
    // The sound below is routed to kFirstSoundMasterBus, so the bank has to hold that bus.
    options.masterBus = true;
    BankDescription bank = MakeFirstSoundBank(options);
    const SoundDescription sound = ExternalSound(BankIdFromName(kExternalSound), kLineCookie,
                                                 BankIdFromName(kFirstSoundMasterBus));
    bank.items.push_back(SoundItem(sound));
    ActionDescription action;
    action.id = BankIdFromName(std::string(kExternalEvent) + "_Action");
    action.typeWord = 0x4011;  // play the target for the posting game object
    action.target = sound.id;
    action.bankId = bank.bankId;
    bank.items.push_back(ActionItem(action));
    bank.items.push_back(EventItem(BankIdFromName(kExternalEvent), {action.id}));
    return bank;
}

// Both waves have the same amplitude, so pitch alone tells which entry was played: 600 Hz for the
// line, 300 Hz for the decoy.
std::vector<uint8_t> SineWave(float hertz) {
    return bankgen::WriteWave(bankgen::MakeSineWave(bankgen::WaveEncoding::Pcm16, hertz, 24000,
                                                    48000, 1, kLineAmplitude));
}

class ExternalSourcePlayTest : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Files the game names are found in the test's folder; a read buffer
        // holds a whole file, so a stream that started never runs dry.
        AU::IAuStreamMgr::m_pStreamMgr->Destroy();
        AuStreamMgrSettings streams;
        streams.ioMemorySize = 0x80000;
        // SineWave gives 24000 mono frames of 16 bits, 48000 bytes and a header, which fit in
        // these 65536 bytes. A longer wave needs a larger buffer here.
        streams.defaultBufferSize = 0x10000;
        streams.basePath = base.c_str();
        streams.idFileExtension = ".wav";
        ASSERT_NE(CAuStreamMgr::Create(streams), nullptr);
        StartWithBank(ExternalLineBank(), kExternalObject);
        ASSERT_EQ(AU::SoundEngine::SetVolumeThreshold(-96.3f), AU_Success);
    }

    // Posts the event with the sources and captures from the buffer its
    // voice starts in (a stream needs its first read first) on.
    fv_captured_tone::Tone CaptureWith(const std::vector<AuExternalSourceInfo>& sources,
                                       AuPlayingID& playingId) {
        if (!StartCapture()) {
            // An ASSERT cannot be used in a function that returns a value, so the failure is
            // recorded and an empty tone returned.
            ADD_FAILURE() << "no capture";
            return {};
        }
        // The capture is already running, so the first buffer heard is in it. The position flag
        // serves the loop below, which takes the first answered position query as the sign that
        // the voice has started.
        playingId = AU::SoundEngine::PostEvent(
            kExternalEvent, object, AU_EnableGetSourcePlayPosition, nullptr, nullptr,
            static_cast<uint32_t>(sources.size()), sources.data());
        EXPECT_NE(playingId, 0u);
        AU::SoundEngine::RenderAudio();
        int32_t ms = 0;
        Render(1);
        // Ends on whichever comes first: a position, a playing id that is no longer active (as
        // when no source was found), or 400 tries, so a stream that never starts cannot hang the
        // test.
        for (int i = 0; i < 400 && g_pPlayingMgr->IsPlayingIDActive(playingId) &&
                        AU::SoundEngine::GetSourcePlayPosition(playingId, &ms, false) != AU_Success;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Render(1);
        }
        // ExpectSine reads ten buffers from the start of the tone, two skipped and eight measured,
        // so sixteen leave room to spare.
        Render(16);
        return StopCapture();
    }

    // A failed ASSERT in here returns from this helper only. The calling test goes on, so the loop
    // over the ways still stops its voice.
    static void ExpectSine(const fv_captured_tone::Tone& tone, float hertz, float amplitude) {
        ASSERT_TRUE(tone.heard) << "nothing was heard";
        const size_t start = tone.start + 2 * AU_NUM_SAMPLES_PER_FRAME;  // past the first buffer
        const size_t window = 8 * AU_NUM_SAMPLES_PER_FRAME;
        ASSERT_LE(start + window, tone.left.size());
        EXPECT_NEAR(fv_captured_tone::MeasureHertz(tone.left, start, window, 48000.0), hertz, 0.5);
        const float gain = fv_captured_tone::LeftGainOfCentredMono();
        // At 600 Hz and 48000 frames a second a cycle is 80 frames, so some frame lies within 2.25
        // degrees of the crest. The peak then reads less than 0.01 dB low, well inside the 0.1 dB
        // allowed.
        float peak = 0.0f;
        for (size_t i = start; i < start + window; ++i)
            peak = std::max(peak, std::fabs(tone.left[i]));
        EXPECT_NEAR(20.0 * std::log10(peak / (amplitude * gain)), 0.0, 0.1);
    }

    // The four buffers give the stop time to end the voice, so the caller can expect an instance
    // count of 0 afterwards.
    void StopAndDrain(AuPlayingID playingId) {
        AU::SoundEngine::StopPlayingID(playingId);
        AU::SoundEngine::RenderAudio();
        Render(4);
    }

    // Returns the sound with a reference added, which the caller must release. Both callers hold
    // the global lock and check for null.
    CAuSound* LineSound() {
        return static_cast<CAuSound*>(g_pIndex->GetPtrAndAddRef(
            AuIdxAudioNode, AU::SoundEngine::GetIDFromString(kExternalSound)));
    }

    const std::string base = folder.Windows();
};

// An entry of another cookie comes first, then one of the right cookie that
// gives nothing to play; the search passes both.
TEST_F(ExternalSourcePlayTest, EachWayOfGivingTheSourcePlaysItAtItsPitchAndLevel) {
    // The in-memory entry points into this vector, not at a copy, so the vector must outlive the
    // voice. StopAndDrain ends each voice inside the loop.
    const std::vector<uint8_t> line = SineWave(kLineHertz);
    const std::vector<uint8_t> other = SineWave(kOtherHertz);
    folder.Write("line.wav", line);
    folder.Write(std::to_string(kLineFileId) + ".wav", line);

    AuExternalSourceInfo decoy;
    decoy.externalSrcCookie = kOtherCookie;
    decoy.codecId = kPcmCodec;
    decoy.mediaPointer = const_cast<uint8_t*>(other.data());
    decoy.mediaSize = static_cast<uint32_t>(other.size());
    AuExternalSourceInfo empty;
    empty.externalSrcCookie = kLineCookie;
    empty.codecId = kPcmCodec;

    AuExternalSourceInfo inMemory = empty;
    inMemory.mediaPointer = const_cast<uint8_t*>(line.data());
    inMemory.mediaSize = static_cast<uint32_t>(line.size());
    AuExternalSourceInfo byName = empty;
    byName.fileName = L"line.wav";
    AuExternalSourceInfo byId = empty;
    byId.fileId = kLineFileId;
    const struct {
        const char* way;
        AuExternalSourceInfo source;
    } ways[] = {{"in memory", inMemory}, {"streamed by name", byName}, {"streamed by id", byId}};

    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        AuPlayingID playingId = 0;
        const fv_captured_tone::Tone tone = CaptureWith({decoy, empty, way.source}, playingId);
        ExpectSine(tone, kLineHertz, kLineAmplitude);
        StopAndDrain(playingId);
        // An instance left over would sound the same 600 Hz in the next way's capture and could
        // hide its failure.
        EXPECT_EQ(CAuUpperEngine::Count(), 0u);
    }
}

TEST_F(ExternalSourcePlayTest, AMissingCookieStartsNothingAndLeavesNothingBehind) {
    const std::vector<uint8_t> other = SineWave(kOtherHertz);
    AuExternalSourceInfo decoy;
    decoy.externalSrcCookie = kOtherCookie;
    decoy.codecId = kPcmCodec;
    decoy.mediaPointer = const_cast<uint8_t*>(other.data());
    decoy.mediaSize = static_cast<uint32_t>(other.size());

    // The first post pays for what the engine keeps once it has run a post.
    AuPlayingID playingId = 0;
    CaptureWith({decoy}, playingId);
    AU::MemoryMgr::PoolMemInfo before;
    AU::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, before);

    // The post still returns a playing id, which CaptureWith checks. The missing source shows
    // afterwards, as silence, no instance and an id no longer active.
    const fv_captured_tone::Tone tone = CaptureWith({decoy}, playingId);
    EXPECT_FALSE(tone.heard);
    EXPECT_EQ(CAuUpperEngine::Count(), 0u);
    EXPECT_FALSE(g_pPlayingMgr->IsPlayingIDActive(playingId));
    AU::MemoryMgr::PoolMemInfo after;
    AU::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, after);
    // Equal use before and after the second post means the failed play kept nothing from the pool.
    EXPECT_EQ(after.usedBytes, before.usedBytes);
}

// The admission's answers, and the instance's own description once found.
TEST_F(ExternalSourcePlayTest, PlayAnswersTwoWithoutTheSourceAndGivesTheCountBack) {
    const std::vector<uint8_t> line = SineWave(kLineHertz);
    AuExternalSourceInfo found;
    found.externalSrcCookie = kLineCookie;
    found.codecId = kPcmCodec;
    found.mediaPointer = const_cast<uint8_t*>(line.data());
    found.mediaSize = static_cast<uint32_t>(line.size());
    // The same playable media under the wrong cookie, so only the cookie can be the reason for the
    // refusal.
    AuExternalSourceInfo other = found;
    other.externalSrcCookie = kOtherCookie;
    AuExternalSourceInfo empty;
    empty.externalSrcCookie = kLineCookie;
    AuExternalSourceArray* otherOnly = AuExternalSourceArray::Create(1, &other);
    AuExternalSourceArray* emptyOnly = AuExternalSourceArray::Create(1, &empty);
    AuExternalSourceArray* withLine = AuExternalSourceArray::Create(1, &found);
    ASSERT_TRUE(otherOnly != nullptr && emptyOnly != nullptr && withLine != nullptr);

    AU::SoundEngine::RenderAudio();  // the game object's registration
    Render(1);
    tov::ScopedLock global(AuGlobalLock());
    CAuSound* sound = LineSound();
    ASSERT_NE(sound, nullptr);
    CAuRegisteredObj* registered = g_pRegistryMgr->GetObjAndAddref(object);
    ASSERT_NE(registered, nullptr);
    AuPlayRequest request;
    request.gameObject = registered;
    request.playingID = 77;
    // Three ways to lack a source: no list at all, a list without the cookie, and the cookie with
    // nothing to play.
    for (AuExternalSourceArray* sources :
         {static_cast<AuExternalSourceArray*>(nullptr), otherOnly, emptyOnly}) {
        request.externalSources = sources;
        EXPECT_EQ(CAuUpperEngine::Play(*sound, request), AU_Fail);
        // A null activity record means no play was counted; if there is a record, the failed Play
        // must have given its count back.
        EXPECT_TRUE(sound->Activity() == nullptr || sound->Activity()->playCount == 0);
        EXPECT_EQ(CAuUpperEngine::Count(), 0u);
    }

    request.externalSources = withLine;
    ASSERT_EQ(CAuUpperEngine::Play(*sound, request), AU_Success);
    ASSERT_EQ(CAuUpperEngine::Count(), 1u);
    const CAuPlaybackInstance* instance = CAuUpperEngine::First();
    EXPECT_EQ(instance->ExternalSources(), withLine);
    const CAuSourceDescriptor* own = instance->SourceDescriptor();
    ASSERT_NE(own, &sound->Descriptor());
    // The key holds the id in its upper 16 bits: 0x10001 >> 16 is 1, the game's codec id.
    EXPECT_EQ(own->CodecId(), 0x10001u);
    EXPECT_EQ(own->SourceType(), AuSourceType_Memory);
    // The game's memory is used in place, so it must stay valid while the instance plays.
    EXPECT_EQ(own->MediaData(), line.data());
    EXPECT_EQ(own->MediaSize(), line.size());
    EXPECT_NE(own->Flags() & CAuSourceDescriptor::kExternal, 0u);
    // The sound's own description is left as the bank gave it.
    EXPECT_EQ(sound->Descriptor().CodecId(), bankgen::kCodecExternal);

    sound->Release();
    CAuRegistryMgr::ReleaseObject(registered);
    otherOnly->Release();
    emptyOnly->Release();
    withLine->Release();  // the instance keeps its own reference
}

TEST_F(ExternalSourcePlayTest, NoRoomForTheInstancesCopyGives52) {
    AuExternalSourceInfo byName;
    byName.externalSrcCookie = kLineCookie;
    byName.codecId = kPcmCodec;
    byName.fileName = L"line.wav";
    AuExternalSourceArray* sources = AuExternalSourceArray::Create(1, &byName);
    ASSERT_NE(sources, nullptr);
    AuExternalSourceInfo none;
    AuExternalSourceArray* noMatch = AuExternalSourceArray::Create(1, &none);
    ASSERT_NE(noMatch, nullptr);

    AU::SoundEngine::RenderAudio();
    Render(1);
    tov::ScopedLock global(AuGlobalLock());
    CAuSound* sound = LineSound();
    ASSERT_NE(sound, nullptr);
    // The default pool is filled to its last block.
    std::vector<void*> taken;
    // Each size from 1 MiB down to 8 bytes is taken until the pool refuses it, so the smaller
    // requests use up the gaps the larger ones left.
    for (size_t size = 1u << 20; size >= 8; size /= 2) {
        while (void* block = AU::MemoryMgr::Malloc(g_DefaultPoolId, size)) taken.push_back(block);
    }
    CAuSourceDescriptor* copy = nullptr;
    const AURESULT full = AuResolveExternalSource(sound->Descriptor(), sources, copy);
    // A search without a match answers AU_Fail even in a full pool, so a lack of memory must not
    // mask a missing cookie.
    const AURESULT fullNoMatch = AuResolveExternalSource(sound->Descriptor(), noMatch, copy);
    // The pool is given back before the checks, so nothing after this line runs short of memory.
    for (void* block : taken) AU::MemoryMgr::Free(g_DefaultPoolId, block);
    EXPECT_EQ(full, AU_InsufficientMemory);
    EXPECT_EQ(fullNoMatch, AU_Fail);
    EXPECT_EQ(copy, nullptr);

    ASSERT_EQ(AuResolveExternalSource(sound->Descriptor(), sources, copy), AU_Success);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->SourceType(), AuSourceType_File);
    EXPECT_EQ(copy->CodecId(), 0x10001u);
    EXPECT_EQ(std::wcscmp(copy->FileName(), L"line.wav"), 0);
    // The resolved copy belongs to the caller and is freed to the default pool.
    AuDelete(g_DefaultPoolId, copy);
    sound->Release();
    sources->Release();
    noMatch->Release();
}

TEST_F(ExternalSourcePlayTest, TheGameStartsAndStopsTheSineSourcePluginByItsIds) {
    // A plug-in key holds the plug-in id in its upper 16 bits and the company in bits 4 to 15. The
    // low four bits are dropped, since the calls take only the two ids.
    const uint32_t pluginId = fv_test_plugins::kSineKey >> 16;
    const uint32_t company = (fv_test_plugins::kSineKey >> 4) & 0xFFF;
    ASSERT_TRUE(StartCapture());
    const AuPlayingID playingId = AU::SoundEngine::PlaySourcePlugin(pluginId, company, object);
    ASSERT_NE(playingId, 0u);
    AU::SoundEngine::RenderAudio();
    Render(16);
    // The plug-in's defaults: 440 Hz at half of full scale.
    ExpectSine(StopCapture(), 440.0f, 0.5f);
    ASSERT_EQ(CAuUpperEngine::Count(), 1u);
    EXPECT_EQ(CAuUpperEngine::First()->PlayingID(), playingId);

    ASSERT_EQ(AU::SoundEngine::StopSourcePlugin(pluginId, company, playingId), AU_Success);
    AU::SoundEngine::RenderAudio();
    Render(4);
    EXPECT_EQ(CAuUpperEngine::Count(), 0u);
    ASSERT_TRUE(StartCapture());
    Render(4);
    EXPECT_FALSE(StopCapture().heard);

    // The objects made for the first play serve the next; an object the
    // registry does not know plays nothing.
    tov::ScopedLock global(AuGlobalLock());
    // The execute functions are called directly under the lock, with playing ids 5 and 6 picked by
    // hand. kExternalObject + 1 is an object this test never registers.
    EXPECT_EQ(AuExecutePlaySourcePlugin(pluginId, company, kExternalObject + 1, 5), AU_Fail);
    EXPECT_EQ(CAuUpperEngine::Count(), 0u);
    EXPECT_EQ(AuExecutePlaySourcePlugin(pluginId, company, object, 6), AU_Success);
    EXPECT_EQ(CAuUpperEngine::Count(), 1u);
    AuExecuteStopSourcePlugin(pluginId, company, 6);
}

}  // namespace
