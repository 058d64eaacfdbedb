// Standard and automatic streams over files of a temporary folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/stream/StreamMgr.h"

namespace {

// Checks the stream manager end to end by writing files with known bytes into a temporary folder
// and comparing what its streams return. The fixture creates the manager over that folder before
// each test and destroys it afterwards. Standard streams are read with explicit calls that name a
// size. Automatic streams read ahead once started, and Drain collects their buffers. The expected
// text is always cut from the same string that was written to disk, so a wrong offset shows up as
// different bytes.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // The i / 251 term shifts the sequence so that it does not simply repeat every 256 bytes: byte
    // 0 is 0, while byte 256 is 1792 + 1 = 1793, which masks to 1. Data from the wrong offset
    // therefore differs.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class Streams : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        ASSERT_EQ(AU::MemoryMgr::Init(), AU_Success);
        AuStreamMgrSettings settings;
        base = Windows();
        // basePath is a raw pointer into base, which is a member so that the text lasts until
        // TearDown has destroyed the manager.
        settings.basePath = base.c_str();
        settings.idFileExtension = ".media";
        manager = CAuStreamMgr::Create(settings);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(AU::IAuStreamMgr::m_pStreamMgr, manager);
    }
    void TearDown() override {
        // The manager goes before the memory manager it was created under, in the reverse of the
        // SetUp order. Destroying it also clears the global pointer.
        manager->Destroy();
        EXPECT_EQ(AU::IAuStreamMgr::m_pStreamMgr, nullptr);
        AU::MemoryMgr::Term();
        TempFolderTest::TearDown();
    }

    // Everything an automatic stream delivers until its last buffer.
    std::string Drain(AU::AutoStream* stream, size_t limit) {
        std::string got;
        for (;;) {
            void* data = nullptr;
            uint32_t size = 0;
            AURESULT result = stream->GetBuffer(data, size, true);
            if (result == AU_NoDataReady) {
                ADD_FAILURE() << "no data within the wait";
                return got;
            }
            // The bytes are copied before ReleaseBuffer hands the buffer back. The last buffer can
            // carry data along with AU_NoMoreData, so appending comes before the end check, and
            // the result may run past limit by part of a buffer.
            got.append(static_cast<const char*>(data), size);
            stream->ReleaseBuffer();
            if (result == AU_NoMoreData || got.size() >= limit) return got;
        }
    }

    std::string base;
    CAuStreamMgr* manager = nullptr;
};

TEST_F(Streams, StandardStreamsReadAndSeek) {
    std::string bytes = Pattern(5000);
    WriteNative("banks/Init.bnk", bytes);
    AU::StdStream* stream = nullptr;
    ASSERT_EQ(manager->CreateStdByName("banks\\Init.bnk", nullptr, 0, stream, true), AU_Success);
    EXPECT_NE(stream->GetBlockSize(), 0u);
    char buffer[3000];
    uint32_t got = 0;
    ASSERT_EQ(stream->Read(buffer, 3000, true, 50, 0, got), AU_Success);
    EXPECT_EQ(got, 3000u);
    EXPECT_EQ(std::string(buffer, got), bytes.substr(0, 3000));
    // Preset to the opposite of the expected answer, so the check passes only if GetPosition
    // really writes the flag.
    bool end = true;
    EXPECT_EQ(stream->GetPosition(&end), 3000u);
    EXPECT_FALSE(end);
    // Asks for 3000 with only 2000 left: a short read at the end of the file is a success, and got
    // tells the real count.
    ASSERT_EQ(stream->Read(buffer, 3000, true, 50, 0, got), AU_Success);
    EXPECT_EQ(got, 2000u);
    EXPECT_EQ(std::string(buffer, got), bytes.substr(3000));
    stream->GetPosition(&end);
    EXPECT_TRUE(end);

    int64_t reached = -1;
    ASSERT_EQ(stream->SetPosition(100, 0, AU::AuMoveBegin, &reached), AU_Success);
    EXPECT_EQ(reached, 100);
    // Relative to the position just reached: 100 - 50 = 50, which the following read confirms.
    ASSERT_EQ(stream->SetPosition(-50, 0, AU::AuMoveCurrent, &reached), AU_Success);
    ASSERT_EQ(stream->Read(buffer, 10, true, 50, 0, got), AU_Success);
    EXPECT_EQ(std::string(buffer, got), bytes.substr(50, 10));
    EXPECT_EQ(stream->SetPosition(-1, 0, AU::AuMoveBegin, nullptr), AU_InvalidParameter);
    // A move past the end stops at the end and says so.
    ASSERT_EQ(stream->SetPosition(9000, 0, AU::AuMoveCurrent, &reached), AU_Success);
    // The last read ended at 60, so the move asked for 9060 in a file of 5000 bytes.
    EXPECT_EQ(reached, 5000);
    stream->Destroy();
    EXPECT_EQ(manager->GetNumOpenStreams(), 0u);
}

TEST_F(Streams, NamesAndIdsResolveOnlyBelowTheBaseFolder) {
    WriteNative("1234.media", "id");
    WriteNative("inside.bnk", "in");
    AU::StdStream* stream = nullptr;
    // The file name is formed from the number and the extension given in the settings: 1234
    // becomes 1234.media.
    ASSERT_EQ(manager->CreateStdByID(1234, nullptr, 0, stream, true), AU_Success);
    stream->Destroy();
    // inside.bnk does exist in the base folder, so a lookup that merely dropped the leading parts
    // of these names would open it and fail the test.
    for (const char* name : {"..\\inside.bnk", "a/../../inside.bnk", "\\tmp\\inside.bnk",
                             "C:\\inside.bnk", "", "missing.bnk"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(manager->CreateStdByName(name, nullptr, 0, stream, true), AU_Success);
        // stream still held the pointer of the destroyed stream before the loop, so null here
        // shows that a failed call resets it.
        EXPECT_EQ(stream, nullptr);
    }
    EXPECT_EQ(manager->CreateStdByName("inside.bnk", nullptr, 1, stream, true),
              AU_InvalidParameter);
    EXPECT_EQ(manager->CreateStdByID(99, nullptr, 0, stream, true), AU_IDNotFound);
}

TEST_F(Streams, AutomaticStreamsDeliverTheFileInOrder) {
    std::string bytes = Pattern(20000);
    WriteNative("77.media", bytes);
    AU::AuAutoStmHeuristics heuristics;
    AU::AutoStream* stream = nullptr;
    ASSERT_EQ(manager->CreateAutoByID(77, nullptr, heuristics, nullptr, stream, false), AU_Success);
    void* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(stream->GetBuffer(data, size, false), AU_NoDataReady);  // not started
    stream->Start();
    // The limit is one byte more than the file holds, so Drain can only finish through
    // AU_NoMoreData.
    EXPECT_EQ(Drain(stream, bytes.size() + 1), bytes);
    bool end = false;
    stream->GetPosition(&end);
    EXPECT_TRUE(end);
    EXPECT_EQ(stream->GetBuffer(data, size, false), AU_NoMoreData);
    stream->Destroy();
}

TEST_F(Streams, AutomaticStreamsLoopAndReposition) {
    std::string bytes = Pattern(10000);
    WriteNative("loop.media", bytes);
    AU::AuAutoStmHeuristics heuristics;
    heuristics.loopStart = 1000;
    // The loop end is exclusive: bytes 1000 to 2999 repeat, giving 3000 + 2000 + 2000 = 7000
    // expected bytes.
    heuristics.loopEnd = 3000;
    AU::AutoStream* stream = nullptr;
    ASSERT_EQ(manager->CreateAutoByName("loop.media", nullptr, heuristics, nullptr, stream, false),
              AU_Success);
    // Buffer sizes become whole multiples of the minimum: 6 * 300 = 1800 is the largest that fits
    // in 2048.
    ASSERT_EQ(stream->SetMinimalBufferSize(300), AU_Success);  // 2048 becomes 1800
    stream->Start();
    std::string expected =
        bytes.substr(0, 3000) + bytes.substr(1000, 2000) + bytes.substr(1000, 2000);
    EXPECT_EQ(Drain(stream, expected.size()).substr(0, expected.size()), expected);

    // A jump drops what was read ahead and carries on from the new offset
    // without the loop.
    stream->Stop();
    // A loop end of 0 switches looping off, even though loopStart stays at 1000.
    heuristics.loopEnd = 0;
    stream->SetHeuristics(heuristics);
    int64_t reached = -1;
    ASSERT_EQ(stream->SetPosition(9000, AU::AuMoveBegin, &reached), AU_Success);
    EXPECT_EQ(reached, 9000);
    EXPECT_EQ(stream->GetPosition(nullptr), 9000u);
    stream->Start();
    EXPECT_EQ(Drain(stream, 100000), bytes.substr(9000));
    stream->Destroy();
}

TEST_F(Streams, DestroyingTheManagerClosesItsStreams) {
    // Large enough that the first buffer is not also the last, so GetBuffer answers AU_DataReady.
    WriteNative("a.media", Pattern(100000));
    AU::AuAutoStmHeuristics heuristics;
    AU::AutoStream* stream = nullptr;
    ASSERT_EQ(manager->CreateAutoByName("a.media", nullptr, heuristics, nullptr, stream, false),
              AU_Success);
    stream->Start();
    void* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(stream->GetBuffer(data, size, true), AU_DataReady);
    EXPECT_EQ(manager->GetNumOpenStreams(), 1u);
    // TearDown destroys the manager with the stream still open and a buffer
    // held; the sanitizers check that nothing leaks or is touched later.
}

}  // namespace
