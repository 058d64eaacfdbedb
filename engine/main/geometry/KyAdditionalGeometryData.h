// KyAdditionalGeometryData: per-vertex data beyond the fixed arrays of
// KyGeometryData, as typed data streams laid out in raw data blocks
// (interleaved or not). In files a block is stored as runs: ranges that hold
// the elements of one or more streams one vertex after the other, each with
// the list of its streams' component sizes (for byte swapping). A block
// holds at most 25 runs and a run at most 25 components.
//
// Shared between clones. One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KyObject.h"
#include "tov/Memory/Memory.h"

class KyAdditionalGeometryData : public KyObject {
    KY_DECLARE_RTTI
public:
    // Stream types: 1-4 FLOAT1-4, 5-8 LONG1-4, 9-12 ULONG1-4, 13-16
    // SHORT1-4, 17-20 USHORT1-4, 21-24 BYTE1-4, 25-28 UBYTE1-4, 29-32
    // BLEND1-4; 0 invalid, 33 the count.
    enum Type : uint32_t {
        AGD_KYTYPE_INVALID = 0,
        AGD_KYTYPE_FLOAT1 = 1,
        AGD_KYTYPE_FLOAT3 = 3,
        AGD_KYTYPE_UBYTE2 = 26,
        AGD_KYTYPE_COUNT = 33,
    };
    // Flags: bit 0 keep; bits 1-2 the consistency.
    static constexpr uint8_t kKeepBit = 0x01;
    static constexpr uint8_t kConsistencyBits = 0x06;
    static constexpr uint8_t kMutable = 0x02;
    static constexpr uint8_t kVolatile = 0x04;
    static constexpr uint32_t kMaxRuns = 25;
    static constexpr uint32_t kMaxComponents = 25;

    struct DataStream {
        uint8_t m_ucFlags = kMutable;   // keep and consistency
        uint32_t m_uiType = 0;          // AGD_KYTYPE_*
        uint32_t m_uiUnitSize = 0;      // bytes of one element
        uint32_t m_uiTotalSize = 0;     // bytes of the stream
        uint32_t m_uiStride = 0;        // bytes from one element to the next
        uint32_t m_uiBlockIndex = 0;    // its data block
        uint32_t m_uiBlockOffset = 0;   // its first element's offset in the block
        bool operator==(const DataStream&) const = default;
    };
    struct DataBlock {
        uint32_t m_uiDataBlockSize = 0;
        uint8_t* m_pucDataBlock = nullptr;  // tov::Malloc
    };

    KyAdditionalGeometryData();
    ~KyAdditionalGeometryData() override;

    // The type's name ("UNKNOWN!!!" for none), its component count and
    // component size (0 for types without components).
    static const char* GetTypeName(uint32_t type);
    static uint32_t GetComponentCount(uint32_t type);
    static uint32_t GetComponentSize(uint32_t type);

    // ---- Building (tools and tests).
    void SetVertexCount(uint16_t count) { m_usVertexCount = count; }
    // A new zeroed block at the end; its index, or -1 when it cannot be had.
    int32_t AddDataBlock(uint32_t size);
    uint8_t* GetDataBlockBytes(uint32_t block) const;
    // Appends a stream; false (nothing added) when its block does not exist
    // or the stream does not fit it.
    bool AddDataStream(uint32_t type, uint32_t unitSize, uint32_t totalSize, uint32_t stride, uint32_t block,
                       uint32_t offset, uint8_t flags = kMutable);

    // ---- Queries of the mesh conversion.
    uint16_t GetVertexCount() const { return m_usVertexCount; }
    // False for a bad index, type 0, a missing block or a stream that runs
    // past its block.
    bool GetDataStream(uint32_t index, const uint8_t*& data, uint32_t& type, uint16_t& vertexCount,
                       uint32_t& totalSize, uint32_t& unitSize, uint32_t& stride) const;
    // Streams whose type is not 0.
    uint32_t GetDataStreamCount() const;
    uint32_t GetDataStreamSlots() const { return static_cast<uint32_t>(m_streams.size()); }
    bool GetKeep(uint32_t index, bool& keep) const;
    // 0 mutable, 0x8000 volatile, 0x4000 static (the geometry data's values).
    bool GetConsistency(uint32_t index, uint32_t& consistency) const;
    // Frees a block; with `invalidate` its streams become type 0 with zero
    // sizes and offsets (their flags stay).
    bool RemoveDataBlock(uint32_t block, bool invalidate);
    // The runs a block is written as: each run's offset and component list.
    struct Run {
        uint32_t offset = 0;
        std::vector<uint32_t> components;
    };
    std::vector<Run> GetRuns(uint32_t block) const;
    // Whether the block's streams make at most 25 runs of at most 25
    // components, each run's vertices inside the block.
    bool IsBlockWritable(uint32_t block) const;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    bool LoadBlock(KyStream& stream, uint32_t index, DataBlock& block);
    void SaveBlock(KyStream& stream, uint32_t index) const;

    uint16_t m_usVertexCount = 0;
    std::vector<DataStream, tov::StdAllocator<DataStream>> m_streams;
    // Null slots are empty; each block is owned.
    std::vector<DataBlock*, tov::StdAllocator<DataBlock*>> m_blocks;
};
