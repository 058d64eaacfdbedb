// The bank reader over an image and over a stream of whole blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PoolFixture.h"
#include "audio/engine/bank/BankStreamReader.h"
#include "audio/engine/stream/AuStreamMgr.h"

namespace {

// A stream over bytes that reads only whole blocks and logs every transfer.
class BlockStream final : public AU::StdStream {
public:
    // The bytes are copied, but `reads` refers to the manager's log, which therefore still holds
    // the transfers after the stream has been destroyed.
    BlockStream(const std::vector<uint8_t>& bytes, uint32_t blockSize, std::vector<uint32_t>& reads)
        : m_bytes(bytes), m_blockSize(blockSize), m_reads(reads) {}
    // CreateStdByName makes the stream with new, so whoever opened it ends it with one Destroy and
    // must not touch it afterwards.
    void Destroy() override { delete this; }
    uint32_t GetBlockSize() override { return m_blockSize; }
    AURESULT Read(void* buffer, uint32_t size, bool, uint8_t, float, uint32_t& outSize) override {
        EXPECT_EQ(size % m_blockSize, 0u) << "a transfer of part of a block";
        m_reads.push_back(size);
        // Only what is left is copied, so a read at the end comes short and still succeeds: with
        // 100 bytes left, a request for 512 sets outSize to 100. The caller has to look at
        // outSize, not at the result alone.
        const size_t left = m_bytes.size() - m_position;
        outSize = static_cast<uint32_t>(size < left ? size : left);
        std::memcpy(buffer, m_bytes.data() + m_position, outSize);
        m_position += outSize;
        return AU_Success;
    }
    AURESULT GetStatus() override { return AU_Success; }
    uint64_t GetPosition(bool* endOfStream) override {
        if (endOfStream != nullptr) *endOfStream = m_position >= m_bytes.size();
        return m_position;
    }
    AURESULT SetPosition(int64_t offset, int32_t, AU::AuMoveMethod method,
                         int64_t* reached) override {
        // Every method other than AuMoveCurrent is taken as an offset from the start.
        int64_t target =
            method == AU::AuMoveCurrent ? static_cast<int64_t>(m_position) + offset : offset;
        // Like a device, the stream stops at a block boundary.
        target -= target % m_blockSize;
        if (target > static_cast<int64_t>(m_bytes.size()))
            target = static_cast<int64_t>(m_bytes.size());
        m_position = static_cast<size_t>(target);
        if (reached != nullptr) *reached = target;
        return AU_Success;
    }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_blockSize;
    std::vector<uint32_t>& m_reads;
    size_t m_position = 0;
};

// Opens BlockStreams; "missing" names fail, and every open's flag byte is kept.
class BlockStreamMgr : public AU::IAuStreamMgr {
public:
    void Destroy() override {}
    AURESULT CreateStdByName(const char* fileName, const AU::AuFileSystemFlags* flags, uint32_t,
                             AU::StdStream*& stream, bool) override {
        // Logged before the open can fail, so that a refused attempt and its retry both show up in
        // openFlags.
        openFlags.push_back(flags->flag);
        if (std::strcmp(fileName, "missing.bnk") == 0 || (refuseFlagged && flags->flag))
            return AU_Fail;
        stream = new BlockStream(bytes, blockSize, reads);
        return AU_Success;
    }
    AURESULT CreateStdByID(uint32_t fileId, const AU::AuFileSystemFlags* flags, uint32_t openMode,
                           AU::StdStream*& stream, bool syncOpen) override {
        // Id 0 stands for a bank that does not exist. Any other id opens the same bytes, and goes
        // through the same logging and refusal as a name.
        return CreateStdByName(fileId == 0 ? "missing.bnk" : "id", flags, openMode, stream,
                               syncOpen);
    }
    AURESULT CreateAutoByName(const char*, const AU::AuFileSystemFlags*,
                              const AU::AuAutoStmHeuristics&, const AU::AuAutoStmBufSettings*,
                              AU::AutoStream*&, bool) override {
        return AU_Fail;
    }
    AURESULT CreateAutoByID(uint32_t, const AU::AuFileSystemFlags*, const AU::AuAutoStmHeuristics&,
                            const AU::AuAutoStmBufSettings*, AU::AutoStream*&, bool) override {
        return AU_Fail;
    }

    std::vector<uint8_t> bytes;
    uint32_t blockSize = 512;
    // When set, opens with a nonzero flag byte fail, which drives the reader into its retry
    // without the flag.
    bool refuseFlagged = false;
    std::vector<uint32_t> reads;
    std::vector<bool> openFlags;
};

// The term i * 13 alone repeats every 256 bytes, so data from a wrong block would still compare
// equal. Adding i / 256 shifts each run of 256 by one: bytes 0, 256 and 512 hold 0, 1 and 2.
std::vector<uint8_t> CountingBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 256);
    return bytes;
}

class BankReader : public DefaultPoolTest {
protected:
    void SetUp() override {
        DefaultPoolTest::SetUp();
        AU::IAuStreamMgr::m_pStreamMgr = &streams;
        ASSERT_EQ(reader.Init(), AU_Success);
    }
    void TearDown() override {
        // The reader is ended while the stream manager is still installed; only then is the global
        // pointer cleared, since `streams` goes away with the fixture.
        reader.Term();
        AU::IAuStreamMgr::m_pStreamMgr = nullptr;
        DefaultPoolTest::TearDown();
    }
    BlockStreamMgr streams;
    CAuBankStreamReader reader;
};

TEST_F(BankReader, AnImageHandsOutItsOwnBytes) {
    const std::vector<uint8_t> image = CountingBytes(100);
    reader.SetMemoryBank(image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_TRUE(reader.IsMemoryBank());
    uint8_t head[10];
    ASSERT_EQ(reader.ReadExact(head, sizeof(head)), AU_Success);
    EXPECT_EQ(std::memcmp(head, image.data(), sizeof(head)), 0);
    EXPECT_EQ(reader.GetData(20), image.data() + 10);  // in place, not a copy
    uint32_t skipped = 0;
    ASSERT_EQ(reader.Skip(50, skipped), AU_Success);
    EXPECT_EQ(skipped, 50u);
    // 20 bytes are left: a longer read gives what there is, an exact one 56,
    // and GetData hands out nothing it does not have.
    AURESULT why = AU_Success;
    // So far 10 + 20 + 50 of the 100 bytes are used. The refused request for 21 must not move the
    // position, or the Read below would not find its 20 bytes.
    EXPECT_EQ(reader.GetData(21, &why), nullptr);
    EXPECT_EQ(why, AU_InvalidFile);
    uint8_t rest[40];
    uint32_t got = 0;
    ASSERT_EQ(reader.Read(rest, sizeof(rest), got), AU_Success);
    EXPECT_EQ(got, 20u);
    EXPECT_EQ(reader.ReadExact(rest, 1), AU_BankReadShort);
}

TEST_F(BankReader, AStreamIsReadInWholeBlocksAndLargeReadsBypassTheBuffer) {
    // Three full buffers and a tail of 100 bytes: the first is read through the buffer, the second
    // directly, the third is skipped, and the tail shows the short read.
    streams.bytes = CountingBytes(3 * CAuBankStreamReader::kMinimumBuffer + 100);
    ASSERT_EQ(reader.OpenByName("bank.bnk", 0, 0), AU_Success);
    EXPECT_EQ(reader.GetCapacity(), CAuBankStreamReader::kMinimumBuffer);
    constexpr uint32_t kCapacity = CAuBankStreamReader::kMinimumBuffer;
    std::vector<uint8_t> out(kCapacity);
    uint8_t small[7];
    ASSERT_EQ(reader.ReadExact(small, sizeof(small)), AU_Success);  // fills the buffer
    // 7 + (kCapacity - 7) uses up the buffer exactly. This leaves it empty, which the direct
    // transfer below depends on.
    ASSERT_EQ(reader.ReadExact(out.data(), kCapacity - 7), AU_Success);
    EXPECT_EQ(std::memcmp(out.data(), streams.bytes.data() + 7, kCapacity - 7), 0);
    ASSERT_EQ(streams.reads.size(), 1u);  // the buffer served both
    // A request of exactly the capacity with an empty buffer goes directly.
    ASSERT_EQ(reader.ReadExact(out.data(), kCapacity), AU_Success);
    ASSERT_EQ(streams.reads.size(), 2u);
    EXPECT_EQ(std::memcmp(out.data(), streams.bytes.data() + kCapacity, kCapacity), 0);
    uint32_t skipped = 0;
    ASSERT_EQ(reader.Skip(kCapacity, skipped), AU_Success);
    EXPECT_EQ(skipped, kCapacity);
    // Past the end: what there is, and 56 for an exact read.
    uint32_t got = 0;
    // The caller's 1000 bytes are no multiple of the block size, so the reader may not pass that
    // size on to the stream: BlockStream::Read checks that each transfer is of whole blocks.
    ASSERT_EQ(reader.Read(out.data(), 1000, got), AU_Success);
    EXPECT_EQ(got, 100u);
    EXPECT_EQ(reader.ReadExact(out.data(), 1), AU_BankReadShort);
    reader.Close();
}

TEST_F(BankReader, SkipsAndCopiesAcrossTheBuffersEdge) {
    streams.bytes = CountingBytes(5 * CAuBankStreamReader::kMinimumBuffer);
    // The stream can only stop at 512, so the reader has to drop 488 bytes before it hands out
    // byte 1000.
    ASSERT_EQ(reader.OpenById(42, 0, 0, true, 1000), AU_Success);  // lands mid-block
    uint8_t first = 0;
    ASSERT_EQ(reader.ReadExact(&first, 1), AU_Success);
    EXPECT_EQ(first, streams.bytes[1000]);
    // Data that straddles the buffer's end comes as a copy.
    const uint32_t left = 512 + CAuBankStreamReader::kMinimumBuffer - 1001;  // in the buffer
    uint32_t skipped = 0;
    ASSERT_EQ(reader.Skip(left - 10, skipped), AU_Success);
    const size_t at = 1001 + left - 10;
    // Ten bytes remain in the buffer, so the other 54 must come from the next fill. The two parts
    // are joined in a copy, and the pointer is good only until FreeCopy.
    const uint8_t* data = reader.GetData(64);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, streams.bytes.data() + at, 64), 0);
    reader.FreeCopy();
    // A large skip moves the stream; past the end it comes short.
    ASSERT_EQ(reader.Skip(2 * CAuBankStreamReader::kMinimumBuffer, skipped), AU_Success);
    EXPECT_EQ(skipped, 2 * CAuBankStreamReader::kMinimumBuffer);
    // The file is five buffers long and more than three are behind the reader, so ten cannot be
    // skipped. The call still succeeds, and only `skipped` tells how far it got.
    ASSERT_EQ(reader.Skip(10 * CAuBankStreamReader::kMinimumBuffer, skipped), AU_Success);
    EXPECT_LT(skipped, 10 * CAuBankStreamReader::kMinimumBuffer);
    reader.Close();
}

TEST_F(BankReader, OpeningRetriesWithoutTheFlagByteAndRefusesBadSettings) {
    streams.refuseFlagged = true;
    streams.bytes = CountingBytes(10);
    ASSERT_EQ(reader.OpenByName("bank.bnk", 0, 0), AU_Success);
    // OpenByName asks with the flag byte set although the caller did not request it, is refused,
    // and tries once more without it.
    EXPECT_EQ(streams.openFlags, (std::vector<bool>{true, false}));
    reader.Close();
    // The log grows with every open, so it is emptied to show the next one alone.
    streams.openFlags.clear();
    // By id the retry happens only when the caller set the flag.
    EXPECT_EQ(reader.OpenById(42, 0, 0, false, 0), AU_Success);
    EXPECT_EQ(streams.openFlags, (std::vector<bool>{false}));
    reader.Close();
    EXPECT_EQ(reader.OpenByName("missing.bnk", 0, 0), AU_Fail);
    // A stream without a block size cannot be read.
    streams.refuseFlagged = false;
    // BlockStream takes sizes and offsets modulo its block size. The open must therefore fail
    // before the reader reads or seeks, or the stream would divide by zero.
    streams.blockSize = 0;
    EXPECT_EQ(reader.OpenByName("bank.bnk", 0, 0), AU_Fail);
    reader.Close();

    EXPECT_EQ(reader.SetIOSettings(-1.0f, 50), AU_InvalidParameter);
    // Priorities end at 100 inclusive: 101 is refused and 100 is accepted and kept.
    EXPECT_EQ(reader.SetIOSettings(100.0f, 101), AU_InvalidParameter);
    EXPECT_EQ(reader.SetIOSettings(100.0f, 100), AU_Success);
    EXPECT_EQ(reader.GetPriority(), 100);
    // SetUp has already initialised the reader, and a second Init without a Term between them is
    // refused.
    EXPECT_EQ(reader.Init(), AU_Fail);
}

}  // namespace
