// Additional geometry data: typed streams over raw blocks, and the run form
// in which blocks are stored.
#include "engine/main/geometry/KyAdditionalGeometryData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyAdditionalGeometryData, KyObject)

namespace {

// Type numbers from 1 up are split into groups of four: (type - 1) / 4 picks the family and (type
// - 1) % 4 + 1 is the component count. Type 6 gives 5 / 4 = 1 and 5 % 4 + 1 = 2, so LONG2. Eight
// families cover types 1 to 32; a larger type range needs new entries here.
const char* const kTypeFamilies[] = {"FLOAT", "LONG", "ULONG", "SHORT", "USHORT", "BYTE", "UBYTE", "BLEND"};
// Bytes per component, in the same order as kTypeFamilies; the two tables must be extended
// together.
const uint32_t kFamilySizes[] = {4, 4, 4, 2, 2, 1, 1, 1};

// One stream record on file: six u32 and the flags byte.
constexpr uint32_t kStreamRecordSize = 25;
// The widest vertex of one run: 25 components of 4 bytes.
constexpr uint32_t kWidestRunVertex = KyAdditionalGeometryData::kMaxComponents * 4;

// Accepts just the widths that occur in kFamilySizes. LoadBlock uses it to turn down a component
// size from a file, 0 included, before it counts towards a run's width.
bool IsComponentSize(uint32_t size) {
    return size == 1 || size == 2 || size == 4;
}

}  // namespace

KyAdditionalGeometryData::KyAdditionalGeometryData() = default;

KyAdditionalGeometryData::~KyAdditionalGeometryData() {
    // Removing a block empties its slot but does not shrink the list, so the indices stay right
    // during the loop. Slots already empty are skipped inside RemoveDataBlock.
    for (uint32_t i = 0; i < m_blocks.size(); ++i) RemoveDataBlock(i, true);
}

const char* KyAdditionalGeometryData::GetTypeName(uint32_t type) {
    // Filled on the first call and kept, so the returned pointers stay valid and callers must not
    // free them. Row 0 and the last row hold the two names that are not real types, hence the
    // extra row.
    static char names[AGD_KYTYPE_COUNT + 1][24];
    static bool made = false;
    if (!made) {
        for (uint32_t t = 1; t < AGD_KYTYPE_COUNT; ++t)
            std::snprintf(names[t], sizeof(names[t]), "AGD_KYTYPE_%s%u", kTypeFamilies[(t - 1) / 4], (t - 1) % 4 + 1);
        std::snprintf(names[0], sizeof(names[0]), "AGD_KYTYPE_INVALID");
        std::snprintf(names[AGD_KYTYPE_COUNT], sizeof(names[0]), "AGD_KYTYPE_COUNT");
        made = true;
    }
    // The limit is inclusive because AGD_KYTYPE_COUNT has a row of its own.
    return type <= AGD_KYTYPE_COUNT ? names[type] : "UNKNOWN!!!";
}

// Types outside the valid range have 0 components, so in GetRuns they add nothing to a run.
uint32_t KyAdditionalGeometryData::GetComponentCount(uint32_t type) {
    return type >= 1 && type < AGD_KYTYPE_COUNT ? (type - 1) % 4 + 1 : 0;
}

uint32_t KyAdditionalGeometryData::GetComponentSize(uint32_t type) {
    return type >= 1 && type < AGD_KYTYPE_COUNT ? kFamilySizes[(type - 1) / 4] : 0;
}

// ---- Building

int32_t KyAdditionalGeometryData::AddDataBlock(uint32_t size) {
    // Running out of memory is reported as -1, not as an exception, for the block record as well
    // as for its bytes.
    auto* block = new (std::nothrow) DataBlock();
    if (block == nullptr) return -1;
    block->m_uiDataBlockSize = size;
    // A size of 0 is allowed: the block takes a slot and counts as present, but has no memory. The
    // next test therefore looks at the size too, to tell this case from a failed allocation.
    block->m_pucDataBlock = size > 0 ? static_cast<uint8_t*>(tov::Malloc(size)) : nullptr;
    if (size > 0 && block->m_pucDataBlock == nullptr) {
        delete block;
        return -1;
    }
    // Only the bytes covered by runs are saved, and LoadBlock zeroes the rest. Starting from zero
    // here lets untouched gaps compare equal after a save and load.
    if (size > 0) std::memset(block->m_pucDataBlock, 0, size);
    m_blocks.push_back(block);
    return static_cast<int32_t>(m_blocks.size() - 1);
}

// Null can mean an index out of range, a removed block or a block of size 0.
uint8_t* KyAdditionalGeometryData::GetDataBlockBytes(uint32_t block) const {
    return block < m_blocks.size() && m_blocks[block] != nullptr ? m_blocks[block]->m_pucDataBlock : nullptr;
}

// Adds a stream only if its bytes lie in an existing block and the block can still be stored as
// runs. The second test uses the vertex count held at the time of the call, so that count has to
// be set first.
bool KyAdditionalGeometryData::AddDataStream(uint32_t type, uint32_t unitSize, uint32_t totalSize, uint32_t stride,
                                             uint32_t block, uint32_t offset, uint8_t flags) {
    if (block >= m_blocks.size() || m_blocks[block] == nullptr) return false;
    // Summed in 64 bits: an offset of 0xFFFFFFF0 plus 0x20 would wrap to 0x10 in 32 bits and pass.
    if (uint64_t{offset} + totalSize > m_blocks[block]->m_uiDataBlockSize) return false;
    DataStream stream;
    stream.m_ucFlags = flags;
    stream.m_uiType = type;
    stream.m_uiUnitSize = unitSize;
    stream.m_uiTotalSize = totalSize;
    stream.m_uiStride = stride;
    stream.m_uiBlockIndex = block;
    stream.m_uiBlockOffset = offset;
    // The stream goes in before the test because GetRuns works from m_streams; a refusal takes it
    // out again, which leaves the list as it was.
    m_streams.push_back(stream);
    // A layout the file form cannot hold is not taken.
    const bool fits = IsBlockWritable(block);
    if (!fits) m_streams.pop_back();
    return fits;
}

// Applies the limits LoadBlock enforces on reading: number of runs, components per run, and each
// run inside the block. For a run at offset 0 made of FLOAT3 and FLOAT2, the width is 20 bytes;
// with 100 vertices it needs 2000 bytes, so a block of 1999 is refused.
bool KyAdditionalGeometryData::IsBlockWritable(uint32_t block) const {
    const std::vector<Run> runs = GetRuns(block);
    if (runs.size() > kMaxRuns) return false;
    const uint32_t size = block < m_blocks.size() && m_blocks[block] != nullptr ? m_blocks[block]->m_uiDataBlockSize : 0;
    for (const Run& run : runs) {
        if (run.components.size() > kMaxComponents) return false;
        uint64_t width = 0;
        for (uint32_t component : run.components) width += component;
        if (uint64_t{run.offset} + width * m_usVertexCount > size) return false;
    }
    return true;
}

// ---- Queries

bool KyAdditionalGeometryData::GetDataStream(uint32_t index, const uint8_t*& data, uint32_t& type,
                                             uint16_t& vertexCount, uint32_t& totalSize, uint32_t& unitSize,
                                             uint32_t& stride) const {
    // The output arguments are written only after every test has passed, so on false they keep the
    // caller's values.
    if (index >= m_streams.size()) return false;
    const DataStream& stream = m_streams[index];
    if (stream.m_uiType == AGD_KYTYPE_INVALID || stream.m_uiBlockIndex >= m_blocks.size()) return false;
    const DataBlock* block = m_blocks[stream.m_uiBlockIndex];
    // The whole stream must lie inside its block, not only its start.
    if (block == nullptr || uint64_t{stream.m_uiBlockOffset} + stream.m_uiTotalSize > block->m_uiDataBlockSize)
        return false;
    // Points into memory owned by the block, so it dies with RemoveDataBlock. A stream of 0 bytes
    // in an empty block succeeds with a null pointer; check totalSize before reading.
    data = block->m_pucDataBlock + stream.m_uiBlockOffset;
    type = stream.m_uiType;
    vertexCount = m_usVertexCount;
    totalSize = stream.m_uiTotalSize;
    unitSize = stream.m_uiUnitSize;
    stride = stream.m_uiStride;
    return true;
}

// Counts only streams whose type is still valid, whereas the other queries index the full list. If
// the middle one of three streams is invalidated, the count is 2 but index 2 still names the last
// stream. Do not use it as the loop bound for GetDataStream.
uint32_t KyAdditionalGeometryData::GetDataStreamCount() const {
    return static_cast<uint32_t>(
        std::count_if(m_streams.begin(), m_streams.end(), [](const DataStream& s) { return s.m_uiType != 0; }));
}

bool KyAdditionalGeometryData::GetKeep(uint32_t index, bool& keep) const {
    if (index >= m_streams.size()) return false;
    // The type is not looked at, so the flags of an invalidated stream can still be read.
    keep = (m_streams[index].m_ucFlags & kKeepBit) != 0;
    return true;
}

bool KyAdditionalGeometryData::GetConsistency(uint32_t index, uint32_t& consistency) const {
    if (index >= m_streams.size()) return false;
    const uint8_t bits = m_streams[index].m_ucFlags & kConsistencyBits;
    // Any bit pattern other than mutable or volatile counts as static and gives 0x4000;
    // GetDebugStrings makes the same choice.
    consistency = bits == kMutable ? 0u : bits == kVolatile ? 0x8000u : 0x4000u;
    return true;
}

// Frees the block but keeps its slot, because streams refer to blocks by index and erasing would
// shift the later ones. Returns false if the slot is already empty. Without invalidate, the
// streams keep their layout, yet GetDataStream refuses them as long as the slot is null.
bool KyAdditionalGeometryData::RemoveDataBlock(uint32_t block, bool invalidate) {
    if (block >= m_blocks.size() || m_blocks[block] == nullptr) return false;
    tov::Free(m_blocks[block]->m_pucDataBlock);
    delete m_blocks[block];
    m_blocks[block] = nullptr;
    if (invalidate) {
        for (DataStream& stream : m_streams) {
            if (stream.m_uiBlockIndex != block) continue;
            // Resetting the record would also wipe the flags, so they are saved and put back;
            // GetKeep and GetConsistency go on answering as before.
            const uint8_t flags = stream.m_ucFlags;
            stream = DataStream();
            stream.m_ucFlags = flags;
        }
    }
    return true;
}

// Derives the stored layout of a block from its streams. SaveBlock writes by it, LoadBlock demands
// it and IsBlockWritable tests it, so a change here changes the file format. Take FLOAT3 at offset
// 0 with a total size of 2000 and FLOAT2 at offset 12: 12 is not past 2000, so both share one run
// with components 4, 4, 4, 4, 4. A stream at 2001 would start a new run.
std::vector<KyAdditionalGeometryData::Run> KyAdditionalGeometryData::GetRuns(uint32_t block) const {
    // A stream that runs past its block answers no query: it adds no run.
    const uint32_t size = block < m_blocks.size() && m_blocks[block] != nullptr ? m_blocks[block]->m_uiDataBlockSize : 0;
    std::vector<const DataStream*> streams;
    for (const DataStream& stream : m_streams)
        if (stream.m_uiBlockIndex == block && stream.m_uiType != AGD_KYTYPE_INVALID &&
            uint64_t{stream.m_uiBlockOffset} + stream.m_uiTotalSize <= size)
            streams.push_back(&stream);
    // Stable, so streams with equal offsets keep their list order. That order decides the
    // component order on file, which LoadBlock compares exactly.
    std::stable_sort(streams.begin(), streams.end(),
                     [](const DataStream* a, const DataStream* b) { return a->m_uiBlockOffset < b->m_uiBlockOffset; });
    std::vector<Run> runs;
    // The end of a run is measured from its first stream, not from the latest one added. A stream
    // that begins exactly at that end still joins the run.
    const DataStream* first = nullptr;
    for (const DataStream* stream : streams) {
        // A stream past the end of the run's first stream starts a run.
        if (first == nullptr || uint64_t{first->m_uiBlockOffset} + first->m_uiTotalSize < stream->m_uiBlockOffset) {
            first = stream;
            runs.push_back({stream->m_uiBlockOffset, {}});
        }
        // One entry per component, not per stream: SHORT2 adds 2, 2. The sizes later go to the
        // stream's record calls together with the bytes.
        for (uint32_t c = 0; c < GetComponentCount(stream->m_uiType); ++c)
            runs.back().components.push_back(GetComponentSize(stream->m_uiType));
    }
    return runs;
}

// ---- Records

void KyAdditionalGeometryData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    // The vertex count and the stream records have to be in place before the first block is read:
    // LoadBlock needs the count for the run lengths and the records for the expected layout.
    stream.Read(m_usVertexCount);
    const uint32_t count = stream.ReadCount(kStreamRecordSize);
    m_streams.resize(count);
    for (DataStream& record : m_streams) {
        stream.Read(record.m_uiType);
        stream.Read(record.m_uiUnitSize);
        stream.Read(record.m_uiTotalSize);
        stream.Read(record.m_uiStride);
        stream.Read(record.m_uiBlockIndex);
        stream.Read(record.m_uiBlockOffset);
        stream.Read(record.m_ucFlags);
    }
    // Each slot takes at least one byte on file, its presence flag.
    const uint32_t slots = stream.ReadCount(1);
    m_blocks.assign(slots, nullptr);
    for (uint32_t i = 0; i < slots && !stream.IsDamaged(); ++i) {
        uint8_t present = 0;
        stream.Read(present);
        // An absent block leaves a null slot, so the block indices in the stream records keep
        // their meaning.
        if (present == 0) continue;
        auto* block = new (std::nothrow) DataBlock();
        if (block == nullptr) {
            stream.MarkDamaged("a data block cannot be had");
            return;
        }
        // Stored in its slot before it is filled, for two reasons: GetRuns looks up the block size
        // through the slot, and the destructor frees the block if loading stops halfway.
        m_blocks[i] = block;
        if (!LoadBlock(stream, i, *block)) return;
    }
}

bool KyAdditionalGeometryData::LoadBlock(KyStream& stream, uint32_t index, DataBlock& block) {
    uint32_t size = 0;
    // The size is bounded before memory is requested. A run vertex has at most 25 * 4 = 100 bytes,
    // so 1000 vertices allow 25 * 100 * 1000 = 2500000 bytes. A vertex count of 0 is treated as 1,
    // which still admits a small block.
    stream.Read(size);
    // Every byte of a block belongs to one of its at most 25 runs.
    if (uint64_t{size} > uint64_t{kMaxRuns} * kWidestRunVertex * std::max<uint32_t>(m_usVertexCount, 1)) {
        stream.MarkDamaged("a data block is larger than its runs can fill");
        return false;
    }
    // Must be set before GetRuns is called below, which drops streams that reach past this size.
    block.m_uiDataBlockSize = size;
    if (size > 0) {
        block.m_pucDataBlock = static_cast<uint8_t*>(tov::Malloc(size));
        if (block.m_pucDataBlock == nullptr) {
            stream.MarkDamaged("a data block cannot be had");
            return false;
        }
        // Bytes between runs are not on file, so they are defined as zero here.
        std::memset(block.m_pucDataBlock, 0, size);
    }
    uint32_t runs = 0;
    stream.Read(runs);
    // Tested before the offsets are read, since they go into an array of fixed length.
    if (runs > kMaxRuns) {
        stream.MarkDamaged("a data block has more than 25 runs");
        return false;
    }
    uint32_t offsets[kMaxRuns] = {};
    for (uint32_t r = 0; r < runs; ++r) stream.Read(offsets[r]);
    // The runs a block is stored as are those its streams describe: any
    // other layout could not be written back as it was read.
    const std::vector<Run> expected = GetRuns(index);
    // Starts with the run counts, which also guards the indexing: if the file has 3 runs and the
    // streams describe 2, same is false at once and expected[r] is never touched. With 0 runs on
    // file the loop does not execute, so the test after it catches the mismatch.
    bool same = expected.size() == runs;
    for (uint32_t r = 0; r < runs && !stream.IsDamaged(); ++r) {
        uint32_t components = 0;
        stream.Read(components);
        if (components > kMaxComponents) {
            stream.MarkDamaged("a run has more than 25 components");
            return false;
        }
        uint32_t sizes[kMaxComponents] = {};
        uint32_t width = 0;
        for (uint32_t c = 0; c < components; ++c) {
            stream.Read(sizes[c]);
            if (!IsComponentSize(sizes[c])) {
                stream.MarkDamaged("a run's component is not 1, 2 or 4 bytes");
                return false;
            }
            width += sizes[c];
        }
        // The form of std::equal with two end iterators compares lengths too, so a run with
        // missing or extra components does not match.
        same = same && expected[r].offset == offsets[r] &&
               std::equal(expected[r].components.begin(), expected[r].components.end(), sizes, sizes + components);
        if (!same) {
            stream.MarkDamaged("a data block's runs are not those its streams describe");
            return false;
        }
        // Computed in 64 bits, then held against the block size and the bytes left before anything
        // is copied.
        const uint64_t bytes = uint64_t{m_usVertexCount} * width;
        if (uint64_t{offsets[r]} + bytes > size) {
            stream.MarkDamaged("a run lies outside its data block");
            return false;
        }
        if (bytes > stream.BytesLeft()) {
            stream.MarkDamaged("a run is larger than the bytes left");
            return false;
        }
        // The cast loses nothing, as bytes is at most size by now. With no vertices or no
        // components there is nothing to read.
        if (bytes > 0) stream.ReadRecords(block.m_pucDataBlock + offsets[r], static_cast<uint32_t>(bytes), sizes, components);
    }
    if (!same) stream.MarkDamaged("a data block's runs are not those its streams describe");
    return !stream.IsDamaged();
}

// The field order mirrors LoadBinary and has to change together with it.
void KyAdditionalGeometryData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.Write(m_usVertexCount);
    stream.Write(static_cast<uint32_t>(m_streams.size()));
    for (const DataStream& record : m_streams) {
        stream.Write(record.m_uiType);
        stream.Write(record.m_uiUnitSize);
        stream.Write(record.m_uiTotalSize);
        stream.Write(record.m_uiStride);
        stream.Write(record.m_uiBlockIndex);
        stream.Write(record.m_uiBlockOffset);
        stream.Write(record.m_ucFlags);
    }
    stream.Write(static_cast<uint32_t>(m_blocks.size()));
    for (uint32_t i = 0; i < m_blocks.size(); ++i) {
        // Empty slots are written as a single 0 byte, not left out, to preserve the block
        // numbering.
        stream.Write(static_cast<uint8_t>(m_blocks[i] != nullptr ? 1 : 0));
        if (m_blocks[i] != nullptr) SaveBlock(stream, i);
    }
}

// Writes the block size, the run count and all run offsets first; then, for each run, its
// component count, component sizes and bytes. LoadBlock reads in this order.
void KyAdditionalGeometryData::SaveBlock(KyStream& stream, uint32_t index) const {
    const DataBlock& block = *m_blocks[index];
    std::vector<Run> runs = GetRuns(index);
    runs.resize(std::min<size_t>(runs.size(), kMaxRuns));
    stream.Write(block.m_uiDataBlockSize);
    stream.Write(static_cast<uint32_t>(runs.size()));
    // Each run is recorded where its first stream begins (0 for the first
    // run of a block whose lowest stream starts the block).
    for (const Run& run : runs) stream.Write(run.offset);
    for (Run& run : runs) {
        run.components.resize(std::min<size_t>(run.components.size(), kMaxComponents));
        stream.Write(static_cast<uint32_t>(run.components.size()));
        uint32_t width = 0;
        for (uint32_t size : run.components) {
            stream.Write(size);
            width += size;
        }
        // The length a run announces through its component sizes. With offset 100, a block of 1000
        // bytes and 50 vertices of 20 bytes, it is 1000, of which 900 lie inside the block and 100
        // are written as zeros below.
        const uint64_t bytes = uint64_t{m_usVertexCount} * width;
        // Bytes a broken layout would read past the block are written as 0.
        const uint64_t inside = run.offset < block.m_uiDataBlockSize
                                    ? std::min<uint64_t>(bytes, block.m_uiDataBlockSize - run.offset)
                                    : 0;
        if (inside > 0)
            stream.WriteRecords(block.m_pucDataBlock + run.offset, static_cast<uint32_t>(inside),
                                run.components.data(), static_cast<uint32_t>(run.components.size()));
        for (uint64_t b = inside; b < bytes; ++b) stream.Write(uint8_t{0});
    }
}

bool KyAdditionalGeometryData::IsEqual(const KyObject* other) const {
    // The cast that follows relies on this test to have turned away objects of another class.
    if (!KyObject::IsEqual(other)) return false;
    const auto* data = static_cast<const KyAdditionalGeometryData*>(other);
    if (m_usVertexCount != data->m_usVertexCount || m_streams != data->m_streams ||
        m_blocks.size() != data->m_blocks.size())
        return false;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        const DataBlock* a = m_blocks[i];
        const DataBlock* b = data->m_blocks[i];
        // A slot must be empty in both objects or in neither; a removed block is not equal to one
        // of size 0.
        if ((a == nullptr) != (b == nullptr)) return false;
        if (a == nullptr) continue;
        if (a->m_uiDataBlockSize != b->m_uiDataBlockSize) return false;
        // Compares raw bytes, gaps between runs included, so 0.0f and -0.0f count as different.
        // Blocks of size 0 are left out because they have no memory to compare.
        if (a->m_uiDataBlockSize > 0 && std::memcmp(a->m_pucDataBlock, b->m_pucDataBlock, a->m_uiDataBlockSize) != 0)
            return false;
    }
    return true;
}

void KyAdditionalGeometryData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyAdditionalGeometryData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt16("m_usVertexCount", m_usVertexCount));
    // The full length of the list, invalidated streams included, so it can be higher than
    // GetDataStreamCount().
    strings.Add(KyGetDebugStringUInt("m_uiDataStreamCount", static_cast<uint32_t>(m_streams.size())));
    for (uint32_t i = 0; i < m_streams.size(); ++i) {
        const DataStream& stream = m_streams[i];
        const uint8_t consistency = stream.m_ucFlags & kConsistencyBits;
        strings.Add(KyGetDebugStringUInt("    DataStream Index", i));
        strings.Add(KyGetDebugStringText("        m_uiType", GetTypeName(stream.m_uiType)));
        strings.Add(KyGetDebugStringUInt("        m_uiUnitSize", stream.m_uiUnitSize));
        strings.Add(KyGetDebugStringUInt("        m_uiTotalSize", stream.m_uiTotalSize));
        strings.Add(KyGetDebugStringUInt("        m_uiStride", stream.m_uiStride));
        strings.Add(KyGetDebugStringUInt("        m_uiBlockIndex", stream.m_uiBlockIndex));
        strings.Add(KyGetDebugStringUInt("        m_uiBlockOffset", stream.m_uiBlockOffset));
        strings.Add(KyGetDebugStringBool("        Keep", (stream.m_ucFlags & kKeepBit) != 0));
        strings.Add(KyGetDebugStringText("        Consistency", consistency == kMutable    ? "MUTABLE"
                                                               : consistency == kVolatile ? "VOLATILE"
                                                                                          : "STATIC"));
    }
    strings.Add(KyGetDebugStringUInt("m_aDataBlocks.GetSize()", static_cast<uint32_t>(m_blocks.size())));
    for (uint32_t i = 0; i < m_blocks.size(); ++i) {
        const DataBlock* block = m_blocks[i];
        strings.Add(KyGetDebugStringUInt("    DataBlock Index", i));
        // Removed blocks are listed as well, with size 0 and no pointer, so the printed indices
        // match those in the streams.
        strings.Add(KyGetDebugStringUInt("        m_uiDataBlockSize", block != nullptr ? block->m_uiDataBlockSize : 0));
        if (block != nullptr) strings.Add(KyGetDebugStringPointer("        m_pucDataBlock", block->m_pucDataBlock));
        else strings.Add(KyGetDebugStringText("        m_pucDataBlock", nullptr));
    }
}
