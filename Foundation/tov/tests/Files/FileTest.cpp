// The file object: byte order, lines and strings, over an in-memory file and
// over the default file on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../Support/TempFolder.h"
#include "tov/Files/File.h"
#include "tov/Files/Win32File.h"
#include "tov/Memory/Memory.h"

namespace {

// A file over a byte vector, as other file systems derive their own.
class MemoryFile : public tov::File {
public:
    explicit MemoryFile(std::string bytes = {}) : m_bytes(std::move(bytes)) {}
    bool IsGood() const override { return true; }
    // Only the inherited position moves here. Reads follow m_read, so a test that wants to read
    // the same bytes again has to reset that field itself.
    bool Seek(int64_t offset, int32_t origin) override {
        int64_t base = origin == 0 ? 0 : origin == 1 ? m_position : int64_t(m_bytes.size());
        m_position = static_cast<int32_t>(base + offset);
        return true;
    }
    uint32_t GetSize() override { return static_cast<uint32_t>(m_bytes.size()); }
    // The count is cut to what is left, so a read at the end returns 0. m_read grows only by what
    // was copied and so never passes the size, which keeps the subtraction from wrapping.
    uint32_t RawRead(void* buffer, uint32_t count) override {
        size_t at = m_read;
        size_t n = std::min<size_t>(count, m_bytes.size() - at);
        std::memcpy(buffer, m_bytes.data() + at, n);
        m_read += n;
        return static_cast<uint32_t>(n);
    }
    // Bytes are added at the end whatever the position is. A failing write returns 0 and leaves
    // the content alone.
    uint32_t RawWrite(const void* buffer, uint32_t count) override {
        if (m_failWrites) return 0;
        m_bytes.append(static_cast<const char*>(buffer), count);
        return count;
    }
    std::string m_bytes;
    // Kept apart from the inherited position, so that a test can write and then read from the
    // first byte without seeking.
    size_t m_read = 0;
    bool m_failWrites = false;
};

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // Multiplying by 131 alone would repeat every 256 bytes. The slowly growing second term breaks
    // that up: byte 0 is 0, but byte 256 is 1, so data taken from a wrong offset shows in the
    // comparison.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

TEST(File, SwapComponentBytesFollowsTheLayout) {
    struct Case {
        std::vector<uint32_t> layout;
        std::string in, out;
    };
    // The layout is applied over and over until the bytes run out. With {2, 4}, "ab" turns into
    // "ba", "cdef" into "fedc", and then the 2 applies again to "gh". Sizes that are not swapped
    // still use up their bytes: with {3, 2}, "abc" stays, "de" becomes "ed" and "fgh" stays.
    const Case cases[] = {
        {{1}, "abcdefgh", "abcdefgh"},
        {{2}, "abcdefg", "badcfeg"},  // a partial component stays
        {{2, 4}, "abcdefghijkl", "bafedchglkji"},
        {{8}, "abcdefgh", "hgfedcba"},
        {{3, 2}, "abcdefgh", "abcedfgh"},  // 3 is not a swapped size
        {{0}, "abcd", "abcd"},
    };
    for (const Case& c : cases) {
        std::string bytes = c.in;
        tov::SwapComponentBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), c.layout.data(),
                                static_cast<uint32_t>(c.layout.size()));
        EXPECT_EQ(bytes, c.out) << c.in;
    }
}

// Written with swapping on (more than the 256-byte stack copy), the bytes land
// in the other order and read back to the same values.
TEST(File, SwappedComponentsRoundTrip) {
    // Packing makes each record exactly 6 bytes. With normal alignment there would be two bytes of
    // padding after the first field, and the layout {2, 4} would no longer line up with the
    // fields.
    struct Record {
        uint16_t small;
        uint32_t large;
    } __attribute__((packed));
    std::vector<Record> records;
    // Sixty records of 6 bytes make 360, which is enough to need more than one pass through a
    // 256-byte copy.
    for (uint32_t i = 0; i < 60; ++i) records.push_back({uint16_t(0x0102 + i), 0x03040506u + i});
    const uint32_t layout[] = {2, 4};
    uint32_t size = static_cast<uint32_t>(records.size() * sizeof(Record));

    MemoryFile file;
    file.SetSwapBytes(true);
    EXPECT_EQ(file.WriteComponents(records.data(), size, layout, 2), size);
    EXPECT_EQ(file.Tell(), static_cast<int32_t>(size));
    // The host is little-endian: 0x0102 lies in memory as 02 01, and swapping puts 01 02 into the
    // file.
    EXPECT_EQ(file.m_bytes.substr(0, 6), std::string("\x01\x02\x03\x04\x05\x06", 6));
    EXPECT_EQ(records[0].small, 0x0102);  // the caller's buffer is untouched

    std::vector<Record> back(records.size());
    EXPECT_EQ(file.ReadComponents(back.data(), size, layout, 2), size);
    EXPECT_EQ(std::memcmp(back.data(), records.data(), size), 0);

    file.SetSwapBytes(false);
    // The read above consumed everything, so the cursor goes back by hand. With swapping off, the
    // stored bytes 01 02 now load as 0x0201, which shows that the file really holds the other
    // order.
    file.m_read = 0;
    Record plain;
    file.Read(&plain, sizeof(plain));
    EXPECT_EQ(plain.small, 0x0201);
    EXPECT_EQ(plain.large, 0x06050403u);
}

TEST(File, GetLineDropsCarriageReturnsAndSplitsLongLines) {
    struct Case {
        std::string content;
        uint32_t size;
        std::vector<std::pair<std::string, uint32_t>> lines;  // text, bytes consumed
    };
    // The result counts the bytes consumed, including the newline and the dropped carriage
    // returns: "ab\r\n" gives "ab" and 4. This tells a blank line, which returns 1, from the end,
    // which returns 0. A buffer of 3 holds two characters and the terminator, so "abcdef\n" comes
    // in three pieces, and the newline left over is then read as an empty line. A buffer of 1 has
    // room for the terminator only and consumes nothing.
    const Case cases[] = {
        {"ab\r\ncd", 256, {{"ab", 4}, {"cd", 2}, {"", 0}}},
        {"abcdef\n", 3, {{"ab", 2}, {"cd", 2}, {"ef", 2}, {"", 1}, {"", 0}}},
        {"\n\nx", 8, {{"", 1}, {"", 1}, {"x", 1}}},
        {"a\rb\r\r\n", 8, {{"ab", 6}}},
        {"abc", 1, {{"", 0}, {"", 0}}},
    };
    for (const Case& c : cases) {
        MemoryFile file(c.content);
        for (const auto& [text, consumed] : c.lines) {
            char buffer[256];
            // The filler makes a missing terminator visible, since the text compared below would
            // then run on into the "z" characters.
            std::memset(buffer, 'z', sizeof(buffer));
            EXPECT_EQ(file.GetLine(buffer, c.size), consumed) << c.content;
            EXPECT_EQ(std::string(buffer), text) << c.content;
        }
    }
    MemoryFile file("abc");
    EXPECT_EQ(file.GetLine(nullptr, 0), 0u);
    EXPECT_EQ(file.Tell(), 0);
}

// The characters go out without a terminator, and the position advances only by what was really
// written, so it stays at 5 after the failure.
TEST(File, WriteCharsStopsAtAFailedWrite) {
    MemoryFile file;
    EXPECT_EQ(file.WriteChars("hello"), 5u);
    EXPECT_EQ(file.m_bytes, "hello");
    EXPECT_EQ(file.WriteChars(""), 0u);
    file.m_failWrites = true;
    EXPECT_EQ(file.WriteChars("more"), 0u);
    EXPECT_EQ(file.Tell(), 5);
}

TEST(File, CStringsRoundTripInBothByteOrders) {
    for (bool swap : {false, true}) {
        MemoryFile file;
        file.SetSwapBytes(swap);
        EXPECT_TRUE(file.WriteCString("riff"));
        EXPECT_TRUE(file.WriteCString(nullptr));
        EXPECT_TRUE(file.WriteCString(""));
        // Each string is a length of 4 bytes followed by its characters without a terminator: 8
        // bytes for "riff" and 4 each for the null and the empty one. Those two are stored alike,
        // so both come back as null.
        EXPECT_EQ(file.Tell(), 16);
        EXPECT_EQ(file.m_bytes.substr(0, 4),
                  swap ? std::string("\0\0\0\x04", 4) : std::string("\x04\0\0\0", 4));

        // Writing left the position at 16, the end of the data. It has to go back to the start, or
        // the reader would find nothing remaining.
        file.Seek(0, 0);
        char* text = file.ReadCString();
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "riff");
        // The string comes from the library's own allocator and belongs to the caller, who must
        // return it with tov::Free.
        tov::Free(text);
        EXPECT_EQ(file.ReadCString(), nullptr);
        EXPECT_EQ(file.ReadCString(), nullptr);
        EXPECT_EQ(file.ReadCString(), nullptr);  // at the end
    }
}

// A length read from the file is checked against what the file still holds
// before anything is allocated.
TEST(File, ReadCStringRefusesALengthBeyondTheFile) {
    struct Case {
        uint32_t length;
        size_t bytesAfter;
        bool accepted;
    };
    // Five bytes follow the length, so 5 is the largest value accepted. The biggest value covers
    // the case where adding one for a terminator would wrap to 0 in 32 bits.
    const Case cases[] = {
        {5, 5, true}, {6, 5, false}, {0x7FFFFFFF, 5, false}, {0xFFFFFFFF, 5, false}};
    for (const Case& c : cases) {
        std::string bytes(reinterpret_cast<const char*>(&c.length), 4);
        bytes += std::string(c.bytesAfter, 'q');
        MemoryFile file(bytes);
        char* text = file.ReadCString();
        EXPECT_EQ(text != nullptr, c.accepted) << c.length;
        if (text != nullptr) {
            EXPECT_EQ(std::string(text), std::string(c.length, 'q'));
        }
        // Refused cases arrive here with null, so this relies on tov::Free accepting it.
        tov::Free(text);
    }
}

class DefaultFile : public TempFolderTest {};

// Chunk sizes that cross the buffer edges in every way.
const uint32_t kWriteChunks[] = {1, 3, 17, 64, 200, 7, 4096, 2};
// The largest entry, 5000, sets the size of the chunk array in the read loop; a bigger one here
// needs a bigger array there.
const uint32_t kReadChunks[] = {2, 9, 100, 1, 33, 500, 5000, 4};

TEST_F(DefaultFile, ReadsBackWhatItWroteWhateverTheBuffers) {
    setenv("FV_FILES_ROOT", m_native.c_str(), 1);
    ASSERT_TRUE(tov::File::CreateDirectoryRecursive("%FV_FILES_ROOT%\\Nested\\Deeper\\"));
    const char* path = "%FV_FILES_ROOT%\\Nested/Deeper\\data.bin";
    const std::string data = Pattern(9000);
    struct Case {
        uint32_t writeBuffer, readBuffer;
        int32_t readKind;
    };
    // The sizes run from no buffer, through ones smaller than most chunks, to one that holds all
    // 9000 bytes. The text kinds must return the same bytes as the binary ones, without converting
    // line ends.
    const Case cases[] = {{0, 0, tov::kFileReadBinary},   {7, 5, tov::kFileReadBinary},
                          {4096, 64, tov::kFileReadText}, {64, 4096, tov::kFileReadBinary},
                          {13, 13, tov::kFileReadText},   {32768, 32768, tov::kFileReadBinary}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.writeBuffer << "/" << c.readBuffer << "/" << c.readKind);
        tov::File* out = tov::File::GetFile(path, tov::kFileWriteBinary, c.writeBuffer, false);
        ASSERT_NE(out, nullptr);
        size_t offset = 0;
        for (size_t i = 0; offset < data.size(); ++i) {
            // The last write is cut to what remains. Two rounds of the eight chunks give 8780
            // bytes, the next four bring 8865, and the final 200 shrinks to 135.
            uint32_t n = std::min<uint32_t>(kWriteChunks[i % 8], uint32_t(data.size() - offset));
            ASSERT_EQ(out->Write(data.data() + offset, n), n);
            offset += n;
            EXPECT_EQ(out->Tell(), static_cast<int32_t>(offset));
        }
        // The size must include bytes that are still waiting in the write buffer.
        EXPECT_EQ(out->GetSize(), data.size());
        // Deleting the file writes out what is buffered, so the content on disk can be compared
        // only after this.
        delete out;
        EXPECT_EQ(ReadNative("Nested/Deeper/data.bin"), data);

        tov::File* in = tov::File::GetFile(path, c.readKind, c.readBuffer, false);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->GetSize(), data.size());
        EXPECT_EQ(in->GetSize64(), data.size());
        std::string back;
        // The end must be reported right after the last byte. If it came later, the next read
        // would return 0 and fail the assertion below.
        for (size_t i = 0; !in->IsAtEnd(); ++i) {
            char chunk[5000];
            uint32_t n = in->Read(chunk, kReadChunks[i % 8]);
            ASSERT_GT(n, 0u);
            back.append(chunk, n);
            EXPECT_EQ(in->Tell(), static_cast<int32_t>(back.size()));
        }
        EXPECT_EQ(back, data);
        char extra;
        EXPECT_EQ(in->Read(&extra, 1), 0u);
        delete in;
    }
    unsetenv("FV_FILES_ROOT");
}

TEST_F(DefaultFile, SeeksInsideAndOutsideTheReadAhead) {
    const std::string data = Pattern(3000);
    WriteNative("seek.bin", data);
    tov::File* file =
        tov::File::GetFile(Windows("seek.bin").c_str(), tov::kFileReadBinary, 256, false);
    ASSERT_NE(file, nullptr);
    struct Step {
        int64_t offset;
        int32_t origin;
        int32_t expectedPosition;
    };
    // Every step reads 10 bytes after it, so "current" is 10 past the previous position.
    const Step steps[] = {{100, 0, 100},  {5, 1, 115},     {-50, 1, 75}, {2000, 1, 2085},
                          {-10, 2, 2990}, {-2500, 1, 500}, {0, 1, 510},  {0, 0, 0}};
    for (const Step& step : steps) {
        ASSERT_TRUE(file->Seek(step.offset, step.origin)) << step.offset;
        EXPECT_EQ(file->Tell(), step.expectedPosition);
        char bytes[10];
        ASSERT_EQ(file->Read(bytes, 10), 10u);
        EXPECT_EQ(std::string(bytes, 10), data.substr(step.expectedPosition, 10)) << step.offset;
    }
    EXPECT_TRUE(file->SeekRelative(-10));
    EXPECT_EQ(file->Tell(), 0);

    // Dropping the read-ahead in the middle of the buffer loses nothing.
    char bytes[20];
    ASSERT_EQ(file->Read(bytes, 20), 20u);
    EXPECT_TRUE(file->Flush());
    ASSERT_EQ(file->Read(bytes, 20), 20u);
    // The second read has to continue at byte 20, although the stream itself had already been read
    // further ahead.
    EXPECT_EQ(std::string(bytes, 20), data.substr(20, 20));
    delete file;
}

TEST_F(DefaultFile, FlushEachWriteWritesEveryCallThrough) {
    tov::File* file =
        tov::File::GetFile(Windows("log.txt").c_str(), tov::kFileWriteBinary, 4096, true);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write("abc", 3), 3u);
    // The file is still open here, so its content on disk shows that the write did not wait for
    // the 4096-byte buffer to fill.
    EXPECT_EQ(ReadNative("log.txt"), "abc");
    EXPECT_EQ(file->WriteChars("def"), 3u);
    EXPECT_EQ(ReadNative("log.txt"), "abcdef");
    delete file;

    // Without it the bytes wait in the buffer until a flush.
    file = tov::File::GetFile(Windows("buffered.txt").c_str(), tov::kFileWriteBinary, 4096, false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write("abc", 3), 3u);
    // Opening has already created the file, but the three bytes have not reached it yet.
    EXPECT_EQ(ReadNative("buffered.txt"), "");
    EXPECT_TRUE(file->Flush());
    EXPECT_EQ(ReadNative("buffered.txt"), "abc");
    delete file;
}

TEST_F(DefaultFile, AppendKindsKeepWhatWasThere) {
    WriteNative("append.txt", "one\n");
    tov::File* file =
        tov::File::GetFile(Windows("append.txt").c_str(), tov::kFileAppendText, 64, false);
    ASSERT_NE(file, nullptr);
    file->WriteChars("two\n");
    delete file;
    EXPECT_EQ(ReadNative("append.txt"), "one\ntwo\n");
}

// A full disk shows when the buffered bytes go out: the flush answers false
// and the file turns bad; later writes take nothing.
TEST_F(DefaultFile, AFailedWriteTurnsTheFileBad) {
    for (bool flushEachWrite : {false, true}) {
        // On Linux this device accepts being opened and fails every write as if the disk were
        // full.
        tov::File* file =
            tov::File::GetFile("\\dev\\full", tov::kFileWriteBinary, 16, flushEachWrite);
        ASSERT_NE(file, nullptr);
        // Ten bytes fit into the buffer of 16, so without flushing the error stays hidden until
        // Flush. With flushing it appears within this call, so the two runs may return different
        // counts and the result is not compared.
        file->Write("0123456789", 10);
        if (!flushEachWrite) {
            EXPECT_FALSE(file->Flush());
        }
        EXPECT_FALSE(file->IsGood());
        EXPECT_EQ(file->Write("x", 1), 0u);
        delete file;  // the stream is closed all the same
    }
}

TEST_F(DefaultFile, RefusesDirectoriesMissingFilesAndTheWrongDirection) {
    std::filesystem::create_directory(Native("folder"));
    // On Linux a folder can be opened for reading and fails only at the first read, so GetFile has
    // to turn it down itself.
    EXPECT_EQ(tov::File::GetFile(Windows("folder").c_str(), tov::kFileReadBinary, 0, false),
              nullptr);
    EXPECT_EQ(tov::File::GetFile(Windows("missing.bin").c_str(), tov::kFileReadBinary, 0, false),
              nullptr);

    WriteNative("data.bin", "abc");
    tov::File* file =
        tov::File::GetFile(Windows("data.bin").c_str(), tov::kFileReadBinary, 8, false);
    ASSERT_NE(file, nullptr);
    // A file opened for reading takes no bytes, and the content on disk is checked afterwards to
    // be unchanged.
    EXPECT_EQ(file->Write("x", 1), 0u);
    delete file;
    EXPECT_EQ(ReadNative("data.bin"), "abc");
}

}  // namespace
