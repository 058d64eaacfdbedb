// KyPoseBuffer: layout from the binding, growth, flags and copies.
#include "engine/animation/pose/KyPoseBuffer.h"

#include <cstring>
#include <new>

#include "tov/Memory/Memory.h"

namespace {

// Stores one pose as a flag word per channel plus a single block of values, both grouped by type
// and sized from the binding. Layout creates the storage for the constructor and for Grow, while
// CopyTo reproduces the existing layout of another buffer. Accessors turn a handle into a type
// group and an index, and check the index against the counts taken at layout time. A buffer older
// than its binding therefore stays usable, and newer channels read as absent until Grow runs. The
// valid count must follow each change of a valid bit.
constexpr uint32_t kTypeCount = KyPoseBinding::kTypeCount;

}  // namespace

KY_IMPLEMENT_RTTI(KyPoseBuffer, KyObject)
KY_IMPLEMENT_CLONING(KyPoseBuffer)

uint32_t KyPoseBuffer::ItemSize(uint32_t typeIndex) {
    // Colour, bool, float, point3, rotation in 32-bit words; the
    // referenced record holds pointers.
    static constexpr uint32_t kSizes[kTypeCount] = {16, 4, 4, 12, 16, sizeof(ReferencedItem)};
    return typeIndex < kTypeCount ? kSizes[typeIndex] : 0;
}

KyPoseBuffer::KyPoseBuffer(KyPoseBinding* binding) : m_spBinding(binding) {
    if (binding == nullptr) return;
    Layout(m_pucBlock, m_puiFlags);
}

KyPoseBuffer::~KyPoseBuffer() {
    Free();
}

// Releases only the storage. The counts and item pointers keep their old values; the two pointers
// are nulled because CopyTo can call this a second time on its failure path.
void KyPoseBuffer::Free() {
    tov::AlignedFree(m_pucBlock);
    delete[] m_puiFlags;
    m_pucBlock = nullptr;
    m_puiFlags = nullptr;
}

// Takes the binding's counts and makes a zeroed block and flag array for
// them (null when there are no channels or memory is out).
void KyPoseBuffer::Layout(uint8_t*& block, uint32_t*& flags) {
    const KyPoseBinding& binding = *m_spBinding;
    m_usChannelCount = binding.GetChannelCount();
    m_uiAccumChannels = binding.GetAccumChannelCount();
    uint32_t offsets[kTypeCount];
    uint32_t size = 0;
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        m_ausCounts[t] = binding.GetCount(t);
        // The starts index the flag array, while the byte offsets below place the values. They
        // differ because item sizes vary by type.
        m_ausStarts[t] = binding.GetStart(t);
        // The referenced records hold pointers: their group is aligned.
        if (t == kTypeCount - 1) size = (size + alignof(ReferencedItem) - 1) & ~uint32_t{alignof(ReferencedItem) - 1};
        // One channel of each of the first five types ends at 16, 20, 24, 36 and 52 bytes. With a
        // pointer alignment of 8, the referenced group then begins at 56.
        offsets[t] = size;
        size += m_ausCounts[t] * ItemSize(t);
    }
    block = nullptr;
    flags = nullptr;
    m_uiBlockSize = 0;
    if (m_usChannelCount > 0) {
        flags = new (std::nothrow) uint32_t[m_usChannelCount]();
        block = static_cast<uint8_t*>(tov::AlignedMalloc(size, 16));
        // If either allocation fails, both are released and the counts drop to 0, so index checks
        // reject every handle. The next Grow tries again, because 0 is below the binding's channel
        // count.
        if (flags == nullptr || block == nullptr) {
            delete[] flags;
            tov::AlignedFree(block);
            flags = nullptr;
            block = nullptr;
            m_usChannelCount = 0;
            std::memset(m_ausCounts, 0, sizeof(m_ausCounts));
        } else {
            std::memset(block, 0, size);
            m_uiBlockSize = size;
        }
    }
    for (uint32_t t = 0; t < kTypeCount; ++t)
        m_apvItems[t] = block != nullptr && m_ausCounts[t] > 0 ? block + offsets[t] : nullptr;
}

bool KyPoseBuffer::Grow(bool keepFlags, bool keepValues) {
    // False means nothing was touched, neither flags nor values, so a caller wanting a cleared
    // buffer must do that itself.
    if (!m_spBinding || m_usChannelCount >= m_spBinding->GetChannelCount()) return false;
    uint16_t oldCounts[kTypeCount];
    uint16_t oldStarts[kTypeCount];
    void* oldItems[kTypeCount];
    std::memcpy(oldCounts, m_ausCounts, sizeof(oldCounts));
    std::memcpy(oldStarts, m_ausStarts, sizeof(oldStarts));
    std::memcpy(oldItems, m_apvItems, sizeof(oldItems));
    // Layout overwrites the counts, starts and pointers, so the old ones are saved first and the
    // old storage is freed only after copying.
    uint8_t* oldBlock = m_pucBlock;
    uint32_t* oldFlags = m_puiFlags;
    Layout(m_pucBlock, m_puiFlags);
    uint16_t valid = 0;
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        // The new count can be smaller than the old one only after a failed allocation, when it is
        // 0.
        const uint32_t kept = oldCounts[t] < m_ausCounts[t] ? oldCounts[t] : m_ausCounts[t];
        if (keepFlags && m_puiFlags != nullptr && oldFlags != nullptr)
            for (uint32_t i = 0; i < kept; ++i) {
                // Groups shift when an earlier one grows. If the floats go from 2 to 5 with
                // nothing before them, the first point3 word moves from position 2 to 5 but is
                // still index 0 of its type.
                m_puiFlags[m_ausStarts[t] + i] = oldFlags[oldStarts[t] + i];
                if (oldFlags[oldStarts[t] + i] & kValidFlag) ++valid;
            }
        if (keepValues && kept > 0 && m_apvItems[t] != nullptr && oldItems[t] != nullptr)
            std::memcpy(m_apvItems[t], oldItems[t], kept * ItemSize(t));
    }
    m_usValidCount = keepFlags ? valid : 0;
    tov::AlignedFree(oldBlock);
    delete[] oldFlags;
    return true;
}

void* KyPoseBuffer::GetValue(KyPoseBufferHandle handle) const {
    const uint32_t t = KyPoseBinding::TypeIndex(handle.GetDataType());
    if (t >= kTypeCount || handle.GetIndex() >= m_ausCounts[t]) return nullptr;
    // The index test above also protects this access: without a flag array the counts are 0.
    if ((m_puiFlags[m_ausStarts[t] + handle.GetIndex()] & kValidFlag) == 0) return nullptr;
    return static_cast<uint8_t*>(m_apvItems[t]) + uint32_t{handle.GetIndex()} * ItemSize(t);
}

bool KyPoseBuffer::IsValid(KyPoseBufferHandle handle) const {
    const uint32_t t = KyPoseBinding::TypeIndex(handle.GetDataType());
    if (t >= kTypeCount || handle.GetIndex() >= m_ausCounts[t]) return false;
    return (m_puiFlags[m_ausStarts[t] + handle.GetIndex()] & kValidFlag) != 0;
}

void KyPoseBuffer::SetValid(KyPoseBufferHandle handle, bool valid) {
    const uint32_t t = KyPoseBinding::TypeIndex(handle.GetDataType());
    if (t >= kTypeCount || handle.GetIndex() >= m_ausCounts[t]) return;
    uint32_t& word = m_puiFlags[m_ausStarts[t] + handle.GetIndex()];
    // Taking the old state out first keeps the count right when a valid channel is marked valid
    // again. The whole word is replaced, which also erases any blend weight in it.
    if (word & kValidFlag) --m_usValidCount;
    if (valid) {
        ++m_usValidCount;
        word = kValidFlag;
    } else {
        word = 0;
    }
}

// The values stay in the block, but GetValue returns null for them until the channel is marked
// valid again.
void KyPoseBuffer::InvalidateAll() {
    if (m_puiFlags != nullptr) std::memset(m_puiFlags, 0, sizeof(uint32_t) * m_usChannelCount);
    m_usValidCount = 0;
}

void KyPoseBuffer::ValidateAccumulationPairs() {
    // Indices 2, 3 and 4 are float, point3 and rotation, the groups that hold the accumulation
    // root's channels 0 and 1. When only channel 0 is valid, channel 1 is marked valid too, with
    // whatever value its slot already holds.
    for (uint32_t t : {2u, 3u, 4u}) {
        if (m_ausCounts[t] <= 1) continue;
        const uint16_t start = m_ausStarts[t];
        if ((m_puiFlags[start] & kValidFlag) != 0 && (m_puiFlags[start + 1] & kValidFlag) == 0) {
            m_puiFlags[start + 1] = kValidFlag;
            ++m_usValidCount;
        }
    }
}

void KyPoseBuffer::CopyTo(KyPoseBuffer& other) const {
    // Copying onto itself would free the source before it is read.
    if (&other == this) return;
    other.Free();
    other.m_spBinding = m_spBinding;
    other.m_usValidCount = 0;
    if (!m_spBinding) {
        other.m_usChannelCount = 0;
        return;
    }
    // The other buffer takes this one's layout (which may be older than
    // the binding), then its flags and values.
    other.m_usChannelCount = m_usChannelCount;
    other.m_uiAccumChannels = m_uiAccumChannels;
    std::memcpy(other.m_ausCounts, m_ausCounts, sizeof(m_ausCounts));
    std::memcpy(other.m_ausStarts, m_ausStarts, sizeof(m_ausStarts));
    other.m_uiBlockSize = m_uiBlockSize;
    if (m_usChannelCount > 0 && m_pucBlock != nullptr) {
        other.m_puiFlags = new (std::nothrow) uint32_t[m_usChannelCount];
        other.m_pucBlock = static_cast<uint8_t*>(tov::AlignedMalloc(m_uiBlockSize, 16));
        if (other.m_puiFlags == nullptr || other.m_pucBlock == nullptr) {
            // The target ends up empty but keeps the binding, so a later Grow can still lay it
            // out.
            other.Free();
            other.m_usChannelCount = 0;
            std::memset(other.m_ausCounts, 0, sizeof(other.m_ausCounts));
            for (void*& items : other.m_apvItems) items = nullptr;
            return;
        }
        std::memcpy(other.m_puiFlags, m_puiFlags, sizeof(uint32_t) * m_usChannelCount);
        std::memcpy(other.m_pucBlock, m_pucBlock, m_uiBlockSize);
        other.m_usValidCount = m_usValidCount;
    }
    // Each item pointer is rebuilt from its byte offset in the source block, so the copy never
    // points into the source's storage.
    for (uint32_t t = 0; t < kTypeCount; ++t)
        other.m_apvItems[t] = m_apvItems[t] != nullptr
                                  ? other.m_pucBlock + (static_cast<uint8_t*>(m_apvItems[t]) - m_pucBlock)
                                  : nullptr;
}

void KyPoseBuffer::CopyMembers(KyPoseBuffer* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    // The clone gets storage of its own but refers to the same binding.
    CopyTo(*clone);
}
