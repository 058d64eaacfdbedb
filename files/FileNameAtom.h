// Shared, MD5-keyed records of path names. The digest is also the key by which
// every archive backend finds its members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "files/CountedPtr.h"
#include "tov/Memory/Memory.h"

// The 16-byte MD5 digest of a name's bytes (no terminator).
struct FileNameDigest {
    uint8_t bytes[16] = {};

    bool operator==(const FileNameDigest& other) const {
        return std::memcmp(bytes, other.bytes, sizeof(bytes)) == 0;
    }
    // The 32-bit bucket hash: the digest is already uniform, so its first
    // four bytes serve.
    uint32_t BucketHash() const {
        uint32_t hash;
        std::memcpy(&hash, bytes, sizeof(hash));
        return hash;
    }
};

struct FileNameDigestHash {
    size_t operator()(const FileNameDigest& digest) const { return digest.BucketHash(); }
};

template <typename Value>
using FileNameDigestMap =
    std::unordered_map<FileNameDigest, Value, FileNameDigestHash, std::equal_to<FileNameDigest>,
                       tov::StdAllocator<std::pair<const FileNameDigest, Value>>>;

FileNameDigest ComputeFileNameDigest(const void* bytes, size_t length);

class FileNameAtom {
public:
    TOV_DECLARE_ALLOCATION

    // Finds or creates the atom of the text (length -1: up to the NUL) and
    // returns it with one reference added for the caller.
    static FileNameAtom* Intern(const char* text, int32_t length = -1);

    // Counts change under the table lock; the last release frees the atom.
    void AddRef();
    void Release();

    const char* GetText() const { return m_text; }
    int32_t GetLength() const { return m_length; }
    const FileNameDigest& GetDigest() const { return m_digest; }
    int32_t GetRefCount() const;

private:
    friend class FileNameAtomTable;
    FileNameAtom(const char* text, int32_t length, const FileNameDigest& digest);
    ~FileNameAtom();

    char* m_text = nullptr;
    int32_t m_length = 0;
    uint32_t m_bucketHash = 0;
    FileNameDigest m_digest;
    int32_t m_refCount = 0;  // guarded by the table lock
};

using FileNameAtomPtr = CountedPtr<FileNameAtom>;

// The one process-wide pool of atoms.
class FileNameAtomTable {
public:
    // Before the first file system is made; interns and holds the empty atom.
    static void Init();
    // After the last file system is gone.
    static void Shutdown();
    // Atoms alive, the empty atom included; 0 when the table is not there.
    static size_t GetAtomCount();
};

// Replaces atom with the atom of the component at cursor (the bytes up to the
// next '/' or '\' or the end) and moves the cursor past it and one separator;
// false when the cursor is at the end of the string.
bool SplitNextPathComponent(const char*& cursor, FileNameAtomPtr& atom);
