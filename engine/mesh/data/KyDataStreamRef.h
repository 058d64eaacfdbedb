// KyDataStreamRef: a mesh's binding of one data stream: the semantic name
// and index of each of the stream's elements, the stream region each
// submesh draws from, and whether the stream holds per-instance data.
// Owned by its mesh; used on the mesh's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/mesh/data/KyDataStream.h"
#include "tov/Strings/InternedString.h"

class KyStream;

class KyDataStreamRef {
public:
    static constexpr uint16_t kNoRegion = 0xFFFF;

    struct Binding {
        KyFixedString m_semantic;
        uint32_t m_index = 0;
        bool operator==(const Binding& other) const {
            return m_semantic == other.m_semantic && m_index == other.m_index;
        }
    };

    KyDataStreamRef() = default;
    KyDataStreamRef(const KyDataStreamRef& other) { *this = other; }
    KyDataStreamRef& operator=(const KyDataStreamRef& other);

    // Resizes the region map; new entries take the fill.
    void SetSubmeshCount(uint16_t count, uint16_t fill = kNoRegion);
    uint16_t GetSubmeshCount() const { return static_cast<uint16_t>(m_regionMap.size()); }
    // A new element count keeps the first bindings; null frees them.
    void SetStream(KyDataStream* stream);
    KyDataStream* GetDataStream() const { return m_spStream; }
    // Maps the submesh to an equal region of the stream (the last one), or
    // to the region appended; the index, or kNoRegion when the stream is
    // missing or the region does not fit it.
    uint16_t BindRegion(uint16_t submesh, const KyDataStreamRegion& region);
    void SetRegionIndex(uint16_t submesh, uint16_t region);
    uint16_t GetRegionIndex(uint16_t submesh) const {
        return submesh < m_regionMap.size() ? m_regionMap[submesh] : kNoRegion;
    }
    // The submesh's region; empty when it maps to none, or to a region the
    // stream does not have.
    KyDataStreamRegion GetRegionForSubmesh(uint16_t submesh) const;

    void BindSemantic(uint32_t element, const KyFixedString& semantic, uint32_t index);
    const Binding& GetBinding(uint32_t element) const { return m_bindings[element]; }
    uint32_t GetBindingCount() const { return static_cast<uint32_t>(m_bindings.size()); }
    // The element bound to (semantic, index), or -1.
    int32_t FindElement(const KyFixedString& semantic, uint32_t index) const;
    uint32_t CountSemantic(const KyFixedString& semantic) const;
    // The largest index bound to the semantic; -1 when none.
    int32_t GetMaxIndex(const KyFixedString& semantic) const;
    // Bindings before the stream is known (a file's); SetStream sizes them
    // to the stream's elements again.
    void SetBindingCount(uint32_t count) { m_bindings.resize(count); }
    // Whether a save writes the reference: its stream is streamable, or it
    // has none (a file's reference that resolved to no stream is written
    // back as one, so the references after it keep their places).
    bool IsStreamable() const { return !m_spStream || m_spStream->GetStreamable(); }

    bool IsPerInstance() const { return m_bPerInstance; }
    void SetPerInstance(bool perInstance) { m_bPerInstance = perInstance; }

    bool IsEqual(const KyDataStreamRef& other) const;
    void RegisterForSave(KyStream& stream) const;

private:
    KyPointer<KyDataStream> m_spStream;
    std::vector<uint16_t, tov::StdAllocator<uint16_t>> m_regionMap;
    std::vector<Binding, tov::StdAllocator<Binding>> m_bindings;
    bool m_bPerInstance = false;
};
