// Data blocks, allocation groups, the search path and the texture table.
#include "engine/main/stream/KyStreamParts.h"

#include <cstring>
#include <vector>

#include "engine/main/object/KyObject.h"
#include "engine/main/system/KyFilePath.h"
#include "tov/Files/FilePath.h"
#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

// ---- Data blocks

KyStreamDataBlock::KyStreamDataBlock(uint32_t tag, const void* bytes, uint32_t size)
    : m_tag(tag), m_size(0) {
    if (size == 0) return;
    m_data = static_cast<uint8_t*>(tov::Malloc(size));
    // m_size stays 0 when the allocation fails. Create compares it with the requested size to
    // notice this, and an empty block passes that test because 0 equals 0.
    if (m_data == nullptr) return;
    m_size = size;
    // With null bytes the block keeps its size but its contents stay unset, for the caller to fill
    // through GetData.
    if (bytes != nullptr) std::memcpy(m_data, bytes, size);
}

KyStreamDataBlock::~KyStreamDataBlock() {
    tov::Free(m_data);
}

KyStreamDataBlock* KyStreamDataBlock::Create(uint32_t tag, const void* bytes, uint32_t size) {
    auto* block = new (std::nothrow) KyStreamDataBlock(tag, bytes, size);
    if (block != nullptr && block->m_size != size) {
        delete block;
        return nullptr;
    }
    return block;
}

// ---- Allocation groups

KyAllocationGroup::KyAllocationGroup(uint32_t size) : m_size(size) {
    // m_size keeps the requested size even when Malloc fails; IsValid tells that case by a
    // non-zero size with a null block.
    if (size > 0) m_block = static_cast<uint8_t*>(tov::Malloc(size));
}

KyAllocationGroup::~KyAllocationGroup() {
    tov::Free(m_block);
}

void* KyAllocationGroup::Take(uint32_t count) {
    // Compares with what is left, since m_fill + count could wrap around 32 bits. With a size of
    // 100 and 60 taken, 40 more fit and 41 give null. Pieces are packed without alignment padding.
    if (m_block == nullptr || count > m_size - m_fill) return nullptr;
    void* taken = m_block + m_fill;
    m_fill += count;
    return taken;
}

// ---- Search path

namespace {

void CopyPath(char* out, uint32_t size, const char* path) {
    std::strncpy(out, path, size - 1);
    out[size - 1] = '\0';
}

}  // namespace

void KySearchPath::SetFilePath(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        m_filePath[0] = '\0';
        return;
    }
    CopyPath(m_filePath, sizeof(m_filePath), path);
    tov::FilePath::Standardize(m_filePath);
}

void KySearchPath::SetReferencePath(const char* path) {
    m_referencePath[0] = '\0';
    if (path == nullptr) return;
    // The splitter takes whatever follows the last separator as the file name, so a folder must
    // end in one: "C:\game\" has the directory "\game\", but "C:\game" only "\".
    KyFilePath split(path);
    split.SetFileName("");
    split.SetExtension("");
    if (!split.MakePath(m_referencePath, sizeof(m_referencePath))) m_referencePath[0] = '\0';
    tov::FilePath::Standardize(m_referencePath);
}

bool KySearchPath::GetNextSearchPath(char* buffer, uint32_t size) {
    if (buffer == nullptr || m_step >= 4) return false;
    KyFilePath split(m_filePath);
    // The step advances before the path is composed, so a candidate that does not fit is answered
    // with true and an empty buffer, and the next call moves on.
    const uint32_t step = m_step++;
    if (step == 1) {
        split.SetDrive("");
        split.SetDirectory("");
    } else if (step == 2 || step == 3) {
        KyFilePath reference(m_referencePath);
        // The stored directory must be copied to the sub-folder before SetDirectory overwrites it.
        // In step 2, "tex\sky.dds" with the reference "C:\game\" composes "C:\game\tex\sky.dds".
        split.SetSubDirectory(step == 2 ? split.GetDirectory() : "");
        split.SetDrive(reference.GetDrive());
        split.SetDirectory(reference.GetDirectory());
    }
    if (!split.GetPath(buffer, size)) {
        buffer[0] = '\0';
        return true;
    }
    tov::FilePath::Standardize(buffer);
    return true;
}

// ---- Texture table

namespace {

KySharedTextureTable::SearchFunction s_searchAll = nullptr;

tov::CriticalSection& TextureTableLock() {
    static tov::CriticalSection lock;
    return lock;
}

}  // namespace

uintptr_t KySharedTextureTable::KeyTraits::Hash(const KyFixedString& key) {
    return key.Exists() ? KyStringHashTraits::Hash(key.GetText()) : 0;
}

bool KySharedTextureTable::KeyTraits::Equal(const KyFixedString& a, const KyFixedString& b) {
    return a == b;
}

KySharedTextureTable::KySharedTextureTable(bool searchAllTextures)
    : m_searchAllTextures(searchAllTextures) {}

KySharedTextureTable::~KySharedTextureTable() {
    tov::ScopedLock hold(TextureTableLock());
    m_textures.ForEach([](const KyFixedString&, KyObject* texture) { texture->DecRefCount(); });
    m_textures.RemoveAll();
}

KyPointer<KyObject> KySharedTextureTable::GetTexture(const char* fileName, KyObject* skip) {
    if (fileName == nullptr) return nullptr;
    tov::ScopedLock hold(TextureTableLock());
    KyObject* texture = nullptr;
    // A name whose entry is `skip` gives null at once, without going on to the search of all
    // textures.
    if (m_textures.GetAt(KyFixedString(fileName), texture)) return texture != skip ? KyPointer<KyObject>(texture) : nullptr;
    return m_searchAllTextures && s_searchAll != nullptr ? KyPointer<KyObject>(s_searchAll(fileName, skip)) : nullptr;
}

void KySharedTextureTable::SetSearchAllFunction(SearchFunction search) {
    s_searchAll = search;
}

void KySharedTextureTable::SetTexture(const char* fileName, KyObject* texture) {
    if (fileName == nullptr || texture == nullptr) return;
    tov::ScopedLock hold(TextureTableLock());
    const KyFixedString key(fileName);
    KyObject* old = nullptr;
    const bool hadOld = m_textures.GetAt(key, old);
    // The new reference is taken first and the old one dropped last. Setting the same texture
    // again then moves its count from 1 to 2 and back; the other order would free it at 0.
    texture->IncRefCount();
    if (!m_textures.SetAt(key, texture)) {
        texture->DecRefCount();
        return;
    }
    if (hadOld) old->DecRefCount();
}

void KySharedTextureTable::PurgeUnused() {
    tov::ScopedLock hold(TextureTableLock());
    // The names are collected first, because removing entries inside ForEach would change the map
    // while it is being walked.
    std::vector<KyFixedString> unused;
    m_textures.ForEach([&unused](const KyFixedString& name, KyObject* texture) {
        if (texture->GetRefCount() <= 1) unused.push_back(name);
    });
    for (const KyFixedString& name : unused) {
        KyObject* texture = nullptr;
        m_textures.GetAt(name, texture);
        // The entry leaves the map before the release, which may destroy the texture, so the map
        // never holds a dead pointer.
        m_textures.RemoveAt(name);
        texture->DecRefCount();
    }
}
