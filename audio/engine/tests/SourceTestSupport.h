// Shared by the tests of voice sources and the pitch stage: the engine's two
// pools, a playback instance without a node, WAVE media built chunk by
// chunk (well-formed or damaged on purpose), and a stream manager of the
// test's own for streamed sources.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/PitchResampler.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/SourceDescriptor.h"
#include "audio/engine/objects/VPLSrcNode.h"
#include "audio/engine/stream/AuStreamMgr.h"

// Gives a test the memory manager, the engine's two global pools and playback instances that need
// no node. The fixture owns the descriptors and instances; tests only borrow pointers to them. An
// instance holds a bare pointer to its descriptor, so descriptors must outlive instances, and both
// must go before the pools do.
class SourcePoolsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AU::MemoryMgr::Init(), AU_Success);
        g_DefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x100000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        g_LEngineDefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x100000, 64, AU::MemoryMgr::AuMemAttrAllocated);
        ASSERT_NE(g_DefaultPoolId, AU_INVALID_POOL_ID);
        ASSERT_NE(g_LEngineDefaultPoolId, AU_INVALID_POOL_ID);
        // The pitch stage tests run at this same rate, so there one source frame makes one output
        // frame.
        ASSERT_EQ(CAuPitchResampler::SetOutputRate(48000), AU_Success);
    }
    void TearDown() override {
        // Instances go first because they point at the descriptors; both go while the pools still
        // exist.
        instances.clear();
        descriptors.clear();
        CAuLowerEngine::FreeCachedBuffers();  // the cache outlives the pools otherwise
        AU::MemoryMgr::Term();
        // The ids are reset so that nothing can take a pool of the finished test for a live one.
        g_DefaultPoolId = AU_INVALID_POOL_ID;
        g_LEngineDefaultPoolId = AU_INVALID_POOL_ID;
    }

    // An instance whose source is `media`, held in memory under `codec`.
    CAuPlaybackInstance* MakeInstance(const std::vector<uint8_t>& media, AuPluginID codec,
                                      uint16_t loopCount = 1) {
        auto descriptor = std::make_unique<CAuSourceDescriptor>();
        // Only the address and size of the media are passed on, so the caller's vector must
        // outlive the instance and must not grow. An empty vector gives size 0, enough for tests
        // that bring a source of their own.
        descriptor->SetMediaNamed(codec, 77, 5, 0, static_cast<uint32_t>(media.size()),
                                  AuSourceType_Memory << CAuSourceDescriptor::kTypeShift,
                                  media.data());
        return MakeInstanceFor(std::move(descriptor), loopCount);
    }
    CAuPlaybackInstance* MakeInstanceFor(std::unique_ptr<CAuSourceDescriptor> descriptor,
                                         uint16_t loopCount = 1) {
        AuInstanceCreateInfo info;
        info.playingID = 9;
        auto instance = std::make_unique<LoopingInstance>(info, loopCount);
        // Moving the unique_ptr on the next line does not move the descriptor itself, so the
        // address given here stays good.
        instance->SetSourceDescriptor(descriptor.get());
        descriptors.push_back(std::move(descriptor));
        instances.push_back(std::move(instance));
        // Later calls may make the vector grow, but that moves only the unique_ptrs; pointers
        // returned earlier stay valid.
        return instances.back().get();
    }

    // The loop count is the node's at StartVoice; without a node a test sets
    // it through PlayToEnd's field directly.
    struct LoopingInstance : CAuPlaybackInstance {
        LoopingInstance(const AuInstanceCreateInfo& info, uint16_t loops)
            : CAuPlaybackInstance(info) {
            m_loopCount = loops;
        }
        // Clears bits 4 to 6 of the mode, then sets bit 4 and keeps the rest: 0xF5 becomes 0x85
        // and then 0x95. MakeInstance returns the base type, so a test has to cast to
        // LoopingInstance to call this.
        void SeekFrames(uint32_t outputFrames) {
            m_startPosition = outputFrames;
            m_modeBits = static_cast<uint8_t>((m_modeBits & ~0x70) | 0x10);
        }
    };

    // Declared before the instances, so that even without TearDown the instances are destroyed
    // first.
    std::vector<std::unique_ptr<CAuSourceDescriptor>> descriptors;
    std::vector<std::unique_ptr<CAuPlaybackInstance>> instances;
};

// WAVE media chunk by chunk, little-endian.
class TestWave {
public:
    // Low byte first: 0x1234 becomes 34 12. Like the other writers it returns the wave itself, so
    // that chunks can be chained.
    TestWave& U16(uint16_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
        return *this;
    }
    TestWave& U32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
        return *this;
    }
    // Byte by byte: GCC 12's optimised build warns, falsely, of a range
    // insert into the empty vector of a new wave.
    TestWave& Tag(const char* tag) {
        // Exactly four characters are read, which is why short names are written with their space,
        // as in "cue ".
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(tag[i]));
        return *this;
    }
    TestWave& Raw(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // RIFF header; Finish writes the RIFF size.
    static TestWave Riff(const char* form = "WAVE") {
        TestWave wave;
        // The size at bytes 4 to 7 is only a placeholder here.
        wave.Tag("RIFF").U32(0).Tag(form);
        return wave;
    }
    // A 24-byte fmt: the 16 standard fields, the extension size, the
    // valid bits (or frames per block) and the channel mask at byte 20.
    TestWave& Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign,
                  uint16_t bits, uint32_t mask, uint32_t size = 24) {
        Tag("fmt ").U32(size);
        std::vector<uint8_t> body;
        TestWave fields;
        // The fourth field is the bytes per second: 48000 Hz with 2-byte frames gives 96000.
        fields.U16(tag).U16(channels).U32(rate).U32(rate * blockAlign).U16(blockAlign).U16(bits);
        // The extension size 6 counts the 2 bytes of valid bits and the 4 of the mask. For tag 2
        // the first of them is always 64, whatever `bits` says.
        fields.U16(6).U16(tag == 2 ? 64 : bits).U32(mask);
        // The body is cut or padded with zeros to the size named in the header, so 16 gives a
        // plain fmt without extension.
        fields.bytes.resize(size, 0);
        return Raw(fields.bytes);
    }
    TestWave& Smpl(uint32_t loopStart, uint32_t loopEnd) {
        Tag("smpl").U32(36 + 24);
        // Nine 32-bit values make the 36 bytes of the fixed part: seven zeros, the loop count and
        // the size of extra data. The loop itself adds six values, 24 bytes.
        for (int i = 0; i < 7; ++i) U32(0);
        U32(1).U32(0);  // one loop, no extra data
        return U32(0).U32(0).U32(loopStart).U32(loopEnd).U32(0).U32(0);
    }
    struct Cue {
        uint32_t id;
        uint32_t position;
        std::string label;
    };
    TestWave& Cues(const std::vector<Cue>& cues) {
        // The count takes 4 bytes and each cue 24, so two cues give a chunk of 52.
        Tag("cue ").U32(4 + 24 * static_cast<uint32_t>(cues.size())).U32(static_cast<uint32_t>(cues.size()));
        for (const Cue& cue : cues) U32(cue.id).U32(cue.position).Tag("data").U32(0).U32(0).U32(cue.position);
        // The labels are built in a wave of their own, because the LIST header needs their total
        // size before them.
        TestWave list;
        list.Tag("adtl");
        for (const Cue& cue : cues) {
            // The size counts the cue id, the text and its closing zero: "ab" gives 4 + 2 + 1 = 7.
            const uint32_t size = 4 + static_cast<uint32_t>(cue.label.size()) + 1;
            list.Tag("labl").U32(size).U32(cue.id);
            list.bytes.insert(list.bytes.end(), cue.label.begin(), cue.label.end());
            list.bytes.push_back(0);
            // RIFF chunks start on even offsets. The label of size 7 gets one more byte, which its
            // own size field does not count.
            if ((size & 1) != 0) list.bytes.push_back(0);
        }
        return Tag("LIST").U32(static_cast<uint32_t>(list.bytes.size())).Raw(list.bytes);
    }
    TestWave& Data(const std::vector<uint8_t>& samples) {
        return Tag("data").U32(static_cast<uint32_t>(samples.size())).Raw(samples);
    }
    TestWave& Data16(const std::vector<int16_t>& samples) {
        std::vector<uint8_t> raw(samples.size() * 2);
        // The samples are copied as they lie in memory, which is the file's order on a
        // little-endian machine.
        std::memcpy(raw.data(), samples.data(), raw.size());
        return Data(raw);
    }
    std::vector<uint8_t> Finish() {
        // A RIFF size leaves out the tag and the size field itself: 108 bytes in all give 100. The
        // wave must have begun with Riff, or the bytes overwritten here would belong to something
        // else.
        const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
        std::memcpy(bytes.data() + 4, &riff, 4);
        return bytes;
    }

    std::vector<uint8_t> bytes;
};

// An automatic stream that hands its file out in buffers whose sizes follow
// a list (the last size repeats) and records where it was moved.
class StreamedFakeStream : public AU::AutoStream {
public:
    // The file is held by reference and must outlive the stream; the list of sizes is the stream's
    // own copy.
    StreamedFakeStream(const std::vector<uint8_t>& file, std::vector<uint32_t> sizes,
                       uint32_t notReadyCalls)
        : m_file(file), m_sizes(std::move(sizes)), m_notReady(notReadyCalls) {}

    // Only marks the stream. The manager owns it, so a test can still read what was recorded after
    // the source has let go of it.
    void Destroy() override { destroyed = true; }
    void Start() override { started = true; }
    void Stop() override { started = false; }
    AURESULT GetBuffer(void*& data, uint32_t& size, bool /*wait*/) override {
        // These calls use up neither the file nor the list of sizes; the first real buffer still
        // gets the first size.
        if (m_notReady > 0) {
            --m_notReady;
            return AU_NoDataReady;
        }
        // The one buffer is overwritten by each call, so a second request before a release would
        // pull the data from under the caller.
        EXPECT_EQ(held, 0u) << "a buffer was asked for before the last went back";
        // With sizes {10, 4} a 20-byte file comes as 10, 4, 4 and 2 bytes, the last with
        // AU_NoMoreData. The list must have at least one entry.
        const uint32_t want = m_sizes[std::min<size_t>(m_next, m_sizes.size() - 1)];
        ++m_next;
        const uint32_t left = static_cast<uint32_t>(m_file.size() - m_position);
        size = std::min(want, left);
        m_buffer.assign(m_file.begin() + m_position, m_file.begin() + m_position + size);
        data = m_buffer.data();
        m_position += size;
        ++held;
        return m_position >= m_file.size() ? AU_NoMoreData : AU_DataReady;
    }
    void ReleaseBuffer() override {
        EXPECT_GT(held, 0u);
        --held;
    }
    uint64_t GetPosition(bool* endOfStream) override {
        if (endOfStream != nullptr) *endOfStream = m_position >= m_file.size();
        return m_position;
    }
    AURESULT SetPosition(int64_t offset, AU::AuMoveMethod /*method*/, int64_t* reached) override {
        // The offset is recorded as asked, before rounding. A move to 45 is noted as 45 but lands
        // on 44, and the caller has to step over the odd byte itself.
        moves.push_back(static_cast<uint32_t>(offset));
        // Lands on an even offset, as a stream of 2-byte sectors would.
        m_position = std::min<uint64_t>(static_cast<uint64_t>(offset) & ~1ull, m_file.size());
        if (reached != nullptr) *reached = static_cast<int64_t>(m_position);
        return AU_Success;
    }
    void GetHeuristics(AU::AuAutoStmHeuristics& heuristics) override { heuristics = this->heuristics; }
    void SetHeuristics(const AU::AuAutoStmHeuristics& heuristics) override {
        this->heuristics = heuristics;
    }
    AURESULT SetMinimalBufferSize(uint32_t bytes) override {
        minimalBuffer = bytes;
        return AU_Success;
    }

    std::vector<uint32_t> moves;
    AU::AuAutoStmHeuristics heuristics;
    uint32_t minimalBuffer = 0;
    uint32_t held = 0;
    bool started = false;
    bool destroyed = false;

private:
    const std::vector<uint8_t>& m_file;
    std::vector<uint32_t> m_sizes;
    uint32_t m_notReady;
    std::vector<uint8_t> m_buffer;
    uint64_t m_position = 0;
    // Counts buffers, not bytes, and a move does not reset it: after a seek the sizes go on down
    // the list.
    size_t m_next = 0;
};

// Opens automatic streams over one file in memory and notes what it was asked for. Standard
// streams always fail, so code that falls back on one is noticed. Every stream made is kept until
// the manager itself goes.
class StreamedFakeManager : public AU::IAuStreamMgr {
public:
    void Destroy() override {}
    AURESULT CreateStdByName(const char*, const AU::AuFileSystemFlags*, uint32_t,
                             AU::StdStream*&, bool) override {
        return AU_Fail;
    }
    AURESULT CreateStdByID(uint32_t, const AU::AuFileSystemFlags*, uint32_t, AU::StdStream*&,
                           bool) override {
        return AU_Fail;
    }
    AURESULT CreateAutoByName(const char* name, const AU::AuFileSystemFlags*,
                              const AU::AuAutoStmHeuristics&, const AU::AuAutoStmBufSettings*,
                              AU::AutoStream*& stream, bool) override {
        openedName = name;
        stream = Make();
        return stream != nullptr ? AU_Success : AU_Fail;
    }
    AURESULT CreateAutoByID(uint32_t fileId, const AU::AuFileSystemFlags* flags,
                            const AU::AuAutoStmHeuristics&, const AU::AuAutoStmBufSettings* buffers,
                            AU::AutoStream*& stream, bool) override {
        openedId = fileId;
        // Flags and buffer settings may be null; 0 then stands for "not given".
        codecId = flags != nullptr ? flags->codecId : 0;
        minBufferSetting = buffers != nullptr ? buffers->minBufferSize : 0;
        stream = Make();
        return stream != nullptr ? AU_Success : AU_Fail;
    }

    // Set before a source opens its stream, since an empty file makes opening fail. Open streams
    // read this very vector, so it should stay unchanged while they run.
    std::vector<uint8_t> file;
    // The sizes and notReadyCalls are copied when a stream is made, so a change affects only
    // streams opened afterwards.
    std::vector<uint32_t> sizes{2048};
    uint32_t notReadyCalls = 0;
    std::vector<std::unique_ptr<StreamedFakeStream>> streams;
    std::string openedName;
    uint32_t openedId = 0;
    uint32_t codecId = 0;
    uint32_t minBufferSetting = 0;

private:
    StreamedFakeStream* Make() {
        if (file.empty()) return nullptr;
        streams.push_back(std::make_unique<StreamedFakeStream>(file, sizes, notReadyCalls));
        return streams.back().get();
    }
};

// Sources streamed from the test's own manager, which stands in for the
// engine's while the test runs; the sources made are destroyed after it.
class StreamedSourcePoolsTest : public SourcePoolsTest {
protected:
    void SetUp() override {
        SourcePoolsTest::SetUp();
        AU::IAuStreamMgr::m_pStreamMgr = &manager;
    }
    void TearDown() override {
        // The sources go while the manager, the instances and the pools are still there; the
        // manager is unhooked only when no source can use it any more.
        for (CAuVPLSrcNode* source : sources) CAuVPLSrcNode::Destroy(source);
        sources.clear();
        AU::IAuStreamMgr::m_pStreamMgr = nullptr;
        SourcePoolsTest::TearDown();
    }

    StreamedFakeManager manager;
    // A test adds each source it makes here and leaves destroying it to TearDown; doing both would
    // destroy it twice.
    std::vector<CAuVPLSrcNode*> sources;
};
