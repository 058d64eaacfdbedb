// Bit-field descriptors: a class name and a few 32-bit words of packed
// fields, the keys by which materials share shaders and programs. Material
// descriptors own their words; the standard program descriptors
// (materials/KyStandardProgramDescriptor.h) own theirs or work on words
// their material keeps.
//
// Texture-coordinate entries 0 to 11 live at fixed places in the words of
// the standard descriptors; an entry past 11 is ignored. The setters shift
// their values into place unmasked: callers pass UV sets 0 to 7 (0 to 15
// for the pixel program's map sets) and flags 0 or 1.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KySharedObject.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

class KyBitfieldDescriptor {
public:
    static constexpr uint32_t kTexCoordEntries = 12;

    // Owned words, all 0.
    KyBitfieldDescriptor(const KyFixedString& name, uint32_t wordCount);
    // The caller's words, which must outlive the descriptor.
    KyBitfieldDescriptor(const KyFixedString& name, uint32_t* words, uint32_t wordCount);
    virtual ~KyBitfieldDescriptor() = default;
    KyBitfieldDescriptor(const KyBitfieldDescriptor&) = delete;
    KyBitfieldDescriptor& operator=(const KyBitfieldDescriptor&) = delete;

    const KyFixedString& GetName() const { return m_kName; }
    void SetName(const KyFixedString& name) { m_kName = name; }
    uint32_t GetWordCount() const { return m_uiWordCount; }
    uint32_t* GetWords() { return m_puiWords; }
    const uint32_t* GetWords() const { return m_puiWords; }
    // Word by word, over the shorter count.
    void CopyWords(const KyBitfieldDescriptor& other);

    // Same name handle and the same words over the shorter count. In line:
    // every drawn object's shader lookup compares descriptors. The words
    // first: descriptors of one material share their name.
    bool IsEqual(const KyBitfieldDescriptor& other) const {
        const uint32_t count = m_uiWordCount < other.m_uiWordCount ? m_uiWordCount : other.m_uiWordCount;
        for (uint32_t i = 0; i < count; ++i)
            if (m_puiWords[i] != other.m_puiWords[i]) return false;
        return m_kName == other.m_kName;
    }
    // Appends the words as "%.8X" joined by "-"; false, with the buffer
    // unchanged, when they do not fit.
    bool AppendKeyText(char* buffer, uint32_t size) const;

private:
    KyFixedString m_kName;
    uint32_t m_uiWordCount;
    std::vector<uint32_t, tov::StdAllocator<uint32_t>> m_kOwnedWords;
    uint32_t* m_puiWords;
};

// The counted descriptor of a fragment material.
class KyMaterialDescriptor : public KySharedObject, public KyBitfieldDescriptor {
public:
    // Four zeroed words and no name.
    KyMaterialDescriptor() : KyMaterialDescriptor(4) {}
    // The standard and shadow-write materials' form takes five.
    explicit KyMaterialDescriptor(uint32_t wordCount) : KyBitfieldDescriptor(KyFixedString(), wordCount) {}

    // Entries 0 to 5 in word 2 from bit 8 + 4n, 6 to 11 in word 3 from bit
    // 4(n - 6): a 3-bit UV set with a 1-bit flag above it.
    void SetTexCoordEntry(uint32_t entry, uint32_t uvSet, uint32_t flag);
};
