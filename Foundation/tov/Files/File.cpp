// The file object's byte-order layer, its line and string helpers, and the
// four hooks through which the foundation reaches files and directories.
#include "tov/Files/File.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "tov/Files/DefaultFileHooks.h"
#include "tov/Files/FilePath.h"

namespace tov {
namespace {

// Swapped writes go through a copy: on the stack up to this size.
constexpr uint32_t kStackCopySize = 256;

// Installed once at start-up before other threads exist; atomics keep late
// readers on other threads well defined all the same.
std::atomic<File::GetFileHook> s_getFileHook{&DefaultGetFile};
std::atomic<File::AccessHook> s_accessHook{&DefaultAccess};
std::atomic<File::DirectoryExistsHook> s_directoryExistsHook{&DefaultDirectoryExists};
std::atomic<File::CreateDirectoryHook> s_createDirectoryHook{&DefaultCreateDirectory};

uint32_t PlainRead(File* file, void* buffer, uint32_t count, const uint32_t*, uint32_t) {
    return file->RawRead(buffer, count);
}

uint32_t PlainWrite(File* file, const void* buffer, uint32_t count, const uint32_t*, uint32_t) {
    return file->RawWrite(buffer, count);
}

uint32_t SwappingRead(File* file, void* buffer, uint32_t count, const uint32_t* componentSizes,
                      uint32_t componentCount) {
    uint32_t read = file->RawRead(buffer, count);
    SwapComponentBytes(buffer, read, componentSizes, componentCount);
    return read;
}

uint32_t SwappingWrite(File* file, const void* buffer, uint32_t count,
                       const uint32_t* componentSizes, uint32_t componentCount) {
    uint8_t stackCopy[kStackCopySize];
    uint8_t* copy = stackCopy;
    if (count > kStackCopySize) {
        copy = static_cast<uint8_t*>(Malloc(count));
        if (copy == nullptr) return 0;
    }
    std::memcpy(copy, buffer, count);
    SwapComponentBytes(copy, count, componentSizes, componentCount);
    uint32_t written = file->RawWrite(copy, count);
    if (copy != stackCopy) Free(copy);
    return written;
}

}  // namespace

void SwapComponentBytes(void* buffer, uint32_t count, const uint32_t* componentSizes,
                        uint32_t componentCount) {
    if (buffer == nullptr || componentSizes == nullptr || componentCount == 0) return;
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint32_t offset = 0;
    for (uint32_t index = 0;; index = (index + 1) % componentCount) {
        uint32_t size = componentSizes[index];
        // A size of 0 would never advance.
        if (size == 0 || size > count - offset) return;
        if (size == 2 || size == 4 || size == 8)
            std::reverse(bytes + offset, bytes + offset + size);
        offset += size;
    }
}

File::File() : m_readFunction(&PlainRead), m_writeFunction(&PlainWrite) {}

File::~File() = default;

bool File::SeekRelative(int32_t offset) {
    return Seek(offset, 1);
}

uint32_t File::Read(void* buffer, uint32_t count) {
    static const uint32_t kBytes = 1;
    return ReadComponents(buffer, count, &kBytes, 1);
}

uint32_t File::Write(const void* buffer, uint32_t count) {
    static const uint32_t kBytes = 1;
    return WriteComponents(buffer, count, &kBytes, 1);
}

void File::SetSwapBytes(bool swap) {
    m_swapBytes = swap;
    m_readFunction = swap ? &SwappingRead : &PlainRead;
    m_writeFunction = swap ? &SwappingWrite : &PlainWrite;
}

bool File::IsAtEnd() {
    return IsGood() && static_cast<int64_t>(GetSize()) == Tell();
}

uint32_t File::ReadComponents(void* buffer, uint32_t count, const uint32_t* componentSizes,
                              uint32_t componentCount) {
    uint32_t read = m_readFunction(this, buffer, count, componentSizes, componentCount);
    m_position += static_cast<int32_t>(read);
    return read;
}

uint32_t File::WriteComponents(const void* buffer, uint32_t count, const uint32_t* componentSizes,
                               uint32_t componentCount) {
    uint32_t written = m_writeFunction(this, buffer, count, componentSizes, componentCount);
    m_position += static_cast<int32_t>(written);
    return written;
}

uint32_t File::GetLine(char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = '\0';
    if (size < 2) return 0;
    uint32_t consumed = 0;
    uint32_t stored = 0;
    while (stored < size - 1) {
        char byte;
        if (Read(&byte, 1) != 1) break;
        ++consumed;
        if (byte == '\n') break;
        if (byte == '\r') continue;
        buffer[stored++] = byte;
    }
    buffer[stored] = '\0';
    return consumed;
}

uint32_t File::WriteChars(const char* text) {
    if (text == nullptr) return 0;
    uint32_t written = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (Write(c, 1) != 1) break;
        ++written;
    }
    return written;
}

bool File::WriteCString(const char* text) {
    static const uint32_t kLengthLayout = 4;
    uint32_t length = text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0;
    if (WriteComponents(&length, 4, &kLengthLayout, 1) != 4) return false;
    return length == 0 || Write(text, length) == length;
}

char* File::ReadCString() {
    static const uint32_t kLengthLayout = 4;
    uint32_t length = 0;
    if (ReadComponents(&length, 4, &kLengthLayout, 1) != 4 || length == 0) return nullptr;
    // The length comes from the file: never allocate more than the file still holds.
    int64_t remaining = static_cast<int64_t>(GetSize()) - Tell();
    if (static_cast<int64_t>(length) > remaining) return nullptr;
    auto* text = static_cast<char*>(Malloc(static_cast<size_t>(length) + 1));
    if (text == nullptr) return nullptr;
    if (Read(text, length) != length) {
        Free(text);
        return nullptr;
    }
    text[length] = '\0';
    return text;
}

File* File::GetFile(const char* path, int32_t kind, uint32_t bufferSize, bool flushEachWrite) {
    return s_getFileHook.load(std::memory_order_acquire)(path, kind, bufferSize, flushEachWrite);
}

bool File::Access(const char* path, int32_t mode) {
    return s_accessHook.load(std::memory_order_acquire)(path, mode);
}

bool File::DirectoryExists(const char* path) {
    return s_directoryExistsHook.load(std::memory_order_acquire)(path);
}

bool File::CreateDirectory(const char* path) {
    return s_createDirectoryHook.load(std::memory_order_acquire)(path);
}

bool File::CreateDirectoryRecursive(const char* path) {
    if (path == nullptr) return false;
    if (DirectoryExists(path)) return true;
    size_t length = std::strlen(path);
    if (length > kMaxPath) return false;
    char copy[kMaxPath + 1];
    std::memcpy(copy, path, length + 1);
    FilePath::Standardize(copy);

    // Only the folders below the root are made: skip a drive "X:", a server
    // name after "\\", or the separators of a rooted path.
    size_t start = 0;
    if (std::isalpha(static_cast<unsigned char>(copy[0])) && copy[1] == ':') {
        start = 2;
    } else if (copy[0] == '\\' && copy[1] == '\\') {
        start = 2;
        while (copy[start] != '\0' && copy[start] != '\\') ++start;
    }
    while (copy[start] == '\\') ++start;

    for (size_t i = start; copy[i] != '\0'; ++i) {
        if (copy[i] != '\\') continue;
        copy[i] = '\0';
        bool made = DirectoryExists(copy) || CreateDirectory(copy);
        copy[i] = '\\';
        if (!made) return false;
    }
    return DirectoryExists(copy) || CreateDirectory(copy);
}

void File::SetGetFileHook(GetFileHook hook) {
    s_getFileHook.store(hook != nullptr ? hook : &DefaultGetFile, std::memory_order_release);
}

File::GetFileHook File::GetGetFileHook() {
    return s_getFileHook.load(std::memory_order_acquire);
}

void File::SetAccessHook(AccessHook hook) {
    s_accessHook.store(hook != nullptr ? hook : &DefaultAccess, std::memory_order_release);
}

File::AccessHook File::GetAccessHook() {
    return s_accessHook.load(std::memory_order_acquire);
}

void File::SetDirectoryExistsHook(DirectoryExistsHook hook) {
    s_directoryExistsHook.store(hook != nullptr ? hook : &DefaultDirectoryExists,
                                std::memory_order_release);
}

File::DirectoryExistsHook File::GetDirectoryExistsHook() {
    return s_directoryExistsHook.load(std::memory_order_acquire);
}

void File::SetCreateDirectoryHook(CreateDirectoryHook hook) {
    s_createDirectoryHook.store(hook != nullptr ? hook : &DefaultCreateDirectory,
                                std::memory_order_release);
}

File::CreateDirectoryHook File::GetCreateDirectoryHook() {
    return s_createDirectoryHook.load(std::memory_order_acquire);
}

}  // namespace tov
