// The foundation's file object, and the four replaceable hooks through which
// every file of the foundation is opened, tested and every directory made.
#pragma once

#include <bit>
#include <cstdint>

#include "tov/Memory/Memory.h"

namespace tov {

class File;

// Move `count` bytes between the file and `buffer`. `componentSizes` lists how
// the buffer is laid out ({4}: UInt32s, {2, 4}: alternating UInt16 and UInt32,
// {1}: bytes), so that the swapping forms can reverse each component. They
// answer the bytes moved and leave the position count to their caller.
using FileReadFunction = uint32_t (*)(File* file, void* buffer, uint32_t count,
                                      const uint32_t* componentSizes, uint32_t componentCount);
using FileWriteFunction = uint32_t (*)(File* file, const void* buffer, uint32_t count,
                                       const uint32_t* componentSizes, uint32_t componentCount);

// Open kinds of GetFile and of the default file. Kinds other than these five
// append in binary.
enum FileOpenKind : int32_t {
    kFileReadBinary = 0,
    kFileWriteBinary = 1,
    kFileAppendBinary = 2,
    kFileReadText = 3,
    kFileWriteText = 4,
    kFileAppendText = 5,
};

// Reverses, in place, every whole component of 2, 4 or 8 bytes of the layout
// that `componentSizes` repeats over `count` bytes; other sizes stay as they are.
void SwapComponentBytes(void* buffer, uint32_t count, const uint32_t* componentSizes,
                        uint32_t componentCount);

class File {
public:
    TOV_DECLARE_ALLOCATION

    using GetFileHook = File* (*)(const char* path, int32_t kind, uint32_t bufferSize,
                                  bool flushEachWrite);
    using AccessHook = bool (*)(const char* path, int32_t mode);
    using DirectoryExistsHook = bool (*)(const char* path);
    using CreateDirectoryHook = bool (*)(const char* path);

    // Tells file readers whether they run on a big-endian host.
    static constexpr bool kHostIsBigEndian = std::endian::native == std::endian::big;
    // Longest path, in bytes without the terminator, that directory creation takes.
    static constexpr uint32_t kMaxPath = 260;

    File();
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    virtual bool IsGood() const = 0;
    // From the current position.
    virtual bool SeekRelative(int32_t offset);
    virtual int32_t Tell() const { return m_position; }
    // Through the read/write function with component size 1, counted in the position.
    virtual uint32_t Read(void* buffer, uint32_t count);
    virtual uint32_t Write(const void* buffer, uint32_t count);
    // Chooses the swapping or the plain read and write functions.
    virtual void SetSwapBytes(bool swap);
    virtual bool Flush() { return true; }
    // origin 0 start, 1 current, 2 end; answers whether the file is still good.
    virtual bool Seek(int64_t offset, int32_t origin) = 0;
    virtual uint32_t GetSize() = 0;
    virtual uint64_t GetSize64() { return GetSize(); }
    virtual bool IsAtEnd();
    virtual uint32_t RawRead(void* buffer, uint32_t count) = 0;
    virtual uint32_t RawWrite(const void* buffer, uint32_t count) = 0;

    bool IsSwappingBytes() const { return m_swapBytes; }
    // The read or write function with a layout, counted in the position.
    uint32_t ReadComponents(void* buffer, uint32_t count, const uint32_t* componentSizes,
                            uint32_t componentCount);
    uint32_t WriteComponents(const void* buffer, uint32_t count, const uint32_t* componentSizes,
                             uint32_t componentCount);

    // Reads one line: '\n' ends it and is not stored, '\r' bytes are dropped,
    // at most size - 1 bytes are stored and the text is NUL-terminated. Answers
    // the bytes consumed (0 at the end of the data).
    uint32_t GetLine(char* buffer, uint32_t size);
    // Writes the text's bytes up to its NUL or a failed write; answers the count.
    uint32_t WriteChars(const char* text);
    // A UInt32 length (0 for null; swapped with the file) and then the bytes.
    bool WriteCString(const char* text);
    // Reads what WriteCString wrote into a new tov::Malloc block with a NUL;
    // null for length 0, for a length beyond the rest of the file, or a short read.
    char* ReadCString();

    // ---- The hooks. Setting null restores the default.
    static File* GetFile(const char* path, int32_t kind, uint32_t bufferSize, bool flushEachWrite);
    static bool Access(const char* path, int32_t mode);
    static bool DirectoryExists(const char* path);
    // Creates one directory.
    static bool CreateDirectory(const char* path);
    // Creates every missing directory of the path; true when it exists afterwards.
    static bool CreateDirectoryRecursive(const char* path);

    static void SetGetFileHook(GetFileHook hook);
    static GetFileHook GetGetFileHook();
    static void SetAccessHook(AccessHook hook);
    static AccessHook GetAccessHook();
    static void SetDirectoryExistsHook(DirectoryExistsHook hook);
    static DirectoryExistsHook GetDirectoryExistsHook();
    static void SetCreateDirectoryHook(CreateDirectoryHook hook);
    static CreateDirectoryHook GetCreateDirectoryHook();

protected:
    // The offset the caller sees; Read, Write and the component forms add to it,
    // Seek implementations set it.
    int32_t m_position = 0;
    FileReadFunction m_readFunction;
    FileWriteFunction m_writeFunction;
    bool m_swapBytes = false;
};

}  // namespace tov
