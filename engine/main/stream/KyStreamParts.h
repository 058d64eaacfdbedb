// The records a KyStream keeps beside its objects: tagged data blocks,
// allocation groups, the search path of referenced files and the table of
// textures already loaded.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTHashMap.h"
#include "engine/main/object/KySharedObject.h"
#include "tov/Strings/InternedString.h"

class KyObject;

// One tagged block of bytes of a file's data-block section.
class KyStreamDataBlock : public KySharedObject {
public:
    // The bytes are copied; an empty block holds none.
    KyStreamDataBlock(uint32_t tag, const void* bytes, uint32_t size);
    ~KyStreamDataBlock() override;

    // Null when the bytes could not be had (the size is then 0).
    static KyStreamDataBlock* Create(uint32_t tag, const void* bytes, uint32_t size);

    uint32_t GetTag() const { return m_tag; }
    uint32_t GetSize() const { return m_size; }
    const uint8_t* GetData() const { return m_data; }
    uint8_t* GetData() { return m_data; }

private:
    uint32_t m_tag;
    uint32_t m_size;
    uint8_t* m_data = nullptr;
};

// A block from which the objects of one group carve their arrays. Counted:
// the objects that took arrays from it hold it after the stream is gone.
class KyAllocationGroup : public KySharedObject {
public:
    explicit KyAllocationGroup(uint32_t size);
    ~KyAllocationGroup() override;

    uint32_t GetSize() const { return m_size; }
    void SetSize(uint32_t size) { m_size = size; }
    // Whether the block could be had (always for size 0).
    bool IsValid() const { return m_size == 0 || m_block != nullptr; }
    // Takes `count` bytes of the block; null when they are not left.
    void* Take(uint32_t count);

private:
    uint32_t m_size;
    uint8_t* m_block = nullptr;
    uint32_t m_fill = 0;
};

// The places a referenced file (a texture's image) is looked for, in turn:
// the path as stored; its name alone; the reference folder with the stored
// directory below it; the reference folder alone.
class KySearchPath {
public:
    static constexpr uint32_t kMaxPath = 259;

    KySearchPath() = default;
    virtual ~KySearchPath() = default;
    TOV_DECLARE_ALLOCATION

    // Null or empty clears it.
    void SetFilePath(const char* path);
    // Keeps the drive and directory of the path.
    void SetReferencePath(const char* path);
    virtual void Reset() { m_step = 0; }
    // The next candidate; false after the fourth, until Reset.
    virtual bool GetNextSearchPath(char* buffer, uint32_t size);

private:
    char m_filePath[kMaxPath + 1] = {};
    char m_referencePath[kMaxPath + 1] = {};
    uint32_t m_step = 0;
};

// The textures already loaded, by image file name.
class KyTextureTable : public KySharedObject {
public:
    // The texture under the name, or null; `skip` is never answered. The
    // reference is taken under the table's lock, so a purge on another
    // thread cannot free the texture before the caller holds it.
    virtual KyPointer<KyObject> GetTexture(const char* fileName, KyObject* skip) = 0;
    virtual void SetTexture(const char* fileName, KyObject* texture) = 0;
    // Drops the textures that only the table still holds.
    virtual void PurgeUnused() = 0;
};

// The table a stream creates, also shared between streams. Its operations
// hold one process-wide lock: the asset loader thread loads through it.
class KySharedTextureTable : public KyTextureTable {
public:
    explicit KySharedTextureTable(bool searchAllTextures = false);
    ~KySharedTextureTable() override;

    KyPointer<KyObject> GetTexture(const char* fileName, KyObject* skip) override;
    void SetTexture(const char* fileName, KyObject* texture) override;
    void PurgeUnused() override;
    // With search-all set, a name the table lacks is looked for among all
    // the engine's live source textures (ignoring case) through the search
    // the texture module installs at start-up.
    void SetSearchAllTextures(bool searchAll) { m_searchAllTextures = searchAll; }
    bool GetSearchAllTextures() const { return m_searchAllTextures; }
    uint32_t GetCount() const { return m_textures.GetCount(); }

    using SearchFunction = KyObject* (*)(const char* fileName, KyObject* skip);
    // Module start-up and shutdown only.
    static void SetSearchAllFunction(SearchFunction search);

private:
    struct KeyTraits {
        static uintptr_t Hash(const KyFixedString& key);
        static bool Equal(const KyFixedString& a, const KyFixedString& b);
    };
    // Each value holds one reference.
    KyTHashMap<KyFixedString, KyObject*, KeyTraits> m_textures{37};
    bool m_searchAllTextures;
};
