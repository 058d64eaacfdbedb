// KyShaderDeclaration: the vertex inputs of a shader, stream by stream. Each
// entry names a parameter kind (what engine data it carries), a data type
// (the vertex declaration's type numbers) and a usage name and index (what
// the program reads it as).
//
// Parameter kinds: 0 to 7 positions, 8 blend weights, 9 blend indices,
// 10 normal, 11 colour, 12 to 19 texture coordinates 0 to 7, 20 tangent,
// 21 binormal, 24 to 26 instance transform rows; a negative kind names data
// stream (kind & 0x7FFFFFFF). -1 marks an unused entry.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KyObject.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

class KyShaderDeclaration : public KyObject {
    KY_DECLARE_RTTI
public:
    static constexpr int32_t kUnusedKind = -1;
    static constexpr uint32_t kUnusedType = 17;
    static constexpr uint32_t kUsageCount = 14;

    struct Entry {
        uint32_t m_uiReserved = 0;
        int32_t m_iKind = kUnusedKind;
        uint32_t m_uiDataType = kUnusedType;
        KyFixedString m_kUsage;
        uint32_t m_uiUsageIndex = 0;
        uint32_t m_uiExtra = 0;
    };

    // Null when memory is out.
    static KyShaderDeclaration* Create(uint32_t maxEntries, uint32_t streamCount);
    ~KyShaderDeclaration() override = default;

    // The usage and index of the kind; false for kinds without one.
    virtual bool SetEntryByKind(uint32_t entry, int32_t kind, uint32_t dataType, uint32_t stream);
    // False for a stream or entry out of range; an entry that already holds
    // these values stays as it is (and unmodified). Blend weights always
    // take three floats.
    virtual bool SetEntry(uint32_t stream, uint32_t entry, int32_t kind, uint32_t dataType,
                          const KyFixedString& usage, uint32_t usageIndex, uint32_t extra);
    virtual bool RemoveEntry(uint32_t entry, uint32_t stream);
    virtual void MarkAsModified() { m_bModified = true; }

    uint32_t GetStreamCount() const { return static_cast<uint32_t>(m_kStreams.size()); }
    // Entries in use of a stream: one past the highest set.
    uint32_t GetEntryCount(uint32_t stream) const;
    // Null out of range.
    const Entry* GetEntry(uint32_t stream, uint32_t entry) const;
    bool IsModified() const { return m_bModified; }
    void ClearModified() { m_bModified = false; }

    // The engine's stream semantic of a parameter kind, with its bind-pose
    // form; an empty name and index 0 for kinds without one.
    static void GetSemantic(int32_t kind, bool bindPose, KyFixedString& name, uint32_t& index);
    // Components of a data type (0 for unused and unknown types).
    static uint32_t GetComponentCount(uint32_t dataType);
    // "POSITION", "BLENDWEIGHT" ... "SAMPLE" by usage number; empty past them.
    static const KyFixedString& GetUsageName(uint32_t usage);

    // Made from the engine's semantic names by the scene-graph library's
    // start-up, released by its shutdown.
    static void InitUsageNames();
    static void ShutdownUsageNames();

private:
    struct Stream {
        uint32_t entryCount = 0;  // one past the highest entry set
        std::vector<Entry, tov::StdAllocator<Entry>> entries;
    };
    KyShaderDeclaration() = default;

    uint32_t m_uiMaxEntries = 0;
    std::vector<Stream, tov::StdAllocator<Stream>> m_kStreams;
    bool m_bModified = false;
};
