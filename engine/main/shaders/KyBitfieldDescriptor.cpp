// Bit-field descriptors and the material descriptor's texture-coordinate fields.
#include "engine/main/shaders/KyBitfieldDescriptor.h"

#include <cstdio>
#include <cstring>

namespace {

// Where a field of an entry sits: its word and its lowest bit.
struct Place {
    uint32_t word;
    uint32_t bit;
};

}  // namespace

// m_puiWords points into m_kOwnedWords, so the vector must be declared before it and never
// resized. A copied pointer would still refer to the first object's words.
KyBitfieldDescriptor::KyBitfieldDescriptor(const KyFixedString& name, uint32_t wordCount)
    : m_kName(name), m_uiWordCount(wordCount), m_kOwnedWords(wordCount, 0), m_puiWords(m_kOwnedWords.data()) {}

KyBitfieldDescriptor::KyBitfieldDescriptor(const KyFixedString& name, uint32_t* words, uint32_t wordCount)
    : m_kName(name), m_uiWordCount(wordCount), m_puiWords(words) {}

void KyBitfieldDescriptor::CopyWords(const KyBitfieldDescriptor& other) {
    // Copying four words into a five-word descriptor leaves its fifth as it was.
    const uint32_t count = m_uiWordCount < other.m_uiWordCount ? m_uiWordCount : other.m_uiWordCount;
    for (uint32_t i = 0; i < count; ++i) m_puiWords[i] = other.m_puiWords[i];
}

bool KyBitfieldDescriptor::AppendKeyText(char* buffer, uint32_t size) const {
    // The buffer must already hold terminated text.
    const size_t start = std::strlen(buffer);
    // Eight digits a word and a separator between words.
    const size_t needed = m_uiWordCount == 0 ? 0 : m_uiWordCount * 9 - 1;
    // Four words need 4 * 9 - 1 = 35 characters and one terminator.
    if (start + needed + 1 > size) return false;
    char* out = buffer + start;
    for (uint32_t i = 0; i < m_uiWordCount; ++i)
        out += std::snprintf(out, 10, i + 1 < m_uiWordCount ? "%.8X-" : "%.8X", m_puiWords[i]);
    *out = '\0';
    return true;
}

void KyMaterialDescriptor::SetTexCoordEntry(uint32_t entry, uint32_t uvSet, uint32_t flag) {
    if (entry >= kTexCoordEntries || GetWordCount() < 4) return;
    // Entry 5 lands in word 2 at bit 28, entry 6 in word 3 at bit 0.
    const Place place = entry < 6 ? Place{2, 8 + 4 * entry} : Place{3, 4 * (entry - 6)};
    uint32_t& word = GetWords()[place.word];
    // Clears the old set and flag together, since the next line only adds bits.
    word &= ~(0xFu << place.bit);
    // Entry 1 with set 2 and flag 1 gives 0x2000 | 0x8000 = 0xA000.
    word |= (uvSet << place.bit) | (flag << (place.bit + 3));
}
